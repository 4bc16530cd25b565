// The handler's shared settings: the block the host keeps of who sits where, who is ready and
// what each chose, packed into the 116 bytes its 'Z' carries, and the clients' readiness 'R'.
#include <algorithm>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_lobby.h"
#include "Engine/comm/comm_transport.h"
#include "Platform/byte_order.h"

namespace {
// The host packs its settings into a fixed block and sends it with the shared data behind it; a
// client checks the whole block before copying it into its own tables. Choices go the other way: a
// client reports its own seat, and the host stores the report and marks options_set so that a
// following SendSharedData can pass it on. A block with the launch flag set makes a seated client
// still in setup begin the network game.
constexpr int SETTINGS_UPDATE_PLAYERS = 6061;
constexpr int SETTINGS_UPDATE_PARAMS = 6063;
constexpr int SETTINGS_LAUNCH_GAME = 6064;
constexpr int SETTINGS_JOIN_ACCEPTED = 6082;
constexpr int SETTINGS_SHARED_DATA_SENT = 6085;
constexpr uint32_t shared_data_interval = 4000;

} // namespace

// out must hold packed_options_size bytes. They are zeroed first because fields narrower than a
// byte are OR-ed in. Eight seats are written whatever max_players is, so the offsets stay fixed; a
// change here needs the same change in unpack_player_options.
void VOK_Comm_Handler::pack_player_options(uint8_t* out) const {
    std::memset(out, 0, packed_options_size);
    out[0] = restored_game;
    out[1] = static_cast<uint8_t>(program_state);
    for (int n = 1; n <= 8; ++n) {
        const int i = n - 1;
        plat_store_le32(out + 4 + 4 * i, player_id[n]);
        out[36] |= static_cast<uint8_t>((readiness[n] & 1) << i);
        out[37 + i] = options[n][0];
        out[45 + i] = options[n][1];
        // Four seats share a byte at two bits each: seat 6 has i = 5 and lands in byte 54, bits 2
        // and 3.
        out[53 + i / 4] |= static_cast<uint8_t>((options[n][2] & 3) << (2 * (i % 4)));
        out[55 + i] = options[n][3];
        out[63 + i] = options[n][4];
        out[71 + i / 2] |= static_cast<uint8_t>((options[n][6] & 15) << (4 * (i % 2)));
        out[75 + i / 2] |= static_cast<uint8_t>((player_state[n] & 7) << (3 * (i % 2)));
        out[110 + i / 2] |= static_cast<uint8_t>((saved_pos[n] & 15) << (4 * (i % 2)));
    }
    plat_store_le32(out + 80, random_seed);
    std::memcpy(out + 84, game_key, sizeof game_key);
    plat_store_le32(out + 100, key_value);
    out[104] = static_cast<uint8_t>((highest_active & 15) | ((lowest_active & 15) << 4));
    out[105] = static_cast<uint8_t>(host_number);
    out[106] = static_cast<uint8_t>(launched);
    const uint32_t size = static_cast<uint32_t>(shared_data.size());
    // The size travels in 16 bits, low byte first: 300 becomes 44, then 1.
    out[108] = static_cast<uint8_t>(size);
    out[109] = static_cast<uint8_t>(size >> 8);
}

// Fills a separate image, so a refused block leaves the handler's own tables untouched. The length
// is not checked here: the caller must have made sure of a full block. After a return of 0 the
// image is filled but must not be used.
int VOK_Comm_Handler::unpack_player_options(const uint8_t* in, Player_Options& image) const {
    image = Player_Options{};
    image.restored = in[0];
    image.program_state = in[1];
    for (int n = 1; n <= 8; ++n) {
        const int i = n - 1;
        image.ids[n] = plat_load_le32(in + 4 + 4 * i);
        image.readiness[n] = (in[36] >> i) & 1;
        image.options[n][0] = in[37 + i];
        image.options[n][1] = in[45 + i];
        image.options[n][2] = static_cast<uint8_t>((in[53 + i / 4] >> (2 * (i % 4))) & 3);
        image.options[n][3] = in[55 + i];
        image.options[n][4] = in[63 + i];
        image.options[n][6] = static_cast<uint8_t>((in[71 + i / 2] >> (4 * (i % 2))) & 15);
        image.states[n] = (in[75 + i / 2] >> (3 * (i % 2))) & 7;
        image.saved_pos[n] = (in[110 + i / 2] >> (4 * (i % 2))) & 15;
    }
    image.seed = plat_load_le32(in + 80);
    std::memcpy(image.key, in + 84, sizeof image.key);
    image.key_value = plat_load_le32(in + 100);
    image.highest = in[104] & 15;
    image.lowest = in[104] >> 4;
    image.host = in[105];
    image.launched = in[106];
    image.data_size = static_cast<uint32_t>(in[108]) | (static_cast<uint32_t>(in[109]) << 8);
    // Settings a table of M seats cannot hold are refused whole: the seats and the host index the
    // per-player tables, and the states are read as seats' kinds.
    if (image.lowest < 1 || image.lowest > max_players + 1 || image.highest > max_players || image.host < 1 ||
        image.host > max_players)
        return 0;
    // Three bits can hold 7, which is refused, and seats above max_players must be empty.
    for (int n = 1; n <= 8; ++n)
        if (image.states[n] > 6 || (n > max_players && (image.states[n] != 0 || image.ids[n] != 0))) return 0;
    if (image.program_state < 3 || image.program_state > 5) return 0;
    return 1;
}

