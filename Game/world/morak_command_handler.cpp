/*
 * Checks the game's own command records and carries them out. process_command hands foreign ids to
 * the engine's processor, frees the building of a train or research record, has the record decoded
 * and then switches on its type; decode_layout holds the rules on size and values. Handlers reach
 * a player through player_for and a single commanded object through object_for, which tie both to
 * the sender, while listed units come ready in d.units and are used without a null test. Train,
 * research and build records first give back the cost that their builder reserved, then test
 * whether the order can be met.
 */
#include "Game/world/morak_command_handler.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/data/research_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/world_services.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace morak_command_handler_detail {

bool finite_at(const uint8_t* p) {
    return std::isfinite(vok_command_f32(p));
}

// A map coordinate: finite and within the engine's coordinate range.
bool coordinate_at(const uint8_t* p) {
    // NaN and infinities fail. The range is not tied to the map's size, so a point off a smaller
    // map can pass and is left to the order that uses it.
    const float v = vok_command_f32(p);
    return std::isfinite(v) && v >= -32767.0f && v <= 32767.0f;
}


} // namespace morak_command_handler_detail
using namespace morak_command_handler_detail;

MORAK_Command_Handler::MORAK_Command_Handler(VOK_Comm_Handler* handler, VOK_Game_World* w)
    : VOK_Command_Processor(handler, w) {}

MORAK_Command_Handler::~MORAK_Command_Handler() = default;

bool MORAK_Command_Handler::is_game_id(int id) {
    // The engine's processor gets whatever this refuses. A new command past 128 needs this range
    // widened as well as a case in decode_layout and in process_command, or its record would go to
    // the base class.
    return id == command_type_create_object || (id >= 100 && id <= 128 && id != 113);
}

MORAK_World* MORAK_Command_Handler::game_world() const {
    return dynamic_cast<MORAK_World*>(world);
}

// Gives null both when the sender may not act for that player and when there is no such
// MORAK_Player, so a caller's one null test covers the two.
MORAK_Player* MORAK_Command_Handler::player_for(const VOK_Decoded_Command& d, int number) const {
    if (!world || !may_act_for(d.sender, number)) return nullptr;
    return dynamic_cast<MORAK_Player*>(world->get_player(number));
}

// For commands that name a single object outside the unit list. Objects that are mere targets are
// looked up with get_object instead, since they may belong to another player.
VOK_Static_Object* MORAK_Command_Handler::object_for(const VOK_Decoded_Command& d, int32_t id) const {
    VOK_Static_Object* o = get_object(id);
    return o && may_command(d.sender, o) ? o : nullptr;
}

int MORAK_Command_Handler::submit_game(const uint8_t* record, int size, int player) {
    return submit(record, size, player);
}

// ---------------------------------------------------------------- decoding

