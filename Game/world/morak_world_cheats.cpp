// The cheat codes: sent as game-state commands and run on every machine on the same turn.
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The game-state command record: id 103, the sub-code, the player, a 16-bit value, then two
// 32-bit fields.
constexpr uint8_t command_game_state = 103;
// Second byte of the record: 4 carries the new value of the cheat switch, 6 a cheat code with a
// map position.
constexpr uint8_t state_cheat_switch = 4;
constexpr uint8_t state_cheat_code = 6;

// Low byte first whatever the machine's own order, so 258 is written as 2, 1. Bits above the
// sixteenth are dropped.
void put16(uint8_t* at, int value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put_float(uint8_t* at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>((bits >> (8 * i)) & 0xFF);
}

// The spots tried around the point, in order, when the point itself is taken.
constexpr int spot_offsets[24][2] = {{-1, 0}, {0, -1}, {1, 0},   {0, 1},   {-1, -1}, {1, -1},
                                     {-1, 1}, {1, 1},  {-2, -1}, {2, -1},  {-2, 0},  {2, 0},
                                     {-2, 1}, {2, 1},  {0, -2},  {-1, -2}, {1, -2},  {-2, -2},
                                     {2, -2}, {0, 2},  {-1, 2},  {1, 2},   {-2, 2},  {2, 2}};

// Objects the destroying cheats spare: classes 21 and 28.
bool spared_class(int object_class) {
    return object_class == 21 || object_class == 28;
}

} // namespace

// The code is not acted on here: it is packed into a record for the command processor, and
// do_cheat holds the effects. Bytes 6 and 7 stay zero, so the two floats start at offset 8.
void MORAK_World::send_cheat(int code) {
    if (!command_processor) return;
    VOK_Player* me = get_viewed_player();
    uint8_t record[16] = {};
    record[0] = command_game_state;
    record[1] = state_cheat_code;
    // With no viewed player the number is 0, which do_cheat turns down.
    put16(record + 2, me ? me->number : 0);
    put16(record + 4, code);
    // The typer's view position: other machines have none of their own for this player.
    put_float(record + 8, me ? me->view_x : view_x);
    put_float(record + 12, me ? me->view_y : view_y);
    command_processor->submit(record, sizeof record, me ? me->number : 0);
}

// The object type a code places; -1 tells do_cheat that the code places nothing.
int MORAK_World::cheat_master_type(int code) {
    switch (code) {
    case 122:
        return 1314;
    case 123:
        return 1204;
    case 124:
        return 1587;
    case 125:
        return 1586;
    case 126:
        return 1580;
    case 134:
        return 545;
    default:
        return -1;
    }
}

// Tries the point and then 24 spots around it, and returns null when the player, the type or a
// free spot is missing.
VOK_Static_Object* MORAK_World::place_cheat_object(int player, int master_id, float x, float y) {
    VOK_Player* p = get_player(player);
    VOK_Master_Static_Object* type = p ? p->get_master_type(master_id) : nullptr;
    // NaN has to be stopped here: each comparison of the range check below is false for it, so it
    // would pass.
    if (!type || !std::isfinite(x) || !std::isfinite(y)) return nullptr;
    // The point comes with the command: one far off the map has no spot to try.
    const float limit_x = map ? static_cast<float>(map->width) + 3.0f : 0.0f;
    const float limit_y = map ? static_cast<float>(map->height) + 3.0f : 0.0f;
    // The offsets reach two tiles, so a point slightly outside can still find a spot on the map.
    // With a width of 120, x may run from -3 to 123.
    if (x < -3.0f || y < -3.0f || x > limit_x || y > limit_y) return nullptr;
    // A type of odd extent stands on a tile centre.
    const float dx = type->size_x != 1.0f && type->size_x != 2.0f ? 0.5f : 0.0f;
    // Sizes are half extents: 1.5 covers three tiles, so a point at 10 is tried at 10.5, while
    // size 2 is tried at 10.
    const float dy = type->size_y != 1.0f && type->size_y != 2.0f ? 0.5f : 0.0f;
    auto free_at = [&](float px, float py) {
        int32_t blocker = -1;
        // An answer of 0 counts as free, anything else as blocked.
        return type->can_place(p, px, py, &blocker, 0, 1, 0, 0, 0, 1, nullptr, 0) == 0;
    };
    float px = x + dx, py = y + dy;
    bool found = free_at(px, py);
    // The loop stops at the first free spot, so px and py still hold it when the object is made.
    for (int k = 0; k < 24 && !found; ++k) {
        px = x + static_cast<float>(spot_offsets[k][0]) + dx;
        py = y + static_cast<float>(spot_offsets[k][1]) + dy;
        found = free_at(px, py);
    }
    return found ? p->make_object(master_id, px, py, 0.0f) : nullptr;
}

