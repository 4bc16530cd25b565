#pragma once
// Multiplayer saved games: the 3656-byte header at the start of every such file, and the catalogue
// of the files in the multiplayer save folder (".ms1", then ".msx"), oldest first.
//
// Header (little-endian): the game key (16 bytes) at 0, version 17 at 16, valid at 20, named at 24
// (1: the name at 28 is a real save's, 0: a placeholder "tempsave%d.ms1"), the file name (260
// bytes, zero-ended) at 28, the saver's name (128 bytes) at 1288, the save's number at 1420, the
// saver's communications slot at 1424 and world player at 1428, the game's seed at 1432, chat groups
// of players 0..8 at 1436, a 160-byte record per slot 0..9 at 1476 (used, type, slot, world player,
// name of 128 bytes, -, colour, civilization, team) and the game's settings at 3076..3652.
//
// Headers come from files anyone may hand over: read_header refuses one whose version is not 17,
// whose name has no end or is not a bare file name, whose saver's slot is outside 0..9 or world
// player outside 0..8. The catalogue answers with its own file names, never a header's.
#include <cstdint>
#include <string>
#include <vector>

struct VOK_MP_Save_Header {
    static constexpr int size = 3656;
    static constexpr int32_t header_version = 17;
    enum : int {
        at_version = 16,
        at_valid = 20,
        at_named = 24,
        at_name = 28,
        name_width = 260,
        at_saver_name = 1288,
        saver_name_width = 128,
        at_checksum = 1420,
        at_slot = 1424,
        at_player = 1428,
        at_seed = 1432,
        at_chat_groups = 1436,
        at_slots = 1476,
        slot_record = 160,
        slot_name = 16,
        slot_name_width = 128,
        at_settings = 3076,
    };
    uint8_t bytes[size] = {};

    int32_t get(int at) const;
    void set(int at, int32_t value);
    // A zero-ended text field of the width ("" when it has no end).
    std::string text(int at, int width) const;
    void set_text(int at, int width, const char* value);
    const uint8_t* key() const { return bytes; }
};

class VOK_MP_Save_List {
  public:
    // The folder (Windows-style, with its trailing '\\'; empty for the current folder).
    explicit VOK_MP_Save_List(std::string folder);
    const std::string& folder() const { return folder_; }

    // Rebuilds the entries from the folder.
    void scan();
    int count() const { return static_cast<int>(entries.size()); }
    // 0 and the name for an index below the count; else the text is empty and the index comes back.
    int get_name(int index, std::string* name) const;

    // An empty header: no key, version 17, not valid, not named, no name, no slot used.
    static void reset_header(VOK_MP_Save_Header& header);
    // Reads the header at the start of the catalogued file: 1, or 0 (the header reset) when the
    // catalogue is empty, the name is not a bare name, or the file or its header is refused.
    int read_header(VOK_MP_Save_Header& header, const char* name) const;
    // Writes the header over the start of its file (the named save's, else this game's placeholder
    // or a free "tempsave%d.ms1"), the rest of the file kept, through the replace-file helper: 1 or 0.
    int write_header(VOK_MP_Save_Header& header);
    // A save of the game: the catalogue name of the first entry whose checksum also matches, else of
    // the last entry of that key. 1 when one was found.
    int find_by_options(const uint8_t key[16], int32_t checksum, std::string* name) const;
    int find_by_key(const char* key_text, int32_t checksum, std::string* name) const;
    // The key as "%lu%u%u%d%d%d%d%d%d%d%d" (the 32-bit part, the two 16-bit parts, the eight bytes).
    static std::string format_key(const uint8_t key[16]);
    static int keys_equal(const uint8_t* a, const uint8_t* b);
    // The first free "tempsave%d.ms1" (0..29), else the oldest of them.
    std::string choose_temp_name() const;
    // Deletes the catalogued file and rescans.
    void delete_save(const char* name);
    // Deletes this game's placeholders (key equal, not named, "tempsave" names); the count deleted.
    int delete_temp_duplicates(const VOK_MP_Save_Header& header);

  private:
    struct Entry {
        std::string name;
        uint64_t write_time = 0;
        uint8_t key[16] = {};
    };
    bool catalogued(const char* name) const;
    template <class Match> int find(Match match, int32_t checksum, std::string* name) const;
    std::string folder_;
    std::vector<Entry> entries;
};
