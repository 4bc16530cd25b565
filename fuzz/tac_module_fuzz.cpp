// Reads arbitrary bytes as a computer player's tactical module block with its groups (with no world),
// as a whole block and as the oldest form with 100 gatherers. A block that loads saves again, loads
// back and saves the same bytes; its groups are then updated and tasked, which with no world drops
// every member and sends nothing. The same bytes are also read as the attack-target searches that
// follow the block (with no computer player a held search's table is read and dropped): what loads
// saves, loads back and saves the same bytes.
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Game/ai/morak_tac_ai_module.h"

#include <vector>

namespace {

std::vector<uint8_t> saved(const MORAK_TacAIModule& m) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    m.save(out);
    return w.take();
}

void try_form(const uint8_t* data, size_t size, int gatherers) {
    MORAK_TacAIModule module;
    Byte_Reader reader(data, size);
    VOK_Memory_In in(reader);
    if (!module.load(in, gatherers)) return;
    const std::vector<uint8_t> first = saved(module);
    MORAK_TacAIModule again;
    Byte_Reader back(first.data(), first.size());
    VOK_Memory_In in_again(back);
    if (!again.load(in_again) || back.remaining() != 0) __builtin_trap();
    if (saved(again) != first) __builtin_trap();
    for (int i = 0; i < module.group_count() && i < 8; ++i)
        for (int task : {0, 2, 6, 7, 8, 9, 12, 16, 18, 19})
            module.group_at(i)->task(module, task, 1);
    module.update_groups();
    if (module.group_count() > again.group_count()) __builtin_trap();
}

std::vector<uint8_t> saved_searches(const MORAK_TacAIModule& m) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    m.save_target_searches(out);
    return w.take();
}

void try_searches(const uint8_t* data, size_t size) {
    MORAK_TacAIModule module;
    Byte_Reader reader(data, size);
    VOK_Memory_In in(reader);
    if (!module.load_target_searches(in)) return;
    const std::vector<uint8_t> first = saved_searches(module);
    MORAK_TacAIModule again;
    Byte_Reader back(first.data(), first.size());
    VOK_Memory_In in_again(back);
    if (!again.load_target_searches(in_again) || back.remaining() != 0) __builtin_trap();
    if (saved_searches(again) != first) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 400000) return 0;
    try_form(data, size, MORAK_TacAIModule::gatherer_capacity);
    try_form(data, size, MORAK_TacAIModule::old_gatherer_capacity);
    try_searches(data, size);
    return 0;
}
