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
    // Set instead of items when the table reads its owner's vector directly (over): it follows
    // the vector as it grows, shrinks or moves its storage, for as long as the vector lives.
    const std::vector<std::unique_ptr<T>>* owners = nullptr;

    static VOK_Id_Table over(const std::vector<std::unique_ptr<T>>& owned) {
        VOK_Id_Table table;
        table.owners = &owned;
        table.count = static_cast<int32_t>(owned.size());
        return table;
    }
    // Entries now (count is the size when the table was made).
    int32_t size() const { return owners ? static_cast<int32_t>(owners->size()) : count; }
    // The entry of that id, or none for a negative id, an id past the table or an empty slot.
    T* get(int32_t id) const {
        if (id < 0 || id >= size()) return nullptr;
        if (owners) return (*owners)[static_cast<size_t>(id)].get();
        return items ? items[id] : nullptr;
    }
    // A stored reference is acceptable when it is none (negative) or lies within the table.
    bool valid_id(int32_t id) const { return id < 0 || id < size(); }
};

using VOK_Sprite_Table = VOK_Id_Table<VOK_Sprite>;
using VOK_Sound_Table = VOK_Id_Table<VOK_Sound>;
using VOK_Task_List_Table = VOK_Id_Table<VOK_Task_List>;

struct VOK_Data_Tables {
    VOK_Sprite_Table sprites;
    VOK_Sound_Table sounds;
    VOK_Task_List_Table task_lists;
};
