// The command log's steps of the world update and of the handler's next_command, over a log that
// keeps its records in memory, and the replay's view follow.
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/command_log.h"
#include "Engine/foundation/random.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/world_services.h"
#include "Engine/world/world_test_support.h"
#include "Platform/clock.h"
#include "Platform/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace command_log_steps_tests {

using namespace world_test;

namespace {

uint32_t g_now = 10000;
uint32_t test_clock() {
    return g_now;
}

int32_t bits(float f) {
    int32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// One record of the log: type 1 command, 2 step, 3 view, 4 chat; result is what reading it answers.
struct Record {
    Record(int t = 0, std::vector<uint8_t> b = {}) : type(t), bytes(std::move(b)) {}
    int type = 0;
    std::vector<uint8_t> bytes;
    uint32_t a = 0, b = 0;
    int32_t x = 0, y = 0;
    int player = 0;
    std::string text;
    int result = 1;
};

class Memory_Log : public VOK_Command_Log {
  public:
    int recording = 0, replaying = 0;
    int fail_writes = 0;
    std::deque<Record> to_read;
    std::vector<Record> written;

    int is_recording() const override { return recording; }
    int is_replaying() const override { return replaying; }
    void stop_recording() override { recording = 0; }
    void stop_replay() override { replaying = 0; }

    int write(Record r) {
        if (!recording) return log_not_recording;
        written.push_back(std::move(r));
        return fail_writes ? 0 : log_done;
    }
    // The next record when it is of the type (popped), else the result for another type or the end.
    int next(int type, Record* out) {
        if (!replaying) return log_not_replaying;
        if (to_read.empty()) return 0;
        if (to_read.front().type != type) return log_other_type;
        *out = to_read.front();
        to_read.pop_front();
        return out->result;
    }
    int write_command(const uint8_t* c, int size, uint32_t t) override {
        Record r{1, std::vector<uint8_t>(c, c + size)};
        r.a = t;
        return write(r);
    }
    int read_command(std::vector<uint8_t>* c, uint32_t* t) override {
        Record r;
        const int result = next(1, &r);
        *c = r.bytes;
        *t = r.a;
        return result;
    }
    int write_time(uint32_t a, uint32_t b) override {
        Record r{2};
        r.a = a;
        r.b = b;
        return write(r);
    }
    int read_time(uint32_t* a, uint32_t* b, uint32_t*) override {
        Record r;
        const int result = next(2, &r);
        *a = r.a;
        *b = r.b;
        return result;
    }
    int write_view(int32_t x, int32_t y, int p) override {
        Record r{3};
        r.x = x;
        r.y = y;
        r.player = p;
        return write(r);
    }
    int read_view(int32_t* x, int32_t* y, int* p) override {
        Record r;
        const int result = next(3, &r);
        *x = r.x;
        *y = r.y;
        *p = r.player;
        return result;
    }
    int write_chat(int p, const char* text) override {
        Record r{4};
        r.player = p;
        r.text = text;
        return write(r);
    }
    int read_chat(std::string* text, int* p) override {
        Record r;
        const int result = next(4, &r);
        *text = r.text;
        *p = r.player;
        return result;
    }
};

struct App : VOK_World_Services {
    std::map<int, std::string> lines;
    int newest = 0;
    int multiplayer = 0;
    int pending_failure = 0;
    int pauses = 0;
    std::vector<std::pair<int, int64_t>> dialogs;
    std::vector<std::string> added;
    int newest_chat_index() const override { return newest; }
    const char* chat_line(int i) const override {
        const auto it = lines.find(i);
        return it == lines.end() ? nullptr : it->second.c_str();
    }
    void add_chat_line(const char* text, int) override { added.push_back(text); }
    int is_multiplayer() const override { return multiplayer; }
    void set_pending_failure(int code) override { pending_failure = code; }
    void show_ok_dialog(int id, int64_t t) override { dialogs.emplace_back(id, t); }
    void toggle_pause() override { ++pauses; }
};

// What the handler asks of the application: here the world time of the test's world.
struct World_Time : VOK_Comm_Services {
    const VOK_Game_World* world = nullptr;
    uint32_t world_time() const override { return world->world_time; }
};

struct Log_Steps : ::testing::Test {
    // Outlives the world, whose objects are of this type.
    std::unique_ptr<VOK_Master_Static_Object> type = make_type(4, 6, "Unit");
    VOK_Game_World world;
    VOK_Comm_Handler comm;
    World_Time comm_services;
    Memory_Log* log = nullptr;
    App app;
    std::vector<std::vector<uint8_t>> executed;

    void SetUp() override {
        plat_set_clock(test_clock);
        g_now = 10000;
        world.clock = test_clock;
        fill_definitions(world);
        world.set_communications(&comm);
        ASSERT_TRUE(world.new_blank_map_game(2, 20, 20, 5, 1));
        world.set_game_speed(1.0f);
        world.services = &app;
        comm_services.world = &world;
        comm.set_services(&comm_services);
        auto owned = std::make_unique<Memory_Log>();
        log = owned.get();
        comm.set_command_log(std::move(owned));
        world.command_processor->trace = [this](const uint8_t* r, int n, int) {
            executed.emplace_back(r, r + n);
        };
    }
    void TearDown() override { plat_set_clock(nullptr); }
    std::vector<int> written_types() const {
        std::vector<int> t;
        for (const Record& r : log->written)
            t.push_back(r.type);
        return t;
    }
};

TEST_F(Log_Steps, RecordingWritesEachStepItsViewCommandsAndPlayersChat) {
    log->recording = 1;
    world.get_player(1)->view_x = 3.5f;
    world.get_player(1)->view_y = 7.25f;
    world.update(); // the first update: a full tick of 0 ms
    world.command_processor->command_player_setting(1, 42);
    g_now += 100;
    world.update();
    ASSERT_EQ(written_types(), (std::vector<int>{2, 3, 2, 3, 1}));
    EXPECT_EQ(log->written[0].a, 0u);
    EXPECT_EQ(log->written[2].a, 100u);
    EXPECT_EQ(log->written[3].x, bits(3.5f));
    EXPECT_EQ(log->written[3].y, bits(7.25f));
    EXPECT_EQ(log->written[3].player, 1);
    EXPECT_EQ(log->written[4].bytes, executed.back());
    EXPECT_EQ(log->written[4].a, world.world_time);

    // Only players' chat lines, each once, also across the wrap of the 51-line ring.
    log->written.clear();
    app.lines = {{1, "@#1hello"}, {2, "a system line"}, {3, "@#2hi"}};
    app.newest = 3;
    g_now += 100;
    world.update();
    g_now += 100;
    world.update();
    app.lines = {{50, "@#1late"}, {0, "@#2wrapped"}};
    app.newest = 0;
    g_now += 100;
    world.update();
    std::vector<std::string> chat;
    for (const Record& r : log->written)
        if (r.type == 4) {
            chat.push_back(r.text);
            EXPECT_EQ(r.player, -1);
        }
    EXPECT_EQ(chat, (std::vector<std::string>{"@#1hello", "@#2hi", "@#1late", "@#2wrapped"}));
}

TEST_F(Log_Steps, AFailedWriteStopsTheRecording) {
    for (const int multiplayer : {0, 1}) {
        app = App{};
        app.multiplayer = multiplayer;
        log->recording = 1;
        log->fail_writes = 1;
        g_now += 100;
        world.update();
        EXPECT_EQ(log->recording, 0);
        EXPECT_EQ(app.pending_failure, multiplayer);
        EXPECT_EQ(app.dialogs.size(), multiplayer ? 0u : 1u);
        if (!multiplayer) {
            EXPECT_EQ(app.dialogs[0], std::make_pair(9011, int64_t{-1}));
        }
    }
}

TEST_F(Log_Steps, ReplayAdvancesByTheRecordedStepsAndFeedsTheRecords) {
    const uint8_t setting[8] = {29, 1, 0, 0, 42, 0, 0, 0};
    Record time1{2}, view{3}, command{1, std::vector<uint8_t>(setting, setting + 8)}, chat{4}, time2{2};
    time1.a = 70;
    view.x = bits(5.0f);
    view.y = bits(6.0f);
    view.player = 1;
    chat.text = "@#1gg";
    time2.a = 30;
    log->to_read = {time1, view, command, chat, time2};
    log->replaying = 1;
    log->recorded_viewing_player = 1;
    EXPECT_EQ(world.update(), world.game_state);
    EXPECT_EQ(world.world_time, 70u);
    EXPECT_EQ(world.get_player(1)->view_x, 5.0f);
    EXPECT_EQ(executed, (std::vector<std::vector<uint8_t>>{command.bytes}));
    EXPECT_EQ(app.added, (std::vector<std::string>{"@#1gg"}));
    // The next step waits for the recorded 70 ms of real time; 30 ms after it nothing moves.
    g_now += 30;
    world.update();
    EXPECT_EQ(world.world_time, 70u);
    // The recording ends after that step's time record: the replay ends and the update answers 4.
    g_now += 40;
    EXPECT_EQ(world.update(), 4);
    EXPECT_EQ(world.world_time, 100u);
    EXPECT_EQ(log->replaying, 0);
    EXPECT_TRUE(app.dialogs.empty());
}

TEST_F(Log_Steps, ReplayFailuresPauseAndShowTheirText) {
    struct Case {
        int result;
        int string_id;
    } cases[] = {{2, 9014}, {3, 9013}, {5, 9012}};
    for (const Case& c : cases) {
        app = App{};
        Record time{2};
        time.a = 50;
        time.result = c.result;
        log->to_read = {time};
        log->replaying = 1;
        g_now += 100;
        EXPECT_EQ(world.update(), 4) << c.result;
        EXPECT_EQ(log->replaying, 0);
        EXPECT_EQ(app.pauses, 1);
        ASSERT_EQ(app.dialogs.size(), 1u);
        EXPECT_EQ(app.dialogs[0].first, c.string_id);
        EXPECT_EQ(app.dialogs[0].second, c.string_id == 9012 ? -1 : static_cast<int64_t>(world.world_time));
    }
}

TEST_F(Log_Steps, TheRecordingKeepsWhatTheSendersCheckPassedAndAReplaySkipsTheCheck) {
    VOK_Static_Object* mine = add_object(world, world.get_player(1), type.get(), 10.0f, 3.0f);
    VOK_Static_Object* theirs = add_object(world, world.get_player(2), type.get(), 12.0f, 3.0f);
    std::vector<int> verdicts;
    world.command_processor->trace = [&](const uint8_t*, int, int v) { verdicts.push_back(v); };
    // Seat 1 stops its unit and one that is gone: the recorded stop names the other as -1, which
    // names no object (a unit the sender may not command is left out alike).
    uint8_t stop[10] = {command_type_stop, 2};
    vok_command_put_i32(stop + 2, mine->id);
    vok_command_put_i32(stop + 6, 999);
    // A move on player 2's cached list, which seat 1 may not send: refused, and not recorded.
    uint8_t move[24] = {command_type_move, 2};
    move[8] = 1;
    vok_command_put_f32(move + 12, 5.0f);
    vok_command_put_f32(move + 16, 5.0f);
    vok_command_put_i32(move + 20, theirs->id);
    log->recording = 1;
    comm.NewCmnd(stop, 10, 0);
    comm.NewCmnd(move, 24, 0);
    g_now += 100;
    world.update();
    EXPECT_EQ(verdicts, (std::vector<int>{command_ok, command_bad}));
    std::vector<std::vector<uint8_t>> commands;
    for (const Record& r : log->written)
        if (r.type == 1) commands.push_back(r.bytes);
    std::vector<uint8_t> kept(stop, stop + 10);
    vok_command_put_i32(kept.data() + 6, -1);
    EXPECT_EQ(commands, (std::vector<std::vector<uint8_t>>{kept}));

    // Replayed, the recorded move runs: its sender's check passed when it was recorded.
    log->recording = 0;
    verdicts.clear();
    Record time{2}, view{3}, command{1, std::vector<uint8_t>(move, move + 24)};
    time.a = 100;
    view.player = 1;
    log->to_read = {time, view, command};
    log->replaying = 1;
    g_now += 100;
    world.update();
    EXPECT_EQ(verdicts, (std::vector<int>{command_ok}));
}

TEST_F(Log_Steps, ReplayFollowSelectsTheWatchedPlayersUnitsAndMovesTheView) {
    VOK_Static_Object* mine = add_object(world, world.get_player(1), type.get(), 10.0f, 3.0f);
    VOK_Static_Object* theirs = add_object(world, world.get_player(2), type.get(), 12.0f, 3.0f);
    VOK_Command_Processor* cp = world.command_processor.get();
    VOK_Player* me = world.get_player(1);
    me->view_x = 2.0f;
    me->view_y = 3.0f;
    // Without a replay nothing follows.
    cp->track_commanded_object(mine->id, -1, 10.0f, 3.0f);
    EXPECT_EQ(me->selection_count, 0);
    log->replaying = 1;
    log->recorded_viewing_player = 2;
    cp->track_commanded_object(mine->id, -1, 10.0f, 3.0f);
    ASSERT_EQ(me->selection_count, 1);
    EXPECT_EQ(me->selection[0], mine);
    EXPECT_EQ(me->scroll_tx, 10.0f); // 8 tiles away: the view glides there
    EXPECT_EQ(me->view_x, 2.0f);
    // More than 14 tiles away it jumps.
    g_now += 500;
    cp->track_commanded_object(mine->id, -1, 19.0f, 3.0f);
    EXPECT_EQ(me->view_x, 19.0f);
    // Another player's units change nothing here.
    g_now += 500;
    cp->track_commanded_object(theirs->id, -1, 2.0f, 3.0f);
    EXPECT_EQ(me->selection[0], mine);
    EXPECT_EQ(me->view_x, 19.0f);
    // Watched as the recording player: the unit is selected, the view stays (the view records move it).
    world.viewed_player = 2;
    VOK_Player* them = world.get_player(2);
    them->view_x = 1.0f;
    g_now += 500;
    cp->track_commanded_object(theirs->id, -1, 2.0f, 3.0f);
    EXPECT_EQ(them->selection[0], theirs);
    EXPECT_EQ(them->view_x, 1.0f);
}

TEST_F(Log_Steps, ASaveRecordSavesTheGameUnlessTheViewerIsOutOrItIsReplayed) {
    const std::string folder = plat_temp_dir();
    world.multiplayer_saves_folder = world.saved_games_folder = folder;
    const char* name = "cmd-log-steps-save.ms1";
    const std::string path = folder + name;
    plat_delete_file(path.c_str());
    uint8_t record[268] = {27, 0, 1};
    std::strcpy(reinterpret_cast<char*>(record + 3), name);
    VOK_Command_Processor* cp = world.command_processor.get();
    EXPECT_EQ(cp->process_command(record, 268, 1), command_ok);
    EXPECT_TRUE(plat_file_exists(path.c_str()));
    plat_delete_file(path.c_str());
    // A machine whose player has lost, or a replay, only keeps the random sequence in step.
    for (const int replaying : {0, 1}) {
        world.get_player(1)->game_status = replaying ? 0 : 2;
        log->replaying = replaying;
        VOK_Random::set_state(77);
        VOK_Random::set_state(static_cast<uint32_t>(VOK_Random::next()));
        const int expected = VOK_Random::next();
        VOK_Random::set_state(77);
        cp->process_command(record, 268, 1);
        EXPECT_FALSE(plat_file_exists(path.c_str()));
        EXPECT_EQ(VOK_Random::next(), expected);
    }
}

} // namespace

} // namespace command_log_steps_tests