// force skips the interval. An unforced call sends only for a non-zero value, and not within 4000
// ms of the last send. Returns 0 when this machine is not the host or nothing was due.
int32_t VOK_Comm_Handler::SendSharedData(int force, int value) {
    if (!multiplayer || !host_flag || !transport) return 0;
    options_set = force ? 1 : value;
    const uint32_t t_now = now();
    // The unsigned subtraction survives a wrap of the clock: a last send at 4294966296 and a time
    // of 1000 give 2000 ms. A call held back here leaves options_set at the given value.
    if (!force && last_shared_data_time != 0 && t_now - last_shared_data_time < shared_data_interval)
        return 0;
    if (!options_set) return 0;
    if (own_id == 0) return comm_e_fail;
    // Zero stands for no send yet, so a clock reading of 0 is stored as 1.
    last_shared_data_time = t_now ? t_now : 1;
    std::vector<uint8_t> message(12 + packed_options_size + shared_data.size(), 0);
    message[0] = 'Z';
    // The length leaves out the 12-byte header: 40 bytes of shared data give 156 in a message of
    // 168.
    plat_store_le32(&message[4], static_cast<uint32_t>(packed_options_size + shared_data.size()));
    pack_player_options(message.data() + 12);
    if (!shared_data.empty())
        std::memcpy(message.data() + 12 + packed_options_size, shared_data.data(), shared_data.size());
    const int32_t r = transport->Send(own_id, 0, message.data(), static_cast<int>(message.size()));
    report(r, "SendSharedData - FastSend");
    options_set = 0;
    notify(SETTINGS_SHARED_DATA_SENT, 0);
    return r;
}

