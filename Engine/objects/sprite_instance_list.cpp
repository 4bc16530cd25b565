/*
 * Plays the sprites attached to one object: it steps their frames by elapsed time, draws them in
 * order, and saves and loads them. An instance is still (kind 1, fixed frame) or animated (kind 2,
 * stepped by update), and a list holds the instances as nodes sorted by ascending order for the
 * object in object_. Updating and drawing are tied together by sounds: update marks an advance as
 * pending, and the next draw plays its sounds and clears the mark. Lookups go by sprite pointer
 * and act on the first node that matches. Adding or removing a sprite with layers below 6 also
 * asks the object to redraw its footprint.
 */
#include "Engine/objects/sprite_instance_list.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <utility>

namespace {

// The sprite flag that starts an instance on a random frame (bit 1, value 2, is the random facing of
// moving objects).
constexpr uint8_t random_start_flag = 4;

// Seconds a frame stays up at a given speed. With a frame time of 0.1 and a reference speed of 2,
// speed 4 gives 0.1 * 2 / 4 = 0.05. If either speed is 0, the plain frame time is used.
float duration_for(const VOK_Sprite* s, float speed) {
    float d = s->reference_speed != 0.0f && speed != 0.0f ? s->frame_time * s->reference_speed / speed
                                                          : s->frame_time;
    // The floor also catches the negative result of a negative speed. update divides by this
    // value, so it must stay above 0.
    return d < 0.001f ? 0.001f : d;
}

} // namespace

// Starts an animated instance. Offsets and owner_view_only are left as they were, unlike in
// start_still.
void VOK_Sprite_Instance::start(VOK_Sprite* s) {
    sprite = s;
    kind = 2;
    frame = 0;
    const int frames = s ? s->frames_per_angle : 0;
    // The still instance's own start frame comes first, as every instance draws it.
    if (s && (s->flags & random_start_flag) && frames > 0) {
        frame = static_cast<int16_t>(VOK_Random::next() * frames / 32767);
        // A draw of 32767 gives frames itself, one past the last: 32767 * 10 / 32767 = 10, brought
        // back to 9.
        if (frame > frames - 1) frame = static_cast<int16_t>(frames - 1);
    }
    // With 0 here, the first update at any other speed works out frame_duration anew.
    last_speed = 0.0f;
    frame_duration = s && s->frame_time > 0.001f ? s->frame_time : 0.001f;
    elapsed = 0.0f;
    advanced = finished = sounds_pending = 0;
    play_state = 1;
    if (s && (s->flags & random_start_flag) && frames > 0) {
        if (s->frame_time <= 0.0f) {
            frame = static_cast<int16_t>(VOK_Random::next() * frames / 32767);
        } else {
            // The random point is taken over the whole cycle, replay delay included, so an
            // instance can also start inside the pause after its last frame.
            const float cycle = static_cast<float>(frames) * s->frame_time + s->replay_delay;
            const float t = static_cast<float>(VOK_Random::next()) * cycle / 32767.0f;
            const int f = vok_trunc(t / s->frame_time);
            if (f >= frames) {
                frame = static_cast<int16_t>(frames - 1);
                // The point fell in the pause. For 10 frames of 0.1 s and a delay of 2 s the cycle
                // is 3 s; t = 1.75 gives f = 17, so frame 9 is taken with a duration of 1.75 - 0.9
                // = 0.85 s.
                frame_duration = t - static_cast<float>(frames - 1) * s->frame_time;
            } else {
                frame = static_cast<int16_t>(f);
            }
        }
    }
    previous_frame = frame;
}

// Starts a still instance and plays its start sound at once. kind must be set before that call,
// because play_start_sound ignores other kinds.
void VOK_Sprite_Instance::start_still(VOK_Sprite* s, int angle, const VOK_Static_Object* object) {
    sprite = s;
    kind = 1;
    offset_x = offset_y = 0;
    owner_view_only = 0;
    frame = 0;
    const int frames = s ? s->frames_per_angle : 0;
    if (s && (s->flags & random_start_flag) && frames > 0) {
        frame = static_cast<int16_t>(VOK_Random::next() * frames / 32767);
        if (frame > frames - 1) frame = static_cast<int16_t>(frames - 1);
    }
    previous_frame = frame;
    advanced = finished = sounds_pending = 0;
    play_state = 0;
    play_start_sound(angle, object);
}

// Animated instances are silent here; theirs come from play_advance_sounds after an update has
// moved them.
void VOK_Sprite_Instance::play_start_sound(int angle, const VOK_Static_Object* object) const {
    if (kind == 1 && sprite) sprite->play_frame_sounds(0, 1, angle, object, 0, 0);
}

