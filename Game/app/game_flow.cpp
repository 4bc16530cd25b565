// Playing from the menus: the in-game menu, saving, loading, restarting, quitting through the
// achievements screen, the auto-save, the game's command-line words, cheats, random names and
// scenario seating.
#include "Game/app/morak_game.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_notes.h"
#include "Engine/comm/command_log.h"
#include "Engine/game/message_log.h"
#include "Engine/game/startup_record.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/panel_system.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Game/ai/morak_wall_perimeters.h"
#include "Game/app/chat_dialog.h"
#include "Game/app/chat_line.h"
#include "Game/app/morak_screen_services_app.h"
#include "Game/app/script_driver.h"
#include "Game/app/test_options.h"
#include "Game/gamescreen/morak_screen_game.h"
#include "Game/screens/load_save_screens.h"
#include "Game/screens/main_menu.h"
#include "Game/screens/mission_screen.h"
#include "Game/screens/scenario_screens.h"
#include "Game/screens/setup_rules.h"
#include "Game/world/game_map_install.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

namespace {
// The game screen is found, made current and deleted by this name throughout the code below.
constexpr const char* game_screen_name = "Game Screen";
} // namespace

// Replaces the current world with a new one that has its data file and map but no game yet; the
// caller then loads a save or starts a new game in it. On failure it returns null and leaves the
// world member null too, so a caller has nothing to tidy up.
MORAK_World* MORAK_Game::make_game_world() {
    // A game left before goes with its screen.
    panel_system().delete_panel(game_screen_name);
    // The screen goes before the world because it was set up with a pointer to that world.
    delete world;
    world = create_world();
    MORAK_World* w = game_world();
    // Shared way out for each failing step: it traces the reason, deletes the half-made world and
    // clears the member, so that a later delete of it does no harm.
    auto fail = [this](const char* why) -> MORAK_World* {
        trace("start", why);
        delete world;
        world = nullptr;
        return nullptr;
    };
    if (!w) return fail("no-world");
    // The world reaches the sound system and sends its commands through the communications handler.
    if (!w->load_data_file(startup_record->data_file, sound_system.get(), comm_handler.get()) ||
        w->civilization_count() < 2)
        return fail("data-file");
    MORAK_Map* map = nullptr;
    std::string error;
    if (!morak_install_game_map(*w, &map, error)) return fail("map");
    map->set_game_hooks(&game_services());
    w->saved_games_folder = morak_saved_game_folder();
    // Network saves go to the multiplayer folder, where the restore lists look for them, and the
    // communications handler writes each one's header through the folder's catalogue.
    if (!w->saved_games_folder.empty()) {
        w->multiplayer_saves_folder = w->saved_games_folder + "multi/";
        // Only a network game writes there: a single-player one leaves the folders as they are.
        if (comm_handler && comm_handler->is_multiplayer()) {
            plat_create_directory(w->saved_games_folder.c_str());
            plat_create_directory(w->multiplayer_saves_folder.c_str());
        }
        if (comm_handler) {
            // The game owns this list and the handler is given a bare pointer, so a new list has
            // to be handed over whenever the old one is replaced.
            mp_saves_ = std::make_unique<VOK_MP_Save_List>(w->multiplayer_saves_folder);
            mp_saves_->scan();
            comm_handler->set_save_list(mp_saves_.get());
        }
    }
    return w;
}

// Last step of starting or loading a game: builds the game screen over the finished world, resets
// the per-game counters and flags, and removes the screen named by from. If the screen can't be
// set up, the world is deleted with it and 0 is returned, so the caller must not touch the world
// afterwards.
int MORAK_Game::open_game_screen(const char* from) {
    MORAK_World* w = game_world();
    const std::string leaving = from ? from : "";
    if (!w) return 0;
    // The terrain tables and their pictures, read from the data file's folder once the map is made,
    // for the views to draw the ground.
    if (VOK_Map* ground = w->map.get()) {
        const std::string data_file = startup_record->data_file;
        // Accepts either kind of slash and keeps it: "data/rules.dat" gives "data/", while a bare
        // file name gives an empty folder. Pictures that fail to load are traced and the game
        // still opens.
        const size_t cut = data_file.find_last_of("\\/");
        std::string ground_error;
        if (!morak_load_ground_pictures(
                *ground, cut == std::string::npos ? std::string() : data_file.substr(0, cut + 1),
                ground_error))
            trace("start", ground_error);
    }
    auto* screen = new (std::nothrow) MORAK_Screen_Game();
    if (!screen || !screen->setup(back_buffer_area, w, &screen_services()) || screen->construction_failed) {
        trace("start", screen ? "screen " + screen->failure() : std::string("screen"));
        delete screen;
        delete world;
        world = nullptr;
        return 0;
    }
    if (morak_stepped_clock_on()) {
        // A scripted run's game follows the stepped clock: its turns, repeats and world time.
        if (w->command_processor) w->command_processor->clock = morak_stepped_clock;
        if (comm_handler) comm_handler->clock = morak_stepped_clock;
    }
    leave_requested = false;
    game_updates = 0;
    autosave_count = 0;
    // The first auto-save comes an interval after the game starts or loads, never at once.
    last_autosave = w->world_time;
    // A flow request or menu pause left from the previous game must not act on this one.
    flow_request_ = MORAK_Flow_Request::none;
    menu_paused_ = false;
    clear_notification_flags();
    // From state 4 on, save_game and autosave_step accept the game; the loaders set state 0 while
    // the world is being replaced.
    set_game_state(4);
    set_pause(0, 0);
    panel_system().set_current_screen(game_screen_name, 0);
    // The new screen is made current before the old one is deleted. A restart may name the game
    // screen itself as the one being left, and the comparison keeps the new screen from being
    // deleted.
    if (!leaving.empty() && leaving != game_screen_name) panel_system().delete_panel(leaving.c_str());
    delete_flow_panels();
    request_full_redraw();
    return 1;
}

