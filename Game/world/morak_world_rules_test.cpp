/*
 * Checks the game world's rules end to end: market prices, teams, victory countdowns, cheats, the
 * score record, the map export, the computer players' scripts and artifact markers. Most tests
 * build a Game, set fields of its world and players directly, run a rules pass or call one world
 * method, and read the result back from the same objects. The world talks to the outside through
 * App, which serves as both service interfaces, so a test steers it through App's plain fields and
 * reads the events it wrote down. Tests that touch files first move into a folder of their own,
 * and two of them have Python decode the bytes on its own terms.
 */
#include "Game/world/morak_world.h"

#include "Engine/data/tech_tree_data.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_services.h"
#include "Engine/world/world_test_support.h"
#include "Game/world/morak_player.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morak_world_rules_test {

// The application's side as the tests set it: plain fields, and the game events written down.
struct App : VOK_World_Services, MORAK_Game_Services {
    // Turn 7 is the first turn on which the score record goes out, so a test of that rule lowers
    // it and the others need not care.
    int single = 1, multi = 0, cheats = 1, cheat_switch = 0, map_size = 0, turn = 7, me = 1;
    int mouse = 0, mouse_value = 0, current = -1, redraws = 0;
    // Indexed by slot, giving the player number seated there; 0 is an empty slot. By default slots
    // 1 to 3 seat the players of the same number, and index 0 is unused padding.
    int slots[9] = {0, 1, 2, 3, 0, 0, 0, 0, 0};
    int teams[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // 5 stands for a status not set yet. set_player_end_status relies on it to let the first
    // result through.
    int end_status[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    MORAK_Score_Setup setup;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> events;
    // Must agree with the path under which the export test looks for its file, C:\Island.exp.
    std::string folder = "C:\\";

    // world services
    void notify(int event, int player, int v1, int v2, int v3) override {
        // The tests compare these strings whole, so the order and the single spaces are part of
        // the contract: "114 1 3500 0 0" is event 114 for player 1 with first value 3500.
        events.push_back(std::to_string(event) + " " + std::to_string(player) + " " + std::to_string(v1) +
                         " " + std::to_string(v2) + " " + std::to_string(v3));
    }
    int single_player() const override { return single; }
    int is_multiplayer() const override { return multi; }
    // Slots outside 0 to 8 read as empty here and as team 1 below, so the world may ask about them
    // without running past the arrays.
    int slot_player(int slot) const override { return slot >= 0 && slot <= 8 ? slots[slot] : 0; }
    int player_team(int slot) const override { return slot >= 0 && slot <= 8 ? teams[slot] : 1; }
    // game services
    int get_map_size() const override { return map_size; }
    int get_cheats_enabled() const override { return cheats; }
    int get_cheat_switch() const override { return cheat_switch; }
    int get_mouse_mode(int* value) const override {
        *value = mouse_value;
        return mouse;
    }
    void set_mouse_mode(int mode, int value) override { mouse = mode, mouse_value = value; }
    void set_current_player(int player) override { current = player; }
    void redraw_views(int) override { ++redraws; }
    float get_options_value() const override { return 2.5f; }
    void get_score_setup(MORAK_Score_Setup* out) const override { *out = setup; }
    int32_t comm_turn() const override { return turn; }
    int local_player_number() const override { return me; }
    int get_player_end_status(int slot) const override { return end_status[slot]; }
    void set_player_end_status(int slot, int status) override {
        // The first status sticks. A second report for the same slot is dropped, since the field
        // no longer holds 5.
        if (end_status[slot] == 5) end_status[slot] = status;
    }
    void send_lobby_record(const uint8_t* record, int size) override {
        // Copies the bytes, so a test can read the record after the sender's buffer is gone.
        sent.emplace_back(record, record + size);
    }
    std::string player_folder() const override { return folder; }

    // The events sent with that code.
    int count(int event) const {
        // The space after the code is part of the match; without it a count of 14 would also take
        // in 141 and 143.
        int n = 0;
        for (const std::string& e : events)
            n += e.rfind(std::to_string(event) + " ", 0) == 0 ? 1 : 0;
        return n;
    }
};

// A running game of n players on a blank 16 x 16 map, every pair of players enemies.
struct Game {
    MORAK_World world;
    App app;
    // The definitions come before the game made from them. The services are attached once the game
    // stands, so nothing raised while building it can land in events, and the rules state is reset
    // last.
    explicit Game(int players) {
        world_test::fill_definitions(world);
        // A constructor cannot use the ASSERT macros, so a failed set-up is reported here but the
        // test still runs on.
        EXPECT_TRUE(world.new_blank_map_game(players, 16, 16, 5, 1));
        world.services = &app;
        world.set_game_services(&app);
        world.reset_rules_state();
    }
    VOK_Player* player(int n) { return world.get_player(n); }
    // Mutual alliance, both with allied victory.
    void ally(int a, int b) {
        // Stance 0 is ally. Both directions are needed, because a one-sided alliance forms no
        // team; the team test breaks one side by setting stance 3.
        player(a)->set_diplomacy_stance(b, 0);
        player(b)->set_diplomacy_stance(a, 0);
        player(a)->set_allied_victory(1);
        player(b)->set_allied_victory(1);
    }
    // Appends without looking for an entry of the same id, so each id should be set once per
    // player. The id and the category are cut to a byte.
    void set_entry(int n, int id, float value, int category = 0, int points = 0) {
        VOK_Point_Entry e;
        e.id = static_cast<uint8_t>(id);
        e.value = value;
        e.category = static_cast<uint8_t>(category);
        e.points = points;
        player(n)->victory->entries.push_back(e);
    }
    // Starts from 0, so a lookup that writes nothing reads as 0.
    float attribute(int n, int index) {
        float v = 0.0f;
        player(n)->get_attribute(index, &v);
        return v;
    }
    // One rules pass. The tick has to be stored first because check_victory takes it from the
    // world; the countdowns lose twice that much, so check(100) takes 200 off. World time is not
    // set here, so tests that depend on it set it themselves.
    uint8_t check(float tick) {
        world.tick_seconds = tick;
        return world.check_victory();
    }
};

// Binary mode keeps line ends as they are, which the script test needs for its "\r\n". A file that
// cannot be opened gives an empty string and no error.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The test's own working folder inside the executable's temporary one, left again at the end.
struct Own_Folder {
    // Initialised before the constructor body runs, so it holds the folder from before the change,
    // which the destructor goes back to.
    std::filesystem::path home = std::filesystem::current_path();
    Own_Folder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder = std::filesystem::path(plat_state_dir()) / "runs" / info->name();
        // Files of an earlier run go first; otherwise an old output file could satisfy a test that
        // wrote nothing this time.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~Own_Folder() { std::filesystem::current_path(home); }
};

// The computer players' script folder in the user's data folder (the test executable's own), empty
// gone at the start of a test.
struct Fresh_Script_Folder {
    // Unlike Own_Folder this has no clean-up at the end: what a test writes here stays until the
    // next user of the struct removes it.
    std::filesystem::path folder = std::filesystem::path(plat_data_dir()) / "data" / "load";
    Fresh_Script_Folder() { std::filesystem::remove_all(folder); }
};

// Asks the shell to run a one-line program and takes exit status 0 as yes. The tests call it after
// their C++ checks, so a machine without Python loses just the read-back part.
bool have_python() {
    return std::system("python3 -c 'import struct' 2>/dev/null") == 0;
}

} // namespace morak_world_rules_test

using namespace morak_world_rules_test;

// Prices move 0.02 per trade, are held between the minimum and the maximum, and stand exactly at
// their base whenever purchases and sales balance.
TEST(MorakRules, MarketRunsMoveAndResetPrices) {
    struct Run {
        int resource;
        std::string trades; // b buy, s sell
        // The price expected after each trade, in order. Left empty for the long run, which is
        // checked at a few chosen points further down.
        std::vector<float> prices;
    };
    // Resource 2 has base 1.3, the other two 1.0. In the first row three purchases climb by 0.02
    // to 1.36 and three sales come back to exactly 1.3.
    const Run runs[] = {
        {2, "bbbsss", {1.32f, 1.34f, 1.36f, 1.34f, 1.32f, 1.3f}},
        {1, "sb", {0.98f, 1.0f}},
        {0, "bsb", {1.02f, 1.0f, 1.02f}},
        // The floor holds the price, so buying back climbs from 0.2 and jumps to the base when the
        // count reaches 0.
        {0, std::string(50, 's') + std::string(50, 'b'), {}},
    };
    for (const Run& run : runs) {
        Game g(2);
        std::vector<float> got;
        for (char c : run.trades) {
            if (c == 'b')
                g.world.market_buy(run.resource);
            else
                g.world.market_sell(run.resource);
            got.push_back(g.world.get_market_price(run.resource));
        }
        for (size_t k = 0; k < run.prices.size(); ++k)
            EXPECT_NEAR(got[k], run.prices[k], 1e-5f) << run.trades << " " << k;
        // The count is purchases less sales and goes on moving while the price is held: after 50
        // sales it is -50, though the price stopped falling at about the fortieth.
        EXPECT_EQ(g.world.trade_counts[run.resource],
                  int(std::count(run.trades.begin(), run.trades.end(), 'b')) -
                      int(std::count(run.trades.begin(), run.trades.end(), 's')));
        // Compared exactly, not with a tolerance. Adding and taking off 0.02 leaves rounding
        // errors, so this holds only if a balanced count sets the price to its base outright.
        if (g.world.trade_counts[run.resource] == 0) {
            EXPECT_EQ(got.back(), MORAK_World::market_base_price(run.resource)) << run.trades;
        }
        if (run.prices.empty()) {
            // From 1.0 the floor of 0.2 is reached after 40 sales of 0.02, so the 45th and the
            // 50th sale both read 0.2. After 49 purchases the price is 0.2 + 49 x 0.02 = 1.18, and
            // the 50th balances the count and drops it to 1.0. About 90 of the 100 trades change
            // the price, which is what the event bound allows for.
            EXPECT_EQ(got[49], 0.2f);
            EXPECT_EQ(got[39 + 5], 0.2f);
            EXPECT_NEAR(got[98], 1.18f, 1e-4f);
            // No event while the price stands at the floor.
            EXPECT_LE(g.app.count(128), 100 - 9);
        }
        // Only the traded price moved.
        for (int r = 0; r < 3; ++r)
            if (r != run.resource) {
                EXPECT_EQ(g.world.get_market_price(r), MORAK_World::market_base_price(r));
            }
    }
    Game g(2);
    // The purchases give 1.32, then 1.34 cut to 1.33, then no change. A further one must raise no
    // event.
    g.world.max_price = 1.33f;
    for (int k = 0; k < 3; ++k)
        g.world.market_buy(2);
    EXPECT_EQ(g.world.get_market_price(2), 1.33f);
    g.app.events.clear();
    g.world.market_buy(2);
    EXPECT_EQ(g.app.count(128), 0); // held at the maximum: nothing changed
    g.world.market_sell(1);
    // The event names no player (-1) and carries the resource as its first value.
    EXPECT_EQ(g.app.events, std::vector<std::string>{"128 -1 1 0 0"});
    // Resources other than 0..2 trade nothing and have no price.
    for (int r : {-1, 3, 4}) {
        g.world.market_buy(r);
        g.world.market_sell(r);
        // Any value other than -1 would do: it shows that the call itself wrote the answer for a
        // resource without a price.
        float price = 7.0f;
        g.world.get_market_price(r, &price);
        EXPECT_EQ(price, -1.0f);
    }
    EXPECT_EQ(g.app.events.size(), 1u);
}

TEST(MorakRules, MarketStepAndDisplayValues) {
    for (float a : {0.0f, 50.0f, 50.5f, 70.0f, 71.0f, 3000.0f}) {
        float next = 0.0f, step = 0.0f;
        MORAK_World::market_step(5, a, &next, &step);
        // The sum is made in double and rounded to float once, so the comparison can be exact: 0
        // gives 3 and 50.5 gives 53.5. The step is the same 0.02 for every amount tried.
        EXPECT_EQ(next, static_cast<float>(static_cast<double>(a) + 2.9999999329447746)) << a;
        EXPECT_EQ(step, 0.02f) << a;
    }
    MORAK_World w;
    // Four different values show the order of reading: index 0 reads the second field and index 1
    // the first, index 2 reads its own, and index 3 answers 0 although the fourth field holds 40.
    w.market_display[0] = 10, w.market_display[1] = 20, w.market_display[2] = 30, w.market_display[3] = 40;
    EXPECT_EQ(w.get_market_display_value(0), 20);
    EXPECT_EQ(w.get_market_display_value(1), 10);
    EXPECT_EQ(w.get_market_display_value(2), 30);
    EXPECT_EQ(w.get_market_display_value(3), 0);
    EXPECT_EQ(w.get_market_display_value(-1), 0);
}

// Once a minute of world time each unbalanced price takes one step back toward its base.
TEST(MorakRules, MarketDriftsBackOnceAMinute) {
    Game g(2);
    g.world.market_buy(0);
    g.world.market_buy(0);
    g.world.market_sell(1);
    // One millisecond short of the minute nothing moves. At 60000 both counts step toward 0
    // whatever their sign: 2 becomes 1 and -1 becomes 0, which puts that price back at its base.
    g.world.world_time = 59999;
    g.check(0.1f);
    EXPECT_EQ(g.world.trade_counts[0], 2);
    g.world.world_time = 60000;
    g.check(0.1f);
    EXPECT_EQ(g.world.trade_counts[0], 1);
    EXPECT_EQ(g.world.trade_counts[1], 0);
    EXPECT_EQ(g.world.get_market_price(1), 1.0f);
    // The next step is measured from this time. At 100000 just 40000 have passed and the count
    // stays at 1; at 120000 it reaches 0.
    EXPECT_EQ(g.world.last_market_drift, 60000);
    g.world.world_time = 100000;
    g.check(0.1f);
    EXPECT_EQ(g.world.trade_counts[0], 1);
    g.world.world_time = 120000;
    g.check(0.1f);
    EXPECT_EQ(g.world.trade_counts[0], 0);
    EXPECT_EQ(g.world.get_market_price(0), 1.0f);
}

// Team 1 means no team. Real teams are numbered from 2 in the order of their lowest player, so an
// alliance of 3 and 6 alone is team 2, and four pairs give teams 2 to 5.
TEST(MorakRules, TeamsFormFromMutualAlliedVictory) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> allies;
        std::vector<int> one_way;    // a player whose partner does not hold it as ally
        std::vector<int> no_victory; // players whose allied victory is off
        std::vector<int> teams;      // players 1..8
    };
    const Case cases[] = {
        {"none", {}, {}, {}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"one pair", {{1, 2}}, {}, {}, {2, 2, 1, 1, 1, 1, 1, 1}},
        {"a later pair", {{3, 6}}, {}, {}, {1, 1, 2, 1, 1, 2, 1, 1}},
        {"three together", {{1, 2}, {1, 3}, {2, 3}}, {}, {}, {2, 2, 2, 1, 1, 1, 1, 1}},
        {"four pairs", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, {}, {}, {2, 2, 3, 3, 4, 4, 5, 5}},
        {"one side only", {{1, 2}}, {2}, {}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"no allied victory", {{1, 2}}, {}, {2}, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Game g(8);
        for (auto [a, b] : c.allies)
            g.ally(a, b);
        // The stance is always turned against player 1, so a row using this list has to ally that
        // player with player 1.
        for (int p : c.one_way)
            g.player(p)->set_diplomacy_stance(1, 3);
        for (int p : c.no_victory)
            g.player(p)->set_allied_victory(0);
        g.world.update_teams();
        for (int p = 1; p <= 8; ++p)
            EXPECT_EQ(g.world.get_team(p), c.teams[p - 1]) << c.name << " player " << p;
    }
    Game g(4);
    g.ally(1, 2);
    // The bytes are indexed from 0, so byte 3 belongs to player 4. With the teams locked the
    // update must keep this 4 and must not join the allied players 1 and 2. Player numbers outside
    // 1 to 8 have team -1.
    g.world.team_bytes[3] = 4;
    g.world.teams_locked = 1;
    g.world.update_teams();
    EXPECT_EQ(g.world.get_team(1), 1);
    EXPECT_EQ(g.world.get_team(4), 4);
    EXPECT_EQ(g.world.get_team(0), -1);
    EXPECT_EQ(g.world.get_team(9), -1);
}

