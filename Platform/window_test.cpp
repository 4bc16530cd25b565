/*
 * Checks the window layer's queue, timers, painting, input translation and window state by feeding
 * it posted messages and hand-made SDL events and comparing what comes out. A test pushes events
 * into SDL's queue, drain reads the resulting messages back through PeekMessage, and their order
 * and packed fields are compared. Messages that are sent, dispatched or painted at once reach
 * recording_proc, which notes them in seen. Time is a counter that the tests move by hand, so
 * timer periods pass without real waiting. The tests share one window, so SetUp has to empty the
 * queue and put back the procedure and class style before each of them.
 */
#include "Platform/clock.h"
#include "Platform/sdl_window.h"
#include "Platform/window.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace window_tests {

namespace {
// Not put back between tests: a test either sets it outright or moves it forward from whatever
// value the last test left.
uint32_t fake_now = 1000;
uint32_t fake_clock() {
    return fake_now;
}

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Calls of recording_proc in the order they began; SetUp clears it, and tests clear it again
// before counting a new step.
std::vector<Seen> seen;
// When false, recording_proc leaves the update region alone on WM_PAINT, so a test can still take
// that region with BeginPaint afterwards.
bool validate_on_paint = true;

// Records a message before acting on it, so messages sent from inside the default processing are
// listed after the one that caused them: WM_CLOSE first, then WM_DESTROY.
LRESULT recording_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({hwnd, message, wParam, lParam});
    if (message == WM_PAINT) {
        if (validate_on_paint) ValidateRect(hwnd, nullptr);
        return 0;
    }
    // The exit code 7 marks a quit request as coming from here; the message still goes on to
    // DefWindowProc below.
    if (message == WM_DESTROY) PostQuitMessage(7);
    // Gives an answer that depends on both parameters, so a test can see that they arrive and that
    // the result travels back to the caller.
    if (message == WM_USER + 5) return static_cast<LRESULT>(wParam + lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Holds one window for the whole suite. Tests must not destroy hwnd_; the one that needs a window
// to close makes a second one.
class Queue : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        hwnd_ = plat_create_window("queue test", 320, 200, false);
        ASSERT_NE(hwnd_, nullptr);
    }
    static void TearDownTestSuite() { plat_destroy_window(hwnd_); }

    void SetUp() override {
        plat_set_clock(fake_clock);
        // Has to come before the reset: events still waiting in SDL would otherwise be read by the
        // test's first PeekMessage and upset its message counts.
        plat_pump_events(); // whatever the driver reported on its own
        plat_reset_message_queue();
        plat_set_window_proc(hwnd_, recording_proc);
        // Set each time because MouseMessages turns the style off and the window outlives that
        // test.
        plat_set_window_class_style(hwnd_, CS_DBLCLKS);
        seen.clear();
        validate_on_paint = true;
    }
    void TearDown() override { plat_set_clock(nullptr); }

    // Takes every waiting message (paint and timers included) without dispatching.
    static std::vector<MSG> drain() {
        std::vector<MSG> out;
        MSG m;
        // A WM_PAINT is not used up by taking it; it returns until the region is validated.
        // Without the ValidateRect below this loop would never end on an invalid window. Paint
        // messages are left out of the result.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_PAINT) {
                ValidateRect(m.hwnd, nullptr);
                continue;
            }
            out.push_back(m);
            // Stops at 101 messages, so a queue that keeps producing them fails a size check
            // instead of hanging the run.
            if (out.size() > 100) break;
        }
        return out;
    }

    // SDL copies the event, so callers may pass a local and change it afterwards. A failed
    // assertion here leaves only this helper; the test itself runs on.
    static void push(SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1); }

    // The physical key (sc) and the layout's key (sym) are given separately so that a test can
    // make them disagree. mod is 0 unless passed, even while a modifier key is held.
    static void push_key(SDL_Scancode sc, SDL_Keycode sym, bool down, bool repeat = false, Uint16 mod = 0) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.windowID = SDL_GetWindowID(plat_sdl_window(hwnd_));
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.repeat = repeat ? 1 : 0;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = sym;
        ev.key.keysym.mod = mod;
        push(ev);
    }

    // clicks is SDL's running click count: 2 marks the second press of a double click.
    static void push_button(Uint8 button, bool down, int x, int y, Uint8 clicks = 1) {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.windowID = SDL_GetWindowID(plat_sdl_window(hwnd_));
        ev.button.button = button;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = clicks;
        ev.button.x = x;
        ev.button.y = y;
        push(ev);
    }

    // d1 and d2 carry the new width and height for a size change; the other events used here leave
    // them 0.
    static void push_window(Uint8 event, int d1 = 0, int d2 = 0) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = SDL_GetWindowID(plat_sdl_window(hwnd_));
        ev.window.event = event;
        ev.window.data1 = d1;
        ev.window.data2 = d2;
        push(ev);
    }

    static HWND hwnd_;
};
HWND Queue::hwnd_ = nullptr;

