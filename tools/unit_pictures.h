#pragma once
// The pictures of the game's objects: unit figures by facing and animation frame, buildings on their
// footprint diamond, resources and missiles. Player-colour areas and shadows are marked so that every
// player's objects take their own colour.
#include "tools/palette_text.h"
#include "tools/slp_writer.h"

#include <string>
#include <vector>

// The generators (archives.txt "slp NAME ARGS"):
//   figure STYLE ANGLES FRAMES   STYLE worker, soldier, archer, rider, priest, siege, ship, animal,
//                                missile; ANGLES 1 or a multiple of 4, stored mirrored as the sprites
//                                expect (facings ANGLES/4 to 3*ANGLES/4), FRAMES per facing
//   building STYLE SIZE          STYLE centre, house, barracks, range, stable, workshop, dock, mill,
//                                store, tower, wall, gate, temple, market, farm, wonder, site; SIZE in
//                                tiles, 1 to 5
//   resource STYLE FRAMES        STYLE tree, metal, nova, bush, fish; FRAMES variants
// False with a message for an unknown generator or bad arguments.
bool make_object_picture(const std::string& generator, const std::vector<std::string>& args,
                         const Palette& palette, std::vector<Slp_Frame>& frames, std::string& error);
