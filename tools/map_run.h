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

// 0 when every line ran, 1 with the error in `error` otherwise.
int map_run(const std::string& script_path, FILE* out, std::string& error);

// A word of a script as an error line shows it: printable ASCII as it is, every other byte (and the
// backslash) as \xHH, and only the first 40 bytes, followed by the word's length when it is longer.
std::string map_run_shown_token(const std::string& token);
