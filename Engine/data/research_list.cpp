/*
 * Loads and saves a table of researches and keeps, for one player, a state per research that
 * normally moves from not available through available and in progress to done. States are indexed
 * by the same id as the table, so both must have the same count. start() charges the price,
 * add_progress() accumulates time, and complete() applies the effect and then has
 * update_availability() open what depends on it. That pass can complete researches itself, so the
 * two call each other; updating_ and rerun_ turn the recursion into a loop. Prices and times are
 * table values adjusted per player.
 */
#include "Engine/data/research_list.h"

#include "Engine/data/data_io.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/owned_string.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>
#include <cstring>

namespace {
// Bytes of one saved record without its names: 12 for the prerequisites, 15 for three cost slots
// of 5, 20 for ten 16-bit fields, 1 for the button slot and 12 for three 32-bit ids. It has to
// change together with save() and the loading constructor.
constexpr size_t record_fixed_size = 60;
// One saved player state: 4 bytes of progress, 2 of state, 6 of cost adjustments and 2 of time
// adjustment.
constexpr size_t state_size = 14;
constexpr uint8_t marker = 11;
constexpr size_t max_text_name = 256;

// Reads 0 both for a missing player and for an attribute the player cannot supply, so callers can
// treat 0 as "no modifier".
float attribute(const VOK_Player* p, int index) {
    float v = 0.0f;
    return p && p->get_attribute(index, &v) ? v : 0.0f;
}

// The stored length counts a terminating zero byte: "abc" is length 4. Length 0 means the name is
// absent, while length 1 is a name that is present but empty, which is why presence is reported
// apart from the text.
bool read_name(VOK_Data_In& in, std::string& out, bool* present) {
    const int16_t length = in.i16();
    if (length < 0 || !in.can_hold(length, 1)) {
        in.fail("research name length beyond the file");
        return false;
    }
    if (present) *present = length > 0;
    out.assign(static_cast<size_t>(length), '\0');
    if (length) in.read(out.data(), out.size());
    // Drops the terminator and whatever follows the first zero byte, so size() matches the visible
    // text.
    out.resize(strnlen(out.c_str(), out.size()));
    return true;
}

void write_name(VOK_Data_Out& out, const std::string& name, bool present) {
    if (!present) {
        out.i16(0);
        return;
    }
    // The length field is a signed 16-bit value and includes the terminator, so 32766 characters
    // plus one gives the largest value it can hold, 32767. Longer names are cut.
    const size_t n = name.size() < 32766 ? name.size() : 32766;
    out.i16(static_cast<int16_t>(n + 1));
    out.write(name.data(), n);
    out.u8(0);
}

} // namespace

// ----- the list

VOK_Research_List::VOK_Research_List(VOK_Data_In& in, VOK_Game_World* world_) : world(world_) {
    in.u8(); // marker
    const int16_t count = in.i16();
    if (count > 0) {
        // Checked before the resize, so that a corrupt count cannot cause a large allocation. The
        // extra 4 bytes are the two name lengths, which are there even when both names are absent.
        if (!in.can_hold(count, record_fixed_size + 4)) {
            in.fail("research count beyond the file");
            return;
        }
        records.resize(count);
        for (VOK_Research& r : records) {
            for (int16_t& p : r.prerequisites)
                p = in.i16();
            for (int s = 0; s < 3; ++s) {
                r.cost_types[s] = in.i16();
                r.cost_amounts[s] = in.i16();
                r.cost_used[s] = in.u8();
            }
            r.required_count = in.i16();
            r.civilization = in.i16();
            r.kept_under_all_techs = in.i16();
            r.location = in.i16();
            r.name_string_id = in.i16();
            r.button_string_id = in.i16();
            r.research_time = in.i16();
            r.effect = in.i16();
            r.interface_flags = in.i16();
            r.icon = in.i16();
            r.button_slot = in.u8();
            r.help_string_id = in.i32();
            r.help_page_id = in.i32();
            r.hotkey_id = in.i32();
            if (!read_name(in, r.name, &r.has_name) || !read_name(in, r.second_name, &r.has_second_name) ||
                in.failed()) {
                // A failure in any record empties the whole table, so no partly read list remains
                // in use.
                records.clear();
                return;
            }
        }
    }
    in.u8(); // closing marker
}

