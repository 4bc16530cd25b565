// Hotkey files: named after the person, round trips, partial files over the defaults, damaged files.
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/game/game_info.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/headless_game.h"
#include "Engine/game/hotkey_table.h"
#include "Engine/game/startup_record.h"
#include "Platform/paths.h"

namespace hotkey_table_tests {

namespace {

// A file that cannot be opened gives an empty string here, so a test that compares two files first
// has to assert that the bytes are not empty.
std::string read_bytes(const char* path) {
    std::ifstream in(plat_path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Window bits of -15 make a raw deflate stream, without zlib header or checksum. The buffer is
// compressBound plus 64 bytes, so one call with Z_FINISH has room for the whole body; total_out
// then cuts the string to the bytes written.
std::string zlib_deflate(const std::vector<uint8_t>& body) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(body.size())) + 64, '\0');
    z.next_in = const_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A hotkey body: group sizes and, per entry, key = group * 100 + entry.
std::vector<uint8_t> hotkey_body(const std::vector<int>& sizes) {
    Byte_Writer w;
    w.f32(1.0f);
    w.i32(static_cast<int32_t>(sizes.size()));
    for (size_t g = 0; g < sizes.size(); ++g) {
        w.i32(sizes[g]);
        for (int e = 0; e < sizes[g]; ++e) {
            w.i32(static_cast<int32_t>(g * 100 + e));
            w.i32(-1);
            // Ctrl is set on each entry, then Alt, Shift and the filler byte are 0. Tests reading
            // these bodies back therefore expect the key together with ctrl_bit.
            w.u8(1);
            w.u8(0);
            w.u8(0);
            w.u8(0);
        }
    }
    return w.take();
}

// The result is kept in a local so that the descriptor is closed for a refused body as well as for
// a good one.
bool read_memory(VOK_Hotkey_Table* t, const std::string& compressed) {
    const int fd = VOK_Save_Stream::open_memory(compressed.data(), static_cast<int>(compressed.size()));
    const bool ok = t->read(fd);
    VOK_Save_Stream::close(fd);
    return ok;
}

class Hotkeys : public Game_Folder_Test {
  protected:
    void SetUp() override {
        Game_Folder_Test::SetUp();
        // The language strings the tests name by number: one that is a letter, one that reads as a
        // number, and one that serves as a group name.
        write_tables({}, {{4163, "S"}, {4199, "87"}, {20000, "Units"}});
        vok_fill_startup_record(&record_, nullptr, nullptr, "", 1);
        record_.single_instance = 0;
        game_ = std::make_unique<VOK_Headless_Game>(&record_);
        ASSERT_EQ(game_->get_error_code(), 0);
        game_->profile->add_person("a");
        game_->profile->add_person("b");
        // The person added last is the current one, so tables made with a null prefix look for
        // player3.hki.
        game_->profile->add_person("c"); // id 3
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the game goes first, then the folder
        // fixture below it.
        game_.reset();
        Game_Folder_Test::TearDown();
    }
    VOK_Startup_Record record_;
    std::unique_ptr<VOK_Headless_Game> game_;
};

TEST_F(Hotkeys, FileOfThePersonRoundTrips) {
    VOK_Hotkey_Table table(nullptr);
    EXPECT_EQ(table.get_stem(), "player3"); // no file yet: the stem is kept for the save
    // Asking for group 1 also makes an empty group 0, which is why the reloaded table counts 2
    // groups. The valid entries of group 1 are 0 to 73.
    table.ensure_group(1, 74);
    table.set_key(1, 30, 0, 1, 0, 0, 4163);  // Ctrl + the key string "S"
    // The string "87" wins over the 65 passed in, so the key read back is 87. In the line before,
    // "S" gives its character code 83.
    table.set_key(1, 70, 65, 1, 0, 0, 4199); // a key string that is a number
    table.init_group_names(19);
    table.set_group_name(1, 20000);
    int ctrl = 0, alt = 0, shift = 0;
    EXPECT_EQ(table.get_key(1, 30, &ctrl, &alt, &shift), 83 | VOK_Hotkey_Table::ctrl_bit);
    EXPECT_EQ(ctrl, 1);
    EXPECT_EQ(table.get_key(1, 70, nullptr, nullptr, nullptr), 87 | VOK_Hotkey_Table::ctrl_bit);
    EXPECT_EQ(table.find_key(1, 83, 1, 0, 0), 30);
    // The flags are part of the match: the same key without Ctrl is not found.
    EXPECT_EQ(table.find_key(1, 83, 0, 0, 0), -1);
    char name[64];
    EXPECT_EQ(table.get_group_name(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "Units");
    EXPECT_EQ(table.get_entry_name(1, 30, name, sizeof name), 0);
    ASSERT_EQ(table.save(nullptr), 1);
    const std::string first = read_bytes((plat_data_dir() + "/player3.hki").c_str());
    ASSERT_FALSE(first.empty());

    VOK_Hotkey_Table again(nullptr);
    EXPECT_EQ(again.get_group_count(), 2);
    EXPECT_EQ(again.get_key(1, 30, nullptr, nullptr, nullptr), 83 | VOK_Hotkey_Table::ctrl_bit);
    ASSERT_EQ(again.save(nullptr), 1);
    // Saving a table that was just loaded must give the same bytes, so neither loading nor saving
    // may add, drop or reorder anything.
    EXPECT_EQ(read_bytes((plat_data_dir() + "/player3.hki").c_str()), first);

    // Out of range is refused everywhere.
    EXPECT_EQ(again.get_key(-1, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(again.get_key(1, 74, nullptr, nullptr, nullptr), 0);
    // Setting a key in a group that does not exist is ignored; only the ensure calls and reading a
    // file grow the table.
    again.set_key(5, 0, 1, 0, 0, 0, -1);
    EXPECT_EQ(again.get_group_count(), 2);
    EXPECT_EQ(again.ensure_group(-1, 0), 0);
}

TEST_F(Hotkeys, ShortFilesLeaveTheDefaultsAndLongOnesGrowTheTable) {
    VOK_Hotkey_Table table(nullptr);
    for (int g = 0; g < 4; ++g)
        table.ensure_group(g, 15);
    table.set_key(3, 12, 999, 0, 0, 0, -1);
    // Group 3 has 15 entries in the table and 10 in the file, so entries 0 to 9 are replaced and
    // 10 to 14 stay. The file's six groups extend the table's four.
    ASSERT_TRUE(read_memory(&table, zlib_deflate(hotkey_body({2, 2, 2, 10, 0, 3}))));
    EXPECT_EQ(table.get_group_count(), 6);
    EXPECT_EQ(table.get_entry_count(3), 15);
    EXPECT_EQ(table.get_key(3, 9, nullptr, nullptr, nullptr), 309 | VOK_Hotkey_Table::ctrl_bit);
    EXPECT_EQ(table.get_key(3, 12, nullptr, nullptr, nullptr), 999); // the default stays
    EXPECT_EQ(table.get_key(5, 2, nullptr, nullptr, nullptr), 502 | VOK_Hotkey_Table::ctrl_bit);
}

TEST_F(Hotkeys, DamagedFilesChangeNothing) {
    auto with_count = [](int32_t groups, int32_t entries) {
        Byte_Writer w;
        w.f32(1.0f);
        // A header followed by a single entry count and no entry bytes, so a count of 3 promises
        // 36 bytes that are not there.
        w.i32(groups);
        w.i32(entries);
        return w.take();
    };
    const std::vector<uint8_t> valid = hotkey_body({3, 4});
    const struct {
        const char* what;
        std::vector<uint8_t> body;
    } cases[] = {
        {"negative group count", with_count(-1, 0)}, {"group count beyond the limit", with_count(1 << 20, 0)},
        {"negative entry count", with_count(1, -5)}, {"entry count beyond the limit", with_count(1, 1 << 24)},
        {"entries missing", with_count(1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VOK_Hotkey_Table table(nullptr);
        table.ensure_group(0, 2);
        // A key set beforehand shows that a refused body leaves the existing keys alone, not
        // merely that read returns false.
        table.set_key(0, 1, 42, 0, 0, 0, -1);
        EXPECT_FALSE(read_memory(&table, zlib_deflate(c.body)));
        EXPECT_EQ(table.get_group_count(), 1);
        EXPECT_EQ(table.get_key(0, 1, nullptr, nullptr, nullptr), 42);
    }
    // The body for sizes 3 and 4 is 8 + (4 + 36) + (4 + 48) = 100 bytes, so each cut from 0 to 99
    // bytes is tried. The cut is made before compressing: the stream itself is complete and only
    // the body inside it is short.
    for (size_t n = 0; n < valid.size(); ++n) {
        VOK_Hotkey_Table table(nullptr);
        EXPECT_FALSE(read_memory(&table, zlib_deflate({valid.begin(), valid.begin() + static_cast<long>(n)})))
            << n;
        EXPECT_EQ(table.get_group_count(), 0);
    }
}

// The current folder stands for the content folder, where earlier versions kept the hotkey files.
TEST_F(Hotkeys, AnOldFileBesideTheContentIsCarriedOverOnceAndKept) {
    const std::string old_bytes = zlib_deflate(hotkey_body({2, 3}));
    // The old file has to exist before the table is made, since the constructor already loads.
    std::ofstream("player3.hki", std::ios::binary) << old_bytes;
    const std::string mine = plat_data_dir() + "/player3.hki";

    VOK_Hotkey_Table table(nullptr);
    EXPECT_EQ(table.get_group_count(), 2);
    EXPECT_EQ(table.get_key(1, 2, nullptr, nullptr, nullptr), 102 | VOK_Hotkey_Table::ctrl_bit);
    // Loading alone has put a byte-for-byte copy into the user's folder, before any save.
    EXPECT_EQ(read_bytes(mine.c_str()), old_bytes);
    EXPECT_EQ(read_bytes("player3.hki"), old_bytes);

    // What the player changes goes to the user's folder; the old file is neither read again nor touched.
    table.set_key(1, 2, 65, 0, 0, 0, -1);
    ASSERT_EQ(table.save(nullptr), 1);
    VOK_Hotkey_Table again(nullptr);
    EXPECT_EQ(again.get_key(1, 2, nullptr, nullptr, nullptr), 65);
    EXPECT_EQ(read_bytes("player3.hki"), old_bytes);
}

TEST_F(Hotkeys, WithoutAPersonNothingIsLoadedOrSaved) {
    // Deselecting the person comes before the table is made, so the constructor's own load finds
    // no one either and the stem stays empty for the save.
    game_->profile->select_person(-1);
    VOK_Hotkey_Table table(nullptr);
    EXPECT_EQ(table.load(nullptr), 0);
    EXPECT_EQ(table.save(nullptr), 0);
}

} // namespace

} // namespace hotkey_table_tests
