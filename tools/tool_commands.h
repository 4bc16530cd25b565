#pragma once
// The commands of tarnholt-tool, callable in-process for the tests. Each returns the exit code:
// 0 success, 1 failure (one line on err), 2 bad usage or a command not available.
#include <cstdio>
#include <string>
#include <vector>

int run_tool(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err);
