#pragma once
// tarnholt-tool rms-parse and rms-run: a random map script through the game's script module, for
// modders and checks.
//
//   rms-parse [options] SCRIPT   prints the stage blocks (every record, every field), the labels and
//                                constants, the error list and the draws the parse made
//   rms-run [options] SCRIPT     parses, completes the blocks (teams, land placement and points,
//                                scaling, avoidance points, connection points) and prints them,
//                                then runs the land, elevation, cliff, terrain and connection
//                                stages on a blank map and prints CRC-32s of the work grid, the
//                                terrain and the elevation bytes and the draw counts
//
// Options: --size W,H (map tiles, default 100,100), --map-size N (0..5), --map-type N,
// --game-type N, --resources N, --teams-together, --players N (1..8 besides nature, default 2),
// --ally P,Q (P and Q regard each other as allies; repeatable), --seed N (default 1),
// --base FILE (the base definitions, built-in resource 54000), --res N,FILE (the file stands for
// built-in resource N; repeatable), --builtin (the script is read as a built-in one, which loads
// the base definitions itself), and for rms-run --data FILE (a world of the main data file: the
// objects are made for its players, whose start positions stand), and --avoid X,Y,R,W
// (a player land the stages keep away from; repeatable), --start P,X,Y (player P's start position,
// where a script without lands puts its land points; repeatable), --only STAGE (land, elevation,
// cliffs, terrain or connections: only that stage runs) and --dump (the work grid, terrain and
// elevation as rows), --zones N (after the stages: for each player the zone of its start, its first
// land point, on the map's zone map for terrain table N, and "one zone: 1" when every start is
// reachable over that table's passable terrain from player 1's). Includes are read from the script's
// folder.
//
// rms-run --numeric TYPE --data FILE [--size W,H --players N --ally P,Q --seed N --tech-level N --zones N]
// takes no script: the data file's numeric definition of the map type through the game map's
// numeric generation (the seed as the map seed), printing the prepared blocks, the generator's log,
// every player's objects (master, owner, x, y by id), the draws and the terrain and elevation CRCs.
//
// rms-run --batch FILE makes several maps in one process: each line of FILE holds one run's options
// and script, tab-separated. Each run's output comes between "== run N" and "== exit CODE" (with
// the run's error after the code when it failed), as the run alone prints it. The runs with the
// same --data share one world of that file, read once, each starting a new blank map game on it.
// The batch exits 1 when a run failed, 2 for an empty file.
#include <cstdio>
#include <string>
#include <vector>

// 0 done, 1 the script cannot be read, 2 bad options (error says why).
int rms_command(bool run, const std::vector<std::string>& args, FILE* out, std::string& error);
