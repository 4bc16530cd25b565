#pragma once
// The edit field of screens and dialogs. There is no system edit control here: it is our own text
// input with what its users rely on: a maximum length, the characters of an input type, a
// selection (the whole text on focus when select-all is set; typing or pasting replaces it even
// when the text is full), undo of the last edit with Esc when the parent does not take Esc, and
// the reports Enter (0), Esc (1), focus gained (3) and focus lost (4).
//
// set_max_length (n) leaves room for n - 1 characters, set-up's maximum for n: callers rely on
// both. The input-method values are kept for the screens that set them; no input method runs.
#include "Engine/panels/pnl_inp.h"

#include <string>

class pnl_edit : public pnl_inp {
  public:
    pnl_edit();
    ~pnl_edit() override;

    // ---- set-up: 1, or 0 when the field cannot be made
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int width, int height, HFONT font,
              int max_length, const char* text, int edit_type, int select_all);
    void set_text(const char* text);
    const char* get_text() const { return get_input_text(); }
    // The text without leading and trailing white space, cut to size - 1 bytes; out is returned.
    char* get_trimmed_text(char* out, int size) const;
    int set_max_length(int length);
    void set_text_color(COLORREF color, COLORREF shadow);
    void set_ime_values(int allowed, int open, int remember) {
        ime_allowed = allowed;
        ime_open = open;
        ime_remember = remember;
    }
    int ime_status() const { return 0; }

    // ---- selection (character offsets, start <= end)
    void select(int start, int end);
    int get_selection_length() const { return sel_end - sel_start; }
    void get_selection_range(int* start, int* end) const;

    // ---- drawing and input
    // A focused single-line field underlines its selection in the caret colour.
    void draw() override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int char_action(int character, LPARAM lParam) override;
    void set_focus(int flag) override;

    // ---- fields
    int32_t edit_type = 0;
    int32_t select_all_on_focus = 0;
    int32_t sel_start = 0, sel_end = 0;
    std::string undo_text;
    int32_t undo_caret = 0;
    int32_t ime_allowed = 0, ime_open = 0, ime_remember = 0;

  private:
    void remember_for_undo();
    void delete_selection();
    int paste_over_selection();
};
