#pragma once
// The sprites an animated object shows at once (body, carried load, damage flames, effects), each an
// instance with its own offset, frame and animation clock, kept sorted by draw order. Adding a sprite
// that is already there only counts a reference; each remove drops one before the node goes.
//
// Sprite flags read here: bit 0 animated, bit 1 random start frame, bit 3 play once.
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

struct VOK_Sprite_Instance {
    VOK_Sprite* sprite = nullptr;
    uint8_t kind = 2; // 1 still, 2 animated
    int32_t offset_x = 0, offset_y = 0;
    int16_t frame = 0;
    uint8_t owner_view_only = 0;
    float frame_duration = 0.001f;
    float elapsed = 0.0f;
    int16_t previous_frame = 0;
    uint8_t advanced = 0;
    uint8_t finished = 0;
    uint8_t play_state = 1; // 0 stopped, 1 playing, 2 holding the last frame
    float last_speed = 0.0f;

    // A new animated instance: draws its random start (one draw) when the sprite asks for it.
    void start(VOK_Sprite* s);
    // Advances by seconds at the object's speed; returns finished.
    bool update(float seconds, float speed);
    bool is_animating() const;
    bool reached_frame(int f) const {
        return kind == 2 && advanced && (finished || (frame >= f && previous_frame < f));
    }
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

    // Nothing without a sprite; returns the sprite's node index.
    int add_sprite(VOK_Sprite* sprite, int order, int offset_x, int offset_y, int angle);
    void remove_sprite(VOK_Sprite* sprite);
    void clear() { nodes.clear(); }
    bool contains(const VOK_Sprite* sprite) const { return find(sprite) >= 0; }
    void set_flags(const VOK_Sprite* sprite, uint8_t flags);
    // Each instance in order; finished nodes with flag bit 0 go.
    void update(float seconds, float speed);
    bool is_animating(const VOK_Sprite* sprite) const;
    bool is_finished(const VOK_Sprite* sprite) const;
    bool reached_frame(const VOK_Sprite* sprite, int frame) const;
    int get_frame(const VOK_Sprite* sprite) const;
    // Every sprite's start sounds for the facet, at the list's object (frame 0 to 1).
    void play_start_sounds(int angle) const;

    void save(VOK_Data_Out& out) const;
    int load(VOK_Data_In& in, VOK_Game_World* world);

    std::vector<VOK_Sprite_Node> nodes; // draw order

  private:
    int find(const VOK_Sprite* sprite) const;
    VOK_Static_Object* object_;
};
