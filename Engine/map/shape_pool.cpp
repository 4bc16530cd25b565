/*
 * Hands out returned records first, then unused ones from the newest block, and adds a block only
 * when both run out; blocks are never resized, so a record keeps its address.
 */
#include "Engine/map/shape_pool.h"

#include <new>

VOK_Shape_Pool::VOK_Shape_Pool(int32_t first_block, int32_t further_block)
    : further_block_(further_block > 0 ? further_block : 1) {
    blocks_.reserve(8);
    block_sizes_.reserve(8);
    // If this allocation fails, fresh_block_ stays -1 and the first take() tries a block of
    // further_block_ records.
    add_block(first_block > 0 ? first_block : 1);
}

bool VOK_Shape_Pool::add_block(int32_t size) {
    std::unique_ptr<VOK_Obstruction_Shape[]> block(new (std::nothrow) VOK_Obstruction_Shape[size]);
    if (!block) return false;
    blocks_.push_back(std::move(block));
    block_sizes_.push_back(size);
    fresh_block_ = static_cast<int32_t>(blocks_.size()) - 1;
    fresh_index_ = 0;
    total_ += size;
    available_ += size;
    free_.reserve(static_cast<size_t>(total_)); // giving back never allocates
    return true;
}

VOK_Obstruction_Shape* VOK_Shape_Pool::take() {
    VOK_Obstruction_Shape* s = nullptr;
    if (!free_.empty()) {
        s = free_.back();
        free_.pop_back();
    } else {
        if (fresh_block_ < 0 && !add_block(further_block_)) return nullptr;
        s = &blocks_[fresh_block_][fresh_index_];
        if (++fresh_index_ >= block_sizes_[fresh_block_]) fresh_block_ = -1;
    }
    --available_;
    *s = VOK_Obstruction_Shape{};
    return s;
}

void VOK_Shape_Pool::give_back(VOK_Obstruction_Shape* shape) {
    if (!shape) return;
    // Only these fields are reset here; owner, next and the geometry keep old values until take()
    // overwrites the whole record.
    shape->flags = 0;
    shape->cell = -1;
    shape->slot = -1;
    free_.push_back(shape);
    ++available_;
}
