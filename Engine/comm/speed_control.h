#pragma once
// The speed control of a network game. Each turn is one world step followed by step_count more, each
// step_length game milliseconds long; the control paces those steps in real time, keeps the local
// frame time and the players' latencies, and on the host derives new values from what every player
// reports and announces them with an 'S' message for a turn two ahead, so that every machine switches
// on the same turn. Step lengths stay within 30..150 ms in steps of 10 and step counts within
// max(4, 250/length + 1) .. 2000/length; an 'S' with anything else is refused.
#include <cstdint>
#include <functional>

class VOK_Comm_Handler;

class VOK_Speed_Control {
  public:
    static constexpr int32_t initial_step_length = 90;
    static constexpr int initial_step_count = 10;
    static constexpr int seats = 10; // players 1..9

    // Without a handler the control stands alone: no host, every player counted, turn 0.
    explicit VOK_Speed_Control(VOK_Comm_Handler* handler = nullptr);

    void set_adjust_enabled(int flag) { adjust_enabled = flag; }
    int get_adjust_enabled() const { return adjust_enabled; }

    // ---- figures
    // A ping reply from the player: how long the ping took to come back (ms). After turn 6 a sample
    // is at least 30; any sample is at most 6000.
    void add_latency_sample(int player, uint32_t ms);
    // The figures of a 'D' message, or the local player's own: the latency figure is in 10-ms units.
    // They are kept apart from the latest latencies, so that a reported figure never feeds the
    // next one.
    void set_player_figures(int player, uint8_t frame, uint8_t latency);
    // The latest latency of the player in ms (its last ping sample), 0 outside 1..9.
    uint32_t get_latency(int player) const;
    // The latest latency of an active human player, -1 for any other number.
    int get_player_speed(int player) const;
    // The latency figure the player last reported, in ms; 0 outside 1..9.
    uint32_t get_latency_figure(int player) const;
    uint8_t get_frame_figure(int player) const;
    // The largest latest latency among the active human players, in 10-ms units, 1..255; it is kept
    // as the highest latency.
    uint8_t max_latency_figure();
    // The largest latest latency the last max_latency_figure found, in ms (500 before the first).
    uint32_t get_highest_latency() const { return highest_latency; }
    // The local frame time: the mean of the last 50 intervals between released steps, in ms, held
    // at 255 (a longer frame would wrap in the one byte a 'D' has for it).
    uint8_t average_frame_time() const;

    // ---- the turn loop
    // A turn advance of the running game, before the turn number grows: a pending change whose turn
    // has come takes effect, and the turn's steps are counted out.
    void begin_turn();
    // The turn's first step: its length (at least 30 after turn 6).
    int32_t start_turn_step();
    // Steps of the current turn not yet released.
    int get_adjust_count() const { return steps_left; }
    // The next step of the turn once its real time has come (its length), else 0.
    int32_t next_step(uint32_t turn);
    // The turn loop waits for other players: the frame timer starts again.
    void note_waiting() { reset_step_timer(); }
    void reset_step_timer();
    // Host only: derives new values from the players' figures. 1 when they differ from the current
    // ones (given in *length and *count); with send and adjustment enabled they become pending for
    // the turn two ahead and go to every machine in an 'S'.
    int adjust_speed(int32_t* length, int* count, int send);
    // An 'S' arrived: 1 when its values become pending. Refused: a change already pending, values
    // adjust_speed never gives, or a turn (its low 16 bits) that does not lie ahead of this machine
    // within speed_turn_lead turns.
    int receive_speed(int count, int length, uint32_t turn16);
    // The full turn of a 16-bit turn: the nearest turn to current with those low bits; 0 when that
    // turn is behind current or more than speed_turn_lead ahead (an old or forged turn).
    static uint32_t widen_turn(uint32_t current, uint32_t turn16);
    // The host's change is for its turn plus the turn buffer, and no machine is more than a turn
    // behind the host: anything further ahead is refused (it would block every later change).
    static constexpr uint32_t speed_turn_lead = 64;
    // 1 when adjust_speed could have given the values.
    static int speed_is_valid(int count, int length);

    // Puts the speed at once, nothing pending (a test of the turns alone uses count 0: one step a turn).
    void set_speed(int count, int32_t length) {
        step_count = count;
        step_length = length;
        steps_left = 0;
    }
    int32_t get_step_length() const { return step_length; }
    int get_step_count() const { return step_count; }
    uint32_t get_pending_turn() const { return pending_turn; }
    int get_change_count() const { return change_count; }
    // Called when a change takes effect: the turn it starts with, the step count and length.
    std::function<void(uint32_t turn, int count, int32_t length)> applied;

  private:
    uint32_t now() const;
    uint32_t current_turn() const;
    bool counts(int player) const;

    VOK_Comm_Handler* handler = nullptr;
    int adjust_enabled = 1;
    int step_count = initial_step_count;
    int32_t step_length = initial_step_length;
    int steps_left = 0;
    int step_granted = 0;
    int pending_count = 0;
    int32_t pending_length = 0;
    uint32_t pending_turn = 0;
    int evaluations = 0;
    int change_count = 0;
    uint32_t latency[seats] = {30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
    uint32_t reported_latency[seats] = {};
    uint8_t frame[seats] = {};
    uint32_t highest_latency = 500;
    // Real-time marks: the start of the current turn and the last released step.
    uint32_t turn_start = 0;
    uint32_t step_mark = 0;
    static constexpr int frame_samples = 50;
    uint32_t frame_ring[frame_samples] = {};
    int frame_index = 0;
};
