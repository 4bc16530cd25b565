// tarnholt-tool: the game's file formats for modders and checks (see tools/tool_commands.cpp).
#include "tools/tool_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return run_tool(args, stdin, stdout, stderr);
}
