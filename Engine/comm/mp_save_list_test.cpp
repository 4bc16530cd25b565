/*
 * Runs the save catalogue against real files in a temporary folder. The tests follow a placeholder
 * from its first write to its deletion, look saves up by key and number, feed in damaged headers
 * and fill all thirty placeholder names. Many results depend on the order of write times, so short
 * sleeps separate the files whose age matters.
 */
#include "Engine/comm/mp_save_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace mp_save_list_tests {

// Gives each test a list folder of its own, numbered by a static counter, so files left by one
// test cannot show up in another's catalogue. The folder ends in a slash because the list appends
// patterns and names directly to it.
struct Save_List : ::testing::Test {
    std::string folder;
    void SetUp() override {
        static int n = 0;
        folder = plat_private_temp_dir() + "saves" + std::to_string(++n) + "/";
        plat_create_directories(folder.c_str());
    }
    // The key is filled in after reset_header, which would clear it. Without a name the header
    // stays unnamed, and write_header then treats it as a placeholder.
    VOK_MP_Save_Header header(uint8_t key, int32_t checksum, const char* name = nullptr) {
        VOK_MP_Save_Header h;
        VOK_MP_Save_List::reset_header(h);
        std::memset(h.bytes, key, 16);
        h.set(VOK_MP_Save_Header::at_checksum, checksum);
        h.set(VOK_MP_Save_Header::at_valid, 1);
        if (name) {
            h.set(VOK_MP_Save_Header::at_named, 1);
            h.set_text(VOK_MP_Save_Header::at_name, VOK_MP_Save_Header::name_width, name);
        }
        return h;
    }
    // A saved game as the world writes it: an empty header, then its body.
    void save_file(const char* name, const std::string& body) {
        // The header is all zeros, so its version is 0 and read_header refuses the file until
        // write_header has put a real header over it.
        std::string bytes(VOK_MP_Save_Header::size, '\0');
        bytes += body;
        const std::string p = folder + name;
        plat_delete_file(p.c_str());
        ASSERT_TRUE(plat_write_new_file(p, bytes.data(), bytes.size()));
        plat_sleep(15); // distinct write times
    }
    std::string read(const char* name) {
        std::string s;
        plat_read_whole_file((folder + name).c_str(), &s, 1 << 20);
        return s;
    }
};

