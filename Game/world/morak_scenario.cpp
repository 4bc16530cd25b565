/*
 * Holds the game-side part of a scenario: start values, diplomacy, victory settings, custom
 * conditions, disabled lists and starting ages, on top of what the engine's scenario class keeps.
 * The constructor fills defaults, load and read_block replace them from a record, and write_block
 * puts them back out in the same order. The apply methods then push the stored values into the
 * players of the world. Tables here are indexed by slot, which is the world's player number minus
 * one, because player 0 has no slot. A small header class carries two summary numbers that can be
 * read without loading the scenario.
 */
#include "Game/world/morak_scenario.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Game/world/morak_world.h"

#include <cmath>

namespace {

// Marks the borders between groups of values in the game block. write_block emits it three times
// and read_block consumes one integer at each of those places, so both must keep the same
// positions.
constexpr int32_t separator = -99;

// Assembles the value from little-endian bytes, so the result does not depend on the host's byte
// order. The buffer starts zeroed, so bytes that a failed read leaves untouched count as 0.
int32_t read_raw_i32(int fd) {
    uint8_t b[4] = {};
    VOK_Save_Stream::read_raw(fd, b, 4);
    return static_cast<int32_t>(plat_load_le32(b));
}

void write_raw_i32(int fd, int32_t v) {
    uint8_t b[4];
    plat_store_le32(b, static_cast<uint32_t>(v));
    VOK_Save_Stream::write_raw(fd, b, 4);
}

// Gives null both for a null world and for a world that is not a MORAK_World, since dynamic_cast
// yields null in either case. Callers test the result before use.
MORAK_Game_Services* game_of(VOK_Game_World* world) {
    auto* w = dynamic_cast<MORAK_World*>(world);
    return w ? &w->game_services() : nullptr;
}

// The age research each starting age runs (1 to 4).
int age_code(int32_t age) {
    switch (age) {
    case 1: return 60;
    case 2: return 61;
    case 3: return 63;
    case 4: return 39;
    // Covers the unset value -1 as well; apply_disabled_lists takes a negative code to mean that
    // no age is to be advanced.
    default: return -1;
    }
}

} // namespace

// ---- header ----

MORAK_Scenario_Info::MORAK_Scenario_Info(int32_t time_stamp, const MORAK_Scenario* scenario)
    : VOK_Scenario_Header(time_stamp, scenario ? scenario->get_instructions() : nullptr) {
    // Without a scenario there is nothing to scan, and the two summary fields keep their initial
    // values.
    if (!scenario) return;
    // The scan only reads: a copy keeps the scenario's own scan index.
    auto* s = const_cast<MORAK_Scenario*>(scenario);
    // has_custom_conditions moves scan_index while it searches, so the index is saved before the
    // call and put back after it. That is also why the const has to be cast away.
    const int32_t keep = s->scan_index;
    custom_conditions = s->has_custom_conditions();
    s->scan_index = keep;
    active_players = s->count_active_players();
}

MORAK_Scenario_Info::MORAK_Scenario_Info(int descriptor) : VOK_Scenario_Header(descriptor) {
    // The two game fields are read only if the declared size has room for their 8 bytes. A shorter
    // header is still accepted, and nothing past the engine's part is consumed.
    if (error || declared_size < VOK_Scenario_Header::get_size() + 8) return;
    custom_conditions = read_raw_i32(descriptor);
    active_players = read_raw_i32(descriptor);
    if (VOK_Save_Stream::read_error) error = 1;
}

// The 8 is the two 32-bit integers that write appends. Adding a field means changing this, write
// and the size test in the reading constructor together.
int32_t MORAK_Scenario_Info::get_size() const {
    return VOK_Scenario_Header::get_size() + 8;
}

void MORAK_Scenario_Info::write(int descriptor) const {
    VOK_Scenario_Header::write(descriptor);
    write_raw_i32(descriptor, custom_conditions);
    write_raw_i32(descriptor, active_players);
}

// ---- construction ----

MORAK_Scenario::MORAK_Scenario(VOK_Game_World* w) : VOK_Scenario(w) {
    // Slots start inactive, and only slot 0 gets value 1 in value_a. Civilizations run from 1 to 8
    // and then wrap: slot 7 gets 8, slot 8 would get 1 again.
    for (int i = 0; i < player_slots; ++i) {
        set_player_type(i, 4);
        set_player_value_a(i, i == 0 ? 1 : 0);
        set_player_civilization(i, i % 8 + 1);
        set_player_active(i, 0);
    }
    reset_game_settings();
}

