/*
 * Reads sprites from the data file or the text table, writes them back, and draws, measures,
 * hit-tests and sounds them. A sprite is either a single shape or a set of deltas that place other
 * sprites around its anchor, so loading has to finish with resolve_deltas before deltas can be
 * followed. Drawing and queries turn an angle and frame into a shape frame through get_facet and
 * load the shape on first use. draw_frame clears the idle time that age_next, called repeatedly
 * with the current time, builds up until age_shape frees the shape again.
 */
#include "Engine/data/sprite.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cstring>

namespace {
// The last byte is overwritten with a terminator, so a field that fills all 25 bytes loses its
// final character but can still be used as a C string.
void read_fixed_text(VOK_Data_In& in, char (&out)[25]) {
    in.read(out, sizeof out);
    out[sizeof out - 1] = '\0';
}

// Copying into a zeroed buffer makes the bytes after the terminator zero, whatever the source
// array holds there.
void write_fixed_text(VOK_Data_Out& out, const char (&text)[25]) {
    char buf[25] = {};
    std::memcpy(buf, text, strnlen(text, sizeof buf - 1));
    out.write(buf, sizeof buf);
}

bool text_word(VOK_Text_In& in, char (&out)[25], const char* what) {
    // The buffer is larger than the field so that an overlong word can be read whole and quoted in
    // the message. 24 characters fit with their terminator; 25 are refused.
    char buf[256];
    if (!in.word(buf, sizeof buf, what)) return false;
    if (std::strlen(buf) >= sizeof out) {
        in.fail(std::string("a sprite ") + what + " longer than 24 characters: " + buf);
        return false;
    }
    std::memcpy(out, buf, std::strlen(buf) + 1);
    return true;
}
} // namespace

// An optional hook: load_shape reports its loading time here when a function is set.
void (*VOK_Sprite::add_timing)(int, uint32_t) = nullptr;

// ---- construction ----

VOK_Sprite::VOK_Sprite(int16_t id_) : id(id_) {}

// The order of these reads is the record layout, and save has to match it field by field. The
// delta count and the sound flag stand in the middle of the fixed part, while the records they
// announce follow after it. On a refusal the sprite is left partly filled, so the caller must test
// the input before using it.
VOK_Sprite::VOK_Sprite(VOK_Data_In& in, const VOK_Sound_Table& sounds,
                       const VOK_Id_Table<VOK_Color_Remap>* colours)
    : colour_table(colours) {
    read_fixed_text(in, name);
    read_fixed_text(in, file_name);
    resource_id = in.i32();
    shape_switch = in.u8();
    reserved = in.u8();
    layer = in.u8();
    colour_index = in.i16();
    hit_mode = in.u8();
    box_left = in.i16();
    box_top = in.i16();
    box_right = in.i16();
    box_bottom = in.i16();
    const int16_t n_deltas = in.i16();
    start_sound = vok_read_sound_ref(in, sounds);
    const uint8_t has_sounds = in.u8();
    frames_per_angle = in.i16();
    angle_count = in.i16();
    reference_speed = in.f32();
    frame_time = in.f32();
    replay_delay = in.f32();
    flags = in.u8();
    id = in.i16();
    mirror_threshold = in.u8();
    reserved_2 = in.u8();
    // Checked before the loop so that a damaged count can neither run negative nor make the loop
    // read far past the input.
    if (n_deltas < 0 || !in.can_hold(n_deltas, delta_record_size)) {
        in.fail("a sprite delta count the input cannot hold");
        return;
    }
    for (int i = 0; i < n_deltas && !in.failed(); ++i) {
        VOK_Sprite_Delta d;
        d.sprite_id = in.i16();
        in.read(d.filler_1, 2);
        // The filler and pointer bytes are kept as read so that save can write the same bytes
        // back; the link to the other sprite is set in resolve_deltas.
        in.read(d.pointer_bytes, 4);
        d.x_offset = in.i16();
        d.y_offset = in.i16();
        d.angle = in.i16();
        in.read(d.filler_2, 2);
        deltas.push_back(d);
    }
    if (has_sounds) {
        if (angle_count < 0 || !in.can_hold(angle_count, angle_sound_record_size)) {
            in.fail("a sprite angle count the input cannot hold");
            return;
        }
        // There is one entry per angle, because the file stores no separate count for them.
        angle_sounds.resize(static_cast<size_t>(angle_count));
        for (VOK_Angle_Sounds& a : angle_sounds) {
            for (int s = 0; s < 3 && !in.failed(); ++s) {
                a.frames[s] = in.i16();
                a.sounds[s] = vok_read_sound_ref(in, sounds);
            }
        }
    }
}

