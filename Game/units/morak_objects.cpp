#include "Game/units/morak_objects.h"

#include "Engine/data/data_io.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"

namespace {

constexpr int32_t max_linked_id = 1 << 20;

bool valid_link(int32_t id) {
    return id == -1 || (id >= 0 && id <= max_linked_id);
}

template <class T> VOK_Static_Object* load_new(VOK_Data_In& in, VOK_Game_World* world) {
    auto* o = new T(world);
    if (!o->load(in, world) || !o->enter_lists()) {
        // Not in any list yet: its destructor must not reach the owner's lists.
        o->owner = nullptr;
        delete o;
        return nullptr;
    }
    return o;
}

} // namespace

// ---- units ----

MORAK_Combat_Object::MORAK_Combat_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                         float y_, float z_, int run)
    : VOK_Combat_Object(master_, owner_, x_, y_, z_, run) {
    type_code = 70;
}

MORAK_Combat_Object::MORAK_Combat_Object(VOK_Game_World* world) : VOK_Combat_Object(world) {
    type_code = 70;
}

int MORAK_Combat_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    const int ok = VOK_Combat_Object::load(in, world);
    type_code = 70;
    return ok;
}

// ---- buildings ----

MORAK_Building_Object::MORAK_Building_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                             float y_, float z_, int run)
    : MORAK_Combat_Object(master_, owner_, x_, y_, z_, run) {
    type_code = 80;
}

MORAK_Building_Object::MORAK_Building_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                             float y_, float z_, int value_, int run)
    : MORAK_Combat_Object(master_, owner_, x_, y_, z_, run), value(value_) {
    type_code = 80;
}

MORAK_Building_Object::MORAK_Building_Object(VOK_Game_World* world) : MORAK_Combat_Object(world) {
    type_code = 80;
}

void MORAK_Building_Object::save(VOK_Data_Out& out) const {
    MORAK_Combat_Object::save(out);
    out.i32(value);
    out.u8(lock);
    out.u8(counting);
    out.i32(proxy_id);
    for (int32_t id : linked_ids)
        out.i32(id);
}

int MORAK_Building_Object::load(VOK_Data_In& in, VOK_Game_World* world) {
    const int ok = MORAK_Combat_Object::load(in, world);
    type_code = 80;
    if (!ok) return 0;
    value = in.i32();
    lock = in.u8();
    counting = in.u8();
    proxy_id = in.i32();
    for (int32_t& id : linked_ids)
        id = in.i32();
    if (in.failed()) return 0;
    bool links = valid_link(proxy_id);
    for (int32_t id : linked_ids)
        links = links && valid_link(id);
    if (lock > 1 || counting > 1 || !links) {
        in.fail("building: a flag other than 0 or 1, or a linked id out of range");
        return 0;
    }
    return 1;
}

int MORAK_Building_Object::is_passable_for(int32_t player_number) {
    const auto* m = dynamic_cast<const MORAK_Master_Building_Object*>(master);
    if (!m || m->object_class != 8 || m->linked_type_id == -1 || lock == 1 || !owner) return 0;
    const VOK_Game_World* w = get_world();
    const VOK_Player* other = w ? w->get_player(player_number) : nullptr;
    return other && owner->is_ally(player_number) && other->is_ally(owner->number) ? 1 : 0;
}

int32_t MORAK_Building_Object::get_linked_object_id(int slot) const {
    return slot >= 0 && slot < 4 ? linked_ids[slot] : -1;
}

VOK_Static_Object* MORAK_Building_Object::get_proxy_object() const {
    return proxy_id == -1 ? nullptr : find_object(proxy_id);
}

VOK_Static_Object* morak_load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) {
    if (type_code == 70) return load_new<MORAK_Combat_Object>(in, world);
    if (type_code == 80) return load_new<MORAK_Building_Object>(in, world);
    return nullptr;
}
