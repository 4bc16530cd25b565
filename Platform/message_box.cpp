/*
 * Prints a message to stderr, then shows it through SDL or answers it at once with the default
 * button. MessageBox decodes its type into a button set, a default and an icon, and uses the
 * display and unattended checks to decide whether to wait for a person. The Windows button ids are
 * handed to SDL as its button ids, so SDL's answer needs no translation.
 */
#include "Platform/message_box.h"

#include "Platform/sdl_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {
// Ignores case. A null name, as from an unset variable, does not count as headless.
bool headless_driver(const char* name) {
    return name && (strcasecmp(name, "dummy") == 0 || strcasecmp(name, "offscreen") == 0);
}

// Only the first count entries of both arrays are filled, and ids[i] belongs to labels[i].
struct Button_Set {
    int count;
    int ids[3];
    const char* labels[3];
};

// The low four bits select the set; MB_OK and unlisted values get the single OK button.
Button_Set buttons_for(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}};
    case MB_YESNOCANCEL:
        return {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}};
    case MB_YESNO:
        return {2, {IDYES, IDNO}, {"Yes", "No"}};
    case MB_RETRYCANCEL:
        return {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}};
    default:
        return {1, {IDOK}, {"OK"}};
    }
}
} // namespace

bool plat_display_available() {
    // Once SDL video runs, its actual driver decides; before that only the environment can be
    // asked.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return !headless_driver(SDL_GetCurrentVideoDriver());
    if (headless_driver(std::getenv("SDL_VIDEODRIVER"))) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool plat_unattended() {
    const char* u = std::getenv("TARNHOLT_UNATTENDED");
    if (u && *u && std::strcmp(u, "0") != 0) return true;
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

int MessageBox(HWND hwnd, const char* text, const char* caption, UINT type) {
    const char* t = text ? text : "";
    const char* c = caption ? caption : "Error";
    std::fprintf(stderr, "%s: %s\n", c, t);
    std::fflush(stderr);

    const Button_Set set = buttons_for(type);
    // Bits 8 to 11 hold the default's index: MB_DEFBUTTON2 is 0x100 and gives 1. An index past the
    // set falls back to the first button.
    int def = static_cast<int>((type >> 8) & 0xF);
    if (def >= set.count) def = 0;
    if (plat_unattended() || !plat_display_available()) return set.ids[def];

    // Escape answers Cancel, else No, else the first button.
    int esc = 0;
    // The Cancel loop must run second to win over No: for Yes, No, Cancel the first loop sets 1
    // and the second 2.
    for (int i = set.count - 1; i >= 0; --i)
        if (set.ids[i] == IDNO) esc = i;
    for (int i = set.count - 1; i >= 0; --i)
        if (set.ids[i] == IDCANCEL) esc = i;
    SDL_MessageBoxButtonData buttons[3]{};
    for (int i = 0; i < set.count; ++i) {
        buttons[i].buttonid = set.ids[i];
        buttons[i].text = set.labels[i];
        if (i == def) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == esc) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData data{};
    const UINT icon = type & 0xF0;
    data.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                 : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                          : SDL_MESSAGEBOX_INFORMATION;
    data.window = plat_sdl_window(hwnd);
    data.title = c;
    data.message = t;
    data.numbuttons = set.count;
    data.buttons = buttons;
    int chosen = -1;
    // A box that failed to open, or closed without a button id, counts as the default answer.
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0) return set.ids[def];
    return chosen;
}