// Brings the game block back to its defaults; the engine's own scenario fields, end_flag among
// them, are not touched. It runs from the constructor, from load and again from read_block, so it
// must stay safe to repeat. Note the defaults that are not zero: stance 3, and -1 for starting
// ages, disabled entries and the view position.
void MORAK_Scenario::reset_game_settings() {
    for (auto& r : start_records)
        for (int32_t& v : r)
            v = 0;
    scenario_flag = 1;
    for (int32_t& v : victory_values)
        v = 0;
    for (auto& row : conditions)
        for (MORAK_Custom_Condition& c : row)
            c = MORAK_Custom_Condition{};
    for (auto& row : diplomacy)
        for (int32_t& d : row)
            d = 3;
    for (int32_t& f : allied_victory)
        f = 0;
    all_conditions = 0;
    scan_index = 0;
    for (int32_t& o : options)
        o = 0;
    for (int32_t& a : starting_ages)
        a = -1;
    victory_mode = 0;
    victory_limits[0] = 900;
    victory_limits[1] = 9000;
    for (auto& list : disabled_counts)
        for (int32_t& c : list)
            c = 0;
    for (auto& list : disabled)
        for (auto& row : list)
            for (int32_t& v : row)
                v = -1;
    view_x = view_y = -1;
    stored_map_type = 0;
}

// Stored object indexes count from 1 so that 0 can mean no object: index 1 is the world's object
// 0. Null comes back for 0, for negatives and without a world.
VOK_Static_Object* MORAK_Scenario::get_object_by_index(int index) {
    if (index <= 0 || !world) return nullptr;
    return world->get_object(index - 1);
}

// ---- record ----

void MORAK_Scenario::save(VOK_Data_Out& out) {
    // Disabled research is pushed into the players' research state before the engine part is
    // saved, so that save runs with it already disabled. Player n reads row n - 1, and the bound
    // on n keeps that row inside the table.
    if (world)
        for (int n = 1; n < world->player_count() && n <= player_slots; ++n) {
            VOK_Player* p = world->get_player(n);
            VOK_Player_Research* r = p ? p->get_research_state() : nullptr;
            if (!r) continue;
            for (int k = 0; k < disabled_counts[0][n - 1]; ++k)
                r->disable(disabled[0][n - 1][k]);
        }
    VOK_Scenario::save(out);
}

void MORAK_Scenario::write(VOK_Data_Out& out) const {
    VOK_Scenario::write(out);
    write_block(out);
}

// The order of the values is the format: read_block reads them one by one with no tags, so a
// change here needs the same change there. Disabled lists go out at full width, including the
// unused -1 entries, which gives the block a fixed length.
void MORAK_Scenario::write_block(VOK_Data_Out& out) const {
    for (const auto& r : start_records)
        for (int32_t v : r)
            out.i32(v);
    out.i32(separator);
    out.i32(scenario_flag);
    for (int32_t v : victory_values)
        out.i32(v);
    out.i32(all_conditions);
    out.i32(victory_mode);
    out.i32(victory_limits[0]);
    out.i32(victory_limits[1]);
    for (const auto& row : diplomacy)
        for (int32_t d : row)
            out.i32(d);
    for (const auto& row : conditions)
        for (const MORAK_Custom_Condition& c : row) {
            // One condition is 15 values of four bytes, 60 bytes in all. The reserved ones are
            // carried through unchanged to keep that layout.
            out.i32(c.master_type);
            out.i32(c.all_flag);
            out.i32(c.player);
            out.i32(c.reserved_a);
            out.f32(c.x0);
            out.f32(c.y0);
            out.f32(c.x1);
            out.f32(c.y1);
            out.i32(c.kind);
            out.i32(c.amount);
            out.i32(c.value);
            out.i32(c.first_object);
            out.i32(c.second_object);
            out.i32(c.reserved_b);
            out.i32(c.reserved_c);
        }
    out.i32(separator);
    for (int32_t f : allied_victory)
        out.i32(f);
    for (int list = 0; list < 3; ++list) {
        for (int32_t c : disabled_counts[list])
            out.i32(c);
        for (const auto& row : disabled[list])
            for (int32_t v : row)
                out.i32(v);
    }
    for (int32_t o : options)
        out.i32(o);
    for (int32_t a : starting_ages)
        out.i32(a);
    out.i32(separator);
    out.i32(view_x);
    out.i32(view_y);
    // A running game's map type wins over the stored one; the stored value is written only when
    // the world is null or of another type.
    const MORAK_Game_Services* game = game_of(world);
    out.i32(game ? game->get_map_type() : stored_map_type);
}

