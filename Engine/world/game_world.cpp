/*
 * Holds a running world together: it finds objects by id, keeps recycled objects, shared paths,
 * formations and players, and starts and clears games. An object is looked up in one of two
 * tables, by the sign of its id, and then among the sparse ids; other code keeps ids and asks
 * again. The path finder and the move nodes reach the world through callbacks that carry its
 * address. Clearing ends a game but keeps the loaded definitions, which are dropped separately. A
 * new game clears first, then makes map, scenario and players, and last derives vision,
 * passability maps and path finding from them.
 */
#include "Engine/world/game_world.h"

#include "Engine/comm/comm_handler.h"

#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/query_scratch.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Platform/clock.h"

#include <algorithm>

int32_t VOK_Game_World::get_current_random_value() {
    return VOK_Sim_Context::current().current_random_value;
}

// Keeps the low 15 bits, so the value lies in 0 to 32767: 32768 becomes 0 and -1 becomes 32767.
void VOK_Game_World::set_current_random_value(int32_t value) {
    VOK_Sim_Context::current().current_random_value = value & 0x7FFF;
}

// The object tables start at a fixed size that must be above zero, because table_entry grows them
// by doubling.
VOK_Game_World::VOK_Game_World()
    : sprites(std::make_unique<VOK_Sprite_List>()), objects(object_table_start, nullptr),
      temp_table(temp_table_start, nullptr), task_lists(std::make_unique<VOK_Task_List_Set>()),
      query_scratch_(std::make_unique<VOK_Query_Scratch>()) {
    particles = std::make_unique<VOK_Particle_System>(this);
    // The move nodes count their references on this world's paths.
    path_ring_.data = this;
    // The callbacks get the world back from this pointer, so the world has to stay at this address
    // while the ring is in use.
    path_ring_.game_state = [](void* d) {
        return static_cast<int32_t>(static_cast<VOK_Game_World*>(d)->game_state);
    };
    path_ring_.find_path = [](void* d, int32_t id) {
        return static_cast<VOK_Game_World*>(d)->find_path(id);
    };
    path_ring_.delete_path = [](void* d, VOK_Waypoint_List* path) {
        static_cast<VOK_Game_World*>(d)->delete_path(path);
    };
}

// The order matters: callbacks from outside are cut first, then players and objects go while the
// definitions they use are still alive, and the definitions and paths follow.
VOK_Game_World::~VOK_Game_World() {
    VOK_Sim_Scope scope(context_);
    // The command log outlives this world: it must not call back into it.
    if (VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr; log && log_link_ && log->get_world() == log_link_.get())
        log->set_world(nullptr);
    if (game_started_) VOK_Sim_Context::game_ended();
    // First, while the tiles its particles stand on are still there.
    particles.reset();
    // The objects cleared below release their paths without counting them down, as at the end of a game.
    path_ring_ = VOK_Path_Ring{};
    passability_maps.reset();
    object_groups.clear();
    command_processor.reset();
    clear();
    // Formations and paths are not touched by clear(), so they have to be emptied here.
    formations.clear();
    // clear() empties these lists before it kills the players' objects, so an object recycled
    // during that step would still be waiting here.
    for (auto& list : recycle_lists)
        list.clear_deleting();
    delete_definitions();
    paths.clear();
}

VOK_Civilization* VOK_Game_World::get_civilization(int index) const {
    return index >= 0 && index < civilization_count() ? civilizations[static_cast<size_t>(index)].get() : nullptr;
}

// Puts the definitions back to an empty state. Sprites and task lists become empty objects instead
// of null because save_data_body uses both without a test; map and effects may be null there.
void VOK_Game_World::delete_definitions() {
    civilizations.clear();
    effects.reset();
    passability_maps.reset();
    map.reset();
    sprites = std::make_unique<VOK_Sprite_List>();
    sounds.clear();
    terrain_restrictions.clear();
    terrain_records.clear();
    terrain_rows = terrain_columns = 0;
    colors.clear();
    color_table_ = {};
    task_lists = std::make_unique<VOK_Task_List_Set>(task_list_maker);
    object_groups.clear();
    for (auto& v : data_file_values)
        v = -1;
}

VOK_Path_Finder& VOK_Game_World::path_finder() const {
    // Made on first use: its search storage is large, and many worlds (tools, tests) never search.
    if (!path_finder_) {
        // The finder starts with a 0 by 0 map; prepare_path_finding gives it the real size, grids
        // and hooks. The const_cast is needed because this method is const while the finder takes
        // a world it may change.
        path_finder_ = std::make_unique<VOK_Path_Finder>();
        path_finder_->init_for_map(0, 0, nullptr, const_cast<VOK_Game_World*>(this));
    }
    return *path_finder_;
}

