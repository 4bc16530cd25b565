#pragma once
// The program's registry key, under the current user and the local machine. A missing value reads
// as null (string) or -1 (number).
#include <cstdint>

struct plat_registry_key;

class VOK_Registry {
  public:
    // Opens (creating when missing) the sub-key in the user store with all access, then in the
    // machine store with all access and for querying; a key that fails stays null.
    explicit VOK_Registry(const char* sub_key);
    ~VOK_Registry();
    VOK_Registry(const VOK_Registry&) = delete;
    VOK_Registry& operator=(const VOK_Registry&) = delete;

    void close();
    // user_flag nonzero: the user key; else the machine key. 1 when written.
    int write_int(int user_flag, const char* name, int32_t value);
    // Stores the text's first byte_count bytes (the count includes the terminator), never reading
    // past the text's terminator.
    int write_string(int user_flag, const char* name, const char* text, int byte_count);
    // Writes between begin_changes and end_changes reach the stores once, at end_changes (reads
    // see them at once): a process killed in between leaves the stored values as they were. 1 when
    // end_changes wrote everything.
    void begin_changes();
    int end_changes();
    // A pointer to the read buffer holding the text (overwritten by the next read), or null.
    const char* read_string(int user_flag, const char* name);
    // The value read as 4 bytes, or -1.
    int32_t read_int(int user_flag, const char* name);

    plat_registry_key* machine_key = nullptr;       // full access: machine writes
    plat_registry_key* user_key = nullptr;          // user reads and writes
    plat_registry_key* machine_query_key = nullptr; // machine reads
    uint32_t disposition = 0;
    char read_buffer[255] = {};
};
