// Move orders and the per-tick path following: routes searched with the tile search, the outline
// search and the grid search, long routes refined leg by leg, waypoints followed, other movers given
// way to by id.
#include "Engine/data/master_moving_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/shape_pool.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include "Engine/data/content_ids.h"
#include <cmath>
#include <new>

namespace {

// Stands for a distance that is not known, such as that to a missing target. advance_head compares
// against it to tell whether there is a target to measure.
constexpr float largest = 3.4028235e38f;
// Passes of one movement update: every pass either ends the update or changes the chain, and a
// chain that keeps taking waypoints without moving (points that coincide) must still end the tick.
constexpr int max_passes = 64;

// The two types name their axes differently: a path point has its ground coordinates in x and y
// and its height in z, while a vector has the ground in x and z and the height in y.
VOK_Vector3 vec(const XYZPoint& p) {
    return VOK_Vector3(p.x, p.z, p.y);
}

// Height is left out, so two points above each other are at distance 0.
float ground_distance(const VOK_Vector3& a, const VOK_Vector3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The node's own pointer wins; otherwise the path is looked up in the world by its id, which can
// fail. Callers have to expect null.
VOK_Waypoint_List* path_of(const VOK_Move_Node* n, VOK_Game_World* w) {
    if (!n) return nullptr;
    if (n->path) return n->path;
    return w ? w->find_path(n->path_id) : nullptr;
}

// The two-point leg from the detour's first to its last point that follows the detour; none when
// memory runs out.
VOK_Move_Node* ends_leg(VOK_Game_World* w, const VOK_Waypoint_List* detour, float range, int32_t target_id) {
    // A detour with fewer than two points has no separate ends to join.
    if (detour->point_count() < 2) return nullptr;
    auto* leg = new (std::nothrow) VOK_Move_Node(w->path_ring());
    VOK_Waypoint_List* ends = leg ? w->create_path() : nullptr;
    // Covers both failures: when the node could not be made, no list was asked for and deleting
    // the null node does nothing.
    if (!ends) {
        delete leg;
        return nullptr;
    }
    ends->creation_time = w->world_time;
    ends->add_point(detour->get_point(0));
    ends->add_point(detour->get_point(detour->point_count() - 1));
    ends->compute_length();
    leg->set_path(ends);
    leg->range = range;
    leg->target_id = target_id;
    // In mode 2 a waypoint is searched for again when its turn comes, so the straight leg is only
    // an outline of the way and not walked blindly. The caller takes over the returned node.
    leg->mode = 2;
    return leg;
}

} // namespace

VOK_Waypoint_List* VOK_Moving_Object::head_path() const {
    return path_of(move_chain.get(), get_world());
}

float VOK_Moving_Object::target_distance_of(VOK_Static_Object* target) const {
    return target ? distance_to(target) : largest;
}

// Empties the chain but keeps its first node in move_chain, where addMove and set_move_path use it
// again. A null head only stops the object.
void VOK_Moving_Object::end_move(VOK_Move_Node* head) {
    if (head) head->clear_chain();
    stop_moving();
}

// The start index of -1 makes addMove begin at the object's position and go through the stored
// user waypoints before the destination.
int VOK_Moving_Object::order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z) {
    return addMove(target ? target->id : -1, to_x, to_y, to_z, 0.0f, 0, 0, -1, 0);
}

// ---- building orders ----

int VOK_Moving_Object::addMove(int32_t target_id, float to_x, float to_y, float to_z, float range, int cyclic,
                               int back_and_forth, int32_t start_index, int one_way) {
    VOK_Game_World* w = get_world();
    if (!w) return 0;
    // A broken destination is no order.
    if (!std::isfinite(to_x) || !std::isfinite(to_y) || !std::isfinite(to_z) || !std::isfinite(range)) return 0;
    // The old order is dropped only after the destination has passed its checks, so a broken
    // destination leaves the current move as it was. A failure from here on leaves the object
    // without its old order.
    if (move_chain)
        move_chain->clear_chain();
    else {
        move_chain.reset(new (std::nothrow) VOK_Move_Node(w->path_ring()));
        if (!move_chain) return 0;
    }
    VOK_Move_Node* head = move_chain.get();
    VOK_Waypoint_List* list = w->create_path();
    if (!list) return 0;
    list->creation_time = w->world_time;
    VOK_Waypoint_List* prepared = path_of(prepared_path.get(), w);
    // A detour prepared for a target is taken only by a move on it (a move on anything else drops
    // it); one prepared for a point by the next move.
    if (prepared_path && prepared_path->state == VOK_Move_Node::state_search && prepared &&
        (prepared_path->target_id == -1 || prepared_path->target_id == target_id)) {
        const XYZPoint first = prepared->get_point(0);
        // The object's own position goes in front unless the detour already starts there; a
        // doubled first point would give a leg of no length.
        if (prepared->point_count() == 0 || ground_distance(position, vec(first)) > 1e-7f)
            list->add_point(XYZPoint{position.x, position.y, position.z});
        for (int32_t i = 0; i < prepared->point_count(); ++i)
            list->add_point(prepared->get_point(i));
        head->mode = prepared_path->mode;
        // A mode 2 detour is a target path in itself. In other modes the detour is walked first,
        // and a two-point leg with its ends is linked behind it further down.
        if (head->mode == 2) {
            head->set_path_to_target(list, prepared_path->range, prepared_path->target_id);
        } else {
            head->set_path(list);
            head->range = prepared_path->range;
            head->target_id = prepared_path->target_id;
        }
        // The following step ignores obstructions whose ids the path carries, so the list has to
        // take them over from the detour.
        if (prepared->object_count() > 0) list->set_objects(prepared->objects(), prepared->object_count());
        // With link_flag, segment_end marks the leg's current waypoint as reached once the detour
        // is done, so the leg moves on instead of searching for a point already behind the object.
        if (prepared_path->mode != 2)
            if (VOK_Move_Node* leg = ends_leg(w, prepared, prepared_path->range, prepared_path->target_id))
                head->set_next(leg, VOK_Move_Node::link_flag);
        // A detour serves one order. The user waypoints belong to the same order and go too, or
        // they would turn up in the next one.
        prepared_path.reset();
        clear_user_waypoints();
    } else {
        if (start_index == -1) {
            list->add_point(XYZPoint{position.x, position.y, position.z});
            for (int32_t i = 0; i < user_waypoint_count; ++i) {
                const VOK_Vector3& u = user_waypoints[i];
                list->add_point(XYZPoint{u.x, u.y, u.z});
            }
            const VOK_Vector3 dest(to_x, to_z, to_y);
            // The destination is left out when the last point already lies on it. An order to the
            // spot the object stands on, without user waypoints, therefore gives a list of one
            // point.
            if (ground_distance(vec(list->get_point(list->point_count() - 1)), dest) > 1e-7f)
                list->add_point(XYZPoint{to_x, to_z, to_y});
        } else {
            // A start index past the waypoints starts nowhere.
            if (start_index < 0 || start_index >= user_waypoint_count) {
                // The list is not yet attached to a node, so it has to be given back to the world
                // here.
                w->delete_path(list);
                return 0;
            }
            // With a start index the path consists of the user waypoints alone: neither the
            // object's position nor the destination is added, and the index counts directly into
            // those points.
            for (int32_t i = 0; i < user_waypoint_count; ++i) {
                const VOK_Vector3& u = user_waypoints[i];
                list->add_point(XYZPoint{u.x, u.y, u.z});
            }
        }
        // Cleared only after the points have been copied into the list. A prepared detour that did
        // not fit this order is dropped as well.
        clear_user_waypoints();
        prepared_path.reset();
        head->set_path_to_target(list, range, target_id);
        head->mode = 2;
        if (start_index >= 0) head->waypoint_index = start_index;
    }
    // Replaces the three travel flags and keeps the others. cyclic and back_and_forth have to be
    // exactly 1, while one_way counts when its low byte is not zero: 2 sets the flag, 256 does
    // not.
    list->flags = (list->flags & ~(VOK_Waypoint_List::flag_continues | VOK_Waypoint_List::flag_back_and_forth |
                                   VOK_Waypoint_List::flag_one_way)) |
                  (cyclic == 1 ? VOK_Waypoint_List::flag_continues : 0u) |
                  (back_and_forth == 1 ? VOK_Waypoint_List::flag_back_and_forth : 0u) |
                  ((one_way & 255) != 0 ? VOK_Waypoint_List::flag_one_way : 0u);
    list->compute_length();
    return 1;
}

