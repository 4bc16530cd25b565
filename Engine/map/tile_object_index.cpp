/*
 * Keeps two separate stores of object entries. In the first, refile_object compares an object's
 * old and new visibility masks, adds or removes one bucket entry per changed player, and uses
 * repoint to keep the objects' own pointers in step; find_in_radius reads those buckets with a
 * distance table built in the constructor. In the second, add_tile_objects passes discovered
 * objects to add_object, find_nearest picks from one list, and write and from_record carry the
 * lists through a save. Both stores remove an entry by moving the last one into its place, so
 * neither keeps insertion order.
 */
#include "Engine/map/tile_object_index.h"

#include "Engine/foundation/record_io.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace {
constexpr int bucket_start_capacity = 64;
constexpr int search_radius_limit = 15;
} // namespace

// A class_limit of 10 gives 11 buckets per player, for classes 0 to 10, and a negative one still
// gives one bucket. The world may be null, but then objects' pointers are not updated when entries
// move.
VOK_Tile_Object_Index::VOK_Tile_Object_Index(int players, int class_limit, VOK_Game_World* world)
    : player_count(players < 0 ? 0 : players), bucket_count(class_limit < 0 ? 1 : class_limit + 1),
      world_(world) {
    buckets_.resize(size_t(player_count) * size_t(bucket_count));
    for (Bucket& b : buckets_) {
        b.entries.reset(new VOK_Index_Entry[bucket_start_capacity]);
        b.capacity = bucket_start_capacity;
    }
    // All result lists share one allocation; list i starts at entry i * 256.
    result_storage_.reset(new VOK_Index_Entry[index_result_lists * index_result_capacity]);
    for (int i = 0; i < index_result_lists; ++i) {
        results[i] = result_storage_.get() + i * index_result_capacity;
        result_counts[i] = 0;
    }
    // The smallest centre circle that covers the offset; beyond radius 20 the rounded distance.
    for (int dy = 0; dy < 32; ++dy)
        for (int dx = 0; dx < 32; ++dx) {
            int found = -1;
            // Radii are tried in rising order and the loop ends after the first that covers the
            // offset, so the smallest one wins.
            for (int r = 0; r <= sight_radius_limit && found < 0; ++r) {
                int rows = 0;
                const VOK_Sight_Row* t = VOK_Player_Visible_Map::get_sight_table(r, 0, &rows);
                for (int i = 0; i < rows; ++i)
                    if (t[i].dy == dy && dx >= t[i].first && dx <= t[i].last) found = r;
            }
            // If no circle covers dx 31, dy 31, the square root of 1922 is about 43.84 and 44 is
            // stored.
            if (found < 0) found = static_cast<int>(std::floor(std::sqrt(double(dx * dx + dy * dy)) + 0.5));
            distance_table[dy * 32 + dx] = static_cast<uint8_t>(found);
        }
}

VOK_Tile_Object_Index::~VOK_Tile_Object_Index() = default;

// Writes an entry's new address into its object's table after the entry has moved; without it the
// object would go on using the old address. An unknown id or an object without a table is passed
// over.
void VOK_Tile_Object_Index::repoint(const VOK_Index_Entry* entry, int player) {
    if (!world_ || player >= index_filed_players) return;
    VOK_Static_Object* o = world_->get_object(entry->id);
    VOK_Index_Entry** e = o ? o->get_index_entries() : nullptr;
    if (e) e[player] = const_cast<VOK_Index_Entry*>(entry);
}