VOK_Sprite::VOK_Sprite(VOK_Text_In& in, int16_t id_, const VOK_Sound_Table& sounds) : id(id_) {
    // With no text left, the sprite stays valid with nothing but its id set.
    if (in.at_end()) return;
    if (!text_word(in, name, "name") || !text_word(in, file_name, "file name")) return;
    resource_id = in.i32();
    frames_per_angle = in.i16();
    angle_count = in.i16();
    const int16_t mirrored = in.i16();
    // The threshold is three quarters of the angle count, with each part rounded down: 8 angles
    // give 2 + 4 = 6. get_facet treats 0 as no mirroring.
    mirror_threshold = mirrored > 0 ? static_cast<uint8_t>((angle_count >> 2) + (angle_count >> 1)) : 0;
    reserved = in.byte();
    layer = in.byte();
    colour_index = in.i16();
    // The flag columns do not come in bit order: this one sets 4, and those after the hit mode set
    // 1, 2 and 8. The column for bit 1 must be above 0, while the others accept any nonzero value.
    if (in.i16() != 0) flags |= 4;
    hit_mode = in.byte();
    if (in.i16() > 0) flags |= 1;
    if (in.i16() != 0) flags |= 2;
    if (in.i16() != 0) flags |= 8;
    box_left = in.i16();
    box_top = in.i16();
    box_right = in.i16();
    box_bottom = in.i16();
    reference_speed = in.f32();
    frame_time = in.f32();
    replay_delay = in.f32();
    reserved_2 = in.byte();
    const int16_t n_deltas = in.i16("delta count");
    const int16_t sound_id = in.i16("start sound index");
    if (!sounds.valid_id(sound_id)) in.fail("a start sound index lies past the sound table");
    start_sound = sounds.get(sound_id);
    const int16_t n_sound_lines = in.i16("angle sound line count");
    // The loops below depend on the counts read above, so a failed read has to stop here. A
    // negative delta count simply gives no deltas.
    if (in.failed()) return;
    for (int i = 0; i < n_deltas && !in.failed(); ++i) {
        VOK_Sprite_Delta d;
        d.sprite_id = in.i16("delta sprite id");
        d.x_offset = in.i16();
        d.y_offset = in.i16();
        d.angle = in.i16();
        deltas.push_back(d);
    }
    if (n_sound_lines <= 0) return;
    angle_sounds.resize(static_cast<size_t>(std::max<int16_t>(angle_count, 0)));
    int previous_angle = -1;
    int slot = 0;
    for (int i = 0; i < n_sound_lines && !in.failed(); ++i) {
        if (in.at_end()) break; // a line cut off by the end of the file is skipped
        const int16_t angle = in.i16("sound angle");
        const int16_t frame = in.i16("sound frame");
        const int16_t sound = in.i16("sound index");
        if (in.failed()) break;
        if (!sounds.valid_id(sound)) {
            in.fail("an angle sound index lies past the sound table");
            break;
        }
        // The slot restarts whenever the angle changes, so the lines of one angle must stand
        // together. For angles 0, 0, 1, 0 the last line goes to slot 0 of angle 0 again and
        // replaces the first.
        if (angle != previous_angle) slot = 0;
        previous_angle = angle;
        // A line for an angle outside the sprite, or a fourth one for the same angle, is read and
        // dropped. Its sound index has already been checked, so a bad index fails the input even
        // on such a line.
        if (angle < 0 || angle >= angle_count || slot > 2) continue;
        angle_sounds[angle].frames[slot] = frame;
        angle_sounds[angle].sounds[slot] = sounds.get(sound);
        ++slot;
    }
}

