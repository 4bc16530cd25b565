#pragma once
// The sprites an animated object shows at once (body, carried load, damage flames, effects), each an
// instance with its own offset, frame and animation clock, kept sorted by draw order. Adding a sprite
// that is already there only counts a reference; each remove drops one before the node goes.
//
// Sprite flags read here: bit 0 animated (an animated instance; otherwise a still one, which plays
// the sprite's start sounds when made), bit 1 random start frame, bit 3 play once.
//
// Adding a sprite with a part on layer 5 or lower, and deleting its node, marks the map tiles under
// the owning object for redrawing: those parts are drawn into the terrain image.
// Saved form: per node the instance record (kind 1: 14 bytes, kind 2: 31 bytes) then order, flags
// and extra references; one byte 0 ends it. load returns 0 for an unknown kind, a sprite id the world
// does not have, or a short record.
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Sprite;
class VOK_Static_Object;
class VOK_Game_World;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Draw_Area;
class VOK_Color_Remap;

struct VOK_Sprite_Instance {
    VOK_Sprite* sprite = nullptr;
    uint8_t kind = 2; // 1 still, 2 animated
    int32_t offset_x = 0, offset_y = 0;
    int16_t frame = 0;
    uint8_t owner_view_only = 0;
    float frame_duration = 0.001f;
    float elapsed = 0.0f;
    int16_t previous_frame = 0;
    // Set by the update that moved the frame, cleared by the next update: simulation state, saved.
    uint8_t advanced = 0;
    uint8_t finished = 0;
    uint8_t play_state = 1; // 0 stopped, 1 playing, 2 holding the last frame
    float last_speed = 0.0f;
    // The frame sounds of the last advance still to play; drawing plays and clears them. Only what
    // the local player draws clears it, so it is kept apart from advanced and never saved.
    uint8_t sounds_pending = 0;

    // A new animated instance: draws its random start (one draw) when the sprite asks for it.
    void start(VOK_Sprite* s);
    // A new still instance: its random start frame (one draw), then the sprite's start sounds for
    // the object at the angle.
    void start_still(VOK_Sprite* s, int angle, const VOK_Static_Object* object);
    // Advances by seconds at the object's speed; returns finished.
    bool update(float seconds, float speed);
    bool is_animating() const;
    bool reached_frame(int f) const {
        return kind != 2 || (advanced && (finished || (frame >= f && previous_frame < f)));
    }
    void set_frame(int16_t f) {
        frame = f;
        if (kind == 2) previous_frame = f;
    }
    void set_offset(int32_t x, int32_t y) {
        offset_x = x;
        offset_y = y;
    }
    // An animated instance starts over from frame 0 and counts as advanced; a still one is unchanged.
    void restart() {
        if (kind != 2) return;
        previous_frame = frame;
        frame = 0;
        advanced = 1;
        sounds_pending = 1;
    }
    // Still instances answer for frame 0, animated ones for the current frame.
    int shown_frame() const { return kind == 2 ? frame : 0; }
    // The shape frame index for the angle; 1 when it is drawn mirrored. 0 without a sprite.
    int get_facet(int angle, int* frame_index) const;
    // The sprite's box relative to the drawing point (offsets not added); 0 without one.
    int get_bounds(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1, int angle) const;

    // drawing: (x, y) is the picture point, (low_x, low_y) the ground point; the instance's offset is
    // added to the picture point only. Animated instances play the frame sounds of their last
    // advance afterwards (draw: only while the shape option word is 0), whether drawn or not.
    void draw(int angle, int x, int y, int low_x, int low_y, const VOK_Color_Remap* colours,
              VOK_Draw_Area* area, const VOK_Static_Object* object);
    void draw_top_layer(int angle, int x, int y, const VOK_Color_Remap* colours, VOK_Draw_Area* area,
                        const VOK_Static_Object* object);
    void draw_lower_layers(int angle, int x, int y, const VOK_Color_Remap* colours, VOK_Draw_Area* area,
                           int skip_layer);
    // Still instances: the sprite's sounds of the step from frame 0 to 1.
    void play_start_sound(int angle, const VOK_Static_Object* object) const;
    // The smallest layer of the sprite (of its deltas when it has them, from 20); 20 without one.
    int min_layer() const;

