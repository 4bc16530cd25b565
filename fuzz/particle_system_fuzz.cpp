// A particle block loaded into the world's particle system on a small map, then worked: what loads
// saves again to the same bytes and loads alike, and the wheel, moves and removals keep the tile lists
// and the wheel whole. The input's first byte picks how many seconds the wheel turns.
#include "fuzz/world_target.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/particle_system.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> saved(const VOK_Particle_System& s) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    s.save(out);
    return bw.data();
}

// Every tile's count matches its list and the lists hold every active particle once.
void check_tiles(VOK_Game_World& w, const VOK_Particle_System& s) {
    int32_t listed = 0;
    for (VOK_Tile& t : w.map->tiles) {
        int n = 0;
        for (const VOK_Particle* p = t.particles; p; p = p->tile_next)
            if (++n > 100000 || p->tile != &t) std::abort();
        if (n != t.particle_count) std::abort();
        listed += n;
    }
    if (listed != s.active_count()) std::abort();
}

} // namespace

namespace {

// The world of the input and a second one that loads what the first saves.
struct Particle_Worlds : objects_test::Test_World {
    std::unique_ptr<VOK_Game_World> second;
};

std::unique_ptr<VOK_Game_World> make_world() {
    auto w = objects_test::small_world<Particle_Worlds>();
    if (w) static_cast<Particle_Worlds&>(*w).second = objects_test::small_world();
    return w;
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<Particle_Worlds*>(&world);
    // The reset comes first, whatever the input.
    if (!w->second || !objects_test::start_small_game(*w) || size < 1) return;
    w->sprites->get(1)->frames_per_angle = 4;
    w->sprites->get(1)->frame_time = 0.25f;
    VOK_Particle_System& ps = *w->particles;
    ps.real_clock = [] { return 5000u; };
    Byte_Reader r(data + 1, size - 1);
    VOK_Memory_In in(r);
    if (!ps.load(in)) {
        check_tiles(*w, ps); // what was read before the refusal stands whole
        return;
    }
    check_tiles(*w, ps);
    const std::vector<uint8_t> once = saved(ps);
    {
        auto* v = static_cast<objects_test::Test_World*>(w->second.get());
        if (!objects_test::start_small_game(*v)) return;
        v->sprites->get(1)->frames_per_angle = 4;
        v->sprites->get(1)->frame_time = 0.25f;
        v->particles->real_clock = ps.real_clock;
        Byte_Reader r2(once.data(), once.size());
        VOK_Memory_In in2(r2);
        if (!v->particles->load(in2) || saved(*v->particles) != once) std::abort();
    }
    // Move every other particle somewhere (off the map too), remove every third, turn the wheel.
    int i = 0;
    for (VOK_Particle* p = ps.first_active(); p;) {
        VOK_Particle* next = p->next;
        if (i % 3 == 2)
            ps.remove(p);
        else if (i % 2)
            ps.move(p, p->y * 2.0f - 3.0f, p->x + 40.0f, p->z);
        p = next;
        ++i;
    }
    check_tiles(*w, ps);
    for (int s = 0; s < data[0] % 64; ++s) {
        w->world_time += 1001;
        ps.update();
        for (VOK_Particle* p = ps.first_active(); p; p = p->next)
            ps.frame_of(p);
    }
    check_tiles(*w, ps);
    ps.clear();
    check_tiles(*w, ps);
    return;
}

} // namespace

FUZZ_WORLD_TARGET(particle_system_fuzz, make_world, run)
