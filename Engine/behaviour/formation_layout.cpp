// The formation's layouts (rows, wedge, squares, free offsets), the positioning of places, the
// assignment of members to places and the trail.
#include "Engine/behaviour/formation.h"

#include "Engine/behaviour/formation_geometry.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/matrix3.h"
#include "Engine/map/map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <algorithm>
#include <cmath>

namespace {

using formation_geometry::planar;
using formation_geometry::distance3;
using formation_geometry::position_of;

// Holds for a of zero or more and b of at least 1: 7 units in rows of 3 give (7 + 2) / 3 = 3.
int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// Smallest k with k * k >= n.
int ceil_sqrt(int n) {
    // Zero comes back for n = 0, so line_shape, which divides by this result, must be given at
    // least one unit.
    int k = 0;
    while (k * k < n)
        ++k;
    return k;
}

// A null object, one without a master and one whose master is not a combat master all count as
// range 0.
float range_of(const VOK_Static_Object* o) {
    const auto* m = o && o->master ? o->master->as_combat() : nullptr;
    return m ? m->max_range : 0.0f;
}

// One role group's block while build_rows works out the layout. The group pointer is borrowed from
// the formation and serves the quotas of kinds.
struct Shape {
    int role = 0, count = 0, rows = 0, columns = 0;
    float spacing = 0.0f;
    const VOK_Formation_Role_Group* group = nullptr;
};

// Rows and columns of n units, rows at most half the columns (the column shape swaps them).
void line_shape(int n, int column_shape, int* rows, int* columns) {
    // Starts near a square and drops rows until half the columns cover them. With 16 units, 4 rows
    // of 4 fail since 4 / 2 < 4, and 3 rows give 6 columns, which pass. The last row may then be
    // short, here 4 of 6.
    int r = std::max(1, n / ceil_sqrt(n));
    int c = ceil_div(n, r);
    while (c / 2 < r) {
        --r;
        // A single unit ends here: half of one column is 0, below one row, and without the reset
        // the next ceil_div would divide by zero.
        if (r < 1) {
            r = 1, c = n;
            break;
        }
        c = ceil_div(n, r);
    }
    *rows = column_shape ? c : r;
    *columns = column_shape ? r : c;
}

} // namespace

// ---- choosing and building ----

int32_t VOK_Formation::automatic_type() const {
    // Both -1 and 0 mean that no type was chosen; any other value overrides path, target and
    // members.
    if (chosen_type != -1 && chosen_type != 0) return chosen_type;
    int32_t candidate = type_line;
    if (const VOK_Waypoint_List* p = current_path()) {
        VOK_Vector3 end;
        if (p->point_count() >= 2) {
            const XYZPoint e = p->get_point(p->point_count() - 1);
            end = VOK_Vector3(e.x, 0.0f, e.y);
        }
        const float d = planar(position, end);
        const VOK_Player* pl = world ? world->get_player(owner) : nullptr;
        const float c = pl ? static_cast<float>(pl->formation_line_range) : 0.0f;
        float l = pl ? static_cast<float>(pl->formation_line_distance) : 0.0f;
        // With a target, the line distance grows by the reach to it, so the change from column to
        // line comes that much further from the path's end.
        if (target_id != -1) l += target_range + target_radius;
        // On the last leg a column is kept while the remaining distance exceeds both limits. With
        // c = 10 and l = 8 + 5 for the target, 14 gives a column and 12 a line.
        if (!on_last_leg() || (p->flags & 1u))
            candidate = type_column;
        else
            candidate = d > c && d > l ? type_column : type_line;
    }
    // One resolvable member of another class, or without a master, rules out the horde. If no
    // member resolves, any stays false and the candidate stands, so an empty check does not count
    // as a horde.
    bool any = false, all_horde = true;
    for (int32_t uid : members)
        if (const VOK_Static_Object* o = member_object(uid)) {
            any = true;
            if (!o->master || !is_horde_class(o->master->object_class)) all_horde = false;
        }
    return any && all_horde ? type_horde : candidate;
}

