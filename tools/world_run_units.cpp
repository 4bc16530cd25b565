#include "tools/world_run_units.h"

#include "Game/units/morak_unit_ai.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/file.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/fnv_hash.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/map/move_node.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_unit_ai.h"
#include "Game/world/game_map_install.h"
#include "Platform/file.h"
#include "tools/text_util.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

bool count_option(const std::map<std::string, std::string>& opt, const char* name, long long lo, long long hi,
                  int& out, std::string& error, const char* what) {
    auto it = opt.find(name);
    if (it == opt.end()) return true;
    char* end = nullptr;
    const long long v = std::strtoll(it->second.c_str(), &end, 10);
    if (it->second.empty() || !end || *end || v < lo || v > hi) {
        error = std::string(name) + " needs " + what;
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// The tool's own generator: SplitMix64, reseeded from the run's seed and the step.
struct Generator {
    uint64_t state;
    Generator(uint32_t seed, long long step)
        : state(static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull ^
                static_cast<uint64_t>(step) * 0xD1B54A32D192ED03ull) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// A unit as the action level will drive it: its motion, then the path following, then its mark in
// the obstruction grid.
class Tool_Unit : public VOK_Moving_Object {
  public:
    using VOK_Moving_Object::VOK_Moving_Object;
    int update() override {
        const int r = VOK_Moving_Object::update();
        if (actions) {
            // With a unit AI the unit runs as the acting level will: its head action (a move steps
            // along the path), the failed or finished head popped, then its unit AI.
            if (state <= 2 && actions->current()) {
                const uint8_t result = actions->update();
                if (result == 1 || result == 3) actions->pop();
            } else if (state <= 2 && has_order()) {
                // A move order without an action (the command processor moves workers and other
                // loose units by their own move order): the route is walked as without a unit AI.
                if (intelligentMovementUpdate() != 0) stop_and_clear_moves();
            } else if (state > 2) {
                actions->clear();
            }
            mark_moving();
            const VOK_Game_World* w = get_world();
            if (UnitAIModule* ai = get_unit_ai(); ai && w && state <= 2)
                ai->update(static_cast<int32_t>(w->world_time - w->previous_world_time));
            return r;
        }
        if (has_order()) {
            const int m = intelligentMovementUpdate();
            if (m == 2) ++arrivals;
            if (m == 1) ++failures;
            if (m != 0) stop_and_clear_moves();
        }
        mark_moving();
        return r;
    }
    bool has_order() const {
        const VOK_Move_Node* n = get_move_chain();
        return n && (n->path || n->path_id != -1);
    }
    VOK_Action_List* get_action_list() const override { return actions.get(); }
    // The move action reports its end to the unit: done and failed are counted, and the unit AI hears.
    void notify(int32_t from, int32_t to, int32_t code, int32_t v1, int32_t v2, int32_t v3) override {
        if (state != 2) return;
        if (code == ai_notice_done) ++arrivals;
        if (code == ai_notice_failed) ++failures;
        if (UnitAIModule* ai = get_unit_ai()) ai->notify(from, to, code, v1, v2, v3);
    }
    long long arrivals = 0, failures = 0;
    std::unique_ptr<VOK_Action_List> actions;
};

} // namespace

VOK_Static_Object* world_run_load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) {
    if (type_code != 30) return vok_load_object_by_type(type_code, in, world);
    auto* u = new Tool_Unit(world);
    if (!u->load(in, world) || !u->enter_lists()) {
        // Not in any list yet: its destructor must not reach the owner's lists.
        u->owner = nullptr;
        delete u;
        return nullptr;
    }
    return u;
}

namespace {

// The tool's units of the players (not nature), by id.
std::vector<Tool_Unit*> tool_units(VOK_Game_World& world) {
    std::vector<Tool_Unit*> units;
    for (int pn = 1; pn < world.player_count(); ++pn) {
        VOK_Player* p = world.get_player(pn);
        if (!p || !p->objects) continue;
        for (int32_t i = 0; i < p->objects->count(); ++i)
            if (auto* u = dynamic_cast<Tool_Unit*>(p->objects->get(i))) units.push_back(u);
    }
    std::sort(units.begin(), units.end(),
              [](const Tool_Unit* a, const Tool_Unit* b) { return a->id < b->id; });
    return units;
}

// Forgets the units the world no longer holds in a player's list (a scenario trigger may have killed
// or removed them), keeping the others in their order. Only addresses are compared.
void forget_gone(std::vector<Tool_Unit*>& kept, VOK_Game_World& world) {
    const std::vector<Tool_Unit*> live = tool_units(world);
    const std::set<const Tool_Unit*> present(live.begin(), live.end());
    kept.erase(
        std::remove_if(kept.begin(), kept.end(), [&](const Tool_Unit* u) { return !present.count(u); }),
        kept.end());
}

// The battle's and the economy's units: the fighting-level units of the players, by id.
std::vector<VOK_Combat_Object*> crew(VOK_Game_World& world) {
    std::vector<VOK_Combat_Object*> units;
    for (int pn = 1; pn < world.player_count(); ++pn) {
        VOK_Player* p = world.get_player(pn);
        if (!p || !p->objects) continue;
        for (int32_t i = 0; i < p->objects->count(); ++i) {
            auto* u = dynamic_cast<VOK_Combat_Object*>(p->objects->get(i));
            if (u && u->master && u->master->type_code == 70) units.push_back(u);
        }
    }
    std::sort(units.begin(), units.end(),
              [](const VOK_Combat_Object* a, const VOK_Combat_Object* b) { return a->id < b->id; });
    return units;
}

// The classes the battle's unit AIs take for targets: stone throwers, foot soldiers, archers, workers.
const std::vector<int32_t> battle_target_classes = {13, 32, 49, 58};

bool living(const VOK_Static_Object* o) {
    return o && o->state <= 2 && o->hit_points >= 1.0f;
}

} // namespace

void world_run_save_counts(VOK_Game_World& world, VOK_Data_Out& out) {
    const std::vector<Tool_Unit*> units = tool_units(world);
    out.i32(static_cast<int32_t>(units.size()));
    for (const Tool_Unit* u : units) {
        out.i32(u->id);
        out.i32(static_cast<int32_t>(std::min<long long>(u->arrivals, INT32_MAX)));
        out.i32(static_cast<int32_t>(std::min<long long>(u->failures, INT32_MAX)));
    }
    // The action lists of the units that have one (those under a unit AI), by id.
    int32_t lists = 0;
    for (const Tool_Unit* u : units)
        lists += u->actions ? 1 : 0;
    out.i32(lists);
    for (const Tool_Unit* u : units)
        if (u->actions) {
            out.i32(u->id);
            u->actions->save(out);
        }
}

bool world_run_load_counts(VOK_Game_World& world, VOK_Data_In& in) {
    const int32_t count = in.i32();
    if (in.failed() || count < 0 || !in.can_hold(count, 12)) {
        in.fail("a unit count out of range in the tool's block");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = in.i32(), arrivals = in.i32(), failures = in.i32();
        auto* u = in.failed() ? nullptr : dynamic_cast<Tool_Unit*>(world.get_object(id));
        if (!u || arrivals < 0 || failures < 0) {
            in.fail("a unit's counts the loaded world cannot take");
            return false;
        }
        u->arrivals = arrivals;
        u->failures = failures;
    }
    // A file of a tool that kept no action lists ends here.
    if (in.at_end()) return true;
    const int32_t lists = in.i32();
    // Each list takes its id and at least its end mark.
    if (in.failed() || lists < 0 || lists > count || !in.can_hold(lists, 6)) {
        in.fail("an action list count out of range in the tool's block");
        return false;
    }
    int32_t previous = INT32_MIN;
    for (int32_t i = 0; i < lists; ++i) {
        const int32_t id = in.i32();
        auto* u = in.failed() || id <= previous ? nullptr : dynamic_cast<Tool_Unit*>(world.get_object(id));
        if (!u) {
            in.fail("an action list of a unit the loaded world does not have, or named twice");
            return false;
        }
        previous = id;
        u->actions = std::make_unique<VOK_Action_List>(u);
        if (!u->actions->load(in) || in.failed()) {
            u->actions.reset();
            if (!in.failed()) in.fail("a unit's action list is refused");
            return false;
        }
        u->actions->relink();
    }
    return true;
}

bool world_run_units_options(const std::map<std::string, std::string>& opt, World_Run_Units_Options& o,
                             std::string& error) {
    if (opt.count("--size") && opt.count("--map")) {
        error = "--map and --size cannot be given together";
        return false;
    }
    if (!count_option(opt, "--size", 1, 255, o.size, error, "a side from 1 to 255")) return false;
    if (!count_option(opt, "--units", 0, 100000, o.units, error, "a unit count from 0 to 100000"))
        return false;
    if (!count_option(opt, "--unit-type", 0, 32767, o.unit_type, error, "a master type id from 0 to 32767"))
        return false;
    if (opt.count("--map")) o.map_file = opt.at("--map");
    if (opt.count("--records")) o.records = opt.at("--records");
    if (!count_option(opt, "--stance", 0, 3, o.stance, error, "a stance from 0 to 3")) return false;
    o.stance_given = opt.count("--stance") > 0;
    o.unit_ai = opt.count("--unit-ai") > 0 || o.stance_given;
    if (o.unit_ai && !o.records.empty()) {
        error = "--records does not save unit AIs yet: leave out --unit-ai and --stance";
        return false;
    }
    o.wander = opt.count("--wander") > 0;
    o.orders = opt.count("--orders") > 0;
    if (!count_option(opt, "--orders-until", 100, 100000000, o.orders_until, error, "a step from 100 on"))
        return false;
    if (opt.count("--orders-until") && !o.orders) {
        error = "--orders-until goes with --orders";
        return false;
    }
    if (o.orders && o.wander) {
        error = "--orders and --wander cannot be given together";
        return false;
    }
    o.dump = opt.count("--dump") > 0;
    o.census = opt.count("--census") > 0;
    o.battle = opt.count("--battle") > 0;
    if (!count_option(opt, "--wildlife", 1, 10000, o.wildlife, error, "an animal count from 1 to 10000"))
        return false;
    if (!count_option(opt, "--army", 1, 10000, o.army, error, "a unit count from 1 to 10000")) return false;
    if (!count_option(opt, "--economy", 1, 10000, o.economy, error, "a worker count from 1 to 10000"))
        return false;
    if (!count_option(opt, "--village", 1, 10000, o.village, error, "a gatherer count from 1 to 10000"))
        return false;
    if (opt.count("--army") && !o.battle) {
        error = "--army goes with --battle";
        return false;
    }
    if (opt.count("--village"))
        for (const char* other : {"--units", "--battle", "--economy"})
            if (opt.count(other)) {
                error = std::string("--village cannot be given with ") + other;
                return false;
            }
    if (!o.battle && !opt.count("--economy") && !opt.count("--village")) return true;
    // A text map's '#' closes the terrain the placed type cannot enter.
    o.unit_type = o.battle ? 44 : 83;
    // The battle, the economy and the village place their own units and give their own orders.
    const char* what = o.battle ? "--battle" : opt.count("--village") ? "--village" : "--economy";
    if (o.battle && opt.count("--economy")) {
        error = "--battle and --economy cannot be given together";
        return false;
    }
    for (const char* other : {"--units", "--unit-type", "--wander", "--orders", "--records", "--scenario"})
        if (opt.count(other)) {
            error = std::string(what) + " cannot be given with " + other;
            return false;
        }
    return true;
}

bool read_text_map(const std::string& path, int& width, int& height, std::vector<uint8_t>& closed,
                   std::string& error) {
    std::vector<uint8_t> text;
    if (!VOK_File::exists(path.c_str()) || !read_file(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::string> rows;
    size_t blank = 0;
    if (!text_map_rows(text, rows, blank)) {
        error = "empty row " + std::to_string(blank) + " in " + path;
        return false;
    }
    if (rows.empty() || rows[0].size() > 255 || rows.size() > 255) {
        error = path + " must hold 1 to 255 rows of 1 to 255 tiles";
        return false;
    }
    width = static_cast<int>(rows[0].size());
    height = static_cast<int>(rows.size());
    closed.clear();
    for (size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() != rows[0].size()) {
            error = "row " + std::to_string(y) + " of " + path + " is not as long as the first";
            return false;
        }
        for (char c : rows[y]) {
            if (c != '.' && c != '#') {
                error =
                    "row " + std::to_string(y) + " of " + path + " holds a character other than '.' and '#'";
                return false;
            }
            closed.push_back(c == '#' ? 1 : 0);
        }
    }
    return true;
}

struct World_Run_Units::Impl {
    VOK_Game_World& world;
    World_Run_Units_Options o;
    uint32_t seed;
    std::vector<Tool_Unit*> units; // by id
    std::vector<uint8_t> closed;
    int closed_terrain = -1;
    // --orders: the groups sent to a point (moves, and orders to the point of their target), their
    // distance to it when sent, and what came of them at the end. A group the next command reaches
    // first is only counted as cut: it had no time to get there.
    struct March {
        std::vector<int32_t> ids;
        float x, y, distance;
    };
    std::vector<March> marching;
    long long marches = 0, marches_closer = 0, marches_arrived = 0, marches_cut = 0;
    // Each player's living units and stock of the four resources after the placing.
    std::vector<int> units_at_start;
    std::vector<long long> stock_at_start;
    // The mean distance of a group's living units to the point (-1: none lives).
    float mean_distance(const std::vector<int32_t>& ids, float x, float y) const;
    // Judges the groups still marching (at the end), or counts them as cut (at the next command).
    void end_marches(bool judge);
};

float World_Run_Units::Impl::mean_distance(const std::vector<int32_t>& ids, float x, float y) const {
    double sum = 0.0;
    int n = 0;
    for (int32_t id : ids) {
        const VOK_Static_Object* o = world.get_object(id);
        if (!o || o->hit_points < 1.0f) continue;
        sum += std::sqrt(double(o->x - x) * double(o->x - x) + double(o->y - y) * double(o->y - y));
        ++n;
    }
    return n ? static_cast<float>(sum / n) : -1.0f;
}

void World_Run_Units::Impl::end_marches(bool judge) {
    for (const March& m : marching) {
        const float now = mean_distance(m.ids, m.x, m.y);
        if (now < 0.0f) continue;
        if (!judge) {
            ++marches_cut;
            continue;
        }
        ++marches;
        // Arrived: the group stands around the point, within the room its members take.
        if (now <= 1.5f + 0.25f * std::sqrt(static_cast<float>(m.ids.size())))
            ++marches_arrived;
        else if (now < m.distance)
            ++marches_closer;
    }
    marching.clear();
}

World_Run_Units::World_Run_Units(VOK_Game_World& world, const World_Run_Units_Options& o, uint32_t seed)
    : impl_(new Impl{world, o, seed, {}, {}, -1, {}, 0, 0, 0, 0, {}, {}}) {}

World_Run_Units::~World_Run_Units() = default;

bool World_Run_Units::apply_map(const std::vector<uint8_t>& closed, std::string& error) {
    VOK_Game_World& w = impl_->world;
    VOK_Player* nature = w.get_player(0);
    VOK_Master_Static_Object* t = nature ? nature->get_master_type(impl_->o.unit_type) : nullptr;
    const int r = t ? t->terrain_restriction : 0;
    // '#' becomes the first terrain the unit's table closes.
    if (r >= 0 && r < static_cast<int>(w.terrain_restrictions.size()))
        for (size_t i = 1; i < w.terrain_restrictions[static_cast<size_t>(r)].size(); ++i)
            if (w.terrain_restrictions[static_cast<size_t>(r)][i] <= 0.05f) {
                impl_->closed_terrain = static_cast<int>(i);
                break;
            }
    if (impl_->closed_terrain < 0) {
        error = "the data file has no terrain closed to type " + std::to_string(impl_->o.unit_type);
        return false;
    }
    VOK_Map* m = w.map.get();
    for (int y = 0; y < m->height; ++y)
        for (int x = 0; x < m->width; ++x)
            if (closed[static_cast<size_t>(y * m->width + x)])
                m->tile_at(x, y)->terrain = static_cast<uint8_t>(impl_->closed_terrain);
    impl_->closed = closed;
    w.make_passability_maps();
    w.prepare_path_finding();
    return true;
}

bool World_Run_Units::place(std::string& error) {
    return place_units(error) && (impl_->o.wildlife == 0 || place_wildlife(error));
}

bool World_Run_Units::place_units(std::string& error) {
    VOK_Game_World& w = impl_->world;
    if ((impl_->o.battle || impl_->o.economy > 0 || impl_->o.village > 0 || impl_->o.game) && w.map) {
        // What the game gives its players in play: a visible map each, which the units' sight fills
        // and which tells who sees whom. The objects already standing (a new game's first objects)
        // add their sight at once, as placing them with the maps there would have; the units placed
        // below add theirs as they are placed.
        morak_give_visible_maps(w, true);
    }
    if (impl_->o.battle) return place_battle(error);
    if (impl_->o.economy > 0) return place_economy(error);
    if (impl_->o.village > 0) return place_village(error);
    if (impl_->o.units == 0) return true;
    VOK_Map* m = w.map.get();
    Generator g(impl_->seed, 0);
    for (int pn = 1; pn < w.player_count(); ++pn) {
        VOK_Player* p = w.get_player(pn);
        VOK_Master_Static_Object* t = p ? p->get_master_type(impl_->o.unit_type) : nullptr;
        if (!t || t->type_code < 30) {
            error = "--unit-type " + std::to_string(impl_->o.unit_type) + " is no moving type of player " +
                    std::to_string(pn);
            return false;
        }
        for (int i = 0; i < impl_->o.units; ++i) {
            Tool_Unit* u = nullptr;
            for (int tries = 0; tries < 1000; ++tries) {
                const int tx = g.below(m->width), ty = g.below(m->height);
                if (!impl_->closed.empty() && impl_->closed[static_cast<size_t>(ty * m->width + tx)])
                    continue;
                const float x = static_cast<float>(tx) + 0.5f, y = static_cast<float>(ty) + 0.5f;
                if (!u) {
                    u = new Tool_Unit(t, p, x, y, 0.0f, 1);
                } else {
                    u->set_position(x, y, 0.0f);
                }
                if (u->can_stand_at(u->x, u->y)) break;
                if (tries == 999) {
                    error =
                        "no free tile for unit " + std::to_string(i + 1) + " of player " + std::to_string(pn);
                    return false;
                }
            }
            if (!u) {
                error = "no free tile for the units";
                return false;
            }
            if (impl_->o.unit_ai) {
                u->actions = std::make_unique<VOK_Action_List>(u);
                u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
                u->get_unit_ai()->set_stance(static_cast<uint8_t>(impl_->o.stance));
            }
            impl_->units.push_back(u);
        }
    }
    return true;
}

void World_Run_Units::adopt_loaded(const std::vector<uint8_t>& closed) {
    impl_->closed = closed;
    impl_->units = tool_units(impl_->world);
    // An engine unit AI here picks its targets among the battle's classes (a saved game does not keep
    // them); the game's own unit AIs take their class's when they are made.
    for (VOK_Combat_Object* u : crew(impl_->world))
        if (UnitAIModule* ai = u->get_unit_ai();
            ai && !dynamic_cast<MORAK_UnitAIModule*>(ai) && (impl_->o.unit_ai || impl_->o.battle))
            ai->target_classes = battle_target_classes;
}

int World_Run_Units::missiles_in_flight() const {
    int n = 0;
    for (int pn = 0; pn < impl_->world.player_count(); ++pn) {
        const VOK_Player* p = impl_->world.get_player(pn);
        for (int32_t i = 0; p && p->objects && i < p->objects->count(); ++i) {
            const VOK_Static_Object* o = p->objects->get(i);
            if (o && o->type_code == 60 && o->state <= 2) ++n;
        }
    }
    return n;
}

namespace {

void put_i32(std::vector<uint8_t>& r, size_t at, int32_t v) {
    vok_command_put_i32(r.data() + at, v);
}

// One command of the cycle for up to 40 units of one player; the target of an order (type 0) is the
// nearest unit of another player, and its point where that unit stands.
std::vector<uint8_t> cycle_record(int type, int player, const std::vector<Tool_Unit*>& units,
                                  const std::vector<Tool_Unit*>& everyone, float x, float y,
                                  int formation_type, int stance) {
    const size_t n = units.size();
    std::vector<uint8_t> r;
    auto ids_from = [&](size_t at) {
        for (size_t i = 0; i < n; ++i)
            put_i32(r, at + 4 * i, units[i]->id);
    };
    switch (type) {
    case command_type_move:
    case command_type_order: {
        r.assign(20 + 4 * n, 0);
        r[0] = static_cast<uint8_t>(type), r[1] = static_cast<uint8_t>(player),
        r[8] = static_cast<uint8_t>(n);
        int32_t target = -1;
        if (type == command_type_order) {
            float best = 0.0f;
            const Tool_Unit* nearest = nullptr;
            for (const Tool_Unit* o : everyone) {
                if (!o->owner || o->owner->number == player) continue;
                const float d = std::fabs(o->x - units[0]->x) + std::fabs(o->y - units[0]->y);
                if (target == -1 || d < best) target = o->id, best = d, nearest = o;
            }
            // The order is a click on the enemy: its point is where the enemy stands.
            if (nearest) x = nearest->x, y = nearest->y;
        }
        put_i32(r, 4, target);
        vok_command_put_f32(r.data() + 12, x);
        vok_command_put_f32(r.data() + 16, y);
        ids_from(20);
        break;
    }
    case command_type_patrol:
        r.assign(84 + 4 * n, 0);
        r[0] = static_cast<uint8_t>(type), r[1] = static_cast<uint8_t>(n), r[2] = 2;
        vok_command_put_f32(r.data() + 4, units[0]->x), vok_command_put_f32(r.data() + 44, units[0]->y);
        vok_command_put_f32(r.data() + 8, x), vok_command_put_f32(r.data() + 48, y);
        ids_from(84);
        break;
    case command_type_formation_type:
        r.assign(8 + 4 * n, 0);
        r[0] = static_cast<uint8_t>(type), r[1] = static_cast<uint8_t>(n),
        r[2] = static_cast<uint8_t>(player);
        put_i32(r, 4, formation_type);
        ids_from(8);
        break;
    case command_type_stance:
        r.assign(3 + 4 * n, 0);
        r[0] = static_cast<uint8_t>(type), r[1] = static_cast<uint8_t>(n),
        r[2] = static_cast<uint8_t>(stance);
        ids_from(3);
        break;
    default:
        r.assign(2 + 4 * n, 0);
        r[0] = command_type_stop, r[1] = static_cast<uint8_t>(n);
        ids_from(2);
        break;
    }
    return r;
}

} // namespace

void World_Run_Units::give_orders(long long step) {
    if (step < 100 || (step - 100) % 50 != 0 || (impl_->o.orders_until > 0 && step > impl_->o.orders_until)) return;
    VOK_Game_World& w = impl_->world;
    if (!w.command_processor || !w.map) return;
    impl_->end_marches(false);
    static const int cycle[6] = {command_type_move,           command_type_order,  command_type_patrol,
                                 command_type_formation_type, command_type_stance, command_type_stop};
    const int type = cycle[(step - 100) / 50 % 6];
    Generator g(impl_->seed, step);
    for (int player = 1; player < w.player_count(); ++player) {
        std::vector<Tool_Unit*> own;
        for (Tool_Unit* u : impl_->units)
            if (u->owner && u->owner->number == player && u->hit_points >= 1.0f) own.push_back(u);
        for (size_t at = 0; at < own.size(); at += 40) {
            const std::vector<Tool_Unit*> batch(
                own.begin() + static_cast<std::ptrdiff_t>(at),
                own.begin() + static_cast<std::ptrdiff_t>(std::min(at + 40, own.size())));
            // One draw after another: the order of a call's arguments differs between compilers.
            const float x = static_cast<float>(g.below(w.map->width)) + 0.5f;
            const float y = static_cast<float>(g.below(w.map->height)) + 0.5f;
            const int formation_type = g.below(9);
            const int stance = g.below(4);
            const std::vector<uint8_t> r =
                cycle_record(type, player, batch, impl_->units, x, y, formation_type, stance);
            w.command_processor->process_command(r.data(), static_cast<int>(r.size()), player);
            if (type == command_type_move || type == command_type_order) {
                // The point the record names: an order's is where its target stands, not the draw.
                Impl::March m{{}, vok_command_f32(r.data() + 12), vok_command_f32(r.data() + 16), 0.0f};
                for (const Tool_Unit* u : batch)
                    m.ids.push_back(u->id);
                m.distance = impl_->mean_distance(m.ids, m.x, m.y);
                if (m.distance >= 0.0f) impl_->marching.push_back(std::move(m));
            }
        }
    }
}

void World_Run_Units::before_step(long long step) {
    forget_gone(impl_->units, impl_->world);
    if (impl_->o.orders) give_orders(step);
    if (impl_->o.battle) battle_orders(step);
    if (impl_->o.economy > 0) economy_orders(step);
    if (impl_->o.village > 0) village_orders(step);
    if (!impl_->o.wander || (step - 1) % 50 != 0) return;
    VOK_Map* m = impl_->world.map.get();
    Generator g(impl_->seed, step);
    for (Tool_Unit* u : impl_->units) {
        UnitAIModule* ai = u->get_unit_ai();
        if (ai ? ai->get_order() != -1 : u->has_order()) continue;
        const int tx = static_cast<int>(u->x) + g.below(65) - 32;
        const int ty = static_cast<int>(u->y) + g.below(65) - 32;
        const int cx = tx < 0 ? 0 : tx >= m->width ? m->width - 1 : tx;
        const int cy = ty < 0 ? 0 : ty >= m->height ? m->height - 1 : ty;
        const float x = static_cast<float>(cx) + 0.5f, y = static_cast<float>(cy) + 0.5f;
        if (ai)
            ai->order(u->id, ai_order_move, -1, -1, x, y, u->z, 0.0f, 1, 0, -1);
        else
            u->order_move(nullptr, x, y, u->z);
    }
}

namespace {

// A player's army: in each ten, six melee, three archers and a stone thrower (area damage).
constexpr int16_t battle_melee = 44, battle_archer = 52, battle_thrower = 1102;
constexpr int16_t economy_worker = 83, economy_drop_site = 109;
// Around each drop site: trees, forage bushes and a metal vein, by count.
constexpr int16_t economy_sites[3][2] = {{1117, 8}, {1118, 6}, {1159, 3}};
// Every order_period steps the battle and the economy give their orders.
constexpr long long order_period = 20;

// Where a player's army or camp starts, as parts of the map's sides (players 1 to 8).
constexpr float home_spots[8][2] = {{0.2f, 0.2f},  {0.8f, 0.8f},  {0.8f, 0.2f},  {0.2f, 0.8f},
                                    {0.5f, 0.15f}, {0.5f, 0.85f}, {0.15f, 0.5f}, {0.85f, 0.5f}};

void home_tile(const VOK_Map* m, int player, int& x, int& y) {
    const float* s = home_spots[(player - 1) % 8];
    x = std::min(m->width - 1, static_cast<int>(s[0] * static_cast<float>(m->width)));
    y = std::min(m->height - 1, static_cast<int>(s[1] * static_cast<float>(m->height)));
}

// Half the side of the square an army of n starts in.
int home_half(int n) {
    int half = 3;
    while ((2 * half + 1) * (2 * half + 1) < 4 * n && half < 127)
        ++half;
    return half;
}

bool tile_closed(const std::vector<uint8_t>& closed, const VOK_Map* m, int x, int y) {
    return !closed.empty() && closed[static_cast<size_t>(y * m->width + x)] != 0;
}

// A unit of the type, made by the type (a game unit of type code 70 with its unit AI by class), on a
// free tile of the square around (hx, hy), else anywhere on the map; none when no tried tile is free
// or the type makes no fighting unit.
// Tiles the refusal names are skipped.
VOK_Combat_Object* make_unit(VOK_Master_Static_Object* t, VOK_Player* p, const std::vector<uint8_t>& closed,
                             int hx, int hy, int half, Generator& g,
                             const std::function<bool(int, int)>& refused = nullptr) {
    const VOK_Map* m = p->world->map.get();
    VOK_Combat_Object* u = nullptr;
    for (int tries = 0; tries < 2000; ++tries) {
        int tx, ty;
        if (tries < 1000) {
            tx = hx + g.below(2 * half + 1) - half;
            ty = hy + g.below(2 * half + 1) - half;
            if (tx < 0 || ty < 0 || tx >= m->width || ty >= m->height) continue;
        } else {
            tx = g.below(m->width);
            ty = g.below(m->height);
        }
        if (tile_closed(closed, m, tx, ty) || (refused && refused(tx, ty))) continue;
        const float x = static_cast<float>(tx) + 0.5f, y = static_cast<float>(ty) + 0.5f;
        if (!u) {
            VOK_Static_Object* made = t->make_object(p, x, y, 0.0f);
            u = dynamic_cast<VOK_Combat_Object*>(made);
            if (!u) {
                if (made) made->kill();
                return nullptr;
            }
        } else
            u->set_position(x, y, 0.0f);
        if (u->can_stand_at(u->x, u->y)) return u;
    }
    if (u) u->kill();
    return nullptr;
}

// Orders through the unit AI come with --unit-ai; a battle's units carry one in any case, as every
// fighting unit does in play: without one a unit does not attack.
// A unit its type made keeps the unit AI of its class; others take the engine's.
void give_unit_ai(VOK_Combat_Object* u, const World_Run_Units_Options& o) {
    if (!o.unit_ai && !o.battle) return;
    if (dynamic_cast<MORAK_UnitAIModule*>(u->get_unit_ai())) {
        // The class's own unit AI notices its class's targets and stands as its class does.
        if (o.stance_given) u->get_unit_ai()->set_stance(static_cast<uint8_t>(o.stance));
        return;
    }
    if (!u->get_unit_ai()) u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    UnitAIModule* ai = u->get_unit_ai();
    ai->set_stance(static_cast<uint8_t>(o.stance));
    ai->target_classes = battle_target_classes;
}

float distance2(const VOK_Static_Object* a, const VOK_Static_Object* b) {
    const float dx = a->x - b->x, dy = a->y - b->y;
    return dx * dx + dy * dy;
}

} // namespace

std::vector<uint8_t> World_Run_Units::battle_obstacles(int width, int height) const {
    if (!impl_->o.battle || !impl_->o.map_file.empty() || width < 1 || height < 1) return {};
    std::vector<uint8_t> closed(static_cast<size_t>(width * height), 0);
    // Clumps of one to four tiles a side, one a 300 tiles, from a generator of their own.
    Generator g(impl_->seed ^ 0x6F627374u, -1);
    for (int i = 0; i < width * height / 300; ++i) {
        const int x0 = g.below(width), y0 = g.below(height);
        const int w = 1 + g.below(4), h = 1 + g.below(4);
        for (int y = y0; y < std::min(height, y0 + h); ++y)
            for (int x = x0; x < std::min(width, x0 + w); ++x)
                closed[static_cast<size_t>(y * width + x)] = 1;
    }
    // The armies' squares stay open.
    VOK_Map* m = impl_->world.map.get();
    const int half = home_half(impl_->o.army);
    for (int pn = 1; m && pn < impl_->world.player_count(); ++pn) {
        int hx, hy;
        home_tile(m, pn, hx, hy);
        for (int y = std::max(0, hy - half); y <= std::min(height - 1, hy + half); ++y)
            for (int x = std::max(0, hx - half); x <= std::min(width - 1, hx + half); ++x)
                closed[static_cast<size_t>(y * width + x)] = 0;
    }
    return closed;
}

bool World_Run_Units::place_battle(std::string& error) {
    VOK_Game_World& w = impl_->world;
    Generator g(impl_->seed, 0);
    const int half = home_half(impl_->o.army);
    for (int pn = 1; pn < w.player_count(); ++pn) {
        VOK_Player* p = w.get_player(pn);
        int hx, hy;
        home_tile(w.map.get(), pn, hx, hy);
        for (int i = 0; i < impl_->o.army; ++i) {
            const int16_t type = i % 10 < 6 ? battle_melee : i % 10 < 9 ? battle_archer : battle_thrower;
            VOK_Master_Static_Object* t = p ? p->get_master_type(type) : nullptr;
            if (!t || !t->as_combat()) {
                error = "the data file has no fighting type " + std::to_string(type) + " for player " +
                        std::to_string(pn);
                return false;
            }
            VOK_Combat_Object* u = make_unit(t, p, impl_->closed, hx, hy, half, g);
            if (!u) {
                error = "no free tile for unit " + std::to_string(i + 1) + " of player " + std::to_string(pn);
                return false;
            }
            give_unit_ai(u, impl_->o);
        }
    }
    return true;
}

// Nature's grazing animal, which the wildlife's other kinds are made from.
constexpr int16_t wildlife_animal = 48;

bool World_Run_Units::place_wildlife(std::string& error) {
    VOK_Game_World& w = impl_->world;
    VOK_Map* m = w.map.get();
    VOK_Player* nature = w.get_player(0);
    VOK_Master_Static_Object* animal = nature ? nature->get_master_type(wildlife_animal) : nullptr;
    if (!m || !animal || !animal->as_combat() || animal->object_class != 4) {
        error = "the data file has no animal type " + std::to_string(wildlife_animal) + " for nature";
        return false;
    }
    // The data file's nature has the grazing animal alone: the predator (5), the beast that strikes
    // back (60) and the object that joins its neighbour (21) are copies of it for this run, under ids
    // after nature's last.
    VOK_Master_Static_Object* kinds[4] = {animal, nullptr, nullptr, nullptr};
    const int16_t classes[4] = {4, 5, 60, 21};
    for (int k = 1; k < 4; ++k) {
        std::unique_ptr<VOK_Master_Static_Object> t = animal->duplicate();
        if (!t || nature->master_types.size() >= 32767) {
            error = "nature's wildlife types cannot be made";
            return false;
        }
        t->id = t->current_id = static_cast<int16_t>(nature->master_types.size());
        t->object_class = classes[k];
        if (auto* c = dynamic_cast<VOK_Master_Combat_Object*>(t.get()); c && classes[k] == 5) {
            c->attacks = {{4, 4}};
            c->accuracy_percent = 100;
            c->reload_time = 2.0f;
            c->max_range = 0.0f;
            c->line_of_sight = 6.0f;
        }
        kinds[k] = t.get();
        nature->master_types.push_back(std::move(t));
    }
    Generator g(impl_->seed ^ 0x77696C64u, -1);
    for (int group = 0; group < 2; ++group)
        for (int i = 0; i < impl_->o.wildlife; ++i) {
            VOK_Master_Static_Object* t = group == 0 ? kinds[i % 3] : kinds[3];
            bool placed = false;
            for (int tries = 0; tries < 400 && !placed; ++tries) {
                const int x = g.below(m->width), y = g.below(m->height);
                if (tile_closed(impl_->closed, m, x, y) || m->tile_at(x, y)->object_count) continue;
                placed = t->make_object(nature, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                        0.0f) != nullptr;
            }
            if (!placed) {
                error = "no free tile for nature's wildlife";
                return false;
            }
        }
    return true;
}

bool World_Run_Units::place_economy(std::string& error) {
    VOK_Game_World& w = impl_->world;
    VOK_Map* m = w.map.get();
    VOK_Player* nature = w.get_player(0);
    Generator g(impl_->seed, 0);
    const int half = home_half(impl_->o.economy) + 3;
    for (int pn = 1; pn < w.player_count(); ++pn) {
        VOK_Player* p = w.get_player(pn);
        VOK_Master_Static_Object* site = p ? p->get_master_type(economy_drop_site) : nullptr;
        VOK_Master_Static_Object* worker = p ? p->get_master_type(economy_worker) : nullptr;
        if (!site || !worker || !worker->as_combat() || !nature) {
            error = "the data file lacks the drop site or the worker of player " + std::to_string(pn);
            return false;
        }
        int hx, hy;
        home_tile(m, pn, hx, hy);
        // The drop site covers the four tiles around the home tile's corner.
        const int sx = std::max(2, std::min(m->width - 2, hx)), sy = std::max(2, std::min(m->height - 2, hy));
        for (int y = sy - 2; y < sy + 2; ++y)
            for (int x = sx - 2; x < sx + 2; ++x)
                if (x < 0 || y < 0 || x >= m->width || y >= m->height ||
                    tile_closed(impl_->closed, m, x, y)) {
                    error = "no room for the drop site of player " + std::to_string(pn);
                    return false;
                }
        // Made as the game makes a finished building, so that it keeps its queue and is listed
        // with the buildings.
        if (!p->make_object(economy_drop_site, static_cast<float>(sx), static_cast<float>(sy), 0.0f, 1)) {
            error = "the drop site of player " + std::to_string(pn) + " cannot be made";
            return false;
        }
        // Resources 4 to 8 tiles out, on open tiles nothing else holds.
        for (const auto& kind : economy_sites) {
            VOK_Master_Static_Object* t = nature->get_master_type(kind[0]);
            if (!t) {
                error = "the data file has no resource type " + std::to_string(kind[0]);
                return false;
            }
            for (int k = 0; k < kind[1]; ++k)
                for (int tries = 0; tries < 200; ++tries) {
                    const int dx = g.below(17) - 8, dy = g.below(17) - 8;
                    const int x = sx + dx, y = sy + dy;
                    if (std::max(std::abs(dx), std::abs(dy)) < 4 || x < 0 || y < 0 || x >= m->width ||
                        y >= m->height || tile_closed(impl_->closed, m, x, y) ||
                        m->tile_at(x, y)->object_count)
                        continue;
                    t->make_object(nature, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 0.0f);
                    break;
                }
        }
        for (int i = 0; i < impl_->o.economy; ++i) {
            VOK_Combat_Object* u = make_unit(worker, p, impl_->closed, sx, sy, half, g);
            if (!u) {
                error =
                    "no free tile for worker " + std::to_string(i + 1) + " of player " + std::to_string(pn);
                return false;
            }
            give_unit_ai(u, impl_->o);
        }
    }
    return true;
}

void World_Run_Units::battle_orders(long long step) {
    if ((step - 1) % order_period != 0) return;
    VOK_Game_World& w = impl_->world;
    const VOK_Map* m = w.map.get();
    if (!m) return;
    const std::vector<VOK_Combat_Object*> units = crew(w);
    const float cx = static_cast<float>(m->width) * 0.5f, cy = static_cast<float>(m->height) * 0.5f;
    for (int pn = 1; pn < w.player_count(); ++pn) {
        const VOK_Player* p = w.get_player(pn);
        if (!p) continue;
        // The enemies the player sees now (its visible map at their tiles), by id.
        std::vector<VOK_Combat_Object*> seen;
        for (VOK_Combat_Object* e : units)
            if (living(e) && e->owner && e->owner->number != pn && p->is_enemy(e->owner->number) &&
                p->visible_map &&
                p->visible_map->get_visibility(vok_trunc(e->x), vok_trunc(e->y)) == visibility_visible)
                seen.push_back(e);
        for (VOK_Combat_Object* u : units) {
            if (!living(u) || !u->owner || u->owner->number != pn) continue;
            const VOK_Action_List* list = u->get_action_list();
            if (list && list->has_action_type(9)) continue;
            VOK_Combat_Object* target = nullptr;
            float best = 0.0f;
            for (VOK_Combat_Object* e : seen) {
                const float d = distance2(u, e);
                if (!target || d < best) target = e, best = d;
            }
            UnitAIModule* ai = impl_->o.unit_ai ? u->get_unit_ai() : nullptr;
            if (target) {
                // A unit attacks what is in its range; it walks up to what is not (a unit without a
                // unit AI does not pursue).
                int too_close = 0;
                if (u->is_in_attack_range(target, &too_close)) {
                    if (ai) {
                        ai->order(u->id, ai_order_attack, target->id, target->get_object_class(), target->x,
                                  target->y, target->z, 0.0f, 1, 0, -1);
                        if (ai->get_order() == ai_order_attack) continue;
                    } else if (u->order_attack(target->id, 0)) {
                        continue;
                    }
                } else {
                    const float range = u->get_max_range() * 0.9f;
                    if (ai) {
                        ai->order(u->id, ai_order_move, -1, -1, target->x, target->y, target->z, range, 1, 0,
                                  -1);
                        continue;
                    }
                    if (u->order_move_to_object(target->id, range, 0)) continue;
                }
            }
            // Nothing seen (or no order taken): towards the centre, unless on the way somewhere.
            if (list && list->has_action_type(1)) continue;
            if (ai)
                ai->order(u->id, ai_order_move, -1, -1, cx, cy, u->z, 4.0f, 1, 0, -1);
            else
                u->order_move_to_point(cx, cy, u->z, 4.0f, 1, 0);
        }
    }
}

void World_Run_Units::economy_orders(long long step) {
    if ((step - 1) % order_period != 0) return;
    VOK_Game_World& w = impl_->world;
    VOK_Player* nature = w.get_player(0);
    if (!nature) return;
    // The resources left, by id. Trees, bushes and veins have hit points, so they rest in nature's
    // dormant list until something wakes them.
    std::vector<VOK_Static_Object*> sites;
    for (const VOK_Object_List* l : {nature->objects.get(), nature->dormant_objects.get()})
        for (int32_t i = 0; l && i < l->count(); ++i) {
            VOK_Static_Object* o = l->get(i);
            if (!o || !o->master || o->state > 2 || !(o->resource_amount > 0.0f)) continue;
            for (const auto& kind : economy_sites)
                if (o->master->id == kind[0]) sites.push_back(o);
        }
    std::sort(sites.begin(), sites.end(),
              [](const VOK_Static_Object* a, const VOK_Static_Object* b) { return a->id < b->id; });
    for (VOK_Combat_Object* u : crew(w)) {
        if (!living(u)) continue;
        // A worker at work keeps at it; an idle one starts its type's default task, a work action
        // without a target that only searches: it takes the nearest resource.
        const VOK_Action_List* list = u->get_action_list();
        const VOK_Action* head = list ? list->current() : nullptr;
        if (head && (head->get_type() == 5 || head->get_type() == 110) && head->get_target()) continue;
        if (list && list->has_action_type(110)) continue;
        VOK_Static_Object* target = nullptr;
        float best = 0.0f;
        for (VOK_Static_Object* o : sites) {
            const float d = distance2(u, o);
            if (!target || d < best) target = o, best = d;
        }
        if (!target) continue;
        if (UnitAIModule* ai = u->get_unit_ai())
            ai->order(u->id, ai_order_work, target->id, target->get_object_class(), target->x, target->y,
                      target->z, 0.0f, 1, 0, -1);
        else
            u->order_work(target->id, 0);
    }
}

namespace {

// A village: its buildings (a pen and a market beside the command centre, a house laid as a
// foundation), its units and the herdable animal nature's grazer is copied into.
constexpr int16_t village_centre = 109, village_pen = 68, village_market = 84, village_house = 70;
constexpr int16_t village_worker = 83, village_trader = 931, village_grazer = 48;
// Herdable animals: nature's a player and each player's own livestock beside its pen.
constexpr int village_wild_animals = 6, village_livestock = 4;

// The first task of the type in the list; none without one.
VOK_Task* task_of_type(const VOK_Task_List* list, int16_t type) {
    for (int i = 0; list && i < list->task_count(); ++i)
        if (VOK_Task* t = list->get_task(i); t && t->task_type == type) return t;
    return nullptr;
}

// A unit's own task of the type (the one for the target's class where it has one), made into its head
// action on the target.
bool start_task(VOK_Combat_Object* u, int16_t type, VOK_Static_Object* target) {
    const auto* m = dynamic_cast<const VOK_Master_Combat_Object*>(u->master);
    VOK_Task* t = m ? task_of_type(m->task_list, type) : nullptr;
    for (int i = 0; t && target && i < m->task_list->task_count(); ++i)
        if (VOK_Task* c = m->task_list->get_task(i);
            c && c->task_type == type && c->target_class == target->get_object_class()) {
            t = c;
            break;
        }
    VOK_Action_List* list = u->get_action_list();
    if (!t || !list || !target) return false;
    auto a = list->make_action_for_task(t, target, target->x, target->y, target->z, 0);
    return a && u->set_action(std::move(a)) != 0;
}

// The objects of the player (its active and its resting lists) that pass the test, by id.
std::vector<VOK_Static_Object*> owned(const VOK_Player* p,
                                      const std::function<bool(const VOK_Static_Object*)>& test) {
    std::vector<VOK_Static_Object*> found;
    for (const VOK_Object_List* l : {p ? p->objects.get() : nullptr, p ? p->dormant_objects.get() : nullptr})
        for (int32_t i = 0; l && i < l->count(); ++i)
            if (VOK_Static_Object* o = l->get(i); o && test(o)) found.push_back(o);
    std::sort(found.begin(), found.end(),
              [](const VOK_Static_Object* a, const VOK_Static_Object* b) { return a->id < b->id; });
    return found;
}

VOK_Static_Object* nearest(const VOK_Static_Object* u, const std::vector<VOK_Static_Object*>& among) {
    VOK_Static_Object* best = nullptr;
    float d = 0.0f;
    for (VOK_Static_Object* o : among)
        if (const float e = distance2(u, o); !best || e < d) best = o, d = e;
    return best;
}

bool is_herd_animal(const VOK_Static_Object* o) {
    return o->master && o->master->object_class == 1 && o->state <= 2 && o->hit_points >= 1.0f &&
           o->resource_amount > 0.0f;
}

} // namespace

bool world_run_village_tasks(VOK_Game_World& world, std::string& error) {
    VOK_Task_List* worker = world.task_lists ? world.task_lists->get(village_worker) : nullptr;
    VOK_Task_List* trader = world.task_lists ? world.task_lists->get(village_trader) : nullptr;
    // The worker's hunting task gives the rates and sprites of the new ones.
    const VOK_Task* hunt = nullptr;
    for (int i = 0; worker && i < worker->task_count() && !hunt; ++i)
        if (const VOK_Task* t = worker->get_task(i); t && t->task_type == 5 && t->target_class == 4) hunt = t;
    if (!worker || !trader || !hunt) {
        error = "the data file lacks the worker's hunting task or the trade cart's task list";
        return false;
    }
    auto add = [](VOK_Task_List* list, const VOK_Task& from, int16_t type, int16_t target_class,
                  int16_t target_id) {
        if (task_of_type(list, type)) return;
        auto t = std::make_unique<VOK_Task>(static_cast<int16_t>(list->task_count()));
        const int16_t id = t->id;
        *t = from;
        t->id = id;
        t->is_default = 0;
        t->task_type = type;
        t->target_class = target_class;
        t->target_type_id = target_id;
        list->tasks.push_back(std::move(t));
    };
    add(worker, *hunt, 110, 1, -1);
    add(worker, *hunt, 149, 1, -1);
    // The cart trades at any market; its load is the trip, not a resource.
    add(trader, *hunt, 111, -1, village_market);
    if (VOK_Task* t = task_of_type(trader, 111)) {
        t->resource_in = t->resource_out = -1;
        t->needs_resource = 0;
        t->owner_rule = 0;
    }
    // The cart's home is a market of its own player. A saved game keeps a type's drop sites as its
    // civilization's, so they are set there.
    for (int c = 0; c < world.civilization_count(); ++c)
        if (const VOK_Civilization* civ = world.get_civilization(c))
            if (auto* cart = dynamic_cast<VOK_Master_Action_Object*>(civ->get_master_type(village_trader)))
                if (cart->drop_site_1 == -1) cart->drop_site_1 = village_market;
    return true;
}

bool World_Run_Units::place_village(std::string& error) {
    VOK_Game_World& w = impl_->world;
    VOK_Map* m = w.map.get();
    VOK_Player* nature = w.get_player(0);
    VOK_Master_Static_Object* grazer = nature ? nature->get_master_type(village_grazer) : nullptr;
    if (!m || !grazer || !grazer->as_combat()) {
        error = "the data file has no animal type " + std::to_string(village_grazer) + " for nature";
        return false;
    }
    // The herdable animal: nature's grazer as class 1, under the next free id of every player (a
    // player's own livestock and what its herder takes over are of that type too).
    size_t id = 0;
    for (int pn = 0; pn < w.player_count(); ++pn)
        if (const VOK_Player* p = w.get_player(pn)) id = std::max(id, p->master_types.size());
    if (id >= 32767) {
        error = "no id is left for the herdable animal";
        return false;
    }
    for (int pn = 0; pn < w.player_count(); ++pn) {
        VOK_Player* p = w.get_player(pn);
        if (!p) continue;
        std::unique_ptr<VOK_Master_Static_Object> t = grazer->duplicate();
        if (!t) {
            error = "the herdable animal cannot be made";
            return false;
        }
        t->id = t->current_id = static_cast<int16_t>(id);
        t->object_class = 1;
        p->master_types.resize(id + 1);
        p->master_types[id] = std::move(t);
    }
    Generator g(impl_->seed, 0);
    const int half = home_half(impl_->o.village) + 3;
    auto open = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < m->width && y < m->height && !tile_closed(impl_->closed, m, x, y) &&
               !m->tile_at(x, y)->object_count;
    };
    // The corners the player's buildings stand at: nothing is scattered within three tiles of them,
    // where it would stand on a foundation.
    std::vector<std::pair<int, int>> corners;
    auto beside_building = [&](int x, int y) {
        for (const auto& c : corners)
            if (x >= c.first - 3 && x < c.first + 3 && y >= c.second - 3 && y < c.second + 3) return true;
        return false;
    };
    // An object of the type on a free tile 4 to 8 tiles from (sx, sy); false when 200 draws find none.
    auto scatter = [&](VOK_Master_Static_Object* t, VOK_Player* p, int sx, int sy) {
        for (int tries = 0; tries < 200; ++tries) {
            const int dx = g.below(17) - 8, dy = g.below(17) - 8;
            if (std::max(std::abs(dx), std::abs(dy)) < 4 || !open(sx + dx, sy + dy) ||
                beside_building(sx + dx, sy + dy))
                continue;
            return t->make_object(p, static_cast<float>(sx + dx) + 0.5f, static_cast<float>(sy + dy) + 0.5f,
                                  0.0f) != nullptr;
        }
        return false;
    };
    for (int pn = 1; pn < w.player_count(); ++pn) {
        VOK_Player* p = w.get_player(pn);
        VOK_Master_Static_Object* worker = p ? p->get_master_type(village_worker) : nullptr;
        VOK_Master_Static_Object* cart = p ? p->get_master_type(village_trader) : nullptr;
        if (!worker || !worker->as_combat() || !cart || !cart->as_combat()) {
            error = "the data file lacks the worker or the trade cart of player " + std::to_string(pn);
            return false;
        }
        int hx, hy;
        home_tile(m, pn, hx, hy);
        const int sx = std::max(8, std::min(m->width - 8, hx)), sy = std::max(8, std::min(m->height - 8, hy));
        // The command centre at the home corner, the pen and the market beside it and the house's
        // foundation across; finished buildings but the foundation.
        const struct {
            int16_t type;
            int dx, dy, finished;
        } buildings[] = {{village_centre, 0, 0, 1},
                         {village_pen, 0, sy < m->height / 2 ? 5 : -5, 1},
                         {village_market, sx < m->width / 2 ? 5 : -5, 0, 1},
                         {village_house, sx < m->width / 2 ? -4 : 4, sy < m->height / 2 ? -4 : 4, 0}};
        corners.clear();
        for (const auto& b : buildings) {
            const int x = sx + b.dx, y = sy + b.dy;
            corners.emplace_back(x, y);
            if (m->width < 17 || m->height < 17 || !p->get_master_type(b.type) ||
                !p->make_object(b.type, static_cast<float>(x), static_cast<float>(y), 0.0f, b.finished)) {
                error = "no room for building " + std::to_string(b.type) + " of player " + std::to_string(pn);
                return false;
            }
        }
        // Nature's resources and herdable animals around, and the player's livestock.
        for (const auto& kind : economy_sites) {
            VOK_Master_Static_Object* t = nature->get_master_type(kind[0]);
            if (!t) {
                error = "the data file has no resource type " + std::to_string(kind[0]);
                return false;
            }
            for (int k = 0; k < kind[1]; ++k)
                scatter(t, nature, sx, sy);
        }
        for (int k = 0; k < village_wild_animals; ++k)
            scatter(nature->get_master_type(static_cast<int>(id)), nature, sx, sy);
        for (int k = 0; k < village_livestock; ++k)
            scatter(p->get_master_type(static_cast<int>(id)), p, sx, sy);
        // The gatherers, the herder, the two builders and the repairer (workers all), then the cart.
        const int people = impl_->o.village + 4;
        for (int i = 0; i <= people; ++i) {
            if (i == people && w.player_count() < 3) break;
            VOK_Combat_Object* u =
                make_unit(i == people ? cart : worker, p, impl_->closed, sx, sy, half, g, beside_building);
            if (!u) {
                error = "no free tile for unit " + std::to_string(i + 1) + " of player " + std::to_string(pn);
                return false;
            }
        }
        // The market stands damaged: the repairer's work.
        for (VOK_Static_Object* o :
             owned(p, [](const VOK_Static_Object* o) { return o->get_master_id() == village_market; }))
            o->hit_points = std::max(1.0f, o->hit_points * 0.5f);
    }
    return true;
}

void World_Run_Units::village_orders(long long step) {
    if ((step - 1) % order_period != 0) return;
    VOK_Game_World& w = impl_->world;
    VOK_Player* nature = w.get_player(0);
    if (!nature) return;
    // Nature's resources and herdable animals left, by id.
    const std::vector<VOK_Static_Object*> sites = owned(nature, [](const VOK_Static_Object* o) {
        if (!o->master || o->state > 2 || !(o->resource_amount > 0.0f)) return false;
        for (const auto& kind : economy_sites)
            if (o->master->id == kind[0]) return true;
        return is_herd_animal(o);
    });
    std::vector<VOK_Static_Object*> wild;
    for (VOK_Static_Object* o : sites)
        if (is_herd_animal(o)) wild.push_back(o);
    const std::vector<VOK_Combat_Object*> all = crew(w);
    for (int pn = 1; pn < w.player_count(); ++pn) {
        VOK_Player* p = w.get_player(pn);
        if (!p) continue;
        // The player's workers in id order: the gatherers, then the herder, the two builders and the
        // repairer (the last four); its cart.
        std::vector<VOK_Combat_Object*> workers, carts;
        for (VOK_Combat_Object* u : all)
            if (u->owner == p && living(u) && u->master) {
                if (u->get_master_id() == village_trader)
                    carts.push_back(u);
                else if (u->master->object_class == 58)
                    workers.push_back(u);
            }
        const int n = static_cast<int>(workers.size());
        const auto head_type = [](const VOK_Combat_Object* u) {
            const VOK_Action_List* list = u->get_action_list();
            const VOK_Action* head = list ? list->current() : nullptr;
            return head ? static_cast<int>(head->get_type()) : -1;
        };
        const std::vector<VOK_Static_Object*> livestock = owned(p, is_herd_animal);
        const std::vector<VOK_Static_Object*> foundations = owned(p, [](const VOK_Static_Object* o) {
            return o->master && o->master->type_code == 80 && o->state == 0;
        });
        const std::vector<VOK_Static_Object*> damaged = owned(p, [](const VOK_Static_Object* o) {
            return o->master && o->master->type_code == 80 && o->state == 2 &&
                   o->hit_points < o->master->hit_points;
        });
        for (int i = 0; i < n; ++i) {
            VOK_Combat_Object* u = workers[static_cast<size_t>(i)];
            const int head = head_type(u);
            const int role = i < n - 4 ? 0 : i - (n - 4) + 1; // 0 gather, 1 herd, 2 and 3 build, 4 repair
            if (role == 1 && head != 149 && !livestock.empty()) {
                start_task(u, 149, nearest(u, livestock));
                continue;
            }
            if ((role == 2 || role == 3) && head != 101 && !foundations.empty()) {
                start_task(u, 101, foundations.front());
                continue;
            }
            if (role == 4 && head != 106 && !damaged.empty()) {
                start_task(u, 106, nearest(u, damaged));
                continue;
            }
            // Every fourth gatherer hunts nature's herdable animals, then drives the player's own
            // livestock to a pen.
            if (role == 0 && i % 4 == 1 && head != 110) {
                VOK_Static_Object* animal = nearest(u, wild);
                if (!animal) animal = nearest(u, livestock);
                if (animal && start_task(u, 110, animal)) continue;
            }
            // A gatherer, or a worker with nothing of its own to do, gathers.
            if (role != 0 && (head == 149 || head == 101 || head == 106)) continue;
            // One at work keeps at it; an idle one that started its type's default task (a work
            // action without a target, which only searches) takes the nearest resource.
            const VOK_Action_List* list = u->get_action_list();
            if ((head == 5 || head == 110) && list->current()->get_target()) continue;
            if (list && list->has_action_type(110)) continue;
            VOK_Static_Object* target = nearest(u, sites);
            if (!target) continue;
            if (UnitAIModule* ai = u->get_unit_ai())
                ai->order(u->id, ai_order_work, target->id, target->get_object_class(), target->x, target->y,
                          target->z, 0.0f, 1, 0, -1);
            else
                u->order_work(target->id, 0);
        }
        // The cart trades at the nearest market of another player.
        for (VOK_Combat_Object* u : carts) {
            if (head_type(u) == 111) continue;
            std::vector<VOK_Static_Object*> markets;
            for (int other = 1; other < w.player_count(); ++other)
                if (other != pn)
                    for (VOK_Static_Object* o : owned(w.get_player(other), [](const VOK_Static_Object* o) {
                             return o->get_master_id() == village_market && o->state == 2;
                         }))
                        markets.push_back(o);
            if (VOK_Static_Object* market = nearest(u, markets)) start_task(u, 111, market);
        }
    }
}

bool world_run_is_unit(const VOK_Static_Object* o) {
    return o && o->type_code >= 30 && o->type_code <= 70 && o->type_code != 60 && o->master &&
           o->master->type_code != 80 && dynamic_cast<const VOK_Moving_Object*>(o);
}

int World_Run_Units::living_units(int player) const {
    const VOK_Player* p = impl_->world.get_player(player);
    int count = 0;
    for (int32_t i = 0; p && p->objects && i < p->objects->count(); ++i) {
        const VOK_Static_Object* o = p->objects->get(i);
        if (world_run_is_unit(o) && living(o)) ++count;
    }
    return count;
}

namespace {
long long stock_of(const VOK_Player* p) {
    float sum = 0.0f;
    for (size_t i = 0; p && i < 4 && i < p->attributes.size(); ++i)
        sum += p->attributes[i];
    return static_cast<long long>(sum);
}
} // namespace

void World_Run_Units::note_start() {
    VOK_Game_World& w = impl_->world;
    impl_->units_at_start.assign(static_cast<size_t>(w.player_count()), 0);
    impl_->stock_at_start.assign(static_cast<size_t>(w.player_count()), 0);
    for (int pn = 1; pn < w.player_count(); ++pn) {
        impl_->units_at_start[static_cast<size_t>(pn)] = living_units(pn);
        impl_->stock_at_start[static_cast<size_t>(pn)] = stock_of(w.get_player(pn));
    }
}

std::string World_Run_Units::summary(const std::function<std::string(int)>& player_extra) {
    std::string out;
    VOK_Game_World& w = impl_->world;
    for (int pn = 1; pn < w.player_count(); ++pn) {
        const size_t i = static_cast<size_t>(pn);
        appendf(out, "player %d units %d %d stock %lld %lld%s\n", pn,
                     i < impl_->units_at_start.size() ? impl_->units_at_start[i] : 0, living_units(pn),
                     i < impl_->stock_at_start.size() ? impl_->stock_at_start[i] : 0, stock_of(w.get_player(pn)),
                     player_extra(pn).c_str());
    }
    if (!impl_->units.empty()) {
        long long arrivals = 0, failures = 0, idle = 0;
        for (const Tool_Unit* u : impl_->units) {
            arrivals += u->arrivals, failures += u->failures;
            if (u->arrivals == 0) ++idle;
        }
        appendf(out, "wanderers %zu arrivals %lld failures %lld never-arrived %lld\n", impl_->units.size(),
                     arrivals, failures, idle);
    }
    if (impl_->o.orders) {
        impl_->end_marches(true);
        appendf(out, "marches %lld arrived %lld closer %lld cut %lld\n", impl_->marches, impl_->marches_arrived,
                impl_->marches_closer, impl_->marches_cut);
    }
    return out;
}

void World_Run_Units::census(FILE* out) const {
    for (int pn = 1; pn < impl_->world.player_count(); ++pn)
        std::fprintf(out, "player %d units %d\n", pn, living_units(pn));
}

void World_Run_Units::dump(FILE* out) const {
    for (const Tool_Unit* u : impl_->units) {
        uint32_t bits;
        const float angle = u->get_angle();
        std::memcpy(&bits, &angle, 4);
        std::fprintf(out, "%d %.9g %.9g %08x %lld %lld\n", u->id, static_cast<double>(u->x),
                     static_cast<double>(u->y), bits, u->arrivals, u->failures);
    }
    // The battle's and the economy's units: hit points and head action in place of the counts.
    for (const VOK_Combat_Object* u : crew(impl_->world)) {
        uint32_t bits;
        const float angle = u->get_angle();
        std::memcpy(&bits, &angle, 4);
        const VOK_Action_List* list = u->get_action_list();
        const VOK_Action* head = list ? list->current() : nullptr;
        std::fprintf(out, "%d %.9g %.9g %08x hp %.9g action %d\n", u->id, static_cast<double>(u->x),
                     static_cast<double>(u->y), bits, static_cast<double>(u->hit_points),
                     head ? static_cast<int>(head->get_type()) : -1);
    }
}

bool World_Run_Units::positions_sound(std::string* where) const {
    const VOK_Map* m = impl_->world.map.get();
    forget_gone(impl_->units, impl_->world);
    std::vector<const VOK_Moving_Object*> all(impl_->units.begin(), impl_->units.end());
    for (const VOK_Combat_Object* u : crew(impl_->world))
        if (!u->get_container()) all.push_back(u);
    auto unsound = [&](const VOK_Moving_Object* u, const char* why) {
        if (where)
            *where = "unit " + std::to_string(u->id) + " of type " + std::to_string(u->get_master_id()) +
                     " of player " + std::to_string(u->owner ? u->owner->number : -1) + " " + why + " at " +
                     std::to_string(u->x) + " " + std::to_string(u->y);
        return false;
    };
    for (const VOK_Moving_Object* u : all) {
        if (!std::isfinite(u->x) || !std::isfinite(u->y) || u->x < 0.0f || u->y < 0.0f ||
            u->x >= m->width_f || u->y >= static_cast<float>(m->height))
            return unsound(u, "off the map");
        if (!impl_->closed.empty() &&
            impl_->closed[static_cast<size_t>(static_cast<int>(u->y) * m->width + static_cast<int>(u->x))])
            return unsound(u, "on a closed tile");
        // The terrain under the unit is one its table opens (a type without a table goes anywhere).
        if (const std::vector<float>* table =
                u->master ? impl_->world.terrain_table(u->master->terrain_restriction) : nullptr) {
            const size_t terrain = m->tile_at(static_cast<int>(u->x), static_cast<int>(u->y))->terrain;
            if (terrain >= table->size() || !((*table)[terrain] > 0.0f))
                return unsound(u, ("on terrain " + std::to_string(terrain)).c_str());
        }
    }
    return true;
}

bool World_Run_Units::save_records(const std::string& path, std::string& error) const {
    VOK_Game_World& w = impl_->world;
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) {
        error = "cannot create " + path;
        return false;
    }
    w.save_particles(fd);
    w.save_paths(fd);
    VOK_Stream_Out out(fd);
    out.i32(static_cast<int32_t>(impl_->units.size()));
    for (const Tool_Unit* u : impl_->units)
        u->save(out);
    if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool World_Run_Units::load_records(const std::string& path, std::string& error) {
    VOK_Game_World& w = impl_->world;
    error = "refused records in " + path;
    if (!VOK_File::exists(path.c_str())) return false;
    VOK_Save_Stream::read_error = 0;
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) return false;
    bool ok = w.load_particles(fd) && w.load_paths(fd);
    VOK_Stream_In in(fd);
    const int32_t count = ok ? in.i32() : 0;
    ok = ok && !in.failed() && count >= 0 && count <= 100000 * 8;
    for (int32_t i = 0; ok && i < count; ++i) {
        if (in.u8() != 30) {
            ok = false;
            break;
        }
        auto* u = new Tool_Unit(&w);
        if (!u->load(in, &w) || !u->enter_lists()) {
            u->owner = nullptr; // in no list yet
            delete u;
            ok = false;
            break;
        }
        impl_->units.push_back(u);
    }
    VOK_Save_Stream::close(fd);
    if (!ok) return false;
    for (Tool_Unit* u : impl_->units)
        u->relink_after_load();
    error.clear();
    return true;
}

void World_Run_Units::digest_line(FILE* out, const char* tag, long long step) const {
    // The basis is one digit short of the standard one; every recorded digest line depends on it.
    VOK_Fnv1a h(1469598103934665603ull);
    for (const Tool_Unit* u : impl_->units) {
        uint32_t b[3];
        std::memcpy(&b[0], &u->x, 4);
        std::memcpy(&b[1], &u->y, 4);
        const float angle = u->get_angle();
        std::memcpy(&b[2], &angle, 4);
        h.u32(static_cast<uint32_t>(u->id));
        for (uint32_t v : b)
            h.u32(v);
    }
    std::fprintf(out, "%s %lld %016llx\n", tag, step, static_cast<unsigned long long>(h.value));
}