// Builds the table from text, where entries may come in any order and leave ids unused. The field
// order here differs from the binary layout: location, prerequisites and costs follow the button
// slot.
VOK_Research_List::VOK_Research_List(VOK_Text_In& in) {
    const int32_t size = in.i32("research table size");
    const int32_t entries = in.i32("research count");
    if (in.failed()) return;
    // The upper limit comes from save(), which writes the record count as a signed 16-bit value.
    if (size < 0 || size > 32767 || entries < 0 || entries > size) {
        in.fail("research table size or count out of range");
        return;
    }
    // A gap keeps no name and can never be reached: at start it would otherwise complete at once
    // (no prerequisites, time 0) with its history event and bonuses.
    VOK_Research gap;
    gap.has_name = false;
    gap.required_count = 1;
    records.assign(static_cast<size_t>(size), gap);
    // Text that ends early is accepted: ids without an entry remain gaps. If an id appears twice,
    // the later entry replaces the earlier one.
    for (int32_t i = 0; i < entries && !in.at_end(); ++i) {
        const int32_t id = in.i32("research id");
        char name[max_text_name], second[max_text_name];
        in.word(name, sizeof name, "research name");
        in.word(second, sizeof second, "research second name");
        VOK_Research r;
        r.required_count = in.i16();
        r.civilization = in.i16();
        r.kept_under_all_techs = in.i16();
        r.research_time = in.i16();
        r.effect = in.i16();
        r.interface_flags = in.i16();
        r.icon = in.i16();
        r.button_slot = in.byte();
        r.location = in.i16();
        for (int16_t& p : r.prerequisites)
            p = in.i16();
        for (int s = 0; s < 3; ++s) {
            r.cost_types[s] = in.i16();
            r.cost_amounts[s] = in.i16();
            r.cost_used[s] = in.byte();
        }
        r.name_string_id = in.i16();
        r.button_string_id = in.i16();
        r.help_string_id = in.i32();
        r.help_page_id = in.i32();
        r.hotkey_id = in.i32();
        // Tested before the id is used, since after a failed read the values of this entry mean
        // nothing.
        if (in.failed()) return;
        if (id < 0 || id >= size) {
            in.fail("research id " + std::to_string(id) + " outside the table");
            return;
        }
        replace_underscores(name);
        r.name = name;
        // The word "None" marks a missing second name. The test runs on the raw word, before
        // underscores are replaced.
        r.has_second_name = std::strcmp(second, "None") != 0;
        if (r.has_second_name) {
            replace_underscores(second);
            r.second_name = second;
        }
        records[id] = std::move(r);
    }
}

// Writes the fields in exactly the order the binary constructor reads them; there are no tags or
// lengths between fields, so moving one on a single side shifts everything after it.
void VOK_Research_List::save(VOK_Data_Out& out) const {
    out.u8(marker);
    out.i16(get_count());
    for (const VOK_Research& r : records) {
        for (int16_t p : r.prerequisites)
            out.i16(p);
        for (int s = 0; s < 3; ++s) {
            out.i16(r.cost_types[s]);
            out.i16(r.cost_amounts[s]);
            out.u8(r.cost_used[s]);
        }
        out.i16(r.required_count);
        out.i16(r.civilization);
        out.i16(r.kept_under_all_techs);
        out.i16(r.location);
        out.i16(r.name_string_id);
        out.i16(r.button_string_id);
        out.i16(r.research_time);
        out.i16(r.effect);
        out.i16(r.interface_flags);
        out.i16(r.icon);
        out.u8(r.button_slot);
        out.i32(r.help_string_id);
        out.i32(r.help_page_id);
        out.i32(r.hotkey_id);
        write_name(out, r.name, r.has_name);
        write_name(out, r.second_name, r.has_second_name);
    }
    out.u8(marker);
}

// Returns 1 for an existing research even when it has no effect or there is no world to apply it
// in; 0 means only that the id is unknown.
int VOK_Research_List::apply_effect(int id, VOK_Player* player) const {
    const VOK_Research* r = get(id);
    if (!r) return 0;
    if (r->effect >= 0 && world && world->effects) world->effects->apply(r->effect, player);
    return 1;
}

