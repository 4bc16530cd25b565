// Reads arbitrary bytes as a computer player's learning file (raw DEFLATE). A body that parses is
// composed again to the same bytes, and a module of the file's map size takes it in.
#include "Game/ai/morak_inf_ai_module.h"
#include "Game/ai/morak_learning_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::vector<uint8_t> body;
    std::string error;
    if (!morak_learning_inflate(data, size, body, error, 1u << 22)) return 0;
    MORAK_Learning_Data learned;
    if (!morak_parse_learning_body(body.data(), body.size(), learned, error)) {
        if (error.empty()) __builtin_trap(); // every refusal names its fault
        return 0;
    }
    if (morak_learning_body(learned) != body) __builtin_trap();
    MORAK_InfAIModule module(nullptr);
    module.set_map_size(learned.width, learned.height);
    module.take_learning_data(learned);
    MORAK_Learning_Data out;
    module.fill_learning_data(out);
    return 0;
}
