// The static object's sounds, culture number and unit trace.
#include "Engine/data/value_ops.h"
#include "Engine/foundation/debug_log.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cstdarg>
#include <cstdio>

// Places an object's sounds relative to the viewed player's screen and writes an optional trace of
// units. Both play methods first ask sound_position for a pan and a volume, and stay silent when
// it returns false. The trace is gated by the two statics below, which all objects share: one
// switches it on, the other narrows it to a single id, with -1 letting every object through.
uint8_t VOK_Static_Object::unit_logging = 0;
int32_t VOK_Static_Object::unit_log_id = -1;

namespace {

constexpr int32_t silent = -5000;

int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

} // namespace

int VOK_Static_Object::get_color() const {
    if (color >= 1 && color <= 8) return color;
    return owner ? owner->culture : 0;
}

bool VOK_Static_Object::sound_position(int32_t* pan, int32_t* volume) const {
    const VOK_Game_World* w = get_world();
    const VOK_Player* viewer = w ? w->get_viewed_player() : nullptr;
    if (!viewer || !viewer->visible_map) return false;
    int32_t out_pan = 0, out_volume = silent;
    const VOK_Map* m = w->map.get();
    const int tx = vok_trunc(x), ty = vok_trunc(y);
    bool heard = false;
    if (m && tx >= 0 && ty >= 0 && tx < m->width && ty < m->height) {
        const int v = viewer->visible_map->get_visibility(tx, ty);
        // An explored tile out of sight is heard only while fog of war is off; a value of 0 also
        // needs the whole map explored.
        heard = v == visibility_visible || (v == visibility_explored && !m->fog_of_war) ||
                (v == 0 && m->all_explored && !m->fog_of_war);
    }
    if (heard) {
        const float dx = x - viewer->view_x, dy = y - viewer->view_y;
        const float k = w->view_scale;
        // Wide values are held in 64 bits so that a far-off object never overflows.
        int64_t p = vok_trunc((dx + dy) * k);
        float depth = (dy - dx) * k;
        // The picture's height above the ground moves the sound back; without a view that term drops.
        const int32_t view_height = w->get_services().main_view_height();
        if (view_height > 0)
            depth = static_cast<float>(screen_offset_y) * 2000.0f / static_cast<float>(view_height) + depth;
        const int64_t u = vok_trunc(depth);
        // Depth costs nothing within 1000 either way, then three units of volume per unit: u =
        // 1500 gives -500, then -1500.
        int64_t vol = u > 0 ? 1000 - u : u + 1000;
        vol = vol > 0 ? 0 : vol * 3;
        // Beyond the pan limit the excess lowers the volume instead: p = -1200 adds -1200 and
        // leaves the pan at -1000.
        if (p < -1000) {
            vol += 6 * p + 6000;
            p = -1000;
        } else if (p > 1000) {
            vol += 6 * (1000 - p);
            p = 1000;
        }
        out_pan = static_cast<int32_t>(p);
        out_volume = clamp32(vol);
        heard = out_volume > silent;
    }
    if (pan) *pan = out_pan;
    if (volume) *volume = out_volume;
    return heard;
}

void VOK_Static_Object::play_sound() {
    int32_t pan = 0, volume = 0;
    if (!sound_position(&pan, &volume)) return;
    // The world needs no null check here, because sound_position succeeds only with one.
    const VOK_Game_World* w = get_world();
    const int32_t i = w->object_sound_index;
    if (i < 0 || i >= static_cast<int32_t>(w->sounds.size()) || !w->sounds[size_t(i)]) return;
    w->sounds[size_t(i)]->play(1, pan, volume, get_color(), -1);
}

void VOK_Static_Object::play_interface_sound_here(int index) const {
    int32_t pan = 0, volume = 0;
    VOK_Game_World* w = get_world();
    if (w && w->services && sound_position(&pan, &volume))
        w->services->play_interface_sound(index, pan, volume);
}

void VOK_Static_Object::log(const char* format, ...) const {
    if (!unit_logging || (unit_log_id != -1 && unit_log_id != id)) return;
    static bool started = false;
    const VOK_Game_World* w = get_world();
    const long now = w ? static_cast<long>(w->world_time) : 0L;
    // The flag is shared by all objects, so the world time heads the trace once per run.
    if (!started) {
        started = true;
        debug_printf(nullptr, "WORLD TIME: %ld\n", now);
    }
    char text[512] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        // Text past 511 characters is cut off; a null format leaves the buffer empty and takes the
        // short form below.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    if (!text[0] || !w)
        debug_printf(nullptr, "UNIT #%5d\n", static_cast<int>(id));
    else
        debug_printf(nullptr, "UNIT #%5d (U=%ld): %s\n", static_cast<int>(id), now, text);
}
