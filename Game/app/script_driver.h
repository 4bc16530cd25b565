#pragma once
// The test harness of the game: runs the --input script against the current screen, one step an
// idle step of the application, and writes the --trace lines (see test_options.h).
#include "Engine/game/input_script.h"

#include <cstdio>
#include <memory>
#include <string>

class VOK_Base_Game;

class MORAK_Script_Driver : public VOK_Input_Host {
  public:
    // `script` may be null (trace only); `out` receives the trace lines when tracing.
    MORAK_Script_Driver(VOK_Base_Game& game, const VOK_Input_Script* script, bool trace, FILE* out);
    // One idle step: the trace of a changed screen or dialog, then the script's lines due now.
    // Answers the exit code the program must end with (3 after a failed line), or 0 to go on.
    int step();
    void trace(const std::string& what, const std::string& text);
    long long step_count() const { return step_; }

    // ---- the input host
    panel* input_panel() override;
    void set_mouse_mode(int mode, int value) override;
    void set_minimap_mode(int) override {}
    void advance_clock(int) override {}
    void print_screen() override;
    void map_print(int) override {}
    void print_abort() override {}
    bool find_label(const std::string& text, int& x, int& y) override;
    void request_close() override;
    bool window_routing() const override { return true; }
    std::string current_screen_name() override;

  private:
    VOK_Base_Game& game_;
    bool trace_;
    FILE* out_;
    std::unique_ptr<VOK_Input_Player> player_;
    long long step_ = 0;
    std::string last_screen_;
    std::string last_modal_;
};
