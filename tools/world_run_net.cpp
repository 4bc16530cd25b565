#include "tools/world_run_net.h"

#include "Engine/comm/comm_handler.h"

#include "Platform/clock.h"

namespace {
constexpr uint32_t wait_limit_ms = 20000;
}

bool World_Run_Net::start(VOK_Comm_Handler& comm, bool host, uint16_t port, uint32_t seed,
                          std::string& error) {
    hosting = host ? 1 : 0;
    if (host ? !session.host(port) : !session.join("127.0.0.1", port)) {
        error =
            host ? "cannot host on port " + std::to_string(port) : "cannot join port " + std::to_string(port);
        return false;
    }
    const uint32_t began = timeGetTime();
    const auto waited_out = [&] { return timeGetTime() - began > wait_limit_ms; };
    if (host) {
        const uint32_t guest = plat_udp_session::host_id + 1;
        while (!session.has_player(guest)) {
            if (waited_out()) {
                error = "nobody joined";
                return false;
            }
            session.pump();
            plat_sleep(1);
        }
        const uint32_t ids[10] = {0, plat_udp_session::host_id, guest};
        comm.begin_network_game(&transport, ids, 1, 1, seed);
        // The first report of the other must find this game begun; everything sent from here on
        // reaches a machine that has begun too.
        for (;;) {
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
