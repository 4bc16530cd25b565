// The game's command builders: each fills a zero-filled record, submits it for its player and, for
// train, research, build and the reveal, holds the cost in that player's reserved amounts once sent.
#include "Engine/comm/comm_handler.h"
#include "Engine/data/master_static_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Game/units/morak_building.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace morak_command_builders_detail {

// Unit counts travel in one byte: 1 to 255.
bool count_ok(int count) {
    // The limit keeps the byte from wrapping: 256 would be written as 0, and decode_layout would
    // then expect a record without ids.
    return count >= 1 && count <= 255;
}

// Clamping comes before the narrowing, so -1 becomes 0 and 300 becomes 255; a bare cast would give
// 255 and 44.
uint8_t tile_byte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace morak_command_builders_detail
using namespace morak_command_builders_detail;

// Sends a train record for one building and returns 1 once it is submitted. The player byte stands
// at +8 and the type at +10, where do_train reads them; decode_layout takes no length but 16.
int MORAK_Command_Handler::command_train(int player, int32_t building, int type, int32_t target) {
    if (building < 0) return 0;
    uint8_t r[16] = {morak_command_train};
    vok_command_put_i32(r + 4, building);
    r[8] = static_cast<uint8_t>(player);
    vok_command_put_i16(r + 10, static_cast<int16_t>(type));
    vok_command_put_i32(r + 12, target);
    // Marked before it goes out: a processor that runs the record at once clears it again.
    const int32_t before = mark_pending_command(building, 1);
    if (!submit_game(r, sizeof r, player)) {
        // A record that was not submitted will not come back through process_command to clear the
        // marker, so the earlier value is restored. It may be 1 from a command still on its way,
        // which a plain 0 would lose.
        mark_pending_command(building, before);
        return 0;
    }
    // Paired with release_cost(type, 0) in do_train; both must name the same type and second
    // argument, or the reserved amounts drift.
    if (auto* p = dynamic_cast<MORAK_Player*>(world ? world->get_player(player) : nullptr)) p->reserve_cost(type, 0);
    return 1;
}

// Works as command_train does, with a research index at +10 and 1 as the last argument of
// reserve_cost, which do_research repeats in release_cost.
int MORAK_Command_Handler::command_research(int player, int32_t building, int research, int32_t target) {
    if (building < 0) return 0;
    uint8_t r[16] = {morak_command_research};
    vok_command_put_i32(r + 4, building);
    r[8] = static_cast<uint8_t>(player);
    vok_command_put_i16(r + 10, static_cast<int16_t>(research));
    vok_command_put_i32(r + 12, target);
    // Marked before it goes out: a processor that runs the record at once clears it again.
    const int32_t before = mark_pending_command(building, 1);
    if (!submit_game(r, sizeof r, player)) {
        mark_pending_command(building, before);
        return 0;
    }
    if (auto* p = dynamic_cast<MORAK_Player*>(world ? world->get_player(player) : nullptr))
        p->reserve_cost(research, 1);
    return 1;
}

// Sets the marker and hands back the old value, so that a caller can restore it. An id that does
// not name a MORAK_Building_Object changes nothing and gives 0, and process_command can therefore
// pass an id before the record is decoded.
int32_t MORAK_Command_Handler::mark_pending_command(int32_t building, int32_t flag) {
    auto* b = dynamic_cast<MORAK_Building_Object*>(get_object(building));
    if (!b) return 0;
    const int32_t before = b->pending_command;
    b->pending_command = flag;
    return before;
}

int MORAK_Command_Handler::command_research_at_selection(VOK_Static_Object* building, int research) {
    if (!building) return 0;
    return command_research(owner_of(building), building->id, research, -1);
}

