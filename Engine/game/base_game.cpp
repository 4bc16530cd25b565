#include "Engine/game/base_game.h"
#include "Engine/view/main_view.h"

#include <cstdio>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/foundation/debug_log.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/registry.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/foundation/string_resource.h"
#include "Engine/game/app_hooks.h"
#include "Engine/game/game_info.h"
#include "Engine/game/message_log.h"
#include "Engine/game/startup_record.h"
#include "Engine/game/user_files.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/panels/dialog_panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/sound/music_player.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/instance_lock.h"
#include "Platform/paths.h"
#include "Platform/registry.h"
#include "Platform/system.h"
#include "Platform/window.h"

VOK_Base_Game* vok_game = nullptr;

namespace {
// Physical memory the game cannot start without, and the limits below which it runs lean.
constexpr uint64_t min_total_memory = 28ull * 1024 * 1024;
constexpr uint64_t lean_total_memory = 62ull * 1024 * 1024;
constexpr uint64_t lean_free_memory = 64ull * 1024 * 1024;

constexpr int lobby_service_string = 9542;
constexpr int palette_resource = 50500;
constexpr int cursor_resource = 51000;
constexpr int cursor_count = 19;
constexpr const char* blank_screen_name = "Blank Screen";

// What could not be written at exit, in one line on standard error and in the error file (which
// a full disk may refuse as well). The files from before stay as they were.
void report_unsaved_files(const std::string& profile_file, bool settings_saved) {
    std::string what;
    if (!profile_file.empty()) what = "the player profile " + profile_file;
    if (!settings_saved)
        what += (what.empty() ? "" : " and ") + std::string("the settings ") +
                plat_reg_store_path(plat_registry_store::current_user);
    const std::string line =
        "Tarnholt: " + what +
        " could not be written at exit (is the disk full?); the earlier files are kept\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    plat_write_file_replacing(plat_path("C:\\error.txt").c_str(), line.data(), line.size());
}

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
    vok_install_app_hooks();
    cursor = LoadCursor(nullptr, IDC_ARROW);
    copy_text(program_folder, plat_current_folder());
    for (int& c : countdowns)
        c = 0;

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
    main_menu_choice = 255;
}

VOK_Base_Game::~VOK_Base_Game() {
    // Everything written from here to the registry's close (the settings, the sound and music
    // volumes) reaches the store in one rewrite: a kill in between leaves the old values whole.
    if (registry) registry->begin_changes();
    // Settings are written back only once they were read: a start that failed earlier must not
    // overwrite the stored values with defaults.
    if (registry && registry_settings_read) write_registry_settings();
    if (frame_log) {
        std::fclose(frame_log);
        frame_log = nullptr;
    }
    // The profile saves itself as it goes (in the user's data folder); one that could not be read is kept.
    const bool profile_saved = !profile || profile->save_before_destroy();
    const std::string profile_file = profile ? profile->get_file_name() : "";
    profile.reset();
    campaign_files.clear();
    set_game_state(VOK_STATE_NONE);
    delete world;
    world = nullptr;
    mouse_pointer.reset();
    if (comm_handler) comm_handler->close();
    comm_handler.reset();
    message_log.reset();
    free_interface_tables();
    shutdown_sound();
    panel_system().delete_panel(blank_screen_name);
    back_buffer_area = nullptr;
    draw_system.reset();
    if (palette) {
        panel_system().release_palette(palette);
        palette = nullptr;
    }
    bool settings_saved = true;
    if (registry) {
        settings_saved = registry->end_changes() != 0;
        registry->close();
        registry.reset();
    }
    if (!profile_saved || !settings_saved)
        report_unsaved_files(profile_saved ? "" : profile_file, settings_saved);
    plat_release_instance_lock(instance_lock);
    instance_lock = nullptr;
    if (vok_game == this) {
        vok_game = nullptr;
        vok_remove_app_hooks();
    }
    if (main_window) {
        if (timer_id) KillTimer(main_window, 1);
        timer_id = 0;
        plat_destroy_window(main_window);
        main_window = nullptr;
    }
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
    debug_log->set_log_to_file(log_to_file);
    debug_log->set_log_to_output(0);
    debug_log->set_timestamp_ms(1);
    return 1;
}

