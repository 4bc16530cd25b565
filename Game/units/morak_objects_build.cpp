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
    if (build_progress + step > total) step = total - build_progress;
    if (step < 0.0f) step = 0.0f;
    build_progress = build_progress + step;
    if (total > 0.0f) {
        hit_points = hit_points + step / total * max_hp;
        if (hit_points > max_hp) hit_points = max_hp;
    }
    if (build_progress < total) return 0;
    set_state(2);
    return 1;
}

MORAK_Combat_Object* MORAK_Building_Object::counted_building() {
    if (auto* head = dynamic_cast<MORAK_Combat_Object*>(annex_parent)) return head;
    return this;
}