bool MORAK_Scenario::load(VOK_Data_In& in) {
    // Resetting first means that a failure in the engine part leaves the game settings at defaults
    // instead of values from an earlier scenario. The engine part must load before the block, as
    // its version decides how the block is read.
    reset_game_settings();
    if (!VOK_Scenario::load(in)) return false;
    if (!read_block(in, version)) return false;
    // With keep_map_type set, the value from the record stays in stored_map_type and the game's
    // current map type is left alone.
    if (!keep_map_type)
        if (MORAK_Game_Services* game = game_of(world)) game->set_map_type(stored_map_type);
    return true;
}

// Reads one of three layouts chosen by version: short disabled lists below full_lists_version, no
// game block from there up to game_block_version, and full lists from game_block_version on. A
// false result can leave the fields partly filled.
bool MORAK_Scenario::read_block(VOK_Data_In& in, float record_version) {
    reset_game_settings();
    // This must come before the version comparisons. They are all false for a NaN, so such a
    // record would otherwise be read as one with full lists.
    if (!std::isfinite(record_version)) {
        in.fail("a scenario record version that is not a number");
        return false;
    }
    // Records of the engine alone carry no game block.
    if (record_version >= full_lists_version && record_version < game_block_version) {
        // With no block to read, the defaults from the reset stand and only the flag is taken over
        // from the engine part.
        scenario_flag = end_flag;
        return true;
    }
    for (auto& r : start_records)
        for (int32_t& v : r)
            v = in.i32();
    in.i32(); // separator
    scenario_flag = in.i32();
    for (int32_t& v : victory_values)
        v = in.i32();
    all_conditions = in.i32();
    victory_mode = in.i32();
    victory_limits[0] = in.i32();
    victory_limits[1] = in.i32();
    for (auto& row : diplomacy)
        for (int32_t& d : row)
            d = in.i32();
    for (auto& row : conditions)
        for (MORAK_Custom_Condition& c : row) {
            c.master_type = in.i32();
            c.all_flag = in.i32();
            c.player = in.i32();
            c.reserved_a = in.i32();
            c.x0 = in.f32();
            c.y0 = in.f32();
            c.x1 = in.f32();
            c.y1 = in.f32();
            c.kind = in.i32();
            c.amount = in.i32();
            c.value = in.i32();
            c.first_object = in.i32();
            c.second_object = in.i32();
            c.reserved_b = in.i32();
            c.reserved_c = in.i32();
        }
    in.i32(); // separator
    for (int32_t& f : allied_victory)
        f = in.i32();
    // The widths say how many entries per player the record holds, not how many the tables can
    // hold. In the short form, the entries past the width keep the -1 set by the reset.
    const bool short_lists = record_version < full_lists_version;
    const int widths[3] = {short_lists ? old_research_entries : list_size,
                           short_lists ? old_unit_entries : list_size,
                           short_lists ? old_building_entries : list_size};
    for (int list = 0; list < 3; ++list) {
        for (int32_t& c : disabled_counts[list])
            c = in.i32();
        // Each player's entries go to the start of its own row (the short form holds fewer).
        for (auto& row : disabled[list])
            for (int k = 0; k < widths[list]; ++k)
                row[k] = in.i32();
        // Counts serve as loop bounds when the lists are applied, so they are held between 0 and
        // the width just read. A count of -5 becomes 0, and one above the width becomes the width.
        for (int32_t& c : disabled_counts[list])
            c = c < 0 ? 0 : c > widths[list] ? widths[list] : c;
    }
    for (int32_t& o : options)
        o = in.i32();
    for (int32_t& a : starting_ages)
        a = in.i32();
    in.i32(); // separator
    view_x = in.i32();
    view_y = in.i32();
    stored_map_type = in.i32();
    // Failure is checked once after all reads, before the values are put into range.
    if (in.failed()) return false;
    // Modes run from 0 to 4; anything else falls back to 0, so a damaged value cannot turn on the
    // mode 4 conditions.
    if (victory_mode < 0 || victory_mode > 4) victory_mode = 0;
    all_conditions = all_conditions ? 1 : 0;
    return true;
}

