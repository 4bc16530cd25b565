/*
 * Builds, copies, reads, writes and changes three levels of master types: animated, which adds the
 * speed, and on top of it the copy level and the moving level with its sprites, turning and trail
 * data. The animated and moving constructors build their base with run false and then call one
 * copy or read method, which calls the base's method first, so base fields come before own fields
 * and the stream is read once. The save methods keep that order. An attribute number is handled by
 * the level that owns it and otherwise passed down to the base.
 */
#include "Engine/data/master_moving_object.h"

#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/data/text_in.h"
#include "Engine/objects/animated_object.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/static_object.h"

// ---- animated level ----

VOK_Master_Animated_Object::VOK_Master_Animated_Object(const VOK_Master_Animated_Object& s, bool run)
    : VOK_Master_Static_Object(s, false) {
    // run is false when a derived constructor, such as the moving level's, builds this part. The
    // derived copy_fields then fills this level through its own chain of calls.
    if (run) {
        copy_fields(s);
        // All three ids take s.id, even where s has a different base_id or current_id. This
        // matters later because move_sprite looks up other civilizations by base_id.
        id = base_id = current_id = s.id;
    }
    // Set whatever run says. Constructors finish from the base upwards, so the most derived one
    // writes last and its code stays.
    type_code = code;
}

VOK_Master_Animated_Object::VOK_Master_Animated_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Static_Object(in, t, false) {
    // The base was built with false because read_fields reads the base fields itself. If both
    // read, the base fields would be taken from the stream twice and all later values would shift.
    if (run) read_fields(in, t);
    type_code = code;
}

VOK_Master_Animated_Object::VOK_Master_Animated_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                                       bool run)
    : VOK_Master_Static_Object(in, t, id_, false) {
    if (run) read_text_fields(in, t, id_);
    type_code = code;
}

VOK_Master_Animated_Object::VOK_Master_Animated_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                       const VOK_Data_Tables& t, bool run)
    : VOK_Master_Static_Object(in, civ, t, false) {
    // The returned source type can be dropped here, since each level has already used it inside
    // the call.
    if (run) read_compact_fields(in, civ);
    type_code = code;
}

VOK_Master_Animated_Object::~VOK_Master_Animated_Object() = default;

void VOK_Master_Animated_Object::copy_fields(const VOK_Master_Animated_Object& s) {
    VOK_Master_Static_Object::copy_fields(s);
    speed = s.speed;
}

void VOK_Master_Animated_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    VOK_Master_Static_Object::read_fields(in, t);
    speed = in.f32();
}

void VOK_Master_Animated_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    VOK_Master_Static_Object::read_text_fields(in, t, id_);
    speed = in.f32("speed");
}

const VOK_Master_Static_Object*
VOK_Master_Animated_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    // The base returns the type that serves as source for fields missing from the stream. It is
    // passed on so that a derived level can copy its own part.
    const VOK_Master_Static_Object* src = VOK_Master_Static_Object::read_compact_fields(in, civ);
    speed = in.f32();
    return src;
}

void VOK_Master_Animated_Object::upgrade_to(VOK_Master_Static_Object* other) {
    VOK_Master_Static_Object::upgrade_to(other);
    // The other type may lack this level. The cast then gives null and the present speed stays.
    if (auto* o = dynamic_cast<VOK_Master_Animated_Object*>(other)) speed = o->speed;
}

void VOK_Master_Animated_Object::set_attribute(float v, uint8_t a) {
    // Attribute 5 is the speed in all three attribute methods. From a speed of 2, adding 0.5 gives
    // 2.5, and multiplying that by 1.5 gives 3.75.
    if (a == 5)
        speed = v;
    else
        VOK_Master_Static_Object::set_attribute(v, a);
}

void VOK_Master_Animated_Object::add_attribute(float v, uint8_t a) {
    if (a == 5)
        speed += v;
    else
        VOK_Master_Static_Object::add_attribute(v, a);
}

void VOK_Master_Animated_Object::multiply_attribute(float v, uint8_t a) {
    if (a == 5)
        speed *= v;
    else
        VOK_Master_Static_Object::multiply_attribute(v, a);
}

void VOK_Master_Animated_Object::save_compact(VOK_Data_Out& out) const {
    VOK_Master_Static_Object::save_compact(out);
    out.f32(speed);
}

