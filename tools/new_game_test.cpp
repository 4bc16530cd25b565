// New games of the sample data's world: the starting alliances that seats, teams and computers give,
// the colours players take from their choices, where the seed comes from, and the path search budget the
// application sets on every new game and load.
#include "Engine/comm/comm_handler.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Engine/world/world_settings.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "tools/tools_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace new_game_tests {

namespace {

using tools_test::sample_data;

// Stands in for the application that the world calls through its services pointer: it answers from
// fields a test sets and records what it was told. The two tables differ in base: the tests put
// seat 1's team in team[0], but seat 1's player in seat_of_player[1]. That second table is looked
// up by slot and yields the player sitting there.
struct Options : VOK_World_Services {
    int team[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    int seat_of_player[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    int budget_calls = 0;
    int player_team(int slot) const override { return team[slot]; }
    int slot_player(int slot) const override { return seat_of_player[slot]; }
    void set_path_finding_budget() override { ++budget_calls; }
    int multiplayer = 0;
    float speed = 0.0f;
    // Mutable because new_game_speed is const yet has to record its argument. The initial -1 is
    // neither of the multiplayer flags the tests use, so it shows that nobody asked.
    mutable int speed_asked_for = -1;
    int is_multiplayer() const override { return multiplayer; }
    float new_game_speed(int mp) const override {
        speed_asked_for = mp;
        return speed;
    }
    // Overwritten by each restore_campaign call and empty until the first one, whereas
    // seats_restored grows with every call. A test that loads twice with one Options therefore
    // sees the latest campaign but the seats of both loads.
    std::vector<int> campaign_restored;
    std::vector<std::pair<int, int>> seats_restored;
    void restore_campaign(int campaign, int person, int scenario, int game_type) override {
        campaign_restored = {campaign, person, scenario, game_type};
    }
    void restore_seat(int slot, int player) override { seats_restored.emplace_back(slot, player); }
};

// The fixed seed of 5 makes every new game repeatable unless a test replaces it. The makers are
// set in the constructor, so they are in place before load_data_file is called.
struct Sample_World : MORAK_World {
    Sample_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
        seed_setting = 5;
    }
};

VOK_World_Settings settings_of(int players) {
    VOK_World_Settings s;
    s.player_count = static_cast<int16_t>(players);
    s.map_width = s.map_height = 32;
    return s;
}

// The pairs (p, q) of players 1..n where p is allied to q, and whether p wins with its allies.
std::vector<std::pair<int, int>> alliances(const VOK_Game_World& w, std::vector<int>* allied_victory) {
    // Pairs are directional and come out in ascending p, then q, so expected lists must be written
    // in that order; a one-sided alliance would show as (1, 2) without (2, 1). Flags are appended
    // to allied_victory, so the caller passes an empty vector.
    std::vector<std::pair<int, int>> out;
    // player_count() includes player 0, which is skipped here: settings_of(4) leads to four flags,
    // for players 1 to 4.
    for (int p = 1; p < w.player_count(); ++p) {
        allied_victory->push_back(w.get_player(p)->get_allied_victory());
        for (int q = 1; q < w.player_count(); ++q)
            if (p != q && w.get_player(p)->get_diplomacy_stance(q) == 0) out.emplace_back(p, q);
    }
    return out;
}

// In the case where teams follow the seats, seats 1 and 3 share team 2. They hold players 3 and 2,
// so the expected alliance is between players 2 and 3, not 1 and 3.
TEST(NewGame, SeatsAndTeamsGiveTheStartingAlliances) {
    const struct {
        const char* name;
        int state[4]; // seats 1..4: 0 empty, 2 human, 4 computer
        // In these cases 0 and 1 both mean no team, while 2 and 3 name one.
        int team[4];
        int seated[4]; // the world player of each seat
        std::vector<std::pair<int, int>> allied;
        // Allied victory flags in order of players 1 to 4, not of seats.
        std::vector<int> wins_together;
    } cases[] = {
        {"two humans on team 2, a computer without a team",
         {2, 2, 4, 0},
         {2, 2, 1, 1},
         {1, 2, 3, 4},
         {{1, 2}, {2, 1}},
         {1, 1, 0, 0}},
        {"a human and two computers without teams: the computers ally",
         {2, 4, 4, 0},
         {1, 0, 1, 1},
         {1, 2, 3, 4},
         {{2, 3}, {3, 2}},
         {0, 1, 1, 0}},
        {"computers alone without teams: nobody allies",
         {4, 4, 4, 0},
         {1, 1, 1, 1},
         {1, 2, 3, 4},
         {},
         {0, 0, 0, 0}},
        {"a team of computers marks the game: the others ally apart",
         {4, 4, 4, 4},
         {3, 3, 1, 1},
         {1, 2, 3, 4},
         {{1, 2}, {2, 1}, {3, 4}, {4, 3}},
         {1, 1, 1, 1}},
        {"teams follow the seats to the players seated there",
         {2, 2, 2, 0},
         {2, 1, 2, 1},
         {3, 1, 2, 4},
         {{2, 3}, {3, 2}},
         {0, 1, 1, 0}},
        {"an empty seat's team counts for nothing",
         {2, 0, 2, 0},
         {2, 2, 1, 1},
         {1, 2, 3, 4},
         {},
         {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VOK_Comm_Handler comm;
        Options options;
        Sample_World w;
        ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr)) << w.data_file_error();
        const uint32_t ids[10] = {0, 11, 12, 13, 14};
        comm.begin_network_game(nullptr, ids, 1, 1);
        for (int i = 0; i < 4; ++i) {
            // States are written after the network game has begun, so the table's values are the
            // last ones set before new_game.
            comm.set_player_state(i + 1, c.state[i]);
            options.team[i] = c.team[i];
            options.seat_of_player[i + 1] = c.seated[i];
        }
        // The session and the services must be attached before new_game, which works out the
        // alliances from them.
        w.set_communications(&comm);
        w.services = &options;
        ASSERT_EQ(w.new_game(settings_of(4), 1), 1);
        std::vector<int> wins;
        // This call also fills wins, so it has to come before the comparison below.
        EXPECT_EQ(alliances(w, &wins), c.allied);
        EXPECT_EQ(wins, c.wins_together);
    }
}

TEST(NewGame, ASinglePlayerGameStartsWithoutAlliances) {
    VOK_Comm_Handler comm; // alone: seat 1 is the human, no other seat plays
    Options options;
    Sample_World w;
    ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr)) << w.data_file_error();
    // All three seats share team 2, which would ally the humans of a network game; the empty list
    // shows that teams have no effect here.
    options.team[0] = options.team[1] = options.team[2] = 2;
    w.set_communications(&comm);
    w.services = &options;
    ASSERT_EQ(w.new_game(settings_of(3), 1), 1);
    std::vector<int> wins;
    EXPECT_TRUE(alliances(w, &wins).empty());
}

