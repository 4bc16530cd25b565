/*
 * Carries a scripted game of two to eight machines over a UDP session, with the communications
 * handler deciding when the world may step. connect or, where it was not called, start opens the
 * session and gives the machines one seed; start then begins the handler's network game, and load
 * pumps its first turns while the host repeats the seed. During the run, run_step carries out
 * script lines before a step, while_waiting ends a timed pause and after_step acts on the current
 * turn; finish and report close the game. configure must come before start, which reads the fault
 * options from it. The handler keeps pointers and callbacks into this object, so the object must
 * stay in place while the handler is in use.
 */
#include "tools/world_run_net.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/mp_save_list.h"
#include "Engine/game/seat_leaving.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/world/morak_world.h"

#include "Platform/clock.h"
#include "Platform/paths.h"
#include "tools/text_util.h"

namespace {
// Used by three separate waits: for the machines to join, for the seed, and for the first turns to
// pass. Each wait starts its own count, so a slow start may take longer than this in total.
constexpr uint32_t wait_limit_ms = 20000;
// The host's seed and the number of machines as a joining machine takes them: "@SD" and a zero byte,
// the seed (little endian), the seats. The handler's no-op code '@' leads, so that a copy arriving
// after the game began is dropped there.
constexpr uint8_t seed_tag[4] = {'@', 'S', 'D', 0};
// Four tag bytes, four seed bytes and one byte for the seats: 4 + 4 + 1 = 9.
constexpr int seed_message_size = 9;
// load loops about once a millisecond; this spacing keeps it from sending a copy of the seed on
// each pass.
constexpr uint32_t seed_resend_ms = 100;
constexpr uint32_t leave_limit_ms = 3000;
// How long a search waits for the hosts' answers.
constexpr uint32_t find_wait_ms = 1500;

// Takes decimal digits only, so a sign, a space or an empty text fails. The limit of 12 characters
// keeps the sum below 10^12, far from overflowing. value is written on success alone, so a
// caller's default survives a bad text.
bool parse_number(const std::string& text, long long lowest, long long highest, long long& value) {
    if (text.empty() || text.size() > 12) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lowest || v > highest) return false;
    value = v;
    return true;
}

bool is_seed_message(const plat_udp_session::message& m) {
    if (m.from != plat_udp_session::host_id || m.bytes.size() != size_t(seed_message_size)) return false;
    for (int i = 0; i < 4; ++i)
        if (m.bytes[size_t(i)] != seed_tag[i]) return false;
    // The seat count becomes the bound of the loop in start that fills a ten-entry id array, so a
    // count outside 2 to 8 must not get through.
    return m.bytes[8] >= 2 && m.bytes[8] <= 8;
}

// The seed is split by shifts, which fixes the byte order whatever the machine's own: 0x01020304
// goes out as 04 03 02 01. take_seed puts it together the same way.
void send_seed(plat_udp_session& session, uint32_t seed, int seats) {
    const uint8_t m[seed_message_size] = {seed_tag[0],         seed_tag[1],         seed_tag[2],
                                          seed_tag[3],         uint8_t(seed),       uint8_t(seed >> 8),
                                          uint8_t(seed >> 16), uint8_t(seed >> 24), uint8_t(seats)};
    session.send(0, m, seed_message_size);
}
} // namespace

// Call this before connect or start. open then neither hosts nor joins, and start sends through
// the transport made here. The session is borrowed, not owned, so it has to outlive its use in
// this object.
void World_Run_Net::use_lobby_session(plat_udp_session* s) {
    lobby_session = s;
    lobby_transport = std::make_unique<VOK_Udp_Transport>(s);
    carrier = lobby_transport.get();
}

