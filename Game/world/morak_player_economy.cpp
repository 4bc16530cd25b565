// The player's resources: costs with reservations, housing and the population cap, cost breakdowns,
// the market, tribute, the prepaid stock, the commanders' reveal, age advances, the trade estimate
// and the slots of the special work action.
#include "Game/world/morak_player.h"

#include "Engine/data/research_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_market.h"

#include <cmath>

namespace {

// The game's unit or building type (code 70 or 80) of the index, else none.
const MORAK_Master_Combat_Object* game_type_of(const VOK_Player* p, int index) {
    const VOK_Master_Static_Object* t = p->get_master_type(index);
    // Types with a code below 70 carry no game costs and are turned away before the cast, so
    // callers treat them like a missing type.
    if (!t || t->type_code < 70) return nullptr;
    return dynamic_cast<const MORAK_Master_Combat_Object*>(t);
}

// A research id or an age attribute's value as an id; -1 for what names none.
int id_of(float v) {
    // The range test comes before the cast because converting a float outside the integer's range
    // is undefined. NaN fails both comparisons and also gives -1. A fraction is dropped: 101.7
    // becomes 101.
    return v > -32769.0f && v < 32768.0f ? static_cast<int>(v) : -1;
}

MORAK_Market* market_of(VOK_Game_World* world) {
    // The market is an interface the world object may implement beside its engine base, so this
    // casts across to it. It yields null for a null world or one without a market.
    return dynamic_cast<MORAK_Market*>(world);
}

} // namespace

// ---- costs ----

bool MORAK_Player::cost_entries(int master_index, bool carrier, int16_t types[3], int16_t amounts[3],
                                uint8_t paid[3]) const {
    // Copies a type's three cost entries out. On false the arrays are left as they were, so
    // callers must not read them then.
    const MORAK_Master_Combat_Object* t = game_type_of(this, master_index);
    if (!t) return false;
    // With carrier set, a building may name another type whose costs stand in for its own. If that
    // type is missing or is not a game type, the building's own costs are kept.
    if (carrier)
        if (const auto* b = dynamic_cast<const MORAK_Master_Building_Object*>(t); b && b->cost_carrier >= 0)
            if (const MORAK_Master_Combat_Object* c = game_type_of(this, b->cost_carrier)) t = c;
    for (int i = 0; i < 3; ++i) {
        types[i] = t->costs[i].cost_type;
        amounts[i] = t->costs[i].cost_amount;
        paid[i] = t->costs[i].cost_used;
    }
    return true;
}

// Builds the price as the player would pay it: where a resource runs short but the purchase is
// still possible, the missing part is moved to resource 3. The outputs are reset first, so an
// unknown type leaves empty entries and a null name.
void MORAK_Player::get_cost_breakdown(int master_index, const char** name, int16_t types[3], float amounts[3],
                                      float count) {
    for (int i = 0; i < 3; ++i) {
        types[i] = -1;
        amounts[i] = 0.0f;
    }
    if (name) *name = nullptr;
    const bool affordable = can_afford(master_index, nullptr, 1.0f, 0, 0, 0);
    int16_t t[3], a[3];
    uint8_t paid[3];
    if (!cost_entries(master_index, false, t, a, paid)) return;
    if (name) {
        const VOK_Master_Static_Object* m = get_master_type(master_index);
        *name = m && m->name ? m->name->c_str() : nullptr;
    }
    float shortfall = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (t[i] < 0) continue;
        // The scaled amount is cut to a whole number: 25 at a count of 1.5 gives 37.
        float amount = static_cast<float>(vok_trunc(static_cast<float>(a[i]) * count));
        const float stock = attribute(t[i]);
        // Example: a price of 100 with 60.4 in stock, and affordable. The stock is cut to 60, 40
        // goes into the shortfall and the entry shows 60. When the purchase is not affordable the
        // full 100 stays, so the player sees the real price.
        if (amount > stock && affordable) {
            const float cut = static_cast<float>(vok_trunc(stock));
            shortfall += amount - cut;
            amount = cut;
        }
        types[i] = t[i];
        amounts[i] = amount;
    }
    if (shortfall > 0.0f)
        for (int i = 0; i < 3; ++i)
            if (types[i] == 3 || types[i] == -1) {
                types[i] = 3;
                amounts[i] += shortfall;
                break;
            }
    // Entries that came to nothing are marked unused, for instance a resource with no stock whose
    // whole price moved to resource 3.
    for (int i = 0; i < 3; ++i)
        if (amounts[i] <= 0.0f) types[i] = -1;
}

