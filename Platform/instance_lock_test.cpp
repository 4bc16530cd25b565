/*
 * Checks that a held name is refused both in the same process and in a forked child, that other
 * names stay independent, and that a released name can be taken again.
 */
#include "Platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(InstanceLock, OneHolderAtATimeAcrossProcesses) {
    const char* name = "Quorvane Test: Instance/Lock";
    plat_instance_lock* first = plat_acquire_instance_lock(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(plat_acquire_instance_lock(name), nullptr);

    // Another process is refused while the lock is held.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens the file anew, so its inherited descriptor does not help it. _exit ends it
    // without running the parent's test cleanup.
    if (child == 0) _exit(plat_acquire_instance_lock(name) == nullptr ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A different name is a different lock.
    plat_instance_lock* other = plat_acquire_instance_lock("another program");
    EXPECT_NE(other, nullptr);
    plat_release_instance_lock(other);

    plat_release_instance_lock(first);
    plat_instance_lock* again = plat_acquire_instance_lock(name);
    EXPECT_NE(again, nullptr);
    plat_release_instance_lock(again);
    plat_release_instance_lock(nullptr);
}