bool World_Run_Net::open(bool host, uint16_t port, std::string& error) {
    // Noted before anything can fail or return, since load reads it later to decide whether this
    // machine repeats the seed.
    hosting = host ? 1 : 0;
    if (lobby_session) {
        // The lobby's launch made the session already.
    } else if (host ? !live().host(port, address.empty() ? nullptr : address.c_str())
                    : !live().join(address.empty() ? "127.0.0.1" : address.c_str(), port)) {
        error =
            host ? "cannot host on port " + std::to_string(port) : "cannot join port " + std::to_string(port);
        return false;
    }
    // A joining machine has merely asked so far; whether the host took it shows in take_seed.
    if (!host) return true;
    live().set_session_name(("world-run game of " + std::to_string(seats)).c_str());
    const uint32_t began = timeGetTime();
    // Waits for the ids in order, and the time limit covers all of them together. With host_id 1
    // and three seats the ids are 2 and 3; if 3 is missing at the limit, the error says "only 2 of
    // 3", the host counted in.
    for (uint32_t id = guest; id < plat_udp_session::host_id + uint32_t(seats); ++id)
        while (!live().has_player(id)) {
            // The subtraction is unsigned, so the elapsed time stays right when the millisecond
            // counter wraps to zero.
            if (timeGetTime() - began > wait_limit_ms) {
                error =
                    "only " + std::to_string(id - 1) + " of " + std::to_string(seats) + " machines joined";
                return false;
            }
            live().pump();
            plat_sleep(1);
        }
    return true;
}

bool World_Run_Net::parse_target(const std::string& text, std::vector<std::string>& addresses, uint16_t& port,
                                 bool several, std::string& error) {
    addresses.clear();
    const size_t colon = text.rfind(':');
    const std::string port_text = colon == std::string::npos ? text : text.substr(colon + 1);
    long long p = 0;
    if (!parse_number(port_text, 1, 65535, p)) {
        error = "a network address is [ADDR:]PORT with a port from 1 to 65535: " + text;
        return false;
    }
    port = static_cast<uint16_t>(p);
    if (colon == std::string::npos) return true;
    const std::string list = text.substr(0, colon);
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        const std::string a = list.substr(at, end - at);
        // Four numbers of 0..255 joined by dots.
        int parts = 0;
        size_t q = 0;
        bool ok = !a.empty();
        // The same inclusive bound catches a trailing dot: in "1.2.3." the last pass starts at the
        // end, finds no digits and clears ok.
        while (ok && q <= a.size()) {
            size_t dot = a.find('.', q);
            if (dot == std::string::npos) dot = a.size();
            long long v = 0;
            ok = dot > q && dot - q <= 3 && parse_number(a.substr(q, dot - q), 0, 255, v);
            ++parts;
            q = dot + 1;
        }
        // The count is needed besides ok, because "1.2.3" and "1.2.3.4.5" consist of good parts.
        if (!ok || parts != 4) {
            error = "not an IPv4 address: " + a;
            return false;
        }
        addresses.push_back(a);
        at = end + 1;
    }
    if (addresses.size() > 1 && !several) {
        error = "one address only: " + text;
        return false;
    }
    return true;
}

// port works both ways: it goes in as the port to ask at and comes back as the port of the session
// taken, which may differ. On failure address and port stay as they were.
bool World_Run_Net::find(const std::vector<std::string>& addresses, uint16_t& port, std::FILE* out,
                         std::string& error) {
    std::vector<std::pair<std::string, uint16_t>> targets;
    for (const std::string& a : addresses)
        targets.emplace_back(a, port);
    if (targets.empty()) {
        // The local network and this machine.
        targets.emplace_back("255.255.255.255", port);
        targets.emplace_back("127.0.0.1", port);
    }
    std::vector<plat_udp_session::found_session> found;
    plat_udp_session::find_sessions(targets, find_wait_ms, &found);
    for (size_t i = 0; i < found.size(); ++i)
        std::fprintf(out, "game %zu %s\n", i + 1, found[i].name.c_str());
    // Flushed before the result is used, so that a program reading the output sees the list
    // without waiting for the buffer to fill.
    std::fflush(out);
    if (found.empty()) {
        error = "no game found at port " + std::to_string(port);
        return false;
    }
    const uint32_t a = found[0].address;
    address = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
              std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
    port = found[0].port;
    return true;
}

