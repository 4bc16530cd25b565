#pragma once
// The resource archives (".drs"): a process-wide list of open archives in which resources are
// found by a four-character type tag and a 32-bit number. The first archive opened that holds a
// number wins. Mapped archives are used in place; read-mode archives keep only their directory
// in memory and read each resource from the file when it is loaded.
//
// Archive layout (little-endian): 60 bytes not read, version text "1.00" at 60, zero-terminated
// archive tag ("tkvf") in 12 bytes at 64, type count at 76, directory size at 80; type records
// (tag, table offset, entry count) from 84; entry tables (number, data offset, data size) sorted
// by number, unsigned; then the resource data.
#include <cstdint>
#include <cstdio>
#include <vector>

// A type tag is the four characters with the first one most significant ('bina' = 0x62696E61).
constexpr uint32_t make_type_tag(const char (&s)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}
inline constexpr uint32_t RESOURCE_BINA = make_type_tag("bina");
inline constexpr uint32_t RESOURCE_SLP = make_type_tag("slp ");
inline constexpr uint32_t RESOURCE_WAV = make_type_tag("wav ");

inline constexpr int RESOURCE_HEADER_SIZE = 84;
inline constexpr int RESOURCE_PATH_SIZE = 260; // out path buffers of the extract operations

struct VOK_Resource_Entry {
    uint32_t type;
    uint32_t number;
    uint32_t offset; // from the start of the archive file
    int32_t size;
};

class VOK_Resource_File {
  public:
    // Opens folder + file_name (a Windows-style path) and appends it to the list. A missing,
    // unreadable or malformed archive is skipped silently. The tag and the version are not
    // required to match.
    static void open_archive(const char* file_name, const char* archive_tag, const char* folder,
                             int read_mode);
    // Removes the first open archive of that name (exact, case-sensitive); none: nothing happens.
    static void close_archive(const char* file_name);
    // Closes every archive (shut-down and tests).
    static void close_all();

    // Locates a resource: 1 found, 0 not. Not found leaves descriptor -1, offset 0, base null,
    // size 0. In a mapped archive base is the start of the mapping and descriptor -1; in a
    // read-mode archive base is null and descriptor is the archive's open file. Any out pointer
    // may be null.
    static int find(uint32_t type, uint32_t number, int* descriptor, uint32_t* offset, const uint8_t** base,
                    int32_t* size);
    // The resource's bytes, or null. ownership 0: inside a mapping, valid until that archive is
    // closed; ownership 1: a copy the caller frees with free_data (or std::free); -1 not found.
    static const uint8_t* load(uint32_t type, uint32_t number, int* ownership, int32_t* size);
    // Frees what load returned when ownership is 1; otherwise does nothing.
    static void free_data(const uint8_t* data, int ownership);

    // Copies a resource into a new temporary file (prefix "temp", in the temporary folder),
    // left open for reading and writing and rewound; its path goes to out_path (at least
    // RESOURCE_PATH_SIZE chars). 1 on success; 0 when the resource is missing or the file cannot
    // be written (no file is left then). The caller closes the file and removes the path.
    static int extract_to_temp_file(uint32_t type, uint32_t number, char* out_path, FILE** file);
    // Writes a resource to a Windows-style path unless a file of that name exists. 1 when the
    // file was created and written whole; 0 otherwise (a half-written file is removed).
    static int extract_to_file(uint32_t type, uint32_t number, const char* path);
    // Hands back a resource's memory inside a mapping. Other resources stay readable: the
    // mapping is kept as it is. 0 for a null address or a size of 0 or less, else 1.
    static int release_memory(const void* address, int32_t size);

    // The usable entries of the first open archive of that name, in directory order (type
    // records in order, entries in table order); bad entries are left out. 0 when no archive of
    // that name is open.
    static int list(const char* file_name, std::vector<VOK_Resource_Entry>& out);
    static int archive_count();
};