// Makes a ready path the current order in place of the old chain and drops a prepared detour. No
// points are added, so the path has to start where the move should start.
int VOK_Moving_Object::set_move_path(VOK_Waypoint_List* path, int32_t target_id, float range, int32_t mode) {
    VOK_Game_World* w = get_world();
    if (!path || !w) return 0;
    prepared_path.reset();
    if (move_chain)
        move_chain->clear_chain();
    else {
        move_chain.reset(new (std::nothrow) VOK_Move_Node(w->path_ring()));
        if (!move_chain) return 0;
    }
    VOK_Move_Node* head = move_chain.get();
    head->mode = mode;
    // A mode other than 0 attaches the path as one to a target. For mode 0 the range and target
    // are written separately, after the path is set.
    if (mode != 0) {
        head->set_path_to_target(path, range, target_id);
    } else {
        head->set_path(path);
        head->range = range;
        head->target_id = target_id;
    }
    return 1;
}

// Stores a detour without touching the current move; the next addMove takes it if the target fits
// and drops it otherwise. A path of one point or none is refused, because it leads nowhere.
int VOK_Moving_Object::set_prepared_path(VOK_Waypoint_List* path, int32_t target_id, float range, int32_t mode) {
    VOK_Game_World* w = get_world();
    if (!path || !w || path->point_count() <= 1) return 0;
    if (prepared_path)
        prepared_path->clear_chain();
    else {
        prepared_path.reset(new (std::nothrow) VOK_Move_Node(w->path_ring()));
        if (!prepared_path) return 0;
    }
    // The prepared node alone is the whole state (the saved record holds one node): the leg that
    // follows a detour of a kind other than 2 is made when the detour is taken.
    prepared_path->set_path_to_target(path, range, target_id);
    prepared_path->mode = mode;
    return 1;
}

void VOK_Moving_Object::set_move_delay(float seconds) {
    // Only a chain with a path has an order to hold.
    if (!move_chain || !head_path() || !std::isfinite(seconds)) return;
    // Replaces a wait that is already running instead of adding to it. intelligentMovementUpdate
    // counts it down on the head node; zero or less means no wait.
    move_chain->wait_time = seconds;
}

// Returns a separate copy that the caller has to delete, or null without a path or memory.
VOK_Waypoint_List* VOK_Moving_Object::copy_current_path(int32_t* out_index) {
    if (out_index) *out_index = 0;
    VOK_Waypoint_List* p = head_path();
    if (!p) return nullptr;
    auto* copy = new (std::nothrow) VOK_Waypoint_List();
    if (!copy) return nullptr;
    p->copy_to(copy);
    if (out_index) {
        const VOK_Move_Node* last = move_chain->get_last_node();
        *out_index = (last ? last : move_chain.get())->waypoint_index;
    }
    return copy;
}

// Takes x, ground y and height in that order. A result of 0 can mean that the point lies on the
// path or that there is no path.
float VOK_Moving_Object::distance_to_path_from(float px, float py, float pz) {
    VOK_Waypoint_List* p = head_path();
    return p ? p->distance_to(XYZPoint{px, pz, py}) : 0.0f;
}

float VOK_Moving_Object::distance_to_path() {
    return distance_to_path_from(position.x, position.z, position.y);
}

bool VOK_Moving_Object::path_loops() {
    VOK_Waypoint_List* p = move_chain ? move_chain->path : nullptr;
    return p && (p->flags & VOK_Waypoint_List::flag_continues) != 0;
}

