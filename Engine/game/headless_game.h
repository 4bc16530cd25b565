#pragma once
// The application object without a window, display, palette, pointer or blank screen: every other
// start-up step runs as in the game (registry, command line, language tables, memory, single
// instance, sound, chat log, communications, fonts, interface sounds, profile). For tests that
// need the object's services but bring their own window, or none.
#include "Engine/game/base_game.h"

class VOK_Headless_Game : public VOK_Base_Game {
  public:
    explicit VOK_Headless_Game(VOK_Startup_Record* record, int run_setup = 1) : VOK_Base_Game(record, 0) {
        // The base constructor cannot reach these overrides, so set-up runs here.
        if (run_setup && error_code == VOK_ERR_NONE && !setup()) fail(VOK_ERR_LANGUAGE);
    }
    int create_main_window() override { return 1; }
    int setup_display() override { return 1; }
    int load_palette() override { return 1; }
    int setup_mouse() override {
        // The registry part only: there is no back buffer to draw a pointer into.
        VOK_Base_Game::setup_mouse();
        return 1;
    }
    int show_blank_screen() override { return 1; }
};
