/*
 * Turns a text script of timed lines into input events and plays them to a host's panels as if
 * someone worked the mouse and keyboard. Parsing checks the whole text before it replaces the
 * event list. The player counts steps and hands each event that is due to the injector, which
 * sends mouse, key and character calls to a panel or asks the host for the rest. The injector
 * keeps the pointer position and the held keys between events, so a line's effect can depend on
 * earlier ones. An await line holds back what follows it and restarts the step count.
 */
#include "Engine/game/input_script.h"

#include "Engine/panels/panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_txt.h"
#include "Platform/file.h"
#include "Platform/win_messages.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// The whole text must be a decimal number within lo..hi: "12x" fails because strtoll stops before
// its end. The limit of 12 characters keeps the value far from overflow. v is written even when
// the range check fails, so it counts only after a true result.
bool to_number(const std::string& s, long long lo, long long hi, long long& v) {
    if (s.empty() || s.size() > 12) return false;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return end && *end == 0 && v >= lo && v <= hi;
}

struct Verb_Name {
    const char* name;
    VOK_Input_Verb verb;
};
// A row here makes a word known to parse. The verb also needs its case in parse, which checks the
// arguments, and one in the injector's run, which gives it its effect.
const Verb_Name verb_names[] = {
    {"point", VOK_Input_Verb::point},
    {"press", VOK_Input_Verb::press},
    {"release", VOK_Input_Verb::release},
    {"click", VOK_Input_Verb::click},
    {"double", VOK_Input_Verb::double_click},
    {"key", VOK_Input_Verb::key},
    {"mode", VOK_Input_Verb::mode},
    {"minimap_mode", VOK_Input_Verb::minimap_mode},
    {"wait", VOK_Input_Verb::wait},
    {"print_screen", VOK_Input_Verb::print_screen},
    {"map_print", VOK_Input_Verb::map_print},
    {"print_abort", VOK_Input_Verb::print_abort},
    {"dump", VOK_Input_Verb::dump},
    {"resize", VOK_Input_Verb::resize},
    {"wheel", VOK_Input_Verb::wheel},
    {"type", VOK_Input_Verb::type},
    {"close", VOK_Input_Verb::close},
    {"select", VOK_Input_Verb::select},
    {"await", VOK_Input_Verb::await},
    {"click_label", VOK_Input_Verb::click_label},
};

// The text after the first `words` words of a line, blanks around it removed.
std::string text_after_words(const std::string& line, int words) {
    // Blanks inside the remaining text are kept: two words off "5 type a  b " leaves "a  b". With
    // fewer words than asked for the result is empty, and with 0 words the call only trims.
    size_t i = 0;
    for (int n = 0; n < words; ++n) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t end = line.size();
    while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    return line.substr(i, end - i);
}

// A quoted text at the start of `rest`: the text between the quotes and what follows them.
bool quoted_text(const std::string& rest, std::string& text, std::string& after) {
    // There is no escape for a quote inside the text. An empty pair of quotes still returns true,
    // so callers check for empty text themselves. From "Main menu" 500 come the text Main menu and
    // the rest 500.
    if (rest.size() < 2 || rest[0] != '"') return false;
    const size_t close = rest.find('"', 1);
    if (close == std::string::npos) return false;
    text = rest.substr(1, close - 1);
    after = text_after_words(rest.substr(close + 1), 0);
    return true;
}

} // namespace