// timeGetTime counts milliseconds in 32 bits and wraps after about 49.7 days, so times should be
// compared by unsigned difference.
uint32_t VOK_Game_World::now() const {
    return clock ? clock() : timeGetTime();
}

// ---- object ids ----

VOK_Static_Object* VOK_Game_World::get_object(int32_t id) const {
    if (id < 0) {
        // -1 is none; temporary ids start at -2. Negate in 64 bits so that INT32_MIN cannot overflow.
        const int64_t n = -static_cast<int64_t>(id);
        // A temporary id uses its negated value as slot, so -7 reads slot 7 of temp_table.
        if (n < static_cast<int64_t>(temp_table.size())) return temp_table[static_cast<size_t>(n)];
    } else if (id < static_cast<int32_t>(objects.size())) {
        return objects[static_cast<size_t>(id)];
    }
    // Reached by ids past the end of their table. Inside the table an empty slot is already the
    // final answer.
    if (sparse_objects.empty()) return nullptr;
    const auto it = sparse_objects.find(id);
    return it == sparse_objects.end() ? nullptr : it->second;
}

// A forced id is returned even when an object holds it; add_object settles that clash. Otherwise
// the counter steps over taken ids: starting at 5 with 5 and 6 taken, the result is 7 and the
// counter becomes 8.
int32_t VOK_Game_World::get_next_object_id() {
    if (forced_id_flag) return forced_id;
    // Past the table only the sparse ids can be taken.
    while (next_object_id >= 0 && next_object_id < INT32_MAX && get_object(next_object_id))
        ++next_object_id;
    return next_object_id++;
}

int32_t VOK_Game_World::get_next_temp_object_id() {
    if (forced_id_flag) {
        if (forced_id < next_temp_id) next_temp_id = forced_id - 1;
        return forced_id;
    }
    // Left by reuse_object for the next temporary object and good for one use; 0 means none is
    // waiting. The running counter does not move for it.
    if (pending_temp_id) {
        const int32_t id = pending_temp_id;
        pending_temp_id = 0;
        return id;
    }
    return next_temp_id--;
}

// Returns the slot for the non-negative number n, or null when the table does not reach it and is
// not grown. Growing moves the storage, so slot pointers from before the call go stale.
VOK_Static_Object** VOK_Game_World::table_entry(std::vector<VOK_Static_Object*>& table, int32_t n,
                                                bool temporary) {
    const int64_t cap = static_cast<int64_t>(table.size());
    if (n < cap) return &table[static_cast<size_t>(n)];
    // One call doubles the table at most once, so a single far id cannot make it huge. With 1000
    // slots, 1999 grows it to 2000 while 2000 gets null and is left to the sparse ids.
    if (n >= max_object_id || n >= cap * 2) return nullptr;
    try {
        table.resize(static_cast<size_t>(cap * 2), nullptr);
    } catch (...) {
        return nullptr;
    }
    // Sparse ids the grown table now covers move into it.
    for (auto it = sparse_objects.begin(); it != sparse_objects.end();) {
        // If 2500 was stored sparsely while the table had 1000 slots, it stays there when the
        // table grows to 2000 and moves over at 4000. Without the move, get_object would find an
        // empty slot and stop.
        const int64_t k = temporary ? -static_cast<int64_t>(it->first) : it->first;
        if ((it->first < 0) == temporary && k < cap * 2) {
            table[static_cast<size_t>(k)] = it->second;
            it = sparse_objects.erase(it);
        } else {
            ++it;
        }
    }
    return &table[static_cast<size_t>(n)];
}

// Enters the object under the id it already carries and returns 0 when the id is refused or memory
// runs out. The table stores a plain pointer, so the object must be removed before it is
// destroyed.
int VOK_Game_World::add_object(VOK_Static_Object* object) {
    if (!object) return 0;
    const int32_t id = object->id;
    if (!can_take_id(id)) return 0;
    const bool temporary = id < 0;
    const int64_t n = temporary ? -static_cast<int64_t>(id) : id;
    VOK_Static_Object** slot = table_entry(temporary ? temp_table : objects, static_cast<int32_t>(n), temporary);
    if (!slot) {
        const int64_t cap = static_cast<int64_t>((temporary ? temp_table : objects).size());
        if (n < cap * 2) return 0; // a near id whose table could not grow
        try {
            slot = &sparse_objects[id];
        } catch (...) {
            return 0;
        }
    }
    // Kept before the slot is overwritten, since the object that stood there may need a new id.
    VOK_Static_Object* previous = *slot;
    *slot = object;
    // The swap is made for non-temporary ids while an id is being forced. In other cases the new
    // object simply replaces the one in the slot.
    if (!temporary && previous && previous != object && forced_id_flag) {
        // A loaded object keeps its id; the one that held it takes a fresh one.
        forced_id_flag = 0;
        // The owner's list gives the object up under its old id and takes it back under the new
        // one, so it does not hold an entry filed under an id that has changed.
        VOK_Player* owner = previous->owner;
        if (owner && owner->objects) owner->objects->remove(previous);
        // Works because the forced flag was cleared just before; with it still set both calls
        // would return the very id that caused the clash.
        previous->id = previous->master && previous->master->is_temporary ? get_next_temp_object_id()
                                                                          : get_next_object_id();
        if (owner && owner->objects) owner->objects->add(previous);
        // Goes no deeper than one level, because the cleared flag keeps the inner call out of this
        // branch. The slot pointer is not used afterwards, as the inner call may grow the table.
        add_object(previous);
    }
    return 1;
}

