#pragma once
// tarnholt-tool ai-check: loads a computer player's rule script against the vocabulary of a main data
// file, as the game does, and reports the rule set or the script's first error; it can write the rule
// store and the shared script state as a saved game holds them, and list the vocabulary.
#include <cstdio>
#include <string>
#include <vector>

// 0 with the script loaded, 1 when it fails (error holds "FILE:LINE: error CODE: TEXT"), 2 for a bad
// option or a data file that cannot be read (error holds the reason).
int ai_check_command(const std::vector<std::string>& args, FILE* out, std::string& error);