VOK_Sprite::~VOK_Sprite() = default;

void VOK_Sprite::set_shape(std::unique_ptr<VOK_Shape> s) {
    shape = std::move(s);
    // Passing null drops the shape but leaves the switch as it was, so load_shape may still load
    // from the file.
    shape_switch = shape ? 1 : shape_switch;
}

// ---- linking and writing ----

void VOK_Sprite::resolve_deltas(const VOK_Sprite_Table& sprites) {
    // An id of -1 makes the sprite a part of itself, which is how one with deltas shows its own
    // shape. This cannot recurse, because the drawing methods call draw_frame on a part and not
    // draw. The pointers are borrowed and hold only while the table's sprites live.
    for (VOK_Sprite_Delta& d : deltas)
        d.sprite = d.sprite_id == -1 ? this : sprites.get(d.sprite_id);
    shape.reset();
    // Replaces the switch read from the record, so a save after a load writes 1 here.
    shape_switch = 1;
}

void VOK_Sprite::save(VOK_Data_Out& out) const {
    write_fixed_text(out, name);
    write_fixed_text(out, file_name);
    out.i32(resource_id);
    out.u8(shape_switch);
    out.u8(reserved);
    out.u8(layer);
    out.i16(colour_index);
    out.u8(hit_mode);
    out.i16(box_left);
    out.i16(box_top);
    out.i16(box_right);
    out.i16(box_bottom);
    out.i16(delta_count());
    out.i16(vok_sound_id(start_sound));
    out.u8(has_angle_sounds() ? 1 : 0);
    out.i16(frames_per_angle);
    out.i16(angle_count);
    out.f32(reference_speed);
    out.f32(frame_time);
    out.f32(replay_delay);
    out.u8(flags);
    out.i16(id);
    out.u8(mirror_threshold);
    out.u8(reserved_2);
    for (const VOK_Sprite_Delta& d : deltas) {
        out.i16(d.sprite_id);
        out.write(d.filler_1, 2);
        out.write(d.pointer_bytes, 4);
        out.i16(d.x_offset);
        out.i16(d.y_offset);
        out.i16(d.angle);
        out.write(d.filler_2, 2);
    }
    // The reader expects exactly angle_count entries of three pairs when the flag byte is 1, so
    // angle_sounds must keep that size.
    for (const VOK_Angle_Sounds& a : angle_sounds)
        for (int s = 0; s < 3; ++s) {
            out.i16(a.frames[s]);
            out.i16(vok_sound_id(a.sounds[s]));
        }
}

// ---- facets and shapes ----

int VOK_Sprite::get_facet(int angle, int frame, int* frame_index) const {
    // Shapes may store only one side's facets and draw the rest mirrored. With 8 angles and
    // threshold 6, angles 2 to 6 are stored as facets 0 to 4, angle 0 mirrors angle 4, 1 mirrors
    // 3, and 7 mirrors 5. The index is not checked against the shape, so callers must do that.
    const int n = angle_count, f = frames_per_angle, m = mirror_threshold;
    int index, mirrored = 0;
    // Two angles share a single stored facet. The general rule would not mirror angle 1 at
    // threshold 1 and would point past that facet.
    if (m != 0 && n == 2) {
        index = frame;
        mirrored = angle == 1;
    } else if (m != 0 && (angle > m || angle < (n >> 2))) {
        const int h = n >> 1;
        const int a = angle > h ? h - angle + n : h - angle;
        index = frame + f * (a - (n >> 2));
        mirrored = 1;
    } else if (m != 0) {
        index = frame + f * (angle - (n >> 2));
    } else {
        index = frame + f * angle;
    }
    if (frame_index) *frame_index = index;
    return mirrored;
}

