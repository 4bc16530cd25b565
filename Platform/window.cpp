/*
 * Provides Windows-style windows, messages, timers, painting, input, cursors and clipboard on top
 * of SDL. plat_pump_events polls SDL, translate turns each event into messages through post, and
 * take hands them to PeekMessage or GetMessage, after which DispatchMessage calls the window's
 * procedure. Input changes one key table when it is read from SDL and a second one when its
 * message is taken. WM_PAINT and WM_TIMER are built by take from the windows' update rectangles
 * and the timer list. g_mutex is not recursive, so it must be released before calling anything
 * that may post.
 */
#include "Platform/window.h"

#include "Platform/clock.h"
#include "Platform/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The object behind an HWND. It is owned through g_windows: plat_create_window makes it and
// plat_destroy_window deletes it, so a kept handle has to pass live() before it is dereferenced.
struct plat_window {
    SDL_Window* sdl = nullptr;
    // Null until plat_set_window_proc is called; SendMessage falls back to DefWindowProc
    // meanwhile.
    WNDPROC proc = nullptr;
    UINT class_style = 0;
    bool has_update = false; // the update region (kept as its bounds) is not empty
    RECT update{};
    // Set when some invalidation asked for erasing, reported by BeginPaint as fErase, and cleared
    // once the whole update region is validated.
    bool erase = false;
    // Follows the minimize and restore events, but is also set directly by ShowWindow, so IsIconic
    // can answer before SDL has reported the change.
    bool iconic = false;
};

struct plat_cursor {
    int id = 0;
    int system_id = 0;         // the SDL system cursor it shows
    SDL_Cursor* sdl = nullptr; // made while a window exists; freed with the last window
};

namespace {
// A queued message, with the key-table change it carries for input (applied when it is taken, so
// GetKeyState answers as of the messages the program has seen).
struct Queued {
    MSG msg{};
    int key_vk = 0;
    bool key_down = false;
    bool key_toggle = false;
};

// A timer is identified by the pair (hwnd, id). A null hwnd marks a thread timer, whose id
// SetTimer picks itself.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    // When set, it travels in the lParam of WM_TIMER, and DispatchMessage calls it instead of the
    // window procedure.
    TIMERPROC proc;
    // A time on the timeGetTime clock, which wraps around, so it must be compared through a signed
    // difference as in timer_due.
    uint32_t due;
};

// The first window created while there is no main window. Destroying it leaves this null until the
// next plat_create_window; another open window is not promoted.
plat_window* g_main = nullptr;
// Changed under g_mutex because PostMessage searches it from other threads.
std::vector<plat_window*> g_windows;

std::mutex g_mutex; // the queue, the quit request and the timers
std::deque<Queued> g_queue;
// Quitting is a flag and not a queued message, so take can deliver WM_QUIT after everything
// queued.
bool g_quit_pending = false;
int g_quit_code = 0;
std::vector<Timer> g_timers;
// Incremented before use, so the first thread timer gets id 0x8000.
UINT_PTR g_next_thread_timer = 0x7FFF;

uint8_t g_sync_keys[256];  // bit 7 down, bit 0 toggled: as of the messages taken
uint8_t g_async_keys[256]; // as of the input read from SDL
int g_mouse_x = 0;         // client coordinates of the last mouse position
int g_mouse_y = 0;
HWND g_capture = nullptr;
HWND g_focus = nullptr;
bool g_active = false;
// The cursor shows while this is 0 or more. Two hides bring it to -2, and two shows are then
// needed before it appears again.
int g_cursor_count = 0;
plat_cursor* g_cursor = nullptr;
// The handles stay valid for the whole run (callers keep them); their SDL cursors go with the
// last window and are made again when needed.
std::vector<std::unique_ptr<plat_cursor>> g_cursors;

// Makes the SDL cursor on first need. The result is null for a null handle, and also while SDL
// video is not running, in which case a later call tries again.
SDL_Cursor* cursor_image(plat_cursor* c) {
    if (c && !c->sdl && SDL_WasInit(SDL_INIT_VIDEO))
        c->sdl = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(c->system_id));
    return c ? c->sdl : nullptr;
}

// Drops the SDL cursors but keeps the plat_cursor objects, so handles held by callers stay usable
// and cursor_image can fill them again.
void free_cursor_images() {
    for (auto& c : g_cursors)
        if (c->sdl) {
            SDL_FreeCursor(c->sdl);
            c->sdl = nullptr;
        }
}

// Tests whether a handle is a current window by searching for the pointer without dereferencing
// it, so a null or destroyed handle may be passed. Code that calls out to a window procedure has
// to ask again afterwards, as the procedure may have destroyed the window.
bool live(HWND hwnd) {
    return hwnd && std::find(g_windows.begin(), g_windows.end(), hwnd) != g_windows.end();
}

// A filter of 0 and 0 accepts every message; otherwise both ends are included.
bool in_range(UINT message, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    return (!hwnd || m.hwnd == hwnd) && in_range(m.message, lo, hi);
}

// The signed difference survives the clock's wraparound: with due at 0xFFFFFFFB and now at 5 the
// difference is 10, so the timer is due. This holds while the two lie less than 2^31 ms apart,
// which is why SetTimer caps the period at 0x7FFFFFFF.
bool timer_due(const Timer& t, uint32_t now) {
    return static_cast<int32_t>(now - t.due) >= 0;
}

// ---- Key tables ------------------------------------------------------------------------------

void update_generic(uint8_t* table, int generic, int left, int right) {
    // The generic key is down while either side is held, so releasing left Shift with right Shift
    // still down leaves VK_SHIFT down. The generic toggle bit is kept.
    const bool down = ((table[left] | table[right]) & 0x80) != 0;
    table[generic] = static_cast<uint8_t>((table[generic] & 0x01) | (down ? 0x80 : 0));
}

// Records a key change in one of the two tables: bit 7 becomes the new state and bit 0 flips if
// toggle is set. A left or right modifier also updates its generic key, so callers pass the sided
// key and can later query either. Codes outside 1 to 255 are ignored.
void apply_key(uint8_t* table, int vk, bool down, bool toggle) {
    if (vk <= 0 || vk > 255) return;
    uint8_t v = table[vk];
    if (toggle) v ^= 0x01;
    table[vk] = static_cast<uint8_t>((v & 0x01) | (down ? 0x80 : 0));
    int generic = 0;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
        generic = VK_SHIFT;
    else if (vk == VK_LCONTROL || vk == VK_RCONTROL)
        generic = VK_CONTROL;
    else if (vk == VK_LMENU || vk == VK_RMENU)
        generic = VK_MENU;
    if (!generic) return;
    // Flipped separately because update_generic changes just the down bit.
    if (toggle) table[generic] ^= 0x01;
    update_generic(table, generic,
                   generic == VK_SHIFT     ? VK_LSHIFT
                   : generic == VK_CONTROL ? VK_LCONTROL
                                           : VK_LMENU,
                   generic == VK_SHIFT     ? VK_RSHIFT
                   : generic == VK_CONTROL ? VK_RCONTROL
                                           : VK_RMENU);
}

// Clears the down bits and keeps the toggle bits, so the recorded Caps Lock or Num Lock state
// outlives a loss of focus.
void release_all(uint8_t* table) {
    for (int i = 0; i < 256; ++i)
        table[i] &= 0x01;
}

bool async_down(int vk) {
    return (g_async_keys[vk] & 0x80) != 0;
}

