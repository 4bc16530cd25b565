#pragma once
// The command log as far as the pipeline asks it: whether a game is being recorded or replayed.
// Recording and replaying come with the multiplayer work; until then it does neither, and the
// callers' record and replay steps stay idle.
#include <cstdint>

class VOK_Command_Log {
  public:
    int is_recording() const { return 0; }
    int is_replaying() const { return 0; }
    // The next recorded command due at the world time (none while nothing is replayed).
    const uint8_t* read_command(uint32_t /*world_time*/, int* length) {
        if (length) *length = 0;
        return nullptr;
    }
    // Writes a command taken for execution; 1 when written (nothing is recorded yet).
    int write_command(const uint8_t* /*command*/, int /*length*/, uint32_t /*world_time*/) { return 0; }
};
