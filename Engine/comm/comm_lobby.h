#pragma once
// The lobby connection: a game started by a lobby program gets ready connection settings (the
// session to host or join, the player's names) and asks the lobby service for launch presets;
// it sends the service the game's options and end-of-game data. The lobby program is the
// platform's (plat_lobby); on this platform none exists and connect answers 0.
//
// Lobby messages (little-endian):
//   preset request, 40 bytes: 7 (get property), request id 0, 16 zero bytes, the preset GUID;
//   data to the service, 48 + n bytes: 5 (set property), request id 0, 16 zero bytes, the
//     property GUID, the size 48 + n, the n bytes at 44 and 4 zero bytes;
//   property reply: type, request id, 16 bytes player, the property GUID at 24, result at 40,
//     data size at 44, the data at 48;
//   system message (flagged by the lobby): its type first (10: new connection settings).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class plat_lobby;
class plat_udp_session;

class VOK_Comm_Lobby {
  public:
    static constexpr int preset_size = 388;
    static constexpr int session_desc_size = 80;
    static constexpr int max_name = 127;
    static constexpr uint32_t settings_wait_ms = 30000;
    static constexpr uint32_t connect_wait_ms = 30000;
    // The two properties of the lobby service, the same on both sides of the lobby connection.
    static const uint8_t preset_guid[16];
    static const uint8_t options_guid[16];
    // Offsets in the preset record of the fields this side reads.
    static constexpr int preset_game_type = 21;
    static constexpr int preset_game_filename = 23;
    static constexpr int preset_filename_size = 260;

    explicit VOK_Comm_Lobby(std::unique_ptr<plat_lobby> lobby);
    ~VOK_Comm_Lobby();
    VOK_Comm_Lobby(const VOK_Comm_Lobby&) = delete;
    VOK_Comm_Lobby& operator=(const VOK_Comm_Lobby&) = delete;

    // Reads the lobby's settings (waiting up to 30000 ms for them), makes the session the lobby
    // names (retrying up to 30000 ms): 1 connected (*session is the lobby's), 0 not launched by
    // a lobby or no settings came, 255 the session could not be made.
    int connect(plat_udp_session** session);
    // Forgets the settings and the launch.
    void release();
    int is_launched() const { return launched; }
    // 1 when launched and the settings make this machine the session's host.
    int is_session_host() const;
    // The player's short and long name of the settings (cut to 127 bytes): 1 when launched.
    int get_player_names(std::string* short_name, std::string* long_name) const;
    // A copy of the settings' session description: 1 when launched.
    int get_session_desc(uint8_t out[session_desc_size]) const;
    // Reads one lobby message and acts on it. Returns 0.
    int receive_messages();
    // Criterion 1: the local player has its number; 0: the presets are settled. Once both are met
    // the launch goes on (continue_launch) exactly once.
    void satisfyLobbyLaunchCriteria(int criterion);
    // The preset record: 1 when it came from the lobby, else 0 (the defaults are copied anyway).
    int get_presets(uint8_t out[preset_size]) const;
    // The file name the presets give (zero-ended, bare: empty otherwise).
    std::string preset_file_name() const;
    int is_regular_launch() const { return regular_launch; }
    int is_launch_done() const { return launch_done; }
    // The session the lobby made (null before connect answered 1).
    plat_udp_session* get_session() const { return launched ? session_ : nullptr; }
    // The send's result (plat_lobby's), or lobby_not_lobbied when not launched.
    int32_t request_presets();
    int32_t send_to_zone(const uint8_t* data, int n, const uint8_t guid[16]);

    // The millisecond clock and the pause of the waits (the program's when unset).
    std::function<uint32_t()> clock;
    std::function<void(uint32_t ms)> sleep;
    // Told when the launch goes on: 1 a restored game, 0 a regular one.
    std::function<void(int restored)> continue_launch;
    // The status line while the connection is being made.
    std::function<void(const char* text)> status;
    // The text the status line starts with (language string 1215).
    std::string connecting_text;

  private:
    uint32_t now() const;
    void pause(uint32_t ms) const;
    // Asks for the settings, waiting for the lobby's new settings while it says "not lobbied".
    int read_settings();
    int handle_message(const uint8_t* m, int size, int system);

    std::unique_ptr<plat_lobby> lobby;
    std::string settings; // the settings' bytes; empty when there are none
    int launched = 0;
    uint8_t presets[preset_size] = {};
    int presets_retrieved = 0;
    int regular_launch = 1;
    int launch_done = 0, presets_met = 0, player_id_met = 0;
    int waiting_for_settings = 0;
    plat_udp_session* session_ = nullptr;
};