void VOK_Master_Animated_Object::save(VOK_Data_Out& out) const {
    VOK_Master_Static_Object::save(out);
    // The speed is written as a bare value with no tag, so its place after the base fields must
    // match read_fields.
    out.f32(speed);
}

VOK_Static_Object* VOK_Master_Animated_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return vok_make_world_object(this, player, x, y, z, 20);
}

std::unique_ptr<VOK_Master_Static_Object> VOK_Master_Animated_Object::duplicate() const {
    // The true is needed: with false the copy constructor would copy neither the speed nor the ids
    // at this level.
    return std::make_unique<VOK_Master_Animated_Object>(*this, true);
}

// The argument is ignored at this level.
float VOK_Master_Animated_Object::get_speed(int) const {
    return speed;
}

// ---- copy level ----

VOK_Master_Copy_Object::VOK_Master_Copy_Object(const VOK_Master_Copy_Object& s, bool run)
    : VOK_Master_Animated_Object(s, run) {
    // This level adds no copy or read step of its own, so it hands run on to the animated
    // constructor instead of passing false. Only the code set there has to be replaced.
    type_code = code;
}

VOK_Master_Copy_Object::VOK_Master_Copy_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Animated_Object(in, t, run) {
    type_code = code;
}

VOK_Master_Copy_Object::VOK_Master_Copy_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                               bool run)
    : VOK_Master_Animated_Object(in, t, id_, run) {
    // Only the text form marks the type as temporary; the other three constructors leave the flag
    // as the base set it.
    if (run) is_temporary = 1;
    type_code = code;
}

VOK_Master_Copy_Object::VOK_Master_Copy_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                               const VOK_Data_Tables& t, bool run)
    : VOK_Master_Animated_Object(in, civ, t, run) {
    // Set after the base has read its fields, so it replaces whatever value they left.
    if (run) visible_in_fog = 3;
    type_code = code;
}

VOK_Master_Copy_Object::~VOK_Master_Copy_Object() = default;

std::unique_ptr<VOK_Master_Static_Object> VOK_Master_Copy_Object::duplicate() const {
    auto t = std::make_unique<VOK_Master_Copy_Object>(*this, true);
    // The copy constructor does not force this value, so duplicate sets it to match the compact
    // constructor.
    t->visible_in_fog = 3;
    return t;
}

VOK_Static_Object* VOK_Master_Copy_Object::make_copy_object(VOK_Player* player, float x, float y, float z,
                                                            VOK_Static_Object* source) {
    return vok_make_fog_copy(this, player, x, y, z, source);
}

// ---- moving level ----

VOK_Master_Moving_Object::VOK_Master_Moving_Object(const VOK_Master_Moving_Object& s, bool run)
    : VOK_Master_Animated_Object(s, false) {
    if (run) {
        copy_fields(s);
        id = base_id = current_id = s.id;
        // Must follow copy_fields, because it works from turn_step_time and move_sprite_1.
        init_turning();
    }
    type_code = code;
}

VOK_Master_Moving_Object::VOK_Master_Moving_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Animated_Object(in, t, false) {
    if (run) read_fields(in, t);
    type_code = code;
}

VOK_Master_Moving_Object::VOK_Master_Moving_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                                   bool run)
    : VOK_Master_Animated_Object(in, t, id_, false) {
    if (run) read_text_fields(in, t, id_);
    type_code = code;
}

VOK_Master_Moving_Object::VOK_Master_Moving_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                   const VOK_Data_Tables& t, bool run)
    : VOK_Master_Animated_Object(in, civ, t, false) {
    if (run) read_compact_fields(in, civ);
    type_code = code;
}

VOK_Master_Moving_Object::~VOK_Master_Moving_Object() = default;

// Copies this level only, without the base and without the turning values. The sprites are copied
// as pointers, so both types then refer to the same sprites.
void VOK_Master_Moving_Object::copy_moving_fields(const VOK_Master_Moving_Object& s) {
    move_sprite_1 = s.move_sprite_1;
    move_sprite_2 = s.move_sprite_2;
    turn_step_time = s.turn_step_time;
    moving_spare_byte_1 = s.moving_spare_byte_1;
    trail_type_id = s.trail_type_id;
    trail_mode = s.trail_mode;
    trail_spacing = s.trail_spacing;
    moving_spare_byte_2 = s.moving_spare_byte_2;
}

