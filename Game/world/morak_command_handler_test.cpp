/*
 * Checks how the game's command handler turns byte records into changes of the world: hand-built
 * or issued records go in, and player fields, events, actions and return values are compared. The
 * fixture starts a small game for a test and fetches its handler. Issued records wait in the comm
 * handler until sent() drains them, and run() feeds a record to the handler with a chosen sender
 * seat. Decoding and execution are separate gates: a malformed record is refused by its verdict,
 * while a well-formed one from the wrong seat can pass and still change nothing. The handler
 * belongs to the world, so a test that starts another game must fetch it again.
 */
#include "Game/world/morak_command_handler.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/formation.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/data/data_test_support.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/world_services_test_support.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_transform_actions.h"
#include "Game/units/units_test_support.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace morak_command_handler_tests {

using Command_Bytes = std::vector<uint8_t>;

// Flattens a notification into one text line in the shared call list, so a test can count events
// by their opening words. Event 7 with 1, 2, 1, 70 becomes "event 7 1 2 1 70"; searching for
// "event 8 " with the closing space keeps events 80 to 89 out of the count.
struct Command_Services : world_test::Recording_Services {
    void notify(int event, int player, int a, int b, int c) override {
        calls.push_back("event " + std::to_string(event) + " " + std::to_string(player) + " " + std::to_string(a) +
                        " " + std::to_string(b) + " " + std::to_string(c));
    }
};

// Stands in for the game screen: a test writes the plain fields and the handler or player reads
// them through the getters. The cheat switch and the refresh count go the other way, written by
// the code under test and read by the test.
struct Command_Game_Services : MORAK_Game_Services {
    int cheats = 0, cheat_switch = 0;
    int mouse_mode = 0, mouse_style = 2, one_click = 0, alt = 0;
    int get_cheats_enabled() const override { return cheats; }
    void set_cheat_switch(int v) override { cheat_switch = v; }
    int get_mouse_mode(int* value) const override {
        // The out parameter is optional and set to 0; the mode itself travels in the return value.
        if (value) *value = 0;
        return mouse_mode;
    }
    int get_mouse_style() const override { return mouse_style; }
    int get_one_click_garrison() const override { return one_click; }
    int alt_held() const override { return alt; }
    int refreshes = 0;
    void refresh_selection() override { ++refreshes; }
};

// A blank-map game of three seats (nature, 1, 2, 3) made by the game's world, whose processor is
// the game's handler; player 1's unit type 5 costs 50 food and one population.
struct CommandHandler : ::testing::Test {
    // Declared ahead of the world, so it is destroyed after the world and the player tables
    // holding types built from it.
    data_test::Tables tables;
    // Types of the world's objects that no player table holds: they outlive the world.
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> types;
    MORAK_World world;
    Command_Services services;
    Command_Game_Services game;
    VOK_Comm_Handler comm;
    // Borrowed from the world's command_processor, not owned. It has to be fetched again after
    // new_blank_map_game.
    MORAK_Command_Handler* h = nullptr;

    // The order matters: definitions, research list, tech tree and services are in place before
    // the game starts, and the handler is looked up after it. The unit types come last because the
    // player objects they go into belong to the started game.
    void SetUp() override {
        world_test::fill_definitions(world);
        world.research_list = std::make_unique<VOK_Research_List>();
        // Indexes 0 to 3 exist, so research 3 is the last one the decoder accepts and 4 the first
        // it refuses.
        world.research_list->records.resize(4);
        world.tech_tree =
            std::make_unique<VOK_Tech_Tree_Data>(static_cast<const VOK_Tech_Tree_Data*>(nullptr), nullptr);
        world.services = &services;
        world.set_game_services(&game);
        world.set_communications(&comm);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 30;
        // Nature is player 0 and comes on top of this count, which makes player 3 the last valid
        // number and 4 the first invalid one.
        settings.player_count = 3;
        // A fatal failure inside SetUp makes the test framework skip the test body, so no test
        // runs with a null handler.
        ASSERT_NE(world.new_blank_map_game(settings, 7), 0);
        h = dynamic_cast<MORAK_Command_Handler*>(world.command_processor.get());
        ASSERT_NE(h, nullptr);
        h->set_communications(&comm);
        for (int n = 1; n <= 3; ++n) {
            MORAK_Player* p = player(n);
            // Slots 0 to 7. The tests lean on this size: type 8 lies beyond the table and is
            // refused by the decoder, while 7 is in range but empty until a test fills it.
            p->master_types.resize(8);
            auto type = units_test::text_type(70, tables, 5);
            auto* unit = static_cast<MORAK_Master_Combat_Object*>(type.get());
            // The cost is 50 of attribute 0, which is why one order of this type raises
            // reserved_amounts[0] by 50. The other two entries have -1 in the attribute's place
            // and add nothing to the reservation.
            unit->costs[0] = {0, 50, 1, 0};
            unit->costs[1] = {-1, 0, 0, 0};
            unit->costs[2] = {-1, 0, 0, 0};
            p->master_types[5] = std::move(type);
        }
    }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }
    // The sender is passed apart from the player number inside the record, which lets a test forge
    // an order for somebody else. A result of command_ok means the record was well formed, not
    // that it had an effect: a forged tribute returns it too.
    int run(const Command_Bytes& r, int sender) { return h->process_command(r.data(), static_cast<int>(r.size()), sender); }
    // The records the handler holds, in issue order.
    std::vector<Command_Bytes> sent() {
        // Draining is destructive: the loop runs until next_command gives null, so a second call
        // returns just what was issued since the first. The bytes are copied because the pointer
        // leads into storage the comm handler owns.
        std::vector<Command_Bytes> out;
        int length = 0;
        while (const uint8_t* c = comm.next_command(&length))
            out.emplace_back(c, c + length);
        return out;
    }
};

