// The numeric map definitions' text readers on arbitrary text: the input's NUL bytes separate the map
// list, the land, the terrain and the object file (a file the input does not reach is missing). What
// they accept writes a data-file section that the stream reader accepts and writes back the same; the
// first two definitions then set up and run on a 32 x 32 map for two and eight players.
#include "Engine/data/text_in.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/record_io.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/randommap/random_map_generator.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    std::vector<std::unique_ptr<VOK_Text_In>> in;
    for (const std::string& p : parts)
        in.push_back(std::make_unique<VOK_Text_In>(p.data(), p.size()));
    auto at = [&](size_t k) { return k < in.size() ? in[k].get() : nullptr; };
    std::string error;
    auto g = VOK_Random_Map_Generator::from_text_readers(at(1), at(2), at(3), at(0), &error);
    if (!g) {
        if (error.empty()) std::abort(); // a refusal says why
        return 0;
    }
    Byte_Writer out;
    g->write(out);
    Byte_Reader reader(out.data().data(), out.size());
    VOK_Record_In_Memory record(reader);
    auto back = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(record);
    if (!back) std::abort();
    Byte_Writer again;
    back->write(again);
    if (again.data() != out.data()) std::abort();

    VOK_Sim_Context context;
    VOK_Sim_Scope scope(&context);
    VOK_Map map;
    map.terrain_count = map_terrain_count;
    for (auto& t : map.terrains)
        t.enabled = 1;
    map.new_map(32, 32);
    const int types = std::min<int>(int(g->definitions.size()), 2);
    for (int type = 0; type < types; ++type)
        for (int players : {2, 8}) {
            VOK_Random::set_state(uint32_t(type * 16 + players));
            if (g->prepare(&map, nullptr, type, players, 1) != 1) std::abort();
            g->generate();
            g->finish();
        }
    return 0;
}
