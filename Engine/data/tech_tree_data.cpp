/*
 * Holds a tech tree of ages, buildings, units and researches that refer to one another by id, and
 * works out their states and their places on the screen. A tree comes from the data stream with
 * its layout stored, from text with the layout computed at the end, or from another tree.
 * apply_civilization marks what a civilization lacks, update_from_player then raises nodes to in
 * progress or done, and both finish by spreading state 3, unavailable, to dependent nodes. Layout
 * treats 0 as "not placed yet", so clear_layout must run before a tree is laid out afresh.
 */
#include "Engine/data/tech_tree_data.h"

#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/data/text_in.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <string>

namespace {
// Bytes of one prerequisite block in the stream: a 4-byte count, 20 ids and 20 kinds of 4 bytes
// each, 4 + 80 + 80. Each node holds one such block, so this is also a lower bound for the size of
// a node.
constexpr size_t prerequisite_size = 164;

// ----- stream form

void read_list(VOK_Data_In& in, std::vector<int32_t>& list) {
    // The count is one byte and each id takes 4, so a count of 10 needs 40 more bytes. Checking
    // that before the resize keeps a damaged file from filling the list with ids that are not
    // there.
    const uint8_t n = in.u8();
    if (!in.can_hold(n, 4)) {
        in.fail("tech tree list beyond the file");
        return;
    }
    list.resize(n);
    for (int32_t& id : list)
        id = in.i32();
}

void write_list(VOK_Data_Out& out, const std::vector<int32_t>& list) {
    // The count has to fit its byte. A list of 300 ids is written as 255 and its first 255 ids, so
    // the count and the ids that follow still agree.
    const size_t n = std::min<size_t>(list.size(), 255);
    out.u8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i)
        out.i32(list[i]);
}

// The stream stores all 20 slots whatever the count says, so both arrays are read in full to stay
// in step with the next field.
void read_prerequisites(VOK_Data_In& in, VOK_Tech_Prerequisites& p) {
    p.count = in.i32();
    for (int32_t& id : p.ids)
        id = in.i32();
    for (int32_t& kind : p.kinds)
        kind = in.i32();
    if (p.count < 0 || p.count > VOK_Tech_Prerequisites::max) {
        in.fail("tech tree prerequisite count outside 0..20");
        // Reset to 0 so that loops running up to count cannot leave the arrays, even if someone
        // walks the tree after the failure.
        p.count = 0;
    }
}

// Writes unused slots too, because read_prerequisites expects the fixed block size.
void write_prerequisites(VOK_Data_Out& out, const VOK_Tech_Prerequisites& p) {
    out.i32(p.count);
    for (int32_t id : p.ids)
        out.i32(id);
    for (int32_t kind : p.kinds)
        out.i32(kind);
}

// A state is one byte in the stream and an int32_t in memory; the states 1 to 6 used here fit the
// byte.
int32_t read_state(VOK_Data_In& in) {
    return in.u8();
}
void write_state(VOK_Data_Out& out, int32_t state) {
    out.u8(static_cast<uint8_t>(state));
}

// ----- text form

bool text_list(VOK_Text_In& in, std::vector<int32_t>& list, int32_t count) {
    // The count may come from a read that failed, so the failure is tested before the count is
    // judged.
    if (in.failed()) return false;
    if (count < 0 || count > 255) {
        in.fail("tech tree list count " + std::to_string(count) + " outside 0..255");
        return false;
    }
    list.resize(count);
    for (int32_t& id : list)
        id = in.i32("tech tree id");
    return !in.failed();
}

bool text_prerequisites(VOK_Text_In& in, VOK_Tech_Prerequisites& p) {
    const int32_t n = in.i32("prerequisite count");
    if (in.failed()) return false;
    if (n < 0 || n > VOK_Tech_Prerequisites::max) {
        in.fail("prerequisite count " + std::to_string(n) + " outside 0..20");
        return false;
    }
    p.count = n;
    // Unlike the stream, the text holds just n entries, written as id and kind pairs: "2 101 0 12
    // 1" gives age 101 and building 12.
    for (int32_t i = 0; i < n; ++i) {
        p.ids[i] = in.i32("prerequisite id");
        p.kinds[i] = in.i32("prerequisite kind");
    }
    return !in.failed();
}

bool state_in(int32_t state, std::initializer_list<int32_t> set) {
    return std::find(set.begin(), set.end(), state) != set.end();
}

// Turns the float operand of an effect command into a research id by dropping the fraction, so
// 22.0 gives 22. Converting a float that does not fit an int is undefined, hence the range test
// first. Its negated form also catches NaN, which ends as 32767. Values too low give -2 rather
// than -1, because apply_civilization skips -1 as "no research".
int research_id_of(float d) {
    if (!(d > -32768.0f && d < 32768.0f)) return d < 0.0f ? -2 : 32767;
    return static_cast<int>(d);
}