// Returns 0 without members or when a builder fails. Type -1 asks for the automatic choice and
// lets a fitting layout be positioned again with its assignments kept.
int VOK_Formation::choose_layout(int32_t type) {
    if (members.empty()) return 0;
    if (!layout) layout = std::make_unique<VOK_Formation_Layout>();
    const int32_t t = type == -1 ? automatic_type() : type;
    // An explicit type starts a new layout even if it equals the current one. The old one is kept
    // in previous_layout because build_rows looks there to see whether the formation comes out of
    // a column.
    if (t != layout->type || type != -1) {
        previous_layout = std::move(layout);
        layout = std::make_unique<VOK_Formation_Layout>();
    }
    VOK_Formation_Layout& l = *layout;
    // A layout is reused while it has the wanted type and one place per member; a changed member
    // count forces a rebuild.
    const bool fits = l.type == t && static_cast<int32_t>(l.places.size()) == member_count();
    int reassigned = 0;
    switch (t) {
    case type_horde:
    case type_plan:
        // These builders give each place its unit at once, so positioning follows directly and no
        // separate assignment pass is needed.
        if (!fits && !(t == type_horde ? l.build_horde(*this) : l.build_plan(*this))) return 0;
        return l.place_all(*this, &reassigned, 0);
    case type_column:
    case type_line:
    case type_box:
    case type_phalanx:
    case type_staggered:
    case type_flank:
        if (fits) return l.place_all(*this, &reassigned, 0);
        if (t == type_box) return l.build_box(*this);
        if (t == type_phalanx) return l.build_phalanx(*this);
        return l.build_rows(*this, t == type_column, t == type_staggered, t == type_flank);
    default:
        l.type = t;
        return l.place_all(*this, &reassigned, 0);
    }
}

namespace {

// Positions the places, then assigns the members unless the positioning reassigned them already.
int place_and_assign(VOK_Formation_Layout& l, VOK_Formation& f, int from_column) {
    // Positioning must come first, because the assignment measures distances to the goals it sets
    // and skips places that were not positioned.
    int reassigned = 0;
    l.place_all(f, &reassigned, from_column);
    if (!reassigned) {
        // The assigners leave a place alone when they find nobody for it, so old unit ids have to
        // go first or one unit could hold two places.
        l.clear_units();
        if (l.assigned_count > 0 && f.previous_layout && from_column)
            l.assign_from_column(f, f.previous_layout.get());
        else
            l.assign_nearest(f);
    }
    return 1;
}

VOK_Formation_Place new_place(int32_t now, int32_t row, int32_t role, int32_t kind,
                              const VOK_Vector3& offset) {
    VOK_Formation_Place p;
    p.offset = offset;
    p.time = now;
    p.row = row;
    p.role = role;
    p.kind = kind;
    p.in_use = 1;
    return p;
}

// Kinds of a group's places in turn by their quotas; -1 with one kind or once the quotas run out.
struct Kind_Cycle {
    // Borrowed pointer; the group has to outlive the cycle. Null is allowed and makes every place
    // open to any kind.
    const VOK_Formation_Role_Group* g;
    int index = 0;
    int used[VOK_Formation_Role_Group::max_kinds] = {};

    explicit Kind_Cycle(const VOK_Formation_Role_Group* group) : g(group) {}
    // Returns the current kind, then moves to the next one with quota left. A place given -1
    // accepts any kind when members are matched to it.
    int32_t take(bool row_end) {
        if (!g || g->kind_count <= 1 || index < 0) return -1;
        const int32_t kind = g->kind_ids[index];
        ++used[index];
        // With two kinds the last place of a row does not advance, so the next row starts with the
        // kind that ended this one. Kinds A and B with quota 3 each in rows of three give A B A,
        // then A B B, the last B because A has run out.
        if (!(g->kind_count == 2 && row_end)) index = (index + 1) % g->kind_count;
        for (int k = 0; k < g->kind_count; ++k) {
            const int i = (index + k) % g->kind_count;
            if (used[i] < g->kind_counts[i]) {
                index = i;
                return kind;
            }
        }
        // All quotas are used up; the negative index makes each later call return -1.
        index = -1;
        return kind;
    }
};

} // namespace

