/*
 * Keeps, for each row, a linked list of column intervals that can be added to, cut and merged.
 * Callers' spans are first clipped by clip_span, then add_span or remove_span edits the row's list
 * through insert_node and unlink_node, which draw nodes from and return them to one pool shared by
 * the rows. Row minimum and maximum are kept beside the lists so that the common cases at either
 * end are decided without a walk. Shape outlines, lines, tables and unions are all broken down
 * into single-row spans. reset empties the rows and reclaims the whole pool at once.
 */
#include "Engine/graphics/span_list.h"

#include "Platform/byte_order.h"

#include <algorithm>
#include <utility>

VOK_Span_List::VOK_Span_List(int width_in, int height_in) {
    // Later blocks hold 16 nodes per row, while the first holds one per 32 columns of each row,
    // rounded up: 640 x 480 gives 480 * 20 = 9600 nodes at first and 7680 per later block.
    growth_ = std::max(16 * height_in, 16);
    const long long first = static_cast<long long>(height_in) * ((width_in + 31) / 32);
    if (first > 0) add_block(static_cast<int>(first));
    // The row arrays and the clip use at least 16 x 16, even when a smaller or negative size was
    // asked for.
    rows = std::max(height_in, 16);
    width = std::max(width_in, 16);
    clip_first_x = 0;
    clip_last_x = width - 1;
    clip_first_row = 0;
    clip_last_row = rows - 1;
    first_nodes.assign(static_cast<size_t>(rows), nullptr);
    last_nodes.assign(static_cast<size_t>(rows), nullptr);
    row_min.assign(static_cast<size_t>(rows), 0);
    row_max.assign(static_cast<size_t>(rows), 0);
    row_counts.assign(static_cast<size_t>(rows), 0);
}

VOK_Span_List::~VOK_Span_List() = default;

void VOK_Span_List::add_block(int nodes) {
    // Nodes live in their own heap array, so growing blocks_ moves only the owning pointers and
    // node addresses held by the rows stay valid.
    Block b{std::make_unique<VOK_Span_Node[]>(static_cast<size_t>(nodes)), nodes};
    blocks_.push_back(std::move(b));
    total_nodes_ += nodes;
    available_ += nodes;
    ++blocks_added_;
    // With fresh nodes still left in an earlier block, the new one waits its turn; take_node steps
    // on to it when that block runs out.
    if (current_block_ < 0) {
        current_block_ = static_cast<int>(blocks_.size()) - 1;
        next_fresh_ = 0;
    }
}

VOK_Span_Node* VOK_Span_List::take_node() {
    // available_ counts the free list plus the unused nodes of the blocks, so once it is above
    // zero, an empty free list means current_block_ is valid.
    if (available_ <= 0) add_block(growth_);
    VOK_Span_Node* n;
    if (free_list_) {
        n = free_list_;
        free_list_ = n->next;
    } else {
        Block& b = blocks_[static_cast<size_t>(current_block_)];
        n = &b.nodes[static_cast<size_t>(next_fresh_++)];
        if (next_fresh_ >= b.size) {
            if (current_block_ + 1 < static_cast<int>(blocks_.size())) {
                ++current_block_;
                next_fresh_ = 0;
            } else {
                // The last block is used up; -1 tells add_block to start handing out from the next
                // block it makes.
                current_block_ = -1;
                next_fresh_ = -1;
            }
        }
    }
    --available_;
    n->next = n->prev = nullptr;
    return n;
}

void VOK_Span_List::give_node(VOK_Span_Node* n) {
    n->prev = nullptr;
    n->next = free_list_;
    free_list_ = n;
    ++available_;
}

// Takes corners in either order, both inclusive. A rectangle wholly outside the area leaves the
// previous clip in force.
void VOK_Span_List::set_clip(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    if (y2 < 0 || y1 >= rows || x2 < 0 || x1 >= width) return;
    clip_first_row = y1;
    clip_last_row = std::min(y2, rows - 1);
    clip_first_x = x1;
    clip_last_x = std::min(x2, width - 1);
}

// Keeps the blocks and the clip. The free list must be dropped together with the rewind to block
// 0, or a node could be handed out twice. Node pointers taken before this call are no longer
// valid.
void VOK_Span_List::reset() {
    ++frame_counter;
    free_list_ = nullptr;
    current_block_ = blocks_.empty() ? -1 : 0;
    next_fresh_ = blocks_.empty() ? -1 : 0;
    available_ = total_nodes_;
    std::fill(first_nodes.begin(), first_nodes.end(), nullptr);
    std::fill(last_nodes.begin(), last_nodes.end(), nullptr);
    std::fill(row_min.begin(), row_min.end(), 0);
    std::fill(row_max.begin(), row_max.end(), 0);
    std::fill(row_counts.begin(), row_counts.end(), 0);
}