// Covers two waits at once, the host's acceptance and the arrival of its seed, by pumping the
// session and reading whatever has come in. It returns at the first good copy and leaves later
// messages in the session for the handler.
bool World_Run_Net::take_seed(uint16_t port, std::string& error) {
    // What waits before the seed is dropped: the session's notes, and messages of the game that the
    // host sends again once this machine has begun it.
    const uint32_t began = timeGetTime();
    for (;;) {
        live().pump();
        plat_udp_session::message m;
        while (live().receive(&m)) {
            if (!is_seed_message(m)) continue;
            // The bytes are widened to 32 unsigned bits before the shift; as plain ints, a top
            // byte of 128 or more would be shifted into the sign bit.
            shared_seed = uint32_t(m.bytes[4]) | uint32_t(m.bytes[5]) << 8 | uint32_t(m.bytes[6]) << 16 |
                          uint32_t(m.bytes[7]) << 24;
            // The host's count replaces whatever this machine had, and start numbers the seats by
            // it.
            seats = m.bytes[8];
            connected = true;
            return true;
        }
        if (timeGetTime() - began > wait_limit_ms) {
            // An own id of 0 means that the host never took this machine in, which tells a missing
            // host from one that went silent after accepting.
            error = live().own_id() == 0 ? "no host answered on port " + std::to_string(port)
                                         : "the host never sent the game's seed";
            return false;
        }
        plat_sleep(1);
    }
}

// seed is an input on the host and an output on a joining machine. With connected set, a later
// start goes on with this session and does not open it again.
bool World_Run_Net::connect(bool host, uint16_t port, uint32_t& seed, std::string& error) {
    if (!open(host, port, error)) return false;
    if (host) {
        // Kept because load sends it again long after this call has returned.
        shared_seed = seed;
        connected = true;
        // A first copy now, so that the others make their worlds while this one does; the first
        // turns repeat it until every machine has begun.
        send_seed(live(), seed, seats);
        return true;
    }
    if (!take_seed(port, error)) return false;
    seed = shared_seed;
    return true;
}

bool World_Run_Net::start(VOK_Comm_Handler& comm, bool host, uint16_t port, uint32_t seed,
                          std::string& error) {
    started = true;
    if (!connected) {
        if (!open(host, port, error)) return false;
        if (host) {
            shared_seed = seed;
            connected = true;
        } else if (!take_seed(port, error)) {
            return false;
        }
    }
    // From here on the shared seed counts, not the argument: on a joining machine the argument may
    // be any number, and a world made from it would differ from the host's.
    seed = shared_seed;
    // Indexed by seat from 1, with entry 0 unused. Three seats fill entries 1 to 3 with the host's
    // id and the two after it.
    uint32_t ids[10] = {};
    for (int n = 1; n <= seats; ++n)
        ids[n] = plat_udp_session::host_id + uint32_t(n - 1);
    const int me = host ? 1 : static_cast<int>(live().own_id());
    // Refuses both an id past the agreed seats and an id of 0, which no seat has.
    if (me < 1 || me > seats) {
        error = "this machine joined past the game's " + std::to_string(seats) + " seats";
        return false;
    }
    // Which seat this machine took depends on the order the host accepted the machines in.
    std::fprintf(stderr, "seat %d of %d\n", me, seats);
    // The order of the layers matters: the fault transport wraps whichever transport was chosen,
    // so faults work for a lobby session too. It is held by this object because the handler goes
    // on using it after start returns.
    VOK_Comm_Transport* under = carrier ? carrier : &transport;
    if (options.faults.any()) {
        fault_transport = std::make_unique<VOK_Fault_Transport>(under, options.faults);
        under = fault_transport.get();
    }
    // The handler must have its transport, ids and seat before the hook and the first turns, as
    // both work on a network game already begun.
    comm.begin_network_game(under, ids, me, 1, seed);
    if (before_load && !before_load(comm, error)) return false;
    return load(comm, error);
}

bool World_Run_Net::load(VOK_Comm_Handler& comm, std::string& error) {
    // As the game screen does while a network game loads: the first turns pass without a world
    // step, so that every machine takes its first step on the same turn. Meanwhile the host repeats
    // the seed for the machines still waiting for it.
    const uint32_t began = timeGetTime();
    uint32_t last_seed_sent = 0;
    // Makes the first copy go out at once; last_seed_sent has no meaningful time until then.
    bool seed_sent = false;
    while (!comm.pregame_pump()) {
        if (hosting && (!seed_sent || timeGetTime() - last_seed_sent >= seed_resend_ms)) {
            send_seed(live(), shared_seed, seats);
            last_seed_sent = timeGetTime();
            seed_sent = true;
        }
        if (timeGetTime() - began > wait_limit_ms) {
            error = "the network game never left its first turns";
            return false;
        }
        plat_sleep(1);
    }
    return true;
}

