#pragma once
// world-run's lines of the game's buildings, of the players' copies under fog and of the simulated
// terrain.
#include <cstdio>

class VOK_Game_World;

// One line per building, by id: "building ID MASTER OWNER X Y STATE PROGRESS HP QUEUE GX GY GATE"
// (progress and hit points as the bits of their floats; the queue as type*count items, "-" empty;
// the gather point -1 -1 when unset; the gate "-", "open", "closed" or "locked").
void world_run_dump_buildings(const VOK_Game_World& world, FILE* out);
// One line per copy under fog, by owner, source and place: "copy OWNER SOURCE SOURCE_OWNER MASTER X Y
// HIDDEN" (the source's id, -1 once it is gone; the source's master id; the hidden-for mask in hex).
void world_run_dump_copies(const VOK_Game_World& world, FILE* out);
// One line per map row: "terrain Y T0 T1 ...".
void world_run_print_terrain(const VOK_Game_World& world, FILE* out);
