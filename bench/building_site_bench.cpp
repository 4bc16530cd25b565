// One complete building-site search of a computer player on a 144 x 144 map, without a time limit:
// a 3 x 3 building within 40 tiles of the centre, with 400 remembered resource sites and 300 own
// buildings to paint into the placement grid before the scan.
#include "Engine/foundation/sim_context.h"
#include "Engine/map/visible_map.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace building_site_bench {
namespace {

// Builds the world that the search runs in: player 2 is the searching computer player, and its
// information module is told of the houses and resource sites directly. The member order matters:
// `types` is declared before `world`, so it is destroyed after it, and the site objects never
// outlive the types they point to.
struct Site_Game {
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> types;
    MORAK_World world;
    MORAK_Player* me = nullptr;

    Site_Game() {
        world_test::fill_definitions(world);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 144;
        settings.player_count = 2;
        world.new_blank_map_game(settings, 5);
        world.game_state = 0;
        for (int i = 1; i <= 2; ++i)
            player(i)->start_computer_player(i == 2, "b", "c", "r");
        me = player(2);
        // The player owns the map through `owned_visible_map`; `visible_map` is only a plain
        // pointer to it and must be set again if the owner is replaced.
        me->owned_visible_map = std::make_unique<VOK_Player_Visible_Map>(world.map.get(), me);
        me->visible_map = me->owned_visible_map.get();
        me->visible_map->explore_all();
        // `own_type` indexes this table without a bounds check, so the resize has to come before
        // the first call; the highest id used there is 501.
        me->master_types.resize(700);
        MORAK_InfAIModule& m = me->playerAI->information;
        m.read_map_size();
        m.placement_budget_ms = 0;
        m.object_gained(add(2, own_type(83, 58, 0.2f), 72.5f, 72.5f));
        own_type(500, 6, 1.5f);
        VOK_Master_Static_Object* house = own_type(501, 6, 1.0f);
        // The steps 37 and 53 scatter the houses over 8 to 135 in both directions. The pattern
        // repeats after 128 houses: number 128 lands on (8, 8) again, like number 0.
        for (int i = 0; i < 300; ++i)
            m.object_gained(add(2, house, static_cast<float>(8 + (i * 37) % 128), static_cast<float>(8 + (i * 53) % 128)));
        static const int16_t classes[] = {27, 29, 30, 31};
        for (int i = 0; i < 400; ++i) {
            types.push_back(world_test::make_type(static_cast<int16_t>(600 + i % 4), classes[i % 4], "site"));
            types.back()->size_x = types.back()->size_y = 0.5f;
            m.add_site(add(0, types.back().get(), 4.5f + static_cast<float>((i * 71) % 136),
                           4.5f + static_cast<float>((i * 29) % 136)));
        }
    }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }
    // The size is a half-width: 1.5 gives the 3 x 3 building. Reusing an id destroys the type held
    // there before.
    VOK_Master_Static_Object* own_type(int16_t id, int16_t object_class, float radius) {
        auto t = world_test::make_type(id, object_class, "t");
        t->size_x = t->size_y = radius;
        auto& slot = me->master_types[static_cast<size_t>(id)];
        slot = std::move(t);
        return slot.get();
    }
    VOK_Static_Object* add(int owner, VOK_Master_Static_Object* t, float x, float y) {
        return world_test::add_object(world, world.get_player(owner), t, x, y);
    }
};

void BM_BuildingSite_144(benchmark::State& state) {
    Site_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.me->playerAI->information;
    int found = 0;
    for (auto _ : state) {
        // A new state for each iteration, so no search continues from the previous one.
        MORAK_Placement_State st;
        std::unique_ptr<VOK_Construction_Item> item;
        // Tile (72, 72) is the map's centre, so a reach of 40 covers tiles 32 to 112.
        found = m.find_building_site(nullptr, -1, 500, 3.0f, "b", 0, 40, 72, 72, st, timeGetTime(), &item);
        benchmark::DoNotOptimize(st.best_score);
        m.update_placement_record(500, st.best_x, st.best_y, 3);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_BuildingSite_144)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace building_site_bench
