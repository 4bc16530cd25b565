/*
 * Writes a draw area as a numbered BMP. The folder and its free space are checked first, then the
 * lowest unused number is chosen, and the picture is taken either from the area itself or, with a
 * loaded logo, from a stamped copy. Each failure returns 0 before the caller's path is touched.
 */
#include "Engine/game/screenshot.h"

#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Platform/paths.h"
#include "Platform/system.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

int vok_free_picture_number(const std::string& folder, const char* prefix, bool digits_only) {
    bool used[1000] = {};
    const size_t n = std::strlen(prefix);
    for (const plat_find_entry& e : plat_find_files((folder + "/" + prefix + "*.BMP").c_str())) {
        // Shorter names lack three characters after the prefix. The extension may supply some:
        // "scr7.BMP" yields "7.B", which is not a number.
        if (e.is_directory || e.name.size() < n + 3) continue;
        const std::string digits = e.name.substr(n, 3);
        bool all_digits = true;
        for (char c : digits)
            all_digits = all_digits && std::isdigit(static_cast<unsigned char>(c));
        if (!all_digits && digits_only) continue;
        // Just three characters are read, so "scr0123.BMP" occupies 12.
        used[all_digits ? std::stoi(digits) : 0] = true;
    }
    for (int i = 0; i < 1000; ++i)
        if (!used[i]) return i;
    return -1;
}

int vok_logo_line_x(int width, int frame_width) {
    switch (width) {
    case 800:
        return 550;
    case 1024:
        return 750;
    case 1280:
        return 940;
    default:
        return width - frame_width - 10;
    }
}

int vok_write_screenshot(VOK_Draw_Area* area, const std::string& folder, VOK_Shape* logo, std::string* path) {
    if (!area || area->width <= 0 || area->height <= 0) return 0;
    if (!plat_is_directory(folder.c_str()) && !plat_create_directories(folder.c_str())) return 0;
    uint64_t free_bytes = 0;
    if (!plat_disk_free_bytes(folder.c_str(), &free_bytes) || free_bytes < 2000000) return 0;
    const int number = vok_free_picture_number(folder, "scr", false);
    if (number < 0) return 0;
    char name[32];
    std::snprintf(name, sizeof name, "scr%03d.BMP", number);
    const std::string file = folder + "/" + name;
    int written = 0;
    if (logo && logo->is_loaded()) {
        // The logo lines go on a copy: the back buffer stays as the screen shows it.
        VOK_Draw_Area copy("SSHOT", 1);
        if (!copy.init(area->system, area->width, area->height, 0, 0)) return 0;
        area->copy_to(&copy, 0, 0, nullptr, 0);
        int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
        // A copy that cannot be locked is still saved, merely without the logo lines.
        if (copy.lock("SSHOT", 1)) {
            const int h = area->height;
            // The y leaves two rows below the frame: height 600 and a 20-row frame give 578.
            if (logo->get_frame_size(0, &w0, &h0)) logo->draw(&copy, 10, h - h0 - 2, 0, nullptr);
            if (logo->get_frame_size(1, &w1, &h1))
                logo->draw(&copy, vok_logo_line_x(area->width, w1), h - h1 - 2, 1, nullptr);
            copy.unlock("SSHOT");
        }
        written = take_snapshot(&copy, file.c_str());
    } else {
        written = take_snapshot(area, file.c_str());
    }
    if (written && path) *path = file;
    return written;
}
