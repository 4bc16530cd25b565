// How a formation finds its way: the body's path step (searches with the tile search, the outline
// search and the grid search on behalf of its lead unit, then steering towards the waypoint in force)
// and a member's detour round whatever blocks the line to its place.
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/formation_geometry.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/matrix3.h"
#include "Engine/map/map.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/shape_pool.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using formation_geometry::planar;

// Stands for the distance to a target that does not exist, so that nearness tests fail.
constexpr float largest = 3.4028235e38f;
// Lengths below this count as zero, which keeps divisions by a length away from tiny values.
constexpr float route_zero_length = 1e-7f;

// The two types order their axes differently: a point keeps height in z, a vector in y. The point
// x 1, y 2, z 3 becomes the vector (1, 3, 2), and point() swaps back.
VOK_Vector3 vec(const XYZPoint& p) {
    return VOK_Vector3(p.x, p.z, p.y);
}

XYZPoint point(const VOK_Vector3& v) {
    XYZPoint p;
    p.x = v.x, p.z = v.y, p.y = v.z;
    return p;
}

// A node may hold its path directly or just by id; null means neither leads to a list.
VOK_Waypoint_List* path_of(const VOK_Move_Node* n, VOK_Game_World* w) {
    if (!n) return nullptr;
    if (n->path) return n->path;
    return w && n->path_id != -1 ? w->find_path(n->path_id) : nullptr;
}

// Units lacking a size on some axis get no outline or grid search; path_step draws them a straight
// line instead.
bool has_size(const VOK_Static_Object* o) {
    return o && o->master && o->master->size_x > 0.0f && o->master->size_y > 0.0f && o->master->size_z > 0.0f;
}

// Layer 1 uses the map's second grid and other layers the first. The null result covers a missing
// unit, map or master, so callers that pass this test may read the master.
VOK_Obstruction_Grid* grid_of(const VOK_Static_Object* o) {
    VOK_Map* m = o ? o->get_map() : nullptr;
    if (!m || !o->master) return nullptr;
    if (o->master->obstruction_layer == 1) return m->second_obstruction_grid.get();
    return m->obstruction_grid.get();
}

// Lends a pointer into the world's own table. Without a table it gives null and 0.
void terrain_table(VOK_Game_World* w, const VOK_Static_Object* o, const float** table, int32_t* count) {
    const std::vector<float>* factors = w && o->master ? w->terrain_table(o->master->terrain_restriction) : nullptr;
    *table = factors ? factors->data() : nullptr;
    *count = factors ? static_cast<int32_t>(factors->size()) : 0;
}

// The outlines on the straight line from the unit to the point, the ids ignored (the unit itself when
// none are given); good until the world's next query.
VOK_Obstruction_Hits line_blockers(VOK_Moving_Object* m, const VOK_Vector3& to, const int32_t* ids,
                                   int32_t count) {
    VOK_Obstruction_Grid* g = grid_of(m);
    // No grid gives an empty result, which callers read as a free line.
    if (!g || !g->is_built()) return {};
    return VOK_Moving_Object::query_obstructions(g, m, m->get_position_vector(), to, ids, count, 0, 1.0f);
}

// The outline search for the unit into the list; 3 without a grid.
int32_t outline_search(VOK_Moving_Object* m, const VOK_Vector3& from, const VOK_Vector3& to, float range,
                       int32_t target_id, const int32_t* ids, int32_t count, VOK_Waypoint_List* list) {
    VOK_Obstruction_Grid* g = grid_of(m);
    VOK_Game_World* w = m->get_world();
    if (!g || !g->is_built() || !w) return 3;
    const float* table = nullptr;
    int32_t table_count = 0;
    terrain_table(w, m, &table, &table_count);
    // The callers here treat 1 as a complete route, 2 as one that ends short, and 3 and 4 as no
    // route. The master is known to exist because grid_of found a grid.
    const int32_t r = g->find_path(point(from), point(to), m->master->size_x, range, target_id, ids, count,
                                   nullptr, 0, list, table, table_count, 0, m->owner ? m->owner->number : 0);
    // Callers compare lengths right after the search, so the length must be brought up to date
    // here.
    list->compute_length();
    return r;
}

