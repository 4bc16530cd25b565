#pragma once
// What the communications handler asks of the layers above it (the application, its game screen
// and the world) without including them. The application installs one; without it every answer
// is the neutral one below.
#include <cstdint>

class VOK_Comm_Services {
  public:
    virtual ~VOK_Comm_Services() = default;
    // 1 when the program's command line holds the word.
    virtual int check_command_line(const char* /*word*/) const { return 0; }
    // 1 while the world's viewing player is still playing (neither won nor lost).
    virtual int viewer_is_playing() const { return 1; }
    // The world time of the current world (0 without one).
    virtual uint32_t world_time() const { return 0; }
    // The text of a language string ("" when unknown).
    virtual const char* language_string(int /*id*/) const { return ""; }
    // The game screen's status line about a player: shown (player 1..8) or hidden (0).
    virtual void show_player_status(int /*player*/) {}
    // Redraws the main window at once.
    virtual void redraw_now() {}
    // The OK dialog with a language string on the current screen.
    virtual void show_ok_dialog(int /*string_id*/) {}
    // Marks the game screen's replay as finished.
    virtual void replay_finished() {}
};
