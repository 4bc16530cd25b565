// Reads arbitrary bytes as the computer players' shared script state block; a block that loads is
// saved again as version 0.14 (5800 bytes), which loads back to the same values.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Game/ai/morak_ai_shared_state.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    MORAK_AI_Shared_State state;
    Byte_Reader reader(data, size);
    VOK_Memory_In in(reader);
    if (!state.load(in, nullptr, nullptr)) return 0;
    Byte_Writer writer;
    VOK_Memory_Out out(writer);
    state.save(out);
    if (writer.data().size() != MORAK_AI_Shared_State::block_size) __builtin_trap();
    MORAK_AI_Shared_State again;
    Byte_Reader back(writer.data().data(), writer.data().size());
    VOK_Memory_In in_again(back);
    if (!again.load(in_again, nullptr, nullptr)) __builtin_trap();
    if (std::memcmp(again.signals, state.signals, sizeof state.signals) != 0 ||
        std::memcmp(again.taunt_memory, state.taunt_memory, sizeof state.taunt_memory) != 0 ||
        std::memcmp(again.shared_goals, state.shared_goals, sizeof state.shared_goals) != 0)
        __builtin_trap();
    for (int p = 1; p <= 8; ++p)
        for (int t = 1; t <= 20; ++t)
            if (again.timer_table->expiry(p, t) != state.timer_table->expiry(p, t)) __builtin_trap();
    return 0;
}
