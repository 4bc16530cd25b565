#include "Engine/game/base_game.h"

#include <cstdio>
#include <cstring>

#include "Engine/foundation/debug_log.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/registry.h"
#include "Engine/foundation/string_resource.h"
#include "Engine/game/startup_record.h"
#include "Platform/clock.h"
#include "Platform/instance_lock.h"
#include "Platform/system.h"
#include "Platform/window.h"

VOK_Base_Game* vok_game = nullptr;

namespace {
// Physical memory the game cannot start without, and the limits below which it runs lean.
constexpr uint64_t min_total_memory = 28ull * 1024 * 1024;
constexpr uint64_t lean_total_memory = 62ull * 1024 * 1024;
constexpr uint64_t lean_free_memory = 64ull * 1024 * 1024;

constexpr int lobby_service_string = 9542;

// The message string of each start-up error code; 0: no text.
int startup_error_string(int code) {
    switch (code) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 14:
    case 15:
        return 2002;
    case 7:
    case 8:
    case 11:
    case 13:
    case 17:
        return 2003;
    case 10:
    case 12:
        return 2004;
    case 9:
    case 16:
        return 2005;
    case 19:
        return 2011;
    case 20:
        return 2013;
    case 23:
        return 2017;
    default:
        return 0;
    }
}

template <size_t N> void copy_text(char (&dst)[N], const std::string& src) {
    std::snprintf(dst, N, "%s", src.c_str());
}

} // namespace

VOK_Base_Game::VOK_Base_Game(VOK_Startup_Record* record, int run_setup) : startup_record(record) {
    vok_game = this;
    copy_text(program_folder, plat_current_folder());

    if (!open_registry_key()) {
        fail(VOK_ERR_REGISTRY);
        return;
    }
    write_install_values();
    // The data CD search probes CD-ROM drives for the product file and records the drive as
    // "CDPath"; this platform has no such drives, so there is nothing to find or record.
    if (!setup_debug_log()) {
        fail(VOK_ERR_DEBUG_LOG);
        return;
    }
    if (run_setup && !setup()) fail(VOK_ERR_LANGUAGE);
}

VOK_Base_Game::~VOK_Base_Game() {
    free_interface_tables();
    // Settings are written back only once they were read: a start that failed earlier must not
    // overwrite the stored values with defaults.
    if (registry && registry_settings_read) write_registry_settings();
    if (registry) {
        registry->close();
        registry.reset();
    }
    plat_release_instance_lock(instance_lock);
    instance_lock = nullptr;
    if (vok_game == this) vok_game = nullptr;
    if (language_library) {
        if (engine_language_library() == language_library)
            set_language_libraries(game_language_library(), nullptr);
        plat_free_language(language_library);
        language_library = nullptr;
    }
    debug_log.reset();
}

int VOK_Base_Game::fail(int code) {
    if (error_code == VOK_ERR_NONE) error_code = code;
    return 0;
}

int VOK_Base_Game::open_registry_key() {
    registry = std::make_unique<VOK_Registry>(startup_record->registry_key);
    // Without the user key no setting could be read or kept.
    if (!registry->user_key) {
        registry.reset();
        return 0;
    }
    return 1;
}

void VOK_Base_Game::write_install_values() {
    const std::string folder = plat_program_file_folder();
    registry->write_string(0, "Game Path", folder.c_str(), static_cast<int>(folder.size() + 1));
    registry->write_string(0, "Version", startup_record->version_text,
                           static_cast<int>(std::strlen(startup_record->version_text) + 1));
}

int VOK_Base_Game::setup_debug_log() {
    vok_take_log_settings(startup_record->command_line);
    debug_log = std::make_unique<VOK_Debug_Log>();
    debug_log->set_log_to_file(0);
    debug_log->set_log_to_output(0);
    debug_log->set_timestamp_ms(1);
    return 1;
}

