#pragma once
// world-run's network game: two instances on loopback in lockstep through the communications
// handler, one hosting a session on a port and one joining it. Each advances the world only on the
// turns the handler grants, so both print the same lines for the same steps.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/comm/comm_services.h"
#include "Engine/comm/fault_transport.h"
#include "Engine/comm/udp_transport.h"

#include "Platform/udp_session.h"

class VOK_Comm_Handler;
class VOK_MP_Save_List;
class VOK_Game_World;

// The network game's own options: --clock-scale K runs the handler's clock K times faster than real
// time (turns, resends and pings alike), --fixed-speed keeps the first speed, --desync-at T turns
// this machine's fog of war off at turn T, so that its check sets differ from the others'.
struct World_Run_Net_Options {
    // Machines in the game, each a human seat (the host's --seats; a joining machine learns it).
    long long seats = 2;
    long long clock_scale = 1;
    bool fixed_speed = false;
    long long desync_at = -1;
    // --net-faults loss=P,dup=P,delay=A-B,seed=S: the players' messages this machine receives are
    // lost, duplicated and delayed (reordered) so.
    VOK_Net_Faults faults;
    // False with the reason for a bad value or one given without a network game.
    bool parse(std::map<std::string, std::string>& opt, bool network, std::string& error);
};

struct World_Run_Net {
    plat_udp_session session;
    VOK_Udp_Transport transport{&session};
    // The session a lobby launch made (it hosts or joins already); null: this run's own.
    plat_udp_session* lobby_session = nullptr;
    std::unique_ptr<VOK_Udp_Transport> lobby_transport;
    plat_udp_session& live() { return lobby_session ? *lobby_session : session; }
    // Takes the lobby's session as the game's.
    void use_lobby_session(plat_udp_session* s);
    int hosting = 0;
    // The address (dotted IPv4) this machine hosts on or joins at: empty is the loopback address.
    std::string address;
    // Splits "[ADDR:]PORT" (ADDR dotted IPv4, or several joined by commas where addresses is given):
    // false with the reason for a bad text.
    static bool parse_target(const std::string& text, std::vector<std::string>& addresses, uint16_t& port,
                             bool several, std::string& error);
    // Asks the addresses at the port for the sessions hosted there, prints "game N NAME" for each and
    // takes the first to join (address and port). False when none answered.
    bool find(const std::vector<std::string>& addresses, uint16_t& port, std::FILE* out, std::string& error);
    // Set by connect: the session stands and the host sends the game's seed until the other reports.
    bool connected = false;
    uint32_t shared_seed = 0;
    bool started = false;

    // Script lines of the network game: "STEP toggle_pause MS" (pauses, or asks the host to, and
    // toggles again MS ms of the game's clock later), "STEP chat FLAGS TEXT" (a chat line to the
    // players whose letter of the eight in FLAGS is Y), "STEP kick SEAT" (the host takes that seat's
    // player out of the game; the kicked machine stops), "STEP quit" (leaves the game before the step),
    // "STEP save_game NAME" (every machine saves the game as NAME in its multiplayer save folder,
    // the current folder, on one turn).
    static const std::vector<std::string>& verbs();
    // Reads the script's lines of these verbs: false with "FILE:LINE: reason" for a bad one.
    bool load_script(const std::string& path, long long steps, std::string& error);
    // Before the step: runs its lines. Returns false once this machine has left the game.
    bool run_step(long long step, VOK_Comm_Handler& comm);
    // While the run waits for a turn: a pause whose time is up is toggled back.
    void while_waiting(VOK_Comm_Handler& comm);
    // Set once this machine was kicked or dropped from the game: its world steps no further.
    bool left_game = false;
    // Told when another seat empties, with its number: dropped (without announcing its quit), or
    // resigned at its quit turn.
    std::function<void(int seat, bool dropped)> seat_emptied;
    struct Line {
        long long step;
        std::string verb;
        long long ms;
        std::string flags, text;
    };
    std::vector<Line> lines;
    uint32_t resume_at = 0;
    bool resume_pending = false;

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
    // Machines in the game: the host's --seats, or what the host's seed message said.
    int seats = 2;
    // A joining machine waits for the host's seed and the number of machines.
    bool take_seed(uint16_t port, std::string& error);
    // Runs the first turns without a world step (false after 20 s without leaving them).
    bool load(VOK_Comm_Handler& comm, std::string& error);
    // A continued network game: the loaded save's header becomes the game's, every seat takes the
    // saved position of its own number, and this machine views the world player its position
    // names. False with the reason when the file has no header the catalogue takes.
    bool seat_restored(VOK_Comm_Handler& comm, VOK_Game_World& world, const std::string& folder,
                       const std::string& name, std::string& error);
    // Leaves the game: announces the quit (which also reports the turns the other still waits for).
    void finish(VOK_Comm_Handler& comm);

    // Before the game starts: the options on the handler, the world's check values for the
    // checksum exchange, and the lines the run prints as they happen ("note CODE PARAM" for each
    // notification, "speed T N G" for each new speed from turn T, N steps of G ms after a turn's first).
    void configure(VOK_Comm_Handler& comm, VOK_Game_World& world, const World_Run_Net_Options& options,
                   std::FILE* out);
    // Between the steps: what the options do at the current turn.
    void after_step(VOK_Comm_Handler& comm, VOK_Game_World& world);
    // At the end: "odd P" for each player whose check set of the last reported mismatch differs from
    // the majority.
    void report(VOK_Comm_Handler& comm, std::FILE* out);
    // The transport the handler sends through (null: the session's) and what runs after the game
    // began and before its first turns (false with the reason stops the run).
    VOK_Comm_Transport* carrier = nullptr;
    // Spoils what the handler receives when the options ask for network faults.
    std::unique_ptr<VOK_Fault_Transport> fault_transport;
    std::function<bool(VOK_Comm_Handler&, std::string&)> before_load;
    World_Run_Net_Options options;
    std::unique_ptr<VOK_MP_Save_List> save_list;
    std::unique_ptr<VOK_Comm_Services> services;
    VOK_Comm_Services* check_services = nullptr;
    bool settings_noted = false;
    uint32_t out_of_sync_turn = 0;
    bool desynced = false;
    ~World_Run_Net();
};
