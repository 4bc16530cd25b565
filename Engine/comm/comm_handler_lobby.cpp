// The handler's lobby launch: the session the lobby's settings name, hosted or joined, and the
// game's options sent to the lobby service.
#include <algorithm>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_lobby.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/udp_transport.h"
#include "Engine/foundation/random.h"
#include "Platform/lobby.h"
#include "Platform/udp_session.h"

namespace {
constexpr int LOBBY_UPDATE_PLAYERS = 6061;
constexpr int lobby_connecting_string = 1215;
} // namespace

// Gives 0 while no lobby object is held, so callers may ask before one is set.
int VOK_Comm_Handler::is_lobby_launched() const {
    return lobby ? lobby->is_launched() : 0;
}

// Takes ownership. A lobby set before connect_from_lobby is used there instead of a newly created
// one, and keeps its own clock and status callbacks if it has them.
void VOK_Comm_Handler::set_lobby(std::unique_ptr<VOK_Comm_Lobby> l) {
    lobby = std::move(l);
}

// Returns 1 once a session is up, -1 when the lobby's connect gives 255, and 0 for anything else,
// including a result of 1 with a null session or an own id of 0.
int VOK_Comm_Handler::connect_from_lobby() {
    if (!lobby) lobby = std::make_unique<VOK_Comm_Lobby>(plat_lobby_create());
    // The session-start fields as hosting clears them; every join time starts now.
    reset_state();
    if (!lobby->clock) lobby->clock = [this] { return now(); };
    if (services) {
        lobby->connecting_text = services->language_string(lobby_connecting_string);
        if (!lobby->status) lobby->status = [this](const char* text) { services->show_status(text); };
    }
    plat_udp_session* session = nullptr;
    const int r = lobby->connect(&session);
    int result = 0;
    if (r == 255) {
        result = -1;
    } else if (r == 1 && session && session->own_id() != 0) {
        lobby_transport = std::make_unique<VOK_Udp_Transport>(session);
        // Only a borrowed pointer: lobby_transport owns the object and must outlive every use of
        // transport.
        transport = lobby_transport.get();
        multiplayer = 1;
        own_delivery = 1;
        own_id = session->own_id();
        std::string short_name, long_name;
        lobby->get_player_names(&short_name, &long_name);
        set_own_names(short_name.c_str(), long_name.c_str());
        program_state = 3;
        service_provider[0] = 1;
        session_id[0] = 1;
        if (lobby->is_session_host()) {
            host_flag = 1;
            std::fill(std::begin(saved_pos), std::end(saved_pos), 14);
            // The host seats itself at 1 without waiting for an answer; a joining machine sets
            // neither number here and only notes the host's player id.
            my_number = host_number = 1;
            player_id[1] = own_id;
            player_state[1] = 2;
            // Both 0 and 0xFFFFFFFF count as unset; any other seed is kept.
            if (random_seed == 0xFFFFFFFFu || random_seed == 0) {
                // No seed chosen yet: a new one from the clock.
                VOK_Random::set_state(now());
                random_seed = static_cast<uint32_t>(VOK_Random::next());
            }
            recompute_active_range();
            SendSharedData(1, 1);
            next_serial = 2001;
        } else {
            setup_host_id = session->host_player();
        }
        notify(LOBBY_UPDATE_PLAYERS, 0);
        link_level = get_current_link_level();
        result = 1;
    }
    lobby_result = result;
    // Runs whatever the result, after a failed connect too.
    lobby->request_presets();
    return result;
}

// Returns 1 only if the lobby accepted the send; without a launched lobby it returns 0 and reports
// nothing.
int VOK_Comm_Handler::SendGameOptions(const uint8_t* data, int n) {
    if (!lobby || !lobby->is_launched()) return 0;
    const int32_t r = lobby->send_to_zone(data, n, VOK_Comm_Lobby::options_guid);
    if (r != plat_lobby::lobby_ok) {
        report(comm_e_fail, "Send Lobby Msg");
        return 0;
    }
    return 1;
}
