#pragma once
// Engine settings: the launch and development words of the command line, and the user values kept
// in the registry under the product key (read once at set-up, written back at exit).
#include <string>

struct VOK_Startup_Record;
class VOK_Registry;

// Settings the application object keeps.
struct VOK_Engine_Settings {
    float game_speed = 1.5f;    // single player
    float mp_game_speed = 1.5f; // multiplayer
    int difficulty = 3;         // 0 hardest to 4 easiest
    int rollover_text = 1;      // rollover help shown
    int frame_sync = 0;         // "MSYNC": the paint waits for the display
    int custom_pointer = 0;     // 1: the drawn mouse pointer replaces the system cursor
    char lobby_service_name[256] = {};
};

// Process-wide values set from the registry and the command line. The graphics, the communications
// handler and the debug log read them.
struct VOK_Process_Settings {
    int graphics_detail_level = 3;
    int high_detail = 1; // graphics detail level 2 or more
    int logos = 1;       // logos on screenshots and full-map prints; "NOLOGOS" clears it
    int memory_fill = 0; // "MFILL": draw areas are cleared by a memory fill instead of a blit
    int frame_log = 0;   // "LOGFPS"
    int resend1 = 0;     // "RESEND1=": first resend threshold of the communications handler
    int resend2 = 0;     // "RESEND2="
    int low_memory = 0;  // little physical memory: the game layer keeps its caches small
};

extern VOK_Process_Settings vok_process_settings;

// The upper-cased first 255 characters of a command line: the text every command-line test sees.
std::string vok_upper_command_line(const char* command_line);

// 1 when the upper-cased command line (first 255 characters) contains the word, else 0. A plain
// substring search: a word also matches inside a longer one.
int vok_command_line_has(const char* command_line, const char* word);

// Reads the engine's command-line words into the record, the object's settings and the process-wide
// values. Always succeeds.
void vok_parse_engine_command_line(const char* command_line, VOK_Startup_Record* record,
                                   VOK_Engine_Settings* settings, VOK_Process_Settings* process);

// Takes "LOGDIR:" and "LOGNAME:" into the debug log's process-wide folder and name suffix (done when
// the debug log is made, before the other words are read).
void vok_take_log_settings(const char* command_line);

// Reads the user values at set-up. A missing "Graphics Detail Level", or one outside 0..3, is chosen
// from the machine value "Processor Speed" (measured and stored when missing) and written at once.
void vok_read_registry_settings(VOK_Registry* registry, VOK_Startup_Record* record,
                                VOK_Engine_Settings* settings, VOK_Process_Settings* process);

// Writes the user values back at exit; "Screen Size" only when a draw system exists, the graphics
// detail level only when it is 0..3.
void vok_write_registry_settings(VOK_Registry* registry, const VOK_Startup_Record* record,
                                 const VOK_Engine_Settings* settings, int has_draw_system);

// The graphics detail level a processor clock calls for: 1 below 210 MHz, 2 below 310, else 3.
int vok_detail_level_for_mhz(int mhz);

// The machine value "Custom Mouse" at mouse set-up: 1 passes on, 2 switches the drawn pointer off
// (and gives 0), a missing value is written as 0, anything else gives 0.
int vok_read_custom_mouse(VOK_Registry* registry, VOK_Engine_Settings* settings);
