// The information module's target search (scores, order of preference, path tests that resume
// under the time budget, walls in the way, attack notes), the group summary, landing points on the
// shore and the unit lines taken from the world's type groups.
#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Game/ai/ai_targets_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morak_inf_ai_targets_tests {

using namespace ai_targets_test;

uint32_t frozen_clock() {
    return 1000;
}

// Every call reads one millisecond later.
uint32_t ticking_clock() {
    static uint32_t t = 0;
    return ++t;
}

MORAK_Target_Candidate candidate(int32_t id, float kill, float threat, float distance, int same_zone,
                                 int object_class = 12, int type = type_soldier, int flag8 = 1) {
    MORAK_Target_Candidate c;
    c.id = id;
    c.kill_time = kill;
    c.threat_time = threat;
    c.distance = distance;
    c.same_zone = static_cast<uint8_t>(same_zone);
    c.object_class = static_cast<int16_t>(object_class);
    c.type = static_cast<int16_t>(type);
    c.wall = object_class == 6 || object_class == 8 ? 1 : 0;
    c.flag8 = static_cast<uint8_t>(flag8);
    c.owner = 2;
    return c;
}

// Fills the shared table with the candidates and their statistics, as adding them would.
void fill_table(MORAK_InfAIModule& m, std::initializer_list<MORAK_Target_Candidate> list) {
    MORAK_Target_Table& t = m.target_table();
    t.reset();
    for (const MORAK_Target_Candidate& c : list) {
        t.candidates[t.count++] = c;
        t.kill_min = std::min(t.kill_min, c.kill_time), t.kill_max = std::max(t.kill_max, c.kill_time);
        t.threat_min = std::min(t.threat_min, c.threat_time),
        t.threat_max = std::max(t.threat_max, c.threat_time);
        t.distance_min = std::min(t.distance_min, c.distance),
        t.distance_max = std::max(t.distance_max, c.distance);
    }
}

std::vector<int32_t> ordered_ids(MORAK_InfAIModule& m) {
    const MORAK_Target_Table& t = m.target_table();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < t.order_count; ++i)
        ids.push_back(t.candidates[t.order[i]].id);
    return ids;
}

} // namespace morak_inf_ai_targets_tests
using namespace morak_inf_ai_targets_tests;

// Kill and distance scores fall from 25 at the minimum to 0 at the maximum; the threat score rises
// with the threat time; same zone adds 25; a spread of 0 gives 25.
TEST(InfTargets, ScoresFollowTheSpreads) {
    MORAK_InfAIModule m(nullptr);
    fill_table(m, {candidate(1, 10.0f, 4.0f, 0.0f, 1), candidate(2, 20.0f, 8.0f, 10.0f, 0),
                   candidate(3, 15.0f, 6.0f, 5.0f, 1)});
    m.score_target_candidates();
    const MORAK_Target_Table& t = m.target_table();
    struct Row {
        float kill, threat, distance, zone, total;
    } want[] = {{25.0f, 0.0f, 25.0f, 25.0f, 75.0f},
                {0.0f, 25.0f, 0.0f, 0.0f, 25.0f},
                {12.5f, 12.5f, 12.5f, 25.0f, 62.5f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(t.candidates[i].kill_score, want[i].kill);
        EXPECT_FLOAT_EQ(t.candidates[i].threat_score, want[i].threat);
        EXPECT_FLOAT_EQ(t.candidates[i].distance_score, want[i].distance);
        EXPECT_FLOAT_EQ(t.candidates[i].zone_bonus, want[i].zone);
        EXPECT_FLOAT_EQ(t.candidates[i].total, want[i].total);
    }
    // One candidate: every spread is 0; no covering enemies (largest threat) scores like any other.
    fill_table(m, {candidate(9, 3.0f, 3.4028235e38f, 7.0f, 0)});
    m.score_target_candidates();
    EXPECT_FLOAT_EQ(t.candidates[0].total, 75.0f);
}

// The special targets score 100 (99.9 for a type 104 without units) when the group can hurt them; a
// type_wall never reaches 100.
TEST(InfTargets, SpecialTargetsAndWalls) {
    MORAK_InfAIModule m(nullptr);
    const MORAK_Target_Table& t = m.target_table();
    struct Case {
        const char* what;
        MORAK_Target_Candidate c;
        int flag_a, flag_b;
        float total;
    } cases[] = {
        {"104 of a player of flag A, holding units", candidate(1, 5.0f, 1.0f, 1.0f, 1, 3, type_sound), 1, 0,
         100.0f},
        {"104 of a player of flag A, empty", candidate(1, 5.0f, 1.0f, 1.0f, 1, 3, type_sound), 1, 0, 99.9f},
        {"class 51 of a player of flag A", candidate(1, 5.0f, 1.0f, 1.0f, 1, 51, 300), 1, 0, 99.9f},
        {"104 without flag A", candidate(1, 5.0f, 1.0f, 1.0f, 0, 3, type_sound), 0, 0, 75.0f},
        {"276 of a player of flag B", candidate(1, 5.0f, 1.0f, 1.0f, 0, 12, type_relic_cart), 0, 1, 100.0f},
        // Only a target the group can hurt is special; 104 without flag A needs the special-attack number.
        {"276 the group cannot hurt", candidate(1, 3.4028235e38f, 1.0f, 1.0f, 0, 12, type_relic_cart), 0, 1,
         75.0f},
        {"wall of a player of flag B", candidate(1, 5.0f, 1.0f, 1.0f, 1, 6, type_relic_cart), 0, 1, 99.0f},
    };
    cases[0].c.holds_units = 1;
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        m.set_attack_flag_a(2, k.flag_a);
        m.set_attack_flag_b(2, k.flag_b);
        fill_table(m, {k.c});
        m.score_target_candidates();
        EXPECT_FLOAT_EQ(t.candidates[0].total, k.total);
    }
}