// Each non-empty role group becomes a block of rows, with role 0 in front and role 3 at the back.
// The blocks are first shaped on their own, then fitted to the widest one, and last turned into
// places.
int VOK_Formation_Layout::build_rows(VOK_Formation& f, int column_shape, int staggered, int flank) {
    if (f.members.empty()) return 0;
    std::vector<Shape> shapes;
    for (int role = 0; role < 4; ++role) {
        const VOK_Formation_Role_Group* g = f.group_of_role(role);
        // An empty group must be skipped, as line_shape cannot work with zero units.
        if (!g || g->unit_ids.empty()) continue;
        Shape s;
        s.role = role, s.count = static_cast<int>(g->unit_ids.size()), s.spacing = g->spacing, s.group = g;
        line_shape(s.count, column_shape, &s.rows, &s.columns);
        shapes.push_back(s);
    }
    if (shapes.empty()) return 0;
    // Width is spacing times columns. The comparison is strict, so on a tie the group nearer the
    // front stays the reference.
    size_t widest = 0;
    for (size_t i = 1; i < shapes.size(); ++i)
        if (shapes[i].spacing * static_cast<float>(shapes[i].columns) >
            shapes[widest].spacing * static_cast<float>(shapes[widest].columns))
            widest = i;
    if (shapes.size() >= 2) {
        const float w = shapes[widest].spacing * static_cast<float>(shapes[widest].columns);
        for (size_t i = 0; i < shapes.size(); ++i) {
            if (i == widest) continue;
            Shape& s = shapes[i];
            const float need = s.spacing * static_cast<float>(s.count);
            // A group that fits the reference width stands in a single row, whatever line_shape
            // chose for it.
            if (need <= w) {
                s.rows = 1, s.columns = s.count;
                continue;
            }
            // With spacing 1, 20 units and a reference width of 8, this gives ceil(2.5) = 3 rows
            // of 7 columns.
            s.rows = std::max(1, static_cast<int>(std::ceil(need / w)));
            s.columns = ceil_div(s.count, s.rows);
            // Drops rows while more than one whole row would stay empty: 10 units in 7 rows of 2
            // leave 4 spare places, so one row goes; 6 rows leave 2, which is allowed.
            while (s.columns < s.rows * s.columns - s.count && s.rows > 1)
                --s.rows;
        }
    }
    int most_columns = 0, total_rows = 0;
    for (const Shape& s : shapes)
        most_columns = std::max(most_columns, s.columns), total_rows += s.rows;
    places.clear();
    type = column_shape ? VOK_Formation::type_column
           : flank      ? VOK_Formation::type_flank
           : staggered  ? VOK_Formation::type_staggered
                        : VOK_Formation::type_line;
    placement = 0;
    columns = most_columns;
    rows = row_count = total_rows;
    // Sized up front because j runs through the rows of all groups and indexes this list directly.
    row_list.assign(static_cast<size_t>(total_rows), VOK_Formation_Row{});
    const int32_t now = f.now();
    int j = 0;
    float depth = 0.0f, previous = 0.0f;
    for (const Shape& s : shapes) {
        // Staggered rows double the step sideways and in depth, leaving gaps that the shifted
        // neighbouring row stands in.
        const float step = staggered ? 2.0f * s.spacing : s.spacing;
        // The depth already contains the previous group's step. If this group needs more room the
        // difference is added, so after spacing 1 a group with spacing 2 starts 2 behind.
        if (depth > 1e-7f && previous > 1e-7f && previous < s.spacing) depth += s.spacing - previous;
        Kind_Cycle kinds(s.group);
        int left = s.count;
        for (int r = 0; r < s.rows; ++r, ++j) {
            int k = s.columns;
            // The last row of a block takes the remainder; the clamp below keeps the other rows
            // from using more units than are left.
            if (r == s.rows - 1 && s.rows > 1) k = left;
            k = std::max(0, std::min(k, left));
            left -= k;
            VOK_Formation_Row& row = row_list[static_cast<size_t>(j)];
            row.index = j;
            row.depth = depth;
            float shift = 0.0f;
            // An even row has no middle place, so half a spacing centres it: four places at
            // spacing 2 lie at -3, -1, 1 and 3, while three lie at -2, 0 and 2.
            if (!staggered && k % 2 == 0) shift = s.spacing / 2.0f;
            // Neighbouring rows shift in opposite directions, one whole spacing apart. The parity
            // comes from j, so the pattern runs on across group borders.
            if (staggered) shift = j % 2 == 0 ? s.spacing / 2.0f : -s.spacing / 2.0f;
            for (int m = 0; m < k; ++m) {
                const float lateral =
                    -step * static_cast<float>(k / 2) + step * static_cast<float>(m) + shift;
                // The offset holds no depth. Depth stays in the row, so that place_all can bend
                // the rows along the trail.
                VOK_Vector3 o(0.0f, 0.0f, -lateral);
                if (flank) {
                    // Opens a gap in the middle that narrows towards the rear: with four rows the
                    // halves move out by 2.5, 2.25, 2.0 and 1.75. A place exactly in the middle
                    // goes to the positive side.
                    const float out = 2.5f - static_cast<float>(j) / static_cast<float>(total_rows);
                    o.z += o.z < 0.0f ? -out : out;
                }
                // The slot number is taken before the push, when the size equals the index of the
                // place about to be added.
                row.slots.push_back(static_cast<int32_t>(places.size()));
                places.push_back(new_place(now, j, s.role, kinds.take(m == k - 1), o));
            }
            depth += step;
            previous = step;
        }
    }
    // Leaving a column calls for filling places from the middle of each row outwards, provided the
    // new layout is not a column itself.
    const bool from_column = type != VOK_Formation::type_column && f.previous_layout &&
                             f.previous_layout->type == VOK_Formation::type_column;
    return place_and_assign(*this, f, from_column ? 1 : 0);
}

