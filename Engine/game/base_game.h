#pragma once
// The engine's application object. Exactly one exists; the game layer derives from it, overrides
// chosen operations and runs its own set-up around the engine's.
//
// It owns the program's services (draw system, mouse pointer, sound system, music player, stream
// sound manager, fonts, shapes, interface sounds, communications handler, registry key, debug log,
// player profile, world), runs the start-up steps with their error codes, the main window with its
// message loop, window procedure, idle step and paint, and shuts everything down in order.
//
// Message handlers answer 0 when the message is fully handled and non-zero when the default
// processing should also run; the hooks for the game layer answer 1 in the engine.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/game/game_options.h"
#include "Engine/game/settings.h"
#include "Engine/panels/panel_host.h"
#include "Platform/display.h"
#include "Platform/language.h"
#include "Platform/win_messages.h"
#include "Platform/win_types.h"

struct VOK_Startup_Record;
struct plat_font;
struct plat_instance_lock;
struct plat_cursor;
class VOK_Draw_Area;
class VOK_Draw_System;
class VOK_Shape;
class VOK_Wave_Sound;
class VOK_Sound_System;
class VOK_Main_View;
class diam_map;
class VOK_Music_Player;
class VOK_Stream_Sound_Manager;
class VOK_Message_Log;
class VOK_Comm_Handler;
class VOK_Registry;
class VOK_Comm_Services;
class VOK_World_Services;
class VOK_Debug_Log;
class VOK_Game_Info;
class VOK_Campaign_File;
class VOK_Scenario_Header;
class VOK_Scenario;
class VOK_Game_World;
class VOK_Player;
class mouseptr;
class panel;

// Start-up error codes (the failed step).
enum VOK_Startup_Error {
    VOK_ERR_NONE = 0,
    VOK_ERR_LANGUAGE = 1, // language table, or set-up failed without a code of its own
    VOK_ERR_COMMAND_LINE = 2,
    VOK_ERR_OTHER_INSTANCE = 4, // ends silently
    VOK_ERR_WINDOW_CLASS = 5,
    VOK_ERR_WINDOW = 6,
    VOK_ERR_DISPLAY = 7,
    VOK_ERR_MOUSE = 8,
    VOK_ERR_COMM = 9,
    VOK_ERR_SOUND = 10,
    VOK_ERR_FONTS = 11,
    VOK_ERR_INTERFACE_SOUNDS = 12,
    VOK_ERR_BLANK_SCREEN = 13,
    VOK_ERR_REGISTRY = 14,
    VOK_ERR_DEBUG_LOG = 15,
    VOK_ERR_MESSAGE_LOG = 16,
    VOK_ERR_PALETTE = 17,
    VOK_ERR_DESKTOP_DEPTH = 19,
    VOK_ERR_DIRECTPLAY = 20,
    VOK_ERR_MEMORY = 23,
};

// Game states: what the program is doing.
enum VOK_Game_State {
    VOK_STATE_NONE = 0,
    VOK_STATE_VIDEO = 1,
    VOK_STATE_MENUS = 2,
    VOK_STATE_STARTING = 3,
    VOK_STATE_RUNNING = 4,
    VOK_STATE_ENDED = 5,
    VOK_STATE_DIALOG = 6,
    VOK_STATE_EDITOR = 7,
};

// One timing category: milliseconds of one kind of work, rolled over once a second.
struct VOK_Timing_Category {
    uint32_t total = 0;             // this second
    uint32_t last_second_total = 0; // the last second
    uint32_t rollover_time = 0;     // time of the last rollover
    uint32_t counts_toward_frame = 0;
    uint32_t manual = 0;     // not rolled over by the statistics
    uint32_t last_value = 0; // last value added
    uint32_t largest = 0;    // largest single value this second
    uint32_t last_second_largest = 0;
};

// Music position kept while music is shut down.
struct VOK_Remembered_Music {
    uint8_t playing = 0;
    int first_track = 0;
    int last_track = 0;
    int current_track = 0;
    char file_name[260] = {};
    int mode = 0;
    int position = 0;
};

class VOK_Base_Game {
  public:
    static constexpr int timing_category_count = 30;
    static constexpr int menu_stream_count = 5;
    static constexpr int saved_stream_count = 5;
    static constexpr int seat_count = 9;