int VOK_Sprite_Instance::get_facet(int angle, int* frame_index) const {
    if (!sprite) {
        if (frame_index) *frame_index = 0;
        return 0;
    }
    return sprite->get_facet(angle, shown_frame(), frame_index);
}

int VOK_Sprite_Instance::get_bounds(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1, int angle) const {
    return sprite ? sprite->get_bounds(x0, y0, x1, y1, angle, shown_frame()) : 0;
}

// Without a sprite the answer is 20, the value the list's own minimum starts from, so an empty
// instance never lowers it.
int VOK_Sprite_Instance::min_layer() const {
    return sprite ? sprite->get_layer() : 20;
}

// Clearing the mark keeps a second draw of the same advance silent. update clears it too, so an
// advance that is not drawn before the next update is never heard.
void VOK_Sprite_Instance::play_advance_sounds(int angle, const VOK_Static_Object* object) {
    if (kind == 2 && sounds_pending && sprite)
        sprite->play_frame_sounds(previous_frame, frame, angle, object, 0, 0);
    sounds_pending = 0;
}

void VOK_Sprite_Instance::draw(int angle, int x, int y, int low_x, int low_y, const VOK_Color_Remap* colours,
                               VOK_Draw_Area* area, const VOK_Static_Object* object) {
    if (!sprite) return;
    bool shown = true;
    // Such an instance shows only while the viewed player is the object's owner; with no object,
    // world or owner it stays hidden. Hiding skips the drawing alone, and the pending sounds are
    // still handled below.
    if (owner_view_only) {
        const VOK_Game_World* w = object ? object->get_world() : nullptr;
        shown = w && object->owner && object->owner->number == w->viewed_player;
    }
    if (shown) {
        int upper_only = 0;
        if (object && object->is_lifted_class())
            if (const VOK_Map* m = object->get_map())
                upper_only = m->get_terrain(static_cast<int>(object->x), static_cast<int>(object->y)) == 16;
        sprite->draw(angle, frame, x + offset_x, y + offset_y, low_x, low_y, colours, area, 0, upper_only);
    }
    // Special draw passes (dithered, masked) set the option word; they play no sounds.
    if (shape_draw_options.option_word == 0)
        play_advance_sounds(angle, object);
    else
        sounds_pending = 0;
}

void VOK_Sprite_Instance::draw_top_layer(int angle, int x, int y, const VOK_Color_Remap* colours,
                                         VOK_Draw_Area* area, const VOK_Static_Object* object) {
    if (!sprite) return;
    sprite->draw_layer_20(angle, frame, x + offset_x, y + offset_y, colours, area);
    play_advance_sounds(angle, object);
}

void VOK_Sprite_Instance::draw_lower_layers(int angle, int x, int y, const VOK_Color_Remap* colours,
                                            VOK_Draw_Area* area, int skip_layer) {
    if (sprite) sprite->draw_lower_layers(angle, frame, x, y, colours, area, skip_layer);
}

bool VOK_Sprite_Instance::is_animating() const {
    return kind == 2 && play_state != 0 && sprite && (sprite->flags & 1);
}

