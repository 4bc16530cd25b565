#pragma once
// Files the host gives the other players before a game: a scenario (type 1), a multiplayer saved
// game (type 2) or a random map script (type 4). The transfer runs over direct messages, which may
// be lost, duplicated or reordered, so it carries its own positions and acknowledgements:
//   '#' announce, 416 bytes: 1 at byte 1, the bare name (402 bytes, zero-ended) at 2, type at 404,
//       a value at 408 (a scenario's checksum, a save's sequence), the size at 412;
//   '$' data, 524 bytes: the count 1..512 at 4, the file position at 8, the bytes at 12;
//   '^' acknowledgement, 12 bytes: the code character at 1, a position at 4.
// One machine sends (the host), to several players at once, each with its own progress: at most
// 4096 bytes unacknowledged per player, one packet per player per step, a player given up after
// its eleventh stall. A machine receives one file at a time into a temporary file beside the target
// (the replace-file helper), which takes the target's name only when the file is whole; the
// registry value "ReceivingFile" names the target meanwhile, so that a later start removes what an
// interrupted receive left. Received files never replace a file the player has: a scenario or
// script of a taken name is refused (FILEACK_EXISTS), a saved game takes a free variant of its name.
//
// Everything a message says is checked: announces and data only from the host, data only while
// receiving and inside the announced size, acknowledgements only from a player being sent to and
// inside the file; a name must be bare with its type's extension and a size within its type's
// limits, else the announce is answered with FILEACK_EXISTS and 6090 posted.
#include <cstdint>
#include <string>

// What the transfer asks of the communications handler.
class VOK_File_Transfer_Link {
  public:
    virtual ~VOK_File_Transfer_Link() = default;
    // A direct (unsequenced) message to the player.
    virtual void send_file_message(int player, const uint8_t* message, int size) = 0;
    virtual int player_count() const = 0;
    // The player's connection state (2 a human in the game).
    virtual int player_state(int player) const = 0;
    virtual int local_player() const = 0;
    virtual int host_player() const = 0;
    virtual uint32_t now() const = 0;
    // Posts a notification to the window (6056 progress, 6058 done, 6088 scenario, 6090 error).
    virtual void notify(int code, int param) = 0;
    // The registry value "ReceivingFile": the target of a running receive, "*" for none.
    virtual void set_receiving_file(const char* windows_path) = 0;
    // Removes what an interrupted receive left and sets the value to "*".
    virtual void discard_partial_file() = 0;
    // Whether this machine takes an announced file of the type and bare name (checked already as
    // one); a refused one is answered as a file that cannot be taken.
    virtual bool takes_file(int /*type*/, const std::string& /*name*/) const { return true; }
    // A whole file arrived (its type and the announce's value at 408).
    virtual void file_received(int /*type*/, int32_t /*value*/) {}
    // Player p's transfer of a scenario or saved game ended: it no longer needs the file.
    virtual void needs_file_done(int /*player*/) {}
};

class VOK_File_Transfer {
  public:
    enum : uint8_t {
        fileack_pos = '0',
        fileack_already_receiving = '1',
        fileack_exists = '2',
        fileack_done = '3',
        fileack_ready_to_start = '4',
        fileack_restart_at_pos = '5',
        fileack_never_started = '6',
    };
    // Per-player send states.
    enum : int { send_sending = 1, send_stalled = 2, send_idle = 4, send_announced = 5, send_waiting_done = 6 };
    static constexpr int announce_size = 416;
    static constexpr int data_size = 524;
    static constexpr int ack_size = 12;
    static constexpr int packet_bytes = 512;
    static constexpr int window_slots = 8;
    static constexpr int max_unacknowledged = 4096;
    static constexpr int saved_game_header = 3656;
    static constexpr uint32_t receive_timeout_ms = 120000;

    explicit VOK_File_Transfer(VOK_File_Transfer_Link* link);
    ~VOK_File_Transfer();
    VOK_File_Transfer(const VOK_File_Transfer&) = delete;
    VOK_File_Transfer& operator=(const VOK_File_Transfer&) = delete;

