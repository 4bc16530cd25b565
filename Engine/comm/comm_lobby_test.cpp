// The lobby launch: without a lobby, with a lobby in memory whose replies a table varies, and with
// the test lobby in a folder hosting and joining a session over loopback.
#include "Engine/comm/comm_lobby.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Engine/comm/comm_handler.h"
#include "Platform/byte_order.h"
#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/lobby.h"
#include "Platform/paths.h"
#include "Platform/udp_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the settings as the lobby would store them, with the session description at 8, a loopback
// address at 88, the port low byte first at 92 and the names at 96 and 224. A name of 128 bytes or
// more fills its field and leaves no ending zero, which the test of bounded names relies on.
Bytes settings_record(bool host, const std::string& short_name, const std::string& long_name, uint16_t port = 0,
                      uint32_t user_1 = 0) {
    Bytes s(plat_lobby::settings_size, 0);
    plat_store_le32(&s[0], plat_lobby::settings_size);
    plat_store_le32(&s[4], host ? plat_lobby::settings_create_session : 0);
    plat_store_le32(&s[8 + 64], user_1);
    plat_store_le32(&s[88], 0x7F000001);
    s[92] = static_cast<uint8_t>(port);
    s[93] = static_cast<uint8_t>(port >> 8);
    std::memcpy(&s[96], short_name.data(), std::min<size_t>(short_name.size(), 128));
    std::memcpy(&s[224], long_name.data(), std::min<size_t>(long_name.size(), 128));
    return s;
}