// Builds a zero-filled record and then sets single bytes from {offset, value} pairs. For example,
// size 16 with {0, 100} and {8, 1} gives sixteen bytes with 100 first, 1 at offset 8 and zeros
// elsewhere. Offsets must be below size, and a value keeps its low eight bits.
Command_Bytes command_record(size_t size, std::initializer_list<std::pair<int, int>> bytes) {
    Command_Bytes r(size, 0);
    for (auto [at, v] : bytes)
        r[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
    return r;
}

// The three put helpers overwrite bytes in place and do not lengthen the record, so the whole
// number must fit between the offset and the end.
void put_command_f(Command_Bytes& r, int at, float v) {
    vok_command_put_f32(r.data() + at, v);
}
// The value is narrowed to 16 bits, so it should lie between -32768 and 32767 to arrive unchanged.
void put_command_i16(Command_Bytes& r, int at, int v) {
    vok_command_put_i16(r.data() + at, static_cast<int16_t>(v));
}
void put_command_i32(Command_Bytes& r, int at, int32_t v) {
    vok_command_put_i32(r.data() + at, v);
}

// Twelve bytes: the id 108, giver, receiver and attribute in one byte apiece, then amount at
// offset 4 and fee rate at 8 as floats. The giver is part of the record and need not match the
// sender given to run().
Command_Bytes tribute_record(int from, int to, int resource, float amount, float rate) {
    Command_Bytes r = command_record(12, {{0, 108}, {1, from}, {2, to}, {3, resource}});
    put_command_f(r, 4, amount);
    put_command_f(r, 8, rate);
    return r;
}

// Sixteen bytes shared by the sub-codes of id 103: the sub-code at offset 1, the player at 2 and a
// value at 4 as 16-bit numbers, a float at 8 and a 32-bit number at 12. What the last three mean
// depends on the sub-code.
Command_Bytes game_state_record(int code, int p, int value, float f = 0.0f, int32_t third = 0) {
    Command_Bytes r = command_record(16, {{0, 103}, {1, code}});
    put_command_i16(r, 2, p);
    put_command_i16(r, 4, value);
    put_command_f(r, 8, f);
    // Skipping a zero changes nothing, since the record was filled with zeros.
    if (third) put_command_i32(r, 12, third);
    return r;
}

// A head of 14 bytes, the text, then a closing zero: "peace" makes 14 + 5 + 1 = 20 bytes. The text
// is copied by its length, so a zero in the middle survives, which the decoder test uses for a
// text that ends early.
Command_Bytes player_text_record(int from, int to, const std::string& text) {
    Command_Bytes r = command_record(14, {{0, 118}, {1, from}, {2, to}});
    r.insert(r.end(), text.begin(), text.end());
    r.push_back(0);
    return r;
}

} // namespace morak_command_handler_tests

using namespace morak_command_handler_tests;

// Calls decode directly, so no executor runs and the verdict is judged alone. The bad records
// mostly start from an accepted one and differ in a single field, which ties the refusal to that
// field. command_skip is the third answer, for ids this handler does not own.
TEST_F(CommandHandler, TheOneDecoderChecksEveryGameRecordBeforeAnyExecutor) {
    const float nan = std::nanf("");
    Command_Bytes train = command_record(16, {{0, 100}, {8, 1}});
    put_command_i16(train, 10, 5);
    Command_Bytes train_type_out = train;
    // Type 8 is one past the eight slots of the player's table.
    put_command_i16(train_type_out, 10, 8);
    Command_Bytes train_player_out = train;
    train_player_out[8] = 4;
    Command_Bytes research = command_record(16, {{0, 101}, {8, 1}});
    put_command_i16(research, 10, 3);
    Command_Bytes research_out = research;
    put_command_i16(research_out, 10, 4);
    Command_Bytes build = command_record(28, {{0, 102}, {1, 1}, {2, 1}});
    put_command_i16(build, 12, 5);
    // A build record is 24 bytes plus 4 for each builder. The count byte still says one builder,
    // so 27 bytes no longer hold the list it announces.
    Command_Bytes build_short = build;
    build_short.pop_back();
    Command_Bytes build_nan = build;
    // Not-a-number fails ordinary comparisons, so a range check written as "below the minimum or
    // above the maximum" would let it through; the decoder has to reject it in its own right.
    put_command_f(build_nan, 4, nan);
    Command_Bytes unload_mode7 = command_record(20, {{0, 111}, {12, 7}});
    // The count byte at offset 1 is 0, so the 24-byte head alone is a complete group record. The
    // sub-type sits at offset 8.
    Command_Bytes group = command_record(24, {{0, 117}, {8, 6}});
    Command_Bytes group_sub0 = command_record(24, {{0, 117}, {8, 0}});
    // Offset 9 carries the place in the queue; 0 to 14 are accepted, so 14 and 15 test both sides
    // of the limit.
    Command_Bytes queue_place_14 = command_record(24, {{0, 117}, {8, 4}, {9, 14}});
    Command_Bytes queue_place_15 = command_record(24, {{0, 117}, {8, 4}, {9, 15}});
    // With its closing zero a text of 99 fills 100 bytes, the most that is accepted, so 100
    // characters are one too many.
    const std::string long_text(100, 'x');
    // The sender matters for some rows: the same out-of-sync record is good from seat 1, the host,
    // and bad from seat 2.
    struct Case {
        const char* what;
        Command_Bytes r;
        int sender;
        int verdict;
    } cases[] = {
        {"train", train, 1, command_ok},
        {"a type the player lacks", train_type_out, 1, command_bad},
        {"a player the world lacks", train_player_out, 1, command_bad},
        {"research", research, 1, command_ok},
        {"a research beyond the list", research_out, 1, command_bad},
        {"build with one builder", build, 1, command_ok},
        {"a list one byte short", build_short, 1, command_bad},
        {"a point that is not a number", build_nan, 1, command_bad},
        {"tribute at rate 0.3", tribute_record(1, 2, 0, 10.0f, 0.3f), 1, command_ok},
        {"a fee rate above 1", tribute_record(1, 2, 0, 10.0f, 1.5f), 1, command_bad},
        {"a negative fee rate", tribute_record(1, 2, 0, 10.0f, -0.1f), 1, command_bad},
        {"a fee rate not a number", tribute_record(1, 2, 0, 10.0f, nan), 1, command_bad},
        {"an attribute beyond the array", tribute_record(1, 2, 250, 10.0f, 0.1f), 1, command_bad},
        {"a text of 99", player_text_record(1, 2, std::string(99, 'x')), 1, command_ok},
        {"a text of 100", player_text_record(1, 2, long_text), 1, command_bad},
        {"a text ending early", player_text_record(1, 2, std::string("a\0b", 3)), 1, command_bad},
        {"a sub-code above 14", game_state_record(15, 1, 0), 1, command_bad},
        {"a sub-code that does nothing", game_state_record(7, 1, 0), 1, command_ok},
        {"a stance toward no player", game_state_record(0, 1, 9, 0.0f), 1, command_bad},
        {"an attribute change without cheats", game_state_record(2, 1, 0, 5.0f), 1, command_bad},
        {"setting 6", game_state_record(11, 1, 6), 1, command_bad},
        {"the out-of-sync ending from the host", game_state_record(8, 0, 0), 1, command_ok},
        {"the out-of-sync ending from another seat", game_state_record(8, 0, 0), 2, command_bad},
        {"the cheat position not a number", game_state_record(6, 1, 101, nan), 1, command_bad},
        {"unload mode 7", unload_mode7, 1, command_bad},
        {"return resources", group, 1, command_ok},
        {"group sub-type 0", group_sub0, 1, command_bad},
        {"the queue's last place", queue_place_14, 1, command_ok},
        {"a place beyond the queue", queue_place_15, 1, command_bad},
        {"market sell of nova", command_record(8, {{0, 122}, {1, 1}, {2, 3}}), 1, command_bad},
        {"market sell of food", command_record(8, {{0, 122}, {1, 1}, {2, 0}}), 1, command_ok},
        {"expedition slot 20", command_record(12, {{0, 124}, {8, 20}}), 1, command_bad},
        {"id 113 belongs to the engine", command_record(8, {{0, 113}}), 1, command_skip},
        {"id 129 belongs to nobody", command_record(8, {{0, 129}}), 1, command_skip},
    };
    for (const Case& c : cases) {
        // A fresh result for each row, so nothing decoded earlier can influence the next verdict.
        VOK_Decoded_Command d;
        EXPECT_EQ(h->decode(c.r.data(), static_cast<int>(c.r.size()), c.sender, &d), c.verdict) << c.what;
    }
}

