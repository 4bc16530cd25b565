#pragma once
// How world objects draw: their sprite (through their sprite instances when they have them), the
// selection frame in four styles and its bars, group and debug numbers, and the pixel and rectangle
// hit tests of mouse selection. Coordinates are screen pixels; (sx, sy) is the screen point of the
// object's tile, the picture point adds the object's screen offsets and the ground point its ground
// offsets.
//
// Frame styles: 0 a screen rectangle round the sprite with a hit-point bar (drawn into the area);
// 1 a wire box of the outline in white lines (drawn into the area); 2 a square on the ground with
// bars, entered into the view's sorted draw list, or drawn as lines by draw_frame_back/front;
// 3 like 2 for every object, measured with the master's size instead of its outline.
#include <cstdint>

class VOK_Static_Object;
class VOK_Draw_Area;
class VOK_Map;
class VOK_Sprite_Draw_List;
class VOK_Shape;
class VOK_Color_Remap;

// The application's object drawing settings the frames read.
struct VOK_Object_Draw_Settings {
    int frame_style = 0;    // 0 screen rectangle, 1 wire box, 2 ground square, 3 like 2 for every object
    int force_wire_box = 0; // 1 forces the wire box
    int in_editor = 0;      // the scenario editor highlights types with selection_flags bit 0
    int shadow_colour = 0;  // palette index of the frame's shadow copy
    // Debug numbers over selected objects: object ids, else formation ids.
    int show_object_ids = 0;
    int show_formation_ids = 0;
    // The interface's number shapes: frame n shows n (group numbers and debug digits); none: none drawn.
    VOK_Shape* number_shapes = nullptr;
    // The main view's clip rectangle (inclusive). The line frames (wire box, direct-line squares)
    // are drawn only while the main view has one.
    int has_view_clip = 0;
    int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
};

// The settings the objects' virtual drawing operations use; the application fills them in.
extern VOK_Object_Draw_Settings object_draw_settings;

// Frame colours (palette indices).
inline constexpr int frame_colour = 255;
inline constexpr int frame_colour_unselected = 133;
inline constexpr int bar_background_colour = 36;
inline constexpr int hit_bar_colour = 241;
inline constexpr int shield_bar_colour = 243;
inline constexpr int line_shield_bar_colour = 242; // the shield bar of the direct-line frames

// The sprite's box for the object's facet (and its instance's frame), relative to its picture
// point; false without a sprite or without a box.
bool object_sprite_bounds(VOK_Static_Object& object, int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1);

// Style 0: a one-pixel rectangle round the sprite and, while state <= 2 and the master has hit
// points, a 26-pixel bar above it. Nothing without a sprite or a box, or on an area that will not lock.
void draw_frame_2d(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy);

// Styles 2 and 3: the ground square (kind 1 at level 11, its shadow one pixel lower at level 10),
// for a selected object of the viewing player its group numbers, and for a selected object the
// hit-point (kind 2) and shield (kind 9) bars at level 30 and the debug numbers. Sets the shape
// draw options' outline colour for highlighted objects. Nothing without a list or master. The area
// only receives number shapes when the view draws them at once rather than deferring them.
void draw_list_frame(VOK_Static_Object& object, const VOK_Map& map, VOK_Sprite_Draw_List* list, int sx,
                     int sy, const VOK_Object_Draw_Settings& settings, VOK_Draw_Area* area = nullptr);

// The back and front parts of the line frames, drawn into the area: style 1 (or forced) the wire
// box, whose front part sits 16 pixels higher; styles 2 and 3 the ground square's two back and two
// front edges, the front part followed by the hit-point and shield bars; style 0 front: the screen
// rectangle. Nothing without a master, or (lines) while the main view has no clip rectangle.
void draw_frame_back(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                     const VOK_Object_Draw_Settings& settings);
void draw_frame_front(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                      const VOK_Object_Draw_Settings& settings);

// Whether the sprite covers screen point (px, py) for an object drawn at (ox, oy), at its instance's
// frame; with tolerance t > 0, also any point up to t pixels before and t - 1 after it on each axis.
// False without a sprite.
bool sprite_hit_test(VOK_Static_Object& object, int ox, int oy, int px, int py, int t);

// Whether the sprite's box, placed at (ox, oy) plus the screen offsets, meets the rectangle
// (x0, y0)-(x1, y1) (either corner order; touching edges count). False without a sprite or a box.
bool sprite_box_overlaps(VOK_Static_Object& object, int ox, int oy, int x0, int y0, int x1, int y1);

// Draws the object at tile screen point (sx, sy): sets the shape draw options (object id, outline
// flag and colour from the master's draw_flags, second option flag), enters the draw-list frame for
// a selected object in styles 2 and 3 (or every object in style 3), draws the sprite instances (or
// the sprite) at the picture and ground points, and resets the id to -1 and both flags to 0.
// Nothing is drawn without a tile or from state 7 on.
void draw_object(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy,
                 const VOK_Color_Remap* colours, const VOK_Map& map,
                 const VOK_Object_Draw_Settings& settings);

// The sprite's layers below the top layer at the ground point (on a tile, state below 7).
void draw_lower_layers(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy,
                       const VOK_Color_Remap* colours);
// The frame's back part, the sprite's top layer at the picture point, then the frame's front part
// (the frame only for a selected object or in style 3); on a tile, state 6 or below.
void draw_top_layer(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                    const VOK_Object_Draw_Settings& settings);
// The draw-list frame alone, when a view draw list is active, the wire box is not forced and the
// style is 2 or 3.
void draw_selection_marks(VOK_Static_Object& object, VOK_Draw_Area* area, int sx, int sy, const VOK_Map& map,
                          const VOK_Object_Draw_Settings& settings);
