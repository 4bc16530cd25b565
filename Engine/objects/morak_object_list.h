#pragma once
// The game layer's object list: the engine list whose loader also makes the game's own object
// classes, the combat objects (type code 70) and the buildings (80), before passing every other code
// to the engine's factory.
//
// Until the game's combat and building objects exist, a record of code 70 or 80 makes no object and
// the list's load is refused, as the engine refuses every code it has no class for.
#include "Engine/objects/object_list.h"

class MORAK_Object_List : public VOK_Object_List {
  public:
    MORAK_Object_List(int32_t capacity, int32_t step) : VOK_Object_List(capacity, step) {}

    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) override;
};