namespace morak_command_builders_detail {

// The ids start at head, and the bytes from +3 up to head stay 0 for the caller to fill. With a
// head of 24 and 3 ids the record is 36 bytes, ids at 24, 28 and 32. The count must already have
// passed count_ok, since the byte at +1 would cut a larger one.
std::vector<uint8_t> build_record(uint8_t id, int head, int player, const int32_t* ids, int count) {
    std::vector<uint8_t> r(static_cast<size_t>(head + 4 * count), 0);
    r[0] = id;
    r[1] = static_cast<uint8_t>(count);
    r[2] = static_cast<uint8_t>(player);
    for (int i = 0; i < count; ++i)
        vok_command_put_i32(r.data() + head + 4 * i, ids[i]);
    return r;
}

// A null entry keeps its place as -1, so the list still has count entries and matches the count
// byte.
std::vector<int32_t> ids_of(VOK_Static_Object* const* objects, int count) {
    std::vector<int32_t> ids(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i)
        if (objects[i]) ids[static_cast<size_t>(i)] = objects[i]->id;
    return ids;
}

} // namespace morak_command_builders_detail
using namespace morak_command_builders_detail;

// A computer player may order a site without builders by giving -1 as the first id; do_build looks
// for exactly that. A refused submission reserves nothing.
int MORAK_Command_Handler::command_build(int player, const int32_t* ids, int count, int type, float x, float y,
                                         int32_t value) {
    if (!ids || !count_ok(count)) return 0;
    auto r = build_record(morak_command_build, 24, player, ids, count);
    vok_command_put_f32(r.data() + 4, x);
    vok_command_put_f32(r.data() + 8, y);
    vok_command_put_i16(r.data() + 12, static_cast<int16_t>(type));
    vok_command_put_i32(r.data() + 16, value);
    if (!submit_game(r.data(), static_cast<int>(r.size()), player)) return 0;
    if (auto* p = dynamic_cast<MORAK_Player*>(world ? world->get_player(player) : nullptr)) p->reserve_cost(type, 0);
    return 1;
}

// The player comes from the first unit. If that entry is null the player byte is 255, which
// decode_layout lets through and do_build then ignores.
int MORAK_Command_Handler::command_build_selection(VOK_Static_Object* const* units, int count, int type, float x,
                                                   float y, int flag) {
    if (!units || !count_ok(count)) return 0;
    const int player = units[0] ? owner_of(units[0]) : 255;
    const auto ids = ids_of(units, count);
    auto r = build_record(morak_command_build, 24, player, ids.data(), count);
    vok_command_put_f32(r.data() + 4, x);
    vok_command_put_f32(r.data() + 8, y);
    vok_command_put_i16(r.data() + 12, static_cast<int16_t>(type));
    vok_command_put_i32(r.data() + 16, -1);
    r[20] = static_cast<uint8_t>(flag);
    // 255 marks a missing player and is no player number, so such a record is submitted under 0
    // and no cost is reserved for it.
    const int row = player == 255 ? 0 : player;
    if (!submit_game(r.data(), static_cast<int>(r.size()), row)) return 0;
    if (auto* p = dynamic_cast<MORAK_Player*>(player != 255 && world ? world->get_player(player) : nullptr))
        p->reserve_cost(type, 0);
    return 1;
}

// The corners travel as tile bytes, so a coordinate below 0 is pulled to the edge by tile_byte.
// Unlike command_build, this reserves no cost: a line is paid piece by piece when it is carried
// out.
int MORAK_Command_Handler::command_build_line(int player, const int32_t* ids, int count, int type, int x1, int y1,
                                              int x2, int y2, int32_t value) {
    if (!ids || !count_ok(count)) return 0;
    auto r = build_record(morak_command_build_line, 16, player, ids, count);
    r[3] = tile_byte(x1), r[4] = tile_byte(y1), r[5] = tile_byte(x2), r[6] = tile_byte(y2);
    vok_command_put_i16(r.data() + 8, static_cast<int16_t>(type));
    vok_command_put_i32(r.data() + 12, value);
    return submit_game(r.data(), static_cast<int>(r.size()), player);
}

