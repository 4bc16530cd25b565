// Building placement against a slow reference model: seeded random worlds (resource sites, water,
// occupied tiles, own and known buildings, fights, earlier placements), a search by the information
// module, and a plain brute force of the same score rules over a grid of ints that must pick the same
// site with the same draws, also when the time budget runs out at every step.
#include "Game/ai/morak_inf_ai_module.h"

#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/building_test_support.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace placement_model_test {

// The fixture's own generator: the same worlds on every compiler.
struct Dice {
    uint32_t s;
    int below(int n) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        s = s * 1103515245u + 12345u;
        // The low eight bits are dropped because the low bits of such a generator repeat after
        // very few steps. n must be above 0, as it is the divisor.
        return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
    }
    // Both ends are included: range(16, 28) asks below(13) and gives 16 to 28.
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    template <class T, size_t N> T pick(const T (&v)[N]) { return v[below(static_cast<int>(N))]; }
};

// Master types by placement category, and the classes of resource objects.
constexpr int16_t building_ids[] = {323, 68, 79, 72, 500, 276, 45, 50, 109, 70, 562, 598, 584, 335, 12, 101};
constexpr int16_t site_classes[] = {27, 29, 30, 31, 25, 4, 60};
constexpr float radii[] = {0.5f, 1.0f, 1.5f};
constexpr float sights[] = {2.0f, 3.5f, 5.0f, 8.0f};
constexpr float ranges[] = {0.0f, 2.0f, 3.5f, 6.0f};
constexpr float attributes[] = {0.0f, 2.0f, 3.5f, 6.0f};
constexpr uint8_t waters[] = {1, 22, 23, 15, 2, 4};

// The search the world asks for.
struct Request {
    int type = 500;
    float size = 1.0f;
    int min_d = 0, max_d = 6, cx = 10, cy = 10;
};

