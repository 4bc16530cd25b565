/*
 * Turns a text palette into a table that maps each colour to its darkened counterpart. The parser
 * splits the text at whitespace and fills a Palette, the table maker scales every colour and looks
 * up the closest entry, and the last function prints the result. A palette must have all 256
 * entries before a table is made from it, which a successful parse guarantees.
 */
#include "tools/palette_text.h"

#include <cmath>
#include <cstdlib>

// Compares squared distances over first to last inclusive, cut off at the palette's end. Ties keep
// the lower index, and an empty range returns first.
uint8_t Palette::nearest(int r, int g, int b, int first, int last) const {
    int best = first;
    long best_d = -1;
    for (int i = first; i <= last && i < int(colours.size()); ++i) {
        const long dr = colours[i][0] - r, dg = colours[i][1] - g, db = colours[i][2] - b;
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return uint8_t(best);
}

bool parse_text_palette(const std::string& text, Palette& out, std::string& error) {
    std::vector<std::string> tokens;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!cur.empty()) tokens.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) tokens.push_back(cur);
    if (tokens.size() < 3) {
        error = "a palette starts with two header words and the entry count";
        return false;
    }
    auto number = [](const std::string& s, int& v) {
        char* end = nullptr;
        const long x = std::strtol(s.c_str(), &end, 10);
        v = int(x);
        // The whole token must be a number: "12a", "-1" and "256" are all refused.
        return end && *end == 0 && x >= 0 && x <= 255;
    };
    if (tokens[2] != "256") {
        error = "the game palette has 256 entries, not " + tokens[2];
        return false;
    }
    if (tokens.size() != 3 + 3 * 256) {
        error =
            "expected 256 red, green, blue triples, found " + std::to_string(tokens.size() - 3) + " numbers";
        return false;
    }
    // Reached only once the counts are right; a bad component after this leaves out partly filled.
    out.colours.assign(256, {});
    for (size_t i = 0; i < 256; ++i)
        for (size_t c = 0; c < 3; ++c) {
            int v = 0;
            // Three header words come first, so entry 2's blue is token 3 + 6 + 2 = 11.
            if (!number(tokens[3 + 3 * i + c], v)) {
                error = "entry " + std::to_string(i) + " has a component outside 0..255";
                return false;
            }
            out.colours[i][c] = uint8_t(v);
        }
    return true;
}

std::array<uint8_t, 256> make_shadow_table(const Palette& palette, double darkness) {
    std::array<uint8_t, 256> t{};
    // Entry 0 is skipped and keeps its zero, so it maps to itself. Elsewhere a darkness of 0.5
    // turns a component of 200 into 100.
    for (int i = 1; i < 256; ++i) {
        const auto& c = palette.colours[i];
        t[i] = palette.nearest(int(std::lround(c[0] * darkness)), int(std::lround(c[1] * darkness)),
                               int(std::lround(c[2] * darkness)));
    }
    return t;
}

std::string shadow_table_text(const std::array<uint8_t, 256>& table) {
    std::string s;
    for (uint8_t v : table)
        s += std::to_string(v) + "\r\n";
    return s;
}