TEST(NewGame, PlayersTakeTheirChosenColoursAndTheFreeOnesInTurn) {
    Sample_World w;
    ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr)) << w.data_file_error();
    VOK_World_Settings s = settings_of(4);
    // Choices are stored from index 0, so color[0] belongs to player 1. Players 1 and 2 both ask
    // for 3, and the lower-numbered one keeps it; -1 leaves player 3 without a choice.
    s.color[0] = 3;
    s.color[1] = 3;
    s.color[2] = -1;
    s.color[3] = 1;
    ASSERT_EQ(w.new_game(s, 1), 1);
    // Player 4's choice is honoured first; player 2 takes the first free record, player 3 the next.
    EXPECT_EQ(w.get_player(1)->get_color_index(), 3);
    EXPECT_EQ(w.get_player(2)->get_color_index(), 0);
    // Record 1 is reserved by player 4's choice, so the next free one after 0 is 2.
    EXPECT_EQ(w.get_player(3)->get_color_index(), 2);
    EXPECT_EQ(w.get_player(4)->get_color_index(), 1);
    // Player 0 stays out of the sharing: it has 6 although 4, the next free record, is unused.
    EXPECT_EQ(w.get_player(0)->get_color_index(), 6);
}

TEST(NewGame, TheSeedComesFromTheSettingTheGeneratorOrTheSession) {
    // A world started from a seed setting (-1: drawn) or, with a session seed, in a network game.
    auto start = [](int32_t seed_setting, uint32_t session_seed, std::vector<uint8_t>* saved) -> uint32_t {
        VOK_Comm_Handler comm;
        Sample_World w;
        if (!w.load_data_file(sample_data().c_str(), nullptr, nullptr)) return 0;
        // A session seed of 0 means no network game: the world then gets no session at all.
        if (session_seed) {
            const uint32_t ids[10] = {0, 11, 12};
            comm.begin_network_game(nullptr, ids, 1, 1, session_seed);
            w.set_communications(&comm);
        }
        w.seed_setting = seed_setting;
        // Failure returns 0, which matches none of the expected seeds, so the checks below also
        // catch a world that did not start.
        if (w.new_game(settings_of(2), 1) != 1) return 0;
        // Saved straight after the start, so comparing the bytes compares the whole generated game
        // and not just the seed.
        if (saved) w.save_game_memory(saved);
        w.set_communications(nullptr);
        return w.used_seed;
    };
    std::vector<uint8_t> a, b, c;
    EXPECT_EQ(start(5, 0, &a), 5u);
    EXPECT_EQ(start(5, 0, &b), 5u);
    EXPECT_EQ(start(6, 0, &c), 6u);
    EXPECT_EQ(a, b); // every stage drew alike
    EXPECT_NE(a, c);
    EXPECT_EQ(start(5, 99, nullptr), 99u); // the session's seed wins over the setting
    const uint32_t drawn = start(-1, 0, nullptr);
    EXPECT_NE(drawn, 0u);
    EXPECT_NE(drawn, 5u);
}