// Names are matched in lower case only. A result of 0 means the name is unknown, and parse refuses
// the line on it.
int VOK_Input_Script::key_code(const std::string& n) {
    struct Named {
        const char* name;
        int vk;
    };
    static const Named named[] = {{"left", VK_LEFT},   {"right", VK_RIGHT},    {"up", VK_UP},
                                  {"down", VK_DOWN},   {"escape", VK_ESCAPE},  {"return", VK_RETURN},
                                  {"space", VK_SPACE}, {"tab", VK_TAB},        {"delete", VK_DELETE},
                                  {"home", VK_HOME},   {"end", VK_END},        {"pageup", VK_PRIOR},
                                  {"pagedown", VK_NEXT}, {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL},
                                  {"alt", VK_MENU},    {"pause", VK_PAUSE},    {"plus", 107},
                                  {"minus", 109},      {"comma", 188},         {"period", 190},
                                  {"slash", 191}};
    for (const Named& k : named)
        if (n == k.name) return k.vk;
    // The virtual-key codes of letters are those of the capitals and the codes of digits are the
    // characters themselves: "a" gives 65 and "7" gives 55.
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return n[0] - 'a' + 'A';
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return n[0];
    long long f = 0;
    // "f5" gives VK_F1 + 4, and "f13" falls through to 0. A lone "f" was already taken as the
    // letter above.
    if (n.size() >= 2 && n[0] == 'f' && to_number(n.substr(1), 1, 12, f)) return VK_F1 + int(f) - 1;
    return 0;
}

