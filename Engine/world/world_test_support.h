#pragma once
// Small worlds for the tests: definitions made in memory (two civilizations, a blank sprite, terrain
// tables, an object group), players on a blank map, and objects of a bare master type.
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <memory>
#include <vector>

namespace world_test {

// A civilization record without master types: names, attribute count n, culture.
inline std::unique_ptr<VOK_Civilization> make_civilization(const char* name, int attributes,
                                                           uint8_t culture) {
    Byte_Writer w;
    w.text(name, 20);
    w.i16(static_cast<int16_t>(attributes));
    w.i16(-1);
    w.i16(-1);
    w.text(name, 20);
    for (int i = 0; i < 4; ++i)
        w.i16(-1);
    for (int i = 0; i < attributes; ++i)
        w.f32(i < 4 ? 200.0f : 0.0f);
    w.u8(culture);
    w.i16(0); // master types
    Byte_Reader r(w.data().data(), w.size());
    VOK_Memory_In in(r);
    auto civ = std::make_unique<VOK_Civilization>(in);
    civ->load_master_types(in, VOK_Data_Tables{});
    return civ;
}

// A bare master type read from zeros, then given an id, a class and a name.
inline std::unique_ptr<VOK_Master_Static_Object> make_type(int16_t id, int16_t object_class,
                                                           const char* name) {
    std::vector<uint8_t> zeros(4096, 0);
    Byte_Reader r(zeros.data(), zeros.size());
    VOK_Memory_In in(r);
    auto t = std::make_unique<VOK_Master_Static_Object>(in, VOK_Data_Tables{});
    t->id = t->base_id = t->current_id = id;
    t->object_class = object_class;
    t->name = std::string(name);
    t->enabled = 1;
    return t;
}

// Definitions a data file can carry today.
inline void fill_definitions(VOK_Game_World& w) {
    w.civilizations.push_back(make_civilization("Nature", 200, 0));
    w.civilizations.push_back(make_civilization("First", 200, 1));
    w.data_file_values[0] = 7;
    w.terrain_rows = 2;
    w.terrain_columns = 3;
    w.terrain_restrictions = {{1.0f, 0.5f, 0.25f}, {}};
    w.terrain_records = {{{1, 2, 3, 1.5f}, {4, 5, 6, 2.5f}, {7, 8, 9, 3.5f}}, {}};
    // A sprite table of three slots with a blank sprite in slot 1.
    Byte_Writer sw;
    VOK_Memory_Out so(sw);
    sw.i16(3);
    sw.i32(0);
    sw.i32(1);
    sw.i32(0);
    VOK_Sprite(int16_t(1)).save(so);
    Byte_Reader sr(sw.data().data(), sw.size());
    VOK_Memory_In si(sr);
    w.sprites->load(si, VOK_Sound_Table{}, nullptr);
    VOK_Object_Group g;
    g.id = 4;
    g.name = "Walls";
    g.has_name = true;
    g.members = {72, 117};
    w.object_groups.push_back(g);
}

// An object of the type for the player at (x, y), alive, entered in its main list and the world.
inline VOK_Static_Object* add_object(VOK_Game_World& w, VOK_Player* p, VOK_Master_Static_Object* type,
                                     float x, float y) {
    auto* o = new VOK_Static_Object(type, p, x, y, 0.0f, 1);
    o->id = w.get_next_object_id();
    o->state = 2;
    p->add_object(o, 0, 0);
    return o;
}

} // namespace world_test