    // The folder (Windows-style, ending in '\\') of files of the type: 1, 2 or 4.
    void set_folder(int type, const std::string& folder);
    // The largest file of the type a receiver takes.
    static int64_t size_limit(int type);
    // Whether the name is bare and ends in the type's extension (".sc1", ".scx" or ".scn", ".ms1",
    // ".rms").
    static bool name_fits(const char* name, int type);

    // '#', '$', '^' and '%' from player sender (0 when the sender is no player): 1, else 0 for
    // another code (the handler's own).
    int handle_file_message(const uint8_t* message, int size, int sender);
    // Announces the file of the type's folder to the player: 1 when announced.
    int send_file(int player, const char* name, int type, int32_t value = 0);
    // The periodic step of both sides.
    void check_file_transfers();
    void cancel_file_transfers();
    void cancel_file_receive();
    void cancel_file_send();
    int is_receiving_file() const { return receive_handle >= 0; }
    int is_sending_file() const { return send_handle >= 0; }
    // received * 100 / size, or -1 when not receiving.
    int get_receive_progress() const;
    void clear_receive_window();

    // ---- state the handler and the screens read
    int transfers_accepted = 0;
    int receive_failed = 0;
    int any_receive_errors = 1; // mAnyRecvFileErrors
    int add_failures = 0;
    int32_t total_acknowledged = 0;
    int32_t save_sequence = 0; // the last saved game announce's value at 408
    // The path (Windows-style) the last whole file took.
    std::string last_received;
    int send_state(int p) const { return p >= 1 && p <= 9 ? state[p] : 0; }
    int32_t send_position(int p) const { return p >= 1 && p <= 9 ? position[p] : 0; }
    int32_t acknowledged_by(int p) const { return p >= 1 && p <= 9 ? acknowledged[p] : 0; }
    int stalls_of(int p) const { return p >= 1 && p <= 9 ? stalls[p] : 0; }
    int32_t receive_position() const { return received; }
    // The size of the file being sent (0 when none).
    int32_t send_size_of() const { return send_handle >= 0 ? send_size : 0; }

  private:
    void send_ack(int player, uint8_t code, int32_t position);
    void send_announce(int p);
    // Sends the bytes at the position to the player; the count sent (0 at the end of the file).
    int send_packet_at(int p, int32_t at);
    void send_file_packet(int p);
    void start_receiving_file(const uint8_t* m, int size, int sender);
    void receive_file_packet(const uint8_t* m, int size, int sender);
    void handle_file_ack(const uint8_t* m, int size, int sender);
    void refuse_announce(int sender);
    void finish_received_file(int32_t at, const uint8_t* data, int count);
    void complete_receive();
    void end_receive(bool keep_nothing);
    void add_to_window(int32_t at, const uint8_t* data, int count);
    void drain_window();
    void acknowledge(bool force);
    bool window_used() const;
    std::string folder_of(int type) const;
    void reset_player(int p);

    VOK_File_Transfer_Link* link;
    std::string folders[5];

    // receive side
    int receive_handle = -1; // the replace-file helper's handle
    int receive_from = 0;
    std::string receive_name, receive_target;
    int receive_type = 0;
    int32_t receive_size = 0;
    int32_t receive_value = 0;
    int32_t received = 0;
    int32_t last_acknowledged = 0;
    uint32_t last_activity = 0;
    struct Slot {
        bool used = false;
        int32_t position = 0;
        int count = 0;
        uint8_t data[packet_bytes] = {};
    };
    Slot window[window_slots];

    // send side
    int send_handle = -1;
    std::string send_name;
    int send_type = 0;
    int32_t send_size = 0;
    int32_t send_value = 0;
    uint32_t last_announce = 0;
    int32_t position[10] = {};
    int32_t acknowledged[10] = {};
    int state[10] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    uint32_t timestamp[10] = {};
    int stalls[10] = {};
};
