/*
 * Runs short-lived sprite effects on the map: it creates, places, draws, saves and expires them. A
 * particle comes from a free list fed by whole blocks. While in use it is linked into the active
 * list, newest first, into its tile's list and, if it expires by time, into one slot of a timing
 * wheel. update() steps the wheel in seconds of world time, and remove() undoes these links before
 * the memory is reused. A restore needs load() before load_wheel(), because the saved slots are
 * matched to the active list by position.
 */
#include "Engine/objects/particle_system.h"

#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/world/game_world.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cmath>
#include <new>

VOK_Particle_System::VOK_Particle_System(VOK_Game_World* world) : world_(world) {
    // Starting at the present world time keeps the first update() from stepping the wheel through
    // the seconds already played.
    wheel_time = world ? world->world_time : 0;
}

// Both the watched pointers and the tiles are written to here, so they must still exist when the
// system goes.
VOK_Particle_System::~VOK_Particle_System() {
    for (VOK_Particle** slot : watched_)
        *slot = nullptr;
    // The tiles must not keep pointers into the blocks.
    for (VOK_Particle* p = active_; p; p = p->next)
        if (p->tile) p->tile->particles = nullptr, p->tile->particle_count = 0;
}

// A particle's start time and its later age must come from the same clock, so create(), load() and
// frame_of() all choose it here by flag_real_time.
uint32_t VOK_Particle_System::now_for(uint8_t flags) const {
    if (flags & flag_real_time) return real_clock ? real_clock() : timeGetTime();
    return world_ ? world_->world_time : 0;
}

int32_t VOK_Particle_System::active_count() const {
    int32_t n = 0;
    for (const VOK_Particle* p = active_; p; p = p->next)
        ++n;
    return n;
}

// Must skip the same particles as the loops in save() and save_wheel(), which write this number
// ahead of their records.
int32_t VOK_Particle_System::saved_count() const {
    int32_t n = 0;
    for (const VOK_Particle* p = active_; p; p = p->next)
        n += (p->flags & flag_local) ? 0 : 1;
    return n;
}

// The system keeps the address of the caller's pointer and writes null through it when the
// particle is removed. The pointer must therefore stay in place until unwatch() or the end of the
// system. Watching it twice has no further effect.
void VOK_Particle_System::watch(VOK_Particle** slot) {
    if (slot && std::find(watched_.begin(), watched_.end(), slot) == watched_.end()) watched_.push_back(slot);
}

void VOK_Particle_System::unwatch(VOK_Particle** slot) {
    watched_.erase(std::remove(watched_.begin(), watched_.end(), slot), watched_.end());
}

VOK_Particle* VOK_Particle_System::add(int sprite_id, float x, float y, float z, int angle, uint8_t flags,
                                       float lifetime) {
    if (!world_ || !world_->sprites) return nullptr;
    VOK_Sprite* s =
        sprite_id >= 0 && sprite_id < world_->sprites->count() ? world_->sprites->get(sprite_id) : nullptr;
    return s ? create(s, x, y, z, angle, flags, lifetime) : nullptr;
}

