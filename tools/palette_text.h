#pragma once
// The text palette of the content, read the way the game reads palette files: blank- and
// line-separated tokens, the first two skipped, then the entry count and that many red, green,
// blue triples. Also the nearest-colour search the pictures use and the shadow table.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Palette {
    std::vector<std::array<uint8_t, 3>> colours;

    // The index among first..last whose colour is nearest (sum of squared differences; the
    // lowest index wins a tie). Pictures draw with indexes 10 to 245: the rest are replaced by
    // system colours at run time.
    uint8_t nearest(int r, int g, int b, int first = 10, int last = 245) const;
};

// False with a message when the text is not a palette of exactly 256 entries.
bool parse_text_palette(const std::string& text, Palette& out, std::string& error);

// The shadow table: entry i is the palette colour nearest to colour i darkened to the given
// fraction; entry 0 stays 0.
std::array<uint8_t, 256> make_shadow_table(const Palette& palette, double darkness = 0.5);

// "data\shadow.col": 256 lines of one decimal number each, CR LF.
std::string shadow_table_text(const std::array<uint8_t, 256>& table);