void straight(VOK_Waypoint_List* q, const VOK_Vector3& from, const VOK_Vector3& to) {
    q->clear();
    q->add_point(point(from));
    q->add_point(point(to));
    q->compute_length();
}

} // namespace

// Moves the body along its chain of nodes for one tick. A pass takes the head node through up to
// four stages: leave a reached waypoint, hand over from an ended node, search a route, steer. A
// stage that changes the head or its flags starts the next pass. Returns 1 when the body was
// steered or its chain came to an end, and 0 when it waits, a search gave nothing or there is no
// path.
int VOK_Formation_Body::path_step(int advance) {
    if (!head) return 0;
    VOK_Game_World* w = world;
    const float t = tick_seconds();
    if (head->wait_time > 0.0f) {
        // The wait counts down by one tick, and the body stands still until it is used up. With
        // 0.1 second ticks a wait of 0.5 lasts about five steps.
        head->wait_time -= t;
        if (head->wait_time > 0.0f) {
            halt();
            return 0;
        }
        head->wait_time = 0.0f;
    }
    // Without a lead the body still moves, but on straight lines and with no test for blockers.
    VOK_Moving_Object* lead =
        w && lead_id != -1 ? dynamic_cast<VOK_Moving_Object*>(w->get_object(lead_id)) : nullptr;
    // The members of the lead's formation (or the lead alone) are ignored by the line tests.
    const VOK_Formation* own =
        lead && lead->formation_id != -1 ? w->get_formation(lead->formation_id) : nullptr;
    const int32_t* ignore = own && !own->members.empty() ? own->members.data() : &lead_id;
    const int32_t ignore_count = own && !own->members.empty() ? own->member_count() : 1;
    const VOK_Vector3 flat(position.x, 0.0f, position.z);
    // Several nodes may end or be replaced in one tick. The bound stops a chain whose nodes keep
    // handing over without a step being made.
    for (int pass = 0; pass < 20; ++pass) {
        VOK_Move_Node* h = head.get();
        if (!h) return 0;
        VOK_Waypoint_List* p = path_of(h, w);
        if (!p) return 0;
        const bool loops = (p->flags & VOK_Waypoint_List::flag_continues) != 0;
        VOK_Static_Object* target = w && h->target_id != -1 ? w->get_object(h->target_id) : nullptr;
        const float target_distance = target ? target->distance_to_point(position.x, position.z) : largest;
        // The waypoint in force was reached.
        if (h->has_flag(VOK_Move_Node::bit_reached)) {
            // Steering sets this flag together with bit_reached when the step meets the waypoint.
            // Snapping onto the point keeps small misses from adding up along the path. A waypoint
            // that was merely skipped carries no such flag and leaves the body where it is.
            if (h->has_flag(VOK_Move_Node::bit_place) && h->waypoint_index >= 0 &&
                h->waypoint_index < p->point_count()) {
                const XYZPoint wp = p->get_point(h->waypoint_index);
                set_position(wp.x, wp.z, wp.y);
                h->set_flag(VOK_Move_Node::bit_place, 0);
            }
            h->set_flag(VOK_Move_Node::bit_reached, 0);
            const int32_t previous = h->waypoint_index;
            ++h->waypoint_index;
            const bool kind_zero = h->mode == 0;
            if (loops) {
                // On a continuing list next_index chooses the following point, and -1 means there
                // is none. The node then has to decide between another round and its end.
                const int32_t ni = p->next_index(previous);
                h->waypoint_index = ni;
                h->state = VOK_Move_Node::state_search;
                if (ni == -1) {
                    // Measured from the lead rather than the body, since the body can stand apart
                    // from the unit it searches for.
                    const VOK_Vector3 at = lead ? VOK_Vector3(lead->x, 0.0f, lead->y) : flat;
                    const VOK_Vector3 last = vec(p->get_point(p->point_count() - 1));
                    const float d = formation_geometry::distance3(at, last);
                    if (h->has_flag(VOK_Move_Node::bit_target_reached)) {
                        h->set_flag(VOK_Move_Node::bit_target_reached, 0);
                        h->state = VOK_Move_Node::state_ended;
                    } else {
                        // What is left beyond the range, with 0.1 of tolerance. Without a target,
                        // 3 from the last point at range 0.5 leaves 2.4.
                        const float g =
                            target ? (lead ? target->distance_to(lead) : target_distance) - h->range - 0.1f
                                   : d - h->range - 0.1f;
                        // A gap that is left starts the list again from its first point. Without a
                        // target, gaps under 1 are ignored unless the node's mode is 0.
                        if (g >= route_zero_length && (target || g >= 1.0f || kind_zero) && d >= route_zero_length) {
                            h->waypoint_index = 0;
                            h->state = VOK_Move_Node::state_search;
                        } else {
                            h->state = VOK_Move_Node::state_ended;
                        }
                    }
                }
            } else {
                // Distance to the waypoint just left. It is 0 after a snap, so a node whose last
                // point was truly reached ends below instead of searching again.
                const float d = planar(position, vec(p->get_point(previous)));
                float g;
                if (h->has_flag(VOK_Move_Node::bit_target_reached)) {
                    g = 0.0f;
                    h->set_flag(VOK_Move_Node::bit_target_reached, 0);
                } else {
                    const VOK_Vector3 last = vec(p->get_point(p->point_count() - 1));
                    g = (target ? target_distance : planar(position, last)) - h->range - 0.1f;
                }
                if (h->waypoint_index >= p->point_count()) {
                    if (g >= route_zero_length && (target || g >= 1.0f || kind_zero) && d >= route_zero_length) {
                        // The index had moved past the end; stepping back aims the new search at
                        // the last waypoint once more.
                        --h->waypoint_index;
                        h->state = VOK_Move_Node::state_search;
                    } else {
                        h->state = VOK_Move_Node::state_ended;
                    }
                } else if (h->mode > 0) {
                    // Nodes with a mode above 0 hold coarse points, so the next leg needs a search
                    // of its own. Mode 0 nodes are walked from point to point without one.
                    h->state = VOK_Move_Node::state_search;
                }
            }
        }
        // The node ended: its follower goes on by the link kind.
        if (h->state == VOK_Move_Node::state_ended || h->state == VOK_Move_Node::state_ended_short) {
            // Nothing follows, so the journey is over.
            if (!h->next) {
                h->clear_chain();
                halt();
                return 1;
            }
            // Both are read before drop_head, because the ended node is gone afterwards.
            const int32_t link = h->link_kind;
            const bool target_reached = h->has_flag(VOK_Move_Node::bit_target_reached);
            VOK_Move_Node::drop_head(head);
            VOK_Move_Node* n = head.get();
            // The link kind says what the finished leg means to the node behind it: its waypoint
            // was reached, it should search on from the next point, or it should search again for
            // the same one.
            if (link == VOK_Move_Node::link_flag || target_reached) {
                n->set_flag(VOK_Move_Node::bit_reached, 1);
            } else if (link == VOK_Move_Node::link_next_point) {
                n->state = VOK_Move_Node::state_search;
                VOK_Waypoint_List* np = path_of(n, w);
                if (np && (np->flags & VOK_Waypoint_List::flag_continues)) {
                    // Just a continuing list steps on here; another keeps its index and searches
                    // for that point anew.
                    n->waypoint_index = np->next_index(n->waypoint_index);
                    if (n->waypoint_index == -1) {
                        n->clear_chain();
                        halt();
                        return 1;
                    }
                }
            } else if (link == VOK_Move_Node::link_current_point) {
                n->state = VOK_Move_Node::state_search;
            }
            continue;
        }
        if (h->waypoint_index < 0 || h->waypoint_index >= p->point_count()) {
            // A chain that points past its path has nothing left to follow.
            h->clear_chain();
            halt();
            return 1;
        }
        // The route to the waypoint is searched.
        if (h->state == VOK_Move_Node::state_search) {
            VOK_Player* owner_player = lead ? lead->owner : nullptr;
            if (owner_player) {
                // The player limits how many searches are run. When refused, the body halts and
                // keeps its state, and the grown attempt count goes into the next request, so the
                // search is asked for again on a later step.
                if (advance == 1 && !owner_player->may_search_path(path_attempts)) {
                    halt();
                    ++path_attempts;
                    return 0;
                }
                owner_player->count_path_search();
            }
            path_attempts = 0;
            const VOK_Waypoint_List* last_path = h->get_last_path();
            const bool chain_loops = last_path && (last_path->flags & VOK_Waypoint_List::flag_continues);
            // No retries left means giving up, except for a chain whose last path continues; that
            // one keeps trying.
            bool give_up = !chain_loops && h->get_retry_count(1) == 0;
            VOK_Move_Node* g = nullptr;
            VOK_Waypoint_List* q = nullptr;
            if (!give_up) {
                g = new (std::nothrow) VOK_Move_Node(w ? w->path_ring() : nullptr);
                if (!g) {
                    h->finish();
                    halt();
                    return 0;
                }
                q = w ? w->create_path() : nullptr;
                if (!q) {
                    // From here the new node and list belong to this function until the node
                    // becomes the head, so an early way out has to free them.
                    delete g;
                    give_up = true;
                }
            }
            if (give_up) {
                h->finish();
                halt();
                return 0;
            }
            const VOK_Vector3 wp = vec(p->get_point(h->waypoint_index));
            int found = 0;
            bool by_passability = false;
            if (has_size(lead)) {
                const VOK_Vector3 from(position.x, position.y, position.z);
                const VOK_Vector3 goal(wp.x, 0.0f, wp.z);
                const float m = planar(flat, goal);
                // A route counts as usable with at least two points and a length of 0.01. One that
                // was found but fails this goes on to the grid search.
                auto usable = [&] { return q->point_count() > 1 && q->length() >= 0.01f; };
                bool done = false, global = false;
                // The tile search for an order node far from its waypoint.
                if (h->mode == 2 && m > 5.0f) {
                    VOK_Passability_Map* pm = w->get_passability_maps()
                                                  ? w->get_passability_maps()->find_map(lead->master)
                                                  : nullptr;
                    if (pm) {
                        // The unit's width plus the target's, if there is a target.
                        const float reach =
                            lead->master->size_x + (target && target->master ? target->master->size_x : 0.0f);
                        const int32_t r = pm->find_path(q, position.x, position.z, wp.x, wp.z, reach,
                                                        h->range, 0, 0, nullptr);
                        if (r != 0 && r != 3 && r != 4) {
                            found = 1, by_passability = true;
                            VOK_Moving_Object::smooth_path(lead, q);
                            // A route that ends farther from the waypoint than the body stands now
                            // would lead it away: with the body 8 off and the end 9 off, the
                            // points are dropped.
                            if (q->point_count() > 0 &&
                                planar(vec(q->get_point(q->point_count() - 1)), wp) > planar(flat, wp))
                                q->clear();
                        }
                    } else {
                        // Without a passability map for this kind of unit the direct line stands
                        // in for the tile route.
                        straight(q, from, wp);
                        found = 1, by_passability = true;
                    }
                    q->compute_length();
                    q->creation_time = w->world_time;
                    // Just a route with a bend settles the matter here. A two-point one falls
                    // through: within 10 tiles the outline search replaces it, farther off it is
                    // accepted below.
                    if (found && q->point_count() > 2) {
                        if (usable())
                            done = true;
                        else
                            global = true;
                    }
                }
                // The outline search near the waypoint.
                if (!done && !global && m <= 10.0f) {
                    // Starts afresh, so that a leftover tile route is not taken for the result of
                    // this search.
                    by_passability = false;
                    found = 0;
                    q->clear();
                    const int32_t r =
                        outline_search(lead, from, wp, h->range, h->target_id, ignore, ignore_count, q);
                    q->creation_time = w->world_time;
                    // A route that ends short is accepted as well; just 3, 4 and an empty length
                    // count as failure.
                    if (r != 3 && r != 4 && q->length() > route_zero_length) {
                        found = 1;
                        if (usable())
                            done = true;
                        else
                            global = true;
                    }
                }
                // The straight line when close.
                if (!done && !global) {
                    if (found) {
                        if (usable()) done = true;
                    } else if (m < 1.0f || target_distance < 1.0f) {
                        // Very near the waypoint or the target a direct line will do, provided
                        // nothing but the lead's own formation stands on it.
                        if (line_blockers(lead, wp, ignore, ignore_count).count == 0) {
                            straight(q, from, wp);
                            found = 1;
                            if (usable()) done = true;
                        }
                    }
                }
                // The grid search.
                if (!done) {
                    q->clear();
                    float length = 0.0f;
                    // The last resort works on whole tiles, so positions are cut to integers. A
                    // route with a result other than 1 is still walked if it has points, but found
                    // stays 0 and changes the link made below.
                    const int r = w->path_finder().find_path(
                        vok_trunc(position.x), vok_trunc(position.z), vok_trunc(wp.x), vok_trunc(wp.z), lead,
                        h->range, h->target_id, &length, lead->owner ? lead->owner->number : 0,
                        lead->master->obstruction_layer, q, 0);
                    found = r == 1 ? 1 : 0;
                    by_passability = false;
                    q->creation_time = w->world_time;
                    q->compute_length();
                    if (q->length() >= route_zero_length &&
                        planar(vec(q->get_point(q->point_count() - 1)), wp) > planar(flat, wp))
                        q->clear();
                }
            } else {
                straight(q, position, wp);
                found = 1;
                if (w) q->creation_time = w->world_time;
            }
            // The result.
            if (q->point_count() <= 1) {
                // No walkable route: the node and the list are freed, and what follows depends on
                // whether the search succeeded.
                delete g;
                w->delete_path(q);
                if (found) {
                    // A search that succeeded without a route means the body is already there. A
                    // continuing path goes on to its next point; another one ends.
                    if (loops) {
                        h->set_flag(VOK_Move_Node::bit_reached, 1);
                        continue;
                    }
                    h->clear_chain();
                    halt();
                    return 1;
                }
                if (h->waypoint_index >= p->point_count() - 1) {
                    // The last waypoint cannot be reached now. With retries left the body halts
                    // and the node stays in its search state, so a later step tries again.
                    if (h->retry_count > 0) {
                        halt();
                        return 0;
                    }
                    if (loops) {
                        // A continuing path pauses for half a second instead of ending.
                        h->wait_time = 0.5f;
                        return 0;
                    }
                    if (h->mode <= 1 && h->has_more_waypoints()) {
                        h->state = VOK_Move_Node::state_ended_short;
                        continue;
                    }
                    h->finish();
                    halt();
                    return 0;
                }
                // A waypoint before the last is skipped when no way leads to it. Without bit_place
                // the body is not snapped onto it.
                h->set_flag(VOK_Move_Node::bit_reached, 1);
                continue;
            }
            h->state = VOK_Move_Node::state_following;
            h->retry_count = 10;
            // The new leg goes in front and takes ownership of the old chain as its follower. The
            // old node has to be released from head first, or replacing the head would delete it.
            std::unique_ptr<VOK_Move_Node> old(head.release());
            // A leg from a successful search counts as reaching the waypoint when it ends. After
            // an unsuccessful one the follower searches again instead.
            const int32_t link = found ? VOK_Move_Node::link_flag : VOK_Move_Node::link_next_point;
            if (h->mode == 2 && by_passability) {
                g->set_path_to_target(q, h->range, h->target_id);
                // Tile routes are coarse, so mode 1 has their later waypoints searched in turn
                // with the finer methods. The loop goes round to take up the new head.
                g->mode = 1;
                g->set_next(old.release(), link);
                head.reset(g);
                continue;
            }
            g->set_path(q);
            g->mode = 0;
            g->state = VOK_Move_Node::state_given;
            g->set_next(old.release(), link);
            head.reset(g);
            // Steering below has to work on the new leg, not on the node it was made for.
            h = g;
            p = q;
        }
        // Steering towards the waypoint in force.
        const VOK_Vector3 wp = vec(p->get_point(h->waypoint_index));
        const VOK_Vector3 goal(wp.x, 0.0f, wp.z);
        const float e = planar(position, goal);
        // Standing on the waypoint gives no direction, and dividing by this distance would fail.
        if (e < route_zero_length) {
            h->set_flag(VOK_Move_Node::bit_place, 1);
            h->set_flag(VOK_Move_Node::bit_reached, 1);
            continue;
        }
        const VOK_Vector3 dir((goal.x - position.x) / e, 0.0f, (goal.z - position.z) / e);
        // The speed is raised by one tick of acceleration before it is applied: with a tick of
        // 0.1, acceleration 2 and speed 3 the step is 0.1 * (0.2 + 3) = 0.32.
        const float step = t * (t * acceleration.z + velocity.z);
        const VOK_Vector3 next(position.x + dir.x * step, 0.0f, position.z + dir.z * step);
        if (step_test(goal, position, next) != 0) {
            h->set_flag(VOK_Move_Node::bit_place, 1);
            h->set_flag(VOK_Move_Node::bit_reached, 1);
            // The flags are dealt with at once if the step would bring the body no nearer or is
            // very short. At 0.2 from the point, a step of 0.5 ends 0.3 beyond it. Otherwise this
            // tick still steers, and the next one finds the flags set.
            if (planar(next, goal) >= e || step < 0.1f) continue;
        }
        // what blocks the lead's line; only blockers that moved since the path was made call for a new one
        const VOK_Obstruction_Hits met =
            lead && has_size(lead)
                ? line_blockers(lead, VOK_Vector3(next.x, lead->z, next.z), ignore, ignore_count)
                : VOK_Obstruction_Hits{};
        if (met.count > 0) {
            const VOK_Waypoint_List* last_path = h->get_last_path();
            int examined = 0, moved = 0;
            bool target_hit = false;
            for (int32_t i = 0; i < met.count; ++i) {
                VOK_Static_Object* o = met[i] ? met[i]->owner : nullptr;
                if (!o) continue;
                // A type 80 part is judged as its parent, so that ids match those held by the path
                // and the node.
                if (o->type_code == 80 && o->annex_parent) o = o->annex_parent;
                // Objects the route already took into account are no news.
                if (p->has_object(o->id) || (last_path && last_path->has_object(o->id))) continue;
                ++examined;
                if (o->id == h->target_id) target_hit = true;
                // The cast relies on type codes from 30 up being moving objects.
                if (o->type_code >= 30 &&
                    static_cast<VOK_Moving_Object*>(o)->get_last_moved_time() > p->creation_time)
                    ++moved;
            }
            // The target alone in the way means the body has come up against it, which counts as
            // arrival.
            if (examined == 1 && target_hit) {
                h->set_flag(VOK_Move_Node::bit_reached, 1);
                h->set_flag(VOK_Move_Node::bit_target_reached, 1);
                continue;
            }
            if (moved > 0) {
                if (h->next) {
                    // The stale leg is dropped and the node behind it searches again from here.
                    // The old head pointer is dead after this, so the pass must restart.
                    VOK_Move_Node::drop_head(head);
                    head->state = VOK_Move_Node::state_search;
                    continue;
                }
                h->clear_chain();
                halt();
                return 1;
            }
        }
        if (target) {
            if (std::fabs(target_distance - h->range) < route_zero_length) {
                h->set_flag(VOK_Move_Node::bit_reached, 1);
                continue;
            }
        } else if (!loops && h->range > 0.1f) {
            // For a bare point the range is measured to the end of the whole chain: with range 2
            // the body stops once it is within 2 of the last point.
            const VOK_Waypoint_List* lp = h->get_last_path();
            if (lp && lp->point_count() > 0 &&
                planar(position, vec(lp->get_point(lp->point_count() - 1))) - h->range < route_zero_length) {
                h->clear_chain();
                halt();
                return 1;
            }
        }
        VOK_Vector3 f(forward.x, 0.0f, forward.z);
        const float fl = std::sqrt(f.x * f.x + f.z * f.z);
        if (fl > route_zero_length) {
            f = VOK_Vector3(f.x / fl, 0.0f, f.z / fl);
            float a = dir.angle_to(f);
            // The turn is limited to what the turn rate allows in a tick: rate 2 and a tick of 0.1
            // give at most 0.2 radians.
            if (a > t * turn_rate) a = t * turn_rate;
            VOK_Vector3 c;
            dir.cross(c, f);
            // The angle itself has no sign; the cross product tells which side the waypoint lies
            // on.
            if (c.y > 0.0f) a = -a;
            rotate_target_frame(a);
        }
        // The speed is set along the body's own forward axis, so it moves while it is still
        // turning.
        velocity.z = speed_limit_value;
        return 1;
    }
    // The passes ran out without a step, so the body is not steered this tick.
    return 0;
}