TEST_F(Queue, PostPeekGetAndQuitOrder) {
    MSG m{};
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    fake_now = 5000;
    PostMessage(hwnd_, WM_USER + 1, 11, 22);
    PostMessage(hwnd_, WM_COMMAND, 3, 0);
    PostQuitMessage(4);
    // Posted after the quit request on purpose: it must still be delivered before WM_QUIT.
    PostMessage(nullptr, WM_USER + 2, 0, 0); // a thread message

    // Looking leaves the message in place; a range filter skips others.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_EQ(m.time, 5000u);
    // Taken from behind WM_USER + 1, which keeps its place at the front for the next call.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.message, WM_COMMAND);
    // A window filter leaves thread messages out.
    ASSERT_TRUE(PeekMessage(&m, hwnd_, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_EQ(m.wParam, 11u);
    EXPECT_EQ(m.lParam, 22);
    // Only the thread message and the quit request are left. The window filter hides the first,
    // but WM_QUIT passes filters, so either no message or WM_QUIT is accepted. PM_NOREMOVE keeps
    // the quit request for the check below.
    EXPECT_FALSE(PeekMessage(&m, hwnd_, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT);

    // WM_QUIT comes only after the posted messages, and only once.
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER + 2u);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
}

TEST_F(Queue, SendIsSynchronousDispatchCallsProcedure) {
    EXPECT_EQ(SendMessage(hwnd_, WM_USER + 5, 40, 2), 42);
    ASSERT_EQ(seen.size(), 1u);
    PostMessage(hwnd_, WM_USER + 5, 1, 1);
    EXPECT_EQ(seen.size(), 1u); // posting calls nothing
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // The window procedure's answer, 1 + 1, comes back through DispatchMessage.
    EXPECT_EQ(DispatchMessage(&m), 2);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(SendMessage(nullptr, WM_USER + 5, 1, 1), 0);
}

TEST_F(Queue, CloseDestroysWindowAndQuits) {
    HWND w = plat_create_window("second", 64, 64, false);
    ASSERT_NE(w, nullptr);
    plat_set_window_proc(w, recording_proc);
    PostMessage(w, WM_USER + 9, 0, 0);
    // With the message posted above, this gives the window something in the queue and something
    // pending, both of which must vanish with it.
    SetTimer(w, 3, 10, nullptr);
    SendMessage(w, WM_CLOSE, 0, 0); // default processing destroys it
    EXPECT_FALSE(IsWindow(w));
    // The posted WM_USER + 9 is not among the two: it was never dispatched, and both entries come
    // from the single SendMessage, WM_DESTROY being sent from within the handling of WM_CLOSE.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_CLOSE);
    EXPECT_EQ(seen[1].message, WM_DESTROY);
    // Its queued message and timer went with it; the quit request remains.
    fake_now += 100;
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    // The code that recording_proc gave on WM_DESTROY. The clock has moved 100 ms past a 10 ms
    // timer, so a surviving timer would have shown up as well.
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(plat_main_window(), hwnd_);
}

TEST_F(Queue, TimersComeWhenDueAndOnlyWhenIdle) {
    // The due time is 0xFFFFFFF0 + 50, which wraps to 34. A plain "now >= due" test would fire at
    // once, since 0xFFFFFFF0 is greater than 34; the elapsed time has to be compared instead.
    fake_now = 0xFFFFFFF0u; // the period runs across the clock's wrap
    EXPECT_EQ(SetTimer(hwnd_, 1, 50, nullptr), 1u);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // The clock now reads 33, one short of the due time.
    fake_now += 49;
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    fake_now += 1;
    PostMessage(hwnd_, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER); // posted messages first
    // Looking must not use the timer up: the same WM_TIMER has to be there for the PM_REMOVE call
    // that follows.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.hwnd, hwnd_);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // Missed periods give one message.
    fake_now += 500;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // The 500 ms hold ten periods of 50, yet the second call finds nothing.
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // GetMessage waits for a due timer.
    fake_now += 50;
    // The clock has to be moved before this call. It stands still while GetMessage waits, so a
    // timer not yet due would never become due.
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_TRUE(KillTimer(hwnd_, 1));
    // The second call finds no such timer and says so.
    EXPECT_FALSE(KillTimer(hwnd_, 1));
    fake_now += 1000;
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, ThreadTimerCallsItsProcedure) {
    // These are static because a lambda converts to the plain function pointer TIMERPROC only when
    // it captures nothing. They are reset below so that a repeated run in the same process counts
    // from zero.
    static int calls = 0;
    static UINT_PTR got_id = 0;
    calls = 0;
    // With no window the id passed in, 0, is not the one used; the returned id is what the
    // procedure receives and what KillTimer needs.
    const UINT_PTR id = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR tid, DWORD) {
        ++calls;
        got_id = tid;
    });
    ASSERT_NE(id, 0u);
    fake_now += 20;
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    DispatchMessage(&m);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got_id, id);
    KillTimer(nullptr, id);
}