// Gives the table's own prices, without the adjustments and multipliers of a player. All three
// slots are always written, and a slot in use whose amount is not positive gets type -1 so that it
// reads as free.
void VOK_Research_List::get_costs(int id, VOK_Research_Cost out[3]) const {
    const VOK_Research* r = get(id);
    for (int s = 0; s < 3; ++s) {
        out[s] = {};
        if (!r || !r->cost_used[s]) continue;
        out[s].amount = r->cost_amounts[s];
        out[s].type = r->cost_amounts[s] > 0 ? r->cost_types[s] : int16_t(-1);
    }
}

const char* VOK_Research_List::get_name(int id) const {
    const VOK_Research* r = get(id);
    return r ? r->name.c_str() : "";
}

// Has two different "nothing" results: an empty string for an unknown id and a null pointer for a
// research without a second name. Callers must test for null before using the text.
const char* VOK_Research_List::get_second_name(int id) const {
    const VOK_Research* r = get(id);
    if (!r) return "";
    return r->has_second_name ? r->second_name.c_str() : nullptr;
}

// This and the getters below return -1 for an unknown id.
int VOK_Research_List::get_name_string_id(int id) const {
    return get(id) ? get(id)->name_string_id : -1;
}
int VOK_Research_List::get_help_string_id(int id) const {
    return get(id) ? get(id)->help_string_id : -1;
}
int VOK_Research_List::get_help_page_id(int id) const {
    return get(id) ? get(id)->help_page_id : -1;
}
int VOK_Research_List::get_hotkey_id(int id) const {
    return get(id) ? get(id)->hotkey_id : -1;
}
int VOK_Research_List::get_icon(int id) const {
    return get(id) ? get(id)->icon : -1;
}

// ----- the player's state

VOK_Player_Research::VOK_Player_Research(const VOK_Research_List* list, VOK_Player* player_, bool compute)
    : research_list(list), player(player_) {
    states.resize(list ? list->get_count() : 0);
    if (compute) update_availability();
}

VOK_Player_Research::VOK_Player_Research(VOK_Data_In& in, const VOK_Research_List* list, VOK_Player* player_,
                                         bool reapply)
    : research_list(list), player(player_) {
    in.u8(); // marker
    const int16_t count = in.i16();
    const int16_t expected = list ? list->get_count() : 0;
    // The counts must agree because states are matched to researches by index alone. A zero or
    // negative count is accepted when the list is empty too.
    if (count != expected && !(count <= 0 && expected == 0)) {
        in.fail("research state count differs from the research list");
        return;
    }
    if (count > 0 && !in.can_hold(count, state_size)) {
        in.fail("research state count beyond the file");
        return;
    }
    states.resize(expected);
    for (VOK_Research_State& s : states) {
        s.progress = in.f32();
        s.state = in.i16();
        for (int16_t& a : s.cost_adjustments)
            a = in.i16();
        s.time_adjustment = in.i16();
        if (s.state < -1 || s.state > 3) {
            in.fail("research state outside -1..3");
            // States already read are thrown away as well, so the player is left with a full set
            // of initial states and not a mixture.
            states.assign(expected, VOK_Research_State{});
            return;
        }
    }
    in.u8(); // closing marker
    if (in.failed() || !reapply) return;
    // Replays the completion of finished researches, for a player whose effects are not yet in
    // place. complete() refuses a research that is already done, so the state is first set back to
    // available. The replay includes the counters, history events and bonuses, not just the
    // effect.
    for (int id = 0; id < get_count(); ++id)
        if (states[id].state == done) {
            states[id].state = available;
            complete(id);
        }
    update_availability();
}

void VOK_Player_Research::save(VOK_Data_Out& out) const {
    out.u8(marker);
    out.i16(get_count());
    for (const VOK_Research_State& s : states) {
        out.f32(s.progress);
        out.i16(s.state);
        for (int16_t a : s.cost_adjustments)
            out.i16(a);
        out.i16(s.time_adjustment);
    }
    out.u8(marker);
}