// Moves an animated instance on by seconds and returns true in the update that ends its cycle. The
// three marks cleared first describe this call only, so finished must be read before the next
// update.
bool VOK_Sprite_Instance::update(float seconds, float speed) {
    advanced = finished = sounds_pending = 0;
    if (kind != 2 || !sprite || play_state == 0) return false;
    const int frames = sprite->frames_per_angle;
    // A loaded frame is checked only for being negative, so one beyond the sprite's frames is
    // pulled back here.
    if (frame >= frames) frame = static_cast<int16_t>(frames > 0 ? frames - 1 : 0);
    // A sprite without frames never animates: its wrap would never end.
    if (!(sprite->flags & 1) || frames <= 0) return false;
    elapsed += seconds;
    // A change of speed takes effect at once, and it also replaces the duration of a replay pause
    // that is under way.
    if (speed != last_speed) {
        frame_duration = duration_for(sprite, speed);
        last_speed = speed;
    }
    if (elapsed >= frame_duration) {
        // Several frames can pass in one call, and the remainder is kept: 0.25 s at 0.1 s a frame
        // gives n = 2 and leaves 0.05 s.
        const int32_t n = vok_trunc(elapsed / frame_duration);
        advanced = sounds_pending = 1;
        previous_frame = frame;
        elapsed -= static_cast<float>(n) * frame_duration;
        // A sprite with a reference speed holds its frame while speed is 0 or negative, though
        // advanced is still set.
        if (speed > 0.0f || sprite->reference_speed == 0.0f) {
            // Both masks keep the low eight bits: frame 3 with n = 300 gives 3 + 44 = 47.
            frame = static_cast<int16_t>((frame + (n & 0xFF)) & 0xFF);
            if (frame >= frames) finished = 1;
        }
        // After a replay pause this puts the ordinary frame time back in place of the pause's
        // length.
        frame_duration = duration_for(sprite, speed);
        last_speed = speed;
        if (finished) {
            // The first pass beyond the last frame begins the pause and withdraws finished. The
            // step that ends the pause comes here with play_state 2, skips this block and reports
            // the finish, so a cycle finishes once.
            if (sprite->replay_delay > 0.0f && play_state != 2) {
                // Frames already overrun are taken off the pause: frame 12 of 10 at 0.1 s with a
                // delay of 2 s leaves 1.8 s.
                frame_duration =
                    sprite->replay_delay - static_cast<float>(frame - frames) * sprite->frame_time;
                // A hold of 0 s or less is skipped.
                if (frame_duration > 0.0f) {
                    play_state = 2;
                    finished = 0;
                    frame = static_cast<int16_t>(frames - 1);
                } else {
                    frame_duration = duration_for(sprite, speed);
                }
            }
            if (finished) {
                play_state = 1;
                // Frame 12 of 10 becomes 2. The loop ends only because frames is known to be above
                // 0 here.
                while (frame >= frames)
                    frame = static_cast<int16_t>(frame - frames);
            }
        }
    }
    // Flag 8 plays the sprite once: it rests on its last frame, and later updates return early
    // with finished at 0.
    if (finished && (sprite->flags & 8)) {
        play_state = 0;
        frame = static_cast<int16_t>(frames - 1);
    }
    return finished != 0;
}

// A null argument matches a node without a sprite, which load can create from id -1.
int VOK_Sprite_Instance_List::find(const VOK_Sprite* sprite) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].instance.sprite == sprite) return static_cast<int>(i);
    return -1;
}

// clear may ask object_ for its tile and a redraw, so the object must still be usable when its
// list goes.
VOK_Sprite_Instance_List::~VOK_Sprite_Instance_List() {
    clear();
}

void VOK_Sprite_Instance_List::redraw_low_layers(const VOK_Sprite* sprite) const {
    // Off the map, or while the map tears its tiles down, there is nothing to redraw.
    if (!object_ || !object_->get_tile() || object_->get_tile()->deleting || !sprite ||
        !sprite->has_layer_below_6())
        return;
    object_->invalidate_footprint();
}

// The nodes are swapped out first, so the list is already empty when the object is asked to
// redraw.
void VOK_Sprite_Instance_List::clear() {
    std::vector<VOK_Sprite_Node> gone;
    gone.swap(nodes);
    for (const VOK_Sprite_Node& n : gone)
        redraw_low_layers(n.instance.sprite);
}

// The copies are new instances made at angle 0: only sprite, offsets and order are carried over,
// not the frame, the clock, the flags or extra_refs.
std::vector<VOK_Sprite_Node> VOK_Sprite_Instance_List::copy_nodes() const {
    std::vector<VOK_Sprite_Node> chain;
    chain.reserve(nodes.size());
    for (const VOK_Sprite_Node& n : nodes) {
        VOK_Sprite_Node c;
        VOK_Sprite* s = n.instance.sprite;
        if (s)
            c.instance = s->create_instance(object_, 0);
        else
            c.instance.start_still(s, 0, object_);
        c.instance.offset_x = n.instance.offset_x;
        c.instance.offset_y = n.instance.offset_y;
        c.order = n.order;
        chain.push_back(c);
    }
    return chain;
}

// The chain replaces the nodes as it stands, so it must already be sorted by order. Redraws are
// asked for the old sprites only.
void VOK_Sprite_Instance_List::assign_nodes(std::vector<VOK_Sprite_Node> chain) {
    clear();
    nodes = std::move(chain);
}

