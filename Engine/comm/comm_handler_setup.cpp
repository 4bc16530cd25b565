// The handler in a session's setup: the host seats the machines that join and frees the seats of
// those that leave before the launch; the launch begins the game's turns on every machine.
#include <cstring>
#include <string>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_notes.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/foundation/random.h"

namespace {
constexpr int SESSION_UPDATE_PLAYERS = 6061;
constexpr int SESSION_UPDATE_PARAMS = 6063;
constexpr int SESSION_HOST_EXITED = 6067;
constexpr int SESSION_OTHER_DROPPED = 6077;
} // namespace

void VOK_Comm_Handler::begin_setup_host(VOK_Comm_Transport* t, uint32_t own) {
    reset_state();
    transport = t;
    multiplayer = 1;
    own_delivery = 1;
    own_id = own;
    program_state = 3;
    service_provider[0] = 1;
    session_id[0] = 1;
    host_flag = 1;
    std::fill(std::begin(saved_pos), std::end(saved_pos), 14);
    my_number = host_number = 1;
    player_id[1] = own;
    player_state[1] = 2;
    if (random_seed == 0xFFFFFFFFu || random_seed == 0) {
        VOK_Random::set_state(now());
        random_seed = static_cast<uint32_t>(VOK_Random::next()) | 1u;
    }
    const uint32_t t_now = now();
    for (int n = 0; n < seats; ++n)
        join_time[n] = contact_time[n] = t_now;
    recompute_active_range();
    next_serial = 2001;
    link_level = get_current_link_level();
    notify(SESSION_UPDATE_PLAYERS, 0);
}

int VOK_Comm_Handler::setup_system_message(uint32_t type, uint32_t id) {
    if (!multiplayer || program_state != 3 || launched || id == 0) return 0;
    // New and restored games seat a joining machine alike: the first free seat; in a restored game the
    // machine then chooses its saved position (set_saved_pos).
    if (type == comm_sys_createplayerorgroup) {
        // Only the host seats; a machine already seated keeps its seat.
        if (!host_flag) return 1;
        if (player_of_id(id) != 0) return 1;
        // A restored game's joiner names its saved seat in its report: a seat the table cannot hold
        // (no digit, '0', above the seats) is refused before anything is indexed by it.
        if (restored_game && transport) {
            char text[130] = {};
            int length = sizeof text;
            if (transport->GetPlayerLongName(id, text, &length) == comm_ok &&
                restored_join_seat(text, max_players) == 0) {
                refuse_join(id, "Join restored game: no such saved seat");
                return 1;
            }
        }
        for (int n = 1; n <= max_players; ++n) {
            if (player_id[n] != 0 || player_state[n] != 0) continue;
            player_id[n] = id;
            player_state[n] = 2;
            readiness[n] = 0;
            std::memset(options[n], 0, sizeof options[n]);
            join_time[n] = contact_time[n] = now();
            last_serial[n] = static_cast<uint32_t>(n) * 2000;
            player_needs_file[n] = 0;
            player_asked_file[n] = 0;
            take_file_report(n, id);
            recompute_active_range();
            options_set = 1;
            SendSharedData(1, 1);
            notify(SESSION_UPDATE_PLAYERS, 0);
            // A restored game's save goes to the machine that said it needs it (a lobby's session
            // once the save was announced there).
            if (restored_game && player_needs_file[n] && (!is_lobby_launched() || saved_game_announced)) {
                const std::string save =
                    header_info.text(VOK_MP_Save_Header::at_name, VOK_MP_Save_Header::name_width);
                if (!save.empty()) serve_file(n, save, 2, header_info.get(VOK_MP_Save_Header::at_checksum));
            }
            return 1;
        }
        // No free seat: the machine stays unseated and sees no seat of its own in the settings.
        return 1;
    }
    if (type == comm_sys_destroyplayerorgroup) {
        const int k = player_of_id(id);
        if (k == 0) return 1;
        if (k == host_number && !host_flag) {
            notify(SESSION_HOST_EXITED, 0);
            return 1;
        }
        player_id[k] = 0;
        player_state[k] = 0;
        readiness[k] = 0;
        player_needs_file[k] = 0;
        player_asked_file[k] = 0;
        std::memset(options[k], 0, sizeof options[k]);
        recompute_active_range();
        if (host_flag) {
            options_set = 1;
            SendSharedData(1, 1);
        }
        notify(SESSION_OTHER_DROPPED, k);
        notify(SESSION_UPDATE_PLAYERS, 0);
        return 1;
    }
    return 0;
}

void VOK_Comm_Handler::refuse_join(uint32_t id, const char* why) {
    notify(comm_note::rejected, 0);
    if (transport && own_id != 0) {
        const uint8_t refusal[1] = {'I'};
        report(transport->Send(own_id, id, refusal, sizeof refusal), why);
    }
    notify(SESSION_UPDATE_PLAYERS, 0);
}

void VOK_Comm_Handler::take_file_report(int n, uint32_t id) {
    if (!transport) return;
    char text[130] = {};
    int length = sizeof text;
    if (transport->GetPlayerLongName(id, text, &length) != comm_ok) return;
    text[sizeof text - 1] = 0;
    int position = 14, needs = 0;
    // Anything but a well-formed report says nothing: the seat keeps needing nothing.
    if (!parse_file_report(text, &position, &needs)) return;
    player_needs_file[n] = needs;
}

std::string VOK_Comm_Handler::session_player_name(int n) const {
    if (n < 1 || n > max_players) return {};
    if (n == my_number) return own_name == " " ? std::string() : own_name;
    if (!transport || player_id[n] == 0) return {};
    char name[128] = {};
    int length = sizeof name;
    if (transport->GetPlayerName(player_id[n], name, &length) != comm_ok) return {};
    name[sizeof name - 1] = 0;
    return name;
}

int VOK_Comm_Handler::enter_game_state() {
    if (!multiplayer || !transport) return 0;
    if (!host_flag) return launched;
    launched = 1;
    options_set = 1;
    SendSharedData(1, 1);
    uint32_t ids[seats] = {};
    for (int n = 1; n <= max_players; ++n)
        ids[n] = player_state[n] == 2 ? player_id[n] : 0;
    int states[seats] = {};
    std::memcpy(states, player_state, sizeof states);
    begin_network_game(transport, ids, my_number, host_number, random_seed);
    // The computer players keep their seats (the turns wait for people only).
    for (int n = 1; n <= max_players; ++n)
        if (states[n] == 4) player_state[n] = 4;
    notify(SESSION_UPDATE_PARAMS, 0);
    return 1;
}

void VOK_Comm_Handler::repeat_launch() {
    if (!multiplayer || !host_flag || !launched || !transport || own_id == 0) return;
    options_set = 1;
    SendSharedData(1, 1);
}
