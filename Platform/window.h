#pragma once
// The main window and the Windows-style message queue over it.
//
// Input arrives from SDL and is turned into the messages the engine handles (keys with Windows
// virtual-key codes, mouse messages with packed coordinates and MK_* bits, sizing, activation,
// focus, close). Messages are queued per process, in order; WM_PAINT and WM_TIMER are made only
// when nothing else waits, as on Windows. Everything runs on the thread that made the window;
// PostMessage may also be called from other threads.
#include "Platform/win_messages.h"
#include "Platform/win_types.h"

// The one main window. Created hidden-free: SDL decides the look; under the dummy video driver it
// exists without a display. Returns null on failure.
HWND plat_create_window(const char* title, int width, int height, bool fullscreen);
// Destroys the window at once, without WM_DESTROY (DestroyWindow sends it first). Messages and
// timers of the window are dropped.
void plat_destroy_window(HWND hwnd);
// The main window, or null before it is created.
HWND plat_main_window();
// Resizes the client area (a display mode change); a full-screen window keeps the desktop's size.
void plat_set_window_size(HWND hwnd, int width, int height);
void plat_get_window_size(HWND hwnd, int* width, int* height);

// ---- Window procedure -------------------------------------------------------------------------

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

// Installs the procedure that DispatchMessage and SendMessage call for the window (null: the
// default procedure). The class style bits CS_DBLCLKS (double clicks) are honoured.
void plat_set_window_proc(HWND hwnd, WNDPROC proc);
WNDPROC plat_get_window_proc(HWND hwnd);
void plat_set_window_class_style(HWND hwnd, UINT style);

// Default processing: WM_CLOSE destroys the window, WM_PAINT validates it; everything else 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_DESTROY to the window procedure, then destroys the window.
BOOL DestroyWindow(HWND hwnd);
// 1 while the handle names a live window.
BOOL IsWindow(HWND hwnd);

// ---- The message queue -----------------------------------------------------------------------

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the next message for hwnd (null: any) within the
// message range (0, 0: all); returns 0 when none waits. WM_QUIT passes any filter.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
// Waits for the next message; 0 for WM_QUIT, -1 for a null msg, else 1.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
// Queues a message for the window (null: a message for the thread). Safe from any thread.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once and returns its answer; 0 for a window that does not exist.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Hands the message to its window procedure (WM_TIMER with a timer procedure calls that).
LRESULT DispatchMessage(const MSG* msg);
// Characters are made from the input itself, so there is nothing to translate: returns 0.
BOOL TranslateMessage(const MSG* msg);
// Makes the queue answer WM_QUIT with wParam = exit_code once the messages before it are taken.
void PostQuitMessage(int exit_code);
// Reads SDL's events into the queue now (PeekMessage and GetMessage do this themselves).
void plat_pump_events();
// Drops every queued message, timer, update region and the quit request, and resets key and
// mouse state (tests).
void plat_reset_message_queue();

// ---- Timers ----------------------------------------------------------------------------------

// Starts (or restarts) timer id of the window: WM_TIMER (wParam id, lParam proc) comes every
// elapse ms (at least 10) while the queue is otherwise empty; missed periods give one message.
// With a null window a new id is chosen. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Painting --------------------------------------------------------------------------------

struct PAINTSTRUCT {
    void* hdc; // always null: drawing goes through the draw system's surfaces
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// The update region is kept as one bounding rectangle (client coordinates, right and bottom
// exclusive); a null rectangle means the whole client area. WM_PAINT comes while it is not empty.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// Sends WM_PAINT at once when the update region is not empty.
BOOL UpdateWindow(HWND hwnd);
// 1 when the update region is not empty; its bounds go to rect when given.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Takes the update region into ps and validates the window.
void* BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// ---- Window state ----------------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsIconic(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetForegroundWindow(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const char* text);

// ---- Keyboard and mouse ----------------------------------------------------------------------

// Key state as of the input messages taken from the queue so far: bit 15 (negative) down, bit 0
// toggled (each press flips it). Accepts the mouse buttons and left/right variants too.
SHORT GetKeyState(int vk);
// Key state as of the input read from SDL so far (high bit down).
SHORT GetAsyncKeyState(int vk);

// Mouse capture: mouse input keeps going to the window while a button is held outside it.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Cursor position in screen coordinates (the window's client origin plus the client position).
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// Adds show ? 1 : -1 to the display count and returns it; the cursor shows while it is >= 0.
int ShowCursor(BOOL show);

struct plat_cursor;
using HCURSOR = plat_cursor*;
// The standard cursors (IDC_*); null for an unknown id.
HCURSOR LoadCursor(HINSTANCE instance, int id);
// Sets the cursor shape (null hides the pointer shape) and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);

// Input as if the user had made it (tests, demos): queued like real input, in window pixels;
// button 1 left, 2 right, 3 middle. False without the window.
bool plat_inject_mouse_move(HWND hwnd, int x, int y);
bool plat_inject_mouse_button(HWND hwnd, int button, bool down, int x, int y);

// Text as if the user had typed it (UTF-8; becomes WM_CHAR in the program's code page). False
// without the window.
bool plat_inject_text(HWND hwnd, const char* utf8);

// ---- Clipboard (text only) ---------------------------------------------------------------------

constexpr UINT CF_TEXT = 1;
// The system clipboard through SDL while a display exists; otherwise (headless runs) one of the
// process's own, so that paste works the same everywhere.
BOOL IsClipboardFormatAvailable(UINT format);
BOOL OpenClipboard(HWND hwnd);
BOOL CloseClipboard();
// While the clipboard is open: its text in the program's code page (characters without one are
// dropped), valid until CloseClipboard; null for another format or no text.
const char* GetClipboardData(UINT format);
// Puts text (in the program's code page) on the clipboard.
BOOL plat_set_clipboard_text(const char* text);

// Inert stand-ins.
BOOL MessageBeep(UINT type);
UINT GetCaretBlinkTime(); // 530 ms
