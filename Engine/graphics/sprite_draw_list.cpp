/*
 * Records the shapes and primitives of a frame in pooled nodes and links them into lists by screen
 * row, then by draw level. add_shape and add_primitive refuse what falls outside the accepted
 * levels or rows, then take a node and file it by row. build_level_lists must run after them,
 * because level_head and find_object read only the level lists. mark_changes compares the rows of
 * two such lists and passes the areas that differ to a span list. reset rewinds the pool, so older
 * node pointers must not be used after it.
 */
#include "Engine/graphics/sprite_draw_list.h"

#include "Engine/graphics/shape.h"
#include "Engine/graphics/span_list.h"

#include <algorithm>
#include <cstring>

int (*VOK_Sprite_Draw_List::object_highlight)(int32_t object_id) = nullptr;

// Pointers are compared by address, so equal pixels in two images still count as a difference. The
// arrays are compared whole, unused slots included; take_node zeroes them, which keeps out
// leftovers of an earlier frame.
bool draw_nodes_equal(const VOK_Draw_Node& a, const VOK_Draw_Node& b) {
    return a.frame_record == b.frame_record && a.level == b.level && a.x == b.x && a.y == b.y &&
           a.flags == b.flags && a.shape_data == b.shape_data && a.colour_table == b.colour_table &&
           a.player_colour == b.player_colour && a.kind == b.kind && a.point_count == b.point_count &&
           std::memcmp(a.points, b.points, sizeof a.points) == 0 &&
           std::memcmp(a.extra, b.extra, sizeof a.extra) == 0 && a.outline_colour == b.outline_colour &&
           a.highlight_colour == b.highlight_colour && a.occluder_shape == b.occluder_shape &&
           a.occluder_frame == b.occluder_frame;
}

VOK_Sprite_Draw_List::VOK_Sprite_Draw_List(int first_block, int growth_block, int first_row, int last_row,
                                           int highest_level) {
    highest_level_ = std::clamp(highest_level, 0, level_count);
    min_level_ = 0;
    max_level_ = highest_level_;
    if (last_row < first_row) last_row = first_row;
    row_offset_ = -first_row;
    row_count_ = last_row - first_row + 1;
    row_heads_.assign(static_cast<size_t>(row_count_), nullptr);
    row_tails_.assign(static_cast<size_t>(row_count_), nullptr);
    level_heads_.assign(static_cast<size_t>(highest_level_ + 1), nullptr);
    level_tails_.assign(static_cast<size_t>(highest_level_ + 1), nullptr);
    flat_.reserve(100);
    blocks_.reserve(8);
    // A block needs at least one node, or take_node would find no free slot after adding it and
    // step past the last block.
    growth_ = std::max(growth_block, 1);
    add_block(std::max(first_block, 1));
    current_block_ = 0;
    next_index_ = 0;
}

void VOK_Sprite_Draw_List::add_block(int nodes) {
    Block b;
    b.nodes = std::make_unique<VOK_Draw_Node[]>(static_cast<size_t>(nodes));
    b.size = nodes;
    // Only the owning pointer moves when blocks_ grows, so nodes already handed out keep their
    // addresses.
    blocks_.push_back(std::move(b));
    total_nodes_ += nodes;
    free_nodes_ += nodes;
}

VOK_Draw_Node* VOK_Sprite_Draw_List::take_node() {
    if (free_nodes_ == 0) add_block(growth_);
    // A free node exists at this point, so a later block is there when the current one is used up.
    // With a first block of 64 nodes the 65th take moves to slot 0 of block 1.
    while (next_index_ >= blocks_[static_cast<size_t>(current_block_)].size) {
        ++current_block_;
        next_index_ = 0;
    }
    VOK_Draw_Node* n = &blocks_[static_cast<size_t>(current_block_)].nodes[static_cast<size_t>(next_index_++)];
    --free_nodes_;
    *n = VOK_Draw_Node{};
    return n;
}

// Counts through the blocks in pool order: with blocks of 64, index 70 is slot 6 of block 1. The
// index must lie in 0..node_count() - 1, since the walk does not check for the last block.
const VOK_Draw_Node& VOK_Sprite_Draw_List::node(int i) const {
    size_t b = 0;
    while (i >= blocks_[b].size) {
        i -= blocks_[b].size;
        ++b;
    }
    return blocks_[b].nodes[static_cast<size_t>(i)];
}

void VOK_Sprite_Draw_List::set_level_range(int a, int b) {
    if (a > b) std::swap(a, b);
    // A range wholly above the highest level, such as 50..60 with 40, leaves the minimum above the
    // maximum, and then every addition is refused.
    min_level_ = std::max(a, 0);
    max_level_ = std::min(b, highest_level_);
}

