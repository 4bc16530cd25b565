#pragma once
// world-run's scripted player (--input SCRIPT): the input script's lines run against the run's main
// view before the world's update of their step, as --commands lines do, on a clock of 100 ms a step
// that `wait` moves on. After each step with input the run prints
//   ui STEP mode M V view X Y sel IDS      (IDS the selected object ids, "-" for none)
//   sound STEP N                           per interface sound played
//   file STEP NAME                         per picture written
// A full-map print (map_print SCALE) renders one view a step, as the game screen does a frame.
// The mini-map sits in the bottom right corner in the frame for the view's width (map640, map800,
// map1024 or map1280 of the interface archive); a left press on it centres the main view there and a
// drag follows.
// The orders the view gives travel as commands (with --trace their "cmd" lines). With --editor the
// view's tools act as in the scenario editor; without it the run is a single-player game.
// Pictures go to the folder "Screenshots" of the current folder (the game's go to the user's data
// folder), so that a run keeps what it writes beside its output.
#include "Engine/game/input_script.h"
#include "Engine/game/map_print.h"
#include "Engine/view/diam_map_view.h"
#include "Engine/view/main_view.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VOK_Game_World;
class World_Run_View;
class MORAK_Screen_Game;
class World_Run_Screen_Services;

class World_Run_Input : public VOK_Input_Host, public VOK_Main_View_Host {
  public:
    World_Run_Input(VOK_Game_World& world, World_Run_View& view, FILE* out, bool editor, bool screen = false);
    ~World_Run_Input() override;
    // Reads the script; false with the first bad line named.
    bool load(const std::string& path, long long steps, std::string& error);
    // After the view is prepared: the view takes the scripted pointer, keys, clock and this host.
    // With the game screen asked for, the screen is made round its own main view; false with the
    // reason when its content fails.
    bool attach(std::string& error);
    // Before the world's update of the step: the step's lines, then the view's idle step.
    void before_step(long long step);
    // With the game screen: the screen runs the step's world update through its per-frame update
    // (and none once the game is over), printing "screen STEP state G speed F paused P" on a change;
    // false, after "quit STEP", when the screen left the game.
    bool screen_drives() const;
    bool screen_update(long long step);
    // A network game: the screen's world update is `update`, which waits for the next turn every
    // machine reached and returns the world's result.
    void set_network(std::function<int()> update);
    // A seat emptied: when the people still seated (their world players) are all allied both ways
    // with allied victory, or one is left, the game cannot go on, and its end says so and leaves.
    void seat_left(const std::vector<int>& remaining);
    // After the update: the step's lines of output when it had input.
    void after_step(long long step);

    // ---- the input host
    panel* input_panel() override;
    void set_mouse_mode(int mode, int value) override;
    void set_minimap_mode(int mode) override;
    void advance_clock(int ms) override { waited_ += uint32_t(ms); }
    void print_screen() override;
    // The window's client area takes the new size: the frame is drawn at it, and the game screen lays
    // itself out again (another width may choose another layout and frame art).
    void resize(int width, int height) override;
    void map_print(int scale) override;
    void print_abort() override { print_.abort_request = print_.state != VOK_Map_Print::idle; }
    void dump(const std::string& what) override;
    void select(const std::vector<int>& ids) override;

    // ---- the main view's host
    int game_state() const override { return editor_ ? 7 : 4; }
    bool single_player() const override { return !network_; }
    bool is_paused(bool forced) const override;
    bool key_pressed(int vk) const override { return injector_.key_down(vk); }
    // The script's pointer; false before its first move.
    bool pointer(int& x, int& y) const { return injector_.pointer(x, y); }
    void play_interface_sound(int index) override { sounds_.push_back(index); }
    // The game paused or going on: the screen shows or hides its pause text, as the game's pause
    // note has it do.
    void pause_changed(bool paused);

  private:
    uint32_t now() const;
    // Routes the pointer to the mini-map when it is over its diamond, else to the main view.
    struct Router : panel {
        World_Run_Input* owner = nullptr;
        int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
        int handle_mouse_move(int x, int y, int ctrl, int shift) override;
        int handle_mouse_up(int button, int x, int y, int ctrl, int shift) override;
        int handle_mouse_dbl_click(int button, int x, int y, int ctrl, int shift) override;
        int handle_key_down(int key, LPARAM l, int alt, int ctrl, int shift) override;
    };
    void draw();

    VOK_Game_World& world_;
    World_Run_View& view_;
    FILE* out_;
    bool editor_;
    bool screen_wanted_;
    bool loaded_ = false;
    bool network_ = false;
    std::function<int()> network_update_;
    std::unique_ptr<World_Run_Screen_Services> services_;
    std::unique_ptr<MORAK_Screen_Game> screen_;
    int shown_state_ = -1, shown_paused_ = -1;
    float shown_speed_ = -1.0f;
    VOK_Input_Script script_;
    VOK_Input_Injector injector_;
    VOK_Main_View* main_ = nullptr;
    long long step_ = 0;
    uint32_t waited_ = 0;
    int minimap_mode_ = 0;
    std::vector<int> sounds_;
    std::vector<std::string> files_;
    VOK_Map_Print print_;
    // The game's mini-map when a game world runs, else the engine's.
    std::unique_ptr<VOK_Diamond_Map_View> mini_map_;
    Router router_;
};
