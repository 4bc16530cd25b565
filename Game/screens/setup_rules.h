#pragma once
// The setup screen's checks of what arrives from the other machines before it is used as an index:
// row changes, readiness values and countdown counts; and the launch's draws (seat order, drawn teams,
// scenario start positions), which every machine makes alike from the game's seed.
#include <cstdint>
#include <vector>

namespace morak_setup_rules {
// Row change codes (the notification codes of a client's civilization, colour and team).
constexpr int row_civilization = 6097, row_color = 6096, row_team = 6098;
constexpr int random_civilization = 30;
// A countdown count that cancels (666) and the cancel of a rejected player (667).
constexpr int countdown_cancel = 666, countdown_rejected = 667;

// 1 when a row change of player (1-8) may be applied: a civilization 1..count or 30, a colour
// 1-8, a team 1-6.
bool row_change_valid(int code, int player, int value, int civilization_count);
// The count a client takes from the host: 666 for 666 and 667, 1-10 as they are, -1 (ignored) for
// any other value.
int countdown_count(int value);
// The seconds left of a countdown started at `start` (ms), 10 at its start, 0 once it has run out.
// A running flag, not the start's value, says whether a countdown runs: a clock at 0 is a time.
int countdown_left(uint32_t start, uint32_t now);

// The launch's random draws: the simulation's generator (0..32767 a draw) started from the game's
// seed, so that every machine of a network game draws the same values in the same order.
class Launch_Random {
  public:
    explicit Launch_Random(uint32_t seed) : state(seed) {}
    int next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
    // An index below `count` (count x draw / 32767, the top draw kept below count).
    int index(int count);

  private:
    uint32_t state;
};

// The order in which the launch visits `count` seats: a drawn start, then ten drawn swaps.
std::vector<int> seat_order(int count, Launch_Random& random);

// Gives every playing seat whose team is 6 (drawn) a team, visiting seats in `order`: with fewer than
// four playing seats no team (1); else while fewer than two of teams 2..5 are in use the first unused
// one; else one of the smallest teams in use, drawn. `teams` holds 1..6 per seat; `playing` marks the
// seats held by a person or a computer.
void assign_random_teams(std::vector<int>& teams, const std::vector<bool>& playing,
                         const std::vector<int>& order, Launch_Random& random);

// Scenario start positions for the playing seats: each, in seat order, takes the first free offered
// position below the scenario's player count (the first free offered one when none is below it),
// then up to 1000 draws below the player count replace it by the first free one hit. `offered` are the
// positions 0..7 the scenario offers; with fewer of them than playing seats nothing changes. Answers
// whether positions were given; `positions` holds a position per seat, -1 for seats not playing.
bool assign_random_positions(const std::vector<int>& offered, int scenario_players,
                             const std::vector<bool>& playing, std::vector<int>& positions,
                             Launch_Random& random);
} // namespace morak_setup_rules
