/*
 * Tests the rule store through its callbacks: the Bench fixture registers facts and actions that
 * log their calls, and a test compares the joined log with the expected order. Small helpers build
 * rule elements, and evaluate_rules runs one pass over a set. Later tests save a store to bytes,
 * load them into another store and register the vocabulary again before a pass, because the block
 * holds strings, rules and chains but no callbacks. The last test alters bytes at fixed offsets,
 * so it depends on the exact record layout.
 */
#include "Engine/ai/rule_store.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rule_store_tests {

// A store whose facts and actions write their calls into a trace: fact n answers answers[n] (or its
// first parameter for fact "param"), action n records "aN p0".
struct Bench {
    VOK_Rule_Store store{10, 10, 10, 2};
    std::vector<std::string> trace;
    std::vector<int> answers = std::vector<int>(6, 1);
    int slot = -1;
    int name_chain = -1;
    int once_calls = 0;

    // The callback is not given an id, so it takes the entry's distance from fact(0); this needs
    // the entries to lie next to each other in registration order. Fact 5 returns its own first
    // parameter and ignores answers[5].
    static int32_t fact_cb(void* ctx, VOK_Fact_Entry& entry, const int32_t* params) {
        auto* b = static_cast<Bench*>(ctx);
        const int id = static_cast<int>(&entry - b->store.fact(0));
        b->trace.push_back("f" + std::to_string(id));
        if (entry.kind == VOK_Fact_Entry::once_per_pass) ++b->once_calls;
        if (params && entry.param_count > 0 && id == 5) return params[0];
        return b->answers[static_cast<size_t>(id)];
    }
    // An action callback gets the context and the parameters but nothing that names the action, so
    // the number is a template argument. Actions 1 to 3 call back into the store while the pass
    // still runs, which the tests of switched rules rely on.
    template <int N> static void action_cb(void* ctx, const int32_t* params) {
        auto* b = static_cast<Bench*>(ctx);
        b->trace.push_back("a" + std::to_string(N) + " " + std::to_string(params[0]));
        if (N == 1) b->store.disable_current_rule();
        if (N == 2) b->store.enable_rule_chain(params[0]);
        if (N == 3) b->store.disable_rule_chain(params[0]);
    }

    // Registration order fixes the ids that rules refer to. The store holds a raw pointer to this
    // object as its context, so a Bench has to stay where it was built.
    Bench() {
        store.set_callback_context(this);
        for (int i = 0; i < 4; ++i)
            store.add_fact(VOK_Fact_Entry::live, 0, fact_cb);
        store.add_fact(VOK_Fact_Entry::once_per_pass, 0, fact_cb); // f4
        store.add_fact(VOK_Fact_Entry::live, 1, fact_cb);          // f5: answers its parameter
        store.add_action(1, action_cb<0>);
        store.add_action(1, action_cb<1>); // disables its own rule
        store.add_action(1, action_cb<2>); // enables a chain
        store.add_action(1, action_cb<3>); // disables a chain
        slot = store.create_rule_set(20);
    }
};

VOK_Rule_Element fact(int id, int p = 0) {
    VOK_Rule_Element e;
    e.kind = VOK_Rule_Element::fact;
    e.id = static_cast<int16_t>(id);
    e.params[0] = p;
    return e;
}
// Ids 0 to 6 are logical operators with one operand (0, not) or two. Ids 7 and 8 are list
// operators and need an items() element right behind them that gives the number of operands.
VOK_Rule_Element op(int id) {
    VOK_Rule_Element e;
    e.kind = id >= 7 ? VOK_Rule_Element::list_op : VOK_Rule_Element::logical_op;
    e.id = static_cast<int16_t>(id);
    return e;
}
VOK_Rule_Element items(int n) {
    VOK_Rule_Element e;
    e.kind = VOK_Rule_Element::item_count;
    e.id = static_cast<int16_t>(n);
    return e;
}
VOK_Rule_Element act(int id, int p = 0) {
    VOK_Rule_Element e;
    e.kind = VOK_Rule_Element::action;
    e.id = static_cast<int16_t>(id);
    e.params[0] = p;
    return e;
}
// Puts the conditions first and the actions right behind them in one array, so the actions start
// at index condition_count. With 3 conditions and 1 action the counts are 3 and 4. Both lists
// together must fit the 24 elements of a rule.
VOK_Rule rule(std::vector<VOK_Rule_Element> conditions, std::vector<VOK_Rule_Element> actions) {
    VOK_Rule r;
    int n = 0;
    for (const auto& e : conditions)
        r.elements[n++] = e;
    r.condition_count = static_cast<uint8_t>(n);
    for (const auto& e : actions)
        r.elements[n++] = e;
    r.total_count = static_cast<uint8_t>(n);
    r.active = 1;
    return r;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v)
        s += (s.empty() ? "" : ",") + x;
    return s;
}

} // namespace rule_store_tests
using namespace rule_store_tests;