int MORAK_Command_Handler::decode_layout(const uint8_t* r, int length, int sender, int* ids_at, int* count) {
    if (!r || length < 1) return command_bad;
    const int id = r[0];
    if (!is_game_id(id)) return command_skip;
    // Id 4 places any object anywhere: an editor's command, never taken from the network.
    if (id == command_type_create_object) return comm && comm->is_multiplayer() ? command_bad : command_skip;
    const int players = world ? world->player_count() : 0;
    auto player_ok = [&](int n) { return n >= 0 && n < players && n < 9; };
    auto player = [&](int n) -> VOK_Player* { return player_ok(n) ? world->get_player(n) : nullptr; };
    // This proves the index in range and no more: the slot itself may be empty, so the handlers
    // still test the type they get.
    auto type_ok = [&](int n, int type) {
        const VOK_Player* p = player(n);
        return p && type >= 0 && type < static_cast<int>(p->master_types.size());
    };
    auto attribute_ok = [&](int n, int index) {
        const VOK_Player* p = player(n);
        return p && index >= 0 && index < static_cast<int>(p->attributes.size());
    };
    auto research_ok = [&](int n, int index) {
        VOK_Player* p = player(n);
        VOK_Player_Research* state = p ? p->get_research_state() : nullptr;
        return state && index >= 0 && index < state->get_count();
    };
    auto host = [&] { return comm ? comm->get_host_number() : 1; };
    auto cheats = [&] {
        const MORAK_World* w = game_world();
        return w && w->game_services().get_cheats_enabled() != 0;
    };
    *ids_at = -1;
    *count = 0;
    int expected = -1;
    bool ok = true;
    // A record of a fixed head and a counted id list (count byte at +1).
    auto listed = [&](int head) {
        if (length < head) return false;
        *ids_at = head;
        *count = r[1];
        // A head of 24 with a count of 3 demands 36 bytes. A shorter or longer record fails the
        // comparison at the end.
        expected = head + 4 * r[1];
        return true;
    };
    // Cases of fixed size look at their fields after matching the length; with another length ok
    // stays true and the final comparison refuses the record. Fields must not be read before that
    // match, or a short record would be read past its end.
    switch (id) {
    case morak_command_train:
    case morak_command_research:
        expected = 16;
        if (length == 16)
            ok = id == morak_command_train ? type_ok(r[8], morak_command_i16(r + 10)) : research_ok(r[8], morak_command_i16(r + 10));
        break;
    case morak_command_build:
        if (!listed(24)) return command_bad;
        // Player 255 and type -1 are let through, and do_build ignores both. A type can be checked
        // just against a known player's list, so 255 skips the type check too.
        ok = coordinate_at(r + 4) && coordinate_at(r + 8) &&
             (r[2] == 255 || (player_ok(r[2]) && (morak_command_i16(r + 12) == -1 || type_ok(r[2], morak_command_i16(r + 12)))));
        break;
    case morak_command_game_state: {
        expected = 16;
        if (length != 16) break;
        const int code = r[1];
        const int p = morak_command_i16(r + 2);
        const int value = morak_command_i16(r + 4);
        switch (code) {
        case game_state_diplomacy: ok = player_ok(p) && player_ok(value) && finite_at(r + 8); break;
        // A speed the settings cannot hold (above 16) would make a step's time overflow.
        case game_state_speed:
            ok = finite_at(r + 8) && vok_command_f32(r + 8) > 0.0f && vok_command_f32(r + 8) <= 16.0f;
            break;
        case game_state_attribute:
            // No builder sends it: an attribute change of one's own player where cheats are allowed.
            ok = p == sender && attribute_ok(p, value) && finite_at(r + 8) && cheats();
            break;
        case game_state_cheat: ok = player_ok(p) && coordinate_at(r + 8) && coordinate_at(r + 12); break;
        case game_state_out_of_sync: ok = sender == host(); break;
        // These pass with whatever the fields hold; for game_state_cheat_value the player field
        // carries the value instead of a player.
        case game_state_cheat_value:
        case 3:
        case 7:
        case 12: break;
        case game_state_ai_setting: ok = player_ok(p) && value >= 1 && value <= 5; break;
        default: ok = code <= 14 && player_ok(p); break;
        }
        break;
    }
    case morak_command_move_to_tile:
        if (!listed(12)) return command_bad;
        ok = player_ok(r[2]) && coordinate_at(r + 4) && coordinate_at(r + 8);
        break;
    case morak_command_build_line:
        if (!listed(16)) return command_bad;
        ok = r[2] == 255 || (player_ok(r[2]) && (morak_command_i16(r + 8) == -1 || type_ok(r[2], morak_command_i16(r + 8))));
        break;
    case morak_command_delete_object:
        expected = 12;
        if (length == 12) ok = player_ok(vok_command_i32(r + 8));
        break;
    case morak_command_attack_ground:
        if (!listed(12)) return command_bad;
        ok = coordinate_at(r + 4) && coordinate_at(r + 8);
        break;
    case morak_command_tribute_with_fee: {
        expected = 12;
        if (length != 12) break;
        const float amount = vok_command_f32(r + 4), rate = vok_command_f32(r + 8);
        // The attribute must exist for both players because do_tribute_with_fee indexes the
        // giver's list directly. A negative amount passes here and becomes 0 there.
        ok = player_ok(r[1]) && player_ok(r[2]) && attribute_ok(r[1], r[3]) && attribute_ok(r[2], r[3]) &&
             std::isfinite(amount) && std::isfinite(rate) && rate >= 0.0f && rate <= 1.0f;
        break;
    }
    case morak_command_set_resource_kind:
    case morak_command_repair:
    case morak_command_convert:
        if (!listed(8)) return command_bad;
        break;
    case morak_command_unload:
        if (!listed(20)) return command_bad;
        ok = coordinate_at(r + 4) && coordinate_at(r + 8) && r[12] <= 6;
        break;
    case morak_command_toggle_gate_lock:
    case morak_command_place_marker:
    case morak_command_object_order_126:
    case morak_command_eject_workers: expected = 8; break;
    case morak_command_flare:
        expected = 32;
        if (length == 32) ok = coordinate_at(r + 20) && coordinate_at(r + 24) && player_ok(r[28]) && r[29] <= 8;
        break;
    case morak_command_order_with_target:
        if (!listed(12)) return command_bad;
        break;
    case morak_command_special_group_order:
        if (!listed(24)) return command_bad;
        ok = r[8] >= 1 && r[8] <= 6 && coordinate_at(r + 12) && coordinate_at(r + 16) &&
             (r[8] != 4 || r[9] < MORAK_Building_Object::queue_limit);
        break;
    case morak_command_player_text: {
        // The text ends at the record's last byte, up to 99 characters.
        if (length < 15 || length > 14 + max_text + 1) return command_bad;
        expected = length;
        // The last byte must be the one zero in the text. For three letters the length is 18: byte
        // 17 is 0 and the scan covers bytes 14 to 16. The handler can then use the text as a C
        // string.
        ok = player_ok(r[1]) && player_ok(r[2]) && r[length - 1] == 0 &&
             std::memchr(r + 14, 0, static_cast<size_t>(length - 15)) == nullptr;
        break;
    }
    case morak_command_adjust_queue: expected = 12; break;
    case morak_command_set_gather_point:
        if (!listed(20)) return command_bad;
        ok = coordinate_at(r + 12) && coordinate_at(r + 16);
        break;
    case morak_command_market_sell:
    case morak_command_market_buy:
        expected = 8;
        if (length == 8) ok = player_ok(r[1]) && r[2] <= 2;
        break;
    case morak_command_set_expedition_slot:
        expected = 12;
        if (length == 12) ok = vok_command_i32(r + 8) >= 0 && vok_command_i32(r + 8) < MORAK_Player::slot_count;
        break;
    case morak_command_enter_order:
        if (!listed(12)) return command_bad;
        ok = player_ok(r[2]) && (morak_command_i16(r + 4) == -1 || type_ok(r[2], morak_command_i16(r + 4)));
        break;
    case morak_command_object_order_127: expected = 12; break;
    default: return command_bad;
    }
    return length == expected && ok ? command_ok : command_bad;
}

