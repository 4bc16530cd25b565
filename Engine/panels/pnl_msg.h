#pragma once
// The message panel: one message at a time, drawn with a four-fold outline, optionally with up to
// two small pictures before it, for a duration (kinds 1, 3 and 4) or until cleared, and optionally
// spoken: a voice file "scenario\<name>.mp3" (or ".wav") streams while it shows. While a voice
// speaks on this panel or on either of its two linked panels, further spoken messages wait in a
// queue and are shown oldest first when the voice ends (checked once a second from the idle calls).
//
// The message is rendered into an image buffer of the panel's size and only the text's rectangle
// is copied to the screen with colour key 1, so it floats over the game view; without a buffer the
// text is drawn directly. Voice names come from scenarios: anything but a plain file name (a path
// separator, "..", a drive) counts as a missing voice.
#include "Engine/panels/panel.h"

#include <deque>
#include <memory>
#include <string>

class VOK_Shape;
class VOK_Draw_Area;

class pnl_msg : public panel {
  public:
    pnl_msg(HFONT font, int font_width, int font_height);
    ~pnl_msg() override;

    // ---- messages
    void set_text_style(int horizontal, int vertical, int word_break) {
        horizontal_style = horizontal;
        vertical_style = vertical;
        this->word_break = word_break;
    }
    virtual void set_font(HFONT font, int font_width, int font_height);
    // A duration of 0 keeps the last one; a null font keeps the current one; a sound id below 0
    // plays nothing. 1 when shown or queued, 0 when it already shows.
    int show_message(int kind, const char* text, int color_index, int shadow_index, HFONT font,
                     int font_width, int font_height, uint32_t duration, const char* voice_name,
                     int sound_id);
    void show_picture_message(int kind, const char* text, COLORREF color, COLORREF shadow, HFONT font,
                              int font_width, int font_height, VOK_Shape* picture1, int frame1,
                              VOK_Shape* picture2, int frame2);
    int clear_message();
    int show_next_queued();
    uint32_t get_start_time() const { return start_time; }
    void set_start_time(uint32_t t) { start_time = t; }
    int is_showing() const { return showing; }
    int is_speaking() const { return voice >= 0; }
    const char* get_text() const { return text.c_str(); }
    size_t queued() const { return queue.size(); }
    void link(pnl_msg* a, pnl_msg* b) {
        linked[0] = a;
        linked[1] = b;
    }
    // 1 when a voice name is a plain file name (letters, digits, spaces and the like, no path).
    static int is_plain_voice_name(const char* name);

    // ---- panel operations
    void set_rect(int x, int y, int width, int height) override;
    void get_rect(RECT* out) const override;
    void draw() override;
    int handle_idle() override;
    int handle_mouse_down(int, int, int, int, int) override { return 0; }
    int handle_mouse_move(int, int, int, int) override { return 0; }
    int handle_mouse_up(int, int, int, int, int) override { return 0; }

    // ---- fields
    struct Waiting {
        uint32_t time;
        int32_t kind;
        std::string text;
        std::string voice;
        int32_t sound_id;
        uint32_t duration;
        HFONT font;
        int32_t font_width, font_height;
        uint8_t color_index, shadow_index;
    };
    int32_t kind = 0;
    std::string text;
    int32_t showing = 0;
    uint32_t start_time = 0;
    uint32_t duration = 10000;
    HFONT font = nullptr;
    int32_t font_width = 0, font_height = 0;
    uint8_t color_index = 0, shadow_index = 0;
    int32_t palette_colors = 0;
    COLORREF text_color = 0, shadow_color = 0;
    int32_t horizontal_style = 2, vertical_style = 0, word_break = 0;
    std::unique_ptr<VOK_Draw_Area> buffer;
    RECT buffer_rect{0, 0, -1, -1}, copy_rect{0, 0, -1, -1}, rendered_rect{0, 0, -1, -1};
    int32_t buffer_width = -1, buffer_height = -1;
    int32_t rendered = 0;
    VOK_Shape* pictures[2] = {};
    int32_t frames[2] = {};
    int32_t voice = -1;
    uint32_t voice_check_time = 0;
    std::deque<Waiting> queue;
    pnl_msg* linked[2] = {};

  private:
    bool anyone_speaking() const;
    void hide();
    void start_voice(const std::string& name);
    int render_to_image_buffer();
    UINT layout_flags(int cx) const;
    void draw_layout(HDC dc, RECT r, UINT flags);
};
