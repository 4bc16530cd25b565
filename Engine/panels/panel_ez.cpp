/*
 * Builds a panel from a screen description, paints its backdrop, and makes widgets and message
 * dialogs that follow its colours. Set-up links the panel to its base, finds the description text
 * in a file or the resource archive, and applies it, which fills the pictures, palette and colour
 * fields. Drawing and the widget factories read those fields later, so a widget takes the colours
 * in force when it is made. Mouse moves are matched against the rollover table, a click in help
 * mode asks for help instead of reaching the base panel, and answers from the standard dialogs
 * return through the action handler, which closes them by name.
 */
#include "Engine/panels/panel_ez.h"

#include "Engine/foundation/resource_file.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/file_bytes.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/graphics/shape.h"
#include "Engine/panels/dialog_panel.h"
#include "Engine/panels/panel_host.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/panels/screen_description.h"
#include "Platform/window.h"

#include "Engine/foundation/text_compare.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Null, empty and the word "none" all count as no name, so a description can switch a picture or
// palette off by writing "none".
bool is_none(const char* name) {
    return !name || !*name || vok_stricmp(name, "none") == 0;
}

// A shape by name (".shp" added without a dot) and id, or by the id alone; null when not loaded.
std::unique_ptr<VOK_Shape> load_shape(const char* name, int id) {
    // A real name takes precedence and the id is only passed along with it. Without a name, the id
    // alone selects the shape, and with an id of -1 as well nothing is created.
    std::unique_ptr<VOK_Shape> shape;
    if (!is_none(name)) {
        char file[270];
        // A dot anywhere in the name stops the extension from being added: "back" becomes
        // "back.shp", while "back.pic" stays as it is.
        std::snprintf(file, sizeof file, std::strchr(name, '.') ? "%s" : "%s.shp", name);
        shape = std::make_unique<VOK_Shape>(file, id);
    } else if (id != -1) {
        shape = std::make_unique<VOK_Shape>("", id);
    }
    // An object that did not load is dropped here, so callers need only test the pointer.
    if (shape && !shape->is_loaded()) shape.reset();
    return shape;
}

// Taking the array by reference ties the buffer to exactly 260 bytes: longer names are cut to 259
// characters plus the terminator, and null becomes an empty string.
void copy_name(char (&dst)[260], const char* src) {
    std::snprintf(dst, sizeof dst, "%s", src ? src : "");
}

} // namespace

panel_ez::panel_ez(const char* name_in) : panel(name_in) {
    set_defaults();
}

void panel_ez::set_defaults() {
    design_width = 640;
    design_height = 480;
    description_id = -1;
    cursor_id = -1;
    text_style = 2;
    dialog_description_id = -1;
    dialogs_use_owner_colors = 1;
    // The header starts these arrays at 0, but handle_mouse_move reads -1 as no help text and no
    // sound, so they are filled again here.
    for (int i = 0; i < 70; ++i)
        rollover_help_ids[i] = rollover_sound_ids[i] = -1;
}

panel_ez::~panel_ez() {
    release_resources();
    // Children are ours: the first child first, until none is left (a child's destructor unlinks it).
    while (!children.empty()) {
        // The front is fetched afresh in each round because deleting a child changes the list and
        // would invalidate an iterator kept across it.
        panel* c = children.front();
        delete c;
        // If the deleted child is still listed, its entry is removed by hand, otherwise the loop
        // would delete the same pointer again. Only the address is compared; the dead object is
        // not touched.
        if (!children.empty() && children.front() == c) children.erase(children.begin());
    }
}

// May be called more than once: each owned pointer is null afterwards, and clearing the palette
// handle keeps its reference from being given back twice.
void panel_ez::release_resources() {
    background.reset();
    shadow_background.reset();
    controls_shape.reset();
    shadow_table.reset();
    shadow_area.reset();
    if (palette) panel_system().release_palette(palette);
    palette = nullptr;
}

// ---- set-up

