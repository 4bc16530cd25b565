// The build-line command: a line of foundations of one type between two tiles (straight, diagonal or
// an L of two runs), each piece paid, short gaps to line pieces nearby closed at the ends, and the
// builders spread over the new foundations.
#include "Engine/data/master_static_object.h"
#include "Engine/map/map.h"
#include "Engine/objects/action_object.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cstdlib>
#include <vector>

namespace morak_build_line_impl {

// Objects of this class are line pieces for the joining searches.
constexpr int line_class = 6;

struct Line_Builder {
    MORAK_World* w;
    MORAK_Player* p;
    MORAK_Master_Building_Object* type;
    int type_index;
    int32_t value;
    std::vector<VOK_Static_Object*> pieces;

    bool placeable(int tx, int ty) const {
        int32_t blocker = -1;
        return type->can_place(p, static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f, &blocker, 1,
                               1, 0, 1, 1, 1, nullptr, 0) == 0;
    }
    bool holds_piece(int tx, int ty, int object_class) const {
        return w->find_object_on_tile(-1, object_class, tx, ty, nullptr, 0) != -1;
    }
    VOK_Static_Object* make_piece(int tx, int ty) const {
        return type->make_object_with(p, static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f, 0.0f,
                                      value);
    }
    // A stop ends a gap: the map's edge, terrain 1, or a piece of a line, a wall end or a gate.
    bool is_stop(int tx, int ty) const {
        if (!w->map || !w->map->tile_at(tx, ty)) return true;
        if (w->map->get_terrain(tx, ty) == 1) return true;
        return holds_piece(tx, ty, line_class) || holds_piece(tx, ty, 31) || holds_piece(tx, ty, 8);
    }
    // Whether a gap of 1 or 2 placeable tiles beyond the piece on (tx, ty) ends at a stop.
    bool find_line_extension(int tx, int ty, int sx, int sy, int* gap) const {
        if (!holds_piece(tx, ty, line_class)) return false;
        if (!placeable(tx + sx, ty + sy)) return false;
        if (is_stop(tx + 2 * sx, ty + 2 * sy)) {
            *gap = 1;
            return true;
        }
        if (!placeable(tx + 2 * sx, ty + 2 * sy)) return false;
        if (is_stop(tx + 3 * sx, ty + 3 * sy)) {
            *gap = 2;
            return true;
        }
        return false;
    }
    bool extend_line(int tx, int ty, int sx, int sy, int gap, bool prepend) {
        bool all = true;
        for (int i = 1; i <= gap; ++i) {
            const int x = tx + i * sx, y = ty + i * sy;
            if (!placeable(x, y) || !p->pay_cost(type_index, 1.0f, 0)) {
                all = false;
                continue;
            }
            VOK_Static_Object* piece = make_piece(x, y);
            if (!piece) {
                all = false;
                continue;
            }
            if (prepend)
                pieces.insert(pieces.begin(), piece);
            else
                pieces.push_back(piece);
        }
        return all;
    }
    void place_line_segment(int x0, int y0, int x1, int y1, bool start_extension, bool end_extension,
                            bool point) {
        const int sx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0), sy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
        bool paid_all = true;
        for (int x = x0, y = y0;; x += sx, y += sy) {
            if (placeable(x, y)) {
                if (!p->pay_cost(type_index, 1.0f, 0)) {
                    paid_all = false;
                    break;
                }
                if (VOK_Static_Object* piece = make_piece(x, y)) pieces.push_back(piece);
            }
            if (x == x1 && y == y1) break;
        }
        if (!paid_all || pieces.empty() || p->is_computer_player()) return;
        int gap = 0;
        if (start_extension && find_line_extension(x0, y0, -sx, -sy, &gap))
            extend_line(x0, y0, -sx, -sy, gap, true);
        if (end_extension && find_line_extension(x1, y1, sx, sy, &gap))
            extend_line(x1, y1, sx, sy, gap, false);
        if (point) {
            static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
            static const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
            int found = 0, entry = -1;
            for (int i = 0; i < 8 && found < 2; ++i)
                if (holds_piece(x0 - dx[i], y0 - dy[i], line_class)) {
                    ++found;
                    entry = i;
                }
            if (found == 1 && find_line_extension(x0, y0, dx[entry], dy[entry], &gap))
                extend_line(x0, y0, dx[entry], dy[entry], gap, false);
        }
    }
};

} // namespace morak_build_line_impl

// The foundation each of u builders takes among f: in turn when there are enough foundations for
// all, else the first, the last and the rest spread between.
int morak_build_line_builder_slot(int k, int u, int f) {
    if (f <= 0) return -1;
    if (u >= f) return k % f;
    if (k == 0) return 0;
    if (k == 1) return f - 1;
    const float share = static_cast<float>(f - 2) / static_cast<float>(u - 1);
    return 1 + static_cast<int>(share * static_cast<float>(k - 1));
}

void MORAK_World::do_build_line(const VOK_Decoded_Command& d) {
    if (d.length < 16) return;
    const uint8_t* r = d.record;
    const int x1 = r[3], y1 = r[4], x2 = r[5], y2 = r[6];
    if (command_processor)
        command_processor->track_commanded_units(d.ids, d.id_count, -1, static_cast<float>(x1),
                                                 static_cast<float>(y1));
    auto* p = dynamic_cast<MORAK_Player*>(r[2] < player_count() ? get_player(r[2]) : nullptr);
    const int type_index = morak_command_i16(r + 8);
    if (!p || type_index == -1) return;
    auto* type = dynamic_cast<MORAK_Master_Building_Object*>(p->get_master_type(type_index));
    // Only the game's buildings that the player may build lay lines.
    if (!type || type->type_code != 80 || !p->is_type_available(type_index)) return;
    // The builders: the player's own listed units that exist.
    std::vector<VOK_Static_Object*> units;
    for (int i = 0; i < d.unit_count; ++i)
        if (VOK_Static_Object* u = d.units[i]; u && u->owner == p) units.push_back(u);
    if (units.empty() && !p->is_computer_player()) return;
    morak_build_line_impl::Line_Builder b{this, p, type, type_index, vok_command_i32(r + 12), {}};
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    b.pieces.reserve(static_cast<size_t>(dx + dy + 10));
    if (dx == 0 || dy == 0 || dx == dy) {
        const bool longer = dx > 0 || dy > 0;
        b.place_line_segment(x1, y1, x2, y2, longer, longer, !longer);
    } else if (dx < dy) {
        b.place_line_segment(x1, y1, x1, y2, true, false, false);
        b.place_line_segment(x1, y2, x2, y2, false, true, false);
    } else {
        b.place_line_segment(x1, y1, x2, y1, true, false, false);
        b.place_line_segment(x2, y1, x2, y2, false, true, false);
    }
    const int f = static_cast<int>(b.pieces.size()), n = static_cast<int>(units.size());
    if (f == 0) return;
    for (int k = 0; k < n; ++k) {
        VOK_Static_Object* site = b.pieces[static_cast<size_t>(morak_build_line_builder_slot(k, n, f))];
        units[static_cast<size_t>(k)]->clear_id_list();
        if (auto* a = dynamic_cast<VOK_Action_Object*>(units[static_cast<size_t>(k)]))
            a->order_to(site, site->x, site->y, 0.0f, 0.0f);
    }
}
