// Reads arbitrary bytes as a city plan file (".cty") and, from the same bytes, as a saved
// construction block. Every refused line is named; the positions taken stand on an origin inside a
// 64 x 64 map, and the module's saved block reads back to the same bytes.
#include "Engine/ai/con_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> saved(const VOK_ConAIModule& module) {
    Byte_Writer bytes;
    VOK_Memory_Out out(bytes);
    module.save(out);
    return bytes.take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const VOK_City_Plan_Text plan = VOK_ConAIModule::parse_plan(text, size);
    for (const std::string& problem : plan.problems)
        if (problem.compare(0, 5, "line ") != 0) __builtin_trap();
    for (const VOK_Construction_Plan_Item& item : plan.items)
        if (item.name.empty() || item.name.size() > VOK_ConAIModule::item_name_max ||
            !std::isfinite(item.x) || !std::isfinite(item.y) || item.type < -1)
            __builtin_trap();

    VOK_ConAIModule module;
    module.set_origin(64, 64, 0.0f, 0.0f, 0.0f);
    module.read_plan_text(text, size, 0.0f, 0.0f, 0.0f);
    module.set_origin(64, 64, 32.0f, 30.0f, 0.0f);
    for (const VOK_Construction_Plan_Item& item : module.plan_items())
        if (item.x - item.size_x / 2.0f < 0.0f || item.x + item.size_x / 2.0f > 63.0f) __builtin_trap();
    const std::vector<uint8_t> first = saved(module);
    VOK_ConAIModule again;
    {
        Byte_Reader r(first.data(), first.size());
        VOK_Memory_In in(r);
        if (!again.load(in) || saved(again) != first) __builtin_trap();
    }
    // The bytes as a saved block: refused, or read whole and written back the same.
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    VOK_ConAIModule block;
    if (block.load(in)) {
        VOK_ConAIModule twice;
        const std::vector<uint8_t> written = saved(block);
        Byte_Reader r2(written.data(), written.size());
        VOK_Memory_In in2(r2);
        if (!twice.load(in2) || saved(twice) != written) __builtin_trap();
    }
    return 0;
}
