/*
 * Turns a name into a lock file in the state folder and holds an exclusive flock on it through an
 * open descriptor. The returned object owns that descriptor, and releasing it leaves the file in
 * place.
 */
#include "Platform/instance_lock.h"

#include "Platform/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

struct plat_instance_lock {
    int fd = -1;
};

plat_instance_lock* plat_acquire_instance_lock(const char* name) {
    std::string file;
    for (const char* p = (name && *name) ? name : "tarnholt"; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // "a b" and "a_b" both become "a_b" and so share one lock.
        file += (std::isalnum(c) || c == '-' || c == '.') ? static_cast<char>(c) : '_';
    }
    if (file.size() > 200) file.resize(200);
    const std::string path = plat_state_dir() + "/" + file + ".lock";
    // Opened without truncating: until the lock is won, the process id inside belongs to another
    // holder.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    int r;
    do {
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return nullptr;
    }
    // The holder's process id, for a person looking at the folder.
    if (ftruncate(fd, 0) == 0) {
        char pid[32];
        const int n = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
        if (n > 0 && write(fd, pid, static_cast<size_t>(n)) < 0) {
            // Only informative.
        }
    }
    return new plat_instance_lock{fd};
}

void plat_release_instance_lock(plat_instance_lock* lock) {
    if (!lock) return;
    if (lock->fd >= 0) {
        // Unlocking explicitly frees the lock even if a forked child still has a copy of the
        // descriptor.
        flock(lock->fd, LOCK_UN);
        close(lock->fd);
    }
    delete lock;
}