// Returns the node's index, good until the list next changes, or -1 for no sprite. A sprite
// already present gains a reference, up to 255, and keeps its first order and offsets.
int VOK_Sprite_Instance_List::add_sprite(VOK_Sprite* sprite, int order, int offset_x, int offset_y,
                                         int angle) {
    if (!sprite) return -1;
    redraw_low_layers(sprite);
    const int at = find(sprite);
    if (at >= 0) {
        if (nodes[static_cast<size_t>(at)].extra_refs < 255) ++nodes[static_cast<size_t>(at)].extra_refs;
        return at;
    }
    VOK_Sprite_Node n;
    n.instance = sprite->create_instance(object_, angle);
    n.instance.offset_x = offset_x;
    n.instance.offset_y = offset_y;
    n.order = static_cast<uint8_t>(order);
    size_t i = 0;
    // A new node goes ahead of those with the same order: 10 added to 5, 10, 10 lands at index 1
    // and is drawn before the other two.
    while (i < nodes.size() && nodes[i].order < n.order)
        ++i;
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i), n);
    return static_cast<int>(i);
}

// Each add needs its own remove: after three adds extra_refs is 2, and the third remove erases the
// node.
void VOK_Sprite_Instance_List::remove_sprite(VOK_Sprite* sprite) {
    const int at = find(sprite);
    if (at < 0) return;
    VOK_Sprite_Node& n = nodes[static_cast<size_t>(at)];
    if (n.extra_refs > 0) {
        --n.extra_refs;
    } else {
        nodes.erase(nodes.begin() + at);
        redraw_low_layers(sprite);
    }
}

// Replaces the whole flag byte. Bit 1 makes update drop the node when it finishes; bit 2 makes
// draw skip the nodes after it that share its order.
void VOK_Sprite_Instance_List::set_flags(const VOK_Sprite* sprite, uint8_t flags) {
    const int at = find(sprite);
    if (at >= 0) nodes[static_cast<size_t>(at)].flags = flags;
}

void VOK_Sprite_Instance_List::update(float seconds, float speed) {
    for (size_t i = 0; i < nodes.size();) {
        nodes[i].instance.update(seconds, speed);
        if ((nodes[i].flags & 1) && nodes[i].instance.kind == 2 && nodes[i].instance.finished) {
            const VOK_Sprite* gone = nodes[i].instance.sprite;
            // The node goes whatever its extra_refs. The index stays put, since the next node has
            // moved into this place.
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
            redraw_low_layers(gone);
        } else
            ++i;
    }
}

bool VOK_Sprite_Instance_List::is_animating(const VOK_Sprite* sprite) const {
    const int at = find(sprite);
    return at >= 0 && nodes[static_cast<size_t>(at)].instance.is_animating();
}

// True only until the next update, which clears the mark; a still node never counts as finished.
bool VOK_Sprite_Instance_List::is_finished(const VOK_Sprite* sprite) const {
    const int at = find(sprite);
    return at >= 0 && nodes[static_cast<size_t>(at)].instance.kind == 2 &&
           nodes[static_cast<size_t>(at)].instance.finished;
}

bool VOK_Sprite_Instance_List::reached_frame(const VOK_Sprite* sprite, int frame) const {
    const int at = find(sprite);
    return at >= 0 && nodes[static_cast<size_t>(at)].instance.reached_frame(frame);
}

int VOK_Sprite_Instance_List::get_frame(const VOK_Sprite* sprite) const {
    const int at = find(sprite);
    return at >= 0 ? nodes[static_cast<size_t>(at)].instance.frame : 0;
}

void VOK_Sprite_Instance_List::set_frame(const VOK_Sprite* sprite, int16_t frame) {
    const int at = find(sprite);
    if (at >= 0) nodes[static_cast<size_t>(at)].instance.set_frame(frame);
}

bool VOK_Sprite_Instance_List::reset_frame(const VOK_Sprite* sprite) {
    const int at = find(sprite);
    if (at < 0) return false;
    nodes[static_cast<size_t>(at)].instance.set_frame(0);
    return true;
}

int VOK_Sprite_Instance_List::get_facet(const VOK_Sprite* sprite, int angle, int* frame_index) const {
    const int at = find(sprite);
    if (at < 0) {
        if (frame_index) *frame_index = 0;
        return 0;
    }
    return nodes[static_cast<size_t>(at)].instance.get_facet(angle, frame_index);
}

int VOK_Sprite_Instance_List::get_bounds(int16_t* x0, int16_t* y0, int16_t* x1, int16_t* y1,
                                         const VOK_Sprite* sprite, int angle) const {
    const int at = find(sprite);
    return at >= 0 ? nodes[static_cast<size_t>(at)].instance.get_bounds(x0, y0, x1, y1, angle) : 0;
}

int VOK_Sprite_Instance_List::min_layer() const {
    int lowest = 20;
    for (const VOK_Sprite_Node& n : nodes) {
        const int l = n.instance.min_layer();
        if (l < lowest) lowest = l;
    }
    return lowest;
}

