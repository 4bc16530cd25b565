// The player's computer-player glue: host and client keep one random sequence whatever the computer
// player draws, the set-up's log and diplomacy, notifications by code, status lines and the status log.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

namespace morak_player_ai_glue_tests {

// A world that plays the host's seat or a client's.
struct Seat_World : MORAK_World {
    bool host = true;
    bool hosts_computer_players() const override { return host; }
};

// A blank-map game of three players from the seed, player 3 played by the computer.
std::unique_ptr<Seat_World> new_game(bool host, uint32_t seed = 5) {
    auto world = std::make_unique<Seat_World>();
    world->host = host;
    world_test::fill_definitions(*world);
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 16;
    settings.player_count = 3;
    if (!world->new_blank_map_game(settings, seed)) return nullptr;
    for (int i = 1; i <= 3; ++i)
        dynamic_cast<MORAK_Player*>(world->get_player(i))->start_computer_player(i == 3, "b", "c", "r");
    return world;
}

MORAK_Player* player(MORAK_World& w, int n) {
    return dynamic_cast<MORAK_Player*>(w.get_player(n));
}

// An object of the player with a unit AI, entered in the world.
VOK_Static_Object* unit(MORAK_World& w, int owner, int32_t id) {
    auto* o = new VOK_Static_Object(nullptr, w.get_player(owner), 2.0f, 3.0f, 0.0f, 0);
    o->id = id;
    o->state = 2;
    w.get_player(owner)->add_object(o, 0, 0);
    o->set_unit_ai(std::make_unique<UnitAIModule>(o, 10));
    return o;
}

} // namespace morak_player_ai_glue_tests

using namespace morak_player_ai_glue_tests;

