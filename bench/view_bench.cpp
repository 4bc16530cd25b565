// The terrain view's tile work for a cold frame: every tile on a 1280 x 1024 screen (about 600 of the
// 96 x 48 tiles) blended once into a neighbour and shaded as a slope, as the first frame of a map or
// a full cache flush does. Reported as the time per tile and, for the whole screenful, as a ratio to
// one memcpy of the 1280 x 1024 frame measured in the same run:
//   BM_View_Blend_Tile/mode   one blend pass over the 2,353 pixels of a tile (mode 1 coverage only,
//                             mode 0 with alpha maps)
//   BM_View_Shade_Tile/detail the shading of a slope-3 tile at detail 0..3
#include "Engine/view/terrain_data.h"
#include "Engine/view/terrain_data_build.h"
#include "Engine/view/terrain_pass.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace view_bench {
namespace {

constexpr int screen_w = 1280, screen_h = 1024;
constexpr int screen_tiles = (screen_w / 96 + 1) * (screen_h / 24 + 1);

struct Bench_Data {
    uint8_t rgb[768];
    VOK_Terrain_Data data;
    Bench_Data() {
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = uint8_t(i);
            rgb[3 * i + 1] = uint8_t(i * 7);
            rgb[3 * i + 2] = uint8_t(255 - i);
        }
        const VOK_Terrain_Data_Files f = build_terrain_data_files(rgb);
        data.load([&f](const char* name, std::vector<uint8_t>& out) {
            for (int i = 0; i < 9; ++i)
                if (std::strcmp(name, VOK_Terrain_Data::file_names[i]) == 0) out = f.files[i];
            return true;
        });
    }
};

const Bench_Data& bench_data() {
    static const Bench_Data d;
    return d;
}

double memcpy_frame_ns() {
    static std::vector<uint8_t> a(size_t(screen_w) * screen_h, 1), b(size_t(screen_w) * screen_h);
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

void report(benchmark::State& state, double per_tile_ns) {
    const double frame = memcpy_frame_ns();
    state.counters["tile_us"] = per_tile_ns / 1000.0;
    state.counters["screen_tiles"] = screen_tiles;
    state.counters["screen_ratio_to_memcpy"] = per_tile_ns * screen_tiles / frame;
}

void BM_View_Blend_Tile(benchmark::State& state) {
    const Bench_Data& d = bench_data();
    std::vector<uint8_t> base(terrain_tile_pixels), nb(terrain_tile_pixels), out(terrain_tile_pixels);
    for (int i = 0; i < terrain_tile_pixels; ++i) {
        base[size_t(i)] = uint8_t(20 + i % 50);
        nb[size_t(i)] = uint8_t(120 + i % 60);
    }
    const int mode = int(state.range(0));
    int mask = 0x40;
    const auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        view_blend_pixels(d.data, mode, mask, int(n & 3), base.data(), nb.data(), d.rgb, out.data());
        benchmark::DoNotOptimize(out.data());
        mask = mask == 0x40 ? 0x13 : 0x40;
        ++n;
    }
    const auto t1 = std::chrono::steady_clock::now();
    report(state, double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) / double(n));
}
BENCHMARK(BM_View_Blend_Tile)->Arg(1)->Arg(0);

void BM_View_Shade_Tile(benchmark::State& state) {
    const Bench_Data& d = bench_data();
    const VOK_Tile_Template* flat = d.data.tile_template(0);
    const VOK_Tile_Template* t = d.data.tile_template(3);
    std::vector<uint8_t> source(size_t(flat->data_size));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(30 + i % 100);
    size_t pixels = 0;
    for (int r = 0; r < t->height; ++r)
        pixels += size_t(t->row_pixels(r));
    std::vector<uint8_t> out(pixels), area(size_t(t->data_size));
    uint8_t shade[9 * 256];
    for (int i = 0; i < 9 * 256; ++i)
        shade[i] = uint8_t(i);
    const int neighbours[8] = {0, 0, 1, 0, 0, 2, 0, 0};
    const int detail = int(state.range(0));
    const auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        view_shade_pixels(d.data, 3, detail, neighbours, source.data(), source.size(), d.rgb, shade, out.data());
        view_write_rows(*t, out.data(), area.data());
        benchmark::DoNotOptimize(area.data());
        ++n;
    }
    const auto t1 = std::chrono::steady_clock::now();
    report(state, double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) / double(n));
}
BENCHMARK(BM_View_Shade_Tile)->DenseRange(0, 3);

} // namespace
} // namespace view_bench
