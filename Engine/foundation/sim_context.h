#pragma once
// The simulation state that the foundation's static services keep for whoever is simulating: the
// random generator's state, the current random value (the seed a world's update drew last, which
// sound groups read), the save stream's error flags and the unit AIs' scan state. Each world owns one context
// and installs it while it works (VOK_Sim_Scope), so two worlds in one process, or on two threads, never draw
// from or flag into each other's. Code that runs outside any world (tools, tests) uses its thread's default
// context; the main thread's default is the process's. Once a game has started, nothing but code
// outside any game draws from a default context (see for_draw).
//
// The static services (VOK_Random::next, VOK_Save_Stream::read_error, ...) always act on the current
// context, so their callers never name one. A function handed an open stream runs in its caller's
// context: the flags its reads and writes set are where the caller that opened the stream tests them.
#include <cstdint>

struct VOK_Sim_Context {
    // The generator's state; every context starts where the process's generator always started.
    uint32_t random_state = 1;
    // 0..32767; 0 until a world first sets it.
    int32_t current_random_value = 0;
    // The save stream's flags (see save_stream.h).
    int read_error = 0;
    int write_error = 0;
    // The unit AIs' area scan: whether the unit updated now has scanned, and how many owners the last
    // matching search saw. A world's, so one game never inherits another's.
    bool area_scanned = false;
    int32_t area_scan_owner_count = 0;

    // The context installed on this thread, else the thread's default.
    static VOK_Sim_Context& current();
    // The context a random draw takes its state from: current(). A draw from a thread's default
    // context while any world's game has started is counted: simulation code that misses its world's
    // scope then shows in the count (which world-run and the tests require to stay 0) instead of
    // desyncing a network game.
    static VOK_Sim_Context& for_draw();
    // A world reports the start of its game (its first update) and, on its end, the end of it.
    static void game_started();
    static void game_ended();
    // The draws from a default context while a game had started, since the process began.
    static int64_t default_draws_in_game();
};

// Installs a context as the thread's current one until the scope ends, then restores the one before
// (scopes nest). A null context keeps the current one.
class VOK_Sim_Scope {
  public:
    explicit VOK_Sim_Scope(VOK_Sim_Context* context);
    explicit VOK_Sim_Scope(VOK_Sim_Context& context) : VOK_Sim_Scope(&context) {}
    ~VOK_Sim_Scope();
    VOK_Sim_Scope(const VOK_Sim_Scope&) = delete;
    VOK_Sim_Scope& operator=(const VOK_Sim_Scope&) = delete;

  private:
    VOK_Sim_Context* previous_;
};

// VOK_Sim_Context::default_draws_in_game for the test executables' main, which declares it weak.
long long vok_default_context_draws();
