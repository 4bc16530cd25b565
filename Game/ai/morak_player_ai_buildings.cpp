// The computer player's choice of a building to train or research at.
#include "Engine/data/master_static_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/morak_building.h"

namespace {

// A building free for a new train or research command: finished and standing, with a unit AI, no
// such command still on its way, no research running and no other work.
bool free_for_orders(const VOK_Static_Object* o) {
    const auto* b = dynamic_cast<const MORAK_Building_Object*>(o);
    if (!b || b->type_code != 80 || b->state != 2 || b->hit_points <= 0.0f || !b->get_unit_ai()) return false;
    if (b->pending_command != 0) return false;
    int progress = 0;
    if (b->get_work_progress(&progress) == 103) return false;
    return !b->is_busy();
}

} // namespace

VOK_Static_Object* MORAK_PlayerAI::choose_building(int type) {
    VOK_Player* p = player_;
    if (!p || !p->world || type < 0 || type >= VOK_Player::type_slots || p->object_counts[type] <= 0)
        return nullptr;
    // Up to 16 free buildings of the type, in the order of the owned-unit list.
    VOK_Static_Object* found[16];
    int n = 0;
    for (int32_t id : owned_) {
        VOK_Static_Object* o = p->world->get_object(id);
        if (!o || o->owner != p || !o->master || o->master->id != type || !free_for_orders(o)) continue;
        found[n++] = o;
        if (n == 16) break;
    }
    if (n == 0) return nullptr;
    // Take turns: the one after the last chosen of the kind, the first after the last one.
    const int32_t last = last_building_[building_kind(type)];
    if (last == -1 || !p->world->get_object(last)) return found[n - 1];
    for (int i = 0; i + 1 < n; ++i)
        if (found[i]->id == last) return found[i + 1];
    return found[0];
}