void VOK_Sprite_Draw_List::set_clip(int x1, int y1, int x2, int y2) {
    clip_left_ = std::min(x1, x2);
    clip_right_ = std::max(x1, x2);
    clip_top_ = std::min(y1, y2);
    clip_bottom_ = std::max(y1, y2);
}

void VOK_Sprite_Draw_List::set_pending_rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    pending_[0] = left;
    pending_[1] = top;
    pending_[2] = right;
    pending_[3] = bottom;
    has_pending_ = true;
}

VOK_Draw_Node* VOK_Sprite_Draw_List::add_shape(const uint8_t* shape_data, const uint8_t* frame_record, int row_key,
                                               int x, int y, uint32_t flags, const uint8_t* colour_table,
                                               int player_colour, int level, int object_id, VOK_Shape* shape,
                                               int frame) {
    if (!frame_record || level < min_level_ || level > max_level_) return nullptr;
    const VOK_SLP_Frame f = read_slp_frame(frame_record);
    // The edges are inclusive and computed in 64 bits, so a large position plus the size cannot
    // wrap: x 10 and width 20 end at 29.
    const int64_t right = int64_t(x) + f.width - 1, bottom = int64_t(y) + f.height - 1;
    if (right < clip_left_ || x > clip_right_ || bottom < clip_top_ || y > clip_bottom_) return nullptr;
    const int64_t row = int64_t(row_key) + row_offset_;
    if (row < 0 || row >= row_count_) return nullptr;
    // All refusals come before this, so a refused shape uses no node and leaves a pending
    // rectangle for the next shape unless the caller clears it.
    VOK_Draw_Node* n = take_node();
    n->object_id = object_id;
    n->frame_record = frame_record;
    n->level = level;
    n->x = x;
    n->y = y;
    n->flags = static_cast<int32_t>(flags);
    n->shape_data = shape_data;
    n->colour_table = colour_table;
    n->player_colour = player_colour;
    n->kind = 0;
    n->row = static_cast<int32_t>(row);
    // Without a shape the image's bounds are unknown; 0 makes add_node_area use the rectangle
    // instead of the outline table.
    n->image_size = shape ? shape->get_image_size() : 0;
    n->source_shape = shape;
    n->source_frame = frame;
    const int ax = x + f.hot_spot_x, ay = y + f.hot_spot_y;
    if (has_pending_) {
        n->points[0] = static_cast<int16_t>(ax + pending_[0]);
        n->points[1] = static_cast<int16_t>(ay + pending_[1]);
        n->points[2] = static_cast<int16_t>(ax + pending_[2]);
        n->points[3] = static_cast<int16_t>(ay + pending_[3]);
        has_pending_ = false;
    } else {
        n->points[0] = static_cast<int16_t>(x);
        n->points[1] = static_cast<int16_t>(y);
        n->points[2] = static_cast<int16_t>(right);
        n->points[3] = static_cast<int16_t>(bottom);
    }
    n->points[4] = static_cast<int16_t>(ax);
    n->points[5] = static_cast<int16_t>(ay);
    // The callback is asked once, at recording. The colour takes part in draw_nodes_equal, so a
    // change of highlight alone makes two nodes differ.
    n->highlight_colour = (object_id >= 1 && object_highlight && object_highlight(object_id) > 0) ? 243 : 0;
    if (shape_draw_options.occluder_switch) {
        n->occluder_shape = shape;
        n->occluder_frame = frame;
    }
    const size_t r = static_cast<size_t>(row);
    // Shapes go to the tail, so they follow everything already in the row and keep the order of
    // adding.
    if (row_tails_[r])
        row_tails_[r]->next_in_row = n;
    else
        row_heads_[r] = n;
    row_tails_[r] = n;
    if (shape_draw_options.outline_switch) {
        n->outline_colour = shape_draw_options.outline_colour;
        flat_.push_back(n);
    }
    return n;
}

VOK_Draw_Node* VOK_Sprite_Draw_List::add_primitive(int kind, int row_key, const int16_t points[8], int level, int a,
                                                   int b) {
    if (level < min_level_ || level > max_level_) return nullptr;
    const int64_t row = int64_t(row_key) + row_offset_;
    if (row < 0 || row >= row_count_) return nullptr;
    VOK_Draw_Node* n = take_node();
    n->kind = static_cast<uint8_t>(kind);
    n->level = level;
    n->flags = a;
    n->object_id = b;
    n->row = static_cast<int32_t>(row);
    std::memcpy(n->points, points, sizeof n->points);
    const size_t r = static_cast<size_t>(row);
    // Going in at the head puts the primitive before the row's shapes, and of two primitives the
    // later one comes first.
    n->next_in_row = row_heads_[r];
    row_heads_[r] = n;
    // In an empty row the node is the tail too; with a null tail the next add_shape would replace
    // the head and lose it.
    if (!row_tails_[r]) row_tails_[r] = n;
    return n;
}

