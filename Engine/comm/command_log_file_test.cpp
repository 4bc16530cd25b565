/*
 * Runs the log against real files in a temporary directory, with a world of a few bytes so that
 * whatever is saved and loaded can be compared exactly. The fixture puts a small saved game on
 * disk, and the log appends to it or replays it while calling back into the fake world for totals,
 * view, switches and state. Most tests record, close and replay. The others patch, cut or build
 * the bytes by hand and check how the replay is refused or ended. A recording has to be stopped
 * before its bytes are read back, since the header position is written on closing.
 */
#include "Engine/comm/command_log_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Platform/byte_order.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace command_log_file_tests {

using Bytes = std::vector<uint8_t>;

// A world that is a few bytes: saving gives them, loading takes them.
struct Fake_World : VOK_Command_Log_World {
    // The three values a totals record carries. Recording with 30 in the last one and replaying
    // with 31 is how a test makes the totals differ.
    int32_t t[3] = {10, 20, 30};
    uint32_t time = 0;
    int multiplayer = 0, viewer = 2;
    // The command line switches that count as given. Tests fill the set before opening the log.
    std::set<std::string> words;
    Bytes state = {'S', '0'};
    // Every block handed to load_world, refused ones included, so a test can see that a load was
    // tried and with which bytes.
    std::vector<Bytes> loads;
    bool refuse = false;
    int view_player = 2;
    float view_x = 1.5f, view_y = 2.5f;

    void totals(int32_t* a, int32_t* b, int32_t* c) const override {
        *a = t[0];
        *b = t[1];
        *c = t[2];
    }
    uint32_t world_time() const override { return time; }
    int is_multiplayer() const override { return multiplayer; }
    int viewing_player() const override { return viewer; }
    int reveal_map() const override { return 0; }
    int check_command_line(const char* w) const override { return words.count(w) ? 1 : 0; }
    int save_world(Bytes* bytes) override {
        *bytes = state;
        return 1;
    }
    int load_world(const uint8_t* b, size_t n) override {
        loads.emplace_back(b, b + n);
        if (refuse) return 0;
        state.assign(b, b + n);
        // Loading throws the view away on purpose. If the view is unchanged after a snapshot was
        // recorded, the log must have fetched it before the load and set it again afterwards.
        view_player = 0;
        view_x = view_y = 0.0f;
        return 1;
    }
    void get_view(int* p, float* x, float* y) const override {
        *p = view_player;
        *x = view_x;
        *y = view_y;
    }
    void set_view(int p, float x, float y) override {
        view_player = p;
        view_x = x;
        view_y = y;
    }
};

std::string temp_path(const char* name) { return plat_private_temp_dir() + name; }

// Uses EXPECT because gtest's ASSERT macros return without a value and so fit only void functions,
// as write_all is. The limit of 1 << 24 is 16 MiB, far above the roughly 24 KB that the longest
// recording here takes.
Bytes read_all(const std::string& path) {
    std::string s;
    EXPECT_TRUE(plat_read_whole_file(path.c_str(), &s, 1 << 24));
    return Bytes(s.begin(), s.end());
}

void write_all(const std::string& path, const Bytes& b) {
    ASSERT_TRUE(plat_write_new_file(path, b.data(), b.size()));
}

// Positions need not be multiples of four: the header position is 13 here, so words are loaded
// from bytes and not through an int32_t pointer.
int32_t word_at(const Bytes& b, size_t at) { return static_cast<int32_t>(plat_load_le32(b.data() + at)); }
void put_word(Bytes& b, size_t at, int32_t v) { plat_store_le32(b.data() + at, static_cast<uint32_t>(v)); }
void append_word(Bytes& b, int32_t v) {
    b.resize(b.size() + 4);
    put_word(b, b.size() - 4, v);
}

// A saved game as the world writes save 1: two zero words, then its compressed part.
const Bytes start_game = {0, 0, 0, 0, 0, 0, 0, 0, 'S', 'T', 'A', 'R', 'T'};