// Re-evaluates the researches that are not available or available; done and disabled ones are
// passed over, so a disabled research stays so until enable() is called. It also counts what is
// still open to the player, to detect that nothing is left.
int VOK_Player_Research::update_availability() {
    // A research that completes here runs the whole completion, which asks for this pass again; the
    // request is folded into a further pass so that chains of zero-time researches end.
    if (updating_) {
        rerun_ = true;
        return 1;
    }
    updating_ = true;
    const int civilization = player ? player->civilization_index : 0;
    const VOK_Game_World* w = player && player->world ? player->world
                              : research_list         ? research_list->world
                                                      : nullptr;
    const bool all_techs = w && w->get_services().all_techs() != 0;
    const bool no_62 =
        w && (w->get_services().terminate_the_commander() != 0 || w->get_services().death_match() != 0);
    int counted = 0;
    do {
        rerun_ = false;
        // Restarted for each pass, so that the final value describes the table after the last
        // completion.
        counted = 0;
        for (int id = 0; id < get_count(); ++id) {
            VOK_Research_State& s = states[id];
            const VOK_Research* r = research_list->get(id);
            if (!r) continue;
            if (s.state == in_progress) {
                ++counted;
                continue;
            }
            if (s.state != not_available && s.state != available) continue;
            // A civilization of 0 or below means the research is open to everyone. Under all
            // techs, even the player's own civilization's research is disabled unless it is
            // flagged as kept.
            if (r->civilization > 0 &&
                (r->civilization != civilization || (all_techs && r->kept_under_all_techs == 0))) {
                s.state = disabled;
                continue;
            }
            if (id == 62 && no_62) {
                s.state = disabled;
                continue;
            }
            // The requirement is a number, not the full list: with four prerequisites and a
            // required count of 2, any two that are done will do. Negative entries are empty
            // slots.
            int done_count = 0;
            for (int16_t p : r->prerequisites)
                if (p >= 0 && p < get_count() && states[p].state == done) ++done_count;
            if (done_count < r->required_count) {
                ++counted;
                // An available research falls back when a prerequisite is no longer done, for
                // example after reset_research().
                if (s.state == available) s.state = not_available;
            } else if (static_cast<float>(r->research_time + s.time_adjustment) <= s.progress) {
                complete(id); // not counted
            } else {
                ++counted;
                if (s.state == not_available) s.state = available;
            }
        }
    } while (rerun_);
    updating_ = false;
    // Attribute 39 is raised to 1 once no research is waiting, available or in progress. The test
    // against 1 avoids setting it again on later calls.
    if (counted == 0 && player && attribute(player, 39) < 1.0f) player->set_attribute(39, 1.0f);
    return 1;
}

// A result of 0 means "do not scale", not "free": get_costs() multiplies only when the value is
// above 0. Ids 0 to 3 therefore keep their plain price whatever attribute 85 says.
float VOK_Player_Research::cost_multiplier(int id) const {
    if (id >= 0 && id <= 3) return 0.0f;
    float m = attribute(player, 85);
    // The price of research 62 follows attribute 37 of the other players whose game status is 0,
    // leaving out those allied in both directions. Values of 20 and 35.5 sum to 55.5 and truncate
    // to 55; with attribute 85 at 0 the multiplier is 55, and a positive attribute 197 halves it
    // to 27.5.
    if (id == 62 && player) {
        double sum = 0.0;
        if (VOK_Game_World* w = player->world)
            for (int n = 1; n < w->get_player_count(); ++n) {
                const VOK_Player* other = w->get_player(n);
                if (!other || other == player || other->game_status != 0) continue;
                if (player->is_ally(other->number) && other->is_ally(player->number)) continue;
                sum += attribute(other, 37);
            }
        double n = std::trunc(sum);
        // Keeps the factor between 1 and 150, so having no such opponents leaves the price
        // unchanged instead of switching the scaling off.
        n = n < 1.0 ? 1.0 : (n > 150.0 ? 150.0 : n);
        m = static_cast<float>(n * (m > 0.0f ? m : 1.0f));
        if (attribute(player, 197) > 0.0f) m *= 0.5f;
    }
    return m;
}

