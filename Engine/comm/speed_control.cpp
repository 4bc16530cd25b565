/*
 * Paces the steps of each network turn in real time and, on the host, works out new values for
 * their length and number. begin_turn opens a turn and applies a due change, start_turn_step
 * grants the first step, and repeated next_step calls release the rest while gathering frame
 * times. A change comes from adjust_speed on the host or through receive_speed, and both fill the
 * same pending values. A nonzero pending_turn marks a change on its way and blocks another until
 * begin_turn clears it.
 */
#include "Engine/comm/speed_control.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Engine/comm/comm_handler.h"

#include "Platform/clock.h"

namespace {
// A turn may shrink by at most this much and grow by at most the second figure per change, and
// never grow beyond the third (ms).
constexpr int32_t most_shrink = 250;
constexpr int32_t most_growth = 750;
constexpr int32_t longest_turn = 2000;
constexpr int32_t shortest_step = 30;
constexpr int32_t longest_step = 150;
// The host waits this many turn advances after a change before it judges again, and decides
// nothing before the turn two ahead reaches the first judged turn.
constexpr int evaluations_per_change = 5;
constexpr uint32_t first_judged_turn = 20;

// The smallest count whose turn is longer than 250 ms, but at least 4: a length of 30 gives 9
// steps (270 ms), while 90 gives 3 by the division and so 4.
int lowest_count(int32_t g) {
    return std::max<int>(250 / g + 1, 4);
}
int highest_count(int32_t g) {
    return static_cast<int>(longest_turn / g);
}
} // namespace

VOK_Speed_Control::VOK_Speed_Control(VOK_Comm_Handler* h) : handler(h) {
    turn_start = step_mark = now();
}

uint32_t VOK_Speed_Control::now() const {
    return handler ? handler->clock_now() : timeGetTime();
}

uint32_t VOK_Speed_Control::current_turn() const {
    return handler ? static_cast<uint32_t>(handler->get_current_turn()) : 0;
}

bool VOK_Speed_Control::counts(int player) const {
    return handler ? handler->is_player_human(player) != 0 : true;
}

void VOK_Speed_Control::add_latency_sample(int player, uint32_t ms) {
    if (player < 1 || player >= seats) return;
    if (current_turn() > 6 && ms < 30) ms = 30;
    latency[player] = std::min<uint32_t>(ms, 6000);
}

void VOK_Speed_Control::set_player_figures(int player, uint8_t frame_figure, uint8_t latency_figure) {
    if (player < 1 || player >= seats) return;
    frame[player] = frame_figure;
    reported_latency[player] = static_cast<uint32_t>(latency_figure) * 10;
}

uint32_t VOK_Speed_Control::get_latency_figure(int player) const {
    return player >= 1 && player < seats ? reported_latency[player] : 0;
}

uint32_t VOK_Speed_Control::get_latency(int player) const {
    return player >= 1 && player < seats ? latency[player] : 0;
}

int VOK_Speed_Control::get_player_speed(int player) const {
    if (player < 1 || player >= seats || !counts(player)) return -1;
    return static_cast<int>(latency[player]);
}

uint8_t VOK_Speed_Control::get_frame_figure(int player) const {
    return player >= 1 && player < seats ? frame[player] : 0;
}

uint8_t VOK_Speed_Control::max_latency_figure() {
    uint32_t most = 0;
    for (int n = 1; n < seats; ++n)
        if (counts(n)) most = std::max(most, latency[n]);
    highest_latency = most;
    return static_cast<uint8_t>(std::clamp<uint32_t>((most + 5) / 10, 1, 255));
}

// Slots not yet written count as zero, since the sum is divided by all 50: ten samples of 50 ms
// alone give 10.
uint8_t VOK_Speed_Control::average_frame_time() const {
    uint64_t sum = 0;
    for (uint32_t s : frame_ring)
        sum += s;
    return static_cast<uint8_t>(std::min<uint64_t>(sum / frame_samples, 255));
}

void VOK_Speed_Control::begin_turn() {
    turn_start = now();
    if (pending_turn != 0) {
        // Kept at zero while a change is pending, so the wait for the next judgement starts once
        // the change is in force.
        evaluations = 0;
        if (current_turn() >= pending_turn) {
            step_length = pending_length;
            step_count = pending_count;
            ++change_count;
            pending_count = 0;
            pending_length = 0;
            pending_turn = 0;
            steps_left = step_count;
            // The turn number has not grown yet, so the new values start with the turn after this
            // one.
            if (applied) applied(current_turn() + 1, step_count, step_length);
            return;
        }
    }
    steps_left = step_count;
}

int32_t VOK_Speed_Control::start_turn_step() {
    step_granted = 1;
    // Raises the stored length too, so the later steps of the turn are paced by it.
    if (current_turn() > 6 && step_length < shortest_step) step_length = shortest_step;
    return step_length;
}

