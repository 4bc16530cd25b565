#pragma once
// The program entry: fills the start-up record, makes the one application object, runs its message
// loop and reports a start-up failure to the user and to "C:\error.txt".
#include <string>

#include "Engine/game/base_game.h"
#include "Platform/win_types.h"

struct VOK_Startup_Record;

// The build time text the communications handler reads.
extern char vok_build_stamp[9];

// The application object until the game layer's own exists: the engine object with the game's
// language table ("language_x1.dll") loaded and the archives opened before the engine set-up, as
// the game layer's set-up does; the game table is looked up first.
class VOK_Entry_Game : public VOK_Base_Game {
  public:
    // Construction only; start() runs the set-up, so that a derived object's overrides take part.
    explicit VOK_Entry_Game(VOK_Startup_Record* record);
    ~VOK_Entry_Game() override;
    void start();
    // Loads the game table and opens the nine archives of the data folder, then the engine set-up.
    int setup() override;
    // The first screen: the product's title on the screen background.
    void show_title_screen();
    // Game table first, engine table second.
    char* load_string(int id, char* buf, int length) override;

    char game_language_name[264] = "language_x1.dll";

  private:
    HLANGUAGE game_language_ = nullptr;
    int archives_open_ = 0;
};

// Makes the application object for the record, set up and ready to ask for its error code; null
// when it cannot be made. The game layer passes its own; null means VOK_Entry_Game.
using VOK_Game_Factory = VOK_Base_Game* (*)(VOK_Startup_Record* record);

// The Windows-style command line of this process: the arguments after the program name joined with
// single blanks, at most 255 characters.
std::string vok_build_command_line(int argc, const char* const* argv);

// The entry: returns the exit code (the message loop's result, or 0 after a start-up failure).
int WinMain(HINSTANCE instance, HINSTANCE previous_instance, const char* command_line, int show_command,
            VOK_Game_Factory make_game = nullptr);

// Shows the start-up failure `code` of `game` (caption string 2001 and the code's message) and writes
// "Error #<code>" to "C:\error.txt"; deletes the game between loading the texts and showing them, as
// the destructor frees the language tables. Code 4 ends silently without deleting the game.
void vok_report_startup_failure(VOK_Base_Game* game, int code);