// Returns 1 when an outline or closed terrain lies between the member and the point. A unit
// without size, a grid that is not built or an empty formation gives 0 before the terrain is
// looked at.
int VOK_Formation::member_line_blocked(VOK_Moving_Object* m, const VOK_Vector3& to) {
    if (!has_size(m)) return 0;
    VOK_Obstruction_Grid* g = grid_of(m);
    if (!g || !g->is_built() || members.empty()) return 0;
    // Only whether something blocks matters here: the grid stops at the first outline it meets.
    const VOK_Vector3& at = m->get_position_vector();
    const float w = static_cast<float>(g->width()), h = static_cast<float>(g->height());
    auto clamp = [](float v, float size) {
        // Written as a negation so that a NaN also becomes 0. On the far side, 100.5 on a grid 100
        // wide becomes 99.9.
        if (!(v >= 0.0f)) return 0.0f;
        return v >= size ? size - 0.1f : v;
    };
    g->set_ignore_list(true, members.data(), member_count());
    g->set_margin(true, m->master->size_x);
    const bool blocked = g->is_blocked(clamp(at.x, w), clamp(at.z, h), clamp(to.x, w), clamp(to.z, h), 0,
                                       VOK_Obstruction_Grid::no_player_filter, nullptr, 0);
    // Margin and ignore list are settings of the shared grid. Left in place they would distort
    // later queries by others.
    g->set_margin(false, 0.0f);
    g->set_ignore_list(false, nullptr, 0);
    if (blocked) return 1;
    // The grid sees outlines only: terrain the member may not enter (water for a soldier) on the line
    // blocks it too, or a slot laid out over the shore would lead the member into the sea.
    return crosses_closed_terrain(m, at, to) ? 1 : 0;
}

