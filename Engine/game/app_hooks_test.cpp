#include "Engine/game/app_hooks.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/game/base_game.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/panels/help_figures.h"
#include "Engine/panels/panel_host.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

namespace {
uint32_t fake_now = 1000;
uint32_t fake_clock() {
    return fake_now;
}
} // namespace

// The pointer's poll reaches the communications handler through the installed hook.
TEST(App_Hooks, PointerPollDrivesTheCurrentCommunicationsHandler) {
    vok_install_app_hooks();
    plat_set_clock(fake_clock);
    VOK_Comm_Handler comm;
    mouseptr m(0);
    m.poll();
    fake_now += 60;
    m.poll();
    EXPECT_EQ(comm.pointer_polls, 2);
    plat_set_clock(nullptr);
    EXPECT_EQ(comm.get_current_turn(), 4); // without a session the keep-alive does nothing
    vok_remove_app_hooks();
    EXPECT_EQ(mouseptr::drive_hook, nullptr);
}

// With no application object behind them the hooks answer as the layers would alone.
TEST(App_Hooks, WithoutAnApplicationEveryAnswerIsTheLayersOwn) {
    vok_install_app_hooks();
    VOK_Base_Game* const saved = vok_game;
    vok_game = nullptr;
    VOK_Panel_Host* host = VOK_Panel_Host::installed;
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->get_font(10), nullptr);
    EXPECT_EQ(host->get_interface_sound(0), nullptr);
    EXPECT_EQ(host->get_palette(), nullptr);
    EXPECT_TRUE(host->is_active());
    EXPECT_FALSE(host->is_single_player());
    char buf[8] = "kept";
    host->load_string(1, buf, sizeof buf);
    EXPECT_STREQ(buf, "kept");
    ASSERT_NE(VOK_Help_Figures_Source::installed, nullptr);
    EXPECT_FALSE(VOK_Help_Figures_Source::installed->find_subject(0, 0).has_type);
    vok_game = saved;
    vok_remove_app_hooks();
}
