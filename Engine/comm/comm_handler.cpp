/*
 * Keeps the state of one game session, single-player or networked, in arrays indexed by player
 * number, and ties together the transport, file transfers, command queue, replay log, speed
 * control and sync check. How far a session has come is computed from that state as a link level,
 * and unlinking walks the level down one stage at a time. In a network game chat, pause and
 * commands go out through send_sequenced; outside one they act on this machine directly. The game
 * then pulls commands one by one from the replay log or the queue.
 */
#include "Engine/comm/comm_handler.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Engine/comm/comm_lobby.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/comm/udp_transport.h"
#include "Engine/comm/vote_dialog.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/registry.h"

#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"
#include "Platform/udp_session.h"
#include "Platform/window.h"

namespace {
// The handler constructed last. Each constructor overwrites it, and a destructor clears it only
// while it still points at the object being destroyed, so destroying an older handler leaves the
// newer one current.
VOK_Comm_Handler* g_current = nullptr;
}

VOK_Comm_Handler::VOK_Comm_Handler() : VOK_Comm_Handler(nullptr, 8, nullptr, nullptr) {}

// What a file transfer asks of its handler.
struct VOK_Comm_Handler::Transfer_Link : VOK_File_Transfer_Link {
    explicit Transfer_Link(VOK_Comm_Handler* h) : h(h) {}
    void send_file_message(int p, const uint8_t* m, int size) override {
        // An id of 0 marks a seat without a network player. Without a transport, an own id or a
        // valid target the message is dropped and no error is reported.
        if (!h->transport || h->own_id == 0 || p < 1 || p > h->max_players || h->player_id[p] == 0) return;
        h->report(h->transport->Send(h->own_id, h->player_id[p], m, size), "FastTX");
    }
    int player_count() const override { return h->max_players; }
    int player_state(int p) const override { return h->get_player_state(p); }
    int local_player() const override { return h->get_my_player_number(); }
    int host_player() const override { return h->get_host_number(); }
    uint32_t now() const override { return h->now(); }
    void notify(int code, int param) override { h->notify(code, param); }
    void set_receiving_file(const char* path) override {
        // The length includes the terminating null. discard_partial_file later reads this value
        // back to find the file it has to delete.
        if (h->registry) h->registry->write_string(0, "ReceivingFile", path, static_cast<int>(std::strlen(path)) + 1);
    }
    void discard_partial_file() override { h->discard_partial_file(); }
    // While this machine asks for a scenario, only the one it asks for (".sc1" or ".scx" after its
    // name, in any case).
    bool takes_file(int type, const std::string& name) const override {
        if (type != 1 || !h->scenario_wanted || h->wanted_scenario.empty()) return true;
        auto lower = [](std::string text) {
            for (char& c : text)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return text;
        };
        // The whole name must match, so with "Rome" wanted, "ROME.SC1" and "rome.scx" are taken
        // while "rome2.scx" is refused. Only the letters A to Z are folded.
        const std::string got = lower(name), wanted = lower(h->wanted_scenario);
        return got == wanted + ".sc1" || got == wanted + ".scx";
    }
    void file_received(int type, int32_t value) override {
        // Clearing the flag also lifts the name filter in takes_file, so later scenarios are
        // accepted under any name.
        if (type == 1) h->scenario_wanted = 0;
        if (type == 2) {
            h->have_saved_game = 0;
            // In a session that continues a saved game the copy becomes this game's save.
            if (h->restored_game) h->record_received_save(h->file_transfer->last_received, value);
        }
    }
    void needs_file_done(int p) override {
        if (p < 1 || p > h->max_players) return;
        h->player_needs_file[p] = 0;
        h->player_asked_file[p] = 0;
    }
    // Plain back pointer. The handler owns this object through transfer_link, so the link must not
    // be used once the handler is gone.
    VOK_Comm_Handler* h;
};