int VOK_Formation::crosses_closed_terrain(VOK_Moving_Object* m, const VOK_Vector3& from,
                                          const VOK_Vector3& to) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    // A line that is not finite cannot be sampled, so it counts as closed.
    if (!std::isfinite(dx) || !std::isfinite(dz)) return 1;
    const float big = std::max(std::fabs(dx), std::fabs(dz));
    // About two samples per tile along the longer axis: 3.7 gives 6 samples. A short line still
    // gets one, at its end, and 1024 bounds the cost.
    const int32_t n = std::clamp(2 * vok_trunc(big), 1, 1024);
    int32_t last_x = vok_trunc(from.x), last_z = vok_trunc(from.z);
    for (int32_t i = 1; i <= n; ++i) {
        const float px = from.x + dx * static_cast<float>(i) / static_cast<float>(n);
        const float pz = from.z + dz * static_cast<float>(i) / static_cast<float>(n);
        const int32_t tx = vok_trunc(px), tz = vok_trunc(pz);
        // Samples that stay in the same tile are skipped. The starting tile is not tested, so a
        // member already on closed ground can still leave it.
        if (tx == last_x && tz == last_z) continue;
        last_x = tx, last_z = tz;
        if (!m->can_stand_on_terrain(px, pz)) return 1;
    }
    return 0;
}

