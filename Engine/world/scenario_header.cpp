/*
 * Reads and writes the short raw record at the front of a scenario and works out its size. One
 * constructor builds it from values, the other from a stream. The writer puts the fields out in
 * the order the reading constructor takes them, so the two must change together. A bad read is
 * reported through error, which the caller has to check.
 */
#include "Engine/world/scenario_header.h"

#include <vector>

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"

namespace {
int32_t read_raw_i32(int fd) {
    uint8_t b[4] = {};
    VOK_Save_Stream::read_raw(fd, b, 4);
    return static_cast<int32_t>(plat_load_le32(b));
}

void write_raw_i32(int fd, int32_t v) {
    uint8_t b[4];
    plat_store_le32(b, static_cast<uint32_t>(v));
    VOK_Save_Stream::write_raw(fd, b, 4);
}
} // namespace

VOK_Scenario_Header::VOK_Scenario_Header(int32_t stamp, const char* t) : time_stamp(stamp) {
    if (t) {
        has_text = true;
        text = t;
    }
}

VOK_Scenario_Header::VOK_Scenario_Header(int fd) {
    declared_size = read_raw_i32(fd); // not relied on by this reader
    version = read_raw_i32(fd);
    time_stamp = version >= 2 ? read_raw_i32(fd) : 0;
    const int32_t length = read_raw_i32(fd);
    // The length is checked before it sizes the buffer below.
    if (VOK_Save_Stream::read_error || length < 0 || length > max_text) {
        error = 1;
        return;
    }
    if (length > 0) {
        std::vector<char> bytes(static_cast<size_t>(length));
        VOK_Save_Stream::read_raw(fd, bytes.data(), length);
        if (VOK_Save_Stream::read_error) {
            error = 1;
            return;
        }
        bytes.back() = 0; // the text ends within its length whatever the file says
        text = bytes.data();
        has_text = true;
    }
}

int32_t VOK_Scenario_Header::get_size() const {
    // The text abc gives 12 + 3 + 1 = 16; the size field does not count itself.
    return 12 + (has_text ? static_cast<int32_t>(text.size()) + 1 : 0);
}

void VOK_Scenario_Header::write(int fd) const {
    write_raw_i32(fd, get_size());
    write_raw_i32(fd, version);
    if (version >= 2) write_raw_i32(fd, time_stamp);
    // An empty text goes out with length 1, for its terminator, which keeps it apart from no text
    // with length 0.
    const int32_t length = has_text ? static_cast<int32_t>(text.size()) + 1 : 0;
    write_raw_i32(fd, length);
    if (length) VOK_Save_Stream::write_raw(fd, text.c_str(), length);
}
