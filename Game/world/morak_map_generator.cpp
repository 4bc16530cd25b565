/*
 * Varies the engine's numeric random map by map type. Each set-up step first runs the engine's
 * version, then edits the block that version filled, so the edits would be lost if they came
 * first. The lands step decides whether a shallows stage is wanted, and generate() adds it from
 * that flag. The objects step reads and extends the land block, so it must follow the lands step.
 * Draws whose value goes unused still advance the generator, so adding, dropping or reordering one
 * changes the map a seed gives.
 */
#include "Game/world/morak_map_generator.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/world/game_world.h"

#include <algorithm>
#include <cmath>

namespace {

bool half(int r) {
    return r < 16383;
}

// Saturates before narrowing, so an oversized product ends at the 32-bit limit instead of wrapping
// to a negative count.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// These twenty types are the thirteen of scattered_eighth and the seven of scattered_sixth
// together. A type added to one of those lists needs adding here too if it is to get the spacing
// near lands.
bool near_land_type(int t) {
    static constexpr int types[] = {48,   59,   66,   102,  822,  1118, 1119, 1159, 1203, 1249,
                                    1363, 1364, 1365, 1366, 1367, 1375, 1469, 1471, 1473, 1475};
    return std::find(std::begin(types), std::end(types), t) != std::end(types);
}

bool scattered_eighth(int t) {
    static constexpr int types[] = {48,   822,  1203, 1249, 1363, 1364, 1365,
                                    1366, 1367, 1469, 1471, 1473, 1475};
    return std::find(std::begin(types), std::end(types), t) != std::end(types);
}

bool scattered_sixth(int t) {
    static constexpr int types[] = {59, 66, 102, 1118, 1119, 1159, 1375};
    return std::find(std::begin(types), std::end(types), t) != std::end(types);
}

} // namespace

std::unique_ptr<MORAK_Random_Map_Generator>
MORAK_Random_Map_Generator::from_engine(VOK_Random_Map_Generator&& e) {
    // Only the definitions move over. The other state starts at its defaults, so the new generator
    // still has to be prepared for a map.
    auto g = std::make_unique<MORAK_Random_Map_Generator>();
    g->definitions = std::move(e.definitions);
    return g;
}

void MORAK_Random_Map_Generator::set_up_lands(int flag) {
    VOK_Random_Map_Generator::set_up_lands(flag);
    VOK_Random_Map_Land_Block& b = land_block;
    const int w = map->width, h = map->height;
    shallows = false;
    auto all = [&](auto change) {
        for (int i = 0; i < b.land_count; ++i)
            change(b.lands[i]);
    };
    // Four separate draws, one per side, so any mix of sides can open. Opening puts the limit just
    // outside the tiles: -1, or the width or height.
    if (map_type < 5) {
        if (half(VOK_Random::next())) all([](VOK_Random_Map_Land& l) { l.left = -1; });
        if (half(VOK_Random::next())) all([](VOK_Random_Map_Land& l) { l.top = -1; });
        if (half(VOK_Random::next())) all([&](VOK_Random_Map_Land& l) { l.right = w; });
        if (half(VOK_Random::next())) all([&](VOK_Random_Map_Land& l) { l.bottom = h; });
    } else if (map_type == 8) {
        // One draw here opens a pair of opposite sides and leaves the other pair as the engine set
        // it.
        if (half(VOK_Random::next()))
            all([&](VOK_Random_Map_Land& l) { l.left = -1, l.right = w; });
        else
            all([&](VOK_Random_Map_Land& l) { l.top = -1, l.bottom = h; });
    }
    if ((map_type >= 2 && map_type <= 6) || map_type == 8) {
        if (half(VOK_Random::next())) {
            const bool even_index = VOK_Random::next() > 16382;
            const bool odd_index = VOK_Random::next() > 16382;
            // With four lands the marks are 0, 1, 2, 3 when both flags are set, 0, 1, 0, 1 when
            // neither is, and 0, 1, 2, 1 when only the even one is.
            for (int i = 0; i < b.land_count; ++i)
                b.lands[i].mark =
                    static_cast<uint8_t>(i % 2 == 0 ? (even_index ? i : 0) : (odd_index ? i : 1));
            shallows = true;
        } else if (map_type == 4) {
            // Without shallows type 4 gets one shared mark and base terrain 0. Types 5, 6 and 8
            // get the shared mark alone, and types 2 and 3 keep the engine's marks.
            all([](VOK_Random_Map_Land& l) { l.mark = 0; });
            b.base_terrain = 0;
        } else if (map_type >= 5) {
            all([](VOK_Random_Map_Land& l) { l.mark = 0; });
        }
    }
    if ((map_type == 5 || map_type == 8) && b.land_count > 0) {
        // On a 120 x 120 map with four lands this is 80 * 100 * 0.7 = 5600, so 1400 tiles each.
        // The land count was checked above, which keeps the division defined.
        const int32_t tiles =
            clamp32(static_cast<int64_t>(double(w - 40) * double(h - 20) * 0.7) / b.land_count);
        all([&](VOK_Random_Map_Land& l) { l.tiles = tiles; });
    }
    VOK_Random::next(); // only logged
    // Shallows across water between every land origin.
    shallows_block = VOK_Random_Map_Connection_Block();
    if (shallows) {
        VOK_Random_Map_Connection& c = shallows_block.records[0];
        for (int i = 0; i < b.land_count; ++i)
            c.points[c.point_count++] = {b.lands[i].x, b.lands[i].y};
        // The arrays are indexed by terrain: 1 and 22 turn into 4, with 22 costing twice as much
        // as 1. Terrain 4 itself has the lowest of the three costs.
        c.replacements[1] = 4, c.widths[1] = 2, c.variances[1] = 1, c.costs[1] = 7.0f;
        c.replacements[22] = 4, c.widths[22] = 2, c.variances[22] = 1, c.costs[22] = 14.0f;
        c.costs[4] = 2.0f;
        shallows_block.record_count = 1;
    }
}