void VOK_Sprite_Draw_List::reset() {
    std::fill(row_heads_.begin(), row_heads_.end(), nullptr);
    std::fill(row_tails_.begin(), row_tails_.end(), nullptr);
    std::fill(level_heads_.begin(), level_heads_.end(), nullptr);
    std::fill(level_tails_.begin(), level_tails_.end(), nullptr);
    free_nodes_ = total_nodes_;
    current_block_ = 0;
    next_index_ = 0;
    flat_.clear();
    has_pending_ = false;
}

void VOK_Sprite_Draw_List::append_to_level(VOK_Draw_Node* n) {
    if (!n || n->level < 0 || n->level > highest_level_) return;
    const size_t l = static_cast<size_t>(n->level);
    // Drops a link left by an earlier build. The node must not already be in the list: appending
    // the tail again would link it to itself.
    n->next_in_level = nullptr;
    if (level_tails_[l])
        level_tails_[l]->next_in_level = n;
    else
        level_heads_[l] = n;
    level_tails_[l] = n;
}

// Starts from empty lists, so it can be repeated after the rows change. Filing a node leaves its
// row link alone, which lets the walk go on.
void VOK_Sprite_Draw_List::build_level_lists() {
    std::fill(level_heads_.begin(), level_heads_.end(), nullptr);
    std::fill(level_tails_.begin(), level_tails_.end(), nullptr);
    for (VOK_Draw_Node* head : row_heads_)
        for (VOK_Draw_Node* n = head; n; n = n->next_in_row)
            append_to_level(n);
}

namespace {

void move_points(int16_t* p, int count, int dx, int dy) {
    for (int i = 0; i < count; ++i) {
        p[2 * i] = static_cast<int16_t>(p[2 * i] - dx);
        p[2 * i + 1] = static_cast<int16_t>(p[2 * i + 1] - dy);
    }
}

} // namespace

// Moves only the heads and tails between rows; nodes keep their place in the pool. Rows shifted
// out lose their lists, but their nodes stay counted and reachable through node() until the next
// reset. Level links are untouched.
void VOK_Sprite_Draw_List::scroll(int dx, int dy) {
    const int rows = row_count_;
    // Works in place, so the direction matters: with dy 2 row 0 takes row 2, and counting up reads
    // each source row before it is overwritten.
    if (dy > 0) {
        for (int r = 0; r < rows; ++r) {
            const bool inside = r + dy < rows;
            row_heads_[size_t(r)] = inside ? row_heads_[size_t(r + dy)] : nullptr;
            row_tails_[size_t(r)] = inside ? row_tails_[size_t(r + dy)] : nullptr;
        }
    } else if (dy < 0) {
        // The sources now lie at lower indices, so the walk runs from the end.
        for (int r = rows - 1; r >= 0; --r) {
            const bool inside = r + dy >= 0;
            row_heads_[size_t(r)] = inside ? row_heads_[size_t(r + dy)] : nullptr;
            row_tails_[size_t(r)] = inside ? row_tails_[size_t(r + dy)] : nullptr;
        }
    }
    for (int r = 0; r < rows; ++r) {
        for (VOK_Draw_Node* n = row_heads_[size_t(r)]; n; n = n->next_in_row) {
            n->row = r;
            switch (n->kind) {
            case 0:
                n->x -= dx;
                n->y -= dy;
                move_points(n->points, 3, dx, dy); // rectangle corners and anchor
                break;
            case 1:
            case 6:
                move_points(n->points, 4, dx, dy);
                if (n->kind == 6) move_points(n->extra, 4, dx, dy);
                break;
            case 2:
            case 9:
                move_points(n->points, 2, dx, dy);
                n->points[4] = static_cast<int16_t>(n->points[4] - dx); // the split x values
                n->points[6] = static_cast<int16_t>(n->points[6] - dx);
                break;
            case 3:
            case 4:
            case 5:
                move_points(n->points, 2, dx, dy);
                break;
            case 7:
            case 8:
                for (int i = 0; i < 8; ++i) {
                    n->points[i] = static_cast<int16_t>(n->points[i] - dx);
                    n->extra[i] = static_cast<int16_t>(n->extra[i] - dy);
                }
                break;
            default:
                break;
            }
        }
    }
}

