/*
 * Keeps one path and at most one platform handle, and turns platform results into 1 or 0. The open
 * flag gates the transfers, seeks and truncation, so a successful create or open must come first.
 * The size field is a snapshot set by create, open and close; write and truncate leave it alone,
 * and the checksum reads as many bytes as it says.
 */
#include "Engine/foundation/file.h"

#include "Engine/foundation/crc32.h"

#include "Platform/file.h"
#include "Platform/paths.h"
#include "Platform/system.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {
constexpr int crc_piece = 131072;
} // namespace

VOK_File::VOK_File() = default;

VOK_File::VOK_File(const char* p) {
    take_path(p);
}

VOK_File::~VOK_File() {
    if (open_flag) close();
}

// Stores at most max_path characters; the array has one more place for the terminator, so a
// 400-character path is cut to 260. Null gives an empty path, which open and remove refuse.
void VOK_File::take_path(const char* p) {
    if (!p) {
        path[0] = 0;
        return;
    }
    const size_t n = strnlen(p, max_path);
    std::memcpy(path, p, n);
    path[n] = 0;
}

// The current file is closed before the new path is checked, so a failed create also leaves the
// object closed, with size -1.
int VOK_File::create(const char* p) {
    if (open_flag) close();
    if (!p || !*p) {
        size = -1;
        return 0;
    }
    take_path(p);
    handle = plat_file_open(path, plat_open_mode::create_always);
    if (handle < 0) {
        size = -1;
        return 0;
    }
    open_flag = 1;
    size = 0;
    return 1;
}

int VOK_File::open() {
    // Rewinding succeeds when the seek reports offset 0. The recorded size is not read again here.
    if (open_flag) return plat_file_seek(handle, 0, 0) == 0 ? 1 : 0;
    if (!path[0]) return 0;
    handle = plat_file_open(path, plat_open_mode::open_always);
    if (handle < 0) return 0;
    // Set before the size query, because close does nothing without the flag and the failure path
    // below relies on it to release the handle.
    open_flag = 1;
    const int64_t s = plat_file_size(handle);
    if (s < 0) {
        close();
        return 0;
    }
    size = s;
    plat_file_seek(handle, 0, 0);
    return 1;
}

int VOK_File::open(const char* p) {
    if (p) {
        if (open_flag) close();
        take_path(p);
    }
    return open();
}

// The fields are reset even when the platform reports a failure, so a second call returns 0 and
// does not close the handle again.
int VOK_File::close() {
    if (!open_flag) return 0;
    const int r = plat_file_close(handle);
    handle = -1;
    size = -1;
    open_flag = 0;
    return r == 0 ? 1 : 0;
}

int VOK_File::remove() {
    if (open_flag) close();
    if (!path[0]) return 0;
    return plat_delete_file(path) ? 1 : 0;
}

int VOK_File::seek(int64_t offset) {
    if (!open_flag || offset < 0) return 0;
    return plat_file_seek(handle, offset, 0) == offset ? 1 : 0;
}

int VOK_File::read(void* buffer, int n) {
    if (!open_flag || n <= 0 || !buffer) return 0;
    return plat_file_read(handle, buffer, static_cast<size_t>(n)) ? 1 : 0;
}

int VOK_File::write(const void* buffer, int n) {
    if (!open_flag || n <= 0 || !buffer) return 0;
    return plat_file_write(handle, buffer, static_cast<size_t>(n)) ? 1 : 0;
}

// Reads byte by byte. A carriage return, a full buffer, or the end of the file after some
// characters gives 1. Line feeds before the first character are skipped, which swallows the second
// half of a CR LF pair; one after characters gives 0 but leaves them in the buffer.
int VOK_File::read_line(char* buffer, int buffer_size) {
    if (!open_flag || !buffer || buffer_size < 2) return 0;
    buffer[0] = 0;
    int stored = 0;
    for (;;) {
        char c;
        if (plat_file_read_some(handle, &c, 1) != 1) return stored > 0 ? 1 : 0;
        if (c == '\n') {
            if (stored == 0) continue;
            return 0;
        }
        if (c == '\r') return 1;
        // stored + 1 < buffer_size here, so the character and the terminator both fit.
        buffer[stored++] = c;
        buffer[stored] = 0;
        if (stored + 1 >= buffer_size) return 1;
    }
}

int VOK_File::exists(const char* p) {
    if (!p || !*p) return 0;
    return plat_find_files(p).empty() ? 0 : 1;
}

int VOK_File::is_directory() const {
    return path[0] && plat_is_directory(path) ? 1 : 0;
}

int VOK_File::create_directory() const {
    return path[0] && plat_create_directory(path) ? 1 : 0;
}

int VOK_File::truncate(int64_t length) {
    if (!open_flag || length < 0) return 0;
    // The position must land on length before the cut; otherwise the file keeps its contents.
    if (plat_file_seek(handle, length, 0) != length) return 0;
    return plat_file_truncate(handle, length) ? 1 : 0;
}

int VOK_File::compute_crc(uint32_t* crc, const char* p) {
    if (!crc) return 0;
    *crc = 0;
    const bool was_open = open_flag != 0;
    int64_t position = -1;
    if (was_open) {
        // An open object refuses another path, since taking it would drop the current file and its
        // position.
        if (p) return 0;
        position = plat_file_tell(handle);
        if (plat_file_seek(handle, 0, 0) != 0) return 0;
    } else {
        if (p) take_path(p);
        if (!open()) return 0;
    }
    // Leaves the file as it was found: back at its position, or closed again.
    auto finish = [&](int result) {
        if (was_open) {
            if (position >= 0) plat_file_seek(handle, position, 0);
        } else {
            close();
        }
        return result;
    };
    if (size <= 0) return finish(0);
    std::vector<unsigned char> buffer(crc_piece);
    // Kept apart from the output, so a read that fails midway leaves *crc at 0.
    uint32_t running = 0;
    int64_t left = size;
    while (left > 0) {
        // A 300000-byte file is read as 131072, 131072 and 37856 bytes.
        const int piece = left < crc_piece ? static_cast<int>(left) : crc_piece;
        if (!plat_file_read(handle, buffer.data(), static_cast<size_t>(piece))) return finish(0);
        crc32_update(buffer.data(), static_cast<size_t>(piece), &running);
        left -= piece;
    }
    *crc = running;
    return finish(1);
}

int VOK_File::has_free_space(const char* root_path, uint64_t bytes) {
    uint64_t free_bytes = 0;
    if (!plat_disk_free_bytes(root_path ? root_path : "c:\\", &free_bytes)) return 0;
    return free_bytes >= bytes ? 1 : 0;
}
