#pragma once
// The game's mini-map. Over the engine's mini-map with the mouse it adds the game's look: three
// display modes (0 everything; 1 the military picture: the player's marked units, allies' and
// enemies' fighting units, blinking; 2 the economy: resources, farms, idle workers blinking), terrain
// coloured by slope with forests over it, flares as blinking crosses, and a ring of five signals
// (shrinking squares at objects the game, triggers and allies point at) that a hotkey walks back
// through. Command-mode clicks on it set gather points, patrol points, unload points and flares.
#include "Engine/view/diam_map_view.h"

#include <cstdint>
#include <functional>

class MORAK_Main_View;

class MORAK_Diamond_Map : public VOK_Diamond_Map_View {
  public:
    static constexpr int signal_slots = 5;
    static constexpr uint32_t blink_interval = 332;

    MORAK_Diamond_Map();

    int left_up_action(int x, int y, int ctrl, int shift) override;
    int right_up_action(int x, int y, int ctrl, int shift) override;
    void draw_tile(int column, int row, int highlight, int colour) override;
    void draw_objects() override;

    // Marks an object on the mini-map (none: nothing); with track the command processor follows it.
    void signal_object(VOK_Static_Object* object, int track);
    void draw_signals();
    // Centres the view on the current signal and steps back to the one before.
    void jump_to_signal();
    virtual void draw_cross(int column, int row, int colour, int size);
    void set_display_mode(int mode);
    int get_display_mode() const { return display_mode; }
    void draw_object_dot(VOK_Static_Object* object, int colour_a, int colour_b, int fixed_colour);
    void draw_marked_unit(VOK_Static_Object* object, int colour, int blink_colour);
    int command_click(int from_left, int x, int y, int ctrl, int shift);

    // ---- state
    int32_t display_mode = 0;
    uint32_t blink_time = 0;
    int32_t blink_phase = 0;
    uint8_t next_signal = 0;
    uint8_t current_signal = 0;
    uint8_t ring_full = 0;
    int32_t last_signal = -1;
    int32_t signal_in_use[signal_slots] = {};
    int32_t signal_object_id[signal_slots] = {};
    uint32_t signal_time[signal_slots] = {};
    float signal_x[signal_slots] = {};
    float signal_y[signal_slots] = {};
    // The process-wide switch of the mini-map's terrain (a game-screen hotkey): on, none is drawn.
    static bool terrain_off;
    // Milliseconds of the real-time clock (the main view's when not set); blinking and signals run on it.
    std::function<uint32_t()> clock;
    uint32_t now() const;

  private:
    MORAK_Main_View* game_view() const;
    void refuse();
    int gather_points_at(int column, int row);
};
