// The player's second saved-game block (master types and lists) and its linking after a load.
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/record_io.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"

namespace {

// The map's record readers take a record input; this one reads through the saved game's input.
class Data_Record_In : public VOK_Record_In {
  public:
    explicit Data_Record_In(VOK_Data_In& in) : in_(in) {}
    void bytes(void* out, size_t n) override {
        in_.read(out, n);
        // The failure sticks: once the input has failed, every later read through this adapter
        // leaves error_ set, so a record reader may read on and test it at the end.
        error_ = error_ || in_.failed();
    }

  private:
    VOK_Data_In& in_;
};

// Writes the bytes alone, without a length in front. An empty record therefore adds nothing, and
// the reader has to find the end from the record's own contents.
void write_record(VOK_Data_Out& out, const Byte_Writer& record) {
    out.write(record.data().data(), record.size());
}

// A saved game's object list: its objects are made by the world, which knows every class.
class World_Object_List : public VOK_Object_List {
  public:
    using VOK_Object_List::VOK_Object_List;
    // Without a world no object is made and the answer is null.
    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) override {
        return world ? world->load_object(type_code, in) : nullptr;
    }
};

// Master type counts of a file beyond this are damage: type ids are 16-bit.
constexpr int32_t max_saved_master_types = 32767;

} // namespace

// The order of the parts here has to match load_master_objects step by step. The markers are read
// back unchecked, so a part added on one side only would shift everything after it.
void VOK_Player::save_master_objects(VOK_Data_Out& out) const {
    out.u8(11);
    // The count is the size of the table with its empty slots, so that a type keeps its index. A
    // table of three with slot 1 empty writes 3, then the words 1, 0, 1, then two records.
    out.i32(static_cast<int32_t>(master_types.size()));
    for (const auto& t : master_types)
        out.i32(t ? 1 : 0);
    out.u8(11);
    for (const auto& t : master_types) {
        if (!t) continue;
        out.u8(22);
        t->save_compact(out);
        out.u8(33);
    }
    out.u8(11);
    // The map and the visible lists write to a Byte_Writer, not to the saved game's output, so
    // each is gathered in memory first. The presence byte goes out before those bytes, and for a
    // null pointer the gathered record stays empty.
    Byte_Writer record;
    if (visible_map) visible_map->write(record);
    out.u8(visible_map ? 1 : 0);
    write_record(out, record);
    Byte_Writer lists;
    if (visible_object_lists) visible_object_lists->write(lists);
    out.u8(visible_object_lists ? 1 : 0);
    write_record(out, lists);
    for (const VOK_Object_List* list : {objects.get(), dormant_objects.get(), late_pass_objects.get()}) {
        out.u8(11);
        if (list) {
            list->save(out);
        } else {
            // An empty list's form, so that a player without lists still reads back.
            out.i32(0);
            out.i32(1);
            out.u8(0);
        }
    }
    out.u8(11);
}

std::unique_ptr<VOK_Master_Static_Object> VOK_Player::make_master_type_from_stream(VOK_Data_In& in, uint8_t code,
                                                                                  const VOK_Data_Tables& tables) {
    // Without a world or a civilization the constructors get an empty type table instead of a null
    // pointer.
    const VOK_Civilization* civ = world ? world->get_civilization(civilization_index) : nullptr;
    const VOK_Master_Type_Table civ_types = civ ? civ->master_table() : VOK_Master_Type_Table{};
    // A maker installed in the world takes over for every code, so the switch below serves only
    // worlds without one.
    if (world && world->compact_master_maker) return world->compact_master_maker(in, code, civ_types, tables);
    switch (code) {
    case 10:
        return std::make_unique<VOK_Master_Static_Object>(in, civ_types, tables);
    case 20:
        return std::make_unique<VOK_Master_Animated_Object>(in, civ_types, tables);
    case 25:
        return std::make_unique<VOK_Master_Copy_Object>(in, civ_types, tables);
    case 30:
        return std::make_unique<VOK_Master_Moving_Object>(in, civ_types, tables);
    case 40:
        return std::make_unique<VOK_Master_Action_Object>(in, civ_types, tables);
    case 50:
        return std::make_unique<VOK_Master_Combat_Object>(in, civ_types, tables);
    case 60:
        return std::make_unique<VOK_Master_Missile_Object>(in, civ_types, tables);
    default:
        return nullptr;
    }
}