int MORAK_Player::get_total_cost_of_type(int master_index) {
    int16_t types[3];
    float amounts[3];
    get_cost_breakdown(master_index, nullptr, types, amounts, 1.0f);
    // Adding all three is correct because unused entries hold zero.
    return vok_trunc(amounts[0] + amounts[1] + amounts[2]);
}

bool MORAK_Player::is_type_buildable(int master_index) const {
    const VOK_Master_Static_Object* t = get_master_type(master_index);
    // The main building, id 109, counts as buildable even when it is not enabled or its type is
    // missing.
    return (t && t->enabled) || master_index == 109;
}

// This is not the price but the use of storage type 4. A type stores a negative amount for what it
// takes up, so -1 is returned as 1, and a type that provides 5 returns -5.
float MORAK_Player::get_cost_of_type(int master_index) const {
    const VOK_Master_Static_Object* t = get_master_type(master_index);
    if (!t) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
        if (t->storage_type[i] == 4) sum += t->storage_amount[i];
    return -sum;
}

// Adds to parts and does not clear it, so callers start from zeros. Only resources 0 to 3 are
// gathered, and two entries of the same resource are summed. With nothing to look up, parts stays
// unchanged.
void MORAK_Player::get_cost_parts(int index, int research_flag, int16_t parts[4]) const {
    if (research_flag) {
        if (!research) return;
        VOK_Research_Cost costs[3];
        research->get_costs(index, costs);
        for (const VOK_Research_Cost& c : costs)
            if (c.type >= 0 && c.type <= 3) parts[c.type] = static_cast<int16_t>(parts[c.type] + c.amount);
        return;
    }
    const MORAK_Master_Combat_Object* t = game_type_of(this, index);
    if (!t) return;
    for (const MORAK_Cost& c : t->costs)
        if (c.cost_type >= 0 && c.cost_type <= 3)
            parts[c.cost_type] = static_cast<int16_t>(parts[c.cost_type] + c.cost_amount);
}

// Raises the reserved totals without touching the stock itself; checks such as can_buy_resource
// subtract them when asked to.
void MORAK_Player::reserve_cost(int index, int research_flag) {
    int16_t parts[4] = {};
    get_cost_parts(index, research_flag, parts);
    for (int r = 0; r < 4; ++r)
        reserved_amounts[r] += static_cast<float>(parts[r]);
}

// The cost is worked out anew rather than remembered, so each release must use the same index and
// flag as its reserve_cost for the totals to return to where they were.
void MORAK_Player::release_cost(int index, int research_flag) {
    int16_t parts[4] = {};
    get_cost_parts(index, research_flag, parts);
    for (int r = 0; r < 4; ++r)
        reserved_amounts[r] -= static_cast<float>(parts[r]);
}

void MORAK_Player::add_reserved(int resource, float amount) {
    // A NaN or infinity is refused because, once added, no later subtraction could bring the total
    // back.
    if (resource >= 0 && resource < 4 && std::isfinite(amount)) reserved_amounts[resource] += amount;
}

void MORAK_Player::subtract_reserved(int resource, float amount) {
    if (resource >= 0 && resource < 4 && std::isfinite(amount)) reserved_amounts[resource] -= amount;
}

bool MORAK_Player::can_afford_research(int research_id, int* failing, int subtract_reserved, int subtract_escrow) {
    if (!research) {
        // Without research state no particular resource is at fault, so failing is set to -1.
        if (failing) *failing = -1;
        return false;
    }
    // Only the answer 1 counts as affordable; any other code from the research state means no.
    return research->can_afford(research_id, failing, subtract_reserved != 0, subtract_escrow != 0) == 1;
}