// Only players whose bit differs are touched. With old mask 0011 and new mask 0110, player 0 loses
// the entry, player 2 gains one, and player 1's entry stays as it is, tile bytes included.
void VOK_Tile_Object_Index::refile_object(int32_t id, int owner, int tile_x, int tile_y, int size,
                                          int object_class, uint32_t old_mask, uint32_t new_mask,
                                          VOK_Index_Entry** index_entries) {
    if (object_class < 0 || object_class >= bucket_count) return;
    uint32_t changed = (old_mask ^ new_mask) & 0xFFFFu;
    // Only players 0..8 are filed: the objects' entry tables hold nine players.
    const int limit = player_count < index_filed_players ? player_count : index_filed_players;
    for (int i = 0; i < limit && changed; ++i) {
        const uint32_t bit = 1u << i;
        if (!(changed & bit)) continue;
        changed &= ~bit;
        Bucket& b = buckets_[size_t(i) * size_t(bucket_count) + size_t(object_class)];
        if (new_mask & bit) {
            if (b.count == uint16_t(b.capacity)) {
                if (b.capacity >= 16384) continue; // the int16 capacity cannot double further
                const int grown = b.capacity * 2;
                std::unique_ptr<VOK_Index_Entry[]> moved(new VOK_Index_Entry[size_t(grown)]);
                std::memcpy(moved.get(), b.entries.get(), sizeof(VOK_Index_Entry) * b.count);
                b.entries.swap(moved);
                b.capacity = static_cast<int16_t>(grown);
                // The entries now live in a new array, so each object filed here needs its pointer
                // renewed before the old array is released.
                for (int k = 0; k < b.count; ++k)
                    repoint(&b.entries[size_t(k)], i);
            }
            VOK_Index_Entry& e = b.entries[b.count++];
            e = {id, uint8_t(size), uint8_t(owner), uint8_t(tile_x), uint8_t(tile_y)};
            if (index_entries) index_entries[i] = &e;
        } else {
            VOK_Index_Entry* e = index_entries ? index_entries[i] : nullptr;
            // A pointer outside this bucket's live entries is ignored, so the count can't drop for
            // an entry that isn't here.
            if (!e || e < b.entries.get() || e >= b.entries.get() + b.count) continue;
            // The last entry fills the gap: removing index 0 of 3 copies index 2 there, repoints
            // that object and leaves a count of 2. Removing the last entry itself needs no copy.
            VOK_Index_Entry* last = &b.entries[b.count - 1u];
            if (e != last) {
                *e = *last;
                repoint(e, i);
            }
            index_entries[i] = nullptr;
            --b.count;
        }
    }
}

// relation is indexed by owner and must hold player_count values. Each value names the result
// list, and one of 5 or more leaves that owner out. A class listed twice is searched twice.
int VOK_Tile_Object_Index::find_in_radius(int x, int y, int radius, int player, const int* classes,
                                          int class_count, const uint8_t* relation) {
    // A call rejected here leaves the lists and counts of the previous search in place.
    if (class_count <= 0 || player < 0 || player >= player_count || !classes || !relation) return 0;
    if (radius > search_radius_limit) radius = search_radius_limit;
    for (int i = 0; i < index_result_lists; ++i)
        result_counts[i] = 0;
    int total = 0;
    // The 7 extra tiles admit objects whose centre lies outside the radius but whose size reaches
    // in; centres farther off are dropped whatever their size. With the radius at most 15, reach
    // is at most 22, which stays inside the 32 by 32 distance table.
    const int reach = radius + 7;
    for (int c = 0; c < class_count; ++c) {
        const int cls = classes[c];
        if (cls < 0 || cls >= bucket_count) continue;
        const Bucket& b = buckets_[size_t(player) * size_t(bucket_count) + size_t(cls)];
        const VOK_Index_Entry* e = b.entries.get();
        for (int k = 0, n = b.count; k < n; ++k, ++e) {
            int dx = e->x - x, dy = e->y - y;
            dx = dx < 0 ? -dx : dx;
            dy = dy < 0 ? -dy : dy;
            if (dx > reach || dy > reach) continue;
            int h = dx < 32 && dy < 32 ? distance_table[dy * 32 + dx] : 255;
            // Size counts only for centres beyond the radius. With radius 10, size 3 and table
            // distance 12, d is 9 and the object is found at 9; a d of 0 or less is stored as 1.
            if (h > radius) {
                const int d = h - e->size;
                if (d > radius) continue;
                h = d <= 0 ? 1 : d;
            }
            if (e->owner >= player_count) continue; // the relation table covers the world's players
            const int list = relation[e->owner];
            if (list >= index_result_lists) continue;
            VOK_Index_Entry* r = nullptr;
            if (result_counts[list] < index_result_capacity) {
                r = &results[list][result_counts[list]++];
                ++total;
            } else {
                // A full list keeps the lowest ids, whatever order the bucket holds them in.
                VOK_Index_Entry* highest = results[list];
                for (int i = 1; i < index_result_capacity; ++i)
                    if (results[list][i].id > highest->id) highest = &results[list][i];
                // Replacing an entry leaves total unchanged, since the list still holds 256.
                if (e->id >= highest->id) continue;
                r = highest;
            }
            *r = *e;
            // Only the copy changes: its size becomes the effective distance, while the bucket
            // keeps the real size.
            r->size = static_cast<uint8_t>(h);
        }
    }
    // The buckets' order depends on when each object came into sight and on the removals before it,
    // which a saved game does not keep: the results go out in id order (a full list the lowest ids),
    // so that a loaded game's searches choose as the saving game's did.
    for (int i = 0; i < index_result_lists; ++i)
        std::sort(results[i], results[i] + result_counts[i],
                  [](const VOK_Index_Entry& a, const VOK_Index_Entry& b) { return a.id < b.id; });
    return total;
}

