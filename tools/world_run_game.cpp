/*
 * Turns comma-separated KEY=N text into integer settings and divides a game's seats into teams.
 * Each item is stored as soon as it passes, so a bad item later in the text leaves the earlier
 * ones in place, while wanted is raised only when the whole text was good. The team count stored
 * here is the one the seat arithmetic divides by.
 */
#include "tools/world_run_game.h"

#include <cstdlib>

bool World_Run_Game::parse(const std::string& text, std::string& error) {
    struct Key {
        const char* name;
        int* field;
        long long limit;
    };
    const Key keys[] = {{"type", &type, 7},           {"victory", &victory, 11}, {"value", &value, 100000000},
                        {"resources", &resources, 3}, {"age", &age, 6},          {"map-size", &map_size, 5},
                        {"cheats", &cheats, 1},       {"difficulty", &difficulty, 4},
                        {"teams", &teams, 4}};
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find(',', at);
        const std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const Key* key = nullptr;
        for (const Key& k : keys)
            if (name == k.name) key = &k;
        if (!key || eq == std::string::npos) {
            error = "--game: unknown key '" + name + "' (type, victory, value, resources, age, map-size, cheats, difficulty, teams)";
            return false;
        }
        const std::string digits = item.substr(eq + 1);
        char* stop = nullptr;
        // More than ten digits become -1 without a conversion, which the lower limit then refuses
        // along with the empty value.
        const long long v = digits.empty() || digits.size() > 10 ? -1 : std::strtoll(digits.c_str(), &stop, 10);
        const long long least = key->field == &teams ? 1 : 0;
        if (v < least || v > key->limit || !stop || *stop ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            error = "--game: " + name + " needs a number from " + std::to_string(least) + " to " +
                    std::to_string(key->limit);
            return false;
        }
        *key->field = static_cast<int>(v);
        if (key->field == &map_size) map_size_named = true;
        if (end == std::string::npos) break;
        // After a trailing comma at equals the text's size, so the loop runs once more and refuses
        // the empty name.
        at = end + 1;
    }
    wanted = true;
    return true;
}

int World_Run_Game::team_of(int slot, int players) const {
    if (teams <= 1 || slot < 0 || slot >= players) return 1;
    // With 8 players in 3 teams size is 2 and longer 2: slots 0 to 5 fill two runs of three, and
    // slot 6 gives 2 + (6 - 6) / 2, so team 4. With fewer players than teams size is 0, but the
    // first branch then takes every seat, so nothing divides by it.
    const int size = players / teams, longer = players % teams;
    // The first `longer` runs hold size + 1 seats.
    const int run = slot < longer * (size + 1) ? slot / (size + 1) : longer + (slot - longer * (size + 1)) / size;
    return 2 + run;
}
