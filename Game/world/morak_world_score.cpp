// The end-of-game score record the lobby receives: 1892 bytes, the game's set-up and one block
// of statistics per seated player.
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_services.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <cstring>

namespace {

// Score entries of the player block, by the offsets they fill.
constexpr int entries_at_47[23] = {0,  31, 88, 1,  80, 89, 10, 49, 50, 51, 52, 53,
                                   54, 55, 56, 64, 65, 66, 67, 68, 69, 70, 71};
// Position in each table gives the place in the block: item k fills the field at the offset in the
// table's name plus k times the field's width, so reordering moves values. Here the width is four
// bytes, and entry 86 (k = 2) lands at 95 + 8 = 103.
constexpr int entries_at_95[4] = {84, 85, 86, 87};
constexpr int entries_at_111[12] = {91, 32, 28, 27, 33, 34, 35, 36, 37, 38, 39, 40};

// A float entry value as a whole number, truncated toward zero; the caller keeps the low bytes.
int64_t whole(float v) {
    // Converting NaN or an infinity to an integer is undefined in C++, so both become 0 before the
    // cast.
    if (!std::isfinite(v)) return 0;
    // An int64_t ends near 9.22e18, so the limit of 9.0e18 lies just inside it and no out-of-range
    // float reaches the cast below.
    if (v >= 9.0e18f) return INT64_MAX;
    if (v <= -9.0e18f) return INT64_MIN;
    return static_cast<int64_t>(v);
}

void put8(uint8_t* at, int64_t v) {
    at[0] = static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF);
}

// Low byte first, whatever the machine's own order, and higher bits are dropped: 70000 is 0x11170,
// keeps 0x1170 and is stored as 70 11, which reads back as 4464.
void put16(uint8_t* at, int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    at[0] = static_cast<uint8_t>(u & 0xFF);
    at[1] = static_cast<uint8_t>((u >> 8) & 0xFF);
}

void put32(uint8_t* at, int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

// Copies text into a field of size bytes, cut so that a terminating zero fits.
void put_text(uint8_t* at, size_t size, const char* text) {
    // A null text leaves the field untouched. The terminating zero isn't written here either: it
    // comes from the caller having cleared the record, so this must run after that memset.
    if (!text) return;
    std::memcpy(at, text, strnlen(text, size - 1));
}

} // namespace

void MORAK_World::set_game_services(MORAK_Game_Services* services) {
    // Null selects the neutral services, so the pointer set here can be used without a null check.
    game_services_ = services ? services : &neutral_game_services_;
}

void MORAK_World::reset_rules_state() {
    victory_mode = 0;
    kaldrite_count = monument_count = 0;
    time_limit_on = 0;
    time_left = 0.0f;
    kaldrite_bonus_given = kaldrite_500_warned = kaldrite_1000_warned = kaldrite_countdown_running = 0;
    time_limit_500_warned = time_limit_1000_warned = 0;
    monument_500_warned = monument_1000_warned = 0;
    monument_time_left = 5500.0f;
    // victory_timer may return null for a player, and such timers are skipped; the others go to
    // -1, not to 0.
    for (int i = 0; i < player_count(); ++i)
        for (int which = 0; which < 2; ++which)
            if (float* timer = victory_timer(i, which)) *timer = -1.0f;
    for (uint8_t& t : team_bytes)
        t = 1;
    market_value_a = 1.0f;
    min_price = 0.2f;
    max_price = 99.99f;
    market_value_b = 0.01f;
    market_value_c = 1.0f;
    for (int r = 0; r < market_resources; ++r) {
        market_prices[r] = market_base_price(r);
        trade_counts[r] = 0;
        trade_steps[r] = 0.0f;
    }
    reserved_trade_count = 0;
    reserved_trade_step = 0.0f;
    last_market_drift = 0;
    for (int32_t& d : market_display)
        d = 2000;
}

// Maps the world's end codes to the record's numbering. The order isn't kept: 2 becomes 6, while
// 100 to 103 become 2 to 5; a code not listed becomes 8.
int MORAK_World::score_end_reason(int end_reason) {
    switch (end_reason) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 6;
    case 100:
        return 2;
    case 101:
        return 3;
    case 102:
        return 4;
    case 103:
        return 5;
    case 104:
        return 7;
    default:
        return 8;
    }
}

int MORAK_World::finished_tech_items(int player) const {
    // The cast gives null both for a missing player and for one that isn't a MORAK_Player, and
    // either counts as 0 finished items.
    const auto* p = dynamic_cast<const MORAK_Player*>(get_player(player));
    return p ? p->finished_tech_items() : 0;
}

int32_t MORAK_World::first_statistics_event_time(int player, int kind) const {
    const auto* p = dynamic_cast<const MORAK_Player*>(get_player(player));
    // Kinds outside 0 to 2 are turned away before the player is asked, so -1 covers a bad kind as
    // well as a player of another type.
    return p && kind >= 0 && kind <= 2 ? p->first_history_event_time(kind) : -1;
}