int panel_ez::setup(VOK_Draw_Area* area, panel* parent_in, const char* desc_name, int desc_id,
                    int full_screen, int x_in, int y_in, int w, int h, int extra) {
    setup_extra = extra;
    copy_name(description_name, desc_name);
    description_id = desc_id;
    // Full screen ignores the position and size passed in and takes the area's; a null area gives
    // a size of 0 by 0.
    if (full_screen) {
        x_in = y_in = 0;
        w = area ? area->width : 0;
        h = area ? area->height : 0;
    } else if (w > 0 && h > 0 && area) {
        // Here -1 asks for centring, separately on each axis. In an area 800 wide, a panel 300
        // wide gets x = 400 - 150 = 250. Without a positive size or an area, the -1 is passed on
        // unchanged.
        if (x_in == -1) x_in = area->width / 2 - w / 2;
        if (y_in == -1) y_in = area->height / 2 - h / 2;
    }
    if (!panel::setup(area, parent_in, x_in, y_in, w, h, 0)) return 0;
    // The design size starts as the requested size. A screen laid out for another size must call
    // set_design_size after setup, since a value set earlier is overwritten here.
    set_design_size(w, h);
    if (full_screen) set_position(1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);

    std::vector<uint8_t> file_text;
    bool have_file = false;
    // The name is used for a file only when the id is -1; any other id goes straight to the
    // archive. A name without a dot gets the extension, so "main" is read from "main.sin".
    if (desc_id == -1 && description_name[0]) {
        char file[270];
        std::snprintf(file, sizeof file, std::strchr(description_name, '.') ? "%s" : "%s.sin",
                      description_name);
        have_file = read_file_bytes(file, file_text, size_t(1) << 20);
    }
    if (have_file) {
        apply_description(reinterpret_cast<const char*>(file_text.data()), file_text.size());
        return 1;
    }
    if (desc_id == -1) return 1;
    // Filled in by the load and handed back to free_data, so it has to stay with this block of
    // data until then.
    int ownership = -1;
    int32_t size = 0;
    const uint8_t* data =
        VOK_Resource_File::load(RESOURCE_BINA, static_cast<uint32_t>(desc_id), &ownership, &size);
    if (!data) return 1;
    // A negative size becomes 0, because cast straight to size_t it would turn into a huge length.
    // The text is read in place, so it can be freed only after this call.
    apply_description(reinterpret_cast<const char*>(data), size > 0 ? static_cast<size_t>(size) : 0);
    VOK_Resource_File::free_data(data, ownership);
    return 1;
}

// Text that fails to parse leaves the panel's settings as they were, and the caller is not told.
void panel_ez::apply_description(const char* text, size_t size) {
    VOK_Screen_Description d;
    if (parse_screen_description(text, size, &d) == -1) return;
    use_bevel_colors = 1;
    draw_border = 0;
    const int area_width = render_area ? render_area->width : 0;
    int set = 0;
    // Picks one of three picture sets by display width: up to 1023 uses set 0, 1024 to 1279 set 1,
    // and 1280 or more set 2. If set 1 has "none" as its background, set 0 is used at every width,
    // even 1600. A panel without an area counts as width 0.
    if (area_width <= 1023 || vok_stricmp(d.sets[1].background, "none") == 0)
        set = 0;
    else if (area_width > 1279)
        set = 2;
    else
        set = 1;
    set_background(d.sets[set].background, d.sets[set].background_id);
    set_shadow_background(d.sets[set].shadow, d.sets[set].shadow_id);
    // The level is stored before the palette is loaded because set_palette builds the shadow table
    // only when it finds a level above 0.
    set_shadow_level(d.shadow_level);
    set_palette(d.palette, d.palette_id);
    copy_name(cursor_name, d.cursor);
    cursor_id = d.cursor_id;
    background_mode = d.background_mode;
    set_color(d.fill_color);
    // Only the low byte is kept, as a palette index: a fill colour of 300 would be stored as 44.
    panel_fill_color = shadow_fill_color = static_cast<uint8_t>(d.fill_color);
    for (int i = 0; i < 6; ++i)
        bevel_colors[i] = static_cast<uint8_t>(d.bevel[i]);
    button_text_color = screen_description_rgb(d.rgb[0]);
    button_text_shadow = screen_description_rgb(d.rgb[1]);
    highlight_color = screen_description_rgb(d.rgb[2]);
    highlight_shadow = screen_description_rgb(d.rgb[3]);
    pressed_text_color = screen_description_rgb(d.rgb[4]);
    pressed_text_shadow = screen_description_rgb(d.rgb[5]);
    // Plain text starts out with the button colours; set_text_colors can part the two afterwards.
    text_color = button_text_color;
    text_shadow = button_text_shadow;
    text_style = 2;
    set_controls_shape(d.controls, d.controls_id);
    copy_name(dialog_description_name, d.dialog);
    dialog_description_id = d.dialog_id;
}