// Player numbers index the arrays directly, so the seat count is clamped: 0 becomes 1, and
// anything from seats upward becomes seats - 1.
VOK_Comm_Handler::VOK_Comm_Handler(HWND window_, uint8_t max_players_, VOK_Message_Log*, const uint8_t* app)
    : window(window_), max_players(max_players_ < 1 ? 1 : (max_players_ < seats ? max_players_ : seats - 1)) {
    g_current = this;
    transfer_link = std::make_unique<Transfer_Link>(this);
    file_transfer = std::make_unique<VOK_File_Transfer>(transfer_link.get());
    if (app) std::memcpy(app_id, app, sizeof app_id);
    // One entry more than there are players, because entry 0 is unused and player numbers start at
    // 1.
    names.assign(static_cast<size_t>(max_players) + 1, " ");
    long_names.assign(static_cast<size_t>(max_players) + 1, " ");
    reporter = std::make_unique<VOK_Comm_Error_Reporter>(window);
    // The lambda looks at notified when an error arrives, so a callback assigned after
    // construction is still reached. It must not post to the window, since the reporter does that
    // itself.
    reporter->posted = [this](int code, int param) {
        if (notified) notified(code, param);
    };
    reset_state();
    discard_partial_file();
}

VOK_Comm_Handler::~VOK_Comm_Handler() {
    if (g_current == this) g_current = nullptr;
}

VOK_Comm_Handler* VOK_Comm_Handler::current() {
    return g_current;
}

namespace {
bool is_null_id(const uint8_t (&id)[16]) {
    return std::all_of(std::begin(id), std::end(id), [](uint8_t b) { return b == 0; });
}
} // namespace

int VOK_Comm_Handler::version_accepted(int major, int minor, int third, int fourth) {
    if (major > 5) return 1;
    if (major == 5) return minor > 0 || third >= 2046 ? 1 : 0;
    if (major == 4) {
        if (minor > 7) return 1;
        if (minor == 7) return third > 0 || fourth >= 177 ? 1 : 0;
        if (minor == 6) return third > 3 || (third == 3 && fourth >= 516) ? 1 : 0;
        return 0;
    }
    if (major == 1) return minor == 2 && third == 3 && fourth == 12 ? 1 : 0;
    return 0;
}

int VOK_Comm_Handler::check_dplay_version() {
    const uint16_t* v = plat_udp_session::version;
    return version_accepted(v[0], v[1], v[2], v[3]);
}

// Restores starting values but leaves session_id, service_provider and the transport alone, so
// close and the unlink steps clear those themselves. It also zeroes multiplayer and my_number, so
// a caller that needs either must set it afterwards.
void VOK_Comm_Handler::reset_state() {
    program_state = 3;
    current_turn = 4;
    start_turn = 4;
    host_flag = 0;
    options_set = 0;
    launched = 0;
    saved_game_announced = 0;
    my_number = 0;
    host_number = 0;
    multiplayer = 0;
    own_delivery = 0;
    next_serial = 0;
    shutting_down = 0;
    lowest_active = 1;
    highest_active = max_players;
    own_name.assign(1, ' ');
    own_long_name.assign(1, ' ');
    session_name.assign(1, ' ');
    const uint32_t t_now = now();
    last_progress_time = 0;
    scenario_wanted = 0;
    wanted_scenario.clear();
    offered_scenario.clear();
    offered_checksum = 0;
    script_request = 0;
    // Runs over all seats and not just max_players, so entry 0 and the seats above the player
    // limit hold defined values too.
    for (int n = 0; n < seats; ++n) {
        contact_time[n] = t_now;
        join_time[n] = t_now;
        file_progress[n] = -1;
        player_needs_file[n] = 0;
        player_asked_file[n] = 0;
        last_ping[n] = 0;
        player_id[n] = 0;
        player_state[n] = 0;
        turn_reached[n] = 0;
        readiness[n] = 0;
        std::fill(std::begin(options[n]), std::end(options[n]), 0);
        dropped[n] = 0;
        game_status[n] = 5;
        last_serial[n] = 0;
        quit_turn[n] = 0;
    }
    own_id = 0;
    restored_game = 0;
    std::fill(std::begin(game_key), std::end(game_key), 0);
    key_value = 0;
    std::fill(std::begin(saved_pos), std::end(saved_pos), 14);
    last_shared_data_time = 0;
    setup_host_id = 0;
    clear_stores();
    if (queue) queue->flush_all();
}

