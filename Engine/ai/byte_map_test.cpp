// The byte grid: saturating additions that never touch cells at or above the limit, clamped and
// unclamped rectangles, the origin, and the saved form.
#include "Engine/ai/byte_map.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"

#include <gtest/gtest.h>

TEST(ByteMap, LimitSaturationAndRectangles) {
    VOK_Byte_Map m(10, 8, 0);
    m.set_limit(255);
    m.set_value(2, 2, 255);
    m.set_value(3, 3, 250);
    m.set_value(4, 4, 3);
    for (int i = 0; i < 20; ++i) {
        m.add_rect(0, 0, 9, 7, 100);
        m.subtract_rect(0, 0, 9, 7, 7);
    }
    EXPECT_EQ(m.get_value(2, 2), 255); // blocked survives everything
    VOK_Byte_Map n(4, 4, 0);
    n.set_limit(255);
    n.set_value(1, 1, 250);
    n.add_value(1, 1, 10);
    EXPECT_EQ(n.get_value(1, 1), 254);
    n.set_value(2, 2, 3);
    n.subtract_value(2, 2, 10);
    EXPECT_EQ(n.get_value(2, 2), 0);
    n.set_limit(0); // ignored: the limit stays
    EXPECT_EQ(n.limit(), 255);
    // Corners outside: add_rect changes the part inside, fill_rect nothing.
    VOK_Byte_Map r(5, 5, 10);
    r.set_limit(255);
    EXPECT_EQ(r.add_rect(-3, 3, 9, 9, 5), 1);
    EXPECT_EQ(r.get_value(0, 3), 15);
    EXPECT_EQ(r.get_value(4, 4), 15);
    EXPECT_EQ(r.get_value(4, 2), 10);
    EXPECT_EQ(r.fill_rect(2, 2, 5, 4, 1), 0);
    EXPECT_EQ(r.get_max(), 15);
    EXPECT_EQ(r.fill_rect(3, 0, 2, 4, 1), 1); // reversed: nothing set, still 1
    EXPECT_EQ(r.get_value(2, 0), 10);
    EXPECT_EQ(r.fill_rect(0, 0, 1, 1, 200), 1);
    EXPECT_EQ(r.get_max(), 200);
    // Limit 0: adds and subtracts change nothing.
    VOK_Byte_Map z(3, 3, 7);
    z.add_rect(0, 0, 2, 2, 9);
    z.subtract_value(1, 1, 9);
    EXPECT_EQ(z.get_max(), 7);
    EXPECT_EQ(z.get_value(1, 1), 7);
}

TEST(ByteMap, OriginAndOutsideCells) {
    VOK_Byte_Map m(50, 50, 0);
    m.set_origin(100, 40);
    EXPECT_EQ(m.set_value(100, 40, 9), 1);
    EXPECT_EQ(m.get_value(100, 40), 9);
    EXPECT_EQ(m.set_value(99, 40, 9), 0);
    EXPECT_EQ(m.get_value(99, 40), 0);  // outside answers 0
    EXPECT_EQ(m.get_value(150, 40), 0);
    EXPECT_EQ(m.add_value(149, 89, 1), 1);
    EXPECT_EQ(m.add_value(150, 89, 1), 0);
}

TEST(ByteMap, SavedFormLoadsOnlyIntoAGridOfItsOwnSize) {
    VOK_Byte_Map m(3, 2, 255);
    m.set_limit(200);
    m.set_value(1, 1, 5);
    const std::vector<uint8_t> bytes = data_test::bytes_of([&](VOK_Data_Out& out) { m.save(out); });
    ASSERT_EQ(bytes.size(), 17u + 6u);
    EXPECT_EQ(bytes[16], 200);
    EXPECT_EQ(bytes[17 + 4], 5);
    VOK_Byte_Map back(3, 2, 0);
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(back.load(in));
    EXPECT_EQ(back.get_value(1, 1), 5);
    EXPECT_EQ(back.get_value(0, 0), 255);
    EXPECT_EQ(back.limit(), 200);
    // Another size, another origin, or cut short: refused, the grid unchanged.
    struct Case {
        int32_t width, height, origin_x;
        size_t length;
    };
    const Case cases[] = {{4, 2, 0, bytes.size()}, {3, 3, 0, bytes.size()}, {3, 2, 1, bytes.size()}, {3, 2, 0, 20}};
    for (const Case& c : cases) {
        VOK_Byte_Map other(c.width, c.height, 1);
        other.set_origin(c.origin_x, 0);
        Byte_Reader cr(bytes.data(), c.length);
        VOK_Memory_In cin(cr);
        EXPECT_FALSE(other.load(cin)) << c.width << "x" << c.height << " " << c.length;
        EXPECT_EQ(other.get_max(), 1);
    }
}