void panel_ez::set_design_size(int w, int h) {
    design_width = w;
    design_height = h;
}

// The old picture is replaced even when the new one does not load, so an answer of 0 means the
// panel now has no background picture.
int panel_ez::set_background(const char* shape_name, int resource_id) {
    background = load_shape(shape_name, resource_id);
    return background ? 1 : 0;
}

int panel_ez::set_shadow_background(const char* shape_name, int resource_id) {
    shadow_background = load_shape(shape_name, resource_id);
    return shadow_background ? 1 : 0;
}

void panel_ez::set_controls_shape(const char* shape_name, int resource_id) {
    controls_shape = load_shape(shape_name, resource_id);
}

int panel_ez::set_palette(const char* palette_name, int resource_id) {
    if (palette) panel_system().release_palette(palette);
    palette = nullptr;
    // The table was computed from the palette just released, so it goes too, even if no new one is
    // built below.
    shadow_table.reset();
    // Having neither name nor id counts as success: the panel has no palette of its own, and
    // set_focus falls back to the host's.
    if (resource_id == -1 && is_none(palette_name)) return 1;
    palette = panel_system().load_palette(is_none(palette_name) ? nullptr : palette_name, resource_id, 1);
    if (!palette || shadow_level <= 0) return 0;
    PALETTEENTRY entries[256] = {};
    // The table is built only from a complete set of 256 entries; a partial read would leave the
    // rest black.
    if (plat_get_palette_entries(palette, 0, 256, entries) != 256) return 0;
    shadow_table = std::make_unique<VOK_Color_Remap>(render_area, shadow_level, nullptr, entries);
    return 1;
}

// Both -1 and 0 mean no shading. The old table is dropped in every case, and a new one is made
// only when a palette is held and the level is above 0.
void panel_ez::set_shadow_level(int level) {
    shadow_level = level == -1 ? 0 : level;
    shadow_table.reset();
    PALETTEENTRY entries[256] = {};
    if (palette && shadow_level > 0 && plat_get_palette_entries(palette, 0, 256, entries) == 256)
        shadow_table = std::make_unique<VOK_Color_Remap>(render_area, shadow_level, nullptr, entries);
    if (focused) set_redraw(2);
}

void panel_ez::set_bevel_colors(int c1, int c2, int c3, int c4, int c5, int c6) {
    const int c[6] = {c1, c2, c3, c4, c5, c6};
    for (int i = 0; i < 6; ++i)
        bevel_colors[i] = static_cast<uint8_t>(c[i]);
}

// Either pointer may be null when the caller wants just one of the colours.
void panel_ez::get_text_colors(COLORREF* color, COLORREF* shadow) const {
    if (color) *color = text_color;
    if (shadow) *shadow = text_shadow;
}

void panel_ez::apply_text_colors(pnl_txt* text) const {
    if (!text) return;
    text->set_text_color(text_color, text_shadow);
    text->set_text_style(text_style);
    text->set_highlight_style(text_style);
}

// Unlike apply_text_colors, this uses the button colours and a fixed style of 2, whatever
// text_style holds.
void panel_ez::apply_button_colors(pnl_txt* text) const {
    if (!text) return;
    text->set_text_color(button_text_color, button_text_shadow);
    text->set_text_style(2);
    text->set_highlight_style(2);
}

// ---- drawing

void panel_ez::draw() {
    if (display_changed) {
        // The prepared dark copy is remade only if one already exists; a display change does not
        // create one.
        if (shadow_area) setup_shadow_area(1);
        display_changed = 0;
    }
    draw_background(drawing_for_child);
}

