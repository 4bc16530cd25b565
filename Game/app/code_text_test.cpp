/*
 * Runs one table of calls through morak_code_text_id and compares both results, the returned
 * string id and the format flag. The civilization count is fixed at 3 for the whole table, so the
 * rows of kind 105 step over the end at code 4.
 */
#include "Game/app/code_text.h"

#include <gtest/gtest.h>

namespace {

// The code texts' table: ranges at their ends, the market's formats, civilizations past the world's
// count, and codes without an entry.
TEST(Code_Text, CodesMapToTheirStrings) {
    // The inputs come first, then the expected id and flag; an expected id of 0 means the code
    // must have no entry.
    struct Case {
        int kind, code, value, string_id;
        bool format;
    };
    const Case cases[] = {
        {1, 100, 0, 2401, false},    {1, 106, 0, 2405, false},    {1, 7, 0, 0, false},
        {100, 17, 0, 4301, false},   {100, 3, 0, 4304, false},    {100, 4, 0, 4318, false},
        {100, 9, 0, 4315, false},    {100, 5, 0, 0, false},       {101, 4, 0, 4204, false},
        {101, 0, 0, 0, false},       {102, 16, 0, 4116, false},   {102, 17, 0, 0, false},
        {102, 31, 0, 4127, false},   {102, 168, 0, 4145, false},  {102, 78, 0, 40014, false},
        {102, 126, 0, 40071, false}, {102, 127, 55, 40072, true}, {102, 134, 5, 40079, true},
        {102, 161, 0, 40108, false}, {102, 164, 0, 40112, false}, {102, 171, 0, 40015, false},
        {102, 182, 0, 0, false},     {103, 1, 0, 3001, false},    {103, 1, 4, 3005, false},
        {103, 1, 32, 3046, false},   {103, 1, 5, 0, false},       {103, 104, 0, 3009, false},
        {103, 110, 0, 3094, false},  {103, 1000, 0, 3010, false}, {104, 1, 0, 4308, false},
        {104, 4, 0, 4307, false},    {104, 10, 0, 4314, false},   {104, 11, 0, 4316, false},
        {105, 1, 0, 10231, false},   {105, 3, 0, 10233, false},   {105, 4, 0, 10231, false},
        {105, 0, 0, 10231, false},   {105, -7, 0, 10231, false},  {106, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a call that left it unwritten would fail
        // the check below.
        bool format = !c.format;
        EXPECT_EQ(morak_code_text_id(c.kind, c.code, c.value, 3, &format), c.string_id)
            << c.kind << " " << c.code << " " << c.value;
        EXPECT_EQ(format, c.format) << c.kind << " " << c.code;
    }
}

} // namespace
