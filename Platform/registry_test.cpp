/*
 * Exercises the registry store through its public functions and, beside them, through the raw
 * store files, since a handle alone cannot show what reached the disk. A test typically plants or
 * writes data, opens a key, queries it, then compares the file's bytes, inode or side files with
 * what it expects. The type and data variables are reused from query to query, so a check on them
 * means something only after a query that returned true. Planted text has to be in place before
 * the step meant to read it, and stderr capture has to start before the open that prints.
 */
#include "Platform/registry.h"

#include "Platform/file.h"
#include "Platform/fresh_settings_test.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Changing this path means changing it in the planted texts of the damaged and oversized tests
// too, and in the differently cased spelling used for reopening; they repeat it as literals.
const char* product_key = "Software\\Orrinworks\\Test Product\\1.0";

class Registry : public Fresh_Settings_Test {};

// Joins little-endian bytes: 20 03 00 00 gives 0x20 + 0x300 = 800. The string must hold at least
// four bytes. Without the unsigned char casts a byte of 0xFF could sign-extend to -1 and fill the
// higher bits; the top byte is widened to uint32_t first because shifting 0x80 or more by 24 does
// not fit a signed int.
uint32_t dword_of(const std::string& d) {
    return static_cast<unsigned char>(d[0]) | (static_cast<unsigned char>(d[1]) << 8) |
           (static_cast<unsigned char>(d[2]) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d[3])) << 24);
}
} // namespace