// The dark version comes from the first of three sources at hand: the prepared copy in
// shadow_area, a separate shadow picture, or the ordinary picture darkened after drawing. Mode 1
// centres the picture, mode 2 tiles it, and other modes put it at the top left corner.
void panel_ez::draw_background(int shadowed) {
    if (!render_area) return;
    // Clipping opened here is closed at the end of the method, so no return may be added between
    // the two.
    panel::begin_clip(0);
    VOK_Shape* shape = background.get();
    if (shadowed && shadow_area) {
        if (redraw_level == 2 && use_bevel_colors) render_area->clear(&clipped, shadow_fill_color);
        const int aw = shadow_area->width, ah = shadow_area->height;
        if (background_mode == 1) {
            // Centres the copy on the panel: with x 100, width 400 and a copy 300 wide, it starts
            // at 100 + 200 - 150 = 150.
            shadow_area->copy_to(render_area, x + width / 2 - aw / 2, y + height / 2 - ah / 2, nullptr, 0);
        } else if (background_mode == 2 && aw > 0 && ah > 0) {
            for (int oy = 0; oy <= height; oy += ah)
                for (int ox = 0; ox <= width; ox += aw)
                    shadow_area->copy_to(render_area, x + ox, y + oy, nullptr, 0);
        } else {
            shadow_area->copy_to(render_area, x, y, nullptr, 0);
        }
    } else {
        // A missing shadow picture falls back to the ordinary one, which is then darkened below if
        // there is a table.
        if (shadowed) shape = shadow_background ? shadow_background.get() : background.get();
        // With no picture the fill colour is the whole background, so it is painted at every
        // redraw level.
        if (redraw_level == 2 || !shape) {
            if (use_bevel_colors)
                render_area->clear(&clipped, shadowed ? shadow_fill_color : panel_fill_color);
        }
        int l = 0, t = 0, r = -1, b = -1;
        if (shape && shape->get_frame_bounds(&l, &t, &r, &b, 0) &&
            render_area->lock("panel_ez::draw_background", 1)) {
            // Bounds include their last pixel, hence the + 1: left 10 and right 109 make a width
            // of 100.
            const int fw = r - l + 1, fh = b - t + 1;
            // Only the ordinary picture is darkened. A separate shadow picture is drawn as it is,
            // since remapping it would change colours already chosen for the shadow.
            const bool remap = shadowed && shadow_table && shadow_table->table && shape == background.get();
            if (remap) render_area->set_remap_table(shadow_table.get());
            if (background_mode == 1) {
                const int fx = static_cast<int16_t>(x + width / 2 - fw / 2);
                const int fy = static_cast<int16_t>(y + height / 2 - fh / 2);
                // Subtracting the frame's left and top puts its visible corner, not the shape's
                // origin, at the wanted point. For fx 150 and a left bound of 10, the shape is
                // drawn at 140.
                shape->draw(render_area, fx - l, fy - t, 0, nullptr);
                // Remapping changes pixels already in the area, so it follows the drawing; the
                // corners are inclusive, hence the - 1.
                if (remap) render_area->remap_rect(fx, fy, fx + fw - 1, fy + fh - 1);
            } else if (background_mode == 2 && fw > 0 && fh > 0) {
                for (int oy = 0; oy <= height; oy += fh)
                    for (int ox = 0; ox <= width; ox += fw)
                        shape->draw(render_area, x + ox - l, y + oy - t, 0, nullptr);
                // One pass over the panel's rectangle after all the tiles, so no pixel is remapped
                // twice.
                if (remap) render_area->remap_rect(x, y, x + width - 1, y + height - 1);
            } else {
                shape->draw(render_area, x - l, y - t, 0, nullptr);
                if (remap) render_area->remap_rect(x, y, x + fw - 1, y + fh - 1);
            }
            render_area->unlock("panel_ez::draw_background");
        }
    }
    // The border comes last so that the picture cannot cover it, and takes its own lock because
    // the one above may not have been taken and is released by now.
    if (use_bevel_colors && draw_border && render_area->lock("panel_ez::draw_background2", 1)) {
        const uint8_t* c = bevel_colors;
        render_area->draw_bevel3(full.left, full.top, full.right, full.bottom, c[0], c[1], c[2], c[3], c[4],
                                 c[5]);
        render_area->unlock("panel_ez::draw_background2");
    }
    panel::end_clip();
}