// Clears away menus and dialogs left over the game by name, sparing one that is the current
// screen.
void MORAK_Game::delete_flow_panels() {
    for (const char* name :
         {MORAK_Dialog_Send_Quick_Message::dialog_name, MORAK_Dialog_Send_Message::dialog_name,
          MORAK_Dialog_Menu::dialog_name, MORAK_Screen_Save_Game::screen_name,
          MORAK_Screen_Achievements::screen_name, "Status Screen"})
        if (panel_system().find_panel(name) != panel_system().get_current_screen())
            panel_system().delete_panel(name);
}

std::string MORAK_Game::recorded_start_name() {
    // "Recorded Game - <date> <time>.mg1", the time's parts joined by ` (a name may hold no colon).
    char prefix[128];
    // If string 9798 comes back empty, the fixed English prefix below is used.
    load_string(9798, prefix, sizeof prefix);
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char stamp[64];
    // Local time, so 14:07:09 is written as 14`07`09.
    strftime(stamp, sizeof stamp, "%d-%b-%Y %H`%M`%S", &local);
    return std::string(prefix[0] ? prefix : "Recorded Game") + " -  " + stamp + ".mg1";
}

// Writes the recording's opening save when recording is on. It returns 1 when recording is off, so
// callers can take 0 as a real failure and drop the world.
int MORAK_Game::save_recorded_start() {
    MORAK_World* w = game_world();
    if (!get_record_game()) return 1;
    // The forced step's settings are put back after the update, so later updates run as they were
    // configured.
    if (!w) return 0;
    // One forced step, so that the recording starts from a world that has run.
    const int32_t forced = w->forced_step, length = w->forced_step_length;
    w->forced_step = 1;
    w->forced_step_length = 100;
    w->update();
    w->forced_step = forced;
    w->forced_step_length = length;
    const std::string folder = morak_saved_game_folder();
    const std::string name = recorded_start_name();
    if (folder.empty()) return 0;
    plat_create_directory(folder.c_str());
    w->saved_games_folder = folder;
    // The save opens the recording and the world goes on from what its file gives back.
    const int was_recorded = is_recorded_game();
    // The recorded flag is raised just for the save. A successful save puts back its earlier
    // value, and a failed one leaves it off.
    set_recorded_game(1);
    const int saved = w->save_game(name.c_str(), 1, 0);
    set_recorded_game(saved ? was_recorded : 0);
    if (!saved) {
        // The save opens the recording, so the log is closed before the unfinished file is
        // deleted.
        if (comm_handler && comm_handler->get_command_log()) comm_handler->get_command_log()->close();
        plat_delete_file((folder + name).c_str());
        trace("record", "failed " + name);
        return 0;
    }
    trace("file", folder + name);
    return 1;
}

// Loads a file by kind: 0 is a saved game, 3 a recording to replay and 5 a network save, which
// load_network_game takes over. Other kinds and names that carry a folder are refused before
// anything changes. Once make_game_world has run, the previous game is gone, even if the load then
// fails.
int MORAK_Game::load_saved_game(const std::string& file_name, int kind) {
    if (!back_buffer_area || (kind != 0 && kind != 3 && kind != 5) || !plat_is_bare_name(file_name.c_str()))
        return 0;
    if (kind == 5) return load_network_game(file_name);
    // The state is reset and the old command log closed while the old world still stands, since
    // make_game_world deletes it.
    set_game_state(0);
    if (comm_handler && comm_handler->get_command_log()) comm_handler->get_command_log()->close();
    MORAK_World* w = make_game_world();
    if (!w) return 0;
    // A saved game loads as it was; a recorded game loads its start and replays its commands.
    if (!w->load_game(file_name.c_str(), kind == 0 ? 6 : 3)) {
        trace("load", "refused " + file_name + ": " + w->load_error());
        delete world;
        world = nullptr;
        // A recording that cannot be replayed is told to the load screen.
        if (kind == 3)
            if (panel* screen = panel_system().find_panel(MORAK_Screen_Load_Game::screen_name))
                screen->handle_user_command(6091, 0);
        return 0;
    }
    // A game saved without visibility maps gets them, as a new game has them.
    morak_give_visible_maps(*w, true);
    if (kind == 3) {
        // A replay remembers its recording for a restart, and the map view it was recorded with.
        replay_name_ = file_name;
        if (VOK_Command_Log* log = comm_handler ? comm_handler->get_command_log() : nullptr) {
            const int fog = w->get_fog_of_war() ? 1 : 0, all = w->get_explore_all() ? 1 : 0;
            log->view_mode = all ? (fog ? 2 : 3) : (fog ? 0 : 1);
        }
    }
    // Only an ordinary saved game starts a new recording; a replay already has one. A recording
    // that can't be written ends the load.
    if (kind == 0 && !save_recorded_start()) {
        delete world;
        world = nullptr;
        return 0;
    }
    computer_players = 1;
    set_recorded_game(1);
    set_cheats_enabled(1);
    set_path_finding_budget(get_path_finding());
    // Cuts at the first dot: "siege.ga1" gives "siege", and restart_game adds ".ga1" again to find
    // the file.
    const std::string base = file_name.substr(0, file_name.find('.'));
    last_saved_game_name = base;
    restart_name = base;
    // Each player's bits in the shared visibility map, which the views read its sight by.
    w->update_vision_sharing();
    // The view opens where the saved game's viewing player looked.
    if (VOK_Player* viewer = get_current_player()) {
        const float x = viewer->view_x, y = viewer->view_y;
        viewer->set_view_position(x, y, 0);
        viewer->set_view_tile(int16_t(x), int16_t(y));
    }
    trace("load", file_name + " time " + std::to_string(w->world_time));
    return open_game_screen(MORAK_Screen_Load_Game::screen_name);
}