// The quit is announced before the polling so that it is among the deliveries waited for. The
// first poll stands outside the loop and so runs even when nothing is pending; after
// leave_limit_ms the rest is given up.
void World_Run_Net::finish(VOK_Comm_Handler& comm) {
    comm.announce_quit();
    // As the game leaves a network game: the quit and the last turn reports are delivered for sure
    // before the session goes (at most a few seconds).
    const uint32_t began = timeGetTime();
    comm.poll_shutting_down();
    while (comm.count_pending_deliveries() > 0 && timeGetTime() - began < leave_limit_ms) {
        plat_sleep(1);
        comm.poll_shutting_down();
    }
}

namespace {
// What the checksum exchange asks of the world: its time, its totals and the seating word, with one
// pair of bits for each human slot's map settings (the local slot's as they stand now, the others'
// as the game began) and the sum of their player numbers.
class Net_Check_Services : public VOK_Comm_Services {
  public:
    // Keeps references, not copies, so the handler and the world must both outlive this object.
    Net_Check_Services(VOK_Comm_Handler& comm, VOK_Game_World& world) : comm(comm), world(world) {}
    // The settings the game runs with, taken after its world is made.
    void note_game_settings() { game_bits = bits_of(world); }
    uint32_t world_time() const override { return world.world_time; }
    void add_chat_line(const char*, const char* text, int player) override {
        if (out) std::fprintf(out, "chat %d %s\n", player, text);
    }
    // Mind the order of the numbers: the receiver comes first here, while ai_note_taunt takes the
    // sender first. A world of another type, or one without a rule system, just skips the note.
    void record_taunt(int receiver, int from, int taunt) override {
        if (out) std::fprintf(out, "taunt %d %d %d\n", receiver, from, taunt);
        // The computer players remember it where their rule system lives (the host).
        if (auto* w = dynamic_cast<MORAK_World*>(&world); w && w->ai_shared.has_rule_system())
            ai_note_taunt(w->ai_shared, from, receiver, taunt);
    }
    std::FILE* out = nullptr;
    // Two bits for each of eight slots fill the low 16 bits, and the sum of the human player
    // numbers starts at bit 16. With humans in slots 1 and 2 and fog alone on, the pairs give 1 +
    // 4 = 5 and the sum 3, so 0x30005. The largest sum, 1 to 8, is 36 and fits the mask.
    Check_Values check_values() const override {
        Check_Values v;
        v.world_time = world.world_time;
        v.world_time_2 = world.world_time;
        int32_t t[3] = {};
        world.sum_player_totals(&t[0], &t[1], &t[2]);
        // The totals are signed in the world; the cast keeps their bits, so -1 compares as
        // 0xFFFFFFFF.
        for (int i = 0; i < 3; ++i)
            v.totals[i] = static_cast<uint32_t>(t[i]);
        uint32_t seating = 0;
        for (int slot = 1; slot <= 8 && slot < world.player_count(); ++slot) {
            const VOK_Player* p = world.get_player(slot);
            if (!p || p->is_computer_player()) continue;
            // This difference is what makes a changed setting show: the machine that changed it
            // reports the new bits for its own slot, while the others still report the starting
            // bits for that slot, and the words no longer match.
            const uint32_t bits = slot == comm.get_my_player_number() ? bits_of(world) : game_bits;
            v.state_word |= bits << (2 * (slot - 1));
            seating += static_cast<uint32_t>(slot);
        }
        v.state_word |= (seating & 0x7FFF) << 16;
        return v;
    }

  private:
    VOK_Comm_Handler& comm;
    VOK_Game_World& world;
    // The explore-all flag as the high bit, the fog of war as the low one.
    static uint32_t bits_of(const VOK_Game_World& w) {
        return (w.get_explore_all() ? 2u : 0u) | (w.get_fog_of_war() ? 1u : 0u);
    }
    // Stays 0 until after_step first calls note_game_settings.
    uint32_t game_bits = 0;
};
} // namespace