// Builds the MK_ flags of mouse messages from the async table, so they describe the moment the
// input was read. translate_button must apply its own button first, or a press would lack its own
// flag.
WPARAM mouse_key_bits() {
    WPARAM mk = 0;
    if (async_down(VK_LBUTTON)) mk |= MK_LBUTTON;
    if (async_down(VK_RBUTTON)) mk |= MK_RBUTTON;
    if (async_down(VK_SHIFT)) mk |= MK_SHIFT;
    if (async_down(VK_CONTROL)) mk |= MK_CONTROL;
    if (async_down(VK_MBUTTON)) mk |= MK_MBUTTON;
    if (async_down(VK_XBUTTON1)) mk |= MK_XBUTTON1;
    if (async_down(VK_XBUTTON2)) mk |= MK_XBUTTON2;
    return mk;
}

// ---- Posting ---------------------------------------------------------------------------------

void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int key_vk = 0, bool key_down = false,
          bool key_toggle = false) {
    Queued q;
    q.msg = MSG{hwnd, message, wParam, lParam, timeGetTime()};
    q.key_vk = key_vk;
    q.key_down = key_down;
    q.key_toggle = key_toggle;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Mouse moves are merged as on Windows: only the newest position of a run is kept.
    if (message == WM_MOUSEMOVE && !g_queue.empty()) {
        MSG& last = g_queue.back().msg;
        // Just the last queued message is a candidate, so a click between two moves keeps its
        // place. A different window or different button flags also start a new entry. The merged
        // message keeps its position and takes the newer point and time.
        if (last.message == WM_MOUSEMOVE && last.hwnd == hwnd && last.wParam == wParam) {
            last.lParam = lParam;
            last.time = q.msg.time;
            return;
        }
    }
    g_queue.push_back(q);
}

// Goes through a signed 16-bit value so that negative coordinates, possible while the mouse is
// captured, survive: -5 is stored as 0xFFFB, which reads back as -5 when the half is treated as
// signed.
LPARAM pack_point(int x, int y) {
    return MAKELPARAM(static_cast<uint16_t>(static_cast<int16_t>(x)),
                      static_cast<uint16_t>(static_cast<int16_t>(y)));
}

// ---- SDL keys to virtual keys ----------------------------------------------------------------

struct Key_Code {
    int vk;   // 0: not a key the program knows
    int scan; // the keyboard's own (set 1) scan code
    bool ext; // an extended key
};

// Maps a physical key to its virtual key and scan code, assuming a US layout; key_from_sdl then
// corrects letters and digits to the user's layout. A vk of 0 tells translate_key to drop the
// event.
Key_Code key_from_scancode(SDL_Scancode sc, bool num_lock) {
    // Letters by their place on the keyboard: the scan codes of A..Z.
    static const uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        const int i = sc - SDL_SCANCODE_A;
        return {'A' + i, letter_scan[i], false};
    }
    // SDL numbers the top row 1 to 9 and then 0, so 0 needs its own case below. The scan codes run
    // in step: key 3 has i = 2 and gives scan 0x04.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
        const int i = sc - SDL_SCANCODE_1;
        return {'1' + i, 0x02 + i, false};
    }
    // F1 to F10 have consecutive scan codes from 0x3B to 0x44. F11 and F12 lie elsewhere and are
    // handled in the switch.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        const int i = sc - SDL_SCANCODE_F1;
        return {VK_F1 + i, 0x3B + i, false};
    }
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) {
        // The 12 skips F1 to F12, so F13 gives VK_F1 + 12 with scan 0x64.
        const int i = sc - SDL_SCANCODE_F13;
        return {VK_F1 + 12 + i, 0x64 + i, false};
    }
    switch (sc) {
    case SDL_SCANCODE_0:
        return {'0', 0x0B, false};
    case SDL_SCANCODE_F11:
        return {VK_F1 + 10, 0x57, false};
    case SDL_SCANCODE_F12:
        return {VK_F12, 0x58, false};
    case SDL_SCANCODE_RETURN:
        return {VK_RETURN, 0x1C, false};
    case SDL_SCANCODE_ESCAPE:
        return {VK_ESCAPE, 0x01, false};
    case SDL_SCANCODE_BACKSPACE:
        return {VK_BACK, 0x0E, false};
    case SDL_SCANCODE_TAB:
        return {VK_TAB, 0x0F, false};
    case SDL_SCANCODE_SPACE:
        return {VK_SPACE, 0x39, false};
    case SDL_SCANCODE_MINUS:
        return {VK_OEM_MINUS, 0x0C, false};
    case SDL_SCANCODE_EQUALS:
        return {VK_OEM_PLUS, 0x0D, false};
    case SDL_SCANCODE_LEFTBRACKET:
        return {VK_OEM_4, 0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET:
        return {VK_OEM_6, 0x1B, false};
    case SDL_SCANCODE_BACKSLASH:
        return {VK_OEM_5, 0x2B, false};
    case SDL_SCANCODE_NONUSHASH:
        return {VK_OEM_5, 0x2B, false};
    case SDL_SCANCODE_SEMICOLON:
        return {VK_OEM_1, 0x27, false};
    case SDL_SCANCODE_APOSTROPHE:
        return {VK_OEM_7, 0x28, false};
    case SDL_SCANCODE_GRAVE:
        return {VK_OEM_3, 0x29, false};
    case SDL_SCANCODE_COMMA:
        return {VK_OEM_COMMA, 0x33, false};
    case SDL_SCANCODE_PERIOD:
        return {VK_OEM_PERIOD, 0x34, false};
    case SDL_SCANCODE_SLASH:
        return {VK_OEM_2, 0x35, false};
    case SDL_SCANCODE_NONUSBACKSLASH:
        return {VK_OEM_102, 0x56, false};
    case SDL_SCANCODE_CAPSLOCK:
        return {VK_CAPITAL, 0x3A, false};
    case SDL_SCANCODE_PRINTSCREEN:
        return {VK_SNAPSHOT, 0x37, true};
    case SDL_SCANCODE_SCROLLLOCK:
        return {VK_SCROLL, 0x46, false};
    case SDL_SCANCODE_PAUSE:
        return {VK_PAUSE, 0x45, false};
    case SDL_SCANCODE_INSERT:
        return {VK_INSERT, 0x52, true};
    case SDL_SCANCODE_HOME:
        return {VK_HOME, 0x47, true};
    case SDL_SCANCODE_PAGEUP:
        return {VK_PRIOR, 0x49, true};
    case SDL_SCANCODE_DELETE:
        return {VK_DELETE, 0x53, true};
    case SDL_SCANCODE_END:
        return {VK_END, 0x4F, true};
    case SDL_SCANCODE_PAGEDOWN:
        return {VK_NEXT, 0x51, true};
    case SDL_SCANCODE_RIGHT:
        return {VK_RIGHT, 0x4D, true};
    case SDL_SCANCODE_LEFT:
        return {VK_LEFT, 0x4B, true};
    case SDL_SCANCODE_DOWN:
        return {VK_DOWN, 0x50, true};
    case SDL_SCANCODE_UP:
        return {VK_UP, 0x48, true};
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return {VK_NUMLOCK, 0x45, true};
    case SDL_SCANCODE_KP_DIVIDE:
        return {VK_DIVIDE, 0x35, true};
    case SDL_SCANCODE_KP_MULTIPLY:
        return {VK_MULTIPLY, 0x37, false};
    case SDL_SCANCODE_KP_MINUS:
        return {VK_SUBTRACT, 0x4A, false};
    case SDL_SCANCODE_KP_PLUS:
        return {VK_ADD, 0x4E, false};
    case SDL_SCANCODE_KP_ENTER:
        // Same virtual key and scan code as Return; the extended flag is what tells the two apart.
        // The number pad's moves without Num Lock differ from the arrow and navigation keys in the
        // same way.
        return {VK_RETURN, 0x1C, true};
    // The number pad types digits with Num Lock on and moves without it.
    case SDL_SCANCODE_KP_1:
        return {num_lock ? VK_NUMPAD1 : VK_END, 0x4F, false};
    case SDL_SCANCODE_KP_2:
        return {num_lock ? VK_NUMPAD2 : VK_DOWN, 0x50, false};
    case SDL_SCANCODE_KP_3:
        return {num_lock ? VK_NUMPAD3 : VK_NEXT, 0x51, false};
    case SDL_SCANCODE_KP_4:
        return {num_lock ? VK_NUMPAD4 : VK_LEFT, 0x4B, false};
    case SDL_SCANCODE_KP_5:
        return {num_lock ? VK_NUMPAD5 : VK_CLEAR, 0x4C, false};
    case SDL_SCANCODE_KP_6:
        return {num_lock ? VK_NUMPAD6 : VK_RIGHT, 0x4D, false};
    case SDL_SCANCODE_KP_7:
        return {num_lock ? VK_NUMPAD7 : VK_HOME, 0x47, false};
    case SDL_SCANCODE_KP_8:
        return {num_lock ? VK_NUMPAD8 : VK_UP, 0x48, false};
    case SDL_SCANCODE_KP_9:
        return {num_lock ? VK_NUMPAD9 : VK_PRIOR, 0x49, false};
    case SDL_SCANCODE_KP_0:
        return {num_lock ? VK_NUMPAD0 : VK_INSERT, 0x52, false};
    case SDL_SCANCODE_KP_PERIOD:
        return {num_lock ? VK_DECIMAL : VK_DELETE, 0x53, false};
    case SDL_SCANCODE_APPLICATION:
        return {VK_APPS, 0x5D, true};
    case SDL_SCANCODE_LCTRL:
        return {VK_LCONTROL, 0x1D, false};
    case SDL_SCANCODE_LSHIFT:
        return {VK_LSHIFT, 0x2A, false};
    case SDL_SCANCODE_LALT:
        return {VK_LMENU, 0x38, false};
    case SDL_SCANCODE_LGUI:
        return {VK_LWIN, 0x5B, true};
    case SDL_SCANCODE_RCTRL:
        return {VK_RCONTROL, 0x1D, true};
    case SDL_SCANCODE_RSHIFT:
        return {VK_RSHIFT, 0x36, false};
    case SDL_SCANCODE_RALT:
        return {VK_RMENU, 0x38, true};
    case SDL_SCANCODE_RGUI:
        return {VK_RWIN, 0x5C, true};
    default:
        return {0, 0, false};
    }
}

