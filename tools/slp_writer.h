#pragma once
// Our own SLP encoder: frames drawn as 8-bit pixel grids become an SLP image that the engine's
// shape loader and renderer read. Each pixel is transparent, a plain palette index, a
// player-colour byte (ORed with the player colour when drawn) or a shadow (the shadow table
// remaps what is already on screen).
#include <cstdint>
#include <string>
#include <vector>

enum class Slp_Pixel : uint8_t { transparent = 0, colour = 1, player = 2, shadow = 3 };

struct Slp_Frame {
    int width = 0;
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::vector<uint8_t> index;  // width * height palette indexes (player pixels: the data byte)
    std::vector<Slp_Pixel> kind; // width * height

    Slp_Frame() = default;
    Slp_Frame(int w, int h, int hx = 0, int hy = 0)
        : width(w), height(h), hot_x(hx), hot_y(hy), index(size_t(w) * h, 0),
          kind(size_t(w) * h, Slp_Pixel::transparent) {}

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void set(int x, int y, uint8_t colour) { put(x, y, colour, Slp_Pixel::colour); }
    void set_player(int x, int y, uint8_t data) { put(x, y, data, Slp_Pixel::player); }
    void set_shadow(int x, int y) { put(x, y, 0, Slp_Pixel::shadow); }
    void clear(int x, int y) { put(x, y, 0, Slp_Pixel::transparent); }
    void put(int x, int y, uint8_t v, Slp_Pixel k) {
        if (!inside(x, y)) return;
        index[size_t(y) * width + x] = v;
        kind[size_t(y) * width + x] = k;
    }
    Slp_Pixel kind_at(int x, int y) const { return kind[size_t(y) * width + x]; }
    uint8_t index_at(int x, int y) const { return index[size_t(y) * width + x]; }
};

// Encodes the frames into one SLP image. The comment is cut or padded to 24 characters.
// Frames must be at most 32767 pixels wide and high (bit 15 of a row margin marks an empty row);
// an empty frame list, or a frame of negative or larger size, gives an empty result.
std::vector<uint8_t> slp_encode(const std::vector<Slp_Frame>& frames,
                                const std::string& comment = "Tarnholt content builder");
