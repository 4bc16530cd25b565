// Input of the panel base: message routing, presses, holds, drags, keys, focus, the Tab ring and
// help requests.
#include "Engine/graphics/draw_area.h"
#include "Engine/panels/panel.h"
#include "Engine/panels/panel_system.h"
#include "Platform/clock.h"
#include "Platform/window.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// GetKeyState returns a signed 16-bit value whose top bit means "down", so a pressed key reads as
// negative.
int key_down(int vk) {
    return GetKeyState(vk) < 0 ? 1 : 0;
}
} // namespace

// Each output pointer may be null when the caller does not want that value. A low half of 0xFFF6,
// for instance, is read as x = -10 and not as 65526.
void panel::decode_mouse_params(WPARAM wParam, LPARAM lParam, int* px, int* py, int* ctrl, int* shift) {
    // Each half of lParam is a signed 16-bit coordinate (points left of or above the window).
    if (px) *px = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
    if (py) *py = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
    if (ctrl) *ctrl = (wParam & MK_CONTROL) ? 1 : 0;
    if (shift) *shift = (wParam & MK_SHIFT) ? 1 : 0;
}

// Entry point for window messages. Mouse and key messages go to one chosen panel, whose own
// handlers then search its children. Other messages are offered to the children first and then to
// this panel. A nonzero result means handled and ends the search.
LRESULT panel::handle_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!active) return 0;
    VOK_Panel_System& ps = panel_system();
    const bool ours = render_area && window == render_area->window;
    // The range takes in the moves, the buttons, the wheel and the X buttons handled below.
    if (message >= WM_MOUSEMOVE && message <= WM_XBUTTONUP) {
        if (!ours || !ps.input_enabled) return 0;
        // Capture comes first so that a drag stays with the panel that began it, then a grab, then
        // a modal panel. Only without any of these does the panel that got the message search its
        // own tree.
        panel* target = ps.capture_panel ? ps.capture_panel
                        : ps.grab_panel  ? ps.grab_panel
                        : ps.modal_panel ? ps.modal_panel
                                         : this;
        int mx, my, ctrl, shift;
        // The wheel and X button handlers get the raw parameters instead, so these decoded values
        // do not matter for them.
        decode_mouse_params(wParam, lParam, &mx, &my, &ctrl, &shift);
        switch (message) {
        case WM_MOUSEMOVE:
            return target->handle_mouse_move(mx, my, ctrl, shift);
        case WM_LBUTTONDOWN:
            return target->handle_mouse_down(1, mx, my, ctrl, shift);
        case WM_RBUTTONDOWN:
            return target->handle_mouse_down(2, mx, my, ctrl, shift);
        case WM_MBUTTONDOWN:
            return target->handle_mouse_down(3, mx, my, ctrl, shift);
        case WM_LBUTTONUP:
            return target->handle_mouse_up(1, mx, my, ctrl, shift);
        case WM_RBUTTONUP:
            return target->handle_mouse_up(2, mx, my, ctrl, shift);
        case WM_MBUTTONUP:
            return target->handle_mouse_up(3, mx, my, ctrl, shift);
        case WM_LBUTTONDBLCLK:
            return target->handle_mouse_dbl_click(1, mx, my, ctrl, shift);
        case WM_RBUTTONDBLCLK:
            return target->handle_mouse_dbl_click(2, mx, my, ctrl, shift);
        case WM_MBUTTONDBLCLK:
            return target->handle_mouse_dbl_click(3, mx, my, ctrl, shift);
        case WM_MOUSEWHEEL:
            return target->handle_mouse_wheel(message, wParam, lParam);
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
            return target->handle_x_button(message, wParam, lParam);
        default:
            return 0;
        }
    }
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR) {
        if (!ours || !ps.input_enabled) return 0;
        // The same order as for the mouse but without the capture panel: holding the mouse does
        // not redirect the keyboard.
        panel* target = ps.grab_panel ? ps.grab_panel : ps.modal_panel ? ps.modal_panel : this;
        if (message == WM_CHAR) return target->handle_char(static_cast<int>(wParam), lParam);
        // The modifier keys are not part of the message, so their state is asked for here and
        // passed down with the key.
        return target->handle_key_down(static_cast<int>(wParam), lParam, key_down(VK_MENU),
                                       key_down(VK_CONTROL), key_down(VK_SHIFT));
    }
    // A handler may delete children (a dialog closing itself): walk a copy.
    const std::vector<panel*> list = children;
    // From the last child to the first, so later children get the message before earlier ones.
    for (size_t i = list.size(); i-- > 0;)
        if (const LRESULT r = list[i]->handle_message(window, message, wParam, lParam)) return r;
    switch (message) {
    case WM_COMMAND:
        return handle_command(wParam, lParam);
    case WM_TIMER:
        return handle_timer(wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        return handle_scroll(LOWORD(wParam), HIWORD(wParam));
    case WM_USER:
        return handle_user_command(wParam, lParam);
    default:
        return 0;
    }
}