// The key as Windows names it: the place on the keyboard gives the scan code; the layout's
// letter or digit, when the key types one, gives the virtual key (so hotkeys follow the labels).
Key_Code key_from_sdl(const SDL_Keysym& ks) {
    // Num Lock is read from the event's own modifiers, so it matches the moment of the key press.
    Key_Code k = key_from_scancode(ks.scancode, (ks.mod & KMOD_NUM) != 0);
    // On a French layout the key in the US Q position types a, so vk becomes 'A' while the scan
    // code stays 0x10. Number pad digits are left out below so that they keep their VK_NUMPAD
    // codes.
    if (ks.sym >= 'a' && ks.sym <= 'z')
        k.vk = 'A' + (ks.sym - 'a');
    else if (ks.sym >= '0' && ks.sym <= '9' &&
             !(ks.scancode >= SDL_SCANCODE_KP_1 && ks.scancode <= SDL_SCANCODE_KP_0))
        k.vk = static_cast<int>(ks.sym);
    return k;
}

// Key messages carry the generic modifier in wParam, while the queued key change keeps the sided
// key for the tables.
int generic_vk(int vk) {
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) return VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) return VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) return VK_MENU;
    return vk;
}

// The control characters Windows makes from keys (TranslateMessage); SDL's text input has none.
int control_char(int vk, bool ctrl, bool alt) {
    if (alt) return 0;
    if (vk >= 'A' && vk <= 'Z') return ctrl ? vk - 'A' + 1 : 0;
    switch (vk) {
    case VK_BACK:
        return ctrl ? 0x7F : 0x08;
    case VK_TAB:
        return ctrl ? 0 : 0x09;
    case VK_RETURN:
        return ctrl ? 0x0A : 0x0D;
    case VK_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}

// A Unicode character in the single-byte code page of the program's texts (Windows-1252);
// -1 when it has none.
int to_code_page(uint32_t cp) {
    // These ranges have the same numbers in Unicode and in the code page. The codes 0x80 to 0x9F
    // are not among them and go through the table below.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // The index gives the byte: 0x20AC is entry 0 and becomes 0x80. A zero entry marks a byte
    // without a character and is skipped.
    for (int i = 0; i < 32; ++i)
        if (high[i] && high[i] == cp) return 0x80 + i;
    return -1;
}

// ---- Translation -----------------------------------------------------------------------------

// The window an event belongs to; events of windows that are gone are dropped.
HWND window_of(Uint32 window_id) {
    // An event without a window id goes to the main window, and is dropped by the callers if there
    // is none.
    if (window_id == 0) return g_main;
    if (SDL_Window* w = SDL_GetWindowFromID(window_id))
        for (plat_window* pw : g_windows)
            if (pw->sdl == w) return pw;
    return nullptr;
}

// While a window holds the capture it receives mouse input whichever window the event names.
HWND mouse_target(Uint32 window_id) {
    return g_capture ? g_capture : window_of(window_id);
}

// Gives 0,0,0,0 for a window that is not live, which InvalidateRect takes to mean that the size is
// unknown.
void whole_client(HWND hwnd, RECT* r) {
    int w = 0, h = 0;
    plat_get_window_size(hwnd, &w, &h);
    *r = RECT{0, 0, w, h};
}

// Updates the async table at once and posts the key message with the same change attached, so that
// the sync table follows when the message is taken. A press that makes a control character posts
// WM_CHAR right behind it.
void translate_key(const SDL_KeyboardEvent& e) {
    HWND hwnd = window_of(e.windowID);
    if (!hwnd) return;
    const Key_Code k = key_from_sdl(e.keysym);
    if (!k.vk) return;
    const bool down = e.type == SDL_KEYDOWN;
    // Both states are read before apply_key changes the table: was_down tells auto-repeat from a
    // first press, and alt_before is needed for the release of Alt itself.
    const bool was_down = async_down(k.vk);
    const bool alt_before = async_down(VK_MENU);
    // Auto-repeat must not flip the toggle bit, or holding Caps Lock would switch it back and
    // forth.
    apply_key(g_async_keys, k.vk, down, down && !was_down);
    // Releasing Alt clears VK_MENU in the table, so a release uses the earlier state. That way the
    // key-up of Alt is still a system key, matching its key-down.
    const bool alt = down ? async_down(VK_MENU) : alt_before;
    const bool ctrl = async_down(VK_CONTROL);
    // Ctrl together with Alt is not treated as a system key, since AltGr on many layouts reports
    // as both. F10 is one even without Alt.
    const bool sys = k.vk == VK_F10 || (alt && !ctrl);
    const UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The lParam layout of Windows: repeat count 1 in the low word, scan code in bits 16 to 23,
    // extended key in bit 24, Alt in bit 29, previously down in bit 30 and release in bit 31. A
    // first press of A gives 0x001E0001 and its release 0xC01E0001.
    uint32_t lp = 1u | (static_cast<uint32_t>(k.scan & 0xFF) << 16);
    if (k.ext) lp |= 1u << 24;
    if (sys && alt) lp |= 1u << 29;
    if (!down || was_down) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    post(hwnd, message, static_cast<WPARAM>(generic_vk(k.vk)), static_cast<LPARAM>(lp), k.vk, down,
         down && !was_down);
    // The mask keeps the repeat count, the scan code and the extended flag and drops the state
    // bits.
    if (down && !sys)
        if (const int c = control_char(k.vk, ctrl, alt))
            post(hwnd, WM_CHAR, static_cast<WPARAM>(c), static_cast<LPARAM>(lp & 0x01FFFFFFu));
}

// Decodes the UTF-8 text of the event and posts one WM_CHAR for each character the code page has.
// Malformed bytes are skipped one at a time, so that decoding can pick up again at the next valid
// character.
void translate_text(const SDL_TextInputEvent& e) {
    HWND hwnd = window_of(e.windowID);
    if (!hwnd) return;
    const auto* s = reinterpret_cast<const unsigned char*>(e.text);
    // Bounded by the size of the event's buffer, so the scan ends there even without a terminator.
    const size_t n = strnlen(e.text, sizeof e.text);
    size_t i = 0;
    while (i < n) {
        uint32_t cp = s[i];
        int len = 1;
        if (cp >= 0xF0)
            cp &= 0x07, len = 4;
        else if (cp >= 0xE0)
            cp &= 0x0F, len = 3;
        else if (cp >= 0xC0)
            cp &= 0x1F, len = 2;
        else if (cp >= 0x80)
            len = 0; // a stray continuation byte
        // A sequence cut off by the end of the text counts as malformed too; this check keeps the
        // reads below inside the n bytes.
        if (len == 0 || i + static_cast<size_t>(len) > n) {
            ++i;
            continue;
        }
        bool ok = true;
        for (int j = 1; j < len; ++j) {
            if ((s[i + j] & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits. For E2 82 AC, cp goes from 2 to 0x82 and then
            // to 0x20AC, which to_code_page turns into 0x80.
            cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        i += ok ? static_cast<size_t>(len) : 1;
        if (!ok) continue;
        const int c = to_code_page(cp);
        // Also drops the -1 of characters the code page lacks. Control characters are left out
        // because translate_key posts them from the key press.
        if (c >= 0x20 && c != 0x7F) post(hwnd, WM_CHAR, static_cast<WPARAM>(c), 1);
    }
}

void translate_button(const SDL_MouseButtonEvent& e) {
    // Mouse events that SDL synthesizes from touch input are ignored, here as for moves and the
    // wheel.
    if (e.which == SDL_TOUCH_MOUSEID) return;
    HWND hwnd = mouse_target(e.windowID);
    if (!hwnd) return;
    int vk = 0;
    UINT base = 0;
    WORD xbutton = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT:
        vk = VK_LBUTTON, base = WM_LBUTTONDOWN;
        break;
    case SDL_BUTTON_RIGHT:
        vk = VK_RBUTTON, base = WM_RBUTTONDOWN;
        break;
    case SDL_BUTTON_MIDDLE:
        vk = VK_MBUTTON, base = WM_MBUTTONDOWN;
        break;
    case SDL_BUTTON_X1:
        vk = VK_XBUTTON1, base = WM_XBUTTONDOWN, xbutton = XBUTTON1;
        break;
    case SDL_BUTTON_X2:
        vk = VK_XBUTTON2, base = WM_XBUTTONDOWN, xbutton = XBUTTON2;
        break;
    default:
        return;
    }
    const bool down = e.state == SDL_PRESSED;
    g_mouse_x = e.x;
    g_mouse_y = e.y;
    // The toggle is worked out while the arguments are evaluated, before the table changes, so it
    // flips on a fresh press.
    apply_key(g_async_keys, vk, down, down && !async_down(vk));
    // Relies on the order of the Windows message numbers: down, then up, then double click for
    // each button.
    UINT message = down ? base : base + 1;
    // Every second click of a run is a double click, for windows whose class asks for them.
    if (down && e.clicks >= 2 && e.clicks % 2 == 0 && (hwnd->class_style & CS_DBLCLKS)) message = base + 2;
    // Taken after apply_key, so a press includes its own button and a release does not. The high
    // word names which X button it was.
    WPARAM wp = mouse_key_bits();
    if (xbutton) wp |= static_cast<WPARAM>(xbutton) << 16;
    post(hwnd, message, wp, pack_point(e.x, e.y), vk, down, down);
}

// Turns window events into size, activation, focus and close messages. close_posted lasts for one
// pump: SDL follows the closing of the last window with SDL_QUIT, which would otherwise ask the
// main window to close a second time.
void translate_window(const SDL_WindowEvent& e, bool* close_posted) {
    HWND hwnd = window_of(e.windowID);
    if (!hwnd) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const Uint32 flags = hwnd->sdl ? SDL_GetWindowFlags(hwnd->sdl) : 0;
        post(hwnd, WM_SIZE, (flags & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(static_cast<uint16_t>(e.data1), static_cast<uint16_t>(e.data2)));
        // The new size needs a full repaint. The last argument is 0, so this adds no request to
        // erase.
        InvalidateRect(hwnd, nullptr, 0);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        hwnd->iconic = true;
        post(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
        // The event carries no size here, so it is asked for; the program gets the real client
        // size after coming back from SIZE_MINIMIZED.
        hwnd->iconic = false;
        int w = 0, h = 0;
        plat_get_window_size(hwnd, &w, &h);
        post(hwnd, WM_SIZE, e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(static_cast<uint16_t>(w), static_cast<uint16_t>(h)));
        InvalidateRect(hwnd, nullptr, 0);
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        InvalidateRect(hwnd, nullptr, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Skipped if ShowWindow has already announced the activation, so the program hears of it
        // once. The focus check below does the same for a focus that SetFocus has already given.
        if (!g_active) {
            g_active = true;
            post(hwnd, WM_ACTIVATEAPP, 1, 0);
            post(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
        }
        if (g_focus != hwnd) {
            g_focus = hwnd;
            post(hwnd, WM_SETFOCUS, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (g_active) {
            g_active = false;
            post(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
            post(hwnd, WM_ACTIVATEAPP, 0, 0);
        }
        if (g_focus == hwnd) {
            g_focus = nullptr;
            post(hwnd, WM_KILLFOCUS, 0, 0);
        }
        // Keys released elsewhere never come back to us: nothing stays held.
        release_all(g_async_keys);
        // The sync table is cleared at once and not through the queue, because no key-up message
        // will arrive to do it.
        release_all(g_sync_keys);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        post(hwnd, WM_CLOSE, 0, 0);
        *close_posted = true;
        break;
    default:
        break;
    }
}

void translate(const SDL_Event& ev, bool* close_posted) {
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translate_key(ev.key);
        break;
    case SDL_TEXTINPUT:
        translate_text(ev.text);
        break;
    case SDL_MOUSEMOTION:
        if (ev.motion.which != SDL_TOUCH_MOUSEID) {
            if (HWND hwnd = mouse_target(ev.motion.windowID)) {
                g_mouse_x = ev.motion.x;
                g_mouse_y = ev.motion.y;
                post(hwnd, WM_MOUSEMOVE, mouse_key_bits(), pack_point(ev.motion.x, ev.motion.y));
            }
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translate_button(ev.button);
        break;
    case SDL_MOUSEWHEEL:
        if (ev.wheel.which != SDL_TOUCH_MOUSEID) {
            if (HWND hwnd = mouse_target(ev.wheel.windowID)) {
                // preciseY carries fractions of a notch from smooth wheels and touchpads; the
                // whole-number y stands in when it is 0.
                float notches = ev.wheel.preciseY;
                if (notches == 0.0f) notches = static_cast<float>(ev.wheel.y);
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                // With WHEEL_DELTA at 120, 1.5 notches become 180. A movement that rounds to 0
                // posts nothing.
                const long delta = std::lround(notches * WHEEL_DELTA);
                if (delta == 0) break;
                // The delta travels as a signed 16-bit value in the high word of wParam, so it is
                // clamped to keep a huge movement from changing its sign.
                const int16_t d = static_cast<int16_t>(std::clamp(delta, -32768L, 32767L));
                const WPARAM wp = mouse_key_bits() | (static_cast<WPARAM>(static_cast<uint16_t>(d)) << 16);
                // The wheel reports screen coordinates.
                POINT pt{g_mouse_x, g_mouse_y};
                ClientToScreen(hwnd, &pt);
                post(hwnd, WM_MOUSEWHEEL, wp, pack_point(pt.x, pt.y));
            }
        }
        break;
    case SDL_WINDOWEVENT:
        translate_window(ev.window, close_posted);
        break;
    case SDL_QUIT:
        // A signal or the last window closing: ask the main window to close, once.
        if (!*close_posted && g_main) {
            post(g_main, WM_CLOSE, 0, 0);
            *close_posted = true;
        }
        break;
    default:
        break;
    }
}

// ---- Taking messages -------------------------------------------------------------------------

bool take(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
    const uint32_t now = timeGetTime();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
            if (!matches(it->msg, hwnd, lo, hi)) continue;
            *out = it->msg;
            if (remove) {
                // This is where GetKeyState catches up with the input, in the order in which the
                // program takes the messages.
                if (it->key_vk) apply_key(g_sync_keys, it->key_vk, it->key_down, it->key_toggle);
                g_queue.erase(it);
            }
            return true;
        }
        // WM_QUIT is delivered whatever the window and message filters are, once no queued message
        // matches them.
        if (g_quit_pending) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(g_quit_code), 0, now};
            if (remove) g_quit_pending = false;
            return true;
        }
    }
    // Painting and timers come only when nothing else waits; WM_PAINT stays until validated.
    if (in_range(WM_PAINT, lo, hi))
        for (plat_window* w : g_windows)
            if (w->has_update && (!hwnd || hwnd == w)) {
                *out = MSG{w, WM_PAINT, 0, 0, now};
                return true;
            }
    if (in_range(WM_TIMER, lo, hi)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        Timer* best = nullptr;
        // Picks the timer that has been due the longest, so a short timer cannot starve the
        // others.
        for (Timer& t : g_timers)
            if ((!hwnd || t.hwnd == hwnd) && timer_due(t, now) &&
                (!best || static_cast<int32_t>(t.due - best->due) < 0))
                best = &t;
        if (best) {
            *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now};
            // The next period counts from now and not from the missed time, so delays do not pile
            // up messages. A 10 ms timer due at 100 but taken at 135 is next due at 145.
            if (remove) best->due = now + best->elapse;
            return true;
        }
    }
    return false;
}

// Milliseconds until the next timer is due (capped), for the blocking wait.
uint32_t wait_budget(uint32_t cap) {
    const uint32_t now = timeGetTime();
    std::lock_guard<std::mutex> lock(g_mutex);
    uint32_t best = cap;
    for (const Timer& t : g_timers) {
        const int32_t left = static_cast<int32_t>(t.due - now);
        const uint32_t ms = left <= 0 ? 0 : static_cast<uint32_t>(left);
        best = std::min(best, ms);
    }
    return best;
}

// Removes the window from the list together with its queued messages and its timers, so nothing
// can be delivered to the handle afterwards. From here on live() is false for it.
void drop_window_state(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::erase(g_windows, hwnd);
    std::erase_if(g_queue, [hwnd](const Queued& q) { return q.msg.hwnd == hwnd; });
    std::erase_if(g_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

// A null cursor hides the pointer even when the show count is not negative.
void apply_cursor_visibility() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(g_cursor_count >= 0 && g_cursor ? SDL_ENABLE : SDL_DISABLE);
}
} // namespace

// ---- The window ------------------------------------------------------------------------------

bool plat_sdl_video_init() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Returns null if SDL video or the window cannot be made. The first window becomes the main
// window, and an arrow cursor is chosen if none is set yet.
HWND plat_create_window(const char* title, int width, int height, bool fullscreen) {
    if (!plat_sdl_video_init()) return nullptr;
    Uint32 flags = SDL_WINDOW_SHOWN;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect desktop;
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Made at the desktop's size in the first place: SDL takes the window to cover the desktop,
        // but where no window manager enlarges it (a bare X server) it would stay at the size
        // asked for, and the renderer would draw the desktop-sized picture into it from its lower
        // left corner, losing the top and the right of every frame.
        if (SDL_GetDisplayBounds(0, &desktop) == 0) {
            x = desktop.x;
            y = desktop.y;
            width = desktop.w;
            height = desktop.h;
        }
    }
    SDL_Window* w = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
    if (!w) return nullptr;
    auto* hwnd = new plat_window;
    hwnd->sdl = w;
    {
        // The lock is held because another thread may be searching the list in PostMessage.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_windows.push_back(hwnd);
    }
    if (!g_main) g_main = hwnd;
    if (!g_cursor) g_cursor = LoadCursor(nullptr, IDC_ARROW);
    return hwnd;
}

// Removes a window without sending it any message; DestroyWindow is the variant that sends
// WM_DESTROY first. An unknown handle is ignored, so a second call for the same window does
// nothing.
void plat_destroy_window(HWND hwnd) {
    if (!live(hwnd)) return;
    // Done first, while the object still exists, so that PostMessage refuses the handle before the
    // object is deleted.
    drop_window_state(hwnd);
    if (g_capture == hwnd) {
        g_capture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
    }
    if (g_focus == hwnd) g_focus = nullptr;
    if (hwnd->sdl) SDL_DestroyWindow(hwnd->sdl);
    if (g_main == hwnd) g_main = nullptr;
    delete hwnd;
    // The system cursors go with the last window; the next LoadCursor of a new id, or SetCursor,
    // makes images as needed.
    if (g_windows.empty()) free_cursor_images();
}

HWND plat_main_window() {
    return g_main;
}

SDL_Window* plat_sdl_window(HWND hwnd) {
    return live(hwnd) ? hwnd->sdl : nullptr;
}

void plat_set_window_size(HWND hwnd, int width, int height) {
    if (!live(hwnd) || !hwnd->sdl) return;
    // A full-screen window keeps the desktop's size: a display mode here is the size of the picture,
    // which the renderer scales to the window. SDL would keep the size for the window's next
    // making, and the renderer can make the window anew.
    if (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_FULLSCREEN) return;
    SDL_SetWindowSize(hwnd->sdl, width, height);
}

// Writes 0 for a window that is gone or has no SDL window. Either output pointer may be null.
void plat_get_window_size(HWND hwnd, int* width, int* height) {
    int w = 0, h = 0;
    if (live(hwnd) && hwnd->sdl) SDL_GetWindowSize(hwnd->sdl, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void plat_set_window_proc(HWND hwnd, WNDPROC proc) {
    if (live(hwnd)) hwnd->proc = proc;
}

WNDPROC plat_get_window_proc(HWND hwnd) {
    return live(hwnd) ? hwnd->proc : nullptr;
}

// Of the style bits, CS_DBLCLKS is the one read here: without it translate_button reports the
// second click as a plain press.
void plat_set_window_class_style(HWND hwnd, UINT style) {
    if (live(hwnd)) hwnd->class_style = style;
}

// Handles what a window procedure passes on, and everything for a window that has no procedure.
// Closing goes through WM_SYSCOMMAND, WM_CLOSE and DestroyWindow, each sent to the window's own
// procedure, so the program can step in at any stage. It does not post WM_QUIT; that is left to
// the program.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT:
        // Without this the update region would stay set and take would return WM_PAINT again and
        // again.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased, though nothing is drawn here.
        return 1;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are not part of its number and are masked off
        // before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the window to close.
        if (wParam == static_cast<WPARAM>(VK_F1 + 3) && (g_sync_keys[VK_MENU] & 0x80))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    default:
        return 0;
    }
}

// WM_DESTROY is sent while the window is still live, so its procedure can use the handle. If the
// procedure destroys the window itself, plat_destroy_window finds it gone and does nothing.
BOOL DestroyWindow(HWND hwnd) {
    if (!live(hwnd)) return 0;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    plat_destroy_window(hwnd);
    return 1;
}

BOOL IsWindow(HWND hwnd) {
    return live(hwnd) ? 1 : 0;
}

// ---- The message queue -----------------------------------------------------------------------

void plat_pump_events() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    bool close_posted = false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
        translate(ev, &close_posted);
}

// Returns at once, with 0 when nothing matches. WM_QUIT counts as a message here and gives 1,
// unlike in GetMessage.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
    if (!msg) return 0;
    plat_pump_events();
    return take(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0) ? 1 : 0;
}

// Blocks until a matching message arrives. Returns 0 for WM_QUIT, which ends the usual loop, and
// -1 for a null msg, so a loop that just tests for nonzero would go on after that error.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
    if (!msg) return -1;
    for (;;) {
        plat_pump_events();
        if (take(msg, hwnd, filter_min, filter_max, true)) return msg->message == WM_QUIT ? 0 : 1;
        // Sleep until input arrives or the next timer is due; short slices also notice messages
        // posted from other threads.
        const uint32_t ms = wait_budget(10);
        // A timer has fallen due: go round again without sleeping.
        if (ms == 0) continue;
        // With a null event SDL waits but leaves the event in its own queue, where the next
        // plat_pump_events finds it.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
        else
            plat_sleep(ms);
    }
}

