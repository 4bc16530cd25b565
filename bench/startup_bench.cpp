// Starting a new game as the player does from the setup screen: the world of a random map on the giant
// map with eight players (all but the first computer players), the game screen, and its first frame
// drawn. The application object is made once, on a copy of the built game folder in a temporary folder
// of its own with the user folders pointed inside it and the dummy window and sound drivers; between
// starts the game is left again (not timed), so each start begins from the main menu.
#include "Engine/game/startup_record.h"
#include "Engine/map/map.h"
#include "Game/app/morak_game.h"
#include "Game/app/test_options.h"
#include "Game/screens/main_menu.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"
#include "Platform/win_messages.h"
#include "Platform/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace startup_bench {
namespace {

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

double seconds_between(bench_clock::time_point a, bench_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A temporary folder holding a copy of the built game folder, made the current directory, with the
// user folders and the drivers pointed as a headless run needs; all is put back and removed at the end.
class Startup_Folder {
  public:
    Startup_Folder() {
        const std::string unique = plat_make_temp_file(nullptr, "tarnholt-startbench-");
        if (unique.empty()) return;
        fs::remove(unique);
        root_ = unique;
        std::error_code ec;
        const fs::path game = fs::path(TARNHOLT_SAMPLE_DATA).parent_path().parent_path();
        fs::create_directories(root_ / "game", ec);
        fs::copy(game, root_ / "game", fs::copy_options::recursive, ec);
        if (ec || !fs::exists(root_ / "game" / "data" / "interfac.drs")) {
            error_ = "cannot copy the built game folder " + game.string() + " (build the content first)";
            return;
        }
        for (const char* sub : {"home", "config", "state", "data", "cache"})
            fs::create_directories(root_ / sub, ec);
        point("HOME", root_ / "home");
        point("XDG_CONFIG_HOME", root_ / "config");
        point("XDG_STATE_HOME", root_ / "state");
        point("XDG_DATA_HOME", root_ / "data");
        point("XDG_CACHE_HOME", root_ / "cache");
        point("SDL_VIDEODRIVER", "dummy");
        point("SDL_AUDIODRIVER", "dummy");
        home_ = fs::current_path();
        fs::current_path(root_ / "game");
        ok_ = true;
    }
    ~Startup_Folder() {
        std::error_code ec;
        if (!home_.empty()) fs::current_path(home_, ec);
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    Startup_Folder(const Startup_Folder&) = delete;
    Startup_Folder& operator=(const Startup_Folder&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

  private:
    void point(const char* var, const fs::path& value) {
        const char* old = std::getenv(var);
        saved_.emplace_back(var, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(var, value.c_str(), 1);
    }

    fs::path root_, home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string error_ = "cannot make the temporary folder";
    bool ok_ = false;
};

// The application object with one mark: the time the new game's world stands made and seated, which
// its start traces just before it opens the game screen.
class Timed_Game : public MORAK_Game {
  public:
    using MORAK_Game::MORAK_Game;
    void trace(const std::string& what, const std::string& text) override {
        if (what == "start" && text.rfind("seed ", 0) == 0) world_made = bench_clock::now();
        MORAK_Game::trace(what, text);
    }
    bench_clock::time_point world_made{};
};

// Every message the window has waiting, handled as the game's message loop does.
void pump_messages() {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

MORAK_New_Game_Setup giant_eight_player_setup() {
    MORAK_New_Game_Setup setup;
    setup.map_size = 5; // giant
    setup.seats.push_back({"Player", 0, 30, 1, 1});
    for (int i = 2; i <= 8; ++i)
        setup.seats.push_back({"Computer " + std::to_string(i), 4, 30, i, 1});
    return setup;
}

} // namespace

static void BM_StartNewGameGiantMapEightPlayers(benchmark::State& state) {
    Startup_Folder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    // The same map on every start.
    MORAK_Test_Options& options = morak_test_options();
    const bool saved_has_seed = options.has_seed;
    const uint32_t saved_seed = options.seed;
    auto restore_options = [&] {
        options.has_seed = saved_has_seed;
        options.seed = saved_seed;
    };
    options.has_seed = true;
    options.seed = 20261217;

    VOK_Startup_Record record;
    vok_fill_startup_record(&record, nullptr, nullptr, "NOSOUND", 1);
    auto game = std::make_unique<Timed_Game>(&record, 0);
    if (game->get_error_code() == VOK_ERR_NONE) game->start();
    if (game->get_error_code() != VOK_ERR_NONE || !game->back_buffer_area) {
        state.SkipWithError(
            ("the game cannot start: error " + std::to_string(game->get_error_code())).c_str());
        game.reset();
        restore_options();
        return;
    }
    pump_messages();
    const MORAK_New_Game_Setup setup = giant_eight_player_setup();

    double world_s = 0, screen_s = 0, frame_s = 0;
    for (auto _ : state) {
        game->world_made = {};
        const auto start = bench_clock::now();
        const int started = game->start_new_game(setup, MORAK_Screen_Main_Menu::screen_name);
        const auto screen_open = bench_clock::now();
        if (!started || !game->game_screen()) {
            state.SkipWithError("the new game did not start");
            break;
        }
        // The first idle step updates the world and the game screen once; then the frame is painted as
        // the message loop paints it.
        const uint32_t frames = game->frames_this_second;
        game->handle_idle();
        SendMessage(game->main_window, WM_PAINT, 0, 0);
        const auto drawn = bench_clock::now();
        if (game->frames_this_second == frames) {
            state.SkipWithError("the game screen drew no frame");
            break;
        }
        // Nature's player and the eight seats, on the 240-tile map.
        const MORAK_World* w = game->game_world();
        if (!w || !w->map || w->map->width != 240 || w->player_count() != 9) {
            state.SkipWithError("the new game is not the giant map with eight players");
            break;
        }
        state.SetIterationTime(seconds_between(start, drawn));
        const auto made = game->world_made == bench_clock::time_point{} ? screen_open : game->world_made;
        world_s += seconds_between(start, made);
        screen_s += seconds_between(made, screen_open);
        frame_s += seconds_between(screen_open, drawn);

        // Back to the main menu, with the world gone.
        game->leave_game();
        pump_messages();
        if (game->world) {
            state.SkipWithError("leaving the game kept its world");
            break;
        }
    }
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["world_ms"] = world_s * 1000 / n;
        state.counters["screen_ms"] = screen_s * 1000 / n;
        state.counters["frame_ms"] = frame_s * 1000 / n;
    }
    game.reset();
    restore_options();
}
BENCHMARK(BM_StartNewGameGiantMapEightPlayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
} // namespace startup_bench