TEST_F(Queue, PaintFromInvalidRegion) {
    MSG m;
    RECT r{10, 10, 20, 20};
    InvalidateRect(hwnd_, &r, 0);
    RECT r2{50, 5, 60, 15};
    InvalidateRect(hwnd_, &r2, 0);
    RECT u{};
    // The two separate rectangles are kept as their common bounds: the smaller of 10 and 50 for
    // left, of 10 and 5 for top, and the larger of 20 and 60 for right, of 20 and 15 for bottom.
    ASSERT_TRUE(GetUpdateRect(hwnd_, &u, 0));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 5);
    EXPECT_EQ(u.right, 60);
    EXPECT_EQ(u.bottom, 20);
    // Posted messages come before WM_PAINT, which stays until the window is validated.
    PostMessage(hwnd_, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // Comes a second time although the first was taken with PM_REMOVE, because nothing has
    // validated the window yet.
    EXPECT_EQ(m.message, WM_PAINT);
    DispatchMessage(&m); // the procedure validates
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));

    // Validating a band that covers one side shrinks the region; a piece inside does not.
    InvalidateRect(hwnd_, nullptr, 0);
    // Spans the full width of the 320 by 200 client area, so what remains, rows 100 to 200, is
    // still a rectangle.
    RECT top{0, 0, 320, 100};
    ValidateRect(hwnd_, &top);
    ASSERT_TRUE(GetUpdateRect(hwnd_, &u, 0));
    EXPECT_EQ(u.top, 100);
    EXPECT_EQ(u.bottom, 200);
    // Cutting this piece out would leave a hole, which a single rectangle cannot express, so the
    // region stays as it was.
    RECT inner{10, 120, 20, 130};
    ValidateRect(hwnd_, &inner);
    EXPECT_TRUE(GetUpdateRect(hwnd_, nullptr, 0));

    // UpdateWindow paints at once; BeginPaint hands over the region and validates.
    seen.clear();
    // Keeps the region alive through UpdateWindow; otherwise the procedure would validate it and
    // BeginPaint would find nothing to hand over.
    validate_on_paint = false;
    UpdateWindow(hwnd_);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_PAINT);
    PAINTSTRUCT ps;
    BeginPaint(hwnd_, &ps);
    EXPECT_EQ(ps.rcPaint.top, 100);
    EXPECT_EQ(ps.rcPaint.right, 320);
    EndPaint(hwnd_, &ps);
    EXPECT_FALSE(GetUpdateRect(hwnd_, nullptr, 0));
    seen.clear();
    // The region is empty after BeginPaint, so no WM_PAINT is sent.
    UpdateWindow(hwnd_);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Queue, KeysBecomeVirtualKeyMessages) {
    struct Case {
        SDL_Scancode sc;
        SDL_Keycode sym;
        Uint16 mod;
        WPARAM vk;
        int scan;
        bool ext;
    };
    // Each row gives the SDL input, then the virtual key, scan code and extended flag expected in
    // the message. The navigation keys are extended, which tells them from the keypad keys with
    // the same scan codes.
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0, 'A', 0x1E, false},
        {SDL_SCANCODE_Q, SDLK_a, 0, 'A', 0x10, false}, // the layout's letter names the key
        {SDL_SCANCODE_7, SDLK_7, 0, '7', 0x08, false},
        {SDL_SCANCODE_F1, SDLK_F1, 0, 112, 0x3B, false},
        {SDL_SCANCODE_F12, SDLK_F12, 0, 123, 0x58, false},
        {SDL_SCANCODE_F24, SDLK_F24, 0, 135, 0x6F, false},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 37, 0x4B, true},
        {SDL_SCANCODE_UP, SDLK_UP, 0, 38, 0x48, true},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 39, 0x4D, true},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 40, 0x50, true},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, 36, 0x47, true},
        {SDL_SCANCODE_END, SDLK_END, 0, 35, 0x4F, true},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 33, 0x49, true},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 34, 0x51, true},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 45, 0x52, true},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 46, 0x53, true},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 32, 0x39, false},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, 101, 0x4C, false},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NUM, 111, 0x35, true},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 186, 0x27, false},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0, 222, 0x28, false},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, 44, 0x37, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        // Press and release go together so that no key is still held when the next row starts; a
        // held key would set the "was down" bit.
        push_key(c.sc, c.sym, true, false, c.mod);
        push_key(c.sc, c.sym, false, false, c.mod);
        const std::vector<MSG> got = drain();
        // No WM_CHAR appears, even for letters: typed characters come from SDL text events, and
        // none is pushed here.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].message, WM_KEYDOWN);
        EXPECT_EQ(got[0].wParam, c.vk);
        // Made unsigned so that shifting down the top bits brings in zeros rather than copies of
        // the sign bit.
        const uint32_t down_lp = static_cast<uint32_t>(got[0].lParam);
        // The low word is the repeat count, bits 16 to 23 the scan code and bit 24 the extended
        // flag.
        EXPECT_EQ(down_lp & 0xFFFF, 1u);
        EXPECT_EQ((down_lp >> 16) & 0xFF, static_cast<uint32_t>(c.scan));
        EXPECT_EQ(((down_lp >> 24) & 1) != 0, c.ext);
        // Bit 30 says the key was down before and bit 31 that it is being released. A first press
        // has neither, a release has both, which gives 3.
        EXPECT_EQ(down_lp >> 30, 0u);
        EXPECT_EQ(got[1].message, WM_KEYUP);
        EXPECT_EQ(static_cast<uint32_t>(got[1].lParam) >> 30, 3u);
    }
}