// Forgets the id but does not destroy the object. Inside the table the result is 1 even for a slot
// that was already empty; for a sparse id it tells whether an entry existed.
int VOK_Game_World::remove_object(int32_t id) {
    if (id == -1) return 0;
    const int64_t n = id < 0 ? -static_cast<int64_t>(id) : id;
    std::vector<VOK_Static_Object*>& table = id < 0 ? temp_table : objects;
    if (n < static_cast<int64_t>(table.size())) {
        table[static_cast<size_t>(n)] = nullptr;
        return 1;
    }
    return sparse_objects.erase(id) ? 1 : 0;
}

// ---- recycling ----

int VOK_Game_World::pool_index(int type_code) {
    // Seven type codes have a pool, numbered 0 to 6; other codes give -1. Both recycle_lists and
    // loaded_pool_ids are indexed by this number, so a new case needs room in both.
    switch (type_code) {
    case 10:
        return 0;
    case 20:
        return 1;
    case 25:
        return 2;
    case 30:
        return 3;
    case 40:
        return 4;
    case 50:
        return 5;
    case 60:
        return 6;
    default:
        return -1;
    }
}

// An object whose type code has no pool is not taken, and nothing tells the caller so.
void VOK_Game_World::recycle_object(int type_code, VOK_Static_Object* object) {
    const int slot = pool_index(type_code);
    if (slot < 0 || !object) return;
    recycle_lists[slot].add(object);
}

// Returns a pooled object, or null when the caller has to make a new one.
VOK_Static_Object* VOK_Game_World::reuse_object(int type_code) {
    const int slot = pool_index(type_code);
    if (slot < 0) return nullptr;
    if (VOK_Static_Object* o = recycle_lists[slot].take_front()) return o;
    // A loaded game's pool: the new object the caller makes takes the id the pooled one had.
    std::vector<int32_t>& ids = loaded_pool_ids[slot];
    if (!ids.empty()) {
        // Ids are taken from the back: with -9 and -4 stored, -4 goes out first. The caller should
        // make its object right away, because the next request for a temporary id receives this
        // one.
        pending_temp_id = ids.back();
        ids.pop_back();
    }
    return nullptr;
}

// Counts the pooled objects and also the ids a loaded game still owes to this pool, as each of
// those stands for an object that was pooled.
int VOK_Game_World::pooled_count(int type_code) const {
    const int slot = pool_index(type_code);
    return slot < 0 ? 0 : recycle_lists[slot].count() + static_cast<int>(loaded_pool_ids[slot].size());
}

// ---- passability maps ----

const std::vector<float>* VOK_Game_World::terrain_table(int index) const {
    // Null covers both an index outside the table and a row the data file marked as absent.
    if (index < 0 || index >= static_cast<int>(terrain_restrictions.size())) return nullptr;
    const std::vector<float>& t = terrain_restrictions[static_cast<size_t>(index)];
    return t.empty() ? nullptr : &t;
}

void VOK_Game_World::drop_passability_maps() {
    passability_maps.reset();
}

// Drops the maps when they were built over this very grid, so they do not keep a pointer to a grid
// that is going away. Maps over another grid stay.
void VOK_Game_World::drop_passability_maps_of(const VOK_Obstruction_Grid* grid) {
    if (grid && passability_maps && passability_maps->grid() == grid) passability_maps.reset();
}

// Builds the maps afresh from the current map and leaves none when there are no tiles. The view
// points straight into the tiles and the grid, so the maps must be dropped or rebuilt whenever
// either is replaced.
void VOK_Game_World::make_passability_maps() {
    passability_maps.reset();
    if (!map || map->width <= 0 || map->height <= 0 || map->tiles.empty()) return;
    VOK_Map_Terrain_View view;
    view.width = map->width;
    view.height = map->height;
    view.terrain = &map->tiles[0].terrain;
    // Terrain values lie inside the tiles, so stepping from one to the next takes the size of a
    // whole tile.
    view.terrain_stride = sizeof(VOK_Tile);
    view.grid = map->obstruction_grid.get();
    passability_maps = std::make_unique<VOK_Passability_Map_List>(this, view);
    passability_maps->set_terrain_tables(&terrain_restrictions);
    // The first two maps need master types of player 0, so the players have to exist before this
    // runs. Without player 0 the list starts with no maps.
    if (VOK_Player* nature = get_player(0)) {
        passability_maps->add_map(nature->get_master_type(83));
        passability_maps->add_map(nature->get_master_type(13));
    }
}

