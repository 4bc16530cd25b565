// The economy actions checked by Python: the five saved records read back from a save stream with raw
// zlib and struct, and a single-precision model of the transfer, construction, repair, harvest and
// trade arithmetic compared bit for bit with the engine on generated cases.
#include "Engine/foundation/save_stream.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_build_action.h"
#include "Game/units/morak_gather_action.h"
#include "Game/units/morak_herd_action.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_repair_action.h"
#include "Game/units/morak_trade_action.h"
#include "Platform/file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace econ_records_tests {

using namespace econ_test;

constexpr int16_t yard_type = 45; // a game building: construction time 30000, 30000 hit points

// Puts the yard type into every player's table, which must already reach index 45. The large
// numbers keep one work step well below the ceiling: an instant construction step adds 1000 in the
// Python model, far from its limit of 30000, so the cases compare the arithmetic and not the cap.
void add_yard(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        auto t = objects_test::zero_type<MORAK_Master_Building_Object>(yard_type, 80, 30000);
        t->object_class = 3;
        t->size_x = t->size_y = 1.0f;
        t->missile_type_id = -1;
        t->default_task = -1;
        t->train_time = 30000;
        p->master_types[size_t(yard_type)] = std::move(t);
    }
}

// Imports both modules the scripts need, so a Python built without zlib counts as no Python. The
// tests then skip instead of failing.
bool have_python() {
    return std::system("python3 -c 'import zlib, struct' 2>/dev/null") == 0;
}

// Writes the script to the temporary folder, runs it with the input path as its first argument and
// returns what it printed. A failed assert or a raised SystemExit ends Python with a nonzero code,
// and the caller gets "python failed", which matches no expected text. Two tests must not use the
// same name, or they would overwrite each other's files.
std::string run_python(const std::string& name, const char* script, const std::string& input) {
    const std::string folder = ::testing::TempDir();
    const std::string checker = folder + name + ".py", out = folder + name + ".out";
    {
        // The inner block closes the file, so the whole script is on disk before Python opens it.
        std::ofstream s(checker);
        s << script;
    }
    const std::string cmd = "python3 '" + checker + "' '" + input + "' > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return "python failed";
    std::ifstream got(out);
    std::stringstream text;
    text << got.rdbuf();
    return text.str();
}