// Loads a network save in an order that matters: the header is read first to find this machine's
// seat, then the game is loaded, then the seat is checked against the players it holds. Only after
// that does it wait for the other machines' turns and open the screen.
int MORAK_Game::load_network_game(const std::string& file_name) {
    set_game_state(0);
    if (comm_handler && comm_handler->get_command_log()) comm_handler->get_command_log()->close();
    MORAK_World* w = make_game_world();
    if (!w) return 0;
    const bool network = comm_handler && comm_handler->is_multiplayer();
    // The header names this machine's seat in the save; a save without one cannot be continued here.
    VOK_MP_Save_Header& header = comm_handler ? comm_handler->get_header_info() : scratch_header_;
    VOK_MP_Save_List saves(w->multiplayer_saves_folder);
    saves.scan();
    int viewer = -1;
    if (saves.read_header(header, file_name.c_str())) {
        // The slot found for this machine comes first; a result below 1 falls back to the player
        // stored in the header.
        viewer = comm_handler ? comm_handler->find_saved_slot(comm_handler->get_my_player_number()) : -1;
        if (viewer < 1) viewer = header.get(VOK_MP_Save_Header::at_player);
    }
    // Ends a failed load: traces the reason, deletes the world and yields the 0 that the caller
    // returns.
    auto refuse = [&](const std::string& why) {
        trace("load", "refused " + file_name + ": " + why);
        delete world;
        world = nullptr;
        return 0;
    };
    if (viewer < 1 || viewer > 8) return refuse("no seat of this machine in the save's header");
    if (!w->load_game(file_name.c_str(), 5)) return refuse(w->load_error());
    // This can't be checked earlier, because the number of players is known only after the load.
    // With 5 players, counting player 0, seats 1 to 4 pass.
    if (viewer >= w->player_count()) return refuse("the header's seat has no player in the game");
    w->viewed_player = int16_t(viewer);
    if (comm_handler) {
        comm_handler->SetSaveChecksums(header.get(VOK_MP_Save_Header::at_checksum));
        // The chat group the saving machine had, with its members as they are seated now.
        if (network) comm_handler->restore_chat_groups();
    }
    if (network && !wait_for_network_start()) return refuse("network-turns");
    computer_players = 1;
    set_path_finding_budget(get_path_finding());
    const std::string base = file_name.substr(0, file_name.find('.'));
    last_saved_game_name = base;
    // With no restart name and no last setup, restart_game returns 0 at once, so a loaded network
    // game can't be restarted from here.
    restart_name.clear();
    has_last_setup = false;
    w->update_vision_sharing();
    if (VOK_Player* own = w->get_player(viewer)) {
        const float x = own->view_x, y = own->view_y;
        own->set_view_position(x, y, 0);
        own->set_view_tile(int16_t(x), int16_t(y));
    }
    trace("load", file_name + " time " + std::to_string(w->world_time) + " player " + std::to_string(viewer));
    return open_game_screen("MP Setup Screen");
}

// Queues the save and returns 1 for an accepted request, not for a written file. Only type 0 is
// taken.
int MORAK_Game::save_game(const std::string& file_name, int type) {
    // The save screen asks from within its own action: the file is written at the next idle step,
    // after the screen has returned, and a failure is shown over the save screen then.
    if (type != 0 || !game_world()) return 0;
    request_save(file_name);
    return 1;
}

// Writes the file at once, unlike the overload taking a std::string. It needs a world and a game
// state from 4 to 7, and it changes the last saved name only after the save has succeeded.
int MORAK_Game::save_game(const char* file_name, int flag) {
    MORAK_World* w = game_world();
    if (!w || !file_name || get_game_state() < 4 || get_game_state() > 7) return 0;
    const std::string folder = morak_saved_game_folder();
    if (folder.empty()) return 0;
    plat_create_directory(folder.c_str());
    w->saved_games_folder = folder;
    // The alternative folder setting is switched off during the save, so the file goes to the
    // folder just set, and is then put back whether or not the save worked.
    const int alt = get_alt_save_folder();
    set_alt_save_folder(0);
    const int saved = w->save_game(file_name, 0, flag);
    set_alt_save_folder(alt);
    if (!saved) {
        trace("save", std::string("failed ") + file_name);
        return 0;
    }
    const std::string name = file_name;
    // Drops a four-character ending: "siege.ga1" becomes "siege". A name of three characters or
    // fewer is kept whole, which also keeps the subtraction from wrapping round.
    last_saved_game_name = name.size() > 3 ? name.substr(0, name.size() - 4) : name;
    trace("file", folder + name);
    trace_census();
    return 1;
}

// Prepares the players' scripts in two passes, so every seated player has been started before
// setup_ai runs for the first of them. Player 0 is left out. Players count from 1 and player_type
// from 0, hence n - 1; a type of 4 passes 1 to mark a computer player.
void MORAK_Game::seat_computer_players(MORAK_World& world, const VOK_World_Settings& settings) {
    const std::string script = VOK_Scenario::language_text(10107);
    const int seats = std::min(world.player_count() - 1, int(VOK_World_Settings::max_players));
    for (int n = 1; n <= seats; ++n)
        if (auto* p = dynamic_cast<MORAK_Player*>(world.get_player(n)))
            p->start_computer_player(settings.player_type[n - 1] == 4 ? 1 : 0, script.c_str(), script.c_str(),
                                     script.c_str());
    for (int n = 1; n <= seats; ++n)
        if (auto* p = dynamic_cast<MORAK_Player*>(world.get_player(n)))
            p->setup_ai(script.c_str(), script.c_str(), script.c_str(), 0, 0);
    // Seated after the new game: each loads its script now, and its wall ring is laid out.
    world.start_ai_scripts();
    if (world.ai_shared.has_rule_system()) ai_setup_wall_perimeters(world);
}