bool VOK_Sprite::load_shape() {
    if (shape) return true;
    if (!shape_switch) return false;
    char path[32];
    // The longest name has 24 characters, so with the extension and terminator it needs 29 of the
    // 32 bytes.
    std::snprintf(path, sizeof path, "%s.shp", file_name);
    const uint32_t start = timeGetTime();
    auto s = std::make_unique<VOK_Shape>(path, resource_id);
    if (add_timing) add_timing(timing_category, timeGetTime() - start);
    // A failed load leaves the shape empty and the switch on, so the next call tries the file
    // again.
    if (s->is_loaded()) shape = std::move(s);
    return shape != nullptr;
}

void VOK_Sprite::draw_frame(int angle, int frame, int x, int y, const VOK_Color_Remap* colour,
                            VOK_Draw_Area* area, int min_layer) {
    if (frame >= frames_per_angle || frame < 0) frame = 0;
    if (!load_shape()) return;
    // Marks the shape as in use; age_shape restarts its count when it finds 0.
    idle_time = 0;
    shape_draw_options.draw_level = std::max<int>(layer, min_layer);
    int index = 0;
    const int mirrored = get_facet(angle, frame, &index);
    // A colour index in the record takes precedence over the caller's colour. If the table or its
    // entry is absent, the renderer's current player colour stays in force and the caller's is
    // still not used.
    if (colour_index >= 0) {
        if (colour_table)
            if (const VOK_Color_Remap* c = colour_table->get(colour_index))
                VOK_SLP_Renderer::set_player_colour(c->player_colour);
    } else if (colour) {
        VOK_SLP_Renderer::set_player_colour(colour->player_colour);
    }
    // The file may hold fewer frames than the record's angles and frames call for, so the index is
    // tested before anything is queued.
    if (index < 0 || index >= shape->get_frame_count()) return;
    // A sprite with its own box gives the drawn node that box (about the anchor) instead of its
    // frame's, so that picking and redraws follow the box.
    VOK_Sprite_Draw_List* list = shape_draw_options.deferred ? shape_draw_options.draw_list : nullptr;
    if (list && has_stored_box()) {
        // Mirroring negates and swaps the sides: a box from -10 to 30 becomes -30 to 10.
        if (mirrored)
            list->set_pending_rectangle(int16_t(-box_right), box_top, int16_t(-box_left), box_bottom);
        else
            list->set_pending_rectangle(box_left, box_top, box_right, box_bottom);
    }
    if (mirrored)
        shape->draw_mirrored(area, x, y, index, nullptr);
    else
        shape->draw(area, x, y, index, nullptr);
    // Without this, the box would still be pending when the next sprite is drawn.
    if (list) list->clear_pending_rectangle();
}

namespace {
// An angle out of range becomes 0 and not the nearest valid one, so callers can index with the
// result as long as there is at least one angle.
int clamp_angle(int angle, int n) {
    return angle >= n || angle < 0 ? 0 : angle;
}
// Converts the parent's angle to the part's own angle count: angle 6 of 16 becomes 6 * 8 / 16 = 3
// for a part with 8 angles, and 0 for a part with one.
int scaled_angle(int angle, const VOK_Sprite* delta, int n) {
    return n > 0 ? angle * delta->angle_count / n : 0;
}
} // namespace

