// What a game event does to the world itself. The application's notify turns an event into texts,
// sounds and signals on the one machine; the effects here change the simulation, so they run on
// every machine alike, with or without a game screen: the players hear of monuments, artifacts and
// objects' events, artifact carriers get markers when one side holds every artifact, and the markers
// are put out when it loses them.
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/world/morak_world.h"

#include <vector>

namespace {

constexpr int artifact_carrier_id = 104, artifact_marker_id = 201, artifact_marker_index = 201;

// The objects of one master id in a player's lists, in list order.
std::vector<VOK_Static_Object*> objects_of(VOK_Player* p, int master_id) {
    std::vector<VOK_Static_Object*> out;
    for (VOK_Object_List* list : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
        if (list)
            for (VOK_Static_Object* o : list->entries)
                if (o && o->get_master_id() == master_id) out.push_back(o);
    return out;
}

// Puts an object out: its hit points gone, so that it dies (and leaves any selection) in its next update. Class
// 28 objects and class 1 objects still holding a resource are passed over.
void put_out(VOK_Static_Object* o) {
    const int cls = o->get_object_class();
    if (cls == 28 || (cls == 1 && o->resource_amount > 0.0f)) return;
    o->hit_points = 0.0f;
    o->set_resting(0);
}

} // namespace

void MORAK_World::game_event(int event, int player, int kind, int position, int value) {
    apply_game_event(event, player, kind, position, value);
    get_services().notify(event, player, kind, position, value);
}

void MORAK_World::apply_game_event(int event, int player, int kind, int position, int value) {
    (void)value;
    const int count = player_count();
    auto tell_all = [&](int sender, int code, float v) {
        for (int i = 1; i < count; ++i)
            if (VOK_Player* p = get_player(i)) p->handle_notification(sender, i, code, v, 0.0f, 0.0f);
    };
    const bool standard = victory_mode == 0;
    switch (event) {
    case 104:
    case 136:
        // An object's event: its owner hears of it.
        if (VOK_Static_Object* o = get_object(position); o && o->owner)
            o->owner->handle_notification(o->owner->number, o->owner->number, event, static_cast<float>(o->id), 0.0f,
                                          0.0f);
        return;
    case 108:
        if (VOK_Static_Object* o = get_object(position); o && o->owner && standard)
            for (int i = 1; i < count; ++i)
                if (VOK_Player* p = get_player(i))
                    p->handle_notification(o->owner->number, i, 108, static_cast<float>(o->id), 0.0f, 0.0f);
        return;
    case 109:
    case 110:
    case 115:
        if (!standard) return;
        tell_all(player, event, 0.0f);
        if (event != 115) return;
        for (int i = 1; i < count; ++i)
            if (VOK_Player* p = get_player(i))
                for (VOK_Static_Object* o : objects_of(p, artifact_marker_id))
                    put_out(o);
        return;
    case 114: {
        tell_all(player, event, 0.0f);
        if (!standard) return;
        std::vector<VOK_Static_Object*> carriers;
        for (int i = 1; i < count; ++i)
            if (VOK_Player* p = get_player(i))
                for (VOK_Static_Object* o : objects_of(p, artifact_carrier_id))
                    if (o->get_contents_count() > 0) carriers.push_back(o);
        for (const VOK_Static_Object* c : carriers)
            for (int l = 1; l < count; ++l)
                if (VOK_Player* p = get_player(l)) p->make_object(artifact_marker_index, c->x, c->y, c->z);
        return;
    }
    case 116:
        tell_all(player, event, 0.0f);
        return;
    default:
        (void)kind;
        return;
    }
}