TEST_F(Queue, ModifiersSystemKeysAndKeyState) {
    push_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    // Reads the input without taking a message, the one moment at which the two key states differ.
    plat_pump_events();
    // The asynchronous state follows the input at once, the message state when it is taken.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    std::vector<MSG> got = drain();
    ASSERT_EQ(got.size(), 1u);
    // The message names the key without its side; left and right are told apart through
    // GetKeyState.
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_SHIFT));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_RSHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 1); // toggled by the press
    push_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
    drain();
    // Exactly 1: the key is up, and the toggle bit set by the press survives the release.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 1);

    // Alt and a key: system messages; F10 alone too; Ctrl+Alt is not a system combination.
    push_key(SDL_SCANCODE_LALT, SDLK_LALT, true);
    // The event's mod field is 0, so the Alt context of X has to come from the Alt press before
    // it.
    push_key(SDL_SCANCODE_X, SDLK_x, true);
    push_key(SDL_SCANCODE_X, SDLK_x, false);
    push_key(SDL_SCANCODE_LALT, SDLK_LALT, false);
    push_key(SDL_SCANCODE_F10, SDLK_F10, true);
    push_key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, true);
    push_key(SDL_SCANCODE_RALT, SDLK_RALT, true);
    push_key(SDL_SCANCODE_E, SDLK_e, true);
    got = drain();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_MENU));
    EXPECT_EQ(got[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[1].wParam, static_cast<WPARAM>('X'));
    EXPECT_NE(got[1].lParam & (1 << 29), 0); // context: Alt held
    EXPECT_EQ(got[2].message, WM_SYSKEYUP);
    EXPECT_EQ(got[3].message, WM_SYSKEYUP);
    EXPECT_EQ(got[3].wParam, static_cast<WPARAM>(VK_MENU));
    EXPECT_EQ(got[4].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[4].wParam, static_cast<WPARAM>(VK_F10));
    EXPECT_EQ(got[5].message, WM_KEYDOWN);
    EXPECT_EQ(got[5].wParam, static_cast<WPARAM>(VK_CONTROL));
    EXPECT_NE(got[5].lParam & (1 << 24), 0); // right Ctrl is an extended key
    // Right Alt pressed while Ctrl is held is an ordinary key message, and so is the E after it.
    EXPECT_EQ(got[6].message, WM_KEYDOWN);
    EXPECT_EQ(got[7].message, WM_KEYDOWN);
    EXPECT_LT(GetKeyState(VK_RMENU), 0);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);

    // Losing the focus lets go of every key.
    push_window(SDL_WINDOWEVENT_FOCUS_LOST);
    // Needed before the check on GetKeyState, which changes only as messages are taken.
    drain();
    // Tests the sign alone, since the toggle bit may stay set after the key is let go.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetAsyncKeyState('E'), 0);
}