// Adds up the coordinates of the points in the whole chain, in chain order, plus the time of the
// last move. The result changes with the route as well as with the movement. Without an owner or a
// world only the time counts.
float VOK_Moving_Object::movement_checksum() {
    VOK_Game_World* w = get_world();
    float sum = 0.0f;
    if (!owner || !w) return static_cast<float>(last_moved_time);
    for (const VOK_Move_Node* n = move_chain.get(); n; n = n->next)
        if (VOK_Waypoint_List* p = path_of(n, w))
            for (int32_t i = 0; i < p->point_count(); ++i) {
                const XYZPoint q = p->get_point(i);
                sum += q.x + q.z + q.y;
            }
    return sum + static_cast<float>(last_moved_time);
}

// ---- reachability ----

int VOK_Moving_Object::canPath(float to_x, float to_y, float to_z, float range, int32_t target_id,
                               float* out_length) {
    VOK_Game_World* w = get_world();
    if (!w || !master || !std::isfinite(to_x) || !std::isfinite(to_y)) return 0;
    // Both points are filled as x, height, ground y. That is the order of the members of position,
    // but not the order of this method's arguments.
    const XYZPoint from{position.x, position.y, position.z};
    const XYZPoint to{to_x, to_z, to_y};
    return w->path_finder().can_path(this, target_id, from, to, range, out_length, owner ? owner->number : 0,
                                     master->obstruction_layer, 1, 0, 0);
}

// Measures to where the target stands now; the answer says nothing about a target that moves on.
int VOK_Moving_Object::canPathToObject(int32_t target_id, float range, float* out_length) {
    VOK_Game_World* w = get_world();
    VOK_Static_Object* t = w ? w->get_object(target_id) : nullptr;
    if (!t) return 0;
    return canPath(t->x, t->y, t->z, range, target_id, out_length);
}

// Asks the obstruction grid directly, around the outlines, where the overload with coordinates
// goes through the path finder. The target's id is on the ignore list so that its own shape does
// not block the way to it.
int VOK_Moving_Object::canPath(int32_t target_id, float range, float* out_length) {
    VOK_Game_World* w = get_world();
    VOK_Static_Object* t = w ? w->get_object(target_id) : nullptr;
    VOK_Obstruction_Grid* g = movement_grid();
    if (!t || !g || !master) return 0;
    const int32_t ignore[2] = {target_id, 0};
    const std::vector<float>* factors = w->terrain_table(master->terrain_restriction);
    const float* table = factors ? factors->data() : nullptr;
    const int32_t table_count = factors ? static_cast<int32_t>(factors->size()) : 0;
    VOK_Waypoint_List route;
    const XYZPoint from{position.x, position.y, position.z};
    const XYZPoint to{t->x, t->z, t->y};
    const int32_t r = g->find_path(from, to, master->size_x, range, target_id, ignore, 2, nullptr, 0, &route, table,
                                   table_count, 0, owner ? owner->number : 0);
    ++w->query_scratch().searches_by_finder[1];
    // A partial route does not count as reaching the target. The length is written only on
    // success, so the caller's value stays as it was after a 0.
    if (r != route_in_range && r != route_complete) return 0;
    if (out_length) {
        route.compute_length();
        *out_length = route.length();
    }
    return 1;
}

// A cheap refusal before a costly search: when the two zones are not connected, no search is
// started. Without a zone map nothing is known to be apart, so the answer is yes.
bool VOK_Moving_Object::zones_joined(int tile_x, int tile_y) {
    VOK_Zone_Map* zm = get_zone_map();
    if (!zm) return true;
    const int a = own_zone(), b = zone_at(tile_x, tile_y);
    return a == b || zm->zones_connected(a, b);
}

// Searches from the tile the object stands on to a given tile. When the tile lies off the map it
// returns 0 before out_length is written, so callers should not read the length after that.
int VOK_Moving_Object::grid_search(int tile_x, int tile_y, float range, int32_t target_id, float* out_length,
                                   int32_t through_owner, int32_t through_type, VOK_Waypoint_List* list) {
    VOK_Game_World* w = get_world();
    VOK_Map* m = get_map();
    if (!w || !m || !master || tile_x < 0 || tile_y < 0 || tile_x >= m->width || tile_y >= m->height) return 0;
    float length = 0.0f;
    const int r = w->path_finder().find_path(vok_trunc(x), vok_trunc(y), tile_x, tile_y, this, range, target_id,
                                             &length, through_owner, through_type, list, 0);
    ++w->query_scratch().searches_by_finder[2];
    if (out_length) *out_length = length;
    return r;
}

int VOK_Moving_Object::canPathWithObstructions(int32_t target_id, float range, float* out_length,
                                               int32_t through_owner, int32_t through_type, int32_t* ids,
                                               int32_t* id_count, int32_t capacity) {
    // Zeroed first, so that the early returns below do not leave an old count with the caller.
    if (id_count) *id_count = 0;
    VOK_Game_World* w = get_world();
    VOK_Static_Object* t = w ? w->get_object(target_id) : nullptr;
    if (!t) return 0;
    const int tx = vok_trunc(t->x), ty = vok_trunc(t->y);
    if (!zones_joined(tx, ty)) return 0;
    VOK_Waypoint_List route;
    const int r = grid_search(tx, ty, range, target_id, out_length, through_owner, through_type, &route);
    // Objects are asked for only when the search was allowed to pass through a type. A negative
    // capacity is taken as no room.
    if (through_type != -1 && ids && id_count)
        w->path_finder().get_collected_objects(ids, id_count, capacity < 0 ? 0 : capacity);
    return r;
}

int VOK_Moving_Object::canPathWithAdditionalPassability(int tile_x, int tile_y, float range, int32_t target_id,
                                                        float* out_length, const int32_t extra[5],
                                                        VOK_Waypoint_List* list) {
    VOK_Game_World* w = get_world();
    VOK_Map* m = get_map();
    if (!w || !m || !list || tile_x < 0 || tile_y < 0 || tile_x >= m->width || tile_y >= m->height) return 0;
    // These five slots belong to the world's shared path finder. They are filled for this one
    // search and set back to -1 afterwards, or later searches by other objects would pass through
    // the same things. A null extra fills them with -1.
    int32_t* passable = w->path_finder().extra_passable;
    for (int i = 0; i < 5; ++i)
        passable[i] = extra ? extra[i] : -1;
    const int r = grid_search(tile_x, tile_y, range, target_id, out_length, -1, -1, list);
    for (int i = 0; i < 5; ++i)
        passable[i] = -1;
    return r;
}

