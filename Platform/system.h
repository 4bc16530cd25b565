#pragma once
// System queries: disk space, memory, the processor clock and where the program runs.
#include <cstdint>
#include <string>

// Bytes free for this user on the disk holding the Windows-style path (a drive root maps to the
// user's state folder). False when the disk cannot be asked.
bool plat_disk_free_bytes(const char* windows_path, uint64_t* free_bytes);

struct plat_memory_info {
    uint64_t total_physical = 0;
    uint64_t available_physical = 0;
    uint64_t total_swap = 0;
    uint64_t available_swap = 0;
    uint32_t memory_load = 0; // percent of physical memory in use
};
bool plat_memory_status(plat_memory_info* status);

// The processor clock in MHz from a short measurement: the time-stamp counter across a 50 ms sleep
// where the processor has one, else the system's own figure. No priority change and no busy loop.
// 0 when nothing answers.
double plat_processor_mhz();

// The folder of the running program file, with a trailing '/'; empty when it cannot be told.
std::string plat_program_file_folder();
// The current folder (no trailing '/'); empty when it cannot be told.
std::string plat_current_folder();