// Events gather in a local list that replaces the current one only after the last line has passed,
// so a failed parse leaves the former script in place. The error reads name:line: reason. The step
// numbers need not ascend; they are only checked against 1..steps.
bool VOK_Input_Script::parse(const std::string& text, const std::string& name, long long steps,
                             std::string& error) {
    std::vector<VOK_Input_Event> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline leaves the carriage return of a Windows line end. Splitting into words would
        // drop it, but text_after_words would keep it as part of a type line's text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A '#' starts a comment, except inside a quoted text or the text of a type line.
        {
            bool in_quotes = false;
            std::istringstream head(line);
            std::string step_word, verb_word;
            head >> step_word >> verb_word;
            const bool typed = verb_word == "type";
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '"') in_quotes = !in_quotes;
                if (line[i] == '#' && !in_quotes && !typed) {
                    line.resize(i);
                    break;
                }
            }
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        // Empty lines and lines that held only a comment are skipped but still counted, so the
        // numbers in messages match the file.
        if (w.empty()) continue;
        auto bad = [&](const std::string& why) {
            // Returns false so that each check can report and leave parse in one statement.
            error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        VOK_Input_Event e;
        e.line = number;
        if (w.size() < 2 || !to_number(w[0], 1, steps, e.step))
            return bad("a line is STEP VERB ARGS, STEP from 1 to " + std::to_string(steps));
        bool known = false;
        for (const Verb_Name& v : verb_names)
            if (w[1] == v.name) {
                e.verb = v.verb;
                known = true;
            }
        if (!known) return bad("unknown verb \"" + w[1] + "\"");
        const std::vector<std::string> a(w.begin() + 2, w.end());
        long long v1 = 0, v2 = 0;
        // Points may lie outside the window (a drag past its edge), within 16-bit message coordinates.
        auto point_at = [&](size_t i) {
            // Reads a[i] and a[i + 1] unchecked, so callers must test the argument count first;
            // the conditions below rely on || stopping at the size test.
            if (!to_number(a[i], -32768, 32767, v1) || !to_number(a[i + 1], -32768, 32767, v2)) return false;
            e.x = int(v1);
            e.y = int(v2);
            return true;
        };
        switch (e.verb) {
        case VOK_Input_Verb::point:
        case VOK_Input_Verb::double_click:
            if (a.size() != 2 || !point_at(0)) return bad(w[1] + " takes X Y");
            break;
        case VOK_Input_Verb::press:
        case VOK_Input_Verb::release:
        case VOK_Input_Verb::click: {
            // Only a click may use the middle and extra buttons; press and release accept left and
            // right alone.
            const bool other = e.verb == VOK_Input_Verb::click && (a.size() >= 1) &&
                               (a[0] == "middle" || a[0] == "x1" || a[0] == "x2");
            if (a.size() < 3 || a.size() > 5 || (a[0] != "left" && a[0] != "right" && !other) || !point_at(1))
                return bad(w[1] + (e.verb == VOK_Input_Verb::click ? " takes left|right|middle|x1|x2 X Y [shift] [ctrl]"
                                                                   : " takes left|right X Y [shift] [ctrl]"));
            // Buttons are numbered 1 to 5 in this order. The injector treats 4 and 5 differently
            // from the others.
            e.button = a[0] == "left" ? 1 : a[0] == "right" ? 2 : a[0] == "middle" ? 3 : a[0] == "x1" ? 4 : 5;
            for (size_t i = 3; i < a.size(); ++i) {
                // A modifier already set does not match again, so "shift shift" is refused just
                // like an unknown word.
                if (a[i] == "shift" && !e.shift)
                    e.shift = 1;
                else if (a[i] == "ctrl" && !e.ctrl)
                    e.ctrl = 1;
                else
                    return bad(w[1] + ": \"" + a[i] + "\" is neither shift nor ctrl");
            }
            break;
        }
        case VOK_Input_Verb::key:
            if (a.size() != 2 || (a[1] != "down" && a[1] != "up")) return bad("key takes NAME down|up");
            e.key = key_code(a[0]);
            if (!e.key) return bad("key: \"" + a[0] + "\" is no key name");
            e.down = a[1] == "down";
            break;
        case VOK_Input_Verb::mode:
            if (a.size() != 2 || !to_number(a[0], 0, 255, v1) || !to_number(a[1], -32768, 32767, v2))
                return bad("mode takes M (0..255) and V");
            e.a = int(v1);
            e.b = int(v2);
            break;
        case VOK_Input_Verb::minimap_mode:
            if (a.size() != 1 || !to_number(a[0], 0, 2, v1)) return bad("minimap_mode takes N from 0 to 2");
            e.a = int(v1);
            break;
        case VOK_Input_Verb::wait:
            if (a.size() != 1 || !to_number(a[0], 0, 600000, v1)) return bad("wait takes MS from 0 to 600000");
            e.a = int(v1);
            break;
        case VOK_Input_Verb::map_print:
            if (a.size() != 1 || !to_number(a[0], 1, 16, v1)) return bad("map_print takes SCALE from 1 to 16");
            e.a = int(v1);
            break;
        case VOK_Input_Verb::print_screen:
        case VOK_Input_Verb::print_abort:
        case VOK_Input_Verb::close:
            if (!a.empty()) return bad(w[1] + " takes no arguments");
            break;
        case VOK_Input_Verb::await: {
            std::string after;
            // The name comes from the raw line, not from the split words, so it may contain
            // blanks.
            if (!quoted_text(text_after_words(line, 2), e.text, after) || e.text.empty())
                return bad("await takes \"NAME\" [MS [every STEPS]]");
            // One minute unless the line gives its own time.
            e.a = 60000;
            std::istringstream after_words(after);
            std::vector<std::string> rest;
            for (std::string s; after_words >> s;)
                rest.push_back(s);
            if (!rest.empty()) {
                if (!to_number(rest[0], 0, 3600000, v1)) return bad("await: MS from 0 to 3600000");
                e.a = int(v1);
            }
            // "every STEPS" runs the line before the await again each STEPS steps while it waits.
            if (rest.size() > 1) {
                // "every" is accepted only after an explicit time, which makes exactly three
                // words: 5000 every 20 sets a to 5000 and b to 20.
                if (rest.size() != 3 || rest[1] != "every" || !to_number(rest[2], 1, 1000000, v1))
                    return bad("await: every STEPS from 1 to 1000000");
                // The player repeats the event just before the await in the list; without this
                // check a script opening with such an await would make it index before the start.
                if (out.empty()) return bad("await: every STEPS needs a line before it");
                e.b = int(v1);
            }
            break;
        }
        case VOK_Input_Verb::click_label: {
            std::string after;
            const std::string rest = text_after_words(line, 2);
            if (quoted_text(rest, e.text, after)) {
                if (!after.empty() || e.text.empty()) return bad("click_label takes ID or \"TEXT\"");
            } else if (a.size() != 1 || !to_number(a[0], 0, 0x7FFFFFFF, v1)) {
                return bad("click_label takes ID or \"TEXT\"");
            } else {
                // The number is a language string id. Later code takes an id of 0 or more as this
                // form and otherwise uses the text, so the quoted form leaves id alone.
                e.id = int(v1);
            }
            break;
        }
        case VOK_Input_Verb::dump:
            if (a.size() != 1 || (a[0] != "layout" && a[0] != "buttons" && a[0] != "lines" && a[0] != "clocks" &&
                                  a[0] != "object"))
                return bad("dump takes layout|buttons|lines|clocks|object");
            e.what = a[0];
            break;
        case VOK_Input_Verb::wheel: {
            // to_number has filled v1 by the time it is compared with 0. The range of -10..10
            // notches stays within -1200..1200 once multiplied by 120, which fits the 16 bits of
            // the wheel message.
            if (a.empty() || a.size() > 3 || !to_number(a[0], -10, 10, v1) || v1 == 0)
                return bad("wheel takes N (-10..10, not 0) [ctrl] [shift]");
            e.a = int(v1);
            for (size_t i = 1; i < a.size(); ++i) {
                if (a[i] == "shift" && !e.shift)
                    e.shift = 1;
                else if (a[i] == "ctrl" && !e.ctrl)
                    e.ctrl = 1;
                else
                    return bad("wheel: \"" + a[i] + "\" is neither shift nor ctrl");
            }
            break;
        }
        case VOK_Input_Verb::type:
            // Taken from the raw line so that blanks between the typed words survive; blanks at
            // either end are lost.
            e.text = text_after_words(line, 2);
            if (e.text.empty()) return bad("type takes a TEXT");
            break;
        case VOK_Input_Verb::select:
            // No ids at all is valid and passes an empty list to the host.
            if (a.size() > 40) return bad("select takes at most 40 ids");
            for (const std::string& id : a) {
                if (!to_number(id, 0, 2147483647LL, v1)) return bad("select takes object ids");
                e.ids.push_back(int(v1));
            }
            break;
        case VOK_Input_Verb::resize:
            if (a.size() != 2 || !to_number(a[0], 64, 4096, v1) || !to_number(a[1], 64, 4096, v2))
                return bad("resize takes W H from 64 to 4096");
            e.a = int(v1);
            e.b = int(v2);
            break;
        }
        out.push_back(e);
    }
    events_ = std::move(out);
    return true;
}