VOK_Particle* VOK_Particle_System::create(VOK_Sprite* sprite, float x, float y, float z, int angle,
                                          uint8_t flags, float lifetime) {
    VOK_Map* m = world_ ? world_->map.get() : nullptr;
    if (!sprite || !m || m->width <= 0 || m->height <= 0) return nullptr;
    // Only z is checked here; place() brings x and y into the map, NaN and infinity included.
    if (!std::isfinite(z)) z = 0.0f;
    if (!free_) {
        std::unique_ptr<VOK_Particle[]> block(new (std::nothrow) VOK_Particle[block_size]);
        if (!block) return nullptr;
        // Linking from the last element down makes block[0] the first one handed out. Blocks stay
        // in blocks_ and never move, so pointers to particles remain valid as more are added.
        for (int i = block_size - 1; i >= 0; --i) {
            block[i].next = free_;
            free_ = &block[i];
        }
        blocks_.push_back(std::move(block));
    }
    VOK_Particle* p = free_;
    free_ = p->next;
    *p = VOK_Particle{};
    p->x = x;
    p->y = y;
    p->z = z;
    p->flags = static_cast<uint8_t>(flags | flag_in_use);
    // The unmasked start time; a sprite with a random phase moves it back further down.
    p->start_time = now_for(flags);
    p->sprite = sprite;
    p->angle = angle;
    p->frame_time_ms = vok_trunc(sprite->frame_time * 1000.0f);
    place(p);
    p->next = active_;
    if (active_) active_->prev = p;
    active_ = p;

    const float cycle = static_cast<float>(sprite->frames_per_angle) * sprite->frame_time;
    float life = lifetime;
    // A negative or NaN lifetime means one run of the animation, rounded up past the next whole
    // second: 10 frames of 0.25 s make a cycle of 2.5 and a life of 3.
    if (!(life >= 0.0f)) life = static_cast<float>(vok_trunc(cycle)) + 1.0f;
    int32_t l = vok_trunc(life);
    bool wheel = !(flags & flag_local);
    if ((sprite->flags & 1) && wheel) { // a random start phase, from a counter and the tick's random value
        // The particle starts as if o seconds of its cycle had passed, and its life shrinks by the
        // whole seconds of o. With a cycle of 2.5 and k = 16384, o is about 1.25: the start moves
        // back 1250 ms and a life of 3 becomes 2. A start time that wraps below zero does no harm,
        // since frame_of() subtracts in the same unsigned arithmetic.
        phase_counter = phase_counter >= 100 ? 0 : phase_counter + 1;
        int32_t k = phase_counter + VOK_Game_World::get_current_random_value();
        if (k > 32767) k = 32767;
        const float o = cycle * static_cast<float>(k) / 32767.0f;
        p->start_time -= static_cast<uint32_t>(vok_trunc(o * 1000.0f));
        if (l < 1)
            wheel = false;
        else {
            l -= vok_trunc(o);
            if (l < 1) l = 1;
        }
    }
    // A life under one second, a local particle or a real-time one gets no slot and stays until
    // something removes it. The wheel counts world time, so it could not time the real-time ones.
    if (wheel && l >= 1 && !(flags & flag_real_time)) {
        // If the wheel had 60 slots and stood at 10, a life of 130 would give slot 20 and 2 extra
        // turns. update() handles the current slot before moving on, so the particle goes on step
        // 131.
        p->extra_turns = l / wheel_size;
        p->slot = (wheel_slot + l) % wheel_size;
        p->wheel_next = wheel_[p->slot];
        wheel_[p->slot] = p;
    }
    // Must follow place(), because the volume depends on screen_dy.
    if (flags & flag_start_sound) play_start_sound(p);
    return p;
}

// Used for new and moved particles alike. The caller has made sure that the world has a map with
// at least one tile.
void VOK_Particle_System::place(VOK_Particle* p) {
    VOK_Map* m = world_->map.get();
    // Outside the map: at its edge.
    if (!(p->x >= 0.0f)) p->x = 0.0f;
    // A position past the edge lands on the start of the last tile: with a width of 30, 31.5
    // becomes 29.0, while 29.7 is left alone.
    if (p->x >= m->width_f) p->x = m->width_f - 1.0f;
    // The negated test is also true for NaN, which a plain y < 0 would let through to the tile
    // lookup.
    if (!(p->y >= 0.0f)) p->y = 0.0f;
    if (p->y >= static_cast<float>(m->height)) p->y = static_cast<float>(m->height) - 1.0f;
    const int tx = vok_trunc(p->x), ty = vok_trunc(p->y);
    const float fx = p->x - static_cast<float>(tx), fy = p->y - static_cast<float>(ty);
    VOK_Tile* t = m->tile_at(tx, ty);
    // The old tile's links have to be undone before tile_next is overwritten below, or a moved
    // particle would break the list it came from.
    unlink_tile(p);
    if (t) {
        p->tile_next = t->particles;
        if (t->particles) t->particles->tile_prev = p;
        t->particles = p;
        ++t->particle_count;
        p->tile = t;
    }
    const VOK_Slope_Height sh = t ? vok_slope_height(t->slope_shape, fx, fy) : VOK_Slope_Height{};
    const float ground = sh.h + (t ? static_cast<float>(t->elevation) : 0.0f);
    // Ground lifts a particle but never lowers it, so one created in the air keeps its height.
    // flag_keep_z lets it stay below the ground.
    if (ground > p->z && !(p->flags & flag_keep_z)) p->z = ground;
    // Offsets within the tile's drawing position, with x and y running along the diagonals. With
    // half tiles of 48 and 24, flat ground and z = 0, the middle of a tile (0.5, 0.5) gives 48 and
    // 24; raising z to 1 moves it up to 48 and 0.
    p->screen_dx = vok_trunc16((fx + fy) * static_cast<float>(m->half_tile_width));
    p->screen_dy = vok_trunc16((fy - fx + 1.0f + sh.l - p->z) * static_cast<float>(m->half_tile_height));
}