void MORAK_Player::set_research_enabled(int research_id, int flag) {
    if (!research) return;
    // Exactly 1 enables; any other flag value, nonzero ones included, disables.
    if (flag == 1)
        research->enable(research_id);
    else
        research->disable(research_id);
}

// ---- ages ----

void MORAK_Player::advance_age(int code) {
    // The ages follow the order 59, 60, 61, 63, then 39 for the last step, which is not numeric
    // order. Any other code returns before anything changes.
    if (code != 59 && code != 60 && code != 61 && code != 63 && code != 39) return;
    if (research) {
        VOK_Player_Research& r = *research;
        // The codes are attribute numbers, and the attribute's value names the research of that
        // age, so the ids come from the player's data.
        const auto id = [&](int a) { return id_of(attribute(a)); };
        // The age of attribute a comes after the age of attribute b and everything b opens.
        const auto step = [&](int a, int b) {
            // Age a is disabled first so that completing b with its dependents cannot carry on
            // through a as well. It is then enabled again and completed by itself, leaving a's own
            // dependents open.
            r.disable(id(a));
            r.complete_with_dependents(id(b));
            r.enable(id(a));
            r.complete(id(a));
        };
        if (code == 59) {
            r.complete(id(59));
        } else {
            // Each later code runs all the steps before it. Code 61, for example, runs step(60,
            // 59) and then step(61, 60).
            step(60, 59);
            if (code == 61 || code == 63 || code == 39) step(61, 60);
            if (code == 63 || code == 39) step(63, 61);
            // Code 39 has no further age to hold back, so the age of attribute 63 is completed
            // with everything it opens.
            if (code == 39) r.complete_with_dependents(id(63));
        }
    }
    set_attribute(99, 0.0f);
}

int MORAK_Player::get_rival_civilians() const {
    int sum = 0;
    if (!world) return 0;
    // Counting starts at 1 because player 0 is the nature player.
    for (int n = 1; n < world->player_count(); ++n) {
        const VOK_Player* other = world->get_player(n);
        if (!other || other == this || other->game_status != 0) continue;
        // Only an alliance declared by both sides excludes a player; one that is returned by
        // neither or by one side only is still counted as a rival.
        if (is_ally(n) && other->is_ally(number)) continue;
        float v = 0.0f;
        other->get_attribute(37, &v);
        sum += vok_trunc(v);
    }
    return sum;
}

VOK_Static_Object* MORAK_Player::find_main_building() const {
    if (!objects) return nullptr;
    // The first live building of id 109 in the list is taken, so with several of them the list
    // order decides.
    for (VOK_Static_Object* o : objects->entries)
        if (o && o->master && o->master->id == 109 && o->state == 2) return o;
    return nullptr;
}

int32_t MORAK_Player::get_main_building_x() {
    const VOK_Static_Object* o = find_main_building();
    if (!o) return start_x;
    // Gives a point just outside the low edge of the building: at 50.5 with size 2 it is 50 - 2 -
    // 0.5 = 47.5, cut to 47. Without a main building the player's start position is used.
    return vok_trunc(static_cast<float>(vok_trunc(o->x)) - o->master->size_x - 0.5f);
}

int32_t MORAK_Player::get_main_building_y() {
    const VOK_Static_Object* o = find_main_building();
    if (!o) return start_y;
    return vok_trunc(static_cast<float>(vok_trunc(o->y)) - o->master->size_y - 0.5f);
}

// ---- market and tribute ----

