/*
 * Runs a test body in a forked child that dies by signal, and makes named pipes.
 */
#include "Platform/testing/test_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool test_in_killed_child(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        body();
        // SIGKILL cannot be caught, so no destructors, exit handlers or stdio flushes run in the
        // child.
        kill(getpid(), SIGKILL);
        _exit(1);
    }
    return waitpid(child, nullptr, 0) == child;
}

bool test_make_fifo(const std::string& path) {
    return mkfifo(path.c_str(), 0600) == 0;
}