TEST(MorakRules, BestOfTeamByScore) {
    struct Case {
        int teams[4]; // players 1..4
        float scores[4];
        int best[4];
    };
    // In the first row player 2 leads team 2 with 20 against 10 and 5. Player 3 has the highest
    // score of all but sits in team 1, which is no team, so it is best of nothing.
    const Case cases[] = {
        {{2, 2, 1, 2}, {10, 20, 50, 5}, {0, 1, 0, 0}},
        {{2, 2, 3, 3}, {20, 20, 1, 2}, {1, 0, 0, 1}}, // a tie goes to the lower number
        {{2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}},   // nobody scored
        {{1, 1, 1, 1}, {9, 8, 7, 6}, {0, 0, 0, 0}},   // no teams
    };
    for (const Case& c : cases) {
        Game g(4);
        for (int p = 1; p <= 4; ++p) {
            // Written straight into the world, without update_teams, so the teams need no
            // alliances behind them.
            g.world.team_bytes[p - 1] = static_cast<uint8_t>(c.teams[p - 1]);
            // The expected score is the sum of entries 31 and 80, so the value is split as score -
            // 1 and 1. A score of 0 becomes -1 and 1, and nobody is best with it.
            g.set_entry(p, 31, c.scores[p - 1] - 1);
            g.set_entry(p, 80, 1);
        }
        for (int p = 1; p <= 4; ++p) {
            EXPECT_EQ(g.world.get_player_score_value(p), int(c.scores[p - 1])) << p;
            EXPECT_EQ(g.world.is_best_of_team(p), c.best[p - 1]) << p;
        }
        // A four-player game has no player 5, and its score reads -1, which differs from a real
        // score of 0.
        EXPECT_EQ(g.world.get_player_score_value(5), -1);
        EXPECT_EQ(g.world.is_team_best_player(0), 0);
    }
}

