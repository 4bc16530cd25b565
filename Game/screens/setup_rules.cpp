#include "Game/screens/setup_rules.h"

namespace morak_setup_rules {
bool row_change_valid(int code, int player, int value, int civilization_count) {
    if (player < 1 || player > 8) return false;
    switch (code) {
    case row_civilization:
        return value == random_civilization || (value >= 1 && value <= civilization_count);
    case row_color:
        return value >= 1 && value <= 8;
    case row_team:
        return value >= 1 && value <= 6;
    default:
        return false;
    }
}

int countdown_count(int value) {
    if (value == countdown_cancel || value == countdown_rejected) return countdown_cancel;
    return value >= 1 && value <= 10 ? value : -1;
}

int countdown_left(uint32_t start, uint32_t now) {
    const uint32_t elapsed = (now - start) / 1000;
    return elapsed >= 10 ? 0 : int(10 - elapsed);
}
} // namespace morak_setup_rules