// Orders and trims the ends in place; they may be used only when it returns true.
bool VOK_Span_List::clip_span(int& x1, int& x2, int row) const {
    if (row < clip_first_row || row > clip_last_row) return false;
    if (x1 > x2) std::swap(x1, x2);
    if (x2 < clip_first_x || x1 > clip_last_x) return false;
    x1 = std::max(x1, clip_first_x);
    x2 = std::min(x2, clip_last_x);
    return true;
}

// Links a new node ahead of before, or at the row's end when before is null. The row minimum and
// maximum are left to the caller.
VOK_Span_Node* VOK_Span_List::insert_node(size_t r, VOK_Span_Node* before, int x1, int x2) {
    VOK_Span_Node* m = take_node();
    m->first_x = x1;
    m->last_x = x2;
    VOK_Span_Node* prev = before ? before->prev : last_nodes[r];
    m->prev = prev;
    m->next = before;
    (prev ? prev->next : first_nodes[r]) = m;
    (before ? before->prev : last_nodes[r]) = m;
    ++row_counts[r];
    return m;
}

VOK_Span_Node* VOK_Span_List::unlink_node(size_t r, VOK_Span_Node* n) {
    // Both links are read first because give_node overwrites them.
    VOK_Span_Node* next = n->next;
    VOK_Span_Node* prev = n->prev;
    (prev ? prev->next : first_nodes[r]) = next;
    (next ? next->prev : last_nodes[r]) = prev;
    give_node(n);
    --row_counts[r];
    return next;
}

// Keeps the row sorted, with at least one free column between neighbours: intervals that overlap
// or merely touch are joined, hence the + 1 and - 1 in the tests.
void VOK_Span_List::add_span(int x1, int x2, int row) {
    if (!clip_span(x1, x2, row)) return;
    const size_t r = static_cast<size_t>(row);
    auto [first, last, mn, mx, count] = row_fields(r);

    if (!first) {
        insert_node(r, nullptr, x1, x2);
        mn = x1;
        mx = x2;
        return;
    }

    if (x1 <= mn) {
        if (x2 < mn - 1) { // a new leftmost interval
            insert_node(r, first, x1, x2);
        } else if (x2 >= mx) { // covers the whole row
            while (first->next)
                unlink_node(r, first->next);
            first->first_x = x1;
            first->last_x = x2;
            mx = x2;
        } else {
            VOK_Span_Node* n = first;
            // Drops nodes the span swallows or bridges. Adding 2-11 to 5-8, 12-15, 30-40 removes
            // 5-8, as 12 touches 11, then stretches 12-15 to 2-15.
            while (x2 > n->last_x && n->next && n->next->first_x <= x2 + 1)
                n = unlink_node(r, n);
            n->first_x = x1;
            if (x2 > n->last_x) n->last_x = x2;
        }
        mn = x1;
        return;
    }

    if (x2 >= mx) {
        if (x1 > mx + 1) { // a new rightmost interval
            insert_node(r, nullptr, x1, x2);
        } else {
            VOK_Span_Node* n = last;
            // The mirror image, walking left from the end: adding 9-20 to 5-8, 12-15 drops 12-15
            // and extends 5-8 to 5-20.
            while (x1 < n->first_x && n->prev && n->prev->last_x >= x1 - 1) {
                VOK_Span_Node* prev = n->prev;
                unlink_node(r, n);
                n = prev;
            }
            n->last_x = x2;
            if (x1 < n->first_x) n->first_x = x1;
        }
        mx = x2;
        return;
    }

    // Inside the row's extent.
    VOK_Span_Node* n = first;
    // Stops at the first interval that overlaps or touches the span, or lies beyond it.
    while (n && n->last_x < x1 - 1)
        n = n->next;
    if (!n) return; // cannot happen: the last node ends at the row maximum, beyond x2
    if (n->first_x > x2 + 1) {
        insert_node(r, n, x1, x2);
        return;
    }
    if (x1 < n->first_x) n->first_x = x1;
    if (n->last_x >= x2) return;
    // Absorbs followers up to the span's end, taking over the end of one that reaches further.
    // Adding 6-19 to 2-4, 10-12, 20-30 leaves 2-4, 6-30.
    while (n->next && n->next->first_x <= x2 + 1) {
        VOK_Span_Node* next = n->next;
        const int32_t next_last = next->last_x;
        unlink_node(r, next);
        if (next_last >= x2) {
            n->last_x = next_last;
            return;
        }
    }
    n->last_x = x2;
}