// Views travel as raw float bits. Copying the bytes keeps the exact pattern, a NaN included, where
// a cast to int32_t would convert the value.
int32_t bits(float f) {
    int32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The log keeps a pointer to the world, so world is declared first: members are destroyed in
// reverse order and the log goes while its world still exists.
struct Log_File : ::testing::Test {
    Fake_World world;
    VOK_Command_Log_File log;
    std::string path = temp_path("log.mg1");

    // Clears what an earlier test left and lays down a fresh saved game, which must exist
    // beforehand because open_for_recording does not create one.
    void SetUp() override {
        plat_delete_file(path.c_str());
        write_all(path, start_game);
        log.set_world(&world);
    }
    // Steps as the world update makes them: the time advances, then its record and the view.
    void record_steps(int n, uint32_t tick = 100) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before write_time because a totals record may follow the time record
            // and carries the clock with the step already in it: 50000 after 500 steps of 100.
            world.time += tick;
            ASSERT_EQ(log.write_time(tick, 0), 1);
            ASSERT_EQ(log.write_view(bits(3.0f), bits(4.0f), 2), 1);
        }
    }
    // A replayed step: 1 when it was read whole, else the failing result.
    int replay_step() {
        uint32_t a = 0, b = 0, c = 0;
        const int r = log.read_time(&a, &b, &c);
        if (r != 1) return r;
        // The clock moves only once the time record was read, the reverse of recording. When the
        // totals of step 500 are met, the file says 50000 and the world still 49900, so the two
        // agree only with the step just read added.
        world.time += a;
        int32_t x = 0, y = 0;
        int p = 0;
        return log.read_view(&x, &y, &p);
    }
};

