/*
 * Shows one text message at a time, with an optional voice, sound or pair of pictures.
 * show_message stores the settings, renders them into an off-screen buffer and starts the voice;
 * while this panel or a linked one speaks, the message waits in the queue instead. handle_idle
 * ends timed messages and polls the voice, and once that has ended show_next_queued picks the
 * oldest entry of this panel and its linked ones. draw copies the rendered part of the buffer or,
 * without one, draws the text directly. The buffer is made by set_rect, so that has to come before
 * a message that needs it.
 */
#include "Engine/panels/pnl_msg.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/panels/panel_host.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Platform/clock.h"

#include <algorithm>
#include <cstring>

namespace {
// The voice name of the message shown last, shared by every message panel.
std::string g_voice_name;

std::string cut(const char* s, size_t n) {
    return s ? std::string(s, strnlen(s, n)) : std::string();
}
} // namespace

pnl_msg::pnl_msg(HFONT f, int fw, int fh) : font(f), font_width(fw), font_height(fh) {
    takes_mouse_actions = 0;
    panel::set_active(0);
}

pnl_msg::~pnl_msg() {
    if (voice >= 0)
        if (VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current()) m->release(voice);
    // Unlink from the panels that name this one.
    for (pnl_msg* other : linked)
        if (other)
            for (pnl_msg*& back : other->linked)
                if (back == this) back = nullptr;
}

int pnl_msg::is_plain_voice_name(const char* name) {
    // start_voice appends the name to a folder name, so separators, a drive colon and ".." are
    // refused: "intro" passes, "a/b" and "c:x" do not.
    if (!name || !*name) return 0;
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) return 0;
    if (std::strstr(name, "..")) return 0;
    return 1;
}

void pnl_msg::set_font(HFONT f, int fw, int fh) {
    if (f == font) return;
    font = f;
    font_width = fw;
    font_height = fh;
    display_changed = 1;
    set_redraw(1);
}

bool pnl_msg::anyone_speaking() const {
    if (voice >= 0) return true;
    for (const pnl_msg* p : linked)
        if (p && p->voice >= 0) return true;
    return false;
}

void pnl_msg::start_voice(const std::string& name) {
    VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current();
    if (!m || !is_plain_voice_name(name.c_str())) return;
    const std::string base = "scenario\\" + name;
    // -1 for the mp3 leads to the wav; if that fails too, voice stays negative and the message is
    // treated as a silent one.
    voice = m->load((base + ".mp3").c_str(), 0, 0, 6);
    if (voice == -1) voice = m->load((base + ".wav").c_str(), 0, 0, 6);
    if (voice >= 0) {
        m->play(voice);
        voice_check_time = timeGetTime();
    }
}

// Returns 0 if the same message is already on show, and 1 if it is shown or queued. A null font
// keeps the current one. The same text with another voice name counts as new, and that name is
// compared with the last one shown by whichever message panel.
int pnl_msg::show_message(int kind_in, const char* text_in, int color, int shadow, HFONT f, int fw, int fh,
                          uint32_t duration_in, const char* voice_name, int sound_id) {
    const std::string t = cut(text_in, 511);
    if (showing && kind_in == kind && t == text && (!f || f == font)) {
        if (!voice_name) return 0;
        if (cut(voice_name, 259) == g_voice_name) return 0;
    }
    if (anyone_speaking()) {
        // The time stamp lets show_next_queued compare entries of different panels.
        queue.push_back(Waiting{timeGetTime(), kind_in, t, cut(voice_name, 31), sound_id, duration_in, f, fw,
                                fh, static_cast<uint8_t>(color), static_cast<uint8_t>(shadow)});
        return 1;
    }
    if (f) {
        font = f;
        font_width = fw;
        font_height = fh;
    }
    kind = kind_in;
    text = t;
    g_voice_name = cut(voice_name, 259);
    showing = 1;
    start_time = timeGetTime();
    // A duration of 0 keeps the one used before.
    if (duration_in > 0) duration = duration_in;
    shadow_index = static_cast<uint8_t>(shadow);
    color_index = static_cast<uint8_t>(color);
    palette_colors = 1;
    pictures[0] = pictures[1] = nullptr;
    // Comes after the fields it reads: font, text, colours and pictures. A result of 0 makes draw
    // write the text straight to the render area.
    rendered = buffer ? render_to_image_buffer() : 0;
    panel::set_active(1);
    set_redraw(1);
    if (parent) parent->set_redraw(1);
    if (sound_id >= 0 && VOK_Panel_Host::installed)
        VOK_Panel_Host::installed->play_interface_sound(sound_id, 0, 0);
    start_voice(g_voice_name);
    return 1;
}

