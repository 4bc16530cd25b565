#pragma once
// One tile of the map. The drawing caches belong to the view and shown_visibility to the visibility
// maps; the map only resets them. The coverage masks hold bit p - 1 for player p and live within one
// world update.
#include <cstdint>

class VOK_Shape;
class VOK_Static_Object;
struct VOK_Particle;

// flags bits
constexpr uint8_t tile_overlap_flag = 0x01;
constexpr uint8_t tile_footprint_mask = 0x60; // bits 5 and 6: 1 member, 2 anchor
constexpr uint8_t tile_footprint_member = 0x20;
constexpr uint8_t tile_footprint_anchor = 0x40;

struct VOK_Tile {
    // The terrain the views draw and blend.
    int drawn_terrain() const { return shown_terrain != 255 ? shown_terrain : terrain; }

    int16_t screen_x = 0;
    int16_t screen_y = 0;
    uint8_t slope_shape = 0;
    uint8_t terrain = 0;
    uint8_t elevation = 0;
    uint8_t drawn_visibility = 0;      // 0, 15 or 128 as last drawn; 204 forces a redraw
    uint8_t drawn_visible_edges = 255; // 255 none
    uint8_t shown_visibility = 0;
    uint8_t highlight = 0;
    uint8_t flags = 0;
    uint8_t footprint_link = 0; // member: step to the anchor (high nibble y, low x); anchor: shape index
    uint8_t object_count = 0;
    uint8_t drawn_explored_edges = 255;
    uint8_t deleting = 0;
    VOK_Shape* image = nullptr;
    VOK_Static_Object** objects = nullptr; // a pool block; object_count 0 means no list
    VOK_Particle* particles = nullptr;
    uint8_t particle_count = 0;
    uint8_t area_mask = 0;
    uint8_t shield_mask = 0;
    uint8_t detection_mask = 0;
    // The terrain the viewing player is shown where it differs from the simulated one (a ground
    // mark it has not seen yet, or one it sees as another kind); 255 shows the simulated terrain.
    // Never saved and never read by the simulation: a loaded game shows the simulated terrain.
    uint8_t shown_terrain = 255;
};
