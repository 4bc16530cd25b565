/*
 * Keeps the shared state of the user interface: a list of panels found by name, the current
 * screen, the modal chain and ten palette slots. A screen has to be listed before
 * set_current_screen can find it; the switch stores the old screen in the new one, and go_back
 * follows that link. The modal chain is linked through the panels in the same way, while the
 * palette cache works on its own with handles and counts. Panels are taken off the list before
 * they are deleted, and shutdown deletes those still listed.
 */
#include "Engine/panels/panel_system.h"

#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/palette.h"
#include "Engine/panels/panel.h"
#include "Platform/window.h"

#include <cctype>
#include <cstdio>
#include <cstring>

VOK_Panel_System::VOK_Panel_System() = default;

VOK_Panel_System::~VOK_Panel_System() {
    shutdown();
}

VOK_Panel_System& VOK_Panel_System::instance() {
    // Built before the first screen, torn down after the last one at program exit.
    static VOK_Panel_System system;
    return system;
}

panel* VOK_Panel_System::find_panel(const char* name) const {
    if (!name) return nullptr;
    for (panel* p : named)
        if (p->name == name) return p;
    return nullptr;
}

// The lookup before the append keeps names unique: a second panel of a listed name gets 0 and
// stays out of reach of find_panel and delete_panel.
int VOK_Panel_System::add_named(panel* p) {
    if (!p || p->name.empty() || find_panel(p->name.c_str())) return 0;
    named.push_back(p);
    return 1;
}

void VOK_Panel_System::remove_named(panel* p) {
    // Found by name: only the listed one of that name is removed, never a namesake's entry.
    for (size_t i = 0; i < named.size(); ++i)
        if (named[i] == p) {
            named.erase(named.begin() + static_cast<long>(i));
            return;
        }
}

int VOK_Panel_System::set_current_screen(const char* name, int modal) {
    // Looked up before anything changes, so an unknown name leaves the old screen, the capture and
    // the modal panel as they were.
    panel* screen = find_panel(name);
    if (!screen) return 0;
    if (capture_panel && capture_panel->holds_capture) {
        panel* c = capture_panel;
        // Cleared before ReleaseCapture because Windows sends WM_CAPTURECHANGED from inside that
        // call, and a handler must already find no capturing panel here.
        capture_panel = nullptr;
        ReleaseCapture();
        c->holds_capture = 0;
    }
    modal_panel = nullptr;
    grab_panel = nullptr;
    panel* old = current_screen;
    // Choosing the current screen again makes it its own previous screen, a link that go_back
    // refuses to follow.
    screen->previous_screen = old;
    if (old) old->set_focus(0);
    current_screen = screen;
    screen->set_focus(1);
    screen->set_redraw(2);
    // UpdateWindow paints pending regions at once instead of through the queue, so the new screen
    // has to be current and marked for redraw by now.
    if (HWND w = plat_main_window()) UpdateWindow(w);
    if (modal) modal_panel = screen;
    return 1;
}

int VOK_Panel_System::go_back(int delete_flag) {
    panel* c = current_screen;
    panel* s = c ? c->previous_screen : nullptr;
    if (!c || !s || s == c) return 0;
    if (delete_flag) {
        // After an earlier go_back without deletion the two screens point at each other; this link
        // would dangle once c is deleted.
        if (s->previous_screen == c) s->previous_screen = nullptr;
        if (!c->name.empty()) {
            if (panel* listed = find_panel(c->name.c_str())) {
                remove_named(listed);
                delete listed;
            }
        }
    } else {
        s->previous_screen = c;
    }
    // Assigned after the deletion, because the destructor of the current screen clears this
    // pointer.
    current_screen = s;
    s->set_focus(1);
    s->set_redraw(2);
    if (HWND w = plat_main_window()) UpdateWindow(w);
    return 1;
}

// Works in two halves: the focus displaced by the outgoing modal panel is put back first, then the
// child that p displaces is remembered in saved_focus. A null p runs the first half only and
// leaves no modal panel.
void VOK_Panel_System::set_modal(panel* p) {
    panel* m = modal_panel;
    if (m && p) p->previous_modal = m;
    if (!m) {
        panel* s = saved_focus;
        if (s && s->parent && s->parent->focus_child != s) s->parent->set_focus_child(s);
    } else if (!m->tab_stop && m->parent) {
        m->parent->set_focus_child(saved_focus);
    }
    modal_panel = p;
    saved_focus = nullptr;
    if (p && p != current_screen) {
        if (p->parent) {
            saved_focus = p->parent->focus_child;
            if (saved_focus != p) p->parent->set_focus_child(p);
        } else {
            p->set_focus(1);
        }
    }
}

// Steps down one link of the chain. The bottom panel has no previous one, so it stays modal with a
// result of 0 until set_modal replaces it.
int VOK_Panel_System::pop_modal() {
    if (!modal_panel || !modal_panel->previous_modal) return 0;
    panel* q = modal_panel->previous_modal;
    q->set_focus(1);
    capture_panel = q;
    grab_panel = q;
    modal_panel = q;
    return 1;
}

