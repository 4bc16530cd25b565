// The handler's setup traffic: the '5' messages of the multiplayer setup (transfer progress, file and
// script requests, row changes, the countdown, the host's exit), the setup step with its silence
// limits, the pointer's light receive step and the small operations the setup screens use.
#include <algorithm>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_transport.h"
#include "Platform/byte_order.h"
#include "Platform/udp_session.h"

namespace {

// Drives the multiplayer setup from both ends: it answers '5' messages from other machines and, on
// repeated calls, sends this machine's own. Incoming bytes reach handle_pregame_message, which
// finds the sender's seat, turns changes into notices or service calls and hands file requests to
// serve_file. pregame_checks works the other way: it receives first, then reads the clock, repeats
// requests, reports progress and judges silence. The two meet in join_time, which accepted
// messages refresh and the silence check reads. The flags for wanted, needed and asked-for files
// decide what is requested, served or reported as lacking.
constexpr int COMM_FILE_PROGRESS = 6056;
constexpr int COMM_FILE_DONE = 6058;
constexpr int COMM_HOST_LEFT_SETUP = 6067;
constexpr int COMM_PLAYER_COLOR = 6096;
constexpr int COMM_PLAYER_CIV = 6097;
constexpr int COMM_PLAYER_TEAM = 6098;
constexpr int COMM_COUNTDOWN = 6099;
// Progress goes out every 2 s; a script request every 4 s; a player silent for 2 minutes (7 while a
// file is being sent or received) is dropped.
constexpr uint32_t progress_interval = 2000;
constexpr uint32_t script_request_interval = 4000;
constexpr uint32_t setup_silence = 120000;
constexpr uint32_t setup_silence_transfer = 420000;
constexpr uint32_t pointer_ping_interval = 8000;
constexpr int custom_map_type = 51;

} // namespace

// Returns the seat from 1 up that holds this id, or 0 for nobody. An id of 0 is refused first,
// because it would otherwise match a seat whose stored id is 0.
int VOK_Comm_Handler::find_player_by_id(uint32_t id) const {
    if (id == 0) return 0;
    for (int n = std::max(lowest_active, 1); n <= std::min(highest_active, int(max_players)); ++n)
        if (player_id[n] == id) return n;
    return 0;
}

// Returns 0 only when the bytes are no '5' message at all. A '5' message counts as taken (1) even
// when it is ignored for an unknown sender, a short size, the wrong program state or a bad value.
int VOK_Comm_Handler::handle_pregame_message(const uint8_t* message, int size, uint32_t sender) {
    if (!message || size < 1 || message[0] != '5') return 0;
    const int n = find_player_by_id(sender);
    if (n == 0 || size < pregame_size) return 1;
    const uint32_t t_now = now();
    // Stamped before the state and content checks, so even a message that is then ignored counts
    // as contact; join_time at the end is stricter.
    contact_time[n] = t_now;
    if (program_state != 3) return 1;
    const int32_t value = static_cast<int32_t>(plat_load_le32(message + 8));
    // The host is known either by its seat number or by the id noted during setup; the countdown
    // and the host's exit are obeyed only from such a sender.
    const bool from_host =
        (host_number >= 1 && n == host_number) || (setup_host_id != 0 && player_id[n] == setup_host_id);
    switch (message[1]) {
    case '0': {
        // Progress travels at byte 12, while the row changes and the countdown use the value at
        // byte 8.
        const int32_t progress = static_cast<int32_t>(plat_load_le32(message + 12));
        if (progress < -1 || progress > 100) return 1; // no percentage: the join time stays
        // -1 means no file is being received. The done notice goes out only on the change: 40
        // followed by -1 gives one notice, and a further -1 gives none, because file_progress
        // already holds -1.
        if (progress == -1) {
            if (file_progress[n] != -1) notify(COMM_FILE_DONE, n);
        } else {
            notify(COMM_FILE_PROGRESS, n);
        }
        file_progress[n] = progress;
        break;
    }
    case '2':
        // Only the host gives files, and only the scenario it offers.
        if (host_flag && !offered_scenario.empty()) {
            // Noted before serving, so lacks_file reports the player even when serve_file has to
            // turn the request down for now.
            player_asked_file[n] = 1;
            serve_file(n, offered_scenario, 1, offered_checksum);
        }
        break;
    case '4':
        if (services) services->setup_row_change(COMM_PLAYER_CIV, n, value);
        break;
    case '5':
        if (services) services->setup_row_change(COMM_PLAYER_COLOR, n, value);
        break;
    case '6':
        if (services) services->setup_row_change(COMM_PLAYER_TEAM, n, value);
        break;
    case '7':
        if (!from_host) return 1;
        notify(COMM_COUNTDOWN, value);
        break;
    case '8':
        if (!from_host) return 1;
        notify(COMM_HOST_LEFT_SETUP, 0);
        if (transport) transport->EnableNewPlayers(1);
        break;
    case '9':
        // A script is served only by a host whose game is no scenario and whose map type is the
        // custom one; an empty script name sends nothing.
        if (host_flag && file_transfer && services && services->is_not_scenario_game() &&
            services->get_map_type() == custom_map_type) {
            const std::string script = services->get_rms_name();
            if (!script.empty()) serve_file(n, script + ".rms", 4);
        }
        break;
    default:
        break;
    }
    // Reached only by messages that passed their checks. The returns above skip it, so a bad
    // percentage or a countdown from a non-host does not extend the sender's time in
    // pregame_checks.
    join_time[n] = t_now;
    return 1;
}

