#pragma once
// The communications handler, as far as it exists yet: a handler without a session. It carries the
// single-player game's commands (queued at once, taken back at the next world step in issue order)
// and its pause; no session means no lockstep turns, and the pointer's keep-alive starts working
// only on turn 7.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/comm/command_log.h"
#include "Engine/comm/command_queue.h"

#include "Platform/win_types.h"

class VOK_Message_Log;

class VOK_Comm_Handler {
  public:
    VOK_Comm_Handler();
    // The application's handler: notifications go to window; max_players is the session's limit;
    // app_id is the 16-byte application identifier that instances meeting each other share.
    VOK_Comm_Handler(HWND window, uint8_t max_players, VOK_Message_Log* log, const uint8_t app_id[16]);
    ~VOK_Comm_Handler();
    VOK_Comm_Handler(const VOK_Comm_Handler&) = delete;
    VOK_Comm_Handler& operator=(const VOK_Comm_Handler&) = delete;

    // The handler most recently made (null once it is deleted): the mouse pointer's poll drives it.
    static VOK_Comm_Handler* current();

    // ---- session
    // Closes the session; run before the handler is deleted.
    void close() {}
    // The start-up test of the network layer: 1 when it can be used.
    static int check_dplay_version() { return 1; }
    // Receives waiting messages and runs resends and pings (multiplayer idle step).
    void poll() {}
    int get_link_level() const { return link_level; }
    // After a game: every queued command is dropped and the turn counter goes to 0.
    void reset_game_state();
    // Steps the link level down to level (at least 1).
    void unlink_to_level(int level);
    // Posts WM_USER with the notification code to the notification window.
    void notify_window(int code);
    // The local player's number (1 in single player).
    int get_my_player_number() const { return 1; }
    // The host's player number and whether this machine hosts (single player: 1 and 1).
    int get_host_number() const { return 1; }
    int is_host() const { return 1; }
    int get_max_players() const { return max_players; }
    // Connection state of player n (single player: 2, a human, for player 1; 0 "none" for every
    // number outside 1..M and for the other seats, which no machine holds).
    int get_player_state(int n) const { return n == 1 ? 2 : 0; }
    // Sent messages still awaiting acknowledgement (none without a session).
    int count_pending_deliveries() const { return 0; }

    // ---- pause
    // Non-zero while the game is paused (program state 4).
    int is_paused() const { return program_state == 4 ? 1 : 0; }
    // Without a session the pause is local: it flips at once and tells the window (6050 paused,
    // 6051 resumed, with the local player number). Returns 1.
    int toggle_pause();

    // ---- commands
    // Submits a command of the local player: single player queues it for the current turn plus the
    // turn buffer, counted for the statistics row. Returns 1 (0 for no bytes).
    int NewCmnd(const void* command, int length, int row);
    // The next command due now (null when none): single player takes the earliest pending one of
    // any turn. *player is the seat that sent it (the local player in single player).
    const uint8_t* next_command(int* length, int* player = nullptr);
    VOK_Command_Queue* get_command_queue() { return queue.get(); }
    VOK_Command_Log* get_command_log() { return command_log.get(); }
    static constexpr uint32_t turn_buffer = 2;

    // ---- shared game data: a block of at most max_shared_data bytes
    static constexpr int max_shared_data = 2000;
    // 1 when kept; 0 (and nothing kept) for a longer block or a negative length.
    int set_shared_data(const void* data, int length);
    // The block last set or received and its length (null and 0 when there is none).
    const uint8_t* get_shared_data(int* length) const;
    // The stored delivery settings of the application (always 0 there).
    void enable_speed_adjust(int flag) { speed_adjust = flag; }

    // The light receive step that the mouse pointer's poll runs at most every 50 ms to keep the
    // session alive during long loops. Does nothing before turn 7, and without a session there
    // is never a turn 7.
    void pointer_poll();

    int32_t get_current_turn() const { return current_turn; }
    // The world's turn step: 0 no step now, -1 advance by real time (single player), else the
    // milliseconds of a lockstep step. Without a session every step is a real-time one, and none is
    // taken while paused.
    int32_t do_turn(uint32_t world_time);
    // Times pointer_poll was called (statistics; the tests read it).
    int32_t pointer_polls = 0;

  private:
    HWND window = nullptr;
    uint8_t max_players = 8;
    int link_level = 1;
    int program_state = 5;
    int speed_adjust = 0;
    std::vector<uint8_t> shared_data;
    int32_t current_turn = 4;
    std::unique_ptr<VOK_Command_Queue> queue = std::make_unique<VOK_Command_Queue>(2000);
    std::unique_ptr<VOK_Command_Log> command_log = std::make_unique<VOK_Command_Log>();
    uint32_t last_world_time = 0;
};