void VOK_Comm_Handler::close() {
    // Must come before own_id and transport are cleared, because from then on send_file_message
    // drops whatever a transfer tries to send.
    if (file_transfer) file_transfer->cancel_file_transfers();
    if (lobby) lobby->release();
    own_id = 0; // the own player goes with the session
    reset_state();
    std::fill(std::begin(session_id), std::end(session_id), 0);
    std::fill(std::begin(turn_reached), std::end(turn_reached), 0u);
    release_net_session();
    search_targets.clear();
    transport = nullptr;
    lobby_transport.reset();
    std::fill(std::begin(service_provider), std::end(service_provider), 0);
    shared_data.clear();
    // The member is cleared before the delete call, so code that runs during the deletion does not
    // find a dialog that is going away.
    if (vote_dialog) {
        VOK_Vote_Dialog* d = vote_dialog;
        vote_dialog = nullptr;
        if (services) services->delete_vote_dialog(d);
    }
    discard_partial_file();
    // With the log and the queue gone, next_command returns null and NewCmnd returns 0 until new
    // ones are set up.
    command_log.reset();
    queue.reset();
    speed_control.reset();
    sync_check.reset();
    reporter.reset();
    discard_partial_file();
    // Every condition that get_current_link_level tests has been cleared by now, so this gives
    // link_nothing.
    link_level = get_current_link_level();
}

// Tests the deepest stage first, so the first match wins even though the fields of earlier stages
// are still set. With program_state 5, current_turn 5 gives link_game_loading and 6 gives
// link_game_running. The result is computed afresh; link_level is a stored copy that can lag
// behind it.
int VOK_Comm_Handler::get_current_link_level() const {
    if (program_state == 4 && current_turn >= 6) return link_game_paused;
    if (program_state == 5) return current_turn >= 6 ? link_game_running : link_game_loading;
    if (options_set) return link_options_exchanged;
    if (own_id != 0) return link_player_created;
    if (host_flag) return link_session_hosted;
    if (!is_null_id(session_id)) return link_session_available;
    if (!is_null_id(service_provider)) return link_service_available;
    if (transport) return link_release_comm;
    if (multiplayer) return link_network_chosen;
    if (my_number == 1) return link_single_player;
    return link_nothing;
}

void VOK_Comm_Handler::reset_every_player() {
    for (int n = 1; n <= max_players; ++n)
        reset_player(n, 0);
}

// Fresh objects drop everything the old ones had measured. They also start without the handler's
// settings, so the adjust flag and the applied callback have to be connected again here.
void VOK_Comm_Handler::replace_speed_and_sync() {
    speed_control = std::make_unique<VOK_Speed_Control>(this);
    speed_control->set_adjust_enabled(speed_adjust);
    speed_control->applied = [this](uint32_t turn, int count, int32_t length) {
        if (speed_applied) speed_applied(turn, count, length);
    };
    sync_check = std::make_unique<VOK_Sync_Check>(this);
}

