// Feeds arbitrary bodies to the main data file's reader, stored plain and as a compressed stream: a
// body is either refused or accepted whole, and an accepted one writes out and reads back.
#include "Engine/foundation/save_stream.h"
#include "Engine/world/game_world.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool put(const char* path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "data_file_fuzz.tmp";
    if (!put(path, data, size)) return 0;
    for (int compressed = 0; compressed < 2; ++compressed) {
        VOK_Save_Stream::compressed = compressed;
        VOK_Game_World world;
        const int loaded = world.load_data_file(path, nullptr, nullptr);
        VOK_Save_Stream::compressed = 1;
        if (loaded != 1) {
            if (world.civilization_count() != 0) std::abort(); // a refusal keeps the world as it was
            continue;
        }
        if (!world.write_data_file("data_file_fuzz.out")) std::abort();
        VOK_Game_World again;
        if (again.load_data_file("data_file_fuzz.out", nullptr, nullptr) != 1) std::abort();
    }
    std::remove(path);
    std::remove("data_file_fuzz.out");
    return 0;
}
