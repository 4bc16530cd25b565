#pragma once
// The view of world-run: a headless map view of one player that draws the world after a chosen step
// and writes it as an 8-bit BMP (--shot K FILE), with the view's position and size (--view
// X,Y,W,H), the graphics detail level (--detail N) and the viewing player (--viewer P), whose fog of
// war the shot shows when the run gives its players visibility maps (--battle, --economy). A scene's
// ground comes from a terrain file (--terrain FILE): one character a tile, '0'..'9' a terrain at
// level 0, 'a'..'j' the same at level 1, 'A'..'J' at level 2. With --place T the pointer rests at
// the view's centre while the viewing player places its master type T (the placement outline).
// Drawing reads the world and never changes it: a run prints the same lines with and without --shot.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VOK_Draw_Area;
class VOK_Game_World;
class VOK_Main_View;

struct World_Run_View_Options {
    long long shot_step = -1; // -1: no shot
    std::string shot_file;
    bool has_view = false;
    float view_x = 0.0f, view_y = 0.0f;
    int width = 640, height = 480;
    int detail = 3;
    int viewer = 1;
    bool viewer_given = false; // --viewer: whose eyes draw, also in a run that draws nothing
    std::string terrain_file;
    int place_type = -1; // the master type being placed, -1 none
    std::string input_file; // --input: a scripted player's mouse and keys
    bool editor = false;    // --editor: the view's tools as the scenario editor has them
    bool screen = false;    // --screen: the whole game screen round the view (with --input)
    // Any view option given: the run opens the data folder's archives (the terrain pictures).
    bool wanted() const { return shot_step >= 0 || !terrain_file.empty() || !input_file.empty(); }
    bool drawn() const { return shot_step >= 0 || !input_file.empty(); }
};

// Takes "--shot K FILE" out of the arguments (it has two values, which the option parser does not
// know); false with an error for a bad K or a missing FILE.
bool world_run_take_shot(std::vector<std::string>& args, World_Run_View_Options& o, std::string& error);
// Reads --view, --detail, --viewer, --terrain and --place from the parsed options; false with an error.
bool world_run_view_options(const std::map<std::string, std::string>& opt, World_Run_View_Options& o,
                            std::string& error);
// Opens the archives beside the data file (before the data file is read, so that the map's terrain
// pictures load) and closes them when it goes, after the world that holds pictures from them.
class World_Run_Archives {
  public:
    World_Run_Archives(bool wanted, const std::string& data_file);
    ~World_Run_Archives();

  private:
    bool open_ = false;
};

class World_Run_View {
  public:
    World_Run_View(VOK_Game_World& world, const World_Run_View_Options& o, const std::string& data_file);
    ~World_Run_View();
    // Lays the terrain file over the blank map (before units are placed); false with an error.
    bool apply_terrain(std::string& error);
    // Sets the view up (after units are placed); false with an error.
    bool prepare(std::string& error);
    // After the world's step: draws and writes the shot when it is the step asked for.
    bool after_step(long long step, std::string& error);
    // The main view and the area it draws into (after prepare; null without --shot or --input).
    VOK_Main_View* main_view();
    VOK_Draw_Area* area();
    // The palette's 256 colours (red, green, blue).
    const uint8_t* palette() const;
    // The data folder ("" or ending in '/'), where the view's drawing data lie.
    const std::string& data_folder() const;
    // Draws the screen for a shot when set (the scripted player's view and mini-map), else the view.
    std::function<void()> draw_hook;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