// Prepares a darkened copy of the background once, so that draw_background can copy it instead of
// remapping at each draw. It needs a background, a shadow table and an area with a draw system;
// without them it returns without changing anything.
void panel_ez::setup_shadow_area(int rebuild) {
    if (shadow_area && !rebuild) return;
    if (!background || !shadow_table || !shadow_table->table || !render_area || !render_area->system) return;
    int l, t, r, b;
    if (!background->get_frame_bounds(&l, &t, &r, &b, 0)) return;
    if (!shadow_area) {
        char area_name[300];
        std::snprintf(area_name, sizeof area_name, "%s Shadow Panel", name.c_str());
        shadow_area = std::make_unique<VOK_Draw_Area>(area_name, 1);
    }
    // The copy is no larger than the panel: an 800 pixel wide picture on a panel 300 wide gives a
    // copy 300 wide.
    const int w = std::min(width, r - l + 1), h = std::min(height, b - t + 1);
    if (w <= 0 || h <= 0 || !shadow_area->init(render_area->system, w, h, 0, 0)) {
        // Dropping the area sends draw_background back to darkening the picture as it draws.
        shadow_area.reset();
        return;
    }
    // Filled before drawing, so that pixels the picture leaves open hold the panel's colour and
    // are darkened with the rest.
    shadow_area->clear(nullptr, panel_fill_color);
    if (shadow_area->lock("panel_ez::setup_shadow_area", 1)) {
        background->draw(shadow_area.get(), -l, -t, 0, nullptr);
        shadow_area->set_remap_table(shadow_table.get());
        shadow_area->remap_rect(0, 0, w - 1, h - 1);
        shadow_area->unlock("panel_ez::setup_shadow_area");
    }
}

void panel_ez::set_focus(int flag) {
    panel::set_focus(flag);
    // Tests the state the base left in focused rather than the flag. A panel with no cursor of its
    // own leaves the pointer's current cursors in place.
    if (focused && (cursor_name[0] || cursor_id >= 0))
        if (mouseptr* pointer = mouseptr::current()) pointer->LoadCursors(cursor_name, cursor_id, 0);
    if (focused && render_area && render_area->system) {
        VOK_Draw_System* ds = render_area->system;
        HPALETTE use = palette
                           ? palette
                           : (VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_palette() : nullptr);
        if (use && use != ds->palette_handle) {
            // Pixels are palette indexes, so the old picture would show in the wrong colours under
            // a new palette. The area is therefore cleared and painted first, then the palette
            // changes, and a redraw is requested because the picture is gone. When the palette is
            // already in use, none of this happens.
            render_area->clear(nullptr, 0);
            ds->paint(nullptr);
            ds->set_palette(use);
            set_redraw(2);
        }
    }
    if (wants_ime) {
        if (flag)
            panel_system().enable_ime();
        else
            panel_system().disable_ime();
    }
}

// ---- factories

int panel_ez::scale_x(int v) const {
    // Multiplies before dividing, in 64 bits, so the ratio is not rounded early and the product
    // cannot overflow an int. With design width 640 and real width 1024, 100 becomes 102400 / 640
    // = 160. Fractions are cut off, so 1 stays 1. A design size of 0 switches scaling off.
    return design_width ? static_cast<int>(static_cast<long long>(v) * width / design_width) : v;
}
int panel_ez::scale_y(int v) const {
    return design_height ? static_cast<int>(static_cast<long long>(v) * height / design_height) : v;
}

// Without a host or a font record the answer is a null handle and sizes of 0. All three output
// pointers are written without a test, so they must be valid.
void panel_ez::font_of(int font_id, HFONT* font, int* cw, int* lh) {
    VOK_Font_Info* f =
        VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_font(font_id < 0 ? 10 : font_id) : nullptr;
    *font = f ? f->font : nullptr;
    *cw = f ? f->char_width : 0;
    *lh = f ? f->line_height : 0;
}

// A null parent means this panel. The output, when given, is null unless the whole creation
// succeeds, and a failure also marks the screen through construction_failed.
int panel_ez::create_button(panel* p, pnl_btn** out, const char* text, const char* pressed_text, int bx,
                            int by, int w, int h, int font_id, int sound_id, int id_value) {
    if (out) *out = nullptr;
    auto* b = new pnl_btn;
    if (b->construction_failed || !b->setup(render_area, p ? p : this, scale_x(bx), scale_y(by), scale_x(w),
                                            scale_y(h), 3, sound_id, 1, id_value)) {
        delete b;
        construction_failed = 1;
        return 0;
    }
    HFONT font;
    int cw, lh;
    font_of(font_id, &font, &cw, &lh);
    b->set_font(font, cw, lh);
    b->set_state_text(0, text);
    // State 1 gets a text of its own only when one is given.
    if (pressed_text && *pressed_text) b->set_state_text(1, pressed_text);
    if (use_bevel_colors)
        b->set_bevel(4, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                     bevel_colors[5]);
    for (int s = 0; s < pnl_btn::kStates; ++s) {
        b->set_text_color(s, button_text_color, button_text_shadow);
        b->set_highlight_color(s, highlight_color, highlight_shadow);
    }
    // Has to follow the loop, which gives every state the normal colours and would overwrite the
    // pressed ones.
    b->set_text_color(1, pressed_text_color, pressed_text_shadow);
    if (out) *out = b;
    return 1;
}