void pnl_msg::show_picture_message(int kind_in, const char* text_in, COLORREF color, COLORREF shadow, HFONT f,
                                   int fw, int fh, VOK_Shape* p1, int f1, VOK_Shape* p2, int f2) {
    const std::string t = cut(text_in, 511);
    // Unlike show_message this neither queues nor touches voice, sound or duration. The same text
    // put up by show_message has palette colours, so it does not count as equal and is shown anew
    // in RGB.
    if (showing && kind_in == kind && t == text && (!f || f == font) && pictures[0] == p1 &&
        pictures[1] == p2 && frames[0] == f1 && frames[1] == f2 && !palette_colors && text_color == color &&
        shadow_color == shadow)
        return;
    if (f) {
        font = f;
        font_width = fw;
        font_height = fh;
    }
    kind = kind_in;
    pictures[0] = p1;
    pictures[1] = p2;
    frames[0] = f1;
    frames[1] = f2;
    text = t;
    showing = 1;
    start_time = timeGetTime();
    palette_colors = 0;
    text_color = color;
    shadow_color = shadow;
    rendered = buffer ? render_to_image_buffer() : 0;
    panel::set_active(1);
    set_redraw(1);
    if (parent) parent->set_redraw(1);
}

void pnl_msg::hide() {
    showing = 0;
    start_time = 0;
    panel::set_active(0);
    set_redraw(1);
    // The hidden panel draws nothing, so the parent has to repaint the ground it covered.
    if (parent) parent->set_redraw(1);
}

int pnl_msg::clear_message() {
    if (showing) hide();
    rendered = 0;
    // Returns -1 when no voice was playing, and leaves the queue alone then; otherwise the result
    // says whether a waiting message was taken up.
    if (voice < 0) return -1;
    if (VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current()) m->release(voice);
    voice = -1;
    return show_next_queued();
}

int pnl_msg::show_next_queued() {
    pnl_msg* chosen = nullptr;
    pnl_msg* candidates[3] = {this, linked[0], linked[1]};
    // The difference is taken as signed, so the order survives the clock's wrap: 0xFFFFFFF0 minus
    // 0x10 is -32, hence older. On a tie this panel comes before the linked ones.
    for (pnl_msg* p : candidates)
        if (p && !p->queue.empty() &&
            (!chosen || static_cast<int32_t>(p->queue.front().time - chosen->queue.front().time) < 0))
            chosen = p;
    if (!chosen) return 0;
    if (chosen->showing) chosen->hide();
    chosen->rendered = 0;
    if (chosen->voice >= 0) {
        if (VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current()) m->release(chosen->voice);
        chosen->voice = -1;
        chosen->show_next_queued();
        // The nested call may have used up the queue, and front needs an entry.
        if (chosen->queue.empty()) return 1;
    }
    // Copied before pop_front, which destroys the entry.
    const Waiting w = chosen->queue.front();
    chosen->queue.pop_front();
    return chosen->show_message(w.kind, w.text.c_str(), w.color_index, w.shadow_index, w.font, w.font_width,
                                w.font_height, w.duration, w.voice.c_str(), w.sound_id);
}