// Puts one action of each kind on a unit's list, saves the list to a file and lets Python decode
// it without the engine's own loader. Python's text is then compared with one built from the
// values set here.
TEST(EconRecords, PythonReadsTheFiveRecords) {
    if (!have_python()) GTEST_SKIP() << "no python3";
    Fixture f;
    ASSERT_TRUE(f.w);
    add_yard(f);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
    VOK_Player* p = f.w->get_player(1);
    VOK_Static_Object* yard = p->get_master_type(yard_type)->make_object(p, 12.5f, 5.5f, 0.0f);
    VOK_Action_List* list = u->get_action_list();
    auto gather = std::make_unique<MORAK_Action_Gather>(u, f.task, bush);
    gather->herd_flag = 1;
    gather->reserved = -2;
    // The fractions in this test are exact in single precision and short in decimal, so "%.6g" in
    // the script prints them back unchanged.
    gather->last_x = 1.5f;
    gather->last_y = 2.25f;
    gather->pen_id = 77;
    list->push_inactive(std::move(gather));
    auto build = std::make_unique<MORAK_Action_Build>(u, f.task, yard);
    build->registered = 1;
    list->push_inactive(std::move(build));
    // Repair and trade are built from a position instead of an object, so their target id is
    // expected as -1.
    auto repair = std::make_unique<MORAK_Action_Repair>(u, f.task, 3.0f, 4.0f, 0.0f);
    // A value above 127 shows that the byte is read unsigned: as a signed byte, 200 would come
    // back as -56.
    repair->move_snapshot = 200;
    repair->counted = 0;
    list->push_inactive(std::move(repair));
    auto trade = std::make_unique<MORAK_Action_Trade>(u, f.task, 6.0f, 7.0f, 0.0f);
    trade->reserved_byte = 3;
    trade->reserved_int = -5;
    trade->last_income = 12.75f;
    trade->origin_x = 20.5f;
    trade->origin_y = 8.5f;
    list->push_inactive(std::move(trade));
    list->push_inactive(std::make_unique<MORAK_Action_Herd_Harvest>(u, f.task, bush));
    const std::string record = ::testing::TempDir() + "econ_records.sav";
    const int fd = VOK_Save_Stream::create(record.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write_error = 0;
    {
        // The block destroys the stream while the descriptor is still open; the close below must
        // come after it.
        VOK_Stream_Out out(fd);
        list->save(out);
    }
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    // The list saves the head (the last pushed) first.
    const std::string expected = "149 " + std::to_string(bush->id) + "\n" + "111 -1 3 -5 12.75 20.5 8.5\n" +
                                 "106 -1 200 0\n" + "101 " + std::to_string(yard->id) + " 1\n" + "110 " +
                                 std::to_string(bush->id) + " 2 1 -2 1.5 2.25 77\n";
    // The -15 tells zlib to expect raw deflate data without a header, and "<" reads little-endian
    // fields without padding. Each record is a 2-byte kind, 37 bytes common to all actions, a zero
    // count of sub-actions, a sprite number and then the fields of its kind; kind 0 ends the list.
    // A build record is thus 2 + 37 + 2 + 2 + 4 = 47 bytes. The last assert fails if bytes are
    // left over, so a field added to a record must be added here too.
    const char* script = R"PY(
import struct, sys, zlib
d = zlib.decompress(open(sys.argv[1], "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v if len(v) > 1 else v[0]
out = []
while True:
    kind = take("h")
    if kind == 0:
        break
    state, t1, t2, tid, t2id, x, y, z, timer, follow, task, sub = take("BiiiiffffBhB")
    assert take("h") == 0  # no sub-actions
    take("h")  # sprite
    if kind == 110:
        cls, herd, res, lx, ly, pen = take("iihffi")
        out.append("110 %d %d %d %d %.6g %.6g %d" % (tid, cls, herd, res, lx, ly, pen))
    elif kind == 101:
        out.append("101 %d %d" % (tid, take("i")))
    elif kind == 106:
        snap, counted = take("Bi")
        out.append("106 %d %d %d" % (tid, snap, counted))
    elif kind == 111:
        rb, ri, income, ox, oy = take("Bifff")
        out.append("111 %d %d %d %.6g %.6g %.6g" % (tid, rb, ri, income, ox, oy))
    elif kind == 149:
        out.append("149 %d" % tid)
    else:
        raise SystemExit("unexpected action type %d" % kind)
assert pos == len(d), (pos, len(d))
print("\n".join(out))
)PY";
    EXPECT_EQ(run_python("econ_records", script, record), expected);
    // Drops the actions while the bush and the yard they point at still exist.
    list->clear();
}

// A small generator for the cases (the simulation's own generator is not touched).
struct Cases {
    // The fixed seed repeats the same cases on every run of a build, so a reported case can be
    // found again. One more or one fewer draw changes all the cases after it.
    uint32_t s = 12345;
    // Both ends can come up: 16 bits of the state give 0 to 65535, divided by 65535. The state
    // wraps around as unsigned arithmetic, which is well defined.
    float uniform(float lo, float hi) {
        s = s * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<float>((s >> 8) & 0xFFFF) / 65535.0f;
    }
    // Gives 0 to n - 1, and n must be above zero. It uses the upper bits because the lowest bits
    // of such a generator repeat after a few draws.
    int pick(int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) % static_cast<uint32_t>(n));
    }
};

