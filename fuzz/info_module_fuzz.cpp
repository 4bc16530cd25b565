// Reads arbitrary bytes as a computer player's information module block (with no world). A block that
// loads saves again, loads back and saves the same bytes; its wall lines are then evaluated and asked
// for segments and gates, which must end for any loaded line.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Game/ai/morak_inf_ai_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 400000) return 0;
    MORAK_InfAIModule module(nullptr);
    Byte_Reader reader(data, size);
    VOK_Memory_In in(reader);
    if (!module.load(in)) return 0;
    Byte_Writer first;
    VOK_Memory_Out out(first);
    module.save(out);
    MORAK_InfAIModule again(nullptr);
    Byte_Reader back(first.data().data(), first.size());
    VOK_Memory_In in_again(back);
    if (!again.load(in_again) || back.remaining() != 0) __builtin_trap();
    Byte_Writer second;
    VOK_Memory_Out out_again(second);
    again.save(out_again);
    if (second.data() != first.data()) __builtin_trap();
    for (int line = 0; line < 2; ++line) {
        module.enable_wall_line(line);
        float x, y;
        int segment;
        module.find_gate_site(line, &segment, &x, &y, 1);
        module.find_wall_segment(line);
        module.get_wall_completed_percentage(line);
        module.get_wall_invisible_percentage(line);
    }
    for (int step = 0; step < 64; ++step)
        module.evaluate_wall_step();
    return 0;
}