TEST(MorakPlayerAiGlue, HostAndClientKeepOneRandomSequenceThroughEveryHook) {
    auto host = new_game(true);
    auto client = new_game(false);
    ASSERT_TRUE(host && client);
    MORAK_Player* h = player(*host, 3);
    MORAK_Player* c = player(*client, 3);
    ASSERT_NE(h->playerAI, nullptr);
    EXPECT_EQ(c->playerAI, nullptr);
    for (MORAK_Player* p : {h, c}) {
        EXPECT_EQ(p->type_code, 3);
        EXPECT_EQ(p->computer_player, 1);
        EXPECT_EQ(player(*host, 1)->type_code, 1);
    }
    // Each step runs in both worlds; the generators must agree after every one.
    const std::vector<std::pair<const char*, std::function<void(MORAK_World&, MORAK_Player&)>>> steps = {
        {"update", [](MORAK_World&, MORAK_Player& p) { p.update(); }},
        {"setup", [](MORAK_World&, MORAK_Player& p) { p.setup_ai("b", "plan", "rules", 3, 0); }},
        {"notify", [](MORAK_World&, MORAK_Player& p) { p.notify_ai(1, 6, 2, 0, 0); }},
        {"explored", [](MORAK_World&, MORAK_Player& p) { p.ai_note_explored_tile(2, 2); }},
        {"counter", [](MORAK_World&, MORAK_Player& p) { p.ai_add_to_counter(0, 0, 3); }},
        {"seen", [](MORAK_World&, MORAK_Player& p) { p.ai_note_object_seen(1, 2); }},
        {"check", [](MORAK_World&, MORAK_Player& p) { p.ai_check_object(nullptr); }},
        {"event", [](MORAK_World&, MORAK_Player& p) { p.ai_object_event(1, 2, 70, 1.0f, 1.0f, 0, 9); }},
        {"test", [](MORAK_World&, MORAK_Player& p) { p.ai_object_check(9, 70, 0); }},
        {"detask", [](MORAK_World&, MORAK_Player& p) { p.ai_detask_unit(0, 9); }},
        {"script", [](MORAK_World&, MORAK_Player& p) { p.load_ai_script(); }},
        {"add", [](MORAK_World& w, MORAK_Player& p) { p.ai_add_object(unit(w, 3, 40)); }},
        {"dispatch", [](MORAK_World&, MORAK_Player& p) { p.ai_dispatch_notification(40, 40, 513, 0, 0, 0); }},
        {"tribute", [](MORAK_World&, MORAK_Player& p) { p.ai_dispatch_notification(2, -1, 522, 1, 50, 0); }},
        {"remove", [](MORAK_World& w, MORAK_Player& p) { p.ai_remove_object(w.get_object(40)); }},
        {"human handed over", [](MORAK_World& w, MORAK_Player&) { player(w, 2)->become_computer_player(); }},
        {"shared data", [](MORAK_World& w, MORAK_Player&) { w.create_ai_shared_data(); }},
        {"shared data kept", [](MORAK_World& w, MORAK_Player&) { w.create_ai_shared_data(); }},
        {"scripts reloaded", [](MORAK_World& w, MORAK_Player&) { w.reload_ai_scripts(); }},
        {"update again", [](MORAK_World&, MORAK_Player& p) { p.update(); }},
    };
    uint32_t state = 99;
    for (const auto& [name, step] : steps) {
        uint32_t host_state;
        {
            VOK_Sim_Scope scope(host->sim_context());
            VOK_Random::set_state(state);
            step(*host, *h);
            host_state = VOK_Random::get_state();
        }
        VOK_Sim_Scope scope(client->sim_context());
        VOK_Random::set_state(state);
        step(*client, *c);
        EXPECT_EQ(VOK_Random::get_state(), host_state) << name;
        state = host_state;
    }
    // The host's computer player was really called, and drew each time.
    const std::vector<std::string>& calls = h->playerAI->calls;
    EXPECT_GE(calls.size(), steps.size());
    EXPECT_EQ(h->playerAI->update_count(), 2);
    EXPECT_EQ(h->playerAI->get_tribute(2, 1), 50.0f);
    ASSERT_NE(player(*host, 2)->playerAI, nullptr);
    EXPECT_EQ(player(*host, 2)->type_code, 3);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "tactical.handle_notification 40 40 513 0 0 0"), calls.end());
    // The hand-over's rule system, made once, its symbols defined when made and when the scripts
    // reloaded; both computer players loaded their scripts again.
    for (const MORAK_World* w : {static_cast<MORAK_World*>(host.get()), static_cast<MORAK_World*>(client.get())}) {
        EXPECT_TRUE(w->ai_shared.has_rule_system());
        EXPECT_EQ(w->ai_shared.symbol_definitions(), 2);
    }
    auto loads = [](const MORAK_PlayerAI& ai) {
        return std::count_if(ai.calls.begin(), ai.calls.end(),
                             [](const std::string& c) { return c.rfind("strategy.load_ai_script", 0) == 0; });
    };
    EXPECT_EQ(loads(*h->playerAI), 2);
    EXPECT_EQ(loads(*player(*host, 2)->playerAI), 1);
}

// Counted draws of the player's update: whatever runs inside it (the computer player on the host,
// nothing on a client, the once-a-second work), the generator goes on from the one number the update
// drew, on every machine.
TEST(MorakPlayerAiGlue, AnUpdateGoesOnFromItsOneDrawOnEveryMachine) {
    struct Case {
        bool host;
        int player;
        float tick;
    };
    const Case cases[] = {{true, 3, 0.1f}, {false, 3, 0.1f}, {true, 1, 0.1f}, {false, 1, 0.1f},
                          {true, 3, 1.5f}, {false, 3, 1.5f}, {true, 1, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << c.host << " player " << c.player << " tick " << c.tick);
        auto world = new_game(c.host);
        ASSERT_NE(world, nullptr);
        MORAK_Player* p = player(*world, c.player);
        world->tick_seconds = c.tick;
        VOK_Sim_Scope scope(world->sim_context());
        const size_t calls = p->playerAI ? p->playerAI->calls.size() : 0;
        VOK_Random::set_state(4321);
        const uint32_t drawn = ((4321u * 214013u + 2531011u) >> 16) & 0x7FFF;
        p->update();
        EXPECT_EQ(VOK_Random::get_state(), drawn);
        // A full second runs the defeat check: a player without objects loses.
        EXPECT_EQ(p->game_status, c.tick >= 1.0f ? 2 : 0);
        // The host's computer player ran (and drew) inside the bracket while its player played.
        if (p->playerAI) {
            EXPECT_EQ(p->playerAI->calls.size() > calls, p->game_status == 0);
        }
    }
}

