#pragma once
// A pool of equal-sized items handed out from blocks. Released items go on a free stack and are
// handed out again before a new block is made; blocks are returned only by free_blocks (or when
// the pool is destroyed).
#include <cstddef>
#include <cstdint>
#include <vector>

struct VOK_Pool_Block {
    uint8_t* memory;
    VOK_Pool_Block* next;
};

class VOK_Fixed_Pool {
  public:
    VOK_Fixed_Pool() = default;
    ~VOK_Fixed_Pool();
    VOK_Fixed_Pool(const VOK_Fixed_Pool&) = delete;
    VOK_Fixed_Pool& operator=(const VOK_Fixed_Pool&) = delete;

    // Sets the item size and block size; the pool starts empty. Returns 1.
    int init(size_t item_size, int items_per_block, uint8_t zero_fill);
    // An item (a new block's highest address first), cleared when zero-fill is on; null when
    // memory runs out or the pool was not set up.
    void* allocate();
    // Puts an item back on the free stack. It must have come from this pool.
    void release(void* item);
    // Frees the node's block memory and every block after it in the chain (deleting those
    // nodes); the node itself is deleted when bit 0 of delete_flag is set. Items of the freed
    // blocks leave the free stack, so the pool stays usable.
    void free_blocks(VOK_Pool_Block* node, int delete_flag);

    VOK_Pool_Block* block_chain() const { return blocks_; }
    int block_count() const;
    int free_count() const { return static_cast<int>(free_.size()); }

  private:
    VOK_Pool_Block* blocks_ = nullptr;
    size_t item_size_ = 0;
    int items_per_block_ = 0;
    uint8_t zero_fill_ = 0;
    std::vector<void*> free_; // the free stack; top is the back
};