// ---- shared paths ----

VOK_Waypoint_List* VOK_Game_World::create_path() {
    int32_t id = next_path_id;
    // The counter stops at INT32_MAX instead of overflowing. That last id is given out while it is
    // free; once it is taken, the search for a free id starts at 1.
    if (id < INT32_MAX) {
        ++next_path_id;
    } else if (paths.count(id)) {
        // Past the last id (only a loaded game comes near it) new paths take the lowest free id.
        id = 1;
        while (paths.count(id))
            ++id;
    }
    auto p = std::make_unique<VOK_Waypoint_List>(id);
    p->creation_time = world_time;
    VOK_Waypoint_List* made = p.get();
    // The world owns the path, and the returned pointer lasts until delete_path or until the paths
    // are cleared.
    paths[id] = std::move(p);
    return made;
}

VOK_Waypoint_List* VOK_Game_World::find_path(int32_t id) const {
    const auto at = paths.find(id);
    return at != paths.end() ? at->second.get() : nullptr;
}

// Erases the path when its id leads back to this very object; another path that merely carries the
// same id leaves the table alone and gives 0. The pointer must still be valid, since its id is
// read first.
int VOK_Game_World::delete_path(VOK_Waypoint_List* path) {
    if (!path) return 0;
    const auto at = paths.find(path->id());
    if (at == paths.end() || at->second.get() != path) return 0;
    paths.erase(at);
    return 1;
}

// Writes the number of paths and then the paths in the order of the table, which has to be rising
// by id because load_paths refuses any other order.
void VOK_Game_World::save_paths(int stream) const {
    Byte_Writer out;
    out.i32(static_cast<int32_t>(paths.size()));
    VOK_Save_Stream::write(stream, out.data().data(), static_cast<int>(out.size()));
    for (const auto& [id, p] : paths)
        p->save(stream);
}

// Replaces the world's paths. On failure the paths read so far stay in the table and the result is
// 0.
int VOK_Game_World::load_paths(int stream) {
    paths.clear();
    uint8_t b[4];
    VOK_Save_Stream::read(stream, b, 4);
    const int32_t count = Byte_Reader(b, 4).i32();
    // Starts at 0, so an id of 0 or below fails the first comparison. Ids 1, 3, 7 load and make 8
    // the next id; 1, 3, 3 stops at the repeat with 4 as the next id.
    int32_t highest = 0;
    int ok = !VOK_Save_Stream::read_error && count >= 0 && count <= max_saved_paths;
    for (int32_t i = 0; ok && i < count; ++i) {
        auto p = std::make_unique<VOK_Waypoint_List>(0);
        // Saved in id order, each id once.
        ok = p->load(stream) && p->id() > highest;
        if (!ok) break;
        highest = p->id();
        paths[highest] = std::move(p);
    }
    // Ids read from the file decide the next one; it never falls to 0, the id of no path.
    next_path_id = highest < INT32_MAX ? highest + 1 : INT32_MAX;
    if (next_path_id < 1) next_path_id = 1;
    return ok;
}

void VOK_Game_World::save_particles(int stream) const {
    VOK_Stream_Out out(stream);
    if (particles) {
        // A world without a particle system still writes the time and a zero, so the block is
        // present in the stream either way.
        particles->save(out);
    } else {
        out.u32(world_time);
        out.i32(0);
    }
}

int VOK_Game_World::load_particles(int stream) {
    VOK_Stream_In in(stream);
    if (!particles) particles = std::make_unique<VOK_Particle_System>(this);
    return particles->load(in) && !in.failed();
}

// Ids of 0 and below belong to no path and are refused before the lookup.
int VOK_Game_World::delete_path_by_id(int32_t id) {
    if (id <= 0) return 0;
    return delete_path(find_path(id));
}

// ---- path finding ----

namespace {

VOK_Game_World* world_of(void* d) {
    return static_cast<VOK_Game_World*>(d);
}

// The tile of the world's map; none off the map or while the map holds no tiles (a cleared world).
const VOK_Tile* tile_of(void* d, int32_t x, int32_t y) {
    const VOK_Map* m = world_of(d)->map.get();
    if (!m || m->tiles.size() != static_cast<size_t>(m->width) * static_cast<size_t>(m->height))
        return nullptr;
    return m->tile_at(x, y);
}

} // namespace