// Stops at 255, since a wrap to 0 would make the fullest age look empty.
void bump(uint8_t& v) {
    if (v < 255) ++v;
}
} // namespace

// ----- construction

VOK_Tech_Tree_Data::VOK_Tech_Tree_Data(VOK_Data_In* in_, const VOK_Tech_Tree_Data* source_)
    : source(source_) {
    // Without a stream the tree stays empty and just remembers its source.
    if (!in_) return;
    VOK_Data_In& in = *in_;
    const uint8_t age_count = in.u8();
    const uint8_t building_count = in.u8();
    const int16_t unit_count = in.i16();
    const uint8_t research_count = in.u8();
    column_counter = in.i32();
    // Summed in 64 bits, with a negative unit count taken as 0 and refused just below. For 5 ages,
    // 30 buildings, 100 units and 40 researches the file must still hold at least 175 * 164 =
    // 28700 bytes before any array is sized.
    const int64_t nodes =
        int64_t(age_count) + building_count + (unit_count > 0 ? unit_count : 0) + research_count;
    if (unit_count < 0 || !in.can_hold(nodes, prerequisite_size)) {
        in.fail("tech tree counts beyond the file");
        return;
    }
    ages.resize(age_count);
    // The order of reads here is the file format: save writes the same fields in the same order,
    // and a change to one side needs the same change on the other. Layout fields are stored too,
    // so layout is not run after loading.
    for (VOK_Tech_Age& a : ages) {
        a.id = in.i32();
        a.state = read_state(in);
        read_list(in, a.buildings);
        read_list(in, a.units);
        read_list(in, a.researches);
        read_prerequisites(in, a.prerequisites);
        a.layout_first = in.u8();
        in.read(a.layout_a, sizeof a.layout_a);
        in.read(a.layout_b, sizeof a.layout_b);
        a.layout_last = in.u8();
        a.laid_out = in.i32();
        // Leaves at the first node that fails; the nodes after it keep their initial values,
        // though the array already has its full size.
        if (in.failed()) return;
    }
    buildings.resize(building_count);
    for (VOK_Tech_Building& b : buildings) {
        b.id = in.i32();
        b.state = read_state(in);
        read_list(in, b.following);
        read_list(in, b.units);
        read_list(in, b.researches);
        read_prerequisites(in, b.prerequisites);
        b.depth = in.u8();
        in.read(b.item_counts, sizeof b.item_counts);
        in.read(b.roots_and_crossings, sizeof b.roots_and_crossings);
        b.display_kind = in.i32();
        b.value = in.i32();
        if (in.failed()) return;
    }
    units.resize(unit_count);
    for (VOK_Tech_Unit& u : units) {
        u.id = in.i32();
        u.state = read_state(in);
        // The home building comes before the prerequisites and the followers come after the
        // column, unlike the field order of buildings.
        u.building = in.i32();
        read_prerequisites(in, u.prerequisites);
        u.column = in.i32();
        read_list(in, u.followers);
        u.row = in.i32();
        u.research = in.i32();
        u.display_kind = in.i32();
        u.value = in.i32();
        if (in.failed()) return;
    }
    researches.resize(research_count);
    for (VOK_Tech_Research& r : researches) {
        r.id = in.i32();
        r.state = read_state(in);
        r.building = in.i32();
        // Three lists in a row, each with its own count byte; the third holds the followers that
        // the layout walks.
        read_list(in, r.first);
        read_list(in, r.second);
        read_list(in, r.followers);
        read_prerequisites(in, r.prerequisites);
        r.column = in.i32();
        r.row = in.i32();
        r.display_kind = in.i32();
        if (in.failed()) return;
    }
}