void MORAK_Random_Map_Generator::set_up_terrain() {
    VOK_Random_Map_Generator::set_up_terrain();
    // The factor reaches 1 at 20000 land tiles. At 40000 it is 2 and doubles the clumps; smaller
    // maps keep the engine's numbers, as does terrain 6 on any map.
    const double x = double(land_tiles()) * 0.00005;
    for (int i = 0; i < terrain_block.record_count; ++i) {
        VOK_Random_Map_Terrain& r = terrain_block.records[i];
        if (r.terrain != 6 && x > 1.0) r.clumps = clamp32(static_cast<int64_t>(double(r.clumps) * x));
    }
    const bool plain = VOK_Random::next() > 8190;
    for (int i = 0; i < terrain_block.record_count; ++i) {
        VOK_Random_Map_Terrain& r = terrain_block.records[i];
        if (plain) {
            if (r.terrain == 6) r.avoid_mode = 0;
            if (r.terrain == 10 || r.terrain == 13) r.avoid_mode = 2;
            continue;
        }
        // The clumps were already scaled by map size above, so 10 clumps at factor 2 become 20 and
        // are then halved to 10 for terrain 10. Halving rounds down, so a single clump becomes
        // none.
        switch (r.terrain) {
        case 6:
            r.tiles = clamp32(int64_t(r.tiles) * 2), r.avoid_mode = 0;
            break;
        case 10:
            r.tiles /= 2, r.clumps /= 2, r.avoid_mode = 2;
            break;
        case 13:
            r.tiles = clamp32(int64_t(r.tiles) * 3), r.clumps = clamp32(int64_t(r.clumps) * 3),
            r.avoid_mode = 2;
            break;
        case 19:
        case 20:
            r.tiles /= 2, r.clumps /= 2;
            break;
        default:
            break;
        }
    }
    VOK_Random::next(); // only logged
}

