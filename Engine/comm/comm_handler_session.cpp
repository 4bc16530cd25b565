// Sessions over UDP: the search targets, hosting, joining and the wait for the host's answer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_notes.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/comm/session_lists.h"
#include "Engine/comm/udp_transport.h"
#include "Platform/clock.h"
#include "Platform/udp_session.h"

namespace {

// Opens, joins and closes the handler's network session, held as a session object plus a transport
// that wraps it. prepare_connection fills the search targets, without which join_session refuses.
// Hosting is finished in one call, while joining only begins in join_address and ends in a later
// poll_join, once this machine has an id or the wait has run out. Until then poll_join pumps the
// session; afterwards pump_session does.
constexpr size_t session_name_limit = 128;

std::string dotted_address(uint32_t address) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255,
                  (address >> 8) & 255, address & 255);
    return text;
}

} // namespace

void VOK_Comm_Handler::release_net_session() {
    join_waiting = 0;
    // Only this session's own transport is dropped; a different one stays in use. The comparison
    // has to come before net_transport is reset.
    if (net_transport && transport == net_transport.get()) transport = nullptr;
    if (net_session) net_session->leave();
    // The transport was built on a plain pointer to the session, so it goes first.
    net_transport.reset();
    net_session.reset();
}

int32_t VOK_Comm_Handler::prepare_connection(int /*flag*/, const char* address) {
    if (services) services->clear_message_log();
    multiplayer = 1;
    host_flag = 0;
    next_serial = 0;
    search_targets.clear();
    const uint16_t port = session_port;
    if (address && *address) {
        std::string host;
        uint16_t at = port;
        // A malformed address returns with the target list already emptied, so join_session then
        // answers 1.
        if (!vok_parse_session_address(address, &host, &at)) return comm_e_fail;
        search_targets.emplace_back(host, at);
    } else {
        // Without an address: the local network and this machine.
        search_targets.emplace_back("255.255.255.255", port);
        search_targets.emplace_back("127.0.0.1", port);
    }
    // A search over the network: the link levels count the provider as chosen.
    if (std::all_of(std::begin(service_provider), std::end(service_provider),
                    [](uint8_t b) { return b == 0; }))
        std::memcpy(service_provider, VOK_Provider_Guids::tcpip, sizeof service_provider);
    return comm_ok;
}

// An earlier session is closed first, so a failed start leaves the handler without one, in program
// state 1. A null key keeps the game key already set.
int32_t VOK_Comm_Handler::host_session(const uint8_t key[16], uint32_t value, int /*protocol*/) {
    release_net_session();
    multiplayer = 1;
    current_turn = 4;
    start_turn = 4;
    std::fill(std::begin(saved_pos), std::end(saved_pos), 14);
    if (key) std::memcpy(game_key, key, sizeof game_key);
    key_value = value;
    if (services) services->clear_message_log();
    auto session = std::make_unique<plat_udp_session>();
    session->set_own_name(own_name.c_str());
    session->set_session_name(session_name.c_str());
    if (!session->host(session_port, "0.0.0.0")) {
        program_state = 1;
        return comm_e_fail;
    }
    net_session = std::move(session);
    net_transport = std::make_unique<VOK_Udp_Transport>(net_session.get());
    // The host's seat and the setup's state as every session's setup begins them (machines that
    // join take the free seats); the names, provider and game key this machine chose stay.
    const std::string name = own_name, long_name = own_long_name, session_text = session_name;
    uint8_t provider[16], chosen_key[16];
    std::memcpy(provider, service_provider, sizeof provider);
    std::memcpy(chosen_key, game_key, sizeof chosen_key);
    // begin_setup_host calls reset_state and itself writes 1 into service_provider[0], so the
    // chosen values are copied before it and written back after it.
    begin_setup_host(net_transport.get(), net_session->own_id());
    own_name = name;
    own_long_name = long_name;
    session_name = session_text;
    std::memcpy(service_provider, provider, sizeof service_provider);
    if (std::all_of(std::begin(service_provider), std::end(service_provider),
                    [](uint8_t b) { return b == 0; }))
        std::memcpy(service_provider, VOK_Provider_Guids::tcpip, sizeof service_provider);
    std::memcpy(game_key, chosen_key, sizeof game_key);
    key_value = value;
    // The game key doubles as the session's id. The check below keeps at least one byte non-zero,
    // as an id of zeros is what join_address leaves after a failure.
    std::memcpy(session_id, game_key, sizeof session_id);
    if (std::all_of(std::begin(session_id), std::end(session_id), [](uint8_t b) { return b == 0; }))
        session_id[0] = 1;
    names[1] = own_name;
    // begin_setup_host computed the level before the provider was put back, so it is computed
    // again.
    link_level = get_current_link_level();
    return comm_ok;
}

