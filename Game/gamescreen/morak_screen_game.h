#pragma once
// The screen on which a game is played ("Game Screen"): the main view and the mini-map, the resource
// and selected-object panels, thirty buttons (0..14 the command grid, 15..29 the game buttons), ten
// recorded-game controls with a player list, the clocks, the message, chat, trigger and statistics
// lines and the text panels of the view. The creator constructs it, then calls setup(); a failed
// setup leaves construction_failed set and the creator deletes the screen, whose destructor frees
// what was made. Children are owned here and freed before the panel behind them goes.
//
// Placement comes from the layout table (screen_layout.h) by the screen's width and runs again on
// every resize; the frame art and bevel colours follow the viewing player's civilization and the size.
#include "Engine/panels/dialog_panel.h"
#include "Engine/view/terrain_data.h"
#include "Game/gamescreen/game_panels.h"
#include "Game/gamescreen/morak_screen_services.h"
#include "Game/gamescreen/screen_layout.h"

#include <memory>
#include <string>

class VOK_Command_Log;
class VOK_Game_World;
class VOK_Main_View;
class VOK_Player;
class VOK_Shape;
class VOK_Static_Object;
class diam_map;
class pnl_msg;
class pnl_txt;
class pnl_edit;
class VOK_Dropdown_Panel;
class MORAK_Player;
class MORAK_Command_Handler;

class MORAK_Screen_Game : public VOK_Screen_Panel {
  public:
    static constexpr int button_count = 30, replay_button_count = 10, countdown_count = 10;
    static constexpr int message_count = 6, chat_count = 8, statistics_count = 15, trigger_count = 3;
    static constexpr int layout_resource = 53290, description_resource = 50056;

    MORAK_Screen_Game();
    ~MORAK_Screen_Game() override;

    // ---- construction
    // Builds the screen on the area for the world; 1, or 0 with construction_failed set and the
    // reason in failure(). Services stay the caller's (null: the neutral answers).
    int setup(VOK_Draw_Area* area, VOK_Game_World* world, MORAK_Screen_Services* services);
    const std::string& failure() const { return failure_; }
    // Where the main view reads its terrain drawing data (null: the "DATA\\" folder); set before setup.
    VOK_Terrain_Data::File_Reader terrain_reader;
    // Makes the main view and the mini-map: the game's own over a game world, else the engine's.
    virtual void make_views(std::unique_ptr<VOK_Main_View>& main_view, std::unique_ptr<diam_map>& mini_map);

    // ---- panel behaviour
    int handle_size(int width, int height) override;
    void redraw_overlapping(panel* child, panel* excluded, int level) override;
    void draw() override;
    int restore_sounds() override { return 1; }

    // ---- viewing player and skin
    void set_viewing_player(int player_number, int second);
    void refresh_game_button_texts();
    void redraw_game_buttons(int level);
    // Icon shapes of the viewing player's civilization (outside 1..8: civilization 1).
    VOK_Shape* get_building_icons() const;
    VOK_Shape* get_technology_icons() const;
    VOK_Shape* get_unit_icons() const;
    VOK_Shape* get_command_shape() const { return command_shape_.get(); }
    int is_replay_panel_shown() const;
    void set_game_can_continue(int flag) { game_can_continue = flag; }
    void show_replay_panel(int flag);
    // The resource of the frame art in use, 0 when the screen draws its plain fallback.
    int frame_art_resource() const { return frame_art_id_; }

    // ---- the gather-point flag and a recorded game's jumps
    // The flag over the selected building's gather point: a local particle of the world, which no
    // saved game keeps. Made with the screen and again after a load took it; gone with the screen.
    int gather_flag_sprite = 19; // the content's flag; set before setup
    void add_gather_flag();
    void remove_gather_flag();
    // The flag at the viewing player's selected building's gather point, or hidden.
    void follow_gather_point();
    // Around a recorded game's jump to another stored world: the views, panels and clocks let go of
    // the world first and take it again after.
    void detach_world();
    void attach_world();
    int is_detached() const { return detached_; }
    // A click on recorded-game button 0..9 and the player list's choice.
    void replay_button_clicked(int index);
    void replay_player_chosen(int number);
    // The free-view box's choice (its state already changed, `before` its state before): the map's
    // fog and all-visible flags follow it in a single-player recording; a switch that does not take
    // puts the box back.
    void free_view_chosen(int before);
    // The restart question's dialog ("RestartReplayDlg") and its answer; the dialog goes at the next
    // idle step, never from inside its own button's handler.
    static constexpr const char* restart_question_name = "RestartReplayDlg";
    void restart_answered(int yes);

