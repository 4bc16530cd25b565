#pragma once
// Everything the world and its objects ask of the application, in one record per world: the game's
// set-up, the application's state, the message log, the dialogs and the pause, the seats, what is
// shown and heard at the screen, the pointer and the view's draw list. The simulation sits below
// the application and never includes it; the application (and a tool or a test) derives from this
// record, answers what it keeps and installs it on its world. A higher layer's own record derives
// from this one in the same way.
//
// Every answer has a default, so a world without an installed record runs headless: nothing is
// shown or heard, no dialog opens, every seat plays the world player of its number without a team
// and the set-up answers 0. Each default a record gives is noted (defaults_used), so a debug run can
// list what its world did not have.
#include "Engine/graphics/shape.h"

#include <cstdint>
#include <string>

class VOK_Sound;

class VOK_World_Services : public VOK_Deferred_Shape_Sink {
  public:
    // One bit per answer, named by default_names.
    enum Service : int {
        svc_newest_chat_index,
        svc_chat_line,
        svc_add_chat_line,
        svc_is_multiplayer,
        svc_set_pending_failure,
        svc_show_ok_dialog,
        svc_toggle_pause,
        svc_slot_resigned,
        svc_notify,
        svc_player_team,
        svc_slot_player,
        svc_debug_mode,
        svc_game_type,
        svc_instant_work,
        svc_set_path_finding_budget,
        svc_new_game_speed,
        svc_restore_campaign,
        svc_restore_seat,
        svc_difficulty,
        svc_all_techs,
        svc_terminate_the_commander,
        svc_death_match,
        svc_single_player,
        svc_scenario_game,
        svc_command_log_mode,
        svc_game_state,
        svc_main_view_height,
        svc_graphics_detail,
        svc_editor_object_type,
        svc_play_interface_sound,
        svc_flash_object,
        svc_play_sprite_sound,
        svc_poll_pointer,
        svc_add_shape,
        svc_count
    };
    static const char* const default_names[svc_count];
    // The application's game state code while the scenario editor runs.
    static constexpr int32_t state_editor = 7;

    ~VOK_World_Services() override = default;

    // ---- the message log, dialogs and the pause (the command log's steps) ----
    // The message log's newest line index (its ring holds lines 0..50) and the text of a line.
    virtual int newest_chat_index() const { return note(svc_newest_chat_index, 0); }
    virtual const char* chat_line(int /*index*/) const {
        note(svc_chat_line, 0);
        return nullptr;
    }
    // Adds a replayed chat line to the message log unchanged (no sender, kind 0, raw).
    virtual void add_chat_line(const char* /*text*/, int /*slot*/) { note(svc_add_chat_line, 0); }
    virtual int is_multiplayer() const { return note(svc_is_multiplayer, 0); }
    // The application's pending-failure code (a multiplayer recording that failed).
    virtual void set_pending_failure(int /*code*/) { note(svc_set_pending_failure, 0); }
    // The OK dialog on the current screen: the language string alone (world_time < 0), or
    // "%s - worldtime: %ld" with it and the world time.
    virtual void show_ok_dialog(int /*string_id*/, int64_t /*world_time*/) { note(svc_show_ok_dialog, 0); }
    // The application's pause toggle.
    virtual void toggle_pause() { note(svc_toggle_pause, 0); }
    // A communications slot resigned (command type 11); in a multiplayer game the application
    // reveals the map and lifts the fog when the slot is this machine's.
    virtual void slot_resigned(int /*slot*/) { note(svc_slot_resigned, 0); }
    // A game event for the application's notify (149: a snapshot was refused, 7 a tribute, 9 a seat
    // of a player resigned while others of its seats play on, 127 a worker's target ran out).
    virtual void notify(int /*event*/, int /*player*/, int /*v1*/, int /*v2*/, int /*v3*/) {
        note(svc_notify, 0);
    }