// Queues a message and returns without running the procedure. A null hwnd posts to the thread and
// is accepted; a handle that is not a window returns 0. The inner block ends before post is
// called, because post locks the same mutex.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd) {
        // Other threads may post: look at the window list under the lock.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!live(hwnd)) return 0;
    }
    post(hwnd, message, wParam, lParam);
    return 1;
}

// Calls the window procedure directly on the calling thread, ahead of anything queued, and returns
// its result. A dead or null window gives 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!live(hwnd)) return 0;
    WNDPROC proc = hwnd->proc ? hwnd->proc : DefWindowProc;
    return proc(hwnd, message, wParam, lParam);
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // A thread timer has no window, so its procedure is the one way it can act; without one,
    // SendMessage returns 0 for the null handle.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// There is nothing to translate: translate_key and translate_text have already posted WM_CHAR when
// the input was read.
BOOL TranslateMessage(const MSG*) {
    return 0;
}

void PostQuitMessage(int exit_code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_quit_pending = true;
    g_quit_code = exit_code;
}

// Puts messages, timers, key states, mouse position, capture and focus back to their starting
// values. The windows themselves, their procedures and the cursors remain.
void plat_reset_message_queue() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_queue.clear();
        g_timers.clear();
        g_quit_pending = false;
        g_quit_code = 0;
    }
    for (plat_window* w : g_windows) {
        w->has_update = false;
        w->update = RECT{};
        w->erase = false;
    }
    std::memset(g_sync_keys, 0, sizeof g_sync_keys);
    std::memset(g_async_keys, 0, sizeof g_async_keys);
    g_mouse_x = g_mouse_y = 0;
    // Outside the lock, as ReleaseCapture sends WM_CAPTURECHANGED and the procedure may post or
    // set timers, both of which lock g_mutex.
    if (g_capture) ReleaseCapture();
    g_focus = nullptr;
    g_active = false;
}