// Undoes the stage named by link_level and returns the level computed from what remains. It does
// not write link_level; unlink_to_level does that between steps.
int VOK_Comm_Handler::unlink_one_level() {
    const uint32_t t_now = now();
    switch (link_level) {
    case link_game_running:
        // Sending the end-of-game statistics to a lobby belongs to the lobby connection.
        std::fill(std::begin(turn_waits), std::end(turn_waits), 0u);
        turn_wait_index = 0;
        turn_wait_start = 0;
        if (services) services->clear_message_log();
        last_stall_ping = 0;
        if (queue) queue->flush_all();
        launched = 0;
        shutting_down = 0;
        break;
    case link_game_loading:
        program_state = 3;
        shutting_down = 0;
        break;
    case link_options_exchanged:
        shared_data.clear();
        options_set = 0;
        shutting_down = 0;
        break;
    case 11:
        my_number = 0;
        own_id = 0;
        shutting_down = 0;
        break;
    case 10:
        options_set = 0;
        std::fill(std::begin(contact_time), std::end(contact_time), t_now);
        shutting_down = 0;
        break;
    case link_player_created:
        own_id = 0;
        my_number = 0;
        if (queue) queue->flush_all();
        shutting_down = 0;
        break;
    case link_session_hosted:
        host_flag = 0;
        highest_active = max_players;
        program_state = 3;
        start_turn = 4;
        host_number = 0;
        reset_every_player();
        if (services) services->clear_message_log();
        own_id = 0;
        my_number = 0;
        current_turn = static_cast<int32_t>(turn_buffer) + 2;
        launched = 0;
        shutting_down = 0;
        replace_speed_and_sync();
        break;
    case link_session_available:
        clear_stores();
        if (services) services->clear_message_log();
        // The bytes must be zeroed, because any nonzero byte makes get_current_link_level report
        // an available session. service_provider works the same way in the next step down.
        std::fill(std::begin(session_id), std::end(session_id), 0);
        std::fill(std::begin(turn_reached), std::end(turn_reached), 0u);
        next_serial = 0;
        reset_every_player();
        options_set = 0;
        std::fill(std::begin(game_status), std::end(game_status), 5);
        highest_active = max_players;
        program_state = 3;
        current_turn = 4;
        start_turn = 4;
        my_number = 0;
        own_id = 0;
        std::fill(std::begin(last_serial), std::end(last_serial), 0u);
        launched = 0;
        shutting_down = 0;
        replace_speed_and_sync();
        std::fill(std::begin(pending_vote), std::end(pending_vote), 1);
        break;
    case link_service_available:
        release_net_session();
        search_targets.clear();
        transport = nullptr;
        std::fill(std::begin(service_provider), std::end(service_provider), 0);
        reset_every_player();
        options_set = 0;
        std::fill(std::begin(game_status), std::end(game_status), 5);
        if (services) services->clear_message_log();
        session_name.clear();
        my_number = 0;
        own_id = 0;
        shutting_down = 0;
        break;
    case link_release_comm:
        shutting_down = 0;
        own_delivery = 1;
        discard_partial_file();
        release_net_session();
        search_targets.clear();
        transport = nullptr;
        std::fill(std::begin(service_provider), std::end(service_provider), 0);
        break;
    case link_network_chosen:
    case link_single_player: {
        const bool network = link_level == link_network_chosen;
        discard_partial_file();
        reset_state(); // the network flag goes too
        // Has to follow reset_state, which zeroes it. Since multiplayer is now 0 as well, the 1
        // makes the computed level link_single_player once transport and ids are gone.
        my_number = 1;
        own_name.clear();
        own_long_name.clear();
        if (network) {
            vote_turn = 0;
            // State 2 counts as a human player, so the local person keeps the first seat.
            player_state[1] = 2;
        }
        break;
    }
    default: // 15, 8 and 1 have no step
        break;
    }
    return get_current_link_level();
}

// Steps down until the level is reached or a step undoes nothing. The final level is recomputed
// from the state and can differ from the one asked for, so a caller that depends on it should read
// it back.
void VOK_Comm_Handler::unlink_to_level(int level) {
    if (level < 1) level = 1;
    // A stored level below the state would skip steps that must run (nothing refreshed it).
    link_level = std::max(link_level, get_current_link_level());
    const int start = link_level;
    while (link_level > level) {
        // Suppose the walk began at 13 and stands at 11. A step that computes 9 continues from 9,
        // one that computes 11 continues from 10, and one that computes 13 again stops the walk,
        // which keeps the loop from running forever.
        const int reached = unlink_one_level();
        if (reached == start) {
            std::snprintf(status_text, sizeof status_text, "Unlink from level [ %d ] Failed.\n Stopping ",
                          start);
            break;
        }
        // A step may leave the level above the next one down (8, 10 and 11 are never computed).
        link_level = reached < link_level ? reached : link_level - 1;
    }
    link_level = get_current_link_level();
}