int VOK_Base_Game::setup() {
    VOK_Random::set_state(timeGetTime());
    read_registry_settings();
    reset_globals();
    if (!parse_command_line()) return fail(VOK_ERR_COMMAND_LINE);

    language_library = plat_load_language(language_library_name);
    if (!language_library) return fail(VOK_ERR_LANGUAGE);
    set_language_libraries(game_language_library(), language_library);

    // The civilization count of the data file is read by the data file loader of the game layer;
    // until it runs, last_civilization stays 0 as for a data file that cannot be opened.

    plat_memory_info memory;
    if (plat_memory_status(&memory)) {
        if (memory.total_physical < min_total_memory) return fail(VOK_ERR_MEMORY);
        if (memory.total_physical < lean_total_memory &&
            memory.available_physical + memory.available_swap < lean_free_memory)
            vok_process_settings.low_memory = 1;
    }

    apply_mouse_style();

    if (startup_record->single_instance) {
        // A second copy must not write its settings over the running copy's when it ends.
        const int settings_read = registry_settings_read;
        registry_settings_read = 0;
        if (!check_single_instance()) return fail(VOK_ERR_OTHER_INSTANCE);
        registry_settings_read = settings_read;
    }

    // The mouse set-up's registry part: the pointer itself is made with the display.
    custom_mouse = vok_read_custom_mouse(registry.get(), &settings);

    // The lobby service's name.
    if (const char* zone = registry->read_string(0, "Zone"))
        std::snprintf(settings.lobby_service_name, sizeof(settings.lobby_service_name), "%s", zone);
    else
        load_string(lobby_service_string, settings.lobby_service_name, sizeof(settings.lobby_service_name));

    // The interface tables, in the order of the full start-up (the window, display, pointer and
    // sound steps between them come with the rest of the application object).
    if (!load_shapes()) return fail(VOK_ERR_DISPLAY);
    if (!setup_fonts()) return fail(VOK_ERR_FONTS);
    if (!load_interface_sounds()) return fail(VOK_ERR_INTERFACE_SOUNDS);
    return 1;
}

int VOK_Base_Game::check_single_instance() {
    // The lock lives as long as the object. A second copy cannot reach the first one's window here,
    // so it neither brings it to the front nor closes it for "LOBBY"; it just ends.
    instance_lock = plat_acquire_instance_lock(startup_record->title);
    return instance_lock ? 1 : 0;
}

int VOK_Base_Game::run() {
    // Stand-in for the real message loop: with no main window there is nothing to wait for. Once
    // the window exists, messages are read and dispatched until WM_QUIT, whose value is the exit
    // code.
    if (!main_window) return 0;
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}

char* VOK_Base_Game::load_string(int id, char* buf, int length) {
    if (!buf) return buf;
    load_string_resource(language_library, static_cast<uint32_t>(id), buf, length);
    return buf;
}

char* VOK_Base_Game::get_string(int id) {
    return load_string(id, string_buffer_, sizeof(string_buffer_));
}

char* VOK_Base_Game::get_code_text(int kind, int code, int /*extra*/, char* buf, int length) {
    if (!buf || length <= 0) return buf;
    buf[0] = 0;
    if (kind == 1) {
        if (const int id = startup_error_string(code)) load_string(id, buf, length);
    } else if (kind == 2) {
        load_string(code, buf, length);
    }
    return buf;
}

int VOK_Base_Game::check_command_line(const char* word) const {
    return vok_command_line_has(startup_record->command_line, word);
}

int VOK_Base_Game::parse_command_line() {
    vok_parse_engine_command_line(startup_record->command_line, startup_record, &settings,
                                  &vok_process_settings);
    return 1;
}

void VOK_Base_Game::read_registry_settings() {
    vok_read_registry_settings(registry.get(), startup_record, &settings, &vok_process_settings);
    registry_settings_read = 1;
}

void VOK_Base_Game::write_registry_settings() {
    vok_write_registry_settings(registry.get(), startup_record, &settings, has_draw_system);
}