// The turning values are not copied: every copy computes its own with init_turning.
void VOK_Master_Moving_Object::copy_fields(const VOK_Master_Moving_Object& s) {
    VOK_Master_Animated_Object::copy_fields(s);
    copy_moving_fields(s);
}

void VOK_Master_Moving_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    VOK_Master_Animated_Object::read_fields(in, t);
    // The stream holds sprite ids, which are turned into pointers here; save turns them back into
    // ids.
    move_sprite_1 = vok_read_sprite_ref(in, t.sprites);
    move_sprite_2 = vok_read_sprite_ref(in, t.sprites);
    turn_step_time = in.f32();
    // The spare bytes are kept so that save can write them back in their places.
    moving_spare_byte_1 = in.u8();
    trail_type_id = in.i16();
    trail_mode = in.u8();
    trail_spacing = in.f32();
    moving_spare_byte_2 = in.u8();
    // The full form stores the five turning values, so they are taken as read and init_turning is
    // not called. save must therefore write all five.
    turn_radius = in.f32();
    turn_reference_speed = in.f32();
    turn_rate = in.f32();
    full_turn_time = in.f32();
    full_turn_rate = in.f32();
}

void VOK_Master_Moving_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    VOK_Master_Animated_Object::read_text_fields(in, t, id_);
    // The loop goes through the addresses of the two members so that both get the same check and
    // lookup. The order in the braces is the order in the text.
    for (VOK_Sprite** s : {&move_sprite_1, &move_sprite_2}) {
        const int16_t sid = in.i16("moving sprite index");
        // The id is checked before it is used for the lookup on the next line.
        if (!t.sprites.valid_id(sid)) in.fail("a moving sprite index lies past the sprite table");
        *s = t.sprites.get(sid);
    }
    turn_step_time = in.f32();
    moving_spare_byte_1 = in.byte();
    trail_type_id = in.i16();
    trail_mode = in.byte();
    trail_spacing = in.f32();
    moving_spare_byte_2 = in.byte();
    // The text form has no turning values, so they are computed here, once both the sprites and
    // the step time are known.
    init_turning();
}

const VOK_Master_Static_Object*
VOK_Master_Moving_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    const VOK_Master_Static_Object* src = VOK_Master_Animated_Object::read_compact_fields(in, civ);
    // Uses copy_moving_fields and not copy_fields, because the base fields are already in place
    // and the speed just read from the stream would be overwritten by the source's. If the source
    // is not a moving type, nothing is copied.
    if (const auto* m = dynamic_cast<const VOK_Master_Moving_Object*>(src)) copy_moving_fields(*m);
    init_turning();
    turn_step_time = in.f32();
    return src;
}

// Derives the turning values from the time for one angle step and the number of angles in
// move_sprite_1. A step time of 0.1 with 16 angles gives a full turn in 1.6 seconds and a rate of
// 2 pi / 1.6, about 3.93 radians per second. The result is true only when the rate was derived in
// this way.
bool VOK_Master_Moving_Object::init_turning() {
    if (turn_step_time != 0.0f) {
        // Without the sprite the number of angles is unknown. Nothing has been written yet, so the
        // turning values stay as they were.
        if (!move_sprite_1) return false;
        set_full_turn_time(turn_step_time * static_cast<float>(move_sprite_1->angle_count));
        turn_rate = full_turn_rate;
        return true;
    }
    // A step time of zero means no turning delay: a full turn takes no time and the rates get the
    // largest float in place of infinity. The values are set although the result is false.
    turn_radius = 0.0f;
    turn_reference_speed = largest_float;
    turn_rate = largest_float;
    full_turn_time = 0.0f;
    full_turn_rate = largest_float;
    return false;
}

// The rate is a full circle divided by the time needed to travel the circumference, which comes
// down to speed over radius. Radius 2 at speed 4 takes about 3.14 seconds per circle, a rate of 2
// radians per second. A zero in either argument would lead to a division by zero, so it is refused
// and the old values stay.
bool VOK_Master_Moving_Object::set_turn_radius(float radius, float reference_speed) {
    if (radius == 0.0f || reference_speed == 0.0f) return false;
    turn_radius = radius;
    turn_reference_speed = reference_speed;
    turn_rate = two_pi / (radius * two_pi / reference_speed);
    return true;
}