int panel_ez::create_button_from_ids(panel* p, pnl_btn** out, int text_id, int pressed_id, int bx, int by,
                                     int w, int h, int font_id, int sound_id, int id_value) {
    // Each buffer has room for 120 characters and the terminator.
    char text[121], pressed[121];
    load_string(text_id, text, sizeof text);
    load_string(pressed_id, pressed, sizeof pressed);
    return create_button(p, out, text, pressed, bx, by, w, h, font_id, sound_id, id_value);
}

int panel_ez::create_text(panel* p, pnl_txt** out, const char* text, int tx, int ty, int w, int h, int f0,
                          int f1, int f2, int f3, int centre_h, int centre_v, int wrap, int tag_index,
                          int tag_mode) {
    if (out) *out = nullptr;
    HFONT fonts[4];
    int cw = 0, lh = 0;
    const int ids[4] = {f0, f1, f2, f3};
    // One cell size serves all four fonts, so the largest is taken: line heights of 12, 14, 12 and
    // 18 give 18. A font that is not found counts as 0.
    for (int i = 0; i < 4; ++i) {
        int c, l;
        font_of(ids[i], &fonts[i], &c, &l);
        cw = std::max(cw, c);
        lh = std::max(lh, l);
    }
    auto* t = new pnl_txt;
    if (t->construction_failed || !t->setup(render_area, p ? p : this, scale_x(tx), scale_y(ty), scale_x(w),
                                            scale_y(h), fonts, cw, lh, nullptr, 0, 255, 0, 0, 0, nullptr)) {
        delete t;
        construction_failed = 1;
        return 0;
    }
    t->set_alignment(centre_v ? 0 : 3, centre_h ? 0 : 1);
    t->set_word_wrap(wrap);
    // A negative tag index means plain text; 0 and above send the text through set_help_text with
    // the tag mode.
    if (tag_index < 0)
        t->set_text(text);
    else
        t->set_help_text(text, tag_index, tag_mode);
    t->set_text_color(text_color, text_shadow);
    t->set_text_style(text_style);
    t->set_highlight_color(highlight_color, highlight_shadow);
    if (out) *out = t;
    return 1;
}

int panel_ez::create_text_from_id(panel* p, pnl_txt** out, int string_id, int tx, int ty, int w, int h,
                                  int f0, int f1, int f2, int f3, int centre_h, int centre_v, int wrap,
                                  int tag_index, int tag_mode) {
    char text[512];
    load_string(string_id, text, sizeof text);
    return create_text(p, out, text, tx, ty, w, h, f0, f1, f2, f3, centre_h, centre_v, wrap, tag_index,
                       tag_mode);
}

int panel_ez::create_text_one_font(panel* p, pnl_txt** out, const char* text, int tx, int ty, int w, int h,
                                   int font_id, int centre_h, int centre_v, int wrap) {
    // The tag index of -1 selects plain text in create_text.
    return create_text(p, out, text, tx, ty, w, h, font_id, font_id, font_id, font_id, centre_h, centre_v,
                       wrap, -1, 0);
}

int panel_ez::create_text_one_font_from_id(panel* p, pnl_txt** out, int string_id, int tx, int ty, int w,
                                           int h, int font_id, int centre_h, int centre_v, int wrap) {
    char text[512];
    load_string(string_id, text, sizeof text);
    return create_text_one_font(p, out, text, tx, ty, w, h, font_id, centre_h, centre_v, wrap);
}

