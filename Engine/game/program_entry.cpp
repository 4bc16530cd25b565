#include "Engine/game/program_entry.h"

#include <cstdio>

#include "Platform/paths.h"

std::string vok_build_command_line(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
        if (line.size() >= 255) break;
    }
    if (line.size() > 255) line.resize(255);
    return line;
}