VOK_Tech_Tree_Data::VOK_Tech_Tree_Data(VOK_Text_In& in) {
    const int32_t age_count = in.i32("age count");
    const int32_t building_count = in.i32("building count");
    const int32_t unit_count = in.i32("unit count");
    const int32_t research_count = in.i32("research count");
    if (in.failed()) return;
    // The limits are those of the stream's count fields: one byte for ages, buildings and
    // researches, a signed 16-bit number for units.
    if (age_count < 0 || age_count > 255 || building_count < 0 || building_count > 255 || unit_count < 0 ||
        unit_count > 32767 || research_count < 0 || research_count > 255) {
        in.fail("tech tree counts beyond their fields");
        return;
    }
    ages.resize(age_count);
    buildings.resize(building_count);
    units.resize(unit_count);
    researches.resize(research_count);
    // The first failed read stops the reading of all later nodes; they stay empty.
    for (VOK_Tech_Age& a : ages) {
        a.id = in.i32("age id");
        // Separate declarators in one statement are evaluated left to right, so the three counts
        // are taken in the order of the text. As arguments of one call their order would not be
        // fixed.
        const int32_t nb = in.i32(), nu = in.i32(), nr = in.i32();
        if (!text_list(in, a.buildings, nb) || !text_list(in, a.units, nu) ||
            !text_list(in, a.researches, nr) || !text_prerequisites(in, a.prerequisites))
            break;
        // Set after the whole node has been read, so a node cut short does not get state 2.
        a.state = 2;
    }
    for (VOK_Tech_Building& b : buildings) {
        if (in.failed()) break;
        b.id = in.i32("building id");
        b.value = in.i32();
        const int32_t nf = in.i32(), nu = in.i32(), nr = in.i32();
        if (!text_list(in, b.following, nf) || !text_list(in, b.units, nu) ||
            !text_list(in, b.researches, nr) || !text_prerequisites(in, b.prerequisites))
            break;
        b.state = 2;
    }
    for (VOK_Tech_Unit& u : units) {
        if (in.failed()) break;
        u.id = in.i32("unit id");
        u.value = in.i32();
        u.building = in.i32();
        u.research = in.i32();
        const int32_t nf = in.i32();
        if (!text_list(in, u.followers, nf) || !text_prerequisites(in, u.prerequisites)) break;
        u.state = 2;
    }
    for (VOK_Tech_Research& r : researches) {
        if (in.failed()) break;
        r.id = in.i32("research id");
        r.building = in.i32();
        const int32_t n1 = in.i32(), n2 = in.i32(), nf = in.i32();
        if (!text_list(in, r.first, n1) || !text_list(in, r.second, n2) || !text_list(in, r.followers, nf) ||
            !text_prerequisites(in, r.prerequisites))
            break;
        r.state = 2;
    }
    // The text holds no columns, rows or counts, so they are worked out here. This has to wait for
    // the last node, because an age names units and researches that are read after it.
    layout();
}

// The nodes are copied, but source comes from the argument and not from the copied tree. The world
// pointer is shared by both trees.
VOK_Tech_Tree_Data::VOK_Tech_Tree_Data(const VOK_Tech_Tree_Data* copy, const VOK_Tech_Tree_Data* source_)
    : source(source_) {
    if (!copy) return;
    ages = copy->ages;
    buildings = copy->buildings;
    units = copy->units;
    researches = copy->researches;
    civilization = copy->civilization;
    column_counter = copy->column_counter;
    world = copy->world;
}

void VOK_Tech_Tree_Data::save(VOK_Data_Out& out) const {
    // The counts are cast to the widths of their fields; both reading constructors refuse larger
    // ones.
    out.u8(static_cast<uint8_t>(ages.size()));
    out.u8(static_cast<uint8_t>(buildings.size()));
    out.i16(static_cast<int16_t>(units.size()));
    out.u8(static_cast<uint8_t>(researches.size()));
    out.i32(column_counter);
    for (const VOK_Tech_Age& a : ages) {
        out.i32(a.id);
        write_state(out, a.state);
        write_list(out, a.buildings);
        write_list(out, a.units);
        write_list(out, a.researches);
        write_prerequisites(out, a.prerequisites);
        out.u8(a.layout_first);
        out.write(a.layout_a, sizeof a.layout_a);
        out.write(a.layout_b, sizeof a.layout_b);
        out.u8(a.layout_last);
        out.i32(a.laid_out);
    }
    for (const VOK_Tech_Building& b : buildings) {
        out.i32(b.id);
        write_state(out, b.state);
        write_list(out, b.following);
        write_list(out, b.units);
        write_list(out, b.researches);
        write_prerequisites(out, b.prerequisites);
        out.u8(b.depth);
        out.write(b.item_counts, sizeof b.item_counts);
        out.write(b.roots_and_crossings, sizeof b.roots_and_crossings);
        out.i32(b.display_kind);
        out.i32(b.value);
    }
    for (const VOK_Tech_Unit& u : units) {
        out.i32(u.id);
        write_state(out, u.state);
        out.i32(u.building);
        write_prerequisites(out, u.prerequisites);
        out.i32(u.column);
        write_list(out, u.followers);
        out.i32(u.row);
        out.i32(u.research);
        out.i32(u.display_kind);
        out.i32(u.value);
    }
    for (const VOK_Tech_Research& r : researches) {
        out.i32(r.id);
        write_state(out, r.state);
        out.i32(r.building);
        write_list(out, r.first);
        write_list(out, r.second);
        write_list(out, r.followers);
        write_prerequisites(out, r.prerequisites);
        out.i32(r.column);
        out.i32(r.row);
        out.i32(r.display_kind);
    }
}

