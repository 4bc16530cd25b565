#pragma once
// "Send Message Dialog" over the game screen: a row per seated player with a recipient box and a
// mute box, four ways to pick the recipients (allies, enemies, everyone, own choice), the message
// log's history, an input line, send-and-close and close. The boxes are the message log's chat
// group and ignore flags; a line goes out through the application's chat (cheat words, the ';' '#'
// '*' prefixes and "/N" work as on the game screen's chat entry).
#include "Engine/panels/dialog_panel.h"

#include <string>

class MORAK_Game;
class pnl_btn;
class pnl_edit;
class pnl_scbr;
class pnl_txt;

class MORAK_Dialog_Send_Message : public VOK_Dialog_Panel {
  public:
    static constexpr const char* dialog_name = "Send Message Dialog";
    static constexpr int max_rows = 8;
    static constexpr int history_limit = 100;
    MORAK_Dialog_Send_Message(MORAK_Game& game, panel_ez* parent);
    int action(panel* sender, int code, long value, long extra) override;
    int handle_mouse_down(int button, int x, int y, int ctrl, int shift) override;
    // A message log text that arrived while the dialog is open goes to the end of the history.
    void append_message(const char* text);

    struct Row {
        int slot = 0; // communications slot 1..8
        int player = 0;
        pnl_txt* name = nullptr;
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

  private:
    // The boxes into the message log's chat group and ignore flags.
    void apply_boxes();
    void tick_by_mode(int mode);
    void send_line();
    // Resumes a single-player game, makes the game screen current and deletes this dialog.
    void close_dialog();
    MORAK_Game& game_;
    int seated_ = 0;
};
