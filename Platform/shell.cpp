/*
 * Checks that an address is a plain web address and hands it to the desktop's opener as a single
 * argument, with the opener's exit status deciding the result.
 */
#include "Platform/shell.h"

#include <cstring>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

bool plat_is_web_address(const char* url) {
    if (!url) return false;
    const bool web = std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
    if (!web) return false;
    const size_t n = std::strlen(url);
    if (n > 2048) return false;
    // The cast keeps bytes from 0x80 up above the blank; as negative signed chars they would be
    // refused too.
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(url[i]) <= ' ' || url[i] == 0x7F) return false;
    return true;
}

bool plat_open_url(const char* url) {
    if (!plat_is_web_address(url)) return false;
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener hands the address to the browser and ends; collect it so no zombie stays.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