// Runs 300 cases, 60 of each kind. Each sets random inputs, lets the engine do one step and writes
// inputs and results as one line; Python then repeats the arithmetic and compares with no
// tolerance.
TEST(EconRecords, PythonModelMatchesTheArithmetic) {
    if (!have_python()) GTEST_SKIP() << "no python3";
    Fixture f;
    ASSERT_TRUE(f.w);
    add_yard(f);
    VOK_Player* p = f.w->get_player(1);
    Cases gen;
    std::ostringstream lines;
    char buf[512];
    const float ticks[] = {0.125f, 0.25f, 0.5f, 0.0625f};
    auto unit_master = [&](Unit* u) { return dynamic_cast<VOK_Master_Combat_Object*>(u->master); };
    Unit* u = f.unit(1, 5.5f, 5.5f);
    // The unit's type object outlives each case, so what a case writes to it stays until a later
    // case overwrites it.
    VOK_Master_Combat_Object* um = unit_master(u);
    // A copy, so the new rates do not reach the fixture's own task. The actions get its address,
    // and each case is done with its action before the next one changes the task.
    VOK_Task task = *f.task;
    task.rate_attribute = 5;
    for (int i = 0; i < 300; ++i) {
        const int kind = i % 5;
        // About half of the cases use a power of two, which multiplies without rounding; the
        // others use arbitrary tick lengths that make the rounding order matter.
        f.w->tick_seconds = gen.pick(2) ? ticks[gen.pick(4)] : gen.uniform(0.01f, 0.6f);
        um->work_rate = gen.uniform(0.1f, 3.0f);
        task.work_rate = gen.uniform(0.1f, 2.0f);
        // About a quarter of the cases have rate 0, for which the model uses a factor of 1 instead
        // of multiplying by zero.
        const float rate = gen.pick(4) == 0 ? 0.0f : gen.uniform(0.2f, 2.5f);
        p->set_attribute(5, rate);
        um->resource_capacity = static_cast<int16_t>(1 + gen.pick(40));
        const float t = f.w->tick_seconds, wr = um->work_rate, tr = task.work_rate;
        // About one case in eight is instant: the model then takes the bush's whole amount, or
        // adds 1000 to a construction.
        const int instant = gen.pick(8) == 0 ? 1 : 0;
        f.world().app.instant = instant;
        if (kind == 0 || kind == 3) {
            // gather transfer (0) or harvest split (3) from a bush of the own player
            const float cap = static_cast<float>(um->resource_capacity);
            // The factor 0.9 leaves room for at least part of the step. For a harvest the limit
            // grows with the rate: capacity 10 at rate 2 holds 20, so the load starts at 18 at
            // most.
            const float load = gen.uniform(0.0f, cap * (kind == 3 && rate > 0.0f ? rate : 1.0f)) * 0.9f;
            // One case in five starts almost empty, to reach the branch where a remainder below
            // 0.1 is handed over and the bush drops to zero.
            const float amount = gen.pick(5) == 0 ? gen.uniform(0.0f, 0.5f) : gen.uniform(0.0f, 60.0f);
            VOK_Static_Object* bush = f.thing(1, bush_type, 6.0f, 5.5f, amount);
            u->set_resource(food, load);
            if (kind == 0)
                place(u, std::make_unique<MORAK_Action_Gather>(u, &task, bush), 7);
            else
                place(u, std::make_unique<MORAK_Action_Herd_Harvest>(u, &task, bush), 7);
            // A gather that overshoots, as the model has it: capacity 10, load 8, rate 2 and a
            // step of 3 would give 6, but there is room for 2. The surplus 4 is worth 2 at the
            // bush, so the bush loses 1 and the unit ends at 10.
            u->get_action_list()->update();
            // "%a" writes the floats in hexadecimal without rounding, and float.fromhex reads them
            // back exactly. The load and amount from before the step come first, the two results
            // last.
            std::snprintf(buf, sizeof buf, "%s %a %a %a %a %d %a %a %d %a %a\n",
                          kind == 0 ? "gather" : "harvest", t, wr, tr, rate, um->resource_capacity, load,
                          amount, instant, u->resource_amount, bush->resource_amount);
            // The action refers to the bush, so the list is emptied before the bush is deleted.
            u->get_action_list()->clear();
            delete bush;
        } else if (kind == 1) {
            // one construction step with n counted builders and attribute 195
            const float a195 = gen.pick(3) == 0 ? 0.0f : gen.uniform(0.5f, 2.0f);
            p->set_attribute(195, a195);
            // For more than one builder the model scales the step by ((n - 1) * 0.33 + 1) / n:
            // with 3 builders, 1.66 / 3, so one builder's step adds about 0.55 of what it would
            // add alone.
            const int n = 1 + gen.pick(6);
            auto* b = static_cast<MORAK_Building_Object*>(
                p->get_master_type(yard_type)->make_object(p, 8.5f, 5.5f, 0.0f));
            b->state = 0;
            auto* a = place(u, std::make_unique<MORAK_Action_Build>(u, &task, b), 0);
            // Starts directly in the working state, so the single update does a construction step.
            a->set_state(VOK_Action::state_work2);
            // Written after set_state, so the step sees n whatever the state change did to the
            // count.
            b->builders_working = static_cast<uint8_t>(n);
            u->get_action_list()->update();
            std::snprintf(buf, sizeof buf, "build %a %a %a %a %d %d %a\n", t, wr, tr, a195, n, instant,
                          b->build_progress);
            // Just one builder exists, so the count goes back to 1 before its action is removed.
            b->builders_working = 1;
            u->get_action_list()->clear();
            delete b;
        } else if (kind == 2) {
            // one repair step on a building (full amount) with n counted repairers
            f.world().app.instant = 0;
            // Unlike construction, the model does not divide by n: 3 repairers give a factor of 2
            // * 0.5 + 1 = 2 for this step.
            const int n = 1 + gen.pick(6);
            VOK_Static_Object* b = p->get_master_type(yard_type)->make_object(p, 8.5f, 5.5f, 0.0f);
            b->set_state(2); // a new building is a foundation: repair works on finished ones
            // The script starts from the same 100, written there as a constant; change both
            // together.
            b->hit_points = 100.0f;
            auto* a = place(u, std::make_unique<MORAK_Action_Repair>(u, &task, b), 0);
            a->set_state(VOK_Action::state_work2);
            static_cast<MORAK_Combat_Object*>(b)->builders_working = static_cast<uint8_t>(n);
            u->get_action_list()->update();
            std::snprintf(buf, sizeof buf, "repair %a %a %a %d %a\n", t, wr, tr, n, b->hit_points);
            static_cast<MORAK_Combat_Object*>(b)->builders_working = 1;
            u->get_action_list()->clear();
            delete b;
        } else {
            // trade income from an origin to a home market
            const float speed = gen.pick(6) == 0 ? 0.0f : gen.uniform(0.3f, 2.0f);
            // With speed 0, about one case in six, the model expects an income of 0 instead of a
            // division by zero.
            um->speed = speed;
            VOK_Static_Object* home =
                f.thing(1, market_type, gen.uniform(1.0f, 29.0f), gen.uniform(1.0f, 19.0f));
            const float ox = gen.uniform(0.0f, 30.0f), oy = gen.uniform(0.0f, 20.0f);
            MORAK_Action_Trade a(u, &task, 0.0f, 0.0f, 0.0f);
            // The model takes 2.5 off the distance on each axis and divides by the 30 passed as
            // width. With both rates at 1, a home 17.5 away along x alone counts as 15, and the
            // income is 15 * (15 / 30 + 0.3) * 2 = 24.
            std::snprintf(buf, sizeof buf, "trade %a %a %a %a %a %a %a %a\n", wr, speed, ox, oy, home->x,
                          home->y, 30.0f, a.income_for(home, ox, oy));
            delete home;
        }
        // Each case adds exactly one line, so the case number Python prints is i, and i % 5 gives
        // its kind.
        lines << buf;
    }
    const std::string input = ::testing::TempDir() + "econ_cases.txt";
    {
        std::ofstream s(input);
        s << lines.str();
    }
    // Every operation rounds to single precision, in the engine's order.
    const char* script = R"PY(
import math, struct, sys
def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]
def h(s):
    return float.fromhex(s)