    // ---- the running game (morak_screen_update.cpp)
    // The per-frame update: one or two world updates by the rate limit, the selection followed, the
    // end of the game detected and its sequence played (the centre text, the sound, after 5 s the
    // game left or played on with the map shown). Returns at once when the world update replaced
    // the screens: the screen may be deleted then.
    void handle_game_update();
    // The diplomacy button's blinking (a proposal from another player waits); off shows its picture.
    void set_chat_blink(int flag);
    // The objectives changed (1) or were looked at (0): while set, the objectives button blinks and
    // the notice under the top bar says so.
    void set_objective_notice(int flag);
    int objective_notice() const { return objective_notice_; }
    int objective_notice_shown() const;
    int handle_idle() override;
    // Assigns the countdown clocks: the time limit's in the first, else per player its
    // communications countdown (mode 4) and its two victory countdowns (modes 5, 6), at most ten.
    void refresh_timers();
    void show_pause_text();
    void hide_pause_text();
    int is_game_over() const { return game_over; }

    // ---- input (morak_screen_input.cpp)
    LRESULT handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    int handle_x_button(UINT message, WPARAM wParam, LPARAM lParam) override;
    int handle_mouse_wheel(UINT message, WPARAM wParam, LPARAM lParam) override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    // The chat message log's notices (a line received or added): the chat lines show it.
    int handle_user_command(WPARAM wParam, LPARAM lParam) override;
    // The object panel's notices: 2 an item's command code and value (as the right button); 1 a new
    // layout of the selection, which needs nothing more until the command buttons follow it.
    int action(panel* sender, int code, long value, long extra) override;
    void toggle_pause();
    void change_game_speed(int faster);
    void cancel_action();
    // The chat entry over the main view: Enter opens it, Enter sends its line, Esc closes it.
    void open_chat_entry();
    void close_chat_entry();
    bool chat_entry_open() const;
    void centre_on_selection();
    // The view to the selected building's gather point, when it has one.
    void centre_on_gather_point();
    void select_next_of_type(int kind);
    enum { search_worker = 0, search_soldier = 1, search_special = 2 };
    // The next idle worker, idle soldier or special object after the last one found, one cycle round
    // the viewing player's objects; interface sound 3 when there is none.
    void select_next(int search);
    void order_selected_buildings();
    void set_score_display(int shown, int mode);
    // The answer to the close question: "no" lets a later close ask again.
    void close_answered(int yes);
    int32_t close_question_pending = 0;
    int32_t statistics_shown = 0;
    int32_t statistics_presses = 0;
    int32_t last_found_id[3] = {-1, -1, -1};
    uint32_t last_pause_time = 0, last_speed_time = 0;

