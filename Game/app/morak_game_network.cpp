// The application's network games: the settings packet, hosting and joining a session (the launch
// words), and what a network game's start adds to a single-player one.
#include "Game/app/morak_game.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/udp_transport.h"
#include "Engine/game/startup_record.h"
#include "Engine/panels/panel_system.h"
#include "Game/app/launch_words.h"
#include "Game/app/test_options.h"
#include "Game/screens/mp_setup_screen.h"
#include "Game/screens/settings_packet.h"
#include "Game/screens/status_screens.h"
#include "Platform/clock.h"
#include "Platform/udp_session.h"

#include <new>

namespace {
constexpr uint32_t load_wait_ms = 20000;
constexpr uint32_t launch_repeat_ms = 100;
constexpr int error_text = 2410;
constexpr int join_status_text = 1221;
} // namespace

void MORAK_Game::send_options() {
    if (!comm_handler) return;
    const std::vector<uint8_t> bytes = morak_pack_settings(morak_settings_packet_of(next_setup));
    if (!comm_handler->set_shared_data(bytes.data(), int(bytes.size()))) return;
    comm_handler->SendSharedData(1, 1);
}

void MORAK_Game::receive_options() {
    if (!comm_handler) return;
    int length = 0;
    const uint8_t* data = comm_handler->get_shared_data(&length);
    MORAK_Settings_Packet p;
    std::string why;
    // A packet with a value the game cannot use is ignored whole: the settings stay as they were.
    if (!morak_unpack_settings(data, length, setup_civilization_count, p, &why)) {
        if (data && length > 0) trace("options", "refused " + why);
        return;
    }
    morak_apply_settings_packet(p, next_setup);
    set_difficulty(p.difficulty);
    set_cheats_enabled(p.cheats);
}

int MORAK_Game::host_session(const std::string& name, int port) {
    if (!comm_handler || port <= 0 || port > 65535) return 0;
    comm_handler->set_session_port(uint16_t(port));
    comm_handler->set_own_names(name.c_str(), name.c_str());
    comm_handler->set_game_name(name.c_str(), 1);
    if (comm_handler->host_session(nullptr, 0, 0) != 0) return 0;
    set_multiplayer(1);
    return 1;
}

int MORAK_Game::join_session(const std::string& name, const std::string& address, int port) {
    if (!comm_handler || port <= 0 || port > 65535) return 0;
    comm_handler->set_own_names(name.c_str(), name.c_str());
    comm_handler->set_session_port(uint16_t(port));
    return comm_handler->join_address(address.c_str(), uint16_t(port)) == 0 ? 1 : 0;
}

void MORAK_Game::close_session() {
    if (!comm_handler || !comm_handler->get_net_session()) return;
    comm_handler->close();
    set_multiplayer(0);
}

int MORAK_Game::launch_from_command_line() {
    std::string error;
    const MORAK_Launch_Words w = morak_parse_launch_words(startup_record->command_line, &error);
    if (w.kind == MORAK_Launch_Words::none && error.empty()) return 0;
    const int port = comm_handler ? comm_handler->get_session_port() : VOK_Comm_Handler::standard_session_port;
    const bool host = w.kind == MORAK_Launch_Words::host;
    if (w.kind == MORAK_Launch_Words::client && join_session(w.name, w.address, port)) {
        // The status screen stays up, its idle step polling the join, until the host answers or
        // the handler gives the join up (check_launch_join).
        launch_join_waiting_ = true;
        launch_name_ = w.name;
        trace("launch", "client joining");
        show_status_id(join_status_text, nullptr, 0, 0, 0);
        return 1;
    }
    const int ok = host ? host_session(w.name, port) : 0;
    return finish_launch(host, w.name, ok, error);
}

void MORAK_Game::check_launch_join() {
    if (!launch_join_waiting_ || !comm_handler || comm_handler->is_join_waiting()) return;
    launch_join_waiting_ = false;
    const int ok = comm_handler->has_open_session() ? 1 : 0;
    if (ok) set_multiplayer(1);
    // The status screen goes once another screen took its place.
    if (finish_launch(false, launch_name_, ok, ok ? "" : "no answer")) panel_system().delete_panel("Status Screen");
}

int MORAK_Game::finish_launch(bool host, const std::string& name, int ok, const std::string& error) {
    trace("launch", std::string(host ? "host" : "client") + (ok ? " ok" : " failed ") + error);
    if (ok) {
        next_setup = MORAK_Screen_MP_Setup::default_setup(name, "");
        auto* setup_screen = new (std::nothrow) MORAK_Screen_MP_Setup();
        if (setup_screen && !setup_screen->construction_failed) {
            panel_system().set_current_screen(MORAK_Screen_MP_Setup::screen_name, 0);
            request_full_redraw();
            return 1;
        }
        delete setup_screen;
        close_session();
    }
    // The launch failed: the error screen says so (its OK closes the program).
    auto* failed = new (std::nothrow) MORAK_Screen_Main_Error();
    if (!failed || failed->construction_failed) {
        delete failed;
        return 0;
    }
    failed->set_text_from_id(error_text);
    panel_system().set_current_screen("Main Error Screen", 0);
    request_full_redraw();
    return 1;
}

int MORAK_Game::wait_for_network_start() {
    // As the turns of a network game begin: the first turns pass without a world step, so that
    // every machine takes its first step on the same turn; meanwhile the host repeats its launch for
    // a machine whose copy was lost.
    const uint32_t began = timeGetTime();
    uint32_t last_repeat = began;
    while (!comm_handler->pregame_pump()) {
        if (comm_handler->is_host() && timeGetTime() - last_repeat >= launch_repeat_ms) {
            comm_handler->repeat_launch();
            last_repeat = timeGetTime();
        }
        if (timeGetTime() - began > load_wait_ms) return 0;
        plat_sleep(1);
    }
    return 1;
}