// Writes the ids of the units that move along with this one and returns how many were written, at
// most capacity. A unit in a formation gets its formation's members; the group is looked at for
// units outside one.
int32_t VOK_Game_World::moving_companions(const VOK_Static_Object* unit, int32_t* ids,
                                          int32_t capacity) const {
    if (!unit || !ids || capacity <= 0) return 0;
    int32_t n = 0;
    if (unit->in_formation()) {
        // Members are listed without asking whether they exist or are moving, so the caller has to
        // allow for ids that find no object.
        if (const VOK_Formation* f = get_formation(unit->formation_id))
            for (int32_t id : f->members)
                if (id != unit->id && n < capacity) ids[n++] = id;
        return n;
    }
    for (int32_t group_id : unit->get_group_ids()) {
        if (n >= capacity) break;
        VOK_Static_Object* o = get_object(group_id);
        // From a group, just the units that exist and either have a player's order or are in
        // motion are listed.
        if (o && o != unit && (o->get_player_ordered() == 1 || o->has_velocity() == 1)) ids[n++] = o->id;
    }
    return n;
}

// Connects the path finder to the current map and has to run again when the map, its size or its
// grids change, because plain pointers to tiles and grids are handed over.
void VOK_Game_World::prepare_path_finding() {
    VOK_Path_Finder::World_Hooks h;
    // The hooks are lambdas without captures, so this pointer is how they find the world. They
    // look things up at call time and see later changes to objects and tables.
    h.data = this;
    h.get_object = [](void* d, int32_t id) { return world_of(d)->get_object(id); };
    h.world_time = [](void* d) { return world_of(d)->world_time; };
    // Gives the row's values and their number. The pointer is good until terrain_restrictions is
    // replaced.
    h.terrain_table = [](void* d, int32_t restriction, int32_t* count) -> const float* {
        const auto& tables = world_of(d)->terrain_restrictions;
        *count = 0;
        if (restriction < 0 || restriction >= static_cast<int32_t>(tables.size())) return nullptr;
        const std::vector<float>& t = tables[static_cast<size_t>(restriction)];
        if (t.empty()) return nullptr;
        *count = static_cast<int32_t>(t.size());
        return t.data();
    };
    // Returns the number written, which stops at capacity and so can be less than the tile holds.
    h.objects_on_tile = [](void* d, int32_t x, int32_t y, VOK_Static_Object** out, int32_t capacity) {
        const VOK_Tile* t = tile_of(d, x, y);
        if (!t || !t->objects) return 0;
        int32_t n = 0;
        for (int32_t i = 0; i < t->object_count && n < capacity; ++i)
            out[n++] = t->objects[i];
        return n;
    };
    h.find_footprint_anchor = [](void* d, int32_t x, int32_t y, int32_t* ax, int32_t* ay) {
        return tile_of(d, x, y) && world_of(d)->map->find_footprint_anchor(x, y, ax, ay);
    };
    h.terrain_at = [](void* d, int32_t x, int32_t y) {
        const VOK_Tile* t = tile_of(d, x, y);
        return t ? static_cast<int32_t>(t->terrain) : -1;
    };
    h.moving_companions = [](void* d, VOK_Static_Object* unit, int32_t* out, int32_t capacity) {
        return world_of(d)->moving_companions(unit, out, capacity);
    };
    h.is_computer_player = [](void*, const VOK_Player* p) { return p && p->is_computer_player(); };
    // Looks for the maps on every call, so maps that were dropped or rebuilt need no new
    // preparation; without maps the answer is null.
    h.passability_map = [](void* d, VOK_Static_Object* unit) -> VOK_Passability_Map* {
        const VOK_Game_World* w = world_of(d);
        return w->passability_maps && unit ? w->passability_maps->find_map(unit->master) : nullptr;
    };

    // With no usable map the finder gets null grids and a 0 by 0 size, so it does not hold on to
    // pointers into an earlier map.
    if (!map || map->width < 1 || map->height < 1 || map->tiles.empty()) {
        path_finder().set_hooks(h);
        path_finder().set_grids(nullptr, nullptr);
        path_finder().init_for_map(0, 0, nullptr, this);
        return;
    }
    VOK_Obstruction_Grid* ground = map->obstruction_grid.get();
    VOK_Obstruction_Grid* second = map->second_obstruction_grid.get();
    const int32_t tiles = map->width * map->height;
    const uint8_t* terrain = &map->tiles[0].terrain;
    if (ground) ground->load_terrain_classes(terrain, tiles, sizeof(VOK_Tile));
    if (second) second->load_terrain_classes(terrain, tiles, sizeof(VOK_Tile));
    // The link runs both ways: the grids send their world queries to the finder, and the finder is
    // given the grids below.
    if (ground) ground->set_world_queries(&path_finder());
    if (second) second->set_world_queries(&path_finder());
    path_finder_->set_hooks(h);
    path_finder_->set_grids(ground, second);
    path_finder_->init_for_map(map->width, map->height, map.get(), this);
}

// ---- formations ----

