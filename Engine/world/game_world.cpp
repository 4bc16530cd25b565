#include "Engine/world/game_world.h"

#include "Engine/objects/static_object.h"

#include <cstddef>

int32_t VOK_Game_World::current_random_value_ = 0;

int32_t VOK_Game_World::get_current_random_value() {
    return current_random_value_;
}

void VOK_Game_World::set_current_random_value(int32_t value) {
    current_random_value_ = value & 0x7FFF;
}

VOK_Static_Object* VOK_Game_World::get_object(int32_t id) const {
    if (id > 0) return id < static_cast<int32_t>(objects.size()) ? objects[static_cast<size_t>(id)] : nullptr;
    if (id <= -2) {
        const int64_t i = -int64_t(id) - 2;
        return i < static_cast<int64_t>(temp_objects.size()) ? temp_objects[static_cast<size_t>(i)] : nullptr;
    }
    return nullptr;
}

int VOK_Game_World::add_object(VOK_Static_Object* object) {
    if (!object) return 0;
    const int32_t id = object->id;
    if (id > 0) {
        if (static_cast<size_t>(id) >= objects.size()) objects.resize(static_cast<size_t>(id) + 1, nullptr);
        objects[static_cast<size_t>(id)] = object;
        return 1;
    }
    if (id <= -2) {
        const size_t i = static_cast<size_t>(-int64_t(id) - 2);
        if (i >= temp_objects.size()) temp_objects.resize(i + 1, nullptr);
        temp_objects[i] = object;
        return 1;
    }
    return 0;
}

int VOK_Game_World::remove_object(int32_t id) {
    if (id > 0 && static_cast<size_t>(id) < objects.size()) {
        objects[static_cast<size_t>(id)] = nullptr;
        return 1;
    }
    if (id <= -2 && static_cast<size_t>(-int64_t(id) - 2) < temp_objects.size()) {
        temp_objects[static_cast<size_t>(-int64_t(id) - 2)] = nullptr;
        return 1;
    }
    return 0;
}

int VOK_Game_World::pool_index(int type_code) {
    switch (type_code) {
    case 10: return 0;
    case 20: return 1;
    case 25: return 2;
    case 30: return 3;
    case 40: return 4;
    case 50: return 5;
    case 60: return 6;
    default: return -1;
    }
}

bool VOK_Game_World::recycle_object(int type_code, VOK_Static_Object* object) {
    const int i = pool_index(type_code);
    if (i < 0 || !object) return false;
    pools[i].push_back(object);
    return true;
}

VOK_Static_Object* VOK_Game_World::reuse_object(int type_code) {
    const int i = pool_index(type_code);
    if (i < 0 || pools[i].empty()) return nullptr;
    VOK_Static_Object* o = pools[i].back();
    pools[i].pop_back();
    return o;
}