// Starts a send to player n or adds the player to the running one. For example, while a scenario
// goes out as type 1, a request for a script of type 4 returns without effect.
void VOK_Comm_Handler::serve_file(int n, const std::string& name, int type, int32_t value) {
    if (!file_transfer) return;
    // A player joins a send of the same file; a request for another waits until that send ends
    // (the player asks again), so that no running send changes its file's type.
    if (file_transfer->is_sending_file() && (serving_type != type || serving_name != name)) return;
    // The type and name are remembered only once the send is accepted; a refused send must not
    // change what later requests are compared with.
    if (file_transfer->send_file(n, name.c_str(), type, value)) {
        serving_type = type;
        serving_name = name;
    }
}

// Writes the '5' into the caller's buffer, which must hold pregame_size bytes. Player -1 sends to
// id 0 instead of a single seat's id; a number out of range or a seat without an id sends nothing.
// The result is 0 in each case, and send errors go to report.
int VOK_Comm_Handler::send_pregame_message(uint8_t* message, int player) {
    if (!message) return 0;
    message[0] = '5';
    if (!transport || own_id == 0) return 0;
    if (player == -1) {
        report(transport->Send(own_id, 0, message, pregame_size), "FastTX");
    } else if (player >= 1 && player <= max_players && player_id[player] != 0) {
        report(transport->Send(own_id, player_id[player], message, pregame_size), "FastTX");
    }
    return 0;
}

// With no transport or own id the answer is 1, so the callers still go on to receive_all. A count
// that fails is reported and answered with 0, which skips receiving for this pass.
int VOK_Comm_Handler::has_waiting_messages() {
    if (!transport || own_id == 0) return 1;
    int count = 0;
    const int32_t r = transport->GetMessageCount(own_id, &count);
    if (r != comm_ok) {
        report(r, "MsgWait");
        return 0;
    }
    return count != 0 ? 1 : 0;
}

