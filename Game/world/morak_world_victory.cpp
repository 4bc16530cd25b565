// The game layer's victories: the time limit, a team holding every kaldrite or the monument for a
// countdown, with their warnings and events; then the engine's check and the market drift.
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_services.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <algorithm>

namespace {

// Game events of the victory check (the application turns them into messages and sounds).
enum Victory_Event : int {
    event_kaldrites_held = 114,
    event_kaldrites_lost = 115,
    event_monument_held = 116,
    event_monument_lost = 117,
    event_kaldrites_1000 = 141,
    event_kaldrites_500 = 142,
    event_time_limit_1000 = 143,
    event_time_limit_500 = 144,
    event_monument_1000 = 146,
    event_monument_500 = 147,
};

// Player attributes the countdowns read and set.
constexpr int attr_kaldrites_held = 7;
constexpr int attr_monuments_held = 14;
constexpr int attr_team_holds_monument = 54;
constexpr int attr_team_holds_kaldrites = 55;
// Read from player 1 alone, whichever team is counting down.
constexpr int attr_kaldrite_bonus = 196;

// Indices into a player's victory_timers; victory_timer accepts these two values and no others.
constexpr int timer_kaldrite = 0;
constexpr int timer_monument = 1;

// Gives 0 for a null player or an attribute that cannot be read, so sums over a team need no
// checks of their own.
float attribute_of(const VOK_Player* p, int index) {
    float v = 0.0f;
    return p && p->get_attribute(index, &v) ? v : 0.0f;
}

// Stance 0 must hold in both directions: a player who takes it without getting it back is no ally.
// Both pointers must be non-null.
bool allied_both_ways(const VOK_Player* a, const VOK_Player* b) {
    return a->get_diplomacy_stance(b->number) == 0 && b->get_diplomacy_stance(a->number) == 0;
}

// The full kaldrite countdown of a map size.
float kaldrite_countdown_of_size(int map_size) {
    // Size 3 and values outside 0..5 fall through to 3000. Countdowns lose 2 for each unit of
    // tick_seconds, so 2000 lasts for 1000 units.
    if (map_size >= 0 && map_size <= 2) return 2000.0f;
    if (map_size == 4) return 3500.0f;
    if (map_size == 5) return 4000.0f;
    return 3000.0f;
}

} // namespace

// Points straight into the player object, so callers read and change the countdown in place. Null
// for an index out of range, an empty slot or a player that is not a MORAK_Player.
float* MORAK_World::victory_timer(int player, int which) {
    if (player < 0 || player >= VOK_Player::max_players || which < 0 || which > 1) return nullptr;
    auto* p = dynamic_cast<MORAK_Player*>(get_player(player));
    return p ? &p->victory_timers[which] : nullptr;
}

// Splits the players from 1 up into teams; slot 0 is left out. Each existing player lands in
// exactly one team, and its front is its lowest number, as lower players are taken by then.
// Members are tested against the front player only: if 1 is allied both ways with 2 and with 3,
// the team is {1, 2, 3} even when 2 and 3 are not allied.
std::vector<std::vector<int>> MORAK_World::victory_teams() const {
    std::vector<std::vector<int>> teams;
    bool taken[VOK_Player::max_players] = {};
    const int last = std::min(player_count(), VOK_Player::max_players);
    for (int i = 1; i < last; ++i) {
        const VOK_Player* pi = get_player(i);
        if (!pi || taken[i]) continue;
        taken[i] = true;
        teams.push_back({i});
        // Without allied victory a player stays a team of one, whatever the stances say.
        if (!pi->get_allied_victory()) continue;
        for (int j = 1; j < last; ++j) {
            const VOK_Player* pj = get_player(j);
            if (j == i || taken[j] || !pj || !pj->get_allied_victory() || !allied_both_ways(pi, pj)) continue;
            taken[j] = true;
            teams.back().push_back(j);
        }
    }
    return teams;
}

// The game's own checks run before the engine's, so that the statuses and end_reason they change
// are in place when the result is worked out.
uint8_t MORAK_World::check_victory() {
    if (game_state == 0) {
        check_time_limit();
        check_kaldrites();
        check_monument();
    }
    const uint8_t result = VOK_Game_World::check_victory();
    // The state is read again after the engine's check, so prices drift only in a game still
    // running, once 60000 of world_time have passed since the last drift.
    if (game_state == 0 && world_time - static_cast<uint32_t>(last_market_drift) >= 60000u) market_drift();
    return result;
}

