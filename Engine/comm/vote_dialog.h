#pragma once
// The vote dialog that the turn loop opens when a network game stalls, as the handler sees it. The
// dialog itself belongs to the information screens; they make one through the handler's services
// (VOK_Comm_Services::open_vote_dialog) and close it through close(), which also clears the
// handler's link (clear_vote_dialog).
#include <string>

class VOK_Vote_Dialog {
  public:
    virtual ~VOK_Vote_Dialog() = default;
    // Refreshes each player's status from the handler (every turn step while open).
    virtual void step() = 0;
    // Sets a player's status in the dialog (4: left or announced its quit).
    virtual void update_status(int player, int status) = 0;
    // 1 when the dialog has been open a minute and the player has been silent as long.
    virtual int drop_recommended(int player) const = 0;
    // 1 when the votes and the remaining players let the game go on.
    virtual int game_can_continue() const = 0;
    // 1 with a file name and a number when the players chose to save and leave.
    virtual int game_can_save_and_exit(std::string* name, int* number) const = 0;
    // 1 on the host, or on the machine next in line to become host.
    virtual int is_host_or_candidate() const = 0;
    // Makes the game screen current again and removes the dialog.
    virtual void close() = 0;
};
