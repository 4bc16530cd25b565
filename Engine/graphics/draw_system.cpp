/*
 * Holds the display object, the primary surface, the areas for the screen and the back buffer, and
 * a 256-colour palette with the tables derived from it. init sets up a window or full screen and
 * relies on create_surfaces, which set_display_size calls again after a mode switch; paint then
 * copies the back buffer to the screen. set_palette, realize_palette and query_new_palette all go
 * through set_palette_entries, which keeps stored entries, colour tables and display in step.
 * Areas join area_list through link_area, and the destructor, check_surfaces and
 * clear_restored_flags walk that list.
 */
#include "Engine/graphics/draw_system.h"

#include "Engine/graphics/draw_area.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstring>

// Per palette index, the first word holds red from bit 16 up and green in the low bits; the second
// holds blue alone.
uint32_t palette_rgb_pairs[256][2];
uint32_t palette_rgb15_codes[256];
// Indexed by light level, then by palette colour. refresh_colour_tables fills it from
// palette_light_lookups, so lookups loaded after a palette change take effect only at the next
// refresh.
uint8_t palette_light_levels[9][256];
const uint8_t* palette_light_lookups[9];
int palette_light_lookups_loaded = 0;

namespace {
// The system constructed last is the current one. A destructor clears this only if it still points
// to its own object, so destroying an older system leaves a newer one in place.
VOK_Draw_System* g_current = nullptr;

// Mode table words: at 8 bits 640x480, 800x600, 1024x768, 1280x1024, 1600x1200, 320x200, 320x240;
// at 16, 24 and 32 bits each 320x200, 320x240, 640x480, 800x600, 1024x768, 1600x1200.
int mode_word(int width, int height, int depth) {
    // The result is an index into mode_table, or -1 for a size or depth without a word. Height is
    // examined only at width 320, where two modes share the width; 640 by 400 gives the same word
    // as 640 by 480.
    int depth_index;
    switch (depth) {
    case 8:
        depth_index = 0;
        break;
    case 16:
        depth_index = 1;
        break;
    case 24:
        depth_index = 2;
        break;
    case 32:
        depth_index = 3;
        break;
    default:
        return -1;
    }
    if (depth_index == 0) {
        switch (width) {
        case 640:
            return 0;
        case 800:
            return 1;
        case 1024:
            return 2;
        case 1280:
            return 3;
        case 1600:
            return 4;
        case 320:
            return height == 200 ? 5 : height == 240 ? 6 : -1;
        default:
            return -1;
        }
    }
    // Seven 8-bit words come first, then six for each deeper format. 24 bits starts at 7 + 1 * 6 =
    // 13, and width 1600 at 32 bits gives 19 + 5 = 24, the highest index.
    const int base = 7 + (depth_index - 1) * 6;
    switch (width) {
    case 320:
        return height == 200 ? base : height == 240 ? base + 1 : -1;
    case 640:
        return base + 2;
    case 800:
        return base + 3;
    case 1024:
        return base + 4;
    case 1600:
        return base + 5;
    default:
        return -1;
    }
}
} // namespace

VOK_Draw_System::VOK_Draw_System() {
    g_current = this;
}

VOK_Draw_System* VOK_Draw_System::current() {
    return g_current;
}

// The order matters: the screen is blanked while its surface still exists, the two own areas go
// before the primary surface is released, and the display object goes last because releasing the
// surface and restoring the mode are calls on it.
VOK_Draw_System::~VOK_Draw_System() {
    if (display == display_full_screen && primary_surface) primary_surface->fill(nullptr, 0);
    delete back_buffer;
    back_buffer = nullptr;
    if (primary_surface) {
        delete primary_area;
        primary_area = nullptr;
        if (direct_draw) direct_draw->release_primary_surface();
        primary_surface = nullptr;
    }
    // Areas that outlive the system (their owners delete them later) must not reach back into it.
    for (VOK_Draw_Area* a : area_list)
        a->system = nullptr;
    area_list.clear();
    if (direct_draw) {
        if (mode_changed) direct_draw->restore_display_mode();
        direct_draw.reset();
    }
    if (g_current == this) g_current = nullptr;
}