// Warnings are tested before the subtraction, so a crossing is announced one call late: from
// 1000.5 with a tick of 0.5 the time becomes 999.5, and the next call warns.
void MORAK_World::check_time_limit() {
    if (victory_mode != 2 || !time_limit_on) return;
    VOK_World_Services& app = get_services();
    if (time_left < 1000.0f && !time_limit_1000_warned) {
        app.notify(event_time_limit_1000, -1, 1000, 0, 0);
        time_limit_1000_warned = 1;
    }
    if (time_left < 500.0f && !time_limit_500_warned) {
        app.notify(event_time_limit_500, -1, 500, 0, 0);
        time_limit_500_warned = 1;
    }
    // Once below 1 the clock is left alone, so the winner is picked in the call that crosses 1 and
    // not again.
    if (time_left < 1.0f) return;
    time_left = time_left - 2.0f * tick_seconds;
    if (time_left >= 1.0f) return;
    // The time is up: the best average of a player and its victory allies wins, the first on a tie.
    int best = -1;
    int32_t best_score = 0;
    for (int i = 1; i < player_count(); ++i) {
        const VOK_Player* pi = get_player(i);
        if (!pi) continue;
        int64_t sum = pi->victory ? pi->victory->get_total_points() : 0;
        int added = 0;
        if (pi->get_allied_victory())
            for (int j = 1; j < player_count(); ++j) {
                const VOK_Player* pj = get_player(j);
                if (j == i || !pj || !pj->get_allied_victory() || !allied_both_ways(pi, pj)) continue;
                sum += pj->victory ? pj->victory->get_total_points() : 0;
                ++added;
            }
        // A player without victory data adds 0 but still counts in the divisor. A player with 900
        // points and an ally with 500 get 1400 / 2 = 700 and lose to a lone player with 800.
        const auto score = static_cast<int32_t>(sum / (added + 1));
        if (best < 0 || score > best_score) best = i, best_score = score;
    }
    if (best < 0) return;
    get_player(best)->update_allied_status();
    end_reason = 103;
}

// A team's countdown is kept in every member's timer, with -1 for none running, and the front
// member's copy decides. The warning flags belong to the world, not to a team.
void MORAK_World::check_kaldrites() {
    if (kaldrite_count <= 0) return;
    VOK_World_Services& app = get_services();
    for (const std::vector<int>& team : victory_teams()) {
        float held = 0.0f;
        // Members whose game_status is not 0 add nothing, though they stay in the team and share
        // its timer.
        for (const int m : team)
            if (get_player(m)->game_status == 0) held += attribute_of(get_player(m), attr_kaldrites_held);
        VOK_Player* first = get_player(team.front());
        // A player of a file older than the game's players keeps no countdown.
        if (!victory_timer(team.front(), timer_kaldrite)) continue;
        float& countdown = *victory_timer(team.front(), timer_kaldrite);
        auto set_members = [&](float value) {
            for (const int m : team)
                if (float* timer = victory_timer(m, timer_kaldrite)) *timer = value;
        };
        if (static_cast<int>(held) >= kaldrite_count) {
            if (countdown == -1.0f) {
                for (const int m : team)
                    get_player(m)->set_attribute(attr_team_holds_kaldrites, 1.0f);
                // In other victory modes the team just gets its attribute; no countdown starts.
                if (victory_mode != 0) continue;
                kaldrite_bonus_given = kaldrite_500_warned = kaldrite_1000_warned = 0;
                kaldrite_countdown_running = 1;
                float start = kaldrite_countdown_of_size(game_services().get_map_size());
                const float bonus = attribute_of(get_player(1), attr_kaldrite_bonus);
                if (bonus > 0.0f) {
                    start += bonus;
                    kaldrite_bonus_given = 1;
                }
                set_members(start);
                game_event(event_kaldrites_held, first->number, static_cast<int>(start), 0, 0);
            } else if (victory_mode == 0 && countdown >= 1.0f) {
                // Set again on each call, because another team's loss in the same pass may have
                // cleared it.
                kaldrite_countdown_running = 1;
                float value = countdown - 2.0f * tick_seconds;
                set_members(value);
                if (value < 1000.0f && !kaldrite_1000_warned) {
                    app.notify(event_kaldrites_1000, first->number, 1000, 0, 0);
                    kaldrite_1000_warned = 1;
                }
                if (value < 500.0f && !kaldrite_500_warned) {
                    app.notify(event_kaldrites_500, first->number, 500, 0, 0);
                    kaldrite_500_warned = 1;
                }
                // The timers now hold less than 1 but not -1, so neither branch above matches
                // again while the team holds on, and the end is reported once.
                if (value < 1.0f) {
                    first->update_allied_status();
                    end_reason = 101;
                }
                // A bonus that appears during the countdown is added once. With 400 left and a
                // bonus of 300 the value becomes 700: the 500 warning is armed again, the 1000 one
                // stays spent.
                const float bonus = attribute_of(get_player(1), attr_kaldrite_bonus);
                if (bonus > 0.0f && !kaldrite_bonus_given) {
                    value += bonus;
                    if (value > 500.0f) kaldrite_500_warned = 0;
                    if (value > 1000.0f) kaldrite_1000_warned = 0;
                    kaldrite_bonus_given = 1;
                    set_members(value);
                }
            }
        } else if (countdown != -1.0f) {
            for (const int m : team)
                get_player(m)->set_attribute(attr_team_holds_kaldrites, 0.0f);
            if (victory_mode == 0) {
                // Back to -1, so the next hold starts from the full countdown of the map size.
                set_members(-1.0f);
                kaldrite_countdown_running = 0;
                game_event(event_kaldrites_lost, first->number, 0, 0, 0);
            }
        }
    }
}