void VOK_Base_Game::read_data_file_header() {
    const int fd = VOK_Save_Stream::open(startup_record->data_file, plat_o_rdonly);
    if (fd < 0) return;
    char tag[8];
    uint8_t count[2] = {};
    VOK_Save_Stream::read(fd, tag, sizeof tag);
    VOK_Save_Stream::read(fd, count, sizeof count);
    const int ok = !VOK_Save_Stream::read_error;
    VOK_Save_Stream::close(fd);
    // A damaged header is as good as no file: the count would be noise.
    if (ok) last_civilization = static_cast<int16_t>(count[0] | (count[1] << 8)) - 1;
}

int VOK_Base_Game::setup() {
    VOK_Random::set_state(timeGetTime());
    read_registry_settings();
    reset_globals();
    if (!parse_command_line()) return fail(VOK_ERR_COMMAND_LINE);

    language_library = plat_load_language(language_library_name);
    if (!language_library) return fail(VOK_ERR_LANGUAGE);
    set_language_libraries(game_language_library(), language_library);

    read_data_file_header();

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

    if (!check_command_line("NODXCHECK") && !VOK_Comm_Handler::check_dplay_version())
        return fail(VOK_ERR_DIRECTPLAY);

    // The screen saver and power saving stay as the user set them: a game has no business changing
    // machine-wide settings, and a crash would leave them changed. Keeping the display awake while
    // the window runs is the platform's per-process business.

    if (!register_window_class()) return fail(VOK_ERR_WINDOW_CLASS);
    if (!create_main_window()) return fail(VOK_ERR_WINDOW);
    if (!setup_display()) return fail(VOK_ERR_DISPLAY);
    if (!load_palette()) return fail(VOK_ERR_PALETTE);
    if (!load_shapes() || !create_map_save_area()) return fail(VOK_ERR_DISPLAY);
    if (!setup_mouse()) return fail(VOK_ERR_MOUSE);
    if (!setup_sound()) return fail(VOK_ERR_SOUND);
    if (!create_message_log()) return fail(VOK_ERR_MESSAGE_LOG);
    if (!create_comm_handler()) return fail(VOK_ERR_COMM);
    if (!setup_fonts()) return fail(VOK_ERR_FONTS);
    if (!load_interface_sounds()) return fail(VOK_ERR_INTERFACE_SOUNDS);
    // The drive record (current drive and folder) has no reader; there are no drives here.
    if (!show_blank_screen()) return fail(VOK_ERR_BLANK_SCREEN);

    set_game_state(VOK_STATE_NONE);
    init_timing_categories();
    on_size(main_window, WM_SIZE, 0, 0);
    window_ready = 1;
    if (main_window) {
        ShowWindow(main_window, startup_record->show_command);
        SetFocus(main_window);
    }
    show_cursor();
    if (main_window) timer_id = static_cast<int>(SetTimer(main_window, 1, 50, nullptr));

    // A profile that cannot be read does not stop the start.
    profile = std::make_unique<VOK_Game_Info>(vok_profile_path().c_str());

    if (vok_process_settings.frame_log) {
        // A log written as the game runs: a plain stream, not a replaced file.
        const int handle = plat_file_open("c:\\fps.txt", plat_open_mode::write_truncate);
        frame_log = handle >= 0 ? plat_file_stream(handle, "w") : nullptr;
        if (handle >= 0 && !frame_log) plat_file_close(handle);
        if (!frame_log) vok_process_settings.frame_log = 0;
    }

    // The lobby service's name.
    if (const char* zone = registry->read_string(0, "Zone"))
        std::snprintf(settings.lobby_service_name, sizeof(settings.lobby_service_name), "%s", zone);
    else
        load_string(lobby_service_string, settings.lobby_service_name, sizeof(settings.lobby_service_name));
    return 1;
}