// ----- lookups

VOK_Tech_Age* VOK_Tech_Tree_Data::find_age(int id) {
    for (VOK_Tech_Age& a : ages)
        if (a.id == id) return &a;
    return nullptr;
}
VOK_Tech_Building* VOK_Tech_Tree_Data::find_building(int id) {
    for (VOK_Tech_Building& b : buildings)
        if (b.id == id) return &b;
    return nullptr;
}
VOK_Tech_Unit* VOK_Tech_Tree_Data::find_unit(int id) {
    for (VOK_Tech_Unit& u : units)
        if (u.id == id) return &u;
    return nullptr;
}
VOK_Tech_Research* VOK_Tech_Tree_Data::find_research(int id) {
    for (VOK_Tech_Research& r : researches)
        if (r.id == id) return &r;
    return nullptr;
}

// A node's age is not a field: it is the id of the first prerequisite of kind 0. Without one the
// result is -1. The second bound keeps the loop inside the arrays even for a count above 20.
int VOK_Tech_Tree_Data::get_age(const VOK_Tech_Prerequisites& p) {
    for (int i = 0; i < p.count && i < VOK_Tech_Prerequisites::max; ++i)
        if (p.kinds[i] == 0) return p.ids[i];
    return -1;
}

// The parent is the first prerequisite of kind 1; a building that needs no other building gives
// -1.
int VOK_Tech_Tree_Data::get_parent_building(const VOK_Tech_Building* node) const {
    if (!node) return -1;
    for (int i = 0; i < node->prerequisites.count; ++i)
        if (node->prerequisites.kinds[i] == 1) return node->prerequisites.ids[i];
    return -1;
}

// Kinds are numbered as in the prerequisites: 0 age, 1 building, 2 unit, 3 research. The pointer
// lets callers both read and change the state.
int32_t* VOK_Tech_Tree_Data::state_of(int kind, int id) {
    switch (kind) {
    case 0:
        return find_age(id) ? &find_age(id)->state : nullptr;
    case 1:
        return find_building(id) ? &find_building(id)->state : nullptr;
    case 2:
        return find_unit(id) ? &find_unit(id)->state : nullptr;
    case 3:
        return find_research(id) ? &find_research(id)->state : nullptr;
    default:
        return nullptr;
    }
}

// ----- states

int VOK_Tech_Tree_Data::set_state(int kind, int id, int state) {
    // Kinds are one higher here than in state_of, so kind 2 with id 12 means building 12. State 6
    // is refused although set_all_states takes it.
    if (state < 1 || state > 5 || kind < 1 || kind > 4) return 0;
    int32_t* s = state_of(kind - 1, id);
    if (!s) return 0;
    *s = state;
    return 1;
}

// Nodes whose state equals keep are left alone: set_all_states(2, 3) resets the tree but leaves
// what is unavailable. A keep value that no node has overwrites all of them.
void VOK_Tech_Tree_Data::set_all_states(int state, int keep) {
    if (state < 1 || state > 6) return;
    auto set = [&](int32_t& s) {
        if (s != keep) s = state;
    };
    for (VOK_Tech_Age& a : ages)
        set(a.state);
    for (VOK_Tech_Building& b : buildings)
        set(b.state);
    for (VOK_Tech_Unit& u : units)
        set(u.state);
    for (VOK_Tech_Research& r : researches)
        set(r.state);
}

// One unavailable prerequisite is enough to block a node, and a prerequisite that the tree does
// not contain blocks nothing. Buildings go first, so that units and researches see the states just
// set for them. State 3 is added here and not taken back.
void VOK_Tech_Tree_Data::propagate_unavailable() {
    auto blocked = [&](const VOK_Tech_Prerequisites& p) {
        for (int i = 0; i < p.count; ++i) {
            const int32_t* s = state_of(p.kinds[i], p.ids[i]);
            if (s && *s == 3) return true;
        }
        return false;
    };
    for (VOK_Tech_Building& b : buildings)
        if (blocked(b.prerequisites)) b.state = 3;
    for (VOK_Tech_Unit& u : units)
        if (blocked(u.prerequisites)) u.state = 3;
    for (VOK_Tech_Research& r : researches)
        if (blocked(r.prerequisites)) r.state = 3;
}

int VOK_Tech_Tree_Data::apply_player_civilization(VOK_Player* player) {
    return player ? apply_civilization(player->civilization_index) : 0;
}

