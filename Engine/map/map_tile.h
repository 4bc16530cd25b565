#pragma once
// One tile of the map, as far as the world reads and writes it today. The map core completes it.
// The coverage masks hold bit p - 1 for player p and live within one world update.
#include <cstdint>

class VOK_Static_Object;

struct VOK_Tile {
    uint8_t terrain = 0;
    uint8_t elevation = 0;
    uint8_t object_count = 0;
    VOK_Static_Object** objects = nullptr; // object_count 0 means no list
    uint8_t area_mask = 0;
    uint8_t shield_mask = 0;
    uint8_t detection_mask = 0;
};
