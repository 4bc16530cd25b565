#include "Engine/foundation/sim_context.h"

#include <atomic>

namespace {

// Constant-initialised, so a thread pays nothing to set them up.
thread_local VOK_Sim_Context thread_default;
thread_local VOK_Sim_Context* installed = nullptr;
// The worlds whose game has started and not ended, and the draws from default contexts meanwhile.
std::atomic<int32_t> games_running{0};
std::atomic<int64_t> default_draws{0};

} // namespace

VOK_Sim_Context& VOK_Sim_Context::current() {
    return installed ? *installed : thread_default;
}

VOK_Sim_Context& VOK_Sim_Context::for_draw() {
    if (installed) return *installed;
    if (games_running.load(std::memory_order_relaxed) > 0)
        default_draws.fetch_add(1, std::memory_order_relaxed);
    return thread_default;
}

void VOK_Sim_Context::game_started() {
    games_running.fetch_add(1, std::memory_order_relaxed);
}

void VOK_Sim_Context::game_ended() {
    games_running.fetch_sub(1, std::memory_order_relaxed);
}

int64_t VOK_Sim_Context::default_draws_in_game() {
    return default_draws.load(std::memory_order_relaxed);
}

// What the test executables' main reads after each test (weak there, so an executable without the
// simulation needs none).
long long vok_default_context_draws() {
    return VOK_Sim_Context::default_draws_in_game();
}

VOK_Sim_Scope::VOK_Sim_Scope(VOK_Sim_Context* context) : previous_(installed) {
    if (context) installed = context;
}

VOK_Sim_Scope::~VOK_Sim_Scope() {
    installed = previous_;
}
