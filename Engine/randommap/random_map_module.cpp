/*
 * Links modules into a tree over one map, runs the children in order, and moves grid cells between
 * linked lists. A root allocates the byte and cell grids; a child copies its parent's pointers
 * when it is made, so the root needs its grids before its first child. List operations relink
 * cells in place, with the head standing as the first cell's predecessor. Running and shuffling
 * draw from the shared generator, so a change to their loops or order changes everything generated
 * afterwards.
 */
#include "Engine/randommap/random_map_module.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"

#include <algorithm>

void (*random_map_poll)() = nullptr;

VOK_RANDOM_MAP_MODULE::VOK_RANDOM_MAP_MODULE(VOK_Map* m, VOK_RANDOM_MAP_MODULE* p, bool allocate) : parent(p) {
    bind(m);
    if (parent) {
        parent->child_list.insert(parent->child_list.begin(), this);
        work_grid = parent->work_grid;
        work_grid_rows = parent->work_grid_rows;
        cell_grid = parent->cell_grid;
        cell_grid_rows = parent->cell_grid_rows;
    } else if (allocate) {
        allocate_work_grids();
    }
}

VOK_RANDOM_MAP_MODULE::~VOK_RANDOM_MAP_MODULE() {
    // Each child's destructor takes it out of this list.
    while (!child_list.empty())
        delete child_list.front();
    if (parent) {
        parent->remove_child(this);
        work_grid = nullptr;
        work_grid_rows = nullptr;
        cell_grid = nullptr;
        cell_grid_rows = nullptr;
    } else {
        free_work_grids();
    }
    bind(nullptr);
}

void VOK_RANDOM_MAP_MODULE::bind(VOK_Map* m) {
    map = m;
    if (m && !m->tiles.empty()) {
        tile_rows = m->get_tile_rows();
        width = m->width;
        height = m->height;
        last_column = width - 1;
        last_row = height - 1;
    } else {
        tile_rows = nullptr;
        // Width 0 makes on_map false for every tile, although last_column and last_row also read 0
        // here.
        width = height = last_column = last_row = 0;
    }
}

int VOK_RANDOM_MAP_MODULE::remove_child(VOK_RANDOM_MAP_MODULE* module) {
    auto it = std::find(child_list.begin(), child_list.end(), module);
    if (it == child_list.end()) return 0;
    child_list.erase(it);
    return 1;
}

// Rebinds the whole subtree but leaves the grids at the size they were allocated with.
void VOK_RANDOM_MAP_MODULE::set_map(VOK_Map* m) {
    bind(m);
    for (VOK_RANDOM_MAP_MODULE* c : child_list)
        c->set_map(m);
}

int VOK_RANDOM_MAP_MODULE::run() {
    // Stable insertion sort by ascending priority over the list order (newest first).
    std::vector<VOK_RANDOM_MAP_MODULE*> sorted;
    for (VOK_RANDOM_MAP_MODULE* c : child_list) {
        // The strict comparison places a child after those of equal priority. Priorities 3, 1, 2
        // in list order build up as 3, then 1 3, then 1 2 3.
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [&](const VOK_RANDOM_MAP_MODULE* s) { return s->priority > c->priority; });
        sorted.insert(at, c);
    }
    VOK_Random::next();
    for (VOK_RANDOM_MAP_MODULE* c : sorted) {
        if (random_map_poll) random_map_poll();
        if (!c->run()) return 0;
        VOK_Random::next();
    }
    return 1;
}

void VOK_RANDOM_MAP_MODULE::allocate_work_grids() {
    free_work_grids();
    if (width <= 0 || height <= 0) return;
    own_work.assign(size_t(width) * size_t(height), 0);
    own_cells.assign(size_t(width) * size_t(height), VOK_Random_Map_Cell());
    own_work_rows.resize(size_t(height));
    own_cell_rows.resize(size_t(height));
    for (int y = 0; y < height; ++y) {
        own_work_rows[size_t(y)] = own_work.data() + size_t(y) * size_t(width);
        own_cell_rows[size_t(y)] = own_cells.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // The list operations leave x and y alone, and pop_front reads them to report the
            // tile.
            own_cell_rows[size_t(y)][x].x = x;
            own_cell_rows[size_t(y)][x].y = y;
        }
    }
    work_grid = own_work.data();
    work_grid_rows = own_work_rows.data();
    cell_grid = own_cells.data();
    cell_grid_rows = own_cell_rows.data();
}