// Two positions come in: layers above 10 other than 19 are drawn at x and y, the rest at low_x and
// low_y. With upper_only, layers below 20 are left out. Once there are deltas, the sprite's own
// shape appears only through a delta that points back to it, and the deltas of a part are not
// followed further.
void VOK_Sprite::draw(int angle, int frame, int x, int y, int low_x, int low_y, const VOK_Color_Remap* colour,
                      VOK_Draw_Area* area, int min_layer, int upper_only) {
    angle = clamp_angle(angle, angle_count);
    if (deltas.empty()) {
        if (upper_only && layer < 20) return;
        if (layer > 10 && layer != 19)
            draw_frame(angle, frame, x, y, colour, area, min_layer);
        else
            draw_frame(angle, frame, low_x, low_y, colour, area, min_layer);
        return;
    }
    for (const VOK_Sprite_Delta& d : deltas) {
        VOK_Sprite* s = d.sprite;
        // A negative delta angle fits every angle of the parent; otherwise the part shows at that
        // one parent angle, compared before scaling.
        if (!s || (d.angle >= 0 && d.angle != angle)) continue;
        if (upper_only && s->layer < 20) continue;
        const int a = scaled_angle(angle, s, angle_count);
        if (s->layer > 10 && s->layer != 19)
            s->draw_frame(a, frame, x + d.x_offset, y + d.y_offset, colour, area, min_layer);
        else
            s->draw_frame(a, frame, low_x + d.x_offset, low_y + d.y_offset, colour, area, min_layer);
    }
}

// Draws the single layer that draw_lower_layers stops short of, with the same rules for parts as
// draw.
void VOK_Sprite::draw_layer_20(int angle, int frame, int x, int y, const VOK_Color_Remap* colour,
                               VOK_Draw_Area* area) {
    angle = clamp_angle(angle, angle_count);
    if (deltas.empty()) {
        if (layer == 20) draw_frame(angle, frame, x, y, colour, area, 0);
        return;
    }
    for (const VOK_Sprite_Delta& d : deltas) {
        VOK_Sprite* s = d.sprite;
        if (!s || (d.angle >= 0 && d.angle != angle) || s->layer != 20) continue;
        s->draw_frame(scaled_angle(angle, s, angle_count), frame, x + d.x_offset, y + d.y_offset, colour,
                      area, 0);
    }
}

// Unlike draw, this puts every layer at the one position given; skip_layer lets the caller leave
// out one layer below 20.
void VOK_Sprite::draw_lower_layers(int angle, int frame, int x, int y, const VOK_Color_Remap* colour,
                                   VOK_Draw_Area* area, int skip_layer) {
    angle = clamp_angle(angle, angle_count);
    if (deltas.empty()) {
        if (layer < 20 && layer != skip_layer) draw_frame(angle, frame, x, y, colour, area, 0);
        return;
    }
    for (const VOK_Sprite_Delta& d : deltas) {
        VOK_Sprite* s = d.sprite;
        if (!s || (d.angle >= 0 && d.angle != angle) || s->layer >= 20 || s->layer == skip_layer) continue;
        s->draw_frame(scaled_angle(angle, s, angle_count), frame, x + d.x_offset, y + d.y_offset, colour,
                      area, 0);
    }
}

// ---- bounds and hits ----

int VOK_Sprite::get_frame_bounds(int* left, int* top, int* right, int* bottom, int shape_frame) {
    if (!load_shape()) return 0;
    if (shape_frame < 0 || shape_frame >= shape->get_frame_count()) return 0;
    return shape->get_frame_bounds(left, top, right, bottom, shape_frame) ? 1 : 0;
}

int VOK_Sprite::add_frame_bounds(int* left, int* top, int* right, int* bottom, int angle, int frame,
                                 int x_offset, int y_offset) {
    angle = clamp_angle(angle, angle_count);
    if (frame >= frames_per_angle || frame < 0) frame = 0;
    int index = 0;
    const int mirrored = get_facet(angle, frame, &index);
    int l, t, r, b;
    // A frame that cannot be measured leaves the caller's rectangle untouched, so the other parts
    // still count.
    if (!get_frame_bounds(&l, &t, &r, &b, index)) return 0;
    if (mirrored) {
        const int ml = -r;
        r = -l;
        l = ml;
    }
    l += x_offset;
    r += x_offset;
    t += y_offset;
    b += y_offset;
    *left = std::min(*left, l);
    *top = std::min(*top, t);
    *right = std::max(*right, r);
    *bottom = std::max(*bottom, b);
    return 1;
}