void VOK_Comm_Handler::notify_window(int code) {
    notify(code, 0);
}

// The callback has finished before the message is posted. PostMessage only queues the code and
// does not wait for the window to handle it.
void VOK_Comm_Handler::notify(int code, int param) {
    if (notified) notified(code, param);
    if (window) PostMessage(window, WM_USER, static_cast<WPARAM>(code), param);
}

// timeGetTime counts milliseconds in 32 bits and wraps to 0 after about 49.7 days, so compare
// times by their unsigned difference and not by size.
uint32_t VOK_Comm_Handler::now() const {
    return clock ? clock() : timeGetTime();
}

int VOK_Comm_Handler::get_player_state(int n) const {
    if (n < 1 || n > max_players) return 0;
    // Outside a network game the seats a single-player game set (a person, computers) count; without
    // them the first seat is the local person's.
    if (!multiplayer && player_state[n] == 0) return n == 1 ? 2 : 0;
    return player_state[n];
}

void VOK_Comm_Handler::set_player_state(int n, int state) {
    if (n >= 1 && n <= max_players) player_state[n] = state;
}

// Asks get_player_state and not the raw array, so seat 1 counts as human in a single-player game
// with no seats set, and an out-of-range number gives 0.
int VOK_Comm_Handler::is_player_human(int n) const {
    const int s = get_player_state(n);
    return s == 2 || s == 5 ? 1 : 0;
}

// Returns null for a number out of range. The pointer refers to text stored elsewhere that a later
// name change can replace, so copy it if it must last.
const char* VOK_Comm_Handler::get_player_name(int n) const {
    if (n < 1 || n > max_players) return nullptr;
    if (n == get_my_player_number()) return own_name.c_str();
    // In a session the players' own names come with their datagrams: they win over the table, which
    // may still hold a name set before this machine had its seat.
    if (net_session)
        if (const char* given = net_session->player_name(static_cast<uint32_t>(n)); given && *given) return given;
    return names[static_cast<size_t>(n)].c_str();
}

// Unlike get_player_name this does not ask the net session, so another player's long name is
// whatever set_player_names stored.
const char* VOK_Comm_Handler::get_player_long_name(int n) const {
    if (n < 1 || n > max_players) return nullptr;
    if (n == get_my_player_number()) return own_long_name.c_str();
    return long_names[static_cast<size_t>(n)].c_str();
}

namespace {
// Names are held to the 127 characters a table entry has room for.
std::string bounded_name(const char* s) {
    // Null becomes the same single space the constructor fills the tables with, while an empty
    // string stays empty.
    if (!s) return " ";
    return std::string(s, strnlen(s, 127));
}
} // namespace

// For this machine's own number the entry is stored, but both getters return the own names
// instead, so those must be changed through set_own_names.
void VOK_Comm_Handler::set_player_names(int n, const char* name, const char* long_name) {
    if (n < 1 || n > max_players) return;
    names[static_cast<size_t>(n)] = bounded_name(name);
    long_names[static_cast<size_t>(n)] = bounded_name(long_name);
}

void VOK_Comm_Handler::set_own_names(const char* name, const char* long_name) {
    own_name = bounded_name(name);
    own_long_name = bounded_name(long_name);
}

int VOK_Comm_Handler::get_player_readiness(int n) const {
    return n >= 1 && n <= max_players ? readiness[n] : 0;
}

void VOK_Comm_Handler::set_player_readiness(int n, int value) {
    if (n >= 1 && n <= max_players) readiness[n] = value;
}

