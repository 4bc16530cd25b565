#pragma once
// The world's tables that the definitions refer to by 16-bit id: sprites, sound groups and unit task
// lists. The world owns them; readers receive these views. An id below 0 means none; an id at or
// beyond a table's count is refused by the binary readers (valid_id).
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Sprite;
class VOK_Sound;
class VOK_Task_List;
class VOK_Color_Remap;

template <typename T> struct VOK_Id_Table {
    T* const* items = nullptr;
    int32_t count = 0;
    // Set instead of items when the table reads its owner's vector directly (over).
    const std::unique_ptr<T>* owners = nullptr;

    // A view of an owning vector; it stays valid until the vector is resized.
    static VOK_Id_Table over(const std::vector<std::unique_ptr<T>>& owned) {
        VOK_Id_Table table;
        table.owners = owned.data();
        table.count = static_cast<int32_t>(owned.size());
        return table;
    }
    // The entry of that id, or none for a negative id, an id past the table or an empty slot.
    T* get(int32_t id) const {
        if (id < 0 || id >= count) return nullptr;
        if (owners) return owners[id].get();
        return items ? items[id] : nullptr;
    }
    // A stored reference is acceptable when it is none (negative) or lies within the table.
    bool valid_id(int32_t id) const { return id < 0 || id < count; }
};

using VOK_Sprite_Table = VOK_Id_Table<VOK_Sprite>;
using VOK_Sound_Table = VOK_Id_Table<VOK_Sound>;
using VOK_Task_List_Table = VOK_Id_Table<VOK_Task_List>;

struct VOK_Data_Tables {
    VOK_Sprite_Table sprites;
    VOK_Sound_Table sounds;
    VOK_Task_List_Table task_lists;
};
