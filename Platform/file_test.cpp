#include "Platform/file.h"

#include "Platform/mapped_file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

TEST(File, NonRegularFilesAreRefusedAtOnceWithAMessage) {
    // A pipe blocks an open until someone writes, and a blocked open ignores SIGTERM: each kind of
    // name that is not a file is refused at once, by every way in, and the refusal says what it was.
    unlink("a_pipe");
    ASSERT_EQ(mkfifo("a_pipe", 0644), 0);
    unlink("a_socket");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "a_socket");
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    struct Case {
        const char* path;
        const char* said;
    };
    const Case cases[] = {
        {"a_pipe", "a pipe"}, {"a_socket", "a socket"}, {"/dev/null", "a character device"}};
    const plat_open_mode modes[] = {plat_open_mode::read_only, plat_open_mode::read_write,
                                    plat_open_mode::open_always, plat_open_mode::write_truncate};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const plat_open_mode mode : modes) {
            ::testing::internal::CaptureStderr();
            EXPECT_LT(plat_file_open(c.path, mode), 0);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_NE(said.find(c.path), std::string::npos) << said;
        }
        std::string got;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(plat_read_whole_file(c.path, &got, 100));
        EXPECT_EQ(plat_map_file(c.path), nullptr);
        ::testing::internal::GetCapturedStderr();
    }
    close(sock);
    unlink("a_socket");
    unlink("a_pipe");
}

