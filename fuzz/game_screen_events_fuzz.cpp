// Random input-event streams into the game screen: a screen over a small world of two players, with
// some objects of each selected or not, takes the input's events in order (pointer moves, presses and
// releases of the five buttons with modifiers, the wheel, keys down and up, typed characters, the close
// request, resizes back to the window's size, answers of its questions) between idle steps of a clock
// that advances and paints. Nothing may crash, read outside its tables or leave the screen half torn.
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/panels/panel_system.h"
#include "Engine/view/main_view.h"
#include "Game/gamescreen/morak_screen_game.h"
#include "Game/units/building_test_support.h"
#include "Platform/file.h"
#include "Platform/paths.h"
#include "Platform/win_messages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A one-frame 1 x 1 image whose row is empty: every shape the screen loads.
std::vector<uint8_t> tiny_shape() {
    return slp_test::empty_image("screen events");
}

std::string content_file(const char* relative) {
    const char* root = std::getenv("TARNHOLT_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/" + relative;
    std::string text;
    if (!plat_read_whole_file(path.c_str(), &text, 1 << 20)) std::abort();
    return text;
}

// The screen's content as one archive in this process's own temporary folder, opened once.
void open_content() {
    VOK_Resource_Writer w;
    const std::vector<uint8_t> shape = tiny_shape();
    const int fixed[] = {50721, 50712, 50751, 50754, 51000, 50788, 50789, 50790, 53008, 53011, 50620};
    for (int id : fixed)
        w.add(RESOURCE_SLP, uint32_t(id), shape.data(), shape.size());
    for (int c = 1; c <= 8; ++c)
        for (int base : {53240, 53250, 53260})
            w.add(RESOURCE_SLP, uint32_t(base + c), shape.data(), shape.size());
    const std::string layout = content_file("content/screens/screen_coords.txt");
    w.add(RESOURCE_BINA, 53290, layout.data(), layout.size());
    const std::string scr6 = content_file("content/screens/scr6.sin");
    w.add(RESOURCE_BINA, 50056, scr6.data(), scr6.size());
    const std::string path = plat_private_temp_dir() + "screen_events.drs";
    if (!w.write(path.c_str())) std::abort();
    VOK_Resource_File::open_archive(path.c_str(), "tkvf", "", 0);
}

// The application's answers, with the pointer, the clock and a few settings the input chooses.
struct Services : MORAK_Screen_Services {
    VOK_Player* viewer = nullptr;
    uint32_t clock = 1000;
    int px = 0, py = 0, state = 4, long_help = 0, paused = 0;
    VOK_Player* current_player() override { return viewer; }
    int game_state() const override { return state; }
    void set_game_state(int s) override { state = s; }
    int long_rollover_help() const override { return long_help; }
    bool pointer(int* x, int* y) const override {
        *x = px;
        *y = py;
        return true;
    }
    uint32_t now() const override { return clock; }
    bool is_paused() const override { return paused != 0; }
    void toggle_pause() override { paused = !paused; }
    int find_hotkey(int group, int key, int, int, int) override {
        // A few keys name the first entries of the first group, as the defaults would.
        return group == 1 && key >= 'A' && key <= 'Z' ? key - 'A' : -1;
    }
    bool check_cheat_code(VOK_Player*, const char* text) override {
        // The buffer handed over is always terminated within its 50 characters.
        if (std::strlen(text) > 50) std::abort();
        return false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VOK_Draw_System* ds = [] {
        panel_system().shutdown();
        auto* d = new VOK_Draw_System;
        if (d->init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                    VOK_Draw_System::display_full_screen, 800, 600, 0) != 1)
            std::abort();
        open_content();
        return d;
    }();
    size_t at = 0;
    auto byte = [&]() -> int { return at < size ? data[at++] : 0; };

    building_test::Fixture f;
    if (!f.w) std::abort();
    Services svc;
    svc.viewer = f.player(1 + byte() % 2);
    svc.long_help = byte() & 1;
    // A few buildings of both players, some selected by the viewer.
    const int objects = byte() % 6;
    for (int i = 0; i < objects; ++i) {
        const int owner = 1 + byte() % 2;
        MORAK_Building_Object* b =
            f.finished(building_test::hall, 2.5f + byte() % 24, 2.5f + byte() % 14, owner);
        if (b && (byte() & 1)) svc.viewer->select_object(b, 0);
    }
    std::string error;
    std::unique_ptr<MORAK_Screen_Game> screen =
        morak_make_game_screen(ds->back_buffer, f.w.get(), &svc, error);
    if (!screen) std::abort();
    screen->main_view()->set_focus(1);

    static const UINT mouse[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN,  WM_LBUTTONUP, WM_RBUTTONDOWN,
                                 WM_RBUTTONUP, WM_MBUTTONDOWN,  WM_MBUTTONUP, WM_XBUTTONDOWN,
                                 WM_XBUTTONUP, WM_LBUTTONDBLCLK};
    for (int step = 0; step < 200 && at < size; ++step) {
        const int kind = byte() % 8;
        const int a = byte(), b = byte(), mods = byte();
        // MK_SHIFT 4, MK_CONTROL 8; the X button's number in the high word.
        const WPARAM keys = WPARAM((mods & 1 ? 4 : 0) | (mods & 2 ? 8 : 0) | ((1 + (mods >> 2 & 1)) << 16));
        svc.px = a * 800 / 256;
        svc.py = b * 600 / 256;
        const LPARAM point = LPARAM(svc.px | svc.py << 16);
        switch (kind) {
        case 0:
        case 1:
            screen->handle_message(nullptr, mouse[(a ^ mods) % 10], keys, point);
            break;
        case 2: {
            // The wheel: a signed count of notches in the high word.
            const int notches = int8_t(mods) / 16;
            screen->handle_message(nullptr, WM_MOUSEWHEEL,
                                   WPARAM((keys & 0xFFFF) | (uint32_t(notches * 120) << 16)), point);
            break;
        }
        case 3:
            screen->handle_message(nullptr,
                                   mods & 1   ? WM_KEYUP
                                   : mods & 2 ? WM_SYSKEYDOWN
                                              : WM_KEYDOWN,
                                   WPARAM(a), 0);
            break;
        case 4:
            screen->handle_message(nullptr, WM_CHAR, WPARAM(a), 0);
            break;
        case 5:
            if ((a & 15) == 0) screen->handle_message(nullptr, WM_CLOSE, 0, 0);
            if ((a & 15) == 1) screen->handle_size(800, 600);
            if ((a & 15) == 2) svc.state = 4 + b % 4;
            if ((a & 15) == 3) svc.viewer->clear_selection();
            if ((a & 15) == 4) screen->handle_user_command(WPARAM(b), LPARAM(mods));
            break;
        default:
            break;
        }
        // Time goes on; the screen's idle step and a paint.
        svc.clock += uint32_t(mods) * 4;
        screen->handle_idle();
        if (step % 8 == 7) screen->handle_paint();
    }
    screen->handle_paint();
    screen.reset();
    svc.viewer->clear_selection();
    return 0;
}