// The path also serves as the script's name, so parse errors begin with it. When the file cannot
// be read, the events held so far stay.
bool VOK_Input_Script::load(const std::string& path, long long steps, std::string& error) {
    std::string text;
    if (!plat_read_whole_file(path.c_str(), &text, 16u << 20)) {
        error = "cannot read " + path;
        return false;
    }
    return parse(text, path, steps, error);
}

// The pointers refer to the script's own list and are invalid once another parse succeeds. Steps
// are compared as written in the file, without regard to the restart of counting after an await.
std::vector<const VOK_Input_Event*> VOK_Input_Script::events_of(long long step) const {
    std::vector<const VOK_Input_Event*> out;
    for (const VOK_Input_Event& e : events_)
        if (e.step == step) out.push_back(&e);
    return out;
}

namespace {

// Where a window's message would go: the panel holding the capture, grab or modal state before the
// host's panel, as the panels' own message routing chooses; asked again for every message, since a
// press may take the capture and a click may close a dialog.
panel* mouse_target(panel* root, bool routing) {
    if (!root || !routing) return root;
    const VOK_Panel_System& ps = panel_system();
    return ps.capture_panel ? ps.capture_panel : ps.grab_panel ? ps.grab_panel : ps.modal_panel ? ps.modal_panel : root;
}

// Unlike the mouse, keys pass over the capture panel: a drag in progress does not draw the
// keyboard to itself.
panel* key_target(panel* root, bool routing) {
    if (!root || !routing) return root;
    const VOK_Panel_System& ps = panel_system();
    return ps.grab_panel ? ps.grab_panel : ps.modal_panel ? ps.modal_panel : root;
}

} // namespace