// Null means the tile lies off the map or in an unconnected zone. A list that is returned can
// still be empty or stop short, because the result of the search is not passed on; check its
// points.
std::unique_ptr<VOK_Waypoint_List> VOK_Moving_Object::path_to_point(int tile_x, int tile_y, float range,
                                                                    int32_t target_id) {
    VOK_Map* m = get_map();
    if (!m || tile_x < 0 || tile_y < 0 || tile_x >= m->width || tile_y >= m->height) return nullptr;
    if (!zones_joined(tile_x, tile_y)) return nullptr;
    auto route = std::make_unique<VOK_Waypoint_List>();
    grid_search(tile_x, tile_y, range, target_id, nullptr, -1, -1, route.get());
    return route;
}

// Walks the straight line in samples and tests each tile it enters with can_stand_at. The tile of
// the start point is not tested, since the object is taken to be there already. Two equal points
// give 0.
int VOK_Moving_Object::canLinePath(float x0, float y0, float x1, float y1, float range) {
    const float dx = x1 - x0, dy = y1 - y0;
    if (dx == 0.0f && dy == 0.0f) return 0;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return 0;
    const float big = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    // At least one step, and no more than a walk across the largest map needs.
    int32_t n = 2 * vok_trunc(big);
    // About two samples per tile: a longer side of 5.5 gives 10 samples 0.55 apart, and one below
    // 1 gives a single sample at the end point.
    if (n < 1) n = 1;
    if (n > 1024) n = 1024;
    int32_t last_tx = vok_trunc(x0), last_ty = vok_trunc(y0);
    for (int32_t i = 1; i <= n; ++i) {
        const float px = x0 + dx * static_cast<float>(i) / static_cast<float>(n);
        const float py = y0 + dy * static_cast<float>(i) / static_cast<float>(n);
        const int32_t tx = vok_trunc(px), ty = vok_trunc(py);
        if (tx != last_tx || ty != last_ty) {
            if (!can_stand_at(px, py)) return 0;
            last_tx = tx, last_ty = ty;
        }
        const float rx = x1 - px, ry = y1 - py;
        // Near enough to the end counts as success, but only after the tile of this sample has
        // been tested.
        if (std::sqrt(rx * rx + ry * ry) <= range) return 1;
    }
    return 1;
}

// Finds the first tile from the start of the line that has one of the two terrains, can be stood
// on and, if asked, lies alongside the given object. Unlike canLinePath it tests the start tile,
// and its last sample lies one step before the end point.
int VOK_Moving_Object::firstTileAlongLine(float x0, float y0, float x1, float y1, int* out_x, int* out_y,
                                          int terrain_a, int terrain_b, int demand_passable,
                                          VOK_Static_Object* alongside) {
    VOK_Map* m = get_map();
    const float dx = x1 - x0, dy = y1 - y0;
    if (!m || (dx == 0.0f && dy == 0.0f) || !std::isfinite(dx) || !std::isfinite(dy)) return 0;
    const float big = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    int32_t n = 2 * vok_trunc(big);
    if (n < 1) n = 1;
    if (n > 1024) n = 1024;
    int32_t last_tx = -1, last_ty = -1;
    for (int32_t i = 0; i < n; ++i) {
        const float px = x0 + dx * static_cast<float>(i) / static_cast<float>(n);
        const float py = y0 + dy * static_cast<float>(i) / static_cast<float>(n);
        const int32_t tx = vok_trunc(px), ty = vok_trunc(py);
        if (tx == last_tx && ty == last_ty) continue;
        last_tx = tx, last_ty = ty;
        // The sign is tested on the coordinates themselves before a tile is looked up. Points off
        // the map are passed over without ending the walk.
        const VOK_Tile* t = px >= 0.0f && py >= 0.0f ? m->tile_at(tx, ty) : nullptr;
        if (!t) continue;
        // The terrain comparison comes first, so that the grid query in can_stand_at runs only for
        // tiles that match.
        if ((t->terrain == terrain_a || t->terrain == terrain_b) && demand_passable == 1 &&
            can_stand_at(px, py) && (!alongside || alongside->lies_alongside(tx, ty))) {
            if (out_x) *out_x = tx;
            if (out_y) *out_y = ty;
            return 1;
        }
    }
    return 0;
}

// ---- the movement update ----