// The fee is charged on top of the gift while the stock allows it, and otherwise comes out of the
// gift. With 200 in stock, 100 at 0.3 delivers 100 and costs 130. With just 100 in stock, the 30
// of fee leaves 70 to deliver and the giver ends at zero.
TEST_F(CommandHandler, ATributeWithFeeCutsToTheStockAndCountsBothSides) {
    MORAK_Player& giver = *player(1);
    MORAK_Player& receiver = *player(2);
    // The last row guards against overflow: 3.0e38 is near the largest float, and half as much
    // again would become infinity unless the amount is first cut to the stock of 100. After the
    // cut the fee is 50 and the gift 50.
    struct Case {
        float stock, amount, rate, given, cost;
    } cases[] = {
        {100.0f, 100.0f, 0.3f, 70.0f, 100.0f},   // all it has: the fee comes out of it
        {200.0f, 100.0f, 0.3f, 100.0f, 130.0f},  // amount and fee
        {50.0f, -20.0f, 0.5f, 0.0f, 0.0f},       // a negative amount gives nothing
        {100.0f, 3.0e38f, 0.5f, 50.0f, 100.0f},  // an absurd amount: all it has, half as fee
    };
    for (const Case& c : cases) {
        giver.attributes[1] = c.stock;
        receiver.attributes[1] = 0.0f;
        // Reset per row so that it shows the cost of this one tribute, fee included. Attributes
        // 103 and 156 are left alone on purpose and add up over the rows.
        giver.attributes[175] = 0.0f;
        EXPECT_EQ(run(tribute_record(1, 2, 1, c.amount, c.rate), 1), command_ok);
        EXPECT_FLOAT_EQ(receiver.attributes[1], c.given) << c.amount << " at " << c.rate;
        EXPECT_FLOAT_EQ(c.stock - giver.attributes[1], c.cost) << c.amount << " at " << c.rate;
        EXPECT_FLOAT_EQ(giver.attributes[175], c.cost);
    }
    // The sum of the gifts without their fees: 70 + 100 + 0 + 50 = 220.
    EXPECT_FLOAT_EQ(giver.attributes[103], 220.0f);   // given to player 2, over the four
    EXPECT_FLOAT_EQ(receiver.attributes[156], 220.0f); // received from player 1
    // The event carries giver, receiver, attribute and the amount delivered, so the first row
    // reports 70 and not the 100 asked for.
    EXPECT_EQ(services.count("event 7 1 2 1 70"), 1);
}

TEST_F(CommandHandler, ExecutorsActOnlyForPlayersTheSenderMayCommand) {
    // Seat 2 forges a tribute and a market sale of player 1: nothing changes.
    player(1)->attributes[0] = 500.0f;
    player(2)->attributes[0] = 0.0f;
    // The decoder accepts the record because its bytes are valid; the executor then finds that
    // seat 2 may not act for player 1 and leaves both stocks alone.
    EXPECT_EQ(run(tribute_record(1, 2, 0, 100.0f, 0.0f), 2), command_ok);
    EXPECT_FLOAT_EQ(player(1)->attributes[0], 500.0f);
    EXPECT_FLOAT_EQ(player(2)->attributes[0], 0.0f);
    player(1)->reserved_amounts[3] = 400.0f;
    // Sub-code 10 for player 1, sent from seat 2. If the sender were not checked, another seat
    // could release what player 1 holds in reserve.
    EXPECT_EQ(run(game_state_record(10, 1, 0), 2), command_ok);
    EXPECT_FLOAT_EQ(player(1)->reserved_amounts[3], 400.0f);
    // The host (seat 1) acts for a seat no person holds; seat 2 for its own player.
    player(3)->attributes[0] = 100.0f;
    EXPECT_EQ(run(tribute_record(3, 2, 0, 10.0f, 0.0f), 1), command_ok);
    EXPECT_FLOAT_EQ(player(2)->attributes[0], 10.0f);
    // Player 2 passes on the 10 just received. The 510 that follows is the untouched 500 plus this
    // gift, which also confirms that the forged tribute took nothing.
    EXPECT_EQ(run(tribute_record(2, 1, 0, 10.0f, 0.0f), 2), command_ok);
    EXPECT_FLOAT_EQ(player(1)->attributes[0], 510.0f);
}