// Which callbacks a condition runs, and in which order: short cuts at the top level and in lists,
// both operands of binary operators always.
TEST(RuleStore, ConditionsCallTheirFactsInPrefixOrder) {
    struct Case {
        const char* name;
        std::vector<int> answers; // f0..f3
        std::vector<VOK_Rule_Element> conditions;
        const char* trace;
    };
    // An operator stands before its operands, and conditions at the top level are joined by an
    // implied and. In the first or-list case f0 is 1, so f1 is stepped over without a call; f2
    // then answers 0 and stops the rule, which gives f0,f2. A skipped item can itself be an
    // operator, so a skip has to pass over a whole operand and not just one element.
    const std::vector<Case> cases = {
        {"first false stops the rule", {0, 1, 1, 1}, {fact(0), fact(1)}, "f0"},
        {"every condition true", {1, 1, 1, 1}, {fact(0), fact(1)}, "f0,f1,a0 0"},
        {"or-list decided by its first item",
         {1, 1, 0, 1},
         {op(8), items(2), fact(0), fact(1), fact(2)},
         "f0,f2"},
        {"or-list decided by a nested item",
         {1, 1, 1, 1},
         {op(8), items(2), op(1), fact(0), fact(1), fact(2), fact(3)},
         "f0,f1,f3,a0 0"},
        {"and-list stops at a false item",
         {1, 0, 1, 1},
         {op(7), items(3), fact(0), fact(1), op(0), fact(2), fact(3)},
         "f0,f1"},
        {"empty and-list is true", {1, 1, 1, 1}, {op(7), items(0), fact(3)}, "f3,a0 0"},
        {"empty or-list is false", {1, 1, 1, 1}, {op(8), items(0), fact(3)}, ""},
        {"and evaluates both", {0, 1, 1, 1}, {op(1), fact(0), fact(1)}, "f0,f1"},
        {"or evaluates both", {1, 0, 1, 1}, {op(3), fact(0), fact(1)}, "f0,f1,a0 0"},
        {"not", {0, 1, 1, 1}, {op(0), fact(0)}, "f0,a0 0"},
        {"xor of two trues", {1, 1, 1, 1}, {op(2), fact(0), fact(1)}, "f0,f1"},
        {"nor of two falses", {0, 0, 1, 1}, {op(4), fact(0), fact(1)}, "f0,f1,a0 0"},
        {"xnor of two falses", {0, 0, 1, 1}, {op(5), fact(0), fact(1)}, "f0,f1,a0 0"},
        {"nand of two trues", {1, 1, 1, 1}, {op(6), fact(0), fact(1)}, "f0,f1"},
        {"fact id past the table is false", {1, 1, 1, 1}, {fact(9)}, ""},
        {"live fact takes its parameter", {1, 1, 1, 1}, {fact(5, 0)}, "f5"},
    };
    // A fresh Bench per case keeps answers and trace apart. answers[5] stays 1, which gives the
    // last case its point: a0 stays out of the trace because f5 returned its parameter 0 and not
    // the stored 1.
    for (const Case& c : cases) {
        Bench b;
        for (size_t i = 0; i < c.answers.size(); ++i)
            b.answers[i] = c.answers[i];
        ASSERT_EQ(b.store.add_rule(b.slot, -1, rule(c.conditions, {act(0)})), 0) << c.name;
        ASSERT_TRUE(VOK_Rule_Store::rule_is_well_formed(b.store.rule_set(b.slot)->rules[0])) << c.name;
        EXPECT_EQ(b.store.evaluate_rules(b.slot), 1);
        EXPECT_EQ(joined(b.trace), c.trace) << c.name;
    }
}

