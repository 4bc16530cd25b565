// The id list: its membership answers stay in step with its values through every change (values
// out of order, twice, removed by value and by place, cleared and loaded), checked against a plain
// search of the values after each step.
#include "Engine/ai/growable_array.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

void expect_in_step(const VOK_Growable_Array& a) {
    for (int32_t v = -3; v < 70; ++v) {
        const bool held = std::find(a.items().begin(), a.items().end(), v) != a.items().end();
        ASSERT_EQ(a.contains(v), held ? 1 : 0) << "value " << v;
    }
}

} // namespace

TEST(GrowableArray, MembershipFollowsEveryChange) {
    VOK_Growable_Array a;
    expect_in_step(a);
    uint32_t state = 12345;
    auto draw = [&](int below) {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFF) % below;
    };
    for (int step = 0; step < 2000; ++step) {
        switch (draw(6)) {
        case 0:
            a.add(draw(64) - 2);
            break;
        case 1:
            a.add_unique(draw(64) - 2);
            break;
        case 2:
            a.remove_value(draw(64) - 2);
            break;
        case 3:
            a.remove_at(draw(a.count() + 2) - 1);
            break;
        case 4:
            a.add(a.empty() ? 0 : a.get(a.count() - 1) + draw(3));
            break; // ascending runs
        default:
            if (draw(40) == 0) a.clear();
            break;
        }
        expect_in_step(a);
    }
    // Values added twice leave one at a time.
    a.clear();
    a.add(5), a.add(5), a.add(1);
    EXPECT_EQ(a.remove_value(5), 1);
    EXPECT_EQ(a.contains(5), 1);
    EXPECT_EQ(a.remove_value(5), 1);
    EXPECT_EQ(a.contains(5), 0);
    EXPECT_EQ(a.remove_value(5), 0);
    EXPECT_EQ(a.items(), std::vector<int32_t>{1});
}

TEST(GrowableArray, LoadedListsAnswerForTheirValues) {
    VOK_Growable_Array a;
    a.add(40), a.add(7), a.add(7), a.add(-1);
    const std::vector<uint8_t> bytes = data_test::bytes_of([&](VOK_Data_Out& out) { a.save(out); });
    VOK_Growable_Array b;
    b.add(3); // replaced by the load
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(b.load_unique(in, 100));
    EXPECT_EQ(b.items(), (std::vector<int32_t>{40, 7, -1}));
    expect_in_step(b);
    EXPECT_EQ(b.contains(3), 0);
}