void VOK_Sprite_Instance_List::draw(int angle, int x, int y, int low_x, int low_y,
                                    const VOK_Color_Remap* colours, VOK_Draw_Area* area) {
    bool skipping = false;
    int skip_order = 0;
    for (VOK_Sprite_Node& n : nodes) {
        // This relies on equal orders being neighbours. With orders 5 (flag 2), 5 and 10, the
        // second node is skipped and the third is drawn.
        if (skipping && n.order == skip_order) continue;
        skipping = false;
        n.instance.draw(angle, x, y, low_x, low_y, colours, area, object_);
        if (n.flags & 2) {
            skipping = true;
            skip_order = n.order;
        }
    }
}

void VOK_Sprite_Instance_List::draw_top_layer(int angle, int x, int y, const VOK_Color_Remap* colours,
                                              VOK_Draw_Area* area) {
    for (VOK_Sprite_Node& n : nodes)
        n.instance.draw_top_layer(angle, x, y, colours, area, object_);
}

void VOK_Sprite_Instance_List::draw_lower_layers(int angle, int x, int y, const VOK_Color_Remap* colours,
                                                 VOK_Draw_Area* area, int skip_layer) {
    for (VOK_Sprite_Node& n : nodes)
        n.instance.draw_lower_layers(angle, x, y, colours, area, skip_layer);
}

// A still node takes 17 bytes and an animated one 34. The closing 0 stands where the next kind
// would be, so a node's kind must never be 0.
void VOK_Sprite_Instance_List::save(VOK_Data_Out& out) const {
    for (const VOK_Sprite_Node& n : nodes) {
        const VOK_Sprite_Instance& i = n.instance;
        out.u8(i.kind);
        out.i16(i.sprite ? i.sprite->id : int16_t(-1));
        out.i32(i.offset_x);
        out.i32(i.offset_y);
        out.i16(i.frame);
        out.u8(i.owner_view_only);
        if (i.kind == 2) {
            out.f32(i.frame_duration);
            out.f32(i.elapsed);
            out.i16(i.previous_frame);
            out.u8(i.advanced);
            out.u8(i.finished);
            out.u8(i.play_state);
            out.f32(i.last_speed);
        }
        out.u8(n.order);
        out.u8(n.flags);
        out.u8(n.extra_refs);
    }
    out.u8(0);
}

// Returns 1 at the closing 0 and 0 for a refused record, with the nodes read before it left in the
// list. Nodes are appended in saved order without sorting, and no redraw is asked for.
int VOK_Sprite_Instance_List::load(VOK_Data_In& in, VOK_Game_World* world) {
    nodes.clear();
    for (;;) {
        const uint8_t kind = in.u8();
        if (in.failed()) return 0;
        if (kind == 0) return 1;
        // An unknown kind leaves the rest of its record unread: the list cannot go on.
        if (kind != 1 && kind != 2) return 0;
        VOK_Sprite_Node n;
        VOK_Sprite_Instance& i = n.instance;
        i.kind = kind;
        const int16_t sprite_id = in.i16();
        if (sprite_id != -1) {
            i.sprite = world && world->sprites ? world->sprites->get(sprite_id) : nullptr;
            if (!i.sprite) return 0;
        }
        i.offset_x = in.i32();
        i.offset_y = in.i32();
        i.frame = in.i16();
        i.owner_view_only = in.u8();
        if (kind == 2) {
            i.frame_duration = in.f32();
            i.elapsed = in.f32();
            i.previous_frame = in.i16();
            i.advanced = in.u8();
            // The pending mark is not saved; an advance saved before the next update has its
            // sounds pending again.
            i.sounds_pending = i.advanced;
            i.finished = in.u8();
            i.play_state = in.u8();
            i.last_speed = in.f32();
            // Written as a negation so that NaN is refused as well; update divides by this
            // duration.
            if (!(i.frame_duration > 0.0f) || i.play_state > 2) return 0;
        } else {
            i.play_state = 0;
        }
        n.order = in.u8();
        n.flags = in.u8();
        n.extra_refs = in.u8();
        if (in.failed() || i.frame < 0 || nodes.size() >= 256) return 0;
        nodes.push_back(n);
    }
}

// load plays no sounds itself; this call gives the still nodes their start sounds.
void VOK_Sprite_Instance_List::play_start_sounds(int angle) const {
    for (const VOK_Sprite_Node& n : nodes)
        n.instance.play_start_sound(angle, object_);
}