TEST(RuleStore, PassCountsFiredRulesAndOncePerPassFactsRunOnce) {
    Bench b;
    b.answers[0] = 0;
    for (int i = 0; i < 5; ++i)
        b.store.add_rule(b.slot, -1, rule({fact(4), fact(i % 2 ? 1 : 0)}, {act(0, i)}));
    int32_t result = -7;
    EXPECT_EQ(b.store.evaluate_rules(b.slot, &result), 1);
    // The high 16 bits count the fired rules, here 1 and 3, and the low 16 bits the rules gone
    // through: 2 * 65536 + 5 = 131077.
    EXPECT_EQ(result, (2 << 16) | 5);
    EXPECT_EQ(b.once_calls, 1);
    EXPECT_EQ(b.store.evaluate_rules(b.slot, &result), 1);
    EXPECT_EQ(b.once_calls, 2); // cleared at the start of each pass

    int32_t untouched = 1234;
    // Slot 1 has no rule set yet and slot 5 is past the two slots: both calls return 0 and leave
    // the result argument alone. Outside a pass there is no current rule, and the calls that
    // switch rules return 0.
    EXPECT_EQ(b.store.evaluate_rules(1, &untouched), 0);
    EXPECT_EQ(b.store.evaluate_rules(5, &untouched), 0);
    EXPECT_EQ(untouched, 1234);
    EXPECT_EQ(b.store.current_rule_index(), -1);
    EXPECT_EQ(b.store.disable_current_rule(), 0);
    EXPECT_EQ(b.store.enable_rule_chain(0), 0);
}

TEST(RuleStore, ConstantFactsAreComputedByRefreshOnly) {
    Bench b;
    const int id = b.store.add_fact(VOK_Fact_Entry::constant, 0, Bench::fact_cb);
    ASSERT_EQ(id, 6);
    b.answers.push_back(0);
    b.answers[6] = 1;
    b.store.add_rule(b.slot, -1, rule({fact(id)}, {act(0)}));
    b.store.evaluate_rules(b.slot);
    EXPECT_EQ(joined(b.trace), ""); // value 0 until refreshed
    b.store.refresh_facts();
    // The refresh runs callbacks that log themselves, so the trace is emptied first. The next pass
    // then shows a0 without f6, because a constant fact is read from its stored value.
    b.trace.clear();
    b.store.evaluate_rules(b.slot);
    EXPECT_EQ(joined(b.trace), "a0 0");
}

// Chains switched in the middle of a pass: a rule disabled by itself finishes its actions and is
// skipped next time; a chain enabled above the current rule runs in the same pass, below it next pass.
TEST(RuleStore, ChainsSwitchedMidPass) {
    Bench b;
    const int early = b.store.grow_rule_index(b.slot);
    const int late = b.store.grow_rule_index(b.slot);
    VOK_Rule off = rule({fact(0)}, {act(0, 10)});
    off.active = 0;
    b.store.add_rule(b.slot, early, off);                                   // 0, in chain "early"
    b.store.add_rule(b.slot, -1, rule({fact(0)}, {act(1, 1), act(0, 11)})); // 1 disables itself
    b.store.add_rule(b.slot, -1, rule({fact(0)}, {act(2, early), act(2, late)}));
    b.store.add_rule(b.slot, late, off); // 3, in chain "late"
    b.store.add_rule(b.slot, late, off); // 4, in chain "late"
    // A chain is linked from its newest rule back to the older ones, so rule 4 points to rule 3.
    // The loader test refuses a link that breaks this order.
    EXPECT_EQ(b.store.rule_set(b.slot)->rules[4].next, 3);
    b.store.evaluate_rules(b.slot);
    // Rule 0 is inactive, so not even its fact is called. Rule 1 disables itself and still runs a0
    // 11. Rule 2 enables both chains: rules 3 and 4 are still ahead and run now, while rule 0 has
    // been passed and waits for the next pass.
    EXPECT_EQ(joined(b.trace), "f0,a1 1,a0 11,f0,a2 0,a2 1,f0,a0 10,f0,a0 10");
    b.trace.clear();
    b.store.evaluate_rules(b.slot);
    EXPECT_EQ(joined(b.trace), "f0,a0 10,f0,a2 0,a2 1,f0,a0 10,f0,a0 10");

    // Disabling a chain by name; a name id outside the index does nothing.
    b.store.add_rule(b.slot, -1, rule({fact(0)}, {act(3, late), act(3, 5000)}));
    b.trace.clear();
    b.store.evaluate_rules(b.slot);
    EXPECT_EQ(b.store.rule_set(b.slot)->rules[3].active, 0);
    EXPECT_EQ(b.store.rule_set(b.slot)->rules[4].active, 0);
}

