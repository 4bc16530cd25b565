#pragma once
// The communications handler. In single player it carries the game's commands (queued at once,
// taken back at the next world step in issue order) and its pause. In a network game it runs the
// lockstep turns over a transport: commands go to every player stamped for the current turn plus
// the turn buffer, every machine reports each turn it reaches with a 'D', and a turn is left only
// when every active human player has reached it; a stalled game pings the silent players, kicks
// those silent since setup and opens the vote dialog. The ladder of link levels says how far a
// connection is built and takes it down step by step. Sequenced messages are delivered for sure:
// every receiver acknowledges each serial, the sender keeps a copy until all have and resends the
// oldest one when acknowledgements are late, and a receiver asks for a serial missing ahead of a
// gap. Sessions of this game are searched, hosted and joined over UDP (the session block below); a
// network game starts as a launch leaves it (begin_network_game).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/comm/comm_error_reporter.h"
#include "Engine/comm/command_log_file.h"
#include "Engine/comm/command_queue.h"
#include "Engine/comm/file_transfer.h"
#include "Engine/comm/mp_save_list.h"
#include "Engine/comm/speed_control.h"
#include "Engine/comm/sync_check.h"

#include "Platform/win_types.h"

class VOK_Comm_Lobby;
class VOK_Comm_Services;
class VOK_Udp_Transport;
class plat_udp_session;
class VOK_Comm_Transport;
class VOK_Message_Log;
class VOK_Registry;
class VOK_Vote_Dialog;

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

    // ---- construction and teardown
    // Releases the session, the transport and the sub-objects; run before the handler is deleted.
    // Afterwards the handler queues no command.
    void close();
    // Every game and session value back to what construction gave, the sub-objects kept.
    void reset_state();
    // After a game: every queued command is dropped, the turn counter goes to 0 (which lets the
    // link level fall below a running game) and a file an interrupted transfer left is removed.
    void reset_game_state();
    // The start-up test of the network layer: 1 when the session layer's version is accepted.
    static int check_dplay_version();
    // 1 when a network layer of the version (four numbers, major first) can be used.
    static int version_accepted(int major, int minor, int third, int fourth);
    // Receives waiting messages and runs resends and pings (multiplayer idle step).
    void poll();
    // The same poll while a game is being left: received messages are acknowledged, not executed,
    // and resends come sooner.
    void poll_shutting_down();

    // ---- link levels: 1 nothing, 2 single player, 3 network chosen, 4 transport, 5 service,
    // 6 session, 7 hosted, 9 own player, 12 options exchanged, 13 loading, 14 running, 15 paused
    enum Link_Level : int {
        link_nothing = 1,
        link_single_player = 2,
        link_network_chosen = 3,
        link_release_comm = 4,
        link_service_available = 5,
        link_session_available = 6,
        link_session_hosted = 7,
        link_player_created = 9,
        link_options_exchanged = 12,
        link_game_loading = 13,
        link_game_running = 14,
        link_game_paused = 15,
    };
    // The level the state stands at now (what the rest of the program asks); refresh_link_level
    // also stores it as the level the unlink steps start from.
    int get_current_link_level() const;
    int get_link_level() const { return get_current_link_level(); }
    int refresh_link_level() { return link_level = get_current_link_level(); }
    int get_stored_link_level() const { return link_level; }
    // Takes the stored level down one step and returns the level the state then stands at. The
    // steps of a running or paused game change nothing (leave through reset_game_state first).
    int unlink_one_level();
    // Takes the connection down step by step until the level is at most level (at least 1); stops
    // when a step leaves the level where the unlink started, with the failure text in status_text.
    void unlink_to_level(int level);
    // Posts WM_USER with the notification code to the notification window.
    void notify_window(int code);
    void set_notify_window(HWND w) { window = w; }
    VOK_Comm_Error_Reporter* get_error_reporter() { return reporter.get(); }

    // ---- players: every per-player accessor answers "none" (0, null, -1) outside 1..M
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
    // 1 for a human player still in the game (state 2 or 5); is_computer_slot: state 4.
    int is_player_human(int n) const;
    int is_computer_slot(int n) const { return get_player_state(n) == 4 ? 1 : 0; }
    // The short name of player n: the own name for the local player, else the name table's entry.
    const char* get_player_name(int n) const;
    const char* get_player_long_name(int n) const;
    void set_player_names(int n, const char* name, const char* long_name);
    void set_own_names(const char* name, const char* long_name);
    // Readiness and the seven option values of player n, as the shared settings carry them.
    int get_player_readiness(int n) const;
    void set_player_readiness(int n, int readiness);
    const uint8_t* get_player_options(int n) const;
    // The speed control's latency of an active human player, else 0.
    uint32_t get_player_latency(int n) const;
    // The game's random seed: in a network game the shared one; otherwise a fresh one every call,
    // drawn from the random generator after seeding it with the clock.
    uint32_t get_random_seed();
    void set_random_seed(uint32_t seed) { random_seed = seed; }
    // 1 once the game has left its first turns (turn 7 on); the second also outside a network game.
    int past_pregame() const { return current_turn > 6 ? 1 : 0; }
    int past_pregame_or_single() const { return !multiplayer || current_turn > 6 ? 1 : 0; }
    // 1 when every active human player in the active range has a readiness.
    int all_players_ready() const;
    // The first active human player the transport no longer knows, else -1.
    int find_lost_player() const;
    // "[n] name - status" with the status text of language string 1200 (with us), 1201 (computer),
    // 1202 (none), 1203 (loading) or 1204 (behind), in the handler's text area.
    const char* player_status_line(int n);
    const char* get_status_text() const { return status_text; }
    // 1 when a lobby started the game.
    int is_lobby_launched() const;
    // The lobby connection (the platform's stand-in until one is set: never launched).
    void set_lobby(std::unique_ptr<VOK_Comm_Lobby> lobby);
    VOK_Comm_Lobby* get_lobby() const { return lobby.get(); }
    // Starts the game as the lobby's settings say: 1 launched (hosting or joining the session, the
    // presets requested), 0 not launched by a lobby, -1 the session could not be made.
    int connect_from_lobby();
    // Sends the data to the lobby service as the game options: 1 sent, 0 not launched or failed.
    int SendGameOptions(const uint8_t* data, int n);
    // The network chosen, as four 32-bit words; all zero is none.
    void set_service_provider(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // Sent messages still awaiting an acknowledgement from some active human player.
    int count_pending_deliveries() const;
    // Messages received ahead of a gap in their sender's serials, waiting for it to fill.
    int count_held_messages() const { return static_cast<int>(out_of_order.size()); }
    // Statistics of the guaranteed delivery (the tests read them).
    struct Delivery_Counts {
        uint32_t resends = 0;      // copies sent again, after a late acknowledgement or on request
        uint32_t requests = 0;     // 'X' requests for a missing serial
        uint32_t acks = 0;         // acknowledgements sent
        uint32_t out_of_order = 0; // messages that arrived ahead of a gap
        uint32_t given_up = 0;     // recipients a message was given up for
    };
    const Delivery_Counts& get_delivery_counts() const { return delivery; }
    // Milliseconds an unacknowledged message waits before a resend once the game runs (the larger
    // of 500 + extra_1 and extra_2 + twice the highest latency).
    void set_resend_extra(uint32_t extra_1, uint32_t extra_2) {
        resend_extra_1 = extra_1;
        resend_extra_2 = extra_2;
    }

    // ---- pause
    // Non-zero while the game is paused (program state 4).
    int is_paused() const { return program_state == 4 ? 1 : 0; }
    // 3 setup, 4 paused, 5 running.
    int get_program_state() const { return program_state; }
    // Pauses or resumes and tells the window (6050 paused, 6051 resumed, with the player who asked).
    // Single player flips at once; a host flips and tells every machine ('P', 'U'); a client only
    // asks the host ('W', '+') and flips when the host's answer arrives. Returns 1.
    int toggle_pause();

    // ---- chat
    // Sends a chat line from seat sender (0..M) to the players whose flag is 'Y' (flags[n] for
    // player n, ten entries); the text is cut to 255 characters. A text that is a decimal number is
    // also a taunt for the computer players among the recipients. Outside a network game the line
    // is only shown, to a viewing player among the recipients. The send's result (0 sent).
    int32_t TXChat(int sender, const char* flags, const char* text);
    int32_t send_chat_to_all(const char* text);
    // The chat line as a taunt number: a decimal number held at the largest int, else 0.
    static int taunt_number(const char* text);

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

    // ---- the shared settings the host keeps and sends ('Z'); a client's readiness ('R')
    static constexpr int packed_options_size = 116;
    // The settings as a 'Z' carries them, unpacked: player tables by number 1..8.
    struct Player_Options {
        uint8_t restored = 0;
        int program_state = 0;
        uint32_t ids[10] = {};
        int readiness[10] = {};
        uint8_t options[10][8] = {};
        int states[10] = {};
        int saved_pos[10] = {14, 14, 14, 14, 14, 14, 14, 14, 14, 14};
        uint32_t seed = 0;
        uint8_t key[16] = {};
        uint32_t key_value = 0;
        int highest = 0, lowest = 0, host = 0, launched = 0;
        uint32_t data_size = 0;
    };
    // Packs this machine's settings into the 116 bytes (narrow fields keep their low bits).
    void pack_player_options(uint8_t* out) const;
    // Unpacks 116 bytes: 0 when they name seats, a host or states no table of M seats holds, or a
    // program state other than setup, paused or running.
    int unpack_player_options(const uint8_t* in, Player_Options& image) const;
    // The host sends its settings to every machine: at once when forced, else when the value (or a
    // change still pending) asks for it and 4000 ms have passed since the last. The send's result,
    // 0 when nothing was sent.
    int32_t SendSharedData(int force, int value);
    // A client takes the host's settings (in setup all of them, later the host's number only): 1
    // taken, 0 refused (not from the host, short, or settings that do not fit).
    int receive_shared_data(const uint8_t* message, int size);
    // The local player's readiness and seven option values: kept, and sent to the host by a client.
    int set_my_readiness(int ready, const int* values);
    // A client's readiness on the host before the launch: 1 taken.
    int receive_readiness(int n, const uint8_t* message, int size);
    // Puts the handler into a session's setup as a client that knows its own and the host's id (the
    // session's join leaves it so): program state 3, no seat yet.
    void enter_setup(VOK_Comm_Transport* transport, uint32_t own, uint32_t host_id);
    // ---- a session's setup (comm_handler_setup.cpp)
    // Puts the handler into a session's setup as its host over the transport (own: this machine's
    // id): seat 1, program state 3, a seed drawn from the clock; machines that join take the first
    // free seat, and one that leaves before the launch frees its seat.
    void begin_setup_host(VOK_Comm_Transport* transport, uint32_t own);
    // 1 while the handler is in a network session's setup, as host or client, with its transport.
    int has_open_session() const {
        return multiplayer && transport && program_state == 3 && !launched ? 1 : 0;
    }
    // The name the session knows player n by: the own name for the local player, else the one the
    // transport gives ("" when none).
    std::string session_player_name(int n) const;
    // The host launches: the settings go out once more with the launch mark, and the game's turns
    // begin on this machine (a client begins when the launch mark arrives). 1 launched.
    int enter_game_state();
    // The host sends its settings with the launch mark again (to a client whose copy was lost).
    void repeat_launch();

    // ---- shared game data: a block of at most max_shared_data bytes
    static constexpr int max_shared_data = 2000;
    // 1 when kept; 0 (and nothing kept) for a longer block or a negative length.
    int set_shared_data(const void* data, int length);
    // The block last set or received and its length (null and 0 when there is none).
    const uint8_t* get_shared_data(int* length) const;
    // The application's speed adjustment setting, passed on to the speed control.
    void enable_speed_adjust(int flag) {
        speed_adjust = flag;
        if (speed_control) speed_control->set_adjust_enabled(flag);
    }

    // The light receive step that the mouse pointer's poll runs at most every 50 ms to keep the
    // session alive during long loops: from turn 7 on it receives what waits, pings the players
    // silent for 8000 ms and notes the local player's contact time; before turn 7 it does nothing.
    void pointer_poll();

    // ---- the setup traffic: 16-byte '5' messages, sent directly and never resent. Byte 1 is the
    // sub-code, a 32-bit value at 8 ('4' civilization, '5' colour, '6' team, '7' countdown) or at
    // 12 ('0' the sender's receive progress, -1 none); '2' asks the host for the offered scenario,
    // '8' says the host leaves, '9' asks the host for the random map script.
    static constexpr int pregame_size = 16;
    // One '5' from the transport id sender: 0 when byte 0 is not '5', else 1 (also when dropped: a
    // stranger, a short message, or a sub-code the sender may not send).
    int handle_pregame_message(const uint8_t* message, int size, uint32_t sender);
    // Writes '5' into byte 0 and sends the 16 bytes to the player (-1: every player). Returns 0.
    int send_pregame_message(uint8_t* message, int player);
    // The setup step (the turn step and the setup screen's idle step): receives, pings, runs the
    // file transfers and the script request, and in setup broadcasts the progress every 2000 ms
    // and drops players silent too long (120000 ms, 420000 ms while a file is open). Returns 1.
    int pregame_checks();
    // 1 when messages wait or there is no local player; 0 when none wait or the count failed.
    int has_waiting_messages();
    // The transfer progress player n last reported (-1: none); the local player's is its own.
    int get_file_progress(int n) const { return n >= 1 && n <= max_players ? file_progress[n] : -1; }
    // When the last setup message of player n arrived (or it joined).
    uint32_t get_join_time(int n) const { return n >= 1 && n <= max_players ? join_time[n] : 0; }
    uint32_t get_contact_time(int n) const { return n >= 1 && n <= max_players ? contact_time[n] : 0; }
    // The local player lacks the setup's scenario: asks the host for it every 2000 ms. Clearing it
    // ends a running receive; a set flag without a name changes nothing.
    void set_scenario_wanted(int flag, const char* name);
    int is_scenario_wanted() const { return scenario_wanted; }
    // The host gives the named scenario (a bare file name of the transfer's scenario folder, with
    // the CRC-32 of its bytes) to every player that asks with '2'.
    void offer_scenario(const char* name, int32_t checksum = 0);
    const std::string& get_offered_scenario() const { return offered_scenario; }
    int needs_file(int n) const { return n >= 1 && n <= max_players ? player_needs_file[n] : 0; }
    // On the host: whether player n lacks the game's file as far as it said: in a restored game its
    // join report asked for the save, in a new game it asked for the offered scenario and its
    // transfer has not ended since.
    int lacks_file(int n) const;
    // The "needs the file" report a machine joins with as its second name: the saved position
    // (one digit) and 'Y' (it needs the session's save) or 'N'. 1 when the text is exactly such a
    // report (the position and the need stored), 0 for anything else (nothing stored).
    static int parse_file_report(const char* text, int* position, int* needs);
    // The saved seat a joiner of a restored game asks for in its report: the digit d in 1..seats_max;
    // 0 when the text is report-shaped (a character, then 'Y' or 'N') but its first character names no
    // seat of the table (not a digit, '0', or above seats_max); -1 when the text is no report at all.
    static int restored_join_seat(const char* text, int seats_max);
    // Clears every player's need of a file; on the host also ends the running transfers.
    void cancel_file_offers();
    // Asks player 1 for the random map script every 4000 ms until cancelled.
    void request_random_map_script();
    void cancel_random_map_script_request() { script_request = 0; }
    int is_script_requested() const { return script_request; }
    // Whether the local player has the saved game the setup continues.
    int has_saved_game() const { return have_saved_game; }
    // With the saved header read (get_header_info valid) the flag also becomes this machine's join
    // report, "%iY" or "%iN" with the saver's slot, which the host reads when the machine joins.
    void set_have_saved_game(int flag);
    // Whether this machine takes announced files.
    void set_transfers_accepted(int flag);
    // The player's game status (5 playing, 2 left, 3 dropped, 4 saved and left, 1 or 0 won or lost);
    // the setter changes it only while it is 5.
    int get_player_end_status(int n) const { return get_game_status(n); }
    void set_player_end_status(int n, int value);
    // The seat player n held in the saved game (0..9; 14 none: any other value stores 14).
    void set_saved_pos(int n, int position);
    int get_saved_pos(int n) const { return n >= 1 && n <= max_players ? saved_pos[n] : 14; }
    // 0 while a replay runs, else whether this is a network game.
    int is_live_multiplayer() const { return replay_stop_mode ? 0 : multiplayer; }
    // The vote dialog's message: '8' and the vote round written in, sent sequenced to every player.
    int32_t send_vote(uint8_t* message);
    // The player number in the active range whose transport id is id; 0 for id 0 or none.
    int find_player_by_id(uint32_t id) const;
    // The setup screen's program state (3 setup, 4 paused, 5 running); other values are ignored.
    void set_program_state(int state) {
        if (state >= 3 && state <= 5) program_state = state;
    }

    int32_t get_current_turn() const { return current_turn; }
    // Puts the turn counter at a turn (a test that needs a late turn without playing to it).
    void set_current_turn(int32_t turn) { current_turn = turn; }
    // The world's turn step: 0 no step now, -1 advance by real time (single player), else the
    // milliseconds of a lockstep step. Single player takes a real-time step unless paused.
    int32_t do_turn(uint32_t world_time);
    // Times pointer_poll was called (statistics; the tests read it).
    int32_t pointer_polls = 0;

    // ---- network game
    // Starts a network game over the transport as the host's launch leaves it: ids[n] is seat n's
    // transport id (0 an empty seat) for n in 1..M, every seat with an id holds a human player,
    // the host's turn is the turn buffer + 1 and a client's 4; seed is the game's shared seed.
    void begin_network_game(VOK_Comm_Transport* transport, const uint32_t* ids, int my_number,
                            int host_number, uint32_t seed = 0);
    // A sequenced message to every other player: the 12-byte header (code, sequence, execution
    // turn, serial) and the payload. A command ('>') is queued locally too. 0 or an error.
    int32_t send_sequenced(uint8_t code, const void* payload, int length);
    // Reads every waiting message and executes the sequenced ones in each sender's serial order.
    void receive_all();
    // A message of the transport itself: a player gone (the host tells every machine with 'K'), the
    // session lost, or a new host (the id it names: this machine takes over, or another one did).
    void handle_system_message(const uint8_t* message, int size);
    // The seat that takes over when the host is lost: the active human with the lowest id after it.
    int host_candidate() const;
    int IAmHostOrHostCanidate() const;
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
    // Drops every active human player the transport no longer knows, telling the others with 'K'.
    void KillAnyMissingPlayers();
    // While a network game loads (turn 6 or less): one turn step; returns 1 once it may start.
    int pregame_pump();
    // Removes a player from the game and tells everybody: 0 for a number outside 1..M, without a
    // transport, or for a player that is not an active human.
    int Kick(int n);
    // Frees the seat of a player that left, was kicked or was lost.
    void DropDeadPlayer(int n, uint32_t id);
    // Tells every machine with 'K' that player n (transport id) is out, and frees its seat unless it
    // announced its quit: at once while the game starts; in a running game at the kick's turn on every
    // machine, once the machines agree on n's last messages.
    void send_kick(int n, uint32_t id);
    // 1 from the launch's turn 6 on: the world runs and every machine must change seats on one turn.
    int seats_change_on_turns() const { return program_state >= 4 && current_turn >= 6 ? 1 : 0; }
    // Sends a ping to each active human player other than the local one whose last ping is more
    // than 8000 ms old (every one when force is set).
    void ping_due_players(int force);
    // ---- a player lost without announcing its quit ('L' and 'F')
    // When a machine stops hearing from player k, every machine still in the game stops executing
    // k's messages and reports with 'L' the last serial of k it executed. Each machine relays to the
    // others, again with 'L', the messages of k it executed beyond another's report, so that every
    // machine executes k's messages up to the last that any machine acted on, and none after. The
    // host (or, when k hosted, the machine next in line) waits for every report and for those
    // messages, then names with 'F' the last serial and the turn k's seat empties (and who hosts from
    // then on); until that turn the game goes on without waiting for k.
    // 'L' (16 bytes, then a copy for a relay): seat k, k's id, a serial, the kind (0 a report of the
    // last executed, 1 a relay of the message with that serial, whose whole copy follows at 16).
    // 'F' (20 bytes): seat k, k's id, the last serial of k that counts, the turn k's seat empties
    // (0: k leaves at its announced quit turn), the new host's seat (0: the host stays).
    static constexpr int loss_report_size = 16;
    static constexpr int loss_verdict_size = 20;
    // The executed messages of each sender kept for relays (the newest ones).
    static constexpr size_t relay_history = 600;
    // Player k is no longer heard: it is held out of the turn gate's future and the others are told.
    // A kick names the turn it empties the seat at (0: none): the seat empties then, or later when a
    // machine already holds k's reports past it, on every machine alike.
    void begin_loss(int k, uint32_t kick_turn = 0);
    // 0 none, 1 the machines are agreeing on k's last message, 2 agreed: k's seat empties at the
    // drop turn.
    int get_loss_state(int k) const { return k >= 1 && k <= max_players ? loss[k].state : 0; }
    uint32_t get_drop_turn(int k) const { return k >= 1 && k <= max_players ? loss[k].drop_turn : 0; }
    // The last serial of player k this machine executed (kept after k's seat empties).
    uint32_t get_executed_serial(int k) const { return k >= 1 && k <= max_players ? executed_serial[k] : 0; }
    // The machine that names the verdict on lost player k: the host, or when the host is lost the
    // player with the lowest id of those still heard.
    int loss_coordinator(int k) const;

    // ---- the host's trace of clients' texts ('{'), and the debug pings ('3' answered by '4')
    // A client sends the text (cut to 255 characters) to the host; on the host, or outside a network
    // game, nothing is sent. 0 or the send's result.
    int32_t send_quick_message(const char* text);
    // The texts the host received with '{' (the newest last, at most 64 kept).
    const std::vector<std::string>& get_quick_messages() const { return quick_messages; }
    // Sends a debug ping carrying the clock to player n. 0 or the send's result.
    int32_t send_debug_ping(int n);

    // The vote dialog the stall checks opened (null when none is open).
    VOK_Vote_Dialog* get_vote_dialog() const { return vote_dialog; }
    void clear_vote_dialog() { vote_dialog = nullptr; }
    // The vote dialog starts a new vote: pending statuses cleared.
    void next_vote_round();
    int get_vote_round() const { return vote_round; }
    int is_dropped(int n) const { return n >= 1 && n <= max_players ? dropped[n] : 0; }
    uint32_t get_last_ping(int n) const { return n >= 1 && n <= max_players ? last_ping[n] : 0; }
    // The turn waits (ms) of the last 20 turns, the newest at (index + 19) % 20.
    const uint32_t* get_turn_waits() const { return turn_waits; }
    // The random value a world step ended with, for the checksum exchange.
    void set_random_value(uint32_t v) {
        if (sync_check) sync_check->set_random_value(v);
    }
    int is_player_out_of_sync(int n, uint32_t turn) const {
        return sync_check ? sync_check->is_player_out_of_sync(n, turn) : 0;
    }
    VOK_Speed_Control* get_speed_control() { return speed_control.get(); }
    VOK_Sync_Check* get_sync_check() { return sync_check.get(); }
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
    VOK_Comm_Services* get_services() const { return services; }
    // Replaces the command log (a recording or replaying one).
    void set_command_log(std::unique_ptr<VOK_Command_Log> log) { command_log = std::move(log); }
    // The host announces a new speed for the turn (0: the current turn plus the turn buffer) to
    // every machine; a client or a game alone sends nothing. 0 or an error.
    int32_t send_speed(int count, int32_t length, uint32_t turn);
    // Sends a check set of the checksum exchange to every machine.
    int32_t SendChecksum(const VOK_Sync_Entry& set);
    // Told when a new speed takes effect: the first turn of it, the step count and length.
    std::function<void(uint32_t turn, int count, int32_t length)> speed_applied;
    // The turn loop's clock (what the speed control paces by).
    uint32_t clock_now() const { return now(); }
    void notify_window_param(int code, int param) { notify(code, param); }
    // The length of a turn's first step before the speed control decides them.
    static constexpr int32_t step_length = 90;
    static constexpr uint32_t auto_save_interval = 300000;
    static constexpr int sequenced_header = 12;
    static constexpr int max_message = 4000;
    int32_t SaveGameChecksum = 42;

    // ---- multiplayer saved games
    // The catalogue of the multiplayer save folder (the application's; null: headers are not kept).
    void set_save_list(VOK_MP_Save_List* list) { save_list = list; }
    VOK_MP_Save_List* get_save_list() const { return save_list; }
    // The header of the game being played, or of the save being restored.
    VOK_MP_Save_Header& get_header_info() { return header_info; }
    // The session's game key and number, the host's (a restored session's: its save's key and checksum).
    const uint8_t* get_game_key() const { return game_key; }
    uint32_t get_key_value() const { return key_value; }
    void SetSaveChecksums(int32_t number) { SaveGameChecksum = number; }
    // Every machine saves the game under the name on one turn: the 268-byte type-27 record (flag,
    // the local player, the bare name, the next save number) goes out as the local player's command.
    // 1, also when nothing is sent because the viewing player's game is over; 0 for a name that is
    // not a bare file name.
    int command_save_game(const char* name, int flag);
    // The local player's name, slot and world player, the save's number, the seed, the game key and
    // the slots' records, from what the handler knows of the game.
    void fill_save_header(VOK_MP_Save_Header& header);
    // Records the save in its file's header (named, with the save's number) or, without a name (the
    // save failed), as this game's placeholder; a named save removes the game's placeholders. The
    // count removed, or 0.
    int SaveMultiplayerGameHeader(const char* name, int fill);
    // A type-27 command with the vote flag from player (1..8; others are ignored): the vote dialog to
    // save and leave opens (or, already open, notes the player's vote); the asker's machine tells
    // everybody in the chat.
    void start_save_vote(const char* name, int number, int player);
    // After the vote to save and leave: every player still in the game is marked as having saved and
    // left, the world is saved under the name and numbered, and the window is told (6089).
    void save_and_exit(const char* name, int number);
    // After an out-of-sync report: a save whose number also depends on this machine's world, so
    // that machines whose worlds differ give their copies different numbers. Returns the save's name.
    std::string save_out_of_sync();
    // The host marks the session as one that continues a saved game; anyone asks.
    void set_restored_game(int flag) { restored_game = flag ? 1 : 0; }
    int is_restored_game() const { return restored_game; }
    // A saved game received from the host (its path, the number it was announced with): numbered,
    // and this game's header written into it in the folder it arrived in.
    void record_received_save(const std::string& path, int32_t number);
    // The launch's placeholder: the save number starts at 42 and this game's header goes into a
    // "tempsave%d.ms1" file (one per game key), which the game's first real save removes.
    void note_game_started();
    // Seating a restored game: player 1's saved position changes places with slot 1.
    int map_saved_player_slot(const VOK_MP_Save_Header& header, int slot) const;
    // The world player of the saved slot player n takes (a computer slot numbered n, or the slot
    // its saved position names), or -1.
    int find_saved_slot(int n) const;
    // The world player of the player who saved.
    int get_saved_player() const { return header_info.get(VOK_MP_Save_Header::at_player); }
    uint32_t next_auto_save_time = 0;
    std::string saved_game_name; // the current game's multiplayer save, when it has one
    int replay_stop_mode = 0;
    uint32_t replay_stop_time = 0;

    // ---- the file an interrupted transfer left
    // The registry whose "ReceivingFile" value names it, and the folders transfers write into.
    void set_registry(VOK_Registry* r) { registry = r; }
    void set_transfer_folders(std::vector<std::string> folders) { transfer_folders = std::move(folders); }
    // Removes what an interrupted receive left beside the file "ReceivingFile" names (the
    // replace-file helper's temporary files; the named file itself is never touched) and writes "*"
    // into the value. Only a bare file name inside one of the transfer folders is looked at; any other
    // value is cleared untouched. Returns 1 when something was removed.
    int discard_partial_file();
    // Files the host gives the players before a game ('#', '$', '^', '%'): folders, sends, receives.
    VOK_File_Transfer* get_file_transfer() { return file_transfer.get(); }

    // ---- sessions of this game over UDP, searched, hosted and joined from the network page
    // The port this handler hosts sessions on and searches them at (the program's --port, else
    // standard_session_port). Each handler keeps its own: two handlers in one process may differ.
    static constexpr uint16_t standard_session_port = 47630;
    // 0 keeps the current port.
    void set_session_port(uint16_t port) {
        if (port) session_port = port;
    }
    uint16_t get_session_port() const { return session_port; }
    // Gets the handler ready to search or join: a network game, not host, serials from 0. The
    // search targets become the address (dotted IPv4, optionally ":port") or, without one, the
    // local network and this machine. 0, or comm_e_fail for an address that is no IPv4 address
    // (no targets then).
    int32_t prepare_connection(int flag, const char* address);
    const std::vector<std::pair<std::string, uint16_t>>& get_search_targets() const { return search_targets; }
    // Opens a new session as host under the session name, on the session port of every address of
    // the machine: the own player is number 1, the game key and value are the session's. 0, or
    // comm_e_fail when the port cannot be bound.
    int32_t host_session(const uint8_t key[16], uint32_t value, int protocol);
    // Asks the host of a found session (its instance id) to take this machine: 0 asked, 1 no search
    // prepared or an id of no found session, 2 a session is already open, 4 the request failed.
    // The answer comes through poll_join.
    int join_session(const uint8_t id[16]);
    // The same for a host at a known address (dotted IPv4) and port, as a launch word names it; the
    // session's id, when known, is the found session's.
    int join_address(const char* dotted, uint16_t port, const uint8_t id[16] = nullptr);
    // While a join waits for the host's answer: reads the session; once taken enters the setup as a
    // client and posts 6082 (join accepted); with no answer for join_wait_ms leaves the session and
    // posts 6076 (dropped). 1 while the join still waits, else 0.
    int poll_join();
    int is_join_waiting() const { return join_waiting; }
    // Reads the open session's datagrams into its queue (joins answered, players kept), for the
    // screens between hosting or joining and the game that do not receive yet.
    void pump_session();
    static constexpr uint32_t join_wait_ms = 10000;
    // The local player's name (own name and its entry of the name table); set_player_name does
    // the same for the local seat, else fills the seat's entry ("NameIsNULL" for null).
    void set_my_player_name(const char* name);
    int set_player_name(int n, const char* name);
    // The session's name: as given (as_is), else "%s [%s]" with the name and the own name. Cut to
    // 128 bytes.
    void set_game_name(const char* name, int as_is);
    const std::string& get_session_name() const { return session_name; }
    // The tagged session name of a restored game: the header's key, the number, the text.
    void set_restored_session_name(const char* text, const VOK_MP_Save_Header& header, int number);
    // The save this session continues (a catalogue name): its header becomes the game's; in a
    // lobby-launched restored game the host sends the file to the joined players that need it.
    void announce_saved_game(const char* file_name);
    int is_saved_game_announced() const { return saved_game_announced; }
    // Gives the message log's chat group back as the save's header holds it, slots mapped as seated.
    void restore_chat_groups();
    // The open UDP session (null when none is open).
    plat_udp_session* get_net_session() const { return net_session.get(); }

  private:
    struct Transfer_Link;
    std::unique_ptr<VOK_Comm_Lobby> lobby;
    std::unique_ptr<VOK_Udp_Transport> lobby_transport;
    int lobby_result = 0;
    VOK_MP_Save_List* save_list = nullptr;
    VOK_MP_Save_Header header_info;
    std::unique_ptr<VOK_File_Transfer_Link> transfer_link;
    std::unique_ptr<VOK_File_Transfer> file_transfer;
    // The UDP session the network page opened, its transport, and the search it prepared.
    std::unique_ptr<plat_udp_session> net_session;
    std::unique_ptr<VOK_Udp_Transport> net_transport;
    std::vector<std::pair<std::string, uint16_t>> search_targets;
    uint16_t session_port = standard_session_port;
    int join_waiting = 0;
    uint32_t join_started = 0;
    void release_net_session();
    uint32_t now() const;
    void notify(int code, int param);
    void report(int32_t result, const char* context) {
        if (reporter) reporter->report(result, context);
    }
    void recompute_active_range();
    void reset_every_player();
    void replace_speed_and_sync();
    void stall_checks(uint32_t t_now);
    // The open vote dialog decides: 1 the turn may go on, 0 it holds (the game may be saved and
    // left). Without a dialog: 1.
    int settle_vote(uint32_t turn);
    void open_vote_dialog();
    void send_turn_done_if_due();
    void report_turn_done(uint32_t turn, uint8_t latency, uint8_t frame);
    void evaluate_turn_done(int n, const uint8_t* payload, int length);
    int evaluate_chat(int n, const uint8_t* payload, int length);
    void auto_save(uint32_t t_now);
    int player_of_id(uint32_t id) const;
    // Guaranteed delivery.
    void run_poll();
    void send_direct(uint32_t to, uint8_t code, uint32_t value);
    void send_ack(uint32_t serial, int n);
    // Vote message '8' from player n: opens the dialog when asked, else notes or shows n's status.
    int evaluate_vote(int n, const uint8_t* payload, int length);
    // The vote dialog's statuses run 0..5.
    static constexpr uint32_t max_vote_status = 5;
    // A sequenced message that arrives in setup: the host's kick of this machine, else nothing.
    int receive_setup_message(const uint8_t* message, int size, int n);
    // The lost-player agreement: a report or relay ('L'), the verdict ('F') and its application.
    int evaluate_loss_report(int n, const uint8_t* payload, int length);
    // 1 when a verdict can be applied now (the messages it counts are executed); -1 when it is bad.
    int verdict_ready(int n, const uint8_t* payload, int length) const;
    int apply_verdict(int n, const uint8_t* payload, int length);
    void send_loss_report(int k, uint32_t serial, int kind, const std::vector<uint8_t>* copy);
    void run_relayed(int k);
    void try_verdict(int k);
    void empty_lost_seat(int k);
    // A message that reaches other players: active humans not being dropped as lost.
    bool is_recipient(int n) const { return is_player_human(n) && loss[n].state == 0; }
    // Player n steers the session: the host, or the seat that takes over once the lost host's seat
    // empties.
    bool speaks_as_host(int n) const;
    void remember_executed(int n, uint32_t serial, const uint8_t* message, int size);
    std::vector<std::string> quick_messages;
    void request_missing(uint32_t serial, int n);
    void answer_resend_request(uint32_t serial, int n);
    void release_acknowledged();
    void resend_unacknowledged();
    void replay_stored();
    void clear_stores();
    HWND window = nullptr;
    uint8_t max_players = 8;
    int link_level = 1;
    int program_state = 3;
    int speed_adjust = 1;
    uint8_t app_id[16] = {};
    uint8_t service_provider[16] = {};
    uint8_t session_id[16] = {};
    uint32_t own_id = 0;
    std::string own_name = " ", own_long_name = " ", session_name = " ";
    std::vector<std::string> names, long_names; // entries 0..M
    char status_text[260] = {};
    int options_set = 0;
    int launched = 0;
    uint32_t start_turn = 4;
    int lowest_active = 1, highest_active = 8;
    uint32_t random_seed = 0;
    int own_delivery = 0;
    std::unique_ptr<VOK_Comm_Error_Reporter> reporter;
    std::unique_ptr<VOK_Speed_Control> speed_control = std::make_unique<VOK_Speed_Control>(this);
    std::unique_ptr<VOK_Sync_Check> sync_check = std::make_unique<VOK_Sync_Check>(this);
    VOK_Vote_Dialog* vote_dialog = nullptr;
    int vote_guard = 0;
    int vote_round = 0;
    uint32_t vote_turn = 0;
    int pending_vote[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Set once the host's kick of this machine arrived in setup (a repeat posts nothing).
    int kicked_in_setup = 0;
    int saved_game_announced = 0;
    uint32_t last_stall_ping = 0;
    std::vector<uint8_t> shared_data;
    int32_t current_turn = 4;
    std::unique_ptr<VOK_Command_Queue> queue = std::make_unique<VOK_Command_Queue>(2000);
    std::unique_ptr<VOK_Command_Log> command_log = std::make_unique<VOK_Command_Log_File>();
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
    int my_number = 0;
    int host_number = 0;
    int shutting_down = 0;
    uint32_t player_id[seats] = {};
    int player_state[seats] = {};
    uint32_t turn_reached[seats] = {};
    uint32_t quit_turn[seats] = {};
    int game_status[seats] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    uint32_t contact_time[seats] = {};
    uint32_t last_ping[seats] = {};
    int readiness[seats] = {};
    uint8_t options[seats][8] = {};
    int dropped[seats] = {};
    uint32_t last_serial[seats] = {};
    uint32_t next_serial = 0;
    uint32_t sequence_turn = 0;
    uint8_t sequence_last = 0;
    // Messages that arrived ahead of a gap in their sender's serials, by (seat, serial).
    std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> out_of_order;
    // A sent sequenced message kept until every recipient has acknowledged it: the copy, when it
    // was stored or last resent, and per seat the resends left (0: acknowledged or no recipient).
    struct Sent_Record {
        uint32_t serial = 0; // 0: a free record
        uint32_t time = 0;
        std::vector<uint8_t> message;
        uint8_t left[seats] = {};
    };
    std::vector<Sent_Record> sent_store; // grows: a message is never dropped for want of room
    static constexpr uint8_t resend_limit = 240;
    uint32_t requested_serial[seats] = {}, requested_time[seats] = {};
    uint32_t answered_serial[seats] = {}, answered_time[seats] = {};
    uint32_t last_resend_pass = 0;
    int resend_pass_set = 0;
    uint32_t resent_bytes = 0;
    uint32_t resend_extra_1 = 0, resend_extra_2 = 0;
    Delivery_Counts delivery;
    struct Loss {
        int state = 0; // 0 none, 1 agreeing, 2 agreed
        uint32_t id = 0;
        uint32_t reported[seats] = {}; // each machine's last executed serial of the lost player
        uint8_t has_report[seats] = {};
        uint32_t drop_turn = 0;
        int new_host = 0;
        int verdict_sent = 0;
        // The turn a kick empties the seat at, at the earliest (0: a loss, no kick).
        uint32_t kick_turn = 0;
    };
    Loss loss[seats];
    // Each sender's executed sequenced messages (whole), the newest last, and the last one's serial.
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> history[seats];
    uint32_t executed_serial[seats] = {};
    // The id of a seat that left at its quit turn (its record is cleared then).
    uint32_t former_id[seats] = {};
    // Relayed messages of lost players waiting for their place in the lost player's serial order.
    std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> relayed;
    // While a kick empties a seat: the kick's execution turn, before which the player's queued
    // commands stay (0: every queued command goes).
    uint32_t keep_commands_before = 0;
    uint32_t turn_waits[20] = {};
    int turn_wait_index = 0;
    uint32_t turn_wait_start = 0;
    uint32_t last_all_done = 0;
    uint8_t restored_game = 0;
    uint8_t game_key[16] = {};
    uint32_t key_value = 0;
    int saved_pos[seats] = {14, 14, 14, 14, 14, 14, 14, 14, 14, 14};
    uint32_t last_shared_data_time = 0;
    uint32_t setup_host_id = 0; // in setup: the id of the host the session names
    uint32_t save_turn = 0;
    int save_number_counted = 0;

    // setup traffic
    int file_progress[seats] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t join_time[seats] = {};
    uint32_t last_progress_time = 0;
    int scenario_wanted = 0;
    std::string wanted_scenario, offered_scenario;
    int player_needs_file[seats] = {};
    int player_asked_file[seats] = {}; // the host: the player asked for the offered scenario
    int32_t offered_checksum = 0;
    int have_saved_game = 0;
    uint8_t script_request = 0;
    uint32_t script_request_time = 0;
    int serving_type = 0; // the file the host's setup requests started sending
    std::string serving_name;
    void serve_file(int n, const std::string& name, int type, int32_t value = 0);
    // The host reads the join report of the machine seated at n (parse_file_report).
    void take_file_report(int n, uint32_t id);
    // The host refuses a joining machine: posts the rejection, tells the machine ('I') and refreshes
    // the seats.
    void refuse_join(uint32_t id, const char* why);
    // A machine joining or leaving the session during setup; 1 when handled here.
    int setup_system_message(uint32_t type, uint32_t id);
};
