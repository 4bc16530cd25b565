/*
 * Splits a map into numbered zones by flood fill, with one zone map for each distinct pattern of
 * passable terrain, and answers questions about them. A zone map is either built from passability
 * values by build_zones or read back by from_record; both end in build_adjacency, because
 * zones_connected indexes a table sized by the current zone_count. Terrain is read from the map at
 * build time, so zone numbers follow a terrain change only after another build_zones. The list
 * owns the zone maps and shares one between value tables with the same pattern.
 */
#include "Engine/map/zone_map.h"

#include "Engine/foundation/record_io.h"
#include "Engine/map/map.h"

#include <cstring>
#include <deque>

namespace {
// A saved map's value tables stay far below this; a larger count is a damaged record.
constexpr int32_t max_passability_count = 4096;
} // namespace

// Leaves each tile at 255 with a zone count of 0 and no adjacency, so the caller must still build
// the zones or fill them from a record.
VOK_Zone_Map::VOK_Zone_Map(VOK_Map* map, int w, int h) : map_(map), width(w), height(h) {
    std::memset(reserved, 255, sizeof reserved);
    tile_zones.assign(size_t(w) * size_t(h), 255);
}

// A null map gives a size of 0 x 0; build_zones then has no tile to visit and does not touch map_.
VOK_Zone_Map::VOK_Zone_Map(VOK_Map* map, const float* values, int count)
    : VOK_Zone_Map(map, map ? map->width : 0, map ? map->height : 0) {
    if (values && count > 0) passability.assign(values, values + count);
    build_zones();
}

VOK_Zone_Map::~VOK_Zone_Map() = default;

bool VOK_Zone_Map::passable(int x, int y) const {
    const int t = map_->tiles[size_t(y) * size_t(width) + size_t(x)].terrain;
    // A terrain past the end of the table is impassable, as is a value of exactly 0. With values
    // {1, 0}, terrain 0 is passable while terrains 1 and 2 are not.
    return t < static_cast<int>(passability.size()) && passability[size_t(t)] > 0.0f;
}

bool VOK_Zone_Map::build_zones() {
    std::memset(reserved, 255, sizeof reserved);
    // The fill takes 255 as "not visited", so old numbers must go first; otherwise a second build
    // would skip the tiles and count no zones.
    std::fill(tile_zones.begin(), tile_zones.end(), uint8_t(255));
    int count = 0;
    int next = 0;
    std::deque<int32_t> queue;
    static const int dx[4] = {-1, 0, 1, 0};
    static const int dy[4] = {0, -1, 0, 1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (tile_zones[size_t(y) * size_t(width) + size_t(x)] != 255) continue;
            const uint8_t number = static_cast<uint8_t>(next);
            const bool pass = passable(x, y);
            tile_zones[size_t(y) * size_t(width) + size_t(x)] = number;
            queue.push_back(y * width + x);
            while (!queue.empty()) {
                const int32_t at = queue.front();
                queue.pop_front();
                const int cx = at % width, cy = at / width;
                for (int k = 0; k < 4; ++k) {
                    const int nx = cx + dx[k], ny = cy + dy[k];
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    uint8_t& z = tile_zones[size_t(ny) * size_t(width) + size_t(nx)];
                    // Comparing with the start tile's flag rather than with true is what gives
                    // impassable regions zones of their own.
                    if (z != 255 || passable(nx, ny) != pass) continue;
                    // Numbering a tile as it is queued, not as it is taken out, keeps it from
                    // entering the queue twice.
                    z = number;
                    queue.push_back(ny * width + nx);
                }
            }
            ++count;
            // The 255th region gets 254 and the 256th gets 0 again. Reuse cannot merge regions
            // during the fill, which tests for 255 and passability, but queries by number then
            // treat such regions as one zone.
            next = next >= zone_number_limit - 1 ? 0 : next + 1;
        }
    }
    zone_count = count > zone_number_limit ? zone_number_limit : count;
    build_adjacency();
    return true;
}