TEST(RuleStore, TablesAndSetsHaveTheirLimits) {
    VOK_Rule_Store store(2, 1, 1, 2);
    EXPECT_EQ(store.add_string("a"), 0);
    EXPECT_EQ(store.add_string(std::string(300, 'x').c_str()), 1);
    EXPECT_EQ(std::string(store.get_string(1)).size(), 255u);
    EXPECT_EQ(store.add_string("c"), -1);
    EXPECT_STREQ(store.get_string(2), "");
    EXPECT_STREQ(store.get_string(-1), "");
    EXPECT_EQ(store.add_fact(1, 0, nullptr), 0);
    EXPECT_EQ(store.add_fact(1, 0, nullptr), -1);
    EXPECT_EQ(store.add_action(0, nullptr), 0);
    EXPECT_EQ(store.add_action(0, nullptr), -1);

    EXPECT_EQ(store.create_rule_set(2), 0);
    EXPECT_EQ(store.create_rule_set(2), 1);
    EXPECT_EQ(store.create_rule_set(2), -1);
    VOK_Rule r = rule({fact(0)}, {act(0)});
    EXPECT_EQ(store.add_rule(0, -1, r), 0);
    EXPECT_EQ(store.add_rule(0, -1, r), 1);
    EXPECT_EQ(store.add_rule(0, -1, r), -1);
    EXPECT_EQ(store.reset_rule_set(0), 1);
    EXPECT_EQ(store.rule_set(0)->count, 0);
    EXPECT_EQ(store.reset_rule_set(3), 0);

    // Name ids grow by 100 up to 2000 names.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(store.grow_rule_index(1), i);
    EXPECT_EQ(store.grow_rule_index(1), -1);
    EXPECT_EQ(store.name_index(1)->capacity, 2000);
    EXPECT_EQ(store.grow_rule_index(7), -1);
}

namespace rule_store_tests {
std::vector<uint8_t> saved(const VOK_Rule_Store& store) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    store.save(out);
    return w.take();
}
// A load counts as good when load says so, the reader saw no failure and no byte is left over; the
// last check catches a loader that stops short.
bool load_into(VOK_Rule_Store& store, const std::vector<uint8_t>& bytes) {
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    return store.load(in) && !in.failed() && in.remaining() == 0;
}
} // namespace rule_store_tests

// After a load and the vocabulary registered again in the same order, rules fire as before.
TEST(RuleStore, SavedBlockRoundTripsAndRulesFireAsBefore) {
    Bench b;
    b.answers[1] = 0;
    b.store.add_string("hello");
    const int name = b.store.grow_rule_index(b.slot);
    b.store.add_rule(b.slot, name, rule({op(8), items(2), fact(1), fact(0)}, {act(0, 7)}));
    b.store.add_rule(b.slot, name, rule({fact(1)}, {act(0, 8)}));
    const std::vector<uint8_t> bytes = saved(b.store);
    // 8 + 9 + 6 + 16 + 2 * 592 + 16 + 8 + 2 + 8
    EXPECT_EQ(bytes.size(), 8u + 9 + 6 + 16 + 2 * 592 + 16 + 8 + 2 + 8);
    b.store.evaluate_rules(b.slot);
    const std::string before = joined(b.trace);

    Bench c; // same vocabulary, registered in the same order
    ASSERT_TRUE(load_into(c.store, bytes));
    // Bench had registered six facts before the load, and now there are none: a load drops the
    // vocabulary. Facts and actions must therefore be registered after it, in the old order, since
    // the rules refer to them by id.
    EXPECT_EQ(c.store.fact_count(), 0); // the vocabulary is not saved
    Bench d;
    ASSERT_TRUE(load_into(d.store, bytes));
    d.store.set_callback_context(&d);
    for (int i = 0; i < 4; ++i)
        d.store.add_fact(VOK_Fact_Entry::live, 0, Bench::fact_cb);
    d.store.add_fact(VOK_Fact_Entry::once_per_pass, 0, Bench::fact_cb);
    d.store.add_fact(VOK_Fact_Entry::live, 1, Bench::fact_cb);
    for (int i = 0; i < 4; ++i)
        d.store.add_action(1, i == 0 ? Bench::action_cb<0> : nullptr);
    d.answers[1] = 0;
    d.store.evaluate_rules(0);
    EXPECT_EQ(joined(d.trace), before);
    EXPECT_STREQ(d.store.get_string(0), "hello");
    EXPECT_EQ(saved(d.store), bytes);
}