// A reservation is made when an order is issued and lifted when its record runs, even if the order
// then fails. Without that release a refused order would hold its cost for good. The stock itself
// is not touched by reserving.
TEST_F(CommandHandler, BuildersReserveWhatTheyOrderAndExecutorsReleaseItWhateverHappens) {
    MORAK_Player& p = *player(1);
    // Train at a building that does not exist: sent, reserved; on its turn released and refused.
    EXPECT_EQ(h->command_train(1, 77, 5, -1), 1);
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 50.0f);
    EXPECT_EQ(h->command_train(1, -1, 5, -1), 0); // no building: nothing sent, nothing reserved
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 50.0f);
    // A build whose builders are all gone: released, nothing paid.
    const int32_t gone[2] = {9001, 9002};
    p.attributes[0] = 500.0f;
    EXPECT_EQ(h->command_build(1, gone, 2, 5, 10.5f, 10.5f, 3), 1);
    // Two orders of type 5 are now waiting, at 50 apiece. The reservations add up in one total per
    // attribute.
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 100.0f);
    // Counts outside 1..255 send nothing (the count byte would wrap).
    std::vector<int32_t> many(256, 9001);
    EXPECT_EQ(h->command_build(1, many.data(), 256, 5, 10.5f, 10.5f, 3), 0);
    EXPECT_EQ(h->command_build(1, many.data(), 0, 5, 10.5f, 10.5f, 3), 0);
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 100.0f);
    // Two records for five calls: the refused ones left nothing in the queue, in step with the
    // unchanged reservation.
    const auto records = sent();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size(), 16u);
    // The 24-byte head plus two builder ids of 4 bytes; the count is repeated in byte 1.
    EXPECT_EQ(records[1].size(), 32u);
    EXPECT_EQ(records[1][1], 2);
    for (const Command_Bytes& r : records)
        EXPECT_EQ(run(r, 1), command_ok);
    // Both records gave back their 50, although neither the building nor the builders exist.
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 0.0f);
    EXPECT_FLOAT_EQ(p.attributes[0], 500.0f);
    // The reveal holds 400 nova; its turn releases it even when the reveal cannot be paid.
    p.attributes[3] = 399.0f;
    // The order goes out with 399 in stock, one short of the price: the sender reserves without
    // asking whether the stock covers it, and the decision falls when the record runs.
    EXPECT_EQ(h->command_reveal_enemy(1), 1);
    EXPECT_FLOAT_EQ(p.reserved_amounts[3], 400.0f);
    // The queue was drained earlier, so this runs the reveal alone and does not release the train
    // and build orders a second time.
    for (const Command_Bytes& r : sent())
        run(r, 1);
    EXPECT_FLOAT_EQ(p.reserved_amounts[3], 0.0f);
    EXPECT_FLOAT_EQ(p.attributes[3], 399.0f);
}

// The ends travel as single bytes and are held to 0 to 255, not to this map's width of 30. So -4
// becomes 0 and 300 becomes 255, while 3 and 255 pass unchanged. Without the clamp a byte would
// wrap, turning -4 into 252 and 300 into 44.
TEST_F(CommandHandler, BuildLineEndsAreClampedToTheMap) {
    const int32_t unit = 9001;
    EXPECT_EQ(h->command_build_line(1, &unit, 1, 5, -4, 3, 300, 255, -1), 1);
    const auto records = sent();
    ASSERT_EQ(records.size(), 1u);
    const Command_Bytes& r = records[0];
    // Sixteen bytes of head and one unit id of 4.
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[4], 3);
    EXPECT_EQ(r[5], 255);
    EXPECT_EQ(r[6], 255);
    EXPECT_EQ(vok_command_i32(r.data() + 16), 9001);
}

TEST_F(CommandHandler, GameStateSubCodes) {
    MORAK_Player& p = *player(1);
    // Diplomacy: stance 3 (enemy) gives value 2 and event 8; the same again sends no event; stance 2
    // is no stance.
    p.diplomacy_values[2] = 3;
    // The value field names the other player, here 2. The stance is carried twice, as a float and
    // as a 32-bit integer. The stored number is not the stance itself: stance 3 is kept as 2.
    EXPECT_EQ(run(game_state_record(0, 1, 2, 3.0f, 3), 1), command_ok);
    EXPECT_EQ(p.diplomacy_values[2], 2);
    EXPECT_EQ(services.count("event 8 1 2 3"), 1);
    run(game_state_record(0, 1, 2, 3.0f, 3), 1);
    // Counts events 8 whatever their arguments, so a repeat with other numbers would be noticed as
    // well.
    EXPECT_EQ(services.count("event 8 "), 1);
    run(game_state_record(0, 1, 2, 2.0f, 2), 1);
    EXPECT_EQ(p.diplomacy_values[2], 2);
    // Teams locked: ignored.
    world.teams_locked = 1;
    run(game_state_record(0, 1, 2, 0.0f, 0), 1);
    EXPECT_EQ(p.diplomacy_values[2], 2);
    world.teams_locked = 0;
    // Computer-player settings: 3 keeps 200 as an int; 1 and 5 bytes.
    run(game_state_record(11, 1, 3, 0.0f, 200), 1);
    // 200 would turn negative in a signed byte, so reading it back whole shows that this setting
    // keeps its full integer.
    EXPECT_EQ(p.easiest_search_percent, 200);
    run(game_state_record(11, 1, 1, 0.0f, 7), 1);
    EXPECT_EQ(p.ai_settings[0], 7);
    run(game_state_record(11, 1, 5, 0.0f, 0), 1);
    EXPECT_EQ(p.evasion, 0);
    // The cheat switch only where cheats are allowed.
    run(game_state_record(4, 1, 0), 1);
    // Still 0 because cheats are off; the record was dropped without an effect.
    EXPECT_EQ(game.cheat_switch, 0);
    game.cheats = 1;
    // The switch receives the player number from the record. Seat 1 may send it for player 3
    // because the host acts for seats without a person.
    run(game_state_record(4, 3, 0), 1);
    EXPECT_EQ(game.cheat_switch, 3);
    // With cheats allowed, an attribute change of one's own player; never of another's.
    Command_Bytes own = game_state_record(2, 1, 1, 25.0f);
    p.attributes[1] = 0.0f;
    EXPECT_EQ(run(own, 1), command_ok);
    EXPECT_FLOAT_EQ(p.attributes[1], 25.0f);
    // Refused by the verdict itself, unlike a forged tribute, which decodes well and is then
    // ignored. The same sub-code is also bad when cheats are off.
    EXPECT_EQ(run(game_state_record(2, 2, 1, 25.0f), 1), command_bad);
    // Speed, the toggle byte, allied victory.
    run(game_state_record(1, 1, 0, 1.5f), 1);
    EXPECT_FLOAT_EQ(world.game_speed, 1.5f);
    // The value 0x104 fits the 16-bit field, but just its low byte is kept, hence 4.
    run(game_state_record(9, 1, 0x100 + 4), 1);
    EXPECT_EQ(p.toggle_byte, 4);
    run(game_state_record(5, 1, 1), 1);
    EXPECT_EQ(p.get_allied_victory(), 1);
}

