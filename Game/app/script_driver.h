#pragma once
// The test harness of the game: runs the --input script against the current screen, one step an
// idle step of the application, and writes the --trace lines (see test_options.h).
#include "Engine/game/input_script.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class VOK_Base_Game;

// The game clock of a scripted run: it stands between idle steps and moves 20 ms with each one (and
// with `wait`), so that the same script meets the same game times on any machine. The worlds the
// application makes and the game screen read it once `morak_use_stepped_clock` has switched it on;
// the program's own clock stays real (palette fades and timers wait on it within a step).
void morak_use_stepped_clock();
bool morak_stepped_clock_on();
uint32_t morak_stepped_clock();
void morak_advance_stepped_clock(uint32_t ms);

class MORAK_Script_Driver : public VOK_Input_Host {
  public:
    // `script` may be null (trace only); `out` receives the trace lines when tracing.
    MORAK_Script_Driver(VOK_Base_Game& game, const VOK_Input_Script* script, bool trace, FILE* out);
    // One idle step: the trace of a changed screen or dialog, then the script's lines due now.
    // Answers the exit code the program must end with (3 after a failed line), or 0 to go on.
    int step();
    void trace(const std::string& what, const std::string& text);
    // Whether trace lines are written (--trace).
    bool tracing() const { return trace_ && out_; }
    long long step_count() const { return step_; }
    // Whether a script runs, and its pointer (false before its first move).
    bool scripted() const { return player_ != nullptr; }
    bool pointer(int& x, int& y) const { return player_ && player_->injector().pointer(x, y); }

    // ---- the input host
    panel* input_panel() override;
    void set_mouse_mode(int mode, int value) override;
    void set_minimap_mode(int) override {}
    // The script's `wait`: the stepped clock runs on.
    void advance_clock(int ms) override;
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