void VOK_Input_Injector::run(const VOK_Input_Event& e, VOK_Input_Host& host) {
    panel* const root = host.input_panel();
    const bool routing = host.window_routing();
    // A modifier counts when the line names it or when an earlier key line holds it down, so both
    // ways of writing a shifted click work.
    const int ctrl = e.ctrl || key_down(VK_CONTROL);
    const int shift = e.shift || key_down(VK_SHIFT);
    auto move_to = [&](int x, int y) {
        // The position is recorded even when no panel takes the move, because button and wheel
        // events compare with it or use it afterwards.
        x_ = x;
        y_ = y;
        has_pointer_ = true;
        if (panel* t = mouse_target(root, routing)) t->handle_mouse_move(x, y, ctrl, shift);
    };
    switch (e.verb) {
    case VOK_Input_Verb::point:
        move_to(e.x, e.y);
        break;
    case VOK_Input_Verb::press:
    case VOK_Input_Verb::release:
    case VOK_Input_Verb::click:
        // A button acts where the pointer is: it gets there first, as a real hand moves it.
        if (!has_pointer_ || x_ != e.x || y_ != e.y) move_to(e.x, e.y);
        // An extra button sends only its down message and skips the down and up calls below. The
        // coordinates are cut to 16 bits, which keeps negative ones intact: -5 travels as 0xFFFB.
        if (e.button >= 4) {
            // The extra buttons arrive as a message of their own, the button in the low word.
            if (panel* t = mouse_target(root, routing))
                t->handle_x_button(WM_XBUTTONDOWN, WPARAM(e.button == 4 ? 0x20 : 0x40),
                                   MAKELPARAM(uint16_t(e.x), uint16_t(e.y)));
            break;
        }
        // A press sends only the down half and a release only the up half, so a press, some points
        // and a release make a drag; a click sends both.
        if (e.verb != VOK_Input_Verb::release)
            if (panel* t = mouse_target(root, routing)) t->handle_mouse_down(e.button, e.x, e.y, ctrl, shift);
        if (e.verb != VOK_Input_Verb::press)
            if (panel* t = mouse_target(root, routing)) t->handle_mouse_up(e.button, e.x, e.y, ctrl, shift);
        break;
    case VOK_Input_Verb::double_click:
        if (!has_pointer_ || x_ != e.x || y_ != e.y) move_to(e.x, e.y);
        // This is the order Windows uses: the second press arrives as a double click in place of a
        // second down, and each press has its own release.
        if (panel* t = mouse_target(root, routing)) t->handle_mouse_down(1, e.x, e.y, ctrl, shift);
        if (panel* t = mouse_target(root, routing)) t->handle_mouse_up(1, e.x, e.y, ctrl, shift);
        if (panel* t = mouse_target(root, routing)) t->handle_mouse_dbl_click(1, e.x, e.y, ctrl, shift);
        if (panel* t = mouse_target(root, routing)) t->handle_mouse_up(1, e.x, e.y, ctrl, shift);
        break;
    case VOK_Input_Verb::key:
        if (e.down) {
            // Recorded before the call, so pressing Shift already reports Shift as held. The key
            // stays held for later events until its "up" line.
            keys_.insert(e.key);
            if (panel* t = key_target(root, routing))
                t->handle_key_down(e.key, 0, key_down(VK_MENU), key_down(VK_CONTROL), key_down(VK_SHIFT));
        } else {
            // Letting go only forgets the key; no panel is told.
            keys_.erase(e.key);
        }
        break;
    case VOK_Input_Verb::mode:
        host.set_mouse_mode(e.a, e.b);
        break;
    case VOK_Input_Verb::minimap_mode:
        host.set_minimap_mode(e.a);
        break;
    case VOK_Input_Verb::wait:
        host.advance_clock(e.a);
        break;
    case VOK_Input_Verb::print_screen:
        host.print_screen();
        break;
    case VOK_Input_Verb::map_print:
        host.map_print(e.a);
        break;
    case VOK_Input_Verb::print_abort:
        host.print_abort();
        break;
    case VOK_Input_Verb::dump:
        host.dump(e.what);
        break;
    case VOK_Input_Verb::resize:
        host.resize(e.a, e.b);
        break;
    case VOK_Input_Verb::wheel: {
        // Both halves of the message word are built here. Two notches back give -240, which
        // becomes 0xFF10 in the high word. The wheel then turns at the last pointer position,
        // since the event has none of its own.
        WPARAM keys = 0;
        if (ctrl) keys |= MK_CONTROL;
        if (shift) keys |= MK_SHIFT;
        // The delta (120 a notch) in the high word, the held keys in the low word.
        keys |= WPARAM(uint16_t(int16_t(e.a * 120))) << 16;
        if (panel* t = mouse_target(root, routing))
            t->handle_mouse_wheel(WM_MOUSEWHEEL, keys, MAKELPARAM(uint16_t(x_), uint16_t(y_)));
        break;
    }
    case VOK_Input_Verb::await:
        // The player holds the lines after it; alone it has nothing to do.
        break;
    case VOK_Input_Verb::click_label: {
        int cx = 0, cy = 0;
        // A label that is not shown is passed over silently here; the player looks for it first
        // and turns its absence into a failure.
        if (!host.find_label(e.id >= 0 ? vok_input_string(e.id) : e.text, cx, cy)) break;
        // The copy becomes a plain left click at the place found and goes through run again, so
        // the pointer moves there first.
        VOK_Input_Event c = e;
        c.verb = VOK_Input_Verb::click;
        c.button = 1;
        c.x = cx;
        c.y = cy;
        run(c, host);
        break;
    }
    case VOK_Input_Verb::type:
        // As a keyboard types: a letter's, digit's or space's key goes down, then the character
        // arrives. Other characters arrive alone, since their codes are other keys' (a '.' would be
        // the Delete key).
        for (const char ch : e.text) {
            const bool keyed = std::isalnum(static_cast<unsigned char>(ch)) || ch == ' ';
            // "a" and "A" share key code 65 and differ only in the character sent after it; no
            // Shift is pressed for a capital. The cast keeps characters above 127 from becoming
            // negative.
            const int vk = ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : static_cast<unsigned char>(ch);
            if (keyed)
                if (panel* t = key_target(root, routing))
                    t->handle_key_down(vk, 0, key_down(VK_MENU), key_down(VK_CONTROL), key_down(VK_SHIFT));
            if (panel* t = key_target(root, routing)) t->handle_char(static_cast<unsigned char>(ch), 1);
        }
        break;
    case VOK_Input_Verb::close:
        host.request_close();
        break;
    case VOK_Input_Verb::select:
        host.select(e.ids);
        break;
    }
}