    // ---- the game's set-up ----
    // The game options' team of slot 0..8 (1 and 0: no team), the world player seated at slot
    // 1..8 and the debug mode.
    virtual int player_team(int /*slot*/) const { return note(svc_player_team, 1); }
    virtual int slot_player(int slot) const { return note(svc_slot_player, slot); }
    virtual int debug_mode() const { return note(svc_debug_mode, 0); }
    // The game type of the set-up (0 random map .. 7) and the instant-work switch (the game-state
    // command's sub-code 4, kept in saved games: a worker takes a target's whole amount at once and
    // works a class 7 target from one spot).
    virtual int game_type() const { return note(svc_game_type, 0); }
    virtual int instant_work() const { return note(svc_instant_work, 0); }
    // Sets the path finder's search budget from the path-finding level in use; every new game
    // and every load calls it.
    virtual void set_path_finding_budget() { note(svc_set_path_finding_budget, 0); }
    // The game speed a new game starts at (the multiplayer or the single-player setting); 0 keeps
    // the world's own.
    virtual float new_game_speed(int /*multiplayer*/) const {
        note(svc_new_game_speed, 0);
        return 0.0f;
    }
    // A loaded game hands back what the application keeps: the campaign position (campaign -1: not
    // a campaign game) with the game type, and in a single-player game the world player of each
    // seat 0..8.
    virtual void restore_campaign(int /*campaign*/, int /*person*/, int /*scenario*/, int /*game_type*/) {
        note(svc_restore_campaign, 0);
    }
    virtual void restore_seat(int /*slot*/, int /*player*/) { note(svc_restore_seat, 0); }
    // The difficulty level (0 the hardest), the all-techs switch and the two victory kinds without
    // the commander's research, which the research states read.
    virtual int difficulty() const { return note(svc_difficulty, 0); }
    virtual int all_techs() const { return note(svc_all_techs, 0); }
    virtual int terminate_the_commander() const { return note(svc_terminate_the_commander, 0); }
    virtual int death_match() const { return note(svc_death_match, 0); }
    // What the unit AI's searches read of the game: a single-player game, a scenario (or campaign)
    // game, and the command log's mode word.
    virtual int single_player() const { return note(svc_single_player, 0); }
    virtual int scenario_game() const { return note(svc_scenario_game, 0); }
    virtual int command_log_mode() const { return note(svc_command_log_mode, 0); }

    // ---- the application's state (changes what is shown and heard, never the simulation) ----
    // The application's game state code (state_editor while the scenario editor runs).
    virtual int32_t game_state() const { return note(svc_game_state, 0); }
    bool in_editor() const { return game_state() == state_editor; }
    // The main view's height in pixels (0 while there is no main view).
    virtual int32_t main_view_height() const { return note(svc_main_view_height, 0); }
    // The graphics detail level 1..3 (terrain step marks only from 2).
    virtual int32_t graphics_detail() const { return note(svc_graphics_detail, 3); }
    // The scenario editor's chosen object type (-1 none), which the placement tests read.
    virtual int32_t editor_object_type() const { return note(svc_editor_object_type, -1); }

    // ---- what is heard and shown at the screen ----
    // An interface sound, and a timed flash of an object in the main view.
    virtual void play_interface_sound(int /*index*/, int /*pan*/, int /*volume*/) {
        note(svc_play_interface_sound, 0);
    }
    virtual void flash_object(int32_t /*object_id*/, int32_t /*duration_ms*/, int32_t /*kind*/,
                              int32_t /*end_kind*/) {
        note(svc_flash_object, 0);
    }
    // A sprite's frame sound (its start sound and its angle sounds); the default plays it through
    // the sound's group, which stays silent without a sound system.
    virtual int play_sprite_sound(VOK_Sound* sound, int mode, int32_t pan, int32_t volume, int filter1,
                                  int filter2);
    // Called every 90 objects of a list's update, so a long step keeps the pointer moving.
    virtual void poll_pointer() { note(svc_poll_pointer, 0); }
    // A frame a deferred draw of this world's objects hands over; the default records it in the
    // list (sprite_draw_list_record_shape).
    void add_shape(VOK_Sprite_Draw_List* list, const uint8_t* image, const uint8_t* frame_record,
                   int sort_row, int x, int y, uint32_t option_word, const uint8_t* shadow_table,
                   int player_colour, int draw_level, int object_id, VOK_Shape* shape, int frame) override;

    // ---- the defaults this record gave ----
    uint64_t defaults_used() const { return defaults_used_; }
    // Their names in order, separated by ", " ("none" when there were none).
    std::string defaults_used_list() const;

  protected:
    // Notes that the default of s answered and hands back its value.
    template <class T> T note(Service s, T value) const {
        defaults_used_ |= uint64_t(1) << s;
        return value;
    }

  private:
    mutable uint64_t defaults_used_ = 0;
};
