#pragma once
// learn-info FILE: reads a computer player's learning file as the game does and prints
// "learn W H events E seen S sites A B C D special N defend M" (used records, site counts by kind).
// A bad file: exit 1 with one line naming the fault.
#include <cstdio>
#include <string>
#include <vector>

int learn_info_command(const std::vector<std::string>& args, FILE* out, std::string& error);
