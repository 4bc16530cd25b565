// A whole frame of the map view at 1280 x 1024 on a busy map: four terrains blending, hills, fog
// and black edges, 1,600 units on screen (a shadow under each, every third mirrored), tile images
// cached. Each figure is also reported as a ratio to one memcpy of the frame measured in the run.
//   BM_View_Frame         a full redraw (the terrain buffer drawn whole, every object drawn)
//   BM_View_Frame_Battle  every unit animating: only the changed areas are copied and drawn again
//   BM_View_Frame_Scroll  the view moves 8..64 pixels a frame while units move
//   BM_View_Frame_Still   nothing changed
//   BM_View_Frame_Cold    a full redraw with every tile blended and shaded again
#include "Engine/view/view_test_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace view_frame_bench {
namespace {

constexpr int frame_w = 1280, frame_h = 1024;

double memcpy_frame_ns() {
    static std::vector<uint8_t> a(size_t(frame_w) * frame_h, 1), b(size_t(frame_w) * frame_h);
    double best = 1e30;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
    }
    return best;
}

// A unit picture: a 16 x 24 body over a shadow run on its two lowest rows; frame 1 shifts the
// colours (the animation).
std::unique_ptr<VOK_Shape> unit_shape() {
    std::vector<VOK_SLP_Frame_Parts> parts;
    static std::vector<uint8_t> outline[2], commands[2];
    static std::vector<uint32_t> offsets[2];
    for (int f = 0; f < 2; ++f) {
        outline[f].clear();
        commands[f].clear();
        offsets[f].clear();
        for (int r = 0; r < 26; ++r) {
            outline[f].insert(outline[f].end(), {0, 0, 0, 0});
            offsets[f].push_back(uint32_t(commands[f].size()));
            if (r < 24) {
                std::vector<uint8_t> px(16);
                for (int c = 0; c < 16; ++c)
                    px[size_t(c)] = uint8_t(60 + (c + r + f * 3) % 40);
                view_test::put_row(commands[f], px);
            } else {
                commands[f].push_back(0x0B); // a shadow run counted in the next byte
                commands[f].push_back(16);
                commands[f].push_back(15);
            }
        }
        VOK_SLP_Frame_Parts p;
        p.description.width = 16;
        p.description.height = 26;
        p.description.hot_spot_x = 8;
        p.description.hot_spot_y = 25;
        p.description.data_size = int32_t(commands[f].size());
        p.description.outline_entries = outline[f].data();
        p.description.row_offsets = offsets[f].data();
        p.commands = commands[f].data();
        parts.push_back(p);
    }
    const std::vector<uint8_t> image = write_slp_image(parts, "bench unit");
    return VOK_Shape::from_memory(image.data(), image.size());
}

struct Busy_Scene {
    view_test::Scene s{48, 48, frame_w, frame_h, 0, 0, frame_w, frame_h};
    VOK_Sprite sprite{int16_t(3)};
    std::vector<VOK_Static_Object*> units;
    uint8_t shadow[256];
    Busy_Scene() {
        s.paint([](int c, int r) {
            return ((c / 3) + (r / 4)) % 4 == 3 ? 3 : (c * 7 + r * 3) % 11 < 3 ? 2 : (c + r) % 9 < 2 ? 1 : 0;
        });
        for (int k = 0; k < 12; ++k)
            s.hill(6 + (k * 7) % 36, 6 + (k * 11) % 36, 1 + k % 2);
        s.v.options.detail = 3;
        for (int i = 0; i < 256; ++i)
            shadow[i] = uint8_t(i / 2);
        sprite.frames_per_angle = 2;
        sprite.angle_count = 1;
        sprite.layer = 20;
        sprite.set_shape(unit_shape());
        // 1,600 units over the screen's middle, 40 x 40 at a quarter tile apart.
        for (int i = 0; i < 1600; ++i) {
            VOK_Static_Object* o = objects_test::make(*s.world, 1 + i % 2, 0, 14.0f + float(i % 40) * 0.5f,
                                                      14.0f + float(i / 40) * 0.5f);
            o->set_sprite(&sprite);
            o->screen_offset_x = 48;
            o->screen_offset_y = 24;
            units.push_back(o);
        }
        // Fog over the right part of the map, the far corner unexplored.
        s.cells(0, 0, 47, 47, (1u << 17), true);
        s.cells(0, 0, 30, 47, (1u << 1), true);
        s.cells(40, 0, 47, 10, (1u << 17), false);
        s.player().view_x = 24.0f;
        s.player().view_y = 24.0f;
        s.v.draw(); // tile images made and cached
    }
};

Busy_Scene& scene() {
    static Busy_Scene b;
    return b;
}

void report(benchmark::State& state) {
    const double frame = memcpy_frame_ns();
    state.counters["ratio_to_memcpy"] =
        benchmark::Counter(double(state.iterations()) * frame * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["memcpy_us"] = frame / 1000.0;
}

void BM_View_Frame(benchmark::State& state) {
    Busy_Scene& b = scene();
    for (auto _ : state) {
        b.s.v.set_redraw(2);
        b.s.v.draw();
    }
    report(state);
}
BENCHMARK(BM_View_Frame)->Unit(benchmark::kMicrosecond);

void BM_View_Frame_Battle(benchmark::State& state) {
    Busy_Scene& b = scene();
    int f = 0;
    for (auto _ : state) {
        f ^= 1;
        for (VOK_Static_Object* o : b.units)
            o->set_frame(int16_t(f));
        b.s.v.draw();
    }
    report(state);
}
BENCHMARK(BM_View_Frame_Battle)->Unit(benchmark::kMicrosecond);

void BM_View_Frame_Scroll(benchmark::State& state) {
    Busy_Scene& b = scene();
    int k = 0;
    for (auto _ : state) {
        ++k;
        // 8 to 64 pixels along the screen's x axis: (fx + fy) x 48 pixels.
        const float d = float(8 + (k * 8) % 64) / 96.0f * ((k / 8) % 2 ? -1.0f : 1.0f);
        b.s.player().view_x += d;
        b.s.player().view_y += d;
        for (size_t i = size_t(k % 8); i < b.units.size(); i += 8) {
            VOK_Static_Object* o = b.units[i];
            o->set_position(o->x + ((k / 8) % 2 ? -0.25f : 0.25f), o->y, 0.0f);
        }
        b.s.v.draw();
    }
    report(state);
}
BENCHMARK(BM_View_Frame_Scroll)->Unit(benchmark::kMicrosecond);

void BM_View_Frame_Still(benchmark::State& state) {
    Busy_Scene& b = scene();
    b.s.v.draw();
    for (auto _ : state)
        b.s.v.draw();
    report(state);
}
BENCHMARK(BM_View_Frame_Still)->Unit(benchmark::kMicrosecond);

void BM_View_Frame_Cold(benchmark::State& state) {
    Busy_Scene& b = scene();
    VOK_Map& m = b.s.map();
    for (auto _ : state) {
        for (VOK_Tile& t : m.tiles)
            m.release_tile_image(&t);
        b.s.v.set_redraw(2);
        b.s.v.draw();
    }
    report(state);
}
BENCHMARK(BM_View_Frame_Cold)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace view_frame_bench
