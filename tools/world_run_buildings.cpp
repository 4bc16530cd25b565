/*
 * Writes parts of a game world as lines of text: its buildings, its fog copies and its terrain.
 * The three dump functions are independent and only read the world. The first two gather entries
 * from the object lists of every player, sort them and then print, so the text does not follow the
 * order of the lists; terrain goes out row by row.
 */
#include "tools/world_run_buildings.h"

#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace world_run_buildings_impl {

// Gives the exact bit pattern, so that 1.0 prints as 3f800000 and two values that differ in the
// last bit look different. The copy through memcpy avoids reading a float through a pointer of
// another type.
uint32_t float_bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// The lock is tested before the obstruction, so a locked gate reads "locked" whatever its master
// says. A missing master, or one of another type, fails the cast and gives "-".
const char* gate_word(const MORAK_Building_Object& b) {
    const auto* m = dynamic_cast<const MORAK_Master_Building_Object*>(b.master);
    if (!m || m->object_class != 8 || m->linked_type_id == -1) return "-";
    if (b.gate_locked == 1) return "locked";
    return m->obstruction_kind > 0 ? "closed" : "open";
}

} // namespace world_run_buildings_impl

void world_run_dump_buildings(const VOK_Game_World& world, FILE* out) {
    std::vector<const MORAK_Building_Object*> all;
    for (int pn = 0; pn < world.player_count(); ++pn) {
        const VOK_Player* p = world.get_player(pn);
        // Resting buildings too (a finished stone wall rests as a passive building).
        for (const VOK_Object_List* l :
             {p ? p->objects.get() : nullptr, p ? p->dormant_objects.get() : nullptr})
            for (int32_t i = 0; l && i < l->count(); ++i)
                if (const auto* b = dynamic_cast<const MORAK_Building_Object*>(l->get(i))) all.push_back(b);
    }
    // The list was gathered player by player; sorting by id makes a line's place independent of
    // the owner.
    std::sort(all.begin(), all.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
    for (const MORAK_Building_Object* b : all) {
        // Becomes type*count pairs joined by commas: 2 of type 83 and 1 of type 93 give
        // "83*2,93*1".
        std::string queue;
        for (int i = 0; i < b->queue_entries; ++i) {
            if (!queue.empty()) queue += ",";
            queue +=
                std::to_string(b->queue[size_t(i)].type) + "*" + std::to_string(b->queue[size_t(i)].count);
        }
        // A placeholder keeps the number of columns the same for an empty queue.
        if (queue.empty()) queue = "-";
        // Without a gather point both columns are -1, whatever the stored coordinates hold.
        const float gx = b->gather_point_set ? b->gather_x : -1.0f,
                    gy = b->gather_point_set ? b->gather_y : -1.0f;
        std::fprintf(out, "building %d %d %d %.9g %.9g %d %08x %08x %s %.9g %.9g %s\n", b->id,
                     b->master ? int(b->master->id) : -1, b->owner ? b->owner->number : -1, double(b->x),
                     double(b->y), int(b->state), world_run_buildings_impl::float_bits(b->build_progress),
                     world_run_buildings_impl::float_bits(b->hit_points), queue.c_str(), double(gx),
                     double(gy), world_run_buildings_impl::gate_word(*b));
    }
}

void world_run_dump_copies(const VOK_Game_World& world, FILE* out) {
    // The copies' own ids are left out: they are temporary ids, which a loaded game's pool gives out
    // in its own order.
    using Line = std::tuple<int, int32_t, int, int, float, float, uint32_t>;
    // The field order of the tuple is the sort order: player number first, then the source's id.
    // Entries that tie in every field print the same line, so their order cannot show.
    std::vector<Line> lines;
    for (int pn = 0; pn < world.player_count(); ++pn) {
        const VOK_Player* p = world.get_player(pn);
        for (const VOK_Object_List* l :
             {p ? p->objects.get() : nullptr, p ? p->dormant_objects.get() : nullptr,
              p ? p->late_pass_objects.get() : nullptr})
            for (int32_t i = 0; l && i < l->count(); ++i) {
                const auto* c = dynamic_cast<const VOK_Doppleganger_Object*>(l->get(i));
                // Skips objects that are not fog copies and copies whose state is 3 or more.
                if (!c || c->state >= 3) continue;
                lines.emplace_back(pn, c->source_id, c->source_owner_number,
                                   c->source_master ? int(c->source_master->id) : -1, c->x, c->y,
                                   c->hidden_for);
            }
    }
    std::sort(lines.begin(), lines.end());
    for (const Line& l : lines)
        std::fprintf(out, "copy %d %d %d %d %.9g %.9g %x\n", std::get<0>(l), std::get<1>(l), std::get<2>(l),
                     std::get<3>(l), double(std::get<4>(l)), double(std::get<5>(l)), std::get<6>(l));
}

void world_run_print_terrain(const VOK_Game_World& world, FILE* out) {
    const VOK_Map* m = world.map.get();
    // A world without a map prints nothing.
    if (!m) return;
    for (int y = 0; y < m->height; ++y) {
        // Each line starts with its row number, followed by one terrain number for every column.
        std::fprintf(out, "terrain %d", y);
        for (int x = 0; x < m->width; ++x)
            std::fprintf(out, " %d", int(m->tile_at(x, y)->terrain));
        std::fprintf(out, "\n");
    }
}
