#pragma once
// The scenario file screen, "Scenario Editor Open": the scenarios of the player's own scenario
// folder and of the content's (the player's first), opened in the scenario editor or deleted after
// a question (the player's own files only: the content's are shared by every user).
//
// The scenario choice screen, "Select Scenario Screen": the scenarios a game can be set up with,
// opened over the setup screen, which it hands the choice (code 1) or the cancel (code 2).
#include "Engine/panels/dialog_panel.h"

#include <cstdint>
#include <string>
#include <vector>

class pnl_btn;
class pnl_lst;
class pnl_txt;

// The scenario folders with a trailing separator: the player's own, then the content's.
std::vector<std::string> morak_scenario_folders();

// The file of a scenario by its bare name (no extension): the player's own folder first, then the
// content's, ".sc1" before ".scx" in each. False for a name that is not a plain file name (a path,
// "..", control characters, too long) or when no such file exists.
bool morak_find_scenario(const std::string& name, std::string& folder, std::string& file);

// The CRC-32 (the common one: start 0xFFFFFFFF, result complemented) of a whole file, a Windows-style
// or real path; 0 when it is missing, empty, unreadable or larger than a scenario may be. Network
// games tell two copies of a scenario apart by it.
uint32_t morak_file_checksum(const std::string& path);

// The copy of a network game's scenario on this machine: a file of the bare name (".sc1", then
// ".scx") whose checksum is `checksum`, in the player's own folder, the content's, or the folder a
// different copy's transfer went to (morak_scenario_receive_folder). False when there is none.
bool morak_find_scenario_copy(const std::string& name, uint32_t checksum, std::string& folder,
                              std::string& file);

// Where a scenario sent by the host is received: the player's own scenario folder, or, when a file
// of that name is there already (a different copy, never replaced), a folder of received copies kept
// apart by checksum. Created when missing; empty when it cannot be made.
std::string morak_scenario_receive_folder(const std::string& name, uint32_t checksum);

// Whether a scenario of the folders may be offered for a game: the editor's working files
// ("gencomb", and names beginning "default") are left out.
bool morak_scenario_offered(const std::string& name);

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

class MORAK_Screen_Select_Scenario : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Select Scenario Screen";
    MORAK_Screen_Select_Scenario();
    ~MORAK_Screen_Select_Scenario() override;
    void fill_scenario_list();
    int handle_idle() override;
    int action(panel* sender, int code, long value, long extra) override;

    pnl_txt* title = nullptr;
    pnl_txt* caption = nullptr;
    pnl_lst* list = nullptr;
    pnl_btn* ok = nullptr;
    pnl_btn* cancel = nullptr;

  private:
    // Hands the result to the setup screen (1 chosen, 2 cancelled), makes it current and deletes
    // this screen.
    void hand_over(int code);
    bool filled_ = false;
};
