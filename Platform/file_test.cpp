#include "Platform/file.h"

#include "Platform/paths.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(File, ExactTransfersSeekAndTruncate) {
    const int fd = plat_file_open("File_Test.bin", plat_open_mode::create_always);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(plat_file_write(fd, "hello", 5));
    EXPECT_EQ(plat_file_size(fd), 5);
    EXPECT_EQ(plat_file_seek(fd, 1, 0), 1);
    char buf[8] = {};
    EXPECT_TRUE(plat_file_read(fd, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_EQ(plat_file_seek(fd, 3, 0), 3);
    EXPECT_FALSE(plat_file_read(fd, buf, 3)); // only two bytes remain
    EXPECT_EQ(plat_file_seek(fd, 0, 0), 0);
    EXPECT_EQ(plat_file_read_some(fd, buf, 8), 5);
    EXPECT_TRUE(plat_file_truncate(fd, 2));
    EXPECT_EQ(plat_file_size(fd), 2);
    EXPECT_EQ(plat_file_close(fd), 0);
    EXPECT_EQ(plat_file_close(-1), -1);

    // Case-insensitive opening of what exists; modes that must not create do not.
    EXPECT_GE(plat_file_open("FILE_TEST.BIN", plat_open_mode::read_only), 0);
    EXPECT_LT(plat_file_open("missing.bin", plat_open_mode::read_only), 0);
    EXPECT_LT(plat_file_open("file_test.bin", plat_open_mode::create_new), 0);
    EXPECT_LT(plat_file_open(".", plat_open_mode::read_only), 0); // a folder is not a file
    EXPECT_LT(plat_file_open("", plat_open_mode::open_always), 0);
}

TEST(File, ReplacingWriteLeavesNoTemporaryFile) {
    ASSERT_TRUE(plat_write_file_replacing("replace_test.txt", "first", 5));
    ASSERT_TRUE(plat_write_file_replacing("replace_test.txt", "second", 6));
    std::string got;
    ASSERT_TRUE(plat_read_whole_file("replace_test.txt", &got, 100));
    EXPECT_EQ(got, "second");
    EXPECT_FALSE(plat_read_whole_file("replace_test.txt", &got, 3)); // over the limit
    EXPECT_FALSE(plat_write_file_replacing("no_such_dir/x.txt", "x", 1));
    DIR* d = opendir(".");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d))
        EXPECT_EQ(std::string(e->d_name).find("replace_test.txt."), std::string::npos) << e->d_name;
    closedir(d);
}

TEST(File, ReplacementKeepsModeFollowsLinksAndLeavesTheOldFileOnFailure) {
    ASSERT_TRUE(plat_write_file_replacing("keep_mode.txt", "old", 3));
    ASSERT_EQ(chmod("keep_mode.txt", 0600), 0);
    ASSERT_TRUE(plat_write_file_replacing("keep_mode.txt", "new", 3));
    struct stat st {};
    ASSERT_EQ(stat("keep_mode.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Two replacements of one target at once get different temporary files; an abandoned one
    // leaves the target as it was and no temporary file behind.
    const int a = plat_replace_begin("keep_mode.txt");
    const int b = plat_replace_begin("keep_mode.txt");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::string temp_a = plat_replace_temp_path(a);
    EXPECT_NE(temp_a, plat_replace_temp_path(b));
    EXPECT_TRUE(plat_file_write(a, "half", 4));
    plat_replace_abort(a);
    EXPECT_NE(access(temp_a.c_str(), F_OK), 0);
    EXPECT_TRUE(plat_file_write(b, "whole", 5));
    EXPECT_TRUE(plat_replace_commit(b));
    EXPECT_FALSE(plat_replace_commit(b)); // no longer a replacement
    std::string got;
    ASSERT_TRUE(plat_read_whole_file("keep_mode.txt", &got, 100));
    EXPECT_EQ(got, "whole");

    // A link stays a link; the file it names gets the new bytes.
    unlink("link_to_keep_mode.txt");
    ASSERT_EQ(symlink("keep_mode.txt", "link_to_keep_mode.txt"), 0);
    ASSERT_TRUE(plat_write_file_replacing("link_to_keep_mode.txt", "linked", 6));
    ASSERT_EQ(lstat("link_to_keep_mode.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_TRUE(plat_read_whole_file("keep_mode.txt", &got, 100));
    EXPECT_EQ(got, "linked");

    // A folder is never replaced; a device is written in place.
    EXPECT_LT(plat_replace_begin("."), 0);
    EXPECT_TRUE(plat_write_file_replacing("/dev/null", "x", 1));
}
