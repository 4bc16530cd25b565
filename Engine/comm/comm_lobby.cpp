/*
 * Takes the connection settings a lobby program hands over, has the lobby make the session from
 * them, and holds the launch back until it may go on. connect comes first: it reads the settings,
 * adjusts the session description, writes it back and sets launched, which the sends,
 * receive_messages and the settings getters check before doing anything. Preset replies then
 * arrive through receive_messages and handle_message, which update the preset record and report to
 * satisfyLobbyLaunchCriteria. That method calls continue_launch once both the player number and
 * the presets are settled.
 */
#include "Engine/comm/comm_lobby.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/byte_order.h"
#include "Platform/clock.h"
#include "Platform/lobby.h"
#include "Platform/paths.h"

// Written at offset 24 of a preset request and compared with the same offset of each reply, so a
// change here makes replies go unrecognised.
const uint8_t VOK_Comm_Lobby::preset_guid[16] = {0x54, 0x48, 0x4c, 0x42, 0x50, 0x52, 0x45, 0x53,
                                                 0x45, 0x54, 0x53, 0x2d, 0x30, 0x30, 0x30, 0x31};
const uint8_t VOK_Comm_Lobby::options_guid[16] = {0x54, 0x48, 0x4c, 0x42, 0x4f, 0x50, 0x54, 0x49,
                                                  0x4f, 0x4e, 0x53, 0x2d, 0x30, 0x30, 0x30, 0x31};

namespace {

constexpr uint32_t lobby_get_property = 7;
constexpr uint32_t lobby_set_property = 5;
constexpr uint32_t lobby_sys_new_settings = 10;
// Bytes before the data of a reply. Outgoing data starts at 44 instead and has 4 bytes after it,
// so the total is again 48 + n.
constexpr int reply_header = 48;
// Where the settings keep the session description and, inside it, its flags, its maximum of
// players and its first user value.
constexpr int settings_desc = 8;
constexpr int desc_flags = 4;
constexpr int desc_max_players = 40;
constexpr int desc_user_1 = 64;
constexpr uint32_t session_migrate_host = 0x4;
constexpr uint32_t session_keep_alive = 0x40;
constexpr int settings_short_name = 96;
constexpr int settings_long_name = 224;
constexpr int settings_name_field = 128;
constexpr uint32_t wait_step_ms = 20;

// The defaults of the preset record, kept until the lobby sends one.
void default_presets(uint8_t* p) {
    // Zero first: that leaves the game type at 21 a regular game and the file name at 23 empty.
    // The name's 260 bytes end at 282, just before the map types at 283.
    std::memset(p, 0, VOK_Comm_Lobby::preset_size);
    std::memset(p, 1, 20);     // every civilization available
    std::memset(p + 283, 1, 51); // every map type available
    p[335] = 2;                 // map size
    p[337] = 2;                 // difficulty
    plat_store_le32(p + 344, 100);
    p[349] = 1; // game speed
    p[375] = 19;
    p[377] = 1;
    p[379] = 1;
    p[381] = 1; // team bonuses
    p[383] = 3;
}

std::string name_field(const std::string& settings, int at) {
    const char* p = settings.data() + at;
    size_t n = 0;
    // Stops at 127 bytes even when the 128-byte field holds no zero, so a full field is cut
    // instead of read past its end.
    while (n < size_t(settings_name_field) && n < size_t(VOK_Comm_Lobby::max_name) && p[n] != 0)
        ++n;
    return std::string(p, n);
}

} // namespace

VOK_Comm_Lobby::VOK_Comm_Lobby(std::unique_ptr<plat_lobby> l) : lobby(std::move(l)) {
    default_presets(presets);
}

// Defined here because the header only forward-declares plat_lobby, and the unique_ptr needs the
// complete type to delete it.
VOK_Comm_Lobby::~VOK_Comm_Lobby() = default;

uint32_t VOK_Comm_Lobby::now() const {
    return clock ? clock() : timeGetTime();
}

void VOK_Comm_Lobby::pause(uint32_t ms) const {
    if (sleep)
        sleep(ms);
    else
        plat_sleep(ms);
}

// Only drops the pointer to the session; the session itself is not destroyed here.
void VOK_Comm_Lobby::release() {
    session_ = nullptr;
    settings.clear();
    launched = 0;
    waiting_for_settings = 0;
}