int panel::handle_command(WPARAM, LPARAM) {
    return 0;
}
int panel::handle_user_command(WPARAM, LPARAM) {
    return 0;
}
int panel::handle_timer(WPARAM, LPARAM) {
    return 0;
}
int panel::handle_scroll(int, int) {
    return 0;
}

// Without capture, the point must be inside and the children are tried from last to first; only if
// none takes the press does this panel record it. With capture, the hit test, the children and the
// recording are skipped, so the record of the first press stays and its button chooses the action.
int panel::handle_mouse_down(int button, int mx, int my, int ctrl, int shift) {
    if (!active || !mouse_enabled) return 0;
    if (!holds_capture) {
        if (!is_inside(mx, my)) return 0;
        const std::vector<panel*> list = children;
        for (size_t i = list.size(); i-- > 0;)
            if (const int r = list[i]->handle_mouse_down(button, mx, my, ctrl, shift)) return r;
        if (!takes_mouse_actions) return 0;
        // This record feeds the later steps: handle_mouse_move measures the drag distance from it,
        // and handle_idle times the hold and reports the hold at this point.
        pressed_button = static_cast<uint8_t>(button);
        press_x = mx;
        press_y = my;
        press_ctrl = ctrl;
        press_shift = shift;
        press_time = timeGetTime();
        hold_state = hold_pressed;
        // A left press on a tab stop moves the parent's focus here before the action runs.
        // tab_stop is set by set_tab_neighbours.
        if (tab_stop && parent && button == 1) parent->set_focus_child(this);
    } else if (!takes_mouse_actions) {
        return 0;
    }
    if (pressed_button == 1) return left_down_action(mx, my, ctrl, shift);
    if (pressed_button == 2) return right_down_action(mx, my, ctrl, shift);
    // Other buttons, such as the middle one (3), are recorded but have no press action.
    return 0;
}

// Without capture, a move is only a hover and goes to mouse_move_action. Drags need the capture,
// so a panel that wants them has to call capture_mouse, for example in its press action.
int panel::handle_mouse_move(int mx, int my, int ctrl, int shift) {
    if (!active || !mouse_enabled) return 0;
    if (!holds_capture) {
        if (!is_inside(mx, my)) return 0;
        const std::vector<panel*> list = children;
        for (size_t i = list.size(); i-- > 0;)
            if (const int r = list[i]->handle_mouse_move(mx, my, ctrl, shift)) return r;
        return takes_mouse_actions ? mouse_move_action(mx, my, ctrl, shift) : 0;
    }
    if (!takes_mouse_actions) return 0;
    if (hold_state == hold_pressed || hold_state == hold_fired) {
        if (pressed_button != 1) return 1;
        // Both distances must stay within the threshold for the move to be swallowed. With a
        // threshold of 4 and a press at x = 100, moving to 104 is still a click and 105 starts a
        // drag.
        if (std::abs(mx - press_x) <= drag_threshold && std::abs(my - press_y) <= drag_threshold) return 1;
    }
    // Once set, the threshold test above is skipped, so the drag goes on even when the pointer
    // comes back to where it started. It also ends the wait for a hold, which needs hold_pressed.
    hold_state = hold_dragging;
    if (pressed_button == 1)
        left_drag_action(mx, my, ctrl, shift);
    else if (pressed_button == 2)
        right_drag_action(mx, my, ctrl, shift);
    else
        mouse_move_action(mx, my, ctrl, shift);
    return 1;
}

// Only a panel that holds the capture gets an up action; without capture the release is merely
// passed to the children.
int panel::handle_mouse_up(int button, int mx, int my, int ctrl, int shift) {
    if (!active || !mouse_enabled) return 0;
    if (!holds_capture) {
        if (!is_inside(mx, my)) return 0;
        const std::vector<panel*> list = children;
        for (size_t i = list.size(); i-- > 0;)
            if (const int r = list[i]->handle_mouse_up(button, mx, my, ctrl, shift)) return r;
        return 0;
    }
    if (!takes_mouse_actions) return 0;
    // The button of the press chooses the action, not the button just released.
    const int r =
        pressed_button == 1 ? left_up_action(mx, my, ctrl, shift) : right_up_action(mx, my, ctrl, shift);
    // A nonzero answer leaves at once: the press record stays, no member is touched afterwards,
    // and the caller gets 0.
    if (r) return 0;
    // Releasing a different button does not end the recorded press.
    if (button == pressed_button) {
        pressed_button = 0;
        hold_state = hold_idle;
    }
    return 1;
}

