// Presenting and full-screen area operations at 1280x1024, each timed against a plain memcpy of
// the same number of output bytes in the same run (the "x_memcpy" counter: 1.0 = as fast as
// memcpy).
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Platform/display.h"
#include "Platform/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace graphics_bench {
namespace {

constexpr int W = 1280, H = 1024;

// Times op and a memcpy of `bytes` alternately; reports op's time and the ratio of the two.
template <class Op> void against_memcpy(benchmark::State& state, size_t bytes, Op&& op) {
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    using clock = std::chrono::steady_clock;
    double op_s = 0, copy_s = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        op();
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        op_s += s;
        copy_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["x_memcpy"] = copy_s > 0 ? op_s / copy_s : 0;
}

std::vector<uint8_t> noise(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t s = 12345;
    for (auto& b : v) {
        s = s * 214013 + 2531011;
        b = static_cast<uint8_t>(s >> 16);
    }
    return v;
}

// A screen-like picture: horizontal runs of one index, the colours of neighbouring rows alike.
std::vector<uint8_t> picture(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(((i % W) / 37 * 7 + (i / W) / 16) & 0xFF);
    return v;
}

// The palette conversion alone: 1280x1024 indices to 32-bit pixels. Argument 0: random indices
// (the worst case for the pair table), 1: a screen-like picture.
void BM_PaletteToRgb(benchmark::State& state) {
    const auto src = state.range(0) ? picture(static_cast<size_t>(W) * H) : noise(static_cast<size_t>(W) * H);
    std::vector<uint32_t> dst(static_cast<size_t>(W) * H);
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010307);
    plat_rgb_converter conv;
    conv.set_table(lut);
    conv.convert(src.data(), W, dst.data(), W * 4, W, H); // builds the pair table
    against_memcpy(state, dst.size() * 4, [&] { conv.convert(src.data(), W, dst.data(), W * 4, W, H); });
}
BENCHMARK(BM_PaletteToRgb)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What a palette change costs before the next frame: the pair table is made anew.
void BM_PaletteChange(benchmark::State& state) {
    plat_rgb_converter conv;
    uint32_t lut[256] = {};
    const uint8_t one[8] = {};
    uint32_t out[8];
    uint32_t k = 0;
    for (auto _ : state) {
        lut[0] = ++k;
        conv.set_table(lut);
        conv.convert(one, 8, out, 32, 8, 1);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PaletteChange)->Unit(benchmark::kMicrosecond);

// A whole frame: back buffer to primary surface, conversion and upload into the window's texture
// and presenting, under whatever video driver SDL finds (the dummy one when none is set).
void BM_PresentFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    HWND w = plat_create_window("bench", W, H, false);
    if (!w) {
        state.SkipWithError("no window");
        return;
    }
    {
        VOK_Draw_System ds;
        if (!ds.init(nullptr, w, nullptr, 2, 2, W, H, 0)) {
            state.SkipWithError("no display");
        } else {
            PALETTEENTRY e[256];
            for (int i = 0; i < 256; ++i)
                e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i * 3),
                                    static_cast<BYTE>(255 - i), 0};
            ds.set_palette_entries(0, 256, e);
            const auto pic = picture(static_cast<size_t>(W) * H);
            VOK_Draw_Area& bb = *ds.back_buffer;
            bb.lock("bench", 1);
            for (int y = 0; y < H; ++y)
                std::memcpy(bb.active_rows[y], pic.data() + static_cast<size_t>(y) * W, W);
            bb.unlock("bench");
            against_memcpy(state, static_cast<size_t>(W) * H * 4, [&] { ds.paint(nullptr); });
        }
    }
    plat_destroy_window(w);
}
BENCHMARK(BM_PresentFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct Areas {
    VOK_Draw_System ds;
    std::unique_ptr<VOK_Draw_Area> a, b;
    bool ok = false;
    Areas() {
        if (!ds.init(nullptr, nullptr, nullptr, 2, 2, W, H, 0)) return;
        a = std::make_unique<VOK_Draw_Area>("bench a", 0);
        b = std::make_unique<VOK_Draw_Area>("bench b", 0);
        ok = a->init(&ds, W, H, 0, 0) && b->init(&ds, W, H, 0, 0);
    }
};

void BM_AreaClear(benchmark::State& state) {
    Areas s;
    int i = 0;
    against_memcpy(state, static_cast<size_t>(W) * H, [&] { s.a->clear(nullptr, ++i & 0xFF); });
}
BENCHMARK(BM_AreaClear)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AreaPtrClear(benchmark::State& state) {
    Areas s;
    int i = 0;
    against_memcpy(state, static_cast<size_t>(W) * H, [&] { PtrClear(s.a.get(), nullptr, ++i & 0xFF); });
}
BENCHMARK(BM_AreaPtrClear)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AreaFillRect(benchmark::State& state) {
    Areas s;
    s.a->lock("bench", 1);
    int i = 0;
    against_memcpy(state, static_cast<size_t>(W) * H,
                   [&] { s.a->fill_rect(0, 0, W - 1, H - 1, ++i & 0xFF); });
    s.a->unlock("bench");
}
BENCHMARK(BM_AreaFillRect)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AreaCopy(benchmark::State& state) {
    Areas s;
    PtrClear(s.a.get(), nullptr, 7);
    against_memcpy(state, static_cast<size_t>(W) * H, [&] { s.a->copy_to(s.b.get(), 0, 0, nullptr, 0); });
}
BENCHMARK(BM_AreaCopy)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AreaCopyKeyed(benchmark::State& state) {
    Areas s;
    const auto pic = noise(static_cast<size_t>(W) * H);
    s.a->lock("bench", 1);
    for (int y = 0; y < H; ++y)
        std::memcpy(s.a->active_rows[y], pic.data() + static_cast<size_t>(y) * W, W);
    s.a->unlock("bench");
    s.a->set_colour_key(1, 0);
    against_memcpy(state, static_cast<size_t>(W) * H, [&] { s.a->copy_to(s.b.get(), 0, 0, nullptr, 1); });
}
BENCHMARK(BM_AreaCopyKeyed)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace graphics_bench
