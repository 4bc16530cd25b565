/*
 * Uses outside programs to capture the whole X screen and count its pixels by colour, for tests of
 * real windows. Call x_screen_unavailable first, because capture_screen answers a missing tool
 * with just an empty map.
 */
#include "Platform/testing/screen_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

const char* x_screen_unavailable(bool need_tools) {
    // SDL's dummy driver opens no real window, so it counts as no display even when DISPLAY is
    // set.
    if (!std::getenv("DISPLAY") || env_is("SDL_VIDEODRIVER", "dummy")) return "no X display (run under xvfb-run)";
    if (need_tools && std::system("command -v xwd >/dev/null && command -v convert >/dev/null") != 0)
        return "xwd or ImageMagick missing";
    return nullptr;
}

std::map<Screen_Colour, long> capture_screen(const std::string& scratch) {
    std::map<Screen_Colour, long> counts;
    if (std::system(("xwd -root -silent > '" + scratch + "'").c_str()) != 0) return counts;
    std::FILE* p = popen(("convert '" + scratch + "' -format %c histogram:info:- 2>/dev/null").c_str(), "r");
    if (p) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            long n = 0;
            // Lines with equal red, green and blue add up; a line that fits neither pattern is
            // skipped.
            int r = 0, g = 0, b = 0;
            // "  102240: (250, 10, 20) #FA0A14 srgb(250,10,20)"
            if (std::sscanf(line, " %ld: (%d,%d,%d", &n, &r, &g, &b) == 4 ||
                std::sscanf(line, " %ld: ( %d, %d, %d", &n, &r, &g, &b) == 4)
                counts[Screen_Colour{r, g, b}] += n;
        }
        pclose(p);
    }
    std::remove(scratch.c_str());
    return counts;
}

std::string colour_hex(const Screen_Colour& c) {
    // Holds '#', six digits and the ending zero; 250, 10, 20 gives "#FA0A14".
    char s[8];
    std::snprintf(s, sizeof s, "#%02X%02X%02X", std::get<0>(c) & 0xFF, std::get<1>(c) & 0xFF, std::get<2>(c) & 0xFF);
    return s;
}