int32_t VOK_Game_World::get_difficulty() {
    // -1 means not asked yet. The answer is kept until clear() sets -1 again, so the services are
    // asked once per game.
    if (difficulty == -1) difficulty = get_services().difficulty();
    return difficulty;
}

VOK_Formation* VOK_Game_World::get_formation(int32_t id) const {
    if (id == -1) return nullptr;
    for (const auto& f : formations)
        if (f->id == id) return f.get();
    return nullptr;
}

VOK_Formation* VOK_Game_World::create_formation(int assign_id) {
    auto f = std::make_unique<VOK_Formation>(this);
    // The remainder is below 750. The draw uses up one random number, so making a formation more
    // or less shifts what later draws return.
    f->idle_phase = VOK_Random::next() % 750;
    // For other values of assign_id the caller has to set the id and the count, as a loader does
    // when the id comes from elsewhere.
    if (assign_id == 1) {
        f->id = next_formation_id++;
        ++formation_count;
    }
    formations.push_back(std::move(f));
    // The pointer stays good when the vector grows, because the vector holds owning pointers and
    // the formations themselves do not move.
    return formations.back().get();
}

int VOK_Game_World::delete_formation(int32_t id) {
    for (size_t i = 0; i < formations.size(); ++i)
        if (formations[i]->id == id && id != -1) {
            // Formations behind this one move up by one position, so keep ids and not indexes
            // across this call.
            formations.erase(formations.begin() + static_cast<std::ptrdiff_t>(i));
            --formation_count;
            return 1;
        }
    return 0;
}

// Returns the formation the units share, or -1. A missing first unit gives -1, while later missing
// units are skipped: formations 2, missing, 2 give 2, and 2, 2, 3 give -1.
int32_t VOK_Game_World::find_formation_of_units(const int32_t* ids, int count) const {
    if (!ids || count <= 0) return -1;
    int32_t result = -1;
    for (int i = 0; i < count; ++i) {
        const VOK_Static_Object* o = get_object(ids[i]);
        if (!o) {
            if (i == 0) return -1;
            continue;
        }
        if (o->formation_id == -1) return -1;
        if (i == 0)
            result = o->formation_id;
        else if (o->formation_id != result)
            return -1;
    }
    return result;
}

// ---- players and flags ----

VOK_Player* VOK_Game_World::get_player(int n) const {
    return n >= 0 && n < player_count() ? players[static_cast<size_t>(n)].get() : nullptr;
}

// Moves player_cursor to the next player of the type. From -1 it takes the first match; otherwise
// it searches behind the cursor and wraps, so with 4 players and cursor 2 it tries 3, 0, 1.
// Without a match the cursor stays.
void VOK_Game_World::next_player_of_type(int type) {
    const int n = static_cast<int>(player_types.size());
    // Players without an entry in player_types count as type 0.
    auto type_of = [&](int i) { return i < n ? player_types[static_cast<size_t>(i)] : 0; };
    if (player_cursor == -1) {
        for (int i = 0; i < player_count(); ++i)
            if (type_of(i) == type) {
                player_cursor = i;
                return;
            }
        return;
    }
    if (player_cursor < 0 || player_cursor >= player_count()) return;
    for (int step = 1; step < player_count(); ++step) {
        const int i = (player_cursor + step) % player_count();
        if (type_of(i) == type) {
            player_cursor = i;
            return;
        }
    }
}

// Returns the id of the first match on the tile or -1. out_count receives the number of objects on
// the tile, not the number that match.
int32_t VOK_Game_World::find_object_on_tile(int owner, int object_class, int column, int row, int* out_count,
                                            int exclude_owner) {
    VOK_Tile* tile = map ? map->tile_at(column, row) : nullptr;
    if (!tile) {
        if (out_count) *out_count = 0;
        return -1;
    }
    if (out_count) *out_count = tile->object_count;
    for (int i = 0; i < tile->object_count && tile->objects; ++i) {
        const VOK_Static_Object* o = tile->objects[i];
        // An empty entry ends the search even if object_count is larger.
        if (!o) break;
        const int o_owner = o->owner ? o->owner->number : -1;
        // An owner of -1 accepts any object. With exclude_owner the test turns round, and an
        // object without an owner, counted as -1, then passes too.
        if (owner != -1 && (exclude_owner ? o_owner == owner : o_owner != owner)) continue;
        if (o->master && o->master->object_class == object_class) return o->id;
    }
    return -1;
}

int VOK_Game_World::get_explore_all() const {
    return map ? map->all_explored : 1;
}

void VOK_Game_World::set_explore_all(uint8_t value) {
    if (map) map->all_explored = value;
}

int VOK_Game_World::get_fog_of_war() const {
    return map ? map->fog_of_war : 0;
}

void VOK_Game_World::set_fog_of_war(uint8_t value) {
    if (map) map->fog_of_war = value;
}