  private:
    void play_advance_sounds(int angle, const VOK_Static_Object* object);
};

struct VOK_Sprite_Node {
    VOK_Sprite_Instance instance;
    uint8_t order = 0;
    uint8_t flags = 0; // bit 0 remove when finished, bit 1 exclusive
    uint8_t extra_refs = 0;
};

class VOK_Sprite_Instance_List {
  public:
    explicit VOK_Sprite_Instance_List(VOK_Static_Object* object) : object_(object) {}
    ~VOK_Sprite_Instance_List();
    VOK_Sprite_Instance_List(const VOK_Sprite_Instance_List&) = delete;
    VOK_Sprite_Instance_List& operator=(const VOK_Sprite_Instance_List&) = delete;

    // Nothing without a sprite (-1); returns the sprite's node index. A sprite already in the list
    // only gains a reference.
    int add_sprite(VOK_Sprite* sprite, int order, int offset_x, int offset_y, int angle);
    void remove_sprite(VOK_Sprite* sprite);
    void clear();
    // Fresh instances of the same sprites, orders and offsets (angle 0, new animation state, flags
    // 0, no extra references); the list is unchanged.
    std::vector<VOK_Sprite_Node> copy_nodes() const;
    // Drops the list's own nodes and takes the chain.
    void assign_nodes(std::vector<VOK_Sprite_Node> chain);
    bool contains(const VOK_Sprite* sprite) const { return find(sprite) >= 0; }
    void set_flags(const VOK_Sprite* sprite, uint8_t flags);
    // Each instance in order; finished nodes with flag bit 0 go.
    void update(float seconds, float speed);
    bool is_animating(const VOK_Sprite* sprite) const;
    bool is_finished(const VOK_Sprite* sprite) const;
    bool reached_frame(const VOK_Sprite* sprite, int frame) const;
    int get_frame(const VOK_Sprite* sprite) const;
    // The still sprites' start sounds for the facet, at the list's object (frame 0 to 1); animated
    // sprites sound through their frames instead.
    void play_start_sounds(int angle) const;
    void set_frame(const VOK_Sprite* sprite, int16_t frame);
    // The instance's frame set to 0; false when the sprite is not in the list.
    bool reset_frame(const VOK_Sprite* sprite);
    int get_facet(const VOK_Sprite* sprite, int angle, int* frame_index) const;
    // The sprite's box for the angle and its instance's frame; 0 when the sprite is not in the list.
    int get_bounds(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1, const VOK_Sprite* sprite,
                   int angle) const;
    // The smallest layer of any instance; 20 for an empty list.
    int min_layer() const;

    // drawing, in draw order; after a node with the exclusive flag, draw skips the nodes of the
    // same order that follow it
    void draw(int angle, int x, int y, int low_x, int low_y, const VOK_Color_Remap* colours,
              VOK_Draw_Area* area);
    void draw_top_layer(int angle, int x, int y, const VOK_Color_Remap* colours, VOK_Draw_Area* area);
    void draw_lower_layers(int angle, int x, int y, const VOK_Color_Remap* colours, VOK_Draw_Area* area,
                           int skip_layer);

    void save(VOK_Data_Out& out) const;
    int load(VOK_Data_In& in, VOK_Game_World* world);

    std::vector<VOK_Sprite_Node> nodes; // draw order

  private:
    int find(const VOK_Sprite* sprite) const;
    // Marks the map tiles under the object for redrawing when the sprite has a ground-level part.
    void redraw_low_layers(const VOK_Sprite* sprite) const;
    VOK_Static_Object* object_;
};