TEST_F(Registry, ValuesPersistPerStoreAndMatchIgnoringCase) {
    plat_registry_key* user = plat_reg_open_key(plat_registry_store::current_user, product_key);
    plat_registry_key* machine = plat_reg_open_key(plat_registry_store::local_machine, product_key);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(machine, nullptr);
    uint32_t type = 0;
    std::string data;
    // Opening creates the key but no values, so this query has to fail before the first write.
    EXPECT_FALSE(plat_reg_query_value(user, "Screen Size", &type, &data));

    const unsigned char v800[4] = {0x20, 0x03, 0, 0};
    ASSERT_TRUE(plat_reg_set_value(user, "Screen Size", REG_DWORD, v800, 4));
    // All bits set shows that no byte is lost or sign-mangled on the way through the text form.
    const unsigned char vneg[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(plat_reg_set_value(user, "Difficulty", REG_DWORD, vneg, 4));
    // Text that needs every escape: quotes, backslashes, line breaks, '=', bytes above 0x7F.
    const std::string odd = "C:\\Games\\\"x\"=1\r\n\x01\xE9;[k]";
    // The size counts the terminating zero, which belongs to a REG_SZ value's bytes.
    ASSERT_TRUE(plat_reg_set_value(machine, "CDPath", REG_SZ, odd.c_str(), odd.size() + 1));
    // Here the name itself holds quotes and '=', so finding it again needs escaping on the name
    // side as well as the value side.
    ASSERT_TRUE(plat_reg_set_value(machine, "Odd \"Name\"=", REG_SZ, "v", 2));
    // The zero in the middle shows that a binary value's length comes from the size given and not
    // from a terminator.
    const unsigned char blob[3] = {1, 0, 0xFF};
    ASSERT_TRUE(plat_reg_set_value(machine, "Blob", REG_BINARY, blob, 3));
    plat_reg_close_key(user);
    plat_reg_close_key(machine);

    // A new handle reads what the file holds.
    plat_registry_key* user2 =
        plat_reg_open_key(plat_registry_store::current_user, "software\\ORRINWORKS\\test product\\1.0\\");
    plat_registry_key* machine2 = plat_reg_open_key(plat_registry_store::local_machine, product_key);
    ASSERT_TRUE(plat_reg_query_value(user2, "SCREEN SIZE", &type, &data));
    EXPECT_EQ(type, REG_DWORD);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(dword_of(data), 800u);
    ASSERT_TRUE(plat_reg_query_value(user2, "difficulty", &type, &data));
    EXPECT_EQ(dword_of(data), 0xFFFFFFFFu);
    ASSERT_TRUE(plat_reg_query_value(machine2, "cdpath", &type, &data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, odd + '\0');
    ASSERT_TRUE(plat_reg_query_value(machine2, "Odd \"Name\"=", &type, &data));
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // zero and hold one byte.
    EXPECT_EQ(data, std::string("v\0", 2));
    ASSERT_TRUE(plat_reg_query_value(machine2, "Blob", &type, &data));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(data, std::string("\x01\x00\xFF", 3));
    // The stores are separate.
    EXPECT_FALSE(plat_reg_query_value(machine2, "Screen Size", &type, &data));
    EXPECT_FALSE(plat_reg_query_value(user2, "CDPath", &type, &data));

    // Overwriting keeps one value; deleting removes it.
    const unsigned char v1024[4] = {0x00, 0x04, 0, 0};
    // The name differs in case from the stored one, yet must replace 800 with 1024 (0x0400) rather
    // than add a second value.
    ASSERT_TRUE(plat_reg_set_value(user2, "screen size", REG_DWORD, v1024, 4));
    ASSERT_TRUE(plat_reg_query_value(user2, "Screen Size", &type, &data));
    EXPECT_EQ(dword_of(data), 1024u);
    EXPECT_TRUE(plat_reg_delete_value(user2, "Screen Size"));
    EXPECT_FALSE(plat_reg_query_value(user2, "Screen Size", &type, &data));
    // Deleting a value that is already gone reports false.
    EXPECT_FALSE(plat_reg_delete_value(user2, "Screen Size"));
    plat_reg_close_key(user2);
    plat_reg_close_key(machine2);
}

TEST_F(Registry, DamagedLinesAreSkippedAndBadKeysRefused) {
    // Each bad line breaks one rule: "Short" has two digits where a dword takes eight, the quote
    // after "Unterminated=" is followed by abc instead of '=', and \xZZ has no hex digits. "Good"
    // and "Text" sit among them to show that parsing resumes on the next line, and \x41 must come
    // back as 'A'. The second "Good" under [Other] shows that values stay with their own key: 42
    // here, 1 there.
    const std::string text = "; comment\n"
                             "[Software\\Orrinworks\\Test Product\\1.0]\n"
                             "\"Good\"=dword:0000002a\n"
                             "\"Short\"=dword:2a\n"
                             "\"Unterminated=\"abc\n"
                             "garbage line\n"
                             "\"Text\"=\"ok\\x41\"\n"
                             "\"BadHex\"=\"\\xZZ\"\n"
                             "[Other]\n"
                             "\"Good\"=dword:00000001\n";
    ASSERT_TRUE(plat_write_file_replacing(plat_reg_store_path(plat_registry_store::current_user).c_str(),
                                          text.data(), text.size()));
    plat_registry_key* key = plat_reg_open_key(plat_registry_store::current_user, product_key);
    ASSERT_NE(key, nullptr);
    uint32_t type;
    std::string data;
    ASSERT_TRUE(plat_reg_query_value(key, "Good", &type, &data));
    EXPECT_EQ(dword_of(data), 42u);
    EXPECT_FALSE(plat_reg_query_value(key, "Short", &type, &data));
    EXPECT_FALSE(plat_reg_query_value(key, "Unterminated", &type, &data));
    EXPECT_FALSE(plat_reg_query_value(key, "BadHex", &type, &data));
    ASSERT_TRUE(plat_reg_query_value(key, "Text", &type, &data));
    EXPECT_EQ(data, std::string("okA\0", 4));

    // The first write keeps the damaged file whole beside the store, and the readable keys survive.
    const std::string store = plat_reg_store_path(plat_registry_store::current_user);
    const unsigned char one[4] = {1, 0, 0, 0};
    // Reading alone leaves the bad lines in the file; this write would drop them, which is why the
    // copy is checked right after it.
    ASSERT_TRUE(plat_reg_set_value(key, "New", REG_DWORD, one, 4));
    std::string aside;
    ASSERT_TRUE(plat_read_whole_file((store + ".damaged").c_str(), &aside, 1 << 20));
    EXPECT_EQ(aside, text);
    ASSERT_TRUE(plat_reg_query_value(key, "Good", &type, &data));
    EXPECT_EQ(dword_of(data), 42u);
    ASSERT_TRUE(plat_reg_query_value(key, "Text", &type, &data));
    ASSERT_TRUE(plat_reg_query_value(key, "New", &type, &data));
    plat_registry_key* other = plat_reg_open_key(plat_registry_store::current_user, "Other");
    ASSERT_TRUE(plat_reg_query_value(other, "Good", &type, &data));
    EXPECT_EQ(dword_of(data), 1u);
    plat_reg_close_key(other);
    // The store is whole now: later writes keep nothing more aside.
    ASSERT_TRUE(plat_reg_set_value(key, "New", REG_DWORD, one, 4));
    // The first write left a store without bad lines, so the second has nothing to preserve and no
    // second copy may appear.
    EXPECT_FALSE(plat_read_whole_file((store + ".damaged-2").c_str(), &aside, 1 << 20));
    plat_reg_close_key(key);

    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, ""), nullptr);
    // A line break or ']' inside a path would end its heading line early in the store file, so
    // such paths are refused.
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, "a\nb"), nullptr);
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, "a]b"), nullptr);
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, nullptr), nullptr);
}