TEST(MorakPlayerAiGlue, SetupLogsThePlanRulesAndDifficultyAndSetsDiplomacy) {
    auto world = new_game(true);
    ASSERT_NE(world, nullptr);
    MORAK_Player* p = player(*world, 3);
    p->set_diplomacy_stance(1, 0); // allied with 1, enemy of 2
    world->computer_player_folder = "ai/";
    world->difficulty = 2;
    const std::string none = VOK_Scenario::language_text(10107);
    p->setup_ai(none.c_str(), none.c_str(), none.c_str(), 7, 0);
    MORAK_PlayerAI& ai = *p->playerAI;
    EXPECT_EQ(ai.log_lines(), (std::vector<std::string>{"Loading no city plan (influence placement will be used).",
                                                         "Loading random game selected rule set=.",
                                                         "Setting difficulty level to 2."}));
    EXPECT_EQ(ai.construction.plan_name(), "NONE");
    EXPECT_EQ(ai.strategy.script_path(), "ai/RandomGame.per");
    EXPECT_EQ(ai.strategy.script_name(), "RandomGame");
    EXPECT_EQ(ai.difficulty(), 2);
    EXPECT_EQ(ai.emotional.emotion(0), 100); // no preset 7: the new object's preset 0 stays
    EXPECT_EQ(ai.information.map_width(), 16);
    EXPECT_EQ(ai.diplomacy.get_player_value(3, 0), 0);
    EXPECT_EQ(ai.diplomacy.get_player_value(3, 2), 100);
    EXPECT_EQ(ai.diplomacy.get_player_value(1, 0), 24);
    EXPECT_EQ(ai.diplomacy.get_player_value(1, 2), 74);
    EXPECT_EQ(ai.diplomacy.get_player_value(2, 0), 74);
    EXPECT_EQ(ai.diplomacy.get_player_value(2, 2), 24);
    EXPECT_EQ(ai.diplomacy.has_player_flag(2), 0);

    // A scenario's rule script name is taken only when it is a bare name.
    for (const auto& [name, path] : {std::pair<const char*, const char*>{"Raiders", "ai/Raiders.per"},
                                     {"../../etc/x", ""},
                                     {"sub/x", ""}}) {
        world->scenario->set_ai_file_name(2, 2, name);
        p->setup_ai("b", "Town", "Raiders", 0, 0);
        EXPECT_EQ(ai.strategy.script_path(), path) << name;
        EXPECT_EQ(ai.strategy.rule_set_name(), "Raiders");
        EXPECT_EQ(ai.construction.plan_name(), "Town");
    }
    EXPECT_EQ(ai.log_lines()[3], "Loading city plan=Town.");
    EXPECT_EQ(ai.log_lines()[4], "Loading rule set=Raiders.");
}

