// Settings packets from another machine: any bytes are unpacked; a packet taken must pack again to
// values that unpack the same, and its names must be bare.
#include "Game/screens/settings_packet.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) return 0;
    MORAK_Settings_Packet p;
    if (!morak_unpack_settings(data, int(size), 8, p)) return 0;
    for (int i = 0; i < MORAK_Settings_Packet::seats; ++i)
        if (p.color[i] < 1 || p.color[i] > 8 || p.team[i] < 1 || p.team[i] > 6) std::abort();
    if (!p.script_name.empty() && !morak_is_bare_name(p.script_name, 20)) std::abort();
    const std::vector<uint8_t> again = morak_pack_settings(p);
    MORAK_Settings_Packet q;
    if (!morak_unpack_settings(again.data(), int(again.size()), 8, q)) std::abort();
    if (q.map_type != p.map_type || q.script_name != p.script_name || q.victory_value != p.victory_value) std::abort();
    return 0;
}
