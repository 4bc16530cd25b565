// The computer player's choice of a building to train or research at.
#include "Engine/data/master_static_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"

VOK_Static_Object* MORAK_PlayerAI::choose_building(int type) {
    VOK_Player* p = player_;
    if (!p || type < 0 || type >= VOK_Player::type_slots || p->object_counts[type] <= 0 || !p->objects)
        return nullptr;
    // Up to 16 finished buildings of the type, in the order of the player's list.
    VOK_Static_Object* found[16];
    int n = 0;
    for (VOK_Static_Object* o : p->objects->entries) {
        if (!o || !o->master || o->master->id != type || o->type_code != 80 || o->state != 2 ||
            o->hit_points <= 0.0f)
            continue;
        found[n++] = o;
        if (n == 16) break;
    }
    if (n == 0) return nullptr;
    const int kind = building_kind(type);
    const int32_t last = last_building_[kind];
    VOK_Static_Object* choice = found[n - 1];
    if (last != -1 && p->world && p->world->get_object(last)) {
        choice = found[0];
        for (int i = 0; i + 1 < n; ++i)
            if (found[i]->id == last) choice = found[i + 1];
    }
    note_building(choice);
    return choice;
}
