#include "Game/world/morak_effect_table.h"

#include "Engine/data/research_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using research_test::Player;

namespace morak_effect_table_tests {
VOK_Effect effect_of(std::initializer_list<VOK_Effect_Command> commands) {
    VOK_Effect e;
    std::strcpy(e.name, "E");
    e.commands = commands;
    return e;
}
} // namespace morak_effect_table_tests

using morak_effect_table_tests::effect_of;

TEST(EffectTable, ResearchCommandsAndBothPasses) {
    VOK_Research_List list;
    list.records = {research_test::research({}, 0, 10, 0, 100), research_test::research({}, 0, 10, 1, 80),
                    research_test::research({}, 0, 30), research_test::research({}, 0, 30)};
    list.records[3].cost_types[0] = 2;
    list.records[3].cost_used[0] = 1;
    list.records[3].cost_amounts[0] = 40;
    MORAK_Effect_Table table;
    table.effects.push_back(effect_of({
        {101, 0, 0, 0, 200.0f}, // cost becomes 200 whatever the base
        {101, 1, 1, 1, -50.0f}, // adjustment -50
        {101, 1, 3, 1, 500.0f}, // no slot of resource 3: nothing
        {103, 2, 0, 0, 12.0f},  // time becomes 12
        {102, 0, 0, 0, -1.0f},  // disables nothing
        {102, 0, 0, 0, 3.0f},   // disables research 3
        {1, 4, 0, 0, 7.0f},     // engine command: not run by the research pass
    }));
    table.effects.push_back(effect_of({{1, 4, 0, 0, 7.0f}, {102, 0, 0, 0, -5.0f}, {102, 0, 0, 0, 1e9f}}));
    Player p(nullptr, 1);
    p.research = std::make_unique<VOK_Player_Research>(&list, &p, false);
    p.research->states[2].state = 3;

    table.apply_research_commands(0, &p);
    VOK_Research_Cost c[3];
    p.research->get_costs(0, c);
    EXPECT_EQ(c[0].amount, 200);
    p.research->get_costs(1, c);
    EXPECT_EQ(c[0].amount, 30);
    EXPECT_EQ(p.research->states[2].time_adjustment, 12 - 30);
    EXPECT_EQ(p.research->get_state(3), -1);
    EXPECT_EQ(p.research->get_state(0), 0);
    EXPECT_FLOAT_EQ(p.attributes[4], 0.0f);

    // apply: the 102 pass first (any negative id but -1 disables all not done; an id beyond the
    // 16-bit range names no research), then the engine pass.
    table.apply(1, &p);
    EXPECT_FLOAT_EQ(p.attributes[4], 7.0f);
    EXPECT_EQ(p.research->get_state(0), -1);
    EXPECT_EQ(p.research->get_state(1), -1);
    EXPECT_EQ(p.research->get_state(2), 3);

    // A D outside the 16-bit range names no research: it disables none, where it once disabled all.
    for (float d : {-1e10f, -32769.0f, 32768.0f, 1e10f, -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        MORAK_Effect_Table far;
        far.effects.push_back(effect_of({{102, 0, 0, 0, d}}));
        Player q(nullptr, 1);
        q.research = std::make_unique<VOK_Player_Research>(&list, &q, false);
        far.apply(0, &q);
        far.apply_research_commands(0, &q);
        for (int id = 0; id < 4; ++id)
            EXPECT_EQ(q.research->get_state(id), 0) << d << " research " << id;
    }

    // Without research state 101-103 do nothing.
    Player bare(nullptr, 2);
    table.apply_research_commands(0, &bare);
    table.apply(1, &bare);
    EXPECT_FLOAT_EQ(bare.attributes[4], 7.0f);
}
