#pragma once
// The lobby program that may start the game with ready connection settings, and the messages it
// carries between the game and the outside lobby service. No lobby program exists on this
// platform: plat_lobby_create() gives the stand-in, which answers "not launched by a lobby". A
// test lobby backed by files drives the same path (plat_lobby_from_folder).
//
// The connection settings record (little-endian, settings_size bytes):
//   0 its size, 4 flags (settings_create_session: this machine hosts the session),
//   8 the 80-byte session description (its first user value at 64: 1 continues a saved game),
//   88 the host's IPv4 address (host order), 92 the port (16-bit), 96 the player's short name and
//   224 its long name (128 bytes each, zero-ended).
#include <cstdint>
#include <memory>
#include <string>

class plat_udp_session;

class plat_lobby {
  public:
    enum result : int {
        lobby_ok = 0,
        lobby_not_lobbied = 1,      // no lobby program started this game
        lobby_buffer_too_small = 2, // the size needed is given back
        lobby_connecting = 3,       // the session is not joined yet: ask again
        lobby_timeout = 4,
        lobby_failed = 5,
        lobby_no_message = 6,
    };
    static constexpr int settings_size = 352;
    static constexpr uint32_t settings_create_session = 2;
    static constexpr int max_message = 2048;

    virtual ~plat_lobby() = default;
    // Copies the connection settings into the buffer. With no buffer or one too small: nothing is
    // copied, lobby_buffer_too_small and *size the size needed.
    virtual int get_connection_settings(uint8_t* buffer, int* size) = 0;
    virtual int set_connection_settings(const uint8_t* settings, int size) = 0;
    // Makes the session of the settings (hosts or joins it). lobby_connecting until it is joined;
    // then lobby_ok and *session, which the lobby owns.
    virtual int connect(plat_udp_session** session) = 0;
    // The next message of the lobby: lobby_no_message, or lobby_ok with *size bytes (at most the
    // buffer's *size) and *system set for a message of the lobby itself.
    virtual int receive_message(uint8_t* buffer, int* size, int* system) = 0;
    virtual int send_message(const uint8_t* data, int size) = 0;
};

// The stand-in: never launched by a lobby.
std::unique_ptr<plat_lobby> plat_lobby_create();
// A test lobby in a folder: "settings.bin" holds the connection settings, "to_game.bin" the messages
// the lobby delivers (records of a system byte, a 32-bit length and the bytes), and every message
// the game sends is appended to "from_game.bin" (a 32-bit length and the bytes). Without
// "settings.bin" it answers "not launched by a lobby".
std::unique_ptr<plat_lobby> plat_lobby_from_folder(const std::string& folder);