// The returned array is replaced when the bucket grows, so the pointer must not be kept across
// refile_object. The count and capacity outputs are written only on success.
const VOK_Index_Entry* VOK_Tile_Object_Index::bucket(int player, int object_class, int* count,
                                                     int* capacity) const {
    if (player < 0 || player >= player_count || object_class < 0 || object_class >= bucket_count)
        return nullptr;
    const Bucket& b = buckets_[size_t(player) * size_t(bucket_count) + size_t(object_class)];
    if (count) *count = b.count;
    if (capacity) *capacity = b.capacity;
    return b.entries.get();
}

namespace {
constexpr int32_t visible_list_start_capacity = 64;
// Far above any real list; a larger saved capacity is a damaged record.
constexpr int32_t visible_list_max_capacity = 1 << 20;
constexpr int32_t visible_list_max_lists = 256;
} // namespace

VOK_Visible_Object_Lists::VOK_Visible_Object_Lists(VOK_Player* player, int count) : player_(player) {
    if (count <= 0) return;
    lists_.resize(size_t(count));
    for (List& l : lists_) {
        l.entries.resize(visible_list_start_capacity);
        l.capacity = visible_list_start_capacity;
    }
}

VOK_Visible_Object_Lists::~VOK_Visible_Object_Lists() = default;

// The record holds the list count, then every capacity and count pair, then the entries list by
// list. All the pairs are checked before any entry storage is allocated.
std::unique_ptr<VOK_Visible_Object_Lists> VOK_Visible_Object_Lists::from_record(VOK_Record_In& in,
                                                                                VOK_Player* player) {
    const int32_t n = in.i32();
    // The lists write a count of 0 or more; a negative one is a damaged record.
    if (in.error() || n < 0 || n > visible_list_max_lists) return nullptr;
    std::unique_ptr<VOK_Visible_Object_Lists> v(new VOK_Visible_Object_Lists(player, 0));
    if (n <= 0) return v;
    v->lists_.resize(size_t(n));
    for (List& l : v->lists_) {
        l.capacity = in.i32();
        l.count = in.i32();
        if (in.error() || l.capacity < 0 || l.capacity > visible_list_max_capacity || l.count < 0 ||
            l.count > l.capacity)
            return nullptr;
    }
    for (List& l : v->lists_) {
        l.entries.resize(size_t(l.capacity));
        for (int32_t k = 0; k < l.count; ++k) {
            VOK_Index_Entry& e = l.entries[size_t(k)];
            e.id = in.i32();
            e.size = in.u8();
            e.owner = in.u8();
            e.x = in.u8();
            e.y = in.u8();
        }
        if (in.error()) return nullptr;
    }
    return v;
}

// The field order must match from_record. Only the live entries are written, but the capacity is
// saved too, so a loaded list has the same room as before.
void VOK_Visible_Object_Lists::write(Byte_Writer& out) const {
    out.i32(list_count());
    for (const List& l : lists_) {
        out.i32(l.capacity);
        out.i32(l.count);
    }
    for (const List& l : lists_)
        for (int32_t k = 0; k < l.count; ++k) {
            const VOK_Index_Entry& e = l.entries[size_t(k)];
            out.i32(e.id);
            out.u8(e.size);
            out.u8(e.owner);
            out.u8(e.x);
            out.u8(e.y);
        }
}

bool VOK_Visible_Object_Lists::save(int stream) const {
    Byte_Writer out;
    write(out);
    return vok_write_record(stream, out);
}

