// Reads arbitrary bytes as a saved byte grid: the first two bytes give the grid's own size (1..64 each),
// the rest is the block. A block that loads saves again to the same bytes.
#include "Engine/ai/byte_map.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    VOK_Byte_Map grid(data[0] % 64 + 1, data[1] % 64 + 1, 7);
    Byte_Reader reader(data + 2, size - 2);
    VOK_Memory_In in(reader);
    if (!grid.load(in)) {
        if (grid.get_max() != 7) __builtin_trap(); // a refused block changes nothing
        return 0;
    }
    Byte_Writer writer;
    VOK_Memory_Out out(writer);
    grid.save(out);
    if (writer.size() != reader.position() || std::memcmp(writer.data().data(), data + 2, writer.size()) != 0)
        __builtin_trap();
    grid.set_limit(255);
    grid.add_rect(-5, -5, 100, 100, data[0]);
    grid.subtract_rect(3, 3, 1, 1, data[1]);
    grid.fill_rect(0, 0, grid.width() - 1, grid.height() - 1, 1);
    return 0;
}
