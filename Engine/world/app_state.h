#pragma once
// What the world and its objects read of the application without reaching the application object,
// which sits above them: the application's game state code (7 while the scenario editor runs) and
// the main view's height in pixels (0 while there is no main view) and the graphics detail level. The application keeps both
// current; they only change what is shown and heard, never the simulation.
//
// The game's set-up that the research states read (difficulty, all techs, the game type) comes
// through VOK_App_Queries, which the application installs; without one every answer is 0.
#include <cstdint>

class VOK_App_Queries {
  public:
    virtual ~VOK_App_Queries() = default;
    virtual int get_difficulty() const = 0;
    virtual int get_all_techs() const = 0;
    virtual int is_terminate_the_commander() const = 0;
    virtual int is_death_match() const = 0;
    // What the unit AI's searches read of the game: a single-player game, a scenario (or campaign)
    // game, and the command log's mode word.
    virtual int is_single_player() const { return 0; }
    virtual int is_scenario_game() const { return 0; }
    virtual int command_log_mode() const { return 0; }
};

// What the simulation shows and plays to the player at the screen: an interface sound, and a timed
// flash of an object in the main view. The application installs it; without one nothing is heard or
// shown, and neither ever changes the simulation.
class VOK_App_Signals {
  public:
    virtual ~VOK_App_Signals() = default;
    virtual void play_interface_sound(int index, int pan, int volume) = 0;
    virtual void flash_object(int32_t object_id, int32_t duration_ms, int32_t kind, int32_t end_kind) = 0;
};

struct VOK_App_State {
    static constexpr int32_t state_editor = 7;

    static inline int32_t game_state = 0;
    static inline int32_t main_view_height = 0;
    // The graphics detail level 1..3 (terrain step marks only from 2).
    static inline int32_t graphics_detail = 3;
    static inline const VOK_App_Queries* queries = nullptr;
    static inline VOK_App_Signals* signals = nullptr;
    // The scenario editor's chosen object type (-1 none) and the game type of the setup, which the
    // game's placement tests read.
    static inline int16_t editor_object_type = -1;
    static inline int32_t game_type = 0;

    static bool in_editor() { return game_state == state_editor; }

    static int difficulty() { return queries ? queries->get_difficulty() : 0; }
    static int all_techs() { return queries ? queries->get_all_techs() : 0; }
    static int terminate_the_commander() { return queries ? queries->is_terminate_the_commander() : 0; }
    static int death_match() { return queries ? queries->is_death_match() : 0; }
    static int single_player() { return queries ? queries->is_single_player() : 0; }
    static int scenario_game() { return queries ? queries->is_scenario_game() : 0; }
    static int command_log_mode() { return queries ? queries->command_log_mode() : 0; }
    static void play_interface_sound(int index, int pan, int volume) {
        if (signals) signals->play_interface_sound(index, pan, volume);
    }
    static void flash_object(int32_t object_id, int32_t duration_ms, int32_t kind, int32_t end_kind) {
        if (signals) signals->flash_object(object_id, duration_ms, kind, end_kind);
    }
};