// Gives the price this player pays now: the table amount plus the adjustment, then the multiplier.
// A price of 100 with an adjustment of -20 and a multiplier of 0.5 costs 40. An amount below 1
// gets type -1, which can_afford() and start() take as nothing to pay.
void VOK_Player_Research::get_costs(int id, VOK_Research_Cost out[3]) const {
    for (int s = 0; s < 3; ++s)
        out[s] = {};
    if (!valid(id)) return;
    const VOK_Research& r = *research_list->get(id);
    const float m = cost_multiplier(id);
    for (int s = 0; s < 3; ++s) {
        if (!r.cost_used[s]) continue;
        int amount = r.cost_amounts[s] + states[id].cost_adjustments[s];
        // The single-precision product: 100 x 0.9f is 90 (the double product is 89.99...).
        if (r.cost_types[s] >= 0 && m > 0.0f) amount = vok_trunc16(static_cast<float>(amount) * m);
        out[s].type = amount < 1 ? int16_t(-1) : r.cost_types[s];
        out[s].amount = vok_trunc16(static_cast<double>(amount));
    }
}

// Holds only for a research in the available state. Each slot is compared with the full stock on
// its own, so two slots of the same resource are not added together. failing receives the first
// resource that falls short, or -1 when the state is the reason.
int VOK_Player_Research::can_afford(int id, int* failing, bool subtract_reserved,
                                    bool subtract_escrow) const {
    if (failing) *failing = -1;
    if (!valid(id) || states[id].state != available) return 0;
    VOK_Research_Cost costs[3];
    get_costs(id, costs);
    for (const VOK_Research_Cost& c : costs) {
        if (c.type < 0) continue; // unused, or an amount below 1: nothing is charged
        float stock = attribute(player, c.type);
        // Reserved and escrowed amounts are looked up just for resource types up to 3; other
        // attributes are compared as they are.
        if (c.type <= 3) {
            if (subtract_reserved) stock -= player->get_reserved_amount(c.type);
            if (subtract_escrow) stock -= player->get_escrow_amount(c.type);
        }
        if (stock < static_cast<float>(c.amount)) {
            if (failing) *failing = c.type;
            return 0;
        }
    }
    return 1;
}

// With mode set, amount is the adjustment itself; otherwise it is the wanted price and the
// difference from the table is stored. Asking for 80 where the table has 100 stores -20. The
// earlier adjustment is replaced, not added to, and only the first slot using the resource
// changes.
void VOK_Player_Research::set_cost(int id, int resource_type, int amount, int mode) {
    if (!valid(id)) return;
    const VOK_Research& r = *research_list->get(id);
    for (int s = 0; s < 3; ++s)
        if (r.cost_used[s] && r.cost_types[s] == resource_type) {
            states[id].cost_adjustments[s] =
                vok_trunc16(static_cast<double>(mode ? amount : amount - r.cost_amounts[s]));
            return;
        }
}

// Works like set_cost(): an adjustment when mode is set, otherwise a target time stored as its
// difference from the table's time.
void VOK_Player_Research::set_time(int id, int amount, int mode) {
    if (!valid(id)) return;
    const VOK_Research& r = *research_list->get(id);
    states[id].time_adjustment = vok_trunc16(static_cast<double>(mode ? amount : amount - r.research_time));
}

// Charges the price and marks the research in progress. With pay false it changes nothing and
// serves as a test of whether a start would succeed. A negative location type skips the location
// check, as does a research with no location of its own.
int VOK_Player_Research::start(int id, bool pay, int* failing, int location_type) {
    if (failing) *failing = -1;
    if (!valid(id)) return 0;
    const VOK_Research& r = *research_list->get(id);
    if (location_type >= 0 && r.location >= 0 && location_type != r.location) return 0;
    if (!can_afford(id, nullptr, false, false)) return 0;
    if (pay) {
        VOK_Research_Cost costs[3];
        get_costs(id, costs);
        for (const VOK_Research_Cost& c : costs) {
            if (c.type < 0) continue;
            const float stock = attribute(player, c.type);
            if (stock >= c.amount) {
                player->set_attribute(c.type, stock - c.amount);
            } else {
                // A second slot of the same resource: the rest comes out of attribute 3.
                player->add_attribute(3, -(c.amount - stock), 0);
                player->set_attribute(c.type, 0.0f);
            }
        }
        states[id].state = in_progress;
    }
    return 1;
}