// A host that does not override this has no labels, so a click_label played against it fails.
bool VOK_Input_Host::find_label(const std::string&, int&, int&) {
    return false;
}

// The close message goes to the host's own panel even while another panel is modal or holds the
// grab.
void VOK_Input_Host::request_close() {
    if (panel* p = input_panel()) p->handle_message(nullptr, WM_CLOSE, 0, 0);
}

std::string vok_input_string(int id) {
    char text[512];
    // Ending the buffer at once gives an empty string in case load_string writes nothing.
    text[0] = 0;
    panel::load_string(id, text, sizeof text);
    return text;
}

namespace {

// One inactive ancestor is enough to hide a panel, so the whole parent chain is walked.
bool shown(const panel* p) {
    for (; p; p = p->parent)
        if (!p->active) return false;
    return true;
}

bool find_label_in(panel* p, const std::string& text, int& x, int& y) {
    // Children are searched before the panel itself and the last child first, so of two equal
    // labels the later and deeper one wins. Inactive branches are skipped whole.
    const std::vector<panel*>& kids = p->get_children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if ((*it)->active && find_label_in(*it, text, x, y)) return true;
    // Tested only after the children, so a container without a size of its own can still lead to a
    // label inside it.
    if (!shown(p) || p->get_width() <= 0 || p->get_height() <= 0) return false;
    if (auto* b = dynamic_cast<pnl_btn*>(p)) {
        const char *l1 = nullptr, *l2 = nullptr;
        b->get_state_text(-1, &l1, &l2);
        std::string shown_text = l1 ? l1 : "";
        if (l2 && *l2) shown_text += std::string("\n") + l2;
        // A two-line button answers to both lines joined by a line break or to its first line
        // alone: with "Save" over "Game", "Save" matches and "Game" does not.
        if (shown_text != text && !(l1 && text == l1)) return false;
        x = p->x + p->get_width() / 2;
        y = p->y + p->get_height() / 2;
        return true;
    }
    if (auto* t = dynamic_cast<pnl_txt*>(p)) {
        // A list's lines each answer at their own place; a plain text answers with its first line.
        const bool list = dynamic_cast<pnl_lst*>(p) != nullptr;
        const int count = t->get_line_count();
        // A list starts at its top line and stops after the visible rows, so scrolled-out lines
        // are not found. In any other text panel each line can match, and the point is the panel's
        // middle.
        for (int i = list ? t->get_top_line() : 0; i < count; ++i) {
            const int row = i - (list ? t->get_top_line() : 0);
            if (list && t->get_visible_lines() > 0 && row >= t->get_visible_lines()) break;
            const char* line = t->get_line_text(i);
            if (!line || text != line) continue;
            x = p->x + p->get_width() / 2;
            if (list && t->get_visible_lines() > 0) {
                const int h = p->get_height() / t->get_visible_lines();
                y = p->y + row * h + h / 2;
            } else {
                y = p->y + p->get_height() / 2;
            }
            return true;
        }
    }
    return false;
}

} // namespace