// The time limit counts down twice the tick, warns once at 1000 and at 500, and ends the game for
// the best average of a player and its victory allies.
TEST(MorakRules, TimeLimitCountsDownWarnsAndDecides) {
    Game g(2);
    g.world.victory_mode = 2;
    g.world.time_limit_on = 1;
    g.world.time_left = 1500.0f;
    g.check(0.5f);
    EXPECT_EQ(g.world.time_left, 1499.0f);
    // Off, or in another mode, nothing counts.
    g.world.time_limit_on = 0;
    g.check(0.5f);
    g.world.time_limit_on = 1;
    g.world.victory_mode = 0;
    g.check(0.5f);
    EXPECT_EQ(g.world.time_left, 1499.0f);
    g.world.victory_mode = 2;
    g.world.time_left = 1100.0f;
    std::vector<float> left;
    // The size limit keeps a countdown that fails to end the game from looping for ever.
    while (g.world.get_game_state() == 0 && left.size() < 10) {
        g.check(100.0f);
        left.push_back(g.world.time_left);
    }
    // Each check takes 200. The first passes 1000 and sends one warning, the value 500 or the one
    // after it sends the other, and the game goes on at 100 and ends at -100.
    EXPECT_EQ(left, (std::vector<float>{900, 700, 500, 300, 100, -100}));
    EXPECT_EQ(g.app.events, (std::vector<std::string>{"143 -1 1000 0 0", "144 -1 500 0 0"}));
    // Equal scores: the lower-numbered player wins.
    EXPECT_EQ(g.player(1)->game_status, 1);
    EXPECT_EQ(g.player(2)->game_status, 2);
    EXPECT_EQ(g.world.end_reason, 103);
    EXPECT_EQ(g.world.get_game_state(), 1);

    // Allies score their average: 1 and 2 average 20, player 3 alone has 25 and wins.
    Game h(3);
    // The allies have 10 and 30. Their sum 40 or their better score 30 would beat player 3's 25,
    // so its win shows that the average of 20 is what counts.
    h.ally(1, 2);
    h.player(1)->victory->total_points = 10;
    h.player(2)->victory->total_points = 30;
    h.player(3)->victory->total_points = 25;
    h.world.victory_mode = 2;
    h.world.time_limit_on = 1;
    // One check of 0.5 leaves 0.5 on the clock and the game is decided then, so the limit does not
    // wait for zero itself.
    h.world.time_left = 1.5f;
    h.check(0.5f);
    EXPECT_EQ(h.player(3)->game_status, 1);
    EXPECT_EQ(h.player(1)->game_status, 2);
    EXPECT_EQ(h.player(2)->game_status, 2);
}