// Traces pairs of player number and object count, leaving out player 0: "1 12 2 9" means player 1
// has 12 objects and player 2 has 9. A missing player or object list counts as 0.
void MORAK_Game::trace_census() {
    const MORAK_World* w = game_world();
    if (!w) return;
    std::string line;
    for (int p = 1; p < w->player_count(); ++p) {
        const VOK_Player* player = w->get_player(p);
        char entry[40];
        std::snprintf(entry, sizeof entry, "%s%d %d", line.empty() ? "" : " ", p,
                      player && player->objects ? int(player->objects->count()) : 0);
        line += entry;
    }
    trace("census", line);
}

// Starts the last game again, from its saved file if restart_name is set, otherwise from the last
// setup with the same seed. With neither it returns 0 and leaves the running game alone. After a
// failed start the main menu comes up with a message.
int MORAK_Game::restart_game() {
    if (restart_name.empty() && !has_last_setup) return 0;
    show_status_id(1105, nullptr, 0, 0, 0);
    panel_system().delete_panel(game_screen_name);
    set_game_state(0);
    delete world;
    // Cleared at once because make_game_world deletes the member again.
    world = nullptr;
    int started = 0;
    if (!restart_name.empty()) {
        const std::string file = restart_name + ".ga1";
        started = load_saved_game(file, 0);
        // The load leaves for the game screen from the load screen; the status screen goes too.
        if (started) panel_system().delete_panel("Status Screen");
    } else {
        // Held in 64 bits so that a negative value can mean no seed while each 32-bit seed stays
        // usable. start_scenario_game uses it once and sets it back to -1.
        restart_seed_ = int64_t(last_seed);
        // A copy, because a successful start writes last_setup while its own argument is still
        // being read, as start_scenario_game does.
        const MORAK_New_Game_Setup setup = last_setup;
        started = start_new_game(setup, "Status Screen");
    }
    if (!started) {
        show_menu_screen("Status Screen");
        if (auto* menu = panel_system().find_panel(MORAK_Screen_Main_Menu::screen_name))
            if (auto* ez = dynamic_cast<panel_ez*>(menu))
                ez->ok_dialog_from_id(2401, "OKDialog", 450, 100, 1);
    }
    return started;
}

// Handles the notes that concern the game screen. The pause notes update the text and still go on
// to the base class; a replay restart is used up here.
int MORAK_Game::user_message(int code, int value) {
    // The pause text follows the game's state when the note arrives (notes are posted, so a pause
    // and its resume may both be waiting by then).
    if (code == comm_note::paused || code == comm_note::resumed)
        if (MORAK_Screen_Game* screen = game_screen()) {
            if (is_paused(1))
                screen->show_pause_text();
            else
                screen->hide_pause_text();
        }
    if (code == comm_note::restart_replay && get_game_state() >= 4 && get_game_state() <= 6) {
        restart_replay();
        return 1;
    }
    return VOK_Entry_Game::user_message(code, value);
}

// Loads the replayed recording again from its start. It returns 0 untouched if no recording is
// remembered or no world exists; if the load fails, the main menu opens with a message.
int MORAK_Game::restart_replay() {
    if (replay_name_.empty() || !game_world()) return 0;
    // Copied because load_saved_game writes replay_name_ during the load.
    const std::string name = replay_name_;
    trace("replay", "restart " + name);
    // The screen's restart question, answered or not, goes before its screen does.
    panel_system().delete_panel(MORAK_Screen_Game::restart_question_name);
    show_status_id(12101, nullptr, 0, 0, 0);
    // The load makes a new world and game screen in place of the running ones.
    set_game_state(0);
    if (load_saved_game(name, 3)) {
        panel_system().delete_panel("Status Screen");
        return 1;
    }
    show_menu_screen("Status Screen");
    if (auto* menu = dynamic_cast<panel_ez*>(panel_system().find_panel(MORAK_Screen_Main_Menu::screen_name)))
        menu->ok_dialog_from_id(9015, "OKDialog", 450, 100, 1);
    return 0;
}

// Ends play and shows the achievements screen, titled by whether the viewing player's status is 1.
// The world is kept for that screen instead of being deleted here. If the screen can't be made,
// the game is left directly.
void MORAK_Game::quit_game() {
    if (get_game_state() < 3 || get_game_state() > 6) return;
    // State 0 falls outside the range tested above, so a second quit does nothing.
    set_game_state(0);
    if (!world) return;
    stop_world_sounds();
    const VOK_Player* viewer = get_current_player();
    const bool won = viewer && viewer->game_status == 1;
    trace("quit", won ? "won" : "lost");
    panel_system().delete_panel(MORAK_Dialog_Menu::dialog_name);
    auto* screen = new (std::nothrow) MORAK_Screen_Achievements(*this, won ? 1150 : 1151);
    if (!screen || screen->construction_failed) {
        delete screen;
        leave_game();
        return;
    }
    panel_system().set_current_screen(MORAK_Screen_Achievements::screen_name, 0);
    request_full_redraw();
}

// Opens a dialog over the game screen and pauses a single-player game under it. A dialog already
// open counts as success and doesn't pause again. The pause comes before the dialog is built, so a
// failed build has to undo it.
template <class Dialog> int MORAK_Game::open_game_dialog() {
    auto* screen = dynamic_cast<MORAK_Screen_Game*>(panel_system().find_panel(game_screen_name));
    if (!screen) return 0;
    if (panel_system().find_panel(Dialog::dialog_name)) return 1;
    pause_for_menu();
    auto* dialog = new (std::nothrow) Dialog(*this, screen);
    if (!dialog || dialog->construction_failed) {
        delete dialog;
        resume_if_paused_by_menu();
        return 0;
    }
    return 1;
}