void MORAK_World::build_zone_score_record(uint8_t out[score_record_size]) {
    // Clearing first matters: blocks of unseated slots, bytes between the fields and the ends of
    // the texts are never written later and must read as zero.
    std::memset(out, 0, score_record_size);
    MORAK_Game_Services& app = game_services();
    const VOK_World_Services& services = get_services();
    MORAK_Score_Setup setup;
    app.get_score_setup(&setup);
    put_text(out, 33, setup.scenario_description.c_str());
    put8(out + 33, setup.computer_players);
    // Whole thousands only, the remainder is dropped: a world_time of 59999 gives 59.
    put32(out + 34, world_time / 1000);
    put8(out + 38, setup.cheats_allowed);
    put8(out + 39, score_end_reason(end_reason));
    const float options_value = app.get_options_value();
    uint32_t options_bits;
    // The float travels as its bit pattern, not as a rounded number; memcpy does this without
    // breaking the aliasing rules.
    std::memcpy(&options_bits, &options_value, sizeof options_bits);
    put32(out + 48, options_bits);
    put8(out + 52, setup.map_size);
    put8(out + 53, setup.map_type);
    put16(out + 54, setup.population_cap);
    put8(out + 56, setup.victory_type);
    put8(out + 57, setup.starting_tech_level);
    put8(out + 58, setup.starting_resources);
    put8(out + 59, setup.all_techs);
    put8(out + 60, setup.team_placement);
    put8(out + 61, setup.reveal_map);
    put8(out + 62, setup.death_match);
    put8(out + 63, setup.terminate_the_commander);
    put8(out + 64, setup.reserved_byte);
    put8(out + 65, setup.teams_locked);
    put8(out + 66, setup.speed_locked);

    // The seated world players of slots 1..8 (0: none) and their points.
    int seated[9] = {};
    // Gathered in a pass of its own because each player's block repeats the points of all eight
    // slots, including slots that come after it.
    int64_t points[9] = {};
    for (int s = 1; s <= 8; ++s) {
        const int n = services.slot_player(s);
        // Player 0 and numbers outside the player list count as no seat, so seated[s] is non-zero
        // exactly when get_player gave a player.
        const VOK_Player* p = n > 0 && n < player_count() ? get_player(n) : nullptr;
        if (!p) continue;
        seated[s] = n;
        points[s] = p->victory ? p->victory->get_total_points() : 0;
    }
    const int me = app.local_player_number();
    for (int s = 1; s <= 8; ++s) {
        if (!seated[s]) continue;
        const VOK_Player* p = get_player(seated[s]);
        const VOK_Victory_Conditions* v = p->victory.get();
        // A player without victory conditions gets zeros for its entries and categories instead of
        // losing the block.
        auto entry = [&](int id) { return v ? whole(v->get_entry_value(id)) : 0; };
        auto category = [&](int c) { return v ? static_cast<int64_t>(v->get_category_points(c)) : 0; };
        // Blocks go by slot, not by seating order, so an empty slot leaves a zeroed gap and slot 3
        // starts two block sizes after byte 67.
        uint8_t* b = out + 67 + score_block_size * (s - 1);
        const char* name = app.comm_player_name(s);
        put_text(b, 16, name ? name : p->name.c_str());
        put16(b + 16, points[s]);
        for (int t = 1; t <= 8; ++t)
            put16(b + 18 + 2 * (t - 1), points[t]);
        const bool won = p->game_status == 1;
        put8(b + 34, won ? 1 : 0);
        put8(b + 35, setup.civilization[s]);
        put8(b + 36, setup.colour[s]);
        const int team = services.player_team(s);
        put8(b + 37, team);
        // Counts the other slots with this slot's team number; s itself is left out, so a player
        // alone in its team gets 0.
        int same = 0;
        for (int t = 1; t <= 8; ++t)
            same += t != s && services.player_team(t) == team ? 1 : 0;
        put8(b + 38, same);
        put8(b + 39, 255);
        put8(b + 40, is_team_best_player(seated[s]));
        // The status must be set before the next line reads it back, so that the record carries
        // the services' answer for this result.
        app.set_player_end_status(s, won ? 1 : 0);
        put32(b + 41, app.get_player_end_status(s));
        put16(b + 45, category(0));
        for (int k = 0; k < 23; ++k)
            put16(b + 47 + 2 * k, entry(entries_at_47[k]));
        put16(b + 93, category(1));
        for (int k = 0; k < 4; ++k)
            put32(b + 95 + 4 * k, entry(entries_at_95[k]));
        for (int k = 0; k < 12; ++k)
            put16(b + 111 + 2 * k, entry(entries_at_111[k]));
        put16(b + 135, category(3));
        for (int kind = 0; kind < 3; ++kind)
            put32(b + 137 + 4 * kind, first_statistics_event_time(seated[s], kind));
        put8(b + 149, entry(7));
        const int64_t e17 = entry(17);
        put8(b + 150, e17);
        // The share of entry 17 in the finished items; none finished gives 0.
        const int finished = finished_tech_items(seated[s]);
        // The percentage uses the low 16 bits of the entry as an unsigned number. With 30 against
        // 40 finished items the field holds 75; with 1 against 3 it holds 33, as the fraction is
        // cut.
        const auto e17_16 = static_cast<uint16_t>(static_cast<uint64_t>(e17) & 0xFFFF);
        put8(b + 151,
             finished > 0 ? static_cast<int64_t>(static_cast<double>(e17_16) / finished * 100.0) : 0);
        put16(b + 152, category(5));
        put8(b + 154, entry(83));
        put8(b + 155, entry(81));
        put8(b + 156, entry(13));
        put16(b + 157, entry(5));
        // The record's last byte is the local player's slot counted from 0. It stays 0 when that
        // slot isn't seated.
        if (s == me) put8(out + 1891, s - 1);
    }
}

void MORAK_World::send_zone_score_info() {
    // Before turn 7 nothing is marked, so a later call can still send. Once the flag is set,
    // further calls return at once and the lobby gets a single record for as long as score_sent
    // stays set.
    if (score_sent || game_services().comm_turn() < 7) return;
    score_sent = 1;
    uint8_t record[score_record_size];
    build_zone_score_record(record);
    game_services().send_lobby_record(record, score_record_size);
}