// ---------------------------------------------------------------- dispatch

int MORAK_Command_Handler::process_command(const uint8_t* record, int length, int sender) {
    // The pointer and length tests come first, so record[0] is not read from an empty record; the
    // engine's processor answers for those as well as for foreign ids.
    if (!record || length < 1 || !is_game_id(record[0]))
        return VOK_Command_Processor::process_command(record, length, sender);
    // A train or research command that comes up frees its building for the next one, whether or not
    // it is carried out, so a refused record never leaves the marker set.
    if ((record[0] == morak_command_train || record[0] == morak_command_research) && length >= 8)
        mark_pending_command(vok_command_i32(record + 4), 0);
    VOK_Decoded_Command d;
    const int verdict = decode(record, length, sender, &d);
    // Called before the verdict is acted on, so refused records show up in the trace as well.
    if (trace) trace(record, length, verdict);
    if (verdict != command_ok) return verdict;
    const uint8_t* r = d.record;
    switch (d.type) {
    case command_type_create_object: {
        // The record's player makes the object; a type of the air layer stands at height 9.
        VOK_Player* p = player_for(d, r[4]);
        const int index = morak_command_i16(r + 2);
        VOK_Master_Static_Object* t = p ? p->get_master_type(index) : nullptr;
        // A missing player or type ends the case quietly; the verdict returned is still that of
        // the decoder.
        if (!t) break;
        const float z = t->obstruction_layer == 1 ? 9.0f : vok_command_f32(r + 16);
        p->make_object(index, vok_command_f32(r + 8), vok_command_f32(r + 12), z, 1);
        break;
    }
    case morak_command_train: do_train(d); break;
    case morak_command_research: do_research(d); break;
    case morak_command_build: do_build(d); break;
    case morak_command_game_state: do_game_state_command(d); break;
    case morak_command_move_to_tile:
        if (player_for(d, r[2])) {
            // Orders go to whole tiles: 7.9 is cut to 7. The id list is cleared even for a unit
            // that is no VOK_Combat_Object and so gets no move.
            const float x = vok_command_f32(r + 4), y = vok_command_f32(r + 8);
            for (int i = 0; i < d.unit_count; ++i) {
                VOK_Static_Object* u = d.units[i];
                u->clear_id_list();
                if (auto* c = dynamic_cast<VOK_Combat_Object*>(u))
                    c->order_move_task(vok_trunc(x), vok_trunc(y), 1);
            }
        }
        break;
    case morak_command_build_line:
        if (MORAK_World* w = game_world(); w && (r[2] == 255 || player_for(d, r[2]))) w->do_build_line(d);
        break;
    case morak_command_delete_object: {
        VOK_Static_Object* o = object_for(d, vok_command_i32(r + 4));
        auto* c = dynamic_cast<MORAK_Combat_Object*>(o);
        // The owner in the record must still own the object, which stops a deletion sent before
        // the object changed hands. Objects of other type codes are left alone.
        if (c && (c->type_code == 70 || c->type_code == 80) && owner_of(c) == vok_command_i32(r + 8)) c->retire();
        break;
    }
    case morak_command_attack_ground: do_attack_ground(d); break;
    case morak_command_tribute_with_fee: do_tribute_with_fee(d); break;
    case morak_command_set_resource_kind:
        for (int i = 0; i < d.unit_count; ++i)
            d.units[i]->resource_type = morak_command_i16(r + 4);
        break;
    case morak_command_repair: do_repair(d); break;
    case morak_command_unload: do_unload(d); break;
    case morak_command_convert: do_convert(d); break;
    case morak_command_toggle_gate_lock: do_toggle_gate_lock(d); break;
    case morak_command_flare: do_flare(d); break;
    case morak_command_order_with_target: {
        // The target is not held to the sender's own objects, and a missing one is passed on as
        // null.
        VOK_Static_Object* target = get_object(vok_command_i32(r + 4));
        for (int i = 0; i < d.unit_count; ++i)
            if (auto* c = dynamic_cast<MORAK_Combat_Object*>(d.units[i])) c->order_with_target(target, r[8]);
        break;
    }
    case morak_command_special_group_order: do_special_group_order(d); break;
    case morak_command_player_text: do_player_text(d); break;
    case morak_command_adjust_queue: do_adjust_queue(d); break;
    case morak_command_set_gather_point: do_set_gather_point(d); break;
    case morak_command_place_marker: do_place_marker(d); break;
    case morak_command_market_sell:
    case morak_command_market_buy:
        if (MORAK_Player* p = player_for(d, r[1])) {
            track_commanded_object(vok_command_i32(r + 4), -1, -1.0f, -1.0f);
            if (d.type == morak_command_market_sell)
                p->market_sell(r[2], r[3]);
            else
                p->market_buy(r[2], r[3]);
        }
        break;
    case morak_command_set_expedition_slot:
        if (VOK_Static_Object* o = object_for(d, vok_command_i32(r + 4)))
            if (auto* owner = dynamic_cast<MORAK_Player*>(o->owner)) owner->set_unit_slot(vok_command_i32(r + 8), o);
        break;
    case morak_command_enter_order: do_unit_order_125(d); break;
    case morak_command_object_order_126: do_object_order_126(d); break;
    case morak_command_object_order_127: do_object_order_127(d); break;
    case morak_command_eject_workers:
        if (VOK_Static_Object* o = object_for(d, vok_command_i32(r + 4)); o && o->type_code == 80)
            if (auto* owner = dynamic_cast<MORAK_Player*>(o->owner)) owner->empty_building(o);
        break;
    default: break;
    }
    // Reports the form of the record, not its effect: a command that a handler dropped gives the
    // same result as one carried out.
    return verdict;
}