TEST(MorakRules, KaldriteCountdownsStartStopRestartAndWin) {
    Game g(3);
    g.ally(1, 2);
    // Two kaldrites exist, and attribute 7 is how many a player holds. Players 1 and 3 have one
    // each but are enemies, so neither side has the full set.
    g.world.kaldrite_count = 2;
    g.app.map_size = 4;
    g.player(1)->set_attribute(7, 1.0f);
    g.player(3)->set_attribute(7, 1.0f);
    g.check(1.0f); // nobody holds both
    EXPECT_TRUE(g.app.events.empty());
    g.player(3)->set_attribute(7, 0.0f);
    g.player(2)->set_attribute(7, 1.0f);
    g.check(1.0f);
    // The pair now holds both. The event goes out once for the team, under its lowest player,
    // while the timer and the mark in attribute 55 are set for each member. The check that starts
    // a countdown takes nothing off it: it reads 3500 here and 3498 after the next one.
    EXPECT_EQ(g.app.events, std::vector<std::string>{"114 1 3500 0 0"});
    EXPECT_EQ(*g.world.victory_timer(2, 0), 3500.0f);
    EXPECT_EQ(g.attribute(1, 55), 1.0f);
    EXPECT_EQ(g.attribute(2, 55), 1.0f);
    EXPECT_EQ(g.attribute(3, 55), 0.0f);
    g.check(1.0f);
    EXPECT_EQ(*g.world.victory_timer(1, 0), 3498.0f);
    EXPECT_EQ(*g.world.victory_timer(2, 0), 3498.0f);
    // -1 in a timer means that no countdown runs for that player.
    EXPECT_EQ(*g.world.victory_timer(3, 0), -1.0f);
    // A member that has lost does not hold its kaldrite for the team.
    g.player(2)->game_status = 2;
    g.check(1.0f);
    EXPECT_EQ(g.app.events.back(), "115 1 0 0 0");
    EXPECT_EQ(*g.world.victory_timer(1, 0), -1.0f);
    EXPECT_EQ(g.attribute(1, 55), 0.0f);
    EXPECT_EQ(g.world.kaldrite_countdown_running, 0);
    // Held again: the countdown starts from the full value, lengthened once by player 1's bonus.
    g.player(2)->game_status = 0;
    // The bonus is added to the full value at the start, 3500 + 500 = 4000, and the flag checked
    // below keeps it from being added again.
    g.player(1)->set_attribute(196, 500.0f);
    g.check(1.0f);
    EXPECT_EQ(g.app.events.back(), "114 1 4000 0 0");
    EXPECT_EQ(g.world.kaldrite_bonus_given, 1);
    g.app.events.clear();
    int checks = 0;
    while (g.world.get_game_state() == 0 && checks < 100) {
        g.check(100.0f);
        ++checks;
    }
    EXPECT_EQ(g.app.events, (std::vector<std::string>{"141 1 1000 0 0", "142 1 500 0 0"}));
    // 4000 at 200 a check reaches 0 on the twentieth. Reaching 0 ends the game, and both allies
    // win although each holds one kaldrite of the two.
    EXPECT_EQ(checks, 20);
    EXPECT_EQ(g.world.end_reason, 101);
    EXPECT_EQ(g.player(1)->game_status, 1);
    EXPECT_EQ(g.player(2)->game_status, 1);
    EXPECT_EQ(g.player(3)->game_status, 2);
}

TEST(MorakRules, KaldriteBonusArrivingLateLengthensTheRunningCountdownOnce) {
    Game g(2);
    g.world.kaldrite_count = 1;
    g.player(1)->set_attribute(7, 1.0f);
    g.check(1.0f); // 2000 on a tiny map
    g.world.tick_seconds = 300.0f;
    for (int k = 0; k < 2; ++k)
        g.check(300.0f); // 1400, 800: warned at 1000
    EXPECT_EQ(g.world.kaldrite_1000_warned, 1);
    g.player(1)->set_attribute(196, 700.0f);
    g.check(300.0f); // 200 + 700: 900, warnings below 900 re-armed, the 1000 one kept
    EXPECT_EQ(*g.world.victory_timer(1, 0), 900.0f);
    EXPECT_EQ(g.world.kaldrite_1000_warned, 1);
    // The same check first went from 800 to 200, which sent the 500 warning, and then the bonus
    // brought it to 900. A warning below the new value may come again, so passing 500 on the way
    // to 300 sends it a second time. The one at 1000 lies above 900 and is not repeated.
    EXPECT_EQ(g.world.kaldrite_500_warned, 0);
    g.check(300.0f);
    EXPECT_EQ(*g.world.victory_timer(1, 0), 300.0f);
    EXPECT_EQ(g.app.count(141), 1);
    EXPECT_EQ(g.app.count(142), 2);
}

// In the score mode a team holding every kaldrite is marked but no countdown runs, and the mark
// stays when a kaldrite is lost.
TEST(MorakRules, KaldritesInScoreModeOnlyMark) {
    Game g(2);
    g.world.victory_mode = 3;
    g.world.kaldrite_count = 1;
    g.player(1)->set_attribute(7, 1.0f);
    // Long enough for a countdown to run out: 2000 on this map size would fall to 1000 and then 0
    // by the third check. A game still undecided therefore shows that none was started.
    for (int k = 0; k < 3; ++k)
        g.check(500.0f);
    EXPECT_EQ(g.attribute(1, 55), 1.0f);
    EXPECT_EQ(*g.world.victory_timer(1, 0), -1.0f);
    g.player(1)->set_attribute(7, 0.0f);
    g.check(500.0f);
    EXPECT_EQ(g.attribute(1, 55), 1.0f);
    EXPECT_TRUE(g.app.events.empty());
    EXPECT_EQ(g.world.get_game_state(), 0);
}

TEST(MorakRules, MonumentCountdownContinuesAcrossHoldersAndWins) {
    Game g(3);
    g.world.victory_mode = 1; // every mode
    g.world.monument_count = 1;
    g.player(3)->set_attribute(14, 1.0f);
    g.player(3)->game_status = 0;
    g.check(1.0f);
    EXPECT_EQ(g.app.events, std::vector<std::string>{"116 3 5500 0 0"});
    EXPECT_EQ(g.attribute(3, 54), 1.0f);
    // The time left is kept twice, once for the monument and once in the holder's timer, so both
    // have to be set to the same value.
    g.world.monument_time_left = 1200.0f; // as though it had run
    *g.world.victory_timer(3, 1) = 1200.0f;
    // 1200 less 300 is 900, which passes 1000 and sends the warning for player 3.
    g.check(150.0f);
    EXPECT_EQ(g.world.monument_time_left, 900.0f);
    EXPECT_EQ(g.app.events.back(), "146 3 1000 0 0");
    g.check(100.0f); // 700
    // Taken over: the new holder goes on from 1000, already past the 1000 warning.
    g.player(3)->set_attribute(14, 0.0f);
    g.player(1)->set_attribute(14, 1.0f);
    g.check(100.0f);
    // Teams are taken in player order: the new holder starts before the old one stops.
    EXPECT_EQ(g.app.events[g.app.events.size() - 2], "116 1 1000 0 0");
    EXPECT_EQ(g.app.events.back(), "117 3 0 0 0");
    EXPECT_EQ(g.attribute(3, 54), 0.0f);
    EXPECT_EQ(*g.world.victory_timer(3, 1), -1.0f);
    // Player 3 had 700 left, and the takeover put it up to 1000 instead of starting again from
    // 5500. The old holder's timer goes to -1 in the same check.
    EXPECT_EQ(*g.world.victory_timer(1, 1), 1000.0f);
    while (g.world.get_game_state() == 0 && g.app.events.size() < 20)
        g.check(100.0f);
    // Still the one warning sent for player 3: starting at 1000 does not send it again for player
    // 1, who gets the one at 500 on the way down.
    EXPECT_EQ(g.app.count(146), 1);
    EXPECT_EQ(g.app.count(147), 1);
    EXPECT_EQ(g.world.end_reason, 102);
    EXPECT_EQ(g.player(1)->game_status, 1);
    EXPECT_EQ(g.player(3)->game_status, 2);

    // A member that has lost still holds the monument for its team.
    Game h(3);
    h.ally(1, 2);
    h.world.monument_count = 1;
    h.player(2)->set_attribute(14, 1.0f);
    // Here the rule differs from the kaldrites, where a member that has lost stops its team's
    // countdown. The event is again sent under the team's lowest player.
    h.player(2)->game_status = 2;
    h.check(1.0f);
    EXPECT_EQ(h.app.events, std::vector<std::string>{"116 1 5500 0 0"});
    EXPECT_EQ(h.attribute(1, 54), 1.0f);
}

