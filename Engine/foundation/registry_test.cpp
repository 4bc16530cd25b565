#include "Engine/foundation/registry.h"

#include "Platform/fresh_settings_test.h"
#include "Platform/registry.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {
const char* product_key = "Software\\Orrinworks Entertainment Company LLC\\Test\\1.0";

class VokRegistry : public Fresh_Settings_Test {};
} // namespace

TEST_F(VokRegistry, MissingValuesAndRoundTrips) {
    VOK_Registry reg(product_key);
    ASSERT_NE(reg.user_key, nullptr);
    ASSERT_NE(reg.machine_key, nullptr);
    ASSERT_NE(reg.machine_query_key, nullptr);
    EXPECT_EQ(reg.read_int(1, "Screen Size"), -1);
    EXPECT_EQ(reg.read_string(1, "CDPath"), nullptr);

    EXPECT_EQ(reg.write_int(1, "Screen Size", 800), 1);
    EXPECT_EQ(reg.write_int(1, "Stored Minus One", -1), 1);
    EXPECT_EQ(reg.write_int(0, "Processor Speed", 2400), 1);
    EXPECT_EQ(reg.read_int(1, "Screen Size"), 800);
    EXPECT_EQ(reg.read_int(1, "Stored Minus One"), -1); // reads the same as a missing value
    EXPECT_EQ(reg.read_int(0, "Processor Speed"), 2400);
    EXPECT_EQ(reg.read_int(1, "Processor Speed"), -1); // user and machine are apart

    // The communications handler's marker: "*" with the terminator.
    EXPECT_EQ(reg.write_string(0, "ReceivingFile", "*", 2), 1);
    const char* s = reg.read_string(0, "ReceivingFile");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "*");
    EXPECT_EQ(s, reg.read_buffer);
    // A count beyond the text never reads past its terminator; a shorter one cuts it.
    EXPECT_EQ(reg.write_string(1, "Name", "abc", 100), 1);
    EXPECT_STREQ(reg.read_string(1, "Name"), "abc");
    EXPECT_EQ(reg.write_string(1, "Name", "abcdef", 3), 1);
    EXPECT_STREQ(reg.read_string(1, "Name"), "abc");

    // Values survive the holder.
    reg.close();
    EXPECT_EQ(reg.user_key, nullptr);
    EXPECT_EQ(reg.read_int(1, "Screen Size"), -1);
    EXPECT_EQ(reg.write_int(1, "Screen Size", 1), 0);
    VOK_Registry again(product_key);
    EXPECT_EQ(again.read_int(1, "Screen Size"), 800);
    EXPECT_STREQ(again.read_string(0, "ReceivingFile"), "*");
}

TEST_F(VokRegistry, ReadsIgnoreTheTypeAndRespectTheBuffer) {
    VOK_Registry reg(product_key);
    // Reads do not check the type: a short text reads as its bytes, a long one does not fit.
    reg.write_string(1, "Short", "AB", 3);
    EXPECT_EQ(reg.read_int(1, "Short"), 0x4241);
    reg.write_string(1, "Long", "Hello", 6);
    EXPECT_EQ(reg.read_int(1, "Long"), -1);
    reg.write_int(1, "Number", 0x00434241);
    EXPECT_STREQ(reg.read_string(1, "Number"), "ABC");

    // 254 characters and the terminator fill the 255-byte buffer; one more does not fit.
    const std::string fits(254, 'x');
    reg.write_string(1, "Fits", fits.c_str(), 255);
    const char* s = reg.read_string(1, "Fits");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strlen(s), 254u);
    const std::string too_long(255, 'y');
    reg.write_string(1, "Too Long", too_long.c_str(), 256);
    EXPECT_EQ(reg.read_string(1, "Too Long"), nullptr);

    EXPECT_EQ(reg.write_string(1, nullptr, "x", 2), 0);
    EXPECT_EQ(reg.write_string(1, "x", nullptr, 2), 0);
    EXPECT_EQ(reg.write_int(1, nullptr, 1), 0);
}