// A property reply of the preset property: result, the size the reply claims, the bytes it has.
Bytes preset_reply(uint32_t result, uint32_t claimed, const Bytes& data) {
    // The claimed size is written apart from the data really appended, so a case can make the two
    // disagree.
    Bytes m(48, 0);
    plat_store_le32(&m[0], 7);
    std::memcpy(&m[24], VOK_Comm_Lobby::preset_guid, 16);
    plat_store_le32(&m[40], result);
    plat_store_le32(&m[44], claimed);
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

Bytes presets_with(uint8_t game_type, const char* file = "") {
    // All zero except the two fields, so the map size at 335 is 0 here while the defaults hold 2;
    // that tells a copied record from a kept default. The zero fill also ends the file name.
    Bytes p(VOK_Comm_Lobby::preset_size, 0);
    p[21] = game_type;
    std::memcpy(&p[23], file, std::strlen(file));
    return p;
}

// A lobby in memory; it never makes a session.
struct Memory_Lobby : plat_lobby {
    Bytes settings;
    bool lobbied = true;
    std::deque<std::pair<int, Bytes>> inbox; // (system, bytes)
    // Belongs to the fixture, so what was sent can still be read after the lobby has moved into a
    // handler.
    std::vector<Bytes>* sent;
    explicit Memory_Lobby(std::vector<Bytes>* sent) : sent(sent) {}
    int get_connection_settings(uint8_t* b, int* size) override {
        if (!lobbied) return lobby_not_lobbied;
        // Follows the two-step use in read_settings: a null buffer gets the size and "buffer too
        // small", and the second call gets the bytes.
        if (!b || *size < int(settings.size())) {
            *size = int(settings.size());
            return lobby_buffer_too_small;
        }
        std::memcpy(b, settings.data(), settings.size());
        *size = int(settings.size());
        return lobby_ok;
    }
    int set_connection_settings(const uint8_t* d, int size) override {
        settings.assign(d, d + size);
        return lobby_ok;
    }
    int connect(plat_udp_session** s) override {
        // A session that is never hosted or joined; connect only needs a pointer that is not null
        // to count as a success.
        static plat_udp_session none;
        *s = &none;
        return lobbied ? lobby_ok : lobby_not_lobbied;
    }
    int receive_message(uint8_t* b, int* size, int* system) override {
        if (inbox.empty()) return lobby_no_message;
        const auto m = inbox.front();
        inbox.pop_front();
        // Copies without looking at the caller's size, so a queued message must fit in
        // plat_lobby::max_message bytes.
        std::memcpy(b, m.second.data(), m.second.size());
        *size = int(m.second.size());
        *system = m.first;
        return lobby_ok;
    }
    int send_message(const uint8_t* d, int size) override {
        if (!lobbied) return lobby_not_lobbied;
        // Keeps a copy, because the sender's buffer is gone once the send returns.
        sent->emplace_back(d, d + size);
        return lobby_ok;
    }
};

struct Lobby : ::testing::Test {
    std::vector<Bytes> sent;
    Memory_Lobby* memory = nullptr;
    std::unique_ptr<VOK_Comm_Lobby> lobby;
    // Simulated milliseconds that move only when the lobby sleeps, so waits of 30 seconds pass at
    // once.
    uint32_t time = 5000;
    std::vector<int> launches;

    // Can be called again within a test to start with a fresh lobby; sent, launches and time carry
    // over from the one before.
    void make(bool host, uint32_t user_1 = 0) {
        auto m = std::make_unique<Memory_Lobby>(&sent);
        // Taken before the move: the lobby owns the object afterwards, and this plain pointer is
        // how the tests reach into it.
        memory = m.get();
        memory->settings = settings_record(host, std::string(200, 'n'), "Long Name", 0, user_1);
        lobby = std::make_unique<VOK_Comm_Lobby>(std::move(m));
        lobby->clock = [this] { return time; };
        lobby->sleep = [this](uint32_t ms) { time += ms; };
        lobby->continue_launch = [this](int restored) { launches.push_back(restored); };
    }
    void reply(const Bytes& m) {
        // Queued as a property reply, not a system message. The lobby must be connected first,
        // since receive_messages reads nothing before the launch.
        memory->inbox.emplace_back(0, m);
        lobby->receive_messages();
    }
};

TEST_F(Lobby, WithoutALobbyNothingIsLaunchedAfterTheWait) {
    // The platform's stand-in, through the handler: 0 after 30 s, and no preset request.
    auto standin = std::make_unique<VOK_Comm_Lobby>(plat_lobby_create());
    uint32_t t = 100;
    standin->clock = [&t] { return t; };
    standin->sleep = [&t](uint32_t ms) { t += ms; };
    VOK_Comm_Handler handler;
    handler.set_lobby(std::move(standin));
    EXPECT_EQ(handler.connect_from_lobby(), 0);
    // Each pause adds 20 ms, so the wait gives up after 1500 of them. The bound is "at least", as
    // the check comes before each step.
    EXPECT_GE(t - 100, VOK_Comm_Lobby::settings_wait_ms);
    EXPECT_EQ(handler.is_lobby_launched(), 0);
    EXPECT_EQ(handler.SendGameOptions(reinterpret_cast<const uint8_t*>("x"), 1), 0);

    // The lobby's new settings arrive during the wait: the launch goes on.
    make(true);
    // The first question for the settings gets "not lobbied", which starts the wait.
    memory->lobbied = false;
    int asks = 0;
    // The third pause makes the settings available and queues system message 10, which ends the
    // wait at 60 ms. The clock then stands at 5060, far below the limit.
    lobby->sleep = [&](uint32_t ms) {
        time += ms;
        if (++asks != 3) return;
        memory->lobbied = true;
        memory->inbox.emplace_back(1, Bytes{10, 0, 0, 0});
    };
    plat_udp_session* session = nullptr;
    EXPECT_EQ(lobby->connect(&session), 1);
    EXPECT_LT(time - 5000, VOK_Comm_Lobby::settings_wait_ms);
}

TEST_F(Lobby, PresetRepliesDecideTheKindOfLaunch) {
    struct Case {
        const char* what;
        bool host;
        Bytes reply;
        // The launches expected after the reply alone, then after the player number is also known.
        // An empty list means the launch has not gone on.
        std::vector<int> launches_before_player_id, launches;
        int retrieved;
        uint8_t game_type;
    };
    // Game type 8 is reported to continue_launch as a restored game, type 0 as a regular one.
    const Bytes eight = presets_with(8), zero = presets_with(0);
    // The 200-byte reply is honest about its size but is not a 388-byte record, so it settles the
    // presets with the defaults and launches with 0. The 300-byte reply claims 388 and is refused,
    // so the presets stay unsettled and even a known player number launches nothing.
    const std::vector<Case> cases = {
        {"restored on the host", true, preset_reply(0, 388, eight), {1}, {1}, 1, 8},
        {"restored on a client once it has its number", false, preset_reply(0, 388, eight), {}, {1}, 1, 8},
        {"regular", true, preset_reply(0, 388, zero), {0}, {0}, 1, 0},
        {"a 200-byte reply keeps the defaults", true, preset_reply(0, 200, Bytes(200, 8)), {0}, {0}, 0, 0},
        {"a failed reply keeps the defaults", true, preset_reply(5, 388, eight), {0}, {0}, 0, 0},
        {"a reply shorter than it claims is refused", true, preset_reply(0, 388, Bytes(300, 8)), {}, {}, 0, 0},
        {"a reply shorter than a header is refused", true, Bytes(40, 0), {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list belongs to the fixture and would otherwise still hold the launches of the
        // previous case.
        launches.clear();
        make(c.host);
        plat_udp_session* session = nullptr;
        ASSERT_EQ(lobby->connect(&session), 1);
        ASSERT_EQ(lobby->request_presets(), plat_lobby::lobby_ok);
        reply(c.reply);
        // A host has launched by now if its reply was accepted; the client still waits for its
        // number.
        EXPECT_EQ(launches, c.launches_before_player_id);
        lobby->satisfyLobbyLaunchCriteria(1);
        lobby->satisfyLobbyLaunchCriteria(1); // the launch goes on once
        // For the refused replies, one more report of the player number must still not start the
        // launch.
        if (c.launches_before_player_id.empty() && c.launches.empty()) lobby->satisfyLobbyLaunchCriteria(1);
        EXPECT_EQ(launches, c.launches);
        uint8_t presets[388];
        EXPECT_EQ(lobby->get_presets(presets), c.retrieved);
        // Where the record was not retrieved, the expected 0 is the default game type, not a byte
        // of the reply: the failed reply carried an 8.
        EXPECT_EQ(presets[21], c.game_type);
        // The default map size.
        if (!c.retrieved) {
            EXPECT_EQ(presets[335], 2);
        }
    }
    // The preset request the lobby received.
    ASSERT_FALSE(sent.empty());
    // The list has grown over all the cases; its first entry is the request of the first one.
    EXPECT_EQ(sent[0].size(), 40u);
    EXPECT_EQ(plat_load_le32(sent[0].data()), 7u);
    EXPECT_EQ(std::memcmp(sent[0].data() + 24, VOK_Comm_Lobby::preset_guid, 16), 0);
}

TEST_F(Lobby, NamesAndTheGameFileFromTheLobbyAreBounded) {
    // The 1 goes into the first user value of the session description, which connect reads to
    // decide that the launch is not regular.
    make(false, 1);
    plat_udp_session* session = nullptr;
    ASSERT_EQ(lobby->connect(&session), 1);
    EXPECT_EQ(lobby->is_regular_launch(), 0); // the session continues a saved game
    std::string short_name, long_name;
    ASSERT_EQ(lobby->get_player_names(&short_name, &long_name), 1);
    // The 200 letters were cut to 128 when the record was built, filling the field without a zero,
    // and the reader stops at 127.
    EXPECT_EQ(short_name, std::string(127, 'n'));
    EXPECT_EQ(long_name, "Long Name");
    uint8_t desc[80];
    ASSERT_EQ(lobby->get_session_desc(desc), 1);
    EXPECT_EQ(plat_load_le32(desc + 40), 9u); // the session takes 9 players
    // The record was built with flags of 0, so this value can only come from connect: 0x4 for host
    // migration and 0x40 for keep-alive.
    EXPECT_EQ(plat_load_le32(desc + 4), 0x44u);

    struct Case {
        Bytes file; // the 260 bytes of the name field
        std::string expected;
    };
    // No zero in all 260 bytes: the last one is overwritten with the ending zero, which leaves 259
    // letters.
    Bytes unended(260, 'a');
    Bytes path(260, 0), fine(260, 0);
    // Has a folder part, so it is not a bare name and must come back empty. The 14 bytes leave out
    // the ending zero, which the zero-filled field supplies.
    std::memcpy(path.data(), "..\\profile.dat", 14);
    std::memcpy(fine.data(), "Last game.ms1", 13);
    for (const Case& c : {Case{unended, std::string(259, 'a')}, Case{path, ""}, Case{fine, "Last game.ms1"}}) {
        Bytes p = presets_with(7);
        std::copy(c.file.begin(), c.file.end(), p.begin() + 23);
        // The same lobby takes all three replies, each replacing the whole preset record. No
        // launch gets in the way, since this client's player number is never reported.
        reply(preset_reply(0, 388, p));
        EXPECT_EQ(lobby->preset_file_name(), c.expected);
    }
}

TEST_F(Lobby, GameOptionsGoToTheServiceWithTheirSize) {
    make(true);
    VOK_Comm_Handler handler;
    // The handler owns the lobby from here and the fixture's own pointer is empty, so the lobby is
    // reached through get_lobby.
    handler.set_lobby(std::move(lobby));
    plat_udp_session* session = nullptr;
    ASSERT_EQ(handler.get_lobby()->connect(&session), 1);
    Bytes options(100);
    // The values run from 1 to 100 with no zero among them, so data spilling into the zero bytes
    // at the end would show.
    for (size_t i = 0; i < options.size(); ++i)
        options[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(handler.SendGameOptions(options.data(), int(options.size())), 1);
    ASSERT_EQ(sent.size(), 1u);
    const Bytes& m = sent[0];
    // 48 bytes around the data plus the 100 options; the same total is expected in the size field
    // at 40.
    ASSERT_EQ(m.size(), 148u);
    EXPECT_EQ(plat_load_le32(&m[0]), 5u);
    EXPECT_EQ(std::memcmp(&m[24], VOK_Comm_Lobby::options_guid, 16), 0);
    EXPECT_EQ(plat_load_le32(&m[40]), 148u);
    EXPECT_TRUE(std::equal(options.begin(), options.end(), m.begin() + 44));
    // The four bytes right after the data, which ended at 143.
    EXPECT_EQ(plat_load_le32(&m[144]), 0u);
}

void write_file(const std::string& path, const Bytes& b) {
    // Deleted first, so a path that already holds a file can be written again. A failed assertion
    // leaves only this helper; the calling test runs on.
    plat_delete_file(path.c_str());
    ASSERT_TRUE(plat_write_new_file(path, b.data(), b.size()));
}

// The test lobby in a folder: a host and a joiner over loopback, each launched by its lobby.
TEST(Folder_Lobby, HostsAndJoinsTheSessionItsSettingsName) {
    const std::string root = plat_private_temp_dir() + "lobbies/";
    const std::string host_dir = root + "host", guest_dir = root + "guest";
    plat_create_directories(host_dir.c_str());
    plat_create_directories(guest_dir.c_str());
    // The size of this file is compared exactly at the end, so messages left by an earlier run
    // would spoil the count.
    plat_delete_file((host_dir + "/from_game.bin").c_str());

    // A free port: one the platform hands out, let go again.
    uint16_t port = 0;
    {
        plat_udp_session probe;
        // Port 0 lets the platform choose. The probe must leave before the host's lobby opens the
        // same port, which both settings files are given.
        ASSERT_EQ(probe.host(0), 1);
        port = probe.port();
        probe.leave();
    }
    write_file(host_dir + "/settings.bin", settings_record(true, "Ana", "Ana of the North", port));
    write_file(guest_dir + "/settings.bin", settings_record(false, "Bo", "Bo", port));
    // The host's lobby answers the preset request with a restored game.
    Bytes inbox = {0};
    Bytes reply = preset_reply(0, 388, presets_with(8, "Saved.ms1"));
    Bytes length(4);
    // The entry is a zero byte, the message's length in 4 bytes and the message itself: 1 + 4 +
    // 436, where 436 is the 48-byte header and the 388-byte record.
    plat_store_le32(length.data(), uint32_t(reply.size()));
    inbox.insert(inbox.end(), length.begin(), length.end());
    inbox.insert(inbox.end(), reply.begin(), reply.end());
    write_file(host_dir + "/to_game.bin", inbox);

    VOK_Comm_Handler host, guest;
    std::vector<int> host_launches;
    auto host_lobby = std::make_unique<VOK_Comm_Lobby>(plat_lobby_from_folder(host_dir));
    host_lobby->continue_launch = [&](int restored) { host_launches.push_back(restored); };
    host.set_lobby(std::move(host_lobby));
    // Connecting through the handler also sends the preset request: the test never asks for it,
    // yet it is the first message found in the file at the end.
    ASSERT_EQ(host.connect_from_lobby(), 1);
    EXPECT_EQ(host.is_host(), 1);
    EXPECT_EQ(host.get_my_player_number(), 1);
    EXPECT_STREQ(host.get_player_name(1), "Ana");

    auto guest_lobby = std::make_unique<VOK_Comm_Lobby>(plat_lobby_from_folder(guest_dir));
    // While the joiner waits for the host's answer, the host's session runs.
    guest_lobby->sleep = [&](uint32_t) {
        // Both sides share one thread, so the host can answer only when polled from inside the
        // joiner's pause. The joiner's clock is not replaced, so its time limits are real ones
        // here.
        host.poll();
        plat_sleep(2);
    };
    guest.set_lobby(std::move(guest_lobby));
    ASSERT_EQ(guest.connect_from_lobby(), 1);
    EXPECT_EQ(guest.is_host(), 0);
    EXPECT_EQ(guest.is_lobby_launched(), 1);

    // The reply has been waiting in the folder since before the connection. As the host needs no
    // player number reported, reading it launches at once.
    host.get_lobby()->receive_messages();
    EXPECT_EQ(host_launches, std::vector<int>{1});
    EXPECT_EQ(host.get_lobby()->preset_file_name(), "Saved.ms1");
    EXPECT_EQ(host.SendGameOptions(reinterpret_cast<const uint8_t*>("options"), 7), 1);
    // What the game sent its lobby: the preset request, then the options.
    std::string kept;
    ASSERT_TRUE(plat_read_whole_file((host_dir + "/from_game.bin").c_str(), &kept, 1 << 16));
    // Each message follows a 4-byte length: 40 bytes of request, then 48 + 7 of options. The
    // request therefore starts at 4 and the options message at 4 + 40 + 4 = 48, where the type
    // bytes are checked.
    ASSERT_EQ(kept.size(), 4u + 40 + 4 + 55);
    EXPECT_EQ(kept[4], 7);
    EXPECT_EQ(kept[48], 5);
    host.close();
    guest.close();
}

} // namespace
