#pragma once
// The text input the panel library draws itself: a text panel holding one editable text with a
// blinking caret, typed characters filtered by an input type, the usual editing keys and paste.
// A single-line input keeps its text on one line and shifts it so the caret stays in view; a
// multi-line input (type 7) word-wraps and moves the caret between the wrapped lines. Enter (single
// line) and Esc go to the parent as codes 0 and 1.
//
// The text never holds more than the maximum length of characters: typing, pasting and
// set_input_text are all bounded by it. A refused character or paste plays the key sound (or beeps).
// The caret line is the text panel's selected line; wrapped lines carry one space for each '\r' and
// '\n' that ended them, so the lines' character counts add up to the text's.
#include "Engine/panels/pnl_txt.h"

#include <string>

class VOK_Wave_Sound;

// The character classes of text fields (shared with the edit field).
enum : int {
    input_any = 0,
    input_decimal = 1,
    input_integer = 2,
    input_unsigned = 3,
    input_file_name = 4,
    input_file_stem = 5,
    input_path = 6,
    input_multi_line = 7,
    input_percent = 8,
};

// Codes of VOK_Widget_Action sent by text fields.
enum : int { input_enter = 0, input_escape = 1, edit_focus_gained = 3, edit_focus_lost = 4 };

// 1 when an input of that type accepts the character after the given text.
int input_accepts(int input_type, int character, const std::string& text);

class pnl_inp : public pnl_txt {
  public:
    pnl_inp();
    ~pnl_inp() override;

    // ---- set-up
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, HFONT font,
              int char_width, int line_height, const char* picture_name, int background_type,
              int background_color, int border, int border_color, int caret_color, int max_length,
              VOK_Wave_Sound* key_sound, const char* text, int input_type);

    // ---- text
    // Replaces the text, cut to the maximum length; the caret goes to the end (type 7: the start).
    virtual void set_input_text(const char* text);
    const char* get_input_text() const { return text.c_str(); }
    int get_text_length() const { return static_cast<int>(text.size()); }
    int get_max_length() const { return max_length; }
    int get_caret_offset() const { return caret_offset; }
    void set_caret_offset(int offset);
    void set_lines(const char**, int) override {}
    int insert_char(int character);
    int delete_char();
    int paste();
    // Inserts the characters at the caret as they are (no filter); 0 when they would reach the
    // maximum length.
    int insert_text(const std::string& chars);
    void caret_to_offset();
    void offset_to_caret();

    // ---- drawing and input
    void draw() override;
    int handle_idle() override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int char_action(int character, LPARAM lParam) override;
    void set_focus(int flag) override;

    // ---- fields
    uint8_t caret_color = 0;
    uint32_t blink_time = 530;
    uint32_t blink_clock = 0;
    int32_t caret_shown = 1;
    VOK_Wave_Sound* key_sound = nullptr;
    int32_t input_type = input_any;
    std::string text;
    int16_t max_length = 0;
    int16_t caret_offset = 0;

  protected:
    void refuse();
    // Rebuilds the lines from the text and places the caret at the caret offset.
    void rewrap();
    void replace_text(std::string new_text);
    void set_lines_from_text();
    int line_chars(int index) const;
};