// ---- Timers ----------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !live(hwnd)) return 0;
    // The lower bound limits how often a timer can fire; the upper one keeps the signed comparison
    // in timer_due correct.
    elapse = std::clamp<UINT>(elapse, 10u, 0x7FFFFFFFu);
    std::lock_guard<std::mutex> lock(g_mutex);
    // For a thread timer the id passed in is ignored, so each call makes a new timer, and the
    // caller must keep the returned id for KillTimer.
    if (!hwnd) id = ++g_next_thread_timer;
    const uint32_t due = timeGetTime() + elapse;
    for (Timer& t : g_timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            return id ? id : 1;
        }
    g_timers.push_back(Timer{hwnd, id, elapse, proc, due});
    // An id of 0 is reported as 1 so that success is not mistaken for failure; the timer itself
    // keeps id 0.
    return id ? id : 1;
}

// Returns 1 if a timer was removed. take makes WM_TIMER from the list on demand, so removing the
// entry also ends a firing that was due but not yet taken.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const size_t before = g_timers.size();
    std::erase_if(g_timers, [hwnd, id](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return g_timers.size() != before ? 1 : 0;
}

// ---- Painting --------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!live(hwnd)) return 0;
    RECT client;
    whole_client(hwnd, &client);
    RECT r = rect ? *rect : client;
    // Only the client area can need painting (unless the size is not known yet).
    if (client.right > 0 && client.bottom > 0) {
        r.left = std::max(r.left, client.left);
        r.top = std::max(r.top, client.top);
        r.right = std::min(r.right, client.right);
        r.bottom = std::min(r.bottom, client.bottom);
    }
    // An empty rectangle, or one wholly outside the client area, succeeds without marking
    // anything, erase included.
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    if (!hwnd->has_update) {
        hwnd->update = r;
        hwnd->has_update = true;
    } else {
        // The region grows to the box around both rectangles: 0,0,10,10 and 90,90,100,100 together
        // become 0,0,100,100. More may be repainted than was asked for, but not less.
        hwnd->update.left = std::min(hwnd->update.left, r.left);
        hwnd->update.top = std::min(hwnd->update.top, r.top);
        hwnd->update.right = std::max(hwnd->update.right, r.right);
        hwnd->update.bottom = std::max(hwnd->update.bottom, r.bottom);
    }
    if (erase) hwnd->erase = true;
    return 1;
}

