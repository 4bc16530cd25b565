#pragma once
// A player's list of changed or newly explored tiles, in the order they were reported. The map
// reports terrain and elevation edits in the list of player 1; the visibility maps report the tiles
// a player explores. Readers take the pairs and the world empties the list after each update.
// An edit is flagged as such: only a machine that shows a player reports its edits, so what the
// simulation learns from the list (the objects a player has discovered) reads explored tiles only.
// `discovered` marks how many pairs have already been passed to the player's discovered lists, so
// that the player's update and the world's end of tick each pass every explored tile exactly once.
#include <cstdint>
#include <vector>

struct VOK_Tile_Change {
    int16_t x;
    int16_t y;
    uint8_t edited; // 1: a terrain or elevation edit, not an explored tile
};

class VOK_Tile_Change_List {
  public:
    VOK_Tile_Change_List() { pairs.reserve(512); }
    void add(int x, int y, bool edited = false) {
        pairs.push_back(
            {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(edited ? 1 : 0)});
        changed = 1;
        ++second_count;
    }
    void clear() {
        pairs.clear();
        changed = 0;
        second_count = 0;
        discovered = 0;
    }
    // The world empties every player's list after the player's update.
    void reset() { clear(); }
    int count() const { return static_cast<int>(pairs.size()); }
    // The tiles added since the last call, counted once.
    int32_t take_count() {
        const int32_t n = second_count;
        second_count = 0;
        return n;
    }

    std::vector<VOK_Tile_Change> pairs;
    uint8_t changed = 0;
    int32_t second_count = 0;
    int32_t discovered = 0;
};
