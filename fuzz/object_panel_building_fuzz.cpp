// The selected-object panel over the game's buildings: the input's bytes make halls of both players,
// finished or not, with queues, waits, units of both players inside, prepaid fields and any widths,
// then press and release at points with modifiers. Items must stay 40 x 40 inside the 41 slots, the
// queue's and the contents' items never left of the work area, and no click may crash.
#include "Game/gamescreen/object_panel.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_building.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto byte = [&]() -> int { return at < size ? data[at++] : 0; };
    building_test::Fixture f;
    if (!f.w) std::abort();
    for (int n = 1; n <= 2; ++n) {
        f.set(n, 0, 1e6f);
        f.set(n, 1, 1e6f);
        VOK_Player* p = f.w->get_player(n);
        p->get_master_type(building_test::hall)->interface_kind = static_cast<uint8_t>(byte() % 12);
        p->get_master_type(building_test::hall)->garrison_capacity = static_cast<uint8_t>(byte());
        p->get_master_type(building_test::hall)->selection_flags = static_cast<uint8_t>(byte() % 4);
        p->get_master_type(building_test::soldier)->icon_id = static_cast<int16_t>(byte() - 128);
    }
    VOK_Player* viewer = f.w->get_player(1);
    const int owner = 1 + byte() % 2;
    MORAK_Building_Object* b = byte() % 2 ? f.finished(building_test::hall, 10.5f, 10.5f, owner)
                                          : f.make(building_test::hall, 10.5f, 10.5f, owner);
    if (!b) return 0;
    b->add_construction_progress(static_cast<float>(byte() % 12));
    b->queue_unit(building_test::soldier, byte() % 20);
    b->blocked_reason = static_cast<int16_t>(byte() % 40 - 1);
    b->ranged_count = byte() - 10;
    b->hit_points = static_cast<float>(byte() * 2 - 20);
    b->shield_points = static_cast<float>(byte() - 100);
    const int inside = byte() % 60;
    for (int i = 0; i < inside; ++i) {
        VOK_Static_Object* u =
            f.w->get_player(1 + byte() % 2)
                ->VOK_Player::make_object(building_test::soldier, 2.5f + i % 20, 3.5f, 0.0f);
        if (u) u->enter(b, 1);
    }
    if (auto* mp = dynamic_cast<MORAK_Player*>(viewer)) mp->prepaid_stock = byte() % 50;
    viewer->set_diplomacy_stance(2, byte() % 4);
    viewer->select_object(b, 0);
    tpnl_obj pnl;
    pnl.player = viewer;
    pnl.width = byte() * 3;
    pnl.height = 160;
    pnl.unload_unit = [](VOK_Static_Object*, int, int32_t) {};
    pnl.refund_prepaid = [](int) {};
    pnl.set_object_id(b->id);
    pnl.build();
    for (const tpnl_obj_item& it : pnl.items)
        if (it.active && (it.w != 40 || it.h != 40 || it.x < 0)) std::abort();
    if (pnl.rows.size() > 4) std::abort();
    for (int i = 0; i < 4 && at < size; ++i) {
        const int x = byte() * 2 - 20, y = byte() - 20, mods = byte();
        int name = 0;
        pnl.find_help_id(x, y, mods & 1, &name);
        pnl.left_down_action(x, y, 0, 0);
        pnl.left_up_action(x + (mods & 8), y, (mods >> 4) & 1, (mods >> 5) & 1);
        pnl.report();
        pnl.poll_changes();
    }
    viewer->clear_selection();
    return 0;
}
