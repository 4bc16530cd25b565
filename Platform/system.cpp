/*
 * Asks the system for disk space, memory, processor speed and program folders, through library
 * calls and files under /proc and /sys. The queries keep no state between calls and tell failure
 * by their result: false, 0 or an empty string. The processor speed comes from the first source
 * that answers: a timed run of the time-stamp counter, the cpufreq maximum, then the cpuinfo line.
 */
#include "Platform/system.h"

#include "Platform/clock.h"
#include "Platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define TARNHOLT_HAVE_TSC 1
#endif

bool plat_disk_free_bytes(const char* windows_path, uint64_t* free_bytes) {
    if (!windows_path || !free_bytes) return false;
    std::string p = plat_path(windows_path);
    if (p.empty()) p.push_back('.');
    // The path may name a file or a folder not made yet: ask the nearest folder that exists.
    struct statvfs vfs {};
    while (statvfs(p.c_str(), &vfs) != 0) {
        // Shortening the path ends at one of these two; without this test a failure there would
        // repeat forever.
        if (p == "/" || p == ".") return false;
        const size_t slash = p.find_last_of('/');
        // "/a/b" becomes "/a" and then "/", while a relative "a" becomes ".".
        p = slash == std::string::npos ? std::string(".")
            : slash == 0               ? std::string("/")
                                       : p.substr(0, slash);
    }
    *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    return true;
}

bool plat_memory_status(plat_memory_info* status) {
    if (!status) return false;
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return false;
    // sysinfo counts memory in blocks of mem_unit bytes; a unit of 0 is taken as single bytes.
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    status->total_physical = static_cast<uint64_t>(si.totalram) * unit;
    status->available_physical = static_cast<uint64_t>(si.freeram + si.bufferram) * unit;
    status->total_swap = static_cast<uint64_t>(si.totalswap) * unit;
    status->available_swap = static_cast<uint64_t>(si.freeswap) * unit;
    // With 8 GiB in all and 2 GiB available this is 100 - 25 = 75. The test for zero avoids a
    // division by zero.
    status->memory_load =
        status->total_physical
            ? static_cast<uint32_t>(100 - status->available_physical * 100 / status->total_physical)
            : 0;
    return true;
}

namespace {
uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The "cpu MHz" line of /proc/cpuinfo (the first processor's).
double cpuinfo_mhz() {
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (!f) return 0.0;
    char line[256];
    double mhz = 0.0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "cpu MHz", 7) == 0) {
            if (const char* colon = std::strchr(line, ':')) mhz = std::strtod(colon + 1, nullptr);
            break;
        }
    }
    std::fclose(f);
    return mhz > 0.0 ? mhz : 0.0;
}

// The highest clock the first processor may run at, from cpufreq (kHz).
double cpufreq_max_mhz() {
    FILE* f = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r");
    if (!f) return 0.0;
    unsigned long long khz = 0;
    const int got = std::fscanf(f, "%llu", &khz);
    std::fclose(f);
    return got == 1 && khz > 0 ? static_cast<double>(khz) / 1000.0 : 0.0;
}
} // namespace

double plat_processor_mhz() {
#ifdef TARNHOLT_HAVE_TSC
    // The time-stamp counter across a 50 ms sleep, timed by the monotonic clock. The thread sleeps,
    // so nothing else on the machine is held up.
    const uint64_t t0 = monotonic_ns();
    // The counter is read inside the two clock readings, so the measured time also covers the
    // calls between them and the result can only come out slightly low.
    const uint64_t c0 = __rdtsc();
    plat_sleep(50);
    const uint64_t c1 = __rdtsc();
    const uint64_t t1 = monotonic_ns();
    if (t1 > t0 && c1 > c0) {
        // Ticks per nanosecond times 1000 are MHz: 150000000 ticks in 50000000 ns give 3000.
        const double mhz = static_cast<double>(c1 - c0) * 1000.0 / static_cast<double>(t1 - t0);
        // An implausible figure is dropped, and the system's own figures are tried instead.
        if (mhz > 1.0 && mhz < 100000.0) return mhz;
    }
#endif
    if (const double m = cpufreq_max_mhz(); m > 0.0) return m;
    return cpuinfo_mhz();
}

std::string plat_program_file_folder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    // readlink writes no ending zero, so the length has to come from its result.
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

std::string plat_current_folder() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}