int VOK_Base_Game::setup_display() {
    if (startup_record->direct_draw && plat_desktop_bits() < 8) return fail(VOK_ERR_DESKTOP_DEPTH);
    panel_system().save_ime_ui();
    draw_system = std::make_unique<VOK_Draw_System>();
    draw_system->check_display_modes(startup_record->full_screen);
    // The wanted width at 8 bits, else the first available of the three game sizes.
    int width = startup_record->window_width;
    int height = startup_record->window_height;
    if (!draw_system->is_mode_available(width, height, 8)) {
        static constexpr int sizes[3][2] = {{800, 600}, {1024, 768}, {1280, 1024}};
        const int wanted = width;
        width = 0;
        for (const auto& s : sizes) {
            if (s[0] == wanted || !draw_system->is_mode_available(s[0], s[1], 8)) continue;
            width = s[0];
            height = s[1];
            break;
        }
        if (!width) return 0;
    }
    startup_record->window_width = width;
    startup_record->window_height = height;
    const uint8_t mode =
        startup_record->direct_draw ? VOK_Draw_System::mode_direct_draw : VOK_Draw_System::mode_gdi;
    const uint8_t display = startup_record->full_screen ? VOK_Draw_System::display_full_screen
                                                        : VOK_Draw_System::display_windowed;
    if (!draw_system->init(startup_record->program_instance, main_window, palette, mode, display, width,
                           height, startup_record->system_memory))
        return 0;
    has_draw_system = 1;
    if (palette) panel_system().release_palette(palette);
    palette = panel_system().load_palette(startup_record->palette_name, palette_resource, 1);
    if (palette) draw_system->set_palette(palette);
    back_buffer_area = draw_system->back_buffer;
    if (back_buffer_area) back_buffer_area->clear(nullptr, 0);
    draw_system->paint(nullptr);
    panel_system().restore_ime_ui();
    return 1;
}

int VOK_Base_Game::load_palette() {
    if (!palette) palette = panel_system().load_palette(startup_record->palette_name, palette_resource, 1);
    if (!palette) return 0;
    if (draw_system) draw_system->set_palette(palette);
    return 1;
}

int VOK_Base_Game::setup_mouse() {
    custom_mouse = vok_read_custom_mouse(registry.get(), &settings);
    custom_pointer = settings.custom_pointer;
    mouse_pointer = std::make_unique<mouseptr>(custom_mouse);
    if (!mouse_pointer->init(custom_pointer, back_buffer_area, startup_record->cursor_file_stem,
                             cursor_resource, cursor_count))
        return 0;
    windows_cursor_mode = custom_pointer ? 0 : 1;
    if (cursor_shown) hide_cursor();
    return 1;
}

int VOK_Base_Game::create_message_log() {
    message_log = std::make_unique<VOK_Message_Log>(main_window, sound_system.get(),
                                                    startup_record->folders[VOK_FOLDER_TAUNT]);
    // The log's labels, the local seat and the computer seats come from the application; how a
    // line is posted stays what its host chose.
    VOK_Message_Log_Services s = VOK_Message_Log::get_services();
    s.load_string = [](int id, char* buf, int size) {
        if (!vok_game || !buf || size <= 0) return 0;
        buf[0] = 0;
        vok_game->load_string(id, buf, size);
        buf[size - 1] = 0;
        return int(std::strlen(buf));
    };
    s.my_player_number = []() {
        return vok_game && vok_game->comm_handler ? vok_game->comm_handler->get_my_player_number() : 1;
    };
    s.is_computer_slot = [](int slot) {
        const int n = vok_game ? vok_game->get_slot_player(slot) : 0;
        const VOK_Player* p = n > 0 && vok_game->world && n < vok_game->world->get_player_count()
                                  ? vok_game->world->get_player(n)
                                  : nullptr;
        return p && p->is_computer_player() ? 1 : 0;
    };
    VOK_Message_Log::set_services(s);
    return message_log ? 1 : 0;
}