int32_t VOK_Speed_Control::next_step(uint32_t) {
    const uint32_t t = now();
    // Sampled before the check for remaining steps, so the last step of a turn is measured too;
    // calls that follow no released step leave no sample.
    if (step_granted) {
        // One frame-time sample: the real time since the last mark.
        if (t != step_mark) {
            frame_index = (frame_index + 1) % frame_samples;
            frame_ring[frame_index] = t - step_mark;
        }
    }
    step_mark = t;
    step_granted = 0;
    if (steps_left == 0) return 0;
    // Unsigned subtraction stays right when the 32-bit clock wraps.
    const uint32_t elapsed = t - turn_start;
    // Steps are due by their place in the turn, so a late one does not push back the rest. With 10
    // steps of 90 ms the first is due at 0, the second at 90 and the last at 810.
    const int64_t limit = static_cast<int64_t>(step_count - steps_left) * step_length;
    if (static_cast<int64_t>(elapsed) < limit) return 0;
    --steps_left;
    step_granted = 1;
    return step_length;
}

void VOK_Speed_Control::reset_step_timer() {
    step_mark = now();
    step_granted = 0;
}

// The slowest frame figure sets the step length and the highest reported latency the count, then
// the change in turn length is limited. Example: figures of 47 and 200 ms against 10 steps of 90
// give a length of 50 and (200 + 100) / 50 = 6 steps; 300 ms is more than 250 below 900, so 650 /
// 50 = 13 steps result.
int VOK_Speed_Control::adjust_speed(int32_t* length_out, int* count_out, int send) {
    if (!handler || !handler->is_host() || pending_turn != 0 ||
        current_turn() + VOK_Comm_Handler::turn_buffer < first_judged_turn)
        return 0;
    if (++evaluations < evaluations_per_change) return 0;
    uint32_t F = 30, L = 30;
    for (int n = 1; n < seats; ++n) {
        if (!counts(n)) continue;
        F = std::max<uint32_t>(F, frame[n]);
        L = std::max<uint32_t>(L, reported_latency[n]);
    }
    int32_t g = std::min<int32_t>(static_cast<int32_t>((F + 5) / 10 * 10), longest_step);
    if (std::abs(g - step_length) < 10) g = step_length;
    if (g < shortest_step) g = shortest_step;
    const int lowest = lowest_count(g), highest = highest_count(g);
    int n = std::max(std::min(static_cast<int>((L + 100) / static_cast<uint32_t>(g)), highest), lowest);
    const int32_t old_length = step_count * step_length, new_length = n * g;
    if (old_length > new_length && old_length - new_length > most_shrink) {
        const int32_t t = std::max(old_length - most_shrink, most_shrink);
        n = std::max(static_cast<int>(t / g), lowest);
    } else if (old_length < new_length && new_length - old_length > most_growth) {
        const int32_t t = std::min(old_length + most_growth, longest_turn);
        n = std::min(static_cast<int>(t / g), highest);
    }
    if (g == step_length && n == step_count) return 0;
    if (length_out) *length_out = g;
    if (count_out) *count_out = n;
    if (send && adjust_enabled) {
        if (pending_turn == 0) {
            pending_count = n;
            pending_length = g;
            pending_turn = current_turn() + VOK_Comm_Handler::turn_buffer;
        }
        handler->send_speed(n, g, pending_turn);
    }
    return 1;
}

int VOK_Speed_Control::speed_is_valid(int count, int length) {
    // Checked first, since the count limits divide by the length.
    if (length < shortest_step || length > longest_step || length % 10 != 0) return 0;
    return count >= lowest_count(length) && count <= highest_count(length) ? 1 : 0;
}

int VOK_Speed_Control::receive_speed(int count, int length, uint32_t turn16) {
    if (pending_turn != 0 || !speed_is_valid(count, length)) return 0;
    const uint32_t turn = widen_turn(current_turn(), turn16);
    // 0 also means that no change is pending, so it cannot be stored as a turn.
    if (turn == 0) return 0;
    pending_count = count;
    pending_length = length;
    pending_turn = turn;
    return 1;
}

uint32_t VOK_Speed_Control::widen_turn(uint32_t current_turn, uint32_t turn16) {
    // The turn travels in 16 bits: it names the turn nearest this machine's with those bits.
    const int64_t current = current_turn;
    // For example, at turn 65530 the bits 2 first give turn 2, which is 65528 behind; adding 65536
    // makes it 65538, 8 ahead.
    int64_t turn = (current & ~int64_t{0xFFFF}) | (turn16 & 0xFFFF);
    if (turn - current > 0x8000) turn -= 0x10000;
    if (current - turn > 0x8000) turn += 0x10000;
    // A change for a turn this machine has already left would apply on one machine only; one far
    // ahead is no change the host made.
    if (turn < current || turn <= 0 || turn - current > int64_t{speed_turn_lead} ||
        turn > int64_t{UINT32_MAX})
        return 0;
    return static_cast<uint32_t>(turn);
}
