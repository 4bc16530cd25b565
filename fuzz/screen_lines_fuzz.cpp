// The game screen's text line helpers on arbitrary input: colour tags read from arbitrary texts (also
// a trailing "@#" and tags cut short), number formats with any conversions, score rows over arbitrary
// seats and alliances, and worker lines over any bucket counts. Each answer must stay inside its input
// and its limits.
#include "Game/gamescreen/morak_screen_lines.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* start = text.c_str();
    int colour = 0, shadow = 0;
    const char* rest = morak_parse_color_tag(start, &colour, &shadow, size & 1, [](int slot) {
        return slot < 8 ? slot : -1;
    });
    if (rest < start || rest > start + std::strlen(start)) std::abort();
    if (colour < 0 || colour > 255 || shadow != 0) std::abort();
    const int values[2] = {size > 0 ? data[0] : 0, -7};
    if (morak_format_numbers(start, values, 2).size() > 255) std::abort();

    std::vector<MORAK_Score_Entry> entries;
    for (size_t i = 0; i + 2 < size && entries.size() < 9; i += 3)
        entries.push_back({int(i / 3) + 1, data[i] % 9, int(data[i + 1]) * 1000 - 100000, (data[i + 2] & 1) != 0});
    const auto rows = morak_score_rows(entries, [&](int a, int b) { return ((a * 7 + b * 3 + size) & 3) == 0; });
    if (rows.size() != entries.size()) std::abort();
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1].average < rows[i].average) std::abort();

    int buckets[14] = {};
    for (size_t i = 0; i < 14 && i < size; ++i) buckets[i] = data[i] % 3;
    const int prices[3] = {1, 2, 3};
    if (morak_worker_lines(buckets, size % 3 == 0, prices, prices).size() > 15) std::abort();
    return 0;
}