// ---- accessors ----

void MORAK_Scenario::set_start_value(int player, int which, int32_t value) {
    if (in_range(player) && which >= 0 && which < 6) start_records[player][which] = value;
}

int32_t MORAK_Scenario::get_start_value(int player, int which) const {
    return in_range(player) && which >= 0 && which < 6 ? start_records[player][which] : 0;
}

// Only stances 0, 1 and 3 are stored; another value, such as 2, is ignored and the old stance
// stays. The entry is one-way: setting player against other does not set the reverse.
void MORAK_Scenario::set_diplomacy(int player, int other, int32_t stance) {
    if (in_range(player) && in_range(other) && (stance == 0 || stance == 1 || stance == 3))
        diplomacy[player][other] = stance;
}

int32_t MORAK_Scenario::get_diplomacy(int player, int other) const {
    return in_range(player) && in_range(other) ? diplomacy[player][other] : -1;
}

void MORAK_Scenario::set_allied_victory(int player, int32_t flag) {
    if (in_range(player)) allied_victory[player] = flag;
}

int32_t MORAK_Scenario::get_allied_victory(int player) const {
    return in_range(player) ? allied_victory[player] : 0;
}

// Any mode except 4 also raises the engine's end_flag; mode 4 leaves that flag as it was.
void MORAK_Scenario::set_victory_mode(int32_t mode) {
    victory_mode = mode;
    if (mode != 4) end_flag = 1;
}

void MORAK_Scenario::set_victory_limit(int which, int32_t value) {
    if (which >= 0 && which < 2) victory_limits[which] = value;
}

int32_t MORAK_Scenario::get_victory_limit(int which) const {
    return which >= 0 && which < 2 ? victory_limits[which] : 0;
}

void MORAK_Scenario::set_victory_value(int which, int32_t value) {
    if (which >= 0 && which < 5) victory_values[which] = value;
}

int32_t MORAK_Scenario::get_victory_value(int which) const {
    return which >= 0 && which < 5 ? victory_values[which] : 0;
}

// Keeps the game's flag and the engine's end_flag equal, which matters because read_block takes
// scenario_flag from end_flag when a record has no game block.
void MORAK_Scenario::set_scenario_flag(int32_t flag) {
    scenario_flag = flag;
    end_flag = flag;
}

void MORAK_Scenario::set_option(int which, int32_t value) {
    if (which >= 0 && which < 3) options[which] = value;
}

int32_t MORAK_Scenario::get_option(int which) const {
    return which >= 0 && which < 3 ? options[which] : 0;
}

void MORAK_Scenario::set_starting_age(int player, int32_t age) {
    if (in_range(player)) starting_ages[player] = age;
}

int32_t MORAK_Scenario::get_starting_age(int player) const {
    return in_range(player) ? starting_ages[player] : -1;
}

// Appends to the player's list and returns 1, or 0 for a bad list, a bad player or a full list.
// List 0 holds research; lists 1 and 2 hold master types. Duplicates are not filtered out.
int MORAK_Scenario::add_disabled(int list, int player, int32_t value) {
    if (list < 0 || list > 2 || !in_range(player)) return 0;
    int32_t& count = disabled_counts[list][player];
    if (count >= list_size) return 0;
    disabled[list][player][count++] = value;
    return 1;
}

void MORAK_Scenario::clear_disabled(int list, int player) {
    if (list < 0 || list > 2 || !in_range(player)) return;
    for (int32_t& v : disabled[list][player])
        v = -1;
    disabled_counts[list][player] = 0;
}

// Only entries below the count are visible, so -1 is returned past the end of the list as well as
// for bad arguments.
int32_t MORAK_Scenario::get_disabled(int list, int player, int n) const {
    if (list < 0 || list > 2 || !in_range(player) || n < 0 || n >= disabled_counts[list][player]) return -1;
    return disabled[list][player][n];
}

