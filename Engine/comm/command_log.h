#pragma once
// The command log as far as the world update and the handler's turn step ask it: whether a game is
// being recorded or replayed, and the records of one step (commands, step length, view, chat).
// This log neither records nor replays: every write answers "not recording" and every read "not
// replaying", so the callers' record and replay steps stay idle. A recording log overrides it.
#include <cstdint>
#include <string>
#include <vector>

class VOK_Command_Log {
  public:
    // Results of the record operations; 0 or below is the end of the file or a file error.
    enum : int {
        log_done = 1,
        log_bad_sequence = 2,
        log_totals_differ = 3,
        log_other_type = 4, // the next record is of another type (left for its reader)
        log_not_replaying = 6,
        log_not_recording = 7,
    };

    virtual ~VOK_Command_Log() = default;
    virtual int is_recording() const { return 0; }
    virtual int is_replaying() const { return 0; }
    virtual void stop_recording() {}
    virtual void stop_replay() {}
    void close() {
        stop_recording();
        stop_replay();
    }

    // A command taken for execution, with the world time it was taken at.
    virtual int write_command(const uint8_t* /*command*/, int /*size*/, uint32_t /*world_time*/) {
        return log_not_recording;
    }
    // The next recorded command (replaced into *command) and its world time.
    virtual int read_command(std::vector<uint8_t>* /*command*/, uint32_t* /*world_time*/) {
        return log_not_replaying;
    }
    // A step: its length, or with full_times the new and the previous world time.
    virtual int write_time(uint32_t /*tick_or_time*/, uint32_t /*previous*/) { return log_not_recording; }
    // Without full_times *a is the step length; with it *a, *b, *c are the new world time, the
    // previous one and the recorded third value.
    virtual int read_time(uint32_t* /*a*/, uint32_t* /*b*/, uint32_t* /*c*/) { return log_not_replaying; }
    // The viewing player's view centre as raw float bits, and its number.
    virtual int write_view(int32_t /*x_bits*/, int32_t /*y_bits*/, int /*player*/) {
        return log_not_recording;
    }
    virtual int read_view(int32_t* /*x_bits*/, int32_t* /*y_bits*/, int* /*player*/) {
        return log_not_replaying;
    }
    // A chat line (player -1 for every recorded line); an empty text is not written (4).
    virtual int write_chat(int /*player*/, const char* /*text*/) { return log_not_recording; }
    virtual int read_chat(std::string* /*text*/, int* /*player*/) { return log_not_replaying; }

    // Replay options and what the log's header said.
    int full_times = 0;
    int follow_recorded_view = 1;
    int replay_speed = 1; // 0 half speed, 1 as recorded, 2 as fast as possible
    int recorded_viewing_player = 0;
};
