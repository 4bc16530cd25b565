/*
 * Turns a game code into the id of a language string and gives 0 for a code that has no entry. The
 * switch on the kind picks one block of codes. Kind 102 is looked up in a table of ranges, and the
 * other kinds are worked out by comparison and arithmetic. Nothing is loaded or remembered, so the
 * result depends on the arguments alone.
 */
#include "Game/app/code_text.h"

namespace {

struct Range {
    int first, last, string_id; // codes first..last map to string_id + (code - first)
};

// Player attribute and command names; codes 127 to 134 are formats that take the value.
constexpr Range attribute_names[] = {
    {1, 16, 4101},     {20, 20, 4120},    {21, 21, 40109},   {22, 22, 4122},    {23, 23, 4123},
    {24, 24, 4132},    {28, 31, 4124},    {33, 39, 4133},    {40, 43, 40050},   {44, 44, 40049},
    {47, 47, 4145},    {168, 168, 4145},  {48, 48, 4147},    {49, 49, 4141},    {50, 50, 4140},
    {51, 51, 4144},    {52, 52, 4146},    {173, 173, 4146},  {53, 60, 40000},   {71, 76, 40008},
    {77, 77, 40014},   {78, 78, 40014},   {79, 79, 4143},    {80, 88, 40016},   {100, 100, 40063},
    {110, 112, 40055}, {114, 116, 40060}, {119, 119, 40065}, {121, 126, 40066}, {127, 134, 40072},
    {137, 137, 4111},  {149, 149, 40101}, {150, 150, 4148},  {152, 152, 4149},  {153, 153, 4150},
    {172, 172, 4150},  {155, 161, 40102}, {162, 164, 40110}, {166, 166, 4128},  {167, 167, 4130},
    {169, 169, 4129},  {171, 171, 40015},
};

// The first range holding the code wins, and both ends belong to it: code 29 falls in {28, 31,
// 4124} and gives 4125. The scan doesn't rely on sorted rows, which is why 168 can stand between
// 47 and 48.
int look_up(const Range* table, int count, int code) {
    for (int i = 0; i < count; ++i)
        if (code >= table[i].first && code <= table[i].last)
            return table[i].string_id + code - table[i].first;
    return 0;
}

} // namespace

int morak_code_text_id(int kind, int code, int value, int civilizations, bool* format) {
    // Cleared before the switch, so an early return leaves a defined value; a null pointer is
    // accepted.
    if (format) *format = false;
    switch (kind) {
    case 1:
        if (code >= 100 && code <= 102) return 2401;
        if (code >= 103 && code <= 106) return 2402 + code - 103;
        return 0;
    case 100:
        if (code == 0 || code == 15 || code == 16 || code == 17) return 4301;
        if (code >= 1 && code <= 3) return 4301 + code;
        if (code == 4) return 4318;
        if (code == 9) return 4315;
        return 0;
    case 101:
        return code >= 1 && code <= 4 ? 4200 + code : 0;
    case 102: {
        const int id =
            look_up(attribute_names, int(sizeof attribute_names / sizeof attribute_names[0]), code);
        if (id && code >= 127 && code <= 134 && format) *format = true;
        return id;
    }
    case 103:
        // Within kind 103 the value picks the string for this code alone: value 4 gives 3005.
        if (code == 1) {
            if (value >= 0 && value <= 4) return 3001 + value;
            return value == 32 ? 3046 : 0;
        }
        if (code >= 101 && code <= 104) return 3006 + code - 101;
        if (code == 105) return 3011;
        if (code == 106) return 3018;
        if (code == 110) return 3094;
        if (code == 1000) return 3010;
        return 0;
    case 104:
        if (code == 1) return 4308;
        if (code >= 2 && code <= 4) return 4305 + code - 2;
        if (code >= 5 && code <= 10) return 4309 + code - 5;
        if (code == 11) return 4316;
        return 0;
    case 105:
        // A code outside 1 to the civilization count falls back to the first name instead of 0.
        // With 3 civilizations, code 3 gives 10233 and code 4 gives 10231.
        return code >= 1 && code <= civilizations ? 10230 + code : 10231;
    default:
        return 0;
    }
}