// Nothing checks for duplicates: adding an id twice files it twice.
void VOK_Visible_Object_Lists::add_object(int32_t id, int list) {
    // Bad list numbers and ids are ignored rather than trusted; id 0 is the first object of a game.
    if (list < 0 || list >= list_count() || id < 0 || !player_ || !player_->world) return;
    VOK_Static_Object* o = player_->world->get_object(id);
    if (!o) return;
    List& l = lists_[size_t(list)];
    if (l.count >= l.capacity) {
        if (l.capacity >= visible_list_max_capacity) return;
        // A loaded list may have capacity 0, which doubling would never raise, so it starts at 64.
        l.capacity = l.capacity > 0 ? l.capacity * 2 : visible_list_start_capacity;
        l.entries.resize(size_t(l.capacity));
    }
    const int tx = o->x < 0.0f ? 0 : static_cast<int>(o->x);
    const int ty = o->y < 0.0f ? 0 : static_cast<int>(o->y);
    // The tile is a snapshot taken now; size stays 0 until find_nearest stores a distance in it.
    l.entries[size_t(l.count++)] = {id, 0, 0, uint8_t(tx), uint8_t(ty)};
}

// Answers the position the entry had, 0 for an empty list, or -1 for a bad list number or an id
// not found. Only the first match is removed.
int VOK_Visible_Object_Lists::remove_object(int32_t id, int list) {
    if (list < 0 || list >= list_count()) return -1;
    List& l = lists_[size_t(list)];
    if (l.count == 0) return 0;
    for (int32_t k = 0; k < l.count; ++k)
        if (l.entries[size_t(k)].id == id) {
            l.entries[size_t(k)] = l.entries[size_t(l.count - 1)];
            --l.count;
            return k;
        }
    return -1;
}

// The result points into the list's own storage, so adding or removing objects can make it stale.
// On equal distances the earlier entry wins.
VOK_Index_Entry* VOK_Visible_Object_Lists::find_nearest(int x, int y, int unused, int list,
                                                        const int32_t* excluded, int excluded_count) {
    (void)unused;
    if (list < 0 || list >= list_count() || lists_[size_t(list)].count == 0) return nullptr;
    List& l = lists_[size_t(list)];
    VOK_Index_Entry* best = nullptr;
    int best_distance = 9999;
    for (int32_t k = 0; k < l.count; ++k) {
        VOK_Index_Entry& e = l.entries[size_t(k)];
        int dx = e.x - x, dy = e.y - y;
        dx = dx < 0 ? -dx : dx;
        dy = dy < 0 ? -dy : dy;
        const int lo = dx < dy ? dx : dy, hi = dx < dy ? dy : dx;
        // Approximates the straight-line distance by charging about 1.4 per diagonal step and 1
        // per straight step. For offsets 3 and 4, lo is 3, 4.81 is cut to 4, and d is 4 + 4 - 3 =
        // 5.
        const int d = hi + static_cast<int>(1.4f * float(lo) + 0.61f) - lo;
        if (d >= best_distance) continue;
        bool skip = false;
        for (int i = 0; i < excluded_count && excluded; ++i)
            skip = skip || excluded[i] == e.id;
        if (skip) continue;
        best = &e;
        best_distance = d;
    }
    // The distance is written into the stored entry, capped at 255 to fit the byte, so a later
    // write saves it as well.
    if (best) best->size = static_cast<uint8_t>(best_distance > 255 ? 255 : best_distance);
    return best;
}

int VOK_Visible_Object_Lists::add_tile_objects(VOK_Map* map, const VOK_Tile_Change_List& changes, int first) {
    int tiles = 0;
    if (!map || first < 0) return 0;
    // Starting at first lets a caller handle only pairs appended since an earlier call; reading a
    // pair again would file its objects again.
    for (size_t i = size_t(first); i < changes.pairs.size(); ++i) {
        const VOK_Tile_Change& c = changes.pairs[i];
        // An edited tile was not explored: what stands there stays undiscovered.
        if (c.edited) continue;
        VOK_Tile* t = map->tile_at(c.x, c.y);
        if (!t) continue;
        // Tiles count even when no object stands on them.
        ++tiles;
        for (int k = 0; k < t->object_count; ++k) {
            VOK_Static_Object* o = t->objects[k];
            // An object whose list index is out of range is dropped by add_object.
            if (o && o->get_track_visibility()) add_object(o->id, o->get_visible_list_index());
        }
    }
    return tiles;
}
