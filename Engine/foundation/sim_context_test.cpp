/*
 * Exercises the per-thread current context through the static random and save-stream services,
 * which act on whichever context is installed. Scopes switch that context, and the tests check
 * that random state and error flags stay with the context they were made in. Threads are compared
 * the same way, each falling back to its own default context. Since the default context outlives a
 * test, each test sets the state it depends on before checking it.
 */
#include "Engine/foundation/sim_context.h"

#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives the text only if the stream held exactly n bytes and no read failed; a shorter or longer
// file gives an empty string, so the caller's comparison fails.
std::string read_back(const std::vector<uint8_t>& file, int n) {
    std::string text(static_cast<size_t>(n), '\0');
    const int fd = VOK_Save_Stream::open_memory(file.data(), static_cast<int>(file.size()));
    VOK_Save_Stream::read(fd, text.data(), n);
    // Must be worked out before close, while fd still names the open stream.
    const bool whole = VOK_Save_Stream::at_end(fd) && !VOK_Save_Stream::read_error;
    VOK_Save_Stream::close(fd);
    return whole ? text : "";
}

std::vector<int> draws(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(VOK_Random::next());
    return v;
}

} // namespace

TEST(SimContext, ScopesNestAndEachContextKeepsItsOwnSequence) {
    VOK_Random::set_state(1);
    const std::vector<int> from_one = draws(6);
    // A value unlike a new context's 1, so a draw that leaked into the outer context would show in
    // the final get_state check.
    VOK_Random::set_state(99);

    VOK_Sim_Context a, b;
    std::vector<int> got_a, got_b;
    {
        VOK_Sim_Scope in_a(a);
        got_a.push_back(VOK_Random::next());
        {
            VOK_Sim_Scope in_b(b);
            got_b.push_back(VOK_Random::next());
            {
                VOK_Sim_Scope keep(nullptr); // a null context leaves b current
                got_b.push_back(VOK_Random::next());
            }
            // This scope remembers b, not a, as the context to restore. Scopes unwind in reverse:
            // b returns first, then in_b's end brings back a.
            VOK_Sim_Scope again_a(a); // a context may be installed twice over
            got_a.push_back(VOK_Random::next());
        }
        got_a.push_back(VOK_Random::next());
        EXPECT_EQ(&VOK_Sim_Context::current(), &a);
    }
    // Every context starts at the generator's first state; the outer state was never touched.
    EXPECT_EQ(got_a, std::vector<int>(from_one.begin(), from_one.begin() + 3));
    EXPECT_EQ(got_b, std::vector<int>(from_one.begin(), from_one.begin() + 2));
    EXPECT_EQ(VOK_Random::get_state(), 99u);
    // Three draws moved a on and two moved b, so their states have parted.
    EXPECT_NE(a.random_state, b.random_state);
    VOK_Sim_Scope in_a(a);
    VOK_Random::set_state(1);
    EXPECT_EQ(draws(6), from_one);
}

TEST(SimContext, StreamFlagsAreTheCurrentContexts) {
    VOK_Sim_Context loading, running;
    VOK_Save_Stream::read_error = 0;
    VOK_Save_Stream::write_error = 0;
    {
        VOK_Sim_Scope in(loading);
        const unsigned char junk[3] = {1, 2, 3};
        const int fd = VOK_Save_Stream::open_memory(junk, 3);
        unsigned char buffer[64];
        // Asks for 64 bytes of a 3-byte stream, so the read falls short and raises the flag.
        VOK_Save_Stream::read(fd, buffer, sizeof buffer);
        VOK_Save_Stream::write(fd, buffer, 1);
        VOK_Save_Stream::close(fd);
        EXPECT_EQ(VOK_Save_Stream::read_error, 1);
        EXPECT_EQ(VOK_Save_Stream::write_error, 1);
        VOK_Sim_Scope other(running);
        EXPECT_EQ(VOK_Save_Stream::read_error, 0);
        // Even a compound assignment through the static name must reach the installed context,
        // here running, and leave loading's 1 alone.
        VOK_Save_Stream::write_error |= 0;
        EXPECT_EQ(VOK_Save_Stream::write_error, 0);
    }
    EXPECT_EQ(loading.read_error, 1);
    EXPECT_EQ(loading.write_error, 1);
    EXPECT_EQ(running.read_error, 0);
    EXPECT_EQ(running.write_error, 0);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    EXPECT_EQ(VOK_Save_Stream::write_error, 0);
}

TEST(SimContext, EachThreadHasItsOwnDefaultAndItsOwnStream) {
    // Differs from a new thread's starting state, so the thread cannot pass by inheriting this
    // one's.
    VOK_Random::set_state(5);
    const int fd = VOK_Save_Stream::create_memory();
    VOK_Save_Stream::write(fd, "main", 4);
    std::vector<int> other;
    std::vector<uint8_t> other_bytes;
    std::thread t([&] {
        // A thread starts at the generator's first state, with no stream open.
        other = draws(3);
        const int own = VOK_Save_Stream::create_memory();
        VOK_Save_Stream::write(own, "thread", 6);
        VOK_Save_Stream::close(own);
        other_bytes = VOK_Save_Stream::memory_written();
    });
    // Joining first makes the thread's writes to other and other_bytes visible here without a
    // lock.
    t.join();
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(VOK_Random::get_state(), 5u);
    VOK_Random::set_state(1);
    EXPECT_EQ(other, draws(3));
    // Both streams were open at once and neither took the other's bytes.
    const std::vector<uint8_t> mine = VOK_Save_Stream::memory_written();
    EXPECT_EQ(read_back(mine, 4), "main");
    EXPECT_EQ(read_back(other_bytes, 6), "thread");
}

// The child folds its checks into one flag and reports it by exit code. The expected start + 2 is
// one draw on this thread plus one on the second.
TEST(SimContext, DrawsFromADefaultContextAreCountedWhileAGameRuns) {
    // In a child process: the draws counted here must not count against this test run.
    EXPECT_EXIT(
        {
            const int64_t start = VOK_Sim_Context::default_draws_in_game();
            VOK_Random::next(); // no game yet
            bool right = VOK_Sim_Context::default_draws_in_game() == start;
            VOK_Sim_Context::game_started();
            {
                VOK_Sim_Context world;
                VOK_Sim_Scope in_world(world);
                VOK_Random::next(); // the world's own
            }
            right = right && VOK_Sim_Context::default_draws_in_game() == start;
            VOK_Random::next();
            std::thread([] { VOK_Random::next(); }).join(); // another thread's default counts too
            right = right && VOK_Sim_Context::default_draws_in_game() == start + 2;
            VOK_Sim_Context::game_ended();
            VOK_Random::next();
            right = right && VOK_Sim_Context::default_draws_in_game() == start + 2;
            std::exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
