#pragma once
// The single-instance lock: an advisory lock (flock) on a file in the user's state folder, held
// for as long as the program runs. The system drops it when the process ends, so a crashed run
// never blocks the next one.

struct plat_instance_lock;

// Takes the lock named by name (any text; characters unsafe in a file name become '_').
// Returns null when another process (or another holder in this one) has it, or the lock file
// cannot be made.
plat_instance_lock* plat_acquire_instance_lock(const char* name);
// Releases the lock; null does nothing.
void plat_release_instance_lock(plat_instance_lock* lock);
