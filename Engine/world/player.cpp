#include "Engine/world/player.h"

#include "Engine/data/master_static_object.h"

VOK_Player::VOK_Player(VOK_Game_World* world_, int32_t number_, uint8_t culture_)
    : world(world_), number(number_), culture(culture_) {
    if (number >= 0 && number < max_players) stances_[number] = 0;
    if (number >= 0 && number < 16) {
        visible_mask = 1u << number;
        explored_mask = 1u << (number + 16);
        receives_vision[number] = 1;
    }
}

VOK_Player::~VOK_Player() = default;

int VOK_Player::get_diplomacy_stance(int n) const {
    if (n == number) return 0;
    return n >= 0 && n < max_players ? stances_[n] : 3;
}

void VOK_Player::set_diplomacy_stance(int n, int stance) {
    if (n >= 0 && n < max_players && n != number) stances_[n] = static_cast<uint8_t>(stance);
}

bool VOK_Player::get_attribute(int index, float* out) const {
    if (index < 0 || index >= static_cast<int>(attributes.size())) return false;
    *out = attributes[index];
    return true;
}

void VOK_Player::set_attribute(int index, float value) {
    if (index >= 0 && index < static_cast<int>(attributes.size())) attributes[index] = value;
}

void VOK_Player::add_attribute(int index, float amount, int) {
    if (index >= 0 && index < static_cast<int>(attributes.size())) attributes[index] += amount;
}

void VOK_Player::change_attribute(int index, float amount, int add_flag) {
    if (add_flag == 0)
        set_attribute(index, amount);
    else
        add_attribute(index, amount, 0);
}

void VOK_Player::multiply_attribute(int index, float factor) {
    if (index >= 0 && index < static_cast<int>(attributes.size())) attributes[index] *= factor;
}

float VOK_Player::get_reserved_amount(int resource) const {
    return resource >= 0 && resource < 4 ? reserved_amounts[resource] : 0.0f;
}

float VOK_Player::get_escrow_amount(int resource) const {
    return resource >= 0 && resource < 4 ? escrow_amounts[resource] : 0.0f;
}

VOK_Master_Static_Object* VOK_Player::get_master_type(int index) const {
    return index >= 0 && index < static_cast<int>(master_types.size()) ? master_types[index].get() : nullptr;
}

void VOK_Player::set_object_type_attribute(int, int, float, uint8_t) {}
void VOK_Player::add_object_type_attribute(int, int, float, uint8_t) {}
void VOK_Player::multiply_object_type_attribute(int, int, float, uint8_t) {}
void VOK_Player::upgrade_object_type(int, int) {}
