/*
 * Drives action lists and single actions through small scripted cases, using probe actions that
 * write their activations and deletions to a shared string, so that the order of events can be
 * compared as text. Further cases count the holds an action places on its targets, check state
 * names and default results, and send nested move actions through save, load and relink. The last
 * case builds records by hand to find which ones loading refuses. The log string is declared
 * before the list or action that writes to it, because destructors still append to it when the
 * test ends.
 */
#include "Engine/behaviour/action.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace action_tests {

using namespace behaviour_test;

namespace {

using Bytes = std::vector<uint8_t>;

// An action that logs its activations and updates, answering a set result.
struct Log_Action : VOK_Action {
    // Keeps a bare pointer to the caller's log, which must outlive the action. A nonzero
    // activation is logged as the name and "+", a zero one as the name and "0", and deletion as
    // "~" and the name, so "~db0" reads: d deleted, then b activated with 0.
    Log_Action(VOK_Static_Object* u, std::string* log, char name) : VOK_Action(u), log_(log), name_(name) {}
    ~Log_Action() override { *log_ += std::string("~") + name_; }
    void activate(int flag) override { *log_ += std::string(1, name_) + (flag ? "+" : "0"); }
    uint8_t update() override {
        // The hook runs before the result is read, so it can change the list, or the result
        // itself, while the list is still inside this call.
        if (on_update) on_update();
        return result;
    }
    std::string* log_;
    char name_;
    uint8_t result = 0;
    std::function<void()> on_update;
};

// Serialises a list to memory, so that two lists can be compared byte for byte.
Bytes saved(const VOK_Action_List& list) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list.save(out);
    return bw.data();
}

// Succeeds when the load reports success and the stream has not failed; a record that runs out of
// bytes must count as refused even if the list reported success.
int load_into(VOK_Action_List& list, const Bytes& b) {
    Byte_Reader r(b.data(), b.size());
    VOK_Memory_In in(r);
    return list.load(in) && !in.failed();
}

} // namespace

TEST(ActionList, StackActivationsAndDeletionOrder) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    std::string log;
    VOK_Action_List list(u);
    EXPECT_EQ(list.update(), 1); // an empty list counts as finished
    // The four calls leave the order d, b, a, c from head to tail. The appended c goes to the tail
    // yet is activated at once, while push_inactive puts d at the head without activating it.
    list.append(std::make_unique<Log_Action>(u, &log, 'a'));
    list.push(std::make_unique<Log_Action>(u, &log, 'b'));
    list.append(std::make_unique<Log_Action>(u, &log, 'c'));
    list.push_inactive(std::make_unique<Log_Action>(u, &log, 'd'));
    EXPECT_EQ(log, "a+b+c+");
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(static_cast<Log_Action*>(list.current())->name_, 'd');
    log.clear();
    // The popped action is deleted first, and then the new head is activated with 0, which tells
    // it that it resumes rather than starts.
    list.pop();
    EXPECT_EQ(log, "~db0");
    log.clear();
    // Clearing lets each action that becomes the head react once before it goes.
    list.clear();
    EXPECT_EQ(log, "~ba0~ac0~c");
    log.clear();
    list.push(std::make_unique<Log_Action>(u, &log, 'e'));
    list.pop();
    EXPECT_EQ(log, "e+~e"); // popping the last activates nothing
    // A dying unit's list deletes what it is given, never activating it.
    log.clear();
    // State 3 is what makes the unit count as dying here; ownership has already moved into the
    // call, so a refused action must be deleted by the list.
    u->state = 3;
    EXPECT_FALSE(list.push(std::make_unique<Log_Action>(u, &log, 'f')));
    EXPECT_EQ(log, "~f");
    // Nor does an action's sub-action list: the refused sub-action is gone, and nothing is flagged.
    VOK_Action parent(u);
    EXPECT_FALSE(parent.push_sub_action(std::make_unique<Log_Action>(u, &log, 'g'), 1));
    EXPECT_FALSE(parent.get_sub_actions()->has_actions());
    u->state = 2;
}

