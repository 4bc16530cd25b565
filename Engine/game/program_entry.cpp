#include "Engine/game/program_entry.h"

#include <cstdio>
#include <new>

#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/string_resource.h"
#include "Engine/game/startup_record.h"
#include "Engine/panels/dialog_panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_txt.h"
#include "Platform/file.h"
#include "Platform/message_box.h"
#include "Platform/paths.h"
#include "Platform/window.h"

char vok_build_stamp[9] = {};

namespace {
constexpr int error_caption_string = 2001;

VOK_Base_Game* make_entry_game(VOK_Startup_Record* record) {
    auto* game = new (std::nothrow) VOK_Entry_Game(record);
    if (game) game->start();
    return game;
}

constexpr const char* title_screen_name = "Title Screen";
constexpr int title_screen_description = 50626;

// The archives in the order the first one holding a number wins; the sound archives are read by
// directory only, the others mapped.
struct Archive {
    const char* name;
    int mapped;
};
constexpr Archive archives[] = {
    {"sounds.drs", 0},      {"sounds_x1.drs", 0},   {"graphics.drs", 1},
    {"graphics_x1.drs", 1}, {"terrain.drs", 1},     {"terrain_x1.drs", 1},
    {"interfac.drs", 1},    {"interfac_x1.drs", 1}, {"gamedata_x1.drs", 1},
};

void write_error_file(int code) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "Error #%d\n", code);
    if (n > 0) plat_write_file_replacing(plat_path("C:\\error.txt").c_str(), text, static_cast<size_t>(n));
}
} // namespace

VOK_Entry_Game::VOK_Entry_Game(VOK_Startup_Record* record) : VOK_Base_Game(record, 0) {}

void VOK_Entry_Game::start() {
    if (error_code == VOK_ERR_NONE && !setup()) fail(VOK_ERR_LANGUAGE);
}

VOK_Entry_Game::~VOK_Entry_Game() {
    panel_system().delete_panel(title_screen_name);
    if (archives_open_)
        for (const Archive& a : archives)
            VOK_Resource_File::close_archive(a.name);
    if (game_language_) {
        if (game_language_library() == game_language_)
            set_language_libraries(nullptr, engine_language_library());
        plat_free_language(game_language_);
    }
}

int VOK_Entry_Game::setup() {
    game_language_ = plat_load_language(game_language_name);
    if (!game_language_) return fail(VOK_ERR_LANGUAGE);
    set_language_libraries(game_language_, engine_language_library());
    // A missing archive does not stop the start: what needs it fails with its own code.
    for (const Archive& a : archives)
        VOK_Resource_File::open_archive(a.name, "tkvf", startup_record->folders[VOK_FOLDER_DATA],
                                        a.mapped ? 0 : 1);
    archives_open_ = 1;
    if (!VOK_Base_Game::setup()) return 0;
    show_title_screen();
    return 1;
}

void VOK_Entry_Game::show_title_screen() {
    if (!back_buffer_area) return;
    // The menus come with the game layer; until then the player sees the product's title on the
    // screen background. A screen that cannot be made leaves the blank screen up.
    auto* screen = new (std::nothrow) VOK_Screen_Panel(title_screen_name);
    if (!screen) return;
    if (!screen->setup(back_buffer_area, "scrtest", title_screen_description, 0)) {
        delete screen;
        return;
    }
    pnl_txt* text = nullptr;
    screen->create_text_one_font(screen, &text, startup_record->window_title, 40, 40, 720, 60, 3, 1, 1, 0);
    panel_system().set_current_screen(title_screen_name, 0);
    request_full_redraw();
    if (main_window) InvalidateRect(main_window, nullptr, 0);
}

char* VOK_Entry_Game::load_string(int id, char* buf, int length) {
    if (!buf) return buf;
    if (length > 0) buf[0] = 0;
    if (!game_language_ || !load_string_resource(game_language_, static_cast<uint32_t>(id), buf, length))
        VOK_Base_Game::load_string(id, buf, length);
    return buf;
}

std::string vok_build_command_line(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
        if (line.size() >= 255) break;
    }
    if (line.size() > 255) line.resize(255);
    return line;
}

void vok_report_startup_failure(VOK_Base_Game* game, int code) {
    if (code == VOK_ERR_OTHER_INSTANCE) return; // the running copy serves the user; nothing to say
    char caption[256];
    char message[256];
    game->load_string(error_caption_string, caption, sizeof(caption));
    game->get_code_text(1, code, 0, message, sizeof(message));
    // The texts are taken first: the object's destructor frees the language tables. Without the
    // tables (a broken install) there is no text to take, and an empty box would tell the player
    // nothing, so say at least what failed.
    if (!caption[0]) std::snprintf(caption, sizeof(caption), "%s", VOK_PRODUCT_TITLE);
    if (!message[0]) std::snprintf(message, sizeof(message), "The game could not start (error #%d).", code);
    delete game;
    MessageBox(nullptr, message, caption, MB_OK | MB_ICONERROR);
    write_error_file(code);
}

int WinMain(HINSTANCE instance, HINSTANCE previous_instance, const char* command_line, int show_command,
            VOK_Game_Factory make_game) {
    std::snprintf(vok_build_stamp, sizeof(vok_build_stamp), "%s", "16:13:58");
    // The system timer already ticks in milliseconds here; there is no resolution to raise.

    VOK_Startup_Record record;
    vok_fill_startup_record(&record, instance, previous_instance, command_line, show_command);

    int exit_code = 0;
    VOK_Base_Game* game = (make_game ? make_game : make_entry_game)(&record);
    if (game) {
        const int code = game->get_error_code();
        if (code == VOK_ERR_NONE) {
            exit_code = game->run();
            delete game;
        } else if (code == VOK_ERR_OTHER_INSTANCE) {
            // Ends silently, but says to the shell that started it that another copy runs. The
            // object cleared its "write settings" flag before the instance check, so deleting it
            // writes no settings over the running copy's.
            delete game;
            exit_code = code;
        } else {
            vok_report_startup_failure(game, code);
            // The shell and scripts that start the game must see that it failed.
            exit_code = code;
        }
    }
    free_string_resource_buffer();
    return exit_code;
}