// Returns 0 and changes nothing when the world, the effect table, the civilization or its effect
// is missing. Nodes that no command names keep their state, so a 3 left by an earlier call stays
// unless set_all_states resets it first.
int VOK_Tech_Tree_Data::apply_civilization(int civ) {
    if (!world || civ < 0 || civ >= static_cast<int>(world->civilizations.size()) || !world->effects)
        return 0;
    const VOK_Civilization* c = world->civilizations[static_cast<size_t>(civ)].get();
    const VOK_Effect* effect = c ? world->effects->get_effect(c->effect_id) : nullptr;
    if (!effect) return 0;
    const VOK_Research_List* list = world->get_research_list();
    auto set_unit = [&](int id, int32_t state) {
        if (VOK_Tech_Unit* u = find_unit(id)) u->state = state;
    };
    for (const VOK_Effect_Command& cmd : effect->commands) {
        if (cmd.type == 2) {
            // Command type 2 switches the object a on when b is 1 and off otherwise. The id is
            // looked up among both buildings and units, because the command does not say which it
            // is.
            const int32_t state = cmd.b == 1 ? 2 : 3;
            if (VOK_Tech_Building* b = find_building(cmd.a)) b->state = state;
            set_unit(cmd.a, state);
        } else if (cmd.type == 102) {
            const int id = research_id_of(cmd.d);
            // -1 means that the command names no research.
            if (id == -1) continue;
            if (VOK_Tech_Research* r = find_research(id)) {
                r->state = 3;
            } else if (list && list->get(id)) {
                // A research the tree does not show: what it would enable is out of reach.
                if (const VOK_Effect* e = world->effects->get_effect(list->get(id)->effect))
                    for (const VOK_Effect_Command& sub : e->commands) {
                        // Type 2 names its unit in a, while type 3 names the unit upgraded to in
                        // b.
                        if (sub.type == 2) set_unit(sub.a, 3);
                        if (sub.type == 3) set_unit(sub.b, 3);
                    }
            }
        }
    }
    // Other civilizations' own researches: what they enable or upgrade to is not for this one.
    if (list)
        for (const VOK_Research& r : list->records) {
            // Researches with civilization 0 or below belong to no single civilization and are
            // passed over. This loop runs after the civilization's own commands, so a unit that
            // both name ends at 3.
            if (r.civilization <= 0 || r.civilization == civ) continue;
            if (const VOK_Effect* e = world->effects->get_effect(r.effect))
                for (const VOK_Effect_Command& sub : e->commands) {
                    if (sub.type == 3) set_unit(sub.b, 3);
                    if (sub.type == 2) set_unit(sub.a, 3);
                }
        }
    // Last, so that nodes depending on anything marked above are blocked as well.
    propagate_unavailable();
    return 1;
}

// Buildings are handled first because a unit without a research of its own needs the new state of
// its home building. Nodes whose type the player does not have keep their state.
int VOK_Tech_Tree_Data::update_from_player(VOK_Player* player) {
    if (!player) return 0;
    VOK_Player_Research* research = player->get_research_state();
    for (VOK_Tech_Building& b : buildings) {
        if (b.id < 0) continue;
        const VOK_Master_Static_Object* type = player->get_master_type(b.id);
        if (!type) continue;
        // This id gets state 5 whenever the player has its type, even if it was 3 or the type is
        // not enabled.
        if (b.id == 109)
            b.state = 5;
        else if (b.state != 3)
            b.state = type->enabled == 1 ? 5 : 2;
    }
    for (VOK_Tech_Unit& u : units) {
        const VOK_Master_Static_Object* type = u.id >= 0 ? player->get_master_type(u.id) : nullptr;
        if (!type) continue;
        if (u.research >= 0) {
            // The unit follows the research that brings it; a research in neither of the two
            // states below leaves the unit as it was.
            const int s = research ? research->get_state(u.research) : -1;
            if (s == VOK_Player_Research::in_progress) u.state = 4;
            if (s == VOK_Player_Research::done) u.state = 5;
        } else if (type->enabled && u.state == 2) {
            const VOK_Tech_Building* b = find_building(u.building);
            if (b && b->state == 5) u.state = 5;
        }
    }
    if (research)
        for (VOK_Tech_Research& r : researches) {
            const int s = research->get_state(r.id);
            if (s == VOK_Player_Research::in_progress) r.state = 4;
            if (s == VOK_Player_Research::done) r.state = 5;
        }
    // Runs even without a research state, and a node behind an unavailable prerequisite goes to 3
    // even if it was just set to 4 or 5.
    propagate_unavailable();
    return 1;
}

// ----- layout

