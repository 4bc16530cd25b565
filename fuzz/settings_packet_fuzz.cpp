// Settings packets from another machine, then the seating of the game they launch: any bytes are
// unpacked; a packet taken must pack again to values that unpack the same, and the launch's seats
// (rows held as the packet's tail says) must carry colours 1-8, teams 1-6, civilizations 1-8 or 30
// and a local seat among them.
#include "Game/screens/mp_setup_screen.h"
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

    MORAK_New_Game_Setup setup;
    morak_apply_settings_packet(p, setup);
    // The seats' kinds and the local row from the last bytes of the input.
    int states[8] = {};
    const uint8_t tail = size > 60 ? data[size - 1] : 0;
    for (int i = 0; i < 8; ++i)
        states[i] = (tail >> i) & 1 ? (i % 3 == 0 ? 4 : 2) : 0;
    const int mine = size > 61 ? data[size - 2] % 8 : 0;
    states[mine] = 2;
    const MORAK_New_Game_Setup game =
        MORAK_Screen_MP_Setup::launch_setup(setup, states, std::vector<std::string>(8, "x"), mine, 7);
    if (game.seats.empty() || game.local_seat < 0 || game.local_seat >= int(game.seats.size())) std::abort();
    for (const MORAK_Setup_Seat& s : game.seats) {
        if (s.color < 1 || s.color > 8 || s.team < 1 || s.team > 6) std::abort();
        if (s.civilization != 30 && (s.civilization < 1 || s.civilization > 8)) std::abort();
    }
    return 0;
}