    // ---- construction, set-up and shut-down (base_game.cpp)
    // Builds the object on the record (kept by pointer for the whole run); with run_setup it also
    // runs setup(). Failures leave a start-up error code.
    VOK_Base_Game(VOK_Startup_Record* record, int run_setup);
    virtual ~VOK_Base_Game();
    VOK_Base_Game(const VOK_Base_Game&) = delete;
    VOK_Base_Game& operator=(const VOK_Base_Game&) = delete;

    // The start-up steps; 0 with the failed step's code stored.
    virtual int setup();
    virtual int get_error_code() const { return error_code; }
    // Language string from the engine table into buf, empty when missing, always terminated at
    // length - 1.
    virtual char* load_string(int id, char* buf, int length);
    // The language string in a 512-byte buffer shared by every caller.
    virtual char* get_string(int id);
    // kind 1: start-up error code to its message; kind 2: the code is itself a string id; any other
    // kind: empty. The engine ignores `extra`.
    virtual char* get_code_text(int kind, int code, int extra, char* buf, int length);
    virtual char* get_error_text(int kind, int code, char* buf, int length) {
        return get_code_text(kind, code, 0, buf, length);
    }
    // 1 when the upper-cased first 255 characters of the command line contain the word.
    int check_command_line(const char* word) const;
    virtual int parse_command_line();
    // Clears the process-wide values that the game layer's command-line reading uses.
    virtual void reset_globals() {}
    // The engine's does nothing; the game layer picks its scrolling values by the mouse style.
    virtual void apply_mouse_style() {}
    virtual int open_registry_key();
    virtual int setup_debug_log();
    virtual int register_window_class();
    virtual int create_main_window();
    virtual int setup_display();
    virtual int load_palette();
    virtual int setup_mouse();
    virtual int create_message_log();
    virtual int create_comm_handler();
    // Deletes the communications handler and makes it again.
    virtual int restart_comm();
    virtual int show_blank_screen();
    // The engine world; the game layer makes its own class. Null when it cannot be made.
    virtual VOK_Game_World* create_world();
    // What the world asks of the application (teams, seats, the path search budget); a world the
    // game layer makes installs it as its services.
    VOK_World_Services* world_services();
    // The communications handler's own player number, -1 without a handler.
    int get_my_comm_player() const;
    void read_registry_settings();
    void write_registry_settings();

    // ---- interface fonts, shapes and sounds (base_game_fonts.cpp)
    // The 36 fonts from language strings (face, size in points, style letters B and I); a font that
    // cannot be made stays empty. 0 only when no device context can be had.
    virtual int setup_fonts();
    // Frees the fonts, shapes and interface sounds (the destructor; a second set-up).
    void free_interface_tables();
    // The record, or null before the fonts exist or for an index outside 0..35.
    VOK_Font_Info* get_font(int index);
    virtual int load_shapes();
    VOK_Shape* get_shape(int index);
    virtual int load_interface_sounds();
    VOK_Wave_Sound* get_interface_sound(int index);
    // 0 when the table or the entry is missing; else the entry plays from the start.
    int play_interface_sound(int index, int pan, int volume);
    // A map save area is made by the full-map print, which this build does not have yet.
    virtual int create_map_save_area() { return 1; }