TEST(MorakRules, CheatsByCode) {
    struct Case {
        int code;
        int attribute; // -1 none
        bool destroys_2, destroys_3;
    };
    // Codes 101 to 104 add 1000 to one attribute, though not in the order of the attribute
    // numbers. 105 destroys the units of every other player, 107 and 108 those of player 2 and of
    // player 3. The code 256 + 101 must do nothing: cut to a byte it would pass for 101.
    const Case cases[] = {
        {101, 1, false, false}, {102, 0, false, false},  {103, 3, false, false},
        {104, 2, false, false}, {105, -1, true, true},   {106, -1, false, false},
        {107, -1, true, false}, {108, -1, false, true},  {110, -1, false, false},
        {99, -1, false, false}, {135, -1, false, false}, {256 + 101, -1, false, false},
        {-1, -1, false, false},
    };
    for (const Case& c : cases) {
        // The types outlive the world that ends their objects.
        auto type = world_test::make_type(4, 2, "Unit");
        // A class-28 object of player 2, standing beside a unit that cheats 105 and 107 destroy.
        // It has to keep its 10 hit points in every row.
        auto spared = world_test::make_type(5, 28, "Relic");
        Game g(3);
        VOK_Static_Object* u2 = world_test::add_object(g.world, g.player(2), type.get(), 3, 3);
        VOK_Static_Object* s2 = world_test::add_object(g.world, g.player(2), spared.get(), 4, 3);
        VOK_Static_Object* u3 = world_test::add_object(g.world, g.player(3), type.get(), 5, 3);
        u2->hit_points = s2->hit_points = u3->hit_points = 10.0f;
        // A copy of the starting amounts, since a new game already gives the players something;
        // the checks look at what was added.
        const std::vector<float> before = g.player(1)->attributes;
        g.world.do_cheat(1, c.code, 0, 0);
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(g.attribute(1, a), before[a] + (a == c.attribute ? 1000.0f : 0.0f))
                << c.code << " " << a;
        EXPECT_EQ(u2->hit_points == 0.0f, c.destroys_2) << c.code;
        EXPECT_EQ(u3->hit_points == 0.0f, c.destroys_3) << c.code;
        EXPECT_EQ(s2->hit_points, 10.0f) << c.code;
        EXPECT_EQ(g.world.end_reason, 0) << c.code;
        // In the row for 101 the attribute already has its 1000 from the first call, so the
        // expected value keeps that and allows no second one.
        g.app.cheats = 0; // not allowed: nothing at all
        g.world.do_cheat(1, 101, 0, 0);
        EXPECT_EQ(g.attribute(1, 1), before[1] + (c.attribute == 1 ? 1000.0f : 0.0f));
    }
    Game g(3);
    g.ally(1, 2);
    // This cheat ends the game: the player and its ally win, the enemy loses, and the reason is
    // 104.
    g.world.do_cheat(1, 114, 0, 0);
    EXPECT_EQ(g.player(1)->game_status, 1);
    EXPECT_EQ(g.player(2)->game_status, 1);
    EXPECT_EQ(g.player(3)->game_status, 2);
    EXPECT_EQ(g.world.end_reason, 104);
}

TEST(MorakRules, ViewCheatsOnlyInSinglePlayer) {
    for (int single : {1, 0}) {
        Game g(2);
        g.app.single = single;
        // Starts from a mouse mode other than 0, so that a reset to 0 in single player can be told
        // from a call that left it alone.
        g.app.mouse = 6, g.app.mouse_value = 1;
        const int explored = g.world.get_explore_all();
        const int fog = g.world.get_fog_of_war();
        g.world.do_cheat(1, 117, 0, 0);
        g.world.do_cheat(1, 118, 0, 0);
        g.world.do_cheat(1, 100, 0, 0);
        EXPECT_EQ(g.world.get_explore_all(), single ? !explored : explored);
        EXPECT_EQ(g.world.get_fog_of_war(), single ? !fog : fog);
        EXPECT_EQ(g.app.redraws, single ? 2 : 0);
        EXPECT_EQ(g.world.viewed_player, single ? 0 : 1);
        EXPECT_EQ(g.app.current, single ? 0 : -1);
        EXPECT_EQ(g.app.mouse, single ? 0 : 6);
    }
}

// The placing cheats put the object at the position the command carries, or at the first free spot
// around it; nothing without the type.
TEST(MorakRules, PlacingCheatsUseTheCarriedPosition) {
    Game g(2);
    VOK_Player* p = g.player(1);
    EXPECT_EQ(g.world.place_cheat_object(1, 545, 6, 6), nullptr); // no such type
    // Types are found by using their id as an index, so the list has to reach 545 before the type
    // can be put there. The call above ran without it and gave null.
    p->master_types.resize(546);
    p->master_types[545] = world_test::make_type(545, 2, "Soldier");
    p->master_types[545]->size_x = p->master_types[545]->size_y = 0.5f;
    const int before = p->objects->count();
    g.world.do_cheat(1, 134, 6.0f, 7.0f);
    ASSERT_EQ(p->objects->count(), before + 1);
    VOK_Static_Object* o = p->objects->entries.back();
    // The object stands in the middle of the tile named by the command: 6 becomes 6.5 and 7
    // becomes 7.5.
    EXPECT_EQ(o->x, 6.5f);
    EXPECT_EQ(o->y, 7.5f);
    // A point over the map's edge: the first spot of the ring around it that stands on the map
    // (the third: one step right).
    g.world.do_cheat(1, 134, -1.0f, 7.0f);
    ASSERT_EQ(p->objects->count(), before + 2);
    std::vector<std::pair<float, float>> spots;
    for (const VOK_Static_Object* made : p->objects->entries)
        spots.emplace_back(made->x, made->y);
    // Sorted so that the comparison does not depend on the order in which the player's list keeps
    // its objects.
    std::sort(spots.begin(), spots.end());
    EXPECT_EQ(spots, (std::vector<std::pair<float, float>>{{0.5f, 7.5f}, {6.5f, 7.5f}}));
    // A point from the command far off the map, or not a number, makes nothing.
    for (float bad : {1e30f, -1e30f, NAN, INFINITY, -4.0f, 20.0f})
        EXPECT_EQ(g.world.place_cheat_object(1, 545, bad, 7.0f), nullptr) << bad;
    EXPECT_EQ(MORAK_World::cheat_master_type(122), 1314);
    EXPECT_EQ(MORAK_World::cheat_master_type(127), -1);
}