void VOK_RANDOM_MAP_MODULE::free_work_grids() {
    own_work.clear();
    own_work_rows.clear();
    own_cells.clear();
    own_cell_rows.clear();
    work_grid = nullptr;
    work_grid_rows = nullptr;
    cell_grid = nullptr;
    cell_grid_rows = nullptr;
}

// Resets the head without visiting its cells, so a list that still holds some must be cleared or
// detached first.
void VOK_RANDOM_MAP_MODULE::init_list(VOK_Random_Map_Cell* head) {
    *head = VOK_Random_Map_Cell();
}

VOK_Random_Map_Cell* VOK_RANDOM_MAP_MODULE::detach_list(VOK_Random_Map_Cell* head) {
    VOK_Random_Map_Cell* first = head->next;
    if (first) first->previous = nullptr;
    head->next = nullptr;
    return first;
}

void VOK_RANDOM_MAP_MODULE::clear_list(VOK_Random_Map_Cell* head) {
    VOK_Random_Map_Cell* c = head->next;
    head->next = nullptr;
    while (c) {
        VOK_Random_Map_Cell* next = c->next;
        c->next = c->previous = nullptr;
        c = next;
    }
}

// The head serves as the first cell's previous, so first, middle and last cells need no separate
// cases, and a cell in no list passes through unchanged.
void VOK_RANDOM_MAP_MODULE::unlink(VOK_Random_Map_Cell* c) {
    if (c->previous) c->previous->next = c->next;
    if (c->next) c->next->previous = c->previous;
    c->next = c->previous = nullptr;
}

void VOK_RANDOM_MAP_MODULE::insert_sorted(VOK_Random_Map_Cell* head, int x, int y, int32_t value, float key) {
    VOK_Random_Map_Cell* c = &cell_grid_rows[y][x];
    unlink(c);
    c->key = key;
    c->value = value;
    VOK_Random_Map_Cell* at = head;
    while (at->next && at->next->key < key)
        at = at->next;
    c->next = at->next;
    c->previous = at;
    if (at->next) at->next->previous = c;
    at->next = c;
}

void VOK_RANDOM_MAP_MODULE::push_front(VOK_Random_Map_Cell* head, VOK_Random_Map_Cell* c) {
    // Unlinking comes before head->next is read: if c is already first, the read would otherwise
    // return c and link it to itself.
    unlink(c);
    c->previous = head;
    c->next = head->next;
    if (head->next) head->next->previous = c;
    head->next = c;
}

VOK_Random_Map_Cell* VOK_RANDOM_MAP_MODULE::pop_front(VOK_Random_Map_Cell* head, int* x, int* y, int32_t* value) {
    VOK_Random_Map_Cell* c = head->next;
    if (!c) return nullptr;
    unlink(c);
    if (x) *x = c->x;
    if (y) *y = c->y;
    if (value) *value = c->value;
    return c;
}

void VOK_RANDOM_MAP_MODULE::reset_links() {
    if (!cell_grid) return;
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i)
        cell_grid[i].next = cell_grid[i].previous = nullptr;
}

void VOK_RANDOM_MAP_MODULE::shuffle_list(VOK_Random_Map_Cell* head) {
    VOK_Random_Map_Cell buckets[100];
    for (int pass = 0; pass < 2; ++pass) {
        for (VOK_Random_Map_Cell& b : buckets)
            init_list(&b);
        while (head->next) {
            // A draw of 32767 scales to 100, one past the last bucket, so it is held at 99.
            const int b = std::min(random_map_scale(VOK_Random::next(), 100), 99);
            push_front(&buckets[b], head->next);
        }
        // Buckets are emptied in pairs, taking one cell from each in turn while either has any.
        // Pushing to the front leaves the cells of buckets 98 and 99 at the head of the list.
        for (int b = 0; b < 100; b += 2)
            while (buckets[b].next || buckets[b + 1].next) {
                if (buckets[b].next) push_front(head, buckets[b].next);
                if (buckets[b + 1].next) push_front(head, buckets[b + 1].next);
            }
    }
}

// Cells leave whichever list holds them, not just the caller's. Radius 0 unlinks the centre alone.
void VOK_RANDOM_MAP_MODULE::unlink_square(int x, int y, int r) {
    const int x0 = std::max(x - r, 0), x1 = std::min(x + r, last_column);
    const int y0 = std::max(y - r, 0), y1 = std::min(y + r, last_row);
    for (int yy = y0; yy <= y1; ++yy)
        for (int xx = x0; xx <= x1; ++xx)
            unlink(&cell_grid_rows[yy][xx]);
}
