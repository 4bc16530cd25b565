#pragma once
// Process helpers for tests above the platform layer, which may not include the system's headers:
// a body run in a child process that dies by SIGKILL where it stands (a crash or a kill mid-write),
// and a named pipe (a file that is no regular file).
#include <functional>
#include <string>

// Runs body in a forked child that then kills itself; waits for it. False if the fork failed.
bool test_in_killed_child(const std::function<void()>& body);

// Makes a named pipe at path with mode 0600. False if it could not.
bool test_make_fifo(const std::string& path);