TEST(MorakRules, ScoreRecordEndReasons) {
    // The two numberings do not run side by side: 100 to 103 become 2 to 5, while 2 becomes 6 and
    // 104 becomes 7. Each other reason tried, including 3 and 105, shares code 8.
    const std::pair<int, int> map[] = {{0, 0},   {1, 1},   {2, 6}, {100, 2}, {101, 3}, {102, 4},
                                       {103, 5}, {104, 7}, {3, 8}, {99, 8},  {105, 8}, {255, 8}};
    for (auto [reason, code] : map)
        EXPECT_EQ(MORAK_World::score_end_reason(reason), code) << reason;
}

// The record goes once, from turn 7 on; Python reads it back field by field.
TEST(MorakRules, ScoreRecordIsSentOnceAndReadsBack) {
    Own_Folder own;
    Game g(3);
    // A call that comes too early leaves score_sent at 0, so it does not use up the one record of
    // the game.
    g.app.turn = 6;
    g.world.send_zone_score_info();
    EXPECT_TRUE(g.app.sent.empty());
    EXPECT_EQ(g.world.score_sent, 0);

    g.app.turn = 7;
    g.app.me = 3;
    // Slots and player numbers now differ, so a mix-up of the two shows: player 2's results must
    // appear in block 3, and block 2 must be all zero.
    g.app.slots[2] = 0; // slot 2 empty; slot 3 plays player 2
    g.app.slots[3] = 2;
    // Slots 1, 3 and 5 share a team, so each of the two seated ones has 2 others on its side. That
    // is the number after the team in the expected lines.
    g.app.teams[1] = g.app.teams[3] = 2;
    g.app.teams[5] = 2; // an empty slot's team counts too
    // The field has 33 bytes: 32 characters are kept and a closing zero follows.
    g.app.setup.scenario_description = std::string(40, 'd');
    g.app.setup.computer_players = 1;
    g.app.setup.cheats_allowed = 1;
    g.app.setup.map_size = 3;
    g.app.setup.map_type = 12;
    g.app.setup.population_cap = 300;
    g.app.setup.victory_type = 7;
    g.app.setup.starting_tech_level = 2;
    g.app.setup.speed_locked = 1;
    g.app.setup.civilization[1] = 4, g.app.setup.colour[1] = 6;
    // Player 1's first age events (the oldest of a kind counts) and four finished items of its tech
    // tree (units and researches in state 2, 4 or 5).
    auto* first = dynamic_cast<MORAK_Player*>(g.player(1));
    ASSERT_NE(first, nullptr);
    first->history->add_point(0, 1, 1);
    // The record holds whole seconds for three kinds: 5999 gives 5, kind 1 never happened and
    // gives -1, and 65000 gives 65. The event at 90000 repeats kind 0 and must not replace the 5.
    for (const auto& [time, kind] : {std::pair{5999u, 0}, std::pair{65000u, 2}, std::pair{90000u, 0}}) {
        g.world.world_time = time;
        first->add_history_event(kind, 0.0f, 0.0f, 0);
    }
    first->tech_tree =
        std::make_unique<VOK_Tech_Tree_Data>(static_cast<const VOK_Tech_Tree_Data*>(nullptr), nullptr);
    // Two of these four count as finished (2 and 4), and two of the three researches below (5 and
    // 2). Together they are the 4 that divides the share further down.
    for (const int state : {2, 3, 4, 1}) {
        first->tech_tree->units.emplace_back();
        first->tech_tree->units.back().state = state;
    }
    for (const int state : {5, 0, 2}) {
        first->tech_tree->researches.emplace_back();
        first->tech_tree->researches.back().state = state;
    }
    // Rounded down to 125 seconds in the record. Reason 101 is stored as its code 3.
    g.world.world_time = 125999;
    g.world.end_reason = 101;
    g.player(1)->name = std::string(20, 'n');
    g.player(1)->game_status = 1;
    g.player(2)->game_status = 2;
    // 70000 - 65536 = 4464, the total the record shows for slot 1.
    g.player(1)->victory->total_points = 70000; // kept as its low 16 bits
    g.player(2)->victory->total_points = 12;
    // These are the world's own teams, apart from the lobby's set above; they decide who is best
    // of a team. Player 1 has 40 + 2 from the entries below and player 2 has nothing.
    g.world.team_bytes[0] = g.world.team_bytes[1] = 2;
    // Each entry gives two numbers to the record: its value in a field of its own, and its points
    // in the sum of its category. The fraction of 300.9 is dropped.
    g.set_entry(1, 31, 40.0f, 0, 3);
    g.set_entry(1, 80, 2.0f, 1, 4);
    g.set_entry(1, 84, 123456.0f, 3, 5);
    g.set_entry(1, 40, 300.9f, 5, 6);
    g.set_entry(1, 17, 259.0f); // 3 in its low byte; the share 259 / 4 x 100 = 6475 keeps 75
    g.set_entry(1, 7, 1e30f);   // far out of range: some low byte, no crash
    // Stored in an unsigned 16-bit field, where -2 reads back as 65534.
    g.set_entry(1, 5, -2.0f);
    g.world.send_zone_score_info();
    g.world.send_zone_score_info();
    ASSERT_EQ(g.app.sent.size(), 1u);
    EXPECT_EQ(g.world.score_sent, 1);
    const std::vector<uint8_t>& r = g.app.sent[0];
    // 67 bytes of header, eight slot blocks of 228 and one last byte: 67 + 1824 + 1 = 1892.
    ASSERT_EQ(r.size(), 1892u);
    // The status is filed under the slot, not the player number: player 2 lost, and its 0 stands
    // at slot 3.
    EXPECT_EQ(g.app.end_status[1], 1);
    EXPECT_EQ(g.app.end_status[3], 0);
    EXPECT_EQ(g.app.end_status[2], 5); // nobody seated
    if (!have_python()) GTEST_SKIP() << "no python3";
    {
        // The inner block closes the file before Python opens it; without that, part of the bytes
        // could still be in the stream's buffer.
        std::ofstream f("score.bin", std::ios::binary);
        f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
    // The "<" in every format means little-endian without padding, so the offsets are those of a
    // packed record. Slot s begins at 67 + 228 x (s - 1). The script also checks that the unused
    // stretches are zero.
    const char* script = R"PY(
import struct, sys
d = open("score.bin", "rb").read()
assert len(d) == 1892
out = []
desc = d[0:33]
out.append("desc %d %d" % (desc.index(0), desc.count(b"d")))
ai, secs, cheats, reason = struct.unpack_from("<BIBB", d, 33)
out.append("head %d %d %d %d %s" % (ai, secs, cheats, reason, d[40:48] == bytes(8)))
(opt,) = struct.unpack_from("<f", d, 48)
size, mtype, cap, vt, tech = struct.unpack_from("<BBHBB", d, 52)
out.append("setup %.2f %d %d %d %d %d %d" % (opt, size, mtype, cap, vt, tech, d[66]))
for s in range(1, 9):
    b = d[67 + 228 * (s - 1): 67 + 228 * s]
    if b == bytes(228):
        out.append("slot %d empty" % s)
        continue
    name = b[0:16].split(b"\0")[0].decode()
    total = struct.unpack_from("<H", b, 16)[0]
    all_totals = struct.unpack_from("<8H", b, 18)
    won, civ, col, team, same, ff, best = struct.unpack_from("<7B", b, 34)
    (status,) = struct.unpack_from("<i", b, 41)
    cat0 = struct.unpack_from("<H", b, 45)[0]
    e47 = struct.unpack_from("<23H", b, 47)
    cat1 = struct.unpack_from("<H", b, 93)[0]
    e95 = struct.unpack_from("<4i", b, 95)
    e111 = struct.unpack_from("<12H", b, 111)
    cat3 = struct.unpack_from("<H", b, 135)[0]
    firsts = struct.unpack_from("<3i", b, 137)
    e7, e17, share = struct.unpack_from("<3B", b, 149)
    cat5, e83, e81, e13, e5 = struct.unpack_from("<HBBBH", b, 152)
    out.append("slot %d %s %d %s %d %d %d %d %d %d %d %d" % (s, name, total, list(all_totals), won, civ, col, team, same, ff, best, status))
    out.append("  %d %d %d %d %d %d %s %d %d %d %d %d %s" % (cat0, e47[1], e47[4], cat1, e95[0], e111[11], list(firsts), e17, share, cat3, cat5, e5, b[159:] == bytes(69)))
out.append("me %d" % d[1891])
open("score.txt", "w").write("\n".join(out) + "\n")
)PY";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the next line runs it.
    std::ofstream("score_check.py") << script;
    ASSERT_EQ(std::system("python3 score_check.py"), 0);
    const std::string expected =
        "desc 32 32\n"
        "head 1 125 1 3 True\n"
        "setup 2.50 3 12 300 7 2 1\n"
        "slot 1 nnnnnnnnnnnnnnn 4464 [4464, 0, 12, 0, 0, 0, 0, 0] 1 4 6 2 2 255 1 1\n"
        "  3 40 2 4 123456 300 [5, -1, 65] 3 75 5 6 65534 True\n"
        "slot 2 empty\n"
        "slot 3 Player 2 12 [4464, 0, 12, 0, 0, 0, 0, 0] 0 0 0 2 2 255 0 0\n"
        "  0 0 0 0 0 0 [-1, -1, -1] 0 0 0 0 0 True\n"
        "slot 4 empty\nslot 5 empty\nslot 6 empty\nslot 7 empty\nslot 8 empty\n"
        "me 2\n";
    EXPECT_EQ(read_file("score.txt"), expected);
}