TEST_F(Registry, OversizedAndUnreadableStoresAreNeverLost) {
    const std::string store = plat_reg_store_path(plat_registry_store::current_user);
    const unsigned char v[4] = {7, 0, 0, 0};

    // Too large to read: kept aside whole, and the settings start afresh.
    std::string big = "[Software\\Orrinworks\\Test Product\\1.0]\n\"Screen Size\"=dword:00000320\n";
    // The leading ';' makes the filler a valid comment, so size is the only thing wrong with this
    // file, at just over 5 MiB.
    big += ";" + std::string(5u << 20, 'x') + "\n";
    ASSERT_TRUE(plat_write_file_replacing(store.c_str(), big.data(), big.size()));
    ::testing::internal::CaptureStderr();
    plat_registry_key* key = plat_reg_open_key(plat_registry_store::current_user, product_key);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(store + ".damaged"), std::string::npos);
    ASSERT_NE(key, nullptr);
    std::string aside;
    // The limit is 8 MiB because the 1 MiB used elsewhere is smaller than this file.
    ASSERT_TRUE(plat_read_whole_file((store + ".damaged").c_str(), &aside, 8u << 20));
    // A plain truth check keeps a failure from printing both 5 MiB strings.
    EXPECT_TRUE(aside == big);
    ASSERT_TRUE(plat_reg_set_value(key, "Screen Size", REG_DWORD, v, 4));

    // A value whose store could never be read back is refused, and the others stay.
    const std::string huge(2u << 20, '\x5a');
    EXPECT_FALSE(plat_reg_set_value(key, "Blob", REG_BINARY, huge.data(), huge.size()));
    std::string before;
    ASSERT_TRUE(plat_read_whole_file(store.c_str(), &before, 1 << 20));
    const std::string long_text(5u << 20, 'a');
    EXPECT_FALSE(plat_reg_set_value(key, "Text", REG_SZ, long_text.c_str(), long_text.size() + 1));
    std::string after;
    ASSERT_TRUE(plat_read_whole_file(store.c_str(), &after, 1 << 20));
    EXPECT_EQ(after, before);
    uint32_t type;
    std::string data;
    ASSERT_TRUE(plat_reg_query_value(key, "Screen Size", &type, &data));
    EXPECT_EQ(dword_of(data), 7u);
    // The refused value must not linger in memory either, where a query could find it.
    EXPECT_FALSE(plat_reg_query_value(key, "Blob", &type, &data));
    plat_reg_close_key(key);

    // A store that cannot be read at all is never written over: writes are refused.
    const std::string machine = plat_reg_store_path(plat_registry_store::local_machine);
    // A directory in the store's place exists but cannot be read as a file. Creating it succeeds
    // only while nothing is there, so the machine store must not be opened earlier in this test.
    ASSERT_TRUE(std::filesystem::create_directory(machine));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::local_machine, product_key), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(machine));
}

