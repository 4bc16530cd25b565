#include "Game/app/script_driver.h"

#include "Engine/game/base_game.h"
#include "Engine/panels/panel.h"
#include "Engine/panels/panel_system.h"

namespace {
// Starts well away from 0, which some callers read as "never".
uint32_t stepped_now = 100000;
bool stepped_on = false;
} // namespace

void morak_use_stepped_clock() {
    stepped_on = true;
}

bool morak_stepped_clock_on() {
    return stepped_on;
}

uint32_t morak_stepped_clock() {
    return stepped_now;
}

void morak_advance_stepped_clock(uint32_t ms) {
    stepped_now += ms;
}

void MORAK_Script_Driver::advance_clock(int ms) {
    if (ms > 0) morak_advance_stepped_clock(uint32_t(ms));
}

MORAK_Script_Driver::MORAK_Script_Driver(VOK_Base_Game& game, const VOK_Input_Script* script, bool trace,
                                         FILE* out)
    : game_(game), trace_(trace), out_(out) {
    if (script) player_ = std::make_unique<VOK_Input_Player>(*script);
}

void MORAK_Script_Driver::trace(const std::string& what, const std::string& text) {
    if (!trace_ || !out_) return;
    std::fprintf(out_, "%s %lld %s\n", what.c_str(), step_, text.c_str());
    std::fflush(out_);
}

std::string MORAK_Script_Driver::current_screen_name() {
    const panel* screen = panel_system().get_current_screen();
    return screen && screen->get_name() ? screen->get_name() : "";
}

panel* MORAK_Script_Driver::input_panel() {
    // The screen takes the messages; the injector hands them to a dialog over it as a window does.
    return panel_system().get_current_screen();
}

void MORAK_Script_Driver::set_mouse_mode(int mode, int value) {
    game_.set_mouse_mode(mode, value);
}

void MORAK_Script_Driver::print_screen() {
    // The engine's screenshot: the script's pictures are no player's, and no limit holds them back.
    if (game_.VOK_Base_Game::take_screenshot()) trace("file", game_.last_screenshot);
}

bool MORAK_Script_Driver::find_label(const std::string& text, int& x, int& y) {
    // Within an open dialog first: it lies over the screen and holds the input.
    if (panel* modal = panel_system().modal_panel)
        if (vok_find_label(modal, text, x, y)) return true;
    return vok_find_label(panel_system().get_current_screen(), text, x, y);
}

void MORAK_Script_Driver::request_close() {
    game_.close_window();
}

int MORAK_Script_Driver::step() {
    ++step_;
    const std::string screen = current_screen_name();
    if (screen != last_screen_) {
        last_screen_ = screen;
        trace("screen", screen.empty() ? "-" : screen);
    }
    const panel* modal = panel_system().modal_panel;
    const std::string modal_name = modal && modal->get_name() ? modal->get_name() : "";
    if (modal_name != last_modal_) {
        last_modal_ = modal_name;
        if (!modal_name.empty()) trace("dialog", modal_name);
    }
    if (!player_) return 0;
    if (player_->step(*this) == VOK_Input_Player::State::failed) {
        std::fprintf(stderr, "input script: %s\n", player_->error().c_str());
        return 3;
    }
    return 0;
}
