#pragma once
// A sprite: the definition of one animated graphic. Which SLP shape holds its frames, F frames per
// facing and N facings (the upper half drawn mirrored when the mirror threshold M is set), its layer,
// player colour, hit test, timing, frame sounds, and optional deltas (other sprites drawn with it at
// fixed offsets). The world keeps every sprite in one table by id; the shape is loaded when first
// needed and unloaded after 180,000 ms undrawn (age_shape, one sprite per world update).
//
// Data file: a 94-byte fixed record, 16 bytes per delta, 12 bytes per angle of angle sounds. The binary
// reader refuses a sound id, delta count or angle count the tables and the input cannot hold; delta
// sprite ids past the table resolve to none. The text reader refuses names longer than 24 characters.
#include "Engine/data/data_tables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;
class VOK_Shape;
class VOK_Draw_Area;
class VOK_Static_Object;
class VOK_World_Services;
struct VOK_Sprite_Instance;
class VOK_Color_Remap;

// One delta, kept as its file record gives it (the pointer bytes are written back as read).
struct VOK_Sprite_Delta {
    int16_t sprite_id = -1; // -1: the owning sprite itself
    uint8_t filler_1[2] = {0, 0};
    VOK_Sprite* sprite = nullptr; // resolved when the table is linked
    uint8_t pointer_bytes[4] = {0, 0, 0, 0};
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    int16_t angle = -1; // -1: at every angle
    uint8_t filler_2[2] = {0, 0};
};

// The sounds of one angle: up to three (frame, sound) slots, a negative frame ends the list.
struct VOK_Angle_Sounds {
    VOK_Sound* sounds[3] = {nullptr, nullptr, nullptr};
    int16_t frames[3] = {-1, -1, -1};
};

class VOK_Sprite {
  public:
    static constexpr size_t record_size = 94;
    static constexpr size_t delta_record_size = 16;
    static constexpr size_t angle_sound_record_size = 12;
    static constexpr uint32_t unload_after_ms = 180000;
    static constexpr int timing_category = 11;

    // construction
    // A blank sprite with that id.
    explicit VOK_Sprite(int16_t id);
    // One data-file record.
    VOK_Sprite(VOK_Data_In& in, const VOK_Sound_Table& sounds, const VOK_Id_Table<VOK_Color_Remap>* colours);
    // One text entry (after its id); an entry that ends before its first value leaves a blank sprite.
    VOK_Sprite(VOK_Text_In& in, int16_t id, const VOK_Sound_Table& sounds);
    ~VOK_Sprite();
    VOK_Sprite(const VOK_Sprite&) = delete;
    VOK_Sprite& operator=(const VOK_Sprite&) = delete;

    // linking and writing
    // Links every delta (-1 to itself, else the table's entry; none past the table), then drops the
    // shape and sets the shape switch so that the shape loads on demand.
    void resolve_deltas(const VOK_Sprite_Table& sprites);
    void save(VOK_Data_Out& out) const;

    // drawing
    // The shape frame index of (angle, frame); 1 when it is drawn mirrored.
    int get_facet(int angle, int frame, int* frame_index) const;
    void draw_frame(int angle, int frame, int x, int y, const VOK_Color_Remap* colour, VOK_Draw_Area* area,
                    int min_layer);
    void draw(int angle, int frame, int x, int y, int low_x, int low_y, const VOK_Color_Remap* colour,
              VOK_Draw_Area* area, int min_layer, int upper_only);
    void draw_layer_20(int angle, int frame, int x, int y, const VOK_Color_Remap* colour,
                       VOK_Draw_Area* area);
    void draw_lower_layers(int angle, int frame, int x, int y, const VOK_Color_Remap* colour,
                           VOK_Draw_Area* area, int skip_layer);

    // bounds and hits (relative to the drawing point)
    int get_frame_bounds(int* left, int* top, int* right, int* bottom, int shape_frame);
    int get_bounds(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom, int angle, int frame);
    int add_frame_bounds(int* left, int* top, int* right, int* bottom, int angle, int frame, int x_offset,
                         int y_offset);
    int hit_test(int x, int y, int angle, int frame);
    int hit_test_frame(int x, int y, int angle, int frame);
    int get_layer() const;
    int has_layer_below_6() const;
    bool has_stored_box() const { return (box_left || box_right) && (box_top || box_bottom); }

