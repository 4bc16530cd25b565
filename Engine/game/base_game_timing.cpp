// Frame timing: 30 categories of milliseconds rolled over once a second, the rates, the status
// line and the frame log.
#include <cstdio>

#include "Engine/game/base_game.h"
#include "Engine/world/game_world.h"
#include "Platform/window.h"

namespace {
bool valid_category(int c) {
    return c >= 0 && c < VOK_Base_Game::timing_category_count;
}

// 1000 / (elapsed / count), or `none` when any step would divide by zero.
uint32_t rate(uint32_t elapsed, uint32_t count, uint32_t none) {
    // The quotient elapsed / count is truncated before it divides 1000: 1000 ms over 60 frames
    // gives 16 and then 62. More events than milliseconds make the quotient 0, which also returns
    // `none`.
    if (elapsed == 0 || count == 0 || elapsed / count == 0) return none;
    return 1000 / (elapsed / count);
}
} // namespace

// Marks the categories whose sum is the measured part of the elapsed time, and the two that are
// computed instead of timed: update_frame_statistics fills in 0 and 4 itself.
void VOK_Base_Game::init_timing_categories() {
    for (int c : {1, 2, 3, 10, 13})
        timing[c].counts_toward_frame = 1;
    timing[0].manual = 1;
    timing[4].manual = 1;
}

void VOK_Base_Game::reset_timing() {
    pauses_left = 10;
    frames_this_second = updates_this_second = view_draws_this_second = 0;
    last_second_frames = last_second_updates = last_second_view_draws = 0;
    frame_rate = update_rate = view_rate = 0;
    for (VOK_Timing_Category& t : timing) {
        // Both flags are carried across the reset, so init_timing_categories need not run again
        // after it.
        const uint32_t counts = t.counts_toward_frame;
        const uint32_t manual = t.manual;
        t = VOK_Timing_Category();
        t.counts_toward_frame = counts;
        t.manual = manual;
    }
}

// An out-of-range category is ignored. total and largest build up until the next rollover, while
// last_value keeps just the newest sample.
void VOK_Base_Game::add_timing(int category, uint32_t ms) {
    if (!valid_category(category)) return;
    VOK_Timing_Category& t = timing[category];
    t.total += ms;
    t.last_value = ms;
    if (ms > t.largest) t.largest = ms;
}

void VOK_Base_Game::set_timing_last(int category, uint32_t ms) {
    if (valid_category(category)) timing[category].last_value = ms;
}

uint32_t VOK_Base_Game::get_timing_last_second(int category) const {
    return valid_category(category) ? timing[category].last_second_total : 0;
}

uint32_t VOK_Base_Game::get_timing_last(int category) const {
    return valid_category(category) ? timing[category].last_value : 0;
}

uint32_t VOK_Base_Game::get_timing_total(int category) const {
    return valid_category(category) ? timing[category].total : 0;
}

// Called from on_paint when at least a second has passed. The rollover comes first, then the
// derived categories, the rates and the outputs; the three counters are cleared last because
// show_frame_statistics and write_frame_log_line still read them.
void VOK_Base_Game::update_frame_statistics(uint32_t now) {
    uint32_t counted = 0;
    for (VOK_Timing_Category& t : timing) {
        // Skipping the manual categories leaves timing[0].rollover_time at the previous rollover,
        // from which the elapsed time is measured after the loop.
        if (t.manual) continue;
        t.last_second_total = t.total;
        t.last_second_largest = t.largest;
        t.total = 0;
        t.largest = 0;
        t.rollover_time = now;
        if (t.counts_toward_frame) counted += t.last_second_total;
    }
    // The first call has no earlier rollover to measure from, so the sum of the counted categories
    // stands in for the elapsed time.
    const uint32_t elapsed = statistics_run_once ? now - timing[0].rollover_time : counted;
    statistics_run_once = 1;
    timing[0].last_second_total = elapsed;
    timing[0].rollover_time = now;
    // Category 4 is the time no counted category explains: 1000 ms elapsed with 700 counted leaves
    // 300. The comparison keeps the unsigned subtraction from wrapping.
    timing[4].last_second_total = elapsed > counted ? elapsed - counted : 0;
    const uint32_t views = timing[6].last_second_total + timing[7].last_second_total;
    // Category 9 is what remains of category 2 after 6 and 7, held at 0 in the same way.
    timing[9].last_second_total =
        timing[2].last_second_total > views ? timing[2].last_second_total - views : 0;

    frame_rate = rate(elapsed, frames_this_second, 1000);
    update_rate = rate(elapsed, updates_this_second, 0);
    view_rate = rate(elapsed, view_draws_this_second, 0);
    show_frame_statistics();
    if (frame_log && game_state == VOK_STATE_RUNNING) {
        write_frame_log_line();
        std::fflush(frame_log);
    }
    last_second_frames = frames_this_second;
    last_second_updates = updates_this_second;
    last_second_view_draws = view_draws_this_second;
    frames_this_second = updates_this_second = view_draws_this_second = 0;
}

void VOK_Base_Game::show_frame_statistics() {
    // A second without frames divides by 1, so the line then shows whole totals instead of
    // milliseconds per frame.
    const uint32_t f = frames_this_second ? frames_this_second : 1;
    auto per = [&](int c) { return static_cast<unsigned long>(timing[c].last_second_total / f); };
    std::snprintf(
        status_text, sizeof status_text,
        "fps=%lu, rend=%lu, view=%lu, map=%lu, scr=%lu, upd=%lu, snd=%lu, misc=%lu, oth=%lu, tot=%lu",
        static_cast<unsigned long>(frame_rate), per(2), per(6), per(7), per(3), per(1), per(10), per(13),
        per(4), per(0));
}

void VOK_Base_Game::update_window_title() {
    if (main_window) SetWindowText(main_window, status_text);
}

void VOK_Base_Game::write_frame_log_line() {
    // The log averages over updates, not over frames as the status line does; without updates the
    // averages are 0.
    const uint32_t u = updates_this_second;
    auto per = [&](int c) { return static_cast<unsigned long>(u ? timing[c].last_second_total / u : 0); };
    auto big = [&](int c) { return static_cast<unsigned long>(timing[c].last_second_largest); };
    // The object list sizes come with the world's players; until the world reports them they are 0.
    const unsigned long world_time = world ? static_cast<unsigned long>(world->world_time) : 0;
    std::fprintf(
        frame_log,
        "%lu, %ld, %ld, %ld, %ld, %d, %d, %d, %d, %lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu, "
        "%lu, "
        "%lu, %lu, %lu, %lu, %lu, %lu, %d, %d, %d \n",
        world_time, 0L, 0L, 0L, 0L, 0, 0, 0, 0, static_cast<unsigned long>(u),
        static_cast<unsigned long>(view_draws_this_second), static_cast<unsigned long>(update_rate),
        static_cast<unsigned long>(view_rate), per(6), big(6), per(7), big(7), per(3), big(3), per(1), big(1),
        static_cast<unsigned long>(u ? (timing[10].last_second_total + timing[12].last_second_total) / u : 0),
        static_cast<unsigned long>(timing[10].last_second_largest + timing[12].last_second_largest), per(13),
        big(13), per(4), big(4), 0, -1, -1);
}