int VOK_Formation_Layout::build_box(VOK_Formation& f) {
    const int n = f.member_count();
    if (n == 0) return 0;
    // Finds the smallest wedge of rows 1, 2, 3 and so on that holds everyone. Seven members need k
    // = 4, since three rows hold 6; the rows then get 1, 2, 3 and 1.
    int k = 1;
    while (k * (k + 1) / 2 < n)
        ++k;
    places.clear();
    type = VOK_Formation::type_box;
    placement = 0;
    columns = rows = row_count = k;
    row_list.assign(static_cast<size_t>(k), VOK_Formation_Row{});
    // the roles of the places in turn: each group's share, then one open place before starting again
    std::vector<int32_t> roles;
    int total_units = 0;
    for (const auto& g : f.role_groups)
        total_units += static_cast<int>(g.unit_ids.size());
    // Matters when the groups hold fewer units than there are members. Two units of role 0, one of
    // role 2 and six members give 0, 0, 2, -1, 0, 0, where -1 takes any role.
    while (static_cast<int>(roles.size()) < n) {
        for (int role = 0; role < 4 && static_cast<int>(roles.size()) < n; ++role) {
            const VOK_Formation_Role_Group* g = f.group_of_role(role);
            for (size_t u = 0; g && u < g->unit_ids.size() && static_cast<int>(roles.size()) < n; ++u)
                roles.push_back(role);
        }
        if (static_cast<int>(roles.size()) < n) roles.push_back(-1);
        if (total_units == 0)
            while (static_cast<int>(roles.size()) < n)
                roles.push_back(-1);
    }
    const int32_t now = f.now();
    const float s = f.spacing;
    int left = n;
    for (int r = 0; r < k; ++r) {
        int count = r + 1;
        if (r == k - 1 && k > 1) count = left;
        count = std::max(0, std::min(count, left));
        left -= count;
        VOK_Formation_Row& row = row_list[static_cast<size_t>(r)];
        row.index = r;
        const float shift = count % 2 == 0 ? s / 2.0f : 0.0f;
        for (int m = 0; m < count; ++m) {
            const float lateral = -s * static_cast<float>(count / 2) + s * static_cast<float>(m) + shift;
            row.slots.push_back(static_cast<int32_t>(places.size()));
            // The role is read by the index the new place will get, so roles must hold one entry
            // for each of the n places.
            places.push_back(new_place(now, r, roles[places.size()], -1, VOK_Vector3(0.0f, 0.0f, -lateral)));
        }
    }
    return place_and_assign(*this, f, 0);
}

// Spreads u points over the edge of a square; index 0 is the forward axis, index 1 the lateral
// one. lo and hi are changed when the square has to grow, and the caller builds the next square
// from them. Returns the number of points written.
int VOK_Formation_Layout::square_points(float lo[2], float hi[2], int u, float s, float out[][2]) {
    // The upper bound matches the 40 entries of the caller's buffer.
    if (u <= 0 || u > 40) return 0;
    float t = hi[0] - lo[0];
    float e;
    // The square grows evenly on all sides until its edge offers s per unit: side 1 with 8 units
    // at spacing 1 grows by 0.5 each way to side 2. If the edge is long enough, the units spread
    // out instead, so 10 units on side 3 stand 1.2 apart.
    if (static_cast<float>(u) * s > 4.0f * t) {
        const float grow = (static_cast<float>(u) * s / 4.0f - t) / 2.0f;
        lo[0] -= grow, lo[1] -= grow, hi[0] += grow, hi[1] += grow;
        t = hi[0] - lo[0];
        e = s;
    } else {
        e = 4.0f * t / static_cast<float>(u);
    }
    const float mx = (lo[0] + hi[0]) / 2.0f, ml = (lo[1] + hi[1]) / 2.0f;
    auto put = [&](int i, float x, float l) { out[i][0] = x, out[i][1] = l; };
    // Up to eight units get fixed corners and edge middles, which keeps small squares symmetrical;
    // an even walk would not, for example with five.
    switch (u) {
    case 1:
        put(0, hi[0], ml);
        return 1;
    case 2:
        put(0, hi[0], ml), put(1, lo[0], ml);
        return 2;
    case 3:
        put(0, hi[0], lo[1]), put(1, hi[0], hi[1]), put(2, lo[0], ml);
        return 3;
    case 4:
        put(0, hi[0], lo[1]), put(1, hi[0], hi[1]), put(2, lo[0], lo[1]), put(3, lo[0], hi[1]);
        return 4;
    case 5:
    case 6:
        // Front corners and front middle come first, then the rear. The sixth unit fills the rear
        // middle and the left-over index u - 1 goes to the last corner.
        put(0, hi[0], lo[1]), put(1, hi[0], ml), put(2, hi[0], hi[1]), put(3, lo[0], lo[1]);
        if (u == 6) put(4, lo[0], ml);
        put(u - 1, lo[0], hi[1]);
        return u;
    case 7:
    case 8:
        put(0, hi[0], lo[1]), put(1, hi[0], ml), put(2, hi[0], hi[1]), put(3, mx, lo[1]), put(4, mx, hi[1]);
        put(5, lo[0], lo[1]);
        if (u == 8) put(6, lo[0], ml);
        put(u - 1, lo[0], hi[1]);
        return u;
    default:
        break;
    }
    // Walk the perimeter: front with growing lateral, right side back, rear, left side forward.
    int side = 0;
    float along = 0.0f;
    for (int i = 0; i < u; ++i) {
        // In exact arithmetic all u points fit on the four sides. If rounding carries the walk
        // past the last one, the point falls back on the first.
        if (side >= 4) {
            put(i, out[0][0], out[0][1]);
            continue;
        }
        switch (side) {
        case 0:
            put(i, hi[0], lo[1] + along);
            break;
        case 1:
            put(i, hi[0] - along, hi[1]);
            break;
        case 2:
            put(i, lo[0], hi[1] - along);
            break;
        default:
            put(i, lo[0] + along, lo[1]);
            break;
        }
        along += e;
        // Carries the remainder round the corner: on side 3 with step 1.2 the fourth point would
        // be at 3.6, so it lands 0.6 along the next side.
        while (side < 4 && along >= t) {
            along -= t;
            ++side;
        }
    }
    return u;
}

