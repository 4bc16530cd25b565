#include "Engine/map/obstruction_path_finder.h"

#include "Engine/data/master_static_object.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/static_object.h"

#include <cmath>

namespace {

constexpr int32_t tile_id_base = static_cast<int32_t>(0xFC000000u);

void add(VOK_Waypoint_List* list, float x, float y) {
    list->add_point(XYZPoint{x, 0.0f, y});
}

} // namespace

VOK_Obstruction_Path_Finder::VOK_Obstruction_Path_Finder(VOK_Obstruction_Grid* grid)
    : grid_(grid), shapes_(shape_room, nullptr) {}

void VOK_Obstruction_Path_Finder::set_ignore_objects(bool enable, const int32_t* ids, int32_t count,
                                                     int32_t terrain_mask) {
    ignore_.clear();
    ignore_active_ = enable && ids && count > 0;
    if (!ignore_active_) return;
    ignore_.assign(ids, ids + count);
    for (int32_t i = 0; i < count; ++i) {
        const VOK_Static_Object* o = vok_path_finder.lookup_object(ids[i]);
        if (!o || !o->master || o->master->size_x != 0.5f || o->master->size_y != 0.5f) continue;
        const float fx = o->x - std::floor(o->x), fy = o->y - std::floor(o->y);
        if (fx != 0.5f || fy != 0.5f || o->x < 0.0f || o->y < 0.0f) continue;
        const int32_t x = static_cast<int32_t>(o->x), y = static_cast<int32_t>(o->y);
        if (x > 255 || y > 255) continue;
        // The tile under a one-tile object does not block either.
        if (!grid_->cells() ||
            (grid_->cell_word(x, y) & ~terrain_mask & VOK_Obstruction_Grid::cell_terrain_mask))
            ignore_.push_back(tile_id_base + x * 256 + y);
    }
}

int32_t VOK_Obstruction_Path_Finder::crossed(float x0, float y0, float x1, float y1) {
    grid_->mark_impassable_tiles(x0, y0, x1, y1, mask_);
    int32_t count = 0;
    grid_->collect_shapes(x0, y0, x1, y1, VOK_Obstruction_Grid::query_restrict_marked, &count, shapes_.data(),
                          shape_room, player_, blockers_, blocker_count_);
    return count;
}

bool VOK_Obstruction_Path_Finder::only_target(int32_t count, int32_t target_id) const {
    return count == 0 || (count == 1 && target_id != -1 && shapes_[0]->id == target_id);
}

bool VOK_Obstruction_Path_Finder::direct_route(float sx, float sy, float ex, float ey, float radius,
                                               int32_t target_id, VOK_Waypoint_List* list) {
    const int32_t count = crossed(sx, sy, ex, ey);
    if (only_target(count, target_id)) {
        list->clear();
        add(list, sx, sy);
        add(list, ex, ey);
        return true;
    }
    const VOK_Obstruction_Shape* s = nullptr;
    if (count == 1)
        s = shapes_[0];
    else if (count == 2 && target_id == -1 && (shapes_[0]->id == -1) != (shapes_[1]->id == -1))
        s = shapes_[0]->id != -1 ? shapes_[0] : shapes_[1];
    if (!s) return false;
    const float cx = (s->min_x() + s->max_x()) / 2.0f, cy = (s->min_y() + s->max_y()) / 2.0f;
    float dx = ex - sx, dy = ey - sy;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0f) return false;
    dx /= len, dy /= len;
    const float push = ((s->max_x() - s->min_x()) / 2.0f + radius) * 1.4142135f;
    for (int side = 0; side < 2; ++side) {
        const float k = side == 0 ? push : -push;
        const float px = cx - dy * k, py = cy + dx * k;
        if (px < bounds_[0] || py < bounds_[1] || px > bounds_[2] || py > bounds_[3]) continue;
        if (crossed(sx, sy, px, py) != 0) continue;
        if (!only_target(crossed(px, py, ex, ey), target_id)) continue;
        list->clear();
        add(list, sx, sy);
        add(list, px, py);
        add(list, ex, ey);
        return true;
    }
    return false;
}

void VOK_Obstruction_Path_Finder::finish() {
    grid_->clear_tile_marks();
    grid_->set_margin(false, 0.0f);
    grid_->set_ignore_list(false, nullptr, 0);
}

