// Writes a saved action list and a unit AI record through the save stream for the outside check
// (tools/tests/unit_ai_checks.py), which sets TARNHOLT_BEHAVIOUR_RECORDS to a folder: first.bin as
// saved, second.bin after load, relink and save again. Without the variable the test only checks the
// round trip in memory.
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/waypoint_list.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace behaviour_test;

namespace {

// The error flag is shared by all streams, so it is reset first; otherwise an earlier failure
// would count against this file.
bool write_records(const std::string& path, const VOK_Action_List& list, const UnitAIModule& ai) {
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return false;
    VOK_Stream_Out out(fd);
    list.save(out);
    ai.save(out);
    // close stands first in the test so that the file is closed even when a write has failed.
    return VOK_Save_Stream::close(fd) == 0 && !VOK_Save_Stream::write_error;
}

bool read_records(const std::string& path, VOK_Action_List& list, UnitAIModule& ai) {
    VOK_Save_Stream::read_error = 0;
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) return false;
    VOK_Stream_In in(fd);
    // The list is read first, as it was written. The comma drops the result of ai.load and lets
    // the stream's failed flag decide; when the list does not load, the unit AI is not read at
    // all.
    const bool ok = list.load(in) && (ai.load(in), !in.failed());
    VOK_Save_Stream::close(fd);
    return ok;
}

} // namespace

// Passes when both files can be written, the first can be read back, and the relinked action
// points at the same object as before. The contents of the two files are not compared here.
TEST(SavedRecords, ActionListAndUnitAIThroughTheSaveStream) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    Test_Unit* other = unit(*w, 2, 9.5f, 7.5f);
    u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    UnitAIModule& ai = *u->get_unit_ai();

    // A move toward the other unit, carrying a move sub-action to a point.
    auto head = std::make_unique<VOK_Action_Move>(u, other, 1.5f, nullptr);
    // The sub-action is attached while head still owns the action, since head is empty once it has
    // moved into the list.
    head->push_sub_action(std::make_unique<VOK_Action_Move>(u, 7.25f, 6.5f, 0.0f, 0.5f, nullptr), 0);
    u->list.push_inactive(std::move(head));

    // These fields are assigned directly, so no action is started that would alter the list built
    // above.
    ai.extra_id = 5;
    ai.order_code = 710;
    ai.activity = 610;
    ai.set_target_position(other->id, other->x, other->y, 0.0f);
    ai.queue_order(u->id, 700, other->id, 0, 9.5f, 7.5f, 0.0f, 1.0f, 0, 12);
    ai.queue_order(3, 710, -1, -1, 2.5f, 3.5f, 0.0f, 0.0f, 0, -1);
    ai.queue_notification(other->id, u->id, 500, other->id, 7, 0);
    ai.add_pursuer(other->id);
    auto p = std::make_unique<VOK_Waypoint_List>(-1);
    p->add_point({5.5f, 0.0f, 5.5f});
    p->add_point({8.5f, 0.0f, 9.5f});
    p->add_point({12.5f, 0.0f, 3.5f});
    p->compute_length();
    // 0x23 is 0x20 + 2 + 1, so three separate flag bits go through the stream.
    p->flags = 0x23;
    const int32_t ids[2] = {other->id, u->id};
    p->set_objects(ids, 2);
    ai.set_path(std::move(p), 2);
    ai.remember_order(710, 610, 5.5f, 5.5f, 0.0f, other->id, 9.5f, 7.5f, 0.0f);
    ai.remember_order(700, 600, 5.5f, 5.5f, 0.0f, other->id, 9.5f, 7.5f, 0.0f);
    ai.ignore_for(other->id, 5000);
    ai.stance = 0;
    ai.order_origin = 2;

    const char* dir = std::getenv("TARNHOLT_BEHAVIOUR_RECORDS");
    // The files are written to disk in both cases; without the variable they go to the test
    // framework's temporary folder.
    const std::string folder = dir ? dir : ::testing::TempDir();
    const std::string first = folder + "/first.bin", second = folder + "/second.bin";
    ASSERT_TRUE(write_records(first, u->list, ai));

    Test_Unit* twin = unit(*w, 1, 5.5f, 5.5f);
    twin->set_unit_ai(std::make_unique<UnitAIModule>(twin, 10));
    ASSERT_TRUE(read_records(first, twin->list, *twin->get_unit_ai()));
    // Has to come between the load and the comparison, which tests the target as a pointer.
    twin->list.relink();
    EXPECT_EQ(twin->list.current()->target, other);
    ASSERT_TRUE(write_records(second, twin->list, *twin->get_unit_ai()));
}