int VOK_Comm_Lobby::read_settings() {
    // The second pass serves one case: the lobby gave a size and then said "not lobbied" when
    // asked for the bytes. Any other failure returns 0 at once.
    for (int pass = 0; pass < 2; ++pass) {
        int size = 0;
        int r = lobby->get_connection_settings(nullptr, &size);
        if (r == plat_lobby::lobby_not_lobbied) {
            // The lobby may still be writing them: wait for its "new settings" message.
            waiting_for_settings = 1;
            const uint32_t start = now();
            // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is
            // 32 ms.
            while (waiting_for_settings && now() - start < settings_wait_ms) {
                uint8_t m[plat_lobby::max_message];
                int n = sizeof m, system = 0;
                if (lobby->receive_message(m, &n, &system) == plat_lobby::lobby_ok) {
                    handle_message(m, n, system);
                    // Queued messages are drained without a pause between them; the loop condition
                    // still checks the time and whether the flag was cleared.
                    continue;
                }
                pause(wait_step_ms);
            }
            if (waiting_for_settings) {
                waiting_for_settings = 0;
                return 0;
            }
            r = lobby->get_connection_settings(nullptr, &size);
        }
        if (r != plat_lobby::lobby_ok && r != plat_lobby::lobby_buffer_too_small) return 0;
        // Later code reads fixed offsets up to the settings size, so a shorter record is refused;
        // the upper bound limits the allocation below.
        if (size < plat_lobby::settings_size || size > 65536) return 0;
        std::vector<uint8_t> buffer(size_t(size) + 1, 0);
        int got = size;
        r = lobby->get_connection_settings(buffer.data(), &got);
        if (r == plat_lobby::lobby_not_lobbied) continue; // wait once more, as for the size
        if (r != plat_lobby::lobby_ok || got < plat_lobby::settings_size || got > size) return 0;
        // Assigned with an explicit length, since the record holds zero bytes that would end a C
        // string.
        settings.assign(reinterpret_cast<const char*>(buffer.data()), size_t(got));
        return 1;
    }
    return 0;
}

