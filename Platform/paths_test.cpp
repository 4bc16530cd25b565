/*
 * Checks the path functions against the real file system, using folders made under the working
 * directory and real temporary files. Expected paths are mostly built from the folder functions
 * themselves, so they hold for different environments. XDG_DATA_HOME must be set before the
 * user-file test runs, because its value is read without a null check. Within a test the steps
 * build on each other: files made, renamed or removed early on decide what later lookups find.
 */
#include "Platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Paths, BackslashesCaseAndDriveRoot) {
    mkdir("Paths_Data", 0755);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next line looks for it.
    std::ofstream("Paths_Data/Shadow.COL") << "x";
    // Both components are asked for in the wrong case and come back in the spelling on disk.
    EXPECT_EQ(plat_path("paths_data\\shadow.col"), "Paths_Data/Shadow.COL");
    // A missing last component keeps its spelling so that it can be created.
    EXPECT_EQ(plat_path("PATHS_DATA\\new.txt"), "Paths_Data/new.txt");
    EXPECT_EQ(plat_path("C:\\error.txt"), plat_state_dir() + "/error.txt");
    EXPECT_EQ(plat_path("/tmp"), "/tmp");
}

TEST(Paths, ContainedNamesAreBareOrRefused) {
    // plat_path climbs out of the state folder with "..": outside names go through the contained form.
    mkdir("Paths_Data", 0755);
    std::ofstream("Paths_Data/Shadow.COL") << "x";
    EXPECT_EQ(plat_path_contained("C:\\", "game.log"), plat_state_dir() + "/game.log");
    // With or without the backslash after the drive, the same file results.
    EXPECT_EQ(plat_path_contained("C:", "game.log"), plat_state_dir() + "/game.log");
    EXPECT_EQ(plat_path_contained("paths_data", "shadow.col"), "Paths_Data/Shadow.COL");
    // The list covers the empty name, both dot names, both separators, a drive and a control
    // character.
    for (const char* bad : {"", ".", "..", "..\\x", "../x", "a/b", "a\\b", "C:x", "/etc/passwd", "a\nb"}) {
        EXPECT_FALSE(plat_is_bare_name(bad)) << bad;
        EXPECT_EQ(plat_path_contained("C:\\", bad), "") << bad;
    }
    EXPECT_EQ(plat_path_contained("C:\\", nullptr), "");
    // Dots are refused only when they are the whole name.
    EXPECT_TRUE(plat_is_bare_name("..hidden"));
    EXPECT_TRUE(plat_is_bare_name("name with spaces.txt"));
}

TEST(Paths, UserFilesLiveInTheDataFolderAndStayInside) {
    // The test main points XDG_DATA_HOME at a folder of its own.
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/tarnholt";
    EXPECT_EQ(plat_data_dir(), data);
    EXPECT_EQ(plat_user_path("player.nf1"), data + "/player.nf1");
    // Parent folders are made; existing ones are found in any case.
    EXPECT_EQ(plat_user_path("SaveGame\\a.ga1"), data + "/SaveGame/a.ga1");
    // Asking for the path was enough to make the folder; the file itself was never written.
    EXPECT_TRUE(std::filesystem::is_directory(data + "/SaveGame"));
    // This relies on the "SaveGame" folder made by the earlier call.
    EXPECT_EQ(plat_user_path("savegame/b.ga1"), data + "/SaveGame/b.ga1");
    for (const char* bad : {"", "..\\x", "a\\..\\..\\x", "/etc/passwd", "\\x", "C:\\x", "c:x"})
        EXPECT_EQ(plat_user_path(bad), "") << bad;
    EXPECT_EQ(plat_user_path(nullptr), "");
}