// Stops at the first bad option; those read before it are already stored. The map is indexed only
// after count has found the key, since operator[] would otherwise add an empty entry.
bool World_Run_Net_Options::parse(std::map<std::string, std::string>& opt, bool network, std::string& error) {
    const bool any = opt.count("--clock-scale") || opt.count("--fixed-speed") || opt.count("--desync-at") ||
                     opt.count("--net-faults");
    if (any && !network) {
        error = "--clock-scale, --fixed-speed, --desync-at and --net-faults go with --host or --join";
        return false;
    }
    if (opt.count("--seats") && (!network || opt.count("--join") || opt.count("--find"))) {
        error = "--seats goes with --host (a joining machine takes the host's)";
        return false;
    }
    if (opt.count("--seats") && !parse_number(opt["--seats"], 2, 8, seats)) {
        error = "--seats needs a number from 2 to 8";
        return false;
    }
    if (opt.count("--clock-scale") && !parse_number(opt["--clock-scale"], 1, 1000, clock_scale)) {
        error = "--clock-scale needs a number from 1 to 1000";
        return false;
    }
    if (opt.count("--desync-at") && !parse_number(opt["--desync-at"], 1, 100000000, desync_at)) {
        error = "--desync-at needs a turn from 1";
        return false;
    }
    if (opt.count("--net-faults") && !VOK_Net_Faults::parse(opt["--net-faults"], faults, error)) return false;
    fixed_speed = opt.count("--fixed-speed") > 0;
    return true;
}

// Defined here and not in the header, where VOK_MP_Save_List is merely declared: destroying the
// unique_ptr to it needs the full type.
World_Run_Net::~World_Run_Net() = default;

// Asks the handler for this machine's seat, so it belongs after the network game has begun, as in
// before_load.
bool World_Run_Net::seat_restored(VOK_Comm_Handler& comm, VOK_Game_World& world, const std::string& folder,
                                  const std::string& name, std::string& error) {
    const VOK_MP_Save_List list(folder);
    // A reference to the handler's own header: reading the file fills it in place, and nothing has
    // to be handed back.
    VOK_MP_Save_Header& header = comm.get_header_info();
    if (!list.read_header(header, name.c_str())) {
        error = name + " has no multiplayer save header";
        return false;
    }
    comm.SetSaveChecksums(header.get(VOK_MP_Save_Header::at_checksum));
    // Seat n takes saved position n, set before the lookup below turns this machine's seat into a
    // player of the world. A negative answer means that the save has no slot for it.
    for (int n = 1; n <= seats; ++n)
        comm.set_saved_pos(n, n);
    const int player = comm.find_saved_slot(comm.get_my_player_number());
    if (player < 0) {
        error = name + " has no saved slot for seat " + std::to_string(comm.get_my_player_number());
        return false;
    }
    world.viewed_player = static_cast<int16_t>(player);
    std::fprintf(stderr, "seat %d views player %d\n", comm.get_my_player_number(), player);
    return true;
}