// An existing processor is switched to the new handler. If there is none yet, new_blank_map_game
// makes it later with the handler stored here.
void VOK_Game_World::set_communications(VOK_Comm_Handler* handler) {
    comm = handler;
    if (command_processor) command_processor->set_communications(handler);
}

void VOK_Game_World::reset_time() {
    world_time = previous_world_time = tick_delta = 0;
    tick_seconds = 0.0f;
    reserved_time = 0;
    last_real_time = 0;
    pause_flag = 0;
    // Starting again at 0 does not hand out an id in use, because get_next_object_id steps over
    // taken ids.
    next_object_id = 0;
    player_turn = 0;
    for (auto& t : player_turn_time)
        t = 0;
}

void VOK_Game_World::stop_all_sounds() {
    for (auto& s : sounds)
        if (s) s->stop_all();
}

const VOK_Color_Remap* VOK_Game_World::get_color(int index) const {
    return index >= 0 && index < color_count() ? colors[static_cast<size_t>(index)].get() : nullptr;
}

void VOK_Game_World::sum_player_totals(int32_t* a, int32_t* b, int32_t* c) const {
    // Summed as unsigned because the totals may overflow: unsigned addition wraps in a defined
    // way, signed addition does not.
    uint32_t x = 0, y = 0, z = 0;
    for (const auto& p : players) {
        if (!p) continue;
        int32_t w1, w2, w3;
        p->get_checksums(&w1, &w2, &w3);
        x += static_cast<uint32_t>(w1), y += static_cast<uint32_t>(w2), z += static_cast<uint32_t>(w3);
    }
    *a = static_cast<int32_t>(x), *b = static_cast<int32_t>(y), *c = static_cast<int32_t>(z);
}

// Recomputes the masks from nothing in three passes: own vision, direct sharing, then relays. Each
// pass needs the one before it finished for every player, so run it again after a change of stance
// or sharing.
void VOK_Game_World::update_vision_sharing() {
    const int n = player_count();
    for (int i = 0; i < n; ++i) {
        VOK_Player* p = get_player(i);
        if (!p) continue;
        p->relay_mask = 0;
        for (int k = 0; k < VOK_Player::max_players; ++k)
            p->relay_sources[k] = 0, p->receives_vision[k] = 0;
        if (i < VOK_Player::max_players) p->receives_vision[i] = 1;
        // Visible bits use the player's number and explored bits the number plus 16: player 3 gets
        // 0x8 and 0x80000. A number has to stay below 16 for the explored bit to fit.
        p->visible_mask = 1u << i;
        p->explored_mask = 1u << (i + 16);
    }
    for (int i = 1; i < n; ++i) {
        VOK_Player* p = get_player(i);
        if (!p || p->shares_vision != 1) continue;
        for (int j = 1; j < n && j < VOK_Player::max_players; ++j) {
            VOK_Player* q = get_player(j);
            if (j == i || !q) continue;
            // Both stances must be 0, but sharing depends on the receiver's own shares_vision. If
            // player 1 has it set and player 2 has not, 1 receives from 2 and 2 does not receive
            // from 1.
            if (p->get_diplomacy_stance(j) == 0 && q->get_diplomacy_stance(i) == 0) {
                p->receives_vision[j] = 1;
                p->visible_mask |= 1u << j;
                p->explored_mask |= 1u << (j + 16);
            }
        }
        // Opens the masks for every player from 1 on but leaves receives_vision alone, so the
        // relay pass still treats these players as not shared directly.
        if (p->attributes.size() > 183 && p->attributes[183] != 0.0f)
            for (int j = 1; j < n; ++j) {
                p->visible_mask |= 1u << j;
                p->explored_mask |= 1u << (j + 16);
            }
    }
    for (int i = 0; i < n && i < VOK_Player::max_players; ++i) {
        VOK_Player* p = get_player(i);
        if (!p) continue;
        for (int k = 1; k < n && k < VOK_Player::max_players; ++k) {
            if (k == i || p->receives_vision[k]) continue;
            for (int l = 1; l < n && l < VOK_Player::max_players; ++l) {
                const VOK_Player* q = get_player(l);
                if (p->receives_vision[l] || !q) continue;
                // Player l receives from both k and i, while i receives from neither. With i = 1,
                // k = 3 and l = 2, player 1 gets bit 3 in relay_mask and bit 2 in
                // relay_sources[3].
                if (q->receives_vision[k] == 1 && q->receives_vision[i] == 1) {
                    p->relay_mask |= 1 << k;
                    p->relay_sources[k] |= 1 << l;
                }
            }
        }
    }
}

// ---- lifecycle ----