void VOK_Master_Moving_Object::set_full_turn_time(float seconds) {
    full_turn_time = seconds;
    // Zero seconds would divide by zero. It can arise even with a step time set, when the sprite
    // has an angle count of 0.
    full_turn_rate = seconds != 0.0f ? two_pi / seconds : largest_float;
}

void VOK_Master_Moving_Object::upgrade_to(VOK_Master_Static_Object* other) {
    VOK_Master_Animated_Object::upgrade_to(other);
    // The animated call has already taken the speed, so only this level's fields remain, and only
    // if the other type has them.
    if (auto* o = dynamic_cast<VOK_Master_Moving_Object*>(other)) copy_moving_fields(*o);
}

void VOK_Master_Moving_Object::set_attribute(float v, uint8_t a) {
    if (a == 6)
        turn_step_time = v;
    else
        VOK_Master_Animated_Object::set_attribute(v, a);
}

void VOK_Master_Moving_Object::add_attribute(float v, uint8_t a) {
    if (a == 6)
        turn_step_time += v;
    else
        VOK_Master_Animated_Object::add_attribute(v, a);
}

void VOK_Master_Moving_Object::multiply_attribute(float v, uint8_t a) {
    if (a == 6)
        turn_step_time *= v;
    else
        VOK_Master_Animated_Object::multiply_attribute(v, a);
}

void VOK_Master_Moving_Object::save_compact(VOK_Data_Out& out) const {
    VOK_Master_Animated_Object::save_compact(out);
    // Of this level's fields the compact form holds only the step time. The reader takes sprites
    // and trail data from the source type.
    out.f32(turn_step_time);
}

void VOK_Master_Moving_Object::save(VOK_Data_Out& out) const {
    VOK_Master_Animated_Object::save(out);
    // The order and width of these writes must match read_fields exactly, since the values carry
    // no tags.
    out.i16(vok_sprite_id(move_sprite_1));
    out.i16(vok_sprite_id(move_sprite_2));
    out.f32(turn_step_time);
    out.u8(moving_spare_byte_1);
    out.i16(trail_type_id);
    out.u8(trail_mode);
    out.f32(trail_spacing);
    out.u8(moving_spare_byte_2);
    out.f32(turn_radius);
    out.f32(turn_reference_speed);
    out.f32(turn_rate);
    out.f32(full_turn_time);
    out.f32(full_turn_rate);
}

VOK_Static_Object* VOK_Master_Moving_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return vok_make_world_object(this, player, x, y, z, 30);
}

std::unique_ptr<VOK_Master_Static_Object> VOK_Master_Moving_Object::duplicate() const {
    return std::make_unique<VOK_Master_Moving_Object>(*this, true);
}

// Finds the sprite that fits the culture of the object, with the member pointer choosing which of
// the two sprites is meant. The type's own sprite is the fallback when there is no object, no
// civilization for the culture, or no moving type under base_id there.
VOK_Sprite* VOK_Master_Moving_Object::move_sprite(const VOK_Static_Object* object,
                                                  VOK_Sprite* VOK_Master_Moving_Object::*field) const {
    VOK_Sprite* own = this->*field;
    if (!object) return own;
    const int culture = object->get_color();
    // No lookup is needed when the object's culture is this type's own civilization. Types with a
    // code above 70 keep their own sprite in any culture.
    if (culture == get_civ() || type_code > 70) return own;
    // A type found in the other civilization decides alone: if its sprite is null, null is
    // returned and not this type's own sprite.
    if (const VOK_Civilization* civ = culture_civilization(object, culture))
        if (const auto* m = dynamic_cast<const VOK_Master_Moving_Object*>(civ->get_master_type(base_id)))
            return m->*field;
    return own;
}

VOK_Sprite* VOK_Master_Moving_Object::get_move_sprite_1(const VOK_Static_Object* o) const {
    return move_sprite(o, &VOK_Master_Moving_Object::move_sprite_1);
}

VOK_Sprite* VOK_Master_Moving_Object::get_move_sprite_2(const VOK_Static_Object* o) const {
    return move_sprite(o, &VOK_Master_Moving_Object::move_sprite_2);
}