void VOK_Sprite_Draw_List::add_node_area(const VOK_Draw_Node& n, VOK_Span_List& s) {
    const int16_t* p = n.points;
    auto rect = [&](int x1, int y1, int x2, int y2) {
        if (y1 > y2) std::swap(y1, y2);
        for (int y = y1; y <= y2; ++y)
            s.add_span(x1, x2, y);
    };
    switch (n.kind) {
    case 0:
        if (n.shape_data && n.image_size) s.add_shape_outline(n.shape_data, n.image_size, n.frame_record, n.x, n.y, (n.flags >> 1) & 1);
        else if (n.frame_record) rect(p[0], p[1], p[2], p[3]); // no known bounds: its rectangle
        break;
    case 1:
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) & 3;
            s.add_line(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
        break;
    case 2:
    case 3:
    case 9:
        rect(p[0], p[1], p[2], p[3]);
        break;
    case 4:
        s.add_line(p[0], p[1], p[2], p[1]);
        s.add_line(p[0], p[3], p[2], p[3]);
        s.add_line(p[0], p[1], p[0], p[3]);
        s.add_line(p[2], p[1], p[2], p[3]);
        break;
    case 5:
        s.add_line(p[0], p[1], p[2], p[3]);
        break;
    case 6: {
        int16_t xy[16];
        std::memcpy(xy, p, sizeof n.points);
        std::memcpy(xy + 8, n.extra, sizeof n.extra);
        for (int i = 0; i < 8; ++i) {
            const int j = (i + 1) & 7;
            s.add_line(xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]);
        }
        break;
    }
    case 7:
    case 8: {
        // n lines from point 0 through point n; never past the eighth point.
        const int count = std::min<int>(n.point_count, 7);
        for (int i = 0; i < count; ++i)
            s.add_line(p[i], n.extra[i], p[i + 1], n.extra[i + 1]);
        // With a count of 3 the lines run 0-1, 1-2, 2-3, and this one closes 3-0.
        if (n.kind == 8 && count > 0) s.add_line(p[count], n.extra[count], p[0], n.extra[0]);
        break;
    }
    default:
        break;
    }
}

// Uses up the previous list: matched nodes lose their real kind, so whatever still needs those
// kinds has to run before.
void VOK_Sprite_Draw_List::mark_changes(VOK_Sprite_Draw_List& previous, VOK_Span_List& changed) const {
    const int rows = std::min(row_count_, previous.row_count_);
    for (int r = 0; r < rows; ++r) {
        for (const VOK_Draw_Node* n = row_heads_[size_t(r)]; n; n = n->next_in_row) {
            if (n->level < 6) continue;
            VOK_Draw_Node* match = nullptr;
            // A previous node already marked 255 is passed over, so it matches once: two equal
            // nodes here against one there leave the second to be reported.
            for (VOK_Draw_Node* o = previous.row_heads_[size_t(r)]; o; o = o->next_in_row)
                if (o->kind != 255 && draw_nodes_equal(*n, *o)) {
                    match = o;
                    break;
                }
            if (match)
                match->kind = 255;
            else
                add_node_area(*n, changed);
        }
    }
    // Must follow the first pass, since the marks tell which old nodes vanished or changed. A
    // shape moved from x 10 to 14 is reported at its new place above and at its old place here, so
    // the area it uncovered is included.
    for (int r = 0; r < previous.row_count_; ++r)
        for (const VOK_Draw_Node* o = previous.row_heads_[size_t(r)]; o; o = o->next_in_row)
            if (o->level >= 6 && o->kind != 255) add_node_area(*o, changed);
}

VOK_Draw_Node* VOK_Sprite_Draw_List::find_object(int object_id, int level_a, int level_b, int kind) const {
    if (level_a > level_b) std::swap(level_a, level_b);
    // Only nodes already filed by level are found. Clamping means that 50..60 with a highest level
    // of 40 searches level 40.
    level_a = std::clamp(level_a, 0, highest_level_);
    level_b = std::clamp(level_b, 0, highest_level_);
    for (int l = level_a; l <= level_b; ++l)
        for (VOK_Draw_Node* n = level_heads_[size_t(l)]; n; n = n->next_in_level)
            if (n->object_id == object_id && n->kind == kind) return n;
    return nullptr;
}

VOK_Draw_Node* VOK_Sprite_Draw_List::row_head(int row_key) const {
    const int64_t r = int64_t(row_key) + row_offset_;
    return (r >= 0 && r < row_count_) ? row_heads_[size_t(r)] : nullptr;
}

VOK_Draw_Node* VOK_Sprite_Draw_List::level_head(int level) const {
    return (level >= 0 && level <= highest_level_) ? level_heads_[size_t(level)] : nullptr;
}

// A null list records nothing, and a refusal by add_shape is not reported to the caller.
void sprite_draw_list_record_shape(VOK_Sprite_Draw_List* list, const uint8_t* image, const uint8_t* frame_record,
                                   int sort_row, int x, int y, uint32_t option_word, const uint8_t* shadow_table,
                                   int player_colour, int draw_level, int object_id, VOK_Shape* shape, int frame) {
    if (list)
        list->add_shape(image, frame_record, sort_row, x, y, option_word, shadow_table, player_colour, draw_level,
                        object_id, shape, frame);
}