// Takes a rectangle, or everything for null, off the update region. What cannot be expressed as
// one smaller rectangle stays invalid, so too much may be painted but nothing is missed.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    if (!live(hwnd)) return 0;
    if (!hwnd->has_update) return 1;
    RECT& u = hwnd->update;
    if (!rect ||
        (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom)) {
        hwnd->has_update = false;
        hwnd->update = RECT{};
        hwnd->erase = false;
        return 1;
    }
    // The region is kept as one rectangle: cut off a band that the rectangle covers completely.
    const RECT& v = *rect;
    // With an update region of 0,0,100,100, validating 0,0,100,40 moves its top to 40. Validating
    // 0,30,100,60 touches neither the top nor the bottom edge and changes nothing.
    if (v.left <= u.left && v.right >= u.right) {
        if (v.top <= u.top && v.bottom > u.top)
            u.top = v.bottom;
        else if (v.bottom >= u.bottom && v.top < u.bottom)
            u.bottom = v.top;
    } else if (v.top <= u.top && v.bottom >= u.bottom) {
        if (v.left <= u.left && v.right > u.left)
            u.left = v.right;
        else if (v.right >= u.right && v.left < u.right)
            u.right = v.left;
    }
    if (u.right <= u.left || u.bottom <= u.top) {
        hwnd->has_update = false;
        hwnd->update = RECT{};
        hwnd->erase = false;
    }
    return 1;
}

