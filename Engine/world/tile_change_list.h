#pragma once
// A player's list of changed or newly explored tiles, in the order they were reported. The map
// reports terrain and elevation edits in the list of player 1; the visibility maps report the tiles
// a player explores. Readers take the pairs and the world empties the list after each update.
#include <cstdint>
#include <vector>

struct VOK_Tile_Change {
    int16_t x;
    int16_t y;
};

class VOK_Tile_Change_List {
  public:
    void add(int x, int y) {
        pairs.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        changed = 1;
    }
    void clear() {
        pairs.clear();
        changed = 0;
    }
    int count() const { return static_cast<int>(pairs.size()); }

    std::vector<VOK_Tile_Change> pairs;
    uint8_t changed = 0;
};