// Looks at all eight neighbours, although zones grow through four, so two zones that meet only at
// a corner count as connected. The 3 x 3 window includes the tile itself, which marks a zone as
// connected to itself. Each pair is met from both sides, so the table is symmetric.
void VOK_Zone_Map::build_adjacency() {
    adjacency.assign(size_t(zone_count) * size_t(zone_count), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = get_zone(x, y);
            if (a >= zone_count) continue;
            for (int ny = y - 1; ny <= y + 1; ++ny)
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const int b = get_zone(nx, ny);
                    if (b < zone_count) adjacency[size_t(a) * size_t(zone_count) + size_t(b)] = 1;
                }
        }
}

int VOK_Zone_Map::zones_connected(int a, int b) const {
    if (a < 0 || b < 0 || a >= zone_count || b >= zone_count) return 0;
    return adjacency[size_t(a) * size_t(zone_count) + size_t(b)];
}

int VOK_Zone_Map::find_tile_in_zone(int zone, int x, int y, float radius, int* out_x, int* out_y) const {
    // The box uses the truncated radius and the circle test the full one: radius 2.5 scans offsets
    // up to 2, accepts (2, 1) since 5 <= 6.25, and rejects (2, 2) since 8 is more.
    const int r = static_cast<int>(radius);
    const int x0 = x - r < 0 ? 0 : x - r, y0 = y - r < 0 ? 0 : y - r;
    const int x1 = x + r >= width ? width - 1 : x + r, y1 = y + r >= height ? height - 1 : y + r;
    for (int tx = x0; tx <= x1; ++tx)
        for (int ty = y0; ty <= y1; ++ty) {
            const float ddx = float(tx - x), ddy = float(ty - y);
            if (ddx * ddx + ddy * ddy > radius * radius) continue;
            if (get_zone(tx, ty) != zone) continue;
            // The first hit in column order wins, which need not be the nearest tile.
            if (out_x) *out_x = tx;
            if (out_y) *out_y = ty;
            return 1;
        }
    return 0;
}

// The zone comes from (x, y), but the search is centred on (x2, y2). Only the first point needs a
// bounds check, as the search clips its own box.
int VOK_Zone_Map::find_tile_in_zone_of(int x, int y, int x2, int y2, float radius, int* out_x,
                                       int* out_y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return find_tile_in_zone(get_zone(x, y), x2, y2, radius, out_x, out_y);
}

int VOK_Zone_Map::get_zone_size(int zone) {
    if (zone < 0 || zone >= zone_number_limit) return 0;
    // Zero doubles as "not counted yet", so a number without tiles is counted again on each call.
    if (zone_sizes[zone] > 0) return zone_sizes[zone];
    int n = 0;
    for (uint8_t z : tile_zones)
        n += z == zone;
    zone_sizes[zone] = n;
    return n;
}

int VOK_Zone_Map::find_terrain_near(int x, int y, int* out_x, int* out_y, int a, int b, int h) const {
    const int x0 = x - h < 0 ? 0 : x - h, y0 = y - h < 0 ? 0 : y - h;
    const int x1 = x + h >= width ? width - 1 : x + h, y1 = y + h >= height ? height - 1 : y + h;
    int best = -1;
    for (int tx = x0; tx <= x1; ++tx)
        for (int ty = y0; ty <= y1; ++ty) {
            const int t = map_->get_terrain(tx, ty);
            if (t != a && t != b) continue;
            const int d = (tx - x) * (tx - x) + (ty - y) * (ty - y);
            // Strictly less keeps the first of equally near tiles, the one with the lowest x and
            // then the lowest y. The window is a square, so its corners count too.
            if (best < 0 || d < best) {
                best = d;
                if (out_x) *out_x = tx;
                if (out_y) *out_y = ty;
            }
        }
    return best >= 0;
}

bool VOK_Zone_Map::same_pattern(const float* values, int count) const {
    // Only the sign pattern matters: {0.5, 0, 2} matches {1, 0, 1}, but a table of another length
    // does not match.
    if (count != static_cast<int>(passability.size())) return false;
    for (int i = 0; i < count; ++i)
        if ((values[i] > 0.0f) != (passability[size_t(i)] > 0.0f)) return false;
    return true;
}

