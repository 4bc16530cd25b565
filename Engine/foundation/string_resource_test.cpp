// The lookups here go through a fake library, so these tests need no string table file.
#include "Engine/foundation/string_resource.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {
struct Fake_Library {
    std::map<uint32_t, std::string> texts;
};
Fake_Library game_lib, engine_lib;

HLANGUAGE handle(Fake_Library& lib) {
    return reinterpret_cast<HLANGUAGE>(&lib);
}

// Behaves as plat_load_string: at most size - 1 bytes and a terminator.
int fake_lookup(HLANGUAGE lib, uint32_t id, char* buf, int size) {
    auto* l = reinterpret_cast<Fake_Library*>(lib);
    if (size > 0)
        buf[0] = 0;
    auto it = l->texts.find(id);
    if (it == l->texts.end() || size <= 0)
        return 0;
    const size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, it->second.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}
} // namespace

TEST(String_Resource, LengthLimitsAndFailures) {
    engine_lib.texts = {{2001, "Startup Error"}, {9, "x"}};
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 2001, buf, 64), 13);
    EXPECT_STREQ(buf, "Startup Error");
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 2001, buf, 8), 7);
    EXPECT_STREQ(buf, "Startup");
    EXPECT_EQ(buf[8], '#'); // nothing written past the length
    // Length 1 leaves room for the terminator only.
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 9, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'z';
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 2001, buf, 0), 0);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 1234, buf, 64), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(load_string_resource_using(fake_lookup, nullptr, 2001, buf, 64), 0);
    EXPECT_STREQ(buf, "");
    // Longer than the scratch buffer's first size: it grows.
    engine_lib.texts[5] = std::string(6000, 'q');
    std::string big(9000, '#');
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 5, big.data(), 8000), 6000);
    free_string_resource_buffer();
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 9, buf, 64), 1);
}

TEST(String_Resource, NoHalfDoubleByteCharacterAtTheEnd) {
    // Shift-JIS: 0x82 0xA0 is one character.
    engine_lib.texts = {{1, "a\x82\xa0\x82\xa0"}};
    char buf[16];
    set_string_code_page(932);
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 1, buf, 16), 5);
    // Room for 3 bytes: "a", then a lead byte whose trail was cut; it goes too.
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 1, buf, 4), 3);
    EXPECT_STREQ(buf, "a\x82\xa0");
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 1, buf, 5), 3);
    EXPECT_STREQ(buf, "a\x82\xa0");
    // Single-byte text keeps every byte.
    set_string_code_page(0);
    EXPECT_EQ(load_string_resource_using(fake_lookup, handle(engine_lib), 1, buf, 5), 4);
}

TEST(String_Resource, GameLibraryFirstThenEngine) {
    game_lib.texts = {{100, "game text"}};
    engine_lib.texts = {{100, "engine text"}, {200, "engine only"}};
    char buf[32];
    set_language_libraries(handle(game_lib), handle(engine_lib));
    EXPECT_EQ(load_language_string_using(fake_lookup, 100, buf, 32), 9);
    EXPECT_STREQ(buf, "game text");
    EXPECT_EQ(load_language_string_using(fake_lookup, 200, buf, 32), 11);
    EXPECT_STREQ(buf, "engine only");
    EXPECT_EQ(load_language_string_using(fake_lookup, 300, buf, 32), 0);
    EXPECT_STREQ(buf, "");
    set_language_libraries(nullptr, handle(engine_lib));
    EXPECT_EQ(load_language_string_using(fake_lookup, 100, buf, 32), 11);
    EXPECT_STREQ(buf, "engine text");
    set_language_libraries(nullptr, nullptr);
    EXPECT_EQ(load_language_string_using(fake_lookup, 100, buf, 32), 0);
}