int VOK_Sprite::get_bounds(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom, int angle,
                           int frame) {
    if (!shape && !shape_switch) return 0;
    // The load is attempted even when the stored box answers the query, and the box is returned
    // whether or not it succeeded.
    const bool loaded = load_shape();
    if (has_stored_box()) {
        *left = box_left;
        *top = box_top;
        *right = box_right;
        *bottom = box_bottom;
        return 1;
    }
    angle = clamp_angle(angle, angle_count);
    // The rectangle starts as the anchor point and can only grow, so a frame spanning 5 to 20 is
    // reported as 0 to 20.
    int l = 0, t = 0, r = 0, b = 0;
    if (deltas.empty()) {
        // A shape that could not be made has no frames: no second attempt within one query.
        if (loaded) add_frame_bounds(&l, &t, &r, &b, angle, frame, 0, 0);
    } else if (hit_mode != 0) {
        for (const VOK_Sprite_Delta& d : deltas)
            if (d.sprite)
                d.sprite->add_frame_bounds(&l, &t, &r, &b, scaled_angle(angle, d.sprite, angle_count), frame,
                                           d.x_offset, d.y_offset);
    }
    *left = static_cast<int16_t>(l);
    *top = static_cast<int16_t>(t);
    *right = static_cast<int16_t>(r);
    *bottom = static_cast<int16_t>(b);
    // A rectangle without extent in one direction counts as no bounds, though the outputs have
    // been written. A sprite with deltas and hit mode 0 ends here with zeros.
    return (l == 0 && r == 0) || (t == 0 && b == 0) ? 0 : 1;
}

int VOK_Sprite::hit_test_frame(int x, int y, int angle, int frame) {
    angle = clamp_angle(angle, angle_count);
    if (frame >= frames_per_angle || frame < 0) frame = 0;
    if (!load_shape()) return 0;
    int index = 0;
    const int mirrored = get_facet(angle, frame, &index);
    if (index < 0 || index >= shape->get_frame_count()) return 0;
    // Mode 1 leaves the decision to the shape, mode 2 accepts the frame's rectangle including its
    // edges, and other modes never hit.
    if (hit_mode == 1) return shape->hit_test(x, y, index, mirrored, 0, 1) ? 1 : 0;
    if (hit_mode == 2) {
        int l, t, r, b;
        if (!shape->get_frame_bounds(&l, &t, &r, &b, index)) return 0;
        const bool in_x = mirrored ? (x >= -r && x <= -l) : (x >= l && x <= r);
        return in_x && y >= t && y <= b ? 1 : 0;
    }
    return 0;
}

int VOK_Sprite::hit_test(int x, int y, int angle, int frame) {
    // The stored box can only add hits: a point outside it still goes on to the shapes below.
    if (has_stored_box() && x >= box_left && x <= box_right && y >= box_top && y <= box_bottom) return 1;
    angle = clamp_angle(angle, angle_count);
    if (deltas.empty()) return hit_test_frame(x, y, angle, frame);
    // Whether a part can be hit depends on the part's own hit mode and not on this sprite's.
    for (const VOK_Sprite_Delta& d : deltas)
        if (d.sprite && d.sprite->hit_test_frame(x - d.x_offset, y - d.y_offset,
                                                 scaled_angle(angle, d.sprite, angle_count), frame))
            return 1;
    return 0;
}

int VOK_Sprite::get_layer() const {
    if (deltas.empty()) return layer;
    // Starting at 20 caps the answer, so parts on higher layers, or no linked part at all, give
    // 20.
    int lowest = 20;
    for (const VOK_Sprite_Delta& d : deltas)
        if (d.sprite && d.sprite->layer < lowest) lowest = d.sprite->layer;
    return lowest;
}

int VOK_Sprite::has_layer_below_6() const {
    // The sprite's own layer counts here even when it has deltas, whereas get_layer then looks at
    // the parts alone.
    if (layer <= 5) return 1;
    for (const VOK_Sprite_Delta& d : deltas)
        if (d.sprite && d.sprite->layer <= 5) return 1;
    return 0;
}