void VOK_Particle_System::unlink_tile(VOK_Particle* p) {
    if (!p->tile) return;
    if (p->tile_prev)
        p->tile_prev->tile_next = p->tile_next;
    else
        p->tile->particles = p->tile_next;
    if (p->tile_next) p->tile_next->tile_prev = p->tile_prev;
    if (p->tile->particle_count) --p->tile->particle_count;
    p->tile = nullptr;
    p->tile_next = p->tile_prev = nullptr;
}

void VOK_Particle_System::unlink_wheel(VOK_Particle* p) {
    // A negative slot means the particle is not on the wheel.
    if (p->slot < 0 || p->slot >= wheel_size) return;
    // The wheel lists have no back links, so the slot is walked to find the pointer that leads to
    // p.
    for (VOK_Particle** link = &wheel_[p->slot]; *link; link = &(*link)->wheel_next)
        if (*link == p) {
            *link = p->wheel_next;
            break;
        }
    p->slot = -1;
    p->wheel_next = nullptr;
}

void VOK_Particle_System::remove(VOK_Particle* p) {
    // The in-use flag makes a second removal do nothing; without it the particle would enter the
    // free list twice and be handed out twice.
    if (!p || !(p->flags & flag_in_use)) return;
    for (VOK_Particle** slot : watched_)
        if (*slot == p) *slot = nullptr;
    p->flags = 0;
    unlink_tile(p);
    unlink_wheel(p);
    if (p->prev)
        p->prev->next = p->next;
    else
        active_ = p->next;
    if (p->next) p->next->prev = p->prev;
    p->prev = nullptr;
    // next now belongs to the free list, so a loop over the active particles must read it before
    // calling remove().
    p->next = free_;
    free_ = p;
}

void VOK_Particle_System::move(VOK_Particle* p, float x, float y, float z) {
    if (!p || !(p->flags & flag_in_use) || !world_ || !world_->map) return;
    p->x = x;
    p->y = y;
    p->z = std::isfinite(z) ? z : 0.0f;
    place(p);
}

// Hiding affects drawing alone: the particle still ages and expires, and the flag is saved with
// it.
void VOK_Particle_System::set_visible(VOK_Particle* p, bool visible) {
    if (!p) return;
    if (visible)
        p->flags &= static_cast<uint8_t>(~flag_hidden);
    else
        p->flags |= flag_hidden;
}

// Returns -1 when there is nothing to draw. With 10 frames of 100 ms, an age of 1250 ms is frame
// 12: a looping particle shows frame 2, any other shows nothing though it may still be in the
// lists. A frame time of 0 holds frame 0.
int VOK_Particle_System::frame_of(const VOK_Particle* p) const {
    if (!p || !p->sprite) return -1;
    const int frames = p->sprite->frames_per_angle;
    int frame = 0;
    if (p->frame_time_ms > 0)
        frame =
            static_cast<int>((now_for(p->flags) - p->start_time) / static_cast<uint32_t>(p->frame_time_ms));
    if ((p->flags & flag_loop) && frames > 0) frame %= frames;
    return frame >= 0 && frame < frames ? frame : -1;
}

void VOK_Particle_System::draw_tile(VOK_Particle* first, int screen_x, int screen_y, VOK_Draw_Area* area,
                                    int visibility) {
    for (VOK_Particle* p = first; p; p = p->tile_next) {
        // At a visibility other than 15 only particles with flag_fogged are drawn.
        if ((visibility != 15 && !(p->flags & flag_fogged)) || (p->flags & flag_hidden)) continue;
        const int frame = frame_of(p);
        if (frame < 0) continue;
        VOK_SLP_Renderer::set_player_colour(16);
        const int sx = screen_x + p->screen_dx, sy = screen_y + p->screen_dy;
        // sort_row is shared by other drawing, so it is set to this particle's row and put back
        // straight after.
        const int32_t row = shape_draw_options.sort_row;
        shape_draw_options.sort_row = sy;
        p->sprite->draw(p->angle, frame, sx, sy, sx, sy, nullptr, area, 0, 0);
        shape_draw_options.sort_row = row;
    }
}

