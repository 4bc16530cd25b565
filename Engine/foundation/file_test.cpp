/*
 * Runs the file class against real files in the working directory. Inputs are written and results
 * checked through the standard library, so a mistake in the class cannot hide itself by being made
 * twice. Names are reused inside a test, and several steps depend on the position, size or
 * contents left by the step before.
 */
#include "Engine/foundation/file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

namespace file_tests {

namespace fs = std::filesystem;

namespace {
// Binary mode keeps \r and \n as given. The stream closes on return, which flushes the bytes
// before the class opens the file.
void put_file(const char* path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}
} // namespace

TEST(VokFile, OpenCreatesMissingFileAndTransfersAreExact) {
    // Clears leftovers of an earlier run, so the open below really has to create the file.
    fs::remove("vf_missing.bin");
    VOK_File f("vf_missing.bin");
    EXPECT_EQ(f.handle, -1);
    EXPECT_EQ(f.size, 0);
    ASSERT_EQ(f.open(), 1);
    EXPECT_EQ(f.size, 0);
    EXPECT_TRUE(fs::exists("vf_missing.bin"));
    uint32_t crc = 123;
    EXPECT_EQ(f.compute_crc(&crc), 0); // an empty file has no checksum
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(f.open_flag, 1); // and it stays open

    // The failed checksum put the position back at 0, so these six bytes start the file.
    EXPECT_EQ(f.write("abcdef", 6), 1);
    EXPECT_EQ(f.write("x", 0), 0);
    EXPECT_EQ(f.write(nullptr, 1), 0);
    EXPECT_EQ(f.seek(-1), 0);
    // From offset 2, three bytes give "cde" and leave the position at 5, with only "f" to read.
    EXPECT_EQ(f.seek(2), 1);
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, 3), 1);
    EXPECT_STREQ(buf, "cde");
    EXPECT_EQ(f.read(buf, 2), 0); // only one byte is left
    EXPECT_EQ(f.truncate(4), 1);
    EXPECT_EQ(f.open(), 1); // already open: rewinds
    EXPECT_EQ(f.read(buf, 4), 1);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(f.close(), 1);
    EXPECT_EQ(f.size, -1);
    EXPECT_EQ(f.handle, -1);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.read(buf, 1), 0);
    // The path survives close, and reopening keeps the contents, so the size is now the truncated
    // length.
    ASSERT_EQ(f.open(), 1);
    EXPECT_EQ(f.size, 4);
    EXPECT_EQ(f.remove(), 1);
    EXPECT_FALSE(fs::exists("vf_missing.bin"));

    VOK_File empty;
    EXPECT_EQ(empty.open(), 0);
    EXPECT_EQ(empty.create(""), 0);
    EXPECT_EQ(empty.size, -1);
    EXPECT_EQ(empty.remove(), 0);
}

TEST(VokFile, CreateTruncatesAndPathsAreKeptShort) {
    put_file("vf_create.bin", "old contents");
    VOK_File f;
    // The lower-case file must be the one emptied, which the size check on its original name
    // confirms.
    ASSERT_EQ(f.create("VF_CREATE.BIN"), 1); // found ignoring case
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(fs::file_size("vf_create.bin"), 0u);
    f.close();

    const std::string long_path(400, 'a');
    VOK_File g(long_path.c_str());
    EXPECT_EQ(std::strlen(g.path), 260u);
    EXPECT_EQ(g.path[260], 0);
}