int32_t VOK_Obstruction_Path_Finder::search(float sx, float sy, float radius, float ex, float ey,
                                            int32_t target_id, float range, int32_t terrain_mask,
                                            VOK_Waypoint_List* list, uint8_t reuse, int32_t player_number,
                                            const int32_t* blockers, int32_t blocker_count, int32_t mode) {
    if (!reuse) invalidate_area();
    if (!list || !grid_ || !grid_->is_built()) return result_bad_input;
    const float w = static_cast<float>(grid_->width()), h = static_cast<float>(grid_->height());
    bounds_[0] = radius, bounds_[1] = radius, bounds_[2] = w - radius, bounds_[3] = h - radius;
    if (!(sx >= bounds_[0] && sx <= bounds_[2] && sy >= bounds_[1] && sy <= bounds_[3] && ex >= bounds_[0] &&
          ex <= bounds_[2] && ey >= bounds_[1] && ey <= bounds_[3]))
        return result_bad_input;
    const VOK_Static_Object* target = target_id >= 0 ? vok_path_finder.lookup_object(target_id) : nullptr;
    float d2;
    if (target) {
        const float sxs = target->master ? target->master->size_x : 0.0f;
        const float sys = target->master ? target->master->size_y : 0.0f;
        float ax = std::fabs(sx - target->x) - sxs, ay = std::fabs(sy - target->y) - sys;
        ax = ax < 0.0f ? 0.0f : ax;
        ay = ay < 0.0f ? 0.0f : ay;
        d2 = ax * ax + ay * ay;
    } else {
        d2 = (ex - sx) * (ex - sx) + (ey - sy) * (ey - sy);
    }
    if (d2 <= (radius + range) * (radius + range)) return result_in_range;

    mask_ = terrain_mask;
    player_ = player_number;
    blockers_ = blocker_count > 0 ? blockers : nullptr;
    blocker_count_ = blockers_ ? blocker_count : 0;
    grid_->set_margin(radius > 0.0f, radius > 0.0f ? radius / 2.0f : 0.0f);
    grid_->clear_tile_marks();
    grid_->set_ignore_list(ignore_active_, ignore_.data(), static_cast<int32_t>(ignore_.size()));
    const bool found = direct_route(sx, sy, ex, ey, radius, target_id, list);
    finish();
    if (found) return result_complete;
    // The obstacle search beyond the direct route is not built yet: the callers fall back to the grid
    // search for anything that needs more than one detour.
    (void)mode;
    list->clear();
    return result_none;
}

int32_t VOK_Obstruction_Grid::find_path(XYZPoint from, XYZPoint to, float radius, float range,
                                        int32_t target_id, const int32_t* ignore, int32_t ignore_count,
                                        const int32_t* blockers, int32_t blocker_count,
                                        VOK_Waypoint_List* list, const float* table, int32_t table_count,
                                        uint8_t reuse, int32_t player_number) {
    if (target_id != -1 && list) {
        if (const VOK_Static_Object* t = vok_path_finder.lookup_object(target_id)) {
            const float sxs = t->master ? t->master->size_x : 0.0f,
                        sys = t->master ? t->master->size_y : 0.0f;
            float ax = std::fabs(from.x - t->x) - sxs, ay = std::fabs(from.y - t->y) - sys;
            ax = ax < 0.0f ? 0.0f : ax;
            ay = ay < 0.0f ? 0.0f : ay;
            if (std::sqrt(ax * ax + ay * ay) - radius <= range) {
                list->clear();
                return 0;
            }
        }
    }
    if (list) list->clear();
    if (!list || (ignore_count > 0 && !ignore) || (blocker_count > 0 && !blockers) || !built_) return 4;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    if (!(from.x >= 0.0f && from.x < w && from.y >= 0.0f && from.y < h && to.x >= 0.0f && to.x < w &&
          to.y >= 0.0f && to.y < h))
        return 4;
    list->creation_time = vok_path_finder.world_time();
    const int32_t mask = get_terrain_mask(table, table_count);
    if (!path_finder_) path_finder_ = std::make_unique<VOK_Obstruction_Path_Finder>(this);
    path_finder_->set_ignore_objects(true, ignore, ignore_count, mask);
    return path_finder_->search(from.x, from.y, radius, to.x, to.y, target_id, range, mask, list, reuse,
                                player_number, blockers, blocker_count, 0);
}
