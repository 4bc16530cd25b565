/*
 * Fills the startup record with the product's fixed values and the caller's handles, command line
 * and show command. The whole record is zeroed first, then each text is copied with a limit taken
 * from its own array, so every string ends inside its field. The screen size, the scroll speed and
 * the music and sound switches are starting values that the command-line words or the registry
 * reader can replace.
 */
#include "Engine/game/startup_record.h"

#include <cstdio>
#include <cstring>

namespace {
// N is deduced from the array, so a plain pointer does not compile here. snprintf cuts at N - 1
// characters and adds the terminator; the "%s" keeps percent signs in src plain text, and null
// gives an empty string.
template <size_t N> void copy_text(char (&dst)[N], const char* src) {
    std::snprintf(dst, N, "%s", src ? src : "");
}

// Fixed identifiers of this product; every instance that should meet another uses the same first one.
constexpr uint8_t directplay_ids[3][16] = {
    {0x5A, 0x3C, 0x71, 0xE2, 0x94, 0x0B, 0x4D, 0x6F, 0xA1, 0x27, 0xC8, 0x53, 0x1E, 0xB6, 0x0D, 0x89},
    {0x2F, 0xD4, 0x68, 0x13, 0xB9, 0x7E, 0x42, 0xC5, 0x8A, 0x06, 0xF1, 0x3D, 0x97, 0x5C, 0x20, 0xE8},
    {0xC3, 0x19, 0xA7, 0x4E, 0x60, 0xD2, 0x8B, 0x35, 0x7F, 0xE4, 0x0A, 0x96, 0x2B, 0xD8, 0x41, 0x7C},
};

// The order must match the VOK_Folder indexes, since the filler copies entry i to folders[i].
constexpr const char* folder_names[VOK_FOLDER_COUNT] = {
    "data\\",
    "",
    "savegame\\",
    "savegame\\multi\\",
    "scenario\\",
    "campaign\\",
    "sound\\",
    "sound\\terrain\\",
    "sound\\campaign\\",
    "sound\\scenario\\",
    "sound\\stream\\",
    "data\\",
    "ai\\",
    "avi\\",
    "taunt\\",
    "random\\",
};
} // namespace

void vok_fill_startup_record(VOK_Startup_Record* r, HINSTANCE instance, HINSTANCE previous_instance,
                             const char* command_line, int show_command) {
    // Must come first, as it wipes every field, the bytes behind each text included.
    std::memset(r, 0, sizeof(*r));
    copy_text(r->title, VOK_PRODUCT_TITLE);
    copy_text(r->version_text, "1.1");
    std::snprintf(r->window_title, sizeof(r->window_title), "%s", r->title);
    copy_text(r->text_listing_file, "tr_wrld.txt");
    copy_text(r->data_file, "data\\kolvi_x1.dat");
    r->program_instance = instance;
    r->previous_instance = previous_instance;
    copy_text(r->registry_key, VOK_PRODUCT_REGISTRY_KEY);
    copy_text(r->command_line, command_line); // snprintf keeps the first 255 characters
    r->show_command = show_command;
    copy_text(r->icon_resource, "AppIcon");
    copy_text(r->menu_resource, "");
    copy_text(r->palette_name, "palette");
    copy_text(r->cursor_file_stem, "mcursors");
    r->comm_player_count = 8;
    r->game_screen_option = 1;
    r->single_instance = 1;
    r->no_startup_videos = 0;
    r->full_screen = 1;
    r->direct_draw = 1;
    r->system_memory = 0;
    r->music = 1;
    r->sound = 1;
    r->music_from_cd = 0;
    r->music_from_midi = 0;
    r->music_from_wav = 0;
    r->music_from_mp3 = 0;
    r->edge_scrolling = 1;
    r->edge_width = 3;
    r->scroll_speed = 84;
    r->edge_scroll_step_limit = 1.0f;
    r->scroll_time_unit = 42;
    r->key_scroll_step_limit = 1.0f;
    r->nudge_step = 0.05f;
    r->mouse_style = 2;
    r->window_width = 800;
    r->window_height = 600;
    r->menu_width = 800;
    r->menu_height = 600;
    r->screen_width = 800;
    r->graphics_detail = 3;
    r->screen_height = 600;
    std::memcpy(r->directplay_ids, directplay_ids, sizeof(directplay_ids));
    for (int i = 0; i < VOK_FOLDER_COUNT; ++i)
        copy_text(r->folders[i], folder_names[i]);
}