    // sounds and aging
    // A new instance of this sprite for the object at the angle: animated when flag bit 0 is set, else
    // a still one that plays its start sounds at once.
    VOK_Sprite_Instance create_instance(const VOK_Static_Object* object, int angle);
    // The sounds play through the services of the object's world, or the given ones (a particle has
    // no object); with neither, straight through the sound's group.
    void play_frame_sounds(int old_frame, int new_frame, int angle, const VOK_Static_Object* object,
                           int32_t pan, int32_t volume, VOK_World_Services* services = nullptr);
    void age_shape(uint32_t now);
    // Counts the shapes ageing freed, process-wide: a view whose last frame may point into one
    // drops that frame's nodes when the count moved.
    static uint32_t shapes_freed;
    // Loads the shape when it is absent and the switch allows it; true when a shape is there.
    bool load_shape();
    VOK_Shape* get_shape() const { return shape.get(); }
    // Installs a shape made elsewhere (tests, tools); the sprite owns it.
    void set_shape(std::unique_ptr<VOK_Shape> s);

    // Receives the milliseconds each shape load took, under timing category 11 (the application
    // installs its timing statistics here; none by default).
    static void (*add_timing)(int category, uint32_t milliseconds);

    // fields
    char file_name[25] = {};
    int32_t resource_id = -1;
    uint8_t shape_switch = 0;
    const VOK_Id_Table<VOK_Color_Remap>* colour_table = nullptr;
    std::unique_ptr<VOK_Shape> shape;
    uint32_t last_aging_time = 0;
    int32_t idle_time = 0;
    uint8_t reserved = 0;
    uint8_t layer = 0;
    int16_t colour_index = -1;
    uint8_t hit_mode = 0;
    int16_t box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;
    std::vector<VOK_Sprite_Delta> deltas;
    VOK_Sound* start_sound = nullptr;
    std::vector<VOK_Angle_Sounds> angle_sounds; // empty, or one per angle
    char name[25] = {};
    int16_t frames_per_angle = 0;
    int16_t angle_count = 0;
    float reference_speed = 0.0f;
    float frame_time = 0.0f;
    float replay_delay = 0.0f;
    uint8_t flags = 0;
    int16_t id = -1;
    uint8_t mirror_threshold = 0;
    uint8_t reserved_2 = 0;

    int16_t delta_count() const { return static_cast<int16_t>(deltas.size()); }
    bool has_angle_sounds() const { return !angle_sounds.empty(); }
};

// The sprite section of the main data file: the table size S, S presence words, then the record of
// every present slot; all sprites link their deltas after reading. False (and the table emptied) when
// the input is refused.
class VOK_Sprite_List {
  public:
    VOK_Sprite_List() = default;
    VOK_Sprite_List(const VOK_Sprite_List&) = delete;
    VOK_Sprite_List& operator=(const VOK_Sprite_List&) = delete;

    bool load(VOK_Data_In& in, const VOK_Sound_Table& sounds, const VOK_Id_Table<VOK_Color_Remap>* colours);
    void save(VOK_Data_Out& out) const;
    // The text table: "%hd %hd" size and entry count, then per entry its id and the sprite's text.
    bool load_text(VOK_Text_In& in, const VOK_Sound_Table& sounds);
    VOK_Sprite_Table table() const { return {ptrs_.data(), static_cast<int32_t>(ptrs_.size())}; }
    int32_t count() const { return static_cast<int32_t>(ptrs_.size()); }
    VOK_Sprite* get(int id) const { return table().get(id); }
    // Ages one sprite per call, in turn (the world calls it once per update).
    void age_next(uint32_t now);
    void clear();
    std::string error;

  private:
    void set_size(int size);
    std::vector<std::unique_ptr<VOK_Sprite>> sprites_;
    std::vector<VOK_Sprite*> ptrs_;
    int32_t age_index_ = 0;
};
