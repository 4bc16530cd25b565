#pragma once
// The test options of the `tarnholt` executable. They come before the program's own words and are
// not part of its command line:
//   --input SCRIPT   the input script (Engine/game/input_script.h) runs one line step after step
//                    against the current screen, an idle step of the application being a step
//   --trace          trace lines on standard output: "screen STEP NAME" when the current screen
//                    changes, "dialog STEP NAME" when a dialog opens, "file STEP NAME" per picture
//                    written, "page STEP P" and "command STEP C" from the main menu
//   --seed S         the seed the front end draws from (the clock's otherwise)
//   --port N         the session port of network games
// A script that cannot be read stops the start with exit code 2; an await not met in time or a
// click_label that finds nothing ends the program with exit code 3, naming the line on standard
// error.
#include "Engine/game/input_script.h"

#include <cstdint>
#include <string>
#include <vector>

struct MORAK_Test_Options {
    std::string input;
    VOK_Input_Script script; // read from `input` by the program's main
    bool trace = false;
    bool has_seed = false;
    uint32_t seed = 0;
    int port = 0;
};

// Takes the leading test options off argv; the index of the first word that is not one. -1 with
// `error` set for a bad option.
int morak_take_test_options(int argc, const char* const* argv, MORAK_Test_Options& out, std::string& error);

// The options of this run (set by the program's main before the application object is made).
MORAK_Test_Options& morak_test_options();