// A random world of three players: 2 is the computer player (one civilian, the map explored), 1 its
// enemy, 3 its ally.
struct Model_World {
    MORAK_World world;
    int side = 0;
    Request request;
    // Everything random comes from this one generator, so a seed rebuilds the same world as often
    // as the test needs it. Adding, removing or moving a draw changes everything drawn after it,
    // and with it the counts the test expects at its end.
    explicit Model_World(uint32_t seed) {
        Dice d{seed};
        side = d.range(16, 28);
        world_test::fill_definitions(world);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = static_cast<int16_t>(side);
        settings.player_count = 3;
        EXPECT_TRUE(world.new_blank_map_game(settings, 5));
        world.game_state = 0;
        // Late enough that fights drawn between 0 and 400000 fall on both sides of the 300000 age
        // limit of pass 2.
        world.world_time = 400000;
        for (int i = 0; i <= 3; ++i) {
            if (i > 0) player(i)->start_computer_player(i == 2, "b", "c", "r");
            // Types are stored by id, so the table must reach past the highest id used here, 607
            // for a resource site.
            world.get_player(i)->master_types.resize(700);
        }
        player(2)->set_diplomacy_stance(1, 3);
        player(2)->set_diplomacy_stance(3, 0);
        MORAK_Player* me = player(2);
        info().read_map_size();
        info().placement_budget_ms = 0;
        if (!me->visible_map) {
            me->owned_visible_map = std::make_unique<VOK_Player_Visible_Map>(world.map.get(), me);
            me->visible_map = me->owned_visible_map.get();
        }
        me->visible_map->explore_all();
        me->set_attribute(18, d.pick(attributes));
        me->set_attribute(24, d.pick(attributes));
        VOK_Static_Object* civ = add(2, type(2, 83, 58, 0.2f, 1.0f, 0.0f), 0.5f, 0.5f);
        info().object_gained(civ);
        for (int n : {233, 234, 235, 236, 237, 238})
            ai().tactical.set_strategic_number(n, -1);
        // The model reads this number back: 0 means no opening draw, 1 to 9 one draw.
        ai().tactical.set_strategic_number(168, d.range(0, 9));

        // Ground: water and shore patches, hills.
        for (VOK_Tile& t : world.map->tiles)
            t.elevation = static_cast<uint8_t>(d.below(4));
        for (int n = d.below(4); n > 0; --n) {
            const int x0 = d.below(side), y0 = d.below(side), x1 = std::min(side - 1, x0 + d.below(5)),
                      y1 = std::min(side - 1, y0 + d.below(5));
            const uint8_t terrain = d.pick(waters);
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    world.map->tile_at(x, y)->terrain = terrain;
        }
        // Terrain and heights are final here, and single tiles are blocked in the obstruction grid
        // only afterwards; keep this order.
        world.prepare_path_finding();
        // Tiles an object holds.
        for (int n = d.below(3); n > 0; --n) {
            const int x = d.below(side), y = d.below(side);
            world.map->obstruction_grid->block_tiles(x, y, std::min(side - 1, x + d.below(2)), y, 1, 0,
                                                     nullptr);
        }
        // Resource sites, one of them gone.
        std::vector<int32_t> sites;
        // Counting down gives each site its own type id, 601 to 607. Shared ids would not do,
        // since type() keeps the first definition and would ignore the class and radius drawn for
        // a later site.
        for (int n = d.below(8); n > 0; --n) {
            const int16_t oc = d.pick(site_classes);
            VOK_Static_Object* o = add(
                0, type(0, static_cast<int16_t>(600 + n), oc, d.pick(radii), 1.0f, 0.0f), spot(d), spot(d));
            info().add_site(o);
            sites.push_back(o->id);
        }
        // The module was told of the site before its object goes, so its record outlives the
        // object and the search has to cope with that. Without sites the test stops early and
        // spends no draw.
        if (!sites.empty() && d.below(3) == 0)
            world.remove_object(sites[static_cast<size_t>(d.below(static_cast<int>(sites.size())))]);
        // Own buildings.
        for (int n = d.below(5); n > 0; --n) {
            const int16_t id = d.pick(building_ids);
            VOK_Static_Object* o =
                make(2, id, d.pick(radii), d.pick(sights), d.pick(ranges), spot(d), spot(d));
            // make() can give null, and then the world simply has one building fewer.
            if (o) info().object_gained(o);
        }
        // Known buildings of the enemy and the ally.
        for (int n = d.below(4); n > 0; --n) {
            const int owner = d.below(4) == 0 ? 3 : 1;
            const int16_t ids[] = {79, 109, 82, 500, 72};
            VOK_Static_Object* o =
                make(owner, d.pick(ids), d.pick(radii), d.pick(sights), d.pick(ranges), spot(d), spot(d));
            if (o)
                info().write_seen_record(o->id, o->master->id, o->master->object_class,
                                         static_cast<int>(o->x), static_cast<int>(o->y), 0, owner, 100, 0, 0,
                                         0.0f, 0.0f, 0.0f, o);
        }
        // Fights, old and recent, suffered and made.
        for (int n = d.below(4); n > 0; --n)
            info().record_point_event(0, d.below(side), d.below(side), d.below(2) ? 1 : 2, d.below(3) ? 2 : 1,
                                      0, 0, static_cast<uint32_t>(d.below(400001)), -1);
        // The building to place, and earlier sites of its type.
        request.type = d.pick(building_ids);
        // Sizes are 1 to 3, some with a half added; the model cuts the half off, so 2.5 searches
        // like 2.
        request.size = static_cast<float>(d.range(1, 3)) + (d.below(2) ? 0.0f : 0.5f);
        request.min_d = d.range(0, 3);
        // The maximum is at least one above the minimum, since the search refuses a minimum that
        // is not below it.
        request.max_d = request.min_d + d.range(1, 8);
        request.cx = d.below(side);
        request.cy = d.below(side);
        type(2, static_cast<int16_t>(request.type), 6, 0.5f, 4.0f, 0.0f);
        for (int n = d.below(4); n > 0; --n)
            info().set_placement_record(request.type, std::clamp(request.cx + d.range(-6, 6), 0, side - 1),
                                        std::clamp(request.cy + d.range(-6, 6), 0, side - 1),
                                        d.below(2) ? 1 : 2);
    }
    float spot(Dice& d) { return static_cast<float>(d.below(side)) + 0.5f; }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }
    MORAK_PlayerAI& ai() { return *player(2)->playerAI; }
    MORAK_InfAIModule& info() { return ai().information; }
    // A building type (class 18 for type 101, which then needs power where power reaches) for the
    // player.
    VOK_Master_Static_Object* type(int owner, int16_t id, int16_t object_class, float radius, float sight,
                                   float range) {
        auto& slot = world.get_player(owner)->master_types[static_cast<size_t>(id)];
        // The first definition of an id stays for the whole world. A second building of the same
        // id, or the requested type when such a building already stands, keeps the earlier radius,
        // sight and range.
        if (!slot) {
            auto t = building_test::building_type(id, id == 101 ? 18 : object_class, radius, 10, 100);
            t->line_of_sight = sight;
            t->max_range = range;
            slot = std::move(t);
        }
        return slot.get();
    }
    VOK_Static_Object* add(int owner, VOK_Master_Static_Object* t, float x, float y) {
        return world_test::add_object(world, world.get_player(owner), t, x, y);
    }
    VOK_Static_Object* make(int owner, int16_t id, float radius, float sight, float range, float x, float y) {
        type(owner, id, 6, radius, sight, range);
        VOK_Static_Object* o = player(owner)->make_object(id, x, y, 0.0f, 1);
        // Pass 4 passes over known buildings with a state above 2, so this state keeps them in the
        // model.
        if (o) o->state = 2;
        return o;
    }
    // Runs one slice of the search without a plan item. Progress and result live in st, so calling
    // again with the same st resumes it; the item is not looked at.
    int search(MORAK_Placement_State& st) {
        std::unique_ptr<VOK_Construction_Item> item;
        return info().find_building_site(nullptr, -1, request.type, request.size, "b", request.min_d,
                                         request.max_d, request.cx, request.cy, st, timeGetTime(), &item);
    }
};