int32_t MORAK_Scenario::get_disabled_count(int list, int player) const {
    return list >= 0 && list <= 2 && in_range(player) ? disabled_counts[list][player] : 0;
}

// The pointer leads into the scenario's own table, so edits through it take effect at once.
// Setting a kind other than 0 is what makes an entry count as a condition.
MORAK_Custom_Condition* MORAK_Scenario::custom_condition(int player, int n) {
    return in_range(player) && n >= 0 && n < conditions_per_player ? &conditions[player][n] : nullptr;
}

// Here the two flags are set separately, unlike in set_scenario_flag: scenario_flag drops to 0
// while end_flag takes the argument. Victory mode, limits and custom conditions stay as they are.
void MORAK_Scenario::clear_victory_settings(int32_t conquest) {
    scenario_flag = 0;
    end_flag = static_cast<int>(conquest);
    for (int32_t& v : victory_values)
        v = 0;
}

// Stops at the first active player with a condition whose kind is not 0, leaving scan_index on
// that slot. If none is found, scan_index rests on the last active slot. Conditions of inactive
// players do not count.
int MORAK_Scenario::has_custom_conditions() {
    for (int i = 0; i < player_slots; ++i) {
        if (!get_player_active(i)) continue;
        scan_index = i;
        for (const MORAK_Custom_Condition& c : conditions[i])
            if (c.kind != 0) return 1;
    }
    return 0;
}

// ---- applying ----

void MORAK_Scenario::apply_disabled_lists(VOK_Player* p) {
    if (!p || p->number <= 0 || p->number > player_slots) return;
    const int s = p->number - 1;
    VOK_Player_Research* research = p->get_research_state();
    if (research)
        for (int k = 0; k < disabled_counts[0][s]; ++k)
            research->disable(disabled[0][s][k]);
    bool main_building = false;
    for (int list = 1; list <= 2; ++list)
        for (int k = 0; k < disabled_counts[list][s]; ++k) {
            const int32_t index = disabled[list][s][k];
            // The index comes from the record, so it is limited to 0 to 32767 before the lookup;
            // -1 and unknown types are skipped.
            VOK_Master_Static_Object* t = index >= 0 && index < 32768 ? p->get_master_type(index) : nullptr;
            if (!t) continue;
            t->enabled = 0;
            t->disable_lock = 1;
            // Index 109 counts only in list 2; the same number in list 1 has no such effect. The
            // attribute is set once after the loops, even if the entry is repeated.
            if (list == 2 && index == 109) main_building = true;
        }
    if (main_building) p->set_attribute(48, 1.0f);
    // Availability is worked out again only after research and types have been disabled, so that
    // it sees the final state.
    if (research) research->update_availability();
    const int code = age_code(starting_ages[s]);
    // The age advance comes last, after the disabled lists are in force, and is left out in the
    // editor. For example, starting age 3 gives code 63, while -1 gives no advance.
    if (code >= 0 && world && !world->get_services().in_editor())
        if (auto* w = dynamic_cast<MORAK_World*>(world)) w->advance_age(p, code);
}

void MORAK_Scenario::apply_start_settings() {
    if (!world) return;
    for (int n = 1; n < world->player_count(); ++n) {
        VOK_Player* p = world->get_player(n);
        if (!p) continue;
        const int i = n - 1;
        const bool ok = in_range(i);
        // The order of the start values differs from the attribute numbers: value 0 goes to
        // attribute 3, value 2 to attribute 0, value 3 to attribute 2 and value 5 to attribute 9.
        // Players beyond the slots get 0 in these attributes.
        p->set_attribute(0, ok ? static_cast<float>(start_records[i][2]) : 0.0f);
        p->set_attribute(2, ok ? static_cast<float>(start_records[i][3]) : 0.0f);
        p->set_attribute(3, ok ? static_cast<float>(start_records[i][0]) : 0.0f);
        p->set_attribute(1, ok ? static_cast<float>(start_records[i][1]) : 0.0f);
        p->set_attribute(9, ok ? static_cast<float>(start_records[i][5]) : 0.0f);
        for (int m = 1; m < world->player_count() && ok; ++m) {
            if (m == n || !in_range(m - 1)) continue;
            const int32_t d = diplomacy[i][m - 1];
            // Stances are checked again here because read_block stores them as they come, without
            // the filter of set_diplomacy.
            if (d == 0 || d == 1 || d == 3) p->set_diplomacy_stance(m, d);
        }
        if (ok) p->set_allied_victory(static_cast<uint8_t>(allied_victory[i] != 0));
    }
}