// Returns 1 when no target was prepared or the session list has no address for the id, otherwise
// join_address's result: 0 started, 2 a session is already open, 4 the join could not start.
int VOK_Comm_Handler::join_session(const uint8_t id[16]) {
    uint32_t address = 0;
    uint16_t port = 0;
    if (search_targets.empty() || !VOK_Session_List::address_of(id, &address, &port)) return 1;
    return join_address(dotted_address(address).c_str(), port, id);
}

int VOK_Comm_Handler::join_address(const char* dotted, uint16_t port, const uint8_t id[16]) {
    if (net_session) return 2;
    std::fill(std::begin(join_time), std::end(join_time), now());
    if (id) {
        std::memcpy(session_id, id, sizeof session_id);
    } else {
        std::fill(std::begin(session_id), std::end(session_id), 0);
        session_id[0] = 1;
    }
    host_flag = 0;
    auto session = std::make_unique<plat_udp_session>();
    session->set_own_name(own_name.c_str());
    session->set_own_long_name(own_long_name.c_str());
    if (!dotted || !session->join(dotted, port)) {
        std::fill(std::begin(session_id), std::end(session_id), 0);
        program_state = 1;
        return 4;
    }
    net_session = std::move(session);
    net_transport = std::make_unique<VOK_Udp_Transport>(net_session.get());
    program_state = 3;
    // Returning 0 means only that the join was started. transport is not set here: enter_setup
    // does that when poll_join sees the acceptance.
    join_waiting = 1;
    join_started = now();
    return 0;
}

// Returns 1 only while the answer is still awaited. Zero covers acceptance, timeout and no join at
// all; the notes sent tell the first two apart.
int VOK_Comm_Handler::poll_join() {
    if (!join_waiting || !net_session) return 0;
    net_session->pump();
    if (net_session->own_id() != 0) {
        join_waiting = 0;
        // The setup as a client: the names and the session stay what this machine chose and found.
        const std::string name = own_name, long_name = own_long_name, session = session_name;
        uint8_t provider[16], id[16];
        std::memcpy(provider, service_provider, sizeof provider);
        std::memcpy(id, session_id, sizeof id);
        enter_setup(net_transport.get(), net_session->own_id(), net_session->host_player());
        own_name = name;
        own_long_name = long_name;
        session_name = session;
        std::memcpy(service_provider, provider, sizeof provider);
        std::memcpy(session_id, id, sizeof id);
        link_level = get_current_link_level();
        notify(comm_note::join_accepted, 0);
        return 0;
    }
    if (now() - join_started >= join_wait_ms) {
        release_net_session();
        notify(comm_note::player_dropped, 0);
        return 0;
    }
    return 1;
}

// own_name is set even before this machine has a seat; the table entry is written only for a valid
// seat number. At most 128 characters are read, and null gives an empty name.
void VOK_Comm_Handler::set_my_player_name(const char* name) {
    const std::string text(name ? name : "", name ? strnlen(name, 128) : 0);
    own_name = text;
    const int me = get_my_player_number();
    if (me >= 1 && me <= max_players) names[size_t(me)] = text;
    if (net_session) net_session->set_own_name(own_name.c_str());
}

// Returns the stored length plus one, or 0 for a seat outside the table: "Anna" gives 5. Null is
// stored as "NameIsNULL" for another seat but as an empty name for this machine's own.
int VOK_Comm_Handler::set_player_name(int n, const char* name) {
    if (n >= 1 && n == get_my_player_number()) {
        set_my_player_name(name);
        return static_cast<int>(own_name.size()) + 1;
    }
    if (n < 1 || n > max_players) return 0;
    names[size_t(n)] = name ? std::string(name, strnlen(name, 128)) : std::string("NameIsNULL");
    return static_cast<int>(names[size_t(n)].size()) + 1;
}

void VOK_Comm_Handler::set_game_name(const char* name, int as_is) {
    const std::string text(name ? name : "", name ? strnlen(name, session_name_limit) : 0);
    session_name = as_is ? text : text + " [" + own_name + "]";
    // "Duel" hosted by "Anna" reads "Duel [Anna]". The cut comes after the suffix is added, so a
    // 128-character name loses the suffix.
    if (session_name.size() > session_name_limit) session_name.resize(session_name_limit);
    if (net_session) net_session->set_session_name(session_name.c_str());
}

void VOK_Comm_Handler::set_restored_session_name(const char* text, const VOK_MP_Save_Header& header,
                                                 int number) {
    session_name =
        vok_make_restored_session_name(text ? text : "", VOK_MP_Save_List::format_key(header.key()), number);
    if (session_name.size() > session_name_limit) session_name.resize(session_name_limit);
    if (net_session) net_session->set_session_name(session_name.c_str());
}

void VOK_Comm_Handler::pump_session() {
    if (net_session && !join_waiting) net_session->pump();
}