    // ---- command buttons 0..14 and command codes (morak_screen_buttons.cpp)
    static constexpr int command_count = 15;
    // Assigns a command button; the slot, or -1 for one outside 0..14. The help text is the given
    // text (else none) with the command's hotkey text.
    int set_command_button(VOK_Shape* shape, int slot, int frame, int code, int value, int help,
                           int long_help, int hotkey_source, const char* long_text, const char* text,
                           int disabled);
    void reset_command_buttons();
    void show_assigned_buttons();
    // The set of the viewing player's selection, of its selected building, of a page.
    void refresh_command_buttons();
    void show_building_buttons();
    void refresh_market_buttons(int resource);
    // Build pages 3 (kind 2), 4 (kind 10) and 2 (kind 11); the formation page (5); the special page (17).
    void show_build_page(int page);
    void show_formation_page();
    void show_special_page();
    // The page of placing mode 7, 21 or 111: the back button, and mode 111's own button 0.
    void show_mode_page(int mode);
    // Assigns the back button (slot 14) and shows the page's buttons.
    void show_with_back_button();
    void refresh_button_page();
    void mouse_mode_changed(int old_mode, int new_mode);
    // Shows or hides the advanced game buttons (26, 19, 22, 23, 24, 29) by the setting.
    void apply_advanced_buttons();
    // Follows the main view's mouse mode (the view ends a placement itself).
    void follow_mouse_mode();
    void refresh_selection();
    // From every update: the selection, its objects' state and the mouse mode followed.
    void follow_command_buttons();
    // "NAME (costs)" of a build list entry's name string and up to three costs; "" without a name.
    std::string format_cost_text(int name_string, const int16_t types[3], const float amounts[3]) const;
    // A command code with its value from a button, the object panel or a hotkey (right: the right button).
    void command_button_pressed(int code, int value, int right);
    void train(int type, int count);
    void research(int id);
    void start_building_placement(int type);
    void set_stance(int stance);
    void set_formation(int formation);
    void market_order(int code, int batches);
    void buy_prepaid(int count);
    void unload_units(int code, int value);
    // The object in front leaves its formation; with flag 0 also the selection joins the first
    // selected object's unit group (or, with none, leaves its groups); then as Escape.
    void ungroup_or_next(int flag);
    // The chat entry, unless the viewing player is out of a game that goes on (line 0 says so).
    void open_chat_dialog();
    void open_quick_chat_dialog();
    // The mini-map's terrain pass off or on.
    void toggle_minimap_tiles();
    // The stance the selected military objects share (-1: none).
    int common_stance() const;
    // The language string last shown in message line 0 by a command (0: none).
    int line0_string() const { return line0_string_; }

    // ---- text lines (morak_screen_lines.cpp)
    void set_player_status_message(int flag, const char* name, int kind);
    void show_game_message(int message_id, const char* text, int colour, int shadow);
    // Adds the text to the application's message log, which brings it to the chat lines.
    void add_chat_text(const char* text, int kind);
    // The chat lines show the log's messages up to the newest index, the newest at the bottom.
    void show_chat_history(int newest);
    // Scrolls the chat lines one screen back (-1) or forward (+1) through the log.
    void scroll_chat_history(int direction);
    void show_trigger_message(const char* text, int sound, int seconds, int line);
    void clear_trigger_message(int line);
    void set_info_text(const char* text);
    // The statistics lines by the mode of the mini-map: scores, unit counts or workers and prices.
    void refresh_score_lines();
    // The font of the screen's text lines (null: the panels' own).
    void set_line_font(HFONT font) { line_font_ = font; }

    // ---- rollover help (morak_screen_rollover.cpp)
    // What lies under a point: the answering panel (null: nothing), its index and extra value, the
    // long-help flag, the tag object and mode of the rollover box, the help string id (-1 none) with
    // a second string id (0 none), and a text of its own (the buttons').
    struct Rollover {
        panel* target = nullptr;
        int index = 0, extra = 0, long_help = 0, tag_object = 0, tag_mode = 0;
        int string_id = -1, second_id = 0;
        std::string text;
        int text_id = 0; // the language string of a button's text (0: its own text)
    };
    // The help of the topmost answer at a screen point: the mini-map's diamond, the main view, the
    // object panel, the resource panel, the recorded game's player list, the thirty buttons, the ten
    // recorded-game buttons.
    Rollover find_rollover(int x, int y) const;
    // The remembered point and target are dropped; the next rollover is computed at once.
    void forget_rollover();
    // From the idle step while a game runs: the help of what the pointer rests on, after a rest of
    // 125 ms, in the help line, or with the long help in the rollover box.
    void update_rollover();
    // The text of a rollover as it would show ("" hides the help).
    std::string rollover_text(const Rollover& r) const;
    // What shows now: the text ("" nothing) and whether the rollover box shows it.
    const std::string& rollover_shown_text() const { return rollover_shown_text_; }
    int rollover_in_box() const { return rollover_in_box_; }

    // ---- reports for scripts and tests: one line a child or button, '\n' after each
    std::string layout_report() const;
    std::string buttons_report() const;
    // "clock N mode M" for the game clock (N -1) and the countdowns; "line KIND N active A" for the
    // message, chat, trigger and statistics lines; "object ID" of the object panel.
    std::string clocks_report() const;
    std::string lines_report() const;
    std::string object_report() const;

