/*
 * Gives each computer player two wall lines by trying up to six square rings around its home and
 * keeping the first with a long enough open run. The outer function finds the passability map and
 * wraps it in a callback that returns the runs of all players for a pair of distances. The inner
 * function calls that back once per attempt and tracks which players are done, so it needs no map
 * of its own.
 */
#include "Game/ai/morak_wall_perimeters.h"

#include "Engine/map/passability_map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_player.h"

#include <vector>

void ai_setup_wall_perimeters(VOK_Game_World& world) {
    VOK_Player* nature = world.get_player(0);
    VOK_Passability_Map* map = nature && world.passability_maps
                                   ? world.passability_maps->find_map(nature->get_master_type(83))
                                   : nullptr;
    if (!map) return;
    // Indexed by player number, with null where a slot has no player, so the lists that come back
    // line up with the numbers.
    std::vector<VOK_Player*> players(static_cast<size_t>(world.player_count()), nullptr);
    for (int n = 0; n < world.player_count(); ++n)
        players[static_cast<size_t>(n)] = world.get_player(n);
    // The lambda refers to locals of this function, so it must not be kept after the function
    // returns.
    const MORAK_Ring_Runs rings = [&](int inner, int outer) {
        return map->get_player_wall_runs(inner, outer, true, players.data(), static_cast<int32_t>(players.size()));
    };
    ai_setup_wall_perimeter(world, rings, 0, 10, 20, 2, 2);
    ai_setup_wall_perimeter(world, rings, 1, 18, 30, 3, 3);
}

int ai_setup_wall_perimeter(VOK_Game_World& world, const MORAK_Ring_Runs& rings, int perimeter, int inner,
                            int outer, int step_a, int step_b) {
    const int count = world.player_count();
    // Slot 0 is left out throughout, so at least one further player is needed; 0 attempts are
    // reported.
    if (count < 2) return 0;
    std::vector<uint8_t> done(static_cast<size_t>(count), 0);
    int done_count = 0;
    // With 10, 20 and steps 2 and 2 the attempts are 10-20, 12-22, 14-24, 12-18, 14-20 and 16-22:
    // first the ring moves outward, then the same is done with one narrower on both sides.
    const int inner_add[6] = {0, step_a, 2 * step_a, step_b, step_a + step_b, 2 * step_a + step_b};
    const int outer_add[6] = {0, step_a, 2 * step_a, -step_b, step_a - step_b, 2 * step_a - step_b};
    int attempts = 0;
    for (int k = 0; k < 6 && done_count < count - 1; ++k) {
        ++attempts;
        std::vector<VOK_Wall_Run_List> lists = rings(inner + inner_add[k], outer + outer_add[k]);
        for (int n = 1; n < count; ++n) {
            if (done[static_cast<size_t>(n)]) continue;
            auto* p = dynamic_cast<MORAK_Player*>(world.get_player(n));
            if (!p || !p->is_computer_player() || !p->playerAI) {
                // Players who need no walls count as done in the first attempt; otherwise the
                // early stop could never be reached in a game with a human.
                done[static_cast<size_t>(n)] = 1;
                ++done_count;
                continue;
            }
            // The player is not marked done here, so the next attempt tries again.
            if (static_cast<size_t>(n) >= lists.size()) continue;
            VOK_Wall_Run_List& list = lists[static_cast<size_t>(n)];
            for (const VOK_Wall_Run& run : list.runs) {
                if (run.length <= 3 || !run.open) continue;
                // One fitting run is enough to store the whole list. The move empties the vector
                // being walked, and run refers into it, so the loop has to be left before it
                // advances.
                p->playerAI->information.set_wall_line(perimeter, std::move(list));
                list = VOK_Wall_Run_List{};
                done[static_cast<size_t>(n)] = 1;
                ++done_count;
                break;
            }
        }
    }
    // A player for whom all six attempts fail gets no wall line from this call.
    return attempts;
}
