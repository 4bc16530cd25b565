// The selection's command mask: what the player's own selected objects can carry out, folded into
// one mask for the pointer's cursor and rollover text.
#include "Engine/data/master_static_object.h"
#include "Engine/objects/static_object.h"
#include "Game/world/morak_player.h"

uint32_t MORAK_Player::selection_class_mask(int object_class) {
    switch (object_class) {
    case 1: return 0x40002;
    case 9: case 10: case 11: case 13: case 15: case 16: case 36: case 37: case 38: case 39: case 40:
    case 43: case 48: case 62: case 63: case 64: return 0x1;
    case 14: return 0x60;
    case 32: case 33: case 34: case 35: return 0x3;
    case 44: case 47: case 49: case 52: case 55: case 56: return 0x10103;
    case 46: case 51: return 0x10102;
    case 50: return 0x10187;
    case 53: return 0x103;
    case 54: return 0x10112;
    case 57: case 61: return 0x102;
    case 58: return 0x10163;
    default: return 0;
    }
}

void MORAK_Player::update_selection_command_mask() {
    uint32_t mask = 0;
    int seen = 0;
    for (int i = 0; i < max_selection && seen < selection_count; ++i) {
        const VOK_Static_Object* o = selection[i];
        if (!o) continue;
        ++seen;
        if (!o->owner || o->owner->number != number || !o->master) continue;
        const int cls = o->master->object_class;
        const int id = o->master->id;
        mask |= selection_class_mask(cls);
        const bool carries = o->resource_amount > 0.0f;
        if (cls == 58 && carries) {
            switch (o->resource_type) {
            case 0: case 15: case 16: case 17: mask |= 1u << 11; break;
            case 1: mask |= 1u << 12; break;
            case 2: mask |= 1u << 13; break;
            case 3: mask |= 1u << 17; break;
            default: break;
            }
        } else if (id == 13 && carries) {
            mask |= 1u << 14;
        } else if (cls == 51) {
            mask |= 1u << 15;
        }
        if (id == 79 || id == 196 || (id >= 234 && id <= 236)) mask |= 1u;
    }
    selection_command_mask = mask;
}
