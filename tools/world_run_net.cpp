#include "tools/world_run_net.h"

#include "Engine/comm/comm_handler.h"

#include "Platform/clock.h"

namespace {
constexpr uint32_t wait_limit_ms = 20000;
// The host's seed as the joining machine takes it: "@SD" and a zero byte, then the seed (little
// endian). The handler's no-op code '@' leads, so that a copy arriving after the game began is
// dropped there.
constexpr uint8_t seed_tag[4] = {'@', 'S', 'D', 0};
constexpr int seed_message_size = 8;
constexpr uint32_t seed_resend_ms = 100;

bool is_seed_message(const plat_udp_session::message& m) {
    if (m.from != plat_udp_session::host_id || m.bytes.size() != size_t(seed_message_size)) return false;
    for (int i = 0; i < 4; ++i)
        if (m.bytes[size_t(i)] != seed_tag[i]) return false;
    return true;
}

void send_seed(plat_udp_session& session, uint32_t to, uint32_t seed) {
    const uint8_t m[seed_message_size] = {seed_tag[0],         seed_tag[1],        seed_tag[2],
                                          seed_tag[3],         uint8_t(seed),      uint8_t(seed >> 8),
                                          uint8_t(seed >> 16), uint8_t(seed >> 24)};
    session.send(to, m, seed_message_size);
}
} // namespace

bool World_Run_Net::open(bool host, uint16_t port, std::string& error) {
    hosting = host ? 1 : 0;
    if (host ? !session.host(port) : !session.join("127.0.0.1", port)) {
        error =
            host ? "cannot host on port " + std::to_string(port) : "cannot join port " + std::to_string(port);
        return false;
    }
    if (!host) return true;
    const uint32_t began = timeGetTime();
    while (!session.has_player(guest)) {
        if (timeGetTime() - began > wait_limit_ms) {
            error = "nobody joined";
            return false;
        }
        session.pump();
        plat_sleep(1);
    }
    return true;
}

bool World_Run_Net::connect(bool host, uint16_t port, uint32_t& seed, std::string& error) {
    if (!open(host, port, error)) return false;
    if (host) {
        shared_seed = seed;
        connected = true;
        // A first copy now, so that the other makes its world while this one does; start repeats it
        // until the other reports (nothing else goes out before that report).
        send_seed(session, guest, seed);
        return true;
    }
    // Take the host's seed; what waits before it are the session's notes.
    const uint32_t began = timeGetTime();
    for (;;) {
        session.pump();
        plat_udp_session::message m;
        while (session.receive(&m)) {
            if (!is_seed_message(m)) continue;
            seed = uint32_t(m.bytes[4]) | uint32_t(m.bytes[5]) << 8 | uint32_t(m.bytes[6]) << 16 |
                   uint32_t(m.bytes[7]) << 24;
            shared_seed = seed;
            connected = true;
            return true;
        }
        if (timeGetTime() - began > wait_limit_ms) {
            error = session.own_id() == 0 ? "no host answered on port " + std::to_string(port)
                                          : "the host never sent the game's seed";
            return false;
        }
        plat_sleep(1);
    }
}

bool World_Run_Net::start(VOK_Comm_Handler& comm, bool host, uint16_t port, uint32_t seed,
                          std::string& error) {
    started = true;
    if (connected)
        seed = shared_seed;
    else if (!open(host, port, error))
        return false;
    const uint32_t began = timeGetTime();
    const auto waited_out = [&] { return timeGetTime() - began > wait_limit_ms; };
    if (host) {
        const uint32_t ids[10] = {0, plat_udp_session::host_id, guest};
        comm.begin_network_game(&transport, ids, 1, 1, seed);
        // The first report of the other must find this game begun; everything sent from here on
        // reaches a machine that has begun too. Until then a connected host repeats the seed.
        uint32_t last_seed_sent = 0;
        bool seed_sent = false;
        for (;;) {
            if (connected && (!seed_sent || timeGetTime() - last_seed_sent >= seed_resend_ms)) {
                send_seed(session, guest, seed);
                last_seed_sent = timeGetTime();
                seed_sent = true;
            }
            session.pump();
            plat_udp_session::message m;
            while (session.peek() && session.peek()->from == 0)
                session.receive(&m); // the session's own notes
            if (session.peek()) break;
            if (waited_out()) {
                error = "the joined machine never reported";
                return false;
            }
            plat_sleep(1);
        }
        return load(comm, error);
    }
    while (session.own_id() == 0) {
        if (waited_out()) {
            error = "no host answered on port " + std::to_string(port);
            return false;
        }
        session.pump();
        plat_sleep(1);
    }
    const uint32_t ids[10] = {0, plat_udp_session::host_id, session.own_id()};
    comm.begin_network_game(&transport, ids, 2, 1, seed);
    return load(comm, error);
}

bool World_Run_Net::load(VOK_Comm_Handler& comm, std::string& error) {
    // As the game screen does while a network game loads: the first turns pass without a world
    // step, so that both machines take their first step on the same turn.
    const uint32_t began = timeGetTime();
    while (!comm.pregame_pump()) {
        if (timeGetTime() - began > wait_limit_ms) {
            error = "the network game never left its first turns";
            return false;
        }
        plat_sleep(1);
    }
    return true;
}

void World_Run_Net::finish(VOK_Comm_Handler& comm) {
    comm.announce_quit();
}