// ---------------------------------------------------------------- production

int MORAK_Command_Handler::queue_unit(VOK_Static_Object* building, int type, int count) {
    auto* b = dynamic_cast<MORAK_Building_Object*>(building);
    return b ? b->queue_unit(type, count) : 0;
}

// Returns 1 for a building whatever was taken out of the queue; 0 means no building.
int MORAK_Command_Handler::unqueue_unit(VOK_Static_Object* building, int type, int count) {
    auto* b = dynamic_cast<MORAK_Building_Object*>(building);
    if (!b) return 0;
    b->unqueue_unit(type, count);
    return 1;
}

int MORAK_Command_Handler::queue_research(VOK_Static_Object* building, int research, int32_t) {
    auto* b = dynamic_cast<MORAK_Building_Object*>(building);
    return b ? b->queue_research(research, b->owner) : 0;
}

// Both do_train and do_research come here after the queue has accepted the work. A building
// without a unit AI is left as it is.
void MORAK_Command_Handler::start_production_activity(VOK_Static_Object* building, int32_t target) {
    // The building's unit AI works at production with the record's target in view.
    if (UnitAIModule* ai = building->get_unit_ai()) {
        ai->set_activity(620);
        ai->set_target(target, -1, -1.0f, -1.0f, -1.0f);
    }
}

