#include "Engine/world/player.h"

#include "Engine/data/master_static_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"

VOK_Player::VOK_Player(VOK_Game_World* world_, int32_t number_, uint8_t culture_)
    : world(world_), number(number_), culture(culture_) {
    if (number >= 0 && number < max_players) stances_[number] = 0;
    if (number >= 0 && number < 16) {
        visible_mask = 1u << number;
        explored_mask = 1u << (number + 16);
        receives_vision[number] = 1;
    }
    objects = std::make_unique<VOK_Object_List>(32, 32);
    dormant_objects = std::make_unique<VOK_Object_List>(32, 32);
    third_objects = std::make_unique<VOK_Object_List>(8, 8);
}

// The lists go before the master types: objects reach their master while they leave.
VOK_Player::~VOK_Player() {
    for (VOK_Object_List* l : {objects.get(), dormant_objects.get(), third_objects.get()})
        if (l) l->clear();
    objects.reset();
    dormant_objects.reset();
    third_objects.reset();
}

VOK_Object_List* VOK_Player::list_for(int dormant, int third) const {
    if (dormant) return dormant_objects.get();
    if (third) return third_objects.get();
    return objects.get();
}

int32_t VOK_Player::add_object(VOK_Static_Object* object, int dormant, int third) {
    if (!object) return -1;
    VOK_Object_List* l = list_for(dormant, third);
    const int32_t slot = l ? l->add(object) : -1;
    count_object_type(object->get_master_id(), 1);
    count_finished_object_type(object->get_master_id(), 1);
    if (world) world->add_object(object);
    return slot;
}

int VOK_Player::remove_object(VOK_Static_Object* object, int dormant, int third, int32_t hint) {
    if (!object) return 0;
    if (VOK_Object_List* l = list_for(dormant, third)) l->remove(object, hint);
    count_object_type(object->get_master_id(), -1);
    count_finished_object_type(object->get_master_id(), -1);
    if (world && world->get_object(object->id) == object) world->remove_object(object->id);
    return 1;
}

static void count_in(std::vector<int16_t>& counts, int index, int delta) {
    if (index < 0 || index > 32767) return;
    if (static_cast<size_t>(index) >= counts.size()) counts.resize(static_cast<size_t>(index) + 1, 0);
    counts[static_cast<size_t>(index)] = static_cast<int16_t>(counts[static_cast<size_t>(index)] + delta);
}

void VOK_Player::count_object_type(int index, int delta) {
    count_in(object_counts, index, delta);
}

void VOK_Player::count_finished_object_type(int index, int delta) {
    count_in(finished_object_counts, index, delta);
}

void VOK_Player::add_attribute(int index, float amount, int) {
    if (index >= 0 && index < static_cast<int>(attributes.size())) attributes[static_cast<size_t>(index)] += amount;
}

void VOK_Player::unselect_object(VOK_Static_Object* object) {
    if (object) object->select_flags = static_cast<uint8_t>(object->select_flags & ~1);
}

int VOK_Player::get_diplomacy_stance(int n) const {
    if (n == number) return 0;
    return n >= 0 && n < max_players ? stances_[n] : 3;
}

void VOK_Player::set_diplomacy_stance(int n, int stance) {
    if (n >= 0 && n < max_players && n != number) stances_[n] = static_cast<uint8_t>(stance);
}