void World_Run_Net::configure(VOK_Comm_Handler& comm, VOK_Game_World& world, const World_Run_Net_Options& o,
                              std::FILE* out) {
    options = o;
    // Multiplayer saves and their headers go to the current folder.
    save_list = std::make_unique<VOK_MP_Save_List>("");
    comm.set_save_list(save_list.get());
    if (options.clock_scale > 1) {
        const uint32_t k = static_cast<uint32_t>(options.clock_scale);
        // With a scale of 10, 100 ms of real time pass as 1000 ms for the handler. The product
        // wraps at 32 bits, which unsigned differences of two readings tolerate. k is captured by
        // value because the lambda outlives this block.
        comm.clock = [k] { return timeGetTime() * k; };
    }
    if (options.fixed_speed) comm.enable_speed_adjust(0);
    auto check = std::make_unique<Net_Check_Services>(comm, world);
    check->out = out;
    // Taken before the move below empties check. after_step needs it to reach note_game_settings,
    // which the base class is not used for.
    check_services = check.get();
    services = std::move(check);
    comm.set_services(services.get());
    // The flags are set before the early return and before anything is printed. A later 6074
    // overwrites the turn, so report looks at the last one. The lambda holds this object and the
    // handler by address.
    comm.notified = [this, out, &comm](int code, int param) {
        if (code == 6074) out_of_sync_turn = static_cast<uint32_t>(param);
        if (code == 6068 || code == 6076) left_game = true;
        if (code == 6061 || code == 6063) return; // the screens' refreshes of players and settings
        std::fprintf(out, "note %d %d\n", code, param);
        // A seat that empties (dropped, or resigned at its quit turn) does so on one turn everywhere.
        if (bool dropped = false; vok_note_empties_seat(code, &dropped)) {
            std::fprintf(out, "left %d %d\n", param, comm.get_current_turn());
            // The hook is optional, and calling an empty std::function would throw.
            if (seat_emptied) seat_emptied(param, dropped);
        }
    };
    comm.speed_applied = [out](uint32_t turn, int count, int32_t length) {
        std::fprintf(out, "speed %u %d %d\n", turn, count, length);
    };
}

void World_Run_Net::after_step(VOK_Comm_Handler& comm, VOK_Game_World& world) {
    // Runs once, at the first call after configure, to fix the settings that stand for the other
    // machines' slots in the check values.
    if (!settings_noted && check_services) {
        settings_noted = true;
        static_cast<Net_Check_Services*>(check_services)->note_game_settings();
    }
    // Compares with >= so that the change still happens if no call falls on the exact turn;
    // desynced keeps it to one time. The fog flag is flipped, so the check word changes whichever
    // way it stood.
    if (options.desync_at > 0 && !desynced && comm.get_current_turn() >= options.desync_at) {
        desynced = true;
        world.set_fog_of_war(world.get_fog_of_war() ? 0 : 1);
    }
}

// This machine's own counts go to stderr, while the "odd" lines go to the run's output.
void World_Run_Net::report(VOK_Comm_Handler& comm, std::FILE* out) {
    if (fault_transport) {
        const VOK_Fault_Transport::Counts& k = fault_transport->counts();
        std::fprintf(stderr, "net faults: %u passed, %u lost, %u duplicated, %u delayed\n", k.passed, k.lost,
                     k.duplicated, k.delayed);
    }
    // What this machine's socket carried: bytes and datagrams sent, then received.
    const plat_udp_session::traffic_counts t = live().traffic();
    std::fprintf(stderr, "traffic %llu %llu %llu %llu\n", static_cast<unsigned long long>(t.sent_bytes),
                 static_cast<unsigned long long>(t.sent_datagrams),
                 static_cast<unsigned long long>(t.received_bytes),
                 static_cast<unsigned long long>(t.received_datagrams));
    // Zero means that no mismatch was notified.
    if (out_of_sync_turn == 0) return;
    for (int p = 1; p <= comm.get_max_players(); ++p)
        if (comm.is_player_out_of_sync(p, out_of_sync_turn)) std::fprintf(out, "odd %d\n", p);
}

// The list is built once and lives to the end of the program, so the reference stays good.
// load_script uses it to tell its own lines from the rest.
const std::vector<std::string>& World_Run_Net::verbs() {
    static const std::vector<std::string> v = {"toggle_pause", "chat", "quit", "save_game", "kick"};
    return v;
}

