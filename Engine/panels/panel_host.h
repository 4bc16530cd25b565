#pragma once
// What the panels ask of the application that runs them, which sits above them: interface fonts and
// sounds, language strings, the palette, whether the application is active, whether the game is a
// single-player one, and the end of a wait. The application installs its host at start-up; without
// one the panels work alone (no fonts, no sounds, empty strings).
#include "Platform/display.h"

#include <cstdint>

struct plat_font;
class VOK_Wave_Sound;

// One interface font: its handle (null when making it failed), the average character width and
// the line height (text height plus external leading, or plus 1 without leading), in pixels.
struct VOK_Font_Info {
    plat_font* font = nullptr;
    int32_t char_width = 0;
    int32_t line_height = 0;
};

class VOK_Panel_Host {
  public:
    virtual ~VOK_Panel_Host() = default;
    // The record, or null when there is none.
    virtual VOK_Font_Info* get_font(int index) = 0;
    virtual VOK_Wave_Sound* get_interface_sound(int index) = 0;
    virtual void play_interface_sound(int index, int pan, int volume) = 0;
    // The language string into buf (terminated at length - 1); buf is left as it is without one.
    virtual void load_string(int id, char* buf, int length) = 0;
    virtual HPALETTE get_palette() = 0;
    // False while the application is in the background: panels do not paint then.
    virtual bool is_active() = 0;
    virtual bool is_single_player() = 0;
    virtual void end_wait() = 0;

    static inline VOK_Panel_Host* installed = nullptr;
};