int MORAK_Player::get_market_price(int resource, int mode) const {
    MORAK_Market* market = market_of(world);
    // A resource that is not traded, or a world without a market, is priced at 0.
    if (resource < 0 || resource > 2 || !market) return 0;
    const float c = attribute(78);
    // The market's price is for one unit, so it is scaled to a lot of 100. With price 1.0 and a
    // rate of 0.3 in attribute 78, mode 1 (buying) gives 130, mode 2 (selling) gives 70 and any
    // other mode the bare 100.
    const float x = market->get_market_price(resource) * 100.0f;
    if (mode == 1) {
        const int32_t v = vok_trunc(x + x * c + 0.5f);
        // Buying has a floor of 25, the same one market_buy applies, so that the shown price and
        // the charged one agree on cheap lots.
        return v < 25 ? 25 : v;
    }
    if (mode == 2) return vok_trunc(x - x * c + 0.5f);
    return vok_trunc(x);
}

bool MORAK_Player::can_buy_resource(int resource, int* lot, int subtract_reserved, int subtract_escrow) const {
    if (lot) *lot = 100;
    float nova = attribute(3);
    if (subtract_reserved) nova -= reserved_amounts[3];
    if (subtract_escrow) nova -= escrow_amounts[3];
    return nova >= static_cast<float>(get_market_price(resource, 1));
}

bool MORAK_Player::has_attribute_100(int attribute_index, int subtract_reserved, int subtract_escrow) const {
    float v = attribute(attribute_index);
    // Reserved and escrow amounts exist for the first four resources only, so other attributes are
    // compared without any deduction and stay inside those arrays.
    if (attribute_index >= 0 && attribute_index < 4) {
        if (subtract_reserved) v -= reserved_amounts[attribute_index];
        if (subtract_escrow) v -= escrow_amounts[attribute_index];
    }
    return v >= 100.0f;
}

bool MORAK_Player::market_sell(int resource, int times) {
    MORAK_Market* market = market_of(world);
    if (resource < 0 || resource > 2 || !market) return false;
    bool sold = false;
    const float c = attribute(78);
    // Sells lot by lot and stops at the first one that cannot go through. The result is true once
    // a single lot has been sold, even if fewer than asked.
    for (int i = 0; i < times; ++i) {
        const float lot = static_cast<float>(market_lot);
        // The price is read anew in each round and before the market is told of the sale, so a lot
        // is paid at the price that stood before it.
        const float p = market->get_market_price(resource);
        // Writing the test as !(p > 0) also stops on NaN, which p <= 0 would let pass.
        if (lot > attribute(resource) || !(p > 0.0f)) break;
        market->market_sell(resource);
        // The fee comes off the proceeds, and adding 0.5 rounds them. A lot of 100 at 0.8 with a
        // rate of 0.3 brings 80 - 24 = 56.
        const int32_t proceeds = vok_trunc(lot * p - lot * p * c + 0.5f);
        add_attribute(3, static_cast<float>(proceeds), 1);
        add_attribute(resource, -lot, 0);
        sold = true;
    }
    return sold;
}

bool MORAK_Player::market_buy(int resource, int times) {
    MORAK_Market* market = market_of(world);
    if (resource < 0 || resource > 2 || !market || times < 1) return false;
    bool bought = false;
    const float c = attribute(78);
    for (int i = 0; i < times; ++i) {
        const float lot = static_cast<float>(market_lot);
        const float p = market->get_market_price(resource);
        if (lot < 1.0f || !(p > 0.0f)) break;
        // Here the fee is added on top: a lot of 100 at 1.0 with a rate of 0.3 costs 130. The
        // floor of 25 is applied before the stock is compared, so the player must hold what is
        // really charged.
        int32_t cost = vok_trunc(lot * p + lot * p * c + 0.5f);
        if (cost < 25) cost = 25;
        if (static_cast<float>(cost) > attribute(3)) break;
        add_attribute(3, -static_cast<float>(cost), 0);
        market->market_buy(resource);
        add_attribute(resource, lot, 0);
        bought = true;
    }
    return bought;
}

