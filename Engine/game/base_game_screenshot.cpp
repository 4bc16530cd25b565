// The application's screenshots.
#include "Engine/game/base_game.h"
#include "Engine/game/screenshot.h"
#include "Engine/graphics/shape.h"
#include "Engine/panels/panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/wave_sound.h"
#include "Platform/paths.h"

#include <cstring>

std::string VOK_Base_Game::screenshot_folder() const {
    return plat_data_dir() + "/Screenshots";
}

// Returns 0 with nothing done when the window is not ready, the program is not active or there is
// no back buffer; otherwise returns the result of writing the picture.
int VOK_Base_Game::take_screenshot() {
    if (!window_ready || !app_active || !back_buffer_area) return 0;
    if (sound_system) {
        // Made again for a restarted sound system, as the interface sounds are.
        if (screenshot_sound && screenshot_sound_system != sound_system.get()) {
            delete screenshot_sound;
            screenshot_sound = nullptr;
        }
        if (!screenshot_sound) {
            screenshot_sound_system = sound_system.get();
            screenshot_sound = new VOK_Wave_Sound(sound_system.get(), "pscreen.wav", 50359);
            screenshot_sound->load(50359);
        }
        // The shot does not depend on the sound: with a wave that did not load, the picture is
        // written in silence.
        if (screenshot_sound->is_loaded()) screenshot_sound->play(1);
    }
    // The logo lines go on shots of the game itself.
    std::unique_ptr<VOK_Shape> logo;
    const panel* screen = panel_system().get_current_screen();
    if (vok_process_settings.logos && screen && screen->get_name() && std::strcmp(screen->get_name(), "Game Screen") == 0)
        logo = std::make_unique<VOK_Shape>("sshot_text.slp", 53204);
    std::string path;
    // With logos off, or on a screen other than the game's, logo is null here. path is kept only
    // after a written shot, so a failed one leaves the previous last_screenshot.
    const int written = vok_write_screenshot(back_buffer_area, screenshot_folder(), logo.get(), &path);
    if (written) last_screenshot = path;
    return written;
}