// Releases the reservation, tests building and type, and queues one unit. When a test on the
// building or type fails, control ends at ai_train_refused with done still false; a sender who may
// not act for the player leaves before that, with nothing released.
void MORAK_Command_Handler::do_train(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const int32_t building_id = vok_command_i32(r + 4);
    const int type = morak_command_i16(r + 10);
    track_commanded_object(building_id, -1, -1.0f, -1.0f);
    MORAK_Player* p = player_for(d, r[8]);
    if (!p) return;
    // Done ahead of the tests, so that a refusal does not leave the amount held by command_train
    // reserved.
    p->release_cost(type, 0);
    VOK_Static_Object* b = get_object(building_id);
    bool done = false;
    if (b && b->owner == p) {
        auto* building = dynamic_cast<MORAK_Building_Object*>(b);
        auto* t = dynamic_cast<MORAK_Master_Combat_Object*>(p->get_master_type(type));
        if (building && building->type_code == 80 && building->state == 2 && t && t->enabled &&
            t->train_location_id == building->master->id) {
            int progress = 0;
            const int work = building->get_work_progress(&progress);
            // These five kinds of work bar a new unit; with another kind, or none, the queue
            // decides. do_research keeps the same list, so change the two together.
            const bool busy = work == 102 || work == 103 || work == 123 || work == 124 || work == 125;
            if (!busy && queue_unit(building, type, 1)) {
                done = true;
                start_production_activity(building, vok_command_i32(r + 12));
                // The computer player takes turns among its buildings from the one that trained last.
                if (p->playerAI) p->playerAI->note_building(building);
            }
        }
    }
    // Uses the id from the record, as the building itself may be gone.
    if (!done) p->ai_train_refused(0, type, building_id, vok_command_i32(r + 12));
}

// Follows do_train step by step, with the research index in place of the type and 1 as the second
// argument of release_cost. The research must be available to the player and located at this
// building's type.
void MORAK_Command_Handler::do_research(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const int32_t building_id = vok_command_i32(r + 4);
    const int research = morak_command_i16(r + 10);
    track_commanded_object(building_id, -1, -1.0f, -1.0f);
    MORAK_Player* p = player_for(d, r[8]);
    if (!p) return;
    p->release_cost(research, 1);
    VOK_Static_Object* b = get_object(building_id);
    bool done = false;
    if (b && b->owner == p) {
        auto* building = dynamic_cast<MORAK_Building_Object*>(b);
        VOK_Player_Research* state = p->get_research_state();
        const VOK_Research* def = state && state->research_list ? state->research_list->get(research) : nullptr;
        if (building && building->type_code == 80 && building->state == 2 && state &&
            state->get_state(research) == VOK_Player_Research::available && def &&
            def->location == building->master->id) {
            int progress = 0;
            const int work = building->get_work_progress(&progress);
            const bool busy = work == 102 || work == 103 || work == 123 || work == 124 || work == 125;
            if (!busy && queue_research(building, research, vok_command_i32(r + 12))) {
                done = true;
                start_production_activity(building, vok_command_i32(r + 12));
            }
        }
    }
    if (!done) p->ai_research_refused(research, building_id, -1, vok_command_i32(r + 12));
}

// The train rules on state, enabled type and training place hold here too. There is no busy test
// and no reservation to release, as command_adjust_queue makes none.
void MORAK_Command_Handler::do_adjust_queue(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    auto* b = dynamic_cast<MORAK_Building_Object*>(object_for(d, vok_command_i32(r + 4)));
    if (!b || b->state != 2 || !b->owner) return;
    const int type = morak_command_i16(r + 8);
    auto* t = dynamic_cast<MORAK_Master_Combat_Object*>(b->owner->get_master_type(type));
    if (!t || !t->enabled || t->train_location_id != b->master->id) return;
    const int count = morak_command_i16(r + 10);
    // A count of -3 becomes a call to take out 3; 0 takes the second branch and asks for none.
    if (count >= 1)
        queue_unit(b, type, count);
    else
        unqueue_unit(b, type, -count);
}

// ---------------------------------------------------------------- build

