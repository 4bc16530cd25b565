/*
 * Turns an 8-bit indexed picture into 32-bit pixels and puts it on an SDL window, and keeps
 * logical palettes alongside. A change to the primary surface reaches present() through its
 * on_change callback; show() then converts the changed rectangle, uploads it to a streaming
 * texture and presents the frame. Palette changes update the converter and show the last frame
 * again. The SDL objects are built lazily in show() and renewed when the window or picture size
 * changes. A fullscreen display needs its cooperative level and then its mode set before a primary
 * surface can be created.
 */
#include "Platform/display.h"
#include "Platform/text.h"

#include "Platform/sdl_window.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------- logical palettes

struct plat_palette {
    std::vector<PALETTEENTRY> entries;
};

// Accepts 1 to 256 entries and returns null otherwise. With null entries the palette starts
// zeroed; the caller ends it with plat_delete_palette.
HPALETTE plat_create_palette(const PALETTEENTRY* entries, int count) {
    if (count < 1 || count > 256) return nullptr;
    auto* p = new plat_palette;
    p->entries.assign(static_cast<size_t>(count), PALETTEENTRY{0, 0, 0, 0});
    if (entries) std::copy(entries, entries + count, p->entries.begin());
    return p;
}

void plat_delete_palette(HPALETTE palette) {
    delete palette;
}

int plat_palette_size(HPALETTE palette) {
    return palette ? static_cast<int>(palette->entries.size()) : 0;
}

// Clips the range to the palette and returns how many entries were copied: with 16 entries, first
// 10 and count 10 give 6, and a first past the end gives 0.
int plat_get_palette_entries(HPALETTE palette, int first, int count, PALETTEENTRY* out) {
    if (!palette || !out || first < 0 || count <= 0) return 0;
    const int size = plat_palette_size(palette);
    int n = 0;
    for (int i = first; i < size && n < count; ++i)
        out[n++] = palette->entries[static_cast<size_t>(i)];
    return n;
}

int plat_set_palette_entries(HPALETTE palette, int first, int count, const PALETTEENTRY* in) {
    if (!palette || !in || first < 0 || count <= 0) return 0;
    const int size = plat_palette_size(palette);
    int n = 0;
    for (int i = first; i < size && n < count; ++i)
        palette->entries[static_cast<size_t>(i)] = in[n++];
    return n;
}

bool plat_resize_palette(HPALETTE palette, int count) {
    if (!palette || count < 1 || count > 256) return false;
    palette->entries.resize(static_cast<size_t>(count), PALETTEENTRY{0, 0, 0, 0});
    return true;
}