// Seven passes: totals of 100 first, then same zone (not walls, flag 8 set, clear; walls), then the
// other zone likewise; walls of flag 8 clear are never tried. Ties keep the table's order.
TEST(InfTargets, OrderOfPreference) {
    MORAK_InfAIModule m(nullptr);
    MORAK_Target_Table& t = m.target_table();
    fill_table(m, {candidate(1, 1.0f, 1.0f, 1.0f, 0, 6, type_wall),        // other zone, type_wall
                   candidate(2, 1.0f, 1.0f, 1.0f, 0, 12, type_soldier, 0), // other zone, flag 8 clear
                   candidate(3, 1.0f, 1.0f, 1.0f, 0),                      // other zone
                   candidate(4, 1.0f, 1.0f, 1.0f, 1, 6, type_wall),        // same zone, type_wall
                   candidate(5, 1.0f, 1.0f, 1.0f, 1, 18, 50, 0),           // same zone, flag 8 clear
                   candidate(6, 1.0f, 1.0f, 1.0f, 1),                      // same zone
                   candidate(7, 1.0f, 1.0f, 1.0f, 1, 6, type_wall, 0), // same zone, type_wall, flag 8 clear
                   candidate(8, 1.0f, 1.0f, 1.0f, 1),                  // ties with 6
                   candidate(9, 1.0f, 1.0f, 1.0f, 0)});
    for (int32_t i = 0; i < t.count; ++i)
        t.candidates[i].total = 50.0f;
    t.candidates[8].total = 100.0f;
    m.order_target_candidates();
    EXPECT_EQ(ordered_ids(m), (std::vector<int32_t>{9, 6, 8, 5, 4, 3, 2, 1}));
    // Within a pass the highest total leads.
    t.candidates[7].total += 1.0f;
    m.order_target_candidates();
    EXPECT_EQ(ordered_ids(m), (std::vector<int32_t>{9, 8, 6, 5, 4, 3, 2, 1}));
    // No candidates: no order.
    fill_table(m, {});
    m.order_target_candidates();
    EXPECT_TRUE(ordered_ids(m).empty());
}