// Works like check_kaldrites, but in every victory mode and with monument_time_left shared by all
// teams, so a change of holder does not restart the countdown.
void MORAK_World::check_monument() {
    if (monument_count <= 0) return;
    VOK_World_Services& app = get_services();
    for (const std::vector<int>& team : victory_teams()) {
        float held = 0.0f;
        for (const int m : team)
            held += attribute_of(get_player(m), attr_monuments_held);
        VOK_Player* first = get_player(team.front());
        if (!victory_timer(team.front(), timer_monument)) continue;
        // A copy, unlike the reference in check_kaldrites: later writes through set_members do not
        // change it.
        const float countdown = *victory_timer(team.front(), timer_monument);
        auto set_members = [&](float value) {
            for (const int m : team)
                if (float* timer = victory_timer(m, timer_monument)) *timer = value;
        };
        if (static_cast<int>(held) == monument_count) {
            if (countdown == -1.0f) {
                // A team that takes the monument over goes on from the time left, never from less
                // than 1000.
                monument_500_warned = monument_1000_warned = 0;
                if (monument_time_left < 1000.0f) monument_time_left = 1000.0f;
                // The held event already announces the time. A team taking over at 700 starts at
                // 1000 with that warning spent, and the 500 one still to come.
                if (monument_time_left <= 1000.0f) monument_1000_warned = 1;
                if (monument_time_left <= 500.0f) monument_500_warned = 1;
                for (const int m : team)
                    get_player(m)->set_attribute(attr_team_holds_monument, 1.0f);
                set_members(monument_time_left);
                game_event(event_monument_held, first->number, static_cast<int>(monument_time_left), 0, 0);
            } else if (countdown >= 1.0f) {
                const float value = countdown - 2.0f * tick_seconds;
                // Kept outside the players' timers so that it survives the reset to -1 when the
                // holder changes.
                monument_time_left = value;
                set_members(value);
                if (value < 1000.0f && !monument_1000_warned) {
                    app.notify(event_monument_1000, first->number, 1000, 0, 0);
                    monument_1000_warned = 1;
                }
                if (value < 500.0f && !monument_500_warned) {
                    app.notify(event_monument_500, first->number, 500, 0, 0);
                    monument_500_warned = 1;
                }
                if (value < 1.0f) {
                    first->update_allied_status();
                    end_reason = 102;
                }
            }
        } else if (countdown != -1.0f) {
            for (const int m : team)
                get_player(m)->set_attribute(attr_team_holds_monument, 0.0f);
            set_members(-1.0f);
            game_event(event_monument_lost, first->number, 0, 0, 0);
        }
    }
}
