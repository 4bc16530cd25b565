#pragma once
// The mission dialog, "Mission Dialog": a full screen shown before a single-player scenario game
// starts, with the scenario's name, its picture and its texts (instructions, history, hints), one
// text button each when it has more than one; OK begins the game (the application's begin_game) and
// deletes the dialog.
#include "Engine/panels/dialog_panel.h"

#include <string>

class VOK_Bitmap;
class VOK_Scenario;
class pnl_btn;
class pnl_txt;

// Which scenario texts the dialog offers. The buttons in their order on the screen: history (text
// slot 4), instructions (slot 0), hints (slot 1).
struct MORAK_Mission_Texts {
    static constexpr int history = 0, instructions = 1, hints = 2;
    static constexpr int slots[3] = {4, 0, 1};
    // The text slot shown first (instructions before history before hints); -1: no text at all, the
    // text panel hidden.
    int first_slot = -1;
    // The button pressed at the start (an index above), -1 none.
    int pressed = -1;
    // Each button's visibility: only the texts present, and none when there is just one.
    bool shown[3] = {};
};
// From which of the slots 0, 4 and 1 hold a text.
MORAK_Mission_Texts morak_mission_texts(bool has_instructions, bool has_history, bool has_hints);

class MORAK_Screen_Mission : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Mission Dialog";
    // The scenario's texts and picture (not owned: the world's scenario outlives the dialog); the
    // title is the scenario's file name, or `name` when it has none.
    MORAK_Screen_Mission(const VOK_Scenario& scenario, const std::string& name);
    ~MORAK_Screen_Mission() override;
    void draw() override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* title = nullptr;
    pnl_txt* text = nullptr;
    pnl_btn* ok = nullptr;
    pnl_btn* text_buttons[3] = {}; // history, instructions, hints
    MORAK_Mission_Texts texts;

  private:
    void show_slot(int slot);
    const VOK_Scenario& scenario_;
    const VOK_Bitmap* picture_ = nullptr;
};