// On a world: the nearest reachable enemy is chosen (its record counts the choice); an unreachable
// one is passed over; other players, allies, nature and out-of-range player numbers give nothing.
TEST(InfTargets, ChoosesTheBestReachableEnemy) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    g.soldiers(3, 4.5f, 4.5f);
    const int32_t near = g.enemy(2, type_soldier, 8.5f, 4.5f), far = g.enemy(2, type_soldier, 20.5f, 20.5f);
    const int32_t ally = g.enemy(3, type_soldier, 5.5f, 6.5f);
    g.paths.reachable = {near, far, ally};
    int same = -1, transport = -1;
    EXPECT_EQ(g.evaluate(2, 0, &same, &transport), near);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(transport, 0);
    EXPECT_EQ(g.info().find_seen_record(near)->value, 1);
    EXPECT_EQ(g.group.flags & MORAK_Target_Group::searching, 0);

    g.paths.reachable.erase(near);
    EXPECT_EQ(g.evaluate(2), far);
    EXPECT_EQ(g.evaluate(-1), far); // any player: the ally is never a target

    for (int target : {3, 1, 0, 9, 255, -7}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(g.evaluate(target), -1);
    }
    g.paths.reachable.clear();
    EXPECT_EQ(g.evaluate(2), -1);
    EXPECT_EQ(g.group.resume_index, 0);
}

// Groups that cannot search: none, a dead leader, land and water units mixed.
TEST(InfTargets, GroupsThatFindNothing) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    const int32_t e = g.enemy(2, type_soldier, 8.5f, 4.5f);
    g.paths.reachable = {e};
    EXPECT_EQ(g.evaluate(2), -1); // no members
    g.group.members = {123456};
    EXPECT_EQ(g.evaluate(2), -1); // the leader is gone
    g.group.members.clear();
    g.soldiers(1, 4.5f, 4.5f);
    g.group.members.push_back(g.make(1, type_boat, 5.5f, 4.5f)->id);
    MORAK_Group_Summary s;
    EXPECT_EQ(g.info().summarize_group(g.group.members.data(), 2, s), 0);
    EXPECT_EQ(g.evaluate(2), -1);
    g.group.members.pop_back();
    EXPECT_EQ(g.info().summarize_group(g.group.members.data(), 1, s), 1);
    EXPECT_EQ(s.land, 1);
    EXPECT_FLOAT_EQ(s.x, 4.5f);
    EXPECT_EQ(g.info().summarize_group(nullptr, 3, s), 0);
    EXPECT_EQ(g.info().summarize_group(g.group.members.data(), -1, s), 0);
    EXPECT_EQ(g.evaluate(2), e);
}

// With the special attack number for type 276 set, a reachable 276 is tried before nearer targets.
TEST(InfTargets, SpecialAttackTypeGoesFirst) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    g.soldiers(2, 4.5f, 4.5f);
    // Two soldiers side by side cover each other: neither scores 100 of itself.
    const int32_t near = g.enemy(2, type_soldier, 6.5f, 4.5f),
                  cart = g.enemy(2, type_relic_cart, 20.5f, 20.5f);
    g.enemy(2, type_soldier, 7.5f, 4.5f);
    g.paths.reachable = {near, cart};
    EXPECT_EQ(g.evaluate(2), near);
    g.player(1)->playerAI->tactical.set_strategic_number(108, 1);
    EXPECT_EQ(g.evaluate(2), cart);
}

// When the clock has spent the budget after 10 path tests, the next call goes on with the 11th.
TEST(InfTargets, ResumesWhereTheBudgetRanOut) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    g.soldiers(1, 0.5f, 2.5f);
    std::vector<int32_t> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(g.enemy(2, type_soldier, 0.5f + 2.0f * static_cast<float>(i), 20.5f));
    g.paths.reachable = {ids[11]};
    g.world.ai_budget = 10;
    plat_set_clock(ticking_clock);
    const uint32_t start = timeGetTime();
    // Each path test reads the clock once: the 11th finds 10 ms spent.
    EXPECT_EQ(g.info().evaluate_targets(2, g.group, start, nullptr, 0, 0, nullptr), -1);
    EXPECT_EQ(g.group.flags & MORAK_Target_Group::searching, MORAK_Target_Group::searching);
    EXPECT_EQ(g.group.resume_index, 10);
    EXPECT_EQ(g.paths.tried.size(), 10u);
    plat_set_clock(frozen_clock);
    EXPECT_EQ(g.info().evaluate_targets(2, g.group, timeGetTime(), nullptr, 0, 0, nullptr), ids[11]);
    EXPECT_EQ(g.paths.tried.size(), 12u);
    EXPECT_EQ(g.paths.tried[10], ids[10]);
    EXPECT_EQ(g.group.flags & MORAK_Target_Group::searching, 0);

    // Another search in between fills the shared table: the resumed one starts again.
    plat_set_clock(ticking_clock);
    EXPECT_EQ(g.info().evaluate_targets(2, g.group, timeGetTime(), nullptr, 0, 0, nullptr), -1);
    MORAK_Target_Group other;
    other.members = g.group.members;
    plat_set_clock(frozen_clock);
    EXPECT_EQ(g.info().evaluate_targets(2, other, timeGetTime(), nullptr, 0, 0, nullptr), ids[11]);
    g.paths.tried.clear();
    EXPECT_EQ(g.info().evaluate_targets(2, g.group, timeGetTime(), nullptr, 0, 0, nullptr), ids[11]);
    EXPECT_EQ(g.paths.tried.size(), 12u); // from the first candidate
    plat_set_clock(nullptr);
}

