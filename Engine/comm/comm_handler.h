#pragma once
// The communications handler. In single player it carries the game's commands (queued at once,
// taken back at the next world step in issue order) and its pause. In a network game it runs the
// lockstep turns over a transport: commands go to every player stamped for the current turn plus
// the turn buffer, every machine reports each turn it reaches with a 'D', and a turn is left only
// when every active human player has reached it. Sessions, the shared settings, acknowledgements
// and resends, pings, votes and the speed control are not built yet: a network game starts as a
// launch leaves it (begin_network_game), over a transport that loses nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/comm/command_log.h"
#include "Engine/comm/command_queue.h"

#include "Platform/win_types.h"

class VOK_Comm_Services;
class VOK_Comm_Transport;
class VOK_Message_Log;
class VOK_Registry;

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
    int get_my_player_number() const { return multiplayer ? my_number : 1; }
    // The host's player number and whether this machine hosts (single player: 1 and 1).
    int get_host_number() const { return multiplayer ? host_number : 1; }
    int is_host() const { return multiplayer ? host_flag : 1; }
    int is_multiplayer() const { return multiplayer; }
    int get_max_players() const { return max_players; }
    // Connection state of player n: 0 "none" for every number outside 1..M. Single player: 2, a
    // human, for player 1 and 0 for the other seats, which no machine holds.
    int get_player_state(int n) const;
    void set_player_state(int n, int state);
    // 1 for a human player still in the game (state 2 or 5).
    int is_player_human(int n) const;
    // Sent messages still awaiting acknowledgement (none: acknowledgements are not kept yet).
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
    // milliseconds of a lockstep step. Single player takes a real-time step unless paused.
    int32_t do_turn(uint32_t world_time);
    // Times pointer_poll was called (statistics; the tests read it).
    int32_t pointer_polls = 0;

    // ---- network game
    // Starts a network game over the transport as the host's launch leaves it: ids[n] is seat n's
    // transport id (0 an empty seat) for n in 1..M, every seat with an id holds a human player,
    // the host's turn is the turn buffer + 1 and a client's 4.
    void begin_network_game(VOK_Comm_Transport* transport, const uint32_t* ids, int my_number,
                            int host_number);
    // A sequenced message to every other player: the 12-byte header (code, sequence, execution
    // turn, serial) and the payload. A command ('>') is queued locally too. 0 or an error.
    int32_t send_sequenced(uint8_t code, const void* payload, int length);
    // Reads every waiting message and executes the sequenced ones in each sender's serial order.
    void receive_all();
    // One received message; 1 taken, 0 dropped.
    int handle_message(const uint8_t* message, int size, uint32_t sender_id, int replay);
    // Executes a sequenced message of player n due in its serial order; 1 taken, 0 dropped.
    int EvaluatePlayerMessage(int n, uint32_t turn, uint8_t code, uint8_t sequence, const uint8_t* payload,
                              int length);
    // 1 when every active human player has reached the current turn (a running, unpaused game).
    int all_turns_received() const;
    // The local player leaves after the current turn window: 'Q' and three turn-done reports.
    void announce_quit();
    // Removes the players whose announced quit turn is the turn; tells the window when no
    // opponent is left.
    void CheckPlayerStopTurn(uint32_t turn);
    void reset_player(int n, uint32_t id);
    uint32_t get_quit_turn(int n) const { return n >= 1 && n <= max_players ? quit_turn[n] : 0; }
    uint32_t get_turn_reached(int n) const { return n >= 1 && n <= max_players ? turn_reached[n] : 0; }
    // 5 while the player plays, 2 once it has left.
    int get_game_status(int n) const { return n >= 1 && n <= max_players ? game_status[n] : 0; }
    // The name of a multiplayer save: "%s - %s %s%s" with the title (language string 9953 when
    // none), an empty text, the local date and time, and ".ms1" when extension is set.
    static std::string make_save_name(const char* title, int extension, const char* default_title);
    // Seen by every notification posted to the window (code, parameter).
    std::function<void(int code, int param)> notified;
    // The millisecond clock of the turn loop's timers (the program's clock when unset).
    std::function<uint32_t()> clock;
    void set_services(VOK_Comm_Services* s) { services = s; }
    // Replaces the command log (a recording or replaying one).
    void set_command_log(std::unique_ptr<VOK_Command_Log> log) { command_log = std::move(log); }
    // Steps the world takes per turn until the speed control decides them.
    static constexpr int32_t step_length = 90;
    static constexpr uint32_t auto_save_interval = 300000;
    static constexpr int sequenced_header = 12;
    static constexpr int max_message = 4000;
    int32_t SaveGameChecksum = 42;
    uint32_t next_auto_save_time = 0;
    std::string saved_game_name; // the current game's multiplayer save, when it has one
    int replay_stop_mode = 0;
    uint32_t replay_stop_time = 0;

    // ---- the file an interrupted transfer left
    // The registry whose "ReceivingFile" value names it, and the folders transfers write into.
    void set_registry(VOK_Registry* r) { registry = r; }
    void set_transfer_folders(std::vector<std::string> folders) { transfer_folders = std::move(folders); }
    // Deletes the file named by "ReceivingFile" and writes "*" into the value. Only a bare file
    // name inside one of the transfer folders is deleted; any other value is cleared untouched.
    // Returns 1 when a file was deleted.
    int discard_partial_file();

  private:
    uint32_t now() const;
    void notify(int code, int param);
    void report_turn_done(uint32_t turn, uint8_t latency, uint8_t frame);
    void evaluate_turn_done(int n, const uint8_t* payload, int length);
    void auto_save(uint32_t t_now);
    int player_of_id(uint32_t id) const;
    HWND window = nullptr;
    uint8_t max_players = 8;
    int link_level = 1;
    int program_state = 5;
    int speed_adjust = 0;
    std::vector<uint8_t> shared_data;
    int32_t current_turn = 4;
    std::unique_ptr<VOK_Command_Queue> queue = std::make_unique<VOK_Command_Queue>(2000);
    std::unique_ptr<VOK_Command_Log> command_log = std::make_unique<VOK_Command_Log>();
    std::vector<uint8_t> replayed; // the command last read from a replayed log
    uint32_t last_world_time = 0;
    VOK_Comm_Services* services = nullptr;
    VOK_Registry* registry = nullptr;
    std::vector<std::string> transfer_folders;

    // network game state; per-player tables hold seats 1..M (M at most 9)
    static constexpr int seats = 10;
    VOK_Comm_Transport* transport = nullptr;
    int multiplayer = 0;
    int host_flag = 0;
    int my_number = 1;
    int host_number = 1;
    int shutting_down = 0;
    uint32_t player_id[seats] = {};
    int player_state[seats] = {};
    uint32_t turn_reached[seats] = {};
    uint32_t quit_turn[seats] = {};
    int game_status[seats] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    uint32_t contact_time[seats] = {};
    uint32_t last_serial[seats] = {};
    uint32_t next_serial = 0;
    uint32_t sequence_turn = 0;
    uint8_t sequence_last = 0;
    // Messages that arrived ahead of a gap in their sender's serials, by (seat, serial).
    std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> out_of_order;
    uint32_t turn_waits[20] = {};
    int turn_wait_index = 0;
    uint32_t turn_wait_start = 0;
    uint32_t last_all_done = 0;
    uint32_t save_turn = 0;
    int save_number_counted = 0;
};