// One step of the setup, meant to be called repeatedly. Receiving, file transfers and the script
// request run in whatever program state; progress reports and the silence check need state 3.
int VOK_Comm_Handler::pregame_checks() {
    if (multiplayer && transport) {
        if (has_waiting_messages()) receive_all();
        resend_unacknowledged();
        ping_due_players(0);
    }
    // The time after receiving: a message taken above stamps its sender's times with a later clock
    // than one read before, and the silence below would wrap around to a kick.
    const uint32_t t_now = now();
    const int me = get_my_player_number();
    if (me >= 1 && me <= max_players) contact_time[me] = t_now;
    if (file_transfer) file_transfer->check_file_transfers();
    // request_random_map_script sets the time as well, so the first request leaves more than 4 s
    // after the wish and is then repeated while script_request stays set.
    if (script_request && t_now - script_request_time > script_request_interval) {
        uint8_t m[pregame_size] = {'5', '9'};
        send_pregame_message(m, 1);
        script_request_time = t_now;
    }
    if (program_state != 3) return 1;
    // These reports also keep a player seated: each accepted one renews join_time on the receiving
    // machine, so 120000 ms of silence means about 60 reports missed.
    if (t_now - last_progress_time > progress_interval) {
        const int progress = file_transfer ? file_transfer->get_receive_progress() : -1;
        uint8_t m[pregame_size] = {'5', '0'};
        plat_store_le32(m + 12, static_cast<uint32_t>(progress));
        send_pregame_message(m, -1);
        // The same buffer is reused with a new type byte; the progress left at byte 12 is not read
        // for a '2'. The request repeats with each report, which is how a player whose request was
        // turned down asks again, until the receive has failed or the scenario is no longer
        // wanted.
        if (restored_game == 0 && scenario_wanted && !(file_transfer && file_transfer->receive_failed)) {
            m[1] = '2';
            send_pregame_message(m, get_host_number());
        }
        last_progress_time = t_now;
        if (me >= 1 && me <= max_players) file_progress[me] = progress;
    }
    // One open transfer on this machine raises the limit for every player, not just for the one
    // sending or receiving.
    const bool file_open = file_transfer && (file_transfer->is_sending_file() || file_transfer->is_receiving_file());
    const uint32_t limit = file_open ? setup_silence_transfer : setup_silence;
    for (int i = 1; i <= max_players; ++i) {
        if (i == me || !is_player_human(i) || t_now - join_time[i] <= limit) continue;
        // The host removes each silent player. Another machine acts only on the host's silence and
        // ignores that of its fellow players.
        if (host_flag) {
            Kick(i);
        } else if (i == host_number) {
            DropDeadPlayer(me, own_id); // the host is gone: this machine leaves the game
            break;
        }
    }
    return 1;
}

// Does nothing but count before turn 7. After that it receives waiting messages, pings the human
// players that are due and marks this machine as alive.
void VOK_Comm_Handler::pointer_poll() {
    ++pointer_polls;
    if (current_turn < 7) return;
    const uint32_t t_now = now();
    if (multiplayer && transport) {
        if (has_waiting_messages()) receive_all();
        for (int n = 1; n <= max_players; ++n) {
            if (n == my_number || !is_player_human(n) || t_now - last_ping[n] <= pointer_ping_interval) continue;
            // Set before sending, so a failed ping also waits the full 8 s before the next try.
            last_ping[n] = t_now;
            uint8_t ping[8] = {'1'};
            plat_store_le32(ping + 4, t_now);
            report(transport->Send(own_id, player_id[n], ping, sizeof ping), "TX Ping");
        }
    }
    const int me = get_my_player_number();
    if (me >= 1 && me <= max_players) contact_time[me] = t_now;
}

// Flag 0 withdraws the wish and stops a receive in progress. With another flag, a null or empty
// name changes nothing, so an earlier wish stays.
void VOK_Comm_Handler::set_scenario_wanted(int flag, const char* name) {
    if (flag == 0) {
        if (file_transfer && file_transfer->is_receiving_file()) file_transfer->cancel_file_receive();
        scenario_wanted = 0;
        wanted_scenario.clear();
        return;
    }
    if (!name || !*name) return;
    scenario_wanted = 1;
    wanted_scenario = name;
}

// Only a multiplayer host can offer. Offering the same name and checksum again keeps the players'
// requests; a change in either clears them. A null name is stored as empty, which makes the '2'
// handler serve nothing.
void VOK_Comm_Handler::offer_scenario(const char* name, int32_t checksum) {
    if (!is_host() || !multiplayer) return;
    const std::string offered = name ? name : "";
    for (int n = 1; n <= max_players; ++n) {
        player_needs_file[n] = 1;
        // Another file: what the players asked for before was another one.
        if (offered != offered_scenario || checksum != offered_checksum) player_asked_file[n] = 0;
    }
    // Replaced only after the loop, which still compares with the previous offer.
    offered_scenario = offered;
    offered_checksum = checksum;
}