void VOK_Tech_Tree_Data::clear_layout() {
    // The layout skips nodes whose column, row or depth is not 0, so without this reset a second
    // layout would keep the old places. display_kind and laid_out are not cleared, as layout_age
    // writes them again.
    for (VOK_Tech_Age& a : ages) {
        a.layout_first = a.layout_last = 0;
        std::fill(std::begin(a.layout_a), std::end(a.layout_a), 0);
        std::fill(std::begin(a.layout_b), std::end(a.layout_b), 0);
    }
    for (VOK_Tech_Building& b : buildings) {
        b.depth = 0;
        std::fill(std::begin(b.item_counts), std::end(b.item_counts), 0);
        std::fill(std::begin(b.roots_and_crossings), std::end(b.roots_and_crossings), 0);
    }
    for (VOK_Tech_Unit& u : units)
        u.column = u.row = 0;
    for (VOK_Tech_Research& r : researches)
        r.column = r.row = 0;
    // Columns are handed out again from the first one.
    column_counter = 0;
}

void VOK_Tech_Tree_Data::layout() {
    // Ages share column_counter, so the columns of one age continue where those of the age before
    // it ended.
    for (VOK_Tech_Age& a : ages)
        layout_age(a);
}

bool VOK_Tech_Tree_Data::available_to_civilization(int master_id) const {
    // Types are looked up in civilization 0 and then tested against the civilization field. When
    // there is no world or no such type, the unit counts as available, so a tree laid out without
    // a world shows all its units.
    if (!world || world->civilizations.empty() || !world->civilizations[0]) return true;
    const VOK_Master_Static_Object* type = world->civilizations[0]->get_master_type(master_id);
    return !type || type->is_for_civ(civilization);
}

namespace {
// Columns and rows of one kind of chained node (units or researches) for one age's list.
template <class Node, class Find>
void lay_out_chains(const std::vector<int32_t>& list, int32_t& counter, int age_id, int prerequisite_kind,
                    Find find, size_t node_count) {
    // First pass, columns: a node without one opens a new column and takes its line of single
    // followers along, even into later ages. With the counter at 4, 10 leading to 11, and 11
    // leading to 12 and 13, nodes 10 and 11 get column 5. The line ends at the fork, and 12 opens
    // column 6 when its turn comes.
    for (int32_t id : list) {
        Node* n = find(id);
        if (!n || n->column != 0) continue;
        const int32_t column = counter + 1;
        n->column = column;
        for (Node* cur = n; cur->followers.size() == 1;) {
            Node* next = find(cur->followers[0]);
            // A follower that already has a column ends the line, which also stops a ring of
            // followers from looping forever.
            if (!next || next->column != 0) break;
            next->column = column;
            cur = next;
        }
        ++counter;
    }
    // Second pass, rows: these count from 1 inside one age. A line starts at a node that has no
    // prerequisite of its own kind in the same age and the same building.
    for (int32_t id : list) {
        Node* n = find(id);
        if (!n || n->row != 0) continue;
        bool start = true;
        const auto& p = n->prerequisites;
        for (int i = 0; i < p.count && start; ++i) {
            if (p.kinds[i] != prerequisite_kind) continue;
            const Node* q = find(p.ids[i]);
            if (q && VOK_Tech_Tree_Data::get_age(q->prerequisites) == age_id && q->building == n->building)
                start = false;
        }
        if (!start) continue;
        n->row = 1;
        // Depth first over the followers; only the first level must share the building. The stack
        // keeps (node, next follower) so long lines need no deep recursion.
        std::vector<std::pair<Node*, size_t>> stack{{n, 0}};
        while (!stack.empty() && stack.size() <= node_count + 1) {
            // References into the stack's last entry. push_back may move the entries, so neither
            // name may be used after it in the same round.
            auto& [cur, next] = stack.back();
            if (next >= cur->followers.size()) {
                stack.pop_back();
                continue;
            }
            // The index moves on before the push, so when the walk returns to this node it
            // continues with the next follower.
            Node* f = find(cur->followers[next++]);
            // A row other than 0 marks a node as visited, so each is pushed at most once and rings
            // end. Followers in another age are left for that age's own layout.
            if (!f || f->row != 0 || VOK_Tech_Tree_Data::get_age(f->prerequisites) != age_id) continue;
            if (stack.size() == 1 && f->building != n->building) continue;
            f->row = cur->row + 1;
            stack.push_back({f, 0});
        }
    }
}
} // namespace