// A search stopped by the time budget, saved with the computer player's block and loaded after
// another search refilled the world's table, goes on where it stopped with the candidates and order
// it had: the unbroken search's path tests and target, although the group has moved meanwhile (a
// search started again would order from there). Save, load, save gives the same bytes; a block of a
// bad count, index or flag is refused and leaves the table as it was.
TEST(InfTargets, SavedSearchInProgressGoesOnAsTheUnbrokenOne) {
    constexpr int32_t group_id = 7;
    struct Run {
        Target_Game g;
        std::vector<int32_t> ids;
        Run() {
            g.soldiers(2, 0.5f, 2.5f);
            for (int i = 0; i < 12; ++i)
                ids.push_back(g.enemy(2, type_soldier, 0.5f + 2.0f * static_cast<float>(i), 20.5f));
            g.paths.reachable = {ids[6], ids[10]};
            g.world.ai_budget = 5;
        }
        MORAK_PlayerAI& ai() { return *g.player(1)->playerAI; }
        MORAK_Target_Group& search() {
            MORAK_Target_Group& s = ai().tactical.target_search(group_id);
            s.members = g.group.members;
            return s;
        }
        int32_t evaluate(uint32_t (*clock)()) {
            plat_set_clock(clock);
            const int32_t found =
                g.info().evaluate_targets(2, search(), timeGetTime(), nullptr, 0, 0, nullptr);
            plat_set_clock(nullptr);
            return found;
        }
        // The group walks to the far end of the enemies' row.
        void move_group() {
            for (int32_t id : g.group.members)
                g.world.get_object(id)->x += 20.0f;
        }
    };
    auto block = [](MORAK_PlayerAI& ai) {
        return data_test::bytes_of([&](VOK_Data_Out& out) { ai.save(out); });
    };

    Run unbroken;
    ASSERT_TRUE(unbroken.g.ready);
    EXPECT_EQ(unbroken.evaluate(ticking_clock), -1);
    ASSERT_EQ(unbroken.search().resume_index, 5);
    unbroken.move_group();
    const std::vector<int32_t> tried_before(unbroken.g.paths.tried);
    EXPECT_EQ(unbroken.evaluate(frozen_clock), unbroken.ids[6]);
    const std::vector<int32_t> tried_after(unbroken.g.paths.tried.begin() + 5, unbroken.g.paths.tried.end());

    Run saved;
    ASSERT_TRUE(saved.g.ready);
    // Each world has its own table.
    EXPECT_NE(&saved.g.info().target_table(), &unbroken.g.info().target_table());
    EXPECT_EQ(saved.evaluate(ticking_clock), -1);
    EXPECT_EQ(saved.g.paths.tried, tried_before);
    saved.move_group();
    const std::vector<uint8_t> bytes = block(saved.ai());
    // The block for the Python walker.
    if (const char* folder = std::getenv("TARNHOLT_AI_RECORDS")) {
        FILE* f = std::fopen((std::string(folder) + "/target_search.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    // Another group's search fills the table meanwhile.
    MORAK_Target_Group other;
    other.members = saved.g.group.members;
    plat_set_clock(frozen_clock);
    EXPECT_EQ(saved.g.info().evaluate_targets(2, other, timeGetTime(), nullptr, 0, 0, nullptr),
              saved.ids[10]);
    plat_set_clock(nullptr);
    const uint64_t other_search = saved.g.info().target_table().search;

    auto load = [&](const std::vector<uint8_t>& b) {
        Byte_Reader r(b.data(), b.size());
        VOK_Memory_In in(r);
        auto ai = MORAK_PlayerAI::from_stream(1, "p", saved.g.player(1), in);
        if (ai && r.remaining() != 0) ai.reset();
        return ai;
    };
    // Refusals, at offsets from the end of the block before its start-steps flag (1 byte): the
    // group's search (walk positions 8 bytes, count 4, then id, flags, resume index, no extra targets,
    // held) and the table after the flag (six statistics, count, 12 candidates of 55 bytes, order
    // length, order).
    const size_t end = bytes.size() - 1;
    const size_t table = end - (24 + 4 + 12 * 55 + 4 + 12 * 4 + 4);
    const size_t held = table - 8, resume = held - 8;
    const size_t order = table + 24 + 4 + 12 * 55 + 4;
    struct Bad {
        const char* name;
        size_t offset;
        int32_t value;
    } bad[] = {{"resume index past the order", resume, 13},
               {"resume index negative", resume, -1},
               {"held flag 2", held, 2},
               {"table flag 0 with a held search", held + 4, 0},
               {"candidate count 1025", table + 24, 1025},
               {"candidate count -1", table + 24, -1},
               {"order index past the candidates", order, 12},
               {"order naming a candidate twice", order + 4, 0},
               {"avoid areas -1", end - 4, -1}};
    for (const Bad& b : bad) {
        std::vector<uint8_t> v = bytes;
        std::memcpy(v.data() + b.offset, &b.value, 4);
        EXPECT_EQ(load(v), nullptr) << b.name;
        EXPECT_EQ(saved.g.info().target_table().search, other_search) << b.name;
    }
    EXPECT_EQ(load(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)), nullptr);

    auto loaded = load(bytes);
    ASSERT_NE(loaded, nullptr);
    saved.g.player(1)->playerAI = std::move(loaded);
    saved.g.info().set_target_paths(&saved.g.paths);
    EXPECT_EQ(block(saved.ai()), bytes);
    saved.g.paths.tried.clear();
    EXPECT_EQ(saved.evaluate(frozen_clock), unbroken.ids[6]);
    EXPECT_EQ(saved.g.paths.tried, tried_after);
    EXPECT_EQ(saved.search().flags & MORAK_Target_Group::searching, 0);
}

// A target behind walls in the group's zone: the walls and then the target become the group's extra
// targets, tried last first on the next search.
TEST(InfTargets, WallsInTheWayBecomeExtraTargets) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    g.soldiers(1, 2.5f, 2.5f);
    const int32_t house_id = g.enemy(2, type_house, 12.5f, 12.5f);
    const int32_t w1 = g.enemy(2, type_wall, 8.5f, 8.5f), w2 = g.enemy(2, type_wall, 9.5f, 8.5f);
    g.paths.walls = {w1, w2};
    EXPECT_EQ(g.evaluate(2), w1);
    EXPECT_EQ(g.group.extra_targets, (std::vector<int32_t>{w1, w2, house_id}));
    // The type_wall w2 is reachable now: it is tried before w1 and the list stays.
    g.paths.reachable = {w2};
    EXPECT_EQ(g.evaluate(2), w2);
    EXPECT_EQ(g.group.extra_targets.size(), 3u);
    // The target itself reachable: chosen, the list emptied.
    g.paths.reachable = {house_id};
    EXPECT_EQ(g.evaluate(2), house_id);
    EXPECT_TRUE(g.group.extra_targets.empty());
}

// Towers of the target player that hit the player lately become avoid areas; old notes, notes of
// other players and attackers that are not buildings do not.
TEST(InfTargets, AttackNotesMakeAvoidAreas) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    g.soldiers(1, 2.5f, 2.5f);
    const int32_t e = g.enemy(2, type_soldier, 12.5f, 12.5f);
    const int32_t t = g.enemy(2, type_tower, 10.5f, 6.5f);
    const int32_t archer = g.enemy(2, type_soldier, 15.5f, 6.5f);
    g.paths.reachable = {e, t, archer};
    g.info().add_attack_note(g.group.members[0], t);
    g.info().add_attack_note(g.group.members[0], archer);
    g.info().add_attack_note(g.group.members[0], -1);
    ASSERT_EQ(g.info().attack_notes().size(), 3u);
    EXPECT_NE(g.evaluate(2), -1);
    ASSERT_EQ(g.paths.avoid_seen.size(), 1u);
    const MORAK_Avoid_Area a = g.paths.avoid_seen[0];
    EXPECT_EQ(a.x0, 4);
    EXPECT_EQ(a.x1, 16);
    EXPECT_EQ(a.y0, 0);
    EXPECT_EQ(a.y1, 12);
    g.paths.avoid_seen.clear();
    g.world.world_time = 2000000; // the note is over 900 s old
    EXPECT_NE(g.evaluate(2), -1);
    EXPECT_TRUE(g.paths.avoid_seen.empty());
}