void MORAK_Scenario::apply_victory_settings(int with_start_settings) {
    if (!world) return;
    if (with_start_settings) apply_start_settings();
    for (int n = 1; n < world->player_count(); ++n) {
        VOK_Player* p = world->get_player(n);
        if (!p || !p->victory) continue;
        // Old conditions go first, so calling this again does not pile up a second set.
        p->victory->clear_conditions();
        if (victory_mode == 4) {
            const bool one = all_conditions != 0;
            // With all_conditions set, the five general conditions share group 8; otherwise they
            // get groups 8 to 12, one each. A value of 0 adds no condition.
            auto group = [one](int g) { return static_cast<uint8_t>(one ? 8 : g); };
            if (victory_values[3]) p->victory->add_explore(group(8), victory_values[3], 1);
            if (victory_values[0]) p->victory->add_attribute_condition(group(9), 14, victory_values[0], 1);
            if (victory_values[1]) p->victory->add_attribute_condition(group(10), 7, victory_values[1], 1);
            if (victory_values[2]) p->victory->add_attribute_condition(group(11), 13, victory_values[2], 0);
            if (victory_values[4]) p->victory->add_attribute_condition(group(12), 3, victory_values[4], 1);
        }
        if (!in_range(n - 1)) continue;
        for (const MORAK_Custom_Condition& c : conditions[n - 1]) {
            // Areas from the file must be numbers; a condition with one that is not is skipped.
            if (!std::isfinite(c.x0) || !std::isfinite(c.y0) || !std::isfinite(c.x1) || !std::isfinite(c.y1))
                continue;
            VOK_Static_Object* first = get_object_by_index(c.first_object);
            VOK_Static_Object* second = get_object_by_index(c.second_object);
            VOK_Player* target = c.player > 0 ? world->get_player(c.player) : nullptr;
            switch (c.kind) {
            case 1:
                // The order of the tests decides the meaning. A type with all_flag ignores the
                // target; a type with a target uses the amount; a target alone means defeating
                // that player; the single object is used only when there is no target.
                if (c.master_type && c.all_flag)
                    p->victory->add_destroy_all(1, c.master_type, nullptr);
                else if (target && c.master_type)
                    p->victory->add_destroy_count(1, c.master_type, c.amount, target);
                else if (target)
                    p->victory->add_defeat_player(1, target);
                else if (first)
                    p->victory->add_destroy(1, first);
                break;
            case 2:
                // x1 tells whether an area was given: at 0 or below, the condition is added
                // without one.
                if (c.x1 > 0.0f)
                    p->victory->add_create_in_area(1, c.master_type, c.amount, c.x0, c.y0, c.x1, c.y1, 0);
                else
                    p->victory->add_create(1, c.master_type, c.amount, 0);
                break;
            case 3:
                // A second object takes precedence over the area, whose coordinates are then
                // ignored.
                if (second)
                    p->victory->add_bring_to_object(1, first, second);
                else
                    p->victory->add_bring_to_area(1, first, c.x0, c.y0, c.x1, c.y1);
                break;
            case 4: {
                // The value is a position in this table, not an attribute number: value 0 gives
                // attribute 3, value 4 gives attribute 11. Value 6 lies past the table and adds an
                // explore condition instead.
                static const int attribute_of_value[6] = {3, 1, 2, 0, 11, 6};
                if (c.value >= 0 && c.value < 6)
                    p->victory->add_attribute_condition(1, attribute_of_value[c.value], c.amount, 0);
                else if (c.value == 6)
                    p->victory->add_explore(1, c.amount, 1);
                break;
            }
            case 5:
                if (first) p->victory->add_capture(1, first, 1);
                break;
            case 6:
                // Unlike kind 4, the value is passed on directly as the attribute number.
                p->victory->add_attribute_condition(1, c.value, c.amount, 0);
                break;
            case 7:
                // Research conditions go through the game's own world class, so a world of another
                // type adds nothing.
                if (auto* w = dynamic_cast<MORAK_World*>(world)) w->add_research_condition(p, 1, c.value);
                break;
            default: break; // kinds the game does not know are skipped
            }
        }
    }
}
