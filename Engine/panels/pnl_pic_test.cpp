#include "Engine/panels/pnl_pic.h"

#include "Engine/panels/panel_test_support.h"
#include "Platform/clock.h"

#include <vector>

namespace pnl_pic_tests {

namespace {

uint32_t fake_now = 0;
uint32_t fake_clock() {
    return fake_now;
}

TEST_F(Panel_Test, PicturesAnimateThroughTheirRangeAndFillTheirBackground) {
    plat_set_clock(fake_clock);
    fake_now = 1000;
    pnl_pic pic;
    // A picture that does not load leaves the panel at its given size, drawing only its background.
    ASSERT_EQ(pic.setup(area, nullptr, 10, 20, 30, 40, "missing", -1, 1, 1), 1);
    EXPECT_FALSE(pic.has_picture());
    EXPECT_EQ(pic.width, 30);
    pic.animate(2, 5, 100);
    std::vector<int> frames{pic.get_frame()};
    for (int i = 0; i < 5; ++i) {
        fake_now += 99;
        pic.handle_idle();
        EXPECT_EQ(pic.get_frame(), frames.back()); // not before the delay
        fake_now += 1;
        pic.handle_idle();
        frames.push_back(pic.get_frame());
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 5, 2, 3}));
    plat_set_clock(nullptr);

    area->clear(nullptr, 7);
    pic.set_background_mode(1, 0);
    pic.draw();
    EXPECT_EQ(px(10, 20), 0);
    EXPECT_EQ(px(39, 59), 0);
    EXPECT_EQ(px(40, 59), 7);
}

} // namespace

} // namespace pnl_pic_tests