int pnl_msg::handle_idle() {
    const uint32_t now = timeGetTime();
    // Kinds 1, 3 and 4 time out, but not during a voice. The time still counts from the start of
    // the message, so one whose duration ran out while speaking goes at the idle call after the
    // voice is found to have ended, unless a queued message replaces it first.
    if (showing && active && voice < 0 && (kind == 1 || kind == 3 || kind == 4) &&
        now - start_time >= duration) {
        hide();
        rendered = 0;
    }
    if (voice >= 0 && now - voice_check_time >= 1000) {
        voice_check_time = now;
        VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current();
        if (!m) {
            voice = -1;
        } else if (!m->is_playing(voice)) {
            m->release(voice);
            voice = -1;
        }
        if (voice < 0) show_next_queued();
    }
    return 0;
}

// ---- layout and drawing

void pnl_msg::set_rect(int x_in, int y_in, int w, int h) {
    panel::set_rect(x_in, y_in, w, h);
    // A buffer that is large enough is kept: 200 x 50 serves a 150 x 40 panel as long as x + 200
    // stays below the area's width. If init fails there is no buffer and draw writes directly.
    if (render_area && render_area->system &&
        (buffer_width < width || buffer_height < height || x + buffer_width >= render_area->width)) {
        buffer.reset();
        auto b = std::make_unique<VOK_Draw_Area>("message panel", 0);
        if (width > 0 && height > 0 && b->init(render_area->system, width, height, 0, 0)) {
            buffer = std::move(b);
            buffer_width = width;
            buffer_height = height;
            buffer_rect = RECT{0, 0, width - 1, height - 1};
        }
    }
    // The -1 is below any panel size, so the next set_rect tries for a buffer again.
    if (buffer)
        copy_rect = buffer_rect;
    else
        buffer_width = buffer_height = -1;
    display_changed = 1;
    set_redraw(1);
}

void pnl_msg::get_rect(RECT* out) const {
    if (!out) return;
    if (showing && active && visible && buffer)
        *out = rendered_rect;
    else
        panel::get_rect(out);
}

UINT pnl_msg::layout_flags(int cx) const {
    if (kind == 1) return DT_SINGLELINE | DT_CENTER | DT_NOPREFIX;
    if (kind == 5) return DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX;
    // cx is the text's width in pixels. DrawText applies vertical centring and bottom alignment to
    // single-line text alone, so wrapped text starts at the top.
    UINT f = (word_break && width - 2 < cx) ? DT_WORDBREAK : DT_SINGLELINE;
    if (horizontal_style == 4) f |= DT_CENTER;
    if (horizontal_style == 3) f |= DT_RIGHT;
    if (vertical_style == 4) f |= DT_VCENTER;
    if (vertical_style == 1) f |= DT_BOTTOM;
    return f | DT_NOPREFIX;
}

void pnl_msg::draw_layout(HDC dc, RECT r, UINT flags) {
    COLORREF colour = text_color, outline = shadow_color;
    if (palette_colors && render_area) {
        PALETTEENTRY e[256];
        render_area->get_palette(e);
        colour = RGB(e[color_index].peRed, e[color_index].peGreen, e[color_index].peBlue);
        outline = RGB(e[shadow_index].peRed, e[shadow_index].peGreen, e[shadow_index].peBlue);
    }
    if (kind == 2) {
        SetBkColor(dc, 0);
        SetBkMode(dc, OPAQUE);
    } else {
        SetBkMode(dc, TRANSPARENT);
    }
    SetTextColor(dc, outline);
    // In transparent mode four copies shifted by one pixel along the diagonals form an outline,
    // and the main colour goes on top last. Callers leave one pixel free at the edges for it.
    static const int d[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& o : d) {
        RECT m{r.left + o[0], r.top + o[1], r.right + o[0], r.bottom + o[1]};
        DrawText(dc, text.c_str(), -1, &m, flags);
    }
    SetTextColor(dc, colour);
    DrawText(dc, text.c_str(), -1, &r, flags);
}