// Empty text is refused, since it would match the first button without a caption. x and y are set
// only when the result is true.
bool vok_find_label(panel* root, const std::string& text, int& x, int& y) {
    return root && !text.empty() && find_label_in(root, text, x, y);
}

// Each call counts as one step. Once finished or failed, the player stays so and further calls do
// nothing.
VOK_Input_Player::State VOK_Input_Player::step(VOK_Input_Host& host) {
    if (state_ != State::running) return state_;
    ++relative_;
    const std::vector<VOK_Input_Event>& events = script_.events();
    while (next_ < events.size()) {
        const VOK_Input_Event& e = events[next_];
        // Lines run in file order, and the first one still ahead stops the loop. A line whose step
        // is lower than that of the line before it therefore runs right after it.
        if (e.step > relative_) break;
        if (e.verb == VOK_Input_Verb::await) {
            if (host.current_screen_name() == e.text) {
                ++next_;
                // The count restarts and the call ends here, so a following line with step 1 runs
                // on the next call, not in this one.
                relative_ = 0;
                awaited_steps_ = 0;
                repeat_steps_ = 0;
                return state_;
            }
            // A line repeated while waiting runs only where it can: a label no longer shown is skipped.
            if (e.b > 0 && ++repeat_steps_ >= e.b) {
                repeat_steps_ = 0;
                const VOK_Input_Event& again = events[next_ - 1];
                int x = 0, y = 0;
                if (again.verb != VOK_Input_Verb::click_label ||
                    host.find_label(again.id >= 0 ? vok_input_string(again.id) : again.text, x, y))
                    injector_.run(again, host);
            }
            // The time must be exceeded, not just reached: at 50 ms a step and a limit of 200,
            // four waiting steps are allowed and the fifth fails.
            if (++awaited_steps_ * step_ms_ > e.a) {
                error_ = "line " + std::to_string(e.line) + ": screen \"" + e.text + "\" not current within " +
                         std::to_string(e.a) + " ms";
                state_ = State::failed;
            }
            return state_;
        }
        // Checked before running because the injector would drop a missing label without a word;
        // here the script stops with the line number and the text sought.
        if (e.verb == VOK_Input_Verb::click_label) {
            int x = 0, y = 0;
            const std::string text = e.id >= 0 ? vok_input_string(e.id) : e.text;
            if (!host.find_label(text, x, y)) {
                error_ = "line " + std::to_string(e.line) + ": no shown widget shows \"" + text + "\"";
                state_ = State::failed;
                return state_;
            }
        }
        ++next_;
        injector_.run(e, host);
    }
    // The script finishes in the same call that runs its last line, except after a closing await,
    // which needs one more call. An empty script finishes on the first.
    if (next_ >= events.size()) state_ = State::finished;
    return state_;
}
