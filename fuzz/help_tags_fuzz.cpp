// Help tag expansion on arbitrary text into a buffer of arbitrary size: it never writes past the
// size it is given and always leaves a terminated text.
#include "Engine/panels/pnl_txt.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t out_size = 1 + data[0] * 8;
    const int mode = data[1] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<char> out(out_size + 16, '#');
    pnl_txt::expand_tags(text.c_str(), out.data(), out_size, 0, mode);
    if (std::memchr(out.data(), 0, out_size) == nullptr) __builtin_trap();
    for (size_t i = out_size; i < out.size(); ++i)
        if (out[i] != '#') __builtin_trap();
    return 0;
}
