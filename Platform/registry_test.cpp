#include "Platform/registry.h"

#include "Platform/file.h"
#include "Platform/fresh_settings_test.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {
const char* product_key = "Software\\Orrinworks\\Test Product\\1.0";

class Registry : public Fresh_Settings_Test {};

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
    EXPECT_FALSE(plat_reg_query_value(user, "Screen Size", &type, &data));

    const unsigned char v800[4] = {0x20, 0x03, 0, 0};
    ASSERT_TRUE(plat_reg_set_value(user, "Screen Size", REG_DWORD, v800, 4));
    const unsigned char vneg[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(plat_reg_set_value(user, "Difficulty", REG_DWORD, vneg, 4));
    // Text that needs every escape: quotes, backslashes, line breaks, '=', bytes above 0x7F.
    const std::string odd = "C:\\Games\\\"x\"=1\r\n\x01\xE9;[k]";
    ASSERT_TRUE(plat_reg_set_value(machine, "CDPath", REG_SZ, odd.c_str(), odd.size() + 1));
    ASSERT_TRUE(plat_reg_set_value(machine, "Odd \"Name\"=", REG_SZ, "v", 2));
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
    EXPECT_EQ(data, std::string("v\0", 2));
    ASSERT_TRUE(plat_reg_query_value(machine2, "Blob", &type, &data));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(data, std::string("\x01\x00\xFF", 3));
    // The stores are separate.
    EXPECT_FALSE(plat_reg_query_value(machine2, "Screen Size", &type, &data));
    EXPECT_FALSE(plat_reg_query_value(user2, "CDPath", &type, &data));

    // Overwriting keeps one value; deleting removes it.
    const unsigned char v1024[4] = {0x00, 0x04, 0, 0};
    ASSERT_TRUE(plat_reg_set_value(user2, "screen size", REG_DWORD, v1024, 4));
    ASSERT_TRUE(plat_reg_query_value(user2, "Screen Size", &type, &data));
    EXPECT_EQ(dword_of(data), 1024u);
    EXPECT_TRUE(plat_reg_delete_value(user2, "Screen Size"));
    EXPECT_FALSE(plat_reg_query_value(user2, "Screen Size", &type, &data));
    EXPECT_FALSE(plat_reg_delete_value(user2, "Screen Size"));
    plat_reg_close_key(user2);
    plat_reg_close_key(machine2);
}

TEST_F(Registry, DamagedLinesAreSkippedAndBadKeysRefused) {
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
    EXPECT_FALSE(plat_read_whole_file((store + ".damaged-2").c_str(), &aside, 1 << 20));
    plat_reg_close_key(key);

    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, ""), nullptr);
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, "a\nb"), nullptr);
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, "a]b"), nullptr);
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::current_user, nullptr), nullptr);
}

TEST_F(Registry, OversizedAndUnreadableStoresAreNeverLost) {
    const std::string store = plat_reg_store_path(plat_registry_store::current_user);
    const unsigned char v[4] = {7, 0, 0, 0};

    // Too large to read: kept aside whole, and the settings start afresh.
    std::string big = "[Software\\Orrinworks\\Test Product\\1.0]\n\"Screen Size\"=dword:00000320\n";
    big += ";" + std::string(5u << 20, 'x') + "\n";
    ASSERT_TRUE(plat_write_file_replacing(store.c_str(), big.data(), big.size()));
    ::testing::internal::CaptureStderr();
    plat_registry_key* key = plat_reg_open_key(plat_registry_store::current_user, product_key);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(store + ".damaged"), std::string::npos);
    ASSERT_NE(key, nullptr);
    std::string aside;
    ASSERT_TRUE(plat_read_whole_file((store + ".damaged").c_str(), &aside, 8u << 20));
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
    EXPECT_FALSE(plat_reg_query_value(key, "Blob", &type, &data));
    plat_reg_close_key(key);

    // A store that cannot be read at all is never written over: writes are refused.
    const std::string machine = plat_reg_store_path(plat_registry_store::local_machine);
    ASSERT_TRUE(std::filesystem::create_directory(machine));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(plat_reg_open_key(plat_registry_store::local_machine, product_key), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(machine));
}
