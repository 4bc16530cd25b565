#include "Game/world/morak_player.h"

#include "Game/units/master_types.h"

namespace {

// The game's unit or building type of that index, or none.
const MORAK_Master_Combat_Object* paid_type(const VOK_Player& player, int master_index) {
    VOK_Master_Static_Object* master = player.get_master_type(master_index);
    if (!master || master->type_code < MORAK_Master_Combat_Object::code) return nullptr;
    return dynamic_cast<const MORAK_Master_Combat_Object*>(master);
}

} // namespace

MORAK_Player::MORAK_Player(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
                           uint8_t civilization_index, bool full)
    : VOK_Player(world, civilization, number, name, civilization_index, full) {}

MORAK_Player::MORAK_Player(VOK_Game_World* world, int32_t number, uint8_t culture)
    : VOK_Player(world, number, culture) {}

MORAK_Player::~MORAK_Player() = default;

bool MORAK_Player::can_afford(int master_index, int* failing, float count, int skip_population,
                              int subtract_reserved, int subtract_escrow) const {
    if (failing) *failing = -1;
    const MORAK_Master_Combat_Object* type = paid_type(*this, master_index);
    if (!type) return false;
    auto attribute = [this](int index) {
        float value = 0.0f;
        get_attribute(index, &value);
        return value;
    };
    for (const MORAK_Cost& cost : type->costs) {
        if (cost.cost_type < 0) continue;
        const float need = static_cast<float>(cost.cost_amount) * count;
        if (cost.cost_type == 4) {
            if (skip_population) continue;
            const float population = attribute(11);
            const float cap = attribute(32);
            const float headroom = attribute(4);
            if (population >= cap) {
                if (failing) *failing = 32;
                return false;
            }
            const float limit = headroom + population < cap ? headroom + population : cap;
            if (population + need + attribute(80) > limit) {
                if (failing) *failing = population + headroom < cap ? 4 : 32;
                return false;
            }
            continue;
        }
        float stock = attribute(cost.cost_type);
        if (cost.cost_type < 4) {
            if (subtract_reserved) stock -= get_reserved_amount(cost.cost_type);
            if (subtract_escrow) stock -= get_escrow_amount(cost.cost_type);
        }
        if (stock < need) {
            if (failing) *failing = cost.cost_type;
            return false;
        }
    }
    return true;
}

bool MORAK_Player::pay_cost(int master_index, float count, int skip_population) {
    if (!can_afford(master_index, nullptr, count, skip_population, 0, 0)) return false;
    const MORAK_Master_Combat_Object* type = paid_type(*this, master_index);
    for (const MORAK_Cost& cost : type->costs)
        if (cost.cost_type >= 0 && cost.cost_used)
            add_attribute(cost.cost_type, -static_cast<float>(cost.cost_amount) * count);
    return true;
}

void MORAK_Player::refund_cost(int master_index, int count) {
    const MORAK_Master_Combat_Object* type = paid_type(*this, master_index);
    if (!type) return;
    for (const MORAK_Cost& cost : type->costs)
        if (cost.cost_type >= 0 && cost.cost_used)
            add_attribute(cost.cost_type, static_cast<float>(cost.cost_amount) * static_cast<float>(count));
}