void VOK_Game_World::clear() {
    // Ends the current game but keeps definitions, paths and formations; callers that need the
    // last two gone clear them themselves.
    VOK_Sim_Scope scope(context_);
    // The path finder searches nothing until a new or loaded game prepares it again.
    if (path_finder_) path_finder_->init_for_map(0, 0, nullptr, this);
    game_state = 2;
    end_reason = 0;
    last_recorded_chat = 0;
    for (auto& list : recycle_lists)
        list.clear_deleting();
    for (auto& ids : loaded_pool_ids)
        ids.clear();
    // Otherwise the first temporary object of the next game would take an id meant for the old
    // one.
    pending_temp_id = 0;
    passability_maps.reset();
    campaign = campaign_person = campaign_scenario = -1;
    difficulty = -1;
    next_temp_id = -2;
    next_object_id = 0;
    teams_locked = 0;
    // The tables are emptied before any object goes, so lookups made while objects are killed find
    // nothing. They keep the size they have grown to.
    std::fill(objects.begin(), objects.end(), nullptr);
    std::fill(temp_table.begin(), temp_table.end(), nullptr);
    sparse_objects.clear();
    stop_all_sounds();
    scenario.reset();
    // Runs for every player before the first one is destroyed, so objects go while the other
    // players still exist.
    for (auto& p : players)
        if (p) p->kill_all_objects();
    {
        // Out of the table first: a player going does not find itself or those gone before it.
        std::vector<std::unique_ptr<VOK_Player>> leaving = std::move(players);
        players.clear();
    }
    player_types.clear();
    sound_cursor = sprite_cursor = 0;
    player_turn = 0;
    for (auto& t : player_turn_time)
        t = 0;
    world_time = 0;
    // Particles stand on tiles, so they are cleared before the map's contents.
    if (particles) particles->clear();
    if (map) map->clear_contents();
    if (command_processor) command_processor->reset();
}

// Resets the counters and the random state that clear() leaves as they are. Path and formation ids
// start at 1 again, so those of the earlier game must be gone before new ones are made.
void VOK_Game_World::reset_between_games() {
    context_ = VOK_Sim_Context{};
    random_seed = 14;
    next_path_id = 1;
    next_formation_id = 1;
    formation_count = 0;
    group_command_serial = 0;
    path_ring_.next_serial = 0;
    *query_scratch_ = VOK_Query_Scratch{};
}

bool VOK_Game_World::new_blank_map_game(int count, int width, int height, uint32_t seed, int civilization) {
    VOK_Sim_Scope scope(context_);
    // count leaves out player 0, so up to nine players are made. At least one civilization must be
    // loaded for any index to pass, which also makes index 0 valid for player 0.
    if (count < 1 || count > 8 || civilization < 0 || civilization >= civilization_count()) return false;
    clear();
    paths.clear();
    formations.clear();
    formation_count = 0;
    if (!map) map = std::make_unique<VOK_Map>();
    // The earlier game is already cleared here, so a refused map size returns false with an empty
    // world in state 2.
    if (!map->new_map(width, height)) return false;
    map->fill(0, 1);
    map->world = this;
    reset_time();
    if (!command_processor) command_processor = make_command_processor(comm);
    scenario = create_scenario();
    // The players array is sized first so that every player's stances cover every slot.
    players.resize(static_cast<size_t>(count) + 1);
    // For a count of 3 there are four players with the types 0, 2, 2, 2.
    player_types.assign(static_cast<size_t>(count) + 1, 2);
    player_types[0] = 0;
    for (int i = 0; i <= count; ++i) {
        VOK_Civilization* civ = civilizations[static_cast<size_t>(i == 0 ? 0 : civilization)].get();
        players[static_cast<size_t>(i)] =
            i == 0 ? std::make_unique<VOK_Player>(this, civ, i, "Nature", static_cast<uint8_t>(0), true)
                   : make_player(civ, i, ("Player " + std::to_string(i)).c_str(), static_cast<uint8_t>(civilization));
        // Colours start at 0 for player 1, since player 0 does not get one here.
        if (i > 0) players[static_cast<size_t>(i)]->set_color(i - 1);
    }
    // Set after the players are made, so draws during their creation do not shift the game's
    // sequence. random_seed keeps the full seed while the current value keeps 15 bits: 40000
    // becomes 7232.
    random_seed = static_cast<int32_t>(seed);
    set_current_random_value(random_seed);
    if (game_speed == 0.0f) game_speed = 1.0f;
    viewed_player = 1;
    game_state = 0;
    update_vision_sharing();
    // Comes after the players and the filled map, because it needs the master types of player 0
    // and points into the tiles.
    make_passability_maps();
    // The finder must not keep the previous map's size and tiles.
    prepare_path_finding();
    return true;
}

std::unique_ptr<VOK_Scenario> VOK_Game_World::create_scenario() {
    return std::make_unique<VOK_Scenario>(this);
}

std::unique_ptr<VOK_Command_Processor> VOK_Game_World::make_command_processor(VOK_Comm_Handler* handler) {
    return std::make_unique<VOK_Command_Processor>(handler, this);
}