// Returns the research to available and drops its progress, so a later start begins from zero. The
// refund is worked out from the adjustments and attribute 85 as they are now; the sum paid at the
// start is not recorded.
int VOK_Player_Research::cancel(int id, bool refund) {
    if (!valid(id) || states[id].state != in_progress) return 0;
    if (refund) {
        const VOK_Research& r = *research_list->get(id);
        const float m = id <= 3 ? 0.0f : attribute(player, 85);
        for (int s = 0; s < 3; ++s) {
            if (!r.cost_used[s] || r.cost_types[s] < 0) continue;
            int amount = r.cost_amounts[s] + states[id].cost_adjustments[s];
            if (m > 0.0f) amount = vok_trunc16(static_cast<float>(amount) * m);
            if (amount >= 1) player->add_attribute(r.cost_types[s], static_cast<float>(amount), 0);
        }
    }
    states[id].state = available;
    states[id].progress = 0.0f;
    return 1;
}

// Returns 1 while the research is still running. A result of 0 covers both completion in this call
// and a research that was not in progress, so callers needing the difference must look at the
// state.
int VOK_Player_Research::add_progress(int id, float amount) {
    if (!valid(id) || states[id].state != in_progress) return 0;
    VOK_Research_State& s = states[id];
    s.progress += amount;
    float duration = research_list->get(id)->research_time;
    const float factor = attribute(player, 86);
    // The factor scales the table time alone, not the adjustment: a time of 40, a factor of 0.5
    // and an adjustment of 5 finish at 25. A factor of 0 leaves the time unscaled.
    if (factor > 0.0f) duration *= factor;
    if (static_cast<float>(s.time_adjustment) + duration > s.progress) return 1;
    complete(id);
    return 0;
}

// Finishes a research from any state between not available and in progress, without looking at
// prerequisites or cost; those checks belong to the callers.
int VOK_Player_Research::complete(int id) {
    if (!valid(id)) return 0;
    VOK_Research_State& s = states[id];
    if (s.state < not_available || s.state > in_progress) return 0;
    // Set before the effect and the availability pass, so that a nested call for the same id is
    // turned away and dependents already see this prerequisite as met.
    s.state = done;
    research_list->apply_effect(id, player);
    update_availability();
    if (!player) return 1;
    const VOK_Research& r = *research_list->get(id);
    // Researches without a location or a button do not count towards attributes 21 and 99, which
    // gather the number completed and their total price.
    if (r.location >= 0 && r.button_slot > 0) {
        VOK_Research_Cost costs[3];
        get_costs(id, costs);
        player->add_attribute(21, 1.0f, 0);
        player->add_attribute(99, static_cast<float>(costs[0].amount + costs[1].amount + costs[2].amount), 0);
    }
    if (id >= 1 && id <= 3) player->add_history_event(id - 1, 0.0f, 0.0f, 0);
    // The hardest level's bonus belongs to a game the application set up, never to a headless one.
    if (id <= 3 && player->is_computer_player() && player->world && player->world->services &&
        player->world->services->difficulty() == 0) {
        static const int bonus[2][4] = {{91, 92, 94, 93}, {0, 1, 3, 2}};
        // Id 0 adds 500 to each of attributes 91 to 94, while ids 1 to 3 add 500 to each of
        // attributes 0 to 3.
        for (int a : bonus[id == 0 ? 0 : 1])
            player->add_attribute(a, 500.0f, 0);
    }
    return 1;
}

// Completes the listed prerequisites first, depth first, and then the research itself. It follows
// every unfinished prerequisite, even when the required count asks for fewer. Marks in visiting
// are never cleared, so a prerequisite shared by several branches is handled once.
int VOK_Player_Research::complete_with_prerequisites(int id, std::vector<uint8_t>& visiting) {
    if (!valid(id) || visiting[id]) return 0; // a prerequisite cycle ends here
    visiting[id] = 1;
    for (int16_t p : research_list->get(id)->prerequisites)
        if (valid(p) && states[p].state >= not_available && states[p].state <= in_progress)
            complete_with_prerequisites(p, visiting);
    // May return 0 although the research is done: completing the last prerequisite can already
    // have finished it through update_availability().
    return complete(id);
}