// The game screen becomes current before the dialog is deleted, so the panel system isn't left
// with a deleted panel as its current one.
template <class Dialog> void MORAK_Game::close_game_dialog() {
    resume_if_paused_by_menu();
    panel_system().set_current_screen(game_screen_name, 0);
    panel_system().delete_panel(Dialog::dialog_name);
}

void MORAK_Game::open_menu_dialog() {
    open_game_dialog<MORAK_Dialog_Menu>();
}

int MORAK_Game::open_chat_dialog() {
    return open_game_dialog<MORAK_Dialog_Send_Message>();
}

void MORAK_Game::close_chat_dialog() {
    close_game_dialog<MORAK_Dialog_Send_Message>();
}

int MORAK_Game::open_quick_chat_dialog() {
    return open_game_dialog<MORAK_Dialog_Send_Quick_Message>();
}

void MORAK_Game::close_quick_chat_dialog() {
    close_game_dialog<MORAK_Dialog_Send_Quick_Message>();
}

// Opens the save screen that suits the game and does nothing if either one is already open. The
// single-player one pauses the game first; the network one doesn't.
void MORAK_Game::open_save_screen() {
    if (!game_world() || panel_system().find_panel(MORAK_Screen_Save_Game::screen_name) ||
        panel_system().find_panel(MORAK_Screen_MP_Save_Game::screen_name))
        return;
    // A network game is saved by every machine on one turn, to the multiplayer folder with its
    // header: its own screen sends the save command.
    if (is_multiplayer()) {
        auto* screen = new (std::nothrow) MORAK_Screen_MP_Save_Game(nullptr, 0);
        if (!screen || screen->construction_failed) {
            delete screen;
            return;
        }
        panel_system().set_current_screen(MORAK_Screen_MP_Save_Game::screen_name, 0);
        request_full_redraw();
        return;
    }
    pause_for_menu();
    // The last name saved or loaded, else the first free "Saved Game N".
    std::string name = last_saved_game_name;
    if (name.empty()) {
        const std::string folder = morak_saved_game_folder();
        // If "Saved Game 1" and "Saved Game 2" exist, the offered name is "Saved Game 3". Without
        // a folder the first number is taken, and if all 999 exist the last one stays.
        for (int n = 1; n < 1000; ++n) {
            name = "Saved Game " + std::to_string(n);
            if (folder.empty() || !plat_file_exists((folder + name + ".ga1").c_str())) break;
        }
    }
    auto* screen = new (std::nothrow) MORAK_Screen_Save_Game(0, name.c_str(), 0);
    if (!screen || screen->construction_failed) {
        delete screen;
        resume_if_paused_by_menu();
        return;
    }
    panel_system().set_current_screen(MORAK_Screen_Save_Game::screen_name, 0);
    request_full_redraw();
}

// Pauses only a running single-player game and remembers having done so. A game the player had
// already paused is left unmarked and stays paused when the menu closes.
void MORAK_Game::pause_for_menu() {
    if (is_single_player() && !is_paused(1)) {
        set_pause(1, 1);
        menu_paused_ = true;
    }
}

void MORAK_Game::resume_if_paused_by_menu() {
    if (menu_paused_) set_pause(0, 0);
    menu_paused_ = false;
}

// Holds a single request for run_flow_request to carry out later; a newer request replaces one
// still waiting. Panels can ask this way without being deleted in the middle of their own action.
void MORAK_Game::request_flow(MORAK_Flow_Request request) {
    flow_request_ = request;
}

void MORAK_Game::request_save(const std::string& file_name) {
    save_request_ = file_name;
    flow_request_ = MORAK_Flow_Request::save;
}

// Carries out the waiting request. It is taken out before it is acted on, so it can't run twice
// and a step may leave a new one behind.
void MORAK_Game::run_flow_request() {
    const MORAK_Flow_Request r = flow_request_;
    flow_request_ = MORAK_Flow_Request::none;
    switch (r) {
    case MORAK_Flow_Request::none:
        return;
    case MORAK_Flow_Request::resume:
        if (panel_system().find_panel(game_screen_name))
            panel_system().set_current_screen(game_screen_name, 0);
        // Deleted only after the game screen is current again.
        panel_system().delete_panel(MORAK_Screen_Save_Game::screen_name);
        resume_if_paused_by_menu();
        request_full_redraw();
        return;
    case MORAK_Flow_Request::save_screen:
        open_save_screen();
        return;
    case MORAK_Flow_Request::save: {
        const std::string file = save_request_;
        save_request_.clear();
        // c_str() picks the overload that writes the file now. Passing the std::string would queue
        // the same save again on every run.
        if (!save_game(file.c_str(), 0)) {
            if (auto* screen =
                    dynamic_cast<panel_ez*>(panel_system().find_panel(MORAK_Screen_Save_Game::screen_name)))
                screen->ok_dialog_from_id(2404, "OKDialog", 450, 100, 1);
            return;
        }
        // A finished save closes its screen by going through the resume case, one level deep; a
        // failed save returns above and leaves the screen open with its message.
        flow_request_ = MORAK_Flow_Request::resume;
        run_flow_request();
        return;
    }
    case MORAK_Flow_Request::restart:
        // The mark is dropped without resuming, since the paused world is about to be replaced and
        // open_game_screen clears the pause for the new one.
        menu_paused_ = false;
        restart_game();
        return;
    case MORAK_Flow_Request::quit:
        menu_paused_ = false;
        set_pause(0, 0);
        quit_game();
        return;
    case MORAK_Flow_Request::leave:
        leave_game();
        return;
    }
}

