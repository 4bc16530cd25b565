// The tarnholt executable: the test options come first (Game/app/test_options.h); the other
// arguments become the Windows-style command line of the entry.
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/game/program_entry.h"
#include "Game/app/morak_game.h"
#include "Game/app/test_options.h"

int main(int argc, char** argv) {
    MORAK_Test_Options& options = morak_test_options();
    std::string error;
    const int first = morak_take_test_options(argc, argv, options, error);
    if (first < 0) {
        std::fprintf(stderr, "tarnholt: %s\n", error.c_str());
        return 2;
    }
    if (!options.input.empty() && !options.script.load(options.input, 1LL << 40, error)) {
        std::fprintf(stderr, "tarnholt: %s\n", error.c_str());
        return 2;
    }
    std::vector<const char*> words{argv[0]};
    for (int i = first; i < argc; ++i) words.push_back(argv[i]);
    const std::string command_line = vok_build_command_line(int(words.size()), words.data());
    constexpr int show_normal = 1;
    return WinMain(nullptr, nullptr, command_line.c_str(), show_normal, morak_make_game);
}