TEST(ActionList, FinishedHeadGoesAndAnActionClearedDuringItsUpdateOutlivesIt) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    std::string log;
    VOK_Action_List list(u);
    list.push(std::make_unique<Log_Action>(u, &log, 'a'));
    auto b = std::make_unique<Log_Action>(u, &log, 'b');
    // Result 1 makes the list pop b after its update. The caller still gets that 1 although a
    // remains, so the return value speaks of the head that ran and not of an empty list.
    b->result = 1;
    list.push(std::move(b));
    log.clear();
    EXPECT_EQ(list.update(), 1);
    EXPECT_EQ(log, "~ba0");
    // The head orders the unit anew during its update: the list is cleared and another pushed; the
    // running action is deleted only after it returns, and its result 1 does not pop the new head.
    auto c = std::make_unique<Log_Action>(u, &log, 'c');
    // The raw pointer stays usable after ownership moves into the list, which is what lets the
    // hook check that the running action still exists.
    Log_Action* cp = c.get();
    cp->result = 1;
    cp->on_update = [&] {
        list.clear();
        EXPECT_EQ(cp->name_, 'c'); // still alive
        list.push(std::make_unique<Log_Action>(u, &log, 'n'));
    };
    list.push(std::move(c));
    log.clear();
    EXPECT_EQ(list.update(), 1);
    // Clearing takes c out of the list without deleting it, so a becomes head, is activated with 0
    // and is deleted; n is then pushed and activated, and c is deleted last.
    EXPECT_EQ(log, "a0~an+~c");
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(static_cast<Log_Action*>(list.current())->name_, 'n');
}

TEST(Action, TargetsAreToldOnceAndDeletedOnesAreNeverTouched) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    VOK_Static_Object* rock = objects_test::make(*w, 0, 0, 9.5f, 9.5f);
    VOK_Static_Object* other = objects_test::make(*w, 0, 0, 12.5f, 9.5f);
    std::string log;
    {
        Log_Action a(u, &log, 'a');
        a.set_target(rock);
        // Setting the same target again must not add a second hold, otherwise the single release
        // on replacement would leave the count at 1.
        a.set_target(rock);
        EXPECT_EQ(rock->target_holds, 1);
        a.set_target(other);
        EXPECT_EQ(rock->target_holds, 0);
        EXPECT_EQ(other->target_holds, 1);
        a.set_target2(rock);
        EXPECT_EQ(a.get_target(), other);
        // other is deleted between two ticks: dropped without a call on it.
        hiding(*w).hidden.insert(other->id);
        other->target_holds = 77; // a resume would change this
        a.update_waiting();
        EXPECT_EQ(a.target, nullptr);
        EXPECT_EQ(a.target_id, -1);
        EXPECT_EQ(other->target_holds, 77);
        hiding(*w).hidden.clear();
        // A dead second target is released with one resume.
        rock->state = 7;
        a.update_waiting();
        EXPECT_EQ(a.target2, nullptr);
        EXPECT_EQ(rock->target_holds, 0);
        rock->state = 2;
        // Takes a fresh hold on the revived rock, so that the destructor at the end of the scope
        // has something to release.
        a.set_target2(rock);
    }
    // Destroying the action lets go of what it still holds.
    EXPECT_EQ(rock->target_holds, 0);
}

TEST(Action, StateNamesAndContainedUpdate) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    VOK_Action a(u);
    char name[VOK_Action::state_name_size];
    // Codes 13 to 15 are the last named ones; 16 is the first past them and 255 the largest the
    // type holds, and both must give a name rather than read past a table.
    const std::pair<uint8_t, const char*> cases[] = {{0, "None"},         {13, "Failed"},
                                                     {14, "Invalidated"}, {15, "MoveNoSearch"},
                                                     {16, "Unknown"},     {255, "Unknown"}};
    for (const auto& [code, text] : cases) {
        a.state = code;
        a.state_name(name);
        EXPECT_STREQ(name, text);
    }
    EXPECT_EQ(a.update_contained(), 1);
    a.state = 1;
    EXPECT_EQ(a.update(), 1);
    a.state = 4;
    EXPECT_EQ(a.update(), 0);
    EXPECT_FALSE(a.reserved_query_1(1));
    EXPECT_FALSE(a.reserved_query_2(1, 2));
}

