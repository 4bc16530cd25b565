#include "Engine/objects/morak_object_list.h"

#include "Engine/world/game_world.h"

VOK_Static_Object* MORAK_Object_List::load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world) {
    switch (type_code) {
    case 70: // combat objects
    case 80: // buildings
        // The game's world makes its own classes.
        return world ? world->load_object(type_code, in) : nullptr;
    default:
        return VOK_Object_List::load_object(type_code, in, world);
    }
}
