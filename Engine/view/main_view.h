#pragma once
// The main map view: the map view where the player works. It scrolls when the pointer rests at an
// edge or an arrow key is held (pausing a slow single-player game meanwhile), turns the left and
// right buttons into selections, box selections, orders and the editor's object tools by the
// mouse mode (options.mouse_mode and its argument), and shows a ring of ten order markers on the
// ground. Picking at a point, the best target for the selection and the order at a point are in
// main_view_orders.cpp.
//
// What it asks of the application (game state, pause, keyboard, messages) comes through a host
// the application installs; without one it answers as a running single-player game with no keys
// held. Every mouse operation acts only in game states 4 to 7 (running, ended with its map shown,
// held by a dialog, the scenario editor). Operations that change the world directly (placing,
// deleting, rotating, destroying and moving objects) act only in the editor or a single-player
// game: in a network game they would leave the other machines behind.
#include "Engine/view/view.h"

#include <cstdint>

struct VOK_Particle;

class VOK_Main_View_Host {
  public:
    virtual ~VOK_Main_View_Host() = default;
    virtual int game_state() const { return 4; }
    // Paused; forced also counts a pause held by a dialog or another machine.
    virtual bool is_paused(bool /*forced*/) const { return false; }
    virtual void set_pause(int /*on*/, int /*reason*/) {}
    virtual bool single_player() const { return true; }
    // Milliseconds one world update took in the last completed second (its update time divided
    // by the updates counted so far in the current one).
    virtual float update_load_ms() const { return 0.0f; }
    // The main window is in front and no modal panel is open.
    virtual bool foreground() const { return true; }
    virtual bool modal_open() const { return false; }
    virtual bool key_pressed(int /*vk*/) const { return false; }
    virtual bool alt_pressed() const { return false; }
    // A game message in the message area (language string) for a player.
    virtual void show_game_message(int /*string_id*/, int /*player*/) {}
    virtual int one_click_garrison() const { return 0; }
    // The viewing player switched (the editor's pick-up carries an object of another player).
    virtual void set_current_player(int /*player*/) {}
    virtual void mouse_mode_changed(int /*mode*/, int /*value*/) {}
    virtual void play_interface_sound(int /*index*/) {}
};

// The scrolling settings, from the start-up settings and the player's profile.
struct VOK_Main_View_Settings {
    int32_t edge_scrolling = 1;
    int32_t edge_border = 3;
    int32_t scroll_interval = 42; // ms a step of one tile; accepted from 10 to 200
    float edge_max_step = 1.0f;
    float key_max_step = 1.0f;
    float carried_key_step = 0.05f;
    int16_t mouse_style = 2; // 2 two buttons (the right one orders), 1 one button
    int32_t scroll_pause = 1; // 0 with "NOSCROLLPAUSE"
};

class VOK_Main_View : public view {
  public:
    static constexpr int marker_count = 10;

    VOK_Main_View();
    ~VOK_Main_View() override;

    // ---- panel and view operations
    void draw() override;
    int handle_idle() override;
    int mouse_move_action(int x, int y, int ctrl, int shift) override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    int right_down_action(int x, int y, int ctrl, int shift) override;
    int right_drag_action(int x, int y, int ctrl, int shift) override;
    int right_up_action(int x, int y, int ctrl, int shift) override;
    int get_help_info(char* text, int size, int* page, int x, int y) override;
    int drag_start(int kind, int x, int y, int ctrl, int shift) override;
    int drag_move(int x, int y) override;
    void drag_end() override;
    int pick_at_point(int kind, int least_level, int x, int y, VOK_View_Pick* out, VOK_Static_Object* cycle_from,
                      int ignore_visibility) override;
    VOK_Static_Object* find_target_at_point(int x, int y, int* found, int action_type, int rank_only,
                                            VOK_Master_Static_Object* master, VOK_Static_Object* unit,
                                            int garrison) override;

    // ---- the main view's own operations
    virtual int place_at_point(int x, int y, int finish);
    virtual int order_at_point(int x, int y, int move_allowed, int action_type, int garrison);
    virtual int move_click(int x, int y);
    virtual int work_click(int x, int y, int garrison);
    virtual int finish_area_command(int column1, int row1, int column2, int row2, int plain);
    virtual int scroll_by_keys();
    // The game layer's command-mode click (a selected building's gather point); the engine's none.
    virtual int command_click(int /*x*/, int /*y*/, int /*ctrl*/, int /*shift*/) { return 0; }
    // Whether a selected building makes something or holds units with a gather point (the game
    // layer's build lists and its types' gather-point byte): a far order then sets its gather point.
    virtual bool takes_gather_point(VOK_Static_Object* /*building*/) { return false; }
    // The game layer's special group order (garrison: sub-type 5) on a target.
    virtual bool special_order_at(VOK_Static_Object* /*target*/, int /*sub_type*/) { return false; }
    // Sets the mouse mode and its value and tells the host.
    void set_mouse_mode(int mode, int value);

    int scroll_by_edge();
    void set_edge_scrolling(int flag);
    void set_key_scrolling(int flag);
    void clamp_to_map(VOK_View_Pick* pick) const;
    void show_marker(int sprite, float x, float y, int flags, float lifetime, int clear_first);
    void clear_markers();
    // The scroll step for `elapsed` ms since the last step: whole intervals rounded down to half
    // tiles, capped at `max_step` (the first step of a scroll is 1.0, capped).
    static float scroll_step(bool first, uint32_t elapsed, int32_t interval, float max_step);

    // ---- state
    VOK_Main_View_Host* host = nullptr;
    VOK_Main_View_Settings settings;
    panel* mini_map = nullptr;
    uint32_t edge_scroll_time = 0;
    int32_t edge_scrolling = 0;
    int32_t last_click_x = -1, last_click_y = -1;
    int32_t paused_by_view = 0;
    int32_t pause_wanted = 0;
    uint32_t key_scroll_time = 0;
    int32_t key_scrolling = 0;
    VOK_Player* carrying_player = nullptr;
    VOK_Static_Object* carried_object = nullptr;
    VOK_Particle* markers[marker_count] = {};
    int32_t marker_sprites[marker_count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t next_marker = 0;
    // The sprites of the move and waypoint markers (-1 none).
    int32_t move_marker_sprite = -1, waypoint_marker_sprite = -1;
    // The placing facet, drawn from the view's own generator: the world's belongs to the lockstep.
    int32_t placing_facet = 0;
    uint32_t facet_seed = 1;

  protected:
    bool mouse_state() const;
    bool paused() const { return host && host->is_paused(false); }
    uint32_t now() const { return options.clock ? options.clock() : 0; }
    // The editor or a single-player game: where a view may change the world itself.
    bool may_change_world() const;
    // The first selected object of the player, or none.
    VOK_Static_Object* first_selected() const;
    void redraw_with_mini_map();
    void click_select(int x, int y, int shift);
    void waypoint_at(int x, int y);
    bool gather_point_click(int x, int y);

  private:
    // A scrolling that started or stopped: a slow single-player game pauses while the view scrolls, and
    // resumes (only a pause the view made) when neither scrolling goes on.
    void scroll_pause(int started, int other_scrolling);
    // The hits at a point in pick order (class 31 first), annexes replaced when asked.
    int ordered_hits(int x, int y, int least_level, bool replace_annexes, VOK_View_Hit* out);
    int scroll_step_apply(int h, int v, bool first, uint32_t& time, float max_step);
    void let_go_carried();
};