bad = 0
for n, line in enumerate(open(sys.argv[1])):
    w = line.split()
    k = w[0]
    if k in ("gather", "harvest"):
        t, wr, tr, rate = map(h, w[1:5]); cap = int(w[5]); load, amount = h(w[6]), h(w[7])
        instant = int(w[8]); want = (h(w[9]), h(w[10]))
        d = f(f(t * wr) * tr)
        if instant: d = amount
        if d > amount: d = amount
        fac = rate if rate > 0 else 1.0
        if k == "gather":
            g = f(d * fac); c = float(cap); room = f(c - load)
            if g > room:
                ex = f(g - room); g = room; d = f(d - f(ex / fac))
            amount = f(amount - d)
            if amount < f(0.1):
                g = f(g + f(amount + f(0.01))); amount = 0.0
            load = f(load + g)
            short = abs(f(load - c))
            if load < c and short < f(0.1) and amount >= short:
                amount = f(amount - short); load = f(load + short)
        else:
            c = f(fac * cap); after = f(f(d * fac) + load)
            if after > c:
                over = f(after - c)
                amount = f(amount + -f(d - f(over / fac))); load = f(load + f(f(d * fac) - over))
            else:
                amount = f(amount + -d); load = f(load + f(d * fac))
        got = (load, amount)
    elif k == "build":
        t, wr, tr, a = map(h, w[1:5]); n = int(w[5]); instant = int(w[6]); want = (h(w[7]),)
        if instant:
            c = 1000.0
        else:
            c = f(f(t * wr) * tr)
            if a > 0: c = f(c * a)
        if n > 1: c = f(f(c * f(f((n - 1) * f(0.33)) + 1.0)) / n)
        got = (min(c, 30000.0),)
    elif k == "repair":
        t, wr, tr = map(h, w[1:4]); n = int(w[4]); want = (h(w[5]),)
        amt = f(f(t * wr) * tr)
        if n > 1: amt = f(amt * f(f((n - 1) * f(0.5)) + 1.0))
        got = (min(f(100.0 + amt), 30000.0),)
    else:
        wr, s, ox, oy, hx, hy, width = map(h, w[1:8]); want = (h(w[8]),)
        if not s > 0:
            got = (0.0,)
        else:
            dy = f(f(abs(f(oy - hy)) - f(2.0 * 1.0)) - f(2.0 * f(0.25)))
            dx = f(f(abs(f(ox - hx)) - f(2.0 * 1.0)) - f(2.0 * f(0.25)))
            dy = max(dy, 0.0); dx = max(dx, 0.0)
            dd = f(math.sqrt(f(f(dx * dx) + f(dy * dy))))
            if dd < f(0.1): dd = f(0.1)
            got = (f(f(f(f(dd * f(f(dd / width) + f(0.3))) * wr) * 2.0) / s),)
    if got != want:
        bad += 1
        print("case %d %s: model %r engine %r" % (n, k, got, want))
print("mismatches %d" % bad)
)PY";
    // A mismatch prints its own line with both results before the total, so the failure message
    // names the case.
    EXPECT_EQ(run_python("econ_model", script, input), "mismatches 0\n");
}

} // namespace econ_records_tests
