#pragma once
// A campaign file: its name and its scenarios' names read from the header and the directory, the
// scenario files themselves one after another behind them, each opened on its own for the scenario
// reader; and the writer that makes a campaign from scenario files.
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

    // Writes the campaign at path (Windows-style) from the scenario files of scenario_folder (bare
    // names only; a file missing or not bare gets an entry of size 0). A name that is there but no
    // readable regular file of at most max_scenario_bytes (a folder, a pipe, a device, a broken
    // link), or a campaign beyond 32-bit offsets, writes nothing and returns 0 with the reason in
    // *why. The file is replaced whole or not at all; after a success the sibling whose last letter
    // is n is deleted. 1/0.
    static int create(const char* path, const char* campaign_name, int count, const char* const* file_names,
                      const char* const* scenario_names, const std::string& scenario_folder,
                      std::string* why = nullptr);
    // A scenario file as a campaign takes it (Windows-style path): 1 with its bytes, 0 when there is
    // no such file, -1 when it is refused (the reason in *why).
    static int read_scenario_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);
    // No scenario is near this size; a larger file is no scenario.
    static constexpr uint64_t max_scenario_bytes = 32ull << 20;
    // The campaign's bytes (tests, tools): header, directory, then the files as given.
    static std::vector<uint8_t> build(const std::string& campaign_name, const std::vector<std::string>& scenario_names,
                                      const std::vector<std::string>& file_names,
                                      const std::vector<std::vector<uint8_t>>& files);

    // Opens the save stream on scenario index (its bytes only); -1 outside 0..count - 1, for an entry
    // beyond the file or when the file cannot be opened.
    int open_scenario(int index) const;

    const char* get_name() const { return name.c_str(); }
    int get_scenario_count() const { return static_cast<int>(scenarios.size()); }
    // The scenario's name, or null outside 0..count - 1.
    const char* get_scenario_name(int n) const;
    // The file name the scenario was taken from, or null outside 0..count - 1.
    const char* get_scenario_file_name(int n) const;

    struct Entry {
        uint32_t size = 0;
        uint32_t offset = 0;
        std::string name;
        std::string file_name;
    };

  private:
    void read(const uint8_t* data, size_t size);
    std::string path_;
    // The bytes of a campaign read from memory.
    std::vector<uint8_t> memory_;
    uint64_t file_size_ = 0;

    std::string name;
    std::vector<Entry> scenarios;
};