bool VOK_Moving_Object::advance_head(VOK_Move_Node* head, VOK_Waypoint_List* path, float target_distance) {
    VOK_Map* m = get_map();
    const int32_t count = path->point_count();
    // The step that reached the waypoint need not have ended exactly on it, so the object is put
    // onto the point before the index moves on. The path's points have the ground in x and y, in
    // the order set_position is given them.
    if (head->has_flag(VOK_Move_Node::bit_place) && head->waypoint_index >= 0 && head->waypoint_index < count) {
        const XYZPoint p = path->get_point(head->waypoint_index);
        set_position(p.x, p.y, p.z);
    }
    // Both flags are used up here; a flag left standing would advance the path a second time in
    // the next pass.
    head->set_flag(VOK_Move_Node::bit_place, 0);
    head->set_flag(VOK_Move_Node::bit_reached, 0);
    ++head->waypoint_index;
    if (m && master && head->waypoint_index >= 0 && head->waypoint_index < count) {
        // Points the outline cannot reach at the map's edge are skipped (y against the height).
        const XYZPoint p = path->get_point(head->waypoint_index);
        const float sx = master->size_x, sy = master->size_y;
        if (p.x < sx || p.x > m->width_f - sx || p.y < sy || p.y > static_cast<float>(m->height) - sy)
            ++head->waypoint_index;
    }
    // A looping path leaves the choice of the next point to the path itself, counted from the
    // point just reached, and skips the range test below. An index of -1 means the path has no
    // further point and ends this node.
    if (path->flags & VOK_Waypoint_List::flag_continues) {
        const int32_t next = path->next_index(head->waypoint_index - 1);
        head->waypoint_index = next;
        head->state = next == -1 ? VOK_Move_Node::state_ended : VOK_Move_Node::state_search;
        return true;
    }
    const int32_t reached = head->waypoint_index - 1;
    const XYZPoint rp = path->get_point(reached);
    const float d = distance_to_point(rp.x, rp.y);
    float e;
    if (head->target_id >= 0 && target_distance < largest) {
        // A touched target counts as reached even when the measured distance is above the range.
        // The flag is good for one use.
        if (head->has_flag(VOK_Move_Node::bit_target_reached)) {
            head->set_flag(VOK_Move_Node::bit_target_reached, 0);
            e = 0.0f;
        } else {
            // How far the target is beyond the range, with 0.1 to spare: at range 1 a distance of
            // 1.05 gives -0.05 and counts as arrived, 1.3 gives 0.2 and does not.
            e = target_distance - head->range - 0.1f;
        }
    } else {
        e = d - head->range - 0.1f;
    }
    const bool has_target = head->target_id >= 0 && target_distance < largest;
    if (head->waypoint_index >= count) {
        // The path is used up but the goal may still be too far. Without a target, modes 1 and 2
        // let up to one tile pass: range 0 and distance 0.5 give 0.4, and the node ends. With a
        // target or in mode 0 a tiny excess is enough to go on.
        if (e >= 1e-7f && (has_target || e >= 1.0f || head->mode == 0)) {
            if (d >= 1e-7f) {
                // The object is not on the last point yet, so the index steps back to it and a new
                // search is made for it.
                --head->waypoint_index;
                head->state = VOK_Move_Node::state_search;
                return true;
            }
            // The object stands on the last point while the goal is still out of range, so
            // searching for that point again would change nothing. The move is given up.
            if (head->mode == 2) {
                head->state = VOK_Move_Node::state_done;
                stop_moving();
                return false;
            }
        }
        // Points remain. In modes 1 and 2 each of them is a goal for a search of its own; a mode 0
        // path keeps its state and is followed straight to the next point.
        head->state = VOK_Move_Node::state_ended;
    } else if (head->mode == 1 || head->mode == 2) {
        head->state = VOK_Move_Node::state_search;
    }
    return true;
}

// Called when the head node has ended. Returns true when the whole move is over and false when the
// next node has become the head. Without a target the distance is the largest float, so a
// following node gets its turn.
bool VOK_Moving_Object::segment_end(float target_distance) {
    VOK_Move_Node* head = move_chain.get();
    VOK_Move_Node* next = head->next;
    if (next && target_distance > head->range) {
        // Read before drop_head, which removes the node that holds it.
        const int32_t kind = head->link_kind;
        VOK_Move_Node::drop_head(move_chain);
        next = move_chain.get();
        // The dropped route led all the way to the waypoint of the next node, so that waypoint is
        // marked as reached and advance_head moves past it.
        if (kind == VOK_Move_Node::link_flag) {
            next->set_flag(VOK_Move_Node::bit_reached, 1);
            return false;
        }
        next->state = VOK_Move_Node::state_search;
        // The dropped route ended short of its waypoint. A looping path then goes for the point
        // after it, so that one unreachable point does not hold up the round; other paths search
        // for the same point again.
        if (kind == VOK_Move_Node::link_next_point) {
            VOK_Waypoint_List* p = path_of(next, get_world());
            if (p && (p->flags & VOK_Waypoint_List::flag_continues)) {
                next->waypoint_index = p->next_index(next->waypoint_index);
                if (next->waypoint_index == -1) {
                    end_move(next);
                    return true;
                }
            }
        }
        return false;
    }
    end_move(head);
    return true;
}

// Turns toward the direction as far as this tick allows and then sets the speed toward the point.
// The turn is left out when the step already reaches the waypoint.
void VOK_Moving_Object::steer(const VOK_Vector3& direction, const VOK_Vector3& p, bool advancing) {
    VOK_Game_World* w = get_world();
    const float dt = w ? w->get_tick_seconds() : 0.0f;
    VOK_Vector3 h(heading.x, 0.0f, heading.z);
    const float l = std::sqrt(h.x * h.x + h.z * h.z);
    // A heading without length stays zero, since dividing it would give NaN.
    if (l > 0.0f) h.divide(h, l);
    int clamped = 0;
    const float a = turn_limit(h, direction, dt, &clamped);
    if (!advancing) turn_by(a);
    set_speed_toward(p, clamped);
}