void VOK_Span_List::remove_span(int x1, int x2, int row) {
    if (!clip_span(x1, x2, row)) return;
    const size_t r = static_cast<size_t>(row);
    auto [first, last, mn, mx, count] = row_fields(r);
    if (!first || x2 < mn || x1 > mx) return;

    if (x1 <= mn && x2 >= mx) {
        for (VOK_Span_Node* n = first; n;) {
            VOK_Span_Node* next = n->next;
            give_node(n);
            n = next;
        }
        first = last = nullptr;
        mn = mx = count = 0;
        return;
    }

    VOK_Span_Node* n = first;
    while (n && n->last_x < x1)
        n = n->next;
    if (!n) return;
    if (n->first_x < x1 && n->last_x > x2) { // split
        // The right half is inserted before n is shortened, since it needs the old end: cutting
        // 15-20 out of 10-30 gives 10-14 and 21-30.
        insert_node(r, n->next, x2 + 1, n->last_x);
        n->last_x = x1 - 1;
        return;
    }
    if (n->first_x < x1) {
        n->last_x = x1 - 1;
        n = n->next;
    }
    // From here each node starts at or after x1, so one that ends by x2 goes entirely; the first
    // to end later loses at most its left part and ends the walk.
    while (n) {
        if (n->last_x > x2) {
            if (n->first_x <= x2) n->first_x = x2 + 1;
            break;
        }
        n = unlink_node(r, n);
    }
    if (first) {
        // Either end of the row may have been cut, so both limits are read back from the list.
        mn = first->first_x;
        mx = last->last_x;
    } else {
        mn = mx = count = 0;
    }
}

void VOK_Span_List::add_shape_outline(const uint8_t* image, size_t image_size, const uint8_t* frame_record,
                                      int x, int first_row, int mirror) {
    if (!image || !frame_record) return;
    const uint32_t outline = plat_load_le32(frame_record + 4);
    const auto w = static_cast<int32_t>(plat_load_le32(frame_record + 16));
    // Testing outline against the size first keeps the subtraction from wrapping, and dividing by
    // 4 avoids overflow in h * 4. The frame record itself is not measured, so 24 readable bytes
    // are the caller's duty.
    const auto h = static_cast<int32_t>(plat_load_le32(frame_record + 20));
    if (w <= 0 || h <= 0 || outline > image_size || (image_size - outline) / 4 < static_cast<size_t>(h))
        return;
    const int e = x + w - 1;
    for (int r = 0; r < h; ++r) {
        const int row = first_row + r;
        if (row < clip_first_row || row > clip_last_row) continue;
        const uint8_t* p = image + outline + static_cast<size_t>(r) * 4;
        const int left = plat_load_le16(p);
        const int right = plat_load_le16(p + 2);
        if (left & 0x8000) continue;
        // Mirroring swaps the margins. With x = 100, width 10, left 2 and right 3, e is 109: plain
        // covers 102-106, mirrored 103-107.
        if (mirror)
            add_widened(x + right, e - left, row);
        else
            add_widened(x + left, e - right, row);
    }
}

void VOK_Span_List::add_line(int x1, int y1, int x2, int y2) {
    walk_span_line(x1, y1, x2, y2, [this](int a, int b, int row) { add_widened(a, b, row); });
}

// The table holds byte triples of row, first column and last column, relative to x and y, and must
// finish with a row of 255, the only thing that stops the loop. At 100, 50 the entry 3, 2, 6 adds
// columns 102-106 on row 53.
void VOK_Span_List::add_span_table(const uint8_t* table, int x, int y) {
    if (!table) return;
    for (const uint8_t* p = table; p[0] != 255; p += 3)
        add_span(x + p[1], x + p[2], y + p[0]);
}

void VOK_Span_List::remove_span_table(const uint8_t* table, int x, int y) {
    if (!table) return;
    for (const uint8_t* p = table; p[0] != 255; p += 3)
        remove_span(x + p[1], x + p[2], y + p[0]);
}

void VOK_Span_List::set_union(const VOK_Span_List& a, const VOK_Span_List& b) {
    // Empties this list even when the sizes then turn out to differ. Neither a nor b may be this
    // object, as its spans would be gone before they are read.
    reset();
    if (a.rows != rows || b.rows != rows || a.width != width || b.width != width || rows <= 0) return;
    for (int row = 0; row < rows; ++row) {
        for (const VOK_Span_Node* n = a.first_nodes[static_cast<size_t>(row)]; n; n = n->next)
            add_widened(n->first_x, n->last_x, row);
        for (const VOK_Span_Node* n = b.first_nodes[static_cast<size_t>(row)]; n; n = n->next)
            add_widened(n->first_x, n->last_x, row);
    }
}