// A target on the far shore: with a transport the path over water gives it (needs transport).
TEST(InfTargets, TransportWhenOnlyWaterLeadsThere) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    g.soldiers(1, 2.5f, 2.5f);
    const int32_t e = g.enemy(2, type_soldier, 12.5f, 12.5f);
    g.paths.by_transport = {e};
    // A fresh tactical module holds no numbers (-1) until its script's groups are applied.
    g.player(1)->playerAI->tactical.set_strategic_number(241, 0);
    EXPECT_EQ(g.evaluate(2, 0), -1);
    int same = -1, transport = -1;
    // Same zone, and the type_soldier passes none of the water terrains: but no plain route either.
    EXPECT_EQ(g.evaluate(2, 1, &same, &transport), e);
    EXPECT_EQ(transport, 1);
    g.player(1)->playerAI->tactical.set_strategic_number(241, 1); // never by transport from the same zone
    EXPECT_EQ(g.evaluate(2, 1), -1);
}

// The nearest own type 104 above a fifth of its hit points.
TEST(InfTargets, NearestSound104) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    EXPECT_EQ(g.info().find_nearest_sound_104(5.0f, 5.0f), -1);
    VOK_Static_Object* a = g.make(1, type_sound, 10.5f, 10.5f);
    VOK_Static_Object* b = g.make(1, type_sound, 4.5f, 4.5f);
    g.make(2, type_sound, 5.0f, 5.0f);
    g.info().object_gained(a);
    g.info().object_gained(b);
    EXPECT_EQ(g.info().find_nearest_sound_104(5.0f, 5.0f), b->id);
    b->hit_points = 20.0f; // a fifth: not above
    EXPECT_EQ(g.info().find_nearest_sound_104(5.0f, 5.0f), a->id);
}