void MORAK_Random_Map_Generator::set_up_objects() {
    VOK_Random_Map_Generator::set_up_objects();
    VOK_Random::next(); // drawn and not used
    const int w = map->width, h = map->height, n = player_count;
    if (starting_tech_level == 1)
        for (int i = 0; i < object_block.record_count; ++i) {
            if (object_block.records[i].type == 83) object_block.records[i].number = 1;
            if (object_block.records[i].type == 109) object_block.records[i].number = 0;
        }
    VOK_Random_Map_Land_Block& b = land_block;
    if (map_type == 6 && b.land_count < random_map_record_limit) {
        // A central land before the others.
        std::move_backward(b.lands, b.lands + b.land_count, b.lands + b.land_count + 1);
        // The points shift along with the lands to free slot 0 in both arrays. The ranges overlap,
        // so the copy has to run from the back.
        std::move_backward(object_block.land_points, object_block.land_points + object_block.land_point_count,
                           object_block.land_points + object_block.land_point_count + 1);
        // On a 120 x 120 map q is 20, so the land is bounded by 20 and 100 on both axes and gets
        // 80 * 80 * 0.7 = 4480 tiles. Its mark is the old land count, one above the highest old
        // index.
        const int q = w / 6;
        VOK_Random_Map_Land& c = b.lands[0];
        c = VOK_Random_Map_Land();
        c.terrain = 1, c.spacing = 7, c.base_size = 2, c.mark = static_cast<uint8_t>(b.land_count);
        c.tiles = clamp32(static_cast<int64_t>(double(h - 2 * q) * double(w - 2 * q) * 0.7));
        c.clumping = 10, c.x = w / 2, c.y = h / 2, c.left = q, c.top = q, c.right = w - q, c.bottom = h - q;
        c.fuzziness = 10;
        object_block.land_points[0] = {w / 2, h / 2, 0, 0};
        ++b.land_count;
        object_block.land_point_count = std::min(object_block.land_point_count + 1, random_map_record_limit);
    }
    if (map_type < 2 && b.land_count > 0) {
        int k = random_map_scale(VOK_Random::next(), 4) + 1;
        // Players and extra lands together stay within ten: with 8 players a draw of 4 is cut to
        // 2.
        if (n + k > 10) k = std::max(10 - n, 0);
        const int c = b.land_count;
        // The existing lands give up tiles for the new ones. For two extra lands on a 120 x 120
        // map with four lands, each gives 2 * 240 / 4 = 120, stopping at zero.
        const int64_t give = int64_t(k) * (w + h) / c;
        for (int i = 0; i < c; ++i)
            b.lands[i].tiles = clamp32(std::max<int64_t>(b.lands[i].tiles - give, 0));
        for (int i = 0; i < k; ++i) {
            if (c + i >= random_map_record_limit || object_block.record_count >= random_map_record_limit)
                break;
            int x = 0, y = 0;
            bool apart = false;
            for (int tries = 0; tries < 1000 && !apart; ++tries) {
                x = random_map_scale(VOK_Random::next(), w - 16) + 8;
                y = random_map_scale(VOK_Random::next(), h - 16) + 8;
                apart = true;
                for (int j = 0; j < c && apart; ++j) {
                    const int64_t dx = x - b.lands[j].x, dy = y - b.lands[j].y;
                    // The limit is 20 tiles, compared as a square: offsets of 12 and 16 give
                    // exactly 400 and pass. Only the c original lands are compared, not the extra
                    // ones placed before this.
                    apart = dx * dx + dy * dy >= 400;
                }
            }
            VOK_Random_Map_Object& r = object_block.records[object_block.record_count++];
            r = VOK_Random_Map_Object();
            r.type = VOK_Random::next() > 16382 ? 66 : 102;
            r.mode = 2, r.group_size = 8, r.group_variance = 0, r.number = 1, r.group_radius = 4, r.owner = 0;
            r.land_id = c + i, r.min_distance = 0, r.max_distance = 26, r.own_spacing = 0;
            if (object_block.land_point_count < random_map_record_limit)
                object_block.land_points[object_block.land_point_count++] = {x, y, c + i, 0};
            // After the last try the place serves the objects, but no land is made here or after.
            if (!apart) break;
            // Each earlier pass that got here added one land, so c + i is the first free slot and
            // matches the land id in the record and the point.
            VOK_Random_Map_Land& l = b.lands[c + i];
            l = VOK_Random_Map_Land();
            l.tiles = clamp32(static_cast<int64_t>(double(w + h) * 1.25));
            l.terrain = 0, l.base_size = 2, l.spacing = 7, l.mark = static_cast<uint8_t>(c + i),
            l.clumping = 10;
            l.x = x, l.y = y;
            // Copying land 0's limits passes on the sides opened in set_up_lands.
            l.left = b.lands[0].left, l.top = b.lands[0].top, l.right = b.lands[0].right,
            l.bottom = b.lands[0].bottom;
            l.fuzziness = b.lands[0].fuzziness;
            ++b.land_count;
        }
    }
    // This runs after the extra records are added, so their own spacing of 0 becomes 12. On a
    // 120-wide map the scattered types get 15 or 20.
    for (int i = 0; i < object_block.record_count; ++i) {
        VOK_Random_Map_Object& r = object_block.records[i];
        if (r.land_id >= 0 && near_land_type(r.type))
            r.own_spacing = 12;
        else if (r.land_id == -2 && scattered_eighth(r.type))
            r.own_spacing = w / 8;
        else if (r.land_id == -2 && scattered_sixth(r.type))
            r.own_spacing = w / 6;
    }
    VOK_Random::next(); // only logged
}

void MORAK_Random_Map_Generator::set_up_elevation() {
    VOK_Random_Map_Generator::set_up_elevation();
    // A draw of 0 gives a factor of 0.7 and 32767 gives about 1.3; type 7 therefore ranges from
    // about 3.5 to 6.5.
    double f = (70.0 + VOK_Random::next() * 0.0018311106) * 0.01;
    if (map_type == 7) f *= 5.0;
    for (int i = 0; i < elevation_block.record_count; ++i)
        elevation_block.records[i].tiles =
            clamp32(static_cast<int64_t>(elevation_block.records[i].tiles * f));
    VOK_Random::next(); // only logged
}

int MORAK_Random_Map_Generator::generate() {
    if (!root || !map) return 0;
    // The stage has to exist before the engine's generate() runs the modules, and it is given the
    // address of this object's block.
    if (shallows) new VOK_Random_Map_Connection_Module(map, root.get(), &shallows_block);
    return VOK_Random_Map_Generator::generate();
}

int MORAK_Random_Map_Generator::finish() {
    VOK_Random_Map_Generator::finish();
    // Cleared so that a later generate() adds no shallows stage unless set_up_lands asks for one
    // again.
    shallows = false;
    return 1;
}
