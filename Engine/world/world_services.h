#pragma once
// What the world asks of the application without including it: for the command log's steps the
// chat lines of the message log, the OK dialog, the pause and the pending-failure code; for new
// games the game options' teams and seats, the path search budget and the game speed; for loads the
// campaign and the seats to restore. The application installs one
// on its world; without it the chat steps do nothing, failures are only noted by the log stopping,
// every seat plays the world player of its number without a team and the budget stays as it is.
#include <cstdint>

class VOK_World_Services {
  public:
    virtual ~VOK_World_Services() = default;
    // The message log's newest line index (its ring holds lines 0..50) and the text of a line.
    virtual int newest_chat_index() const { return 0; }
    virtual const char* chat_line(int /*index*/) const { return nullptr; }
    // Adds a replayed chat line to the message log unchanged (no sender, kind 0, raw).
    virtual void add_chat_line(const char* /*text*/, int /*slot*/) {}
    virtual int is_multiplayer() const { return 0; }
    // The application's pending-failure code (a multiplayer recording that failed).
    virtual void set_pending_failure(int /*code*/) {}
    // The OK dialog on the current screen: the language string alone (world_time < 0), or
    // "%s - worldtime: %ld" with it and the world time.
    virtual void show_ok_dialog(int /*string_id*/, int64_t /*world_time*/) {}
    // The application's pause toggle.
    virtual void toggle_pause() {}
    // A communications slot resigned (command type 11); in a multiplayer game the application
    // reveals the map and lifts the fog when the slot is this machine's.
    virtual void slot_resigned(int /*slot*/) {}
    // A game event for the application's notify (149: a snapshot was refused, 7 a tribute, 9 a seat
    // of a player resigned while others of its seats play on).
    virtual void notify(int /*event*/, int /*player*/, int /*v1*/, int /*v2*/, int /*v3*/) {}
    // The game options' team of slot 0..8 (1 and 0: no team), the world player seated at slot
    // 1..8 and the debug mode.
    virtual int player_team(int /*slot*/) const { return 1; }
    virtual int slot_player(int slot) const { return slot; }
    virtual int debug_mode() const { return 0; }
    // The game type of the set-up (0 random map .. 7) and the instant-work switch (the game-state
    // command's sub-code 4, kept in saved games: a worker takes a target's whole amount at once and
    // works a class 7 target from one spot).
    virtual int game_type() const { return 0; }
    virtual int instant_work() const { return 0; }
    // Sets the path finder's search budget from the path-finding level in use; every new game
    // and every load calls it.
    virtual void set_path_finding_budget() {}
    // The game speed a new game starts at (the multiplayer or the single-player setting); 0 keeps
    // the world's own.
    virtual float new_game_speed(int /*multiplayer*/) const { return 0.0f; }
    // A loaded game hands back what the application keeps: the campaign position (campaign -1: not
    // a campaign game) with the game type, and in a single-player game the world player of each
    // seat 0..8.
    virtual void restore_campaign(int /*campaign*/, int /*person*/, int /*scenario*/, int /*game_type*/) {}
    virtual void restore_seat(int /*slot*/, int /*player*/) {}
};