// Offers the double click to the children and then to this panel's own action.
int panel::handle_mouse_dbl_click(int button, int mx, int my, int ctrl, int shift) {
    if (!active || !mouse_enabled) return 0;
    if (!holds_capture) {
        if (!is_inside(mx, my)) return 0;
        const std::vector<panel*> list = children;
        for (size_t i = list.size(); i-- > 0;)
            if (const int r = list[i]->handle_mouse_dbl_click(button, mx, my, ctrl, shift)) return r;
    }
    if (!takes_mouse_actions) return 0;
    int r = 0;
    if (button == 1)
        r = left_dbl_click_action(mx, my, ctrl, shift);
    else if (button == 2)
        r = right_dbl_click_action(mx, my, ctrl, shift);
    if (r) return r;
    // Windows sends a double click in place of the second press, so one that nobody wants is
    // handled as an ordinary press. Otherwise every second click of a quick series would be lost.
    return handle_mouse_down(button, mx, my, ctrl, shift);
}

// The wheel follows the focus and not the pointer: an unfocused panel stops the search for its
// whole subtree.
int panel::handle_mouse_wheel(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!focused) return 0;
    const std::vector<panel*> list = children;
    for (size_t i = list.size(); i-- > 0;)
        if (const int r = list[i]->handle_mouse_wheel(message, wParam, lParam)) return r;
    return mouse_wheel_action(message, wParam, lParam);
}

int panel::handle_x_button(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!focused) return 0;
    const std::vector<panel*> list = children;
    for (size_t i = list.size(); i-- > 0;)
        if (const int r = list[i]->handle_x_button(message, wParam, lParam)) return r;
    return x_button_action(message, wParam, lParam);
}

int panel::mouse_wheel_action(UINT, WPARAM, LPARAM) {
    return 0;
}
int panel::x_button_action(UINT, WPARAM, LPARAM) {
    return 0;
}
int panel::mouse_move_action(int, int, int, int) {
    return 0;
}
int panel::left_down_action(int, int, int, int) {
    return 0;
}
int panel::left_hold_action(int, int, int, int) {
    return 0;
}
int panel::left_drag_action(int, int, int, int) {
    return 0;
}
// For an up action, 0 lets handle_mouse_up clear the press record and report the release as
// handled.
int panel::left_up_action(int, int, int, int) {
    return 0;
}
int panel::left_dbl_click_action(int, int, int, int) {
    return 0;
}
int panel::right_down_action(int, int, int, int) {
    return 0;
}
int panel::right_hold_action(int, int, int, int) {
    return 0;
}
int panel::right_drag_action(int, int, int, int) {
    return 0;
}
int panel::right_up_action(int, int, int, int) {
    return 0;
}
int panel::right_dbl_click_action(int, int, int, int) {
    return 0;
}
int panel::key_down_action(int, LPARAM, int, int, int) {
    return 0;
}
int panel::char_action(int, LPARAM) {
    return 0;
}

// Called repeatedly while nothing else happens; turns a long press into a hold and then passes the
// call on to the children.
int panel::handle_idle() {
    // The unsigned subtraction stays right when the millisecond clock wraps: pressed at 0xFFFFFFF0
    // and read at 0x10 gives 32 ms.
    if (active && hold_state == hold_pressed &&
        timeGetTime() - press_time >= static_cast<uint32_t>(hold_delay)) {
        // Set before the action runs, so one press gives at most one hold, even if the action
        // leads back here.
        hold_state = hold_fired;
        if (pressed_button == 1)
            left_hold_action(press_x, press_y, press_ctrl, press_shift);
        else
            right_hold_action(press_x, press_y, press_ctrl, press_shift);
    }
    const std::vector<panel*> list = children;
    for (size_t i = list.size(); i-- > 0;)
        if (const int r = list[i]->handle_idle()) return r;
    return 0;
}

