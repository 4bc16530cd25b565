/*
 * Implements reading from memory and from files behind one interface. Both kinds keep their own
 * position and cut a request down to what is left, so a short count means the end and -1 a
 * failure. read_rest builds on these to fetch everything remaining.
 */
#include "Engine/foundation/byte_source.h"

#include "Platform/file.h"

#include <algorithm>
#include <cstring>

bool VOK_Byte_Source::read_rest(std::vector<uint8_t>& out, size_t max_bytes) {
    const uint64_t want = remaining();
    // Tested before the resize, so an oversized source costs no memory.
    if (want > max_bytes) return false;
    out.resize(static_cast<size_t>(want));
    const int64_t got = read(out.data(), out.size());
    if (got < 0) {
        out.clear();
        return false;
    }
    // Drops the unfilled tail when the read came up short.
    out.resize(static_cast<size_t>(got));
    return true;
}

int64_t VOK_Memory_Source::read(void* out, size_t n) {
    if (!out && n) return -1;
    const size_t k = std::min(n, size_ - pos_);
    if (k) std::memcpy(out, data_ + pos_, k);
    pos_ += k;
    return static_cast<int64_t>(k);
}

bool VOK_Memory_Source::seek(uint64_t offset) {
    if (offset > size_) return false;
    pos_ = static_cast<size_t>(offset);
    return true;
}

VOK_File_Source::VOK_File_Source(const char* windows_path) {
    handle_ = windows_path ? plat_file_open(windows_path, plat_open_mode::read_only) : -1;
    // Only a handle opened here is closed by the destructor.
    owned_ = handle_ >= 0;
    const int64_t s = plat_file_size(handle_);
    size_ = s > 0 ? static_cast<uint64_t>(s) : 0;
}

VOK_File_Source::VOK_File_Source(int handle) : handle_(handle) {
    const int64_t s = plat_file_size(handle_);
    const int64_t at = plat_file_tell(handle_);
    size_ = s > 0 ? static_cast<uint64_t>(s) : 0;
    // Capped at the size, since read subtracts the position from it and would wrap around
    // otherwise.
    pos_ = at > 0 ? std::min(static_cast<uint64_t>(at), size_) : 0;
}

VOK_File_Source::~VOK_File_Source() {
    if (owned_) plat_file_close(handle_);
}

int64_t VOK_File_Source::read(void* out, size_t n) {
    if (handle_ < 0) return -1;
    // Never past the size taken at the start: a file that grows meanwhile is not read further.
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_));
    const int64_t got = plat_file_read_at(handle_, out, k, pos_);
    if (got < 0) return -1;
    pos_ += static_cast<uint64_t>(got);
    // Keeps the handle's own position in step with pos_ for a caller who goes on using it.
    plat_file_seek(handle_, static_cast<int64_t>(pos_), 0);
    return got;
}

bool VOK_File_Source::seek(uint64_t offset) {
    if (handle_ < 0 || offset > size_) return false;
    pos_ = offset;
    return plat_file_seek(handle_, static_cast<int64_t>(pos_), 0) == static_cast<int64_t>(pos_);
}