TEST(NewGame, NewGamesAndLoadsSetThePathSearchBudget) {
    Options options;
    Sample_World w;
    ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr)) << w.data_file_error();
    w.services = &options;
    ASSERT_EQ(w.new_game(settings_of(2), 1), 1);
    EXPECT_EQ(options.budget_calls, 1);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(w.save_game_memory(&saved));
    ASSERT_EQ(w.load_game_memory(saved.data(), saved.size()), 1);
    // A save and a load lie between the two counts, and together they add exactly one call.
    EXPECT_EQ(options.budget_calls, 2);
    // A load that fails starts no game.
    saved.resize(saved.size() / 2);
    EXPECT_EQ(w.load_game_memory(saved.data(), saved.size()), 0);
    EXPECT_EQ(options.budget_calls, 2);
}

// A new game runs at the application's speed for its kind of game; a load hands the campaign and,
// in a single-player game, the seats back to the application; a refused load hands nothing.
TEST(NewGame, TheSpeedAndALoadsCampaignAndSeatsComeFromAndGoToTheApplication) {
    Sample_World w;
    ASSERT_TRUE(w.load_data_file(sample_data().c_str(), nullptr, nullptr)) << w.data_file_error();
    const struct {
        int multiplayer;
        // Zero, negative, NaN and infinite requests all end at 1.25, while 2.0 is kept. Both
        // speeds are exact in a float, so the test can compare with plain equality.
        float asked, expected;
    } cases[] = {
        {0, 2.0f, 2.0f},   {1, 1.25f, 1.25f}, {0, 0.0f, 1.25f},
        {0, -3.0f, 1.25f}, {0, NAN, 1.25f},   {0, INFINITY, 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Options options;
        options.multiplayer = c.multiplayer;
        options.speed = c.asked;
        w.services = &options;
        ASSERT_EQ(w.new_game(settings_of(2), 1), 1);
        EXPECT_EQ(options.speed_asked_for, c.multiplayer);
        EXPECT_EQ(w.game_speed, c.expected);
        // This Options dies at the end of the loop body while the world lives on, so the pointer
        // is cleared first.
        w.services = nullptr;
    }

    Options options;
    w.services = &options;
    ASSERT_EQ(w.new_game(settings_of(2), 1), 1);
    w.game_type = 4;
    // Campaign, person, scenario and game type get four different values, so that any mix-up in
    // their order shows after the load.
    w.campaign = 2;
    w.campaign_person = 1;
    w.campaign_scenario = 3;
    // Seats 1 and 2 are swapped, because a load that merely paired each seat with its own number
    // would otherwise pass.
    w.seats[1].player = 2;
    w.seats[2].player = 1;
    std::vector<uint8_t> saved;
    ASSERT_TRUE(w.save_game_memory(&saved));
    Options app;
    Sample_World loaded;
    ASSERT_TRUE(loaded.load_data_file(sample_data().c_str(), nullptr, nullptr));
    loaded.services = &app;
    ASSERT_EQ(loaded.load_game_memory(saved.data(), saved.size()), 1) << loaded.load_error();
    EXPECT_EQ(app.campaign_restored, (std::vector<int>{2, 1, 3, 4}));
    // One call for each slot from 0 to 8, in order, so the index into the list is also the slot.
    ASSERT_EQ(app.seats_restored.size(), 9u);
    EXPECT_EQ(app.seats_restored[1], std::make_pair(1, 2));
    EXPECT_EQ(app.seats_restored[2], std::make_pair(2, 1));

    // Not a campaign game: campaign -1 and game type 0.
    w.game_type = 0;
    w.campaign = -1;
    ASSERT_TRUE(w.save_game_memory(&saved));
    ASSERT_EQ(loaded.load_game_memory(saved.data(), saved.size()), 1) << loaded.load_error();
    EXPECT_EQ(app.campaign_restored[0], -1);
    EXPECT_EQ(app.campaign_restored[3], 0);

    // A fresh recorder is needed: app already holds the calls of two good loads, so it could not
    // show that the refused one stayed silent.
    Options untouched;
    loaded.services = &untouched;
    saved.resize(saved.size() / 2);
    EXPECT_EQ(loaded.load_game_memory(saved.data(), saved.size()), 0);
    EXPECT_TRUE(untouched.campaign_restored.empty());
    EXPECT_TRUE(untouched.seats_restored.empty());
}

} // namespace

} // namespace new_game_tests