int VOK_Comm_Handler::receive_shared_data(const uint8_t* message, int size) {
    if (size < 12 + packed_options_size || host_flag) return 0;
    Player_Options image;
    if (!unpack_player_options(message + 12, image)) return 0;
    if (program_state != 3) {
        // After the launch only the host's number is taken.
        host_number = image.host;
        return 1;
    }
    restored_game = image.restored;
    program_state = image.program_state;
    for (int n = 1; n <= max_players; ++n) {
        player_id[n] = image.ids[n];
        readiness[n] = image.readiness[n];
        std::memcpy(options[n], image.options[n], sizeof options[n]);
        player_state[n] = image.states[n];
        saved_pos[n] = image.saved_pos[n];
    }
    random_seed = image.seed;
    std::memcpy(game_key, image.key, sizeof game_key);
    key_value = image.key_value;
    highest_active = image.highest;
    lowest_active = image.lowest;
    host_number = image.host;
    launched = image.launched;
    options_set = 0;
    last_shared_data_time = 0;
    start_turn = 4;
    // The size check at the top keeps this from going below zero. Shared data is taken only if its
    // announced size is within the limit and has fully arrived; otherwise the settings still apply
    // and the earlier data stays.
    const uint32_t follows = static_cast<uint32_t>(size - 12 - packed_options_size);
    if (image.data_size <= static_cast<uint32_t>(max_shared_data) && follows >= image.data_size)
        set_shared_data(message + 12 + packed_options_size, static_cast<int>(image.data_size));
    notify(SETTINGS_UPDATE_PARAMS, 0);
    current_turn = static_cast<int32_t>(start_turn);
    // Empty seats carry id 0, so the search needs a non-zero own_id. It runs for each block taken
    // in setup, so the join-accepted note can repeat.
    for (int n = 1; n <= max_players; ++n)
        if (own_id != 0 && player_id[n] == own_id) {
            my_number = n;
            notify(SETTINGS_JOIN_ACCEPTED, n);
            if (lobby) lobby->satisfyLobbyLaunchCriteria(1);
            break;
        }
    if (launched) {
        // The launch: this machine's turns begin as the host's did, with the seats that hold
        // people (a machine without a seat of its own stays out).
        uint32_t ids[seats] = {};
        for (int n = 1; n <= max_players; ++n)
            ids[n] = player_state[n] == 2 ? player_id[n] : 0;
        if (my_number >= 1 && my_number <= max_players && ids[my_number] == own_id) {
            int states[seats] = {};
            // Computer seats go to begin_network_game without an id, so the states are copied
            // before it and the 4s put back after it.
            std::memcpy(states, player_state, sizeof states);
            begin_network_game(transport, ids, my_number, host_number, random_seed);
            for (int n = 1; n <= max_players; ++n)
                if (states[n] == 4) player_state[n] = 4;
        } else {
            recompute_active_range();
            program_state = 5;
        }
        notify(SETTINGS_UPDATE_PARAMS, 0);
        notify(SETTINGS_LAUNCH_GAME, 0);
    } else if (next_serial == 0 && my_number != 0) {
        // Seat 2 begins at 4001, right after the 4000 the host records as its last serial on
        // seating it. The test for zero keeps a later block from restarting the count.
        next_serial = static_cast<uint32_t>(my_number) * 2000 + 1;
    }
    notify(SETTINGS_UPDATE_PLAYERS, 0);
    return 1;
}

// values is null, which zeroes the options, or holds at least seven ints. The local table changes
// on host and client alike, but only a client sends the report. Returns 0 without a seat.
int VOK_Comm_Handler::set_my_readiness(int ready, const int* values) {
    const int me = get_my_player_number();
    if (me < 1 || me > max_players) return 0;
    readiness[me] = ready;
    uint8_t message[16] = {'R', static_cast<uint8_t>(ready)};
    for (int k = 0; k < 7; ++k)
        options[me][k] = static_cast<uint8_t>(values ? values[k] : 0);
    for (int k = 0; k < 5; ++k)
        message[2 + k] = options[me][k];
    // This value travels as 32 bits, though both ends keep only its low byte in options: 300 is
    // kept as 44.
    plat_store_le32(message + 8, static_cast<uint32_t>(values ? values[5] : 0));
    message[12] = options[me][6];
    if (multiplayer && !host_flag && transport && own_id != 0)
        report(transport->Send(own_id, 0, message, sizeof message), "Set Player Data");
    notify(SETTINGS_UPDATE_PARAMS, 0);
    return 1;
}

int VOK_Comm_Handler::receive_readiness(int n, const uint8_t* message, int size) {
    // Only the host keeps the settings, and only until the launch.
    if (size < 16 || !host_flag || launched || n < 1 || n > max_players) return 0;
    readiness[n] = message[1];
    for (int k = 0; k < 5; ++k)
        options[n][k] = message[2 + k];
    options[n][5] = message[8];
    options[n][6] = message[12];
    if (player_state[n] != 2 && player_state[n] != 5) {
        player_state[n] = 2;
        notify(SETTINGS_UPDATE_PARAMS, 0);
        if (program_state == 3) {
            options_set = 1;
            SendSharedData(0, 1);
        }
    }
    // Set again because a send just above clears the mark. That send is unforced, so inside the
    // interval it sends nothing and the change waits.
    options_set = 1;
    notify(SETTINGS_UPDATE_PLAYERS, 0);
    return 1;
}

// reset_state runs first, so a caller must save whatever should outlast it, as poll_join does with
// the names. Program state 3 is what lets receive_shared_data take a whole block. t is kept as a
// plain pointer and stays owned by the caller.
void VOK_Comm_Handler::enter_setup(VOK_Comm_Transport* t, uint32_t own, uint32_t host_id) {
    reset_state();
    transport = t;
    multiplayer = 1;
    own_id = own;
    setup_host_id = host_id;
    kicked_in_setup = 0;
    program_state = 3;
}
