// Feeds a lobby connection arbitrary connection settings and lobby messages. Input: a byte whose low
// bit says whether the settings make this machine the host, a 16-bit little-endian length and the
// settings' bytes, then records of a system byte, a 16-bit length and a message. The connection is
// made, every message is read, and the launch's criteria are met.
#include "Engine/comm/comm_lobby.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Platform/lobby.h"
#include "Platform/paths.h"
#include "Platform/udp_session.h"

namespace {

// Plays the lobby service from memory. The target fills the settings and inbox before handing the
// object over, and each successful receive takes one message off the front.
struct Fed_Lobby : plat_lobby {
    std::vector<uint8_t> settings;
    std::deque<std::pair<int, std::vector<uint8_t>>> inbox;
    plat_udp_session none;
    // A null or short buffer gets the needed size in size and lobby_buffer_too_small, so a caller
    // can ask for the size first and then fetch the bytes.
    int get_connection_settings(uint8_t* b, int* size) override {
        if (!b || *size < int(settings.size())) {
            *size = int(settings.size());
            return lobby_buffer_too_small;
        }
        if (!settings.empty()) std::memcpy(b, settings.data(), settings.size());
        *size = int(settings.size());
        return lobby_ok;
    }
    int set_connection_settings(const uint8_t* d, int size) override {
        settings.assign(d, d + size);
        return lobby_ok;
    }
    // The session handed out is a member of this object, so the pointer is good only while the
    // lobby lives and must not be freed.
    int connect(plat_udp_session** s) override {
        *s = &none;
        return lobby_ok;
    }
    int receive_message(uint8_t* b, int* size, int* system) override {
        if (inbox.empty()) return lobby_no_message;
        auto m = std::move(inbox.front());
        inbox.pop_front();
        // The message has already left the queue here, so one too big for the caller's buffer is
        // dropped and reported as no message.
        if (int(m.second.size()) > *size) return lobby_no_message;
        if (!m.second.empty()) std::memcpy(b, m.second.data(), m.second.size());
        *size = int(m.second.size());
        *system = m.first;
        return lobby_ok;
    }
    int send_message(const uint8_t*, int size) override { return size >= 0 ? lobby_ok : lobby_failed; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    auto fed = std::make_unique<Fed_Lobby>();
    // The raw pointer is for filling the object before ownership moves into VOK_Comm_Lobby below.
    Fed_Lobby* lobby_in = fed.get();
    size_t at = 3;
    const size_t wanted = data[1] | (size_t(data[2]) << 8);
    // A declared length is cut to the bytes left: 300 declared with 10 remaining gives 10.
    const size_t n = wanted < size - at ? wanted : size - at;
    lobby_in->settings.assign(data + at, data + at + n);
    // A clear low bit leaves the input's own byte 4 as it was, and settings under 8 bytes are
    // never touched.
    if (data[0] & 1 && lobby_in->settings.size() >= 8) lobby_in->settings[4] |= 2;
    at += n;
    // A tail of one or two bytes is too short for a record header and is ignored. A zero length
    // queues an empty message.
    while (at + 3 <= size) {
        const int system = data[at] & 1;
        const size_t length = data[at + 1] | (size_t(data[at + 2]) << 8);
        at += 3;
        const size_t k = length < size - at ? length : size - at;
        lobby_in->inbox.emplace_back(system, std::vector<uint8_t>(data + at, data + at + k));
        at += k;
    }
    VOK_Comm_Lobby lobby(std::move(fed));
    uint32_t now = 0;
    // Time moves only when the lobby sleeps, so its waits cost no real time and a run repeats
    // exactly.
    lobby.clock = [&now] { return now; };
    lobby.sleep = [&now](uint32_t ms) { now += ms; };
    int launches = 0;
    lobby.continue_launch = [&launches](int restored) {
        if (restored != 0 && restored != 1) std::abort();
        ++launches;
    };
    plat_udp_session* session = nullptr;
    const int r = lobby.connect(&session);
    if (r != 0 && r != 1 && r != 255) std::abort();
    // The cap ends the loop even if the lobby stays launched however many times it reads.
    for (int i = 0; i < 1000 && lobby.is_launched(); ++i)
        lobby.receive_messages();
    lobby.satisfyLobbyLaunchCriteria(1);
    lobby.satisfyLobbyLaunchCriteria(0);
    // Both calls above have run by now, yet continue_launch must have been called exactly once in
    // all.
    if (lobby.is_launched() && launches != 1) std::abort();
    std::string short_name, long_name;
    if (lobby.get_player_names(&short_name, &long_name) &&
        (short_name.size() > VOK_Comm_Lobby::max_name || long_name.size() > VOK_Comm_Lobby::max_name))
        std::abort();
    // The game file is bare or empty.
    const std::string file = lobby.preset_file_name();
    if (file.size() >= VOK_Comm_Lobby::preset_filename_size || (!file.empty() && !plat_is_bare_name(file.c_str())))
        std::abort();
    return 0;
}
