#pragma once
// Screenshots: the back buffer written as an 8-bit BMP "scrNNN.BMP" (NNN the lowest free number of
// 000..999) into a folder, with two logo lines stamped on in-game shots. The application's
// take_screenshot and world-run's print_screen both come here.
#include <string>

class VOK_Draw_Area;
class VOK_Shape;

// The lowest number 0..999 no file "<prefix>NNN.BMP" of the folder (a real path) uses, -1 when all
// are taken. The three characters after the prefix count as their number; other spellings count
// as 0 (only digits count for map prints, `digits_only`).
int vok_free_picture_number(const std::string& folder, const char* prefix, bool digits_only);

// The x of the second logo line for a screen width: 550 at 800, 750 at 1024, 940 at 1280, else
// width - that frame's width - 10.
int vok_logo_line_x(int width, int frame_width);

// Writes the area as the next screenshot of the folder (created when missing). With a loaded logo
// shape its frames 0 and 1 are stamped on a copy near the bottom. 1 when the file was written
// (its path in *path), 0 when no number is free, the folder cannot be made, the disk has less
// than 2,000,000 bytes free or the write failed (nothing is left behind).
int vok_write_screenshot(VOK_Draw_Area* area, const std::string& folder, VOK_Shape* logo, std::string* path);
