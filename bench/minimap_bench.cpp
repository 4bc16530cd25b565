// The mini-map on a 255 x 255 map explored whole, in a 1280-wide screen's frame (a 396 x 198 diamond),
// with 2,000 objects spread over the world's players:
//   BM_MiniMap_Draw          a draw: the image copied, the dots, the view's outline (the counter
//                            memcpy_ratio compares it with one memcpy of the image)
//   BM_MiniMap_Full_Rebuild  the terrain image rebuilt whole, then the draw
//   BM_MiniMap_Explore_500   500 newly explored tiles added to the image
//   BM_MiniMap_Explore_500_Draw  the same, then the draw
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/view/diam_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace minimap_bench {
namespace {

// The width is twice the height, which the diamond built in the scene relies on: each row down
// widens it by two pixels on either side.
constexpr int frame_w = 396, frame_h = 198;

// Order of the fields matters: m is given raw pointers to the screen and the world, and being
// declared last it is destroyed first, before what it points to.
struct Mini_Map_Scene {
    VOK_Draw_System ds;
    std::unique_ptr<VOK_Draw_Area> screen;
    std::unique_ptr<VOK_Game_World> world;
    diam_map m;

    Mini_Map_Scene() {
        ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw, VOK_Draw_System::display_full_screen,
                1280, 1024, 0);
        screen = std::make_unique<VOK_Draw_Area>("screen", 1);
        screen->init(&ds, 1280, 1024, 0, 0);
        world = objects_test::small_world(255, 255);
        std::vector<uint8_t> frame(size_t(frame_w) * frame_h, 9);
        for (int y = 0; y < frame_h; ++y) {
            // Half the width of the diamond in this row: row 0 gives 1, so columns 197 and 198;
            // rows 98 and 99 give 197, so columns 1 to 394.
            const int half = 1 + (y < frame_h / 2 ? y : frame_h - 1 - y) * 2;
            for (int x = frame_w / 2 - half; x < frame_w / 2 + half; ++x)
                if (x >= 0 && x < frame_w) frame[size_t(y) * frame_w + size_t(x)] = 255;
        }
        // The frame lies wholly on the screen: 880 + 396 = 1276 of 1280 across, 820 + 198 = 1018
        // of 1024 down.
        m.setup(screen.get(), nullptr, 880, 820, frame_w, frame_h, 7, nullptr);
        m.handle_size(frame_w, frame_h);
        m.set_area_pixels(frame.data(), frame.size(), frame_w, frame_h, frame_w, false);
        m.set_world(world.get());
        VOK_Player& p = *world->get_player(1);
        VOK_Unified_Visible_Map& u = *world->map->unified_visible_map;
        // A cell holds bits for several players, so player 1's are added with OR and the others'
        // stay.
        for (uint32_t& c : u.cells)
            c |= p.explored_mask;
        // Both coordinates repeat after 255 objects, so the 2,000 share 255 tiles, seven or eight
        // on each.
        for (int i = 0; i < 2000; ++i) {
            const int owner = i % world->player_count();
            VOK_Static_Object* o = objects_test::make(*world, owner, 0, float((i * 37) % 255) + 0.5f,
                                                      float((i * 101) % 255) + 0.5f);
            o->master->minimap_mode = uint8_t(owner == 0 ? 3 : 2);
        }
        p.view_x = p.view_y = 120.0f;
        m.set_player(&p);
        // The first draw is done here, outside the timed loops.
        m.draw();
    }
};

double memcpy_image_ns() {
    static std::vector<uint8_t> a(size_t(frame_w) * frame_h, 1), b(size_t(frame_w) * frame_h);
    double best = 1e30;
    for (int i = 0; i < 50; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        // The fastest of 50 copies is kept, so an interrupted run does not distort the ratio.
        best = std::min(best, double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now() - t0)
                                         .count()));
    }
    return best;
}

void BM_MiniMap_Draw(benchmark::State& state) {
    Mini_Map_Scene s;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        s.m.draw();
    // Timed by hand because the counter needs the nanoseconds per draw here, inside the function.
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - t0)
                                 .count()) /
                      double(std::max<int64_t>(state.iterations(), 1));
    state.counters["memcpy_ratio"] = ns / memcpy_image_ns();
}
BENCHMARK(BM_MiniMap_Draw)->Unit(benchmark::kMicrosecond);

void BM_MiniMap_Full_Rebuild(benchmark::State& state) {
    Mini_Map_Scene s;
    for (auto _ : state) {
        // Asked for again before each draw, or later rounds would reuse the image.
        s.m.set_redraw(2);
        s.m.draw();
    }
}
BENCHMARK(BM_MiniMap_Full_Rebuild)->Unit(benchmark::kMicrosecond);

// 500 tiles fall back to unexplored and are drawn over once; then they come back explored, ready
// for the timed part.
void unexplore_500(Mini_Map_Scene& s) {
    VOK_Player& p = *s.world->get_player(1);
    VOK_Unified_Visible_Map& u = *s.world->map->unified_visible_map;
    // 131 shares no factor with 255 * 255 = 65025, so the 500 cells are all different; i = 497
    // gives 65107, which wraps to cell 82.
    for (int i = 0; i < 500; ++i)
        u.cells[size_t((i * 131) % (255 * 255))] &= ~p.explored_mask;
    s.m.set_redraw(2);
    s.m.draw();
    for (int i = 0; i < 500; ++i)
        u.cells[size_t((i * 131) % (255 * 255))] |= p.explored_mask;
    // The bits were written straight into the cells, so the count is moved by hand, by one per
    // call and not by 500.
    ++p.visible_map->explored_count;
}

void BM_MiniMap_Explore_500(benchmark::State& state) {
    Mini_Map_Scene s;
    int added = 0;
    for (auto _ : state) {
        // The preparation includes a full rebuild, which must stay out of the measured time.
        state.PauseTiming();
        unexplore_500(s);
        state.ResumeTiming();
        added = s.m.add_explored_tiles();
    }
    // The result of the last round only.
    state.counters["tiles"] = added;
}
BENCHMARK(BM_MiniMap_Explore_500)->Unit(benchmark::kMicrosecond);

void BM_MiniMap_Explore_500_Draw(benchmark::State& state) {
    Mini_Map_Scene s;
    for (auto _ : state) {
        state.PauseTiming();
        unexplore_500(s);
        state.ResumeTiming();
        // No call to add_explored_tiles comes first: the draw itself has to take in the new tiles.
        s.m.draw();
    }
}
BENCHMARK(BM_MiniMap_Explore_500_Draw)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace minimap_bench