bool MORAK_Player::give_tribute(int to, int attribute_index, float amount) {
    if (!world || to < 0 || to >= world->player_count() || !std::isfinite(amount)) return false;
    // The attribute index is checked against this player's own attributes, because it is used for
    // both sides below.
    if (attribute_index < 0 || attribute_index >= static_cast<int>(attributes.size())) return false;
    VOK_Player* receiver = world->get_player(to);
    if (!receiver) return false;
    // The nature player can always give.
    if (number == 0) set_attribute(attribute_index, amount);
    // No more than the stock is given: 500 asked with 320 in hand moves 320, and the counters
    // below record that reduced amount.
    if (amount > attribute(attribute_index)) amount = attribute(attribute_index);
    receiver->add_attribute(attribute_index, amount, 0);
    add_attribute(attribute_index, -amount, 0);
    // Only the four resources count as tribute in the statistics and messages; other attributes
    // are moved silently.
    if (attribute_index <= 3) {
        const int32_t whole = vok_trunc(amount);
        add_attribute(53, amount, 0);
        add_attribute(175, amount, 0);
        // Players 1 to 8 have a counter each: a gift to player 3 adds to attribute 104, and one
        // from player 2 adds to the receiver's attribute 157.
        if (to >= 1 && to <= 8) add_attribute(101 + to, amount, 0);
        receiver->add_attribute(171, amount, 0);
        if (number >= 1 && number <= 8) receiver->add_attribute(155 + number, amount, 0);
        world->get_services().notify(7, number, to, attribute_index, whole);
        receiver->handle_notification(number, to, 522, static_cast<float>(attribute_index),
                                      static_cast<float>(whole), 0.0f);
    }
    return true;
}

// ---- prepaid stock ----

bool MORAK_Player::buy_prepaid_stock(int count) {
    if (count < 1) return false;
    int n = count;
    // Lowers the number until the player can pay for it, so asking for 10 with means for 7 buys 7.
    // False is returned only when not even one is possible.
    while (n >= 1 && !can_afford(prepaid_type, nullptr, static_cast<float>(n), 1, 0, 0))
        --n;
    if (n < 1) return false;
    int16_t types[3], amounts[3];
    uint8_t paid[3];
    if (!cost_entries(prepaid_type, false, types, amounts, paid)) return false;
    for (int i = 0; i < 3; ++i)
        if (types[i] >= 0 && types[i] < static_cast<int>(attributes.size()) && paid[i])
            add_attribute(types[i], -static_cast<float>(amounts[i]) * static_cast<float>(n));
    prepaid_stock += n;
    return true;
}

bool MORAK_Player::refund_prepaid_stock(int count) {
    // At most what is in stock is refunded: asked for 5 with 3 left, it gives back 3. The stock is
    // lowered before the refund is paid.
    if (count > prepaid_stock) count = prepaid_stock;
    if (count <= 0) return false;
    prepaid_stock -= count;
    refund_cost(prepaid_type, count);
    return true;
}

bool MORAK_Player::take_one_prepaid() {
    if (prepaid_stock <= 0) return false;
    --prepaid_stock;
    return true;
}

// ---- the commanders' reveal ----

bool MORAK_Player::can_reveal_commanders(int subtract_reserved, int subtract_escrow) const {
    float nova = attribute(3);
    if (subtract_reserved) nova -= reserved_amounts[3];
    if (subtract_escrow) nova -= escrow_amounts[3];
    return nova >= 400.0f;
}

void MORAK_Player::reveal_commanders() {
    if (!world) return;
    const float price = attribute(197) > 0.0f ? 200.0f : 400.0f;
    // Both checks come before the payment, so nothing is charged when the price is not met or the
    // game's services answer no.
    if (attribute(3) < price || !world->get_services().terminate_the_commander()) return;
    attributes[3] -= price;
    world->get_services().notify(145, number, 0, 0, 0);
    for (int n = 0; n < world->player_count(); ++n) {
        VOK_Player* other = world->get_player(n);
        if (!other || n == number || is_ally(n) || !other->objects) continue;
        VOK_Static_Object* commander = nullptr;
        for (VOK_Static_Object* o : other->objects->entries)
            if (o && o->master && o->master->id == 434) {
                commander = o;
                break;
            }
        if (!commander) continue;
        // A commander inside something is replaced by its container, whose position is then marked
        // and signalled.
        if (VOK_Static_Object* c = commander->get_container()) commander = c;
        for (int a = 0; a < world->player_count(); ++a) {
            VOK_Player* ally = world->get_player(a);
            // The marker object 697 is made for each player this one counts as an ally, while the
            // sound plays only if that player is the one being viewed.
            if (!ally || !is_ally(a)) continue;
            ally->make_object(697, commander->x, commander->y, commander->z);
            if (a == world->viewed_player) world->get_services().play_interface_sound(17, 0, 0);
        }
        signal_object(commander);
    }
}

