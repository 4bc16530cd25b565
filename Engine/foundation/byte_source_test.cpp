#include "Engine/foundation/byte_source.h"

#include "Platform/file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The same checks for every kind of source over the bytes "0123456789".
void check_source(VOK_Byte_Source& s) {
    ASSERT_EQ(s.size(), 10u);
    char buf[16] = {};
    EXPECT_EQ(s.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(s.position(), 4u);
    EXPECT_TRUE(s.seek(8));
    EXPECT_EQ(s.read(buf, 16), 2); // short only at the end
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(s.read(buf, 1), 0);
    EXPECT_FALSE(s.seek(11));
    EXPECT_EQ(s.position(), 10u);
    EXPECT_TRUE(s.seek(3));
    std::vector<uint8_t> rest;
    EXPECT_FALSE(s.read_rest(rest, 6)); // seven bytes are left
    EXPECT_EQ(s.position(), 3u);
    ASSERT_TRUE(s.read_rest(rest, 7));
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "3456789");
}
} // namespace

TEST(ByteSource, MemoryAndFileSourcesReadAlike) {
    const std::string digits = "0123456789";
    VOK_Memory_Source memory(digits.data(), digits.size());
    check_source(memory);

    ASSERT_TRUE(plat_write_file_replacing("byte_source_test.bin", digits.data(), digits.size()));
    VOK_File_Source file("BYTE_SOURCE_TEST.BIN");
    ASSERT_TRUE(file.is_open());
    check_source(file);

    // A handle the caller keeps is read from where it stands and stays open.
    const int handle = plat_file_open("byte_source_test.bin", plat_open_mode::read_only);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(plat_file_seek(handle, 2, 0), 2);
    {
        VOK_File_Source part(handle);
        EXPECT_EQ(part.position(), 2u);
        char c = 0;
        EXPECT_EQ(part.read(&c, 1), 1);
        EXPECT_EQ(c, '2');
    }
    EXPECT_EQ(plat_file_tell(handle), 3);
    EXPECT_EQ(plat_file_close(handle), 0);

    VOK_File_Source missing("no such file.bin");
    EXPECT_FALSE(missing.is_open());
    char c;
    EXPECT_EQ(missing.read(&c, 1), -1);
}