int VOK_Panel_System::delete_panel(const char* name) {
    panel* p = find_panel(name);
    if (!p) return 0;
    remove_named(p);
    delete p;
    return 1;
}

HPALETTE VOK_Panel_System::load_palette(const char* file_name, int resource_id, int system_colours) {
    char name[260] = {};
    if (file_name) {
        // The name and the extension must fit the slot's 260 characters; a longer one is refused
        // rather than cut, so two long names can never share a slot by accident.
        const size_t length = std::strlen(file_name);
        const bool has_dot = std::strchr(file_name, '.') != nullptr;
        // Without a dot four more characters are needed: 255 + 4 = 259 leaves room for the closing
        // zero, 256 + 4 = 260 does not.
        if (length + (has_dot ? 0 : 4) >= sizeof name) return nullptr;
        std::snprintf(name, sizeof name, has_dot ? "%s" : "%s.pal", file_name);
        for (char* c = name; *c; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    int free_slot = -1;
    // The search goes past free slots, since a match may sit behind a gap left by release_palette.
    // Only the id or the name decides a match; system_colours plays no part.
    for (int i = 0; i < 10; ++i) {
        if (palette_handles[i]) {
            // An empty name matches nothing: two palettes by different resource ids stay apart.
            if ((resource_id != -1 && palette_ids[i] == resource_id) ||
                (name[0] && std::strcmp(palette_names[i], name) == 0)) {
                ++palette_counts[i];
                return palette_handles[i];
            }
        } else if (free_slot < 0) {
            free_slot = i;
        }
    }
    if (free_slot < 0) return nullptr;
    HPALETTE palette = read_palette_file(name, resource_id, system_colours);
    if (!palette) return nullptr;
    VOK_Draw_System* ds = VOK_Draw_System::current();
    if (ds && ds->display == VOK_Draw_System::display_full_screen) {
        // In exclusive full screen the Windows-reserved entries show the file's own colours.
        if (HPALETTE own = read_palette_file(name, resource_id, 0)) {
            PALETTEENTRY e[256] = {};
            plat_get_palette_entries(own, 0, 256, e);
            // Copies entries 1 to 9 and 246 to 254; entries 0 and 255 keep their values.
            for (int i : {1, 246}) {
                for (int k = 0; k < 9; ++k)
                    e[i + k].peFlags = 0;
                plat_set_palette_entries(palette, i, 9, e + i);
            }
            plat_delete_palette(own);
        }
    }
    palette_handles[free_slot] = palette;
    palette_counts[free_slot] += 1;
    std::memcpy(palette_names[free_slot], name, sizeof name);
    palette_ids[free_slot] = resource_id;
    return palette;
}

void VOK_Panel_System::release_palette(HPALETTE palette) {
    if (!palette) return;
    for (int i = 0; i < 10; ++i) {
        if (palette_handles[i] != palette) continue;
        // Two loads of one palette need two releases: the count goes from 2 to 1, then to 0, and
        // only then is the handle deleted.
        if (--palette_counts[i] <= 0) {
            palette_counts[i] = 0;
            plat_delete_palette(palette_handles[i]);
            palette_handles[i] = nullptr;
            // The id can stay behind, because load_palette compares ids only in slots that have a
            // handle.
            palette_names[i][0] = 0;
        }
        return;
    }
}

// The main window has no input-method context on this platform: only the bookkeeping remains.
void VOK_Panel_System::disable_ime() {
    ime_attached = 0;
}
void VOK_Panel_System::enable_ime() {
    ime_attached = 1;
}

void VOK_Panel_System::save_ime_ui() {
    if (ime_ui_saved) return;
    char text[8] = {};
    panel::load_string(100, text, sizeof text);
    if (text[0] != '1') return;
    saved_ime_ui_value = 0;
    ime_ui_saved = 1;
}

void VOK_Panel_System::restore_ime_ui() {
    if (!ime_ui_saved) return;
    // Cleared before the loop, so a dispatched message that leads back here returns at once.
    ime_ui_saved = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void VOK_Panel_System::release_sounds() {
    for (size_t i = 0; i < named.size(); ++i)
        named[i]->release_sounds();
}

int VOK_Panel_System::restore_sounds() {
    // A failure is only remembered; the panels after it still get their turn.
    int all = 1;
    for (size_t i = 0; i < named.size(); ++i)
        if (!named[i]->restore_sounds()) all = 0;
    return all;
}

void VOK_Panel_System::mark_all_changed() {
    for (panel* p : named)
        p->display_changed = 1;
}

void VOK_Panel_System::shutdown() {
    // A panel's destructor may delete children that are listed too: take them one at a time.
    while (!named.empty()) {
        panel* p = named.front();
        // Unlisted before the deletion, so the list shrinks every round and the destructor no
        // longer finds this panel in it.
        named.erase(named.begin());
        delete p;
    }
    for (int i = 0; i < 10; ++i) {
        if (palette_handles[i]) plat_delete_palette(palette_handles[i]);
        palette_handles[i] = nullptr;
        palette_names[i][0] = 0;
        palette_counts[i] = 0;
    }
    capture_panel = grab_panel = modal_panel = current_screen = saved_focus = nullptr;
    ime_attached = 1;
    input_enabled = 1;
}
