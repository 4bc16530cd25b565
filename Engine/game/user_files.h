#pragma once
// Where the player's own files live: in the user's data folder (plat_user_path), never beside the
// content, which may be read-only and is shared by every user of the machine.
#include <string>

// The path of a file the player keeps (a relative, Windows-style name such as "player3.hki") in the
// user's data folder. When the user's folder has no such file yet and the content folder (the folder
// the game runs in) holds one left by an earlier version, that one is copied to the user's folder
// once; the old file is neither changed nor deleted. Empty when the name cannot be placed there.
std::string vok_user_file_path(const char* relative);

// The profile's path ("player.nf1" in the user's data folder), carried over as above.
std::string vok_profile_path();