void VOK_Tech_Tree_Data::layout_age(VOK_Tech_Age& age) {
    for (int32_t id : age.researches)
        if (VOK_Tech_Research* r = find_research(id)) r->display_kind = 4;
    // Researches take their columns before units, so within one age they stand in the lower column
    // numbers.
    lay_out_chains<VOK_Tech_Research>(
        age.researches, column_counter, age.id, 3, [&](int id) { return find_research(id); },
        researches.size());
    for (int32_t id : age.units)
        if (VOK_Tech_Unit* u = find_unit(id)) u->display_kind = u->research >= 0 ? 3 : 2;
    lay_out_chains<VOK_Tech_Unit>(
        age.units, column_counter, age.id, 2, [&](int id) { return find_unit(id); }, units.size());
    age.laid_out = 1;

    // Maps ages 1 to 5 to the array places 0 to 4; other ages, including the -1 for none, have no
    // place and are not counted.
    auto position = [](int age_id) { return age_id >= 1 && age_id <= 5 ? age_id - 1 : -1; };
    for (int32_t id : age.buildings) {
        VOK_Tech_Building* b = find_building(id);
        if (!b) continue;
        // 6 marks a building with nothing under it, 5 one that leads to buildings, units or
        // researches.
        b->display_kind = b->following.empty() && b->units.empty() && b->researches.empty() ? 6 : 5;
        // Counted from zero on each run, or a second layout would add to the old numbers. The
        // counts cover the building's items in ages 1 to 5, not just those of the age being laid
        // out.
        std::fill(std::begin(b->item_counts), std::end(b->item_counts), 0);
        std::fill(std::begin(b->roots_and_crossings), std::end(b->roots_and_crossings), 0);
        for (int32_t uid : b->units) {
            const VOK_Tech_Unit* u = find_unit(uid);
            if (!u || !available_to_civilization(uid)) continue;
            const int pos = position(get_unit_age(u));
            if (pos < 0) continue;
            bump(b->item_counts[pos]);
            // A root has no unit before it in the same age and building, so the roots of an age
            // are the lines that begin there. Two units in a row count as 2 items but 1 root.
            bool root = true;
            for (int i = 0; i < u->prerequisites.count && root; ++i) {
                const VOK_Tech_Unit* q =
                    u->prerequisites.kinds[i] == 2 ? find_unit(u->prerequisites.ids[i]) : nullptr;
                if (q && get_unit_age(q) == get_unit_age(u) && q->building == u->building) root = false;
            }
            if (root) bump(b->roots_and_crossings[pos]);
        }
        for (int32_t rid : b->researches) {
            const VOK_Tech_Research* r = find_research(rid);
            if (!r) continue;
            const int pos = position(get_research_age(r));
            if (pos < 0) continue;
            bump(b->item_counts[pos]);
            // The same root test as for units, with research prerequisites of kind 3 and no check
            // of the civilization.
            bool root = true;
            for (int i = 0; i < r->prerequisites.count && root; ++i) {
                const VOK_Tech_Research* q =
                    r->prerequisites.kinds[i] == 3 ? find_research(r->prerequisites.ids[i]) : nullptr;
                if (q && get_research_age(q) == get_research_age(r) && q->building == r->building)
                    root = false;
            }
            if (root) bump(b->roots_and_crossings[pos]);
        }
        // Lines that jump ages cross the ages between.
        auto cross = [&](int from_age, int to_age) {
            if (from_age < 1 || to_age > 6 || to_age - from_age <= 1) return;
            // Both ends are left out: a line from age 1 to age 4 adds one to ages 2 and 3, and a
            // line to the next age adds nothing. Age 6 is allowed as an end though it has no place
            // of its own.
            for (int a = from_age + 1; a < to_age; ++a)
                if (position(a) >= 0) bump(b->roots_and_crossings[position(a)]);
        };
        for (int32_t uid : b->units) {
            const VOK_Tech_Unit* u = find_unit(uid);
            if (u && !u->followers.empty()) cross(get_unit_age(u), get_unit_age(find_unit(u->followers[0])));
        }
        for (int32_t rid : b->researches) {
            const VOK_Tech_Research* r = find_research(rid);
            if (r && !r->followers.empty())
                cross(get_research_age(r), get_research_age(find_research(r->followers[0])));
        }
        // Already given a depth as a follower of an earlier building.
        if (b->depth != 0) continue;
        bool start = true;
        for (int i = 0; i < b->prerequisites.count && start; ++i) {
            const VOK_Tech_Building* q =
                b->prerequisites.kinds[i] == 1 ? find_building(b->prerequisites.ids[i]) : nullptr;
            // A prerequisite building from another age does not count, so depth starts again at 1
            // in each age.
            if (q && get_building_age(q) == get_building_age(b)) start = false;
        }
        if (!start) continue;
        b->depth = 1;
        std::vector<std::pair<VOK_Tech_Building*, size_t>> stack{{b, 0}};
        while (!stack.empty()) {
            auto& [cur, next] = stack.back();
            if (next >= cur->following.size()) {
                stack.pop_back();
                continue;
            }
            VOK_Tech_Building* f = find_building(cur->following[next++]);
            if (!f || f->depth != 0 || get_building_age(f) != get_building_age(b)) continue;
            // The depth is a byte and also the mark for "visited". Capping it at 255 keeps it from
            // wrapping to 0, which would let the walk enter the building again.
            f->depth = static_cast<uint8_t>(std::min(255, cur->depth + 1));
            stack.push_back({f, 0});
        }
    }
}

