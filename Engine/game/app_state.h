#pragma once
// What the world and its objects read of the application without reaching the application object,
// which sits above them: the application's game state code (7 while the scenario editor runs) and
// the main view's height in pixels (0 while there is no main view). The application keeps both
// current; they only change what is shown and heard, never the simulation.
#include <cstdint>

struct VOK_App_State {
    static constexpr int32_t state_editor = 7;

    static inline int32_t game_state = 0;
    static inline int32_t main_view_height = 0;

    static bool in_editor() { return game_state == state_editor; }
};