// ---- the reference model: every rule written out plainly, cell by cell

int trunc_f(float v) {
    return static_cast<int>(v);
}

struct Grid {
    int w, h;
    std::vector<int> v;
    Grid(int side) : w(side), h(side), v(static_cast<size_t>(side * side), 0) {}
    // No bounds check here: callers go through each(), which clips to the map, or ask on() first.
    int& at(int x, int y) { return v[static_cast<size_t>(y * w + x)]; }
    bool on(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Every map cell of the rectangle; a 255 cell never changes under add and subtract.
    template <class F> void each(int x0, int y0, int x1, int y1, F f) {
        for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x)
                f(at(x, y));
    }
    void add(int x0, int y0, int x1, int y1, int a) {
        each(x0, y0, x1, y1, [&](int& c) {
            // Sums stop at 254 so that 255 can mean blocked and nothing else: 250 + 16 gives 254.
            if (c < 255) c = std::min(c + a, 254);
        });
    }
    void sub(int x0, int y0, int x1, int y1, int a) {
        each(x0, y0, x1, y1, [&](int& c) {
            // The floor at 0 makes the order of the passes matter: 60 - 128 + 16 gives 16, while
            // 60 + 16 - 128 gives 0.
            if (c < 255) c = std::max(c - a, 0);
        });
    }
    void block(int x0, int y0, int x1, int y1) {
        each(x0, y0, x1, y1, [&](int& c) { c = 255; });
    }
};

enum Op { add_op, sub_op, block_op };

struct Rect {
    int x0, y0, x1, y1;
};

// Despite its name this covers the whole rectangle widened by k, inside included, so nested calls
// add up toward the middle. A negative k shrinks it: columns 9 to 11 with k = -2 become 11 to 9,
// which is empty and changes nothing.
void ring(Grid& g, Rect r, float k, Op op, int a = 0) {
    // The corner is cut toward zero after the subtraction, so a fraction reaches one cell farther
    // on the low side: column 10 with k = 3.5 covers 6 to 13.
    const int x0 = trunc_f(static_cast<float>(r.x0) - k), y0 = trunc_f(static_cast<float>(r.y0) - k);
    const int x1 = trunc_f(static_cast<float>(r.x1) + k), y1 = trunc_f(static_cast<float>(r.y1) + k);
    if (op == add_op) g.add(x0, y0, x1, y1, a);
    if (op == sub_op) g.sub(x0, y0, x1, y1, a);
    if (op == block_op) g.block(x0, y0, x1, y1);
}

// The placement category is the module's own table (the model checks the sums, not the table).
int category(int id, bool power) {
    return MORAK_InfAIModule::get_placement_category(id, power ? 1 : 0);
}

Rect footprint(const VOK_Static_Object* o) {
    const float radius = o->master->size_x;
    const int a = trunc_f(radius), tx = trunc_f(o->x), ty = trunc_f(o->y);
    // A whole radius covers an even number of tiles, one fewer on the high side. At tile 12,
    // radius 1 covers 11 and 12, radius 1.5 covers 11 to 13, and radius 0.5 only 12.
    const int hi = radius == static_cast<float>(a) ? a - 1 : a;
    return {tx - a, ty - a, tx + hi, ty + hi};
}