TEST_F(Registry, RewritesKeepCommentsAndOneValueOfEachName) {
    struct Case {
        const char* what;
        std::string text;
        bool clean;
        std::string rewritten; // after the store's header line and its blank line
    };
    // In the repeated value, X=1 then x=2 leaves one line at the first one's place, with the later
    // spelling and number. In the repeated key, [a] folds into [A]: X becomes 4 in place, Z is
    // added after it, and [B] follows. The nine-digit type guards against truncation: the low 32
    // bits of 100000003 are 3, which would pass for REG_BINARY. Both overlong types lose their
    // line but leave the heading.
    const Case cases[] = {
        {"comments above keys and values", "; mine\n[A]\n; why 42\n\"X\"=dword:0000002a\n", true,
         "; mine\n[A]\n; why 42\n\"X\"=dword:0000002a\n"},
        {"a value named twice: the last wins, written once",
         "[A]\n\"X\"=dword:00000001\n\"Y\"=\"y\"\n\"x\"=dword:00000002\n", true,
         "[A]\n\"x\"=dword:00000002\n\"Y\"=\"y\"\n"},
        {"a key named twice: one key, values of both",
         "[A]\n\"X\"=dword:00000001\n[B]\n[a]\n\"Z\"=dword:00000003\n\"X\"=dword:00000004\n", true,
         "[A]\n\"X\"=dword:00000004\n\"Z\"=dword:00000003\n\n[B]\n"},
        {"comments at the end stay at the end", "[A]\n\"X\"=dword:00000001\n; last\n", true,
         "[A]\n\"X\"=dword:00000001\n; last\n"},
        {"the store's own header is not doubled", "; Tarnholt settings (current user)\n\n[A]\n", true,
         "[A]\n"},
        {"a type of eight digits", "[A]\n\"B\"=hex(ffffffff):01\n", true, "[A]\n\"B\"=hex(ffffffff):01\n"},
        {"a type of ten digits does not wrap", "[A]\n\"B\"=hex(ffffffffff):01\n", false, "[A]\n"},
        {"a type of nine digits", "[A]\n\"B\"=hex(100000003):01\n", false, "[A]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(plat_reg_rewrite_store(plat_registry_store::current_user, c.text, &out), c.clean);
        EXPECT_EQ(out, "; Tarnholt settings (current user)\n\n" + c.rewritten);
        // A rewrite reads back as itself.
        std::string again;
        // True is expected even for cases whose first pass returned false, since the lines not
        // understood are already gone from the output.
        EXPECT_TRUE(plat_reg_rewrite_store(plat_registry_store::current_user, out, &again));
        EXPECT_EQ(again, out);
    }

    // Through the store: a comment the user wrote survives a write of another value.
    const std::string store = plat_reg_store_path(plat_registry_store::current_user);
    const std::string text =
        std::string("; keep me\n[") + product_key + "]\n; and me\n\"A\"=dword:00000001\n";
    ASSERT_TRUE(plat_write_file_replacing(store.c_str(), text.data(), text.size()));
    plat_registry_key* key = plat_reg_open_key(plat_registry_store::current_user, product_key);
    const unsigned char two[4] = {2, 0, 0, 0};
    ASSERT_TRUE(plat_reg_set_value(key, "B", REG_DWORD, two, 4));
    plat_reg_close_key(key);
    std::string after;
    ASSERT_TRUE(plat_read_whole_file(store.c_str(), &after, 1 << 20));
    EXPECT_NE(after.find("; keep me\n["), std::string::npos) << after;
    // Searching for the three lines as one string also pins the order: the comment stays directly
    // above A, and the new value goes after it.
    EXPECT_NE(after.find("; and me\n\"A\"=dword:00000001\n\"B\"=dword:00000002\n"), std::string::npos)
        << after;
}

TEST_F(Registry, AChangeSetRewritesTheStoreOnce) {
    const std::string store = plat_reg_store_path(plat_registry_store::current_user);
    plat_registry_key* key = plat_reg_open_key(plat_registry_store::current_user, product_key);
    ASSERT_NE(key, nullptr);
    const unsigned char one[4] = {1, 0, 0, 0};
    // Gives the set something to delete, and makes sure the store file exists for the stat and
    // read that follow.
    ASSERT_TRUE(plat_reg_set_value(key, "Gone", REG_DWORD, one, 4));
    struct stat before {};
    ASSERT_EQ(stat(store.c_str(), &before), 0);
    std::string old_bytes;
    ASSERT_TRUE(plat_read_whole_file(store.c_str(), &old_bytes, 1 << 20));

    plat_reg_begin_changes();
    plat_reg_begin_changes(); // sets nest: the outer end writes
    const char* names[] = {"Screen Size", "Graphics Detail Level", "Rollover Text", "Mouse Style",
                           "Game Speed",  "MP Game Speed",         "Difficulty",    "Scroll Speed"};
    for (int i = 0; i < 8; ++i) {
        // The values run from 10 to 17 in name order, so "Game Speed" at index 4 holds 14.
        const unsigned char v[4] = {static_cast<unsigned char>(i + 10), 0, 0, 0};
        ASSERT_TRUE(plat_reg_set_value(key, names[i], REG_DWORD, v, 4));
    }
    EXPECT_TRUE(plat_reg_delete_value(key, "Gone"));
    // Deletion looks at the pending state: the first call already removed the value there, though
    // the file still has it.
    EXPECT_FALSE(plat_reg_delete_value(key, "Gone"));
    // Closes only the inner set, so it succeeds without touching the file.
    EXPECT_TRUE(plat_reg_end_changes());
    // Nothing is written yet, but reads see the new values.
    std::string bytes;
    ASSERT_TRUE(plat_read_whole_file(store.c_str(), &bytes, 1 << 20));
    EXPECT_EQ(bytes, old_bytes);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(plat_reg_query_value(key, "game speed", &type, &data));
    EXPECT_EQ(dword_of(data), 14u);
    EXPECT_FALSE(plat_reg_query_value(key, "Gone", &type, &data));

    EXPECT_TRUE(plat_reg_end_changes());
    struct stat after {};
    ASSERT_EQ(stat(store.c_str(), &after), 0);
    // The temporary file exists beside the old one before the rename, so it must have a different
    // inode; an unchanged number would mean no replacement.
    EXPECT_NE(after.st_ino, before.st_ino); // replaced: one new file
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(plat_reg_query_value(key, names[i], &type, &data)) << names[i];
        EXPECT_EQ(dword_of(data), static_cast<uint32_t>(i + 10)) << names[i];
    }
    EXPECT_FALSE(plat_reg_query_value(key, "Gone", &type, &data));
    EXPECT_TRUE(plat_reg_end_changes()); // an end without a set does nothing
    struct stat last {};
    ASSERT_EQ(stat(store.c_str(), &last), 0);
    // The same inode as before shows that the unpaired end did not rewrite the store.
    EXPECT_EQ(last.st_ino, after.st_ino);
    plat_reg_close_key(key);
}

