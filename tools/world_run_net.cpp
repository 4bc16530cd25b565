#include "tools/world_run_net.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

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

namespace {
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

// What the checksum exchange asks of the world: its time, its totals and the seating word, with one
// pair of bits for each human slot's fog settings (the local slot's as they stand now, the others'
// as the game began) and the sum of their player numbers.
class Net_Check_Services : public VOK_Comm_Services {
  public:
    Net_Check_Services(VOK_Comm_Handler& comm, VOK_Game_World& world)
        : comm(comm), world(world), game_fog(world.get_fog_of_war() ? 1u : 0u) {}
    uint32_t world_time() const override { return world.world_time; }
    Check_Values check_values() const override {
        Check_Values v;
        v.world_time = world.world_time;
        v.world_time_2 = world.world_time;
        int32_t t[3] = {};
        world.sum_player_totals(&t[0], &t[1], &t[2]);
        for (int i = 0; i < 3; ++i)
            v.totals[i] = static_cast<uint32_t>(t[i]);
        uint32_t seating = 0;
        for (int slot = 1; slot <= 8 && slot < world.player_count(); ++slot) {
            const VOK_Player* p = world.get_player(slot);
            if (!p || p->is_computer_player()) continue;
            uint32_t bits = game_fog;
            if (slot == comm.get_my_player_number())
                bits = (world.get_explore_all() ? 2u : 0u) | (world.get_fog_of_war() ? 1u : 0u);
            v.state_word |= bits << (2 * (slot - 1));
            seating += static_cast<uint32_t>(slot);
        }
        v.state_word |= (seating & 0x7FFF) << 16;
        return v;
    }

  private:
    VOK_Comm_Handler& comm;
    VOK_Game_World& world;
    uint32_t game_fog;
};
} // namespace

bool World_Run_Net_Options::parse(std::map<std::string, std::string>& opt, bool network, std::string& error) {
    const bool any = opt.count("--clock-scale") || opt.count("--fixed-speed") || opt.count("--desync-at");
    if (any && !network) {
        error = "--clock-scale, --fixed-speed and --desync-at go with --host or --join";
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
    fixed_speed = opt.count("--fixed-speed") > 0;
    return true;
}

World_Run_Net::~World_Run_Net() = default;

void World_Run_Net::configure(VOK_Comm_Handler& comm, VOK_Game_World& world, const World_Run_Net_Options& o,
                              std::FILE* out) {
    options = o;
    if (options.clock_scale > 1) {
        const uint32_t k = static_cast<uint32_t>(options.clock_scale);
        comm.clock = [k] { return timeGetTime() * k; };
    }
    if (options.fixed_speed) comm.enable_speed_adjust(0);
    services = std::make_unique<Net_Check_Services>(comm, world);
    comm.set_services(services.get());
    comm.notified = [this, out](int code, int param) {
        if (code == 6074) out_of_sync_turn = static_cast<uint32_t>(param);
        std::fprintf(out, "note %d %d\n", code, param);
    };
    comm.speed_applied = [out](uint32_t turn, int count, int32_t length) {
        std::fprintf(out, "speed %u %d %d\n", turn, count, length);
    };
}

void World_Run_Net::after_step(VOK_Comm_Handler& comm, VOK_Game_World& world) {
    if (options.desync_at > 0 && !desynced && comm.get_current_turn() >= options.desync_at) {
        desynced = true;
        world.set_fog_of_war(world.get_fog_of_war() ? 0 : 1);
    }
}

void World_Run_Net::report(VOK_Comm_Handler& comm, std::FILE* out) {
    if (out_of_sync_turn == 0) return;
    for (int p = 1; p <= comm.get_max_players(); ++p)
        if (comm.is_player_out_of_sync(p, out_of_sync_turn)) std::fprintf(out, "odd %d\n", p);
}