// A landing point is a beach tile near the record that the carried unit's ground (the record's side)
// and the transport's water share: of the two beaches (x = 8 and x = 14) only the far one.
TEST(InfTargets, LandingPointOnTheRightShore) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    VOK_Map& map = g.paint_strait();
    VOK_Static_Object* ship = g.make(1, type_carrier, 11.5f, 12.5f);
    VOK_Static_Object* cargo = g.make(1, type_soldier, 3.5f, 12.5f);
    const int32_t target = g.enemy(2, type_soldier, 18.5f, 12.5f);
    for (int y = 0; y < map.height; ++y)
        g.paths.reachable_tiles.insert(y * 1000 + 14);
    float x = -1.0f, y = -1.0f;
    ASSERT_EQ(g.info().find_landing_near_record(18.5f, 12.5f, &x, &y, target, 10, cargo->id, ship->id), 1);
    EXPECT_EQ(x, 14.0f);
    EXPECT_GE(y, 2.0f);
    EXPECT_LE(y, 22.0f);
    // A point in the water is moved to the nearest ground the unit can use: the near beach.
    ASSERT_EQ(g.info().find_landing_near_record(10.5f, 12.5f, &x, &y, target, 10, cargo->id, ship->id), 1);
    EXPECT_EQ(x, 8.0f);
    // Near a site of the player's memory (the kind by the transport's class: food): the beach tile
    // nearest the site and the given point; a site it does not know gives none.
    EXPECT_EQ(g.info().find_landing_near_site(18.5f, 12.5f, &x, &y, 18, 15, target, 10, cargo->id, ship->id),
              0);
    VOK_Static_Object* site = g.make(2, type_house, 17.5f, 15.5f);
    ASSERT_EQ(g.info().add_site(site), 1);
    ASSERT_EQ(
        g.info().find_landing_near_site(18.5f, 12.5f, &x, &y, 17, 16, site->id, 10, cargo->id, ship->id), 1);
    EXPECT_EQ(x, 14.0f);
    EXPECT_EQ(y, 15.0f);
    // Bad values find nothing.
    for (int radius : {0, -3, 1000}) {
        SCOPED_TRACE(radius);
        EXPECT_EQ(
            g.info().find_landing_near_record(18.5f, 12.5f, &x, &y, target, radius, cargo->id, ship->id), 0);
    }
    EXPECT_EQ(g.info().find_landing_near_record(18.5f, 12.5f, &x, &y, 999999, 5, cargo->id, ship->id), 0);
    EXPECT_EQ(g.info().find_landing_near_record(18.5f, 12.5f, &x, &y, target, 5, -1, ship->id), 0);
    EXPECT_EQ(g.info().find_landing_near_record(18.5f, 12.5f, nullptr, &y, target, 5, cargo->id, ship->id),
              0);
    // A record far inland: no beach within the radius.
    const int32_t inland = g.enemy(2, type_soldier, 22.5f, 12.5f);
    EXPECT_EQ(g.info().find_landing_near_record(22.5f, 12.5f, &x, &y, inland, 5, cargo->id, ship->id), 0);
}