// The filter is a static function of mode, value, object and reference, so bare objects on the
// stack are enough and no building is needed. Modes 4 and 6 are opposites: 4 picks the objects
// like the reference, 6 picks the rest. They also differ without a reference, where 4 picks none
// and 6 picks all three.
TEST_F(CommandHandler, UnloadFilters) {
    data_test::Tables t;
    auto civilian_type = units_test::text_type(70, t, 83);
    civilian_type->object_class = 58;
    // A different id but the same class 58 as the first civilian, to show that civilians are
    // grouped by class and not by type id.
    auto other_civilian = units_test::text_type(70, t, 84);
    other_civilian->object_class = 58;
    auto soldier_type = units_test::text_type(70, t, 90);
    soldier_type->object_class = 6;
    VOK_Static_Object civilian(&world), civilian2(&world), soldier(&world);
    // Owner and id are chosen apart: the first civilian and the soldier share player 1, so mode 5
    // with value 1 sparing the soldier shows that it excludes by object id and not by owner.
    civilian.master = civilian_type.get(), civilian.id = 1, civilian.owner = player(1);
    civilian2.master = other_civilian.get(), civilian2.id = 2, civilian2.owner = player(2);
    soldier.master = soldier_type.get(), soldier.id = 3, soldier.owner = player(1);
    struct Case {
        int mode;
        int32_t value;
        const VOK_Static_Object* reference;
        bool civilian, civilian2, soldier;
    } cases[] = {
        {0, 0, nullptr, true, true, true},
        {1, 2, nullptr, false, true, false},
        {2, 1, nullptr, true, true, false},
        {2, 4, nullptr, false, false, false},
        {3, 3, nullptr, false, false, true},
        {4, 1, &civilian, true, true, false}, // class 58 brings every other of class 58
        {4, 3, &soldier, false, false, true},
        {4, 9, nullptr, false, false, false},
        {5, 1, nullptr, false, true, true},
        {6, 3, &soldier, true, true, false},
        {6, 9, nullptr, true, true, true}, // no reference: the building empties
        {7, 0, nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MORAK_Command_Handler::unload_filter(c.mode, c.value, &civilian, c.reference), c.civilian)
            << c.mode << " " << c.value;
        EXPECT_EQ(MORAK_Command_Handler::unload_filter(c.mode, c.value, &civilian2, c.reference), c.civilian2)
            << c.mode << " " << c.value;
        EXPECT_EQ(MORAK_Command_Handler::unload_filter(c.mode, c.value, &soldier, c.reference), c.soldier)
            << c.mode << " " << c.value;
    }
    // The types belong to the unique pointers above. Detaching them first keeps the objects'
    // destructors from reaching into types they do not own.
    civilian.master = civilian2.master = soldier.master = nullptr;
}

TEST_F(CommandHandler, ProposalsAndMarketRunForTheirPlayer) {
    EXPECT_EQ(run(player_text_record(1, 2, "peace"), 1), command_ok);
    // Proposals are stored with the sending player, indexed by the receiver.
    EXPECT_EQ(std::string(player(1)->proposals[2].text), "peace");
    // A forged proposal of player 1 from seat 2 stores nothing.
    EXPECT_EQ(run(player_text_record(1, 3, "forged"), 2), command_ok);
    EXPECT_EQ(std::string(player(1)->proposals[3].text), "");
}

// Tests the issuing side alone: nothing is run, and the queued bytes are compared with records
// built by hand. A refused call returns false and must leave no record, so four accepted calls
// give exactly four records in the order they were made.
TEST_F(CommandHandler, ThePlayersSendersBuildTheGamesRecords) {
    MORAK_Player& p = *player(1);
    p.attributes[0] = 1000.0f;
    EXPECT_FALSE(p.command_tribute(2, -1, 10.0f, 0.1f)); // no resource
    EXPECT_FALSE(p.command_tribute(2, 0, 0.0f, 0.1f));   // nothing to give
    EXPECT_TRUE(p.command_tribute(2, 0, 10.0f, 0.25f));
    EXPECT_FALSE(p.command_market_sell(3, 1)); // only food, carbon and metal trade
    EXPECT_TRUE(p.command_market_buy(2, 4));
    // The type comes first and the building second, the reverse of the handler's own
    // command_train, which takes player, building, type.
    EXPECT_TRUE(p.command_train(5, 77, -1));
    EXPECT_FLOAT_EQ(p.reserved_amounts[0], 50.0f);
    EXPECT_TRUE(p.command_set_diplomacy(2, 3));
    world.teams_locked = 1;
    EXPECT_FALSE(p.command_set_diplomacy(2, 0)); // nothing while teams are locked
    world.teams_locked = 0;
    const auto records = sent();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], tribute_record(1, 2, 0, 10.0f, 0.25f));
    // The four bytes of 255 at the end are the 32-bit number -1. Bytes 2 and 3 hold the resource
    // and the amount from the call.
    EXPECT_EQ(records[1], (command_record(8, {{0, 123}, {1, 1}, {2, 2}, {3, 4}, {4, 255}, {5, 255}, {6, 255}, {7, 255}})));
    Command_Bytes train = command_record(16, {{0, 100}, {8, 1}});
    put_command_i32(train, 4, 77);
    put_command_i16(train, 10, 5);
    put_command_i32(train, 12, -1);
    EXPECT_EQ(records[2], train);
    EXPECT_EQ(records[3], game_state_record(0, 1, 2, 3.0f, 3));
}