TEST(Paths, WildcardMatch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "", true},
        {"*", "anything", true},
        {"*.slp", "X.SLP", true},
        {"*.slp", "x.slp.bak", false},
        {"auto???.ga1", "AUTO012.GA1", true},
        {"auto???.ga1", "auto12.ga1", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYYcZ", false},
        {"?", "", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"player*.nf1", "player.nf1", true},
        {"", "", true},
        {"", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(Paths, FindFilesFoldersAndTemporaryFiles) {
    // Files left by an earlier run would change the counts below.
    std::filesystem::remove_all("Find_Data");
    mkdir("Find_Data", 0755);
    std::ofstream("Find_Data/Auto001.GA1") << "12345";
    std::ofstream("Find_Data/auto002.ga1") << "";
    std::ofstream("Find_Data/notes.txt") << "";
    // A folder with a matching extension shows that searches return folders as well as files.
    mkdir("Find_Data/Sub.ga1", 0755);

    auto found = plat_find_files("FIND_DATA\\AUTO*.ga1");
    // ASSERT stops the test here, as indexing a shorter list would be out of bounds.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Auto001.GA1");
    EXPECT_EQ(found[0].size, 5u);
    EXPECT_EQ(found[1].name, "auto002.ga1");
    found = plat_find_files("find_data\\*.GA1");
    ASSERT_EQ(found.size(), 3u);
    // Ignoring case, "Sub.ga1" sorts last; in plain byte order 'S' comes before 'a' and it would
    // be second.
    EXPECT_TRUE(found[2].is_directory);
    EXPECT_EQ(plat_find_files("find_data\\NOTES.TXT").size(), 1u);
    EXPECT_TRUE(plat_find_files("find_data\\*.bmp").empty());
    EXPECT_TRUE(plat_find_files("no_such_folder\\*").empty());
    for (const auto& e : plat_find_files("find_data\\*"))
        EXPECT_TRUE(e.name != "." && e.name != "..");

    EXPECT_TRUE(plat_file_exists("find_data\\notes.TXT"));
    EXPECT_TRUE(plat_is_directory("FIND_DATA\\sub.GA1"));
    EXPECT_FALSE(plat_is_directory("find_data\\notes.txt"));
    EXPECT_TRUE(plat_create_directory("find_data\\New"));
    // "new" is matched to the existing "New", so mkdir fails.
    EXPECT_FALSE(plat_create_directory("find_data\\new")); // exists already
    EXPECT_TRUE(plat_create_directories("find_data\\deep\\er\\est"));
    EXPECT_TRUE(plat_is_directory("find_data\\DEEP\\er\\est"));
    EXPECT_TRUE(plat_rename_file("find_data\\notes.txt", "find_data\\renamed.txt"));
    // Deleting by another spelling works only because the rename just before created
    // "renamed.txt".
    EXPECT_TRUE(plat_delete_file("find_data\\RENAMED.txt"));
    EXPECT_FALSE(plat_file_exists("find_data\\renamed.txt"));

    const std::string t1 = plat_make_temp_file(nullptr, "th");
    const std::string t2 = plat_make_temp_file(nullptr, "th");
    ASSERT_FALSE(t1.empty());
    // The first file still exists when the second is made, so the names have to differ.
    EXPECT_NE(t1, t2);
    struct stat st {};
    EXPECT_EQ(stat(t1.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    unlink(t1.c_str());
    unlink(t2.c_str());
    const int fd = plat_open_temp_file();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "abc", 3), 3);
    close(fd);
}

TEST(Paths, PrivateTemporaryFilesAreTheUsersAloneAndNeverFollowALink) {
    const std::string dir = plat_private_temp_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir, plat_private_temp_dir());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(dir.rfind(plat_temp_dir(), 0), 0u);
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string path = dir + "plan.tmp";
    ASSERT_TRUE(plat_write_new_file(path, "first", 5));
    ASSERT_TRUE(plat_write_new_file(path, "ab", 2)); // an earlier file is replaced, not appended to
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path);
    // Writing over the old bytes without replacing the file would have left "abrst".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ab");

    // A link planted under the name is replaced by the new file; its target stays untouched.
    const std::string target = std::filesystem::absolute("link_target.txt").string();
    std::ofstream(target) << "keep";
    const std::string link = dir + "planted.tmp";
    unlink(link.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(plat_write_new_file(link, "new", 3));
    // lstat looks at the name itself; stat would report a regular file even if the link were still
    // there.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    unlink(target.c_str());

    // With the parent missing, unlink reports ENOENT, which is accepted, and it is the open that
    // fails.
    EXPECT_FALSE(plat_write_new_file(dir + "no_such_folder/x.tmp", "x", 1));
    EXPECT_FALSE(plat_write_new_file("", "x", 1));
}