float range_of(VOK_Static_Object* o) {
    auto* c = dynamic_cast<VOK_Combat_Object*>(o);
    return c ? c->get_max_range() : 0.0f;
}

float attribute(const VOK_Player* p, int i) {
    float v = 0.0f;
    return p && p->get_attribute(i, &v) ? v : 0.0f;
}

bool is_drop(int e) {
    return e == 1 || e == 2 || e == 11 || e == 13;
}

struct Model_Result {
    int x = -1, y = -1, score = -1;
};

// Paints the grid in the order of passes 0 to 4, then scans it. It reads the module's records but
// never the module's own grid, and it takes its draws from the shared generator exactly where the
// search must, since the test compares the generator's state afterwards.
Model_Result model_search(Model_World& mw) {
    MORAK_InfAIModule& m = mw.info();
    MORAK_Player* me = mw.player(2);
    VOK_Game_World& world = mw.world;
    const int W = mw.side, H = mw.side, own = 2;
    const Request& q = mw.request;
    VOK_Master_Static_Object* master = me->master_types[static_cast<size_t>(q.type)].get();
    auto cat_of = [&](const VOK_Master_Static_Object* t) { return category(t->id, m.needs_power(t) != 0); };
    const int c = cat_of(master);
    const int s = trunc_f(q.size);
    const bool odd = s % 2 == 1;
    // The sum of a plain footprint at 60 a cell, 240 for size 2. The distance penalty of drop
    // sites in the scan never takes a sum down to it.
    const int f = 60 * s * s;
    Rect outer{std::clamp(q.cx - q.max_d, 0, W - 1), std::clamp(q.cy - q.max_d, 0, H - 1),
               std::clamp(q.cx + q.max_d, 0, W - 1), std::clamp(q.cy + q.max_d, 0, H - 1)};
    Rect inner{std::clamp(q.cx - q.min_d, 0, W - 1), std::clamp(q.cy - q.min_d, 0, H - 1),
               std::clamp(q.cx + q.min_d, 0, W - 1), std::clamp(q.cy + q.min_d, 0, H - 1)};
    const int factor = mw.ai().tactical.get_strategic_number(168);
    // The value is thrown away; only the draw counts, to keep the generator in step with the
    // search. The test for 1 also avoids dividing by 0.
    if (factor >= 1) (void)(VOK_Random::next() % factor);

    Grid g(W);
    // Pass 0: the base, lowered near the edge for towers, walls and outposts.
    const int base = (c == 3 || c == 12) ? 100 : ((c == 14 || c == 16) && m.own_type_count(12) > 0) ? 0 : 60;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            g.at(x, y) = base;
            // On a map 20 wide this lowers columns 0 to 4 and 16 to 19, five on the low side but
            // four on the high one. Category 4 falls from 60 to 0 there, the other two from 100 to
            // 40.
            if ((c == 3 || c == 4 || c == 12) && (x < 5 || x > W - 5 || y < 5 || y > H - 5))
                g.at(x, y) = std::max(base - 60, 0);
        }
    // Pass 1: resource sites.
    for (int kind = 0; kind < 4; ++kind) {
        if (kind == 1 && !(c == 1 || c == 2 || c == 9 || c == 11 || c == 13)) continue;
        for (int i = 0; i < m.site_count(kind); ++i) {
            const MORAK_Site_Record* rec = m.site(kind, i);
            VOK_Static_Object* o = rec->gone ? nullptr : world.get_object(rec->id);
            if (!o) continue;
            // Half a tile is added on each side: a site of radius 0.5 at 10.5 spans 9.5 to 11.5,
            // that is tiles 9 to 11.
            const Rect r{trunc_f(o->x - o->master->size_x - 0.5f), trunc_f(o->y - o->master->size_y - 0.5f),
                         trunc_f(o->x + o->master->size_x + 0.5f), trunc_f(o->y + o->master->size_y + 0.5f)};
            // Only the centre tile is blocked, and before the rings, which then leave it alone.
            if (g.on(trunc_f(o->x), trunc_f(o->y))) g.at(trunc_f(o->x), trunc_f(o->y)) = 255;
            const int oc = o->master->object_class;
            auto rich = [&] {
                // The three rings overlap: cells within 1 gain 28 in all, those up to 3 gain 12,
                // those up to 5 gain 4.
                ring(g, r, 1, add_op, 16);
                ring(g, r, 3, add_op, 8);
                ring(g, r, 5, add_op, 4);
            };
            if (c == 1) {
                if (oc == 27) ring(g, r, 5, sub_op, 128);
                if (oc == 29) rich();
                if (oc == 30 || oc == 31) ring(g, r, 1, sub_op, 128);
            } else if (c == 2) {
                if (oc == 27) ring(g, r, 1, add_op, 15), ring(g, r, 2, add_op, 15);
                if (oc == 29 || oc == 30) ring(g, r, 3, sub_op, 128);
                if (oc == 31) ring(g, r, 1, sub_op, 5);
                // Classes 4, 5 and 60 count by a player value the game keeps at 0.
                if (oc == 25) ring(g, r, 3, add_op, 15);
            } else if (c == 3) {
                if (oc == 27 || oc == 29 || oc == 30) ring(g, r, 5, add_op, 128);
            } else if (c == 9) {
                if (oc == 27) ring(g, r, 5, sub_op, 128);
                if (oc == 29 || oc == 30) rich();
                if (oc == 31) ring(g, r, 1, sub_op, 128);
            } else if (c == 11) {
                if (oc == 27) ring(g, r, 5, sub_op, 128);
                if (oc == 29 || oc == 30) ring(g, r, 3, sub_op, 128);
                // For a size 1 building two columns west of a lone site on open ground, the three
                // columns hold 65, 77 and 77 a cell: 3 * 65 + 6 * 77 = 657.
                if (oc == 31) ring(g, r, 1, add_op, 12), ring(g, r, 3, add_op, 4), ring(g, r, 5, add_op, 1);
            } else if (c == 13) {
                if (oc == 27) ring(g, r, 5, sub_op, 128);
                if (oc == 29 || oc == 31) ring(g, r, 1, sub_op, 128);
                if (oc == 30) rich();
            } else {
                ring(g, r, oc == 31 ? 0.0f : 2.0f, sub_op, 5);
            }
        }
    }
    // Pass 2: occupied tiles (an object on them; water or shore class but for docks), water, hills;
    // fights.
    const VOK_Obstruction_Grid* obstruction = world.map->obstruction_grid.get();
    // Two cells beyond the window are enough: a candidate of size 3 reaches one cell from its
    // centre and one more for its margin.
    for (int x = std::max(outer.x0 - 2, 0); x <= std::min(outer.x1 + 2, W - 1); ++x)
        for (int y = std::max(outer.y0 - 2, 0); y <= std::min(outer.y1 + 2, H - 1); ++y) {
            const int32_t word = obstruction->cell_word(x, y);
            if ((word & 16384) || (c != 7 && (word & (1 | 2)))) g.at(x, y) = 255;
            const int t = world.map->tile_at(x, y)->terrain;
            if (c != 2 && c != 3 && c != 7 && (t == 1 || t == 22 || t == 23)) {
                g.at(x, y) = 255;
                // Each water tile lowers its surroundings again, so the losses pile up: six water
                // tiles within 3 take a cell from 60 to 0.
                ring(g, {x, y, x, y}, 3, sub_op, 10);
            }
            if (c == 3) g.add(x, y, x, y, world.map->tile_at(x, y)->elevation);
        }
    for (const MORAK_Event_Record& e : m.events()) {
        if (e.used == -1 || e.attacked != own) continue;
        // Corners up to 3 snap to the map's edge: a fight at column 7 covers 0 to 11, one at
        // column 8 covers 4 to 12.
        auto low = [](int v) { return v <= 3 ? 0 : v; };
        const int x0 = low(e.x0 - 4), y0 = low(e.y0 - 4), x1 = low(e.x1 + 4), y1 = low(e.y1 + 4);
        if (c == 3 || c == 4)
            g.add(x0, y0, x1, y1, 1);
        else if (world.world_time - e.time < 300000u)
            g.sub(x0, y0, x1, y1, 16);
    }
    // Pass 3: own buildings.
    for (int32_t id : m.own_buildings().items()) {
        VOK_Static_Object* b = world.get_object(id);
        // Category 7 leaves own buildings out altogether, so not even their footprints are blocked
        // for it.
        if (c == 7 || !b || !b->master) continue;
        const int e = cat_of(b->master);
        const Rect fp = footprint(b);
        if (e == 9 && c != 6 && c != 8)
            g.block(fp.x0 - 3, fp.y0 - 3, fp.x1 + 3, fp.y1 + 3);
        else
            g.block(fp.x0, fp.y0, fp.x1, fp.y1);
        // Most rules cap the sight at 6; category 12 uses the uncapped one.
        const float los = b->master->line_of_sight, l = std::min(los, 6.0f);
        const float a18 = attribute(b->owner, 18), a24 = attribute(b->owner, 24);
        const float half = 0.5f, third = 0.33333334f;
        if (is_drop(c)) {
            ring(g, fp, is_drop(e) ? 5.0f : e == 9 ? l * half : l, sub_op, 10);
        } else if (c == 9) {
            // The sight is cut to a whole number first, unlike in the branch above: 3.5 around
            // column 10 covers 7 to 13 here but 6 to 13 there.
            ring(g, fp, is_drop(e) ? 5.0f : static_cast<float>(trunc_f(l)), sub_op, 10);
        } else if (c == 3) {
            if (e == 3) {
                const float R = range_of(b);
                ring(g, fp, R, sub_op, 10);
                // Cells within half the range lose 10 more. For a range of 3.5 at column 10 the
                // outer rectangle covers 6 to 13 and this one 8 to 11.
                g.sub(trunc_f(static_cast<float>(fp.x0) - R + R * half),
                      trunc_f(static_cast<float>(fp.y0) - R + R * half),
                      trunc_f(static_cast<float>(fp.x1) + R - R * half),
                      trunc_f(static_cast<float>(fp.y1) + R - R * half), 10);
            }
        } else if (c == 12) {
            float r = e == 3 ? range_of(b) : los;
            if (e == 9) r = r * half;
            ring(g, fp, r, sub_op, 20);
        } else if (c == 5 || c == 10 || c == 16) {
            // Categories 5, 10 and 16 share this chain with opposite signs: buildings of
            // categories 15 and 16 attract 16 and repel the other two.
            const Op plus_or_minus = c == 16 ? add_op : sub_op;
            auto rest = [&] {
                if (c == 16)
                    ring(g, fp, a18 - 2, sub_op, 120);
                else
                    ring(g, fp, 2 * l, sub_op, 60);
            };
            auto as_10 = [&] {
                if (c == 10)
                    ring(g, fp, a18 - 2, add_op, 60);
                else
                    rest();
            };
            if (e == 15)
                ring(g, fp, a18 - 2, plus_or_minus, 120);
            else if (e == 16)
                ring(g, fp, a18 - 2, plus_or_minus, 10);
            else if (e == 14)
                ring(g, fp, a24 - 2, add_op, 10), as_10();
            else if (e == 10)
                as_10();
            else if (e == 9)
                ring(g, fp, 2 * (l * 0.25f), sub_op, 60);
            else
                rest();
        } else if (c == 6 || (c == 8 && (e == 2 || e == 8 || e == 9))) {
            int v = 60;
            if (c == 6)
                v = (e == 2 || e == 8 || e == 10)    ? 120
                    : (e == 3 || e == 12 || e == 14) ? 180
                    : e == 9                         ? 240
                                                     : 60;
            if (c == 8) v = e == 2 ? 120 : e == 8 ? 60 : 240;
            // Three nested rings, so a cell close by gains v three times: from 60 with v = 60 it
            // reaches 120, 180 and 240. With v = 240 the first ring already hits the cap of 254
            // and the three look alike.
            ring(g, fp, l, add_op, v);
            ring(g, fp, l * half, add_op, v);
            ring(g, fp, l * third, add_op, v);
        } else if (c == 14) {
            // Against another building of category 14 this leaves a favoured band: with attribute
            // 24 at 6 the gap is 4, cells within 8 gain 10, and those within 6 end up blocked.
            const float gap = a24 - 2;
            if (e == 15)
                ring(g, fp, a18 - 2, add_op, 120);
            else if (e == 14)
                ring(g, fp, 2 * gap, add_op, 10), ring(g, fp, 1.5f * gap, sub_op, 20),
                    ring(g, fp, 6, block_op);
            else if (b->is_shield_covered())
                ring(g, fp, a24, sub_op, 10);
            else
                ring(g, fp, gap, add_op, 10);
        } else if (c == 15) {
            if (e == 15)
                ring(g, fp, 2 * (a18 - 1), add_op, 10), ring(g, fp, a18 - 1, sub_op, 10),
                    ring(g, fp, 6, block_op);
            else if (!b->is_in_owner_area(1) && m.needs_power(b->master))
                ring(g, fp, a18 - 1, add_op, is_drop(e) ? 30 : e == 14 ? 120 : 60);
        }
    }
    // Pass 4: known buildings; an enemy's tower, main building or type 82 with its attack range, a
    // rectangle off the map blocking nothing.
    for (const MORAK_Seen_Record& r : m.seen_records()) {
        if (r.id == -1) continue;
        VOK_Static_Object* o = world.get_object(r.id);
        if (!o || !o->master || o->state > 2) continue;
        const int oc = o->master->object_class;
        if (!((oc >= 6 && oc <= 10) || oc == 18)) continue;
        // The rectangle comes from where the object stands now, not from the position in the
        // record.
        Rect fp = footprint(o);
        const int owner = o->owner ? o->owner->number : 0;
        if (owner != own && !me->is_ally(owner)) {
            const int e = cat_of(o->master);
            if (e == 3 || e == 9 || o->master->id == 82) {
                const float R = range_of(o);
                // Rounds to the nearest cell, unlike ring(): a range of 3.5 at column 10 gives 7
                // to 14 here and 6 to 13 there.
                auto nearest = [](float v) { return static_cast<int>(std::floor(v + 0.5f)); };
                fp = {nearest(static_cast<float>(fp.x0) - R), nearest(static_cast<float>(fp.y0) - R),
                      nearest(static_cast<float>(fp.x1) + R), nearest(static_cast<float>(fp.y1) + R)};
            }
        }
        if (g.on(fp.x0, fp.y0) && g.on(fp.x1, fp.y1)) g.block(fp.x0, fp.y0, fp.x1, fp.y1);
    }

    // The scan.
    const bool exact = c == 4 || c == 6 || c == 8 || c == 10 || c == 12 || c == 14;
    // Unless the category is exact, one extra cell on every side joins the sum and must be free,
    // so a size 1 building on plain ground scores 9 * 60 = 540.
    const int hs = s / 2, margin = exact ? 0 : 1;
    auto placed_near = [&](int x, int y, int d) {
        for (const MORAK_Placement_Record& p : m.placement_records())
            if (p.type == q.type && p.state == 1 && std::abs(p.x - x) <= d && std::abs(p.y - y) <= d)
                return true;
        return false;
    };
    Model_Result best;
    // Columns outside, rows inside: this order decides which candidates meet in a tie and so how
    // many draws are made. Swapping the loops would break the comparison.
    for (int x = outer.x0; x <= outer.x1; ++x)
        for (int y = outer.y0; y <= outer.y1; ++y) {
            if ((c == 3 || c == 4 || c == 12) && x >= inner.x0 && x <= inner.x1 && y >= inner.y0 &&
                y <= inner.y1)
                continue;
            const int x0 = x - hs - margin, y0 = y - hs - margin;
            // An even size has no middle tile and reaches one cell less on the high side: size 2
            // at column 10 with a margin covers 8 to 11.
            const int x1 = (odd ? x + hs : x + hs - 1) + margin, y1 = (odd ? y + hs : y + hs - 1) + margin;
            // A candidate partly off the map is dropped, not clipped, as a clipped sum could not
            // be compared with the others.
            if (!g.on(x0, y0) || !g.on(x1, y1)) continue;
            int R = 0;
            bool blocked = false;
            for (int yy = y0; yy <= y1; ++yy)
                for (int xx = x0; xx <= x1; ++xx) {
                    blocked = blocked || g.at(xx, yy) == 255;
                    R += g.at(xx, yy);
                }
            if (blocked) continue;
            if (is_drop(c)) {
                if (placed_near(x, y, 10)) R /= 10;
                const int d =
                    static_cast<int>(std::sqrt(double((x - q.cx) * (x - q.cx) + (y - q.cy) * (y - q.cy))));
                // Beyond 10 tiles each 5 further tiles cost one point: a distance of 20 takes 2
                // off.
                if (d > 10 && R - (d - 10) / 5 > f) R -= (d - 10) / 5;
            } else if (c != 4 && c != 6 && c != 8 && c != 10 && c != 14) {
                if (placed_near(x, y, s)) R /= 10;
            }
            const int cand_d = (x - q.cx) * (x - q.cx) + (y - q.cy) * (y - q.cy);
            const int best_d = (best.x - q.cx) * (best.x - q.cx) + (best.y - q.cy) * (best.y - q.cy);
            // The first candidate wins on the score of -1 alone, so the distance worked out from
            // the unset best position is never used.
            bool wins = best.score == -1 || R > best.score;
            if (!wins && R == best.score) {
                if (best_d - cand_d >= 2)
                    wins = true;
                else if (std::abs(best_d - cand_d) < 2)
                    wins = VOK_Random::next() % 2 == 1;
            }
            if (!wins) continue;
            bool failed = false;
            // Checked only after the tie is decided, so a failed site that ties has already spent
            // its draw. Moving this check up would change the draws.
            for (const MORAK_Placement_Record& p : m.placement_records())
                failed = failed || (p.type == q.type && p.state == 2 && p.x == x && p.y == y);
            if (failed) continue;
            int32_t blocker = -1;
            // An odd size stands at the tile's centre, an even one on its corner: tile 10 gives
            // 10.5 or 10.0.
            const float at = odd ? 0.5f : 0.0f;
            if (master->can_place(me, static_cast<float>(x) + at, static_cast<float>(y) + at, &blocker, 1, 1,
                                  0, 1, 1, 1, nullptr, 0) != 0)
                continue;
            // Reached only when every test has passed; a refused candidate leaves the old best in
            // place for the next comparison.
            best = {x, y, R};
        }
    return best;
}