int VOK_Formation_Layout::build_phalanx(VOK_Formation& f) {
    if (f.members.empty()) return 0;
    const float s = f.spacing;
    float lo[2] = {-s / 2.0f, -s / 2.0f}, hi[2] = {s / 2.0f, s / 2.0f};
    places.clear();
    const int32_t now = f.now();
    float points[40][2];
    // Works from the inside out, so role 3 ends up in the centre and role 0 on the outermost
    // square.
    for (int role = 3; role >= 0; --role) {
        const VOK_Formation_Role_Group* g = f.group_of_role(role);
        int left = g ? static_cast<int>(g->unit_ids.size()) : 0;
        // A group of more than 40 takes one square of at most 40 after another, outward.
        while (left > 0) {
            const int u = std::min(left, 40);
            left -= u;
            int made;
            if (!places.empty()) {
                // Later squares first move out by one spacing on each side; square_points may
                // widen them further if the units need more edge.
                lo[0] -= s, lo[1] -= s, hi[0] += s, hi[1] += s;
                made = square_points(lo, hi, u, s, points);
            } else if (u == 1) {
                // A lone first unit stands in the centre and the square shrinks to a point, so the
                // next one starts with side 2 * s.
                points[0][0] = points[0][1] = 0.0f;
                lo[0] = lo[1] = hi[0] = hi[1] = 0.0f;
                made = 1;
            } else {
                lo[0] = lo[1] = -s / 2.0f, hi[0] = hi[1] = s / 2.0f;
                made = square_points(lo, hi, u, s, points);
            }
            for (int i = 0; i < made; ++i)
                places.push_back(new_place(now, 0, role, -1, VOK_Vector3(points[i][0], 0.0f, points[i][1])));
        }
    }
    type = VOK_Formation::type_phalanx;
    placement = 1;
    // Here this is the side length of the outermost square cut to a whole number, not a count of
    // places.
    columns = rows = static_cast<int32_t>(hi[0] - lo[0]);
    row_count = 0;
    float front = 0.0f;
    for (const auto& p : places)
        front = std::max(front, p.offset.x);
    // Moves the foremost edge to x = 0, so the front stands at the formation's position and the
    // rest behind it. The rows are derived afterwards, from the final offsets.
    for (auto& p : places)
        p.offset.x -= front;
    rows_from_offsets();
    return place_and_assign(*this, f, 0);
}

// Groups places whose forward offsets agree, comparing with the first slot of each row. Rows come
// in the order in which their offsets first appear, not by depth.
void VOK_Formation_Layout::rows_from_offsets() {
    row_list.clear();
    for (size_t i = 0; i < places.size(); ++i) {
        VOK_Formation_Row* row = nullptr;
        for (auto& r : row_list)
            if (!r.slots.empty() &&
                std::fabs(places[static_cast<size_t>(r.slots[0])].offset.x - places[i].offset.x) <= 1e-7f) {
                row = &r;
                break;
            }
        if (!row) {
            // Places beyond 50 rows, or beyond 50 slots in a row, belong to no row. They are still
            // positioned, because the phalanx positions its places directly, but
            // refresh_row_ranges does not see them.
            if (row_list.size() >= 50) continue;
            row_list.emplace_back();
            row = &row_list.back();
            row->index = static_cast<int32_t>(row_list.size() - 1);
        }
        if (row->slots.size() < 50) row->slots.push_back(static_cast<int32_t>(i));
    }
    row_count = static_cast<int32_t>(row_list.size());
}