// Looks for a way round to the member's place in falling order of preference: the place itself, up
// to four points beyond it, the body's position, then the grid search. The index must be valid in
// both member_orders and requested_speeds.
void VOK_Formation::detour_member(VOK_Moving_Object* m, int index, VOK_Formation_Place& place) {
    VOK_Formation_Member_Order& mo = member_orders[static_cast<size_t>(index)];
    VOK_Waypoint_List* q = world ? world->create_path() : nullptr;
    auto fail = [&] {
        place.state = 0;
        m->stop_moving();
        ++mo.failures;
    };
    if (!q) {
        fail();
        return;
    }
    const VOK_Vector3 at = m->get_position_vector();
    const VOK_Vector3 goal = place.goal;
    const int32_t* ids = members.data();
    const int32_t count = member_count();
    const bool body_still = !is_moving() && !has_pending_path();
    bool complete = false;
    if (m->can_stand_at_with(goal.x, goal.z, ids, count))
        complete = outline_search(m, at, goal, 0.0f, -1, ids, count, q) == 1 && q->point_count() > 0;
    VOK_Vector3 end = goal;
    if (!complete) {
        // Points beyond the goal are sought along the member's own line when the body stands, and
        // along the body's heading when it moves, so that the member comes out ahead of it.
        VOK_Vector3 dir = body_still ? VOK_Vector3(goal.x - at.x, 0.0f, goal.z - at.z)
                                     : VOK_Vector3(forward.x, 0.0f, forward.z);
        const float l = std::sqrt(dir.x * dir.x + dir.z * dir.z);
        dir = l > route_zero_length ? VOK_Vector3(dir.x / l, 0.0f, dir.z / l) : VOK_Vector3();
        int best_k = 0;
        float best_length = -1.0f;
        for (int k = 1; k <= 4 && !complete; ++k) {
            // With the goal at x 10 and a direction along x, the candidates lie at 11, 12, 13 and
            // 14.
            const VOK_Vector3 c(goal.x + dir.x * static_cast<float>(k), goal.y,
                                goal.z + dir.z * static_cast<float>(k));
            if (!m->can_stand_at_with(c.x, c.z, ids, count)) continue;
            const int32_t r = outline_search(m, at, c, 0.0f, -1, ids, count, q);
            if (r == 1 && q->point_count() > 0) {
                complete = true;
                end = c;
            } else if (r == 2 && q->point_count() > 0 && q->length() > best_length) {
                best_length = q->length();
                best_k = k;
            }
        }
        bool partial = false;
        if (!complete && best_k > 0) {
            end = VOK_Vector3(goal.x + dir.x * static_cast<float>(best_k), goal.y,
                              goal.z + dir.z * static_cast<float>(best_k));
            // Later candidates have used the same list since, so the best one is searched again to
            // get its route back.
            partial = outline_search(m, at, end, 0.0f, -1, ids, count, q) == 2 && q->point_count() > 0;
        }
        if (!complete && !partial && m->can_stand_at_with(position.x, position.z, ids, count)) {
            const int32_t r = outline_search(m, at, position, 0.0f, -1, ids, count, q);
            if ((r == 1 || r == 2) && q->point_count() > 0) {
                complete = r == 1, partial = r == 2;
                end = position;
            }
        }
        if (!complete && !partial) {
            q->clear();
            float length = 0.0f;
            world->path_finder().find_path(
                vok_trunc(at.x), vok_trunc(at.z), vok_trunc(goal.x), vok_trunc(goal.z), m, 0.0f, -1, &length,
                m->owner ? m->owner->number : 0, m->master ? m->master->obstruction_layer : 0, q, 0);
            // Fewer than three points from the grid search offer no way round, so the list is
            // given back.
            if (q->point_count() < 3) {
                world->delete_path(q);
                fail();
                return;
            }
            q->compute_length();
            end = vec(q->get_point(q->point_count() - 1));
        }
    }
    // A route may end short of the point asked for, so its real last point is what counts from
    // here on.
    if (q->point_count() > 0) end = vec(q->get_point(q->point_count() - 1));
    // With the body at rest, a detour that ends farther from the goal than the member stands is
    // pointless: one 2 away stays put if the route ends 3 away.
    if (body_still && planar(end, goal) > planar(at, goal)) {
        world->delete_path(q);
        m->stop_moving();
        m->show_standing_sprite();
        mo.failures = 0;
        place.state = 3;
        return;
    }
    if (m->set_move_path(q, -1, 0.0f, 0)) {
        const int32_t failures = mo.failures;
        mo = {};
        mo.active = 1, mo.kind = 0, mo.path_id = q->id(), mo.point = end, mo.wait_time = 3.0f,
        mo.extra = 3.0f;
        mo.failures = failures;
        mo.last_position = at;
        // The member walks its detour at its own pace.
        requested_speeds[static_cast<size_t>(index)] = m->max_speed();
    } else {
        world->delete_path(q);
    }
    fail();
}

// Gives the unit a route to walk before its order. Both the unit and the target are ignored as
// obstacles, and a route that ends short will do. Returns 0 when none was set, and the order then
// goes ahead without a detour.
int VOK_Formation::prepare_detour(VOK_Moving_Object* m, const VOK_Vector3& to, int32_t target_id) {
    VOK_Waypoint_List* q = world && m ? world->create_path() : nullptr;
    if (!q) return 0;
    const int32_t ignore[2] = {m->id, target_id};
    const int32_t r = outline_search(m, m->get_position_vector(), to, 0.0f, -1, ignore, 2, q);
    // The detour leads to the point, not to the target: a leg that ended there short of a target it
    // names would fail the move, and with it the order that walks it.
    if ((r == 1 || r == 2) && m->set_prepared_path(q, -1, 0.0f, 0)) return 1;
    // The list stays with this function unless the unit accepted it, so it is deleted here.
    world->delete_path(q);
    return 0;
}