uint32_t model_now = 0;
uint32_t model_clock() {
    // Time moves on by one with each reading, so a budget of 1 is used up after a reading or two,
    // whatever the machine's speed.
    return model_now++;
}

// On every seeded world the module's search and the model pick the same site with the same score and
// the same draws; so does a search whose budget runs out at every step, resumed until it ends.
TEST(MorakInfAIPlacementModel, SearchEqualsTheReferenceModel) {
    int found = 0, categories_seen = 0;
    bool seen[17] = {};
    for (uint32_t seed = 1; seed <= 160; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Model_World model_world(seed);
        VOK_Sim_Scope model_scope(model_world.world.sim_context());
        // Seeded after the world is built, so draws made while building it do not count; both
        // searches below start from the same state.
        VOK_Random::set_state(seed * 7919u);
        const Model_Result want = model_search(model_world);
        const uint32_t want_draws = VOK_Random::get_state();
        const int c = category(
            model_world.request.type,
            model_world.info().needs_power(
                model_world.player(2)->master_types[static_cast<size_t>(model_world.request.type)].get()) !=
                0);
        if (!seen[c]) seen[c] = true, ++categories_seen;
        if (want.x >= 0) ++found;

        for (uint32_t budget : {0u, 1u}) {
            SCOPED_TRACE(budget ? "budget spent at every step" : "unbroken");
            // Each run gets a fresh world from the seed, because a search leaves a placement
            // record behind that would change the next one.
            Model_World w(seed);
            VOK_Sim_Scope scope(w.world.sim_context());
            VOK_Random::set_state(seed * 7919u);
            if (budget) plat_set_clock(model_clock);
            w.info().placement_budget_ms = budget;
            MORAK_Placement_State st;
            int r = MORAK_InfAIModule::site_none, calls = 0;
            do {
                r = w.search(st);
            } while (r == MORAK_InfAIModule::site_none && st.continuing && ++calls < 10000);
            // The clock is put back before the next world is built.
            plat_set_clock(nullptr);
            EXPECT_EQ(r, want.x >= 0 ? MORAK_InfAIModule::site_recorded : MORAK_InfAIModule::site_none);
            if (budget && want.x >= 0) {
                EXPECT_GT(calls, 4);
            }
            EXPECT_EQ(st.best_x, want.x);
            EXPECT_EQ(st.best_y, want.y);
            if (want.x >= 0) {
                EXPECT_EQ(st.best_score, want.score);
            }
            // Equal states show that the search drew as often as the model, which equal sites
            // alone would not.
            EXPECT_EQ(VOK_Random::get_state(), want_draws);
        }
    }
    // The seeds reach most categories and find sites in most worlds.
    EXPECT_GE(categories_seen, 12);
    EXPECT_GE(found, 80);
}

} // namespace placement_model_test