TEST_F(Queue, RepeatsAndCharacters) {
    push_key(SDL_SCANCODE_A, SDLK_a, true);
    push_key(SDL_SCANCODE_A, SDLK_a, true, true);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = SDL_GetWindowID(plat_sdl_window(hwnd_));
    // The four characters take 1, 2, 3 and 3 bytes in UTF-8. Three have a byte in the code page
    // (0x61, 0xE9 and 0x80); the last has none and must yield no message.
    std::strcpy(t.text.text,
                "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD"); // a, e-acute, euro, a character without a byte
    push(t);
    push_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    push_key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
    push_key(SDL_SCANCODE_C, SDLK_c, true);
    std::vector<MSG> got = drain();
    // Two presses of A, three characters, Backspace with its character, Ctrl, then C with its
    // character.
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[1].message, WM_KEYDOWN);
    EXPECT_EQ(static_cast<uint32_t>(got[1].lParam) >> 30, 1u); // was down already
    EXPECT_EQ(got[2].message, WM_CHAR);
    EXPECT_EQ(got[2].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(got[2].lParam & 0xFFFF, 1);
    EXPECT_EQ(got[3].wParam, 0xE9u);
    EXPECT_EQ(got[4].wParam, 0x80u);
    EXPECT_EQ(got[5].message, WM_KEYDOWN);
    EXPECT_EQ(got[5].wParam, static_cast<WPARAM>(VK_BACK));
    EXPECT_EQ(got[6].message, WM_CHAR);
    // Backspace and Ctrl+letter bring no SDL text event here, so their characters are made from
    // the key press, right after its WM_KEYDOWN. For Ctrl+C that is 'C' (67) minus 64, which is 3.
    EXPECT_EQ(got[6].wParam, 8u);
    EXPECT_EQ(got[7].wParam, static_cast<WPARAM>(VK_CONTROL));
    EXPECT_EQ(got[8].wParam, static_cast<WPARAM>('C'));
    EXPECT_EQ(got[9].message, WM_CHAR);
    EXPECT_EQ(got[9].wParam, 3u); // Ctrl+C
}