// A key goes down through the focused children first, then to this panel's own action, and only an
// unused Tab moves the focus. An action that takes Tab itself therefore keeps the focus where it
// is.
int panel::handle_key_down(int key, LPARAM lParam, int alt, int ctrl, int shift) {
    if (!focused) return 0;
    const std::vector<panel*> list = children;
    for (size_t i = list.size(); i-- > 0;)
        if (const int r = list[i]->handle_key_down(key, lParam, alt, ctrl, shift)) return r;
    if (const int r = key_down_action(key, lParam, alt, ctrl, shift)) return r;
    if (!alt && !ctrl && key == VK_TAB && tab_stop && parent) {
        // Shift goes backwards through the ring. With no neighbour on that side the key counts as
        // unused.
        panel* next = shift ? tab_previous : tab_next;
        if (!next) return 0;
        // Already there, as in a ring of one panel: the key is used up but nothing changes.
        if (parent->focus_child == next) return 1;
        // The old panel loses the focus before the new one gets it. While the parent is unfocused
        // only the pointer moves, and set_focus hands the focus on later.
        if (parent->focus_child && parent->focused) parent->focus_child->set_focus(0);
        parent->focus_child = next;
        if (parent->focused) next->set_focus(1);
        return 1;
    }
    return 0;
}

int panel::handle_char(int character, LPARAM lParam) {
    if (!focused) return 0;
    const std::vector<panel*> list = children;
    for (size_t i = list.size(); i-- > 0;)
        if (const int r = list[i]->handle_char(character, lParam)) return r;
    return char_action(character, lParam);
}

// Passes a report up the parents with the original sender until some panel answers it; at the top
// the answer is 0.
int panel::action(panel* sender, int code, long value, long extra) {
    return parent ? parent->action(sender, code, value, extra) : 0;
}

// All four edges belong to the panel: left = 10 and right = 19 cover ten pixels. An inactive panel
// contains no point.
int panel::is_inside(int px, int py) const {
    return active && clipped.left <= px && px <= clipped.right && clipped.top <= py && py <= clipped.bottom;
}

// Focus runs as a chain, since each panel passes the change only to its focus_child. An unchanged
// flag returns early, without a redraw and without going down the chain.
void panel::set_focus(int flag) {
    const int32_t f = flag ? 1 : 0;
    if (f == focused) return;
    focused = f;
    set_redraw(1);
    if (focus_child) focus_child->set_focus(f);
}

void panel::set_tab_neighbours(panel* previous, panel* next) {
    tab_previous = previous;
    tab_next = next;
    tab_stop = 1;
}

void panel::set_tab_order(panel** panels, int count) {
    // The count is cut to 16 bits, and a result of zero or below sets up nothing.
    const int n = static_cast<int16_t>(count);
    if (!panels || n <= 0) return;
    // Links the array into a ring: of three panels, the first gets the third as previous and the
    // second as next. A null entry is skipped, but its neighbours then have no link on that side.
    for (int i = 0; i < n; ++i)
        if (panels[i])
            panels[i]->set_tab_neighbours(panels[i == 0 ? n - 1 : i - 1], panels[i == n - 1 ? 0 : i + 1]);
}

// The innermost panel under the point that has a help string answers. A negative help_string_id
// means none, and the question then falls back to the panel around it.
int panel::get_help_info(char* text, int size, int* page, int px, int py) {
    if (!active || !is_inside(px, py)) return 0;
    for (size_t i = children.size(); i-- > 0;)
        if (children[i]->get_help_info(text, size, page, px, py) == 1) return 1;
    if (help_string_id < 0) return 0;
    load_string(help_string_id, text, size);
    if (page) *page = help_page_id;
    return 1;
}

// One panel at a time can hold the mouse: asking again as the holder gives 1, asking while another
// holds it gives 0. The window's capture keeps moves coming from outside the window, and
// holds_capture makes the handlers above skip their hit tests.
int panel::capture_mouse() {
    VOK_Panel_System& ps = panel_system();
    if (ps.capture_panel) return ps.capture_panel == this ? 1 : 0;
    if (render_area && render_area->window) SetCapture(render_area->window);
    ps.capture_panel = this;
    holds_capture = 1;
    return 1;
}

int panel::release_mouse() {
    if (!holds_capture) return 0;
    VOK_Panel_System& ps = panel_system();
    // The shared capture is given up only if it is still this panel's; the panel's own flag is
    // cleared either way.
    if (ps.capture_panel == this) {
        ps.capture_panel = nullptr;
        ReleaseCapture();
    }
    holds_capture = 0;
    return 1;
}

// Null is allowed and leaves no child focused. While this panel is unfocused the choice is only
// remembered, and set_focus applies it later.
void panel::set_focus_child(panel* child) {
    if (child == focus_child) return;
    if (focus_child && focused) focus_child->set_focus(0);
    focus_child = child;
    if (child && focused) child->set_focus(1);
}
