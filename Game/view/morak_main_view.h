#pragma once
// The game's main map view. Over the engine's main view it adds the game's rules: the command modes
// (100 to 136, set by the game screen's buttons and hotkeys) turn one click into one game command and
// return the mode to 0; buildings and wall lines are placed as build commands (in the editor a wall
// is laid at once); the game's pick ranks decide which of several objects under the pointer a click
// means; a double click selects the player's objects of the same kind on screen; scrolling keys come
// from the hotkey table; a patrol route is collected point by point with shift.
//
// Clicks are answered with interface sound 3 when they cannot become a command. Changes the view
// makes to the world itself (the editor's wall, the erase brush) act only in the editor or a
// single-player game.
#include "Engine/view/main_view.h"

#include <cstdint>

class VOK_Hotkey_Table;
class MORAK_Player;
struct VOK_Particle;

class MORAK_Main_View : public VOK_Main_View {
  public:
    static constexpr int max_route = 10;
    // The interface sounds the view plays.
    static constexpr int sound_refused = 3, sound_gather_point = 26;

    MORAK_Main_View();

    // ---- panel and view operations
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    int left_dbl_click_action(int x, int y, int ctrl, int shift) override;
    int right_up_action(int x, int y, int ctrl, int shift) override;
    int right_dbl_click_action(int, int, int, int) override { return 0; }
    int key_down_action(int, LPARAM, int, int, int) override { return 0; }
    bool is_object_always_visible(VOK_Static_Object* object) override;
    int get_pick_rank(VOK_Static_Object* object, int hit_class) override;
    int brush_stroke(int x1, int y1, int x2, int y2, int phase) override;
    void draw_wall_line_outline() override;
    void draw_placement_outline() override;
    int find_objects_at_point(int x, int y, int lowest, int highest, int radius, int worst_class,
                              int skip_temporary) override;
    int place_at_point(int x, int y, int finish) override;
    int finish_area_command(int column1, int row1, int column2, int row2, int plain) override;
    int scroll_by_keys() override;
    int command_click(int x, int y, int ctrl, int shift) override;
    bool takes_gather_point(VOK_Static_Object* building) override;
    bool special_order_at(VOK_Static_Object* target, int sub_type) override;

    // ---- the game's own operations
    using VOK_Main_View::scroll_step;
    // One scroll step by the game screen's buttons: 0 left, 1 right, 2 up, 3 down.
    int scroll_step(int direction);
    int deploy_at_point(int x, int y);
    void clear_route();
    void add_route_point(float x, float y);
    int send_route(float x, float y, int flagged);
    void cancel_route();

    // The tiles of a wall line from corner 1 to corner 2, each with its piece kind: 0 a run along
    // the columns, 1 along the rows, 2 a post (each run's ends), 3 a diagonal whose column and row
    // grow together, 4 one whose column and row change in opposite directions.
    struct Wall_Piece {
        int column, row, kind;
    };
    static std::vector<Wall_Piece> wall_path(int column1, int row1, int column2, int row2);

    // ---- state
    float route_x[max_route] = {};
    float route_y[max_route] = {};
    int32_t route_count = 0;
    // The hotkey table whose group 2 holds the scrolling keys (null: the arrow keys).
    VOK_Hotkey_Table* hotkeys = nullptr;
    // The gather-point flag the game screen keeps (null: none is shown).
    static VOK_Particle* gather_flag;

  protected:
    MORAK_Player* game_player() const;
    void refuse();
    void end_mode() { set_mouse_mode(0, 0); }
    // The ground under a point, clamped to the map.
    bool ground_at(int x, int y, VOK_View_Pick* p);
    bool marker_at(bool sent, float x, float y);
    void flash(VOK_Static_Object* target);
    int set_gather_point_click(int x, int y);
    int key_scroll(int h, int v);
    void play_command_sound(VOK_Static_Object* builder);
};