// The export: the map's size, its terrain table, the tiles, the corner elevations and nature's
// class-31 objects, read back by Python; names other than bare ones write nothing.
TEST(MorakRules, MapExportReadsBackAndTakesBareNamesOnly) {
    Own_Folder own;
    auto marker = world_test::make_type(7, 31, "Marker");
    auto other = world_test::make_type(8, 10, "Tree");
    Game g(1);
    ASSERT_TRUE(g.world.map->new_map(5, 3));
    g.world.map->fill(0, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Every tile gets a value that tells its place, so swapped axes or a shifted row would
            // show: the tiles come row by row as 0 to 4, then 10.
            g.world.map->tile_at(x, y)->terrain = static_cast<uint8_t>(x + 10 * y);
            g.world.map->tile_at(x, y)->elevation = static_cast<uint8_t>(y * 5 + x);
        }
    for (VOK_Terrain_Type& t : g.world.map->terrains)
        t.enabled = 0;
    // With one terrain on, both forms of a table entry are covered: a single 0 byte for one that
    // is off, a 1 and a 13-byte name for one that is on.
    g.world.map->terrains[2].enabled = 1;
    // Copies 16 characters and no closing zero. The export keeps the first 13, "Grassland-lon",
    // which fills the field without a zero at the end, so a reader has to stop at 13.
    std::memcpy(g.world.map->terrains[2].name, "Grassland-long-name", 16);
    world_test::add_object(g.world, g.player(0), marker.get(), 1.5f, 2.25f);
    world_test::add_object(g.world, g.player(0), other.get(), 2.5f, 2.5f);
    const std::vector<uint8_t> bytes = g.world.export_map_bytes();
    // Three header numbers, 54 terrains off, one on with its name, 5 x 3 tiles, 6 x 4 corners, the
    // object count and one object of two floats: 131 bytes. The class-10 tree is left out.
    EXPECT_EQ(bytes.size(), 12u + 54 + 14 + 15 + 6 * 4 + 4 + 8);

    for (const char* bad : {"", ".scn", "..\\up", "../up", "a/b", "a\\b", "C:x", "/abs"}) {
        EXPECT_EQ(g.world.export_map(bad), 0) << bad;
    }
    EXPECT_EQ(g.world.export_map(nullptr), 0);
    // The name is cut at its first dot, so this becomes Island.exp. The same rule makes ".scn"
    // above an empty name, which is refused.
    ASSERT_EQ(g.world.export_map("Island.v2.scn"), 1);
    const std::string path = plat_path("C:\\Island.exp");
    EXPECT_EQ(read_file(path), std::string(bytes.begin(), bytes.end()));
    if (!have_python()) GTEST_SKIP() << "no python3";
    const std::string script = R"PY(
import struct, sys
d = open(sys.argv[1], "rb").read()
h, w, n = struct.unpack_from("<3i", d, 0)
pos = 12
names = []
for t in range(n):
    on = d[pos]; pos += 1
    if on:
        names.append("%d:%s" % (t, d[pos:pos + 13].split(b"\0")[0].decode())); pos += 13
tiles = list(d[pos:pos + h * w]); pos += h * w
elev = list(d[pos:pos + (h + 1) * (w + 1)]); pos += (h + 1) * (w + 1)
(count,) = struct.unpack_from("<i", d, pos); pos += 4
objs = [struct.unpack_from("<ff", d, pos + 8 * k) for k in range(count)]
pos += 8 * count
assert pos == len(d), (pos, len(d))
print(h, w, n, names, tiles[:6], elev[5:12], elev[-7:], objs)
)PY";
    std::ofstream("export_check.py") << script;
    ASSERT_EQ(std::system(("python3 export_check.py '" + path + "' > export.txt").c_str()), 0);
    // Height comes before width and y before x. There is one more corner than tiles each way, and
    // the extra column and row repeat the edge: the first row ends 4, 4 and the last row of
    // corners is again 10 to 14.
    EXPECT_EQ(read_file("export.txt"), "3 5 55 ['2:Grassland-lon'] [0, 1, 2, 3, 4, 10] [4, 5, 6, 7, 8, 9, 9] "
                                       "[14, 10, 11, 12, 13, 14, 14] [(2.25, 1.5)]\n");
    // The export was not written to the test's own folder, which the next run empties, so it is
    // removed here.
    std::remove(path.c_str());
}