TEST_F(Save_List, PlaceholdersAreReusedAndGoWithTheFirstRealSave) {
    VOK_MP_Save_List list(folder);
    EXPECT_EQ(list.count(), 0);
    std::string name = "x";
    EXPECT_EQ(list.get_name(3, &name), 3);
    EXPECT_EQ(name, "");
    // The launch's placeholder: a header alone in tempsave0.ms1, found again for the same key.
    VOK_MP_Save_Header h = header(7, 0);
    ASSERT_EQ(list.write_header(h), 1);
    EXPECT_EQ(h.text(VOK_MP_Save_Header::at_name, VOK_MP_Save_Header::name_width), "tempsave0.ms1");
    EXPECT_EQ(read("tempsave0.ms1").size(), static_cast<size_t>(VOK_MP_Save_Header::size));
    // The same key without a name must land in tempsave0.ms1 again, while key 8 gets a file of its
    // own. The count of 2 after three writes shows the reuse.
    VOK_MP_Save_Header again = header(7, 0);
    ASSERT_EQ(list.write_header(again), 1);
    VOK_MP_Save_Header other = header(8, 0);
    ASSERT_EQ(list.write_header(other), 1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(other.text(VOK_MP_Save_Header::at_name, VOK_MP_Save_Header::name_width), "tempsave1.ms1");
    // A real save keeps its body under the header; its game's placeholder goes, the other's stays.
    save_file("game.ms1", "BODY");
    list.scan();
    VOK_MP_Save_Header named = header(7, 43, "game.ms1");
    ASSERT_EQ(list.write_header(named), 1);
    EXPECT_EQ(read("game.ms1").substr(VOK_MP_Save_Header::size), "BODY");
    EXPECT_EQ(std::memcmp(read("game.ms1").data(), named.bytes, VOK_MP_Save_Header::size), 0);
    // Only tempsave0.ms1 goes: game.ms1 has the same key but not a "tempsave" name, and
    // tempsave1.ms1 has key 8.
    EXPECT_EQ(list.delete_temp_duplicates(named), 1);
    EXPECT_FALSE(plat_file_exists((folder + "tempsave0.ms1").c_str()));
    EXPECT_TRUE(plat_file_exists((folder + "tempsave1.ms1").c_str()));
}

// Both saves share one key and differ in number. Asking for 43 stops at old.ms1, the first entry;
// asking for 99 passes both and keeps the last one, new.ms1.
TEST_F(Save_List, FindingAGamesSaveByKeyAndNumber) {
    VOK_MP_Save_List list(folder);
    for (const auto& [name, checksum] : {std::make_pair("old.ms1", 43), std::make_pair("new.ms1", 44)}) {
        save_file(name, "B");
        list.scan();
        VOK_MP_Save_Header h = header(5, checksum, name);
        ASSERT_EQ(list.write_header(h), 1);
        // write_header replaces the file and so renews its write time; the pause keeps old.ms1
        // older than new.ms1 in the catalogue.
        plat_sleep(15);
    }
    uint8_t key[16];
    std::memset(key, 5, 16);
    std::string found;
    ASSERT_EQ(list.find_by_options(key, 43, &found), 1);
    EXPECT_EQ(found, "old.ms1");
    ASSERT_EQ(list.find_by_options(key, 99, &found), 1);
    EXPECT_EQ(found, "new.ms1"); // none matches the number: the newest of the key
    EXPECT_EQ(list.find_by_key(VOK_MP_Save_List::format_key(key).c_str(), 44, &found), 1);
    EXPECT_EQ(found, "new.ms1");
    std::memset(key, 6, 16);
    EXPECT_EQ(list.find_by_options(key, 43, &found), 0);
    // Sixteen bytes of 6 read as 0x06060606 = 101058054, then 0x0606 = 1542 twice, then eight
    // single sixes, all joined without separators.
    EXPECT_EQ(VOK_MP_Save_List::format_key(key), "1010580541542154266666666");
    ASSERT_EQ(list.get_name(0, &found), 0);
    EXPECT_EQ(found, "old.ms1");
    EXPECT_EQ(list.get_name(2, &found), 2);
}

TEST_F(Save_List, HeadersThatCannotBeTrueAreRefused) {
    VOK_MP_Save_List list(folder);
    save_file("plain.ms1", "B");
    // Before a scan has found anything, nothing is read.
    VOK_MP_Save_Header h;
    // The file is on disk, but the list was built before it existed, and an empty catalogue
    // refuses every name.
    EXPECT_EQ(list.read_header(h, "plain.ms1"), 0);
    list.scan();
    VOK_MP_Save_Header good = header(1, 50, "plain.ms1");
    ASSERT_EQ(list.write_header(good), 1);
    ASSERT_EQ(list.read_header(h, "plain.ms1"), 1);
    EXPECT_EQ(h.get(VOK_MP_Save_Header::at_checksum), 50);
    using H = VOK_MP_Save_Header;
    // Each case changes one field of a header that was just accepted, so a refusal can only come
    // from that field. The last one overwrites the first four characters of "plain.ms1", giving
    // "../xn.ms1".
    struct Case {
        const char* what;
        int at;
        int32_t value;
    } cases[] = {
        {"another version", H::at_version, 16},
        {"a saver's slot of 10", H::at_slot, 10},
        {"a saver's slot below 0", H::at_slot, -1},
        {"a saver's world player of 9", H::at_player, 9},
        {"a name with a folder", H::at_name, 0x782F2E2E}, // "../x"
    };
    for (const Case& c : cases) {
        VOK_MP_Save_Header bad = good;
        bad.set(c.at, c.value);
        std::string bytes(reinterpret_cast<const char*>(bad.bytes), H::size);
        ASSERT_TRUE(plat_write_file_replacing((folder + "plain.ms1").c_str(), bytes.data(), bytes.size()));
        EXPECT_EQ(list.read_header(h, "plain.ms1"), 0) << c.what;
        // The good header has valid set to 1, so a 0 here shows that the refused one was not
        // copied out.
        EXPECT_EQ(h.get(H::at_valid), 0) << c.what;
    }
    // A name without its end, a file shorter than a header, a name that is a path.
    VOK_MP_Save_Header bad = good;
    // All 260 bytes of the field are filled while the byte after it is zero, so only a search that
    // stops at the field's end notices the missing terminator.
    std::memset(bad.bytes + H::at_name, 'a', H::name_width);
    std::string bytes(reinterpret_cast<const char*>(bad.bytes), H::size);
    ASSERT_TRUE(plat_write_file_replacing((folder + "plain.ms1").c_str(), bytes.data(), bytes.size()));
    EXPECT_EQ(list.read_header(h, "plain.ms1"), 0);
    ASSERT_TRUE(plat_write_file_replacing((folder + "plain.ms1").c_str(), bytes.data(), 100));
    EXPECT_EQ(list.read_header(h, "plain.ms1"), 0);
    EXPECT_EQ(list.read_header(h, "../plain.ms1"), 0);
}

TEST_F(Save_List, WithEveryPlaceholderTakenTheOldestIsReused) {
    VOK_MP_Save_List list(folder);
    for (int n = 0; n < 30; ++n) {
        // The first file written is number 7 and the pause follows it alone, so the oldest is not
        // number 0, where the search for the oldest starts. One byte per file is enough, since
        // only names and times are looked at.
        const std::string name = "tempsave" + std::to_string((n + 7) % 30) + ".ms1";
        const std::string p = folder + name;
        ASSERT_TRUE(plat_write_new_file(p, "x", 1));
        if (n == 0) plat_sleep(15);
    }
    EXPECT_EQ(list.choose_temp_name(), "tempsave7.ms1");
    plat_delete_file((folder + "tempsave12.ms1").c_str());
    // A free name wins over the oldest file: the search meets the gap at 12 and returns at once,
    // although 7 is still the oldest.
    EXPECT_EQ(list.choose_temp_name(), "tempsave12.ms1");
}

} // namespace mp_save_list_tests