// The pass follows rules switched on and off through a save and a load, and a set emptied and
// filled again runs only its new rules.
TEST(RuleStore, SwitchedRulesKeepTheirStateThroughALoadAndAReset) {
    Bench b;
    const int name = b.store.grow_rule_index(b.slot);
    b.store.add_rule(b.slot, name, rule({fact(0)}, {act(0, 1)}));
    b.store.add_rule(b.slot, -1, rule({fact(0)}, {act(3, name)}));
    b.store.add_rule(b.slot, -1, rule({op(0), fact(1)}, {act(1, 2), act(0, 3)}));
    b.answers[1] = 0;
    b.store.evaluate_rules(b.slot);
    // Rule 1 switches off rule 0, which has already run. Rule 2 fires because not turns the 0 of
    // fact 1 into true, and it disables itself. That leaves rule 1 as the one active rule in the
    // block saved below.
    EXPECT_EQ(joined(b.trace), "f0,a0 1,f0,a3 0,f1,a1 2,a0 3");

    Bench d;
    ASSERT_TRUE(load_into(d.store, saved(b.store)));
    d.store.set_callback_context(&d);
    for (int i = 0; i < 4; ++i)
        d.store.add_fact(VOK_Fact_Entry::live, 0, Bench::fact_cb);
    d.store.add_action(1, Bench::action_cb<0>);
    d.store.add_action(1, Bench::action_cb<1>);
    d.store.add_action(1, Bench::action_cb<2>);
    d.store.add_action(1, Bench::action_cb<3>);
    d.store.evaluate_rules(b.slot);
    // All answers of d are 1, yet the missing f1 does not come from a failed condition: rule 2 was
    // loaded inactive, so its condition is not evaluated at all.
    EXPECT_EQ(joined(d.trace), "f0,a3 0");
    EXPECT_EQ(saved(d.store), saved(b.store));

    ASSERT_EQ(d.store.reset_rule_set(b.slot), 1);
    d.store.add_rule(b.slot, -1, rule({fact(0)}, {act(0, 9)}));
    d.trace.clear();
    int32_t result = 0;
    d.store.evaluate_rules(b.slot, &result);
    EXPECT_EQ(joined(d.trace), "f0,a0 9");
    EXPECT_EQ(result, (1 << 16) | 1);
}

// Every cut of a saved block, and every way a record can lie, is refused cleanly.
TEST(RuleStore, LoaderRefusesDamagedBlocks) {
    Bench b;
    b.store.add_string("x");
    const int name = b.store.grow_rule_index(b.slot);
    b.store.add_rule(b.slot, name, rule({op(1), fact(0), fact(1)}, {act(0)}));
    b.store.add_rule(b.slot, name, rule({fact(1)}, {act(0)}));
    const std::vector<uint8_t> good = saved(b.store);
    for (size_t n = 0; n < good.size(); ++n) {
        VOK_Rule_Store s;
        EXPECT_FALSE(load_into(s, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))))
            << n;
    }
    // The string x takes 4 + 1 bytes, so the first rule starts at 35. Within a rule, +8 is its own
    // index, +10 its chain link, +12 and +13 the condition and total counts. The elements start at
    // +16, 24 bytes apart, with the id at +4.
    const size_t rules = 8 + 5 + 6 + 16; // first rule record
    const size_t heads = rules + 2 * 592 + 16 + 8;
    struct Patch {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Numbers are little-endian: 0xD1, 0x07 is 2001. The kind 6 patch hits the sixth element of a
    // rule that uses four, so kinds are checked past total_count as well. For the missing operand
    // the condition count drops from 3 to 2, which leaves the and operator with a single fact.
    const std::vector<Patch> patches = {
        {"more strings than room", 2, {0x20, 0x00}},
        {"string room past the store's", 0, {0xC5, 0x09}},
        {"fact room past the store's", 13, {0x79, 0}},
        {"slots past the store's", 17, {9, 0}},
        {"rule room past 2000", 27, {0xD1, 0x07}},
        {"string longer than 255", 8, {0x00, 0x01, 0, 0}},
        {"string with a terminator", 12, {0}},
        {"slot flag 2", 19, {2}},
        {"slot index not its place", 23, {1}},
        {"count above capacity", 29, {0x20, 0}},
        {"rule index not its position", rules + 8, {1, 0}},
        {"chain pointing forward", rules + 592 + 10, {1, 0}},
        {"conditions above total", rules + 12, {5}},
        {"total above 24", rules + 13, {25}},
        {"element kind 6", rules + 16 + 24 * 5, {6}},
        {"operand missing", rules + 12, {2}},
        {"action among conditions", rules + 16 + 24, {1}},
        {"operator id 9", rules + 16 + 4, {9}},
        {"chain head past the count", heads, {2, 0}},
        {"chain head below -1", heads, {0xFE, 0xFF}},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = good;
        ASSERT_LE(p.offset + p.bytes.size(), bad.size()) << p.name;
        std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + static_cast<long>(p.offset));
        VOK_Rule_Store s;
        EXPECT_FALSE(load_into(s, bad)) << p.name;
        // A refused load has to leave an empty store and not the part read before the bad byte,
        // even when the error sits in a chain head near the end of the block.
        EXPECT_EQ(s.string_count(), 0) << p.name;
        EXPECT_EQ(s.rule_set(0)->in_use, 0) << p.name;
    }
}