// Picks the entry with the smallest squared RGB distance. The strict comparison lets the lowest
// index win a tie, so duplicate colours resolve to the first one; a null palette gives 0.
int plat_get_nearest_palette_index(HPALETTE palette, COLORREF colour) {
    if (!palette) return 0;
    // A COLORREF keeps red in its low byte: 0x0000FF is pure red.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int best = 0;
    int best_d = 0x7FFFFFFF;
    for (size_t i = 0; i < palette->entries.size(); ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        const int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// ---------------------------------------------------------------- conversion

plat_rgb_converter::plat_rgb_converter() : pairs_(65536, 0) {
    for (uint32_t& v : lut_)
        v = 0xFF000000u; // opaque black
}

void plat_rgb_converter::set_table(const uint32_t lut[256]) {
    std::memcpy(lut_, lut, sizeof lut_);
    dirty_ = true;
}

// An unchanged pixel does not mark the table dirty, so setting the same palette again does not
// cost a rebuild of 65536 pairs.
void plat_rgb_converter::set_entry(int index, uint32_t pixel) {
    if (index < 0 || index > 255 || lut_[index] == pixel) return;
    lut_[index] = pixel;
    dirty_ = true;
}

void plat_rgb_converter::rebuild() {
    // Entry (b << 8) | a holds pixel a in its low half and pixel b in its high half: the two
    // pixels in memory order once stored little-endian.
    uint64_t* p = pairs_.data();
    // Index 0x0201, for instance, gets lut_[1] in the low half and lut_[2] in the high half.
    for (int hi = 0; hi < 256; ++hi) {
        const uint64_t h = static_cast<uint64_t>(lut_[hi]) << 32;
        for (int lo = 0; lo < 256; ++lo)
            *p++ = h | lut_[lo];
    }
    dirty_ = false;
}

void plat_rgb_converter::convert(const uint8_t* src, int src_pitch, uint32_t* dst, int dst_pitch, int width,
                                 int height) {
    // Rebuilding waits until here, so many set_entry calls before a frame cost one rebuild.
    if (dirty_) rebuild();
    const uint64_t* pairs = pairs_.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * src_pitch;
        uint8_t* d = reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dst_pitch;
        int x = 0;
        // Eight pixels per step: one 8-byte load, four pair reads, four 8-byte stores.
        for (; x + 8 <= width; x += 8) {
            uint64_t v;
            std::memcpy(&v, s + x, 8);
            const uint64_t p0 = pairs[v & 0xFFFF], p1 = pairs[(v >> 16) & 0xFFFF];
            const uint64_t p2 = pairs[(v >> 32) & 0xFFFF], p3 = pairs[v >> 48];
            std::memcpy(d + 4 * x, &p0, 8);
            std::memcpy(d + 4 * x + 8, &p1, 8);
            std::memcpy(d + 4 * x + 16, &p2, 8);
            std::memcpy(d + 4 * x + 24, &p3, 8);
        }
        // The last width % 8 pixels go one at a time: a width of 13 leaves five, which another
        // 8-byte load would overrun.
        for (; x < width; ++x)
            std::memcpy(d + 4 * x, &lut_[s[x]], 4);
    }
}

// ---------------------------------------------------------------- modes

const std::vector<plat_display_mode>& plat_display_modes() {
    static const std::vector<plat_display_mode> modes = {
        {640, 480, 8}, {800, 600, 8}, {1024, 768, 8}, {1280, 1024, 8}};
    return modes;
}

namespace {
// A depth held here rather than read from SDL; get_display_mode reports it when no fullscreen mode
// is set.
int g_desktop_bits = 8;
}

int plat_desktop_bits() {
    return g_desktop_bits;
}
void plat_set_desktop_bits(int bits) {
    g_desktop_bits = bits;
}

int plat_desktop_width() {
    if (!plat_sdl_video_init()) return 0;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
    return m.w;
}

// ---------------------------------------------------------------- the display

struct plat_display::Video {
    SDL_Window* window = nullptr;
    Uint32 window_id = 0;
    SDL_Renderer* renderer = nullptr;
    // Set only when show() created the renderer; one the window already had is left for its owner
    // to destroy.
    bool own_renderer = false;
    SDL_Texture* texture = nullptr;
    int tex_w = 0, tex_h = 0;

    // Looks the window up by id because the pointer alone may dangle once the window is destroyed;
    // here it is only compared, not followed.
    bool window_alive() const { return window && SDL_GetWindowFromID(window_id) == window; }
    ~Video() {
        if (!window_alive()) return; // the window took its renderer with it
        // The texture goes first, since destroying a renderer also frees its textures.
        if (texture) SDL_DestroyTexture(texture);
        if (own_renderer && renderer) SDL_DestroyRenderer(renderer);
    }
};

plat_display::plat_display() = default;

plat_display::~plat_display() {
    // The callback captured this display, so it is cut before the members go.
    if (primary_) primary_->on_change = nullptr;
}

DD_Result plat_display::set_cooperative_level(HWND window, bool fullscreen) {
    window_ = window;
    fullscreen_ = fullscreen;
    // Drops the SDL objects tied to the previous window; the next show() builds them for the new
    // one.
    video_.reset();
    return DD_OK;
}

DD_Result plat_display::set_display_mode(int width, int height, int bits) {
    const auto& modes = plat_display_modes();
    const bool known = std::any_of(modes.begin(), modes.end(), [&](const plat_display_mode& m) {
        return m.width == width && m.height == height && m.bits == bits;
    });
    if (!known) return DDERR_UNSUPPORTEDMODE;
    if (!fullscreen_) return DDERR_NOEXCLUSIVEMODE;
    mode_w_ = width;
    mode_h_ = height;
    mode_bits_ = bits;
    mode_set_ = true;
    if (window_) plat_set_window_size(window_, width, height);
    return DD_OK;
}

// Only forgets the mode: the window is not resized here, and a fullscreen display reports the
// desktop's size until a mode is set again.
void plat_display::restore_display_mode() {
    mode_set_ = false;
}

DD_Result plat_display::get_display_mode(int* width, int* height, int* bits) const {
    int w = 0, h = 0, b = 0;
    if (fullscreen_ && mode_set_) {
        w = mode_w_;
        h = mode_h_;
        b = mode_bits_;
    } else {
        if (!plat_sdl_video_init()) return DDERR_GENERIC;
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) != 0) return DDERR_GENERIC;
        w = m.w;
        h = m.h;
        b = plat_desktop_bits();
    }
    if (width) *width = w;
    if (height) *height = h;
    if (bits) *bits = b;
    return DD_OK;
}

// Returns the existing surface if there is one, whatever its size, so a later mode change does not
// resize it here. A new one takes its size from the fullscreen mode, else the window, else the
// desktop. The display keeps ownership of the result.
plat_surface* plat_display::create_primary_surface() {
    if (primary_) return primary_.get();
    int w = 0, h = 0;
    if (fullscreen_) {
        if (!mode_set_) return nullptr;
        w = mode_w_;
        h = mode_h_;
    } else if (window_) {
        plat_get_window_size(window_, &w, &h);
    } else if (get_display_mode(&w, &h, nullptr) != DD_OK) {
        return nullptr;
    }
    primary_.reset(plat_surface::create(w, h));
    if (primary_) primary_->on_change = [this](const RECT* r) { present(r); };
    return primary_.get();
}

