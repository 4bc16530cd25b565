/*
 * The functions here hold no state of their own. row_change_valid and countdown_count answer false
 * or -1 for a value out of range, while the draws work on the vectors they are given. seat_order,
 * assign_random_teams and assign_random_positions advance the Launch_Random passed in, and the
 * last two take a number of draws that depends on their input. Machines therefore agree only when
 * they make the same calls in the same order with equal arguments.
 */
#include "Game/screens/setup_rules.h"

#include <algorithm>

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
    // The unsigned subtraction stays right when the millisecond clock wraps: start 0xFFFFFF00 and
    // now 744 give 1000 ms, so 9 seconds are left.
    const uint32_t elapsed = (now - start) / 1000;
    return elapsed >= 10 ? 0 : int(10 - elapsed);
}

int Launch_Random::index(int count) {
    if (count <= 0) return 0;
    // The top draw would reach count itself: for 8, 8 * 32767 / 32767 is 8, which the min turns
    // into 7. A draw of 16384 gives 4.
    return std::min(count * next() / 32767, count - 1);
}

std::vector<int> seat_order(int count, Launch_Random& random) {
    std::vector<int> order;
    if (count <= 0) return order;
    const int start = random.index(count);
    for (int k = 0; k < count; ++k)
        order.push_back((start + k) % count);
    for (int swap = 0; swap < 10; ++swap) {
        // Two statements fix which index is drawn first; as arguments of one call their order
        // would be up to the compiler. Equal indices change nothing but still use two draws.
        const int a = random.index(count);
        const int b = random.index(count);
        std::swap(order[size_t(a)], order[size_t(b)]);
    }
    return order;
}

void assign_random_teams(std::vector<int>& teams, const std::vector<bool>& playing,
                         const std::vector<int>& order, Launch_Random& random) {
    constexpr int drawn = 6;
    int count[6] = {}; // seats per team 2..5
    int total = 0;
    for (size_t i = 0; i < teams.size() && i < playing.size(); ++i) {
        if (!playing[i]) continue;
        ++total;
        if (teams[i] >= 2 && teams[i] <= 5) ++count[teams[i]];
    }
    int used = 0;
    for (int t = 2; t <= 5; ++t)
        if (count[t] > 0) ++used;
    for (const int i : order) {
        if (i < 0 || size_t(i) >= teams.size() || size_t(i) >= playing.size()) continue;
        if (!playing[size_t(i)] || teams[size_t(i)] != drawn) continue;
        int team = 1;
        // With four drawn seats and no team in use, the first visited gets team 2, the second team
        // 3, and the others join the smallest team.
        if (total >= 4 && used < 2) {
            for (int t = 2; t <= 5 && team == 1; ++t)
                if (count[t] == 0) team = t;
            ++used;
        } else if (total >= 4) {
            // One of the smallest teams in use (a team of ten or more is never the smallest).
            int smallest = 0;
            for (int t = 2; t <= 5; ++t)
                if (count[t] > 0 && count[t] < 10 && (smallest == 0 || count[t] < smallest))
                    smallest = count[t];
            std::vector<int> ties;
            for (int t = 2; t <= 5; ++t)
                if (count[t] == smallest) ties.push_back(t);
            if (!ties.empty()) team = ties[size_t(random.index(int(ties.size())))];
        }
        // Counted at once, so that the next drawn seat sees the new sizes.
        if (team >= 2) ++count[team];
        teams[size_t(i)] = team;
    }
}

bool assign_random_positions(const std::vector<int>& offered, int scenario_players,
                             const std::vector<bool>& playing, std::vector<int>& positions,
                             Launch_Random& random) {
    bool free[8] = {};
    int free_count = 0;
    for (const int p : offered)
        if (p >= 0 && p < 8 && !free[p]) {
            free[p] = true;
            ++free_count;
        }
    const int seats = int(std::count(playing.begin(), playing.end(), true));
    // Tested before `positions` is written, so a refusal leaves it untouched. It also ensures a
    // free position for each playing seat, so `position` is not -1 when it indexes `free` below.
    if (free_count < seats) return false;
    positions.assign(playing.size(), -1);
    const int below = std::clamp(scenario_players, 0, 8);
    for (size_t i = 0; i < playing.size(); ++i) {
        if (!playing[i]) continue;
        int position = -1;
        for (int p = 0; p < below && position < 0; ++p)
            if (free[p]) position = p;
        // Offered positions past the scenario's player count still seat a player.
        for (int p = 0; p < 8 && position < 0; ++p)
            if (free[p]) position = p;
        for (int tries = 0; tries < 1000 && below > 0; ++tries) {
            const int p = random.index(below);
            if (free[p]) {
                position = p;
                break;
            }
        }
        free[position] = false;
        positions[i] = position;
    }
    return true;
}
} // namespace morak_setup_rules
