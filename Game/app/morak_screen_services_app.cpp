/*
 * Answers the game screen's requests by passing them to the application object, which it holds by
 * reference, and turns that object's int answers into bool where the screen expects one. Besides
 * the reference it keeps a hotkey table of its own and a palette buffer that a const call refills.
 * Several actions also write a trace line, which makes a scripted run comparable by its output.
 * Quitting, saving, closing and restarting a replay are handed on as requests rather than carried
 * out within the call.
 */
#include "Game/app/morak_screen_services_app.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_notes.h"
#include "Engine/comm/command_log.h"
#include "Engine/game/game_info.h"
#include "Engine/game/startup_record.h"
#include "Engine/panels/panel_system.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Engine/world/player.h"
#include "Game/app/chat_dialog.h"
#include "Game/app/game_hotkey_table.h"
#include "Game/app/morak_game.h"
#include "Game/app/script_driver.h"
#include "Platform/clock.h"
#include "Platform/display.h"

MORAK_Game_Screen_Services::MORAK_Game_Screen_Services(MORAK_Game& game)
    : game_(game), hotkeys_(std::make_unique<MORAK_Hotkey_Table>("")) {}

// Defaulted here and not in the header, because unique_ptr needs the complete MORAK_Hotkey_Table
// to delete it and the header only declares that class.
MORAK_Game_Screen_Services::~MORAK_Game_Screen_Services() = default;

VOK_Player* MORAK_Game_Screen_Services::current_player() {
    return game_.get_current_player();
}

int MORAK_Game_Screen_Services::game_state() const {
    return game_.get_game_state();
}

void MORAK_Game_Screen_Services::set_game_state(int state) {
    game_.set_game_state(state);
}

bool MORAK_Game_Screen_Services::multiplayer() const {
    return game_.is_multiplayer() != 0;
}

bool MORAK_Game_Screen_Services::is_paused() const {
    return game_.is_paused(0) != 0;
}

void MORAK_Game_Screen_Services::toggle_pause() {
    game_.toggle_pause();
}

void MORAK_Game_Screen_Services::toggle_diplomacy_colors() {
    // Flipped once; the same 0 or 1 then goes to the game, the person and the trace, so the three
    // agree.
    const int on = game_.get_diplomacy_colors() ? 0 : 1;
    game_.set_diplomacy_colors(on);
    // Profile and person may each be missing: the colours still change for the running game, but
    // no person keeps the choice.
    if (VOK_Person* person = game_.profile ? game_.profile->get_current_person() : nullptr)
        person->diplomacy_colours = uint8_t(on);
    if (game_.profile) game_.profile->store_interface_options();
    game_.trace("diplomacy-colours", on ? "1" : "0");
}

void MORAK_Game_Screen_Services::set_mouse_mode(int mode, int value) {
    game_.set_mouse_mode(mode, value);
}

void MORAK_Game_Screen_Services::reveal_map() {
    game_.set_map_all_visible(1);
    game_.set_map_fog(0);
}

bool MORAK_Game_Screen_Services::check_cheat_code(VOK_Player* player, const char* text) {
    // A missing player goes on as number -1 instead of being dereferenced, and the text is still
    // checked.
    return game_.check_cheat_code(player ? player->number : -1, text) != 0;
}

void MORAK_Game_Screen_Services::send_chat(const char* text) {
    game_.send_chat(text ? text : "");
}

void MORAK_Game_Screen_Services::chat_shown(const char* text) {
    game_.trace("chat", text ? text : "");
    // Looked up by name on every call; the cast gives null when no such dialog is found, and the
    // text then reaches the trace alone.
    if (auto* dialog = dynamic_cast<MORAK_Dialog_Send_Message*>(
            panel_system().find_panel(MORAK_Dialog_Send_Message::dialog_name)))
        dialog->append_message(text);
}

int MORAK_Game_Screen_Services::long_rollover_help() const {
    return game_.settings.rollover_text ? 1 : 0;
}

void MORAK_Game_Screen_Services::set_long_rollover_help(int flag) {
    game_.settings.rollover_text = flag ? 1 : 0;
}

bool MORAK_Game_Screen_Services::pointer(int* x, int* y) const {
    if (!x || !y) return false;
    // A scripted run follows the script's pointer alone, so that its trace is the same on any display.
    const int scripted = game_.script_pointer(x, y);
    // The answer has three cases: negative means no script decides and the real cursor is read
    // below, 1 means x and y hold the script's pointer, and 0 reports no pointer without falling
    // back to the cursor.
    if (scripted >= 0) return scripted == 1;
    POINT p{0, 0};
    game_.get_cursor_pos(&p);
    *x = p.x;
    *y = p.y;
    return true;
}

bool MORAK_Game_Screen_Services::foreground() const {
    return game_.app_active != 0;
}

void MORAK_Game_Screen_Services::text_shown(const char* panel, int string_id) {
    game_.trace("text", std::string(panel ? panel : "") + " " + std::to_string(string_id));
}

uint32_t MORAK_Game_Screen_Services::now() const {
    // Both sources count milliseconds in 32 bits and wrap, so take differences unsigned and
    // compare only times that came from the same source.
    return morak_stepped_clock_on() ? morak_stepped_clock() : timeGetTime();
}

