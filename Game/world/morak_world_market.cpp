// The shared market prices of food, carbon and metal, and the teams that allied players form.
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_services.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>

namespace {

// The price of one game event for the application: a price changed (resource number).
constexpr int event_price_changed = 128;

} // namespace

// A resource out of range gives -1, which callers can tell from a price.
void MORAK_World::get_market_price(int resource, float* price) const {
    if (!price) return;
    *price = resource >= 0 && resource < market_resources ? market_prices[resource] : -1.0f;
}

// Works out one trade for market_buy and market_sell. The step is positive in both cases; the
// caller adds or subtracts it.
void MORAK_World::market_step(int /*trade_count*/, float accumulator, float* new_accumulator,
                              float* price_step) {
    // Every range of the accumulator trades at the same rate, 0.03 in single precision; a hundred
    // of it is a little below 3, so each trade moves the price by 0.02.
    const float rate = 0.03f;
    const double next = static_cast<double>(accumulator) + 100.0 * static_cast<double>(rate);
    // Kept in double until the cast cuts it down: 2.99999993 becomes 2 and the step 0.02. Rounded
    // to float first it would be 3, and the step 0.03.
    const double difference = std::fabs(next - static_cast<double>(accumulator));
    if (new_accumulator) *new_accumulator = static_cast<float>(next);
    if (price_step)
        *price_step = static_cast<float>(static_cast<double>(static_cast<int64_t>(difference)) * 0.01);
}

// trade_counts holds purchases less sales. When a purchase brings it back to 0, the price returns
// to the base exactly, so steps lost at a limit leave no lasting shift.
void MORAK_World::market_buy(int resource) {
    if (resource < 0 || resource >= market_resources) return;
    float& price = market_prices[resource];
    const float old_price = price;
    if (++trade_counts[resource] == 0) {
        trade_steps[resource] = 0.0f;
        price = market_base_price(resource);
    } else {
        float step = 0.0f;
        market_step(trade_counts[resource], trade_steps[resource], &trade_steps[resource], &step);
        price = price + step;
        // The count still rises at the limit, so as many sales are needed to get back to the base.
        if (price > max_price) price = max_price;
    }
    if (price != old_price) get_services().notify(event_price_changed, -1, resource, 0, 0);
}

// The mirror of market_buy: the count falls, and reaching 0 from above restores the base price.
void MORAK_World::market_sell(int resource) {
    if (resource < 0 || resource >= market_resources) return;
    float& price = market_prices[resource];
    const float old_price = price;
    if (--trade_counts[resource] == 0) {
        trade_steps[resource] = 0.0f;
        price = market_base_price(resource);
    } else {
        float step = 0.0f;
        // The accumulator grows on sales too; just the price goes down.
        market_step(trade_counts[resource], trade_steps[resource], &trade_steps[resource], &step);
        price = price - step;
        if (price < min_price) price = min_price;
    }
    if (price != old_price) get_services().notify(event_price_changed, -1, resource, 0, 0);
}

// The first two display slots are swapped against the resource numbers.
int MORAK_World::get_market_display_value(int resource) const {
    switch (resource) {
    case 0:
        return market_display[1];
    case 1:
        return market_display[0];
    case 2:
        return market_display[2];
    default:
        return 0;
    }
}

// Makes one opposite trade for each resource out of balance, so a count of 5 needs five drifts
// without other trading to reach the base price. A count of 0 is left alone.
void MORAK_World::market_drift() {
    last_market_drift = static_cast<int32_t>(world_time);
    for (const int r : {1, 0, 2}) {
        if (trade_counts[r] > 0)
            market_sell(r);
        else if (trade_counts[r] < 0)
            market_buy(r);
    }
}

// Team 1 means no team, and real teams run from 2 to 5. Each player still without a team gathers
// the teamless players who are mutual allies with him.
void MORAK_World::update_teams() {
    if (teams_locked) return;
    for (uint8_t& t : team_bytes)
        t = 1;
    // Team bytes exist for players 1 to 9, the stances for 0 to 8.
    const int last = std::min(player_count(), VOK_Player::max_players);
    // Both stances must be 0 and both players must want allied victory; a one-sided alliance forms
    // no team.
    auto mutual = [&](const VOK_Player* a, const VOK_Player* b) {
        return a->get_diplomacy_stance(b->number) == 0 && b->get_diplomacy_stance(a->number) == 0 &&
               a->get_allied_victory() && b->get_allied_victory();
    };
    int next = 2;
    for (int k = 1; k < last && next != 1; ++k) {
        const VOK_Player* pk = get_player(k);
        if (!pk || team_bytes[k - 1] != 1) continue;
        bool found = false;
        // Players are compared with k alone, not with each other. If 1 and 2 are mutual, and 2 and
        // 3, but not 1 and 3, then 1 and 2 become a team and 3 stays at 1.
        for (int l = 1; l < last; ++l) {
            const VOK_Player* pl = get_player(l);
            if (l == k || !pl || team_bytes[l - 1] != 1 || !mutual(pk, pl)) continue;
            team_bytes[l - 1] = static_cast<uint8_t>(next);
            found = true;
        }
        if (found) {
            team_bytes[k - 1] = static_cast<uint8_t>(next);
            // After team 5 next becomes 1, which ends the outer loop: there is no fifth team.
            next = next == 5 ? 1 : next + 1;
        }
    }
}

// Sums score entries 31 and 80, each cut to a whole number; -1 means there is no such player or no
// conditions.
int MORAK_World::get_player_score_value(int player) const {
    const VOK_Player* p = player >= 1 && player < player_count() ? get_player(player) : nullptr;
    if (!p || !p->victory) return -1;
    return static_cast<int>(p->victory->get_entry_value(31)) +
           static_cast<int>(p->victory->get_entry_value(80));
}

// Equal scores go to the lower number: if 2 and 4 share the team's top score, only 2 gets 1.
// Without a team or a score above 0 the answer is 0.
int MORAK_World::is_team_best_player(int player) const {
    if (player < 1 || player > 8) return 0;
    const int team = get_team(player);
    const int score = get_player_score_value(player);
    if (team <= 1 || score <= 0) return 0;
    for (int other = 1; other <= 8; ++other) {
        if (other == player || get_team(other) != team) continue;
        const int s = get_player_score_value(other);
        if (s > score || (other < player && s == score)) return 0;
    }
    return 1;
}