void MORAK_Command_Handler::do_build(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const int number = r[2];
    const int type = morak_command_i16(r + 12);
    const float x = vok_command_f32(r + 4), y = vok_command_f32(r + 8);
    const int32_t value = vok_command_i32(r + 16);
    // 255 yields no player, so a selection whose first unit was null ends here.
    // command_build_selection reserved nothing for it.
    MORAK_Player* p = number == 255 ? nullptr : player_for(d, number);
    if (!p) return;
    // Comes before the type and site tests, so a build that is refused further down no longer
    // holds the reserved cost.
    if (number > 0) p->release_cost(type, 0);
    VOK_Master_Static_Object* t = type == -1 ? nullptr : p->get_master_type(type);
    if (!t) return;
    // The builders: units outside formations; a computer player's site may have none.
    int builders = 0;
    for (int i = 0; i < d.unit_count; ++i)
        if (!d.units[i]->in_formation()) ++builders;
    // A computer player's record with -1 as its first id may go on without builders; a record with
    // an empty list may not.
    const bool no_builders = p->is_computer_player() && d.id_count > 0 && d.ids[0] == -1;
    if (!no_builders && builders == 0) return;
    VOK_Static_Object* first = d.id_count > 0 ? get_object(d.ids[0]) : nullptr;
    // Outcomes are reported through the first listed object. If that one cannot be found, nothing
    // is reported.
    auto report = [&](int result, int detail) {
        if (first) p->ai_object_event(result, detail, type, x, y, value, first->id);
    };
    const int master_id = t->id;
    // For these two ids a type that is not enabled is still let through as long as the player has
    // no object with id 109. Once there is one, the build is refused with -1.
    if ((master_id == 109 || master_id == 621) && !t->enabled) {
        bool owns_main = false;
        for (int i = 0; p->objects && i < p->objects->count(); ++i)
            if (const VOK_Static_Object* o = p->objects->get(i); o && o->master && o->master->id == 109)
                owns_main = true;
        if (owns_main) {
            report(-1, -1);
            return;
        }
    }
    int32_t blocker = -1;
    const int placed = t->can_place(p, x, y, &blocker, 1, 1, 0, 1, 1, 1, nullptr, 0);
    if (placed != 0) {
        report(placed, blocker);
        return;
    }
    // Payment comes after the placement test, so a blocked site costs nothing. Result 0 in the
    // report stands for a cost that could not be paid.
    if (!p->pay_cost(type, 1.0f, 0)) {
        report(0, blocker);
        return;
    }
    auto* bt = dynamic_cast<MORAK_Master_Building_Object*>(t);
    // A building type takes the record's value along; objects of other types are made without it.
    VOK_Static_Object* site = bt ? bt->make_object_with(p, x, y, 0.0f, value) : t->make_object(p, x, y, 0.0f);
    if (!site) return;
    track_commanded_units(d.ids, d.id_count, site->id, x, y);
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* u = d.units[i];
        // Matches the count above: units in a formation were not counted as builders and get no
        // order.
        if (u->in_formation()) continue;
        u->clear_id_list();
        if (auto* a = dynamic_cast<VOK_Action_Object*>(u)) a->order_to(site, x, y, 0.0f, 0.0f);
    }
}

// ---------------------------------------------------------------- orders to units

void MORAK_Command_Handler::do_attack_ground(const VOK_Decoded_Command& d) {
    const float x = vok_command_f32(d.record + 4), y = vok_command_f32(d.record + 8);
    for (int i = 0; i < d.unit_count; ++i) {
        auto* c = dynamic_cast<VOK_Combat_Object*>(d.units[i]);
        if (!c || !c->master) continue;
        const int cls = c->master->object_class;
        if (cls != 11 && cls != 32 && cls != 36 && cls != 43 && cls != 49 && cls != 62) continue;
        // A unit of class 36 with action 125 under way is passed over and keeps its place in a
        // formation, since it leaves the loop before leave_formation.
        if (cls == 36 && c->current_action_type() == 125) continue;
        c->leave_formation();
        c->order_attack_point(x, y, 0.0f, 1);
    }
}

// Units in formations take no part. The target may itself be in the list, in which case it gets no
// order to repair itself.
void MORAK_Command_Handler::do_repair(const VOK_Decoded_Command& d) {
    VOK_Static_Object* target = get_object(vok_command_i32(d.record + 4));
    if (!target) return;
    // Nothing happens unless some listed unit stands outside a formation.
    bool any = false;
    for (int i = 0; i < d.unit_count && !any; ++i)
        any = !d.units[i]->in_formation();
    if (!any) return;
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* u = d.units[i];
        if (u == target || u->in_formation()) continue;
        if (auto* c = dynamic_cast<MORAK_Combat_Object*>(u)) c->order_repair(target);
    }
}

// Units are pulled out of their formations first, including those that are no MORAK_Combat_Object
// and then get no order.
void MORAK_Command_Handler::do_convert(const VOK_Decoded_Command& d) {
    VOK_Static_Object* target = get_object(vok_command_i32(d.record + 4));
    if (!target) return;
    for (int i = 0; i < d.unit_count; ++i) {
        VOK_Static_Object* u = d.units[i];
        u->leave_formation();
        if (auto* c = dynamic_cast<MORAK_Combat_Object*>(u)) c->order_class_50(target);
    }
}