TEST(ActionList, NestedSaveLoadRelinkIsByteIdenticalAndActivatesNothing) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    VOK_Static_Object* rock = objects_test::make(*w, 0, 0, 9.5f, 9.5f);
    VOK_Action_List list(u);
    auto outer = std::make_unique<VOK_Action_Move>(u, rock, 1.5f, nullptr);
    auto inner = std::make_unique<VOK_Action_Move>(u, 20.25f, 3.5f, 0.0f, 0.5f, nullptr);
    // The sub-move goes into inner before inner is moved into outer, giving three levels, so that
    // saving and loading have to recurse more than once.
    inner->push_sub_action(std::make_unique<VOK_Action_Move>(u, 7.0f, 8.0f, 0.0f, 0.0f, nullptr), 0);
    inner->follow_mode = 2;
    inner->timer = 1.25f;
    outer->push_sub_action(std::move(inner), 0);
    list.push_inactive(std::make_unique<VOK_Action_Move>(u, 1.0f, 2.0f, 0.0f, 3.0f, nullptr));
    // Pushed last, so outer is the head and the plain move to 1, 2 sits at index 1, where the copy
    // is checked for it.
    list.push_inactive(std::move(outer));
    const Bytes first = saved(list);

    VOK_Action_List copy(u);
    ASSERT_TRUE(load_into(copy, first));
    ASSERT_EQ(copy.count(), 2);
    VOK_Action* head = copy.current();
    EXPECT_EQ(head->state, 0);        // not activated
    EXPECT_EQ(head->target, nullptr); // ids until relink
    copy.relink();
    EXPECT_EQ(head->target, rock);
    EXPECT_EQ(rock->target_holds, 1); // relinking does not tell the target again
    ASSERT_EQ(head->get_sub_actions()->count(), 1);
    const VOK_Action* mid = head->get_sub_actions()->current();
    EXPECT_EQ(mid->is_sub_action, 1);
    EXPECT_EQ(mid->follow_mode, 2);
    EXPECT_EQ(mid->get_sub_actions()->count(), 1);
    EXPECT_EQ(copy.at(1)->get_target_x(), 1.0f);
    // Comparing after the relink also shows that turning ids back into pointers does not change
    // what is saved.
    EXPECT_EQ(saved(copy), first);
}

TEST(ActionList, RefusedRecords) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    // A move record with the fields given, nesting depth sub-moves inside it.
    auto record = [&](float x, int16_t task, int16_t type) {
        Byte_Writer b;
        b.i16(type);
        b.u8(0);
        for (int i = 0; i < 4; ++i)
            b.i32(-1);
        b.f32(x);
        b.f32(0.0f);
        b.f32(0.0f);
        b.f32(0.0f);
        b.u8(0);
        b.i16(task);
        b.u8(0);
        return b.data();
    };
    // A std::function, because the lambda calls itself and needs a name it can capture. The depth
    // counts the levels below the outermost record, and those are built with valid fields, so a
    // bad value passed in affects the outermost record alone.
    std::function<Bytes(int, float, int16_t, int16_t)> nested = [&](int depth, float x, int16_t task,
                                                                    int16_t type) {
        Bytes r = record(x, task, type);
        if (depth > 0) {
            Bytes inner = nested(depth - 1, 1.0f, -1, 1);
            r.insert(r.end(), inner.begin(), inner.end());
        }
        Byte_Writer tail;
        // This zero stands where the type of a further sub-action would be, and that is how the
        // list ends.
        tail.i16(0);  // end of the sub-action list
        tail.i16(-1); // sprite
        tail.f32(1.0f);
        r.insert(r.end(), tail.data().begin(), tail.data().end());
        return r;
    };
    // Two zero bytes form the 16-bit type 0 that ends the outer list, in the same way as the
    // sub-action lists end.
    auto list_of = [&](Bytes action) {
        action.push_back(0);
        action.push_back(0);
        return action;
    };
    VOK_Action_List list(u);
    // Depth 7 means eight records, the outermost and seven inside it, and must still load; the
    // refused case with depth 9 has ten.
    EXPECT_TRUE(load_into(list, list_of(nested(7, 1.0f, -1, 1))));
    // The valid record that the cut case shortens. Its type, one byte and four 32-bit fields take
    // 2 + 1 + 16 = 19 bytes, so a cut at 20 ends one byte into the x coordinate.
    const Bytes cut = nested(0, 1.0f, -1, 1);
    const struct {
        const char* what;
        Bytes bytes;
    } refused[] = {
        {"an action type the list cannot make", list_of(nested(0, 1.0f, -1, 9))},
        {"nested deeper than 8", list_of(nested(9, 1.0f, -1, 1))},
        {"a point that is not finite", list_of(nested(0, std::numeric_limits<float>::quiet_NaN(), -1, 1))},
        {"a task index past the master's list", list_of(nested(0, 1.0f, 0, 1))},
        {"a cut record", Bytes(cut.begin(), cut.begin() + 20)},
    };
    for (const auto& c : refused) {
        // A new list for each case, so that nothing left by one refused load can affect the next.
        VOK_Action_List l(u);
        EXPECT_FALSE(load_into(l, c.bytes)) << c.what;
    }
}

} // namespace action_tests