// Plans a way to the head's current waypoint and puts it in front of the chain as a new node.
// Returns 1 when the update has to end with *result, and 0 when the caller should look at the
// chain again. The searches are tried in turn, each filling the same list, until one gives a
// usable route.
int VOK_Moving_Object::route_search(VOK_Move_Node* head, VOK_Waypoint_List* path, float goal_distance,
                                    float target_distance, VOK_Static_Object* target, int* searches,
                                    VOK_Move_Update* result) {
    VOK_Game_World* w = get_world();
    VOK_Map* m = get_map();
    const int32_t index = head->waypoint_index;
    const VOK_Vector3 p = vec(path->get_point(index));
    const bool outline = has_outline();
    // The search budget of the owner and of this update.
    if (outline) {
        // Out of budget is not a failure: the node stays in its search state, the object stands
        // still and the next update tries again. The count of waits goes to the owner with the
        // question and stops at 255. One update makes at most three such searches.
        if (!owner || !owner->may_search_path(path_wait_count) || *searches >= 3) {
            stop_moving();
            if (path_wait_count < 255) ++path_wait_count;
            *result = move_going;
            return 1;
        }
        owner->count_path_search();
        path_wait_count = 0;
        ++*searches;
    }
    // Retries.
    if (!(path->flags & VOK_Waypoint_List::flag_continues) && head->get_retry_count(1) <= 0) {
        end_move(head);
        *result = move_failed;
        return 1;
    }
    // The new node and its list.
    player_ordered = 0;
    auto* node = new (std::nothrow) VOK_Move_Node(w->path_ring());
    VOK_Waypoint_List* list = w->create_path();
    if (!node || !list) {
        // Either of the two may have been made, so both are given back before the move fails.
        delete node;
        if (list) w->delete_path(list);
        end_move(head);
        *result = move_failed;
        return 1;
    }
    list->creation_time = w->world_time;
    const XYZPoint from{position.x, position.y, position.z};
    const XYZPoint to{p.x, p.y, p.z};
    int found = 0;
    bool long_route = false;
    // Decides whether a later search is still needed: a single point or a way shorter than 0.01
    // does not count as a route.
    auto usable = [&] { return list->point_count() > 1 && list->length() >= 0.01f; };
    // Without an outline nothing can be in the way, so a straight line will do and the search
    // budget was not touched.
    if (!outline) {
        list->add_point(from);
        list->add_point(to);
        list->compute_length();
        found = 1;
    } else if (m && master) {
        // The distance to the waypoint being searched for, not to the end of the whole move.
        const float e_dist = ground_distance(position, p);
        float best = largest;
        VOK_Passability_Map* pm = w->get_passability_maps() ? w->get_passability_maps()->find_map(master) : nullptr;
        const float reach = (target ? target->get_size_x() : 0.0f) + master->size_x;
        // A long route by the tile search.
        if (head->mode == 2 && e_dist > 5.0f) {
            if (pm) {
                const int32_t r = pm->find_path(list, from.x, from.y, to.x, to.y, reach, head->range, 0, 0, nullptr);
                ++w->query_scratch().searches_by_finder[0];
                if (r != 0 && r != 3 && r != 4) {
                    found = 1;
                    long_route = true;
                    // Smoothed before the check on its end. A route that ends farther from the
                    // waypoint than the object stands now would lead away from it and is dropped.
                    smooth_path(this, list);
                    list->compute_length();
                    const XYZPoint end = list->get_point(list->point_count() - 1);
                    if (list->point_count() == 0 || ground_distance(vec(end), p) > e_dist) {
                        list->clear();
                        found = 0;
                        long_route = false;
                    }
                } else {
                    list->clear();
                }
            } else {
                // Without a passability map the straight line stands in as a long route. Its node
                // gets mode 1, so its end point is searched for properly later.
                list->add_point(from);
                list->add_point(to);
                list->compute_length();
                found = 1;
                long_route = true;
            }
        }
        // A short route around the outlines.
        if ((!found || list->point_count() <= 2) && e_dist <= 10.0f) {
            // This also replaces a two-point result of the tile search at distances above 5 and up
            // to 10, because a bare straight line says nothing about the outlines in between.
            list->clear();
            found = 0;
            long_route = false;
            VOK_Query_Scratch& q = w->query_scratch();
            q.ignore.clear();
            q.ignore.add(this);
            if (target) q.ignore.add(target);
            const std::vector<float>* factors = w->terrain_table(master->terrain_restriction);
            const float* table = factors ? factors->data() : nullptr;
            const int32_t table_count = factors ? static_cast<int32_t>(factors->size()) : 0;
            if (VOK_Obstruction_Grid* g = movement_grid()) {
                // The blockers are the movers the following step met earlier in this same update,
                // so the new route can take them into account.
                const int32_t r = g->find_path(from, to, master->size_x, head->range, head->target_id,
                                               q.ignore.ids, q.ignore.count, q.blockers, q.blocker_count,
                                               list, table, table_count, 0, owner ? owner->number : 0);
                ++w->query_scratch().searches_by_finder[1];
                list->compute_length();
                if (r != route_none && r != route_bad_input && list->length() > 1e-7f) {
                    // A partial route keeps its points but is not counted as found. best remembers
                    // how near it came, and the fallback further down has to beat that.
                    found = r == route_partial ? 0 : 1;
                    best = ground_distance(vec(list->get_point(list->point_count() - 1)), p);
                } else {
                    list->clear();
                }
            }
        }
        // The straight segment near the goal.
        if (!found && list->point_count() == 0 && (e_dist < 1.0f || target_distance < 1.0f) &&
            p.x >= master->size_x && p.x <= m->width_f - master->size_x && p.z >= master->size_y &&
            p.z <= static_cast<float>(m->height) - master->size_y) {
            VOK_Ignore_List& ignore = w->query_scratch().ignore;
            ignore.clear();
            ignore.add(this);
            if (target) ignore.add(target);
            const VOK_Obstruction_Hits met =
                query_obstructions(movement_grid(), this, position, p, ignore.ids, ignore.count, 1, 1.0f);
            if (met.count == 0) {
                list->add_point(from);
                list->add_point(to);
                list->compute_length();
                found = 1;
            }
        }
        // The grid search.
        const bool wants_grid =
            target ? (target_distance >= 1.0f || target->get_master_id() == master_dock) : e_dist >= 1.0f;
        // With a target its own distance decides, and a dock is searched for even from less than
        // one tile away. Without a target the waypoint has to be at least one tile off.
        if (!usable() && wants_grid) {
            list->clear();
            float length = 0.0f;
            const int r = w->path_finder().find_path(
                vok_trunc(from.x), vok_trunc(from.y), vok_trunc(to.x), vok_trunc(to.y), this, head->range,
                head->target_id, &length, owner ? owner->number : 0, master->obstruction_layer, list, 0);
            ++w->query_scratch().searches_by_finder[2];
            found = r == 1 ? 1 : 0;
            list->compute_length();
            if (list->length() < 1e-7f) {
                list->clear();
            } else {
                const float end_d = ground_distance(vec(list->get_point(list->point_count() - 1)), p);
                // A route that ends farther from the waypoint than the object stands is worse than
                // none.
                if (end_d > ground_distance(position, p)) list->clear();
                else best = end_d;
            }
        }
        // The tile search as a fallback near the goal.
        if (!usable() && head->mode == 2 && e_dist < 5.0f && pm) {
            // Searched into a list of its own, so that a short partial route already found
            // survives unless this one ends nearer to the waypoint than both the object and that
            // route.
            VOK_Waypoint_List other;
            const int32_t r = pm->find_path(&other, from.x, from.y, to.x, to.y, reach, head->range, 0, 0, nullptr);
            ++w->query_scratch().searches_by_finder[0];
            if (r != 0 && r != 3 && r != 4 && other.point_count() > 0) {
                const float end_d = ground_distance(vec(other.get_point(other.point_count() - 1)), p);
                if (end_d <= e_dist && end_d < best) {
                    list->clear();
                    list->creation_time = w->world_time;
                    for (int32_t i = 0; i < other.point_count(); ++i)
                        list->add_point(other.get_point(i));
                    found = 1;
                    long_route = true;
                    smooth_path(this, list);
                    list->compute_length();
                    // Kept only as a real detour: for a waypoint 4 away a route of length 4.2 is
                    // dropped and one of length 7 stays.
                    if (list->length() < 5.0f) list->clear();
                }
            }
        }
    }
    list->creation_time = w->world_time;
    // No usable route.
    if (list->point_count() <= 1 || list->length() < 1e-7f) {
        delete node;
        w->delete_path(list);
        if (target) head->set_flag(VOK_Move_Node::bit_target_reached, 0);
        // Still out of range. The ways out are tried in order: skip to the next waypoint, wait
        // 0.25 seconds while retries are left, wait 0.5 seconds on a looping path, or fail. Only a
        // node that passes all of these ends short and hands over to segment_end.
        if (found != 1 || goal_distance > head->range) {
            if (index != path->point_count() - 1) {
                head->set_flag(VOK_Move_Node::bit_reached, 1);
                return 0;
            }
            if (head->retry_count > 0) {
                head->wait_time = 0.25f;
                stop_moving();
                *result = move_going;
                return 1;
            }
            if (path->flags & VOK_Waypoint_List::flag_continues) {
                head->wait_time = 0.5f;
                *result = move_going;
                return 1;
            }
            if (head->mode >= 2 || !head->has_more_waypoints()) {
                end_move(head);
                *result = move_failed;
                return 1;
            }
            head->state = VOK_Move_Node::state_ended_short;
            return 0;
        }
        // Here the goal is already in range, so needing no route is a success. A looping path
        // moves on to its next point and any other move has arrived.
        if (path->flags & VOK_Waypoint_List::flag_continues) {
            head->set_flag(VOK_Move_Node::bit_reached, 1);
            return 0;
        }
        end_move(head);
        *result = move_arrived;
        return 1;
    }
    // The route becomes the new head.
    head->state = VOK_Move_Node::state_following;
    head->retry_count = 10;
    // The points of a long route are far apart, so mode 1 has each leg searched in its turn. A
    // short route has already been led around the outlines and is followed as it is in mode 0.
    if (long_route && head->mode == 2) {
        node->set_path_to_target(list, head->range, head->target_id);
        node->mode = 1;
    } else {
        node->set_path(list);
        node->mode = 0;
    }
    node->range = head->range;
    node->target_id = head->target_id;
    // The old chain has to be released into the new node before reset, which would otherwise
    // delete it. The kind of link records whether the route reached the waypoint or ended short,
    // and segment_end acts on that.
    node->set_next(move_chain.release(), found == 1 ? VOK_Move_Node::link_flag : VOK_Move_Node::link_next_point);
    move_chain.reset(node);
    return 0;
}

