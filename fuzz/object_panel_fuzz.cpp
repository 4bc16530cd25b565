// The selected-object panel on arbitrary objects, selections and sizes: the input's bytes make soldiers
// and rocks of both players with any hit points, shields and resources, select some of them (up to the
// full selection), give the panel a width and press, drag and release at points with modifiers. The
// model, the help lookup and the clicks must stay inside the panel's 41 items and never crash.
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/gamescreen/object_panel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<VOK_Game_World> world = objects_test::small_world();
    // A fresh game of the same world for every input.
    if (!objects_test::start_small_game(static_cast<objects_test::Test_World&>(*world))) std::abort();
    objects_test::add_combat_types(*world);
    size_t at = 0;
    auto byte = [&]() -> int { return at < size ? data[at++] : 0; };
    VOK_Player* viewer = world->get_player(1);
    viewer->clear_selection();
    const int count = byte() % 48;
    for (int i = 0; i < count; ++i) {
        const int owner = 1 + byte() % 2;
        const int type = byte() % 2 ? objects_test::soldier_type : 0;
        VOK_Static_Object* o = objects_test::make(*world, owner, type, 1.5f + byte() % 28, 1.5f + byte() % 18);
        if (!o) continue;
        o->hit_points = static_cast<float>(byte() * 3 - 100);
        o->shield_points = static_cast<float>(byte() - 50);
        o->resource_type = static_cast<int16_t>(byte() % 20 - 1);
        o->resource_amount = static_cast<float>(byte() * 7);
        if (o->master) o->master->interface_kind = static_cast<uint8_t>(byte() % 12);
        if (byte() % 2) viewer->select_object(o, 0);
    }
    tpnl_obj pnl;
    pnl.player = viewer;
    pnl.width = byte() * 2;
    pnl.height = 160;
    pnl.set_object_id(viewer->selection_count ? viewer->selection[0]->id : byte() - 1);
    pnl.build();
    for (const tpnl_obj_item& it : pnl.items)
        if (it.active && (it.w != 40 || it.h != 40)) std::abort();
    if (pnl.rows.size() > 4) std::abort();
    for (int i = 0; i < 4 && at < size; ++i) {
        const int x = byte() * 2 - 20, y = byte() - 20, mods = byte();
        int name = 0;
        pnl.find_help_id(x, y, mods & 1, &name);
        pnl.left_down_action(x, y, 0, 0);
        pnl.left_drag_action(x + (mods & 4), y, 0, 0);
        pnl.left_up_action(x + (mods & 8), y, (mods >> 4) & 1, (mods >> 5) & 1);
        pnl.report();
        pnl.poll_changes();
    }
    viewer->clear_selection();
    return 0;
}
