#include "Engine/objects/object_list.h"

#include "Engine/objects/static_object.h"

#include <cstddef>

VOK_Object_List::VOK_Object_List(int32_t capacity, int32_t growth_) : growth(growth_) {
    if (capacity > 0) entries.reserve(static_cast<std::size_t>(capacity));
}

VOK_Object_List::~VOK_Object_List() {
    for (auto* o : entries)
        delete o;
}

void VOK_Object_List::update() {
    for (std::size_t i = 0; i < entries.size();) {
        VOK_Static_Object* o = entries[i];
        if (o->update() == 1) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            delete o;
        } else {
            ++i;
        }
    }
}

void VOK_Object_List::add(VOK_Static_Object* object) {
    if (object) entries.push_back(object);
}

void VOK_Object_List::remove(VOK_Static_Object* object, int32_t hint) {
    if (hint >= 0 && hint < count() && entries[static_cast<std::size_t>(hint)] == object) {
        entries.erase(entries.begin() + hint);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == object) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

VOK_Static_Object* VOK_Object_List::find_by_id(int32_t id) const {
    for (auto* o : entries)
        if (o->id == id) return o;
    return nullptr;
}
