#pragma once
// The speed control as far as the turn loop asks it: how long the steps of a turn are, how many
// follow the turn's first step, and the players' latency and frame figures. This control keeps the
// initial values and never changes them: every turn is one step of step_length game milliseconds,
// the figures are stored as they arrive, and no new speed is derived or announced.
#include <cstdint>

class VOK_Speed_Control {
  public:
    static constexpr int32_t initial_step_length = 90;
    static constexpr int seats = 10; // players 1..9

    void set_adjust_enabled(int flag) { adjust_enabled = flag; }
    int get_adjust_enabled() const { return adjust_enabled; }
    // A ping reply from the player: how long the ping took to come back (ms).
    void add_latency_sample(int player, uint32_t ms);
    // The figures of a 'D' message, or the local player's own: the latency figure is in 10-ms units.
    // They are kept apart from the latest latencies, so that a reported figure never feeds the
    // next one.
    void set_player_figures(int player, uint8_t frame, uint8_t latency);
    // The latest latency of the player in ms (its last ping sample), 0 outside 1..9.
    uint32_t get_latency(int player) const;
    // The latency figure the player last reported, in ms; 0 outside 1..9.
    uint32_t get_latency_figure(int player) const;
    uint8_t get_frame_figure(int player) const;
    // The largest latest latency among the players, in 10-ms units, 1..255; it is kept as the
    // highest latency.
    uint8_t max_latency_figure();
    // The largest latest latency the last max_latency_figure found, in ms (500 before the first).
    uint32_t get_highest_latency() const { return highest_latency; }
    // The local frame time in ms (no frames are timed yet: 0).
    uint8_t average_frame_time() const { return 0; }

    // The turn loop: a turn advance, its first step, further steps of the turn, and waiting.
    void begin_turn() {}
    int32_t start_turn_step() const { return step_length; }
    int get_adjust_count() const { return 0; }
    int32_t next_step(uint32_t /*turn*/) { return 0; }
    void note_waiting() {}
    void reset_step_timer() {}
    // Host only: derives a new speed from the figures (never here). 1 when new values were derived.
    int adjust_speed(int32_t* /*length*/, int* /*count*/, int /*send*/) { return 0; }

  private:
    int adjust_enabled = 1;
    int32_t step_length = initial_step_length;
    uint32_t latency[seats] = {};
    uint32_t reported_latency[seats] = {};
    uint8_t frame[seats] = {};
    uint32_t highest_latency = 500;
};
