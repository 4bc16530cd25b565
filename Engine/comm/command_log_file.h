#pragma once
// The recorded game: a saved game with the log of its play appended. The file holds the header
// position H and the first snapshot link (positions 0 and 4), the saved game's compressed part from
// position 8, the log header at H (seven little-endian integers: version 3, totals interval,
// multiplayer flag, viewing player, reveal-map setting, sequence flag, 0) and then the records:
// each a type (0 totals, 1 command, 2 time step, 3 view, 4 chat), with the header's sequence flag one
// sequence byte, then its fields. Snapshot blocks lie between the records: the position where the
// records go on, the next block's position (0 for the last) and a saved game's compressed part; they
// form a chain from position 4, the file's start counting as snapshot 0.
//
// A recording writes H at position 0 only when it is closed: a file cut short by a crash is a plain
// saved game and cannot be replayed. Everything read from a file is checked against the file: a
// header or a chain that does not fit refuses the replay (5), a record that cannot be true (a command
// over 4000 bytes, a chat line over 1024 bytes or without its terminator, a step outside 0..600000 ms,
// a view that is no finite number) answers log_bad_record.
#include "Engine/comm/command_log.h"

#include <cstdint>
#include <string>
#include <vector>

class VOK_Command_Log_File : public VOK_Command_Log {
  public:
    static constexpr int log_version = 3;
    static constexpr int default_interval = 500;
    static constexpr int log_bad_record = 5;
    static constexpr int log_refused = 5; // open_for_replay: a header or chain that does not fit
    static constexpr int max_command_size = 4000;
    static constexpr int max_chat_size = 1024;
    static constexpr uint32_t max_tick = 600000;

    VOK_Command_Log_File();
    ~VOK_Command_Log_File() override;
    VOK_Command_Log_File(const VOK_Command_Log_File&) = delete;
    VOK_Command_Log_File& operator=(const VOK_Command_Log_File&) = delete;

    // ---- opening and closing
    // Opens an existing saved game (a Windows-style path; not created, not shortened) and appends the
    // log header: 1, or 0 with the file closed.
    int open_for_recording(const char* path) override;
    // 1; -1 for a file whose header position is 0 or negative (a plain saved game, an unfinished
    // recording); 5 for a header or snapshot chain that does not fit the file; 0 when it cannot be read.
    int open_for_replay(const char* path) override;
    int is_recording() const override { return recording; }
    int is_replaying() const override { return replaying; }
    // Writes H at position 0 and closes the file.
    void stop_recording() override;
    void stop_replay() override;

    // ---- records
    int write_command(const uint8_t* command, int size, uint32_t world_time) override;
    int read_command(std::vector<uint8_t>* command, uint32_t* world_time) override;
    int write_time(uint32_t tick_or_time, uint32_t previous) override;
    int read_time(uint32_t* a, uint32_t* b, uint32_t* c) override;
    int write_view(int32_t x_bits, int32_t y_bits, int player) override;
    int read_view(int32_t* x_bits, int32_t* y_bits, int* player) override;
    int write_chat(int player, const char* text) override;
    int read_chat(std::string* text, int* player) override;

    // ---- snapshots
    int record_snapshot() override;
    int load_snapshot(int backwards) override;
    int step_back() override;
    int step_forward() override;
    int has_next_snapshot() const override { return replaying && next_snapshot > 0; }
    int has_previous_snapshot() const override { return replaying ? 1 : 0; }
    int load_start() override;

    // What ended the last replay: 0 the end of the file (or not ended), else the language string of
    // the failure: 9014 a wrong sequence byte, 9013 totals that differ, 9012 any other read failure.
    int end_code() const { return end_code_; }
    // The snapshots of the open replay (snapshot 0 the file's start) and the current one.
    int snapshot_count() const { return static_cast<int>(snapshot_index.size()); }
    int snapshot_number() const { return snapshot_number_; }

    // What the header said.
    int recorded_multiplayer = 0;
    int recorded_reveal_map = 0;

  private:
    int open_file(const char* path, bool write);
    // Every record begins alike: type, then the sequence byte.
    bool put_start(int type);
    // 1 when the next record is of the type (sequence checked), or the result code.
    int take_start(int type);
    bool put_i32(int32_t v);
    bool get_i32(int32_t* v);
    bool put_bytes(const void* data, size_t n);
    bool get_bytes(void* data, size_t n);
    int read_failed(int result);
    int read_totals(uint32_t expected_time);
    int write_totals();

    int recording = 0;
    int replaying = 0;
    int fd = -1;
    std::string path;
    int64_t file_size = 0; // of a replay, when opened
    int totals_countdown = default_interval;
    int totals_interval = default_interval;
    int sequence_byte = 0;
    int sequence_flag = 0;
    bool sequence_resync = false;
    int version = log_version;
    int64_t header_position = 0;
    int64_t header_size = 0;
    int ignore_totals = 0;
    std::vector<int64_t> snapshot_index;
    int snapshot_number_ = 0;
    int64_t current_snapshot = 0, previous_snapshot = 0, next_snapshot = 0;
    int end_code_ = 0;
};
