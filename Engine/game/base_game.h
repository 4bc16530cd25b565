#pragma once
// The engine's application object. Exactly one exists; the game layer derives from it, overrides
// chosen operations and runs its own set-up around the engine's.
//
// This is the start-up core only: the start-up record, the registry key with the engine settings,
// the command line, the debug log, the engine language table, the memory check and the
// single-instance lock. The window, display, sound, fonts and the real message loop come later.
#include <memory>

#include "Engine/game/settings.h"
#include "Platform/display.h"
#include "Platform/language.h"
#include "Platform/win_types.h"

struct VOK_Startup_Record;
struct plat_font;
class VOK_Draw_Area;
class VOK_Shape;
class VOK_Wave_Sound;

// One interface font: its handle (null when making it failed), the average character width and
// the line height (text height plus external leading, or plus 1 without leading), in pixels.
struct VOK_Font_Info {
    plat_font* font = nullptr;
    int32_t char_width = 0;
    int32_t line_height = 0;
};
struct plat_instance_lock;
class VOK_Registry;
class VOK_Debug_Log;
class VOK_Game_World;
class VOK_Player;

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

class VOK_Base_Game {
  public:
    // Builds the object on the record (kept by pointer for the whole run); with run_setup it also
    // runs setup(). Failures leave a start-up error code.
    VOK_Base_Game(VOK_Startup_Record* record, int run_setup);
    virtual ~VOK_Base_Game();
    VOK_Base_Game(const VOK_Base_Game&) = delete;
    VOK_Base_Game& operator=(const VOK_Base_Game&) = delete;

    // The start-up steps; 0 with the failed step's code stored.
    virtual int setup();
    // The message loop; returns the exit code.
    virtual int run();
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

    // ---- interface fonts, shapes and sounds (base_game_fonts.cpp)
    // The 36 fonts from language strings (face, size in points, style letters B and I); a font that
    // cannot be made stays empty. 0 only when no device context can be had.
    int setup_fonts();
    // Frees the fonts, shapes and interface sounds (the destructor; a second set-up).
    void free_interface_tables();
    // The record, or null before the fonts exist or for an index outside 0..35.
    VOK_Font_Info* get_font(int index);
    int load_shapes();
    VOK_Shape* get_shape(int index);
    virtual int load_interface_sounds();
    VOK_Wave_Sound* get_interface_sound(int index);
    // 0 when the table or the entry is missing; else the entry plays from the start.
    int play_interface_sound(int index, int pan, int volume);
    // The wait state (busy cursor, panel input off); the panels only end it.
    virtual void begin_wait() { input_enabled = 0; }
    virtual void end_wait() { input_enabled = 1; }
    virtual int is_single_player() const { return 1; }

    // game questions the definitions ask; the game layer answers from its options
    // The viewing player of the world, or none.
    virtual VOK_Player* get_current_player() { return nullptr; }
    virtual VOK_Game_World* get_world() { return nullptr; }
    virtual int get_all_techs() { return 0; }
    // Game type 1 and game type 2.
    virtual int is_terminate_the_commander() { return 0; }
    virtual int is_death_match() { return 0; }
    // 0 hardest to 4 easiest.
    virtual int get_difficulty() { return 3; }

    int open_registry_key();
    int setup_debug_log();
    void read_registry_settings();
    void write_registry_settings();

    VOK_Startup_Record* startup_record = nullptr;
    HWND main_window = nullptr;
    int error_code = VOK_ERR_NONE;
    int custom_mouse = 0; // the machine value "Custom Mouse" as mouse set-up takes it
    int has_draw_system = 0;
    int registry_settings_read = 0;
    int last_civilization = 0;
    VOK_Engine_Settings settings;
    char program_folder[261] = {};
    char language_library_name[263] = "language.dll";
    HLANGUAGE language_library = nullptr;
    std::unique_ptr<VOK_Registry> registry;
    std::unique_ptr<VOK_Debug_Log> debug_log;
    plat_instance_lock* instance_lock = nullptr;
    // The application is the active one (WM_ACTIVATEAPP); panels paint only while it is.
    int app_active = 1;
    int input_enabled = 1;
    // The back buffer everything is drawn into, once the display exists; the game palette.
    VOK_Draw_Area* back_buffer_area = nullptr;
    HPALETTE palette = nullptr;
    int16_t font_count = 0;
    std::unique_ptr<VOK_Font_Info[]> fonts;
    int16_t shape_count = 0;
    std::unique_ptr<VOK_Shape*[]> shapes;
    int16_t interface_sound_count = 0;
    std::unique_ptr<VOK_Wave_Sound*[]> interface_sounds;

  protected:
    // Records the first failure only: a step that stored its own code keeps it.
    int fail(int code);

  private:
    int check_single_instance();
    void write_install_values();
    char string_buffer_[512] = {};
};

// The process-wide game object: set by the constructor, cleared by the destructor.
extern VOK_Base_Game* vok_game;
