#pragma once
// What each player sees. The unified visible map keeps one 32-bit cell per tile: bit p while player
// p's sight covers the tile, bit 16 + p once p has explored it (players 0..15). A player visible map
// counts per tile how many of its player's sight sources cover it (255 unexplored, 0 explored and
// not seen, 1..249 seen; 250..254 only after sight was removed from an unexplored tile, still
// unexplored) and writes the crossings between seen and not seen into the unified cells.
// Queries answer 15 visible, 128 explored, 0 unexplored through the asking player's masks, so a
// player also sees what its vision partners see.
#include <cstdint>
#include <memory>
#include <vector>

// Half widths of the sight circles by radius (0..20) and |dy| (0..radius): the shape every sight
// and coverage pass marks, so that what a player sees and what the world counts agree.
extern const uint8_t vok_sight_half_widths[21][21];

class Byte_Writer;
class VOK_Record_In;
class VOK_Map;
class VOK_Player;
class VOK_Game_World;

constexpr int visibility_visible = 15;
constexpr int visibility_explored = 128;
constexpr int sight_radius_limit = 20;

// One row of a sight circle: the row offset and the first and last column offsets.
struct VOK_Sight_Row {
    int16_t dy;
    int16_t first;
    int16_t last;
};

class VOK_Unified_Visible_Map {
  public:
    VOK_Unified_Visible_Map(int width, int height);
    ~VOK_Unified_Visible_Map();
    VOK_Unified_Visible_Map(const VOK_Unified_Visible_Map&) = delete;
    VOK_Unified_Visible_Map& operator=(const VOK_Unified_Visible_Map&) = delete;

    void write(Byte_Writer& out) const;
    // Reads a saved grid that must be expected_width x expected_height (a map's grid is made with
    // the saved size first); false on a short record or another size.
    bool read(VOK_Record_In& in, int expected_width, int expected_height);
    // The same parse into a separate cell array, leaving every grid alone.
    static bool read_cells(VOK_Record_In& in, int expected_width, int expected_height,
                           std::vector<uint32_t>& out);
    // Takes cells of this grid's size and points the row table at them.
    void take_cells(std::vector<uint32_t>&& loaded);

    // The row of cells at y; null at or above the height (y 0..255).
    uint32_t* row(int y) { return row_table[y]; }

    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> cells;

    // The row table of the grid (null above its height) and the flag that suspends all sight changes
    // of the map's players. Each map has its own: two worlds never share their sight.
    uint32_t* row_table[256] = {};
    uint8_t sight_suspended = 0;

  private:
    void set_rows();
};

class VOK_Player_Visible_Map {
  public:
    VOK_Player_Visible_Map(VOK_Map* map, VOK_Player* player);
    // Reads the saved form; the player is the world's player of the saved number. Null when the
    // record is short, the size differs from the map's, the player number is not 0..15 or the world
    // has no such player.
    static std::unique_ptr<VOK_Player_Visible_Map> from_record(VOK_Record_In& in, VOK_Game_World* world);
    ~VOK_Player_Visible_Map();
    VOK_Player_Visible_Map(const VOK_Player_Visible_Map&) = delete;
    VOK_Player_Visible_Map& operator=(const VOK_Player_Visible_Map&) = delete;

    void write(Byte_Writer& out) const;
    bool save(int stream) const;

    // queries
    uint8_t get_visibility(int x, int y) const;
    float get_explored_fraction() const;
    static const VOK_Sight_Row* get_sight_table(int radius, int corner, int* row_count);

    // sight
    int add_sight(int x, int y, int radius, int corner, int shown);
    void remove_sight(int x, int y, int radius, int corner, int shown);
    int add_sight_rect(int x0, int y0, int x1, int y1, int shown);
    void remove_sight_rect(int x0, int y0, int x1, int y1, int shown);
    int explore_rect(int x0, int y0, int x1, int y1, int shown);
    void explore_all();
    void set_all(uint8_t value);
    // Suspends (or resumes) the sight changes of every player of the map.
    void suspend_sight_updates(int flag);

    uint8_t cell(int x, int y) const { return cells[size_t(y) * size_t(width) + size_t(x)]; }

    VOK_Game_World* world = nullptr;
    VOK_Player* player = nullptr;
    VOK_Map* map = nullptr;
    std::vector<uint8_t> cells;
    int32_t width = 0;
    int32_t height = 0;
    int32_t explored_count = 0;
    int32_t tile_count = 0;
    uint32_t visible_bit = 0;
    uint32_t visible_clear = 0;
    uint32_t explored_bit = 0;
    uint32_t explored_clear = 0;

  private:
    VOK_Player_Visible_Map() = default;
    void set_bits(int number);
    VOK_Player* vision_receiver() const;
    void add_tile(int x, int y, int shown, bool circle, VOK_Player* receiver, int* newly);
    void remove_tile(int x, int y, int shown);
    uint32_t* unified(int x, int y) const;
    // The map's unified grid, none without a map; whether its sight changes are suspended.
    VOK_Unified_Visible_Map* unified_map() const;
    bool sight_suspended() const;
};
