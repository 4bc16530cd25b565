#pragma once
// The scenario file screen, "Scenario Editor Open": the scenarios of the player's own scenario
// folder and of the content's (the player's first), opened in the scenario editor or deleted after
// a question (the player's own files only: the content's are shared by every user).
#include "Engine/panels/dialog_panel.h"

#include <string>
#include <vector>

class pnl_btn;
class pnl_lst;
class pnl_txt;

// The scenario folders with a trailing separator: the player's own, then the content's.
std::vector<std::string> morak_scenario_folders();

class MORAK_Screen_Scenario_Editor_Open : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Scenario Editor Open";
    MORAK_Screen_Scenario_Editor_Open();
    ~MORAK_Screen_Scenario_Editor_Open() override;
    void fill_file_list();
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* title = nullptr;
    pnl_txt* caption = nullptr;
    pnl_lst* list = nullptr;
    pnl_btn* ok = nullptr;
    pnl_btn* remove = nullptr;
    pnl_btn* cancel = nullptr;

  private:
    // The file of the selected line: its folder and its name with the extension found; false when
    // no line is selected or neither extension exists any more.
    bool selected_file(std::string& folder, std::string& file) const;
    void enable_buttons();
};