namespace {

class App_Comm_Services : public VOK_Comm_Services {
  public:
    explicit App_Comm_Services(const VOK_Base_Game* g) : game(g) {}
    int check_command_line(const char* word) const override { return game->check_command_line(word); }
    int viewer_is_playing() const override {
        const VOK_Player* p = game->world ? game->world->get_viewed_player() : nullptr;
        return !p || p->game_status == 0 ? 1 : 0;
    }
    uint32_t world_time() const override { return game->world ? game->world->world_time : 0; }
    void clear_message_log() override {
        if (game->message_log) game->message_log->clear();
    }
    int world_is_running() const override {
        return game->world && game->world->get_game_state() == 0 ? 1 : 0;
    }
    // A chat line to show goes into the message log, which tells the screens (CHAT_RECEIVED).
    void add_chat_line(const char* name, const char* text, int player) override {
        VOK_Message_Log* log = game->message_log.get();
        if (!log) return;
        const int slot = player >= 0 && player <= 9 ? player : -1;
        // A player this person ignores: the line is kept in the log's history but not shown (no
        // notification, no taunt).
        const int kind = slot >= 1 && log->is_player_ignored(slot) ? VOK_Message_Log::stored_only : 0;
        log->add_message(name, text, slot, kind);
    }
    int viewing_player() const override {
        const VOK_Player* p = game->world ? game->world->get_viewed_player() : nullptr;
        return p ? p->number : 0;
    }
    void resource_totals(int32_t totals[3]) const override {
        totals[0] = totals[1] = totals[2] = 0;
        game->sum_player_totals(&totals[0], &totals[1], &totals[2]);
    }
    // What the checksum exchange compares: the world's time, its three totals over every player, and
    // a word with a pair of bits per human slot (explore-all, fog of war) and the sum of those slots.
    Check_Values check_values() const override {
        Check_Values v;
        const VOK_Game_World* w = game->world;
        if (!w) return v;
        v.world_time = w->world_time;
        v.world_time_2 = w->world_time;
        int32_t t[3] = {};
        game->sum_player_totals(&t[0], &t[1], &t[2]);
        for (int i = 0; i < 3; ++i)
            v.totals[i] = static_cast<uint32_t>(t[i]);
        const uint32_t bits = (w->get_explore_all() ? 2u : 0u) | (w->get_fog_of_war() ? 1u : 0u);
        uint32_t seating = 0;
        for (int slot = 1; slot <= 8; ++slot) {
            const int n = game->get_slot_player(slot);
            const VOK_Player* p = n > 0 && n < w->get_player_count() ? w->get_player(n) : nullptr;
            if (!p || p->is_computer_player()) continue;
            v.state_word |= bits << (2 * (slot - 1));
            seating += static_cast<uint32_t>(slot);
        }
        v.state_word |= (seating & 0x7FFF) << 16;
        return v;
    }
    int is_in_chat_group(int player) const override {
        return game->message_log ? game->message_log->is_in_chat_group(player) : 0;
    }
    void set_in_chat_group(int player, int member) override {
        if (game->message_log) game->message_log->set_in_chat_group(player, member ? 1 : 0);
    }
    void clear_chat_groups() override {
        if (game->message_log)
            for (int n = 0; n <= 9; ++n)
                game->message_log->set_in_chat_group(n, 0);
    }

  private:
    const VOK_Base_Game* game;
};

} // namespace

int VOK_Base_Game::create_comm_handler() {
    comm_handler = std::make_unique<VOK_Comm_Handler>(main_window,
                                                      static_cast<uint8_t>(startup_record->comm_player_count),
                                                      message_log.get(), startup_record->directplay_ids[0]);
    if (!comm_services) comm_services = std::make_unique<App_Comm_Services>(this);
    comm_handler->set_services(comm_services.get());
    comm_handler->set_session_port(session_port);
    comm_handler->set_registry(registry.get());
    // Transfers write scenarios and random map scripts into their folders under their own names.
    comm_handler->set_transfer_folders(
        {startup_record->folders[VOK_FOLDER_SCENARIO], startup_record->folders[VOK_FOLDER_RANDOM]});
    comm_handler->discard_partial_file();
    comm_handler->enable_speed_adjust(comm_settings[0]);
    if (world) world->set_communications(comm_handler.get());
    return 1;
}

int VOK_Base_Game::restart_comm() {
    if (comm_handler) comm_handler->close();
    comm_handler.reset();
    return create_comm_handler();
}