// The world's type groups are the unit lines when no table was given.
TEST(InfTargets, UnitLinesFromTheWorld) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    VOK_Object_Group line;
    line.id = 5;
    line.members = {type_soldier, type_boat, type_carrier};
    g.world.object_groups.push_back(line);
    g.info().take_world_unit_lines();
    MORAK_InfAIModule& m = g.info();
    EXPECT_EQ(m.get_unit_line(type_soldier), -5);
    EXPECT_EQ(m.get_unit_line(72), -4); // the definitions' group 4
    EXPECT_EQ(m.get_unit_line(type_house), -1);
    EXPECT_EQ(m.first_type_of_line(-5), type_soldier);
    EXPECT_EQ(m.next_type_in_line(type_soldier), type_boat);
    EXPECT_EQ(m.next_type_in_line(type_carrier), -1);
    EXPECT_EQ(m.first_type_of_line(-1), -1);
    EXPECT_EQ(m.first_type_of_line(0), -1);
    EXPECT_EQ(m.first_type_of_line(-6), -1);
    EXPECT_EQ(m.get_unit_line(-3), -1);
    EXPECT_EQ(m.get_unit_line(30000), -1);
}

// The engine's own path answers: on the open map the target is reached; once a tower of the target's
// owner has hit the player, a route through its range is refused, while a target inside the range is
// still reached.
TEST(InfTargets, EnginePathsKeepOutOfTowerRange) {
    Target_Game g;
    ASSERT_TRUE(g.ready);
    g.info().set_target_paths(nullptr);
    // The engine's path searches take real time: on a stopped clock a slow machine never spends the
    // search's budget before the answer.
    plat_set_clock(frozen_clock);
    g.soldiers(1, 2.5f, 12.5f);
    const int32_t far = g.enemy(2, type_soldier, 21.5f, 12.5f);
    EXPECT_EQ(g.evaluate(2), far);
    const int32_t tower = g.enemy(2, type_tower, 11.5f, 12.5f);
    g.info().add_attack_note(g.group.members[0], tower);
    const int32_t inside = g.enemy(2, type_soldier, 8.5f, 12.5f);
    EXPECT_EQ(g.evaluate(2), inside);
    g.world.get_object(inside)->hit_points = 0.0f;
    EXPECT_NE(g.evaluate(2), far); // it lies behind the tower's range
    plat_set_clock(nullptr);
}