    // ---- children (null when not made)
    VOK_Main_View* main_view() const { return main_view_.get(); }
    diam_map* mini_map() const { return mini_map_.get(); }
    tpnl_btn* button(int i) const { return i >= 0 && i < button_count ? buttons_[i].get() : nullptr; }
    tpnl_btn* replay_button(int i) const {
        return i >= 0 && i < replay_button_count ? replay_buttons_[i].get() : nullptr;
    }
    pnl_msg* statistics_line(int i) const { return stats_[i].get(); }
    tpnl_tim* countdown(int i) const {
        return i >= 0 && i < countdown_count ? countdowns_[i].get() : nullptr;
    }
    pnl_msg* trigger_line(int i) const { return triggers_[i].get(); }
    int visible_chat_lines() const { return visible_chat_lines_; }

    // ---- state (Parts of the game that follow read and set these)
    int32_t statistics_mode = 0;
    int32_t button_page = 0;
    int32_t advanced_buttons = 0;
    int32_t long_rollover_help = 0;
    int32_t game_can_continue = 1;
    int32_t update_interval = 1;
    uint32_t last_update_time = 0;
    int32_t minimap_redraw_interval = 333;
    uint32_t last_minimap_redraw = 0;
    int32_t main_redraw_interval = 100;
    uint32_t last_main_redraw = 0;
    int32_t score_interval = 1000;
    uint32_t last_score_time = 0;
    int32_t idle_blink_interval = 1000;
    int32_t resigned = 0;
    int32_t game_over = 0, replay_ended = 0;
    uint32_t previous_digit_time = 268431360;
    int32_t previous_digit = -1;
    char cheat_buffer[51] = {};
    int32_t cheat_count = 0;
    int32_t end_message = 0;
    uint32_t end_message_time = 0;
    int32_t first_update_done = 0;
    int32_t game_left_ = 0; // quit_game was asked: the update does no more
    int32_t idle_blinking = 0;
    uint32_t idle_blink_time = 0;
    int32_t chat_blink = 0;
    uint32_t chat_blink_time = 0;
    uint32_t objective_blink_time = 0;
    int32_t remembered_age = -1;
    int32_t remembered_selection_id = -1;
    int32_t remembered_selection_count = 0;
    // Terrain ambience (20 s apart, each played at most 6 s).
    int32_t terrain_sound_interval = 20000;
    uint32_t last_terrain_check = 0, terrain_sound_start = 0;
    int32_t terrain_sound_playing = 0;
    // From every idle step of a running game: stops a terrain sound that played 6 s, and every
    // interval starts the one of the terrain the view shows most that has a sound.
    void update_terrain_sound();

  private:
    VOK_Player* viewer() const;
    MORAK_Player* game_viewer() const;
    MORAK_Command_Handler* handler() const;
    VOK_Static_Object* selected_object() const;
    void place_build_list(MORAK_Player* p, int location, int kinds_mask, int shift_too);
    bool work_is_setup(const VOK_Static_Object* o) const;
    void press_stance_button(int stance);
    void press_formation_button(int formation);
    void set_button_help(tpnl_btn* b, int code, const char* text, int hotkey_source);
    void show_line0(int string_id, int colour);
    void prompt(int string_id, int mode);
    void report_shortage(int failing);
    uint64_t selection_signature() const;
    int slot_colour_index(int slot) const;
    void show_chat_line(int line, const char* text, uint32_t start);
    void set_statistics_line(int line, const std::string& text, long rgb, int font);
    void show_score_lines();
    void show_unit_lines();
    void show_worker_lines();
    HFONT line_font_ = nullptr;
    // The rollover state: the remembered point and time, what was found last, whether it shows.
    void show_rollover(uint32_t now);
    void hide_rollover();
    Rollover rollover_;
    int rollover_x_ = -1, rollover_y_ = -1;
    uint32_t rollover_time_ = 0;
    int rollover_shown_ = 0, rollover_in_box_ = 0;
    std::string rollover_shown_text_;
    // Process-wide: set whenever the rollover is forgotten; the time the last rollover text showed.
    static inline int rollover_fresh_ = 1;
    static inline uint32_t rollover_last_shown_ = 0;
    std::string status_text_, info_shown_;
    int chat_newest_ = 0, chat_pending_ = 0, chat_scrolled_ = 0, chat_first_ = 0, chat_last_ = 0;
    long stats_colour_[statistics_count] = {};
    int stats_font_[statistics_count] = {};
    uint64_t buttons_signature_ = 0;
    int current_mouse_mode_ = 0;
    int buttons_selection_id_ = -2, buttons_selection_count_ = 0;
    bool two_stance_buttons_ = false;
    int line0_string_ = 0;
    void group_key(int n, int alt, int ctrl, int shift);
    void hotkey_action(int entry);
    void select_found(VOK_Static_Object* object);
    bool services_is_idle(const VOK_Static_Object* object) const;
    // The end test and sequence of one update; true when the game was left (the screen may be gone).
    bool end_of_game(int result);
    void clear_viewer_selection();
    void refresh_idle_worker_button();
    void show_centre_text(pnl_txt* text, const char* panel_name, int string_id);
    bool load_shapes();
    void setup_object_panel();
    void make_buttons();
    void make_text_panels();
    void place(const MORAK_Screen_Layout& l);
    void reskin(int civilization);
    void style_replay_boxes();
    bool fail(const std::string& why);
    static int clamp_civilization(int civ) { return civ >= 1 && civ <= 8 ? civ : 1; }