TEST(VokFile, ReadLineNeverOverrunsItsBuffer) {
    put_file("vf_lines.txt", "ab\r\ncd");
    VOK_File f("vf_lines.txt");
    ASSERT_EQ(f.open(), 1);
    char buf[16];
    // This call stops at the carriage return; the next one skips the line feed left behind and
    // ends "cd" at the end of the file.
    EXPECT_EQ(f.read_line(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(f.read_line(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(f.read_line(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");

    put_file("vf_lines.txt", "abcd");
    ASSERT_EQ(f.open("vf_lines.txt"), 1);
    // A guard byte after the buffer must survive every read.
    char guarded[4] = {'#', '#', '#', '#'};
    // A size of 3 holds two characters and the terminator, so "abcd" arrives in two calls and
    // index 3 stays untouched.
    EXPECT_EQ(f.read_line(guarded, 3), 1);
    EXPECT_STREQ(guarded, "ab");
    EXPECT_EQ(guarded[3], '#');
    EXPECT_EQ(f.read_line(guarded, 3), 1);
    EXPECT_STREQ(guarded, "cd");
    EXPECT_EQ(guarded[3], '#');
    // One byte cannot hold a character and a terminator, so the call is refused.
    EXPECT_EQ(f.read_line(guarded, 1), 0);
    EXPECT_EQ(f.read_line(nullptr, 10), 0);

    // A line feed after characters ends the line with result 0.
    put_file("vf_lines.txt", "\n\nxy\nz\r");
    ASSERT_EQ(f.open("vf_lines.txt"), 1);
    // The two leading line feeds are skipped; the one after "xy" ends the call with 0, yet the
    // text stays in the buffer.
    EXPECT_EQ(f.read_line(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(f.read_line(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "z");
}

TEST(VokFile, ChecksumOverTheWholeFile) {
    put_file("vf_abc.bin", "abc");
    VOK_File f;
    uint32_t crc = 0;
    ASSERT_EQ(f.compute_crc(&crc, "vf_abc.bin"), 1);
    EXPECT_EQ(crc, 0xCA6598D0u); // the step from 0 without inversions
    EXPECT_EQ(f.open_flag, 0);   // opened by the call, closed again

    // Larger than one 128 KB piece; an open file keeps its position.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919u) >> 3);
    put_file("vf_big.bin", big);
    VOK_File g("vf_big.bin");
    ASSERT_EQ(g.open(), 1);
    ASSERT_EQ(g.seek(1234), 1);
    ASSERT_EQ(g.compute_crc(&crc), 1);
    // zlib's CRC-32 carries the inversions; the step is affine, so step(0, d) equals
    // zlib(d) ^ zlib(n zero bytes).
    const std::string zeros(big.size(), '\0');
    // The inversions contribute a term that depends only on the length. Over zero bytes the step
    // from 0 stays 0, so z0 is exactly that term, and the exclusive or removes it. Both buffers
    // must therefore have the same length.
    const uLong z1 = crc32(0L, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
    const uLong z0 = crc32(0L, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    EXPECT_EQ(crc, static_cast<uint32_t>(z1 ^ z0));
    char c = 0;
    ASSERT_EQ(g.read(&c, 1), 1);
    EXPECT_EQ(c, big[1234]);
    // With a path while open: refused, file untouched.
    uint32_t other = 7;
    // The output is cleared even on refusal, and the next read must continue at offset 1235.
    EXPECT_EQ(g.compute_crc(&other, "vf_abc.bin"), 0);
    EXPECT_EQ(other, 0u);
    ASSERT_EQ(g.read(&c, 1), 1);
    EXPECT_EQ(c, big[1235]);
    EXPECT_EQ(g.compute_crc(&crc, nullptr), 1);
    // The directory does not exist, so even an open that creates missing files fails.
    EXPECT_EQ(f.compute_crc(&crc, "vf_no_such_dir/x.bin"), 0);
}

TEST(VokFile, ExistsDirectoriesAndFreeSpace) {
    fs::remove_all("vf_dir");
    // Lookups ignore case, so a leftover in either spelling would upset the first check on a
    // case-sensitive disk.
    fs::remove_all("VF_DIR");
    VOK_File d("vf_dir");
    EXPECT_EQ(d.is_directory(), 0);
    EXPECT_EQ(d.create_directory(), 1);
    EXPECT_EQ(d.create_directory(), 0);
    EXPECT_EQ(d.is_directory(), 1);
    put_file("vf_dir/Shot001.BMP", "x");
    // The query differs from the stored name in case and separator, and must still find it.
    EXPECT_EQ(VOK_File::exists("vf_dir\\shot001.bmp"), 1);
    EXPECT_EQ(VOK_File::exists("VF_DIR\\shot*.bmp"), 1);
    EXPECT_EQ(VOK_File::exists("vf_dir\\shot002.bmp"), 0);
    EXPECT_EQ(VOK_File::exists(""), 0);
    EXPECT_EQ(VOK_File::exists(nullptr), 0);

    EXPECT_EQ(VOK_File::has_free_space("C:\\", 1), 1);
    EXPECT_EQ(VOK_File::has_free_space("C:\\", 0xFFFFFFFFFFFFFFFFull), 0);
}

} // namespace file_tests
