#pragma once
// The registry stand-in: two stores, the current user's and the local machine's, each a text file
// in the user's config folder ("registry-user.txt", "registry-machine.txt"). A store holds keys
// (Windows-style paths such as "Software\\Company\\Product\\1.0", matched ignoring case) and
// under each key named values of type REG_DWORD or REG_SZ (value names also match ignoring case).
// Every write rewrites the store through a temporary file renamed over the old one (within a change
// set, once for the whole set); every read looks at the file as it is now, so two holders of the same
// key agree.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

enum class plat_registry_store { current_user, local_machine };

struct plat_registry_key;

// Opens a key of a store, creating the key when missing (a new key is written to the store at
// once). Null on an empty path or when the store cannot be written.
plat_registry_key* plat_reg_open_key(plat_registry_store store, const char* sub_key);
void plat_reg_close_key(plat_registry_key* key);

// Reads a value as its type and raw bytes (a REG_DWORD is 4 little-endian bytes; a REG_SZ its
// text with the terminating zero). False when the value is absent.
bool plat_reg_query_value(plat_registry_key* key, const char* name, uint32_t* type, std::string* data);
// Stores a value (bytes as above). False when the store cannot be written.
bool plat_reg_set_value(plat_registry_key* key, const char* name, uint32_t type, const void* data,
                        size_t size);
bool plat_reg_delete_value(plat_registry_key* key, const char* name);

// A change set: the writes and deletions between begin and end are held in memory (reads see them)
// and end rewrites each store they touch once, so that a process killed in between leaves every
// value as it was rather than a mix of old and new. Sets nest; the outermost end writes. While a
// set is open, set and delete return true without writing; end returns false when a store could
// not be written.
void plat_reg_begin_changes();
bool plat_reg_end_changes();

// The file behind a store (tests).
std::string plat_reg_store_path(plat_registry_store store);

// The store file's text in memory (tests and fuzzing): parses text as a store and writes the store
// back as a write would. False when some line could not be understood (it is left out).
bool plat_reg_rewrite_store(plat_registry_store store, const std::string& text, std::string* rewritten);
