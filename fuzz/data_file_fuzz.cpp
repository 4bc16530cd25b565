// Feeds arbitrary bytes to the main data file's reader, read as a plain body and as a compressed
// stream, all in memory: a file is either refused, leaving the world as it was, or accepted whole.
// Stored plain, an accepted file writes back to exactly its own bytes; compressed, its rewrite reads
// back and writes the same bytes again.
#include "Engine/foundation/save_stream.h"
#include "Engine/world/game_world.h"

#include <climits>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT_MAX) return 0;
    const std::vector<uint8_t> input(data, data + size);
    for (int compressed = 0; compressed < 2; ++compressed) {
        VOK_Save_Stream::compressed = compressed;
        VOK_Game_World world;
        if (world.load_data_memory(input.data(), static_cast<int>(size), nullptr, nullptr) != 1) {
            if (world.civilization_count() != 0) std::abort(); // a refusal keeps the world as it was
            continue;
        }
        std::vector<uint8_t> first;
        if (!world.write_data_memory(&first)) std::abort();
        if (!compressed && first != input) std::abort();
        VOK_Game_World again;
        if (again.load_data_memory(first.data(), static_cast<int>(first.size()), nullptr, nullptr) != 1)
            std::abort();
        std::vector<uint8_t> second;
        if (!again.write_data_memory(&second) || second != first) std::abort();
    }
    VOK_Save_Stream::compressed = 1;
    return 0;
}
