#pragma once
// The start-up record: the product description that the program entry fills on its own stack and
// hands to the application object for the whole run. The object keeps a pointer to it, never a copy.
#include <cstdint>

#include "Platform/win_types.h"

inline constexpr int VOK_FOLDER_COUNT = 16;

// Folder indexes of VOK_Startup_Record::folders.
enum VOK_Folder {
    VOK_FOLDER_DATA = 0,
    VOK_FOLDER_PROGRAM = 1,
    VOK_FOLDER_SAVEGAME = 2,
    VOK_FOLDER_SAVEGAME_MULTI = 3,
    VOK_FOLDER_SCENARIO = 4,
    VOK_FOLDER_CAMPAIGN = 5,
    VOK_FOLDER_SOUND = 6,
    VOK_FOLDER_SOUND_TERRAIN = 7,
    VOK_FOLDER_SOUND_CAMPAIGN = 8,
    VOK_FOLDER_SOUND_SCENARIO = 9,
    VOK_FOLDER_SOUND_STREAM = 10,
    VOK_FOLDER_DATA2 = 11,
    VOK_FOLDER_AI = 12,
    VOK_FOLDER_AVI = 13,
    VOK_FOLDER_TAUNT = 14,
    VOK_FOLDER_RANDOM = 15,
};

struct VOK_Startup_Record {
    char title[101];             // window class, single-instance lock name
    char version_text[21];       // machine registry value "Version"
    char window_title[121];      // caption of the main window
    char text_listing_file[261]; // text-table listing read when the data file is rebuilt
    char data_file[261];         // main data file
    HINSTANCE program_instance;
    HINSTANCE previous_instance;
    char registry_key[256]; // product key, opened under both hives
    char command_line[256]; // at most 255 characters and a terminator
    int show_command;
    char icon_resource[41];
    char menu_resource[41]; // empty: no menu
    char palette_name[261];
    char cursor_file_stem[261];
    int comm_player_count; // maximum players handed to the communications handler
    int game_screen_option;
    int single_instance; // 1: run the single-instance check at set-up
    int no_startup_videos;
    int full_screen;
    int direct_draw;
    int system_memory; // draw surfaces in system memory
    int music;
    int sound; // 0 also switches music off
    // Music source, the first one set wins; none set: CD audio with fall-backs.
    int music_from_cd;
    int music_from_midi;
    int music_from_wav;
    int music_from_mp3;
    int edge_scrolling;
    int edge_width;
    int scroll_speed; // as the options dialog and the player profile hold it
    float edge_scroll_step_limit;
    int scroll_time_unit; // milliseconds per scroll step
    float key_scroll_step_limit;
    float nudge_step;
    short mouse_style; // 1 or 2
    int window_width;
    int window_height;
    int menu_width;
    int menu_height;
    int screen_width; // chosen game display size
    short graphics_detail;
    int screen_height;
    uint8_t directplay_ids[3][16]; // [0] is the application identifier
    char folders[VOK_FOLDER_COUNT][261];
};

// Product texts the entry fills in.
inline constexpr const char* VOK_PRODUCT_TITLE = "Quorvane Ostral Tarnholt: Morrow Vovaradud";
inline constexpr const char* VOK_PRODUCT_REGISTRY_KEY =
    "Software\\Orrinworks Entertainment Company LLC\\Quorvane Ostral Tarnholt: Morrow Vovaradud\\1.0";

// Fills every field with this product's values. The command line is cut to 255 characters.
void vok_fill_startup_record(VOK_Startup_Record* record, HINSTANCE instance, HINSTANCE previous_instance,
                             const char* command_line, int show_command);