void MORAK_Command_Handler::do_unit_order_125(const VOK_Decoded_Command& d) {
    // Each unit's id list is cleared and its actions replaced by the enter-and-change action.
    const int new_type = morak_command_i16(d.record + 4);
    if (!player_for(d, d.record[2]) || new_type == -1) return;
    for (int i = 0; i < d.unit_count; ++i) {
        d.units[i]->clear_id_list();
        if (auto* u = dynamic_cast<MORAK_Combat_Object*>(d.units[i])) u->order_134(new_type);
    }
}

// ---------------------------------------------------------------- players

void MORAK_Command_Handler::do_tribute_with_fee(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const int from = r[1], to = r[2], resource = r[3];
    MORAK_Player* giver = player_for(d, from);
    VOK_Player* receiver = world ? world->get_player(to) : nullptr;
    // A player cannot pay tribute to itself, which would otherwise cost it the fee and raise the
    // counters below.
    if (!giver || !receiver || giver == receiver) return;
    const float rate = vok_command_f32(r + 8);
    float amount = vok_command_f32(r + 4);
    // Written as a negated test so that NaN would be caught too. Without the floor a negative
    // amount would take stock from the receiver.
    if (!(amount >= 0.0f)) amount = 0.0f;
    float fee = amount > 0.0f ? amount * rate : 0.0f;
    // A stock below nothing gives nothing.
    const float available = std::max(0.0f, giver->attributes[static_cast<size_t>(resource)]);
    // The fee comes on top of the amount: 60 at a rate of 0.25 costs 75. If the stock falls short,
    // the whole of it is spent and the fee comes out of it: with 100 in stock and 100 asked, the
    // fee is 25 and 75 arrives.
    if (amount + fee > available) {
        fee = available * rate;
        amount = available - fee;
    }
    receiver->add_attribute(resource, amount);
    giver->add_attribute(resource, -(amount + fee));
    // An attribute list may be too short for these counters, so a missing one is skipped rather
    // than written past the end.
    auto add = [](VOK_Player* p, int index, float v) {
        if (index < static_cast<int>(p->attributes.size())) p->add_attribute(index, v);
    };
    add(giver, 53, amount);
    add(giver, 175, amount + fee);
    // One counter per partner: a gift to player 3 lands in 104, and one from player 2 in the
    // receiver's 157. Player 0 has none.
    if (to >= 1 && to <= 8) add(giver, 101 + to, amount);
    add(receiver, 171, amount);
    if (from >= 1 && from <= 8) add(receiver, 155 + from, amount);
    // The service hears the amount handed over, cut to a whole number, while the notification
    // below carries the amount the record asked for.
    if (world->services) world->services->notify(7, from, to, resource, vok_trunc(amount));
    receiver->handle_notification(from, to, 522, static_cast<float>(resource),
                                  static_cast<float>(vok_trunc(vok_command_f32(r + 4))), 0.0f);
}

void MORAK_Command_Handler::do_player_text(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    // With the teams locked a proposal or answer is dropped, in line with command_set_diplomacy,
    // which then sends nothing.
    if (!world || world->teams_locked) return;
    MORAK_Player* p = player_for(d, r[1]);
    if (!p) return;
    // decode_layout has made sure of the closing zero, which is what allows this cast.
    const char* text = reinterpret_cast<const char*>(r + 14);
    if (r[4] == 0)
        p->propose(r[2], r[3], r[5], r[6], r[7], r[8], r[9], morak_command_i16(r + 10), text);
    else
        p->answer_proposal(r[2], r[3], r[5], r[6], r[7], r[8], r[9], morak_command_i16(r + 10), text);
}

// ---------------------------------------------------------------- objects

bool MORAK_Command_Handler::selected_locally(const VOK_Static_Object* object) const {
    // Says whether the player at this machine has the object selected. Callers use it to decide on
    // a refresh of the display; it must not steer the game's state, which could then differ
    // between machines.
    const MORAK_World* w = game_world();
    if (!w || !object) return false;
    const VOK_Player* local = w->get_player(w->game_services().local_player_number());
    int index = 0;
    return local && local->find_selected_object(object, &index);
}

void MORAK_Command_Handler::refresh_selection() {
    if (MORAK_World* w = game_world()) w->game_services().refresh_selection();
}

void MORAK_Command_Handler::do_toggle_gate_lock(const VOK_Decoded_Command& d) {
    auto* b = dynamic_cast<MORAK_Building_Object*>(object_for(d, vok_command_i32(d.record + 4)));
    if (!b) return;
    b->set_locked(b->gate_locked ? 0 : 1);
    // gate_locked is read again after set_locked, so the sound fits the new state: 43 for locked,
    // 44 for open.
    b->play_interface_sound_here(b->gate_locked ? 43 : 44);
    if (selected_locally(b)) refresh_selection();
}

