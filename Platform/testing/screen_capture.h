#pragma once
// Shared by the tests that look at a real window: whether an X display and the outside screenshot tools
// (xwd, ImageMagick's convert) are there, and what colours the whole X screen shows.
#include <map>
#include <string>
#include <tuple>

using Screen_Colour = std::tuple<int, int, int>;

// True when the environment variable is set to exactly value.
bool env_is(const char* name, const char* value);

// Why a real-window test cannot run here ("no X display ..." or "xwd or ImageMagick missing"), or
// nullptr when it can. need_tools false asks only for the display (tests that send input, not capture).
const char* x_screen_unavailable(bool need_tools = true);

// Pixel counts per colour of the whole X screen, captured by xwd and counted by ImageMagick. The
// capture goes through a scratch file of the given name in the working folder, removed afterwards.
// Empty when the capture failed.
std::map<Screen_Colour, long> capture_screen(const std::string& scratch = "screen_capture.xwd");

// "#RRGGBB" in upper-case hex, as ImageMagick prints it.
std::string colour_hex(const Screen_Colour& c);
