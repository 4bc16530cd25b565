/*
 * Carves blocks into equal items and keeps the idle ones as pointers on a stack. Allocation pops
 * from that stack and adds a block to the chain only when it is empty; release pushes back. The
 * item and block sizes describe every block in the chain, so init belongs before the first
 * allocation.
 */
#include "Engine/foundation/fixed_pool.h"

#include <cstring>
#include <new>

VOK_Fixed_Pool::~VOK_Fixed_Pool() {
    if (blocks_)
        free_blocks(blocks_, 1);
}

int VOK_Fixed_Pool::init(size_t item_size, int items_per_block, uint8_t zero_fill) {
    // Zero sizes and non-positive counts become 1, which keeps the division in allocate valid.
    item_size_ = item_size > 0 ? item_size : 1;
    items_per_block_ = items_per_block > 0 ? items_per_block : 1;
    zero_fill_ = zero_fill;
    return 1;
}

int VOK_Fixed_Pool::block_count() const {
    int n = 0;
    // A node whose memory was freed without deleting it stays in the chain and is not counted.
    for (const VOK_Pool_Block* b = blocks_; b; b = b->next)
        if (b->memory)
            ++n;
    return n;
}

void* VOK_Fixed_Pool::allocate() {
    if (items_per_block_ <= 0)
        return nullptr;
    if (free_.empty()) {
        const size_t per = static_cast<size_t>(items_per_block_);
        if (item_size_ > SIZE_MAX / per)
            return nullptr;
        try {
            // Reserving first means the pushes below need no new memory, so they cannot fail once
            // the block is linked.
            free_.reserve(free_.size() + per);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        auto* node = new (std::nothrow) VOK_Pool_Block{nullptr, nullptr};
        uint8_t* memory = new (std::nothrow) uint8_t[item_size_ * per];
        if (!node || !memory) {
            delete node;
            delete[] memory;
            return nullptr;
        }
        node->memory = memory;
        // Blocks join at the tail, so free_blocks on a node takes it and the newer ones.
        VOK_Pool_Block** link = &blocks_;
        while (*link)
            link = &(*link)->next;
        *link = node;
        // Pushed in rising order and popped from the back: four 16-byte items come out at offsets
        // 48, 32, 16, 0.
        for (size_t i = 0; i < per; ++i)
            free_.push_back(memory + i * item_size_);
    }
    void* item = free_.back();
    free_.pop_back();
    // Clearing at hand-out covers reused items as well as new ones.
    if (zero_fill_)
        std::memset(item, 0, item_size_);
    return item;
}

// Release an item once per allocation; a duplicate entry would hand the same memory to two owners.
void VOK_Fixed_Pool::release(void* item) {
    if (item)
        free_.push_back(item);
}

void VOK_Fixed_Pool::free_blocks(VOK_Pool_Block* node, int delete_flag) {
    if (!node)
        return;
    const size_t bytes = item_size_ * static_cast<size_t>(items_per_block_);
    auto drop_items_of = [&](const uint8_t* memory) {
        if (!memory)
            return;
        const auto start = reinterpret_cast<uintptr_t>(memory);
        std::erase_if(free_, [&](void* p) {
            const auto at = reinterpret_cast<uintptr_t>(p);
            // The first test keeps the unsigned subtraction from wrapping for addresses below the
            // block.
            return at >= start && at - start < bytes;
        });
    };
    drop_items_of(node->memory);
    delete[] node->memory;
    // Null marks the node as empty, so freeing it again is harmless.
    node->memory = nullptr;
    for (VOK_Pool_Block* b = node->next; b;) {
        VOK_Pool_Block* next = b->next;
        drop_items_of(b->memory);
        delete[] b->memory;
        delete b;
        b = next;
    }
    node->next = nullptr;
    if (delete_flag & 1) {
        // Unlink the node from the chain before it goes.
        for (VOK_Pool_Block** link = &blocks_; *link; link = &(*link)->next) {
            if (*link == node) {
                *link = nullptr;
                break;
            }
        }
        delete node;
    }
}
