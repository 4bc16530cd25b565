/*
 * Writes tables to the working folder and loads them back, first through the real writer, then
 * from bytes put together by hand. The hand-made ones are needed because the writer takes a sorted
 * map and cannot produce damaged tables.
 */
#include "Platform/language.h"

#include "Platform/file.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// Encodes integers separately from the code under test, so a byte-order mistake there would not
// cancel itself out.
std::string u32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

bool write_raw(const char* path, const std::string& bytes) {
    return plat_write_file_replacing(path, bytes.data(), bytes.size());
}
} // namespace

TEST(Language, RoundTripAndBoundedCopies) {
    // Includes the highest possible number and an empty text, which is present but also returns 0.
    const std::map<uint32_t, std::string> strings = {
        {2001, "Error"}, {2002, "Could not start."}, {9542, ""}, {0xFFFFFFFFu, "last"}};
    ASSERT_TRUE(plat_write_language("Language_Test.dll", strings));
    HLANGUAGE lib = plat_load_language("language_test.DLL"); // found ignoring case
    ASSERT_NE(lib, nullptr);
    char buf[8];
    EXPECT_EQ(plat_load_string(lib, 2001, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "Error");
    // Longer texts are cut to the buffer, always terminated.
    EXPECT_EQ(plat_load_string(lib, 2002, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Could n");
    EXPECT_EQ(plat_load_string(lib, 2002, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(plat_load_string(lib, 0xFFFFFFFFu, buf, sizeof buf), 4);
    // A stale character shows that the call itself empties the buffer.
    buf[0] = 'x';
    EXPECT_EQ(plat_load_string(lib, 9542, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'x';
    EXPECT_EQ(plat_load_string(lib, 1234, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(plat_load_string(lib, 2001, nullptr, 10), 0);
    EXPECT_EQ(plat_load_string(lib, 2001, buf, 0), 0);
    EXPECT_EQ(plat_load_string(nullptr, 2001, buf, sizeof buf), 0);
    plat_free_language(lib);

    // A table without entries is just the 12-byte header, and is valid.
    ASSERT_TRUE(plat_write_language("empty.dll", {}));
    lib = plat_load_language("empty.dll");
    EXPECT_NE(lib, nullptr);
    plat_free_language(lib);
    EXPECT_EQ(plat_load_language("missing.dll"), nullptr);
    EXPECT_EQ(plat_load_language(nullptr), nullptr);
}

TEST(Language, MalformedTablesAreRefused) {
    // 31 bytes: a 12-byte header, then entries of 10 and 9 bytes. It must load, or the refusals
    // below would prove nothing.
    const std::string good = "TSTR" + u32(1) + u32(2) + u32(5) + u32(2) + "hi" + u32(6) + u32(1) + "x";
    ASSERT_TRUE(write_raw("lang_good.dll", good));
    HLANGUAGE lib = plat_load_language("lang_good.dll");
    ASSERT_NE(lib, nullptr);
    plat_free_language(lib);

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case breaks one rule. With "count one too many", 19 bytes follow the header, room for
    // at most 2 entries, so a count of 3 fails before any entry is read. "length one too long"
    // gets past that test and fails in the entry, asking for 3 bytes where 2 remain.
    const Case cases[] = {
        {"empty file", ""},
        {"short header", "TSTR" + u32(1)},
        {"wrong tag", "TSTX" + u32(1) + u32(0)},
        {"wrong version", "TSTR" + u32(2) + u32(0)},
        {"count beyond the file", "TSTR" + u32(1) + u32(0xFFFFFFFFu)},
        {"count one too many", "TSTR" + u32(1) + u32(3) + u32(5) + u32(2) + "hi" + u32(6) + u32(1) + "x"},
        {"length beyond the file", "TSTR" + u32(1) + u32(1) + u32(5) + u32(0xFFFFFFF0u) + "hi"},
        {"length one too long", "TSTR" + u32(1) + u32(1) + u32(5) + u32(3) + "hi"},
        {"truncated entry header", "TSTR" + u32(1) + u32(1) + u32(5) + std::string(2, '\0')},
        {"numbers out of order", "TSTR" + u32(1) + u32(2) + u32(6) + u32(0) + u32(5) + u32(0)},
        {"repeated number", "TSTR" + u32(1) + u32(2) + u32(6) + u32(0) + u32(6) + u32(0)},
        {"trailing bytes", good + "junk"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_raw("lang_bad.dll", c.bytes)) << c.what;
        EXPECT_EQ(plat_load_language("lang_bad.dll"), nullptr) << c.what;
    }
}
