#pragma once
// world-run's network game: two instances on loopback in lockstep through the communications
// handler, one hosting a session on a port and one joining it. Each advances the world only on the
// turns the handler grants, so both print the same lines for the same steps.
#include <cstdint>
#include <string>

#include "Engine/comm/udp_transport.h"

#include "Platform/udp_session.h"

class VOK_Comm_Handler;

struct World_Run_Net {
    plat_udp_session session;
    VOK_Udp_Transport transport{&session};
    int hosting = 0;
    // Set by connect: the session stands and the host sends the game's seed until the other reports.
    bool connected = false;
    uint32_t shared_seed = 0;
    bool started = false;

    // Before a world is made: hosts on the port and waits for one machine to join, or joins the host
    // on the port of the loopback address. The host's seed becomes the game's on both machines: the
    // joining machine takes it from the host (false with the reason after 20 s without it).
    bool connect(bool host, uint16_t port, uint32_t& seed, std::string& error);
    // Hosts on the port and waits for one machine to join and report, or joins the host on the
    // port of the loopback address; then starts the handler's network game (host seat 1, joining
    // seat 2). False with the reason after 20 s without the other. After connect
    // the session stands and the seed is the shared one.
    bool start(VOK_Comm_Handler& comm, bool host, uint16_t port, uint32_t seed, std::string& error);
    // Hosts on the port and waits for the one machine that joins, or asks the host on the port of the
    // loopback address to take this one (without waiting for the answer).
    bool open(bool host, uint16_t port, std::string& error);
    static constexpr uint32_t guest = plat_udp_session::host_id + 1;
    // Runs the first turns without a world step (false after 20 s without leaving them).
    bool load(VOK_Comm_Handler& comm, std::string& error);
    // Leaves the game: announces the quit (which also reports the turns the other still waits for).
    void finish(VOK_Comm_Handler& comm);
};
