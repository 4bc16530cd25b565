#pragma once
#include <string>

// Engine code speaks Windows paths ("data\\shadow.col", "C:\\error.txt"). This maps one to the
// path to open here: '\\' becomes '/', a drive root ("C:\\") becomes the user's state folder, and
// each component is matched case-insensitively against what exists, so "data\\X.SLP" finds
// "data/x.slp". A component that does not exist keeps its spelling (the file may be created).
std::string plat_path(const char* windows_path);

// The user's state folder ($XDG_STATE_HOME/tarnholt, default ~/.local/state/tarnholt), created on
// first use. Files the original wrote at a drive root go here.
std::string plat_state_dir();

// The user's config folder ($XDG_CONFIG_HOME/tarnholt, default ~/.config/tarnholt), created on
// first use. The registry stand-in keeps its stores here.
std::string plat_config_dir();
