/*
 * Reads and writes integers and strings under one sub-key, choosing the user or machine store by
 * flag. The constructor opens the handles that the other methods share; once closed, writes return
 * 0 and reads return their missing-value results.
 */
#include "Engine/foundation/registry.h"

#include "Platform/registry.h"

#include <cstring>
#include <string>

VOK_Registry::VOK_Registry(const char* sub_key) {
    user_key = plat_reg_open_key(plat_registry_store::current_user, sub_key);
    machine_key = plat_reg_open_key(plat_registry_store::local_machine, sub_key);
    machine_query_key = plat_reg_open_key(plat_registry_store::local_machine, sub_key);
}

VOK_Registry::~VOK_Registry() {
    close();
}

void VOK_Registry::close() {
    plat_reg_close_key(user_key);
    plat_reg_close_key(machine_key);
    plat_reg_close_key(machine_query_key);
    // Nulling the handles keeps the destructor from closing them a second time after an explicit
    // close().
    user_key = nullptr;
    machine_key = nullptr;
    machine_query_key = nullptr;
}

int VOK_Registry::write_int(int user_flag, const char* name, int32_t value) {
    plat_registry_key* key = user_flag ? user_key : machine_key;
    if (!key || !name) return 0;
    const uint32_t v = static_cast<uint32_t>(value);
    // Bytes go lowest first whatever the host's order: 800 is stored as 20 03 00 00 in hex.
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return plat_reg_set_value(key, name, REG_DWORD, bytes, 4) ? 1 : 0;
}

int VOK_Registry::write_string(int user_flag, const char* name, const char* text, int byte_count) {
    plat_registry_key* key = user_flag ? user_key : machine_key;
    if (!key || !name || !text || byte_count < 0) return 0;
    // Never read past the text, whatever the count says.
    const size_t limit = static_cast<size_t>(byte_count);
    // The terminator is not counted: "abc" with a count of 100 stores 3 bytes, and read_string
    // adds the zero back.
    const size_t n = strnlen(text, limit);
    return plat_reg_set_value(key, name, REG_SZ, text, n) ? 1 : 0;
}

void VOK_Registry::begin_changes() {
    // Takes no key, so the batch is not tied to this object's handles.
    plat_reg_begin_changes();
}

int VOK_Registry::end_changes() {
    return plat_reg_end_changes() ? 1 : 0;
}

const char* VOK_Registry::read_string(int user_flag, const char* name) {
    plat_registry_key* key = user_flag ? user_key : machine_query_key;
    if (!key || !name) return nullptr;
    uint32_t type = 0;
    std::string data;
    if (!plat_reg_query_value(key, name, &type, &data)) return nullptr;
    // The value must fit the buffer with its terminator, as the buffer's owner expects.
    if (data.size() > sizeof read_buffer) return nullptr;
    // A value of exactly 255 bytes fits only if it brings its own terminator; up to 254 bytes
    // leave room for one.
    if (data.size() == sizeof read_buffer && data.back() != '\0') return nullptr;
    std::memcpy(read_buffer, data.data(), data.size());
    if (data.size() < sizeof read_buffer) read_buffer[data.size()] = 0;
    return read_buffer;
}

int32_t VOK_Registry::read_int(int user_flag, const char* name) {
    plat_registry_key* key = user_flag ? user_key : machine_query_key;
    if (!key || !name) return -1;
    uint32_t type = 0;
    std::string data;
    // The type is fetched but not compared, so any value of up to 4 bytes reads as a number.
    if (!plat_reg_query_value(key, name, &type, &data) || data.size() > 4) return -1;
    uint32_t v = 0;
    // Runs from the last byte down, so the first ends up lowest: "AB" gives 0x42, then 0x4241.
    // Absent high bytes count as zero.
    for (size_t i = data.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    return static_cast<int32_t>(v);
}
