#include "Engine/objects/sprite_instance_list.h"

#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/random.h"
#include "Engine/world/game_world.h"

namespace {

int32_t trunc_i(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

float duration_for(const VOK_Sprite* s, float speed) {
    float d = s->reference_speed != 0.0f && speed != 0.0f ? s->frame_time * s->reference_speed / speed
                                                          : s->frame_time;
    return d < 0.001f ? 0.001f : d;
}

} // namespace

void VOK_Sprite_Instance::start(VOK_Sprite* s) {
    sprite = s;
    kind = 2;
    frame = 0;
    const int frames = s ? s->frames_per_angle : 0;
    // The still instance's own start frame comes first, as every instance draws it.
    if (s && (s->flags & 2) && frames > 0) {
        frame = static_cast<int16_t>(VOK_Random::next() * frames / 32767);
        if (frame > frames - 1) frame = static_cast<int16_t>(frames - 1);
    }
    last_speed = 0.0f;
    frame_duration = s && s->frame_time > 0.001f ? s->frame_time : 0.001f;
    elapsed = 0.0f;
    advanced = finished = 0;
    play_state = 1;
    if (s && (s->flags & 2) && frames > 0) {
        if (s->frame_time <= 0.0f) {
            frame = static_cast<int16_t>(VOK_Random::next() * frames / 32767);
        } else {
            const float cycle = static_cast<float>(frames) * s->frame_time + s->replay_delay;
            const float t = static_cast<float>(VOK_Random::next()) * cycle / 32767.0f;
            const int f = trunc_i(t / s->frame_time);
            if (f >= frames) {
                frame = static_cast<int16_t>(frames - 1);
                frame_duration = t - static_cast<float>(frames - 1) * s->frame_time;
            } else {
                frame = static_cast<int16_t>(f);
            }
        }
    }
    previous_frame = frame;
}

bool VOK_Sprite_Instance::is_animating() const {
    return kind == 2 && play_state != 0 && sprite && (sprite->flags & 1);
}

bool VOK_Sprite_Instance::update(float seconds, float speed) {
    advanced = finished = 0;
    if (kind != 2 || !sprite || play_state == 0) return false;
    const int frames = sprite->frames_per_angle;
    if (frame >= frames) frame = static_cast<int16_t>(frames > 0 ? frames - 1 : 0);
    // A sprite without frames never animates: its wrap would never end.
    if (!(sprite->flags & 1) || frames <= 0) return false;
    elapsed += seconds;
    if (speed != last_speed) {
        frame_duration = duration_for(sprite, speed);
        last_speed = speed;
    }
    if (elapsed >= frame_duration) {
        const int32_t n = trunc_i(elapsed / frame_duration);
        advanced = 1;
        previous_frame = frame;
        elapsed -= static_cast<float>(n) * frame_duration;
        if (speed > 0.0f || sprite->reference_speed == 0.0f) {
            frame = static_cast<int16_t>((frame + (n & 0xFF)) & 0xFF);
            if (frame >= frames) finished = 1;
        }
        frame_duration = duration_for(sprite, speed);
        last_speed = speed;
        if (finished) {
            if (sprite->replay_delay > 0.0f && play_state != 2) {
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
                while (frame >= frames)
                    frame = static_cast<int16_t>(frame - frames);
            }
        }
    }
    if (finished && (sprite->flags & 8)) {
        play_state = 0;
        frame = static_cast<int16_t>(frames - 1);
    }
    return finished != 0;
}

int VOK_Sprite_Instance_List::find(const VOK_Sprite* sprite) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].instance.sprite == sprite) return static_cast<int>(i);
    return -1;
}

int VOK_Sprite_Instance_List::add_sprite(VOK_Sprite* sprite, int order, int offset_x, int offset_y, int) {
    if (!sprite) return -1;
    const int at = find(sprite);
    if (at >= 0) {
        if (nodes[static_cast<size_t>(at)].extra_refs < 255) ++nodes[static_cast<size_t>(at)].extra_refs;
        return at;
    }
    VOK_Sprite_Node n;
    n.instance.start(sprite);
    n.instance.offset_x = offset_x;
    n.instance.offset_y = offset_y;
    n.order = static_cast<uint8_t>(order);
    size_t i = 0;
    while (i < nodes.size() && nodes[i].order < n.order)
        ++i;
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i), n);
    return static_cast<int>(i);
}

void VOK_Sprite_Instance_List::remove_sprite(VOK_Sprite* sprite) {
    const int at = find(sprite);
    if (at < 0) return;
    VOK_Sprite_Node& n = nodes[static_cast<size_t>(at)];
    if (n.extra_refs > 0)
        --n.extra_refs;
    else
        nodes.erase(nodes.begin() + at);
}

void VOK_Sprite_Instance_List::set_flags(const VOK_Sprite* sprite, uint8_t flags) {
    const int at = find(sprite);
    if (at >= 0) nodes[static_cast<size_t>(at)].flags = flags;
}

void VOK_Sprite_Instance_List::update(float seconds, float speed) {
    for (size_t i = 0; i < nodes.size();) {
        nodes[i].instance.update(seconds, speed);
        if ((nodes[i].flags & 1) && nodes[i].instance.finished)
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

bool VOK_Sprite_Instance_List::is_animating(const VOK_Sprite* sprite) const {
    const int at = find(sprite);
    return at >= 0 && nodes[static_cast<size_t>(at)].instance.is_animating();
}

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
            i.finished = in.u8();
            i.play_state = in.u8();
            i.last_speed = in.f32();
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

void VOK_Sprite_Instance_List::play_start_sounds(int angle) const {
    for (const VOK_Sprite_Node& n : nodes)
        if (n.instance.sprite) n.instance.sprite->play_frame_sounds(0, 1, angle, object_, 0, 0);
}