int VOK_Base_Game::get_my_comm_player() const {
    return comm_handler ? comm_handler->get_my_player_number() : -1;
}

int VOK_Base_Game::show_blank_screen() {
    auto* blank = new (std::nothrow) VOK_Screen_Panel(blank_screen_name);
    if (!blank) return 0;
    if (!blank->setup(back_buffer_area, nullptr, -1, 0)) {
        delete blank;
        return 0;
    }
    panel_system().set_current_screen(blank_screen_name, 0);
    full_redraw = 1;
    panel_system().mark_all_changed();
    if (main_window) SendMessage(main_window, WM_PAINT, 0, 0);
    return 1;
}

void VOK_Base_Game::flash_in_main_view(int32_t object_id, int32_t duration_ms, int32_t kind,
                                       int32_t end_kind) {
    if (main_view) main_view->flash_object(object_id, duration_ms, kind, end_kind);
}

int32_t VOK_Base_Game::main_view_height() const {
    return main_view ? main_view->height : 0;
}

namespace {

// What the world asks of the application: its set-up, its state, and what the player at the screen
// sees and hears. One record serves every world the application makes.
class App_World_Services : public VOK_World_Services {
  public:
    explicit App_World_Services(VOK_Base_Game* g) : game(g) {}
    int is_multiplayer() const override { return game->is_multiplayer(); }
    int difficulty() const override { return game->get_difficulty(); }
    int all_techs() const override { return game->get_all_techs(); }
    int terminate_the_commander() const override { return game->is_terminate_the_commander(); }
    int death_match() const override { return game->is_death_match(); }
    int single_player() const override { return game->is_single_player() ? 1 : 0; }
    int scenario_game() const override { return game->is_scenario_game() ? 1 : 0; }
    int32_t game_state() const override { return game->get_game_state(); }
    int32_t graphics_detail() const override { return vok_process_settings.graphics_detail_level; }
    void play_interface_sound(int index, int pan, int volume) override {
        game->play_interface_sound(index, pan, volume);
    }
    void flash_object(int32_t object_id, int32_t duration_ms, int32_t kind, int32_t end_kind) override {
        game->flash_in_main_view(object_id, duration_ms, kind, end_kind);
    }
    int32_t main_view_height() const override { return game->main_view_height(); }
    int player_team(int slot) const override { return game->get_player_team(slot); }
    int slot_player(int slot) const override { return game->get_slot_player(slot); }
    int debug_mode() const override { return game->get_debug_mode(); }
    void set_path_finding_budget() override { game->set_path_finding_budget(); }
    int game_type() const override { return setup_game_type; }
    int instant_work() const override { return game->game_state_value; }
    float new_game_speed(int multiplayer) const override {
        return multiplayer ? game->get_mp_game_speed() : game->get_game_speed();
    }
    void restore_campaign(int campaign, int person, int scenario, int type) override {
        if (campaign >= 0) game->select_campaign_position(campaign, person, scenario);
        setup_game_type = type;
        game->campaign_game = type == 4 ? 1 : 0;
    }
    void restore_seat(int slot, int player) override { game->set_slot_player(slot, player); }
    // The world's events go to the application's notify (the game layer's override).
    void notify(int event, int player, int v1, int v2, int v3) override {
        game->notify(event, player, v1, v2, v3);
    }

  private:
    VOK_Base_Game* game;
    // The game type a loaded game restored (the set-up's own until then).
    int32_t setup_game_type = 0;
};

} // namespace

VOK_World_Services* VOK_Base_Game::world_services() {
    if (!world_services_) world_services_ = std::make_unique<App_World_Services>(this);
    return world_services_.get();
}

VOK_Game_World* VOK_Base_Game::create_world() {
    auto* w = new (std::nothrow) VOK_Game_World();
    if (w) w->services = world_services();
    return w;
}

int VOK_Base_Game::check_single_instance() {
    // The lock lives as long as the object. A second copy cannot reach the first one's window here,
    // so it neither brings it to the front nor closes it for "LOBBY"; it just ends.
    instance_lock = plat_acquire_instance_lock(startup_record->title);
    return instance_lock ? 1 : 0;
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