// One tick of movement. Each pass looks at the head of the chain and either changes it and goes
// round again, or steers once and returns. Advancing, searching and dropping nodes can therefore
// all happen in the same tick before the object is steered.
VOK_Move_Update VOK_Moving_Object::intelligentMovementUpdate() {
    VOK_Game_World* w = get_world();
    // Blockers count for one update only; old ones would bend routes around movers that have long
    // gone.
    if (w) w->query_scratch().blocker_count = 0;
    if (!(max_speed() > 0.0f)) return move_failed;
    if (!w) return move_failed;
    const float dt = w->get_tick_seconds();
    // With 0.25 seconds to wait and ticks of 0.1 the object stands still for two ticks, at 0.15
    // and 0.05 left, and moves on in the third.
    if (move_chain && move_chain->wait_time > 0.0f) {
        move_chain->wait_time -= dt;
        if (move_chain->wait_time > 0.0f) {
            stop_moving();
            return move_going;
        }
        move_chain->wait_time = 0.0f;
    }
    VOK_Obstruction_Grid* grid = movement_grid();
    // Counted over all passes, so that the limit in route_search holds for the whole update.
    int searches = 0;
    for (int pass = 0; pass < max_passes; ++pass) {
        VOK_Move_Node* head = move_chain.get();
        if (!head) return move_failed;
        VOK_Waypoint_List* path = path_of(head, w);
        if (!path) {
            stop_moving();
            return move_failed;
        }
        // A target that can no longer be found leaves a null pointer and the largest distance, and
        // the move goes on as one to a point.
        VOK_Static_Object* target = head->target_id >= 0 ? w->get_object(head->target_id) : nullptr;
        const float target_distance = target_distance_of(target);
        // Without a target a search measures to the last point of the chain's last path. Only a search
        // reads it, so a following step skips it; a reached waypoint takes it before moving onto the point.
        float goal_distance = target_distance;
        bool goal_known = target != nullptr;
        const auto measure_goal = [&] {
            const VOK_Move_Node* last = head->get_last_node();
            VOK_Waypoint_List* lp = path_of(last ? last : head, w);
            goal_distance = lp && lp->point_count() > 0
                                ? distance_to_point(lp->get_point(lp->point_count() - 1).x,
                                                    lp->get_point(lp->point_count() - 1).y)
                                : largest;
            goal_known = true;
        };
        // Has to come before the state is read, because advancing sets the state this pass goes
        // by.
        if (head->has_flag(VOK_Move_Node::bit_reached)) {
            if (!goal_known) measure_goal();
            if (!advance_head(head, path, target_distance)) return move_failed;
        }
        const int32_t state = head->state;
        if (state == VOK_Move_Node::state_ended || state == VOK_Move_Node::state_ended_short) {
            if (segment_end(target_distance)) return move_arrived;
            continue;
        }
        if (state == VOK_Move_Node::state_done) {
            end_move(head);
            return move_failed;
        }
        // The waypoint in force must be a point of the path.
        const int32_t index = head->waypoint_index;
        if (index < 0 || index >= path->point_count()) {
            const bool own_spot = path->point_count() >= 1 &&
                                  ground_distance(position, vec(path->get_point(path->point_count() - 1))) <= 1e-7f;
            // Read before end_move, which clears the chain.
            const bool last_order = !head->next;
            end_move(head);
            // An order to the spot the object stands on is done at once.
            return own_spot && last_order ? move_arrived : move_failed;
        }
        if (state == VOK_Move_Node::state_search) {
            if (!goal_known) measure_goal();
            VOK_Move_Update result = move_going;
            if (route_search(head, path, goal_distance, target_distance, target, &searches, &result)) return result;
            continue;
        }
        // following
        const VOK_Vector3 p = vec(path->get_point(index));
        // When the object already stands on the point these defaults hold: check stays 2 and the
        // waypoint is taken without a step.
        VOK_Vector3 direction = heading, next = position;
        int check = 2;
        if (ground_distance(position, p) >= 1e-7f) {
            direction = desired_direction(position, p);
            next = next_position(direction, dt);
            check = step_check(p, position, next);
        }
        // The waypoint is done with, so the next pass puts the object on it and goes on to the
        // following one within the same tick.
        if (check == 2) {
            head->set_flag(VOK_Move_Node::bit_place, 1);
            head->set_flag(VOK_Move_Node::bit_reached, 1);
            continue;
        }
        // The step ends at the waypoint: the object still steers in this tick, and the flags let
        // the next update place it and advance.
        if (check == 1 || teleport_count > 2) {
            head->set_flag(VOK_Move_Node::bit_place, 1);
            head->set_flag(VOK_Move_Node::bit_reached, 1);
        }
        if (has_outline() && grid) {
            // Without a list only the object itself is ignored, so the target can be met as well.
            // No terrain is marked for a single step.
            const VOK_Obstruction_Hits met =
                query_obstructions(grid, this, position, next, nullptr, 0, 0, 1.0f);
            VOK_Query_Scratch& q = w->query_scratch();
            VOK_Static_Object* hits[hit_capacity];
            int32_t n = 0;
            int32_t new_blockers = 0;
            bool touched = false;
            VOK_Formation* f = formation_id != -1 ? w->get_formation(formation_id) : nullptr;
            const bool classes_only = f && f->get_member_order_kind(id) == 0;
            for (int32_t i = 0; i < met.count; ++i) {
                VOK_Static_Object* o = met[i] ? met[i]->owner : nullptr;
                if (!o) continue;
                // A hit on an annex counts as a hit on its parent, so that the comparisons with
                // the target and the path's objects use the parent's id.
                if (o->type_code == 80 && o->annex_parent) o = o->annex_parent;
                if (path->has_object(o->id)) continue;
                if (o->id == head->target_id) touched = true;
                if (classes_only) {
                    const int c = o->get_object_class();
                    if (c != 6 && c != 8 && c != 9 && c != 10 && c != 18) continue;
                }
                hits[n++] = o;
                // The type code is tested first because the cast relies on it. Only movers that
                // moved after the path was made are new to it; the others were there when it was
                // planned.
                if (o->type_code >= 30 &&
                    static_cast<VOK_Moving_Object*>(o)->get_last_moved_time() > path->creation_time) {
                    ++new_blockers;
                    if (q.blocker_count < blocker_capacity) q.blockers[q.blocker_count++] = o->id;
                }
            }
            if (touched) head->set_flag(VOK_Move_Node::bit_target_reached, 1);
            // Touching nothing but the target means the way ends here, so the waypoint counts as
            // reached.
            if (n == 1 && hits[0]->id == head->target_id) {
                head->set_flag(VOK_Move_Node::bit_reached, 1);
                continue;
            }
            if (new_blockers > 0) {
                // Give way by id: the larger id waits, the smaller one plans anew.
                for (int32_t i = 0; i < n; ++i)
                    if (hits[i]->id != head->target_id && hits[i]->id > id && hits[i]->type_code >= 30)
                        static_cast<VOK_Moving_Object*>(hits[i])->set_move_delay(0.5f);
                // The blocked route is dropped and the order behind it is planned again, now with
                // the blockers known. Without a node behind it there is nothing to plan from and
                // the move fails.
                if (head->next) {
                    VOK_Move_Node::drop_head(move_chain);
                    move_chain->state = VOK_Move_Node::state_search;
                    continue;
                }
                end_move(head);
                return move_failed;
            }
        }
        // Read after the flags have been set above: a step that reaches its waypoint does not turn
        // the object any more.
        const bool advancing = head->has_flag(VOK_Move_Node::bit_reached);
        if (!target) {
            const VOK_Waypoint_List* lp = path;
            const XYZPoint last = lp->get_point(lp->point_count() - 1);
            // Without a target the move may end early, as soon as the last point is within range:
            // at range 2 a distance of 1.9 is enough. Looping paths and ranges up to 0.1 go on to
            // the point itself.
            if ((path->flags & VOK_Waypoint_List::flag_continues) || head->range <= 0.1f || !head->path ||
                distance_to_point(last.x, last.y) - head->range >= 1e-7f) {
                steer(direction, p, advancing);
                return move_going;
            }
            end_move(head);
            return move_arrived;
        }
        // The target is in range. The next pass lets advance_head decide with its own distance
        // test whether the move is over.
        if (target_distance - head->range < 1e-7f) {
            head->set_flag(VOK_Move_Node::bit_reached, 1);
            continue;
        }
        steer(direction, p, advancing);
        return move_going;
    }
    // Passes used up without moving on: hold still this tick.
    stop_moving();
    return move_going;
}