void VOK_Particle_System::update() {
    const uint32_t now = world_ ? world_->world_time : 0;
    // A step needs more than 1000 ms: from a wheel time of 0, a world time of 1000 does nothing,
    // and 2500 makes two steps and leaves 500 ms for later. The first test keeps the unsigned
    // difference from wrapping when the world clock is behind the wheel.
    while (now > wheel_time && now - wheel_time > 1000) {
        VOK_Particle* p = wheel_[wheel_slot];
        VOK_Particle** link = &wheel_[wheel_slot];
        while (p) {
            // Read first, because removal clears wheel_next.
            VOK_Particle* after = p->wheel_next;
            if (p->extra_turns > 0) {
                --p->extra_turns;
                link = &p->wheel_next;
            } else {
                *link = after;
                // With the slot already cleared, remove() does not search the wheel list that is
                // being walked here.
                p->slot = -1;
                p->wheel_next = nullptr;
                remove(p);
            }
            p = after;
        }
        wheel_slot = (wheel_slot + 1) % wheel_size;
        wheel_time += 1000;
    }
}

// wheel_slot and phase_counter keep their values; new lives are counted from wherever the wheel
// stands.
void VOK_Particle_System::clear() {
    wheel_time = world_ ? world_->world_time : 0;
    while (active_)
        remove(active_);
    for (VOK_Particle*& s : wheel_)
        s = nullptr;
}

// Call it while the tiles still exist, since remove() writes to the tile's list. Otherwise the
// particles would be left with pointers to tiles that are gone.
void VOK_Particle_System::drop_tiles(const VOK_Tile* first, size_t count) {
    // Compared as addresses: the tiles are one array.
    const auto lo = reinterpret_cast<uintptr_t>(first), hi = lo + count * sizeof(VOK_Tile);
    for (VOK_Particle* p = active_; p;) {
        VOK_Particle* after = p->next;
        const auto at = reinterpret_cast<uintptr_t>(p->tile);
        if (p->tile && at >= lo && at < hi) remove(p);
        p = after;
    }
}

// Works out pan and volume from the distance to (cx, cy) and returns whether the sound is loud
// enough to play. Without a display width, pan and volume are left unset.
bool VOK_Particle_System::start_sound_position(const VOK_Particle& p, float cx, float cy, float e,
                                               int display_width, int32_t* pan, int32_t* volume) {
    // No display to measure against: no sound.
    if (display_width <= 0) return false;
    const float dx = p.x - cx, dy = p.y - cy;
    const int32_t g = vok_trunc(
        static_cast<float>(p.screen_dy) * 2000.0f / static_cast<float>(display_width) + (dy - dx) * e);
    int32_t h = vok_trunc(e * (dx + dy));
    // This is 1000 - |g|: full volume up to 1000, then a loss of 3 a unit, so g = 1500 gives
    // -1500.
    int32_t v = g <= 0 ? g + 1000 : 1000 - g;
    if (v > 0)
        v = 0;
    else
        v *= 3;
    // Beyond 1000 to either side the pan stays at its limit and the volume drops by 6 a unit: h =
    // 1200 takes off another 1200, making -2700 in the example above, which still plays.
    if (h < -1000) {
        v += 6 * h + 6000;
        h = -1000;
    } else if (h > 1000) {
        v += 6000 - 6 * h;
        h = 1000;
    }
    *pan = h;
    *volume = v;
    return v >= -4999;
}

void VOK_Particle_System::play_start_sound(VOK_Particle* p) {
    int32_t pan = 0, volume = 0;
    if (start_sound_position(*p, listen_x, listen_y, pan_scale, display_width, &pan, &volume))
        p->sprite->play_frame_sounds(-1, 0, p->angle, nullptr, pan, volume,
                                     world_ ? &world_->get_services() : nullptr);
}

// Wheel slots are not part of this record; save_wheel() writes them.
void VOK_Particle_System::save(VOK_Data_Out& out) const {
    out.u32(wheel_time);
    out.i32(saved_count());
    for (const VOK_Particle* p = active_; p; p = p->next) {
        if (p->flags & flag_local) continue;
        out.u32(p->start_time);
        out.i32(p->angle);
        out.i32(p->extra_turns);
        out.i16(p->sprite ? p->sprite->id : -1);
        out.f32(p->x);
        out.f32(p->y);
        out.f32(p->z);
        out.u8(p->flags);
    }
}

