#pragma once
// The one process-wide manager of the user interface: every panel constructed with a name, the
// current screen and the one before it, the modal panel and the chain of modal panels below it,
// the panels that hold the mouse capture and grab the keyboard, whether input is routed at all,
// and a cache of ten palettes shared by all screens.
//
// Screens are made with new, listed here by the named panel constructor, made current by name and
// deleted by name. Every pointer kept here is cleared by the destructor of the panel it points at.
#include "Platform/display.h"

#include <cstdint>
#include <vector>

class panel;

class VOK_Panel_System {
  public:
    VOK_Panel_System();
    virtual ~VOK_Panel_System();
    VOK_Panel_System(const VOK_Panel_System&) = delete;
    VOK_Panel_System& operator=(const VOK_Panel_System&) = delete;

    // The single instance; built on first use, torn down at program exit.
    static VOK_Panel_System& instance();

    // ---- named panels and screens
    // First listed panel whose name equals the text exactly; null for null or no match.
    panel* find_panel(const char* name) const;
    // Appends the panel unless its name is empty or taken; 1 when listed.
    int add_named(panel* p);
    void remove_named(panel* p);
    int set_current_screen(const char* name, int modal);
    int go_back(int delete_flag);
    int delete_panel(const char* name);
    panel* get_current_screen() const { return current_screen; }
    int get_named_count() const { return static_cast<int>(named.size()); }

    // ---- modal chain
    void set_modal(panel* p);
    int pop_modal();

    // ---- palette cache: ten slots shared by name or resource id, reference-counted
    // The name gets ".pal" when it has no dot and is upper-cased; names longer than 259 characters
    // are refused (null). Null when the cache is full or the palette cannot be read.
    HPALETTE load_palette(const char* file_name, int resource_id, int system_colours);
    void release_palette(HPALETTE palette);

    // ---- input method and input routing
    void disable_ime();
    void enable_ime();
    void save_ime_ui();
    void restore_ime_ui();
    void enable_input() { input_enabled = 1; }
    void disable_input() { input_enabled = 0; }
    virtual void release_sounds();
    virtual int restore_sounds();
    void mark_all_changed();
    // Deletes every listed panel and every cached palette (program exit; tests).
    void shutdown();

    // ---- fields
    panel* capture_panel = nullptr;
    panel* grab_panel = nullptr;
    panel* modal_panel = nullptr;
    panel* current_screen = nullptr;
    std::vector<panel*> named;
    panel* saved_focus = nullptr;
    HPALETTE palette_handles[10] = {};
    char palette_names[10][260] = {};
    int32_t palette_counts[10] = {};
    int32_t palette_ids[10] = {};
    int32_t ime_attached = 1;
    int32_t ime_ui_saved = 0;
    int32_t saved_ime_ui_value = 0;
    int32_t input_enabled = 1;
};

// The single instance, as every caller names it.
inline VOK_Panel_System& panel_system() {
    return VOK_Panel_System::instance();
}