TEST_F(Registry, LeftoversGoAtTheNextStartAndADanglingLinkIsWrittenThrough) {
    const std::string store = plat_reg_store_path(plat_registry_store::current_user);
    // Stands for a temporary file left by a process killed before its rename; opening a key is
    // what clears it.
    ASSERT_TRUE(plat_write_file_replacing((store + ".new-Kil1ed").c_str(), "half", 4));
    plat_registry_key* key = plat_reg_open_key(plat_registry_store::current_user, product_key);
    ASSERT_NE(key, nullptr);
    EXPECT_NE(access((store + ".new-Kil1ed").c_str(), F_OK), 0);
    plat_reg_close_key(key);

    // The machine store is a link to a file elsewhere that does not exist yet.
    const std::string machine = plat_reg_store_path(plat_registry_store::local_machine);
    const std::filesystem::path elsewhere = config_home() / "elsewhere";
    // Only the target file is missing; its directory must exist for the write through the link to
    // succeed.
    std::filesystem::create_directories(elsewhere);
    // symlink fails when the path is already taken, so any existing store file goes first.
    std::filesystem::remove(machine);
    ASSERT_EQ(symlink((elsewhere / "machine.txt").c_str(), machine.c_str()), 0);
    plat_registry_key* mkey = plat_reg_open_key(plat_registry_store::local_machine, product_key);
    ASSERT_NE(mkey, nullptr);
    const unsigned char v[4] = {9, 0, 0, 0};
    ASSERT_TRUE(plat_reg_set_value(mkey, "Custom Mouse", REG_DWORD, v, 4));
    // This looks at the link itself: renaming over the store path would have turned it into a
    // regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(machine));
    std::string target;
    ASSERT_TRUE(plat_read_whole_file((elsewhere / "machine.txt").c_str(), &target, 1 << 20));
    EXPECT_NE(target.find("\"Custom Mouse\"=dword:00000009"), std::string::npos) << target;
    plat_reg_close_key(mkey);
}
