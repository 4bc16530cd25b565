#pragma once
// The command log as far as the world update and the handler's turn step ask it: whether a game is
// being recorded or replayed, and the records of one step (commands, step length, view, chat).
// This log neither records nor replays: every write answers "not recording" and every read "not
// replaying", so the callers' record and replay steps stay idle. The file-backed log
// (command_log_file.h) overrides it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a log asks of the world it records or replays, installed by the world when it opens the log:
// the totals its checks compare, the header's game facts and a world passed through a saved game.
class VOK_Command_Log_World {
  public:
    virtual ~VOK_Command_Log_World() = default;
    // The three resource totals over every player and the world time.
    virtual void totals(int32_t* a, int32_t* b, int32_t* c) const = 0;
    virtual uint32_t world_time() const = 0;
    virtual int is_multiplayer() const = 0;
    // The world's viewing player (0 without one).
    virtual int viewing_player() const = 0;
    virtual int reveal_map() const = 0;
    // 1 when the program's command line holds the word.
    virtual int check_command_line(const char* word) const = 0;
    // The world as a saved game's compressed part (tag, sub-version, body); 1 or 0.
    virtual int save_world(std::vector<uint8_t>* bytes) = 0;
    // Clears the world and loads it from those bytes; 1, or 0 with the world refused.
    virtual int load_world(const uint8_t* bytes, size_t size) = 0;
    // The viewing player's number and view centre, kept over a reload.
    virtual void get_view(int* player, float* x, float* y) const = 0;
    virtual void set_view(int player, float x, float y) = 0;
};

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
    // The world the log records or replays (not owned; null detaches it).
    void set_world(VOK_Command_Log_World* w) { world = w; }
    VOK_Command_Log_World* get_world() const { return world; }

    // Opening and closing: 1 on success. A log that cannot record or replay refuses (0).
    virtual int open_for_recording(const char* /*path*/) { return 0; }
    virtual int open_for_replay(const char* /*path*/) { return 0; }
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

    // Snapshots: the recorder appends the world and reloads it; the replay loads the next one
    // (forwards) or goes back and forth over the chain. 1 or 0.
    virtual int record_snapshot() { return 0; }
    virtual int load_snapshot(int /*backwards*/) { return 0; }
    virtual int step_back() { return 0; }
    virtual int step_forward() { return 0; }
    virtual int has_next_snapshot() const { return 0; }
    // Whether a step back has a world to go to (the recording's start counts).
    virtual int has_previous_snapshot() const { return 0; }
    // Loads the saved game at the file's start (snapshot 0) and goes on at the first record.
    virtual int load_start() { return 0; }

    // Replay options and what the log's header said.
    int full_times = 0;
    int follow_recorded_view = 1;
    int replay_speed = 1; // 0 half speed, 1 as recorded, 2 as fast as possible
    int recorded_viewing_player = 0;
    // The replay screen's choices: the replay starts again from its start when the recording ends;
    // the free view (0: the whole map without fog, else the recorded game's own map view); and
    // that view as the replay found it (0 fog over the explored map, 1 the explored map without
    // fog, 2 fog over the whole map, 3 the whole map without fog).
    int restart_at_end = 1;
    int free_view = 0;
    int view_mode = 0;

  protected:
    VOK_Command_Log_World* world = nullptr;
};
