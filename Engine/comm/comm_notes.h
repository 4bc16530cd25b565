#pragma once
// The notifications the communications handler posts to the window (the code; the value travels as
// the message's parameter). The screens between the menu and the game answer them.
namespace comm_note {
constexpr int paused = 6050;  // the game was paused (by any machine)
constexpr int resumed = 6051; // and goes on
constexpr int file_progress = 6056;
constexpr int file_done = 6058;
constexpr int update_players = 6061;
constexpr int update_params = 6063;
constexpr int launch_game = 6064;
constexpr int cancel_game = 6066;
constexpr int host_exited = 6067;
constexpr int player_kicked = 6068;
constexpr int out_of_sync = 6074;
constexpr int became_host = 6075;
constexpr int player_dropped = 6076;
constexpr int other_player_dropped = 6077;
constexpr int player_resigned = 6078;
constexpr int player_defeated = 6079;
constexpr int join_accepted = 6082;
constexpr int shared_data_sent = 6085;
constexpr int no_opponents = 6086;
constexpr int scenario_game = 6088; // a scenario arrived whole
constexpr int file_error = 6090;    // a file could not be received
constexpr int save_and_exit = 6089;
constexpr int restart_replay = 6092; // the game screen asks for its recording to play again
constexpr int player_color = 6096;
constexpr int player_civilization = 6097;
constexpr int player_team = 6098;
constexpr int countdown = 6099;
constexpr int rejected = 6100;
constexpr int host_left = 6102;
} // namespace comm_note
