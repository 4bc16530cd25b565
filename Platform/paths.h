#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Engine code speaks Windows paths ("data\\shadow.col", "C:\\error.txt"). This maps one to the
// path to open here: '\\' becomes '/', a drive root ("C:\\") becomes the user's state folder, and
// each component is matched case-insensitively against what exists, so "data\\X.SLP" finds
// "data/x.slp". A component that does not exist keeps its spelling (the file may be created).
std::string plat_path(const char* windows_path);

// Names that come from outside (scenario files, saved-game transfers, the network, the command
// line's log name) may only name a file inside the folder meant for them. A bare name is a plain
// file name: not empty, no '/', '\\' or ':', not "." or "..", no control characters.
bool plat_is_bare_name(const char* name);
// plat_path of folder\name for a bare name; empty (refused) for anything else. The folder is the
// caller's own (a Windows path such as "C:\\" or "savegame\\"), the name the outside one.
std::string plat_path_contained(const char* windows_folder, const char* name);

// The user's state folder ($XDG_STATE_HOME/tarnholt, default ~/.local/state/tarnholt), created on
// first use. Files the original wrote at a drive root go here.
std::string plat_state_dir();

// The user's config folder ($XDG_CONFIG_HOME/tarnholt, default ~/.config/tarnholt), created on
// first use. The registry stand-in keeps its stores here.
std::string plat_config_dir();

// The user's data folder ($XDG_DATA_HOME/tarnholt, default ~/.local/share/tarnholt), created on
// first use. Everything a player makes or keeps lives here, never in the content folder (which may
// be read-only and is shared by every user): the profile, hotkey files, saved and recorded games,
// screenshots, map prints, and the scenarios and campaigns the player writes.
std::string plat_data_dir();
// The real path of a file in the user's data folder, for a Windows-style path relative to it
// ("player.nf1", "savegame\\x.ga1"): components matched as plat_path matches them, missing parent
// folders created. Empty (refused) for an absolute path, a drive, or a ".." component. Every file a
// player makes or keeps is named through this.
std::string plat_user_path(const char* windows_relative);

// ---- Directory search, folders and temporary files ------------------------------------------

struct plat_find_entry {
    std::string name; // the entry's own spelling
    bool is_directory = false;
    uint64_t size = 0;
    uint64_t write_time = 0; // last modification, nanoseconds since 1970
};

// Matches a name against a pattern of '*' (any run) and '?' (any one character), ignoring case.
bool plat_wildcard_match(const char* pattern, const char* name);
// Lists the entries of a folder whose names match the last component of a Windows-style pattern
// ("data\\*.SLP", "saves\\auto???.ga1"); the folder part is mapped as plat_path does. Without
// wildcards it finds the one entry of that name (in any case). "." and ".." are left out.
// Sorted by name ignoring case; empty when nothing matches.
std::vector<plat_find_entry> plat_find_files(const char* windows_pattern);

// Windows-style path tests and changes (paths mapped as plat_path does).
bool plat_file_exists(const char* windows_path);
bool plat_is_directory(const char* windows_path);
// Creates one folder; false when it exists already or cannot be made.
bool plat_create_directory(const char* windows_path);
// Creates a folder and every missing parent; true when it exists afterwards.
bool plat_create_directories(const char* windows_path);
bool plat_delete_file(const char* windows_path);
bool plat_rename_file(const char* old_windows_path, const char* new_windows_path);

// The folder for temporary files ($TMPDIR, else /tmp), with a trailing '/'.
std::string plat_temp_dir();
// Creates a new empty file with a unique name starting with prefix in folder (null or empty:
// plat_temp_dir()) and returns its real path; empty on failure.
std::string plat_make_temp_file(const char* folder, const char* prefix);
// Opens an unnamed temporary file for reading and writing, removed when closed; a handle for
// Platform/file.h, or -1.
int plat_open_temp_file();
// A folder of this process's own (mode 0700, a fresh name under plat_temp_dir()), made on first use
// and removed with its files when the process ends; with a trailing '/'. Empty when it cannot be
// made. Files other programs must be handed by name go here, never under a fixed name in the shared
// temporary folder.
std::string plat_private_temp_dir();
// Writes size bytes as a new file at path (mode 0600): a file of that name is removed first, the new
// one is created exclusively and a symbolic link is never followed. False (nothing left behind) on
// any failure.
bool plat_write_new_file(const std::string& path, const void* data, size_t size);