// Called repeatedly during play, it writes a save when the interval has passed in world time and
// returns 1 only when a file was written. Paused world time therefore doesn't bring a save closer.
int MORAK_Game::autosave_step() {
    MORAK_World* w = game_world();
    if (!command_words.autosave || !w || get_game_state() < 4 || get_game_state() > 6) return 0;
    // With an interval of 60000 and the last save at 120000, the next is due at 180000.
    if (w->world_time - last_autosave < uint32_t(command_words.autosave_interval_ms)) return 0;
    ++autosave_count;
    char name[32];
    // The number wraps after 999: the 1000th save is auto000.ga1 and the 1001st writes auto001.ga1
    // again.
    std::snprintf(name, sizeof name, "auto%03d.ga1", autosave_count % 1000);
    // Set before the save is tried, so a failure waits a whole interval instead of trying again at
    // the next step.
    last_autosave = w->world_time;
    // An ordinary saved game that leaves the saved game name and the screens as they are.
    const std::string folder = morak_saved_game_folder();
    if (folder.empty()) return 0;
    plat_create_directory(folder.c_str());
    w->saved_games_folder = folder;
    const int alt = get_alt_save_folder();
    set_alt_save_folder(0);
    const int saved = w->save_game(name, 0, 0);
    set_alt_save_folder(alt);
    if (!saved) return 0;
    trace("file", folder + name);
    trace_census();
    return 1;
}

// Reads this game's own words first, with the current values passed in as the starting point, and
// then lets the base class parse the line. A population cap is taken over only if the line gave
// one.
int MORAK_Game::parse_command_line() {
    command_words = morak_read_command_words(startup_record->command_line, command_words);
    if (command_words.population_cap_set) population_cap = command_words.population_cap;
    if (command_words.diagnostic_file) {
        // A few lines about this run in the state folder, written whole or not at all.
        const std::string path = plat_state_dir() + "/diagnostic.txt";
        const int fd = plat_replace_begin(path.c_str());
        if (fd >= 0) {
            char text[512];
            const int n = std::snprintf(text, sizeof text, "%s\ndata file: %s\ncommand line: %s\n",
                                        startup_record->window_title, startup_record->data_file,
                                        startup_record->command_line);
            // snprintf returns the length the whole text would need, which can exceed the buffer;
            // the limit of 511 keeps the write within what was stored.
            if (n > 0) plat_file_write(fd, text, std::min<int>(n, int(sizeof text) - 1));
            plat_replace_commit(fd);
        }
    }
    return VOK_Entry_Game::parse_command_line();
}

// Returns 1 if the text was a cheat and was sent on, which tells send_chat not to pass the line to
// the other players. With cheats off, the text counts as ordinary chat.
int MORAK_Game::check_cheat_code(int player, const char* text) {
    MORAK_World* w = game_world();
    if (!text || !w || player < 0 || player >= w->player_count()) return 0;
    if (!get_cheats_enabled()) return 0;
    const int code = morak_find_cheat_code(text, is_multiplayer() != 0);
    if (!code) return 0;
    trace("cheat", std::to_string(code) + (w->command_processor ? "" : " no-processor"));
    w->send_cheat(code);
    return 1;
}

// Sends a typed line. Cheats are tried first; then morak_chat_request judges the line against the
// seats gathered here, and the result is sent, changes an ignore setting or is refused with a
// trace.
void MORAK_Game::send_chat(const std::string& line) {
    if (!comm_handler) return;
    VOK_Player* viewer = world ? world->get_viewed_player() : nullptr;
    if (viewer && check_cheat_code(viewer->number, line.c_str())) return;
    const int sender =
        comm_handler->is_multiplayer() ? comm_handler->get_my_player_number() : (viewer ? viewer->number : 0);
    MORAK_Chat_Seats seats;
    for (int i = 1; i <= 8; ++i) {
        // A network game seats players at communications slots; a single-player game's players are
        // their own numbers.
        const int p = comm_handler->is_multiplayer() ? get_slot_player(i) : i;
        const int count = world ? world->get_player_count() : 0;
        // Player 0 and numbers past the player count leave the seat empty. The alliance is asked
        // about only for a seated player, so is_ally gets a valid number.
        seats.seated[i] = p > 0 && p < count;
        seats.allied[i] = seats.seated[i] && viewer && viewer->is_ally(p);
        seats.group[i] = message_log && message_log->is_in_chat_group(i);
    }
    const MORAK_Chat_Request r = morak_chat_request(line, sender, seats);
    switch (r.kind) {
    case MORAK_Chat_Request::send:
        comm_handler->TXChat(sender, r.flags, r.body.c_str());
        return;
    case MORAK_Chat_Request::ignore:
    case MORAK_Chat_Request::unignore:
        if (message_log) message_log->set_player_ignored(r.player, r.kind == MORAK_Chat_Request::ignore);
        trace(r.kind == MORAK_Chat_Request::ignore ? "chat-ignore" : "chat-unignore",
              std::to_string(r.player));
        return;
    case MORAK_Chat_Request::refused:
        trace("chat-refused", line);
        return;
    }
}

// Restarts the name draws for a new game and frees the used names. It reads last_seed, so it must
// run after the seed has been stored; start_scenario_game keeps that order.
void MORAK_Game::reset_random_names() {
    name_draw_state_ = last_seed;
    for (auto& kind : used_names)
        for (uint8_t& flag : kind)
            flag = 0;
}

// Draws a name of one of the kinds 0 to 18; other kinds give -1. used_names records the names
// taken in each kind until reset_random_names clears it.
int MORAK_Game::pick_random_name(int kind) {
    if (kind < 0 || kind >= 19) return -1;
    char count[16];
    // Each kind has a block of 20 string ids, whose first string holds the count: kind 2 reads
    // string 4420.
    load_string(4380 + 20 * kind, count, sizeof count);
    // The names' own generator, seeded by the game's seed: names never move the world's draws.
    return morak_pick_random_name(count, used_names[kind], [this]() {
        // A linear congruential step that returns bits 16 to 30, a number from 0 to 32767. From
        // state 1 the next state is 2745024 and the draw is 41.
        name_draw_state_ = name_draw_state_ * 214013u + 2531011u;
        return int((name_draw_state_ >> 16) & 0x7FFF);
    });
}