// Paints now, by sending WM_PAINT past the queue, and does nothing if no part of the window is
// invalid.
BOOL UpdateWindow(HWND hwnd) {
    if (!live(hwnd)) return 0;
    if (hwnd->has_update) SendMessage(hwnd, WM_PAINT, 0, 0);
    return 1;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    if (!live(hwnd)) return 0;
    if (rect) *rect = hwnd->has_update ? hwnd->update : RECT{};
    return hwnd->has_update ? 1 : 0;
}

// Reports the update region and clears it before the program draws, so an invalidation made while
// painting counts towards the next WM_PAINT. The result is null for a live window as well, so it
// does not indicate failure.
void* BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (ps) *ps = PAINTSTRUCT{};
    if (!live(hwnd)) return nullptr;
    if (ps) {
        ps->rcPaint = hwnd->has_update ? hwnd->update : RECT{};
        ps->fErase = hwnd->erase ? 1 : 0;
    }
    ValidateRect(hwnd, nullptr);
    return nullptr;
}

// Nothing is left to do, since BeginPaint has already validated the window.
BOOL EndPaint(HWND, const PAINTSTRUCT*) {
    return 1;
}

// ---- Window state ----------------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!live(hwnd) || !rect) return 0;
    whole_client(hwnd, rect);
    return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    if (!live(hwnd) || !pt) return 0;
    int x = 0, y = 0;
    // A full-screen window is treated as starting at 0,0, so its client and screen coordinates are
    // the same.
    if (hwnd->sdl && !(SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_FULLSCREEN))
        SDL_GetWindowPosition(hwnd->sdl, &x, &y);
    pt->x += x;
    pt->y += y;
    return 1;
}

// Converts through the window's origin, so it stays the exact inverse of ClientToScreen.
BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    if (!live(hwnd) || !pt) return 0;
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    pt->x -= origin.x;
    pt->y -= origin.y;
    return 1;
}

// Returns whether the window was visible before the call and not whether the command worked.
BOOL ShowWindow(HWND hwnd, int command) {
    if (!live(hwnd)) return 0;
    const bool was_visible = hwnd->sdl && (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_SHOWN);
    if (!hwnd->sdl) return 0;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(hwnd->sdl);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_MinimizeWindow(hwnd->sdl);
        hwnd->iconic = true;
        break;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(hwnd->sdl);
        SDL_MaximizeWindow(hwnd->sdl);
        hwnd->iconic = false;
        break;
    case SW_RESTORE:
        SDL_RestoreWindow(hwnd->sdl);
        hwnd->iconic = false;
        [[fallthrough]];
    default:
        SDL_ShowWindow(hwnd->sdl);
        // Showing the window makes the application active, as on Windows.
        if (!g_active) {
            g_active = true;
            // Sent and not posted, so the program is active before this returns. Setting g_active
            // first keeps the later focus event from announcing it again.
            SendMessage(hwnd, WM_ACTIVATEAPP, 1, 0);
            // Each message may lead the program to destroy the window, so it is checked again
            // before it is used.
            if (live(hwnd)) SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
        }
        if (live(hwnd)) InvalidateRect(hwnd, nullptr, 1);
        break;
    }
    return was_visible ? 1 : 0;
}

// Asks SDL and the stored flag, since the flag may change before SDL reports the new state.
BOOL IsIconic(HWND hwnd) {
    if (!live(hwnd)) return 0;
    if (hwnd->sdl && (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_MINIMIZED)) return 1;
    return hwnd->iconic ? 1 : 0;
}

// Moves the focus and returns the window that had it. Null takes the focus away from every window,
// while an unknown handle returns null and changes nothing.
HWND SetFocus(HWND hwnd) {
    HWND previous = g_focus;
    if (hwnd && !live(hwnd)) return nullptr;
    if (previous == hwnd) return previous;
    // Set before the messages go out, so GetFocus gives the new window inside both handlers, and
    // the focus event that follows the raise does not post a second WM_SETFOCUS.
    g_focus = hwnd;
    if (live(previous)) SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The handler of WM_KILLFOCUS may have destroyed the window that was to get the focus.
    if (hwnd && live(hwnd)) {
        if (hwnd->sdl) SDL_RaiseWindow(hwnd->sdl);
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

HWND GetFocus() {
    return live(g_focus) ? g_focus : nullptr;
}

HWND GetActiveWindow() {
    // Activity is kept for the application as a whole, so the main window stands for it whichever
    // window has the focus.
    return g_active && live(g_main) ? g_main : nullptr;
}

HWND SetForegroundWindow(HWND hwnd) {
    HWND previous = GetActiveWindow();
    if (live(hwnd) && hwnd->sdl) SDL_RaiseWindow(hwnd->sdl);
    return previous;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!live(hwnd) || !hwnd->sdl) return 0;
    SDL_SetWindowTitle(hwnd->sdl, text ? text : "");
    return 1;
}

// ---- Keyboard and mouse ----------------------------------------------------------------------

SHORT GetKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    const uint8_t v = g_sync_keys[vk];
    // A held key gives 0xFF80, which is negative as a SHORT, so both a test for less than 0 and a
    // test of bit 15 work. Bit 0 is the toggle state, as for Caps Lock.
    return static_cast<SHORT>(((v & 0x80) ? 0xFF80 : 0) | (v & 0x01));
}

// Answers from the input read so far, which may be ahead of GetKeyState. It does not pump, so a
// loop that just polls this sees no change. The low bit is not reported.
SHORT GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    return static_cast<SHORT>((g_async_keys[vk] & 0x80) ? 0x8000 : 0);
}

// Sends mouse input to this window even when the pointer leaves it. A dead or null handle leaves
// the present capture as it is.
HWND SetCapture(HWND hwnd) {
    HWND previous = g_capture;
    if (!live(hwnd)) return previous;
    g_capture = hwnd;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_TRUE);
    if (previous && previous != hwnd && live(previous))
        SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL ReleaseCapture() {
    HWND previous = g_capture;
    // Cleared before WM_CAPTURECHANGED is sent, so a handler that asks GetCapture, or releases
    // again, sees that there is none.
    g_capture = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_FALSE);
    if (live(previous)) SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return 1;
}

HWND GetCapture() {
    return live(g_capture) ? g_capture : nullptr;
}

// Answers with the last position stored from events or SetCursorPos, moved by the main window's
// origin; SDL is not asked for the pointer.
BOOL GetCursorPos(POINT* pt) {
    if (!pt) return 0;
    *pt = POINT{g_mouse_x, g_mouse_y};
    if (live(g_main)) ClientToScreen(g_main, pt);
    return 1;
}

BOOL SetCursorPos(int x, int y) {
    POINT pt{x, y};
    if (live(g_main)) ScreenToClient(g_main, &pt);
    // Stored right away so that GetCursorPos agrees at once, without waiting for SDL to report the
    // move.
    g_mouse_x = pt.x;
    g_mouse_y = pt.y;
    if (live(g_main) && g_main->sdl) SDL_WarpMouseInWindow(g_main->sdl, pt.x, pt.y);
    return 1;
}