// Codes with a case of their own return from the switch; the others fall through to the ranges
// below it, and an unknown code does nothing.
void MORAK_World::do_cheat(int player, int code, float x, float y) {
    if (!game_services().get_cheats_enabled()) return;
    VOK_Player* p = get_player(player);
    if (!p || player == 0) return;
    VOK_World_Services& app = get_services();
    // The objects of a player that the destroying cheats end.
    auto destroy_all_of = [&](int victim) {
        // The objects are gathered first and ended afterwards, so a change that start_dying makes
        // to the list cannot upset the walk.
        VOK_Player* v = get_player(victim);
        if (!v || !v->objects) return;
        std::vector<VOK_Static_Object*> doomed;
        for (VOK_Static_Object* o : v->objects->entries)
            if (o && o->state < 3 && !spared_class(o->get_object_class())) doomed.push_back(o);
        for (VOK_Static_Object* o : doomed)
            o->start_dying();
    };
    switch (code) {
    case 100: {
        if (!app.single_player()) return;
        // The selection belongs to the player viewed so far, so it is cleared before viewed_player
        // moves to 0.
        if (VOK_Player* viewer = get_viewed_player()) viewer->clear_selection();
        int value = 0;
        if (game_services().get_mouse_mode(&value) == 6 && value == 1) game_services().set_mouse_mode(0, 0);
        viewed_player = 0;
        game_services().set_current_player(0);
        return;
    }
    case 101:
        // Attributes 0 to 3 are food, carbon, metal and nova, as in give_starting_resources; codes
        // 101 to 104 do not follow that order.
        p->add_attribute(1, 1000.0f);
        return;
    case 102:
        p->add_attribute(0, 1000.0f);
        return;
    case 103:
        p->add_attribute(3, 1000.0f);
        return;
    case 104:
        p->add_attribute(2, 1000.0f);
        return;
    case 105:
        // Starts at 1, so player 0 keeps its objects. Allies of the player are not spared.
        for (int k = 1; k < player_count(); ++k)
            if (k != player) destroy_all_of(k);
        return;
    case 114:
        p->update_allied_status();
        end_reason = 104;
        return;
    case 117:
        if (!app.single_player()) return;
        set_explore_all(get_explore_all() ? 0 : 1);
        game_services().redraw_views(1);
        return;
    case 118:
        if (!app.single_player()) return;
        set_fog_of_war(get_fog_of_war() ? 0 : 1);
        game_services().redraw_views(0);
        return;
    case 119: {
        if (!command_processor) return;
        uint8_t record[16] = {};
        record[0] = command_game_state;
        record[1] = state_cheat_switch;
        // The record carries the wanted value, not a request to flip, so repeated records from
        // several machines ask for the same state.
        put16(record + 2, game_services().get_cheat_switch() == 0 ? 1 : 0);
        command_processor->submit(record, sizeof record, 0);
        return;
    }
    default:
        break;
    }
    if (code >= 106 && code <= 113) {
        // Codes 106 to 113 stand for players 1 to 8: 108 strikes player 3. A player's own number
        // does nothing.
        const int victim = code - 105;
        if (victim < player_count() && victim != player) destroy_all_of(victim);
    } else if (code >= 129 && code <= 133) {
        // 129 completes research 588, and 133 completes 592.
        if (VOK_Player_Research* research = p->get_research_state()) research->complete(588 + code - 129);
    } else if (const int type = cheat_master_type(code); type >= 0) {
        place_cheat_object(player, type, x, y);
    }
}
