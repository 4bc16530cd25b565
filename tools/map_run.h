#pragma once
// tarnholt-tool map-run SCRIPT: runs one map operation per line on a map of the engine, for checks
// and for modders. A line is the operation's name and its arguments as decimal numbers (sight
// operations take the player first; file operations a path). Queries print one line each. Blank
// lines and lines starting with '#' are skipped. A bad line, or an operation the map refuses, stops
// the run with a one-line error that names the line.
//
// The map has the 96 x 48 tile geometry of the sample content, all 55 terrains enabled (blend
// priority = terrain number), players 0..8 with one visible map each, and player 1 viewing.
// `seed N` generates a map of the current size with a small generator of its own that fills the
// map through the map's own operations, seeded by the map's generation protocol.
#include <cstdio>
#include <string>

// With a data file the map is the game's map in a world read from that file (the nature player and
// two players, a 32 x 32 map of terrain 0): the game map's cliff, flat-only, copy and paste and
// level operations, the launch (`set_map_type T`, `generate_script_map W H NAME OVERRIDE`, NAME "-"
// for none, which prints the script and resource it launches), `make_object P MASTER X Y`, the
// queries `find_cliff_piece CX CY`, `tile X Y` and `objects X Y`, and the placement operations of a
// player's master type (`can_place P MASTER X Y ...`, `clamp_position`, `draw_at`, ...) run by name.
//
// 0 when every line ran, 1 with the error in `error` otherwise.
int map_run(const std::string& script_path, FILE* out, std::string& error, const std::string& data_path = "");

// A word of a script as an error line shows it: printable ASCII as it is, every other byte (and the
// backslash) as \xHH, and only the first 40 bytes, followed by the word's length when it is longer.
std::string map_run_shown_token(const std::string& token);