int VOK_Formation_Layout::build_members(VOK_Formation& f, int plan) {
    if (f.members.empty()) return 0;
    places.clear();
    row_list.clear();
    const int32_t now = f.now();
    for (int32_t uid : f.members) {
        const VOK_Static_Object* o = f.member_object(uid);
        // A member whose object cannot be found gets no place.
        if (!o) continue;
        const VOK_Vector3 at = position_of(o);
        VOK_Formation_Place p =
            new_place(now, 0, VOK_Formation::role_of(o, nullptr), -1,
                      VOK_Vector3(at.x - f.position.x, at.y - f.position.y, at.z - f.position.z));
        p.unit_id = uid;
        // The layout starts from where the units stand, so each one already holds its own place.
        p.position = p.goal = at;
        p.placed = 1;
        p.assigned = 1;
        places.push_back(p);
    }
    if (plan) {
        float front = 0.0f;
        for (const auto& p : places)
            front = std::max(front, p.offset.x);
        // Puts the foremost unit half a unit behind the formation's position: if it was 3 ahead,
        // all move back by 3.5.
        for (auto& p : places)
            p.offset.x -= front + 0.5f;
    }
    for (auto& p : places) {
        const float l =
            std::sqrt(p.offset.x * p.offset.x + p.offset.y * p.offset.y + p.offset.z * p.offset.z);
        // Pulls stragglers in to a distance of 5 without changing their direction: (6, 0, 8) has
        // length 10 and becomes (3, 0, 4).
        if (l > 5.0f)
            p.offset = VOK_Vector3(p.offset.x * 5.0f / l, p.offset.y * 5.0f / l, p.offset.z * 5.0f / l);
    }
    type = plan ? VOK_Formation::type_plan : VOK_Formation::type_horde;
    columns = rows = -1;
    row_count = 0;
    // With 1 the offsets turn with the formation; with 3 they are added to its position unturned.
    placement = plan ? 1 : 3;
    return 1;
}

int VOK_Formation_Layout::build_horde(VOK_Formation& f) {
    return build_members(f, 0);
}

int VOK_Formation_Layout::build_plan(VOK_Formation& f) {
    return build_members(f, 1);
}

// ---- positioning ----

void VOK_Formation_Layout::clear_units() {
    for (auto& p : places)
        p.unit_id = -1, p.assigned = 0;
}

int VOK_Formation_Layout::place_index(int32_t unit_id) const {
    // Open places carry -1 as well, so without this test the search would report the first open
    // place.
    if (unit_id == -1) return -1;
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].unit_id == unit_id) return static_cast<int>(i);
    return -1;
}

void VOK_Formation_Layout::position_place(VOK_Formation& f, VOK_Formation_Place& p, const VOK_Vector3& at,
                                          const VOK_Matrix3& rotation, int rotate, int32_t now) {
    // place_all clears the flag before each pass; a place reached twice is then positioned and
    // counted once.
    if (p.placed) return;
    VOK_Vector3 o = p.offset;
    if (rotate) rotation.transform(o, p.offset);
    VOK_Vector3 g(at.x + o.x, at.y + o.y, at.z + o.z);
    if (f.world && f.world->map) {
        const float w = static_cast<float>(f.world->map->width), h = static_cast<float>(f.world->map->height);
        // Keeps the goal on the map, whose far edge is exclusive: on a width of 100, anything from
        // 100 up becomes 99.9.
        if (g.x < 0.0f) g.x = 0.0f;
        if (g.x >= w) g.x = w - 0.1f;
        if (g.z < 0.0f) g.z = 0.0f;
        if (g.z >= h) g.z = h - 0.1f;
    }
    p.position = p.goal = g;
    p.placed = 1;
    p.time = now;
    // Counts positioned places, whether or not a unit holds them.
    ++assigned_count;
}

int VOK_Formation_Layout::place_all(VOK_Formation& f, int* reassigned, int from_column) {
    if (reassigned) *reassigned = 0;
    if (places.empty()) return 1;
    const VOK_Vector3 reference(mirror == 1 ? -1.0f : 1.0f, 0.0f, 0.0f);
    const float a1 = f.turn_angle_to(reference, f.forward, 0.0f, 0);
    const float a2 = f.turn_angle_to(reference, forward_at_build, 0.0f, 0);
    // After a turn of more than a quarter circle the old places lie on the other side, and keeping
    // them would send members across each other. With several role groups the assignment is kept.
    const bool reassign = std::fabs(a1 - a2) > 1.5707964f && f.role_groups.size() <= 1;
    VOK_Matrix3 rotation;
    rotation.set_rotation(a1, f.up);
    // Must follow the comparison above, which needs the direction of the previous pass; set
    // earlier, the two angles would be equal and no turn would be noticed.
    forward_at_build = f.forward;
    for (auto& p : places)
        p.placed = 0;
    assigned_count = 0;
    const int32_t now = f.now();
    if (placement == 0) {
        for (int32_t j = 0; j < row_count && j < static_cast<int32_t>(row_list.size()); ++j) {
            const VOK_Formation_Row& row = row_list[static_cast<size_t>(j)];
            float depth = 0.0f;
            // A row behind the first without a stored depth falls back on its number times the
            // formation's spacing.
            if (j > 0) depth = row.depth > 0.0f ? row.depth : f.spacing * static_cast<float>(j);
            VOK_Vector3 at;
            // Rows stand on the path already walked, so a column follows its bends. Where the
            // trail is too short, the row goes straight back from the current position.
            if (!f.trail.point_at(depth, &at, nullptr, nullptr))
                at = VOK_Vector3(f.position.x - f.forward.x * depth, f.position.y - f.forward.y * depth,
                                 f.position.z - f.forward.z * depth);
            for (int32_t slot : row.slots)
                if (slot >= 0 && slot < static_cast<int32_t>(places.size()))
                    position_place(f, places[static_cast<size_t>(slot)], at, rotation, 1, now);
        }
    } else {
        // Placement 2 centres the places on the target point, the others on the formation itself.
        const VOK_Vector3 at = placement == 2 ? VOK_Vector3(f.target_x, 0.0f, f.target_y) : f.position;
        for (auto& p : places)
            position_place(f, p, at, rotation, placement == 1, now);
    }
    if (reassign) {
        clear_units();
        if (from_column == 1)
            assign_from_column(f, f.previous_layout.get());
        else
            assign_nearest(f);
        if (reassigned) *reassigned = 1;
    }
    return 1;
}