void VOK_Zone_Map::write(Byte_Writer& out) const {
    out.bytes(reserved, sizeof reserved);
    for (int32_t s : zone_sizes)
        out.i32(s);
    // No length is written for the tiles, so the reader must be given the same width and height.
    // The field order here must stay in step with from_record.
    out.bytes(tile_zones.data(), tile_zones.size());
    out.i32(static_cast<int32_t>(passability.size()));
    for (float f : passability)
        out.f32(f);
    out.i32(zone_count);
}

std::unique_ptr<VOK_Zone_Map> VOK_Zone_Map::from_record(VOK_Record_In& in, VOK_Map* map, int w, int h) {
    std::unique_ptr<VOK_Zone_Map> z(new VOK_Zone_Map(map, w, h));
    in.bytes(z->reserved, sizeof z->reserved);
    for (int32_t& s : z->zone_sizes) {
        s = in.i32();
        if (s < 0) return nullptr;
    }
    in.bytes(z->tile_zones.data(), z->tile_zones.size());
    const int32_t n = in.i32();
    // The count is checked before the resize, so a damaged record cannot ask for a huge table.
    if (in.error() || n < 0 || n > max_passability_count) return nullptr;
    z->passability.resize(size_t(n));
    for (float& f : z->passability)
        f = in.f32();
    z->zone_count = in.i32();
    if (in.error() || z->zone_count < 0 || z->zone_count > zone_number_limit) return nullptr;
    // With a zone count of 3 only tiles 0 to 2 pass; an unassigned 255 is refused for any count.
    for (uint8_t t : z->tile_zones)
        if (t >= z->zone_count) return nullptr;
    z->build_adjacency();
    return z;
}

void VOK_Zone_Map_List::write(Byte_Writer& out) const {
    out.i32(get_count());
    for (const auto& m : maps_)
        m->write(out);
}

bool VOK_Zone_Map_List::save(int stream) const {
    Byte_Writer out;
    write(out);
    return vok_write_record(stream, out);
}

std::unique_ptr<VOK_Zone_Map_List> VOK_Zone_Map_List::from_record(VOK_Record_In& in, VOK_Map* map, int w,
                                                                  int h) {
    const int32_t count = in.i32();
    // One zone map per terrain restriction table; no data file has anywhere near this many.
    if (in.error() || count < 0 || count > 1024) return nullptr;
    auto list = std::make_unique<VOK_Zone_Map_List>(map);
    for (int i = 0; i < count; ++i) {
        auto z = VOK_Zone_Map::from_record(in, map, w, h);
        // One bad zone map rejects the whole list; those already read are freed with it.
        if (!z) return nullptr;
        list->maps_.push_back(std::move(z));
    }
    return list;
}

// The list keeps ownership. The returned pointer survives later additions, since the vector moves
// only the owning pointers, but not delete_all.
VOK_Zone_Map* VOK_Zone_Map_List::get_zone_map(const float* values, int count, int* out_index) {
    for (int i = 0; i < get_count(); ++i)
        if (maps_[size_t(i)]->same_pattern(values, count)) {
            if (out_index) *out_index = i;
            return maps_[size_t(i)].get();
        }
    maps_.push_back(std::make_unique<VOK_Zone_Map>(map_, values, count));
    if (out_index) *out_index = get_count() - 1;
    return maps_.back().get();
}

int VOK_Zone_Map_List::get_zone_map_index(const float* values, int count) {
    for (int i = 0; i < get_count(); ++i)
        if (maps_[size_t(i)]->same_pattern(values, count)) {
            // build_zones rebuilds the adjacency too: a grown zone count must not read past it.
            maps_[size_t(i)]->build_zones();
            return i;
        }
    int index = -1;
    // No pattern matched above, so this appends a new zone map, already built by its constructor.
    get_zone_map(values, count, &index);
    return index;
}