// A restored game goes by who needs the save, another game by who has asked for the scenario.
int VOK_Comm_Handler::lacks_file(int n) const {
    if (n < 1 || n > max_players) return 0;
    return restored_game ? player_needs_file[n] : player_asked_file[n];
}

// The characters are tested in order, so an empty or one-character text ends the test before a
// later byte is read. On failure the outputs stay untouched, and either pointer may be null.
int VOK_Comm_Handler::parse_file_report(const char* text, int* position, int* needs) {
    // Exactly a digit and 'Y' or 'N': anything longer, shorter or else is no report.
    if (!text || text[0] < '0' || text[0] > '9' || (text[1] != 'Y' && text[1] != 'N') || text[2] != 0)
        return 0;
    if (position) *position = text[0] - '0';
    if (needs) *needs = text[1] == 'Y' ? 1 : 0;
    return 1;
}

// -1 means the text has not the form of a report; 0 means it has, but names no usable seat. With
// seats_max 8, "3N" gives 3, while "9Y" and "0Y" give 0.
int VOK_Comm_Handler::restored_join_seat(const char* text, int seats_max) {
    if (!text || text[0] == 0 || (text[1] != 'Y' && text[1] != 'N') || text[2] != 0) return -1;
    const int d = text[0] - '0';
    return d >= 1 && d <= 9 && d <= seats_max ? d : 0;
}

void VOK_Comm_Handler::set_have_saved_game(int flag) {
    using H = VOK_MP_Save_Header;
    have_saved_game = flag ? 1 : 0;
    const int slot = header_info.get(H::at_slot);
    // The flag above is kept in any case, but the long name changes only for a valid header with
    // slot 0 to 9. That keeps the text to one digit and one letter, the form parse_file_report
    // accepts; slot 3 with the save at hand gives "3Y".
    if (header_info.get(H::at_valid) == 0 || slot < 0 || slot > 9) return;
    own_long_name = std::to_string(slot) + (have_saved_game ? "Y" : "N");
    if (net_session) net_session->set_own_long_name(own_long_name.c_str());
}

// The marks are cleared on whichever machine calls this; only the host also stops its transfers
// and resets the acknowledged total.
void VOK_Comm_Handler::cancel_file_offers() {
    for (int n = 1; n <= max_players; ++n) {
        player_needs_file[n] = 0;
        player_asked_file[n] = 0;
    }
    if (is_host() && file_transfer) {
        file_transfer->cancel_file_receive();
        file_transfer->cancel_file_send();
        file_transfer->total_acknowledged = 0;
    }
}

void VOK_Comm_Handler::request_random_map_script() {
    // A repeated call must not restart the 4 s wait, or frequent calls would keep the request from
    // going out.
    if (script_request) return;
    script_request = 1;
    script_request_time = now();
}

void VOK_Comm_Handler::set_transfers_accepted(int flag) {
    if (file_transfer) file_transfer->transfers_accepted = flag ? 1 : 0;
}

// Only a status still at 5 is replaced, so the first end status stands: after 5 becomes 4, a later
// call with another value has no effect.
void VOK_Comm_Handler::set_player_end_status(int n, int value) {
    if (n >= 1 && n <= max_players && game_status[n] == 5) game_status[n] = value;
}

void VOK_Comm_Handler::set_saved_pos(int n, int position) {
    if (n < 1 || n > max_players) return;
    // 14 stands for no position. It lies outside 0 to 9, so find_saved_slot and
    // map_saved_player_slot match no slot with it; 12, for example, is stored as 14.
    saved_pos[n] = position >= 0 && position <= 9 ? position : 14;
}

// The caller supplies at least 16 bytes with its vote filled in; this adds the type byte and, at
// byte 4, the current round.
int32_t VOK_Comm_Handler::send_vote(uint8_t* message) {
    if (!message) return comm_e_fail;
    message[0] = '8';
    plat_store_le32(message + 4, static_cast<uint32_t>(vote_round));
    return send_sequenced('8', message, 16);
}