// ---- assignment ----

int32_t VOK_Formation::nearest_member_for_place(const VOK_Vector3& point, int32_t role, int32_t kind,
                                                const int32_t* skip, int skip_count) const {
    // Roles are judged against the target when the target is an object, and without one otherwise.
    const VOK_Static_Object* target = target_kind == 1 ? member_object(target_id) : nullptr;
    int32_t best = -1;
    float best_d = 0.0f;
    for (int32_t uid : members) {
        const VOK_Static_Object* o = member_object(uid);
        if (!o || !o->master) continue;
        // A role or kind of -1 accepts every member. On equal distance the earlier member in the
        // list wins.
        if (role != -1 && role_of(o, target) != role) continue;
        if (kind != -1 && o->master->id != kind) continue;
        if (std::find(skip, skip + skip_count, uid) != skip + skip_count) continue;
        const float d = distance3(position_of(o), point);
        if (best == -1 || d < best_d) best = uid, best_d = d;
    }
    return best;
}

void VOK_Formation_Layout::assign_nearest(VOK_Formation& f) {
    struct Pass {
        std::vector<int32_t> taken;
        std::vector<int32_t> choice; // per place, -1 none
        float total = 0.0f;
        int found = 0;
    };
    // One greedy pass in place order: each place takes the nearest member still free, so an early
    // place can take someone a later place needs more.
    auto run = [&](int32_t barred_first) {
        Pass pass;
        pass.choice.assign(places.size(), -1);
        bool first = true;
        for (size_t i = 0; i < places.size(); ++i) {
            const VOK_Formation_Place& p = places[i];
            if (!p.in_use || !p.placed) continue;
            std::vector<int32_t> skip = pass.taken;
            // The bar applies to the first usable place alone; later places may still take that
            // member.
            if (first && barred_first != -1) skip.push_back(barred_first);
            first = false;
            const int32_t m = f.nearest_member_for_place(p.goal, p.role, p.kind, skip.data(),
                                                         static_cast<int>(skip.size()));
            if (m == -1) continue;
            pass.taken.push_back(m);
            pass.choice[i] = m;
            pass.total += planar(position_of(f.member_object(m)), p.goal);
            ++pass.found;
        }
        return pass;
    };
    const Pass a = run(-1);
    const Pass b = run(a.taken.empty() ? -1 : a.taken.front());
    // The second pass wins if it walks no further and fills at least as many places. For places at
    // 0 and 10 and members at 2 and -3, the first pass costs 2 + 13 = 15, the second 3 + 8 = 11.
    const Pass& use = a.total >= b.total && b.found >= a.found ? b : a;
    for (size_t i = 0; i < places.size(); ++i)
        if (use.choice[i] != -1) places[i].unit_id = use.choice[i], places[i].assigned = 1;
}

