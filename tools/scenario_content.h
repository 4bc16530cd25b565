#pragma once
// The game's sample scenarios and campaign, written by the engine from the built main data file:
// scenario/ford.sc1 (objects of each engine level for two players, a timed event, an embedded rule
// script), scenario/bridge.sc1 (the same ground with other texts) and campaign/river.cp1 of the two.
#include <string>
#include <vector>

// Writes them into the game folder; false with the reasons added to errors.
bool write_sample_scenarios(const std::string& game_dir, std::vector<std::string>& errors);