// Linking an area twice leaves one entry, so the loops over the list visit it once. Unlinking an
// area that is not in the list changes nothing.
void VOK_Draw_System::link_area(VOK_Draw_Area* area) {
    if (std::find(area_list.begin(), area_list.end(), area) == area_list.end()) area_list.push_back(area);
}

void VOK_Draw_System::unlink_area(VOK_Draw_Area* area) {
    area_list.erase(std::remove(area_list.begin(), area_list.end(), area), area_list.end());
}

// Both ways only ever write 1, so marks from an earlier call remain. Without enumeration the modes
// are guessed from the desktop width: 1024 marks words 0 to 2, and 1280 or more marks 1600x1200
// too. If the width cannot be read the answer is 0, with 640x480 already marked.
int VOK_Draw_System::check_display_modes(int enumerate) {
    if (enumerate) {
        // Every offered mode that has a word; 1600x1200 counts only at 8 bits.
        for (const plat_display_mode& m : plat_display_modes()) {
            const int w = mode_word(m.width, m.height, m.bits);
            if (w >= 0 && !(m.bits != 8 && m.width == 1600)) mode_table[w] = 1;
        }
        return 1;
    }
    mode_table[0] = 1;
    const int desktop = plat_desktop_width();
    if (desktop <= 0) return 0;
    if (desktop >= 800) mode_table[1] = 1;
    if (desktop >= 1024) mode_table[2] = 1;
    if (desktop >= 1280) {
        mode_table[3] = 1;
        mode_table[4] = 1;
    }
    return 1;
}

int VOK_Draw_System::is_mode_available(int w, int h, int depth) const {
    if (depth != 8 && w == 1280) return 0;
    const int word = mode_word(w, h, depth);
    return word < 0 ? 0 : mode_table[word];
}

// Returns 1 only when the surfaces are ready. In GDI mode it stores the settings and returns 0
// without touching error_code, so 0 alone does not mean failure. Otherwise error_code 1 stands for
// a failed display or surface step and 2 for a windowed start on a desktop that is not at 8 bits.
int VOK_Draw_System::init(HINSTANCE inst, HWND wnd, HPALETTE palette, uint8_t mode_in, uint8_t display_in,
                          int w, int h, int system_memory) {
    instance = inst;
    window = wnd;
    palette_handle = palette;
    mode = mode_in;
    display = display_in;
    width = w;
    height = h;
    // Only bit 0 follows system_memory; the other flag bits keep their values.
    flags = system_memory ? (flags | 1u) : (flags & ~1u);
    if (mode == mode_gdi) return 0;

    direct_draw = std::make_unique<plat_display>();
    check_display_modes(1);

    if (display == display_windowed) {
        int bits = 0;
        if (direct_draw->set_cooperative_level(window, false) != DD_OK ||
            direct_draw->get_display_mode(nullptr, nullptr, &bits) != DD_OK) {
            error_code = 1;
            return 0;
        }
        if (bits != 8) {
            error_code = 2;
            return 0;
        }
    } else {
        bit_depth = 8;
        if (direct_draw->set_cooperative_level(window, true) != DD_OK ||
            direct_draw->set_display_mode(width, height, 8) != DD_OK) {
            error_code = 1;
            return 0;
        }
        // Raised only after the switch succeeded, so the destructor does not restore a mode that
        // was never changed.
        mode_changed = 1;
    }

    // The screen stays black until the first set_palette.
    std::memset(palette_entries, 0, sizeof palette_entries);
    // This goes straight to the display, past set_palette_entries, so the colour tables are not
    // refreshed here.
    direct_draw->set_palette_entries(0, 256, palette_entries);

    if (!create_surfaces()) {
        error_code = 1;
        return 0;
    }
    bank_switched = 0;
    colour_key_blits = 1; // our blits honour source colour keys
    if (display == display_full_screen) primary_surface->fill(nullptr, 0);
    return 1;
}