void VOK_Formation_Layout::assign_from_column(VOK_Formation& f, const VOK_Formation_Layout* previous) {
    if (type == VOK_Formation::type_column || type == VOK_Formation::type_phalanx || !previous ||
        previous->type != VOK_Formation::type_column)
        return;
    // The index arithmetic below needs every row full. Ten places in 4 columns leave a remainder,
    // so the plain nearest assignment is used.
    if (columns <= 0 || assigned_count % columns != 0) {
        assign_nearest(f);
        return;
    }
    std::vector<int32_t> taken;
    const int even = columns % 2 == 0;
    for (int32_t i = 0; i < row_count; ++i) {
        // Index of the row's middle place, the left one of the two when the row is even: with 4
        // columns, row 1 covers 4 to 7 and starts at 5.
        const int mid = i * columns + columns / 2 - (even ? 1 : 0);
        for (int step = 0; step < columns; ++step) {
            // 0, then alternately one further to each side
            const int away = (step + 1) / 2;
            // Even rows step to the higher side first and odd rows to the lower, which keeps the
            // walk inside the row: 4 columns give 1, 2, 0, 3 and 5 columns give 2, 1, 3, 0, 4.
            const bool higher = (step % 2 == 1) == static_cast<bool>(even);
            const int k = step == 0 ? mid : (higher ? mid + away : mid - away);
            if (k < i * columns || k >= (i + 1) * columns || k >= static_cast<int>(places.size())) continue;
            VOK_Formation_Place& p = places[static_cast<size_t>(k)];
            const int32_t m = f.nearest_member_for_place(p.goal, p.role, p.kind, taken.data(),
                                                         static_cast<int>(taken.size()));
            if (m == -1) continue;
            taken.push_back(m);
            p.unit_id = m;
            p.assigned = 1;
        }
    }
}

void VOK_Formation_Layout::refresh_row_ranges(VOK_Formation& f) {
    for (int32_t j = 0; j < row_count && j < static_cast<int32_t>(row_list.size()); ++j) {
        VOK_Formation_Row& row = row_list[static_cast<size_t>(j)];
        // Starting value for the minimum; a row in which no unit can be found keeps it. A unit
        // without combat data counts as 0 and pulls the whole row down to 0.
        row.shortest_range = VOK_Formation::no_time;
        for (int32_t slot : row.slots) {
            if (slot < 0 || slot >= static_cast<int32_t>(places.size())) continue;
            const VOK_Static_Object* o = f.member_object(places[static_cast<size_t>(slot)].unit_id);
            if (o) row.shortest_range = std::min(row.shortest_range, range_of(o));
        }
    }
}

// ---- trail ----

void VOK_Formation_Trail::append(const VOK_Vector3& p, const VOK_Vector3& fwd, const VOK_Vector3& upv,
                                 const VOK_Vector3& rgt) {
    // Height is dropped, so the trail's length and the depths measured on it stay in the ground
    // plane.
    const VOK_Vector3 at(p.x, 0.0f, p.z);
    if (!points.empty()) length += planar(points.back().position, at);
    points.push_back({at, fwd, upv, rgt});
    // Reads two points, so the loop must test the size before calling it.
    auto oldest = [&] { return planar(points[0].position, points[1].position); };
    // Points that add no length (a body turning on the spot) would pile up without the count bound.
    while (points.size() >= 2 &&
           (length - oldest() > max_length || static_cast<int32_t>(points.size()) > max_points)) {
        // The length has to shrink before the erase, while the oldest segment can still be
        // measured. A point goes only if the rest stays longer than max_length: at a limit of 10,
        // segments of 4 are kept at 12 and cut from 16 to 12.
        length -= oldest();
        points.erase(points.begin());
    }
    // A single point has no length; this also clears what rounding left behind.
    if (points.size() < 2) length = 0.0f;
}

int VOK_Formation_Trail::point_at(float d, VOK_Vector3* out_point, VOK_Vector3* out_forward,
                                  VOK_Vector3* out_right) const {
    // Returning 0 here, or when d lies beyond the oldest point, tells place_all to use the
    // straight line instead.
    if (points.size() < 2) return 0;
    auto mean = [](const VOK_Vector3& a, const VOK_Vector3& b) {
        VOK_Vector3 m((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f);
        const float l = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        // Two opposite directions cancel out and cannot be normalised; the direction at the nearer
        // end is used then.
        return l > 1e-7f ? VOK_Vector3(m.x / l, m.y / l, m.z / l) : a;
    };
    float walked = 0.0f;
    for (size_t i = points.size() - 1; i > 0; --i) {
        const Point& near_end = points[i];
        const Point& far_end = points[i - 1];
        const float seg = planar(near_end.position, far_end.position);
        if (walked + seg >= d) {
            // Share of the segment walked from its newer end: with segments of 2 and 3 and d = 4,
            // the point lies (4 - 2) / 3 into the second. The zero test avoids dividing by an
            // empty segment.
            const float u = d <= 0.0f || seg <= 0.0f ? 0.0f : (d - walked) / seg;
            const VOK_Vector3& a = near_end.position;
            const VOK_Vector3& b = far_end.position;
            if (out_point)
                *out_point = VOK_Vector3(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
            if (out_forward) *out_forward = mean(near_end.forward, far_end.forward);
            if (out_right) *out_right = mean(near_end.right, far_end.right);
            return 1;
        }
        walked += seg;
    }
    return 0;
}

void VOK_Formation_Trail::clear() {
    points.clear();
    // Must be reset along with the points, since append adds to the running length.
    length = 0.0f;
}