TEST(File, DanglingLinksAreWrittenThroughAndLoopsRefused) {
    // Each link names a file that does not exist yet: the replacement creates that file and the
    // link stays a link, as for a link to an existing file.
    std::filesystem::create_directories("linked_dir");
    struct Case {
        const char* link;
        std::string points_to; // as stored in the link
        const char* file;      // the file that gets the bytes
    };
    const std::string here = std::filesystem::current_path().string();
    const Case cases[] = {
        {"dangling_relative", "linked_dir/relative.txt", "linked_dir/relative.txt"},
        {"dangling_absolute", here + "/linked_dir/absolute.txt", "linked_dir/absolute.txt"},
        {"dangling_chain", "dangling_middle", "linked_dir/chain.txt"},
    };
    unlink("dangling_middle");
    ASSERT_EQ(symlink("linked_dir/chain.txt", "dangling_middle"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        unlink(c.link);
        unlink(c.file);
        ASSERT_EQ(symlink(c.points_to.c_str(), c.link), 0);
        ASSERT_TRUE(plat_write_file_replacing(c.link, "through", 7));
        struct stat st {};
        ASSERT_EQ(lstat(c.link, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        std::string got;
        ASSERT_TRUE(plat_read_whole_file(c.file, &got, 100));
        EXPECT_EQ(got, "through");
    }
    unlink("loop_a");
    unlink("loop_b");
    ASSERT_EQ(symlink("loop_b", "loop_a"), 0);
    ASSERT_EQ(symlink("loop_a", "loop_b"), 0);
    EXPECT_FALSE(plat_write_file_replacing("loop_a", "x", 1));
    struct stat st {};
    ASSERT_EQ(lstat("loop_a", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

namespace {
// Removes the files of a name and every name beside it ("<name>.", anything).
void remove_family(const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().rfind(name, 0) == 0) std::filesystem::remove(e.path());
}
} // namespace

namespace {
// Names in a folder that are temporary files of replacements.
std::vector<std::string> temporary_files(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".new-") != std::string::npos)
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A child process that starts a replacement of path, writes, says so through the pipe and waits to
// be killed: a write in progress in another process.
pid_t start_writer_elsewhere(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        alarm(60); // never outlives a test that stopped early
        const int fd = plat_replace_begin(path.c_str());
        const bool wrote = fd >= 0 && plat_file_write(fd, "half a save", 11);
        const char c = wrote ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char c = 0;
    const bool ok = child > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    return ok ? child : -1;
}
} // namespace

TEST(File, AWriteKilledMidwayLeavesNothingOnceItsFolderIsWrittenAgain) {
    const std::string folder = "saves_kill";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(plat_write_file_replacing((folder + "/first.ga1").c_str(), "old", 3));
    // Two writes in other processes, one later killed; one running here; and a look-alike that is
    // a folder.
    const pid_t killed = start_writer_elsewhere(folder + "/first.ga1");
    const pid_t living = start_writer_elsewhere(folder + "/second.ga1");
    ASSERT_GT(killed, 0);
    ASSERT_GT(living, 0);
    const int here = plat_replace_begin((folder + "/third.ga1").c_str());
    ASSERT_GE(here, 0);
    std::filesystem::create_directory(folder + "/odd.ga1.new-Ab12Cd");
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_EQ(temporary_files(folder).size(), 4u);

    // The folder's leftovers removed, from beside any of its files: only the killed write's goes.
    EXPECT_EQ(plat_replace_remove_leftovers_beside((folder + "/fourth.ga1").c_str()), 1);
    std::vector<std::string> left = temporary_files(folder);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], "odd.ga1.new-Ab12Cd");
    EXPECT_EQ(left[1].rfind("second.ga1.new-", 0), 0u) << left[1];
    EXPECT_EQ(left[2].rfind("third.ga1.new-", 0), 0u) << left[2];
    std::string got;
    ASSERT_TRUE(plat_read_whole_file((folder + "/first.ga1").c_str(), &got, 100));
    EXPECT_EQ(got, "old");

    // The running writes finish (here) or die (there) as they would have.
    ASSERT_TRUE(plat_file_write(here, "third", 5));
    EXPECT_TRUE(plat_replace_commit(here));
    kill(living, SIGKILL);
    waitpid(living, nullptr, 0);
    EXPECT_EQ(plat_replace_remove_leftovers_beside((folder + "/first.ga1").c_str()), 1);
    EXPECT_EQ(temporary_files(folder), std::vector<std::string>{"odd.ga1.new-Ab12Cd"});
    std::filesystem::remove_all(folder);
}

TEST(File, LeftoversOfKilledReplacementsGoAndDamagedFilesAreKeptAside) {
    remove_family("kept.txt");
    remove_family("other.txt");
    ASSERT_TRUE(plat_write_file_replacing("kept.txt", "current", 7));
    // What a write killed before its commit leaves, and names that only look alike.
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"kept.txt.new-Ab12Cd", true},   {"kept.txt.new-zzzzzz", true},  {"kept.txt.new-Ab12C", false},
        {"kept.txt.new-Ab12Cde", false}, {"kept.txt.new-Ab 2Cd", false}, {"kept.txt.damaged", false},
        {"other.txt.new-Ab12Cd", false},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(plat_write_file_replacing(c.name, "x", 1));
    // A replacement that is running keeps its file.
    const int running = plat_replace_begin("kept.txt");
    ASSERT_GE(running, 0);
    EXPECT_EQ(plat_replace_remove_leftovers("kept.txt"), 0);
    plat_replace_abort(running);
    EXPECT_EQ(plat_replace_remove_leftovers("kept.txt"), 2);
    for (const Case& c : cases)
        EXPECT_EQ(access(c.name, F_OK) != 0, c.removed) << c.name;
    EXPECT_EQ(access("kept.txt", F_OK), 0);
    // The temporary file of a running replacement is one of those names.
    const int fd = plat_replace_begin("kept.txt");
    const std::string temp = plat_replace_temp_path(fd);
    EXPECT_EQ(temp.rfind("kept.txt.new-"), temp.size() - 19) << temp;
    plat_replace_abort(fd);

    // Keeping aside takes the first free name and leaves the old name free.
    unlink("kept.txt.damaged");
    EXPECT_EQ(plat_keep_aside("kept.txt"), "kept.txt.damaged");
    ASSERT_TRUE(plat_write_file_replacing("kept.txt", "again", 5));
    EXPECT_EQ(plat_keep_aside("kept.txt"), "kept.txt.damaged-2");
    EXPECT_NE(access("kept.txt", F_OK), 0);
    std::string got;
    ASSERT_TRUE(plat_read_whole_file("kept.txt.damaged-2", &got, 100));
    EXPECT_EQ(got, "again");
    EXPECT_EQ(plat_keep_aside("no_such_file.txt"), "");
    remove_family("kept.txt");
    remove_family("other.txt");
}