// Creates only what is absent. After a mode switch, when just the primary surface has been
// dropped, the existing areas are therefore kept and only that surface is made anew.
int VOK_Draw_System::create_surfaces() {
    if (!direct_draw) return 0;
    if (!primary_surface) {
        primary_surface = direct_draw->create_primary_surface();
        if (!primary_surface) return 0;
        if (display == display_full_screen) primary_surface->fill(nullptr, 0);
    }
    int w = width, h = height;
    if (display == display_windowed) {
        // In a window the primary surface dictates the size, replacing the one passed to init.
        w = primary_surface->width();
        h = primary_surface->height();
        width = w;
        height = h;
    }
    if (!primary_area) {
        primary_area = new VOK_Draw_Area("Primary Surface", 0);
        if (!primary_area->init(this, w, h, 0, 1)) return 0;
    }
    if (!back_buffer) {
        back_buffer = new VOK_Draw_Area("Back Buffer", 0);
        if (!back_buffer->init(this, w, h, 0, 0)) return 0;
    }
    return 1;
}

int VOK_Draw_System::set_display_size(int w, int h, int depth) {
    if (mode != mode_direct_draw || display != display_full_screen || !direct_draw) return 0;
    switching = 1;
    if (primary_surface) primary_surface->fill(nullptr, 0);
    const int old_w = width, old_h = height;
    // The new size is stored before the switch, so code that runs during the call and reads width
    // and height finds the coming values, with switching raised. A refused mode puts the old pair
    // back.
    width = w;
    height = h;
    const DD_Result r = direct_draw->set_display_mode(w, h, depth);
    switching = 0;
    if (r != DD_OK) {
        width = old_w;
        height = old_h;
        return 0;
    }
    bit_depth = depth;
    mode_changed = 1;
    // Clearing the pointer is what makes create_surfaces build a new primary surface. It leaves
    // existing areas at their old size, hence the set_size calls after it.
    direct_draw->release_primary_surface();
    primary_surface = nullptr;
    create_surfaces();
    if (primary_area) primary_area->set_size(w, h, 0);
    if (back_buffer) back_buffer->set_size(w, h, 0);
    if (window) plat_set_window_size(window, w, h);
    return 1;
}

void VOK_Draw_System::clear_primary() {
    if (display == display_full_screen && primary_surface) primary_surface->fill(nullptr, 0);
}

// Answers 0 when nothing was lost or in GDI mode, 1 when the screen is in a different mode, 2 when
// something was restored and its contents are gone, and 3 when a surface is absent or cannot be
// restored.
int VOK_Draw_System::check_surfaces() {
    if (mode != mode_direct_draw) return 0;
    if (!primary_surface || !back_buffer || !back_buffer->surface) return 3;
    int result = 0;
    if (primary_surface->is_lost()) {
        int w = 0, h = 0, bits = 0;
        // Restoring is put off while the current mode differs from ours. If the mode cannot be
        // read, restoring is tried anyway.
        if (direct_draw->get_display_mode(&w, &h, &bits) == DD_OK && (w != width || h != height || bits != 8))
            return 1;
        if (primary_surface->restore() != DD_OK) return 3;
        primary_surface->fill(nullptr, 0);
        restored = 1;
        result = 2;
    }
    for (VOK_Draw_Area* a : area_list) {
        // Its surface was already dealt with above.
        if (a == primary_area) continue;
        const int r = a->check_surface();
        if (r == 3) return 3;
        // A 2 sticks: later areas that answer 0 do not lower it, while a 3 ends the walk at once.
        if (r == 2) result = 2;
    }
    return result;
}

void VOK_Draw_System::clear_restored_flags() {
    // check_surfaces only raises this flag, so it stays up until this call lowers it together with
    // those of the areas.
    restored = 0;
    for (VOK_Draw_Area* a : area_list)
        a->restored = 0;
}