    VOK_Game_World* world_ = nullptr;
    MORAK_Screen_Services neutral_services_;
    MORAK_Screen_Services* services_ = &neutral_services_;
    std::string failure_;

    // shapes
    std::unique_ptr<VOK_Shape> frame_art_;
    int frame_art_id_ = 0;
    std::unique_ptr<VOK_Shape> border_shapes_[3];
    std::unique_ptr<VOK_Shape> command_shape_;
    std::unique_ptr<VOK_Shape> tech_icons_[9], unit_icons_[9], building_icons_[9]; // entry 0 unused
    std::unique_ptr<VOK_Shape> game_button_shape_, double_button_shape_, pointer_shape_, misc_icons_;
    std::unique_ptr<VOK_Shape> map_icons_[3];
    VOK_Shape* current_map_icons_ = nullptr;
    std::unique_ptr<VOK_Shape> replay_shape_;

    // children
    std::unique_ptr<VOK_Main_View> main_view_;
    std::unique_ptr<diam_map> mini_map_;
    std::unique_ptr<tpnl_inv> inventory_;
    std::unique_ptr<tpnl_obj> object_panel_;
    std::unique_ptr<tpnl_btn> buttons_[button_count];
    std::unique_ptr<tpnl_btn> replay_buttons_[replay_button_count];
    std::unique_ptr<pnl_txt> replay_labels_[3];
    std::unique_ptr<VOK_Dropdown_Panel> player_list_;
    std::unique_ptr<pnl_msg> help_line_;
    std::unique_ptr<pnl_txt> rollover_box_;
    std::unique_ptr<pnl_txt> centre_text_, centre_text2_, age_text_, info_text_, notice_text_, chat_text_;
    std::unique_ptr<pnl_edit> chat_entry_;
    panel* focus_before_chat_ = nullptr;
    std::unique_ptr<tpnl_tim> clock_;
    std::unique_ptr<tpnl_tim> countdowns_[countdown_count];
    std::unique_ptr<pnl_msg> messages_[message_count];
    std::unique_ptr<pnl_msg> chats_[chat_count];
    std::unique_ptr<pnl_msg> stats_[statistics_count];
    std::unique_ptr<pnl_msg> triggers_[trigger_count];
    int visible_chat_lines_ = 8;
    int skin_civilization_ = -1, skin_width_ = -1, skin_height_ = -1;
    int32_t detached_ = 0, saved_game_state_ = 0;
    int32_t objective_notice_ = 0;
    void blink_objectives();
    int32_t saved_clock_modes_[countdown_count] = {};
    int32_t saved_clock_players_[countdown_count] = {};
    uint32_t last_terrain_second_ = 0;
    int terrain_sound_handle_ = -1;
    void press_replay_speed();
    // An answered question dialog deleted at the next idle step (empty: none).
    std::string answered_dialog_;
    VOK_Command_Log* command_log() const;
};

// Builds a screen; null with the reason in `error` when its setup fails (the half-built screen is
// deleted here).
std::unique_ptr<MORAK_Screen_Game> morak_make_game_screen(VOK_Draw_Area* area, VOK_Game_World* world,
                                                          MORAK_Screen_Services* services,
                                                          std::string& error);