// ---- sounds and aging ----

void VOK_Sprite::play_frame_sounds(int old_frame, int new_frame, int angle, const VOK_Static_Object* object,
                                   int32_t pan, int32_t volume, VOK_World_Services* services) {
    if (old_frame == new_frame) return;
    // The caller's services come first, then those of the object's world; with neither, the sound
    // plays directly.
    if (!services && object)
        if (VOK_Game_World* w = object->get_world()) services = &w->get_services();
    auto play_sound = [services](VOK_Sound* sound, int mode, int32_t p, int32_t v, int filter1, int filter2) {
        if (services)
            services->play_sprite_sound(sound, mode, p, v, filter1, filter2);
        else
            sound->play(mode, p, v, filter1, filter2);
    };
    angle = clamp_angle(angle, angle_count);
    int32_t opan = 0, ovol = 0;
    const bool positioned = object && object->sound_position(&opan, &ovol);
    // A step back to exactly 0 is not a wrap. Going from 9 to 0 stays silent and the following
    // step from 0 plays the start sound, while 9 to 2 plays it at once, so a cycle sounds it once.
    const bool wrapped = new_frame != 0 && new_frame < old_frame;
    if (start_sound && (old_frame == 0 || wrapped)) {
        if (!object)
            play_sound(start_sound, 2, pan, volume, -1, -1);
        else if (positioned)
            play_sound(start_sound, 2, opan, ovol, object->get_color(), -1);
    }
    if (angle_sounds.empty() || angle >= static_cast<int>(angle_sounds.size())) return;
    const VOK_Angle_Sounds& a = angle_sounds[angle];
    for (int s = 0; s < 3; ++s) {
        const int f = a.frames[s];
        // The first negative frame ends the list, so used slots must come before unused ones.
        if (f < 0) break;
        if (!a.sounds[s]) continue;
        if (old_frame < new_frame) {
            // The range includes the old frame and excludes the new one, so consecutive steps
            // never play a frame twice: 2 to 5 covers 2, 3 and 4.
            if (!(old_frame <= f && f < new_frame)) continue;
            if (!object)
                play_sound(a.sounds[s], 2, 0, 0, -1, -1);
            else if (positioned)
                play_sound(a.sounds[s], 2, opan, ovol, -1, -1);
        } else {
            // After a wrap the range has two pieces: from 8 to 1 it covers frame 8 to the end of
            // the cycle and then frame 0.
            if (!(f >= old_frame || f < new_frame)) continue;
            if (!object)
                play_sound(a.sounds[s], 2, pan, volume, -1, -1);
            else if (positioned)
                play_sound(a.sounds[s], 2, opan, ovol, object->get_color(), -1);
        }
    }
}

void VOK_Sprite::age_shape(uint32_t now) {
    if (!shape_switch || !shape) return;
    // An idle time of 0 means a draw since the last visit, so this visit only starts the clock.
    // The time before it is not counted.
    if (idle_time == 0) {
        idle_time = 1;
        last_aging_time = now;
        return;
    }
    // Unsigned subtraction stays right when the millisecond clock wraps around. The sum is formed
    // in 64 bits and capped so that it cannot turn negative.
    const uint32_t step = now - last_aging_time;
    const int64_t total = static_cast<int64_t>(idle_time) + step;
    idle_time = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    last_aging_time = now;
    if (idle_time >= static_cast<int32_t>(unload_after_ms)) {
        // The switch stays on, so the next draw loads the shape again.
        shape.reset();
        ++shapes_freed;
    }
}

uint32_t VOK_Sprite::shapes_freed = 0;

// ---- the sprite section ----

void VOK_Sprite_List::clear() {
    sprites_.clear();
    ptrs_.clear();
    age_index_ = 0;
}