// The mask starts from the bits of the object's class; cargo and certain master ids then add to it
// or replace it. A civilian gives 0x10163, and with carbon aboard bit 12 joins in to make 0x11163.
// An empty load adds no bit, and an object of another player contributes nothing.
TEST_F(CommandHandler, TheSelectionsCommandMaskFoldsClassesCargoAndSpecialTypes) {
    MORAK_Player& p = *player(1);
    auto type_of = [](int id, int cls) {
        auto t = world_test::make_type(static_cast<int16_t>(id), static_cast<int16_t>(cls), "T");
        return t;
    };
    struct Case {
        const char* what;
        int id, cls, owner, resource;
        float carried;
        uint32_t mask;
    } cases[] = {
        {"a civilian", 83, 58, 1, -1, 0.0f, 0x10163},
        {"a civilian carrying carbon", 83, 58, 1, 1, 5.0f, 0x10163 | 1u << 12},
        {"a civilian carrying food of kind 16", 83, 58, 1, 16, 5.0f, 0x10163 | 1u << 11},
        {"a civilian carrying nova", 83, 58, 1, 3, 5.0f, 0x10163 | 1u << 17},
        {"a civilian with an empty load", 83, 58, 1, 2, 0.0f, 0x10163},
        {"master id 13 carrying", 13, 20, 1, 7, 1.0f, 1u << 14},
        {"class 51", 90, 51, 1, -1, 0.0f, 0x10102 | 1u << 15},
        {"master id 235", 235, 20, 1, -1, 0.0f, 0x1},
        {"a class beyond the table", 90, 70, 1, -1, 0.0f, 0},
        {"another player's soldier", 90, 50, 2, -1, 0.0f, 0},
    };
    for (const Case& c : cases) {
        auto type = type_of(c.id, c.cls);
        VOK_Static_Object o(&world);
        o.master = type.get();
        o.owner = player(c.owner);
        o.resource_type = static_cast<int16_t>(c.resource);
        o.resource_amount = c.carried;
        p.selection[3] = &o; // the entries are visited until the count of objects was seen
        // The count must agree with the filled slots: slots 0 to 2 are null here and are passed
        // over until this one object has been found.
        p.selection_count = 1;
        p.update_selection_command_mask();
        EXPECT_EQ(p.selection_command_mask, c.mask) << c.what;
        p.selection[3] = nullptr;
        p.selection_count = 0;
        // The object lives on the stack and borrows its type and owner, so both are taken away
        // before its destructor runs.
        o.master = nullptr;
        o.owner = nullptr;
    }
    p.update_selection_command_mask();
    EXPECT_EQ(p.selection_command_mask, 0u);
}

TEST_F(CommandHandler, TheOutOfSyncEndingSavesForTheRecordBeforeTheLocalPlayerLoses) {
    // Notes the local player's status at the moment of saving, which is the one way to see the
    // order of two steps that happen inside a single command. The -1 stays if no save is made.
    struct Saving : VOK_Comm_Services {
        std::vector<std::string> saved;
        int lost_before = -1;
        MORAK_Player* local = nullptr;
        const char* language_string(int id) const override { return id == 9955 ? "Out of sync" : ""; }
        int save_world(const char* name) override {
            saved.emplace_back(name);
            lost_before = local->game_status;
            return 0; // no multiplayer save folder here: the header stays a placeholder
        }
    } saving;
    saving.local = player(1);
    comm.set_services(&saving);
    EXPECT_EQ(run(game_state_record(8, 0, 0), 1), command_ok);
    ASSERT_EQ(saving.saved.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests that the name
    // begins with the text, whatever follows it.
    EXPECT_EQ(saving.saved[0].rfind("Out of sync - ", 0), 0u);
    // Status 0 at the time of the save and non-zero afterwards: the saved world shows the player
    // before the loss.
    EXPECT_EQ(saving.lost_before, 0);
    EXPECT_NE(player(1)->game_status, 0);
    // The services object is local to this test while the comm handler outlives it, so the pointer
    // is withdrawn before it would dangle.
    comm.set_services(nullptr);
}

// The enter command (id 125): each listed unit's actions become the enter-and-change action toward
// the type the record names; -1, a type beyond the player's table (the decoder) or a slot the player
// has empty (the order) changes nothing.
TEST_F(CommandHandler, TheEnterCommandGivesTheUnitsTheEnterAndChangeAction) {
    auto* u = dynamic_cast<MORAK_Combat_Object*>(player(1)->make_object(5, 10.5f, 10.5f, 0.0f));
    ASSERT_NE(u, nullptr);
    ASSERT_NE(u->get_action_list(), nullptr);
    // A head of 12 bytes followed by one unit id. The wanted type sits at offset 4 as a signed
    // 16-bit number, so -1 can be sent.
    auto enter = [&](int type) {
        Command_Bytes r = command_record(16, {{0, 125}, {1, 1}, {2, 1}});
        put_command_i16(r, 4, type);
        put_command_i32(r, 12, u->id);
        return r;
    };
    // The decoder lets -1 through, and the order then does nothing. Type 8, in contrast, is
    // stopped by the decoder, being past the eight slots.
    EXPECT_EQ(run(enter(-1), 1), command_ok);
    EXPECT_EQ(u->get_action_list()->current(), nullptr);
    EXPECT_EQ(run(enter(8), 1), command_bad);
    EXPECT_EQ(run(enter(7), 1), command_ok); // an empty slot
    EXPECT_EQ(u->get_action_list()->current(), nullptr);
    EXPECT_EQ(run(enter(5), 1), command_ok);
    const auto* a = dynamic_cast<const MORAK_Action_Enter_Change*>(u->get_action_list()->current());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->new_type, 5);
    // The order itself refuses a type the owner lacks.
    EXPECT_EQ(u->order_134(7), 0);
    // 40000 does not fit the record's 16-bit field, so this bound can be tested just by calling
    // the order directly.
    EXPECT_EQ(u->order_134(40000), 0);
    // The same action object is still current: a refused order does not clear or replace what the
    // unit was doing.
    EXPECT_EQ(u->get_action_list()->current(), a);
}

