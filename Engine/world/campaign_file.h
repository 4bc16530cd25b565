#pragma once
// A campaign file, as far as the player profile needs it before the campaigns are built: its name
// and its scenarios' names read from the header and the directory. The scenario bodies stay in the
// file.
//
// Layout (little-endian): version text (4), campaign name (256, terminated), scenario count N (4),
// then N directory entries of 520 bytes: size (4), offset (4), scenario name (255), file name (257).
#include <cstdint>
#include <string>
#include <vector>

class VOK_Campaign_File {
  public:
    // Reads the file at path (a Windows-style path). A file that cannot be opened, or whose count
    // does not match its directory, reads as "FILE NOT FOUND" with no scenarios.
    explicit VOK_Campaign_File(const char* path);
    // The same from bytes in memory (tests).
    VOK_Campaign_File(const uint8_t* data, size_t size);

    const char* get_name() const { return name.c_str(); }
    int get_scenario_count() const { return static_cast<int>(scenarios.size()); }
    // The scenario's name, or null outside 0..count - 1.
    const char* get_scenario_name(int n) const;

    struct Entry {
        uint32_t size = 0;
        uint32_t offset = 0;
        std::string name;
        std::string file_name;
    };

  private:
    void read(const uint8_t* data, size_t size);

    std::string name;
    std::vector<Entry> scenarios;
};