int VOK_Particle_System::load(VOK_Data_In& in) {
    clear();
    const uint32_t saved_time = in.u32();
    const int32_t count = in.i32();
    // Checking the count against the input's remaining size stops a damaged count before the loop.
    // The system is left empty.
    if (in.failed() || count < 0 || !in.can_hold(count, record_size)) return 0;
    // Records come newest first; creating them in that order would reverse the list, so each new
    // particle goes behind the ones made before it.
    VOK_Particle* tail = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t start = in.u32();
        const int32_t angle = in.i32();
        const int32_t turns = in.i32();
        const int16_t sprite_id = in.i16();
        const float x = in.f32(), y = in.f32(), z = in.f32();
        const uint8_t flags = in.u8();
        // Particles made from earlier records stay when a later one is refused.
        if (in.failed() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || turns < 0) return 0;
        // A local particle is never saved: a record claiming to be one is a plain particle.
        const uint8_t kept = static_cast<uint8_t>(flags & ~(flag_start_sound | flag_local));
        // This also gives a provisional wheel slot from the default life, which load_wheel()
        // replaces.
        VOK_Particle* p = add(sprite_id, x, y, z, angle, kept, -1.0f);
        // A sprite that can't be found drops its particle, so fewer may exist than were saved;
        // load_wheel() checks for that.
        if (!p) continue;
        p->start_time = start;
        p->extra_turns = turns;
        if (flags & flag_real_time) {
            // The saved start is not used for real-time particles. With a clock of 5000 and a
            // world time of 8000 the start becomes 2000; with a clock of 2000 it would be -4000
            // and is set to 0, which is why the sum is done in 64 bits. If the clock is not behind
            // world time, the animation begins anew.
            const uint32_t clock = now_for(flag_real_time);
            const uint32_t wt = world_ ? world_->world_time : 0;
            const int64_t t = wt > clock ? 2 * static_cast<int64_t>(clock) - wt : clock;
            p->start_time = static_cast<uint32_t>(t < 0 ? 0 : t);
        }
        p->flags = static_cast<uint8_t>(kept | (flags & flag_start_sound) | flag_in_use);
        // Move it from the head to behind the last one loaded.
        if (tail) {
            active_ = p->next;
            if (active_) active_->prev = nullptr;
            p->next = tail->next;
            p->prev = tail;
            if (tail->next) tail->next->prev = p;
            tail->next = p;
        }
        tail = p;
    }
    // Restores the part of a second already run, so the next wheel step falls at the same world
    // time as in the saved game.
    wheel_time = saved_time;
    return 1;
}

void VOK_Particle_System::save_wheel(VOK_Data_Out& out) const {
    out.i32(phase_counter);
    out.i32(wheel_slot);
    out.i32(saved_count());
    // Slots go out in the order save() writes its particles, with nothing else to tell whose they
    // are.
    for (const VOK_Particle* p = active_; p; p = p->next)
        if (!(p->flags & flag_local)) out.i32(p->slot);
}

bool VOK_Particle_System::load_wheel(VOK_Data_In& in) {
    const int32_t phase = in.i32(), slot = in.i32(), count = in.i32();
    if (in.failed() || phase < 0 || phase > 100 || slot < 0 || slot >= wheel_size || count < 0 ||
        !in.can_hold(count, 4)) {
        in.fail("a particle wheel record out of range");
        return false;
    }
    // The whole record is read and checked before any state changes, so a refused one leaves the
    // wheel as it was.
    std::vector<int32_t> slots(static_cast<size_t>(count));
    for (int32_t& s : slots) {
        s = in.i32();
        if (in.failed()) return false;
        if (s < -1 || s >= wheel_size) {
            in.fail("a particle's wheel slot out of range");
            return false;
        }
    }
    phase_counter = phase;
    wheel_slot = slot;
    // If load() dropped a particle, say 5 saved and 4 made, positions no longer match, and the
    // slots given by create() are kept.
    if (count != saved_count()) return true;
    // Emptying the heads loses no local particle, because create() never puts one on the wheel.
    for (VOK_Particle*& head : wheel_)
        head = nullptr;
    size_t i = 0;
    for (VOK_Particle* p = active_; p; p = p->next) {
        if (p->flags & flag_local) continue;
        p->slot = slots[i++];
        p->wheel_next = nullptr;
        if (p->slot < 0) continue;
        p->wheel_next = wheel_[p->slot];
        wheel_[p->slot] = p;
    }
    return true;
}
