#pragma once
// Selection frames of world objects: the screen rectangle with its hit-point bar (frame style 0)
// drawn straight into a draw area, and the ground square with its bars (styles 2 and 3) entered
// as primitives into the view's sorted draw list. Coordinates are screen pixels; (sx, sy) is the
// screen point of the object's tile.
#include <cstdint>

class VOK_Static_Object;
class VOK_Draw_Area;
class VOK_Map;
class VOK_Sprite_Draw_List;

// The application's object drawing settings the frames read.
struct VOK_Object_Draw_Settings {
    int frame_style = 0;    // 0 screen rectangle, 1 wire box, 2 ground square, 3 like 2 for every object
    int force_wire_box = 0; // 1 forces the wire box
    int in_editor = 0;      // the scenario editor highlights types with selection_flags bit 0
    int shadow_colour = 0;  // palette index of the frame's shadow copy
};

// Frame colours (palette indices).
inline constexpr int frame_colour = 255;
inline constexpr int frame_colour_unselected = 133;
inline constexpr int bar_background_colour = 36;
inline constexpr int hit_bar_colour = 241;
inline constexpr int shield_bar_colour = 243;

// The sprite's box for the object's facet, relative to its picture point; false without a sprite
// or without a box.
bool object_sprite_bounds(VOK_Static_Object& object, int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1);

// Style 0: a one-pixel rectangle round the sprite and, while state <= 2 and the master has hit
// points, a 26-pixel bar above it. Nothing without a sprite or a box, or on an area that will not lock.
void draw_frame_2d(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy);

// Styles 2 and 3: the ground square (kind 1 at level 11, its shadow one pixel lower at level 10)
// and, for a selected object, the hit-point (kind 2) and shield (kind 9) bars at level 30. Sets the
// shape draw options' outline colour for highlighted objects. Nothing without a list or master.
void draw_list_frame(VOK_Static_Object& object, const VOK_Map& map, VOK_Sprite_Draw_List* list, int sx,
                     int sy, const VOK_Object_Draw_Settings& settings);

// Whether the sprite covers screen point (px, py) for an object drawn at (ox, oy); with tolerance
// t > 0, also any point up to t pixels before and t - 1 after it on each axis. False without a sprite.
bool sprite_hit_test(VOK_Static_Object& object, int ox, int oy, int px, int py, int t);

// Whether the sprite's box, placed at (ox, oy) plus the screen offsets, meets the rectangle
// (x0, y0)-(x1, y1) (either corner order; touching edges count). False without a sprite or a box.
bool sprite_box_overlaps(VOK_Static_Object& object, int ox, int oy, int x0, int y0, int x1, int y1);

class VOK_Color_Remap;

// Draws the object at tile screen point (sx, sy): sets the shape draw options (object id, outline
// flag and colour from the master's draw_flags, second option flag), enters the draw-list frame for
// a selected object in styles 2 and 3 (or every object in style 3), draws the sprite at the picture
// and ground points, and resets the id to -1 and both flags to 0. Nothing is drawn without a tile or
// from state 7 on.
void draw_object(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy,
                 const VOK_Color_Remap* colours, const VOK_Map& map,
                 const VOK_Object_Draw_Settings& settings);