void plat_display::release_primary_surface() {
    primary_.reset();
    // With nothing shown, a palette change no longer triggers a redraw.
    shown_ = false;
}

void plat_display::resize_primary(int width, int height) {
    if (primary_ && (primary_->width() != width || primary_->height() != height))
        primary_->resize(width, height);
}

void plat_display::set_palette_entries(int first, int count, const PALETTEENTRY* entries) {
    if (!entries || first < 0 || first > 255 || count <= 0) return;
    // A first of 250 with a count of 10 is cut to 6, so indices stop at 255.
    count = std::min(count, 256 - first);
    for (int i = 0; i < count; ++i) {
        palette_[first + i] = entries[i];
        converter_.set_entry(first + i, plat_entry_to_rgb(entries[i]));
    }
    // Text drawn from now on matches its colours against what the display shows.
    plat_set_text_palette(palette_);
    // The picture on screen changes with its palette: show the last frame again.
    if (shown_) {
        ++present_count_;
        show(nullptr);
    }
}

void plat_display::present(const RECT* rect) {
    if (!primary_) return;
    shown_ = true;
    ++present_count_;
    show(rect);
}

void plat_display::show(const RECT* rect) {
    if (!window_ || !primary_) return;
    SDL_Window* win = plat_sdl_window(window_);
    if (!win) return;
    // Checked before video_ is used, since a destroyed window has taken its renderer and texture
    // along.
    if (!video_ || !video_->window_alive() || video_->window != win) {
        video_ = std::make_unique<Video>();
        video_->window = win;
        video_->window_id = SDL_GetWindowID(win);
        video_->renderer = SDL_GetRenderer(win);
        if (!video_->renderer) {
            video_->renderer = SDL_CreateRenderer(win, -1, 0);
            if (!video_->renderer) video_->renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
            video_->own_renderer = video_->renderer != nullptr;
        }
        if (!video_->renderer) return;
    }
    const int w = primary_->width(), h = primary_->height();
    // Starts as the whole picture and stays so for a new texture, whose contents are undefined;
    // only a kept texture can take a partial update.
    RECT r{0, 0, w, h};
    if (!video_->texture || video_->tex_w != w || video_->tex_h != h) {
        if (video_->texture) SDL_DestroyTexture(video_->texture);
        video_->texture =
            SDL_CreateTexture(video_->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!video_->texture) return;
        SDL_SetTextureBlendMode(video_->texture, SDL_BLENDMODE_NONE);
        video_->tex_w = w;
        video_->tex_h = h;
        SDL_RenderSetLogicalSize(video_->renderer, w, h);
    } else if (rect) {
        // Clipped to the picture: left -5 and right 20 become 0 and 20, and an empty result is not
        // drawn.
        r.left = std::max<LONG>(rect->left, 0);
        r.top = std::max<LONG>(rect->top, 0);
        r.right = std::min<LONG>(rect->right, w);
        r.bottom = std::min<LONG>(rect->bottom, h);
        if (r.right <= r.left || r.bottom <= r.top) return;
    }
    SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
    void* tex_pixels = nullptr;
    int tex_pitch = 0;
    if (SDL_LockTexture(video_->texture, &sr, &tex_pixels, &tex_pitch) != 0) return;
    converter_.convert(primary_->bits() + static_cast<size_t>(r.top) * primary_->pitch() + r.left,
                       primary_->pitch(), static_cast<uint32_t*>(tex_pixels), tex_pitch, sr.w, sr.h);
    SDL_UnlockTexture(video_->texture);
    // The frame covers the whole output unless the window is larger than the picture (a full-
    // screen window shows it with bars); only then is there anything to clear.
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(video_->renderer, &ow, &oh) != 0 || ow != w || oh != h)
        SDL_RenderClear(video_->renderer);
    // The whole texture is drawn even after a partial upload, because the back buffer's contents
    // cannot be relied on after a present.
    SDL_RenderCopy(video_->renderer, video_->texture, nullptr, nullptr);
    SDL_RenderPresent(video_->renderer);
}

bool plat_display::read_back(std::vector<uint32_t>& pixels, int* width, int* height) const {
    if (!shown_ || !video_ || !video_->texture || !video_->window_alive()) return false;
    // Draw the frame again into the renderer's buffer and read that, so that the answer does not
    // depend on what a renderer keeps after presenting.
    SDL_RenderClear(video_->renderer);
    SDL_RenderCopy(video_->renderer, video_->texture, nullptr, nullptr);
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(video_->renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return false;
    // Sized by the renderer's output, which can differ from the primary surface. The vector is
    // overwritten even if the read below fails, while width and height are set only on success.
    pixels.assign(static_cast<size_t>(ow) * static_cast<size_t>(oh), 0);
    if (SDL_RenderReadPixels(video_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), ow * 4) != 0)
        return false;
    if (width) *width = ow;
    if (height) *height = oh;
    return true;
}