// ---- the trade estimate ----

int MORAK_Player::get_trade_estimate(VOK_Static_Object* o) const {
    // 100 is the neutral answer whenever no estimate can be made, not just when data is missing:
    // ids other than 84 and 530 get it too.
    if (!o || !o->master || !objects || !world || !world->map) return 100;
    const VOK_Static_Object* partner = objects->find_nearest_of_type(o->master->id, o->x, o->y, 1, 2, nullptr, -1);
    if (!partner) return 100;
    const float rx = o->master->size_x, ry = o->master->size_y;
    // The gap between the two buildings is measured, not the distance of their centres: both half
    // sizes on each side and 1 more are taken off. With 35 between the centres and size 2 it is 35
    // - 4 - 1 = 30, and overlaps give 0.
    const float a = std::fmax(0.0f, std::fabs(partner->y - o->y) - 2.0f * ry - 1.0f);
    const float b = std::fmax(0.0f, std::fabs(partner->x - o->x) - 2.0f * rx - 1.0f);
    // The lower bound of 0.1 keeps neighbouring buildings from giving a distance of zero.
    const float d = std::fmax(0.1f, std::sqrt(a * a + b * b));
    const float m = d / static_cast<float>(world->map->width) + 0.3f;
    if (o->master->id != 84 && o->master->id != 530) return 100;
    const auto* trader = dynamic_cast<const VOK_Master_Action_Object*>(get_master_type(931));
    if (!trader) return 100;
    const float s = trader->speed;
    if (!(s > 0.0f)) return 100;
    // Pay per distance times the way there and back over the speed. On a map 100 wide with d = 30,
    // m is 0.3 + 0.3 = 0.6; at work rate 1 and speed 1 that gives 0.6 * 30 * 2 = 36.
    return vok_trunc(m * trader->work_rate * d * 2.0f / s + 0.5f);
}

// ---- slots of the special work action ----

int MORAK_Player::take_random_slot(VOK_Static_Object* unit) {
    // Class 17 units draw from slots 0 to 9 and all others from 10 to 19, so the two groups never
    // compete for a slot.
    const int first = unit && unit->get_object_class() == 17 ? 0 : 10;
    int free = 0;
    for (int i = first; i < first + 10; ++i)
        free += taken_slots[i] ? 0 : 1;
    const int r = VOK_Random::next();
    // The random value is scaled to a position among the free slots, and the loop below counts
    // only those. With 4 free and r = 16384 the result is 2, so the third free slot is taken. When
    // none is free the function returns -1.
    const int chosen = free * r / 32767;
    for (int i = first, k = 0; i < first + 10; ++i) {
        if (taken_slots[i]) continue;
        if (k++ == chosen) {
            taken_slots[i] = 1;
            return i;
        }
    }
    return -1;
}

void MORAK_Player::mark_slot_done(int slot) {
    if (slot >= 0 && slot < slot_count) finished_slots[slot] = 1;
}

int MORAK_Player::get_slot_duration(int slot) const {
    static constexpr int base[10] = {810, 545, 1037, 373, 444, 486, 883, 527, 916, 243};
    static constexpr int range[10] = {180, 118, 230, 82, 98, 108, 196, 116, 2002, 54};
    if (slot < 0 || slot >= slot_count) return -1;
    // Both groups of ten share the tables through slot % 10. Slot 13 uses entry 3: 373 plus a
    // random part of up to 82.
    return base[slot % 10] + VOK_Random::next() * range[slot % 10] / 32767;
}

