#pragma once
// The game's hotkeys: the 19 groups with their names, the entries' names and default keys, and the
// lookups by which the in-game screen finds the key of a command button. The person's hotkey file,
// read after the defaults are set, replaces them.
#include "Engine/game/hotkey_table.h"

class MORAK_Hotkey_Table : public VOK_Hotkey_Table {
  public:
    static constexpr int group_count = 19;

    // The engine table (which loads the file), the groups and defaults, then the file again over them.
    explicit MORAK_Hotkey_Table(const char* prefix);

    void setup_groups();
    void set_entry_names();
    void set_default_keys();
    // The default of one entry; an entry without a default is left unchanged.
    void set_default_key(int group, int entry);

    // The key of the entry mapped to a button text string, button action code or command text
    // string; 0 for a number that is not mapped.
    int32_t get_button_key(int string_id) const;
    int32_t get_action_key(int code) const;
    int32_t get_command_key(int string_id) const;

    // The entry whose key (low 8 bits of its code) and flags equal the given ones, searched in the
    // group, then group 1 entries 0..73, then group 2 entries 0..15; from group 1 every other group
    // is searched first. The group of the match goes to *group. -1 when none.
    int find_conflict(int* group, int32_t key, int alt, int ctrl, int shift) const;
};
