/*
 * Turns raw byte transfers into little-endian fields, with memory and the save stream as
 * interchangeable ends. Each field reader goes through the virtual read and each field writer
 * through write, so the byte layout is the same for both. Errors are sticky and combine the
 * reader's own refusals with the source's flag.
 */
#include "Engine/data/data_io.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Platform/byte_order.h"

#include <cstring>

uint8_t VOK_Data_In::u8() {
    uint8_t b = 0;
    read(&b, 1);
    return b;
}

int16_t VOK_Data_In::i16() {
    uint8_t b[2];
    read(b, 2);
    return static_cast<int16_t>(plat_load_le16(b));
}

int32_t VOK_Data_In::i32() {
    uint8_t b[4];
    read(b, 4);
    return static_cast<int32_t>(plat_load_le32(b));
}

float VOK_Data_In::f32() {
    uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Only the first call can set the message; a null one still marks the failure. Short reads do not
// pass here, so failed() can be true with an empty message.
void VOK_Data_In::fail(const char* message) {
    if (!failed_ && message) message_ = message;
    failed_ = true;
}

// Dividing avoids overflow in count times size: with 10 bytes left and 4-byte records, 2 fit and 3
// do not. An unknown remainder accepts any count that is not negative.
bool VOK_Data_In::can_hold(int64_t count, size_t record_size) const {
    if (count < 0) return false;
    size_t left = remaining();
    if (left == SIZE_MAX || record_size == 0) return true;
    return static_cast<uint64_t>(count) <= left / record_size;
}

void VOK_Data_Out::i16(int16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
    write(b, 2);
}

void VOK_Data_Out::i32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                    static_cast<uint8_t>(u >> 24)};
    write(b, 4);
}

void VOK_Data_Out::f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    i32(static_cast<int32_t>(u));
}

void VOK_Memory_In::read(void* buffer, size_t n) {
    reader_.bytes(buffer, n);
}
size_t VOK_Memory_In::remaining() const {
    return reader_.remaining();
}
bool VOK_Memory_In::source_failed() const {
    return reader_.error();
}

void VOK_Stream_In::read(void* buffer, size_t n) {
    VOK_Save_Stream::read(stream_, buffer, static_cast<int>(n));
}
size_t VOK_Stream_In::remaining() const {
    const int64_t bound = VOK_Save_Stream::readable_bound(stream_);
    return bound < 0 ? SIZE_MAX : static_cast<size_t>(bound);
}

// Asks the stream itself, because remaining() is only an upper bound here and may be above zero at
// the end.
bool VOK_Stream_In::at_end() {
    return VOK_Save_Stream::at_end(stream_);
}

// The flag belongs to the stream class, not to this object, so all stream inputs share it.
bool VOK_Stream_In::source_failed() const {
    return VOK_Save_Stream::read_error != 0;
}

void VOK_Memory_Out::write(const void* buffer, size_t n) {
    writer_.bytes(buffer, n);
}

void VOK_Stream_Out::write(const void* buffer, size_t n) {
    VOK_Save_Stream::write(stream_, buffer, static_cast<int>(n));
}
bool VOK_Stream_Out::failed() const {
    return VOK_Save_Stream::write_error != 0;
}