// Seats the active positions 0 to 8 in order, up to the player limit, and then swaps the first one
// meant for a person into the first seat. With 2, 4 and 5 active and a person at 4, the order
// becomes 4, 2, 5.
std::vector<MORAK_Scenario_Seat> morak_seat_scenario(const std::function<bool(int)>& active,
                                                     const std::function<bool(int)>& person,
                                                     const std::function<int(int)>& civilization) {
    std::vector<MORAK_Scenario_Seat> seats;
    int own = -1;
    for (int j = 0; j <= 8 && seats.size() < size_t(VOK_World_Settings::max_players); ++j) {
        if (!active(j)) continue;
        if (own < 0 && person(j)) own = int(seats.size());
        seats.push_back({j, civilization(j)});
    }
    // At -1 there is no person and at 0 the person already sits first, so neither needs a swap.
    if (own > 0) std::swap(seats[0], seats[size_t(own)]);
    return seats;
}

// Starts a scenario by name alone with default settings; the empty seat list lets the scenario's
// own seating apply. The population cap is 75 unless the command line set one.
int MORAK_Game::start_scenario(const char* name, int start_now) {
    (void)start_now;
    if (!name) return 0;
    MORAK_New_Game_Setup setup;
    setup.game_type = 3;
    setup.scenario_name = name;
    setup.victory_type = 0;
    setup.victory_value = 0;
    setup.population_cap = command_words.population_cap_set ? command_words.population_cap : 75;
    return start_scenario_game(setup, nullptr);
}

// Starts a scenario in three stages: find and check the file, settle seats and seed, then build
// the world and play it. Until make_game_world is called a refusal leaves the running game alone;
// after that, a failure deletes the new world and returns 0. The setup and seed are remembered for
// a restart only once the steps that can refuse are past.
int MORAK_Game::start_scenario_game(const MORAK_New_Game_Setup& setup, const char* from) {
    if (!back_buffer_area || !morak_valid_save_name(setup.scenario_name, 220)) return 0;
    const bool network = setup.network && comm_handler && comm_handler->is_multiplayer();
    if (setup.network && !network) return 0;
    const std::string leaving = from ? from : "";
    std::string folder, file;
    std::unique_ptr<VOK_Scenario> info;
    if (network) {
        // Every machine plays its own copy of the host's file: the one the setup found, still the
        // same bytes.
        folder = setup.scenario_folder;
        file = setup.scenario_file;
        // A checksum of 0 means none was given and is refused like a differing copy.
        if (file.empty() || setup.scenario_checksum == 0 ||
            morak_file_checksum(folder + file) != setup.scenario_checksum) {
            trace("start", "scenario " + setup.scenario_name + " copy differs");
            return 0;
        }
        info.reset(load_scenario_info(file.c_str(), 0, folder.c_str()));
    } else if (morak_find_scenario(setup.scenario_name, folder, file)) {
        info.reset(load_scenario_info(file.c_str(), 0, folder.c_str()));
    }
    if (!info) {
        trace("start", "no scenario " + setup.scenario_name);
        return 0;
    }
    // The setup's seats when each holds a distinct active position; else the scenario's own seating.
    std::vector<MORAK_Scenario_Seat> seats;
    std::vector<bool> taken(9, false);
    for (const MORAK_Setup_Seat& seat : setup.seats) {
        const int p = seat.position;
        if (p < 0 || p > 8 || taken[size_t(p)] || !info->get_player_active(p) ||
            int(seats.size()) >= VOK_World_Settings::max_players) {
            // One bad seat discards the whole list, not just itself: positions 2, 3, 2 fail at the
            // repeat and the scenario's own seating is used.
            seats.clear();
            break;
        }
        taken[size_t(p)] = true;
        seats.push_back({p, info->get_player_civilization(p)});
    }
    if (seats.empty())
        seats = morak_seat_scenario([&](int j) { return info->get_player_active(j) != 0; },
                                    [&](int j) { return info->get_player_value_a(j) == 1; },
                                    [&](int j) { return info->get_player_civilization(j); });
    if (seats.empty()) {
        trace("start", "scenario " + file + " has no players");
        return 0;
    }
    const MORAK_Test_Options& o = morak_test_options();
    // A network game plays the host's seed.
    const uint32_t seed = network              ? setup.seed
                          : restart_seed_ >= 0 ? uint32_t(restart_seed_)
                          : o.has_seed         ? o.seed
                                               : timeGetTime();
    // Used up here, so the next start doesn't repeat an old game's seed.
    restart_seed_ = -1;
    // Drawn start positions: every seat on one of the scenario's positions, drawn from the seed.
    bool drawn = false;
    if (setup.team_placement) {
        std::vector<int> offered;
        int players = 0;
        for (int p = 0; p <= 8; ++p)
            if (info->get_player_active(p)) {
                ++players;
                // Position 8 counts towards the players but isn't offered as a place to draw.
                if (p < 8) offered.push_back(p);
            }
        std::vector<int> positions(seats.size(), -1);
        // Seeded with the game's seed, so machines with the same seed and the same file draw the
        // same positions.
        morak_setup_rules::Launch_Random random(seed);
        if (morak_setup_rules::assign_random_positions(
                offered, players, std::vector<bool>(seats.size(), true), positions, random)) {
            drawn = true;
            for (size_t i = 0; i < seats.size(); ++i)
                if (positions[i] >= 0) seats[i] = {positions[i], info->get_player_civilization(positions[i])};
        }
    }
    // The seats already hold the positions and civilizations taken from it, so it can go before
    // the world is made.
    info.reset();
    MORAK_World* w = make_game_world();
    if (!w) return 0;
    if (!network) set_single_player(1);
    set_recorded_game(0);
    set_game_name(setup.scenario_name.c_str());
    set_fog_of_war(1);
    game_type = 3;
    reveal_map = setup.reveal_map;
    starting_resources = setup.starting_resources;
    starting_age = setup.starting_age;
    population_cap = setup.population_cap;
    all_techs_switch = setup.all_techs;
    no_team_bonus = setup.no_team_bonus ? 1 : 0;
    set_difficulty(setup.difficulty);
    w->scenario_folder = folder;
    // Drops the top bit so the signed setting is never negative: 0x80000005 becomes 5.
    w->seed_setting = int32_t(seed & 0x7FFFFFFF);
    // The played seats: the setup's names, kinds and teams on the positions settled above.
    MORAK_New_Game_Setup played = setup;
    // Only this copy is changed; the setup itself stays as given and is what last_setup stores.
    played.seats.resize(seats.size());
    for (size_t i = 0; i < seats.size(); ++i) {
        MORAK_Setup_Seat& seat = played.seats[i];
        // Seats the setup didn't describe get defaults: the first is a person called "Player", the
        // others are computer players of type 4.
        if (i >= setup.seats.size()) {
            seat.type = i == 0 ? 0 : 4;
            seat.name = i == 0 ? "Player" : "Computer";
        }
        seat.position = seats[i].scenario_player;
    }
    apply_setup_rules(played, seed);
    VOK_World_Settings settings;
    settings.player_count = int16_t(seats.size());
    settings.scenario_name = file;
    for (size_t i = 0; i < seats.size(); ++i) {
        settings.player_names[i] = played.seats[i].name.substr(0, 64);
        settings.player_type[i] = played.seats[i].type == 4 ? 4 : 0;
        // Kept from 1 to the last civilization. The inner max keeps the upper limit from falling
        // below 1, which std::clamp requires.
        settings.civilization[i] =
            int8_t(std::clamp(seats[i].civilization, 1, std::max(1, w->civilization_count() - 1)));
        settings.color[i] = int16_t(seats[i].scenario_player);
        // Both sides count from 1: scenario position 3 in the first seat is stored as
        // scenario_slot[1] = 4.
        settings.scenario_slot[i + 1] = seats[i].scenario_player + 1;
    }
    const bool started = w->new_game(settings, 1) != 0;
    // Local seats count from 0 and players from 1, as player 0 has no seat.
    if (started && network) w->viewed_player = int16_t(setup.local_seat + 1);
    if (started) morak_give_visible_maps(*w, true);
    if (!started || (network && !wait_for_network_start())) {
        trace("start", "scenario " + file + (started ? " network-turns" : " refused"));
        delete world;
        world = nullptr;
        return 0;
    }
    seat_computer_players(*w, settings);
    // Comes after the computer players are seated, so the recorded start is taken from a world
    // that already has them.
    if (!save_recorded_start()) {
        trace("start", "record");
        delete world;
        world = nullptr;
        return 0;
    }
    if (!network) set_cheats_enabled(1);
    last_setup = setup;
    last_seed = seed;
    has_last_setup = true;
    restart_name.clear();
    last_saved_game_name.clear();
    // Must follow the line that stores last_seed, since the name draws start from it.
    reset_random_names();
    VOK_Player* own = w->get_player(network ? setup.local_seat + 1 : 1);
    if (own && own->objects && own->objects->count() > 0)
        if (const VOK_Static_Object* first = own->objects->get(0)) {
            own->set_view_position(first->x, first->y, 0);
            own->set_view_tile(int16_t(first->x), int16_t(first->y));
        }
    std::string placed;
    for (const MORAK_Scenario_Seat& seat : seats)
        placed += " " + std::to_string(seat.scenario_player);
    trace("start", "scenario " + file + " seed " + std::to_string(seed) + " players " +
                       std::to_string(w->player_count() - 1) + " positions" + placed + " objects " +
                       std::to_string(own && own->objects ? own->objects->count() : 0) +
                       (drawn ? " drawn" : ""));
    trace_census();
    return open_mission_dialog(setup.scenario_name, leaving.empty() ? nullptr : leaving.c_str());
}

