#pragma once
// The setup screen's checks of what arrives from the other machines before it is used as an index:
// row changes, readiness values and countdown counts.
#include <cstdint>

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
} // namespace morak_setup_rules
