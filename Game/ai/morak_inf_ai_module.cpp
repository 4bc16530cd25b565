/*
 * Keeps what a computer player knows about the world and answers questions about it. Explored
 * tiles pass through explore_tile into remember_object, which sorts objects into id lists, seen
 * records, per-player counts and resource sites. object_gained and object_lost maintain the own
 * buildings that drop-site distances are measured against. update runs the recurring work, part of
 * it on timers against the world time. Events, placements, two wall lines, attack notes, goals and
 * tribute are kept beside this. Learning files carry a part of the memory, and save and load must
 * agree on one field order.
 */
#include "Game/ai/morak_inf_ai_module.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_learning_file.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_player.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A float taken to an integer type, saturating at the type's ends (NaN: 0).
template <class T> T saturate(float v) {
    // A NaN is unequal to itself. It has to be caught first, because it would fail both range
    // tests below and reach a cast whose result is undefined.
    if (!(v == v)) return 0;
    if (v <= static_cast<float>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // For int32_t the maximum rounds up to 2147483648 as a float, so the test must be >= and not
    // >: that value does not fit and must not reach the cast. An input of 3e9 gives 2147483647.
    if (v >= static_cast<float>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// The tile of a position; -1 (no zone) off the map's possible range.
int tile_of_position(float v) {
    // The cast cuts the fraction, so 12.9 lies in tile 12. A NaN fails both comparisons and also
    // gives -1, which keeps an undefined cast from happening.
    return v >= 0.0f && v < 65536.0f ? static_cast<int>(v) : -1;
}

// random() x range / 32767 in 64 bits (range x 32767 does not fit 32).
uint32_t random_time(uint32_t range) {
    // Each call takes one number from the shared generator, so adding, dropping or reordering
    // calls changes the numbers drawn afterwards. A draw of 16384 with range 7500 gives 122880000
    // / 32767 = 3750.
    return static_cast<uint32_t>(static_cast<uint64_t>(VOK_Random::next()) * range / 32767u);
}

// The one test for what counts as a building. object_gained and object_lost raise and lower the
// own building count by it, and count_object splits other players' objects by it, so these stay in
// step as long as they share it.
bool building_class(int c) {
    return (c >= 6 && c <= 10) || c == 18;
}

// The resource-found slots in their saved order (food, nova, metal, carbon) by resource number.
constexpr int found_slot[4] = {0, 3, 2, 1};

// A category number with the master types counted under it. Types in one row share a single
// counter: asking for type 84 also counts type 530.
struct Category_Row {
    int category;
    std::initializer_list<int> types;
};

// Categories 33, 34 and 35 have no row because get_category assigns them from the object class. A
// type listed here must lie below type_count, since the table below is filled without a bounds
// check; if a type stood in two rows, the later row would win.
const Category_Row category_rows[] = {
    {0, {323}},
    {1, {584}},
    {2, {68}},
    {3, {319}},
    {4, {562}},
    {5, {12}},
    {6, {335}},
    {7, {1001}},
    {8, {109}},
    {9, {87}},
    {10, {101}},
    {11, {276}},
    {12, {45}},
    {13, {598}},
    {14, {104}},
    {15, {82}},
    {16, {70}},
    {17, {49}},
    {18, {103}},
    {19, {209}},
    {20, {84, 530}},
    {21, {317}},
    {22, {72}},
    {23, {117}},
    {24, {155}},
    {25, {195}},
    {26, {79}},
    {27, {234}},
    {28, {235}},
    {29, {236}},
    {30, {196}},
    {31, {50}},
    {32, {199}},
    {36, {931}},
    {37, {13}},
    {38, {434}},
    {39, {176, 888, 890, 892, 894, 896, 1477, 1479}},
    {40, {177, 803, 805, 807, 809, 811, 1481, 1483}},
    {41, {182, 908, 910, 912, 914, 916, 1485, 1487}},
    {42, {184, 829, 831, 835, 928, 930, 1489, 1491}},
    {43, {186, 898, 900, 902, 904, 906, 1493, 1495}},
    {44, {187, 868, 870, 872, 874, 876, 1497, 1499}},
    {45, {188, 918, 920, 922, 924, 926, 1501, 1503}},
    {46, {189, 878, 880, 882, 884, 886, 1505, 1507}},
    {47, {190, 815, 818, 820, 823, 825, 1509, 1511}},
    {48, {191, 838, 839, 840, 841, 842, 1513, 1515}},
    {49, {108, 733, 735, 745, 748, 750, 1517, 1518}},
    {50, {113, 752, 754, 756, 758, 760, 1519, 1520}},
    {51, {1036, 1038, 1040, 1042, 1044, 1046, 1521, 1522}},
    {52, {127, 762, 764, 766, 769, 771, 1523, 1524}},
    {53, {158, 773, 775, 777, 779, 781, 1525, 1526}},
    {54, {160, 783, 785, 787, 789, 791, 1527, 1528}},
    {55, {163, 793, 795, 797, 799, 801, 1529, 1530}},
    {56, {169, 951, 952, 953, 954, 955, 1531, 1532}},
    {57, {170, 961, 963, 965, 967, 969, 1533, 1535}},
    {58, {172, 638, 640, 971, 975, 977, 979, 981}},
    {59, {468, 983, 984, 985, 986, 987, 1537, 1538}},
    {60, {2, 4, 6, 8, 174, 641, 642, 993}},
    {61, {192, 631, 633, 635, 637, 639, 1539, 1541}},
    {62, {197, 651, 653, 657, 675, 679, 1543, 1545}},
    {63, {200, 681, 683, 685, 687, 689, 1547, 1549}},
    {64, {203, 691, 693, 695, 698, 700, 1551, 1553}},
    {65, {207, 702, 704, 706, 708, 711, 1555, 1557}},
    {66, {231, 713, 715, 717, 719, 721, 1559, 1561}},
    {67, {244, 469, 471, 473, 475, 479, 903, 907}},
    {68, {246, 485, 489, 493, 495, 497, 911, 915}},
    {69, {249, 500, 502, 508, 514, 517, 919, 923}},
    {70, {258, 550, 552, 554, 556, 558, 927, 932}},
    {71, {261, 560, 566, 568, 570, 572, 957, 959}},
    {72, {263, 574, 576, 578, 588, 596, 973, 980}},
    {73, {277, 603, 622, 624, 626, 629, 989, 991}},
    {74, {167, 939, 941, 943, 945, 947, 996, 1005}},
    {75, {287, 329, 331, 344, 346, 352, 1015, 1037}},
    {76, {289, 359, 361, 370, 376, 378, 1043, 1047}},
    {77, {292, 381, 383, 385, 387, 389, 1478, 1482}},
    {78, {295, 391, 393, 395, 397, 399, 1486, 1490}},
    {79, {301, 401, 403, 405, 407, 409, 1494, 1498}},
    {80, {297, 412, 418, 420, 422, 424, 1502, 1506}},
    {81, {303, 426, 428, 430, 432, 436, 1510, 1514}},
    {82, {305, 438, 440, 442, 444, 446, 1540, 1544}},
    {83, {238, 280, 282, 286, 307, 309, 1548, 1552}},
    {84, {315, 448, 452, 454, 460, 462, 1556, 1560}},
    {85, {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014}},
    {86, {619, 620, 625, 628, 630, 632, 634, 636}},
};

// Master type -> category, built once (types are below 1600).
struct Category_Table {
    // A signed byte is wide enough for the categories up to 86 and leaves -1 for a type that has
    // none.
    int8_t of[MORAK_InfAIModule::type_count];
    Category_Table() {
        // memset writes the byte 0xFF, which reads back as -1 because the elements are one byte
        // wide. With a wider element type this would still give -1, but a start value other than 0
        // or -1 would not survive such a change.
        std::memset(of, -1, sizeof of);
        for (const Category_Row& row : category_rows)
            for (int t : row.types)
                of[t] = static_cast<int8_t>(row.category);
    }
};
// The table is filled on the first call and is constant afterwards, so it does not depend on the
// order in which static objects are set up.
const Category_Table& category_table() {
    static const Category_Table table;
    return table;
}

// Drop-site master types that accept a site of the class (the main building 109 is marked).
bool accepts(int site_class, int drop_type) {
    // The classes handled here correspond to the site kinds: 31 is kind 1, 30 is kind 2, 29 is
    // kind 3 and the rest fall in kind 0. refresh_for_drop_site must name the same building types
    // for each kind, or distances go stale when such a building appears or goes. A class in no
    // case accepts nothing, and drop_distance then reports FLT_MAX.
    switch (site_class) {
    case 1:
    case 4:
    case 5:
    case 7:
    case 25:
    case 27:
    case 60:
        return drop_type == 68 || drop_type == 109;
    // These two classes do not accept the main building 109, unlike the others in this switch.
    case 23:
    case 24:
        return drop_type == 45;
    case 29:
        return drop_type == 323 || drop_type == 109;
    case 30:
        return drop_type == 584 || drop_type == 109;
    case 31:
        return drop_type == 562 || drop_type == 109;
    default:
        return false;
    }
}

// Leaves out the root, so limits compared with it must be squared too: a limit of 10 tiles is
// written as 100.
float squared(float dx, float dy) {
    return dx * dx + dy * dy;
}

} // namespace

// Rebuilds the line's totals from its segments, and must run whenever segments are added or
// replaced. Afterwards evaluate_wall_step keeps the totals current by adding differences.
void MORAK_Wall_Line::recompute() {
    // The sums saturate: a loaded line's segment counts are whatever the file held.
    int64_t g = 0, t = 0, u = 0, m = 0;
    long_segments = 0;
    for (const MORAK_Wall_Segment& s : segments) {
        g += s.gates;
        t += s.tiles;
        u += s.unexplored;
        m += s.missing;
        // Counts open segments of 4 or more tiles. find_gate_site reads the result: with 3 or
        // fewer of them it also accepts segments of 3 tiles.
        if (s.tiles > 3 && s.plain == 0) ++long_segments;
    }
    const auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    gates = clamp32(g);
    total = clamp32(t);
    unexplored = clamp32(u);
    missing = clamp32(m);
    // Tiles not yet seen count as unfinished, just as missing ones do. With 40 tiles, 6 missing
    // and 4 unexplored, this is 100 - 10 * 100 / 40 = 75. A line without tiles counts as complete,
    // which also avoids a division by zero.
    completed = total > 0 ? clamp32(100 - (static_cast<int64_t>(missing) + unexplored) * 100 / total) : 100;
}

MORAK_InfAIModule::MORAK_InfAIModule(MORAK_PlayerAI* owner)
    : owner_(owner), seen_(seen_start), placements_(placement_start), events_(event_capacity) {
    // A goal that has not been set reads as -1.
    for (int32_t& g : goals_)
        g = -1;
    for (auto& row : reserved_tables_)
        for (int i = 0; i < 4; ++i)
            row[i] = i == 0 ? 0 : 1;
    // The four draws advance the shared random generator in this order. Code that needs a module
    // without disturbing the generator uses the No_Draw constructor instead.
    recount_time_ = random_time(150000);
    unexplored_time_ = random_time(60000);
    drop_time_ = random_time(7500);
    threat_time_ = random_time(7500);
}

// Builds the same start state without touching the random generator. load uses it for the module
// it reads into, so loading does not spend draws on timers that the saved values replace.
MORAK_InfAIModule::MORAK_InfAIModule(No_Draw, MORAK_PlayerAI* owner)
    : owner_(owner), seen_(seen_start), placements_(placement_start), events_(event_capacity) {
    for (int32_t& g : goals_)
        g = -1;
    for (auto& row : reserved_tables_)
        for (int i = 0; i < 4; ++i)
            row[i] = i == 0 ? 0 : 1;
    recount_time_ = unexplored_time_ = drop_time_ = threat_time_ = 0;
}

MORAK_InfAIModule::~MORAK_InfAIModule() {
    // Learning files are written by the owner before it goes (write_learning_file), never from here:
    // a destructor may run while the program unwinds.
}

// ---- helpers over the owner

VOK_Player* MORAK_InfAIModule::player() const {
    // Without an owner this is null, and the helpers below then fall back to neutral answers:
    // number -1, time 0, no object, nothing visible.
    return owner_ ? owner_->player() : nullptr;
}

int MORAK_InfAIModule::own_number() const {
    return owner_ ? owner_->number() : -1;
}

uint32_t MORAK_InfAIModule::now() const {
    const VOK_Player* p = player();
    return p && p->world ? p->world->world_time : 0;
}

// Lists here hold ids rather than pointers, so an id can outlive its object. Callers look the
// object up anew and must expect null.
VOK_Static_Object* MORAK_InfAIModule::object(int32_t id) const {
    const VOK_Player* p = player();
    return p && p->world ? p->world->get_object(id) : nullptr;
}

// Returns 0 without an owner, which switches off the features tested with > 0 or == 1.
int MORAK_InfAIModule::strategic_number(int n) const {
    return owner_ ? owner_->tactical.get_strategic_number(n) : 0;
}

// Only the visibility value 15 counts as in sight. Any other value, or a player without a visible
// map, gives false.
bool MORAK_InfAIModule::visible_now(int x, int y) const {
    const VOK_Player* p = player();
    return p && p->visible_map && p->visible_map->get_visibility(x, y) == 15;
}

// ---- map size and points

int MORAK_InfAIModule::read_map_size() {
    // If the world has no map yet, the size stays as it was and the result is still 1, so the
    // return value does not tell whether a size was read.
    const VOK_Player* p = player();
    if (p && p->world && p->world->map) set_map_size(p->world->map->width, p->world->map->height);
    return 1;
}

void MORAK_InfAIModule::set_map_size(int width, int height) {
    // The size may not exceed explore_size, because loops over the map size index the exploration
    // map directly.
    map_width_ = std::clamp(width, 0, static_cast<int>(explore_size));
    map_height_ = std::clamp(height, 0, static_cast<int>(explore_size));
}

// A size of -1 means it has not been read. It is fetched on first use, and if no map exists it
// stays -1 and the next call tries again, so callers must be ready for a value below 1.
int MORAK_InfAIModule::get_map_width() {
    if (map_width_ == -1) read_map_size();
    return map_width_;
}

int MORAK_InfAIModule::get_map_height() {
    if (map_height_ == -1) read_map_size();
    return map_height_;
}

int MORAK_InfAIModule::clamp_point(int& x, int& y) {
    // Taking at least 1 keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow. With an unknown size each point becomes 0, 0. On a 120 by 120 map the point
    // 130, -4 becomes 119, 0 and the result is 1.
    const int w = std::max(get_map_width(), 1), h = std::max(get_map_height(), 1);
    const int nx = std::clamp(x, 0, w - 1), ny = std::clamp(y, 0, h - 1);
    const int moved = nx != x || ny != y ? 1 : 0;
    x = nx;
    y = ny;
    return moved;
}

// Adds the offset before cutting to a tile: 10.7 with offset 0.5 gives tile 11. The result is then
// forced onto the map, whatever the input was.
void MORAK_InfAIModule::offset_point(float x, float y, int& out_x, int& out_y, float offset) {
    out_x = saturate<int32_t>(x + offset);
    out_y = saturate<int32_t>(y + offset);
    clamp_point(out_x, out_y);
}

// ---- update

int MORAK_InfAIModule::needs_power(const VOK_Master_Static_Object* master) const {
    // A building needs power only if its master asks for it and some power can reach this player
    // at all. Without a power source in reach, the answer is 0 even for such a master.
    return master && master->needs_ai_clearance() && power_can_reach();
}

// Looks at this player and the players it counts as allies. Either of attributes 18 and 30 at 1 or
// more is enough.
bool MORAK_InfAIModule::power_can_reach() const {
    const VOK_Player* me = player();
    const VOK_Game_World* w = me ? me->world : nullptr;
    if (!w) return false;
    // The world covers a tile only for a radius whose integer part is 1 or more.
    auto reaches = [](const VOK_Player* q) {
        // Both tests share v. Each reads it only after its own get_attribute call succeeded, so a
        // value from the first call cannot decide the second.
        float v = 0.0f;
        return (q->get_attribute(18, &v) && v >= 1.0f) || (q->get_attribute(30, &v) && v >= 1.0f);
    };
    // Player 0 is left out, and at most players 1 to 8 are looked at, fewer when the world holds
    // fewer. The test other == me counts this player without relying on is_ally for its own
    // number.
    for (int q = 1; q <= 8 && q < w->player_count(); ++q) {
        const VOK_Player* other = w->get_player(q);
        if (other && (other == me || other->is_ally(me->number)) && reaches(other)) return true;
    }
    return false;
}

void MORAK_InfAIModule::count_unpowered_buildings() {
    powered_area_ = 1000;
    // Reset before the early return, so a player that no power reaches reports 0 and not the count
    // from an earlier update.
    unpowered_ = 0;
    // Whether any power reaches this player is the same for every building: asked once.
    if (!power_can_reach()) return;
    int32_t n = 0;
    for (int32_t id : own_buildings_.items()) {
        const VOK_Static_Object* o = object(id);
        // Skips buildings that need no power and those already inside the owner area, leaving the
        // ones that want power and lack it.
        if (!o || !o->master || !o->master->needs_ai_clearance() || o->is_in_owner_area(1)) continue;
        const int type = o->master->id;
        // The drop sites work without power.
        if (type == 68 || type == 323 || type == 562 || type == 584) continue;
        ++n;
    }
    unpowered_ = n;
}

// New tiles are taken first, so that the checks after them see objects remembered in this same
// call. compute_forage_too_far runs before the drop distances are refreshed and therefore works
// with the distances stored so far.
int MORAK_InfAIModule::update() {
    const uint32_t t = now();
    VOK_Player* p = player();
    if (p) {
        // The change list may have been emptied since the count grew: never read past it.
        const int n = std::min(static_cast<int>(p->tile_changes.take_count()), p->tile_changes.count());
        if (n > 0) take_explored_tiles(n);
    }
    compute_forage_too_far();
    count_unpowered_buildings();
    // Differences of unsigned times stay right when the world time wraps past its largest value.
    if (static_cast<uint32_t>(t - recount_time_) > 300000u) {
        // The recount is what lets old sightings fade from the counts. At time 1500000 records
        // last seen before 300000 are left out; before time 1200000 the limit is 0 and no record
        // is too old.
        recount_players(own_number(), t > 1200000u ? t - 1200000u : 0);
        recount_time_ = t;
    }
    if (static_cast<uint32_t>(t - drop_time_) > 15000u) {
        // The timer refreshes kind 0 alone. The other kinds are measured again by
        // refresh_for_drop_site when a matching building is gained or lost.
        refresh_drop_distances(0);
        compute_nursery_headroom();
        drop_time_ = t;
    }
    if (static_cast<uint32_t>(t - unexplored_time_) > 120000u) {
        unexplored_check();
        unexplored_time_ = t;
    }
    // No time is stored here because refresh_town_threats moves threat_time_ itself.
    if (static_cast<uint32_t>(t - threat_time_) > 15000u) refresh_town_threats();
    return 1;
}

// Once nearly everything has been explored, turns known tiles that are out of sight into stale
// ones, so that there is something to scout again.
void MORAK_InfAIModule::unexplored_check() {
    const int w = get_map_width(), h = get_map_height();
    if (w <= 0 || h <= 0) return;
    int64_t open = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 255 is a tile never explored and 2 is one marked stale; both still want a visit.
            const uint8_t c = explore_.get_value(x, y);
            if (c == 255 || c == 2) ++open;
        }
    // On a 100 by 100 map, 499 open tiles out of 10000 trigger the marking and 500 do not, since
    // the share must be below 0.05.
    if (static_cast<double>(open) / (static_cast<double>(w) * h) < 0.05) mark_stale(0, 0, w - 1, h - 1);
}

void MORAK_InfAIModule::refresh_town_threats() {
    // The lists describe just the latest scan. Without a main building there is no town to measure
    // from, and they stay empty.
    threat_buildings_.clear();
    threat_units_.clear();
    threat_siege_.clear();
    VOK_Player* p = player();
    VOK_Static_Object* main = nullptr;
    for (int32_t id : own_buildings_.items())
        if (VOK_Static_Object* o = object(id); o && o->master && o->master->id == 109) {
            main = o;
            break;
        }
    if (main && p) {
        // The strategic number is half the side of a square around the main building and not a
        // radius. With 20 and the building at 50, 50, an object at 69, 69 is inside although it is
        // about 27 tiles away.
        const float town = static_cast<float>(strategic_number(74));
        for (const MORAK_Seen_Record& r : seen_) {
            if (!r.used()) continue;
            // The record supplies only the id. Position and owner are read from the live object,
            // so something that has moved away or changed sides since it was seen is judged by its
            // present state.
            VOK_Static_Object* o = object(r.id);
            if (!o || !o->master || !o->owner || o->owner->number == 0 || p->is_ally(o->owner->number))
                continue;
            if (std::fabs(o->x - main->x) > town || std::fabs(o->y - main->y) > town) continue;
            // Sorts into three separate lists: building classes, class 58, and everything else.
            const int c = o->master->object_class;
            if (building_class(c))
                threat_buildings_.add_unique(o->id);
            else if (c == 58)
                threat_siege_.add_unique(o->id);
            else
                threat_units_.add_unique(o->id);
        }
    }
    threat_time_ += 15000u;
}

// Writes the threat time and lists, which save leaves out. The order here must match
// load_search_state.
void MORAK_InfAIModule::save_search_state(VOK_Data_Out& out) const {
    out.u32(threat_time_);
    threat_buildings_.save(out);
    threat_units_.save(out);
    threat_siege_.save(out);
}

// Must run after load, because load empties the three lists and draws a new threat time.
// Everything goes into local lists first, so a refused block leaves the present lists and time
// untouched.
bool MORAK_InfAIModule::load_search_state(VOK_Data_In& in) {
    const uint32_t time = in.u32();
    VOK_Growable_Array buildings, units, siege;
    // A list holds distinct object ids, at most one per remembered record.
    if (!buildings.load_unique(in, seen_max) || !units.load_unique(in, seen_max) ||
        !siege.load_unique(in, seen_max))
        return false;
    threat_time_ = time;
    threat_buildings_ = std::move(buildings);
    threat_units_ = std::move(units);
    threat_siege_ = std::move(siege);
    return true;
}

// Call it once for each object gained. The id lists ignore a repeated id, but the type and
// building counters rise on each call.
void MORAK_InfAIModule::object_gained(VOK_Static_Object* o) {
    if (!o || o->id < 0) return;
    // If the object was remembered while someone else owned it, the record's owner is corrected at
    // once instead of at the next sighting.
    if (MORAK_Seen_Record* r = find_seen_record(o->id); r && o->owner)
        r->owner = static_cast<uint8_t>(std::clamp(o->owner->number, 0, 255));
    own_objects_.add_unique(o->id);
    const int type = o->master ? o->master->id : -1;
    if (o->master && building_class(o->master->object_class)) {
        // The id must be in the list before the refresh, because drop_distance searches
        // own_buildings_ and would otherwise miss the new building.
        own_buildings_.add_unique(o->id);
        refresh_for_drop_site(type);
        // Type 50 is a resource site as well as a building, and add_site files it under kind 0.
        if (type == 50) add_site(o);
        ++own_building_count_;
    }
    if (type >= 0 && type < type_count) ++own_types_[type];
}

// Call it while the object can still be looked up. The id leaves the lists in any case, but
// without the object its type is unknown and the counters and distances are not adjusted.
void MORAK_InfAIModule::object_lost(int32_t id) {
    // Removed before the refresh below, so that no site chooses the lost building as its drop site
    // again.
    own_buildings_.remove_value(id);
    own_objects_.remove_value(id);
    VOK_Static_Object* o = object(id);
    if (!o || !o->master) return;
    if (MORAK_Seen_Record* r = find_seen_record(id); r && o->owner)
        r->owner = static_cast<uint8_t>(std::clamp(o->owner->number, 0, 255));
    const int type = o->master->id;
    refresh_for_drop_site(type);
    if (type >= 0 && type < type_count) --own_types_[type];
    if (building_class(o->master->object_class)) --own_building_count_;
}

// Measures again only the site kinds whose drop sites include this type. The main building 109
// serves some sites of each kind, so it refreshes all four; 68 and 45 both serve classes filed
// under kind 0.
void MORAK_InfAIModule::refresh_for_drop_site(int type) {
    switch (type) {
    case 109:
        for (int k = 0; k < 4; ++k)
            refresh_drop_distances(k);
        break;
    case 68:
    case 45:
        refresh_drop_distances(0);
        break;
    case 562:
        refresh_drop_distances(1);
        break;
    case 584:
        refresh_drop_distances(2);
        break;
    case 323:
        refresh_drop_distances(3);
        break;
    default:
        break;
    }
}

// ---- object memory

int MORAK_InfAIModule::is_unit_class(int c) {
    return (c >= 5 && c <= 18) || (c >= 32 && c <= 40) || (c >= 43 && c <= 59) || (c >= 62 && c <= 64) ? 1
                                                                                                       : 0;
}

int MORAK_InfAIModule::is_building_class(int c) {
    return building_class(c) ? 1 : 0;
}

// The class is tested first, so an object of class 8, 50, 51 or 58 gets its category whatever its
// type is. For the others the type decides, and -1 means the object is in no category and is not
// counted.
int MORAK_InfAIModule::get_category(int type, int object_class) {
    if (object_class == 8) return 35;
    if (object_class == 50 || object_class == 51) return 33;
    if (object_class == 58) return 34;
    return type >= 0 && type < type_count ? category_table().of[type] : -1;
}

// Searches the table from the start. The returned pointer must not be kept across
// write_seen_record for a new id, which may enlarge the table and move the records.
MORAK_Seen_Record* MORAK_InfAIModule::find_seen_record(int32_t id) {
    // -1 stands for no object, so it must not match a record that holds -1.
    if (id == -1) return nullptr;
    for (MORAK_Seen_Record& r : seen_)
        if (r.id == id) return &r;
    return nullptr;
}

int MORAK_InfAIModule::remember_object_by_id(int32_t id) {
    return remember_object(object(id), 0);
}

// Files one sighted object in the lists that apply to it and returns 1 when the object was
// accepted, even if the full record table had no room for it. A from_ally value other than 0 marks
// a sighting passed on by another module.
int MORAK_InfAIModule::remember_object(VOK_Static_Object* o, int from_ally) {
    if (!o || o->id < 0 || !o->master) return 0;
    int c = o->master->object_class;
    const bool interesting =
        is_unit_class(c) || c == 1 || c == 3 || c == 4 || c == 7 || (c >= 21 && c <= 31) || c == 60;
    if (!interesting) return 0;
    // An annex stands for its parent: the parent is remembered instead, and its class replaces the
    // one just read. Otherwise each part of one building would be stored as an object of its own.
    if (o->type_code == 80 && o->annex_parent) {
        o = o->annex_parent;
        if (!o->master) return 0;
        c = o->master->object_class;
    }
    // An object of type code 80 whose state is final is not remembered any more.
    if (o->type_code == 80 && o->state_is_final()) return 0;
    VOK_Player* p = player();
    const int own = own_number();
    const int owner = o->owner ? o->owner->number : 0;
    // Allied computer players share what this one sees.
    if (!from_ally && p && p->world && owner >= 1 && p->is_enemy(owner) && p->world->player_count() > 3 &&
        strategic_number(194) == 1) {
        for (int i = 1; i < p->world->player_count(); ++i) {
            if (i == own) continue;
            VOK_Player* other = p->world->get_player(i);
            // The alliance must hold in both directions, and the receiver must be run by the
            // computer.
            if (!other || !other->is_computer_player() || !p->is_ally(i) || !other->is_ally(own)) continue;
            // The cast picks out players of the type that carries such a module; one without a
            // playerAI is passed over.
            if (auto* mp = dynamic_cast<MORAK_Player*>(other); mp && mp->playerAI)
                mp->playerAI->information.remember_object(o, 1);
        }
    }
    const int type = o->master->id;
    // Class 28 is always put on the defend list. The others depend on strategic numbers: own type
    // 45 on 70, own type 109 on 56, class 27 on 52, class 29 on 50 and class 30 on 51.
    if (c == 28 || (owner == own && type == 45 && strategic_number(70) > 0) ||
        (owner == own && type == 109 && strategic_number(56) > 0) || (c == 27 && strategic_number(52) > 0) ||
        (c == 29 && strategic_number(50) > 0) || (c == 30 && strategic_number(51) > 0))
        defend_ids_.add_unique(o->id);
    // Asks the list and not the condition above, so an object added earlier still counts as
    // defended after its strategic number has dropped to 0.
    const bool defend = defend_ids_.contains(o->id) != 0;
    seen_ids_.add_unique(o->id);
    if (c == 1 || c == 3 || c == 4 || c == 7 || c == 23 || c == 24 || c == 25 || c == 27 || c == 29 ||
        c == 30 || c == 31 || c == 60)
        add_site(o);
    if (c == 21 || c == 26 || c == 28) special_ids_.add_unique(o->id);
    if (is_unit_class(c)) unit_ids_.add_unique(o->id);
    // An object outside the unit classes gets a seen record only when it is to be defended. The
    // rest stay as ids and, where the class fits, as resource sites.
    if (is_unit_class(c) || defend) {
        // An object that cannot fight keeps zeros here, so its range of 0 keeps it from covering
        // any point but its own in collect_covering_enemies.
        float damage = 0.0f, interval = 0.0f, range = 0.0f;
        if (auto* combat = dynamic_cast<VOK_Combat_Object*>(o)) {
            damage = combat->damage_against(nullptr);
            interval = combat->get_reload_time();
            range = combat->get_max_range();
        }
        write_seen_record(o->id, type, c, saturate<int32_t>(o->x), saturate<int32_t>(o->y),
                          saturate<int32_t>(o->z), owner, saturate<int32_t>(o->hit_points), 0, 0, damage,
                          interval, range, o);
    }
    return 1;
}

// Updates the record of a known id or takes the first free slot for a new one. Returns null for id
// -1 and when the table is full at seen_max.
MORAK_Seen_Record* MORAK_InfAIModule::write_seen_record(int32_t id, int type, int object_class, int x, int y,
                                                        int z, int owner, int hit_points, int32_t value,
                                                        int flag, float damage, float interval, float range,
                                                        VOK_Static_Object* o) {
    if (id == -1) return nullptr;
    // Coordinates, owner and hit points are stored in narrow fields, so they are clamped and not
    // allowed to wrap: x = 300 is stored as 255. The time is always the present one, even for a
    // record that comes from a learning file.
    auto fill = [&](MORAK_Seen_Record& r) {
        r.id = id;
        r.type = static_cast<int16_t>(std::clamp(type, -32768, 32767));
        r.object_class = static_cast<int16_t>(std::clamp(object_class, -32768, 32767));
        r.x = static_cast<uint8_t>(std::clamp(x, 0, 255));
        r.y = static_cast<uint8_t>(std::clamp(y, 0, 255));
        r.z = static_cast<uint8_t>(std::clamp(z, 0, 255));
        r.owner = static_cast<uint8_t>(std::clamp(owner, 0, 255));
        r.hit_points = static_cast<int16_t>(std::clamp(hit_points, -32768, 32767));
        r.value = value;
        r.flag = static_cast<uint8_t>(flag);
        r.damage = damage;
        r.interval = interval;
        r.range = range;
        r.time_seen = now();
        r.holds_units = o && o->get_contents_count() > 0 ? 1 : 0;
    };
    if (MORAK_Seen_Record* r = find_seen_record(id)) {
        // Read before fill overwrites the record, since the old category is needed to move one
        // count from it to the new one.
        const int old_category = get_category(r->type, r->object_class),
                  new_category = get_category(type, object_class);
        // A move from or to "no category" touches no count.
        if (old_category != new_category && old_category >= 0 && new_category >= 0 && owner >= 1 &&
            owner <= players) {
            int32_t& from = category_count(owner, old_category);
            // Never lets a count go below zero. The counts may already have been lowered by a
            // recount that left this record out as too old.
            if (from > 0) --from;
            ++category_count(owner, new_category);
        }
        fill(*r);
        return r;
    }
    size_t index = 0;
    while (index < seen_.size() && seen_[index].used())
        ++index;
    if (index == seen_.size()) {
        if (static_cast<int32_t>(seen_.size()) >= seen_max) return nullptr;
        // Doubling matters for more than speed: load accepts only capacities of seen_start times a
        // power of two, so another way of growing would make saved games unreadable.
        seen_.resize(seen_.size() * 2);
    }
    MORAK_Seen_Record& r = seen_[index];
    fill(r);
    // Only a new record is counted, and not for objects of this player, whose numbers are kept in
    // own_types_ and own_building_count_.
    if (owner != own_number()) count_object(r);
    return &r;
}

// Adds one record to its owner's counters. A record without a category is left out of the building
// and other totals too, not just of the category counts.
void MORAK_InfAIModule::count_object(const MORAK_Seen_Record& r) {
    const int p = r.owner;
    if (p < 1 || p > players) return;
    const int category = get_category(r.type, r.object_class);
    if (category < 0) return;
    ++category_count(p, category);
    if (building_class(r.object_class)) {
        ++buildings_[p - 1];
        // Classes 6 and 8 count as buildings but not as basic ones.
        if (r.object_class != 6 && r.object_class != 8) ++basic_buildings_[p - 1];
    } else {
        ++others_[p - 1];
    }
}

// Starts the four tables from zero and counts the records again. Own records and those last seen
// before oldest are skipped, but they stay in memory.
void MORAK_InfAIModule::recount_players(int own_player, uint32_t oldest) {
    std::memset(category_counts_, 0, sizeof category_counts_);
    std::memset(basic_buildings_, 0, sizeof basic_buildings_);
    std::memset(buildings_, 0, sizeof buildings_);
    std::memset(others_, 0, sizeof others_);
    for (const MORAK_Seen_Record& r : seen_)
        if (r.used() && r.owner != own_player && r.time_seen >= oldest) count_object(r);
}

// Takes a master type but answers for its whole category. -1 says that the player or the category
// does not exist, which differs from 0, none seen.
int MORAK_InfAIModule::get_player_category_count(int p, int type) const {
    if (p < 1 || p > players) return -1;
    const int category = type >= 0 && type < type_count ? category_table().of[type] : -1;
    return category < 0 ? -1 : category_counts_[p - 1][category];
}

int MORAK_InfAIModule::get_basic_building_count(int p) const {
    return p >= 1 && p <= players ? basic_buildings_[p - 1] : 0;
}

int MORAK_InfAIModule::get_building_count(int p) const {
    return p >= 1 && p <= players ? buildings_[p - 1] : 0;
}

int MORAK_InfAIModule::get_other_object_count(int p) const {
    return p >= 1 && p <= players ? others_[p - 1] : 0;
}

// A p of -1 counts the records of all enemy players. Positions are those remembered and not the
// present ones. The edge is included: with radius 10, an object 6 and 8 tiles away gives 36 + 64 =
// 100 and counts.
int MORAK_InfAIModule::count_remembered_near(int p, int x, int y, int radius) const {
    const VOK_Player* me = player();
    // Squared in 64 bits, so that a large radius cannot overflow.
    const int64_t r2 = static_cast<int64_t>(radius) * radius;
    int n = 0;
    for (const MORAK_Seen_Record& r : seen_) {
        if (!r.used()) continue;
        if (p == -1 ? !(me && me->is_enemy(r.owner)) : r.owner != p) continue;
        const int64_t dx = r.x - x, dy = r.y - y;
        if (dx * dx + dy * dy <= r2) ++n;
    }
    return n;
}

// Compares the owner stored in the record with the owner the live object has now, which finds
// objects that changed hands. A record_owner of -1 takes all records, and objects that no longer
// exist are not counted.
int MORAK_InfAIModule::count_remembered_owned_by(int record_owner, int current_owner) const {
    int n = 0;
    for (const MORAK_Seen_Record& r : seen_) {
        if (!r.used() || (record_owner != -1 && r.owner != record_owner)) continue;
        const VOK_Static_Object* o = object(r.id);
        if (o && o->owner && o->owner->number == current_owner) ++n;
    }
    return n;
}

// ---- exploration

void MORAK_InfAIModule::mark_explored(int x, int y) {
    // Uses the stored size without fetching it. While the size is still -1, no point passes the
    // test and nothing is marked.
    if (x >= 0 && y >= 0 && x < map_width_ && y < map_height_) explore_.set_value(x, y, 0);
}

int MORAK_InfAIModule::is_explore_candidate(int x, int y) const {
    return x >= 0 && y >= 0 && x < map_width_ && y < map_height_ && explore_.get_value(x, y) != 255 ? 1 : 0;
}

// The corners are copies and are forced onto the map, so a rectangle reaching over the edge is cut
// to fit. Tiles never explored keep 255, and tiles in sight stay fresh.
void MORAK_InfAIModule::mark_stale(int x0, int y0, int x1, int y1) {
    clamp_point(x0, y0);
    clamp_point(x1, y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (explore_.get_value(x, y) != 255 && !visible_now(x, y)) explore_.set_value(x, y, 2);
}

// The map is divided into 4 by 4 sectors. Counter 0 counts explored tiles, 1 events in which this
// player was attacked and 2 events in which it attacked. An index out of range reads as 0.
int32_t MORAK_InfAIModule::sector_value(int column, int row, int which) const {
    return column >= 0 && column < 4 && row >= 0 && row < 4 && which >= 0 && which < 3
               ? sectors_[column][row][which]
               : 0;
}

// Marks one tile explored and remembers what stands on it. Returns the terrain if an object of
// class 31 stands there, otherwise -1, so callers can count wooded tiles by terrain.
int MORAK_InfAIModule::explore_tile(VOK_Map& map, int x, int y, int w, int h, bool remember_all) {
    // The caller must have checked that the point is on the map: then w and h are above 0 and the
    // index stays within 0 to 3. With w = 120, x = 95 falls in column 380 / 120 = 3.
    ++sectors_[4 * x / w][4 * y / h][0];
    explore_.set_value(x, y, 0);
    VOK_Tile* tile = map.tile_at(x, y);
    if (!tile) return -1;
    const bool visible = remember_all || visible_now(x, y);
    bool trees = false;
    // Remembering may change the tile's list (an annex's head is taken): walk a copy.
    std::vector<VOK_Static_Object*> here(tile->objects,
                                         tile->objects + (tile->objects ? tile->object_count : 0));
    for (VOK_Static_Object* o : here) {
        if (!o || !o->master) continue;
        if (o->master->object_class == 31) trees = true;
        // On a tile that is explored but out of sight, only objects that show through fog are
        // remembered.
        if (!visible && !o->master->visible_in_fog) continue;
        remember_object(o, 0);
    }
    return trees ? tile->terrain : -1;
}

void MORAK_InfAIModule::take_explored_tiles(int count) {
    VOK_Player* p = player();
    if (!p || !p->world || !p->world->map || count <= 0) return;
    VOK_Map& map = *p->world->map;
    const int w = get_map_width(), h = get_map_height();
    const auto& pairs = p->tile_changes.pairs;
    const int n = std::min(count, static_cast<int>(pairs.size()));
    // New changes are appended, so the last n pairs are the ones to take. Starting from the front
    // would take old ones again.
    for (size_t i = pairs.size() - static_cast<size_t>(n); i < pairs.size(); ++i) {
        const int x = pairs[i].x, y = pairs[i].y;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const int t = explore_tile(map, x, y, w, h, false);
        // The terrain counts only when explore_tile found a class 31 object there, as it returns
        // -1 otherwise. This is also where resource 1 becomes found; add_site and
        // refresh_resource_found do not set it.
        if (t == 10 || t == 13 || t == 17 || t == 18 || t == 19 || t == 20 || t == 21 || t == 49 || t == 50) {
            ++forest_tiles_;
            found_[found_slot[1]] = 1;
        }
    }
}

// Walks the full map as if all of it were in sight, so objects hidden by fog are remembered too.
// It raises the tile count but sets no found flag.
void MORAK_InfAIModule::take_whole_map() {
    VOK_Player* p = player();
    if (!p || !p->world || !p->world->map) return;
    VOK_Map& map = *p->world->map;
    const int w = get_map_width(), h = get_map_height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int t = explore_tile(map, x, y, w, h, true);
            if (t == 10 || t == 13 || t == 17 || t == 19 || t == 20 || t == 21) ++forest_tiles_;
        }
}

// ---- events

void MORAK_InfAIModule::count_sector(int x0, int y0, int x1, int y1, int attacked, int attacking) {
    if (map_width_ <= 0 || map_height_ <= 0) return;
    // Uses the middle of the two points. On a map 120 wide, x0 = 90 and x1 = 100 give 4 * 190 /
    // 240 = 3. The minimum with 3 catches points beyond the edge, which would fall outside the
    // table.
    const int c = std::min(3, 4 * (x0 + x1) / (2 * map_width_)),
              r = std::min(3, 4 * (y0 + y1) / (2 * map_height_));
    if (c < 0 || r < 0) return;
    const int own = own_number();
    // Being attacked goes first: an event in which this player is on both sides is counted once,
    // as an attack on it.
    if (attacked == own)
        ++sectors_[c][r][1];
    else if (attacking == own)
        ++sectors_[c][r][2];
}

// Stores an event in a free slot and returns its index, or -1 if the log has no slots at all. The
// log does not grow, as load expects exactly event_capacity entries.
int MORAK_InfAIModule::record_event(int kind, int x0, int y0, int x1, int y1, int attacking, int attacked,
                                    int value, int flag, uint32_t time, int32_t extra) {
    auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    // Clamped before the sector is counted, so that the sector and the stored record describe the
    // same points.
    x0 = byte(x0), y0 = byte(y0), x1 = byte(x1), y1 = byte(y1);
    count_sector(x0, y0, x1, y1, attacked, attacking);
    int index = -1;
    for (size_t i = 0; i < events_.size() && index < 0; ++i)
        if (events_[i].used == -1) index = static_cast<int>(i);
    if (index < 0) {
        // Full: the newest record gives way.
        uint32_t newest = 0;
        for (size_t i = 0; i < events_.size(); ++i)
            if (index < 0 || events_[i].time > newest) {
                index = static_cast<int>(i);
                newest = events_[i].time;
            }
    }
    if (index < 0) return -1;
    MORAK_Event_Record& e = events_[static_cast<size_t>(index)];
    e = MORAK_Event_Record{};
    e.used = 1;
    e.kind = byte(kind);
    e.x0 = static_cast<uint8_t>(x0);
    e.y0 = static_cast<uint8_t>(y0);
    e.x1 = static_cast<uint8_t>(x1);
    e.y1 = static_cast<uint8_t>(y1);
    // Stored as bytes, so a player number of -1 becomes 0.
    e.attacker = byte(attacking);
    e.attacked = byte(attacked);
    e.value = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    e.flag = byte(flag);
    e.time = time;
    e.extra = extra;
    return index;
}

int MORAK_InfAIModule::record_point_event(int kind, int x, int y, int attacking, int attacked, int value,
                                          int flag, uint32_t time, int32_t extra) {
    return record_event(kind, x, y, x, y, attacking, attacked, value, flag, time, extra);
}

// ---- resource sites

int MORAK_InfAIModule::site_kind_of_class(int c) {
    // Any class not named here belongs to kind 0, so the result is always a valid list index.
    return c == 31 ? 1 : c == 30 ? 2 : c == 29 ? 3 : 0;
}

const MORAK_Site_Record* MORAK_InfAIModule::site(int kind, int index) const {
    if (kind < 0 || kind >= 4 || index < 0 || index >= static_cast<int>(sites_[kind].size())) return nullptr;
    return &sites_[kind][static_cast<size_t>(index)];
}

// The kind is not checked here; callers must pass 0 to 3.
MORAK_Site_Record* MORAK_InfAIModule::find_site(int kind, int32_t id) {
    for (MORAK_Site_Record& s : sites_[kind])
        if (s.id == id) return &s;
    return nullptr;
}

int32_t MORAK_InfAIModule::resource_found(int resource) const {
    // The flags lie in saved order and not by resource number: resource 1 is read from slot 3 and
    // resource 3 from slot 1. Writers go through found_slot as well.
    return resource >= 0 && resource < 4 ? found_[found_slot[resource]] : 0;
}

void MORAK_InfAIModule::add_resource_type(int kind, int type) {
    // The limit matches load, which refuses a list longer than type_count.
    if (kind >= 0 && kind < 4 && resource_types_[kind].size() < static_cast<size_t>(type_count))
        resource_types_[kind].push_back(type);
}

// Finds the nearest own building that takes the site's class, writes its id to drop_site and
// returns the distance. Without one, drop_site is -1 and the result FLT_MAX. Setting include_main
// to 0 leaves out the main building.
float MORAK_InfAIModule::drop_distance(VOK_Static_Object* site_object, int include_main, int32_t& drop_site) {
    drop_site = -1;
    if (!site_object || !site_object->master) return FLT_MAX;
    const int c = site_object->master->object_class;
    // Zones are those of the site's own zone map (a site without one lies in zone 0, as does every
    // building then); class 25 sites take drop sites in any zone.
    const int zone = c == 25 ? -1 : site_object->own_zone();
    float best = FLT_MAX;
    // The first pass looks at buildings in the site's zone, the second at the others, and the
    // second runs only if the first found nothing. A building in the same zone 12 tiles away is
    // thus preferred to one in another zone 4 tiles away.
    for (int pass = 0; pass < 2 && drop_site < 0; ++pass) {
        for (int32_t id : own_buildings_.items()) {
            VOK_Static_Object* b = object(id);
            if (!b || !b->master) continue;
            const int t = b->master->id;
            if ((t == 109 && !include_main) || !accepts(c, t)) continue;
            const bool same_zone =
                zone < 0 || site_object->zone_at(tile_of_position(b->x), tile_of_position(b->y)) == zone;
            if (pass == 0 ? !same_zone : same_zone) continue;
            const float d = squared(b->x - site_object->x, b->y - site_object->y);
            // Squares are compared, and the root is taken once at the end.
            if (drop_site < 0 || d < best) {
                best = d;
                drop_site = id;
            }
        }
    }
    return drop_site < 0 ? FLT_MAX : std::sqrt(best);
}

// Can only lower the minimum. When the closest site's distance grows, the stored value stays until
// the kind is refreshed or recomputed. Of equally distant sites the first one tested is kept.
void MORAK_InfAIModule::update_minimum(int kind, int index) {
    const MORAK_Site_Record& s = sites_[kind][static_cast<size_t>(index)];
    if (min_drop_[kind] == -1 || s.drop_distance < min_drop_[kind]) {
        min_drop_[kind] = s.drop_distance;
        closest_site_[kind] = s.id;
    }
}

// Adds a site or, if its id is already listed, brings its distance and drop site up to date.
// Returns 0 only without an object or master, or when the list is full.
int MORAK_InfAIModule::add_site(VOK_Static_Object* o) {
    if (!o || !o->master) return 0;
    const int c = o->master->object_class;
    const int k = o->master->id == 50 ? 0 : site_kind_of_class(c);
    std::vector<MORAK_Site_Record>& list = sites_[k];
    int32_t drop = -1;
    const float d = drop_distance(o, 1, drop);
    // Tested before the cast, as FLT_MAX does not fit an int. Fractions are cut, so 17.8 becomes
    // 17, and 255 stands both for 255 tiles or more and for no drop site at all.
    const uint8_t dist = static_cast<uint8_t>(d >= 255.0f ? 255 : static_cast<int>(d));
    if (MORAK_Site_Record* s = find_site(k, o->id)) {
        s->drop_distance = dist;
        s->weighted_distance = 2 * dist;
        s->drop_site = drop;
        update_minimum(k, static_cast<int>(s - list.data()));
        return 1;
    }
    if (static_cast<int32_t>(list.size()) >= site_max) return 0;
    // This is the capacity that save writes, kept apart from the vector's own. It starts at
    // site_start and doubles when the list reaches it.
    if (site_capacity_[k] <= static_cast<int32_t>(list.size()))
        site_capacity_[k] = site_capacity_[k] == 0 ? site_start : site_capacity_[k] * 2;
    MORAK_Site_Record s;
    s.id = o->id;
    s.x = static_cast<uint8_t>(std::clamp(saturate<int32_t>(o->x), 0, 255));
    s.y = static_cast<uint8_t>(std::clamp(saturate<int32_t>(o->y), 0, 255));
    s.kind = static_cast<uint8_t>(k);
    s.drop_distance = dist;
    s.weighted_distance = 2 * dist;
    s.drop_site = drop;
    list.push_back(s);
    update_minimum(k, static_cast<int>(list.size() - 1));
    // Resources near the town (or anywhere, without a main building) count as found.
    VOK_Static_Object* main = nullptr;
    for (int32_t id : own_buildings_.items())
        if (VOK_Static_Object* b = object(id); b && b->master && b->master->id == 109) {
            main = b;
            break;
        }
    auto near_main = [&](int n) {
        return !main ||
               std::sqrt(squared(main->x - o->x, main->y - o->y)) < static_cast<float>(strategic_number(n));
    };
    // Kinds 2 and 3 use the distance in strategic number 86. Kind 0 uses 87 and counts only class
    // 27, so other kind 0 sites do not mark the resource as found.
    if ((k == 2 || k == 3) && near_main(86)) found_[found_slot[k]] = 1;
    if (k == 0 && c == 27 && near_main(87)) found_[found_slot[0]] = 1;
    return 1;
}

// The minimum is cleared first because update_minimum cannot raise it. A site that is gone, or
// whose object cannot be looked up, keeps its last measured distance.
void MORAK_InfAIModule::refresh_drop_distances(int kind) {
    if (kind < 0 || kind >= 4) return;
    min_drop_[kind] = -1;
    closest_site_[kind] = -1;
    for (size_t i = 0; i < sites_[kind].size(); ++i) {
        MORAK_Site_Record& s = sites_[kind][i];
        if (!s.gone) {
            if (VOK_Static_Object* o = object(s.id)) {
                int32_t drop = -1;
                const float d = drop_distance(o, 1, drop);
                s.drop_distance = static_cast<uint8_t>(d >= 255.0f ? 255 : static_cast<int>(d));
                s.weighted_distance = 2 * s.drop_distance;
                s.drop_site = drop;
            }
        }
        update_minimum(kind, static_cast<int>(i));
    }
}

// Works from the stored distances without measuring. take_learning_data relies on this, as its
// sites come from a file and their objects may not be known here.
void MORAK_InfAIModule::recompute_closest_site(int kind) {
    if (kind < 0 || kind >= 4) return;
    min_drop_[kind] = -1;
    closest_site_[kind] = -1;
    for (size_t i = 0; i < sites_[kind].size(); ++i)
        if (!sites_[kind][i].gone) update_minimum(kind, static_cast<int>(i));
}

// A hold above 0 makes compute_forage_too_far and refresh_resource_found pass over the site;
// setting 0 releases it. Returns 0 if there is no such site.
int MORAK_InfAIModule::set_site_hold(int kind, int32_t site_id, int hold) {
    if (kind < 0 || kind >= 4) return 0;
    MORAK_Site_Record* s = find_site(kind, site_id);
    if (!s) return 0;
    s->hold = static_cast<uint8_t>(std::clamp(hold, 0, 255));
    return 1;
}

// Sets flags and does not clear them: a resource once found stays found. Kind 1 is not scanned,
// since its flag is set from explored tiles.
void MORAK_InfAIModule::refresh_resource_found() {
    VOK_Static_Object* main = nullptr;
    for (int32_t id : own_buildings_.items())
        if (VOK_Static_Object* b = object(id); b && b->master && b->master->id == 109) {
            main = b;
            break;
        }
    auto scan = [&](int kind, int number, bool class27) {
        if (found_[found_slot[kind]]) return;
        for (const MORAK_Site_Record& s : sites_[kind]) {
            if (s.gone || s.hold > 0) continue;
            VOK_Static_Object* o = object(s.id);
            if (!o || !o->master || (class27 && o->master->object_class != 27)) continue;
            // Without a main building, the first usable site is enough, whatever its distance.
            if (!main || std::sqrt(squared(main->x - o->x, main->y - o->y)) <
                             static_cast<float>(strategic_number(number))) {
                found_[found_slot[kind]] = 1;
                return;
            }
        }
    };
    scan(0, 87, true);
    scan(2, 86, false);
    scan(3, 86, false);
}

// Marks the sites around an attacked object as dangerous from now on. An unknown attacker is
// treated like an ordinary one.
void MORAK_InfAIModule::note_site_attack(int32_t attacked_id, int32_t attacker_id) {
    VOK_Static_Object* victim = object(attacked_id);
    if (!victim) return;
    VOK_Static_Object* attacker = object(attacker_id);
    const int attacker_type = attacker && attacker->master ? attacker->master->id : -1;
    const int attacker_class = attacker && attacker->master ? attacker->master->object_class : -1;
    const bool tower_like =
        attacker_class == 9 || attacker_class == 10 || attacker_type == 82 || attacker_type == 109;
    // An attack within 10 tiles of the first main building found is ignored, since 100 is that
    // distance squared. Attackers of class 9 or 10, or of type 82 or 109, are noted even there.
    if (!tower_like)
        for (int32_t id : own_buildings_.items())
            if (VOK_Static_Object* b = object(id); b && b->master && b->master->id == 109) {
                if (squared(b->x - victim->x, b->y - victim->y) <= 100.0f) return;
                break;
            }
    const int vx = saturate<int32_t>(victim->x), vy = saturate<int32_t>(victim->y);
    const int32_t t = static_cast<int32_t>(now());
    for (auto& list : sites_)
        for (MORAK_Site_Record& s : list) {
            const int dx = s.x - vx, dy = s.y - vy;
            // Covers sites up to 6 tiles from the victim. A site at 20, 20 and a victim at 24, 24
            // give 16 + 16 = 32, which is within 36.
            if (dx * dx + dy * dy <= 36) s.danger_time = t;
        }
}

// Lists remembered enemies whose range reaches the point. The range is the one stored at the last
// sighting, while position, owner and health come from the live object.
void MORAK_InfAIModule::collect_covering_enemies(float x, float y, VOK_Growable_Array& out) const {
    out.clear();
    const VOK_Player* me = player();
    for (const MORAK_Seen_Record& r : seen_) {
        if (!r.used()) continue;
        const VOK_Static_Object* o = object(r.id);
        // Objects in a state above 2 or with less than 1 hit point are no longer counted as a
        // threat. Without a player the result is empty.
        if (!o || !o->owner || !me || !me->is_enemy(o->owner->number) || o->state > 2 || o->hit_points < 1.0f)
            continue;
        if (r.range >= std::sqrt(squared(o->x - x, o->y - y))) out.add_unique(r.id);
    }
}

void MORAK_InfAIModule::compute_forage_too_far() {
    // Assumes there is nothing near, and a single usable site is enough to clear the flag.
    forage_too_far_ = 1;
    const uint32_t t = now();
    for (const MORAK_Site_Record& s : sites_[0]) {
        if (s.gone || s.hold > 0) continue;
        // A site is avoided for 60000 time units after an attack nearby. -1 means no attack was
        // noted; it must be tested apart, because as an unsigned time it would look like a real
        // one.
        if (s.danger_time != -1 && static_cast<uint32_t>(t - static_cast<uint32_t>(s.danger_time)) < 60000u)
            continue;
        VOK_Static_Object* o = object(s.id);
        if (!o || !o->master) continue;
        const int c = o->master->object_class;
        // Class 1 counts only while it is not inside a container. As distances are cut to whole
        // tiles, below 11 includes a real distance of 10.9.
        if ((c == 27 || (c == 1 && !o->get_container())) && s.drop_distance < 11) {
            forage_too_far_ = 0;
            return;
        }
    }
}

// Adds up the free places in own buildings of type 319 that are in state 2.
void MORAK_InfAIModule::compute_nursery_headroom() {
    int32_t room = 0;
    for (int32_t id : own_buildings_.items()) {
        VOK_Static_Object* b = object(id);
        if (!b || !b->master || b->master->id != 319 || b->state != 2) continue;
        room += b->master->garrison_capacity;
        room -= b->get_contents_count();
        // Held at zero after each building, so the order matters: a building 2 over its capacity
        // takes 2 from the room counted before it, but nothing if it comes first.
        if (room < 0) room = 0;
    }
    nursery_headroom_ = room;
}

// ---- placement records

int MORAK_InfAIModule::get_placement_category(int type, int needs_power) {
    switch (type) {
    case 323:
        return 1;
    case 68:
    case 319:
        return 2;
    case 79:
    case 196:
    case 234:
    case 235:
    case 236:
        return 3;
    case 72:
    case 117:
    case 155:
    case 195:
        return 4;
    case 276:
        return 6;
    case 45:
        return 7;
    case 50:
        return 8;
    case 109:
        return 9;
    case 70:
        return 10;
    case 562:
        return 11;
    case 598:
        return 12;
    case 584:
        return 13;
    case 335:
        return 14;
    case 12:
        return 15;
    default:
        return needs_power ? 16 : 5;
    }
}

// Records a building type at a tile. Repeating the same type and tile changes only the state. The
// state must be at most 3, because load refuses a larger one. Returns 0 when the table is full.
int MORAK_InfAIModule::set_placement_record(int type, int x, int y, int state) {
    // Clamped before the search, so that the comparison uses the same values that were stored.
    const uint8_t bx = static_cast<uint8_t>(std::clamp(x, 0, 255)),
                  by = static_cast<uint8_t>(std::clamp(y, 0, 255));
    for (MORAK_Placement_Record& r : placements_)
        if (r.type == type && r.x == bx && r.y == by) {
            r.state = static_cast<uint8_t>(state);
            return 1;
        }
    size_t index = 0;
    while (index < placements_.size() && placements_[index].type != -1)
        ++index;
    if (index == placements_.size()) {
        if (static_cast<int32_t>(placements_.size()) >= placement_max) return 0;
        const size_t old = placements_.size();
        // Doubled for the same reason as the seen records: load refuses a capacity that doubling
        // from placement_start cannot reach.
        placements_.resize(old * 2);
        for (size_t i = old; i < placements_.size(); ++i)
            placements_[i].state = static_cast<uint8_t>(state);
    }
    placements_[index] = MORAK_Placement_Record{type, static_cast<uint8_t>(state), bx, by, 0};
    return 1;
}

int MORAK_InfAIModule::update_placement_record(int type, int x, int y, int state) {
    for (size_t i = 0; i < placements_.size(); ++i) {
        MORAK_Placement_Record& r = placements_[i];
        if (r.type == type && r.type != -1 && r.x == x && r.y == y) {
            // State 3 frees the slot: the type becomes -1, and set_placement_record can use it
            // again.
            if (state == 3)
                r = MORAK_Placement_Record{-1, 3, 0, 0, 0};
            else
                r.state = static_cast<uint8_t>(state);
            return static_cast<int>(i);
        }
    }
    // The table size, which is no valid index, tells the caller that nothing matched.
    return static_cast<int>(placements_.size());
}

// Considers records in state 1 only. The area is a square with its edges included: with d = 3, a
// record 3 tiles off on both axes is near.
int MORAK_InfAIModule::placed_near(int type, int x, int y, int d) const {
    for (const MORAK_Placement_Record& r : placements_)
        if (r.type == type && r.state == 1 && std::abs(r.x - x) <= d && std::abs(r.y - y) <= d) return 1;
    return 0;
}

// Gives the first and last tile a building covers, both included. Radius 1.5 at 10.5 covers tiles
// 9 to 11. The corners may lie off the map; the caller must clamp them if it needs map tiles.
void MORAK_InfAIModule::get_footprint(float x, float y, float radius, int& x0, int& y0, int& x1, int& y1) {
    const int a = saturate<int32_t>(radius);
    const int tx = saturate<int32_t>(x), ty = saturate<int32_t>(y);
    x0 = tx - a;
    y0 = ty - a;
    const bool whole = radius == static_cast<float>(a);
    // With a whole radius the last tile is one less, as the edge falls on a tile border: radius 2
    // at 10.0 covers 8 to 11, which is 4 tiles and not 5.
    x1 = whole ? tx + a - 1 : tx + a;
    y1 = whole ? ty + a - 1 : ty + a;
}

// ---- wall lines

namespace {
// A segment kept left to right, with all of its tiles still to be seen.
MORAK_Wall_Segment wall_segment(bool open, int32_t tiles, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    MORAK_Wall_Segment s;
    s.plain = open ? 0 : 1;
    // The upper limit is the same one load applies to a segment's tile count.
    s.tiles = std::clamp(tiles, 0, 4 * MORAK_InfAIModule::explore_size);
    s.unexplored = s.tiles;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    if (s.x0 > s.x1) {
        // Both coordinates are swapped together, so the line itself stays the same. load refuses a
        // segment with x0 above x1, and find_gate_site reads the slope from the y values alone.
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
    return s;
}
} // namespace

// Replaces a wall line with segments made from planned runs. Wall types, reserved gates and
// progress of the earlier line are lost.
void MORAK_InfAIModule::set_wall_line(int line, VOK_Wall_Run_List&& runs) {
    if (line < 0 || line > 1) return;
    MORAK_Wall_Line& l = lines_[line];
    l = MORAK_Wall_Line{};
    // Before the map size is known, the exploration map's size is the limit, so that walking a
    // segment cannot leave it.
    const int32_t map_w = map_width_ > 0 ? map_width_ : explore_size;
    const int32_t map_h = map_height_ > 0 ? map_height_ : explore_size;
    for (const VOK_Wall_Run& run : runs.runs) {
        const int32_t x0 = run.start_x, y0 = run.start_y, x1 = run.end_x, y1 = run.end_y;
        // A run with an end off the map gives no segment: the line walks its tiles on the map.
        if (x0 < 0 || x1 < 0 || y0 < 0 || y1 < 0 || x0 >= map_w || x1 >= map_w || y0 >= map_h || y1 >= map_h)
            continue;
        const int32_t ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
        if (ax == 0 || ay == 0 || ax == ay) {
            l.segments.push_back(wall_segment(run.open != 0, run.length, x0, y0, x1, y1));
            continue;
        }
        // A diagonal run that meets the map's edge goes on along the edge: it is kept as its
        // diagonal piece and its straight piece, so every segment is a straight line of tiles.
        const int32_t k = std::min(ax, ay), sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
        const int32_t cx = x0 + k * sx, cy = y0 + k * sy;
        l.segments.push_back(wall_segment(run.open != 0, k + 1, x0, y0, cx, cy));
        l.segments.push_back(wall_segment(run.open != 0, std::max(ax, ay) - k, ax > ay ? cx + sx : cx,
                                          ay > ax ? cy + sy : cy, x1, y1));
    }
    // The list is taken over, so the caller gets it back empty.
    runs = VOK_Wall_Run_List{};
    l.recompute();
    l.position = 0;
}

void MORAK_InfAIModule::enable_wall_line(int line) {
    // An empty line cannot be enabled; the calls below treat it like a disabled one.
    if (line >= 0 && line < 2 && !lines_[line].segments.empty()) lines_[line].enabled = 1;
}

int MORAK_InfAIModule::get_gate_count(int line) const {
    const MORAK_Wall_Line* l = wall_line(line);
    return l && l->enabled && !l->segments.empty() ? l->gates : 0;
}

// A line that is disabled or empty reports 100, the same as a finished wall, so callers find
// nothing left to build.
int MORAK_InfAIModule::get_wall_completed_percentage(int line) const {
    const MORAK_Wall_Line* l = wall_line(line);
    return l && l->enabled && !l->segments.empty() ? l->completed : 100;
}

int MORAK_InfAIModule::get_wall_invisible_percentage(int line) const {
    const MORAK_Wall_Line* l = wall_line(line);
    if (!l || !l->enabled || l->segments.empty() || l->total <= 0) return 0;
    // With 12 of 40 tiles unexplored this gives 30. The product is formed in 64 bits so that it
    // cannot overflow.
    return static_cast<int>(static_cast<int64_t>(l->unexplored) * 100 / l->total);
}

int MORAK_InfAIModule::get_wall_tiles_left(int line) const {
    const MORAK_Wall_Line* l = wall_line(line);
    return l && l->enabled && !l->segments.empty() ? l->missing + l->unexplored : 0;
}

// Checks one segment per call and moves on, finishing one line before turning to the other. The
// work is thereby spread over many calls, and totals are up to date only for segments already
// visited.
void MORAK_InfAIModule::evaluate_wall_step(Line_Tile_Counter count_tiles, void* context) {
    wall_cursor_ = wall_cursor_ == 1 ? 1 : 0;
    MORAK_Wall_Line& l = lines_[wall_cursor_];
    if (!l.enabled || l.segments.empty()) {
        // A disabled or empty line uses up this call; the other line is looked at in the next one.
        wall_cursor_ ^= 1;
        return;
    }
    if (l.position < 0 || l.position >= static_cast<int32_t>(l.segments.size())) l.position = 0;
    MORAK_Wall_Segment& s = l.segments[static_cast<size_t>(l.position)];
    // m starts at the old value, so without a counter function the number of missing tiles stays
    // unchanged and only the unexplored ones are counted anew.
    int u = 0, m = s.missing;
    if (count_tiles) {
        count_tiles(context, s.x0, s.y0, s.x1, s.y1, &u, &m);
    } else {
        // Walk the segment tile by tile over the exploration map.
        const int dx = s.x1 > s.x0 ? 1 : s.x1 < s.x0 ? -1 : 0, dy = s.y1 > s.y0 ? 1 : s.y1 < s.y0 ? -1 : 0;
        int x = s.x0, y = s.y0;
        for (int i = 0; i < s.tiles; ++i, x += dx, y += dy)
            if (explore_.get_value(x, y) == 255) ++u;
    }
    // Missing tiles release one reserved gate per visit, after which find_gate_site can offer the
    // segment again. Both counts are lowered so that the line's count remains the sum over its
    // segments.
    if (m > 0 && s.gates > 0) {
        --s.gates;
        --l.gates;
    }
    // The difference is added before the segment's own values are overwritten; in the reverse
    // order it would always be 0.
    l.unexplored += u - s.unexplored;
    l.missing += m - s.missing;
    s.unexplored = u;
    s.missing = m;
    l.completed =
        l.total > 0
            ? 100 - static_cast<int32_t>((static_cast<int64_t>(l.missing) + l.unexplored) * 100 / l.total)
            : 100;
    if (++l.position >= static_cast<int32_t>(l.segments.size())) {
        l.position = 0;
        wall_cursor_ ^= 1;
    }
}

// Returns the first segment that is fully explored and has missing tiles. One with unseen tiles is
// passed over, because its gaps are not yet all known. -1 means no segment qualifies.
int MORAK_InfAIModule::find_wall_segment(int line) const {
    const MORAK_Wall_Line* l = wall_line(line);
    if (!l || !l->enabled) return -1;
    for (size_t i = 0; i < l->segments.size(); ++i)
        if (l->segments[i].unexplored == 0 && l->segments[i].missing > 0) return static_cast<int>(i);
    return -1;
}

// Until a type other than -1 is set, find_gate_site skips the segment.
void MORAK_InfAIModule::set_segment_wall_type(int line, int segment, int type) {
    if (line < 0 || line > 1 || segment < 0 || segment >= static_cast<int>(lines_[line].segments.size()))
        return;
    lines_[line].segments[static_cast<size_t>(segment)].wall_type = type;
}

// Picks the first segment that can take a gate and returns the gate type for its direction, or -1.
// With reserve set, the gate is counted at once and the next call moves on to another segment.
int MORAK_InfAIModule::find_gate_site(int line, int* segment, float* x, float* y, int reserve) {
    if (line < 0 || line > 1) return -1;
    MORAK_Wall_Line& l = lines_[line];
    for (size_t i = 0; i < l.segments.size(); ++i) {
        MORAK_Wall_Segment& s = l.segments[i];
        if (s.wall_type == -1 || s.gates != 0) continue;
        if (!(s.tiles >= 4 || (s.tiles >= 3 && l.long_segments <= 3))) continue;
        const bool odd = s.tiles % 2 == 1;
        // The middle of the two end tiles, which the branches below shift so that the gate is
        // centred on the wall. A horizontal wall from 10, 20 to 13, 20 has its middle at 11.5, 20
        // and gives 12.0, 20.5; one ending at 12, 20 gives 11.0, 20.5.
        float px = static_cast<float>(s.x0 + s.x1) / 2.0f, py = static_cast<float>(s.y0 + s.y1) / 2.0f;
        int type;
        if (s.x0 == s.x1) {
            px += 0.5f;
            if (!odd) py += 0.5f;
            type = 490;
        } else if (s.y0 == s.y1) {
            if (!odd) px += 0.5f;
            py += 0.5f;
            type = 487;
        } else if (s.y1 < s.y0) {
            if (odd) {
                // From 10, 12 to 12, 10 the middle is 11, 11 and the gate goes to 12, 11. With an
                // even number of tiles both values end in .5 and are raised to whole numbers.
                px += 1.0f;
            } else {
                px += 0.5f;
                py += 0.5f;
            }
            type = 673;
        } else {
            if (!odd) {
                px += 0.5f;
                py += 0.5f;
            }
            type = 665;
        }
        if (segment) *segment = static_cast<int>(i);
        if (x) *x = px;
        if (y) *y = py;
        if (reserve) {
            ++s.gates;
            ++l.gates;
        }
        return type;
    }
    return -1;
}

// ---- attack notes and flags

void MORAK_InfAIModule::drop_old_notes() {
    const uint32_t t = now();
    // Early in the game no note can be old enough, so the list is not searched.
    if (t <= note_keep_ms) return;
    notes_.erase(std::remove_if(notes_.begin(), notes_.end(),
                                [&](const MORAK_Attack_Note& n) { return t - n.time > note_keep_ms; }),
                 notes_.end());
}

// Notes who attacked what and where. Positions are copied, so the note remains useful after either
// object has moved or gone.
void MORAK_InfAIModule::add_attack_note(int32_t victim_id, int32_t attacker_id) {
    VOK_Static_Object* victim = object(victim_id);
    if (!victim) return;
    drop_old_notes();
    // Notes are appended in order of time, so the first one is the oldest and makes room.
    if (static_cast<int32_t>(notes_.size()) >= note_max) notes_.erase(notes_.begin());
    MORAK_Attack_Note n;
    n.victim = victim_id;
    n.victim_pos[0] = victim->x;
    // The stored order is x, z, y, with the height in the middle; readers must not take the second
    // value for y.
    n.victim_pos[1] = victim->z;
    n.victim_pos[2] = victim->y;
    VOK_Static_Object* attacker = attacker_id >= 0 ? object(attacker_id) : nullptr;
    if (attacker) {
        n.attacker = attacker_id;
        n.attacker_owner = attacker->owner ? attacker->owner->number : -1;
        int range = 0;
        if (auto* combat = dynamic_cast<VOK_Combat_Object*>(attacker))
            range = saturate<int32_t>(combat->get_max_range());
        // At least 4, so an attacker that fights at close range still gives a usable area.
        n.range = std::max(range, 4);
        n.attacker_pos[0] = attacker->x;
        n.attacker_pos[1] = attacker->z;
        n.attacker_pos[2] = attacker->y;
    } else {
        // With an unknown attacker the victim's own position stands in for the attacker's, with a
        // range of 5.
        n.range = 5;
        std::memcpy(n.attacker_pos, n.victim_pos, sizeof n.victim_pos);
    }
    n.time = now();
    notes_.push_back(n);
}

// The index goes from 0 to 8 and is returned unchanged even when out of range, so the result does
// not show whether anything was set.
int MORAK_InfAIModule::set_attack_flag_a(int p, int value) {
    if (p >= 0 && p <= 8) flags_a_[p] = value ? 1 : 0;
    return p;
}

int MORAK_InfAIModule::set_attack_flag_b(int p, int value) {
    if (p >= 0 && p <= 8) flags_b_[p] = value ? 1 : 0;
    return p;
}

// ---- goals, tribute, unit lines

int MORAK_InfAIModule::set_goal(int index, int value) {
    if (index >= 0 && index < goal_count) goals_[index] = value;
    return index;
}

int32_t MORAK_InfAIModule::get_tribute_total(int p, int resource) const {
    return p >= 1 && p <= players && resource >= 0 && resource < 4 ? tribute_total_[p - 1][resource] : 0;
}

int32_t MORAK_InfAIModule::get_tribute_memory(int p, int resource) const {
    return p >= 1 && p <= players && resource >= 0 && resource < 4 ? tribute_memory_[p - 1][resource] : 0;
}

// Adds to the lasting total and to the memory that clear_tribute_memory resets, so the two drift
// apart after a clear. The sum is formed in 64 bits and held at the ends of the 32-bit range.
void MORAK_InfAIModule::add_tribute(int p, int resource, int amount) {
    if (p < 1 || p > players || resource < 0 || resource >= 4) return;
    for (int32_t* v : {&tribute_total_[p - 1][resource], &tribute_memory_[p - 1][resource]}) {
        const int64_t sum = static_cast<int64_t>(*v) + amount;
        *v = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
}

void MORAK_InfAIModule::clear_tribute_memory(int p, int resource) {
    if (p >= 1 && p <= players && resource >= 0 && resource < 4) tribute_memory_[p - 1][resource] = 0;
}

void MORAK_InfAIModule::set_tribute(int p, int resource, int32_t total, int32_t memory) {
    if (p < 1 || p > players || resource < 0 || resource >= 4) return;
    tribute_total_[p - 1][resource] = total;
    tribute_memory_[p - 1][resource] = memory;
}

// ---- learning files

std::string MORAK_InfAIModule::learning_file_name(const char* scenario, const char* person, int p) {
    std::string base =
        scenario && *scenario ? std::string(scenario) + (person ? person : "") : std::string("default");
    // Built by appending: GCC 12 warns falsely about prepending a literal to a moved string.
    base += '.';
    base += std::to_string(p);
    // The 6 leaves room for the folder prefix added below, so the full name stays within the limit
    // load applies.
    if (base.size() > learning_name_max - 6 || !plat_is_bare_name(base.c_str())) return std::string();
    std::string name = "learn\\";
    name += base;
    return name;
}

int MORAK_InfAIModule::load_learning_file(const char* scenario) {
    return load_learning_file(scenario, "");
}

// Fixes the name before looking for the file. A missing file gives 0, but the name is kept, and
// write_learning_file can later create the file under it.
int MORAK_InfAIModule::load_learning_file(const char* scenario, const char* person) {
    learned_events_ = learned_seen_ = 0;
    learning_name_ = learning_file_name(scenario, person, own_number());
    name_formed_ = !learning_name_.empty();
    if (learning_name_.empty()) return 0;
    const std::string path = plat_user_path(learning_name_.c_str());
    if (path.empty()) return 0;
    MORAK_Learning_Data data;
    std::string error;
    if (!morak_read_learning_file(path, data, error)) return 0;
    return take_learning_data(data);
}

// Adds events and seen records to those already held, but replaces the site lists. Returns 0 and
// changes nothing if the map size differs.
int MORAK_InfAIModule::take_learning_data(const MORAK_Learning_Data& data) {
    // A file of another map size belongs to another map.
    if (data.width != get_map_width() || data.height != get_map_height()) return 0;
    int32_t events = 0, seen = 0;
    auto on_map = [&](int x, int y) { return x >= 0 && y >= 0 && x < map_width_ && y < map_height_; };
    for (const MORAK_Event_Record& e : data.events) {
        if (e.used == -1 || !on_map(e.x0, e.y0) || !on_map(e.x1, e.y1)) continue;
        // Goes through record_event, so the sector counters are raised for the learned events as
        // well.
        record_event(e.kind, e.x0, e.y0, e.x1, e.y1, e.attacker, e.attacked, e.value, e.flag, e.time,
                     e.extra);
        ++events;
    }
    for (const MORAK_Seen_Record& r : data.seen) {
        if (r.id < 0 || !on_map(r.x, r.y)) continue;
        // Null stops the loop: the table is full, and the records after it would fail too.
        if (!write_seen_record(r.id, r.type, r.object_class, r.x, r.y, r.z, r.owner, r.hit_points, r.value,
                               r.flag, r.damage, r.interval, r.range, nullptr))
            break;
        unit_ids_.add_unique(r.id);
        ++seen;
    }
    for (int k = 0; k < 4; ++k) {
        site_capacity_[k] = data.site_capacity[k];
        sites_[k].clear();
        for (int32_t i = 0; i < data.site_count[k]; ++i) {
            MORAK_Site_Record s = data.sites[k][static_cast<size_t>(i)];
            if (s.id < 0 || !on_map(s.x, s.y)) continue;
            // The list decides the kind, whatever the file stated.
            s.kind = static_cast<uint8_t>(k);
            sites_[k].push_back(s);
        }
        recompute_closest_site(k);
    }
    for (int32_t id : data.special)
        if (id >= 0) special_ids_.add_unique(id);
    for (int32_t id : data.defend)
        if (id >= 0) defend_ids_.add_unique(id);
    learned_events_ = events;
    learned_seen_ = seen;
    return 1;
}

int MORAK_InfAIModule::set_learning_flag(int value) {
    learning_flag_ = value;
    return value;
}

void MORAK_InfAIModule::fill_learning_data(MORAK_Learning_Data& data) const {
    data.width = map_width_;
    data.height = map_height_;
    for (const MORAK_Event_Record& e : events_)
        if (e.used != -1) data.events.push_back(e);
    for (const MORAK_Seen_Record& r : seen_)
        if (r.used()) data.seen.push_back(r);
    for (int k = 0; k < 4; ++k) {
        data.site_count[k] = static_cast<int32_t>(sites_[k].size());
        // The lists are padded with blank records up to the capacity, and site_count tells how
        // many of them are real.
        data.site_capacity[k] = std::max(site_capacity_[k], data.site_count[k]);
        data.sites[k] = sites_[k];
        data.sites[k].resize(static_cast<size_t>(data.site_capacity[k]));
    }
    data.special = special_ids_.items();
    data.defend = defend_ids_.items();
}

int MORAK_InfAIModule::write_learning_file() {
    // Needs the learning flag at 1 and a name formed by load_learning_file. load restores a name
    // from a saved game but does not set name_formed_.
    if (learning_flag_ != 1 || !name_formed_ || learning_name_.empty() || map_width_ <= 0 || map_height_ <= 0)
        return 0;
    const std::string path = plat_user_path(learning_name_.c_str());
    if (path.empty()) return 0;
    MORAK_Learning_Data data;
    fill_learning_data(data);
    return morak_write_learning_file(path, data) ? 1 : 0;
}

// ---- saved form

int MORAK_InfAIModule::save(VOK_Data_Out& out) const {
    out.i32(doctrine);
    out.i32(random_number);
    for (int32_t g : goals_)
        out.i32(g);
    for (int p = 0; p < players; ++p)
        for (int c = 0; c < 4; ++c) {
            out.i32(tribute_total_[p][c]);
            out.i32(tribute_memory_[p][c]);
        }
    for (const auto& list : resource_types_) {
        out.i32(static_cast<int32_t>(list.size()));
        for (int32_t t : list)
            out.i32(t);
    }
    out.i32(map_width_);
    out.i32(map_height_);
    out.i32(reserved_);
    // The full table goes out, free slots included, so this number is the capacity and not the
    // number of records in use.
    out.i32(static_cast<int32_t>(seen_.size()));
    for (const MORAK_Seen_Record& r : seen_)
        morak_write_seen(out, r);
    out.i32(static_cast<int32_t>(placements_.size()));
    for (const MORAK_Placement_Record& r : placements_) {
        out.i32(r.type);
        out.u8(r.state);
        out.u8(r.x);
        out.u8(r.y);
        out.u8(r.pad);
    }
    for (const MORAK_Wall_Line& l : lines_) {
        out.i32(l.enabled);
        out.i32(static_cast<int32_t>(l.segments.size()));
        out.i32(l.gates);
        out.i32(l.completed);
        out.i32(l.total);
        out.i32(l.unexplored);
        out.i32(l.missing);
        out.i32(l.position);
        out.i32(l.reserved);
        for (const MORAK_Wall_Segment& s : l.segments)
            for (int32_t v :
                 {s.plain, s.wall_type, s.gates, s.tiles, s.unexplored, s.missing, s.x0, s.y0, s.x1, s.y1})
                out.i32(v);
    }
    out.i32(static_cast<int32_t>(events_.size()));
    for (const MORAK_Event_Record& e : events_)
        morak_write_event(out, e);
    for (const VOK_Growable_Array* list :
         {&seen_ids_, &unit_ids_, &special_ids_, &defend_ids_, &own_buildings_, &own_objects_})
        list->save(out);
    for (int32_t v : own_types_)
        out.i32(v);
    out.i32(own_building_count_);
    explore_.save(out);
    out.i32(last_place_[0]);
    out.i32(last_place_[1]);
    out.i32(previous_place_[0]);
    out.i32(previous_place_[1]);
    out.i32(learning_flag_);
    // The length goes first and the characters follow without an ending zero, as load reads
    // exactly that many.
    out.i32(static_cast<int32_t>(learning_name_.size()));
    if (!learning_name_.empty()) out.write(learning_name_.data(), learning_name_.size());
    for (const auto& column : sectors_)
        for (const auto& sector : column)
            for (int32_t v : sector)
                out.i32(v);
    // The capacity written covers every record held.
    int32_t capacity[4];
    for (int k = 0; k < 4; ++k)
        capacity[k] = std::max(site_capacity_[k], static_cast<int32_t>(sites_[k].size()));
    for (int32_t c : capacity)
        out.i32(c);
    for (const auto& list : sites_)
        out.i32(static_cast<int32_t>(list.size()));
    // Blank records fill each list up to its capacity. load reads that many and keeps only the
    // first ones, as told by the counts.
    for (int k = 0; k < 4; ++k)
        for (int32_t i = 0; i < capacity[k]; ++i)
            morak_write_site(out,
                             i < static_cast<int32_t>(sites_[k].size()) ? sites_[k][static_cast<size_t>(i)]
                                                                        : MORAK_Site_Record{},
                             false);
    for (const auto& row : reserved_tables_)
        for (int32_t v : row)
            out.i32(v);
    for (int32_t v : min_drop_)
        out.i32(v);
    for (int32_t v : closest_site_)
        out.i32(v);
    out.i32(forest_tiles_);
    out.write(flags_a_, sizeof flags_a_);
    out.write(flags_b_, sizeof flags_b_);
    out.i32(forage_too_far_);
    for (int32_t v : found_)
        out.i32(v);
    out.u32(recount_time_);
    for (const auto& row : category_counts_)
        for (int32_t v : row)
            out.i32(v);
    for (const int32_t* table : {basic_buildings_, buildings_, others_})
        for (int i = 0; i < players; ++i)
            out.i32(table[i]);
    out.u32(unexplored_time_);
    out.u32(drop_time_);
    out.i32(static_cast<int32_t>(notes_.size()));
    for (const MORAK_Attack_Note& n : notes_) {
        out.i32(n.victim);
        for (float f : n.victim_pos)
            out.f32(f);
        out.i32(n.attacker);
        out.i32(n.attacker_owner);
        out.u32(n.time);
        out.i32(n.range);
        for (float f : n.attacker_pos)
            out.f32(f);
    }
    return 1;
}

namespace {
// 500 x 2^k (k >= 0) up to max: the capacities doubling reaches.
bool doubled(int32_t capacity, int32_t start, int32_t max) {
    // After this test the loop must end, as capacity lies between start and max. From a start of
    // 500, a capacity of 2000 is reached and accepted; 1500 is passed over at 2000 and refused.
    if (capacity < start || capacity > max) return false;
    int32_t c = start;
    while (c < capacity)
        c *= 2;
    return c == capacity;
}

bool refuse(VOK_Data_In& in, const char* what) {
    // Keeps the first failure: when reading has already failed, the earlier message says more than
    // this one.
    if (!in.failed()) in.fail(what);
    return false;
}
} // namespace

bool MORAK_InfAIModule::load(VOK_Data_In& in) {
    // Everything is read into a fresh module first, then moved over: a refused block changes nothing.
    MORAK_InfAIModule m(No_Draw{}, owner_);
    m.doctrine = in.i32();
    m.random_number = in.i32();
    for (int32_t& g : m.goals_)
        g = in.i32();
    for (int p = 0; p < players; ++p)
        for (int c = 0; c < 4; ++c) {
            m.tribute_total_[p][c] = in.i32();
            m.tribute_memory_[p][c] = in.i32();
        }
    for (auto& list : m.resource_types_) {
        const int32_t n = in.i32();
        // The count is checked before the list is sized, so a damaged number cannot demand a huge
        // amount of memory.
        if (in.failed() || n < 0 || n > type_count || !in.can_hold(n, 4))
            return refuse(in, "a computer player's resource type list of a bad count");
        list.resize(static_cast<size_t>(n));
        for (int32_t& t : list)
            t = in.i32();
    }
    m.map_width_ = in.i32();
    m.map_height_ = in.i32();
    m.reserved_ = in.i32();
    if (in.failed()) return false;
    // -1 is allowed and means the size has not been read yet.
    if (m.map_width_ < -1 || m.map_width_ > explore_size || m.map_height_ < -1 ||
        m.map_height_ > explore_size)
        return refuse(in, "a computer player's map size out of range");
    const int32_t seen = in.i32();
    if (in.failed() || !doubled(seen, seen_start, seen_max) || !in.can_hold(seen, 39))
        return refuse(in, "a computer player's seen-record capacity out of range");
    m.seen_.resize(static_cast<size_t>(seen));
    for (MORAK_Seen_Record& r : m.seen_)
        r = morak_read_seen(in);
    const int32_t placements = in.i32();
    // A placement record takes 8 bytes: 4 for the type and one each for state, x, y and pad.
    if (in.failed() || !doubled(placements, placement_start, placement_max) || !in.can_hold(placements, 8))
        return refuse(in, "a computer player's placement capacity out of range");
    m.placements_.resize(static_cast<size_t>(placements));
    for (MORAK_Placement_Record& r : m.placements_) {
        r.type = in.i32();
        r.state = in.u8();
        r.x = in.u8();
        r.y = in.u8();
        r.pad = in.u8();
        if (!in.failed() && r.state > 3)
            return refuse(in, "a computer player's placement record of a bad state");
    }
    const int map_w = m.map_width_ > 0 ? m.map_width_ : explore_size;
    const int map_h = m.map_height_ > 0 ? m.map_height_ : explore_size;
    for (MORAK_Wall_Line& l : m.lines_) {
        l.enabled = in.i32();
        const int32_t items = in.i32();
        in.i32(); // gate count: the segments' sum
        in.i32(); // percentage: recomputed
        in.i32();
        in.i32();
        in.i32(); // total, unexplored, missing: the segments' sums
        l.position = in.i32();
        l.reserved = in.i32();
        if (in.failed()) return false;
        if (items < 0 || items > 4 * explore_size || !in.can_hold(items, 40) ||
            (l.enabled != 0 && l.enabled != 1))
            return refuse(in, "a computer player's wall line of a bad segment count");
        if (items > 0 && (l.position < 0 || l.position >= items))
            return refuse(in, "a computer player's wall line evaluation position out of range");
        l.segments.reserve(static_cast<size_t>(items));
        // Splitting segments below shifts the ones after them, so the saved position is kept for
        // comparison with the original index i.
        const int32_t saved_position = l.position;
        for (int32_t i = 0; i < items; ++i) {
            MORAK_Wall_Segment s;
            int32_t* v[10] = {&s.plain,   &s.wall_type, &s.gates, &s.tiles, &s.unexplored,
                              &s.missing, &s.x0,        &s.y0,    &s.x1,    &s.y1};
            for (int32_t* p : v)
                *p = in.i32();
            if (in.failed()) return false;
            // These bounds are what later code depends on: evaluate_wall_step walks the tiles from
            // the first end without checking them against the map.
            if (s.x0 > s.x1 || s.x0 < 0 || s.x1 >= map_w || s.y0 < 0 || s.y0 >= map_h || s.y1 < 0 ||
                s.y1 >= map_h || s.tiles < 0 || s.tiles > 4 * explore_size || s.gates < 0 ||
                s.gates > s.tiles || s.unexplored < 0 || s.unexplored > s.tiles || s.missing < 0 ||
                s.missing > s.tiles)
                return refuse(in, "a computer player's wall segment off the map or not straight");
            const int32_t ax = s.x1 - s.x0, ay = std::abs(s.y1 - s.y0);
            if (ax == 0 || ay == 0 || ax == ay) {
                l.segments.push_back(s);
                continue;
            }
            // Earlier games kept a run that goes diagonally from its left end to the map's edge and
            // then along the edge as one segment: it is split into its two straight pieces, counted
            // afresh. Any other bend is damage.
            const int32_t k = std::min(ax, ay), sy = s.y1 > s.y0 ? 1 : -1;
            // The straight piece must lie on an edge. As segments run left to right, a mostly
            // vertical one can only end at the right edge, and a mostly horizontal one at the top
            // or bottom row.
            const bool along_edge = ax > ay ? s.y1 == 0 || s.y1 == map_h - 1 : s.x1 == map_w - 1;
            if (!along_edge || s.tiles != std::max(ax, ay) + 1)
                return refuse(in, "a computer player's wall segment off the map or not straight");
            // From 2, 3 to 10, 0 with 9 tiles, k = 3: the diagonal runs to 5, 0 with 4 tiles and
            // the rest from 6, 0 to 10, 0 with 5.
            MORAK_Wall_Segment diagonal =
                wall_segment(s.plain == 0, k + 1, s.x0, s.y0, s.x0 + k, s.y0 + k * sy);
            MORAK_Wall_Segment rest =
                wall_segment(s.plain == 0, std::max(ax, ay) - k, ax > ay ? s.x0 + k + 1 : s.x1,
                             ax > ay ? s.y1 : s.y0 + (k + 1) * sy, s.x1, s.y1);
            diagonal.plain = rest.plain = s.plain;
            diagonal.wall_type = rest.wall_type = s.wall_type;
            // The gates go to the diagonal piece, at most one per tile; the rest piece starts with
            // none.
            diagonal.gates = std::min(s.gates, diagonal.tiles);
            // Each split before the saved position adds one segment in front of it. With position
            // 2 and segment 0 split, the position becomes 3 and still names the same segment.
            if (i < saved_position) ++l.position;
            l.segments.push_back(diagonal);
            l.segments.push_back(rest);
        }
        if (items < 1) {
            l.enabled = 0;
            l.position = 0;
        }
        // Replaces the saved sums skipped above, so the totals always agree with the segments that
        // were kept.
        l.recompute();
    }
    const int32_t events = in.i32();
    if (in.failed() || events != event_capacity)
        return refuse(in, "a computer player's event capacity out of range");
    for (MORAK_Event_Record& e : m.events_)
        e = morak_read_event(in);
    for (VOK_Growable_Array* list :
         {&m.seen_ids_, &m.unit_ids_, &m.special_ids_, &m.defend_ids_, &m.own_buildings_, &m.own_objects_})
        if (!list->load_unique(in, seen_max)) return false;
    for (int32_t& v : m.own_types_)
        v = in.i32();
    m.own_building_count_ = in.i32();
    if (in.failed() || !m.explore_.load(in))
        return refuse(in, "a computer player's exploration map is damaged");
    m.last_place_[0] = in.i32();
    m.last_place_[1] = in.i32();
    m.previous_place_[0] = in.i32();
    m.previous_place_[1] = in.i32();
    m.learning_flag_ = in.i32();
    const int32_t name_length = in.i32();
    if (in.failed() || name_length < 0 || static_cast<size_t>(name_length) > learning_name_max ||
        !in.can_hold(name_length, 1))
        return refuse(in, "a computer player's learning file name too long");
    std::string name(static_cast<size_t>(name_length), '\0');
    if (name_length > 0) in.read(name.data(), name.size());
    // Only a name the module forms itself is kept.
    m.learning_name_ =
        name.size() > 6 && name.compare(0, 6, "learn\\") == 0 && plat_is_bare_name(name.c_str() + 6)
            ? name
            : std::string();
    for (auto& column : m.sectors_)
        for (auto& sector : column)
            for (int32_t& v : sector)
                v = in.i32();
    int32_t capacity[4], count[4];
    for (int32_t& c : capacity)
        c = in.i32();
    for (int32_t& c : count)
        c = in.i32();
    if (in.failed()) return false;
    int64_t records = 0;
    for (int k = 0; k < 4; ++k) {
        if (capacity[k] < 0 || capacity[k] > site_max || count[k] < 0 || count[k] > capacity[k])
            return refuse(in, "a computer player's site capacity or count out of range");
        records += capacity[k];
    }
    // The capacities of all four lists are checked together, before any record is read.
    if (!in.can_hold(records, 23)) return refuse(in, "a computer player's site records cut short");
    for (int k = 0; k < 4; ++k) {
        m.site_capacity_[k] = capacity[k];
        m.sites_[k].clear();
        for (int32_t i = 0; i < capacity[k]; ++i) {
            // The blank records must be read as well, or the fields after them would be read from
            // the wrong place.
            const MORAK_Site_Record s = morak_read_site(in, false);
            if (i < count[k]) m.sites_[k].push_back(s);
        }
    }
    for (auto& row : m.reserved_tables_)
        for (int32_t& v : row)
            v = in.i32();
    for (int32_t& v : m.min_drop_)
        v = in.i32();
    for (int32_t& v : m.closest_site_)
        v = in.i32();
    m.forest_tiles_ = in.i32();
    in.read(m.flags_a_, sizeof m.flags_a_);
    in.read(m.flags_b_, sizeof m.flags_b_);
    m.forage_too_far_ = in.i32();
    for (int32_t& v : m.found_)
        v = in.i32();
    m.recount_time_ = in.u32();
    for (auto& row : m.category_counts_)
        for (int32_t& v : row)
            v = in.i32();
    for (int32_t* table : {m.basic_buildings_, m.buildings_, m.others_})
        for (int i = 0; i < players; ++i)
            table[i] = in.i32();
    m.unexplored_time_ = in.u32();
    m.drop_time_ = in.u32();
    const int32_t notes = in.i32();
    // A note takes 44 bytes: five fields of 4 and two positions of 12.
    if (in.failed() || notes < 0 || notes > note_max || !in.can_hold(notes, 44))
        return refuse(in, "a computer player's attack note count out of range");
    m.notes_.resize(static_cast<size_t>(notes));
    for (MORAK_Attack_Note& n : m.notes_) {
        n.victim = in.i32();
        for (float& f : n.victim_pos)
            f = in.f32();
        n.attacker = in.i32();
        n.attacker_owner = in.i32();
        n.time = in.u32();
        n.range = in.i32();
        for (float& f : n.attacker_pos)
            f = in.f32();
    }
    if (in.failed()) return false;
    // Town threats are found again; their time is drawn anew.
    const uint32_t t = now();
    uint32_t r = random_time(7500);
    if (t >= r) r = random_time(7500);
    // Taking the smaller of the two keeps the time from wrapping below zero: at time 2000 a draw
    // of 3000 gives 0. The draws come after the last check, so a refused block takes none.
    m.threat_time_ = t - std::min(t, r);
    // Move the loaded state over, keeping this module's owner and line table.
    const Unit_Lines* lines = unit_lines_;
    doctrine = m.doctrine;
    random_number = m.random_number;
    std::memcpy(goals_, m.goals_, sizeof goals_);
    std::memcpy(tribute_total_, m.tribute_total_, sizeof tribute_total_);
    std::memcpy(tribute_memory_, m.tribute_memory_, sizeof tribute_memory_);
    for (int k = 0; k < 4; ++k) {
        resource_types_[k] = std::move(m.resource_types_[k]);
        sites_[k] = std::move(m.sites_[k]);
        site_capacity_[k] = m.site_capacity_[k];
        min_drop_[k] = m.min_drop_[k];
        closest_site_[k] = m.closest_site_[k];
        found_[k] = m.found_[k];
    }
    map_width_ = m.map_width_;
    map_height_ = m.map_height_;
    reserved_ = m.reserved_;
    seen_ = std::move(m.seen_);
    placements_ = std::move(m.placements_);
    lines_[0] = std::move(m.lines_[0]);
    lines_[1] = std::move(m.lines_[1]);
    // The cursor is not saved, so checking resumes with the first line at its saved position.
    wall_cursor_ = 0;
    events_ = std::move(m.events_);
    seen_ids_ = std::move(m.seen_ids_);
    unit_ids_ = std::move(m.unit_ids_);
    special_ids_ = std::move(m.special_ids_);
    defend_ids_ = std::move(m.defend_ids_);
    own_buildings_ = std::move(m.own_buildings_);
    own_objects_ = std::move(m.own_objects_);
    own_types_ = std::move(m.own_types_);
    own_building_count_ = m.own_building_count_;
    explore_ = std::move(m.explore_);
    std::memcpy(last_place_, m.last_place_, sizeof last_place_);
    std::memcpy(previous_place_, m.previous_place_, sizeof previous_place_);
    learning_flag_ = m.learning_flag_;
    learning_name_ = std::move(m.learning_name_);
    std::memcpy(sectors_, m.sectors_, sizeof sectors_);
    std::memcpy(reserved_tables_, m.reserved_tables_, sizeof reserved_tables_);
    forest_tiles_ = m.forest_tiles_;
    std::memcpy(flags_a_, m.flags_a_, sizeof flags_a_);
    std::memcpy(flags_b_, m.flags_b_, sizeof flags_b_);
    forage_too_far_ = m.forage_too_far_;
    recount_time_ = m.recount_time_;
    std::memcpy(category_counts_, m.category_counts_, sizeof category_counts_);
    std::memcpy(basic_buildings_, m.basic_buildings_, sizeof basic_buildings_);
    std::memcpy(buildings_, m.buildings_, sizeof buildings_);
    std::memcpy(others_, m.others_, sizeof others_);
    unexplored_time_ = m.unexplored_time_;
    drop_time_ = m.drop_time_;
    threat_time_ = m.threat_time_;
    // Old ids belong to the game before the load. The lists fill again at the next scan, or at
    // once through load_search_state.
    threat_buildings_.clear();
    threat_units_.clear();
    threat_siege_.clear();
    notes_ = std::move(m.notes_);
    unit_lines_ = lines;
    return true;
}