int ShowCursor(BOOL show) {
    g_cursor_count += show ? 1 : -1;
    apply_cursor_visibility();
    return g_cursor_count;
}

// Returns one shared handle per id, so loading the same cursor twice gives the same pointer; an id
// not listed gives null. The objects are held by unique_ptr, so growth of the list does not move
// them.
HCURSOR LoadCursor(HINSTANCE, int id) {
    SDL_SystemCursor sc;
    switch (id) {
    case IDC_ARROW:
        sc = SDL_SYSTEM_CURSOR_ARROW;
        break;
    case IDC_IBEAM:
        sc = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    case IDC_WAIT:
        sc = SDL_SYSTEM_CURSOR_WAIT;
        break;
    case IDC_CROSS:
        sc = SDL_SYSTEM_CURSOR_CROSSHAIR;
        break;
    case IDC_SIZEALL:
        sc = SDL_SYSTEM_CURSOR_SIZEALL;
        break;
    case IDC_NO:
        sc = SDL_SYSTEM_CURSOR_NO;
        break;
    case IDC_HAND:
        sc = SDL_SYSTEM_CURSOR_HAND;
        break;
    case IDC_APPSTARTING:
        sc = SDL_SYSTEM_CURSOR_WAITARROW;
        break;
    case IDC_HELP: // no help shape among the system cursors: the pointing hand
        sc = SDL_SYSTEM_CURSOR_HAND;
        break;
    default:
        return nullptr;
    }
    for (auto& c : g_cursors)
        if (c->id == id) return c.get();
    g_cursors.push_back(std::make_unique<plat_cursor>(plat_cursor{id, static_cast<int>(sc), nullptr}));
    plat_cursor* c = g_cursors.back().get();
    cursor_image(c);
    return c;
}

// Returns the previous cursor so that the caller can restore it. Null hides the pointer until
// another cursor is set.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = g_cursor;
    g_cursor = cursor;
    if (SDL_Cursor* image = cursor_image(cursor)) SDL_SetCursor(image);
    apply_cursor_visibility();
    return previous;
}

BOOL MessageBeep(UINT) {
    return 1;
}

UINT GetCaretBlinkTime() {
    return 530;
}

// Pushes a made-up event into SDL's queue, so that it passes through translate like real input at
// the next pump. The zeroed event has device 0, which is not the touch id that translate filters
// out.
bool plat_inject_mouse_move(HWND hwnd, int x, int y) {
    SDL_Window* w = plat_sdl_window(hwnd);
    if (!w) return false;
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SDL_GetWindowID(w);
    ev.motion.x = x;
    ev.motion.y = y;
    return SDL_PushEvent(&ev) == 1;
}

bool plat_inject_mouse_button(HWND hwnd, int button, bool down, int x, int y) {
    SDL_Window* w = plat_sdl_window(hwnd);
    if (!w || button < 1 || button > 3) return false;
    // Buttons are numbered 1 left, 2 right, 3 middle here; SDL numbers middle and right the other
    // way round, hence the table.
    static const Uint8 kButtons[4] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = SDL_GetWindowID(w);
    ev.button.button = kButtons[button];
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // A count of 1 means injected presses do not turn into double clicks, however quickly they
    // follow each other.
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    return SDL_PushEvent(&ev) == 1;
}

// On a failed push it returns false, but the characters before that one are already queued.
bool plat_inject_text(HWND hwnd, const char* utf8) {
    SDL_Window* w = plat_sdl_window(hwnd);
    if (!w || !utf8) return false;
    // One event per character: an event holds at most 31 bytes.
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    size_t i = 0;
    const size_t n = std::strlen(utf8);
    while (i < n) {
        size_t len = s[i] >= 0xF0 ? 4 : s[i] >= 0xE0 ? 3 : s[i] >= 0xC0 ? 2 : 1;
        // A character cut short by the end of the string is sent as it stands, without reading
        // past the end; translate_text then skips it.
        if (i + len > n) len = n - i;
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = SDL_GetWindowID(w);
        // At most 4 bytes are copied into a zeroed event, so the text stays terminated.
        std::memcpy(ev.text.text, utf8 + i, len);
        if (SDL_PushEvent(&ev) != 1) return false;
        i += len;
    }
    return true;
}

// ---- Clipboard -------------------------------------------------------------------------------

namespace {
std::string g_own_clipboard;
// Holds the text behind the pointer GetClipboardData returns, so that pointer is good until the
// next GetClipboardData or CloseClipboard.
std::string g_clipboard_view;
bool g_clipboard_open = false;

// False without SDL video or with its dummy driver; the text then stays in g_own_clipboard, inside
// the program.
bool system_clipboard() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 &&
           std::strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "dummy", "dummy") != 0;
}

// Gives the clipboard as text in the program's code page. Malformed bytes and characters that the
// code page lacks are left out, so the result can be shorter than the original.
std::string clipboard_text() {
    if (!system_clipboard()) return g_own_clipboard;
    std::string out;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    for (size_t i = 0; s[i];) {
        uint32_t cp = s[i];
        size_t len = 1;
        if (cp >= 0xF0)
            cp &= 0x07, len = 4;
        else if (cp >= 0xE0)
            cp &= 0x0F, len = 3;
        else if (cp >= 0xC0)
            cp &= 0x1F, len = 2;
        bool ok = cp < 0x80 || len > 1;
        for (size_t j = 1; ok && j < len; ++j) {
            // The terminating zero fails this test as well, so a sequence cut off at the end stops
            // here and is not read past.
            if ((s[i + j] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        if (!ok) {
            ++i;
            continue;
        }
        i += len;
        const int c = to_code_page(cp);
        if (c > 0) out.push_back(static_cast<char>(c));
    }
    SDL_free(utf8);
    return out;
}
} // namespace

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_TEXT) return 0;
    if (!system_clipboard()) return g_own_clipboard.empty() ? 0 : 1;
    return SDL_HasClipboardText() ? 1 : 0;
}

// The clipboard cannot be opened twice: a second call returns 0 until CloseClipboard.
BOOL OpenClipboard(HWND) {
    if (g_clipboard_open) return 0;
    g_clipboard_open = true;
    return 1;
}

BOOL CloseClipboard() {
    if (!g_clipboard_open) return 0;
    g_clipboard_open = false;
    g_clipboard_view.clear();
    return 1;
}

// Needs OpenClipboard first. Empty text gives null, the same as no text at all.
const char* GetClipboardData(UINT format) {
    if (!g_clipboard_open || format != CF_TEXT) return nullptr;
    g_clipboard_view = clipboard_text();
    return g_clipboard_view.empty() ? nullptr : g_clipboard_view.c_str();
}

// Keeps its own copy and, when there is a system clipboard, hands it the text as UTF-8. It does
// not need OpenClipboard; null counts as empty text.
BOOL plat_set_clipboard_text(const char* text) {
    g_own_clipboard = text ? text : "";
    if (!system_clipboard()) return 1;
    std::string utf8;
    for (const char* p = g_own_clipboard.c_str(); *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else {
            // Windows-1252 upper half: the Latin-1 range maps straight, the rest is rare here.
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            // A byte from 0x80 up becomes two: 0xE9 gives 0xC3 from its top two bits and 0xA9 from
            // its low six.
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return SDL_SetClipboardText(utf8.c_str()) == 0 ? 1 : 0;
}