const uint8_t* VOK_Comm_Handler::get_player_options(int n) const {
    return n >= 1 && n <= max_players ? options[n] : nullptr;
}

// Also 0 for a computer, an empty seat or a missing speed control, so 0 does not prove a fast
// link.
uint32_t VOK_Comm_Handler::get_player_latency(int n) const {
    return is_player_human(n) && speed_control ? speed_control->get_latency(n) : 0;
}

// Outside a network game each call reseeds the shared generator from the clock and draws a new
// seed, which disturbs any sequence in progress. In a network game the stored seed is returned
// unchanged.
uint32_t VOK_Comm_Handler::get_random_seed() {
    if (!multiplayer) {
        VOK_Random::set_state(now());
        random_seed = static_cast<uint32_t>(VOK_Random::next());
    }
    return random_seed;
}

// In a network game with seats 2, 3 and 5 taken the range becomes 2 to 5. Seat 4 is empty but
// inside it, so loops over the range must still check each seat. With no seat taken it stays 1 to
// max_players.
void VOK_Comm_Handler::recompute_active_range() {
    lowest_active = 1;
    highest_active = max_players;
    for (int n = 1; n <= max_players; ++n)
        if (get_player_state(n) != 0) {
            lowest_active = n;
            break;
        }
    for (int n = max_players; n >= 1; --n)
        if (get_player_state(n) != 0) {
            highest_active = n;
            break;
        }
}

// Looks only inside the active range, so recompute_active_range must have run since the seats last
// changed. With no human player in the range the answer is 1.
int VOK_Comm_Handler::all_players_ready() const {
    for (int n = lowest_active; n <= highest_active; ++n)
        if (is_player_human(n) && readiness[n] == 0) return 0;
    return 1;
}

int VOK_Comm_Handler::find_lost_player() const {
    if (!transport) return -1;
    for (int n = 1; n <= max_players; ++n) {
        if (!is_player_human(n)) continue;
        int length = 0;
        // No name is fetched, as the buffer is null; only the invalid-player result matters, and
        // any other result, errors included, counts as still present.
        if (transport->GetPlayerName(player_id[n], nullptr, &length) == comm_err_invalidplayer) return n;
    }
    return -1;
}

// With current_turn 10, a human who reached turn 3 gets text 1203, turn 7 gives 1204 and turn 10
// gives 1200. The result points to status_text, which the next call or a failed unlink overwrites.
const char* VOK_Comm_Handler::player_status_line(int n) {
    const int state = get_player_state(n);
    int text = 1202;
    if (n >= 1 && n <= max_players && (state == 2 || state == 4 || state == 5)) {
        if (state == 4)
            text = 1201;
        else if (turn_reached[n] <= 3)
            text = 1203;
        else if (turn_reached[n] >= static_cast<uint32_t>(current_turn))
            text = 1200;
        else
            text = 1204;
    }
    const char* name = get_player_name(n);
    const char* status = services ? services->language_string(text) : "";
    std::snprintf(status_text, sizeof status_text, "[%d] %s - %s", n, name ? name : "", status ? status : "");
    return status_text;
}

