/*
 * Builds a master type by joining text rows and passing them through the real text reader. The
 * engine rows come first, then the unit row, then the building row for code 80, and the type's
 * constructor consumes them in that order. A field added to a constructor's reading therefore
 * needs a value at the same place in these rows.
 */
#pragma once
// Tests: a game unit (code 70) or building (80) type read from the development text rows.
#include "Engine/data/data_test_support.h"
#include "Engine/data/text_in.h"
#include "Game/units/master_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace units_test {

inline const char* const engine_rows =
    "Barracks None 0 0 5001 6001 3 1 2 3 4 1 250 6.5 5 1.5 1.5 2.0 -1 0 0 12 0 0 1 -1 -1 -1 -1 1.5 1.5 0 0 "
    "7 2 0 100 0.0 0.5 2 3 4 1 2 33 26001 30001 -1 1 1 0 0 0 0 0 0\n"
    "0 20.0 1 -1 0 0 -1 0 0\n"
    "0\n"
    "1 3 0 0 0 1 2 1 0\n"
    "0.0\n"
    "2 3 0.0 0 -1 0 0.0 0\n"
    "5.0 1.5 -1 -1 0 1 2 0\n"
    "4 1 3 1 -1 5.0 0.0 2.0 -1 100 0 3 0.0 0.5 1.0 0 0.0 0.0\n"
    "4 5 3 2 3 6\n"
    "3 10\n";
inline const char* const unit_row = "0 50 1 1 20 1 3 7 0\n"
                                    "25 109 1 0.0 0.0 0 2.0 3 0.1 0.1 0.5 -1 -1 2 1 -1\n";
inline const char* const building_row = "5 -1 1 0 0 -1 -1 0 -1 0\n"
                                        "12 1.5 0.0 -1 0 0 -1 0 0 -1 0 0\n"
                                        "-1 -1 -1 0 24 2.0 0.0 -1\n"
                                        "0 0 0 0 0 0\n";

// The caller owns the result. Pass 70 or 80 as the code, since it picks both the rows and the
// class.
inline std::unique_ptr<VOK_Master_Static_Object> text_type(uint8_t code, const data_test::Tables& t,
                                                           int16_t id = 9) {
    std::string row = engine_rows;
    row += unit_row;
    if (code == 80) row += building_row;
    data_test::Text_File f(row);
    VOK_Text_In in(f.get());
    std::unique_ptr<VOK_Master_Static_Object> type;
    if (code == 70)
        type = std::make_unique<MORAK_Master_Combat_Object>(in, t.tables, id);
    else
        type = std::make_unique<MORAK_Master_Building_Object>(in, t.tables, id);
    // EXPECT is used because the ASSERT macros need a void function, so a type is returned even
    // after a failed read.
    EXPECT_FALSE(in.failed()) << in.message();
    return type;
}

} // namespace units_test