int panel_ez::create_text_lines(panel* p, pnl_txt** out, const char** text_lines, int count, int tx, int ty,
                                int w, int h, int f0, int f1, int f2, int f3, int centre_h, int centre_v,
                                int tag_index, int tag_mode) {
    // A local pointer is used because the caller's output may be null while the lines still have
    // to be put in. The panel is made with empty plain text and no word wrap, and the tag settings
    // are applied only when the lines are set.
    pnl_txt* t = nullptr;
    if (!create_text(p, &t, "", tx, ty, w, h, f0, f1, f2, f3, centre_h, centre_v, 0, -1, 0)) {
        if (out) *out = nullptr;
        return 0;
    }
    if (tag_index < 0)
        t->set_lines(text_lines, count);
    else
        t->set_lines_ex(text_lines, count, tag_index, tag_mode);
    t->scroll(6, 0, 1);
    if (out) *out = t;
    return 1;
}

int panel_ez::create_text_lines_one_font(panel* p, pnl_txt** out, const char** text_lines, int count, int tx,
                                         int ty, int w, int h, int font_id, int centre_h, int centre_v) {
    return create_text_lines(p, out, text_lines, count, tx, ty, w, h, font_id, font_id, font_id, font_id,
                             centre_h, centre_v, -1, 0);
}

// Uses the same scaling as the factories, so a child can be moved with design coordinates; a null
// child is ignored.
void panel_ez::set_child_rect_scaled(panel* child, int cx, int cy, int w, int h) {
    if (child) child->set_position_fixed(scale_x(cx), scale_y(cy), scale_x(w), scale_y(h));
}

// ---- rollovers and help mode

void panel_ez::add_rollover(panel* region, int help_id, int sound) {
    // Once 70 regions are held, further ones are dropped without notice.
    if (rollover_count >= 70) return;
    // The pointer is borrowed, and mouse moves call is_inside on it, so the region must outlive
    // its entry in the table.
    rollover_panels[rollover_count] = region;
    rollover_help_ids[rollover_count] = help_id;
    rollover_sound_ids[rollover_count] = sound;
    ++rollover_count;
}

int panel_ez::handle_mouse_move(int mx, int my, int ctrl, int shift) {
    if (rollover_count > 0) {
        int found = -1;
        // The first match wins, so where regions overlap the one added first is chosen; a small
        // region inside a large one must be added before it.
        for (int i = 0; i < rollover_count; ++i)
            if (rollover_panels[i] && rollover_panels[i]->is_inside(mx, my)) {
                found = i;
                break;
            }
        if (found >= 0) {
            // Reacts only when the pointer enters a different region, so the sound does not repeat
            // with each move inside the same one.
            if (rollover_panels[found] != current_rollover) {
                current_rollover = rollover_panels[found];
                if (rollover_sound_ids[found] != -1 && VOK_Panel_Host::installed)
                    VOK_Panel_Host::installed->play_interface_sound(rollover_sound_ids[found], 0, 0);
                if (rollover_text && rollover_help_ids[found] != -1) {
                    rollover_text->set_help_text_from_id(rollover_help_ids[found], 0, 0);
                    if (!rollover_text->is_active()) rollover_text->set_active(1);
                }
            }
        } else if (current_rollover) {
            // Once the pointer is outside all regions, the text is emptied, and its panel is
            // hidden too unless rollover_keep is set. Later moves outside skip this because no
            // region is current.
            current_rollover = nullptr;
            if (rollover_text) {
                rollover_text->set_text("");
                if (!rollover_keep) rollover_text->set_active(0);
            }
        }
    }
    return panel::handle_mouse_move(mx, my, ctrl, shift);
}

void panel_ez::enter_help_mode() {
    help_mode = 1;
    SetCursor(LoadCursor(nullptr, IDC_HELP));
    if (mouseptr* pointer = mouseptr::current()) {
        pointer->set_cursor(6);
        // Kept so that leave_help_mode can put the pointer's area cursor switch back; it is off
        // while the help cursor shows.
        saved_pointer_flag = pointer->get_area_cursor_flag();
        pointer->area_cursor_switch = 0;
    }
}

void panel_ez::leave_help_mode() {
    help_mode = 0;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (mouseptr* pointer = mouseptr::current()) {
        pointer->set_cursor(0);
        pointer->area_cursor_switch = saved_pointer_flag;
    }
}

