/*
 * Declares three master type levels on top of the static one. The animated level derives from it,
 * and the copy and moving levels both derive from the animated level, so neither of those two
 * includes the other. Code holding a static pointer reaches what a level adds through the virtual
 * overrides for saving, attributes, speed and object making. The animated and moving levels each
 * declare a protected helper for each constructor form: copy, data, text and saved game.
 */
#pragma once
// The animated (code 20), copy-under-fog (code 25) and moving (code 30) levels of the master types.
// Animated adds a speed; copy makes the copies that stand in for objects under fog; moving adds the
// moving sprites, trails and turning values.
#include "Engine/data/master_static_object.h"

class VOK_Master_Animated_Object : public VOK_Master_Static_Object {
  public:
    static constexpr uint8_t code = 20;

    // construction: the four forms of the static level
    VOK_Master_Animated_Object(const VOK_Master_Animated_Object& source, bool run = true);
    // In the static level a false run skips the reading, so the fields keep their defaults and the
    // input does not move.
    VOK_Master_Animated_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    VOK_Master_Animated_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    VOK_Master_Animated_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                               const VOK_Data_Tables& tables, bool run = true);
    ~VOK_Master_Animated_Object() override;

    // overrides
    void upgrade_to(VOK_Master_Static_Object* other) override;
    // The static level ignores attribute 5, so a change to speed has to be caught in these three
    // overrides.
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void save_compact(VOK_Data_Out& out) const override;
    void save(VOK_Data_Out& out) const override;
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    // The static version builds a plain static type, so without an override at this level the copy
    // would lose speed.
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
    // The static level answers 0 for any terrain.
    float get_speed(int terrain = -1) const override;

    float speed = 0.0f; // tiles per second (attribute 5)

  protected:
    // Takes this level's own type, so it hides the static copy_fields instead of overriding it. A
    // call made inside the static level, as in its upgrade_to, therefore copies the static fields
    // alone.
    void copy_fields(const VOK_Master_Animated_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    // The static version returns the civilization's type that it copied from, or null for an empty
    // slot. A derived level can take its own unsaved fields from that same type.
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ);
};

class VOK_Master_Copy_Object : public VOK_Master_Animated_Object {
  public:
    static constexpr uint8_t code = 25;

    VOK_Master_Copy_Object(const VOK_Master_Copy_Object& source, bool run = true);
    VOK_Master_Copy_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    // Text form: the type is temporary.
    VOK_Master_Copy_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    // Saved-game form: visible_in_fog becomes 3.
    VOK_Master_Copy_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                           const VOK_Data_Tables& tables, bool run = true);
    ~VOK_Master_Copy_Object() override;

    // A new copy type with visible_in_fog 3.
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
    // A copy under fog of source for the player.
    VOK_Static_Object* make_copy_object(VOK_Player* player, float x, float y, float z,
                                        VOK_Static_Object* source);
};

class VOK_Master_Moving_Object : public VOK_Master_Animated_Object {
  public:
    static constexpr uint8_t code = 30;
    // One full turn in radians, 2 x 3.1415927.
    static constexpr float two_pi = 6.2831855f;

    VOK_Master_Moving_Object(const VOK_Master_Moving_Object& source, bool run = true);
    VOK_Master_Moving_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    VOK_Master_Moving_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    VOK_Master_Moving_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                             const VOK_Data_Tables& tables, bool run = true);
    ~VOK_Master_Moving_Object() override;

    // overrides
    const VOK_Master_Moving_Object* as_moving() const override { return this; }
    // The static version moves over just the static fields, so sprites, trail and turning values
    // depend on this override.
    void upgrade_to(VOK_Master_Static_Object* other) override;
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void save_compact(VOK_Data_Out& out) const override;
    void save(VOK_Data_Out& out) const override;
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
    // The largest float stands for no limit on acceleration, where the static level answers 0.
    float get_acceleration() const override { return largest_float; }
    // Deceleration is carried as a negative number, so code comparing it must mind the sign.
    float get_deceleration() const override { return -largest_float; }
    float get_turn_radius() const override { return turn_radius; }
    float get_turn_reference_speed() const override { return turn_reference_speed; }
    // True when the type turns step by step (turn_step_time set and a first moving sprite present).
    bool init_turning() override;
    bool set_turn_radius(float radius, float reference_speed) override;
    // Both rates start at largest_float, the same answer the static level gives, so a type without
    // turning values looks alike at either level.
    float get_turn_rate() const override { return turn_rate; }
    float get_full_turn_rate() const override { return full_turn_rate; }
    void set_full_turn_time(float seconds) override;
    // The moving sprites for an object, by the culture rule of the sprite getters.
    virtual VOK_Sprite* get_move_sprite_1(const VOK_Static_Object* object) const;
    virtual VOK_Sprite* get_move_sprite_2(const VOK_Static_Object* object) const;
    // Not virtual itself, but it forwards to a virtual getter, so a derived level that overrides
    // get_move_sprite_1 changes this result too.
    VOK_Sprite* get_moving_sprite(const VOK_Static_Object* object) const { return get_move_sprite_1(object); }
    VOK_Sprite* get_second_moving_sprite(const VOK_Static_Object* object) const {
        return get_move_sprite_2(object);
    }

    VOK_Sprite* move_sprite_1 = nullptr;
    VOK_Sprite* move_sprite_2 = nullptr;
    float turn_step_time = 0.0f; // attribute 6
    uint8_t moving_spare_byte_1 = 0;
    int16_t trail_type_id = -1;
    uint8_t trail_mode = 0;
    float trail_spacing = 0.0f;
    uint8_t moving_spare_byte_2 = 0;
    // The defaults from here down, radius and time 0 with speed and rates at largest_float,
    // describe a type whose turning is not limited.
    float turn_radius = 0.0f;
    float turn_reference_speed = largest_float;
    float turn_rate = largest_float;
    float full_turn_time = 0.0f;
    float full_turn_rate = largest_float;

  protected:
    void copy_fields(const VOK_Master_Moving_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ);

  private:
    void copy_moving_fields(const VOK_Master_Moving_Object& source);
    // The field is a member of the moving level, so the static culture_sprite, which takes
    // pointers to static members, cannot serve these sprites. Passing the member lets one routine
    // answer for both.
    VOK_Sprite* move_sprite(const VOK_Static_Object* object,
                            VOK_Sprite* VOK_Master_Moving_Object::*field) const;
};
