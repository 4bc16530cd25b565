// The saved records of the game's other unit actions read back by Python from a save stream (raw
// zlib and struct): convert, heal, artifact, marker, field cycle, housing, transform, deploy, absorb,
// plant, enter and change, monument, expedition, capture and carry, strike through.
#include "Engine/foundation/save_stream.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_artifact_action.h"
#include "Game/units/morak_convert_action.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_small_actions.h"
#include "Game/units/morak_transform_actions.h"
#include "Platform/file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace other_records_tests {

using namespace econ_test;

// One unit's action list is filled with fifteen actions, saved through the game's stream, then
// decoded by a separate Python script whose text must match exactly. The script shares no code
// with the writer, so a change to a field's order, width or type in a record shows up here even if
// the game can still load its own saves.
TEST(OtherRecords, PythonReadsEveryRecord) {
    // A python3 that is absent or lacks either module makes the shell command return non-zero, and
    // the test is skipped instead of failing.
    if (std::system("python3 -c 'import zlib, struct' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    Fixture f;
    ASSERT_TRUE(f.w);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    Unit* t = f.unit(2, 7.5f, 5.5f);
    VOK_Action_List* list = u->get_action_list();
    // The values set below differ from one another where possible, so two swapped fields change
    // the text. Fractions such as 2.5 and 4.25 are exact in a binary float and print without
    // rounding noise.
    auto convert = std::make_unique<MORAK_Action_Convert>(u, f.task, t);
    convert->same_owner = 1;
    convert->range = 2.5f;
    convert->work_time = 4.25f;
    convert->lost_id = 9;
    // Pushed in reverse: the list saves the head (the last pushed) first.
    std::vector<std::unique_ptr<VOK_Action>> actions;
    auto strike = std::make_unique<MORAK_Action_Strike_Through>(u, t);
    auto capture = std::make_unique<MORAK_Action_Capture_Carry>(u, t);
    auto expedition = std::make_unique<MORAK_Action_Expedition>(u, f.task, 3.0f, 4.0f, 0.0f);
    expedition->slot = 12;
    auto monument = std::make_unique<MORAK_Action_Monument>(u);
    monument->countdown = 3000.0f;
    monument->bonus_applied = 1;
    auto enter = std::make_unique<MORAK_Action_Enter_Change>(u, worker_type);
    auto plant = std::make_unique<MORAK_Action_Plant>(u, f.task, t);
    auto absorb = std::make_unique<MORAK_Action_Absorb>(u, f.task, t);
    auto deploy = std::make_unique<MORAK_Action_Deploy>(u, t, 8.0f, 9.0f, 6);
    deploy->phase = 1;
    deploy->range = 3.5f;
    deploy->timer = 1.5f;
    auto transform = std::make_unique<MORAK_Action_Transform>(u, -3);
    transform->phase = 2;
    transform->timer = 20.0f;
    auto housing = std::make_unique<MORAK_Action_Housing>(u, 41);
    auto field = std::make_unique<MORAK_Action_Field_Cycle>(u, f.task);
    auto marker = std::make_unique<MORAK_Action_Proximity_Marker>(u, f.task, nullptr);
    // The script reads this record's own part as exactly three bytes with no count in front, so
    // the vector must hold three entries here.
    marker->seen = {0, 1, 1};
    auto artifact = std::make_unique<MORAK_Action_Artifact>(u, f.task, -1.0f, -1.0f, -1.0f);
    auto heal = std::make_unique<MORAK_Action_Heal>(u, f.task, t);
    // The moves empty these pointers, so fields must be set before this block.
    list->push_inactive(std::move(strike));
    list->push_inactive(std::move(capture));
    list->push_inactive(std::move(expedition));
    list->push_inactive(std::move(monument));
    list->push_inactive(std::move(enter));
    list->push_inactive(std::move(plant));
    list->push_inactive(std::move(absorb));
    list->push_inactive(std::move(deploy));
    list->push_inactive(std::move(transform));
    list->push_inactive(std::move(housing));
    list->push_inactive(std::move(field));
    list->push_inactive(std::move(marker));
    list->push_inactive(std::move(artifact));
    list->push_inactive(std::move(heal));
    list->push_inactive(std::move(convert));
    const std::string file = ::testing::TempDir() + "other_records.sav";
    const int fd = VOK_Save_Stream::create(file.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write_error = 0;
    {
        // The inner scope ends the stream object's life before the descriptor is closed below.
        VOK_Stream_Out out(fd);
        list->save(out);
    }
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    const std::string id = std::to_string(t->id);
    // A line holds the kind, the first target's id (-1 without a target) and the record's own
    // fields. For convert, 1 2.5 4.25 are same_owner, range and work_time, 7.5 5.5 is the position
    // of t, and the closing 9 is lost_id.
    const std::string expected = "104 " + id + " 1 2.5 4.25 0 0 0 7.5 5.5 9\n105 " + id +
                                 "\n107 -1\n108 -1 0 1 1\n" + "121 -1\n123 -1 41\n124 -1 -3 2 20\n125 " + id +
                                 " 6 1 3.5 1.5\n132 " + id + "\n136 " + id + "\n134 -1 " +
                                 std::to_string(worker_type) + "\n120 -1 3000 1\n131 -1 12 -1\n135 " + id +
                                 "\n133 " + id + "\n";
    // The -15 asks zlib for raw deflate data with no header, and "<" reads little-endian values
    // without padding. A kind of 0 ends the list. Kinds missing from own have no fields beyond the
    // common part, so a new field in one of them shifts the reads that follow. The last assert
    // rejects leftover bytes.
    const char* script = R"PY(
import struct, sys, zlib
d = zlib.decompress(open(sys.argv[1], "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v if len(v) > 1 else v[0]
own = {104: "BffBBiffi", 108: "BBB", 123: "i", 124: "iBf", 125: "iBff", 134: "i", 120: "fB", 131: "ii"}
out = []
while True:
    kind = take("h")
    if kind == 0:
        break
    state, t1, t2, tid, t2id, x, y, z, timer, follow, task, sub = take("BiiiiffffBhB")
    assert take("h") == 0  # no sub-actions
    take("h")  # sprite
    fields = take(own[kind]) if kind in own else ()
    if not isinstance(fields, tuple):
        fields = (fields,)
    out.append(" ".join([str(kind), str(tid)] + ["%.6g" % v for v in fields]))
assert pos == len(d), (pos, len(d))
print("\n".join(out))
)PY";
    const std::string folder = ::testing::TempDir();
    const std::string checker = folder + "other_records.py", result = folder + "other_records.out";
    {
        std::ofstream s(checker);
        s << script;
    }
    // A failed assert in the script gives a non-zero exit status, which the next line catches
    // before the text is compared.
    const std::string cmd = "python3 '" + checker + "' '" + file + "' > '" + result + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream got(result);
    std::stringstream text;
    text << got.rdbuf();
    EXPECT_EQ(text.str(), expected);
    // Drops the actions while the fixture and both units they were built with still exist.
    list->clear();
}

} // namespace other_records_tests