TEST_F(Log_File, ARecordingReplaysItsRecordsAndTotalsEvery500Steps) {
    ASSERT_EQ(log.open_for_recording(path.c_str()), 1);
    const uint8_t command[5] = {29, 1, 2, 3, 4};
    for (int step = 1; step <= 1000; ++step) {
        record_steps(1);
        if (step == 7) {
            // The two commands differ in length, 5 and 3 bytes, to show that the reader takes each
            // size from its record. The empty chat line below answers 4 and leaves no record, as
            // the replay finds the next time record straight after the one chat line.
            ASSERT_EQ(log.write_command(command, 5, world.time), 1);
            ASSERT_EQ(log.write_command(command, 3, world.time), 1);
            ASSERT_EQ(log.write_chat(-1, "@#1hello"), 1);
            EXPECT_EQ(log.write_chat(-1, ""), 4);
        }
    }
    log.stop_recording();
    const Bytes file = read_all(path);
    const int32_t h = word_at(file, 0);
    ASSERT_EQ(h, static_cast<int32_t>(start_game.size()));
    EXPECT_EQ(word_at(file, 4), 0);
    const int32_t header[7] = {3, 500, 0, 2, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(word_at(file, static_cast<size_t>(h + 4 * i)), header[i]) << i;
    // Walk the records: a totals record right after the 500th and the 1000th time record.
    std::vector<int> totals_after;
    int times = 0;
    // Starts after the seven header words, 28 bytes. No sequence byte follows the type, as the
    // flag is 0. A command is size, time and bytes, so size 5 moves p by 13; a chat line is
    // player, length and text, with the length at p + 4.
    for (size_t p = static_cast<size_t>(h) + 28; p < file.size();) {
        const int32_t type = word_at(file, p);
        p += 4;
        if (type == 0) {
            totals_after.push_back(times);
            EXPECT_EQ(word_at(file, p + 4), 10);
            EXPECT_EQ(word_at(file, p + 20), static_cast<int32_t>(100 * times));
            p += 24;
        } else if (type == 1) {
            p += 8 + static_cast<size_t>(word_at(file, p));
        } else if (type == 2) {
            ++times;
            p += 4;
        } else if (type == 3) {
            p += 12;
        } else {
            ASSERT_EQ(type, 4);
            p += 8 + static_cast<size_t>(word_at(file, p + 4));
        }
    }
    EXPECT_EQ(totals_after, (std::vector<int>{500, 1000}));

    // Loading does not touch the fake's clock, so it is put back by hand before the replay, or the
    // totals would meet a clock that starts at 100000.
    world.time = 0;
    ASSERT_EQ(log.open_for_replay(path.c_str()), 1);
    EXPECT_EQ(log.recorded_viewing_player, 2);
    for (int step = 1; step <= 1000; ++step) {
        ASSERT_EQ(replay_step(), 1) << step;
        std::vector<uint8_t> c;
        uint32_t t = 0;
        if (step == 7) {
            ASSERT_EQ(log.read_command(&c, &t), 1);
            EXPECT_EQ(c, Bytes(command, command + 5));
            EXPECT_EQ(t, 700u);
            ASSERT_EQ(log.read_command(&c, &t), 1);
            EXPECT_EQ(c.size(), 3u);
            std::string text;
            int player = 0;
            // Commands only up to the next record of another type, which stays for its reader.
            EXPECT_EQ(log.read_command(&c, &t), 4);
            ASSERT_EQ(log.read_chat(&text, &player), 1);
            EXPECT_EQ(text, "@#1hello");
            EXPECT_EQ(player, -1);
        }
        // The last record read, the end of the file follows.
        EXPECT_EQ(log.read_command(&c, &t), step < 1000 ? 4 : 0);
    }
    // The end of the file ends the replay without a failure.
    uint32_t a = 0;
    EXPECT_LE(log.read_time(&a, nullptr, nullptr), 0);
    EXPECT_EQ(log.end_code(), 0);

    // Totals that differ from the world's at the 500th step are a failure of their own.
    world.time = 0;
    ASSERT_EQ(log.open_for_replay(path.c_str()), 1);
    // Stops one step short of the totals. Step 7 left two commands and then a chat line: the first
    // two rounds find no chat and take one command each, the third takes the chat line. Unread
    // records would block the next read_time.
    for (int step = 1; step < 500; ++step) {
        ASSERT_EQ(replay_step(), 1);
        if (step == 7)
            for (int k = 0; k < 3; ++k)
                log.read_chat(nullptr, nullptr), log.read_command(nullptr, nullptr);
    }
    world.t[2] = 31;
    EXPECT_EQ(replay_step(), 3);
    EXPECT_EQ(log.end_code(), 9013);
}

TEST_F(Log_File, SequenceBytesNumberTheRecordsAndAWrongOneEndsTheReplay) {
    world.words = {"LC_SEQUENCE"};
    ASSERT_EQ(log.open_for_recording(path.c_str()), 1);
    record_steps(3);
    log.stop_recording();
    Bytes file = read_all(path);
    const size_t first = start_game.size() + 28;
    EXPECT_EQ(word_at(file, start_game.size() + 20), 1); // the header's sequence flag
    EXPECT_EQ(file[first + 4], 1);                       // type, then the first record's byte
    ASSERT_EQ(log.open_for_replay(path.c_str()), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(replay_step(), 1);
    log.stop_replay();
    // The third record (the second step's time) carries 4 instead of 3.
    const size_t third = first + (4 + 1 + 4) + (4 + 1 + 12);
    // A time record takes 9 bytes with its sequence byte and a view 17, so the third record starts
    // 26 bytes after the first. Step 1 used bytes 1 and 2, hence 3 here.
    ASSERT_EQ(file[third + 4], 3);
    file[third + 4] = 4;
    plat_delete_file(path.c_str());
    write_all(path, file);
    ASSERT_EQ(log.open_for_replay(path.c_str()), 1);
    EXPECT_EQ(replay_step(), 1);
    EXPECT_EQ(replay_step(), 2);
    EXPECT_EQ(log.end_code(), 9014);
}

TEST_F(Log_File, AnOlderSinglePlayerHeaderIgnoresItsTotalsUnlessAsked) {
    // Multiplayer value 3 with the countdown's start as an eighth integer: 2 steps to the totals.
    Bytes file = start_game;
    put_word(file, 0, static_cast<int32_t>(file.size()));
    for (int32_t w : {3, 500, 3, 1, 0, 0, 0, 2})
        append_word(file, w);
    for (int i = 0; i < 2; ++i) {
        append_word(file, 2);
        append_word(file, 100);
    }
    for (int32_t w : {0, 0, 99, 99, 99, 0, 12345}) // totals no world has
        append_word(file, w);
    write_all(path, file);
    // The same bytes are replayed twice with only the switch changed. The second time record
    // brings the countdown from 2 to 0, so the false totals are met there: passed over at first,
    // result 3 with the switch.
    for (const bool dont_ignore : {false, true}) {
        world.time = 0;
        world.words.clear();
        if (dont_ignore) world.words.insert("DONTIGNORESYNC");
        ASSERT_EQ(log.open_for_replay(path.c_str()), 1);
        EXPECT_EQ(log.recorded_multiplayer, 0);
        uint32_t a = 0;
        EXPECT_EQ(log.read_time(&a, nullptr, nullptr), 1);
        EXPECT_EQ(log.read_time(&a, nullptr, nullptr), dont_ignore ? 3 : 1);
    }
}

TEST_F(Log_File, SnapshotsChainAndTheReplayStepsBetweenThem) {
    ASSERT_EQ(log.open_for_recording(path.c_str()), 1);
    record_steps(2);
    world.state = {'A', '1'};
    ASSERT_EQ(log.record_snapshot(), 1);
    // The recorder went on from its snapshot, view kept.
    ASSERT_EQ(world.loads.size(), 1u);
    EXPECT_EQ(world.loads[0], (Bytes{'A', '1'}));
    EXPECT_EQ(world.view_player, 2);
    EXPECT_EQ(world.view_x, 1.5f);
    record_steps(2);
    world.state = {'B', '2', '2'};
    ASSERT_EQ(log.record_snapshot(), 1);
    record_steps(1);
    log.stop_recording();

    // Assigns into the same object, so the pointer the log holds stays good and set_world need not
    // be called again.
    world = Fake_World{};
    ASSERT_EQ(log.open_for_replay(path.c_str()), 1);
    EXPECT_EQ(log.snapshot_count(), 3);
    ASSERT_EQ(log.load_start(), 1);
    EXPECT_EQ(world.state, Bytes(start_game.begin() + 8, start_game.end()));
    EXPECT_TRUE(log.has_next_snapshot());
    EXPECT_EQ(replay_step(), 1);
    EXPECT_EQ(replay_step(), 1);
    // The snapshot follows the second step's records, where the replay meets it.
    ASSERT_EQ(log.load_snapshot(0), 1);
    EXPECT_EQ(world.state, (Bytes{'A', '1'}));
    EXPECT_EQ(log.snapshot_number(), 1);
    EXPECT_EQ(replay_step(), 1);
    // Back from snapshot 1: the start again, reading on at the first record.
    ASSERT_EQ(log.step_back(), 1);
    EXPECT_EQ(world.state, Bytes(start_game.begin() + 8, start_game.end()));
    EXPECT_EQ(log.snapshot_number(), 0);
    world.time = 0;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(replay_step(), 1);
    // Forward twice: snapshot 1, then 2, after which one step is left.
    ASSERT_EQ(log.step_forward(), 1);
    ASSERT_EQ(log.step_forward(), 1);
    EXPECT_EQ(world.state, (Bytes{'B', '2', '2'}));
    EXPECT_FALSE(log.has_next_snapshot());
    // With no further snapshot the answer is 0 but the replay stays open, as the next step still
    // reads. A refused load below also answers 0 and does end the replay.
    EXPECT_EQ(log.step_forward(), 0);
    EXPECT_EQ(replay_step(), 1);
    uint32_t a = 0;
    EXPECT_LE(log.read_time(&a, nullptr, nullptr), 0);

    // A snapshot the world refuses ends the replay.
    ASSERT_EQ(log.open_for_replay(path.c_str()), 1);
    world.refuse = true;
    EXPECT_EQ(log.step_forward(), 0);
    EXPECT_FALSE(log.is_replaying());
    EXPECT_EQ(log.end_code(), 9012);
}

TEST_F(Log_File, FilesThatCannotBeReplayedAreRefused) {
    ASSERT_EQ(log.open_for_recording(path.c_str()), 1);
    record_steps(2);
    world.state = {'A', '1'};
    ASSERT_EQ(log.record_snapshot(), 1);
    record_steps(1);
    log.stop_recording();
    const Bytes good = read_all(path);
    const size_t h = static_cast<size_t>(word_at(good, 0));
    const int32_t link = word_at(good, 4);
    // Each case overwrites one word of a good recording. With the header at 13, a snapshot at 17
    // falls inside it, and a header 20 bytes before the end lacks room for its 28. In a snapshot
    // block the next link is the second word, hence link + 4.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        int result;
    } cases[] = {
        {"a plain saved game", 0, 0, -1},
        {"a header past the end", 0, static_cast<int32_t>(good.size()) - 20, 5},
        {"a header inside the saved game's words", 0, 4, 5},
        {"another version", h, 4, 5},
        {"no totals interval", h + 4, 0, 5},
        {"a multiplayer flag of 4", h + 8, 4, 5},
        {"a viewing player of 9", h + 12, 9, 5},
        {"a sequence flag of 2", h + 20, 2, 5},
        {"a snapshot inside the header", 4, static_cast<int32_t>(h) + 4, 5},
        {"a snapshot past the end", 4, static_cast<int32_t>(good.size()) - 4, 5},
        {"a snapshot chained to itself", static_cast<size_t>(link) + 4, link, 5},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        put_word(bad, c.at, c.value);
        plat_delete_file(path.c_str());
        write_all(path, bad);
        EXPECT_EQ(log.open_for_replay(path.c_str()), c.result) << c.what;
        EXPECT_FALSE(log.is_replaying()) << c.what;
    }
    // A file that is not there answers 0, apart from -1 for a plain saved game and 5 for one that
    // does not fit.
    plat_delete_file(path.c_str());
    EXPECT_EQ(log.open_for_replay(path.c_str()), 0);
}

TEST_F(Log_File, RecordsThatCannotBeTrueEndTheReplay) {
    // Each file: a header, then one record as a reader meets it.
    const auto file_with = [&](const std::vector<int32_t>& record, const Bytes& tail = {}) {
        Bytes file = start_game;
        put_word(file, 0, static_cast<int32_t>(file.size()));
        for (int32_t w : {3, 500, 0, 1, 0, 0, 0})
            append_word(file, w);
        for (int32_t w : record)
            append_word(file, w);
        file.insert(file.end(), tail.begin(), tail.end());
        plat_delete_file(path.c_str());
        write_all(path, file);
    };
    // The words include the record's type. The first tail is 4005 bytes, 4 for the command's time
    // and 4001 for its body, so the size alone is wrong. The step of -1 reads as 4294967295
    // unsigned and fails the same upper limit as 600001.
    struct Case {
        const char* what;
        std::vector<int32_t> record;
        Bytes tail;
    } cases[] = {
        {"a command over 4000 bytes", {1, 4001}, Bytes(4005, 0)},
        {"a command of no bytes", {1, 0, 0}, {}},
        {"a command cut short", {1, 8, 1}, {}},
        {"a chat line over 1024 bytes", {4, -1, 1025}, Bytes(1025, 'a')},
        {"a chat line without its end", {4, -1, 3}, {'a', 'b', 'c'}},
        {"a step over 600000 ms", {2, 600001}, {}},
        {"a negative step", {2, -1}, {}},
        {"a view that is no number", {3, bits(NAN), 0, 1}, {}},
        {"a view of player 9", {3, 0, 0, 9}, {}},
    };
    for (const Case& c : cases) {
        file_with(c.record, c.tail);
        // Opening must give 1 first: a refused header and a bad record share the value 5, and only
        // this tells them apart.
        ASSERT_EQ(log.open_for_replay(path.c_str()), 1) << c.what;
        std::vector<uint8_t> command;
        std::string text;
        int32_t x = 0, y = 0;
        int p = 0;
        uint32_t a = 0;
        int r = 0;
        switch (c.record[0]) {
        case 1: r = log.read_command(&command, &a); break;
        case 2: r = log.read_time(&a, nullptr, nullptr); break;
        case 3: r = log.read_view(&x, &y, &p); break;
        default: r = log.read_chat(&text, &p); break;
        }
        // Holds for the command cut short too: the file ending inside a record is a failure with
        // code 9012, while ending between records answers 0 with end code 0.
        EXPECT_EQ(r, VOK_Command_Log_File::log_bad_record) << c.what;
        EXPECT_EQ(log.end_code(), 9012) << c.what;
        log.stop_replay();
    }
}

TEST_F(Log_File, EveryCutOfARecordingIsRefusedOrReadCleanly) {
    world.words = {"LC_SEQUENCE"};
    ASSERT_EQ(log.open_for_recording(path.c_str()), 1);
    record_steps(2);
    const uint8_t command[4] = {1, 2, 3, 4};
    ASSERT_EQ(log.write_command(command, 4, 200), 1);
    ASSERT_EQ(log.write_chat(-1, "@#2hi"), 1);
    ASSERT_EQ(log.record_snapshot(), 1);
    record_steps(1);
    log.stop_recording();
    const Bytes good = read_all(path);
    // The whole recording was closed before cutting, so the header position survives in every cut
    // of at least 4 bytes. A cut before the snapshot leaves the link at position 4 pointing past
    // the end, which is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        plat_delete_file(path.c_str());
        write_all(path, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        const int opened = log.open_for_replay(path.c_str());
        if (opened != 1) {
            EXPECT_FALSE(log.is_replaying()) << n;
            continue;
        }
        // Read whatever comes, in the update's order, until something other than a record.
        for (int guard = 0; guard < 20 && log.is_replaying(); ++guard) {
            const int r = replay_step();
            if (r != 1) break;
            std::vector<uint8_t> c;
            while (log.read_command(&c, nullptr) == 1) {
            }
            while (log.read_chat(nullptr, nullptr) == 1) {
            }
            if (log.has_next_snapshot() && log.load_snapshot(0) != 1) break;
        }
        log.stop_replay();
    }
}

} // namespace command_log_file_tests