int VOK_Player_Research::complete_with_prerequisites(int id) {
    std::vector<uint8_t> visiting(states.size());
    return complete_with_prerequisites(id, visiting);
}

// Completes the research and those that directly name it as a prerequisite, bringing in their
// other prerequisites as needed. Research 62 is left out as a dependent.
int VOK_Player_Research::complete_with_dependents(int id) {
    if (!valid(id)) return 0;
    complete(id);
    for (int other = 0; other < get_count(); ++other) {
        if (other == 62 || !research_list->get(other)) continue;
        for (int16_t p : research_list->get(other)->prerequisites)
            if (p == id) {
                complete_with_prerequisites(other);
                // Stops at the first match, so a research that lists the id twice is not processed
                // twice.
                break;
            }
    }
    return 1;
}

// A negative id stands for every research. Finished ones are left alone; one in progress is
// disabled with no refund, so cancel() has to come first if the cost should be returned.
void VOK_Player_Research::disable(int id) {
    if (id < 0) {
        for (VOK_Research_State& s : states)
            if (s.state != done) s.state = disabled;
    } else if (valid(id) && states[id].state != done) {
        states[id].state = disabled;
    }
}

// Brings disabled researches back as not available. Nothing is recomputed here, so they become
// available at the next update_availability(), which may also disable them again for civilization
// or game mode.
void VOK_Player_Research::enable(int id) {
    if (id < 0) {
        for (VOK_Research_State& s : states)
            if (s.state == disabled) s.state = not_available;
    } else if (valid(id) && states[id].state == disabled) {
        states[id].state = not_available;
    }
}

int VOK_Player_Research::reset_research(int id) {
    if (!reset_research_state(id)) return 0;
    update_availability();
    return 1;
}

// Changes the state without the availability pass, so that several researches can be reset before
// a single update; reset_research() is the variant that updates at once.
int VOK_Player_Research::reset_research_state(int id) {
    if (!valid(id) || states[id].state <= 0) return 0;
    states[id].state = not_available;
    return 1;
}

void VOK_Player_Research::reset_states() {
    for (VOK_Research_State& s : states)
        s.state = not_available;
}

// Truncates to whole percent: a time of 40 with an adjustment of 10 and a progress of 20 gives 40.
// A total of 0 or less yields 0 and avoids the division.
int VOK_Player_Research::get_progress_percent(int id) const {
    if (!valid(id)) return 0;
    const VOK_Research_State& s = states[id];
    if (s.state == done) return 100;
    if (s.state != in_progress) return 0;
    const int total = research_list->get(id)->research_time + s.time_adjustment;
    return total > 0 ? static_cast<int>(s.progress * 100.0f / static_cast<float>(total)) : 0;
}

const char* VOK_Player_Research::get_name(int id) const {
    return valid(id) ? research_list->get_name(id) : "";
}
// Gives a null pointer for a valid research without a second name, passed on from the list, and an
// empty string for an invalid id.
const char* VOK_Player_Research::get_second_name(int id) const {
    return valid(id) ? research_list->get_second_name(id) : "";
}
int VOK_Player_Research::get_name_string_id(int id) const {
    return valid(id) ? research_list->get(id)->name_string_id : -1;
}
int VOK_Player_Research::get_button_string_id(int id) const {
    return valid(id) ? research_list->get(id)->button_string_id : -1;
}
int VOK_Player_Research::get_button_slot(int id) const {
    return valid(id) ? research_list->get(id)->button_slot : -1;
}
int VOK_Player_Research::get_help_string_id(int id) const {
    return valid(id) ? research_list->get(id)->help_string_id : -1;
}
int VOK_Player_Research::get_help_page_id(int id) const {
    return valid(id) ? research_list->get(id)->help_page_id : -1;
}
int VOK_Player_Research::get_hotkey_id(int id) const {
    return valid(id) ? research_list->get(id)->hotkey_id : -1;
}
int VOK_Player_Research::get_icon(int id) const {
    return valid(id) ? research_list->get(id)->icon : -1;
}