bool MORAK_Game_Screen_Services::sound_on() const {
    // The record is tested before its setting is read; the setting alone is not enough without a
    // sound system to play through.
    return game_.startup_record && game_.startup_record->sound && game_.sound_system;
}

int MORAK_Game_Screen_Services::find_hotkey(int group, int key, int ctrl, int alt, int shift) {
    return hotkeys_->find_key(group, key, ctrl, alt, shift);
}

int MORAK_Game_Screen_Services::hotkey(int group, int entry, int* ctrl, int* alt, int* shift) {
    return hotkeys_->get_key(group, entry, ctrl, alt, shift);
}

bool MORAK_Game_Screen_Services::player_countdown(int slot, int* seconds) const {
    return game_.get_player_countdown(slot, seconds) != 0;
}

void MORAK_Game_Screen_Services::quit_game() {
    // The game's end asks from within the screen's update: the achievements come at the idle step.
    game_.request_flow(MORAK_Flow_Request::quit);
}

void MORAK_Game_Screen_Services::open_menu_dialog() {
    game_.open_menu_dialog();
}

std::string MORAK_Game_Screen_Services::code_text(int kind, int code, int value) const {
    char text[256];
    // The returned string is built before the local buffer goes out of scope, so the caller never
    // holds a pointer into it.
    return game_.get_code_text(kind, code, value, text, int(sizeof text));
}

int MORAK_Game_Screen_Services::open_chat_dialog() {
    return game_.open_chat_dialog();
}

int MORAK_Game_Screen_Services::open_quick_chat_dialog() {
    return game_.open_quick_chat_dialog();
}

void MORAK_Game_Screen_Services::open_save_screen() {
    game_.request_flow(MORAK_Flow_Request::save_screen);
}

void MORAK_Game_Screen_Services::ask_close() {
    game_.trace("close", "game");
    // Only a flag is raised, so the screen that asks can finish its own step.
    game_.leave_requested = true;
}

// Packs the 256 palette entries into 768 bytes as red, green, blue, so colour 5 starts at byte 15.
// The pointer leads into this object's own buffer: it lasts as long as the object, and the next
// successful call overwrites what it shows. Without a palette, or with fewer than 256 entries
// read, the answer is null.
const uint8_t* MORAK_Game_Screen_Services::palette_rgb() const {
    PALETTEENTRY entries[256] = {};
    if (!game_.palette || plat_get_palette_entries(game_.palette, 0, 256, entries) != 256) return nullptr;
    for (int i = 0; i < 256; ++i) {
        rgb_[3 * i] = entries[i].peRed;
        rgb_[3 * i + 1] = entries[i].peGreen;
        rgb_[3 * i + 2] = entries[i].peBlue;
    }
    return rgb_;
}

bool MORAK_Game_Screen_Services::replaying() const {
    VOK_Command_Log* log = game_.comm_handler ? game_.comm_handler->get_command_log() : nullptr;
    return log && log->is_replaying();
}

void MORAK_Game_Screen_Services::set_current_player(int number) {
    game_.set_current_player(number);
}

void MORAK_Game_Screen_Services::update_window() {
    game_.update_window();
}

bool MORAK_Game_Screen_Services::recorded_game() const {
    return game_.is_recorded_game() || replaying();
}

void MORAK_Game_Screen_Services::restart_replay() {
    // Handled at the window's next message, after the screen's own step has returned.
    if (game_.comm_handler) game_.comm_handler->notify_window(comm_note::restart_replay);
}

void MORAK_Game_Screen_Services::set_map_fog(int flag) {
    game_.set_map_fog(flag);
    // The game gets the flag as given, while the trace reduces it to 0 or 1: a flag of 2 is traced
    // as "fog 1".
    game_.trace("map", std::string("fog ") + (flag ? "1" : "0"));
}

void MORAK_Game_Screen_Services::set_map_all_visible(int flag) {
    game_.set_map_all_visible(flag);
    game_.trace("map", std::string("all-visible ") + (flag ? "1" : "0"));
}

void MORAK_Game_Screen_Services::pause_for_question() {
    game_.pause_for_question();
}

void MORAK_Game_Screen_Services::end_question_pause() {
    game_.end_question_pause();
}

bool MORAK_Game_Screen_Services::terrain_sounds_on() const {
    // The conditions of sound_on, plus a command line word that silences the terrain alone.
    return game_.startup_record && game_.startup_record->sound && game_.sound_system &&
           !game_.check_command_line("NOTERRAINSOUND");
}

int MORAK_Game_Screen_Services::play_stream(const char* name) {
    VOK_Stream_Sound_Manager* streams = game_.stream_sound_manager.get();
    if (!streams || !name) return -1;
    const std::string path = std::string("terrain\\") + name;
    // Traced ahead of the load, so a stream that fails to load leaves its line too, while a
    // missing manager or name leaves none.
    game_.trace("wave", path);
    const int handle = streams->load(path.c_str(), 0, 0, 6);
    if (handle >= 0) streams->play(handle);
    return handle;
}

void MORAK_Game_Screen_Services::stop_stream(int handle) {
    VOK_Stream_Sound_Manager* streams = game_.stream_sound_manager.get();
    // A negative handle is play_stream's failure answer, so its result can be passed back here
    // unchecked.
    if (!streams || handle < 0) return;
    streams->stop(handle);
    streams->release(handle);
}