// Stores each word with its lowest byte first on any machine: 0x11223344 becomes 44 33 22 11. Four
// zero words read as no provider chosen.
void VOK_Comm_Handler::set_service_provider(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t words[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            service_provider[i * 4 + k] = static_cast<uint8_t>(words[i] >> (8 * k));
}

// A refused call leaves the earlier data in place. Length 0 is accepted even with a null pointer
// and empties the store, after which get_shared_data returns null.
int VOK_Comm_Handler::set_shared_data(const void* data, int length) {
    if (length < 0 || length > max_shared_data || (length > 0 && !data)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    shared_data.assign(bytes, bytes + length);
    return 1;
}

const uint8_t* VOK_Comm_Handler::get_shared_data(int* length) const {
    if (length) *length = static_cast<int>(shared_data.size());
    return shared_data.empty() ? nullptr : shared_data.data();
}

void VOK_Comm_Handler::reset_game_state() {
    if (queue) queue->flush_all();
    current_turn = 0;
    discard_partial_file();
}

void VOK_Comm_Handler::next_vote_round() {
    ++vote_round;
    std::fill(std::begin(pending_vote), std::end(pending_vote), 1);
}

int VOK_Comm_Handler::discard_partial_file() {
    if (!registry) return 0;
    const char* value = registry->read_string(0, "ReceivingFile");
    // An asterisk cannot occur in a Windows file name, so it serves as the mark for no transfer in
    // progress.
    if (!value || std::strchr(value, '*')) return 0;
    const std::string path = value;
    int deleted = 0;
    // The value comes from the registry, which anything may have written: delete only what a
    // transfer could have made, a plain file name right inside one of the transfer folders.
    for (const std::string& folder : transfer_folders) {
        // The comparison is case-sensitive and needs at least one character after the folder. With
        // folder "Save/" and path "Save/a.gam" the name checked next is "a.gam".
        if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
            continue;
        const std::string name = path.substr(folder.size());
        if (!plat_is_bare_name(name.c_str())) break;
        deleted = plat_replace_remove_leftovers(plat_path(path.c_str()).c_str()) > 0 ? 1 : 0;
        break;
    }
    // Written even when nothing was deleted, so a rejected path is not examined again on the next
    // call. The length 2 covers the asterisk and its null.
    registry->write_string(0, "ReceivingFile", "*", 2);
    return deleted;
}

// program_state 4 means paused, and any other value takes the pause branch. A client only sends a
// request, '+' or 'W'; the host sends the order, 'U' or 'P', with its player number and changes
// its own state at once. The return value 1 says nothing about delivery.
int VOK_Comm_Handler::toggle_pause() {
    const int me = get_my_player_number();
    const uint8_t who[4] = {static_cast<uint8_t>(me), 0, 0, 0};
    const bool resume = program_state == 4;
    if (multiplayer && !host_flag) {
        // The host decides; this machine's state changes when its answer arrives.
        report(send_sequenced(resume ? '+' : 'W', nullptr, 0), "toggle_pause");
        return 1;
    }
    if (multiplayer) report(send_sequenced(resume ? 'U' : 'P', who, sizeof who), "toggle_pause");
    program_state = resume ? 5 : 4;
    notify(resume ? 6051 : 6050, me);
    return 1;
}

// Reads a leading number and gives 0 when there is none: " +12 hi" gives 12, while "-5" and "hi 3"
// give 0. TXChat takes 0 as an ordinary line.
int VOK_Comm_Handler::taunt_number(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+') ++text;
    // The value is capped after each digit, so the next multiplication by 10 fits easily in 64
    // bits however long the number is.
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t{INT_MAX});
    return static_cast<int>(value);
}

// flags is indexed by player number and must be readable up to max_players or 9, whichever is
// smaller. Sender 0 is allowed: the line then carries no name, and a taunt is recorded under
// player 1.
int32_t VOK_Comm_Handler::TXChat(int sender, const char* flags, const char* text) {
    if (sender < 0 || sender > max_players || !flags) return comm_e_fail;
    if (!text) text = "";
    // 255 is the largest length the single byte at payload[12] can carry.
    const size_t length = std::min<size_t>(std::strlen(text), 255);
    const std::string line(text, length);
    const int taunt = taunt_number(line.c_str());
    char out[10] = {'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N'};
    for (int i = 1; i <= max_players && i < 10; ++i) {
        const int s = get_player_state(i);
        if (!((s == 2 || s == 4 || s == 5) && flags[i] == 'Y')) continue;
        out[i] = 'Y';
        if (taunt != 0 && services) services->record_taunt(i, sender ? sender : 1, taunt);
    }
    const char* name = sender >= 1 ? get_player_name(sender) : "";
    if (!multiplayer) {
        const int viewer = services ? services->viewing_player() : 0;
        if (viewer >= 1 && viewer < 10 && out[viewer] == 'Y' && services)
            services->add_chat_line(name ? name : "", line.c_str(), sender);
        return comm_ok;
    }
    // Shown before sending, so the local player sees the line even if the send fails.
    if (my_number >= 1 && my_number < 10 && out[my_number] == 'Y' && services)
        services->add_chat_line(name ? name : "", line.c_str(), sender);
    // Byte 0 holds the sender, bytes 2 to 9 the flags of players 1 to 8, byte 12 the length, byte
    // 16 whether program_state is 3, and the text starts at 17. For "hi" that makes 24 bytes, with
    // the text at 17 and 18 and five zeros behind it that terminate it.
    std::vector<uint8_t> payload(length + 22, 0);
    payload[0] = static_cast<uint8_t>(sender);
    for (int i = 1; i <= 8; ++i)
        payload[static_cast<size_t>(1 + i)] = static_cast<uint8_t>(out[i]);
    payload[12] = static_cast<uint8_t>(length);
    payload[16] = program_state == 3 ? 1 : 0;
    std::memcpy(payload.data() + 17, line.data(), length);
    const int32_t r = send_sequenced('C', payload.data(), static_cast<int>(payload.size()));
    report(r, "TXChat()");
    return r;
}

// Flags every seat; TXChat itself narrows this down to the occupied ones.
int32_t VOK_Comm_Handler::send_chat_to_all(const char* text) {
    const char flags[10] = {'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'};
    const int sender = multiplayer ? my_number : (services ? services->viewing_player() : 0);
    return TXChat(sender, flags, text);
}

// A network command is sent without its row, and 1 is returned even if the send fails, since the
// failure goes to report. Otherwise the command is scheduled ahead: at turn 20 with a turn_buffer
// of 2 it is queued for turn 22.
int VOK_Comm_Handler::NewCmnd(const void* command, int length, int row) {
    if (!command || length < 1 || !queue) return 0;
    if (multiplayer) {
        report(send_sequenced('>', command, length), "NewCmnd");
        return 1;
    }
    const uint32_t turn = static_cast<uint32_t>(current_turn) + turn_buffer;
    queue->add(turn, command, length, get_my_player_number(),
               queue->next_sequence(static_cast<uint32_t>(current_turn)), row);
    return 1;
}

// Hands out at most one command per call, and null when nothing is due. Use the bytes before
// calling again, because a replayed command sits in a buffer that the next read reuses.
const uint8_t* VOK_Comm_Handler::next_command(int* length, int* player) {
    if (length) *length = 0;
    if (player) *player = 0;
    const uint32_t world_time = services ? services->world_time() : last_world_time;
    const uint8_t* c = nullptr;
    int size = 0, seat = 0;
    if (command_log && command_log->is_replaying()) {
        uint32_t recorded_time = 0;
        const int r = command_log->read_command(&replayed, &recorded_time);
        if (r == VOK_Command_Log::log_done) {
            c = replayed.data();
            size = static_cast<int>(replayed.size());
            // A recording names no seat: its commands count as the local player's.
            seat = get_my_player_number();
        } else if (r == VOK_Command_Log::log_other_type) {
            // Nothing more is due in this step.
        } else {
            // Any other result ends the replay, but only a bad sequence shows a dialog. This call
            // still returns null; the queue is not consulted until a later one.
            if (r == VOK_Command_Log::log_bad_sequence && services) services->show_ok_dialog(9014);
            command_log->stop_replay();
            if (services) services->replay_finished();
        }
    } else if (queue) {
        // Only a network game past state 3 selects by the current turn; next_pending is not given
        // a turn at all.
        c = multiplayer && program_state != 3
                ? queue->next_due(static_cast<uint32_t>(current_turn), &size, &seat)
                : queue->next_pending(&size, &seat);
    }
    last_world_time = world_time;
    if (c) {
        if (length) *length = size;
        if (player) *player = seat;
    }
    return c;
}