void VOK_Draw_System::resize() {
    if (!back_buffer) return;
    if (display == display_windowed) {
        int w = 0, h = 0;
        plat_get_window_size(window, &w, &h);
        // An empty window size is ignored, and the areas are then set to the last usable one.
        if (w > 0 && h > 0) {
            width = w;
            height = h;
            if (direct_draw) direct_draw->resize_primary(w, h);
        }
    }
    if (primary_area) primary_area->set_size(width, height, 0);
    back_buffer->set_size(width, height, 0);
}

void VOK_Draw_System::realize_palette(HWND changed_by) {
    // A change caused by our own window is skipped, since answering it would mean reacting to
    // ourselves. A null window counts as a change from elsewhere.
    if (changed_by && changed_by == window) return;
    // There is no shared system palette here: realising never changes an entry, so the stored
    // entries are simply applied again.
    set_palette_entries(0, 256, palette_entries);
}

int VOK_Draw_System::query_new_palette() {
    set_palette_entries(0, 256, palette_entries);
    return 0;
}

void VOK_Draw_System::paint(const RECT* rect) {
    if (!primary_surface || !back_buffer || !back_buffer->surface) return;
    plat_surface* src = back_buffer->surface;
    if (!rect) {
        // Built from width and height, these edges are already exclusive, unlike those of a
        // rectangle passed in.
        const RECT all{0, 0, back_buffer->width, back_buffer->height};
        primary_surface->blt(&all, src, &all, false);
        return;
    }
    RECT r = *rect;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, width - 1);
    r.bottom = std::min<LONG>(r.bottom, height - 1);
    if (r.right < r.left || r.bottom < r.top) return;
    // The caller's rectangle includes its right and bottom edges while blt excludes them, hence
    // the + 1: 0 to 9 becomes 0 to 10 and copies ten columns. Without it the last row and column
    // would stay old.
    const RECT ex{r.left, r.top, r.right + 1, r.bottom + 1};
    primary_surface->blt(&ex, src, &ex, false);
}

// Display errors use numbers from 2200, with 2299 for any code not listed.
int VOK_Draw_System::error_message_id(DD_Result r) {
    switch (r) {
    case DD_OK:
        return 0;
    case DDERR_GENERIC:
        return 2200;
    case DDERR_INVALIDOBJECT:
        return 2201;
    case DDERR_INVALIDPARAMS:
        return 2202;
    case DDERR_NOZBUFFERHW:
        return 2203;
    case DDERR_INVALIDCLIPLIST:
        return 2204;
    case DDERR_INVALIDRECT:
        return 2205;
    case DDERR_NOALPHAHW:
        return 2206;
    case DDERR_NOBLTHW:
        return 2207;
    case DDERR_NOCLIPLIST:
        return 2208;
    case DDERR_NODDROPSHW:
        return 2209;
    case DDERR_SURFACELOST:
        return 2210;
    case DDERR_UNSUPPORTED:
        return 2211;
    case DDERR_NOMIRRORHW:
        return 2212;
    case DDERR_NORASTEROPHW:
        return 2213;
    case DDERR_NOROTATIONHW:
        return 2214;
    case DDERR_NOSTRETCHHW:
        return 2215;
    case DDERR_SURFACEBUSY:
        return 2216;
    default:
        return 2299;
    }
}

