#pragma once
// The game layer's object list: the engine list whose loader also makes the game's own object
// classes, the combat objects (type code 70) and the buildings (80), before passing every other code
// to the engine's factory.
//
// The classes of codes 70 and 80 live in the game layer: the list asks the world's object loader
// (VOK_Game_World::load_object) for them. An engine world has no class for them and refuses the
// record, as the engine refuses every code it has no class for.
#include "Engine/objects/object_list.h"

class MORAK_Object_List : public VOK_Object_List {
  public:
    MORAK_Object_List(int32_t capacity, int32_t step) : VOK_Object_List(capacity, step) {}

    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) override;
};