    // ---- main window, message loop, window procedure and idle step (base_game_window.cpp)
    // The message loop; returns the exit code (the WM_QUIT's value).
    virtual int run();
    virtual int pre_translate_message(struct MSG*) { return 1; }
    virtual LRESULT window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The static procedure of the window: forwards to the process-wide object (0 without one).
    static LRESULT static_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // 1, or 0 while the window is not ready.
    virtual int handle_idle();
    virtual LRESULT on_mouse_move(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_mouse_wheel(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_key_down(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_user_message(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_command(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_mci_notify(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_paint(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_activate_app(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_init_menu(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_exit_menu_loop(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_size(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_palette_changed(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_query_new_palette(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_close(HWND, UINT, WPARAM, LPARAM);
    virtual LRESULT on_destroy(HWND, UINT, WPARAM, LPARAM);
    // Hooks for the game layer.
    virtual int spare_event() { return 1; }
    virtual int mouse_moved(int, int, int, int, int, int) { return 1; }
    virtual int key_pressed(int, int, int, int, int) { return 1; }
    virtual int user_message(int, int) { return 1; }
    virtual int command(WPARAM, LPARAM) { return 1; }
    virtual int mci_notify() { return 1; }
    virtual int activated() { return 1; }
    virtual int deactivated() { return 1; }
    virtual int menu_opened() { return 1; }
    virtual int menu_closed() { return 1; }
    virtual int resized() { return 1; }
    virtual int close_requested() { return 1; }
    virtual void idle_hook_1() {}
    virtual void idle_hook_2() {}
    virtual void set_game_state(int state) { game_state = state; }
    int get_game_state() const { return game_state; }
    // Sends WM_CLOSE to the main window: the normal way to end the program.
    void close_window();
    void update_window();
    // The paint preparation; 0 stops the paint.
    int validate_window();
    // Writes the back buffer as the next "Screenshots/scrNNN.BMP" of the user's data folder (the
    // logo lines on shots of the "Game Screen" unless "NOLOGOS"); 1 only when the file was written.
    virtual int take_screenshot();
    // The folder screenshots and map prints go to (a real path).
    virtual std::string screenshot_folder() const;
    // The path of the last screenshot written, and the sound a screenshot plays (made on the first).
    std::string last_screenshot;
    VOK_Wave_Sound* screenshot_sound = nullptr;
    VOK_Sound_System* screenshot_sound_system = nullptr;

    // ---- game options and accessors (base_game_options.cpp)
    virtual void send_options();
    virtual void receive_options();
    void fill_options_record(VOK_Game_Options* record);
    void apply_options_record(const VOK_Game_Options& record);
    float get_options_value() const { return options.options_value; }
    virtual int is_scenario_game() { return options.scenario_game; }
    virtual int is_not_scenario_game() { return !options.scenario_game; }
    virtual int is_campaign_game() { return campaign_game; }
    int is_recorded_game() const { return recorded_game; }
    void set_recorded_game(int flag) { recorded_game = flag; }
    char* get_game_name() { return options.game_name; }
    void set_game_name(const char* name);
    virtual int is_single_player() const { return options.single_player; }
    int is_multiplayer() const { return options.multiplayer; }
    void set_single_player(int flag);
    void set_multiplayer(int flag);
    int get_map_width() const { return options.map_width; }
    int get_map_height() const { return options.map_height; }
    void set_map_dimensions(int width, int height, int third);
    int get_cheats_enabled() const { return options.cheats_allowed; }
    void set_cheats_enabled(int flag) { options.cheats_allowed = static_cast<uint8_t>(flag); }
    int get_record_game() const { return options.record_game; }
    void set_record_game(int flag) { options.record_game = static_cast<uint8_t>(flag); }
    int get_fog_of_war() const { return options.fog_of_war; }
    void set_fog_of_war(int flag) { options.fog_of_war = static_cast<uint8_t>(flag); }
    int get_debug_mode() const { return options.debug; }
    // Slots 0..8 (others: 0 and nothing stored).
    int get_player_version(int slot) const;
    void set_player_version(int slot, int version);
    void set_player_flags(int slot, uint8_t flags);
    // "1.0", "1.1" or "1.X"; code 0 counts as this program's own version, 2.
    const char* get_player_version_text(int slot) const;
    int get_difficulty() const { return options.difficulty; }
    void set_difficulty(int value) { options.difficulty = static_cast<uint8_t>(value); }
    // The game's rule options, which the research states consult; the game layer answers them.
    virtual int get_all_techs() const { return 0; }
    // Game type 1 and game type 2.
    virtual int is_terminate_the_commander() const { return 0; }
    virtual int is_death_match() const { return 0; }
    int get_player_count() const { return options.player_count; }
    void set_player_count(int count) { options.player_count = static_cast<uint8_t>(count); }
    // 1 (no team) for slots outside 0..8.
    int get_player_team(int slot) const;
    void set_player_team(int slot, int team);
    int get_path_finding() const { return path_finding; }
    int get_mp_path_finding() const { return options.mp_path_finding; }
    void set_path_finding(int level) { path_finding = static_cast<uint8_t>(level); }
    void set_mp_path_finding(int level) { options.mp_path_finding = static_cast<uint8_t>(level); }
    // The path finders' process-wide search budget from a path-finding level (1: 5000, 2: 7500, else
    // 2500). Games set it when they start, load or play back: a new game from the level in use (the
    // multiplayer level in a multiplayer game, else the single-player one), a loaded saved game from
    // the single-player level, a continued multiplayer game from the multiplayer level.
    void set_path_finding_budget(int level);
    void set_path_finding_budget() {
        set_path_finding_budget(is_multiplayer() ? get_mp_path_finding() : get_path_finding());
    }
    void set_restored_game(int flag) { options.restored_game = static_cast<uint8_t>(flag); }
    float get_game_speed() const { return settings.game_speed; }
    void set_game_speed(float speed) { settings.game_speed = speed; }
    float get_mp_game_speed() const { return options.mp_game_speed; }
    void set_mp_game_speed(float speed) { options.mp_game_speed = speed; }
    void lock_speed() { options.speed_locked = 1; }
    void unlock_speed() { options.speed_locked = 0; }
    int get_speed_locked() const { return options.speed_locked; }
    void set_speed_locked(int flag) { options.speed_locked = flag ? 1 : 0; }
    void lock_teams() { options.teams_locked = 1; }
    void unlock_teams() { options.teams_locked = 0; }
    int get_teams_locked() const { return options.teams_locked; }
    void set_teams_locked(int flag) { options.teams_locked = flag ? 1 : 0; }
    int get_alt_save_folder() const { return alt_save_folder; }
    void set_alt_save_folder(int value) { alt_save_folder = value; }
    virtual char* get_extra_text();
    // Seat table and countdowns: slots 0..8 only.
    int get_slot_player(int slot) const;
    void set_slot_player(int slot, int player);
    // The lowest slot holding the player, or -1.
    int find_slot_of_player(int player) const;
    void clear_player_countdown(int slot);
    // Stores value when it is smaller than the previous one or the previous one is negative;
    // returns the previous value (0 outside 0..8).
    int update_player_countdown(int slot, int value);
    // 0 for a slot outside 0..8 (out untouched), else 1 with the countdown in out.
    int get_player_countdown(int slot, int* out) const;

    // ---- frame timing, statistics and status line (base_game_timing.cpp)
    void init_timing_categories();
    void reset_timing();
    void add_timing(int category, uint32_t ms);
    void set_timing_last(int category, uint32_t ms);
    void count_update() { ++updates_this_second; }
    void count_view_draw() { ++view_draws_this_second; }
    uint32_t get_timing_last_second(int category) const;
    uint32_t get_timing_last(int category) const;
    uint32_t get_timing_total(int category) const;
    uint32_t get_update_count() const { return updates_this_second; }
    uint32_t get_last_update_count() const { return last_second_updates; }
    // Once a second: rolls the categories over, derives the rates, shows the status line and
    // writes the frame log line. `now` is the millisecond clock.
    virtual void update_frame_statistics(uint32_t now);
    virtual void show_frame_statistics();
    virtual void update_window_title();
    const VOK_Timing_Category& get_timing(int category) const { return timing[category]; }

    // ---- sound and music hosting (base_game_sound.cpp)
    // 1 (the program runs silent when the device does not get ready).
    virtual int setup_sound();
    virtual int setup_music();
    virtual int shutdown_sound();
    virtual int restart_sound();
    virtual int shutdown_music();
    virtual void pause_music();
    virtual void resume_music();

    // ---- player profile, scenario information and campaign list (base_game_profile.cpp)
    int get_current_person_index() const;
    void select_person(int index);
    void rename_person(int index, const char* name);
    void scan_campaigns();
    // The current campaign scenario (its index, or -1) with its campaign and person.
    int get_campaign_position(int* campaign, int* person, int* scenario) const;
    // 1 when the profile accepted the person, the campaign and (forced) the scenario.
    int select_campaign_position(int campaign, int person, int scenario);
    // Marks the current campaign scenario done, opens the next and saves the profile.
    void complete_scenario();
    // Scenario information read from a stream at its uncompressed header; null when damaged.
    virtual VOK_Scenario_Header* read_scenario_info(int descriptor);
    // The scenario information of the world's scenario, uncompressed; a 32-bit 0 without one.
    void save_scenario_info(int descriptor);
    // New scenario information describing the scenario: version 2, the time now, its instructions.
    virtual VOK_Scenario_Header* make_scenario_info(const VOK_Scenario* scenario);
    // A scenario record read from the compressed stream; null when it is refused.
    virtual VOK_Scenario* read_scenario(int descriptor);
    // The scenario record of a scenario file of the scenario folder (a bare name), or of the current
    // campaign scenario; null when it cannot be read.
    // `folder` (with its trailing separator) reads the file from another scenario folder than the
    // start-up record's, such as the player's own.
    VOK_Scenario* load_scenario_info(const char* file_name, int from_campaign, const char* folder = nullptr);
    // The save stream on the current person's current campaign scenario, or -1.
    int open_campaign_scenario();

    // ---- cursor, pause, display size and world access (base_game_display.cpp)
    void show_cursor();
    void hide_cursor();
    void set_windows_cursor_mode(int flag);
    void set_cursor(plat_cursor* cursor);
    void set_pointer_shape(int index);
    // Client coordinates in a window (halves above 60000 taken as negative), screen in full screen.
    void get_cursor_pos(POINT* point);
    // The wait state (busy cursor, panel input off).
    virtual void begin_wait();
    virtual void end_wait();
    // 0 in the scenario editor; 0 in a single-player game unless forced; else the handler's.
    int is_paused(int force) const;
    virtual void toggle_pause();
    void set_pause(int on, int reason);
    void use_game_display_size();
    void use_menu_display_size();
    void set_screen_size(int width, int height);
    void set_graphics_detail(int level);
    int get_graphics_detail() const;
    virtual void set_display_size(int width, int height);
    void request_full_redraw();
    virtual void set_mouse_mode(int mode, int value) {
        mouse_mode = mode;
        mouse_mode_value = value;
    }
    virtual void set_current_player(int player);
    VOK_Player* get_current_player() const;
    VOK_Player* get_player(int number) const;
    void set_map_all_visible(int flag);
    void set_map_fog(int flag);
    void stop_world_sounds();
    // 0 without a world; else the sums over every player's three totals, and 1.
    int sum_player_totals(int32_t* a, int32_t* b, int32_t* c) const;
    // Deletes the panel and clears the pointer.
    void delete_panel(panel** p);

    // ---- small queries the game layer answers
    // The game screen's main view and mini-map while it shows them (it sets the fields), else null.
    virtual void* get_main_view() { return main_view; }
    // Flashes the object in the main view (kinds as the view's flashes take them); no main view, no flash.
    virtual void flash_in_main_view(int32_t object_id, int32_t duration_ms, int32_t kind, int32_t end_kind);
    virtual void* get_mini_map() { return mini_map; }
    // The main view's height in pixels (0 without one): where sounds on the map are heard from.
    int32_t main_view_height() const;
    VOK_Main_View* main_view = nullptr;
    diam_map* mini_map = nullptr;
    virtual void notify(int, int, int, int, int) {}
    virtual void show_game_message(const char*) {}
    virtual int check_cheat_code(int, const char*) { return 0; }
    virtual int is_object_on_screen(void*) { return 0; }
    virtual int reserved_query() { return 0; }
    virtual int is_fog_on() { return 1; }

    // ---- fields
    uint8_t main_menu_choice = 255;
    int menu_streams[menu_stream_count] = {-1, -1, -1, -1, -1};
    int pauses_left = 10;
    std::unique_ptr<VOK_Game_Info> profile;
    std::vector<std::unique_ptr<VOK_Campaign_File>> campaign_files; // the profile's campaign list
    VOK_Startup_Record* startup_record = nullptr;
    HWND main_window = nullptr;
    int window_ready = 0;
    // The application is the active one (WM_ACTIVATEAPP); panels paint only while it is.
    int app_active = 1;
    HPALETTE palette = nullptr;
    int window_style = 0;
    int game_seed_setting = -1;
    int map_seed_setting = -1;
    int game_seed_used = -1;
    int map_seed_used = -1;
    int game_size_in_use = 0;
    int error_code = VOK_ERR_NONE;
    int timer_id = 0;
    std::unique_ptr<VOK_Draw_System> draw_system;
    // The back buffer everything is drawn into, once the display exists.
    VOK_Draw_Area* back_buffer_area = nullptr;
    uint8_t object_display_mode = 2;
    int custom_pointer = 0;
    int16_t shape_count = 0;
    std::unique_ptr<VOK_Shape*[]> shapes;
    std::unique_ptr<VOK_Sound_System> sound_system;
    std::unique_ptr<VOK_Music_Player> music_player;
    int16_t interface_sound_count = 0;
    std::unique_ptr<VOK_Wave_Sound*[]> interface_sounds;
    int sample_rate = 44100;
    std::unique_ptr<VOK_Stream_Sound_Manager> stream_sound_manager;
    VOK_Remembered_Music remembered_music;
    std::unique_ptr<VOK_Message_Log> message_log; // also the process-wide log
    std::unique_ptr<VOK_Comm_Handler> comm_handler;
    std::unique_ptr<VOK_Comm_Services> comm_services; // what the handler asks of the application
    std::unique_ptr<VOK_World_Services> world_services_;
    int comm_settings[5] = {};
    // The session port every communications handler this application makes starts with (0: the
    // handler's standard port).
    uint16_t session_port = 0;
    std::unique_ptr<VOK_Debug_Log> debug_log;
    int log_to_file = 0;
    std::unique_ptr<VOK_Registry> registry;
    int game_state = VOK_STATE_NONE;
    int mouse_mode = 0;
    int mouse_mode_value = 0;
    std::unique_ptr<mouseptr> mouse_pointer;
    int pointer_drawn = 0;
    int cursor_shown = 1;
    int windows_cursor_mode = 1;
    plat_cursor* cursor = nullptr;
    plat_cursor* last_cursor = nullptr;
    int input_enabled = 1;
    HWND input_blocking_window = nullptr;
    char program_folder[261] = {};
    char language_library_name[263] = "language.dll";
    HLANGUAGE language_library = nullptr;
    VOK_Game_World* world = nullptr; // owned
    int full_redraw = 1;
    char status_text[256] = {};
    uint32_t frames_this_second = 0;
    uint32_t updates_this_second = 0;
    uint32_t view_draws_this_second = 0;
    uint32_t last_second_frames = 0;
    uint32_t last_second_updates = 0;
    uint32_t last_second_view_draws = 0;
    uint32_t frame_rate = 0;
    uint32_t update_rate = 0;
    uint32_t view_rate = 0;
    VOK_Timing_Category timing[timing_category_count];
    int game_screen_values[3] = {};
    VOK_Game_Options options;
    int campaign_game = 0;
    int recorded_game = 0;
    int game_state_value = 0;
    int seat_players[seat_count] = {};
    int countdowns[seat_count] = {};
    int auto_paused = 0;
    int pause_state = 0;
    int pause_reason = 0;
    int alt_save_folder = 0;
    char saved_stream_names[saved_stream_count][260] = {};
    int saved_stream_positions[saved_stream_count] = {};
    uint8_t path_finding = 2;
    int last_civilization = 0;
    VOK_Engine_Settings settings;
    int custom_mouse = 0; // the machine value "Custom Mouse" as mouse set-up takes it
    int has_draw_system = 0;
    int registry_settings_read = 0;
    plat_instance_lock* instance_lock = nullptr;
    int16_t font_count = 0;
    std::unique_ptr<VOK_Font_Info[]> fonts;
    std::FILE* frame_log = nullptr;

    // Process-wide state of the window procedure.
    int deactivated_flag = 0;
    int pointer_reset = 0;
    uint32_t last_palette_service = 0;
    uint32_t last_statistics_time = 0;
    int statistics_second = 0;
    int cursor_restore_request = 0;
    int statistics_run_once = 0;
    // Set by the scenario editor: the loop always polls.
    static int editor_flag;
    // Set while a test harness steps the clock with the idle steps: the loop always polls, since a
    // blocking wait for a timer would wait for a clock that only the idle step moves.
    int harness_poll = 0;

  protected:
    // Records the first failure only: a step that stored its own code keeps it.
    int fail(int code);

  private:
    int check_single_instance();
    void write_install_values();
    void read_data_file_header();
    void write_frame_log_line();
    char string_buffer_[512] = {};
};

// The process-wide game object: set by the constructor, cleared by the destructor.
extern VOK_Base_Game* vok_game;

// The save time stamp of a scenario file's information ("<scenario folder><name>"), which tells two
// versions of one scenario apart; 0 when it cannot be read.
int32_t get_scenarion_checksum(const char* file_name);