// Surface errors have their own range from 2300, with 2399 as the fallback. The same code gives
// different numbers in the two methods: DDERR_NOZBUFFERHW is 2203 there and 2310 here.
int VOK_Draw_System::surface_error_message_id(DD_Result r) {
    switch (r) {
    case DD_OK:
        return 0;
    case DDERR_GENERIC:
        return 2300;
    case DDERR_INVALIDOBJECT:
        return 2301;
    case DDERR_INVALIDPARAMS:
        return 2302;
    case DDERR_OUTOFVIDEOMEMORY:
        return 2303;
    case DDERR_NODIRECTDRAWHW:
        return 2304;
    case DDERR_NOCOOPERATIVELEVELSET:
        return 2305;
    case DDERR_INVALIDCAPS:
        return 2306;
    case DDERR_INVALIDPIXELFORMAT:
        return 2307;
    case DDERR_NOALPHAHW:
        return 2308;
    case DDERR_NOFLIPHW:
        return 2309;
    case DDERR_NOZBUFFERHW:
        return 2310;
    case DDERR_NOEXCLUSIVEMODE:
        return 2311;
    case DDERR_OUTOFMEMORY:
        return 2312;
    case DDERR_PRIMARYSURFACEALREADYEXISTS:
        return 2313;
    case DDERR_NOEMULATION:
        return 2314;
    case DDERR_INCOMPATIBLEPRIMARY:
        return 2315;
    default:
        return 2399;
    }
}

void VOK_Draw_System::set_palette(HPALETTE palette) {
    // Starting from zeros means a null palette gives black throughout, apart from entry 255.
    // Entries 0 and 255 are forced to black and white whatever the palette holds.
    PALETTEENTRY e[256] = {};
    if (palette) plat_get_palette_entries(palette, 0, 256, e);
    e[0] = PALETTEENTRY{0, 0, 0, 0};
    e[255] = PALETTEENTRY{255, 255, 255, 0};
    set_palette_entries(0, 256, e);
    palette_handle = palette;
}

int VOK_Draw_System::find_nearest_colour(int red, int green, int blue) const {
    int best = 0;
    int best_d = 0x7FFFFFFF;
    auto consider = [&](int i) {
        const PALETTEENTRY& e = palette_entries[i];
        const int dr = e.peRed - red, dg = e.peGreen - green, db = e.peBlue - blue;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win among equally near colours. For
        // components from 0 to 255 the squared distance is at most 3 * 255 * 255 = 195075, far
        // below the starting value.
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    };
    // The Windows system colours at 1-9 and 247-254 are never chosen.
    consider(0);
    for (int i = 10; i <= 246; ++i)
        consider(i);
    consider(255);
    return best;
}

// The caller must keep first and count inside the 256 entries; set_palette_entries does so before
// calling.
void VOK_Draw_System::refresh_colour_tables(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        const PALETTEENTRY& e = palette_entries[i];
        palette_rgb_pairs[i][0] = (static_cast<uint32_t>(e.peRed) << 16) + e.peGreen;
        palette_rgb_pairs[i][1] = e.peBlue;
        // Five bits per component make a 15-bit code. For 10, 20, 30 the shifts give 1, 2 and 3,
        // so the code is 1024 + 64 + 3 = 1091; white gives 32767, so a light lookup needs 32768
        // entries.
        const uint32_t code = ((e.peRed >> 3u) << 10) + ((e.peGreen >> 3u) << 5) + (e.peBlue >> 3u);
        palette_rgb15_codes[i] = code;
        if (palette_light_lookups_loaded)
            for (int j = 0; j < 9; ++j)
                if (palette_light_lookups[j]) palette_light_levels[j][i] = palette_light_lookups[j][code];
    }
}

void VOK_Draw_System::set_palette_entries(int first, int count, const PALETTEENTRY* entries) {
    if (!entries || first < 0 || first > 255 || count <= 0) return;
    // A range running past the end is shortened, not refused: 20 entries from 250 become 6.
    count = std::min(count, 256 - first);
    // The caller may pass the stored entries themselves (reapplying them).
    if (entries != palette_entries + first)
        std::memmove(palette_entries + first, entries, sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    refresh_colour_tables(first, count);
    // In GDI mode there is no display object, yet the stored entries and the tables have been
    // updated by now.
    if (direct_draw) direct_draw->set_palette_entries(first, count, palette_entries + first);
}

// Only the display is sent the entries again; they have not changed, so the colour tables need no
// refresh.
void VOK_Draw_System::reapply_palette() {
    if (display == display_full_screen && primary_surface && direct_draw)
        direct_draw->set_palette_entries(0, 256, palette_entries);
}
