/*
 * Advances a building from state 0 to state 2 and searches the ground around it for room for a
 * unit. Progress is measured against the master's training time, and hit points rise with it. The
 * exit search only reads the building's position and size.
 */
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"

#include <cmath>

float MORAK_Building_Object::construction_time() const {
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(master);
    return m ? static_cast<float>(m->train_time) : 0.0f;
}

int MORAK_Building_Object::add_construction_progress(float amount) {
    if (state != 0) return 1;
    if (!std::isfinite(amount) || amount < 0.0f) return 0;
    const float total = construction_time();
    const float max_hp = master ? static_cast<float>(master->hit_points) : 0.0f;
    counting = 0;
    float step = amount;
    // Only the remaining time counts: with total 50, maximum 200 and progress 40, an amount of 20
    // becomes 10 and adds 40 hit points.
    if (build_progress + step > total) step = total - build_progress;
    if (step < 0.0f) step = 0.0f;
    build_progress = build_progress + step;
    if (total > 0.0f) {
        hit_points = hit_points + step / total * max_hp;
        if (hit_points > max_hp) hit_points = max_hp;
    }
    // A total of 0 finishes on the first accepted call, adding no hit points.
    if (build_progress < total) return 0;
    set_state(2);
    return 1;
}

MORAK_Combat_Object* MORAK_Building_Object::counted_building() {
    // The cast gives null for a missing parent too, so a building without one counts itself.
    if (auto* head = dynamic_cast<MORAK_Combat_Object*>(annex_parent)) return head;
    return this;
}

int MORAK_Building_Object::find_exit_spot(VOK_Master_Static_Object* unit_type, float* out_x, float* out_y) {
    if (!unit_type || !master || !owner) return 0;
    const float sx = 2.0f * unit_type->size_x + 0.1f, sy = 2.0f * unit_type->size_y + 0.1f;
    const float rx = master->size_x, ry = master->size_y;
    for (int ring = 1; ring <= 3; ++ring) {
        const float ex = rx + sx * static_cast<float>(ring), ey = ry + sy * static_cast<float>(ring);
        // With sx 0.5 and ex 2.1, 4.2 / 0.5 truncates to 8 steps, so 9 spots are tried.
        const int steps_x = static_cast<int>(2.0f * ex / sx), steps_y = static_cast<int>(2.0f * ey / sy);
        // Bottom edge, right edge, top edge, left edge, in that order.
        for (int side = 0; side < 4; ++side) {
            const int steps = side % 2 == 0 ? steps_x : steps_y;
            for (int i = 0; i <= steps; ++i) {
                float px = 0.0f, py = 0.0f;
                if (side == 0) px = x - ex + sx * static_cast<float>(i), py = y - ey;
                if (side == 1) px = x + ex, py = y - ey + sy * static_cast<float>(i);
                if (side == 2) px = x + ex - sx * static_cast<float>(i), py = y + ey;
                if (side == 3) px = x - ex, py = y + ey - sy * static_cast<float>(i);
                // Nonzero means refused; the outputs are written only for the first accepted spot.
                if (unit_type->can_place(owner, px, py, nullptr, 1, 1, 1, 0, 0, 1, nullptr, 0) != 0) continue;
                *out_x = px;
                *out_y = py;
                return 1;
            }
        }
    }
    return 0;
}
