#pragma once
// "Send Message Dialog" over the game screen: a row per seated player with a recipient box and a
// mute box, four ways to pick the recipients (allies, enemies, everyone, own choice), the message
// log's history (enlarged over the rows on request, remembered while the program runs), an input
// line, the taunt list with its filter (all, or the special numbers), send-and-close and close. Each
// row shows a bar in its player's colour. The boxes are the message log's chat group and ignore
// flags; a line goes out through the application's chat (cheat words, the ';' '#' '*' prefixes and
// "/N" work as on the game screen's chat entry).
//
// "Send Quick Message Dialog": one input line over the game screen; Enter sends the line and
// closes, Esc or a press outside closes.
#include "Engine/panels/dialog_panel.h"

#include <memory>
#include <string>

class MORAK_Game;
class VOK_Shape;
class pnl_btn;
class pnl_edit;
class pnl_lst;
class pnl_scbr;
class pnl_txt;

class MORAK_Dialog_Send_Message : public VOK_Dialog_Panel {
  public:
    static constexpr const char* dialog_name = "Send Message Dialog";
    static constexpr int max_rows = 8;
    static constexpr int history_limit = 100;
    MORAK_Dialog_Send_Message(MORAK_Game& game, panel_ez* parent);
    ~MORAK_Dialog_Send_Message() override;
    void draw() override;
    int action(panel* sender, int code, long value, long extra) override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    // A message log text that arrived while the dialog is open goes to the end of the history.
    void append_message(const char* text);

    struct Row {
        int slot = 0; // communications slot 1..8
        int player = 0;
        pnl_txt* name = nullptr;
        pnl_txt* age = nullptr;       // "Age N"
        pnl_txt* civ = nullptr;       // the civilization's name
        pnl_btn* recipient = nullptr; // null: nobody to choose (the local player, an empty seat)
        pnl_btn* mute = nullptr;
    };
    Row rows[max_rows];
    int row_count = 0;
    pnl_btn* modes[4] = {}; // allies, enemies, everyone, own choice
    pnl_txt* history = nullptr;
    pnl_edit* input = nullptr;
    pnl_btn* send_close = nullptr;
    pnl_btn* close_button = nullptr;
    pnl_btn* enlarge = nullptr;
    pnl_lst* taunts = nullptr;
    pnl_btn* taunt_filters[2] = {}; // every taunt, the special numbers
    // The history covers the rows; kept from one opening to the next while the program runs.
    static inline bool enlarged = false;
    // The input method's open state of the edit line, kept between openings.
    static inline int input_method_open = 0;
    // The taunt list again, by the filter pressed (the taunt folder's files).
    void fill_taunts();
    // The rows shown and the history in its place, or the history over the rows when enlarged.
    void apply_layout();

  private:
    // The boxes into the message log's chat group and ignore flags.
    void apply_boxes();
    void tick_by_mode(int mode);
    void send_line();
    // Resumes a single-player game, makes the game screen current and deletes this dialog.
    void close_dialog();
    // The selected taunt line's text into the input line; false without a selection.
    bool take_taunt();
    MORAK_Game& game_;
    int seated_ = 0;
    bool campaign_ = false;
    int first_row_y_ = 0, history_top_ = 0, history_height_ = 0;
    std::unique_ptr<VOK_Shape> bars_, mute_shape_;
};

class MORAK_Dialog_Send_Quick_Message : public VOK_Dialog_Panel {
  public:
    static constexpr const char* dialog_name = "Send Quick Message Dialog";
    MORAK_Dialog_Send_Quick_Message(MORAK_Game& game, panel_ez* parent);
    int action(panel* sender, int code, long value, long extra) override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;

    pnl_edit* input = nullptr;
    static inline int input_method_open = 0;

  private:
    MORAK_Game& game_;
    bool closing_ = false;
};
