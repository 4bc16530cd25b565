// Launch preset blocks from a lobby or a file: any bytes are read; a block taken must give only values
// its lists hold and a scenario name that is a bare name or empty.
#include "Game/screens/settings_packet.h"
#include "Game/screens/setup_presets.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) return 0;
    MORAK_Launch_Presets p;
    if (!morak_read_launch_presets(data, int(size), 8, p)) return 0;
    if (size != size_t(MORAK_Launch_Presets::block_size)) std::abort();
    if (p.game_type.value < 0 || p.game_type.value > 6 || p.map_size.value < 0 || p.map_size.value > 5)
        std::abort();
    if (p.difficulty.value < 0 || p.difficulty.value > 4 || p.age.value < 0 || p.age.value > 6) std::abort();
    if (p.population.value < 25 || p.population.value > 200 || p.population.value % 25 != 0) std::abort();
    if (p.local_color.set && (p.local_color.value < 1 || p.local_color.value > 8)) std::abort();
    if (p.local_team.set && (p.local_team.value < 1 || p.local_team.value > 6)) std::abort();
    if (!p.scenario_name.empty() && !morak_is_bare_name(p.scenario_name, 259)) std::abort();
    for (int k = -1; k <= MORAK_Launch_Presets::map_indexes; ++k) {
        int text = 0, type = 0;
        morak_preset_map_line(k, &text, &type);
        if (type < 9 || type > 61) std::abort();
    }
    return 0;
}
