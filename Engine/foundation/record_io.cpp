/*
 * Moves record bytes through the save stream, whose error flags are shared statics: each function
 * clears the flag to see its own outcome, then merges the earlier value back.
 */
#include "Engine/foundation/record_io.h"

#include "Engine/foundation/save_stream.h"

#include <climits>

void VOK_Record_In_Stream::bytes(void* out, size_t n) {
    // After one error the stream is not touched again, so later fields read as zeros.
    if (error_ || n > size_t(INT_MAX)) {
        std::memset(out, 0, n);
        error_ = true;
        return;
    }
    const int before = VOK_Save_Stream::read_error;
    VOK_Save_Stream::read_error = 0;
    VOK_Save_Stream::read(stream_, out, static_cast<int>(n));
    if (VOK_Save_Stream::read_error) error_ = true;
    VOK_Save_Stream::read_error = VOK_Save_Stream::read_error || before;
}

bool vok_write_record(int stream, const Byte_Writer& record) {
    const int before = VOK_Save_Stream::write_error;
    VOK_Save_Stream::write_error = 0;
    const auto& d = record.data();
    size_t done = 0;
    // The stream takes int counts; write large records in pieces.
    do {
        // Pieces are at most 1 GiB; an empty record still makes one zero-length write.
        const size_t n = d.size() - done < (size_t(1) << 30) ? d.size() - done : (size_t(1) << 30);
        VOK_Save_Stream::write(stream, d.data() + done, static_cast<int>(n));
        done += n;
    } while (done < d.size());
    const bool ok = VOK_Save_Stream::write_error == 0;
    VOK_Save_Stream::write_error = VOK_Save_Stream::write_error || before;
    return ok;
}