int pnl_msg::render_to_image_buffer() {
    if (!buffer) return 0;
    // Cleared with 1, the value draw also gives for the colour key, so the ground around the
    // letters is left out of the copy.
    PtrClear(buffer.get(), &buffer_rect, 1);
    const int W = width, H = height;
    if (text.empty()) {
        copy_rect = RECT{0, 0, 1, 1};
        rendered_rect = RECT{x, y, x + 1, y + 1};
        return 1;
    }
    HDC dc = buffer->get_dc("pnl_msg::render_to_image_buffer");
    if (!dc) return 0;
    HFONT old = SelectObject(dc, font);
    SIZE ext{};
    int ok = 0;
    if (!GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &ext)) {
        copy_rect = RECT{0, 0, 1, 1};
    } else {
        const int cx = ext.cx, cy = ext.cy;
        int c, d, f = 0, e = 0;
        // f and e are the left and top of the text in the panel, c and d its size with room for
        // the outline. Kind 1 with W 200 and cx 80 gives c = 82 and f = 118 / 2 - 1 = 58.
        if (kind == 1 || kind == 5) {
            c = cx + 2;
            d = cy + 2;
            f = kind == 1 ? (W - c) / 2 - 1 : W - c - 1;
        } else if (word_break && W - 2 < cx) {
            // The size of wrapped text is not measured, so the copied part is the whole panel.
            c = W;
            d = H;
        } else {
            c = cx + 1;
            d = cy + 1;
            if (horizontal_style == 4) f = (W - c) / 2 - 1;
            if (horizontal_style == 3) f = W - c - 1;
            if (vertical_style == 4) e = H - d > 1 ? (H - d) / 2 - 1 : 0;
            if (vertical_style == 1) e = d < H ? H - d - 1 : 0;
        }
        f = std::max(f, 0);
        copy_rect = RECT{f, e, std::min(f + c, W - 1), std::min(e + d, H - 1)};
        draw_layout(dc, RECT{1, 1, W - 2, H - 2}, layout_flags(cx));
        ok = 1;
    }
    SelectObject(dc, old);
    buffer->release_dc("pnl_msg::render_to_image_buffer");
    if (ok && buffer->lock("pnl_msg::render_to_image_buffer", 1)) {
        for (int i = 0; i < 2; ++i) {
            int fw, fh;
            if (!pictures[i] || !pictures[i]->get_frame_size(frames[i], &fw, &fh)) continue;
            // Pictures stand left of the text and push the left edge of the copied part outwards:
            // from 58, two frames 20 wide go to 34 and 10. The clamp below keeps that edge inside
            // the buffer.
            pictures[i]->draw(buffer.get(), copy_rect.left - fw - 4, copy_rect.top + 6, frames[i], nullptr);
            copy_rect.left = std::max<LONG>(copy_rect.left - fw - 4, 0);
        }
        buffer->unlock("pnl_msg::render_to_image_buffer");
    }
    // copy_rect is in buffer coordinates; draw and get_rect need the same part placed on the
    // render area.
    rendered_rect = RECT{copy_rect.left + full.left, copy_rect.top + full.top, copy_rect.right + full.left,
                         copy_rect.bottom + full.top};
    return ok;
}

void pnl_msg::draw() {
    redraw_level = 0;
    if (!render_area || !visible || !active || !showing) return;
    begin_clip(0);
    if (rendered && buffer) {
        if (display_changed) {
            rendered = render_to_image_buffer();
            display_changed = 0;
        } else {
            buffer->set_colour_key(1, 1);
            buffer->copy_to(render_area, rendered_rect.left, rendered_rect.top, &copy_rect, 1);
            buffer->set_colour_key(0, 1);
        }
    } else if (!text.empty()) {
        if (HDC dc = render_area->get_dc("pnl_msg::draw")) {
            SelectClipRgn(dc, clip_region);
            HFONT old = SelectObject(dc, font);
            SIZE ext{};
            GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &ext);
            // Same one-pixel margin as in the buffer, moved to the panel's place; pictures are
            // left out on this path.
            draw_layout(dc, RECT{full.left + 1, full.top + 1, full.left + width - 2, full.top + height - 2},
                        layout_flags(ext.cx));
            SelectObject(dc, old);
            SelectClipRgn(dc, nullptr);
            render_area->release_dc("pnl_msg::draw");
        }
    }
    end_clip();
}