TEST_F(Queue, MouseMessages) {
    push_key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
    // Lies outside the client area on both axes; the negative x shows that coordinates are packed
    // as signed 16-bit halves, -5 being 0xFFFB.
    push_button(SDL_BUTTON_LEFT, true, -5, 300);
    {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = SDL_GetWindowID(plat_sdl_window(hwnd_));
        ev.motion.x = 7;
        ev.motion.y = 8;
        push(ev);
        ev.motion.x = 9; // merged with the move before it
        push(ev);
    }
    push_button(SDL_BUTTON_LEFT, false, 9, 8);
    // A click count of 2 makes this a double-click message instead of a plain press, as the class
    // style set in SetUp allows.
    push_button(SDL_BUTTON_RIGHT, true, 1, 2, 2);
    push_button(SDL_BUTTON_X2, true, 1, 2);
    {
        SDL_Event ev{};
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = SDL_GetWindowID(plat_sdl_window(hwnd_));
        ev.wheel.y = -1;
        ev.wheel.preciseY = -1.0f;
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        push(ev);
    }
    std::vector<MSG> got = drain();
    // The first of the seven is the Ctrl key press; the two moves count as one.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
    // The button bits show the state after the event: the left button is included on its press and
    // gone on its release.
    EXPECT_EQ(got[1].wParam, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(static_cast<int16_t>(LOWORD(got[1].lParam)), -5);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(got[1].lParam)), 300);
    EXPECT_EQ(got[2].message, WM_MOUSEMOVE);
    EXPECT_EQ(LOWORD(got[2].lParam), 9);
    EXPECT_EQ(HIWORD(got[2].lParam), 8);
    EXPECT_EQ(got[3].message, WM_LBUTTONUP);
    EXPECT_EQ(got[3].wParam, MK_CONTROL);
    EXPECT_EQ(got[4].message, WM_RBUTTONDBLCLK);
    EXPECT_EQ(got[4].wParam, MK_RBUTTON | MK_CONTROL);
    EXPECT_EQ(got[5].message, WM_XBUTTONDOWN);
    EXPECT_EQ(HIWORD(got[5].wParam), XBUTTON2);
    EXPECT_EQ(got[6].message, WM_MOUSEWHEEL);
    // One notch towards the user is -120, held as a signed value in the high word.
    EXPECT_EQ(static_cast<int16_t>(HIWORD(got[6].wParam)), -120);
    EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
    POINT p;
    GetCursorPos(&p);
    // Takes the window's origin off again, so the result does not depend on where the window
    // stands. The point is that of the last button event.
    ScreenToClient(hwnd_, &p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);

    // Without CS_DBLCLKS a second click is a plain press.
    plat_set_window_class_style(hwnd_, 0);
    push_button(SDL_BUTTON_LEFT, true, 1, 2, 2);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
}

TEST_F(Queue, WindowEvents) {
    push_window(SDL_WINDOWEVENT_FOCUS_GAINED);
    push_window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    push_window(SDL_WINDOWEVENT_MINIMIZED);
    push_window(SDL_WINDOWEVENT_FOCUS_LOST);
    push_window(SDL_WINDOWEVENT_CLOSE);
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q); // follows the close of the last window: no second WM_CLOSE
    // Nothing is dispatched, so WM_CLOSE does not reach the default procedure and the shared
    // window survives.
    std::vector<MSG> got = drain();
    std::vector<UINT> kinds;
    for (const MSG& m : got)
        kinds.push_back(m.message);
    // Gaining the focus gives the first three, the size change and the minimizing one WM_SIZE
    // each, losing the focus the next three, and the close event the last.
    const std::vector<UINT> want = {WM_ACTIVATEAPP, WM_ACTIVATE,    WM_SETFOCUS,  WM_SIZE, WM_SIZE,
                                    WM_ACTIVATE,    WM_ACTIVATEAPP, WM_KILLFOCUS, WM_CLOSE};
    ASSERT_EQ(kinds, want);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[3].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(got[3].lParam), 640);
    EXPECT_EQ(HIWORD(got[3].lParam), 480);
    EXPECT_EQ(got[4].wParam, SIZE_MINIMIZED);
    EXPECT_TRUE(IsIconic(hwnd_));
    // On WM_ACTIVATEAPP wParam is 1 when the program gains the focus, as in the first message, and
    // 0 when it loses it.
    EXPECT_EQ(got[6].wParam, 0u);

    // A quit request from outside (a signal) becomes WM_CLOSE for the main window.
    push(q);
    // The same quit event now has no close event before it, so this time it does produce a
    // message.
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_CLOSE);
    EXPECT_EQ(got[0].hwnd, hwnd_);
}

TEST_F(Queue, CaptureAndCursor) {
    EXPECT_EQ(GetCapture(), nullptr);
    // Returns the previous holder of the capture, which is none.
    EXPECT_EQ(SetCapture(hwnd_), nullptr);
    EXPECT_EQ(GetCapture(), hwnd_);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    SetCursorPos(100, 100);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 100);
    // Hiding and showing are paired so that the display count ends where it began: from 0, say, it
    // goes to -1 and back to 0.
    const int base = ShowCursor(0);
    EXPECT_EQ(ShowCursor(1), base + 1);
    EXPECT_NE(LoadCursor(nullptr, IDC_WAIT), nullptr);
    EXPECT_EQ(LoadCursor(nullptr, 12345), nullptr);
    EXPECT_EQ(GetCaretBlinkTime(), 530u);
}
} // namespace

} // namespace window_tests
