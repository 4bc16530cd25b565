#pragma once
// The hotkey table: numbered groups of entries, each a Windows virtual-key code with Ctrl, Alt and
// Shift flags and a language-string name, kept per person in the hotkey file "<prefix>player<id>.hki"
// in the user's data folder.
// The game layer defines the groups, names and default keys; this class holds them and reads and
// writes the file.
//
// File (one compressed stream body, little-endian): version float (1.0 written, not examined), group
// count n, then per group its entry count m and m entries of 12 bytes: key code 4, name 4, Ctrl 1,
// Alt 1, Shift 1, filler 1. Counts are checked against fixed limits and the bytes really there; a
// file that fails a check changes nothing.
#include <cstdint>
#include <string>
#include <vector>

struct VOK_Hotkey_Entry {
    int32_t key = 0;   // virtual-key code, 0 = no key
    int32_t name = -1; // language string, -1 = unnamed
    uint8_t ctrl = 0;
    uint8_t alt = 0;
    uint8_t shift = 0;
};

class VOK_Hotkey_Table {
  public:
    static constexpr int32_t ctrl_bit = 0x40000000;
    static constexpr int32_t alt_bit = 0x20000000;
    static constexpr int32_t shift_bit = 0x10000000;
    static constexpr int max_groups = 256;
    static constexpr int max_entries = 1024;

    // An empty table, then load(prefix).
    explicit VOK_Hotkey_Table(const char* prefix);
    virtual ~VOK_Hotkey_Table();
    VOK_Hotkey_Table(const VOK_Hotkey_Table&) = delete;
    VOK_Hotkey_Table& operator=(const VOK_Hotkey_Table&) = delete;

    // ---- file
    // The current person's file (the application's profile); 0 without a person with an id above 0
    // or when the file cannot be read (the keys stay as they are; the stem stays set for a save).
    int load(const char* prefix);
    // Writes "<prefix><stem>.hki" whole (temporary file, then renamed); 0 without a stem.
    int save(const char* prefix);
    // Sets the stem to "player<id>" (what load does for the current person).
    void set_person(int person_id);
    const std::string& get_stem() const { return stem; }
    // Reads a hotkey body from an open save stream descriptor over the table; false (and nothing
    // changed) for a damaged or truncated body.
    bool read(int descriptor);

    // ---- keys
    // The key with its flag bits, or 0 out of range; the flags also to the outs when given.
    int32_t get_key(int group, int entry, int* ctrl, int* alt, int* shift) const;
    // key_text >= 0: the key comes from that language string when it is not empty (its number when
    // it reads as one other than 0, else its first character).
    void set_key(int group, int entry, int32_t key, int ctrl, int alt, int shift, int key_text);
    // The first entry of the group with that key and flags, or -1.
    int find_key(int group, int32_t key, int ctrl, int alt, int shift) const;

    // ---- names
    int get_entry_name(int group, int entry, char* text, int size) const;
    int get_group_name(int group, char* text, int size) const;
    int set_entry_name(int group, int entry, int string_id);
    int set_group_name(int group, int string_id);

    // ---- shape
    int get_group_count() const { return static_cast<int>(groups.size()); }
    int get_entry_count(int group) const;
    int ensure_group(int group, int entry_count);
    int ensure_entries(int group, int entry_count);
    // The group-name list is made once; later calls are ignored.
    void init_group_names(int count);
    void free();
    const VOK_Hotkey_Entry* get_entry(int group, int entry) const;

    // The key a language string gives, or `fallback` when the string is empty.
    static int32_t key_from_text(int key_text, int32_t fallback);

  private:
    std::vector<std::vector<VOK_Hotkey_Entry>> groups;
    std::string stem;
    std::vector<int32_t> group_names;
    bool group_names_made = false;
};