// ----- queries for the screen

namespace {
void add_outside(VOK_Tech_Outside_List* out, int32_t id, int32_t kind) {
    // The list holds 20 entries; further ones are dropped.
    if (out->count >= VOK_Tech_Prerequisites::max) return;
    out->ids[out->count] = id;
    out->kinds[out->count] = kind;
    ++out->count;
}
} // namespace

// A unit or research lists buildings other than its home, and units or research made in
// other buildings, as outside prerequisites.
int VOK_Tech_Tree_Data::collect_outside_prerequisites(VOK_Tech_Outside_List* out,
                                                      const VOK_Tech_Prerequisites& p,
                                                      int32_t home_building) {
    for (int i = 0; i < p.count; ++i) {
        // -1 means nothing to list, and -2 marks a foreign building, which is listed for itself.
        // With home building 12, a prerequisite building 12 is skipped, building 49 is listed, and
        // a research made in building 84 is listed too. Ages are not listed at all.
        int other = -1;
        if (p.kinds[i] == 1 && p.ids[i] != home_building) other = -2;
        if (p.kinds[i] == 2 && find_unit(p.ids[i])) other = find_unit(p.ids[i])->building;
        if (p.kinds[i] == 3 && find_research(p.ids[i])) other = find_research(p.ids[i])->building;
        if (other == -2 || (other >= 0 && other != home_building)) add_outside(out, p.ids[i], p.kinds[i]);
    }
    return out->count > 0;
}

int VOK_Tech_Tree_Data::get_unit_outside_prerequisites(VOK_Tech_Outside_List* out,
                                                       const VOK_Tech_Unit* node) {
    // The list is emptied before the node is checked, so a null node leaves the caller an empty
    // list instead of old entries.
    if (!out) return 0;
    *out = {};
    if (!node) return 0;
    return collect_outside_prerequisites(out, node->prerequisites, node->building);
}

int VOK_Tech_Tree_Data::get_research_outside_prerequisites(VOK_Tech_Outside_List* out,
                                                           const VOK_Tech_Research* node) {
    if (!out) return 0;
    *out = {};
    if (!node) return 0;
    return collect_outside_prerequisites(out, node->prerequisites, node->building);
}

int VOK_Tech_Tree_Data::get_building_outside_prerequisites(VOK_Tech_Outside_List* out,
                                                           const VOK_Tech_Building* node) {
    if (!out) return 0;
    *out = {};
    if (!node) return 0;
    // Items are compared with the parent building, not with the node itself. Without a parent this
    // is -1, so any unit or research made in a known building counts as outside. Prerequisite
    // buildings are not listed here.
    const int parent = get_parent_building(node);
    const auto& p = node->prerequisites;
    for (int i = 0; i < p.count; ++i) {
        int other = -1;
        if (p.kinds[i] == 2 && find_unit(p.ids[i])) other = find_unit(p.ids[i])->building;
        if (p.kinds[i] == 3 && find_research(p.ids[i])) other = find_research(p.ids[i])->building;
        if (other >= 0 && other != parent) add_outside(out, p.ids[i], p.kinds[i]);
    }
    return out->count > 0;
}

// The largest number of lines that begin in or cross any one age, as layout_age counted them, or
// -1 for a null node.
int VOK_Tech_Tree_Data::max_mode_byte(const VOK_Tech_Building* node) const {
    if (!node) return -1;
    return *std::max_element(std::begin(node->roots_and_crossings), std::end(node->roots_and_crossings));
}

// Counts states 2, 4 and 5, so items not yet started are included and unavailable ones are not. A
// unit counts if it has a research of its own; ages and buildings do not count.
int VOK_Tech_Tree_Data::count_done_items() const {
    int n = 0;
    for (const VOK_Tech_Research& r : researches)
        if (state_in(r.state, {2, 4, 5})) ++n;
    for (const VOK_Tech_Unit& u : units)
        if (u.research >= 0 && state_in(u.state, {2, 4, 5})) ++n;
    return n;
}
