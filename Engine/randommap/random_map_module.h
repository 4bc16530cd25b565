#pragma once
// The random map generator's modules: a small tree of nodes that work on one tile map. A root makes
// one child per generation stage and runs them by ascending priority; every module of a tree shares
// the root's two scratch grids (a byte per tile and a cell per tile). Cells are linked into doubly
// linked lists that serve as frontiers, candidate lists and priority queues, so a stage of any size
// allocates nothing while it runs.
//
// Every machine of a game must generate the same map from the same seed: the draws from the shared
// generator (VOK_Random) and every tie-break of the lists below are part of the contract.
#include <cstdint>
#include <vector>

class VOK_Map;
struct VOK_Tile;

// One cell per tile; a list is anchored by a head cell outside the grid (x = y = -1). A cell is in at
// most one list: every operation that links a cell first takes it out of the list it is in.
struct VOK_Random_Map_Cell {
    int32_t x = -1;
    int32_t y = -1;
    int32_t value = 0;
    float key = 0.0f; // sort key of sorted lists
    VOK_Random_Map_Cell* next = nullptr;
    VOK_Random_Map_Cell* previous = nullptr;
};

// r x n / 32767 with r a draw (0..32767): exact for every 32-bit n, never overflowing.
inline int32_t random_map_scale(int r, int32_t n) {
    return static_cast<int32_t>(static_cast<int64_t>(r) * n / 32767);
}

// Called before each stage of a run so that a network game stays responsive (the application sets
// it); it must not draw from the shared generator.
extern void (*random_map_poll)();

class VOK_RANDOM_MAP_MODULE {
  public:
    // With a parent the module links itself at the head of the parent's child list and shares the
    // parent's grids; a root with allocate set makes its own grids for the map.
    VOK_RANDOM_MAP_MODULE(VOK_Map* map, VOK_RANDOM_MAP_MODULE* parent, bool allocate);
    // Deletes the children (the child list owns them), leaves the parent's list, frees owned grids.
    virtual ~VOK_RANDOM_MAP_MODULE();
    VOK_RANDOM_MAP_MODULE(const VOK_RANDOM_MAP_MODULE&) = delete;
    VOK_RANDOM_MAP_MODULE& operator=(const VOK_RANDOM_MAP_MODULE&) = delete;

    // 1 on success, 0 on failure. The base runs the children by priority (equal priorities: the
    // newest child first), drawing one number before the first and one after each success.
    virtual int run();

    // tree
    int remove_child(VOK_RANDOM_MAP_MODULE* module);
    void set_map(VOK_Map* map);
    const std::vector<VOK_RANDOM_MAP_MODULE*>& children() const { return child_list; }

    // grids
    void allocate_work_grids();
    void free_work_grids();
    uint8_t& work(int x, int y) { return work_grid_rows[y][x]; }
    VOK_Random_Map_Cell& cell(int x, int y) { return cell_grid_rows[y][x]; }

    // cell lists
    static void init_list(VOK_Random_Map_Cell* head);
    static VOK_Random_Map_Cell* detach_list(VOK_Random_Map_Cell* head);
    // Before the first element whose key is at or above the new key, so the newest of equal keys
    // comes first (a list of zero keys is a stack).
    void insert_sorted(VOK_Random_Map_Cell* head, int x, int y, int32_t value, float key);
    static void push_front(VOK_Random_Map_Cell* head, VOK_Random_Map_Cell* c);
    // Null (outputs untouched) for an empty list.
    static VOK_Random_Map_Cell* pop_front(VOK_Random_Map_Cell* head, int* x, int* y, int32_t* value);
    static void unlink(VOK_Random_Map_Cell* c);
    // Empties the list and clears the links of its cells: a cut list whose cells kept their links to
    // each other would let a later unlink of one of them rewrite a cell already moved elsewhere.
    static void clear_list(VOK_Random_Map_Cell* head);
    void reset_links();
    // Two passes through 100 buckets: two draws per cell, none for an empty list.
    static void shuffle_list(VOK_Random_Map_Cell* head);

    // Unlinks the cells of the square of half side r around (x, y), clipped to the map.
    void unlink_square(int x, int y, int r);
    bool on_map(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    VOK_RANDOM_MAP_MODULE* parent = nullptr;
    VOK_Map* map = nullptr;
    VOK_Tile** tile_rows = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t last_column = 0;
    int32_t last_row = 0;
    float priority = 0.0f;
    uint8_t* work_grid = nullptr;
    uint8_t** work_grid_rows = nullptr;
    VOK_Random_Map_Cell* cell_grid = nullptr;
    VOK_Random_Map_Cell** cell_grid_rows = nullptr;

  private:
    void bind(VOK_Map* m);
    std::vector<VOK_RANDOM_MAP_MODULE*> child_list; // newest first
    // A root's own grids (children only point into them).
    std::vector<uint8_t> own_work;
    std::vector<uint8_t*> own_work_rows;
    std::vector<VOK_Random_Map_Cell> own_cells;
    std::vector<VOK_Random_Map_Cell*> own_cell_rows;
};