// As in command_build_selection, a null first unit gives player 255 and submission under 0. Here,
// though, process_command passes 255 on to do_build_line instead of dropping the record.
int MORAK_Command_Handler::command_build_line_selection(VOK_Static_Object* const* units, int count, int type,
                                                        int x1, int y1, int x2, int y2) {
    if (!units || !count_ok(count)) return 0;
    const int player = units[0] ? owner_of(units[0]) : 255;
    const auto ids = ids_of(units, count);
    auto r = build_record(morak_command_build_line, 16, player, ids.data(), count);
    r[3] = tile_byte(x1), r[4] = tile_byte(y1), r[5] = tile_byte(x2), r[6] = tile_byte(y2);
    vok_command_put_i16(r.data() + 8, static_cast<int16_t>(type));
    vok_command_put_i32(r.data() + 12, -1);
    return submit_game(r.data(), static_cast<int>(r.size()), player == 255 ? 0 : player);
}

int MORAK_Command_Handler::command_delete_object(VOK_Static_Object* object) {
    if (!object) return 0;
    uint8_t r[12] = {morak_command_delete_object};
    vok_command_put_i32(r + 4, object->id);
    // The owner at sending time goes along. process_command compares it with the owner at
    // execution, so an object that changed hands in between is left alone.
    vok_command_put_i32(r + 8, owner_of(object));
    return submit_game(r, sizeof r, owner_of(object));
}

namespace morak_command_builders_detail {

// A record of a fixed head whose unit list starts at head, count at +1, player byte left 0.
std::vector<uint8_t> list_record(uint8_t id, int head, VOK_Static_Object* const* units, int count) {
    // A null unit is written as -1 rather than skipped, since decode_layout works out the length
    // from the count: head 8 with 2 units must be 16 bytes.
    std::vector<uint8_t> r(static_cast<size_t>(head + 4 * count), 0);
    r[0] = id;
    r[1] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i)
        vok_command_put_i32(r.data() + head + 4 * i, units[i] ? units[i]->id : -1);
    return r;
}

} // namespace morak_command_builders_detail
using namespace morak_command_builders_detail;

int MORAK_Command_Handler::command_attack_ground(VOK_Static_Object* const* units, int count, float x, float y) {
    if (!units || !count_ok(count)) return 0;
    auto r = list_record(morak_command_attack_ground, 12, units, count);
    vok_command_put_f32(r.data() + 4, x);
    vok_command_put_f32(r.data() + 8, y);
    return submit_game(r.data(), static_cast<int>(r.size()), owner_of(units[0]));
}

// The amount is not limited here. The decoder refuses a rate outside 0 to 1, and
// do_tribute_with_fee raises a negative amount to 0 and cuts one that the stock cannot cover.
int MORAK_Command_Handler::command_tribute_with_fee(int giver, int receiver, int attribute, float amount,
                                                    float fee_rate) {
    uint8_t r[12] = {morak_command_tribute_with_fee};
    r[1] = static_cast<uint8_t>(giver), r[2] = static_cast<uint8_t>(receiver), r[3] = static_cast<uint8_t>(attribute);
    vok_command_put_f32(r + 4, amount);
    vok_command_put_f32(r + 8, fee_rate);
    return submit_game(r, sizeof r, giver);
}