int VOK_Comm_Lobby::connect(plat_udp_session** session) {
    release();
    if (!lobby || !session) return 0;
    *session = nullptr;
    if (!read_settings()) {
        launched = 0;
        return 0;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(settings.data());
    uint8_t* desc = bytes + settings_desc;
    // Replaces the whole flags field with 0x44, whatever the lobby had put there. The description
    // must be written back before connect is called on the lobby.
    plat_store_le32(desc + desc_flags, session_migrate_host | session_keep_alive);
    plat_store_le32(desc + desc_max_players, 9);
    lobby->set_connection_settings(bytes, static_cast<int>(settings.size()));

    const uint32_t start = now();
    int r = lobby->connect(session);
    // Only "connecting" is worth another try; any other result ends the loop. The time shown is in
    // whole seconds, so 2500 ms gives 2.
    while (r == plat_lobby::lobby_connecting && now() - start < connect_wait_ms) {
        if (status) {
            char line[300];
            std::snprintf(line, sizeof line, "%s: (%u)", connecting_text.c_str(), (now() - start) / 1000);
            status(line);
        }
        pause(wait_step_ms);
        r = lobby->connect(session);
    }
    if (r != plat_lobby::lobby_ok || !*session) {
        *session = nullptr;
        // With no settings and launched still 0, the getters answer 0 after a failed connection.
        settings.clear();
        return 255;
    }
    launched = 1;
    session_ = *session;
    // A first user value of 1 marks a launch that is not regular; every other value counts as
    // regular.
    regular_launch = plat_load_le32(desc + desc_user_1) != 1 ? 1 : 0;
    return 1;
}

int VOK_Comm_Lobby::is_session_host() const {
    if (!launched || settings.size() < size_t(plat_lobby::settings_size)) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(settings.data());
    return (plat_load_le32(bytes + 4) & plat_lobby::settings_create_session) != 0 ? 1 : 0;
}

int VOK_Comm_Lobby::get_player_names(std::string* short_name, std::string* long_name) const {
    if (!launched || settings.size() < size_t(plat_lobby::settings_size)) return 0;
    if (short_name) *short_name = name_field(settings, settings_short_name);
    if (long_name) *long_name = name_field(settings, settings_long_name);
    return 1;
}

int VOK_Comm_Lobby::get_session_desc(uint8_t out[session_desc_size]) const {
    if (!launched || settings.size() < size_t(plat_lobby::settings_size) || !out) return 0;
    std::memcpy(out, settings.data() + settings_desc, session_desc_size);
    return 1;
}

int VOK_Comm_Lobby::receive_messages() {
    if (!launched || !lobby) return 0;
    uint8_t m[plat_lobby::max_message];
    int n = sizeof m, system = 0;
    // Takes at most one message per call, so a caller has to keep calling to empty the queue. The
    // result is 0 either way and tells nothing about what was read.
    if (lobby->receive_message(m, &n, &system) != plat_lobby::lobby_ok || n <= 0) return 0;
    handle_message(m, n, system);
    return 0;
}

int VOK_Comm_Lobby::handle_message(const uint8_t* m, int size, int system) {
    if (system) {
        if (size >= 4 && plat_load_le32(m) == lobby_sys_new_settings) waiting_for_settings = 0;
        return 1;
    }
    // A property reply; one shorter than its header or than the data it claims is refused.
    if (size < reply_header || std::memcmp(m + 24, preset_guid, 16) != 0) return 0;
    const uint32_t data_size = plat_load_le32(m + 44);
    // The size check above keeps the subtraction from going negative. A 348-byte message claiming
    // 388 bytes has only 300 and is refused before the copy.
    if (data_size > static_cast<uint32_t>(size - reply_header)) return 0;
    if (plat_load_le32(m + 40) == 0) {
        if (data_size != preset_size) {
            regular_launch = 1; // the defaults stay; the launch goes on with them
        } else {
            std::memcpy(presets, m + reply_header, preset_size);
            // The file name is used as a bare name in the save folder: ended, and nothing else.
            char* file = reinterpret_cast<char*>(presets + preset_game_filename);
            // The end must be set before the name is tested or read as a string. A name that is
            // not bare is wiped whole, and preset_file_name then gives an empty string.
            file[preset_filename_size - 1] = 0;
            if (file[0] != 0 && !plat_is_bare_name(file)) std::memset(file, 0, preset_filename_size);
            presets_retrieved = 1;
        }
    }
    // Also reached after a failed reply or one of the wrong size: the presets are then settled as
    // the record stands, and the launch isn't left waiting.
    satisfyLobbyLaunchCriteria(0);
    return 1;
}

void VOK_Comm_Lobby::satisfyLobbyLaunchCriteria(int criterion) {
    // The host needs no criterion 1, so settled presets alone let its launch go on.
    if (is_session_host()) player_id_met = 1;
    if (criterion == 1)
        player_id_met = 1;
    else if (criterion == 0)
        presets_met = 1;
    if (!player_id_met || !presets_met || launch_done) return;
    // Set before the callback, so a call back into this method from there cannot launch a second
    // time.
    launch_done = 1;
    const uint8_t type = presets[preset_game_type];
    if (continue_launch) continue_launch(type == 7 || type == 8 ? 1 : 0);
}

int VOK_Comm_Lobby::get_presets(uint8_t out[preset_size]) const {
    if (out) std::memcpy(out, presets, preset_size);
    return presets_retrieved;
}

std::string VOK_Comm_Lobby::preset_file_name() const {
    // The scan ends inside the field, since both the defaults and an accepted reply leave a zero
    // at its last byte.
    return std::string(reinterpret_cast<const char*>(presets + preset_game_filename));
}

// Only sends the question; the answer comes later through receive_messages.
int32_t VOK_Comm_Lobby::request_presets() {
    if (!launched || !lobby) return plat_lobby::lobby_not_lobbied;
    uint8_t m[40] = {};
    plat_store_le32(m, lobby_get_property);
    std::memcpy(m + 24, preset_guid, 16);
    return lobby->send_message(m, sizeof m);
}

int32_t VOK_Comm_Lobby::send_to_zone(const uint8_t* data, int n, const uint8_t guid[16]) {
    if (!launched || !lobby) return plat_lobby::lobby_not_lobbied;
    if (n < 0 || (n > 0 && !data) || !guid || n > plat_lobby::max_message - reply_header)
        return plat_lobby::lobby_failed;
    std::vector<uint8_t> m(size_t(reply_header + n), 0);
    plat_store_le32(m.data(), lobby_set_property);
    std::memcpy(m.data() + 24, guid, 16);
    // The size counts the whole message: 100 bytes of data give 148, with the data at 44 to 143
    // and zeros at 144 to 147.
    plat_store_le32(m.data() + 40, static_cast<uint32_t>(n + reply_header));
    // The data follows the size field; the message ends in 4 zero bytes.
    if (n > 0) std::memcpy(m.data() + 44, data, size_t(n));
    return lobby->send_message(m.data(), static_cast<int>(m.size()));
}