// The rollover cursor and help string of the object under the mouse, by the selection, the relation
// to the object's owner and the mouse style.
TEST_F(CommandHandler, TheRolloverAnswersByModeSelectionRelationAndStyle) {
    MORAK_Player& p = *player(1);
    p.set_diplomacy_stance(2, 3); // player 2 is an enemy
    // The type is stored before the object is made from it, and in a list that outlives the world.
    // The objects share one spot, which does no harm because the rollover is asked by object id
    // and not by position.
    auto object = [&](int owner, int id, int cls, int hp, int max_hp) {
        types.push_back(world_test::make_type(static_cast<int16_t>(id), static_cast<int16_t>(cls), "T"));
        types.back()->hit_points = static_cast<int16_t>(max_hp);
        VOK_Static_Object* o = world_test::add_object(world, player(owner), types.back().get(), 12.5f, 12.5f);
        o->hit_points = static_cast<float>(hp);
        return o;
    };
    VOK_Static_Object* civilian = object(1, 83, 58, 25, 25);
    VOK_Static_Object* carbon_site = object(1, 562, 9, 600, 600);
    VOK_Static_Object* damaged = object(1, 90, 10, 300, 600);
    damaged->master->abilities |= 0x20; // repairable
    VOK_Static_Object* enemy = object(2, 74, 6, 40, 40);
    VOK_Static_Object* tree = object(0, 300, 23, 10, 10);
    VOK_Static_Object* own_soldier = object(1, 74, 6, 40, 40);
    VOK_Static_Object* scout = object(1, 75, 14, 40, 40);
    // Writes the selection fields directly and leaves the command mask alone, so a rollover answer
    // cannot depend on the mask having been prepared here.
    auto select = [&](VOK_Static_Object* o) {
        std::fill(std::begin(p.selection), std::end(p.selection), nullptr);
        p.selection[0] = o;
        p.selection_count = o ? 1 : 0;
    };
    // A result of 0 means there is no object to speak of. A result of 1 with cursor and text 0
    // means an object is there but the selection has nothing to do with it. The style shifts the
    // string: mode 105 gives 3915 under style 2 and 3715 under style 1.
    struct Case {
        const char* what;
        VOK_Static_Object* selected;
        VOK_Static_Object* hovered;
        int style, mode;
        int result, cursor, text;
    } cases[] = {
        {"mouse mode 105 under style 2", nullptr, nullptr, 2, 105, 1, 15, 3915},
        {"mouse mode 105 under style 1", civilian, enemy, 1, 105, 1, 15, 3715},
        {"nothing under the mouse", civilian, nullptr, 2, 0, 0, 0, 0},
        {"a civilian carrying carbon over its drop site", civilian, carbon_site, 1, 0, 1, 3, 3723},
        {"a damaged own building before any table", civilian, damaged, 2, 0, 1, 3, 3933},
        {"a civilian over an enemy soldier", civilian, enemy, 2, 0, 1, 4, 3903},
        {"a civilian over nature's tree", civilian, tree, 1, 0, 1, 3, 3707},
        {"nothing selected over an own soldier", nullptr, own_soldier, 2, 0, 1, 0, 3801},
        {"nothing selected over an enemy soldier", nullptr, enemy, 1, 0, 1, 0, 0},
        {"a selection that cannot act there", scout, enemy, 2, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        civilian->resource_type = 1;
        civilian->resource_amount = 10.0f;
        game.mouse_style = c.style;
        game.mouse_mode = c.mode;
        select(c.selected);
        // Starting from -1 shows whether the call wrote its outputs; rows expecting 0 would fail
        // if they were left untouched.
        int cursor = -1, text = -1;
        EXPECT_EQ(p.get_rollover_info(c.hovered != nullptr, c.hovered ? c.hovered->id : -1, 0, 0, 0, &cursor, &text),
                  c.result)
            << c.what;
        EXPECT_EQ(cursor, c.cursor) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    // The selection that could do nothing leaves its mask cleared until the next recomputation.
    EXPECT_EQ(p.selection_command_mask, 0u);
    game.mouse_mode = 0;
    // Garrisoning a shelter with room: the text alone, the cursor only while Alt is held; with one-click
    // garrisoning the garrison string of its own.
    types.push_back(world_test::make_type(82, 9, "Shelter"));
    types.back()->garrison_capacity = 5;
    types.back()->hit_points = 100;
    VOK_Static_Object* shelter = world_test::add_object(world, &p, types.back().get(), 14.5f, 14.5f);
    shelter->hit_points = 100.0f;
    // The load from the table above is removed, so the shelter is judged for garrisoning without
    // cargo playing a part.
    civilian->resource_amount = 0.0f;
    select(civilian);
    int cursor = -1, text = -1;
    p.get_rollover_info(1, shelter->id, 0, 0, 0, &cursor, &text);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(text, 3914);
    game.alt = 1;
    p.get_rollover_info(1, shelter->id, 0, 0, 0, &cursor, &text);
    EXPECT_EQ(cursor, 14);
    game.one_click = 1, game.alt = 0;
    p.get_rollover_info(1, shelter->id, 0, 0, 0, &cursor, &text);
    EXPECT_EQ(cursor, 14);
    EXPECT_EQ(text, 3934);
    // An owner beyond the world's players answers nothing.
    const int32_t saved = player(3)->number;
    VOK_Static_Object* stray = object(3, 74, 6, 40, 40);
    // The object stays in the world while its owner's number points past the last player, a case
    // the relation lookup must survive. The number is put back afterwards.
    player(3)->number = 12;
    EXPECT_EQ(p.get_rollover_info(1, stray->id, 0, 0, 0, &cursor, &text), 0);
    player(3)->number = saved;
    select(nullptr);
}

// The engine's attribute command adds for a person only where the game allows cheats: the world
// takes the option when its game starts.
TEST_F(CommandHandler, AttributeCommandsFollowTheGamesCheatsOption) {
    auto add_nova = [&](float amount) {
        Command_Bytes r = command_record(8, {{0, 5}, {1, 1}, {2, 3}});
        put_command_f(r, 4, amount);
        return r;
    };
    player(1)->attributes[3] = 0.0f;
    run(add_nova(50000.0f), 1);
    EXPECT_FLOAT_EQ(player(1)->attributes[3], 0.0f);
    // Setting the field is not enough, because the running game keeps the option it started with;
    // hence the new game below.
    game.cheats = 1;
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 30;
    settings.player_count = 3;
    ASSERT_NE(world.new_blank_map_game(settings, 7), 0);
    // The new game can replace the processor, so the old pointer must not be used, and the
    // communications have to be connected again.
    h = dynamic_cast<MORAK_Command_Handler*>(world.command_processor.get());
    ASSERT_NE(h, nullptr);
    h->set_communications(&comm);
    // A new game need not begin with an empty stock, so the check is on the difference.
    const float before = player(1)->attributes[3];
    run(add_nova(50000.0f), 1);
    EXPECT_FLOAT_EQ(player(1)->attributes[3], before + 50000.0f);
}

// A special group order of sub-type 5 on a target: the group's two formations take the order as
// bodies, stamped with the handler's counter and told of each other; the loose civilians act alone.
TEST_F(CommandHandler, AGroupOrderOnATargetKeepsFormationsAndSendsTheLooseAlone) {
    for (int n = 1; n <= 2; ++n) {
        auto loose = units_test::text_type(70, tables, 6);
        loose->object_class = 58;
        player(n)->master_types[6] = std::move(loose);
    }
    std::vector<int32_t> ids;
    // Collects the ids in order of creation, and the group record lists them that way: four
    // formation members first, then the three loose civilians. The check inside is a non-fatal one
    // because a fatal check cannot be used in a function that returns a value.
    auto unit = [&](int type, float x, float y) {
        VOK_Static_Object* u = player(1)->make_object(type, x, y, 0.0f);
        EXPECT_NE(u, nullptr);
        ids.push_back(u ? u->id : -1);
        return u;
    };
    VOK_Formation* formations[2] = {};
    for (int f = 0; f < 2; ++f) {
        formations[f] = world.create_formation(1);
        ASSERT_NE(formations[f], nullptr);
        formations[f]->owner = 1;
        for (int k = 0; k < 2; ++k)
            formations[f]->add_member(unit(5, 5.5f + 3.0f * f, 5.5f + k)->id, -1);
        // Arranging and choosing a leader come after both members have joined, so both are taken
        // into account.
        formations[f]->arrange(0);
        formations[f]->choose_leader();
    }
    std::vector<VOK_Static_Object*> loose;
    for (int k = 0; k < 3; ++k)
        loose.push_back(unit(6, 12.5f, 5.5f + k));
    VOK_Static_Object* target = player(2)->make_object(5, 20.5f, 20.5f, 0.0f);
    ASSERT_NE(target, nullptr);
    // Seven units make 24 + 4 * 7 = 52 bytes, with the count 7 in byte 1 and the target's id at
    // offset 4.
    Command_Bytes r = command_record(24 + 4 * ids.size(), {{0, 117}, {1, static_cast<int>(ids.size())}, {8, 5}});
    put_command_i32(r, 4, target->id);
    for (size_t i = 0; i < ids.size(); ++i)
        put_command_i32(r, 24 + 4 * static_cast<int>(i), ids[i]);
    EXPECT_EQ(run(r, 1), command_ok);
    EXPECT_EQ(h->group_command_counter, 1);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(world.get_formation(formations[f]->id), formations[f]) << "the formation is kept";
        EXPECT_EQ(formations[f]->member_count(), 2);
        // The stamp is the counter's value before it was raised: the formations carry 0 while the
        // handler already stands at 1. Sharing one number marks them as parts of the same order.
        EXPECT_EQ(formations[f]->command_serial, 0);
        const auto& siblings = formations[f]->sibling_ids;
        // With two formations, 1 - f is the other one, so the loop checks the link in both
        // directions.
        EXPECT_NE(std::find(siblings.begin(), siblings.end(), formations[1 - f]->id), siblings.end());
    }
    for (VOK_Static_Object* u : loose)
        EXPECT_FALSE(u->in_formation());
}

// A group order that gives a selected unit a new action, and an unload from a selected building, have
// the game screen show its selection anew, once a command; commands that touch nothing selected, or
// set no action, do not.
TEST_F(CommandHandler, ASelectedUnitOrBuildingChangedRefreshesTheSelection) {
    player(1)->master_types[7] = units_test::text_type(80, tables, 7);
    VOK_Static_Object* worker = player(1)->make_object(5, 5.5f, 5.5f, 0.0f);
    VOK_Static_Object* other = player(1)->make_object(5, 6.5f, 5.5f, 0.0f);
    VOK_Static_Object* hall = player(1)->make_object(7, 12.5f, 12.5f, 0.0f);
    ASSERT_TRUE(worker && other && hall);
    // One unit id after the 24-byte head. The target is -1, and offset 20 names type 7, the
    // building type placed in the table above.
    auto group_order = [](int sub_type, int32_t id) {
        Command_Bytes r = command_record(28, {{0, 117}, {1, 1}, {8, sub_type}});
        put_command_i32(r, 4, -1);
        put_command_i32(r, 20, 7);
        put_command_i32(r, 24, id);
        return r;
    };
    // Twenty bytes of head and one building id. The mode byte at offset 12 stays 0, which lets
    // every unit pass the unload filter.
    auto unload = [](int32_t id) {
        Command_Bytes r = command_record(24, {{0, 111}, {1, 1}});
        put_command_i32(r, 20, id);
        return r;
    };
    // The refresh count is a running total, not a count per step, and a null selection means that
    // the previous one stays. So unloading the hall raises the total to 2 because the step before
    // had selected it.
    struct Step {
        const char* what;
        Command_Bytes record;
        VOK_Static_Object* select;
        int refreshes;
    } steps[] = {
        {"housing for an unselected unit", group_order(3, worker->id), nullptr, 0},
        {"housing for the selected unit", group_order(3, worker->id), worker, 1},
        {"housing for another unit", group_order(3, other->id), nullptr, 1},
        {"a queue removal sets no action", group_order(4, hall->id), hall, 1},
        {"unloading the selected building", unload(hall->id), nullptr, 2},
        {"unloading another building", unload(hall->id), worker, 2},
    };
    for (const Step& s : steps) {
        if (s.select) {
            // Cleared first, so the new object is the whole selection and not an addition to it.
            player(1)->clear_selection();
            player(1)->select_object(s.select, 0);
        }
        EXPECT_EQ(run(s.record, 1), command_ok) << s.what;
        EXPECT_EQ(game.refreshes, s.refreshes) << s.what;
    }
}

// The player toggle byte also lets every waiting building of the player go on, with event 125 naming
// the type it waited for.
TEST_F(CommandHandler, TheToggleByteLiftsTheProductionBlocks) {
    player(1)->master_types[7] = units_test::text_type(80, tables, 7);
    auto* waiting = dynamic_cast<MORAK_Building_Object*>(player(1)->make_object(7, 8.5f, 8.5f, 0.0f));
    auto* idle = dynamic_cast<MORAK_Building_Object*>(player(1)->make_object(7, 16.5f, 8.5f, 0.0f));
    ASSERT_TRUE(waiting && idle);
    // The field holds the type the building waits for, 5 here, and -1 once the block is lifted.
    waiting->blocked_reason = 5;
    EXPECT_EQ(run(game_state_record(9, 1, 4), 1), command_ok);
    EXPECT_EQ(player(1)->toggle_byte, 4);
    EXPECT_EQ(waiting->blocked_reason, -1);
    EXPECT_EQ(services.count("event 125 1 5 0 0"), 1);
    // Together with the line above, this shows that the second building, which was not blocked,
    // caused no event of its own.
    EXPECT_EQ(services.count("event 125 "), 1);
}