TEST(MorakPlayerAiGlue, NotificationsByCodeAndTheAnswersWithoutAComputerPlayer) {
    auto world = new_game(true);
    ASSERT_NE(world, nullptr);
    MORAK_Player* p = player(*world, 3);
    MORAK_PlayerAI& ai = *p->playerAI;
    VOK_Static_Object* own = unit(*world, 3, 50);
    unit(*world, 1, 60);
    ai.diplomacy.set_player_value(1, 0, 74);
    ai.calls.clear();
    // 521 raises the standing toward the killer's owner; a gone killer changes nothing.
    p->ai_dispatch_notification(50, -1, 521, 60, 0, 0);
    EXPECT_EQ(ai.diplomacy.get_player_value(1, 0), 84);
    p->ai_dispatch_notification(50, -1, 521, 61, 0, 0);
    EXPECT_EQ(ai.diplomacy.get_player_value(1, 0), 84);
    // 514 looks for a new target only for activities 605 and 623: a tile left to explore sends the
    // unit there (an explore order); with every tile explored it is taken off its task (a stop).
    ai.calls.clear();
    VOK_Command_Processor& commands = *world->command_processor;
    const int pending = commands.pending_count();
    p->ai_dispatch_notification(50, -1, 514, 700, 0, 0);
    EXPECT_TRUE(ai.calls.empty());
    EXPECT_EQ(commands.pending_count(), pending);
    p->ai_dispatch_notification(50, -1, 514, 623, 0, 0);
    EXPECT_TRUE(ai.calls.empty());
    EXPECT_EQ(commands.pending_count(), pending + 1);
    for (int y = 0; y < world->map->height; ++y)
        for (int x = 0; x < world->map->width; ++x)
            ai.information.mark_explored(x, y);
    p->ai_dispatch_notification(50, -1, 514, 623, 0, 0);
    EXPECT_TRUE(ai.calls.empty());
    // A stop command went out (sending the waiting order before it); no order waits.
    EXPECT_EQ(commands.pending_count(), 0);
    // Codes that need the object: a gone object or one without a unit AI answers 0.
    EXPECT_EQ(p->ai_dispatch_notification(77, -1, 519, 0, 0, 0), 0);
    own->set_unit_ai(nullptr);
    EXPECT_EQ(p->ai_dispatch_notification(50, -1, 519, 0, 0, 0), 0);
    EXPECT_EQ(p->ai_dispatch_notification(50, -1, 111, 0, 0, 0), 0);
    EXPECT_EQ(p->ai_dispatch_notification(77, -1, 525, 60, 0, 0), 0); // 525 takes any object
    EXPECT_EQ(ai.information.find_seen_record(60), nullptr); // no master type: of no interest

    // A player that already has one is not handed over again.
    MORAK_PlayerAI* before = p->playerAI.get();
    p->become_computer_player();
    EXPECT_EQ(p->playerAI.get(), before);

    // A human player answers neutrally.
    MORAK_Player* human = player(*world, 1);
    EXPECT_EQ(human->get_strategic_number(5), -1);
    EXPECT_EQ(human->notify_ai(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(human->ai_check_object(own), 0);
    EXPECT_EQ(human->ai_note_object_seen(50, 60), 0);
    EXPECT_EQ(human->ai_dispatch_notification(50, -1, 513, 0, 0, 0), 0);
    EXPECT_EQ(human->load_ai_script(), nullptr);
    EXPECT_EQ(p->get_strategic_number(5), -1); // unset
    EXPECT_EQ(p->get_strategic_number(242), -1);

    // An age advance reaches the history once it holds a point.
    human->add_history_event(1, 0.0f, 0.0f, 0);
    EXPECT_TRUE(human->history->events().empty());
    human->history->add_point(0, 3, 1);
    human->add_history_event(1, 0.0f, 0.0f, 0);
    ASSERT_NE(human->history->find_event(1), nullptr);
    EXPECT_EQ(human->history->find_event(1)->point_index, 1);

    // The shared event table takes 0..255 only.
    for (int n : {-1, 0, 255, 256, 1000})
        human->mark_ai_flag(n);
    EXPECT_EQ(world->ai_shared.get_flag(0), 1);
    EXPECT_EQ(world->ai_shared.get_flag(255), 1);
    EXPECT_EQ(world->ai_shared.get_flag(1), 0);
}

TEST(MorakPlayerAiGlue, StatusLinesAndTheStatusLog) {
    auto world = new_game(true);
    ASSERT_NE(world, nullptr);
    MORAK_Player* p = player(*world, 3);
    MORAK_Player* human = player(*world, 1);
    world->player_cursor = -1;
    EXPECT_STREQ(human->get_ai_status_line(1), "Invalid currentUpdateComputerPlayer...");
    world->player_cursor = 1;
    world->player_turn = 0;
    EXPECT_STREQ(human->get_ai_status_line(3), "ConCP=0, CurCP=1.");
    world->player_cursor = 3;
    EXPECT_STREQ(human->get_ai_status_line(2), "ConCP=0, CurCP=3, AveUAms= -1, LastUAms= -1, UA=Setup SolGroups.");
    EXPECT_STREQ(p->get_ai_status_line(7), "Invalid status line number.");
    EXPECT_STREQ(p->get_ai_status_line(0), "Invalid status line number.");
    EXPECT_STREQ(p->get_ai_status_line(1), "No selected AI group:  CurCP=3, AveUAms= -1, LastUAms= -1, UA=Setup SolGroups.");
    EXPECT_STREQ(p->get_ai_status_line(2), "Gatherer percentage: Food -1%, Wood -1%, Gold -1%, Stone -1%");
    MORAK_TacAIModule& t = p->playerAI->tactical;
    const int civilians = t.civilian_count();
    EXPECT_EQ(std::string(p->get_ai_status_line(3)),
              "Gatherer count: Food 0, Carbon 0, Ore 0, Nova 0.  Total civilians " + std::to_string(civilians));
    EXPECT_STREQ(p->get_ai_status_line(4),
                 "Goals:   -1   -1   -1   -1   -1      -1   -1   -1   -1   -1      -1   -1   -1   -1   -1      -1"
                 "   -1   -1   -1   -1   -1   -1   -1");
    EXPECT_STREQ(p->get_ai_status_line(5),
                 "              -1   -1   -1   -1   -1      -1   -1   -1   -1   -1      -1   -1   -1   -1   -1      -1"
                 "   -1   -1   -1   -1   -1   -1");
    EXPECT_STREQ(p->get_ai_status_line(6),
                 "Doctrine:    0;     Timing per loop: 0ms with 0 rules evaluated, and 0 rules fired");
    // The selected group is the first with a selected member.
    AIGroup* g = t.create_group(group_boat_fish);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(p->get_ai_status_line(1), "No selected AI group:  CurCP=3, AveUAms= -1, LastUAms= -1, UA=Setup SolGroups.");
    g->group_flags |= AIGroup::flag_selected;
    g->unit_count = 6;
    g->target_id = 12;
    g->target_position[0] = 3.5f;
    g->target_position[1] = 4.25f;
    EXPECT_STREQ(p->get_ai_status_line(1), "AIGroup ID=0: Type=105 (BoatFish), 6 Units, Action=0 (NoAction), Target=12 (, "
                                           "(  3.50,   4.25)), No FormGroup.");
    g->unit_count = 0;
    t.delete_group(g->id);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    for (MORAK_Player* q : {p, human})
        for (int i = 0; i < 4; ++i)
            q->attributes[static_cast<size_t>(i)] = static_cast<float>(10 * (i + 1)) + 0.9f; // 10.9, 20.9, ...
    p->attributes[11] = 14;
    human->attributes[11] = 0;
    p->write_status_log(f, 1);
    human->write_status_log(f, 0);
    human->write_status_log(nullptr, 1);
    std::rewind(f);
    std::string text;
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text += static_cast<char>(ch);
    std::fclose(f);
    const std::string civ = VOK_Scenario::language_text(10230 + p->civilization_index);
    const std::string points = "  Points:\n    Combat         0.\n    Economy        0.\n    Religion       0.\n"
                               "    Science        0.\n    Survival       0.\n    Wonder         0.\n"
                               "      Total:       0.\n";
    // Food, gold, stone and wood are attributes 0, 3, 2 and 1.
    auto tail = [](int population) {
        return "  Population:      " + std::to_string(population) +
               ".\n  Kills:           0.\n  Kill Ratio:      0.\n  Razings:         0.\n  Food:            10.\n"
               "  Gold:            40.\n  Stone:           30.\n  Wood:            20.\n  Technology:      0.\n"
               "  Exploration:     0.\n";
    };
    const std::string expected = "Player 3:\n  Computer Player, " + civ + ".\n  City Plan:       " +
                                 p->playerAI->construction.plan_name() + ".\n  VC File:         " +
                                 p->playerAI->strategy.script_path() + ".\n" + points + tail(14) +
                                 "Civilians: Total=" + std::to_string(civilians) + ", Exp(0/0), Gat(0/0).\nNumber Soldiers=" +
                                 std::to_string(t.soldier_count()) + ".\nNumber Air=0.\n" +
                                 "Player 1:\n" + points + tail(0);
    EXPECT_EQ(text, expected);
}

TEST(MorakPlayerAiGlue, ASavedComputerPlayerComesBackOnTheHostOnlyAndBothPlayOnAlike) {
    auto world = new_game(true);
    ASSERT_NE(world, nullptr);
    std::vector<uint8_t> file;
    ASSERT_EQ(world->save_game_memory(&file), 1);
    Seat_World host, client;
    client.host = false;
    for (Seat_World* w : {&host, &client}) {
        world_test::fill_definitions(*w);
        ASSERT_EQ(w->load_game_memory(file.data(), file.size()), 1) << w->load_error();
        MORAK_Player* p = player(*w, 3);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type_code, 3);
        EXPECT_EQ(p->computer_player, 1);
        EXPECT_EQ(p->playerAI != nullptr, w == &host);
        EXPECT_EQ(player(*w, 1)->type_code, 1);
        EXPECT_EQ(player(*w, 1)->playerAI, nullptr);
    }
    host.forced_step = client.forced_step = 1;
    for (int step = 0; step < 30; ++step) {
        uint32_t host_state;
        {
            VOK_Sim_Scope scope(host.sim_context());
            host.update();
            host_state = VOK_Random::get_state();
        }
        VOK_Sim_Scope scope(client.sim_context());
        client.update();
        ASSERT_EQ(VOK_Random::get_state(), host_state) << step;
    }
    EXPECT_GT(player(host, 3)->playerAI->update_count(), 0);
}

// A new game's computer players, once seated: the standard scripts are written from the archives to
// the user's folder and the host's computer player loads its random-game script from there; a
// client's world only writes the files. A file of that name already there, the user's own, is the one
// loaded and stays as it was (here one that does not parse, so the load fails).
TEST(MorakPlayerAiGlue, ANewGamesComputerPlayersLoadTheStandardScriptFromTheUserFolder) {
    const std::filesystem::path own = plat_user_path("data\\load\\randomgame.per");
    std::filesystem::remove_all(own.parent_path());
    VOK_Resource_File::close_all();
    VOK_Resource_Writer writer;
    for (int i = 0; i < MORAK_World::ai_script_count; ++i) {
        const std::string text = i == 36 ? "(defrule (true) => (do-nothing))\r\n" : "; script\r\n";
        ASSERT_TRUE(writer.add(RESOURCE_BINA, 60001 + i, std::vector<uint8_t>(text.begin(), text.end())));
    }
    std::vector<uint8_t> archive;
    ASSERT_TRUE(writer.build(archive));
    std::ofstream("standard-scripts.drs", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    VOK_Resource_File::open_archive("standard-scripts.drs", "tkvf", "", 0);

    auto client = new_game(false);
    ASSERT_TRUE(client);
    client->start_ai_scripts();
    EXPECT_TRUE(std::filesystem::exists(own));
    std::filesystem::remove_all(own.parent_path());

    auto host = new_game(true);
    ASSERT_TRUE(host);
    MORAK_PlayerAI& ai = *player(*host, 3)->playerAI;
    player(*host, 3)->setup_ai("", "", "", 0, 0);
    EXPECT_EQ(ai.strategy.script_name(), "RandomGame");
    host->start_ai_scripts();
    EXPECT_FALSE(ai.strategy.error_pending());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(own.parent_path()), {}),
              MORAK_World::ai_script_count);

    std::ofstream(own, std::ios::binary | std::ios::trunc) << "(defrule";
    auto edited = new_game(true);
    ASSERT_TRUE(edited);
    player(*edited, 3)->setup_ai("", "", "", 0, 0);
    edited->start_ai_scripts();
    EXPECT_TRUE(player(*edited, 3)->playerAI->strategy.error_pending());
    std::ifstream in(own, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "(defrule");
    VOK_Resource_File::close_all();
    std::filesystem::remove_all(own.parent_path());
}

TEST(MorakPlayerAiGlue, ANewComputerPlayerTakesOverEveryObjectItsPlayerOwnsFromIdZero) {
    // Object ids start at 0: the first object a map places (here player 3's) is as much the
    // player's as any other, at seating and again at the set-up.
    auto world = std::make_unique<Seat_World>();
    world_test::fill_definitions(*world);
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 16;
    settings.player_count = 3;
    ASSERT_TRUE(world->new_blank_map_game(settings, 5));
    unit(*world, 3, 0);
    unit(*world, 3, 7);
    unit(*world, 2, 8);
    MORAK_Player* p = player(*world, 3);
    p->start_computer_player(true, "b", "c", "r");
    ASSERT_NE(p->playerAI, nullptr);
    EXPECT_EQ(p->playerAI->owned_units(), (std::vector<int32_t>{0, 7}));
    const std::string none = VOK_Scenario::language_text(10107);
    p->setup_ai(none.c_str(), none.c_str(), none.c_str(), 0, 0);
    EXPECT_EQ(p->playerAI->owned_units(), (std::vector<int32_t>{0, 7}));
}