// Shows a scenario's instructions before play, or goes straight to the game screen. Failing to
// build the dialog isn't an error either: the game then opens without it. While the dialog is up
// the world is ready but has no game screen, and begin_game supplies one.
int MORAK_Game::open_mission_dialog(const std::string& name, const char* from) {
    MORAK_World* w = game_world();
    const VOK_Scenario* s = w ? w->scenario.get() : nullptr;
    const char* instructions = s ? s->get_instructions() : nullptr;
    // Only a single-player scenario with instructions shows them before it begins.
    if (!s || is_multiplayer() || !instructions || !*instructions) return open_game_screen(from);
    const std::string leaving = from ? from : "";
    auto* dialog = new (std::nothrow) MORAK_Screen_Mission(*s, name);
    if (!dialog || dialog->construction_failed) {
        delete dialog;
        return open_game_screen(from);
    }
    panel_system().set_current_screen(MORAK_Screen_Mission::screen_name, 0);
    // The mission screen is already current here; the comparison keeps it from deleting itself
    // when it is also the screen being left.
    if (!leaving.empty() && leaving != MORAK_Screen_Mission::screen_name)
        panel_system().delete_panel(leaving.c_str());
    request_full_redraw();
    return 1;
}

// Continues from the mission dialog into the game. It returns 0 if that dialog isn't open, so a
// stray call can't open a second game screen. On success open_game_screen removes the dialog; on
// failure the main menu takes its place.
int MORAK_Game::begin_game() {
    if (!panel_system().find_panel(MORAK_Screen_Mission::screen_name)) return 0;
    if (game_world() && open_game_screen(MORAK_Screen_Mission::screen_name)) return 1;
    // The game could not begin: back to the menu, without the dialog.
    trace("start", "the game cannot begin");
    show_menu_screen(MORAK_Screen_Mission::screen_name);
    return 0;
}
