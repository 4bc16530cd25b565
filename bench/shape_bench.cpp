// Drawing a battle's worth of unit frames: 2,000 frames of 50 x 60 pixels (player-colour runs,
// copies, fills, gaps and a ground shadow; a third of them mirrored, some cut by the edges) into a
// 1280 x 1024 back buffer, compared with memcpy of the same number of pixels in the same run:
//   ratio_to_memcpy      against one memcpy of 2,000 x 50 x 60 bytes
//   ratio_to_row_copies  against copying the 2,000 frames' rows (60 memcpy calls of 50 bytes each)
// The shape draws from the frames' drawing forms, built before the timed loop; the _Stream variant
// draws the same frames straight from their command streams, as the world view's draw list does.
// BM_Shape_First_Draw and BM_Shape_Later_Draw draw each frame of a fresh shape once, with and
// without building the drawing forms, and report what the forms cost in memory.
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/graphics/shape_test_image.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace shape_bench {
namespace {

constexpr int frame_w = 50, frame_h = 60, frame_total = 2000, sheet_frames = 8;

using slp_test::Cmds;
using slp_test::Frame;
using slp_test::Row;

// One unit frame: a body whose outline is an ellipse, made of copy and player-colour runs with
// small gaps and fills, standing on a shadow in its lowest rows.
Frame unit_frame(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    Frame f(frame_w, frame_h, frame_w / 2, frame_h - 6);
    for (int r = 0; r < frame_h; ++r) {
        const double t = (r - 24.0) / 26.0;
        const int half = static_cast<int>(std::sqrt(std::max(0.0, 1.0 - t * t)) * 16.0) + pick(0, 3);
        Cmds c;
        int left = frame_w / 2 - half, used = 0;
        const int width = 2 * half;
        if (r >= frame_h - 12) { // the ground shadow to the left of the feet
            const int s = pick(10, 18);
            left = std::max(0, left - s);
            c.shadow(s);
            used += s;
        }
        while (used < width + (r >= frame_h - 12 ? 10 : 0) && used < frame_w - left - 1) {
            const int room = frame_w - left - used;
            const int kind = pick(0, 9);
            if (kind < 5) {
                const int n = std::min(pick(3, 12), room);
                std::vector<uint8_t> d(n);
                for (auto& b : d)
                    b = static_cast<uint8_t>(pick(20, 200));
                c.copy(d);
                used += n;
            } else if (kind < 8) {
                const int n = std::min(pick(1, 6), room);
                std::vector<uint8_t> d(n);
                for (auto& b : d)
                    b = static_cast<uint8_t>(pick(0, 7));
                c.player(d);
                used += n;
            } else if (kind < 9) {
                const int n = std::min(pick(1, 3), room);
                c.skip(n);
                used += n;
            } else {
                const int n = std::min(pick(2, 8), room);
                c.fill(n, static_cast<uint8_t>(pick(20, 200)));
                used += n;
            }
        }
        f.rows.push_back(Row(std::max(0, left), c.end()));
    }
    return f;
}

struct Scene {
    VOK_Draw_System ds;
    std::unique_ptr<VOK_Shape> sheet;
    struct Draw {
        int x, y, frame;
        bool mirrored;
        uint8_t colour;
    };
    std::vector<Draw> draws;
    uint8_t shadow[256];
    // The baselines' buffers: the frames' pixels in one block each way, and one frame's rows.
    std::vector<uint8_t> copy_from, copy_to, frame_rows;

    Scene() {
        ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                VOK_Draw_System::display_full_screen, 1280, 1024, 0);
        std::mt19937 rng(7);
        std::vector<Frame> frames;
        for (int i = 0; i < sheet_frames; ++i)
            frames.push_back(unit_frame(rng));
        const std::vector<uint8_t> image = slp_test::build(frames);
        sheet = VOK_Shape::from_memory(image.data(), image.size());
        for (int i = 0; i < 256; ++i)
            shadow[i] = static_cast<uint8_t>(i / 2);
        for (int i = 0; i < frame_total; ++i)
            draws.push_back({static_cast<int>(rng() % 1330) - 20, static_cast<int>(rng() % 1090) - 10,
                             static_cast<int>(rng() % sheet_frames), rng() % 3 == 0,
                             static_cast<uint8_t>(16 * (rng() % 8))});
        const size_t pixels = size_t(frame_total) * frame_w * frame_h;
        copy_from.assign(pixels, 1);
        copy_to.assign(pixels, 2);
        frame_rows.assign(size_t(frame_w) * frame_h, 3);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

template <class F> double best_ns(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    return best;
}

// The renderer's surface as a shape draw sets it.
void target(VOK_Draw_Area* area) {
    const VOK_Span_List& spans = *area->active_spans;
    VOK_SLP_Renderer::set_surface(area->active_rows, spans.first_nodes.data(), spans.last_nodes.data(), 0, 0,
                                  std::min(spans.clip_last_x, area->width - 1),
                                  std::min(spans.rows, area->height) - 1);
}

void draw_units(benchmark::State& state, uint32_t options, bool stream = false) {
    Scene& sc = scene();
    VOK_Draw_Area* back = sc.ds.back_buffer;
    if (!sc.sheet->is_loaded() || !back) {
        state.SkipWithError("no scene");
        return;
    }
    const double memcpy_ns = best_ns(20, [&] {
        std::memcpy(sc.copy_to.data(), sc.copy_from.data(), sc.copy_to.size());
        benchmark::DoNotOptimize(sc.copy_to.data());
    });
    back->lock("shape_bench", 1);
    const double row_copy_ns = best_ns(20, [&] {
        for (const Scene::Draw& d : sc.draws) {
            const int x = std::clamp(d.x, 0, back->width - frame_w),
                      y = std::clamp(d.y, 0, back->height - frame_h);
            for (int r = 0; r < frame_h; ++r)
                std::memcpy(back->active_rows[y + r] + x, sc.frame_rows.data() + r * frame_w, frame_w);
        }
        benchmark::DoNotOptimize(back->pixels);
    });
    back->unlock("shape_bench");

    shape_draw_options.option_word = options;
    for (int f = 0; f < sheet_frames; ++f) // the drawing forms are built on first use
        sc.sheet->get_draw_form(f);
    int64_t rounds = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        back->lock("shape_bench", 1);
        if (stream) {
            target(back);
            VOK_SLP_Renderer::set_shadow_table(sc.shadow);
            for (const Scene::Draw& d : sc.draws) {
                VOK_SLP_Renderer::set_player_colour(d.colour);
                const VOK_SLP_Frame f = read_slp_frame(sc.sheet->frame_record(d.frame));
                const int x = d.mirrored ? d.x + f.hot_spot_x - f.width : d.x - f.hot_spot_x;
                VOK_SLP_Renderer::draw_frame(sc.sheet->image_data(), sc.sheet->get_image_size(), x,
                                             d.y - f.hot_spot_y, f.width, f.height, f.command_table_offset,
                                             f.outline_table_offset, int(options & 1) | (d.mirrored ? 2 : 0));
            }
        } else {
            for (const Scene::Draw& d : sc.draws) {
                VOK_SLP_Renderer::set_player_colour(d.colour);
                if (d.mirrored)
                    sc.sheet->draw_mirrored(back, d.x, d.y, d.frame, sc.shadow);
                else
                    sc.sheet->draw(back, d.x, d.y, d.frame, sc.shadow);
            }
        }
        benchmark::DoNotOptimize(back->pixels);
        back->unlock("shape_bench");
        ++rounds;
    }
    const double draw_ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        double(rounds);
    shape_draw_options.option_word = 0;
    state.SetItemsProcessed(rounds * frame_total);
    state.counters["memcpy_us"] = memcpy_ns / 1000.0;
    state.counters["row_copies_us"] = row_copy_ns / 1000.0;
    state.counters["draw_us"] = draw_ns / 1000.0;
    state.counters["ratio_to_memcpy"] = draw_ns / memcpy_ns;
    state.counters["ratio_to_row_copies"] = draw_ns / row_copy_ns;
}

void BM_Shape_Draw_2000_Units(benchmark::State& state) {
    draw_units(state, 0);
}
void BM_Shape_Draw_2000_Units_Dithered(benchmark::State& state) {
    draw_units(state, 1);
}
void BM_Shape_Draw_2000_Units_Stream(benchmark::State& state) {
    draw_units(state, 0, true);
}
void BM_Shape_Draw_2000_Units_Dithered_Stream(benchmark::State& state) {
    draw_units(state, 1, true);
}

// Each frame of a fresh copy of the sheet drawn once, both ways: with cold set, the first draws,
// which build the drawing forms; otherwise draws from forms built beforehand.
void first_draws(benchmark::State& state, bool cold) {
    Scene& sc = scene();
    VOK_Draw_Area* back = sc.ds.back_buffer;
    const uint8_t* image = sc.sheet->image_data();
    const size_t size = sc.sheet->get_image_size();
    size_t cache = 0;
    for (auto _ : state) {
        std::unique_ptr<VOK_Shape> shape = VOK_Shape::from_memory(image, size);
        if (!cold)
            for (int f = 0; f < sheet_frames; ++f)
                shape->get_draw_form(f);
        back->lock("shape_bench", 1);
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < sheet_frames; ++f) {
            shape->draw(back, 100 + 60 * f, 100, f, sc.shadow);
            shape->draw_mirrored(back, 100 + 60 * f, 200, f, sc.shadow);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        back->unlock("shape_bench");
        cache = shape->draw_form_bytes();
    }
    state.counters["frames"] = sheet_frames;
    state.counters["image_bytes"] = double(size);
    state.counters["form_bytes"] = double(cache);
    state.counters["form_to_image"] = double(cache) / double(size);
}
void BM_Shape_First_Draw(benchmark::State& state) {
    first_draws(state, true);
}
void BM_Shape_Later_Draw(benchmark::State& state) {
    first_draws(state, false);
}

} // namespace

BENCHMARK(BM_Shape_Draw_2000_Units)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shape_Draw_2000_Units_Dithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shape_Draw_2000_Units_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shape_Draw_2000_Units_Dithered_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shape_First_Draw)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Shape_Later_Draw)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace shape_bench
