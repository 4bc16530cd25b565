// The tarnholt executable: the arguments become the Windows-style command line of the entry.
#include <string>

#include "Engine/game/program_entry.h"

int main(int argc, char** argv) {
    const std::string command_line = vok_build_command_line(argc, argv);
    constexpr int show_normal = 1;
    return WinMain(nullptr, nullptr, command_line.c_str(), show_normal);
}