// The standard scripts are written from the archives to the user's data folder where no file of
// their name exists; the working folder (the content's) gets nothing.
TEST(MorakRules, RegistersTheStandardScriptsWithoutOverwriting) {
    Own_Folder own;
    Fresh_Script_Folder scripts;
    // Open archives are shared by the whole process. One left open by another test could supply
    // the scripts and spoil the count of 0 expected without an archive.
    VOK_Resource_File::close_all();
    MORAK_World w;
    EXPECT_EQ(w.register_ai_scripts(), 0); // no archive
    VOK_Resource_Writer writer;
    for (int i = 0; i < MORAK_World::ai_script_count; ++i) {
        const std::string text = "; script " + std::to_string(i) + "\r\n";
        // Script i is resource 60001 + i, and its text names its index, so a script written under
        // the wrong file name is noticed.
        ASSERT_TRUE(writer.add(RESOURCE_BINA, 60001 + i, std::vector<uint8_t>(text.begin(), text.end())));
    }
    std::vector<uint8_t> archive;
    ASSERT_TRUE(writer.build(archive));
    // The temporary stream closes with this statement, so the archive is whole on disk before it
    // is opened.
    std::ofstream("scripts.drs", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    VOK_Resource_File::open_archive("scripts.drs", "tkvf", "", 0);
    // The user's own rush.per is script 39. It must survive as it is, which leaves 55 of the 56
    // scripts to write.
    std::ofstream(plat_user_path("data\\load\\rush.per")) << "mine";
    EXPECT_EQ(w.register_ai_scripts(), 55);
    EXPECT_STREQ(MORAK_World::ai_script_file_name(0), "data\\load\\age-advancement.per");
    EXPECT_STREQ(MORAK_World::ai_script_file_name(55), "data\\load\\military-population-hard.per");
    EXPECT_EQ(MORAK_World::ai_script_file_name(56), nullptr);
    EXPECT_EQ(MORAK_World::ai_script_path(-1), "");
    EXPECT_TRUE(std::filesystem::equivalent(MORAK_World::ai_script_path(31), scripts.folder / "monument.per"));
    EXPECT_EQ(read_file(MORAK_World::ai_script_path(39)), "mine");
    EXPECT_EQ(read_file(MORAK_World::ai_script_path(31)), "; script 31\r\n");
    EXPECT_FALSE(std::filesystem::exists("data"));
    // Only the scripts: no temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scripts.folder), {}), MORAK_World::ai_script_count);
    EXPECT_EQ(w.register_ai_scripts(), 0); // every file is there now
    VOK_Resource_File::close_all();
}

// The built game folder's archive holds every standard script.
TEST(MorakRules, TheGameDataHoldsEveryStandardScript) {
    // The variable gives the folder of the built game; without it there is no archive to look at
    // and the test is skipped.
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    if (!build) GTEST_SKIP() << "run through ctest";
    Own_Folder own;
    Fresh_Script_Folder scripts;
    VOK_Resource_File::close_all();
    VOK_Resource_File::open_archive("gamedata_x1.drs", "tkvf", (std::string(build) + "/game/data/").c_str(),
                                    1);
    ASSERT_EQ(VOK_Resource_File::archive_count(), 1);
    MORAK_World w;
    // The script folder was just cleared, so a full count means that each script was found in the
    // archive; one that was missing would lower it.
    EXPECT_EQ(w.register_ai_scripts(), MORAK_World::ai_script_count);
    // A search pinned to position 0 asks whether the text begins so, which ties index 52 to its
    // proper script.
    EXPECT_EQ(read_file(MORAK_World::ai_script_path(52)).rfind("; wonder-rush:", 0), 0u);
    VOK_Resource_File::close_all();
}

namespace morak_world_rules_test {

// Holding every artifact marks each carrier holding one for every player; losing them puts every
// marker out (a class-28 one is spared); other victory modes leave the world as it is. The events
// still reach the application.
TEST(MorakRules, ArtifactEventsMakeAndPutOutMarkers) {
    Game g(3);
    for (int n = 1; n <= 3; ++n) {
        // Each player has its own list of types with the id as index, so all three need the marker
        // type for a marker to be made for them.
        auto& types = g.player(n)->master_types;
        if (types.size() < 202) types.resize(202);
        types[104] = world_test::make_type(104, 6, "carrier");
        types[201] = world_test::make_type(201, 11, "marker");
        types[28] = world_test::make_type(28, 28, "artifact");
    }
    VOK_Static_Object* full = world_test::add_object(g.world, g.player(1), g.player(1)->master_types[104].get(), 4, 5);
    world_test::add_object(g.world, g.player(2), g.player(2)->master_types[104].get(), 9, 9); // empty
    VOK_Static_Object* item = world_test::add_object(g.world, g.player(1), g.player(1)->master_types[28].get(), 4, 5);
    item->enter(full, 1);
    ASSERT_EQ(full->get_contents_count(), 1);
    // Looks through all three object lists of each player, so it does not matter which one a
    // marker is put in. With the flag set, those with no hit points left are not counted.
    auto markers = [&](bool alive_only) {
        int n = 0;
        for (int p = 1; p <= 3; ++p)
            for (VOK_Object_List* list : {g.player(p)->objects.get(), g.player(p)->dormant_objects.get(),
                                          g.player(p)->late_pass_objects.get()})
                for (VOK_Static_Object* o : list->entries)
                    if (o && o->get_master_id() == 201 && (!alive_only || o->hit_points > 0.0f)) ++n;
        return n;
    };
    // Markers need hit points to start with; at 0 a new one could not be told from one that was
    // put out.
    for (int p = 1; p <= 3; ++p)
        g.player(p)->master_types[201]->hit_points = 10;
    g.world.victory_mode = 0;
    g.world.game_event(114, 1, 3000, 0, 0);
    // One carrier holds an artifact and there are three players, so three markers. Player 2's
    // empty carrier adds none.
    EXPECT_EQ(markers(false), 3);
    EXPECT_EQ(markers(true), 3);
    EXPECT_EQ(g.app.count(114), 1);
    g.world.game_event(115, 1, 0, 0, 0);
    EXPECT_EQ(markers(true), 0);
    EXPECT_EQ(item->hit_points > 0.0f || item->get_object_class() == 28, true);
    // Another victory mode: no markers.
    g.world.victory_mode = 1;
    g.world.game_event(114, 1, 3000, 0, 0);
    // These are the three from before: event 115 took their hit points but left them in the lists,
    // so a total still at 3 means that no new ones were made.
    EXPECT_EQ(markers(false), 3);
    // Unknown objects and codes do nothing.
    for (int event : {104, 108, 136, 999})
        g.world.game_event(event, 1, 0, 999999, 0);
    EXPECT_EQ(g.app.count(999), 1);
}

} // namespace morak_world_rules_test