int panel_ez::handle_mouse_down(int button, int mx, int my, int ctrl, int shift) {
    if (!help_mode) return panel::handle_mouse_down(button, mx, my, ctrl, shift);
    // Any button ends help mode, but only button 1 goes on to look up help. The click is used up
    // either way, so the widget under the pointer is not pressed.
    leave_help_mode();
    if (button == 1) {
        char text[4096] = {};
        int page = -1;
        if (get_help_info(text, sizeof text, &page, mx, my))
            open_help_dialog(name.c_str(), text, page, mx, my);
    }
    return 1;
}

void panel_ez::open_help_dialog(const char* panel_name, const char* help_text, int help_page, int hx,
                                int hy) {
    // An empty help text opens nothing, although the click has already ended help mode.
    if (!help_text || !*help_text) return;
    auto* d = new VOK_Help_Dialog(this, panel_name, help_text, help_page, hx, hy);
    if (d->construction_failed) delete d;
}

// ---- message dialogs

int panel_ez::ok_dialog(const char* text, const char* dialog_name, int w, int h, int centre) {
    const char* n = dialog_name && *dialog_name ? dialog_name : "OKDialog";
    // A panel already open under this name is removed first, so a new message replaces the old
    // one. The Yes/No and Yes/No/Cancel dialogs do not do this.
    panel_system().delete_panel(n);
    auto* d = new VOK_Message_Dialog(n);
    const int r = d->setup(this, dialog_description_name, dialog_description_id, w, h, 0, text, 120, 30,
                           centre, dialogs_use_owner_colors);
    if (!r) delete d;
    return r;
}

int panel_ez::ok_dialog_from_id(int string_id, const char* dialog_name, int w, int h, int centre) {
    char text[512];
    load_string(string_id, text, sizeof text);
    return ok_dialog(text, dialog_name, w, h, centre);
}

namespace {
// Shared by the Yes/No dialog (type 2) and the Yes/No/Cancel dialog (type 4). It uses the owner's
// dialog description, so the dialogs match the screen that opens them.
int open_message_dialog(panel_ez* owner, const char* n, const char* text, int w, int h, int type) {
    auto* d = new VOK_Message_Dialog(n);
    const int r = d->setup(owner, owner->dialog_description_name, owner->dialog_description_id, w, h, type,
                           text, 120, 30, 1, owner->dialogs_use_owner_colors);
    // A failed dialog goes at once; a namesake listed before it stays.
    if (!r) delete d;
    return r;
}
} // namespace

int panel_ez::yes_no_dialog(const char* text, const char* dialog_name, int w, int h) {
    return open_message_dialog(this, dialog_name && *dialog_name ? dialog_name : "YesNoDialog", text, w, h,
                               2);
}

// The last argument is accepted but ignored.
int panel_ez::yes_no_dialog2(const char* text, const char* dialog_name, int w, int h, int) {
    return yes_no_dialog(text, dialog_name, w, h);
}

int panel_ez::yes_no_dialog_from_id(int string_id, const char* dialog_name, int w, int h) {
    char text[512];
    load_string(string_id, text, sizeof text);
    return yes_no_dialog(text, dialog_name, w, h);
}

int panel_ez::yes_no_cancel_dialog(const char* text, const char* dialog_name, int w, int h) {
    return open_message_dialog(this, dialog_name && *dialog_name ? dialog_name : "YesNoCancelDialog", text, w,
                               h, 4);
}

int panel_ez::yes_no_cancel_dialog_from_id(int string_id, const char* dialog_name, int w, int h) {
    char text[512];
    load_string(string_id, text, sizeof text);
    return yes_no_cancel_dialog(text, dialog_name, w, h);
}

// Closes the standard dialogs by their default names. A dialog opened under another name falls
// through to the base, so the screen that named it has to close it. The answer is not stored: a
// derived screen that needs it must read the code in its own override before passing the call on.
int panel_ez::action(panel* sender, int code, long value, long extra) {
    if (sender && !sender->name.empty()) {
        const std::string n = sender->name; // the sender may be deleted below
        if (n == "OKDialog" || n == "YesNoDialog") {
            // Other codes from the dialog are taken without closing it: a code of 2 closes the
            // Yes/No/Cancel dialog below but not these two.
            if (code == 0 || code == 1) panel_system().delete_panel(n.c_str());
            return 1;
        }
        if (n == "YesNoCancelDialog") {
            if (code >= 0 && code <= 2) panel_system().delete_panel(n.c_str());
            return 1;
        }
    }
    return panel::action(sender, code, value, extra);
}