int MORAK_Command_Handler::command_set_resource_kind(VOK_Static_Object* const* objects, int count, int32_t value) {
    if (!objects || !count_ok(count)) return 0;
    auto r = list_record(morak_command_set_resource_kind, 8, objects, count);
    // The value is written as 32 bits but process_command reads 16 from the same place, so it must
    // fit an int16_t.
    vok_command_put_i32(r.data() + 4, value);
    return submit_game(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

// Builds by hand the record list_record would give for one object: count 1 at +1 and the id at 8,
// 12 bytes in all. The caller names the player, as no object is looked up here.
int MORAK_Command_Handler::command_set_resource_kind_id(int32_t object, int player, int32_t value) {
    uint8_t r[12] = {morak_command_set_resource_kind, 1};
    vok_command_put_i32(r + 4, value);
    vok_command_put_i32(r + 8, object);
    return submit_game(r, sizeof r, player);
}

// A missing target goes out as -1, and do_repair gives up when the id yields no object.
int MORAK_Command_Handler::command_repair(VOK_Static_Object* const* units, int count, VOK_Static_Object* target) {
    if (!units || !count_ok(count)) return 0;
    auto r = list_record(morak_command_repair, 8, units, count);
    vok_command_put_i32(r.data() + 4, target ? target->id : -1);
    return submit_game(r.data(), static_cast<int>(r.size()), owner_of(units[0]));
}

int MORAK_Command_Handler::command_convert(VOK_Static_Object* const* units, int count, VOK_Static_Object* target) {
    if (!units || !count_ok(count)) return 0;
    auto r = list_record(morak_command_convert, 8, units, count);
    vok_command_put_i32(r.data() + 4, target ? target->id : -1);
    return submit_game(r.data(), static_cast<int>(r.size()), owner_of(units[0]));
}

int MORAK_Command_Handler::command_unload(VOK_Static_Object* const* units, int count, float x, float y, int mode,
                                          int32_t value) {
    if (!units || !count_ok(count)) return 0;
    auto r = list_record(morak_command_unload, 20, units, count);
    vok_command_put_f32(r.data() + 4, x);
    vok_command_put_f32(r.data() + 8, y);
    r[12] = static_cast<uint8_t>(mode);
    vok_command_put_i32(r.data() + 16, value);
    return submit_game(r.data(), static_cast<int>(r.size()), owner_of(units[0]));
}

// The record carries no wanted state. The handler flips whatever it finds, so two of these in a
// row leave the gate as it was.
int MORAK_Command_Handler::command_toggle_gate_lock(int32_t object) {
    uint8_t r[8] = {morak_command_toggle_gate_lock};
    vok_command_put_i32(r + 4, object);
    return submit_game(r, sizeof r, owner_of(get_object(object)));
}

int MORAK_Command_Handler::command_flare(int player, int comm_player, int32_t object, float x, float y) {
    uint8_t r[32] = {morak_command_flare};
    vok_command_put_i32(r + 4, object);
    // Every seated player gets the flare (alone: the sender's own player).
    for (int slot = 1; slot <= 8; ++slot)
        if (comm && comm->is_multiplayer() ? comm->get_player_state(slot) != 0 : slot == player) r[8 + slot] = 1;
    // The seat flags fill bytes 9 to 16; bytes 17 to 19 stay 0 and the coordinates start at 20.
    vok_command_put_f32(r + 20, x);
    vok_command_put_f32(r + 24, y);
    r[28] = static_cast<uint8_t>(player);
    r[29] = static_cast<uint8_t>(comm_player);
    return submit_game(r, sizeof r, object == -1 ? player : owner_of(get_object(object)));
}

// sub_type must be 1 to 6, or the decoder refuses the record. position has to stay below the
// building's queue limit for sub_type 4; with the others it may be any byte.
int MORAK_Command_Handler::command_special_group_order(VOK_Static_Object* const* units, int count, int sub_type,
                                                       int position, VOK_Static_Object* target, float x, float y,
                                                       int32_t value) {
    if (!units || !count_ok(count)) return 0;
    auto r = list_record(morak_command_special_group_order, 24, units, count);
    vok_command_put_i32(r.data() + 4, target ? target->id : -1);
    r[8] = static_cast<uint8_t>(sub_type);
    r[9] = static_cast<uint8_t>(position);
    vok_command_put_f32(r.data() + 12, x);
    vok_command_put_f32(r.data() + 16, y);
    vok_command_put_i32(r.data() + 20, value);
    return submit_game(r.data(), static_cast<int>(r.size()), owner_of(units[0]));
}

// The count is signed: 1 or more queues that many units, and -3 takes three back. It must fit an
// int16_t.
int MORAK_Command_Handler::command_adjust_queue(VOK_Static_Object* building, int type, int count) {
    if (!building) return 0;
    uint8_t r[12] = {morak_command_adjust_queue};
    vok_command_put_i32(r + 4, building->id);
    vok_command_put_i16(r + 8, static_cast<int16_t>(type));
    vok_command_put_i16(r + 10, static_cast<int16_t>(count));
    return submit_game(r, sizeof r, owner_of(building));
}

void MORAK_Command_Handler::command_set_gather_point(VOK_Static_Object* const* objects, int count, int32_t target,
                                                     float x, float y) {
    if (!objects || !count_ok(count)) return;
    auto r = list_record(morak_command_set_gather_point, 20, objects, count);
    const VOK_Static_Object* t = get_object(target);
    vok_command_put_i32(r.data() + 4, target);
    // The target's type is taken now and sent along, so the handler does not look it up again. -1
    // stands for a target that is not found or has no type.
    vok_command_put_i16(r.data() + 8, t && t->master ? t->master->id : -1);
    vok_command_put_f32(r.data() + 12, x);
    vok_command_put_f32(r.data() + 16, y);
    submit_game(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

int MORAK_Command_Handler::command_place_marker(int32_t object) {
    uint8_t r[8] = {morak_command_place_marker};
    vok_command_put_i32(r + 4, object);
    return submit_game(r, sizeof r, owner_of(get_object(object)));
}

// lots travels in one byte, so callers must keep it within 0 to 255: 256 would arrive as 0. The
// decoder accepts resources 0 to 2. selected goes to track_commanded_object and is not passed to
// the sale.
int MORAK_Command_Handler::command_market_sell(int player, int resource, int lots, int32_t selected) {
    uint8_t r[8] = {morak_command_market_sell, static_cast<uint8_t>(player), static_cast<uint8_t>(resource),
                    static_cast<uint8_t>(lots)};
    vok_command_put_i32(r + 4, selected);
    return submit_game(r, sizeof r, player);
}

int MORAK_Command_Handler::command_market_buy(int player, int resource, int lots, int32_t selected) {
    uint8_t r[8] = {morak_command_market_buy, static_cast<uint8_t>(player), static_cast<uint8_t>(resource),
                    static_cast<uint8_t>(lots)};
    vok_command_put_i32(r + 4, selected);
    return submit_game(r, sizeof r, player);
}

int MORAK_Command_Handler::command_object_order_126(VOK_Static_Object* object) {
    if (!object) return 0;
    uint8_t r[8] = {morak_command_object_order_126};
    vok_command_put_i32(r + 4, object->id);
    return submit_game(r, sizeof r, owner_of(object));
}

// do_object_order_127 rings the alarm for a non-zero flag and sounds the all clear for 0. The flag
// is cut to a byte, so 256 would count as 0.
int MORAK_Command_Handler::command_object_order_127(VOK_Static_Object* object, int flag) {
    if (!object) return 0;
    uint8_t r[12] = {morak_command_object_order_127};
    vok_command_put_i32(r + 4, object->id);
    r[8] = static_cast<uint8_t>(flag);
    return submit_game(r, sizeof r, owner_of(object));
}

int MORAK_Command_Handler::command_eject_workers(VOK_Static_Object* building) {
    if (!building) return 0;
    uint8_t r[8] = {morak_command_eject_workers};
    vok_command_put_i32(r + 4, building->id);
    return submit_game(r, sizeof r, owner_of(building));
}

// ---------------------------------------------------------------- game-state builders

namespace morak_command_builders_detail {

// The 16-byte form shared by the game-state commands: code at +1, player at +2, a 16-bit value at
// +4. The slots at +8 and +12 start as 0 and take a float or an integer, as the code requires.
struct State_Record {
    uint8_t r[16] = {morak_command_game_state};
    State_Record(int code, int player, int value) {
        r[1] = static_cast<uint8_t>(code);
        vok_command_put_i16(r + 2, static_cast<int16_t>(player));
        vok_command_put_i16(r + 4, static_cast<int16_t>(value));
    }
};

} // namespace morak_command_builders_detail
using namespace morak_command_builders_detail;

// The other player travels in the value field. The stance is written twice: as a float at +8,
// which the decoder tests for being finite, and as an integer at +12.
int MORAK_Command_Handler::command_set_diplomacy(int player, int other, int stance) {
    if (world && world->teams_locked) return 0;
    State_Record s(game_state_diplomacy, player, other);
    vok_command_put_f32(s.r + 8, static_cast<float>(stance));
    vok_command_put_i32(s.r + 12, stance);
    return submit_game(s.r, 16, player);
}

// The decoder takes speeds above 0 and up to 16, so a pause cannot be sent as speed 0.
int MORAK_Command_Handler::command_set_game_speed(float speed) {
    State_Record s(game_state_speed, local_player(), 0);
    vok_command_put_f32(s.r + 8, speed);
    return submit_game(s.r, 16, 0);
}

// The value sits in the player field, so decode_layout makes no player check for this code. It
// must fit an int16_t.
int MORAK_Command_Handler::command_cheat_value(int value) {
    State_Record s(game_state_cheat_value, value, 0);
    return submit_game(s.r, 16, 0);
}

int MORAK_Command_Handler::command_set_allied_victory(int player, int flag) {
    if (world && world->teams_locked) return 0;
    State_Record s(game_state_allied_victory, player, flag & 0xFF);
    return submit_game(s.r, 16, player);
}

int MORAK_Command_Handler::command_cheat(int player, int code, float x, float y) {
    State_Record s(game_state_cheat, player, code);
    vok_command_put_f32(s.r + 8, x);
    vok_command_put_f32(s.r + 12, y);
    return submit_game(s.r, 16, player);
}

// decode_layout takes this from the host alone; a record sent by another player is refused.
int MORAK_Command_Handler::command_end_game_screens(int32_t turn) {
    State_Record s(game_state_out_of_sync, 0, 0);
    vok_command_put_i32(s.r + 12, turn);
    return submit_game(s.r, 16, 0);
}

int MORAK_Command_Handler::command_game_state_9(int player, int value) {
    State_Record s(game_state_toggle_byte, player, value & 0xFF);
    return submit_game(s.r, 16, player);
}

// There is no type here whose cost could be looked up, so a fixed 400 is reserved at index 3 once
// the record is sent.
int MORAK_Command_Handler::command_reveal_enemy(int player) {
    State_Record s(game_state_reveal_enemy, player, 0);
    if (!submit_game(s.r, 16, player)) return 0;
    if (auto* p = dynamic_cast<MORAK_Player*>(world ? world->get_player(player) : nullptr)) p->add_reserved(3, 400.0f);
    return 1;
}

// The setting's number, 1 to 5, uses the value field, so its new value goes to +12, cut to the low
// byte.
int MORAK_Command_Handler::command_ai_setting(int player, int setting, int value) {
    State_Record s(game_state_ai_setting, player, setting);
    vok_command_put_i32(s.r + 12, value & 0xFF);
    return submit_game(s.r, 16, player);
}

int MORAK_Command_Handler::command_buy_prepaid_stock(int player, int count) {
    State_Record s(game_state_buy_prepaid, player, count);
    return submit_game(s.r, 16, 0);
}

int MORAK_Command_Handler::command_refund_prepaid_stock(int player, int count) {
    State_Record s(game_state_refund_prepaid, player, count);
    return submit_game(s.r, 16, 0);
}