void MORAK_Player::apply_slot_reward(int slot, VOK_Static_Object* unit) {
    static constexpr int failure[10] = {10, 20, 10, 30, 40, 50, 20, 70, 30, 40};
    static constexpr int factor[10] = {100, 120, 140, 160, 180, 200, 220, 240, 260, 280};
    if (!unit || slot < 0) return;
    // A slot beyond the known ones gets a failure chance of 100 and a factor of 0, so it pays
    // nothing.
    const int f = slot < slot_count ? failure[slot % 10] : 100;
    const int g = slot < slot_count ? factor[slot % 10] : 0;
    // Only a load of resource type 9 is worth anything. Slot 12 has factor 140, so a load of 1
    // brings 140.
    const float reward = unit->resource_type == 9 ? static_cast<float>(g) * unit->resource_amount : 0.0f;
    // The load is turned into resource 3 whether or not the roll succeeds, so on a failure the
    // unit carries nothing of value.
    unit->resource_type = 3;
    // The roll runs from 0 to 100 and must be above the failure value, so a higher table entry
    // means a riskier slot.
    unit->resource_amount = f < VOK_Random::next() * 100 / 32767 ? reward : 0.0f;
}

// ---- command button lists ----

void MORAK_Player::get_build_list_info(std::vector<Build_List_Record>& out, int train_location) {
    out.clear();
    std::vector<int> listed;
    for (int i = 0; i < static_cast<int>(master_types.size()); ++i) {
        const MORAK_Master_Combat_Object* t = game_type_of(this, i);
        if (t && t->train_location_id == train_location && t->enabled && !t->disable_lock) listed.push_back(i);
    }
    constexpr int extra = 621;
    // Type 621 is added by hand because the loop above takes enabled types only. It is offered at
    // location 118 while attribute 48 is zero and the player has neither a 621 nor a main
    // building; the size test keeps both lookups in range.
    if (train_location == 118 && attribute(48) == 0.0f && static_cast<int>(master_types.size()) > extra) {
        const VOK_Master_Static_Object* t = get_master_type(extra);
        if (t && !t->disable_lock && !t->enabled && object_counts[extra] == 0 && object_counts[109] == 0)
            listed.push_back(extra);
    }
    for (int i : listed) {
        const VOK_Master_Static_Object* t = get_master_type(i);
        Build_List_Record r;
        r.index = static_cast<int16_t>(i);
        r.picture = t->icon_id;
        get_cost_breakdown(i, &r.name, r.cost_type, r.cost_amount, 1.0f);
        r.help_string_id = t->get_help_string_id();
        r.help_page_id = t->get_help_page_id();
        out.push_back(r);
    }
}

void MORAK_Player::get_research_list_info(std::vector<Build_List_Record>& out, int building) const {
    out.clear();
    if (!research || !research->research_list) return;
    for (int id = 0; id < research->get_count(); ++id) {
        const VOK_Research* def = research->research_list->get(id);
        // Only research that is available now and belongs to this building is listed, so finished,
        // running or locked entries do not appear.
        if (!def || research->get_state(id) != VOK_Player_Research::available || def->location != building) continue;
        Build_List_Record r;
        r.name = research->get_name(id);
        r.index = static_cast<int16_t>(id);
        r.picture = static_cast<int16_t>(research->get_icon(id));
        VOK_Research_Cost costs[3];
        research->get_costs(id, costs);
        for (int k = 0; k < 3; ++k) {
            r.cost_type[k] = costs[k].type;
            // An unused cost entry keeps its negative type and shows an amount of zero.
            r.cost_amount[k] = costs[k].type >= 0 ? static_cast<float>(costs[k].amount) : 0.0f;
        }
        r.help_string_id = research->get_help_string_id(id);
        r.help_page_id = research->get_help_page_id(id);
        out.push_back(r);
    }
}