void MORAK_Command_Handler::do_flare(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    // The flare is the sender's: it names its own player and seat.
    if (!world || !may_act_for(d.sender, r[28])) return;
    const int32_t id = vok_command_i32(r + 4);
    VOK_Static_Object* o = id == -1 ? nullptr : get_object(id);
    // An object that exists lends its position. If it has gone by now, the record's own
    // coordinates are used at height 0.
    const float x = o ? o->x : vok_command_f32(r + 20), y = o ? o->y : vok_command_f32(r + 24);
    const float z = o ? o->z : 0.0f;
    // With three players last is 2, so flags for seats beyond the game are ignored. Player 0 gets
    // no flare.
    const int last = world->player_count() - 1;
    for (int i = 1; i <= last && i <= 8; ++i)
        if (r[8 + i])
            if (VOK_Player* p = world->get_player(i)) p->make_object(274, x, y, z, 1);
}

void MORAK_Command_Handler::do_set_gather_point(const VOK_Decoded_Command& d) {
    const uint8_t* r = d.record;
    const int32_t target = vok_command_i32(r + 4);
    const int16_t target_type = morak_command_i16(r + 8);
    const float x = vok_command_f32(r + 12), y = vok_command_f32(r + 16);
    // One vector serves the whole loop; without the clear() below, entries from an earlier
    // building could let a later one pass the test.
    std::vector<MORAK_Player::Build_List_Record> made;
    for (int i = 0; i < d.unit_count; ++i) {
        auto* b = dynamic_cast<MORAK_Building_Object*>(d.units[i]);
        auto* owner = b ? dynamic_cast<MORAK_Player*>(b->owner) : nullptr;
        if (!b || b->type_code != 80 || !owner || !b->master) continue;
        // Only a building that makes something or holds objects keeps a gather point.
        made.clear();
        owner->get_build_list_info(made, b->master->id);
        if (made.empty() && b->master->garrison_capacity == 0) continue;
        b->set_gather_point(x, y, target, target_type);
    }
}

void MORAK_Command_Handler::do_place_marker(const VOK_Decoded_Command& d) {
    VOK_Static_Object* o = object_for(d, vok_command_i32(d.record + 4));
    auto* owner = o ? dynamic_cast<MORAK_Player*>(o->owner) : nullptr;
    if (!owner) return;
    // The owner's marker is its standing object of type 162: moved when there is one, else made.
    if (VOK_Static_Object* marker = owner->find_marker()) {
        marker->set_position(o->x, o->y, o->z);
        return;
    }
    owner->make_object(MORAK_Player::marker_type, o->x, o->y, o->z, 1);
}

void MORAK_Command_Handler::do_object_order_126(const VOK_Decoded_Command& d) {
    VOK_Static_Object* o = object_for(d, vok_command_i32(d.record + 4));
    if (!o || o->state != 2 || !o->master || o->master->object_class != 51 || !world) return;
    VOK_Player* gaia = world->get_player(0);
    // The plant belongs to player 0, so its type, its placement test and the object itself go
    // through that player.
    VOK_Master_Static_Object* plant = gaia ? gaia->get_master_type(285) : nullptr;
    if (!plant) return;
    const float r = o->master->size_x, rr = o->master->size_y;
    const float pr = plant->size_x, prr = plant->size_y;
    // Four spots beside the object, tried in this order: low x, high y, high x, low y. With sizes
    // 2 and 0.5 and the object at x = 10, the two along x lie at 7.49 and 12.5; the low sides keep
    // 0.01 more distance.
    const float spots[4][2] = {{o->x - r - pr - 0.01f, o->y},
                               {o->x, o->y + rr + prr},
                               {o->x + r + pr, o->y},
                               {o->x, o->y - rr - prr - 0.01f}};
    // The object's own position remains the choice when none of the four spots is free.
    float sx = o->x, sy = o->y;
    for (const auto& s : spots) {
        int32_t blocker = -1;
        if (plant->can_place(gaia, s[0], s[1], &blocker, 1, 1, 0, 1, 0, 1, nullptr, 0) == 0) {
            sx = s[0], sy = s[1];
            break;
        }
    }
    gaia->make_object(285, sx, sy, o->z, 1);
}

void MORAK_Command_Handler::do_object_order_127(const VOK_Decoded_Command& d) {
    VOK_Static_Object* o = object_for(d, vok_command_i32(d.record + 4));
    auto* owner = o ? dynamic_cast<MORAK_Player*>(o->owner) : nullptr;
    if (!owner) return;
    if (d.record[8])
        owner->ring_alarm(o->id);
    else
        owner->sound_all_clear(o->id);
    if (selected_locally(o)) refresh_selection();
}