// Lines of other verbs are passed over without a check, even if their step is bad. A step past the
// run's last is an error, not a line that silently never runs. Good lines are added to those
// already held, and they stay when a later line fails.
bool World_Run_Net::load_script(const std::string& path, long long steps, std::string& error) {
    std::string content;
    if (!read_file(path, content)) {
        error = "cannot read " + path;
        return false;
    }
    int number = 0;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string text = content.substr(at, end - at);
        at = end + 1;
        // Counts skipped and blank lines too, so that the number in an error is the one an editor
        // shows.
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // The cut comes before the words are split, so a # inside a chat text ends the text as
        // well.
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        // STEP VERB, then the rest.
        std::vector<std::string> words;
        size_t p = 0;
        // Takes three words at most and leaves p behind the last. "5 chat YYNNNNNN hello all"
        // gives the words 5, chat and YYNNNNNN, and the rest, "hello all", keeps its inner spaces.
        for (int k = 0; k < 3 && p < text.size(); ++k) {
            while (p < text.size() && text[p] == ' ')
                ++p;
            size_t q = p;
            while (q < text.size() && text[q] != ' ')
                ++q;
            if (q > p) words.push_back(text.substr(p, q - p));
            p = q;
        }
        if (words.size() < 2) continue;
        const std::string& verb = words[1];
        if (std::find(verbs().begin(), verbs().end(), verb) == verbs().end()) continue;
        const auto bad = [&](const std::string& why) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        Line line{0, verb, 0, "", ""};
        if (!parse_number(words[0], 1, steps, line.step))
            return bad("a line is STEP NAME ARGS..., STEP from 1");
        // Skipping the blanks lets a line end in spaces: the rest is then empty, as the verbs
        // without a text require.
        while (p < text.size() && text[p] == ' ')
            ++p;
        const std::string rest = text.substr(p);
        if (verb == "toggle_pause") {
            if (words.size() < 3 || !rest.empty() || !parse_number(words[2], 1, 15000, line.ms))
                return bad("toggle_pause takes the pause's length, 1 to 15000 ms");
        } else if (verb == "chat") {
            line.flags = words.size() > 2 ? words[2] : "";
            if (line.flags.size() != 8 || line.flags.find_first_not_of("YN") != std::string::npos ||
                rest.empty())
                return bad("chat takes eight letters Y or N, one a player, and a text");
            line.text = rest;
        } else if (verb == "save_game") {
            if (words.size() < 3 || !rest.empty() || !plat_is_bare_name(words[2].c_str()))
                return bad("save_game takes the save's file name");
            line.text = words[2];
        } else if (verb == "kick") {
            // The seat is stored in ms, the line's one number field; run_step reads it back as a
            // seat.
            if (words.size() < 3 || !rest.empty() || !parse_number(words[2], 1, 8, line.ms))
                return bad("kick takes the seat of the player to kick, 1 to 8");
        } else if (words.size() > 2) {
            return bad("quit takes no arguments");
        }
        lines.push_back(line);
    }
    return true;
}

// Goes through the whole list, so lines of one step run in script order whatever their place in
// the file. A quit returns at once, and later lines of that step are not run.
bool World_Run_Net::run_step(long long step, VOK_Comm_Handler& comm) {
    if (left_game) return false;
    for (const Line& l : lines) {
        if (l.step != step) continue;
        if (l.verb == "toggle_pause") {
            comm.toggle_pause();
            // Measured on the handler's clock, so a clock scale shortens the real pause: 5000 ms
            // at a scale of 10 last half a second.
            resume_at = comm.clock_now() + static_cast<uint32_t>(l.ms);
            resume_pending = true;
        } else if (l.verb == "chat") {
            // Indexed by player number, so letter i of the script goes to entry i + 1. "YNNNNNNN"
            // sets entry 1; entries 0 and 9 always stay N.
            char flags[10] = {'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N'};
            for (int i = 0; i < 8; ++i)
                flags[i + 1] = l.flags[size_t(i)];
            comm.TXChat(comm.get_my_player_number(), flags, l.text.c_str());
        } else if (l.verb == "quit") {
            return false;
        } else if (l.verb == "kick") {
            // Only the host kicks; the others would refuse its kick anyway.
            if (comm.is_host()) comm.Kick(static_cast<int>(l.ms));
        } else if (l.verb == "save_game") {
            comm.command_save_game(l.text.c_str(), 0);
        }
    }
    return true;
}

void World_Run_Net::while_waiting(VOK_Comm_Handler& comm) {
    // The signed difference survives a wrap of the clock: with resume_at 0xFFFFFFFB and the clock
    // at 5 it is 10, so the pause is over. The flag is cleared so that the next call does not
    // toggle the pause on again.
    if (resume_pending && static_cast<int32_t>(comm.clock_now() - resume_at) >= 0) {
        resume_pending = false;
        comm.toggle_pause();
    }
}
