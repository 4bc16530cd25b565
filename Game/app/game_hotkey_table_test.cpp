// The game's hotkey groups, defaults, lookups and conflict search, over the person's file.
#include "Engine/foundation/byte_io.h"
#include "Engine/game/game_info.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/startup_record.h"
#include "Game/app/game_hotkey_table.h"

namespace {

// Each test gets its own game, built on string tables that the test supplies.
class Game_Hotkeys : public Game_Folder_Test {
  protected:
    void start(const std::map<uint32_t, std::string>& strings) {
        // The tables must be on disk before the game is constructed, since the game reads its
        // strings from them.
        write_tables({}, strings);
        vok_fill_startup_record(&record_, nullptr, nullptr, "", 1);
        record_.single_instance = 0;
        game_ = std::make_unique<VOK_Headless_Game>(&record_);
        // A failed assertion here leaves only `start`, not the test that called it.
        ASSERT_EQ(game_->get_error_code(), 0);
        game_->profile->add_person("a"); // id 1
    }
    void TearDown() override {
        // The game goes first, so none is alive when the base fixture tears down its folder.
        game_.reset();
        Game_Folder_Test::TearDown();
    }
    VOK_Startup_Record record_;
    // Declared after `record_`, whose address it was given, so it is also destroyed before it.
    std::unique_ptr<VOK_Headless_Game> game_;
};

TEST_F(Game_Hotkeys, DefaultsLookupsAndConflicts) {
    // Only three strings exist, so every other default must come from the key built into the
    // table. String 4151 turns the key of group 0, entry 0 into K.
    start({{4151, "K"}, {20000, "Commands"}, {19214, "Build"}});
    MORAK_Hotkey_Table t(nullptr);
    EXPECT_EQ(t.get_group_count(), 19);
    EXPECT_EQ(t.get_entry_count(1), 74);
    EXPECT_EQ(t.get_entry_count(18), 3);
    // A language string moves a default key; an empty one keeps the key shown.
    EXPECT_EQ(t.get_key(0, 0, nullptr, nullptr, nullptr), 'K');
    EXPECT_EQ(t.get_key(0, 1, nullptr, nullptr, nullptr), 'V');
    int ctrl = 0;
    // The returned value carries the modifier in its high bits as well as through the pointer: 83
    // is S, with the control bit added.
    EXPECT_EQ(t.get_key(1, 30, &ctrl, nullptr, nullptr), 83 | VOK_Hotkey_Table::ctrl_bit);
    EXPECT_EQ(ctrl, 1);
    EXPECT_EQ(t.get_key(1, 48, nullptr, nullptr, nullptr), 'F' | VOK_Hotkey_Table::alt_bit);
    EXPECT_EQ(t.get_key(1, 21, nullptr, nullptr, nullptr), 107); // numpad +
    EXPECT_EQ(t.get_key(1, 33, nullptr, nullptr, nullptr), 115); // F4
    EXPECT_EQ(t.get_key(2, 3, nullptr, nullptr, nullptr), 40);   // Down
    char name[64];
    EXPECT_EQ(t.get_group_name(0, name, sizeof name), 1);
    EXPECT_STREQ(name, "Commands");
    EXPECT_EQ(t.get_entry_name(0, 0, name, sizeof name), 1);
    EXPECT_STREQ(name, "Build");
    EXPECT_EQ(t.get_entry_name(0, 3, name, sizeof name), 0); // unnamed

    // Each row names a lookup by member pointer, so one loop covers all three; the rows with key 0
    // are numbers that map to nothing.
    const struct {
        int32_t (MORAK_Hotkey_Table::*lookup)(int) const;
        int number;
        int32_t key;
    } lookups[] = {
        {&MORAK_Hotkey_Table::get_button_key, 16313, 'Q'},
        {&MORAK_Hotkey_Table::get_button_key, 16354, 'Z'},
        {&MORAK_Hotkey_Table::get_button_key, 16314, 0},
        {&MORAK_Hotkey_Table::get_action_key, 78, 'L'},
        {&MORAK_Hotkey_Table::get_action_key, 173, 'F'},
        {&MORAK_Hotkey_Table::get_action_key, 1000, 0},
        {&MORAK_Hotkey_Table::get_command_key, 16274, 'D'},
        {&MORAK_Hotkey_Table::get_command_key, 16852, 0}, // the gap in 15.1's ranges
        {&MORAK_Hotkey_Table::get_command_key, 16853, 'A'},
    };
    for (const auto& l : lookups)
        EXPECT_EQ((t.*l.lookup)(l.number), l.key) << l.number;

    // `group` is both the group to start from and the place for the answer. Key 37 is not in group
    // 5 or group 1, so the search ends in group 2 and overwrites the 5.
    int group = 5;
    EXPECT_EQ(t.find_conflict(&group, 37, 0, 0, 0), 0); // scroll left
    EXPECT_EQ(group, 2);
    // Starting from group 1 reverses the order: the other groups go first, so Q is reported from
    // group 3.
    group = 1;
    EXPECT_EQ(t.find_conflict(&group, 'Q', 0, 0, 0), 0); // found in group 3 first
    EXPECT_EQ(group, 3);
    group = 4;
    EXPECT_EQ(t.find_conflict(&group, 'S', 0, 1, 0), 30); // Ctrl+S in group 1
    EXPECT_EQ(group, 1);
    // Without a match the caller's group number stays as it was, here 4.
    group = 4;
    EXPECT_EQ(t.find_conflict(&group, 200, 0, 0, 0), -1);
    EXPECT_EQ(group, 4);

    // The same edit is made to an entry without a default and to one with a default. Resetting
    // leaves M in the first and brings V back in the second.
    t.set_key(0, 3, 'M', 0, 0, 0, -1);
    t.set_default_key(0, 3); // no default: unchanged
    EXPECT_EQ(t.get_key(0, 3, nullptr, nullptr, nullptr), 'M');
    t.set_key(0, 1, 'M', 0, 0, 0, -1);
    t.set_default_key(0, 1);
    EXPECT_EQ(t.get_key(0, 1, nullptr, nullptr, nullptr), 'V');
}

TEST_F(Game_Hotkeys, AShortFileKeepsTheRestOfTheDefaults) {
    start({});
    {
        MORAK_Hotkey_Table t(nullptr);
        // Cut group 3 to 10 entries, each with a new key, and save that as the person's file.
        VOK_Hotkey_Table short_table(nullptr);
        // Only group 3 gets entries, so the saved file has nothing to say about the other groups.
        for (int g = 0; g < 19; ++g)
            short_table.ensure_group(g, g == 3 ? 10 : 0);
        // Entry 9 gets the character 9, a key that differs from the default and so shows that the
        // file was read.
        for (int e = 0; e < 10; ++e)
            short_table.set_key(3, e, '0' + e, 0, 0, 0, -1);
        ASSERT_EQ(short_table.save(nullptr), 1);
    }
    // A new table reads the saved file. Entries 0 to 9 come from it, and the count must still be
    // 15, not the file's 10.
    MORAK_Hotkey_Table t(nullptr);
    EXPECT_EQ(t.get_key(3, 9, nullptr, nullptr, nullptr), '9');
    EXPECT_EQ(t.get_key(3, 10, nullptr, nullptr, nullptr), 'G'); // entries 10..14 keep their defaults
    EXPECT_EQ(t.get_key(3, 14, nullptr, nullptr, nullptr), 'X');
    EXPECT_EQ(t.get_entry_count(3), 15);
}

} // namespace