// sprites_ owns the sprites and ptrs_ mirrors it slot by slot, so both must change together. The
// size must not be negative, which both loaders check beforehand.
void VOK_Sprite_List::set_size(int size) {
    clear();
    sprites_.resize(static_cast<size_t>(size));
    ptrs_.assign(static_cast<size_t>(size), nullptr);
}

bool VOK_Sprite_List::load(VOK_Data_In& in, const VOK_Sound_Table& sounds,
                           const VOK_Id_Table<VOK_Color_Remap>* colours) {
    error.clear();
    const int16_t size = in.i16();
    if (size < 0 || !in.can_hold(size, 4)) {
        in.fail("a sprite table size the input cannot hold");
    } else {
        set_size(size);
        // The presence words of all slots come before the first record, so they have to be read
        // and kept first.
        std::vector<uint8_t> present(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            present[i] = in.u32() != 0;
        for (int i = 0; i < size && !in.failed(); ++i) {
            if (!present[i]) continue;
            auto s = std::make_unique<VOK_Sprite>(in, sounds, colours);
            // Deltas find sprites by slot, so a record under another id would link the wrong
            // picture.
            if (!in.failed() && s->id != i) in.fail("a sprite record whose id is not its slot");
            ptrs_[i] = s.get();
            sprites_[i] = std::move(s);
        }
    }
    if (in.failed()) {
        error = in.message().empty() ? "the sprite section is cut short" : in.message();
        clear();
        return false;
    }
    // Linking waits until every record is in, because a delta may name a sprite in a later slot.
    for (auto& s : sprites_)
        if (s) s->resolve_deltas(table());
    return true;
}

void VOK_Sprite_List::save(VOK_Data_Out& out) const {
    out.i16(static_cast<int16_t>(sprites_.size()));
    for (const auto& s : sprites_)
        out.u32(s ? 1 : 0);
    for (const auto& s : sprites_)
        if (s) s->save(out);
}

bool VOK_Sprite_List::load_text(VOK_Text_In& in, const VOK_Sound_Table& sounds) {
    error.clear();
    clear();
    const int16_t size = in.i16("sprite table size");
    const int16_t entries = in.i16("sprite entry count");
    if (!in.failed() && size < 0) in.fail("a negative sprite table size");
    if (!in.failed()) set_size(size);
    for (int n = 0; n < entries && !in.failed(); ++n) {
        const int16_t sid = in.i16("sprite id");
        if (in.failed()) break;
        if (sid < 0 || sid >= size) {
            in.fail("a sprite id outside the sprite table");
            break;
        }
        auto s = std::make_unique<VOK_Sprite>(in, sid, sounds);
        ptrs_[sid] = s.get();
        // A repeated id replaces the earlier sprite, and ptrs_ has already been pointed at the new
        // one.
        sprites_[sid] = std::move(s);
    }
    if (in.failed()) {
        error = in.message();
        clear();
        return false;
    }
    // Slots the text leaves out get a sprite with nothing but an id, so save writes a record for
    // every slot. Deltas are not linked on this path; save needs only their ids.
    for (int i = 0; i < size; ++i)
        if (!sprites_[i]) {
            sprites_[i] = std::make_unique<VOK_Sprite>(static_cast<int16_t>(i));
            ptrs_[i] = sprites_[i].get();
        }
    return true;
}

// Visits one slot per call, empty ones included, which spreads the work over many calls. No idle
// time is lost between visits, since age_shape measures from its own last timestamp.
void VOK_Sprite_List::age_next(uint32_t now) {
    if (sprites_.empty()) return;
    if (age_index_ >= count()) age_index_ = 0;
    if (VOK_Sprite* s = ptrs_[age_index_]) s->age_shape(now);
    ++age_index_;
}

VOK_Sprite_Instance VOK_Sprite::create_instance(const VOK_Static_Object* object, int angle) {
    VOK_Sprite_Instance instance;
    // Bit 1 of the flags chooses an instance that is started; without it the instance stands still
    // and needs the angle and object to pick its picture.
    if (flags & 1)
        instance.start(this);
    else
        instance.start_still(this, angle, object);
    return instance;
}