bool VOK_Player::load_master_objects(VOK_Data_In& in, const VOK_Data_Tables& tables) {
    in.u8();
    const int32_t count = in.i32();
    // The check comes before the vectors are sized, so a damaged count cannot cause a huge
    // allocation. Each slot needs a 4-byte presence word: a count of 1000 asks for 4000 bytes.
    if (count < 0 || count > max_saved_master_types || !in.can_hold(count, 4)) {
        in.fail("a master type count the input cannot hold");
        return false;
    }
    std::vector<uint8_t> present(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        present[static_cast<size_t>(i)] = in.i32() != 0;
    in.u8();
    const VOK_Civilization* civ = world ? world->get_civilization(civilization_index) : nullptr;
    const int32_t civ_count = civ ? civ->master_type_count() : 0;
    master_types.clear();
    // The larger of the two counts decides the size. With 3 saved slots and 5 types in the
    // civilization the table gets 5 slots, the last two empty; with 5 saved and 3 in the
    // civilization it also gets 5.
    master_types.resize(static_cast<size_t>(count > civ_count ? count : civ_count));
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        if (!present[static_cast<size_t>(i)]) continue;
        in.u8();
        // The type code is taken off the input here, so the maker begins with the byte after it.
        const uint8_t code = in.u8();
        auto type = make_master_type_from_stream(in, code, tables);
        // Tested before the null check, so that a record cut short is not reported as an unknown
        // code.
        if (in.failed()) break;
        if (!type) {
            in.fail("a master type of an unknown type code");
            break;
        }
        // The table is indexed by type id, so a record under another slot would make lookups
        // return the wrong type.
        if (type->id != i) {
            in.fail("a master type record whose id is not its slot");
            break;
        }
        master_types[static_cast<size_t>(i)] = std::move(type);
        in.u8();
    }
    in.u8();
    if (in.failed()) return false;
    Data_Record_In record(in);
    const uint8_t has_map = in.u8();
    if (has_map > 1) in.fail("a visible map presence byte other than 0 and 1");
    if (in.failed()) return false;
    if (has_map) {
        // from_record is given the world and not this player, so the owner it found is compared
        // with this player before the map is kept.
        auto map = VOK_Player_Visible_Map::from_record(record, world);
        if (!map || map->player != this) {
            in.fail("a visible map that is not this player's or not the map's size");
            return false;
        }
        // The owning pointer and the plain one are set together. The rest of the player goes
        // through visible_map, which must not outlive what owned_visible_map holds.
        owned_visible_map = std::move(map);
        visible_map = owned_visible_map.get();
    }
    const uint8_t has_lists = in.u8();
    if (has_lists > 1) in.fail("a visible object list presence byte other than 0 and 1");
    if (in.failed()) return false;
    if (has_lists) {
        auto lists = VOK_Visible_Object_Lists::from_record(record, this);
        if (!lists) {
            in.fail("visible object lists the input cannot hold");
            return false;
        }
        owned_visible_object_lists = std::move(lists);
        visible_object_lists = owned_visible_object_lists.get();
    }
    // All three lists are replaced before the first is read, because only this list class makes
    // its objects through the world. The nature player's dormant list is made with much larger
    // sizes than the others'.
    objects = std::make_unique<World_Object_List>(2048, 512);
    dormant_objects = number == 0 ? std::make_unique<World_Object_List>(16384, 8192)
                                  : std::make_unique<World_Object_List>(64, 128);
    late_pass_objects = std::make_unique<World_Object_List>(512, 512);
    // The nature player's objects count themselves again as they enter its lists (the others' go
    // into their lists uncounted): its saved counts would otherwise hold each of them twice.
    if (number == 0) clear_object_counts();
    // Same order as in the save. The first refused list ends the load, and what was read until
    // then stays in the player, so a player that answered false is only fit to be dropped.
    for (VOK_Object_List* list : {objects.get(), dormant_objects.get(), late_pass_objects.get()}) {
        in.u8();
        if (in.failed() || !list->load(in, world)) {
            // A general reason is given only when the input has not failed already.
            if (!in.failed()) in.fail("an object list whose records are refused");
            return false;
        }
    }
    in.u8();
    return !in.failed();
}

bool VOK_Player::link_after_load(VOK_Data_In& in) {
    // The old conditions go first, so that none of them remain beside those read from the block.
    // No player map is passed, since a saved game already uses the world's numbers.
    victory.reset();
    load_victory_conditions(in, nullptr, true);
    if (in.failed()) return false;
    // Runs after the victory block is accepted; on a refusal neither the objects nor the selection
    // are linked.
    for (VOK_Object_List* list : {objects.get(), dormant_objects.get(), late_pass_objects.get()})
        if (list) list->relink_all();
    link_selection();
    return true;
}
