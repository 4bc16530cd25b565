/*
 * Turns player orders into byte records and carries them out when they return through comm. A
 * command_ method checks its arguments, lays out a record, low byte first, and gives it to submit,
 * which drops quick repeats. On receipt do_commands pulls each record, decode checks it and
 * resolves ids to units the sender may command, and process_command picks the do_ method. Sender
 * and receiver each remember the last unit list, so count byte 255 can stand for the same units;
 * both caches must change in step. Unit AI orders wait in a queue that submit empties first.
 */
#include "Engine/world/command_processor.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_group.h"

#include <cmath>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_services.h"
#include "Platform/clock.h"

// Copies the bits through memcpy because a pointer cast would break the aliasing rules and might
// read an unaligned address. The result can be NaN or infinite, which is why finite and coordinate
// exist.
float vok_command_f32(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(vok_command_i32(p));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The low byte goes first whatever the machine's own byte order. Going through unsigned keeps
// negatives well defined: -2 becomes 0xFFFE and is stored as FE FF.
void vok_command_put_i16(uint8_t* p, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

void vok_command_put_i32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    // Byte i takes bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Passes the bit pattern to the integer writer, so nothing is rounded and floats share the byte
// order of the integers.
void vok_command_put_f32(uint8_t* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    vok_command_put_i32(p, static_cast<int32_t>(u));
}

namespace {

// Positions may run from -32767 to 32767 inclusive, which keeps their whole part within a signed
// 16-bit integer.
constexpr float coordinate_limit = 32767.0f;

bool finite(const uint8_t* p) {
    return std::isfinite(vok_command_f32(p));
}

bool coordinate(const uint8_t* p) {
    const float v = vok_command_f32(p);
    return std::isfinite(v) && v >= -coordinate_limit && v <= coordinate_limit;
}

// The bytes of a save name: a terminator inside the field, and a bare file name before it.
bool bare_name(const uint8_t* field, int size) {
    // The scan stops at size, so a field without a terminator ends with n == size and is refused,
    // as is an empty name. Only after that test may the bytes be treated as a C string.
    int n = 0;
    while (n < size && field[n] != 0)
        ++n;
    if (n == size || n == 0) return false;
    const char* s = reinterpret_cast<const char*>(field);
    // These two names stand for the current and the parent directory. They hold no separator, so
    // the loop below would let them through.
    if ((n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.')) return false;
    // The colon is refused along with the separators because Windows uses it for drives and
    // streams.
    for (int i = 0; i < n; ++i)
        if (s[i] == '/' || s[i] == '\\' || s[i] == ':') return false;
    return true;
}

} // namespace

VOK_Command_Processor::VOK_Command_Processor(VOK_Comm_Handler* handler, VOK_Game_World* w)
    : comm(handler), world(w) {}

// Zero counts are enough to void the lists; the old ids stay in their arrays. Both sides are
// cleared together, because a 255 sent against an emptied receiver list would name no units.
void VOK_Command_Processor::clear_caches() {
    sender_count_ = 0;
    sender_sent_ = 0;
    for (auto& c : receiver_count_)
        c = 0;
}

// Drops the queued unit AI orders without sending them, unlike flush_unit_ai_orders.
void VOK_Command_Processor::clear_pending() {
    pending_count_ = 0;
}

void VOK_Command_Processor::reset() {
    clear_caches();
    clear_pending();
    // An empty last_ makes is_repeat answer false, so the first command after a reset goes out
    // even if it equals the one before.
    last_.clear();
    last_time_ = 0;
    std::memset(slot_resigned, 0, sizeof slot_resigned);
    snapshot_pending = 0;
}

// Writes each list at its full array length whatever its count, so the block has a fixed size.
// Order and widths must match load exactly. The pending AI orders and the last submitted record
// are not part of it.
void VOK_Command_Processor::save(VOK_Data_Out& out) const {
    out.i16(sender_count_);
    out.i32(sender_sent_);
    for (int32_t id : sender_ids_)
        out.i32(id);
    for (int p = 0; p < 9; ++p) {
        out.u8(receiver_count_[p]);
        for (int32_t id : receiver_ids_[p])
            out.i32(id);
    }
}

// Reads the whole block into locals and copies it to the members only when nothing failed, so bad
// data returns 0 and leaves the caches as they were.
int VOK_Command_Processor::load(VOK_Data_In& in) {
    const int16_t count = in.i16();
    const int32_t sent = in.i32();
    int32_t ids[cache_size];
    for (auto& id : ids)
        id = in.i32();
    uint8_t counts[9];
    int32_t receivers[9][cache_size];
    for (int p = 0; p < 9; ++p) {
        counts[p] = in.u8();
        for (auto& id : receivers[p])
            id = in.i32();
        // decode later copies this many ids out of a fixed array, so a larger count would make it
        // read past the end.
        if (counts[p] > cache_size) in.fail("a cached unit list holds more than 40 units");
    }
    if (count < 0 || count > cache_size) in.fail("the sent unit list holds more than 40 units");
    if (in.failed()) return 0;
    sender_count_ = count;
    sender_sent_ = sent;
    std::memcpy(sender_ids_, ids, sizeof ids);
    std::memcpy(receiver_count_, counts, sizeof counts);
    std::memcpy(receiver_ids_, receivers, sizeof receivers);
    return 1;
}

VOK_Static_Object* VOK_Command_Processor::get_object(int32_t id) const {
    // The builders write -1 for a null unit or target, so that id is answered without a lookup.
    if (id == -1 || !world) return nullptr;
    return world->get_object(id);
}

uint32_t VOK_Command_Processor::now() const {
    // The clock hook wins when it is set; otherwise the Windows millisecond timer is used. That
    // counter wraps after about 49.7 days, so callers must compare differences, not raw values.
    return clock ? clock() : timeGetTime();
}

int VOK_Command_Processor::local_player() const {
    // Without a comm handler the local seat is player 1, the same number may_command then assumes
    // for the host.
    return comm ? comm->get_my_player_number() : 1;
}

int VOK_Command_Processor::owner_of(const VOK_Static_Object* object) const {
    // A null object, or one without an owner, counts as player 0, just as nature's units do.
    return object && object->owner ? object->owner->number : 0;
}

bool VOK_Command_Processor::is_computer_owned(const VOK_Static_Object* object) const {
    return object && object->owner && object->owner->is_computer_player();
}

// A seat commands its own player's units; the host also those of nature, of computer players and of
// seats no person holds. Every machine answers alike: it asks only shared state.
bool VOK_Command_Processor::may_command(int sender, const VOK_Static_Object* unit) const {
    // do_commands sets this while a replay runs. Refused ids were already turned into -1 when the
    // record was logged, so today's seats must not filter the list a second time.
    if (sender_unchecked_) return true;
    const int owner = owner_of(unit);
    if (owner == sender) return true;
    const int host = comm ? comm->get_host_number() : 1;
    if (sender != host) return false;
    if (owner == 0 || is_computer_owned(unit)) return true;
    // States 2 and 5 are the ones that keep the host out. Without a comm handler only player 1
    // gets state 2, so sender 1, as host, may command a unit of player 3: the owner differs, but
    // state 0 passes the last test.
    const int state = comm ? comm->get_player_state(owner) : (owner == 1 ? 2 : 0);
    return state != 2 && state != 5;
}

// The same rule as may_command, asked about a player number instead of a unit's owner. Keep the
// two in step, or the host could act for a player whose units it may not command, or the reverse.
bool VOK_Command_Processor::may_act_for(int sender, int player) const {
    if (player == sender || sender_unchecked_) return true;
    const int host = comm ? comm->get_host_number() : 1;
    if (sender != host) return false;
    const VOK_Player* p = world ? world->get_player(player) : nullptr;
    if (player == 0 || (p && p->is_computer_player())) return true;
    const int state = comm ? comm->get_player_state(player) : (player == 1 ? 2 : 0);
    return state != 2 && state != 5;
}

// Claims no type, so decode goes on to its own switch. An implementation that returns command_ok
// must have checked its layout and set the id offset and count; command_bad ends the decoding.
int VOK_Command_Processor::decode_layout(const uint8_t*, int, int, int*, int*) {
    return command_skip;
}

// ---------------------------------------------------------------- receiving

void VOK_Command_Processor::do_commands() {
    if (!comm) return;
    int length = 0, sender = 0;
    // Records are taken one at a time in the order comm gives them. That order matters, since a
    // record with count 255 depends on the full list that came before it.
    while (const uint8_t* record = comm->next_command(&length, &sender)) {
        VOK_Command_Log* log = comm->get_command_log();
        sender_unchecked_ = log && log->is_replaying();
        // Forgets where the previous record's ids were. A record that never reaches note_skipped
        // would otherwise be patched at that old offset when it is logged.
        decoded_ids_at_ = -1;
        const int verdict = process_command(record, length, sender);
        // The exemption covers this one record, so nothing that runs later can inherit it.
        sender_unchecked_ = false;
        // Skipped records are logged as well as accepted ones; only malformed ones are left out.
        // Logging has to follow process_command, because it needs the list of refused ids that
        // decode leaves behind.
        if (verdict != command_bad && log && log->is_recording()) record_taken(record, length);
    }
}

// Logs a copy in which each id that resolve_units refused becomes -1. The ownership check is off
// during replay, so without this a unit that was refused live would obey. With ids from offset 20
// and entry 1 refused, bytes 24 to 27 are overwritten.
void VOK_Command_Processor::record_taken(const uint8_t* record, int length) {
    VOK_Command_Log* log = comm->get_command_log();
    std::vector<uint8_t> r(record, record + length);
    if (decoded_ids_at_ >= 0)
        for (int i : decoded_skipped_)
            if (decoded_ids_at_ + 4 * i + 4 <= length) vok_command_put_i32(r.data() + decoded_ids_at_ + 4 * i, -1);
    const uint32_t t = world ? world->world_time : 0;
    // A failed write ends the recording, since a log with a gap could not reproduce the game. In
    // single player a dialog tells the player; in multiplayer a pending failure is set instead.
    if (log->write_command(r.data(), length, t) == VOK_Command_Log::log_done) return;
    log->stop_recording();
    if (world && world->services) {
        if (world->services->is_multiplayer())
            world->services->set_pending_failure(1);
        else
            world->services->show_ok_dialog(9011, -1);
    }
}

// Runs a handler only on command_ok, and returns the verdict so that do_commands can decide about
// logging. The trace hook is called before the verdict is tested, so it sees refused records too.
int VOK_Command_Processor::process_command(const uint8_t* record, int length, int sender) {
    VOK_Decoded_Command d;
    const int verdict = decode(record, length, sender, &d);
    if (trace) trace(record, length, verdict);
    if (verdict != command_ok) return verdict;
    switch (d.type) {
    case command_type_order:
        do_order(d);
        break;
    case command_type_stop:
        do_stop(d);
        break;
    case command_type_task:
    case command_type_task_flagged:
        do_task(d);
        break;
    case command_type_move:
        do_move(d);
        break;
    case command_type_create_object:
        do_game_command(d);
        break;
    case command_type_tribute:
        do_tribute(d);
        break;
    case command_type_unit_ai_order:
        do_unit_ai_order(d);
        break;
    case command_type_resign:
        do_resign(d);
        break;
    case command_type_group_waypoint:
        do_group_waypoint(d);
        break;
    case command_type_unit_ai_order_group:
        do_unit_ai_order_group(d);
        break;
    case command_type_stance:
        do_stance(d);
        break;
    case command_type_order_701:
        do_order_701(d);
        break;
    case command_type_order_712:
        do_order_712(d);
        break;
    case command_type_patrol:
    case command_type_patrol_flagged:
        do_patrol(d);
        break;
    case command_type_formation_type:
        do_formation_type(d);
        break;
    case command_type_group_waypoints:
        do_group_waypoints(d);
        break;
    case command_type_save_game:
        do_save_game(d);
        break;
    default:
        // Types that decode accepts but that have no case here, such as add_attribute and
        // snapshot, are handled in do_inline.
        do_inline(d);
        break;
    }
    return verdict;
}

// Checks the whole record before filling out, and returns command_bad for a broken record or
// command_skip for an unknown type. It also has a lasting effect: order, move and group waypoint
// records replace the player's remembered unit list. Each record must therefore be decoded once,
// in the order received.
int VOK_Command_Processor::decode(const uint8_t* r, int length, int sender, VOK_Decoded_Command* out) {
    if (!r || length < 1 || !out) return command_bad;
    const uint8_t type = r[0];
    const int players = world ? world->player_count() : 9;
    // The second bound is the size of the per-player receiver arrays, so it holds even if the
    // world reports more players.
    auto player_ok = [&](int n) { return n >= 0 && n < players && n < 9; };
    auto player_of = [&](int n) -> VOK_Player* { return world ? world->get_player(n) : nullptr; };
    auto attribute_ok = [&](int n, int index) {
        const VOK_Player* p = player_of(n);
        return p && index >= 0 && index < static_cast<int>(p->attributes.size());
    };
    // Where the record's unit ids start and how many there are (-1: no list).
    int ids_at = -1, n = 0;
    // Each case sets the exact size, and the test after the switch refuses any other length, so
    // trailing bytes are as wrong as missing ones.
    int expected = -1;
    bool ok = true;
    auto need = [&](int size) { return length >= size; };
    // A type of the layer above: its own layout checks, then the plain id list below.
    const int layered = decode_layout(r, length, sender, &ids_at, &n);
    if (layered == command_bad) return command_bad;
    if (layered == command_ok) {
        // A count or offset from the other layer is bounded here again, before any id is read from
        // the record.
        if (n < 0 || n > 255 || (ids_at >= 0 && ids_at + 4 * n > length)) return command_bad;
        out->record = r;
        out->length = length;
        out->type = type;
        out->sender = sender;
        out->id_count = out->unit_count = 0;
        if (ids_at < 0) return command_ok;
        out->id_count = n;
        for (int i = 0; i < n; ++i)
            out->ids[i] = vok_command_i32(r + ids_at + 4 * i);
        resolve_units(out, sender);
        note_skipped(out, ids_at);
        return command_ok;
    }
    ids_at = -1, n = 0;
    switch (type) {
    case command_type_order:
    case command_type_move:
    case command_type_group_waypoint: {
        const int fixed = type == command_type_group_waypoint ? 5 : 20;
        if (!need(fixed)) return command_bad;
        const int count = r[type == command_type_group_waypoint ? 2 : 8];
        // The player byte names whose cached list the record uses and replaces: a seat may name only
        // its own player, or 0 for a list of nature's or computer players' units (the host's, resolved
        // below), so no seat can change what another seat's repeated orders act on.
        ok = player_ok(r[1]) && (r[1] == 0 || r[1] == sender || sender_unchecked_) &&
             (count == 255 || count <= cache_size);
        if (type != command_type_group_waypoint) ok = ok && coordinate(r + 12) && coordinate(r + 16);
        // Count 255 means that no ids follow and the remembered list applies. An order for 3 units
        // takes 20 + 12 = 32 bytes; its repeat takes 20.
        expected = count == 255 ? fixed : fixed + 4 * count;
        ids_at = fixed, n = count == 255 ? 0 : count;
        break;
    }
    case command_type_stop:
        // Cases that read a count from the record must return early when it is short, or they
        // would read past its end. Fixed-size cases can leave a short record to the length test
        // after the switch.
        if (!need(2)) return command_bad;
        n = r[1], ids_at = 2, expected = 2 + 4 * n;
        break;
    case command_type_task:
    case command_type_task_flagged:
        if (!need(20)) return command_bad;
        n = r[8], ids_at = 20, expected = 20 + 4 * n;
        ok = coordinate(r + 12) && coordinate(r + 16);
        break;
    case command_type_create_object: {
        expected = 20;
        if (!need(20)) break;
        // The index travels as 16 bits and is read as signed, so FF FF becomes -1 and is refused
        // by the test below.
        const int index = static_cast<int16_t>(vok_command_u16(r + 2));
        const VOK_Player* p = player_ok(r[4]) ? player_of(r[4]) : nullptr;
        ok = p && index >= 0 && index < static_cast<int>(p->master_types.size()) && coordinate(r + 8) &&
             coordinate(r + 12) && coordinate(r + 16);
        break;
    }
    case command_type_add_attribute:
        expected = 8;
        if (need(8)) ok = player_ok(r[1]) && attribute_ok(r[1], r[2]) && finite(r + 4);
        break;
    case command_type_tribute:
        expected = 8;
        // Giver and receiver must both have the attribute. Zero and negative amounts are refused
        // here, so do_tribute gets only positive ones.
        if (need(8))
            ok = player_ok(r[1]) && player_ok(r[2]) && attribute_ok(r[1], r[3]) && attribute_ok(r[2], r[3]) &&
                 finite(r + 4) && vok_command_f32(r + 4) > 0.0f;
        break;
    case command_type_unit_ai_order: {
        if (!need(40)) return command_bad;
        const int count = r[1];
        ok = count >= 1 && player_ok(r[2]) && player_ok(r[3]) && coordinate(r + 20) && coordinate(r + 24) &&
             coordinate(r + 28) && finite(r + 32);
        // A single unit's id sits in the fixed part at offset 4, while several follow from offset
        // 40. One unit therefore takes 40 bytes and two take 48. flush_unit_ai_orders builds the
        // same two shapes.
        expected = count == 1 ? 40 : 40 + 4 * count;
        if (count == 1)
            ids_at = 4, n = 1;
        else
            ids_at = 40, n = count;
        break;
    }
    case command_type_resign:
        expected = 4;
        if (need(4)) ok = player_ok(r[1]) && r[2] >= 1 && r[2] <= 8;
        break;
    case command_type_object_waypoints:
        expected = 24;
        if (need(24)) ok = player_ok(r[1]) && r[8] <= 5;
        break;
    case command_type_unit_ai_order_group:
        if (!need(36)) return command_bad;
        n = r[3], ids_at = 36, expected = 36 + 4 * n;
        ok = player_ok(r[1]) && player_ok(r[2]) && coordinate(r + 16) && coordinate(r + 20) &&
             coordinate(r + 24) && finite(r + 28);
        break;
    case command_type_stance:
        if (!need(3)) return command_bad;
        n = r[1], ids_at = 3, expected = 3 + 4 * n;
        // command_stance only makes sure that the value fits a byte; the real range of 0 to 3 is
        // enforced here.
        ok = r[2] <= 3;
        break;
    case command_type_order_701:
    case command_type_order_712:
        if (!need(8)) return command_bad;
        n = r[1], ids_at = 8, expected = 8 + 4 * n;
        break;
    case command_type_patrol:
    case command_type_patrol_flagged: {
        if (!need(84)) return command_bad;
        // Room for ten x values from offset 4 and ten y values from offset 44 is reserved even for
        // a short path, so the ids start at 4 + 40 + 40 = 84. Only the first m pairs are checked.
        n = r[1], ids_at = 84, expected = 84 + 4 * n;
        const int m = r[2];
        ok = m >= 1 && m <= 10;
        for (int i = 0; ok && i < m; ++i)
            ok = coordinate(r + 4 + 4 * i) && coordinate(r + 44 + 4 * i);
        break;
    }
    case command_type_order_730:
        if (!need(12)) return command_bad;
        n = r[1], ids_at = 12, expected = 12 + 4 * n;
        ok = coordinate(r + 4) && coordinate(r + 8);
        break;
    case command_type_formation_type: {
        if (!need(8)) return command_bad;
        n = r[1], ids_at = 8, expected = 8 + 4 * n;
        const int32_t t = vok_command_i32(r + 4);
        ok = player_ok(r[2]) && t >= 0 && t <= 8;
        break;
    }
    case command_type_delete_formation:
    case command_type_formation_about_face:
    case command_type_player_setting:
        expected = 8;
        if (need(2)) ok = player_ok(r[1]);
        break;
    case command_type_formation_angle:
        expected = 12;
        if (need(2)) ok = player_ok(r[1]);
        break;
    case command_type_save_game:
        // The size is made up of 3 leading bytes, the 261-byte name field and a 32-bit value at
        // offset 264.
        expected = 268;
        if (need(268)) ok = player_ok(r[2]) && bare_name(r + 3, 261);
        break;
    case command_type_player_settings:
        expected = 28;
        if (need(28)) ok = player_ok(r[1]) && finite(r + 20);
        break;
    case command_type_formation_set: {
        expected = 12;
        if (need(12)) {
            const int32_t t = vok_command_i32(r + 8);
            ok = player_ok(r[1]) && t >= 0 && t <= 8;
        }
        break;
    }
    case command_type_group_waypoints:
        if (!need(3)) return command_bad;
        // After the ids come two bytes per waypoint, so 2 units with 3 waypoints give 3 + 8 + 6 =
        // 17 bytes.
        n = r[1], ids_at = 3, expected = 3 + 4 * n + 2 * r[2];
        break;
    case command_type_snapshot:
        expected = 2;
        if (need(2)) ok = r[1] >= 1 && r[1] <= 8;
        break;
    default:
        // An unknown type is skipped rather than called bad, so do_commands still writes it to the
        // log.
        return command_skip;
    }
    if (length != expected || !ok) return command_bad;

    // Only the pointer is stored. The decoded command is usable no longer than the caller's record
    // buffer.
    out->record = r;
    out->length = length;
    out->type = type;
    out->sender = sender;
    out->id_count = out->unit_count = 0;
    if (ids_at < 0) return command_ok;

    const bool cached =
        type == command_type_order || type == command_type_move || type == command_type_group_waypoint;
    const int player = r[1];
    const int count = cached ? r[type == command_type_group_waypoint ? 2 : 8] : n;
    // The remembered list holds ids, not units, so existence and ownership are checked afresh on
    // each use. No list is kept for player 0: count 255 then takes the other branch with n = 0 and
    // names no units.
    if (cached && player >= 1 && player < 9 && count == 255) {
        out->id_count = receiver_count_[player];
        std::memcpy(out->ids, receiver_ids_[player], sizeof(int32_t) * static_cast<size_t>(out->id_count));
    } else {
        out->id_count = n;
        for (int i = 0; i < n; ++i)
            out->ids[i] = vok_command_i32(r + ids_at + 4 * i);
        // Order, move and group waypoint share one list per player, just as the sender keeps one
        // for all three. The ids are stored before any are refused, so the list equals what the
        // sender remembers.
        if (cached && player >= 1 && player < 9) {
            receiver_count_[player] = static_cast<uint8_t>(n);
            std::memcpy(receiver_ids_[player], out->ids, sizeof(int32_t) * static_cast<size_t>(n));
        }
        resolve_units(out, sender);
        note_skipped(out, ids_at);
        return command_ok;
    }
    // note_skipped is not called on this path: the record carries no ids of its own, so there is
    // nothing to patch in the log.
    resolve_units(out, sender);
    return command_ok;
}

// Walks ids and units side by side; this works because resolve_units keeps the order of the ids.
// With ids 5, 8, 9 and 8 refused, units are 5, 9: 5 matches, 8 does not match 9 and index 1 is
// noted, then 9 matches. Repeated ids pair up one by one.
void VOK_Command_Processor::note_skipped(const VOK_Decoded_Command* out, int ids_at) {
    decoded_ids_at_ = ids_at;
    decoded_skipped_.clear();
    for (int i = 0, k = 0; i < out->id_count; ++i) {
        if (k < out->unit_count && out->units[k] && out->units[k]->id == out->ids[i])
            ++k;
        else
            decoded_skipped_.push_back(i);
    }
}

// Missing objects and units the sender may not command are dropped without failing the record.
// unit_count can therefore be less than id_count, even 0, while decode still returns command_ok.
void VOK_Command_Processor::resolve_units(VOK_Decoded_Command* out, int sender) const {
    out->unit_count = 0;
    for (int i = 0; i < out->id_count; ++i) {
        VOK_Static_Object* o = get_object(out->ids[i]);
        if (o && may_command(sender, o)) out->units[out->unit_count++] = o;
    }
}

// ---------------------------------------------------------------- sending

bool VOK_Command_Processor::is_repeat(const uint8_t* r, int size) const {
    // Only types numbered up to 3 can count as repeats. For other types the same record may be
    // sent twice in a row.
    if (last_.empty() || static_cast<int>(last_.size()) != size || last_[0] != r[0] || r[0] > 3) return false;
    // The signed difference stays correct when the millisecond counter wraps between the two
    // times.
    if (static_cast<int32_t>(now() - last_time_) >= repeat_window_ms) return false;
    const uint8_t* l = last_.data();
    if (r[0] == command_type_stop) {
        if (size < 2 || l[1] != r[1]) return false;
        const int n = r[1];
        return n == 255 || (2 + 4 * n <= size && std::memcmp(l + 2, r + 2, 4 * static_cast<size_t>(n)) == 0);
    }
    if (size < 20 || l[8] != r[8]) return false;
    // Positions are compared after vok_trunc16, not bit for bit, so two points that reduce to the
    // same 16-bit values count as the same place.
    if (vok_trunc16(vok_command_f32(l + 12)) != vok_trunc16(vok_command_f32(r + 12))) return false;
    if (vok_trunc16(vok_command_f32(l + 16)) != vok_trunc16(vok_command_f32(r + 16))) return false;
    if (vok_command_i32(l + 4) != vok_command_i32(r + 4)) return false;
    const int n = r[8];
    // Two records in a row with count 255 mean the same remembered list, since a different list
    // would have gone out in full between them. There are no ids to compare.
    return n == 255 || (20 + 4 * n <= size && std::memcmp(l + 20, r + 20, 4 * static_cast<size_t>(n)) == 0);
}

// The last step of each builder. It returns 1 only when comm took the record, so a dropped repeat
// gives 0 just as a failure does.
int VOK_Command_Processor::submit(const uint8_t* record, int size, int row) {
    if (!record || size < 1) return 0;
    // Queued unit AI orders go out first, so that they keep their place ahead of a command given
    // after them.
    flush_unit_ai_orders();
    int sent = 0;
    if (!is_repeat(record, size) && comm) sent = comm->NewCmnd(record, size, row) ? 1 : 0;
    // The record and time are stored even when nothing was sent. Each dropped repeat thus restarts
    // the window, and a steady stream of equal commands stays suppressed until there is a long
    // enough pause.
    last_.assign(record, record + size);
    last_time_ = now();
    return sent;
}

// Returns the count byte for the record and sets written to the number of ids placed in ids_out.
// The caller must keep count within cache_size, as ids is a fixed array, and must set sender_sent_
// once the record has gone out. The comparison depends on order: units 4, 7 and units 7, 4 are
// different lists.
int VOK_Command_Processor::compress_unit_list(VOK_Static_Object* const* objects, int count, uint8_t* ids_out,
                                              int* written) {
    int32_t ids[cache_size];
    for (int i = 0; i < count; ++i)
        ids[i] = objects[i] ? objects[i]->id : -1;
    auto write_all = [&] {
        for (int i = 0; i < count; ++i)
            vok_command_put_i32(ids_out + 4 * i, ids[i]);
        *written = count;
        return count;
    };
    // Records for computer players' units carry player 0, for which decode keeps no list, so the
    // ids are written each time. The sender's own list is left alone and stays valid.
    if (count >= 1 && is_computer_owned(objects[0])) return write_all();
    // sender_sent_ is required because a list that was built but never sent is unknown to the
    // receivers, and 255 would make them use an older one.
    if (sender_count_ > 0 && sender_sent_ == 1 && count == sender_count_ &&
        std::memcmp(ids, sender_ids_, sizeof(int32_t) * static_cast<size_t>(count)) == 0) {
        *written = 0;
        return 255;
    }
    sender_count_ = static_cast<int16_t>(count);
    // Cleared until the caller's submit succeeds. If sending fails, the next command with these
    // units carries the full list again.
    sender_sent_ = 0;
    std::memcpy(sender_ids_, ids, sizeof(int32_t) * static_cast<size_t>(count));
    return write_all();
}

// Builds the 20-byte header and the unit list. For three equal orders to 2 units in quick
// succession, the first record has 28 bytes with the ids, the second has 20 with count 255, and
// the third equals the second, so submit drops it.
int VOK_Command_Processor::build_cached(uint8_t type, VOK_Static_Object* const* objects, int count,
                                        VOK_Static_Object* target, float x, float y) {
    if (!objects || count < 1 || count > cache_size) return 0;
    std::vector<uint8_t> r(20 + 4 * static_cast<size_t>(count), 0);
    int written = 0;
    const int count_byte = compress_unit_list(objects, count, r.data() + 20, &written);
    // The buffer was made large enough for the full list; when 255 is used, written is 0 and only
    // the header remains. decode refuses any bytes left over.
    r.resize(20 + 4 * static_cast<size_t>(written));
    r[0] = type;
    r[1] = static_cast<uint8_t>(is_computer_owned(objects[0]) ? 0 : local_player());
    vok_command_put_i32(r.data() + 4, target ? target->id : -1);
    r[8] = static_cast<uint8_t>(count_byte);
    vok_command_put_f32(r.data() + 12, x);
    vok_command_put_f32(r.data() + 16, y);
    // An order is filed under the target's owner, or 0 without a target; a move is filed under the
    // owner of the first unit.
    const int row = type == command_type_order ? owner_of(target) : owner_of(objects[0]);
    const int sent = submit(r.data(), static_cast<int>(r.size()), row);
    if (sent) sender_sent_ = 1;
    return sent;
}

// Fills in the type, the count and a list that does not use the remembered units. The other header
// bytes are left at zero for the caller to set. The limit of 255 comes from the one-byte count,
// and here 255 is a real count, not a sign for a repeat.
int VOK_Command_Processor::build_plain(uint8_t type, int fixed, int count_offset,
                                       VOK_Static_Object* const* objects, int count,
                                       std::vector<uint8_t>& r) {
    if (!objects || count < 1 || count > 255) return 0;
    r.assign(static_cast<size_t>(fixed) + 4 * static_cast<size_t>(count), 0);
    r[0] = type;
    r[static_cast<size_t>(count_offset)] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i)
        vok_command_put_i32(r.data() + fixed + 4 * i, objects[i] ? objects[i]->id : -1);
    return 1;
}

int VOK_Command_Processor::command_order(VOK_Static_Object* const* objects, int count,
                                         VOK_Static_Object* target, float x, float y) {
    return build_cached(command_type_order, objects, count, target, x, y);
}

int VOK_Command_Processor::command_move(VOK_Static_Object* const* objects, int count,
                                        VOK_Static_Object* target, float x, float y) {
    return build_cached(command_type_move, objects, count, target, x, y);
}

int VOK_Command_Processor::command_stop(VOK_Static_Object* const* objects, int count) {
    std::vector<uint8_t> r;
    if (!build_plain(command_type_stop, 2, 1, objects, count, r)) return 0;
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

// Takes ids as they are, without looking up objects, so the caller has to supply the row that
// command_stop takes from the first unit.
int VOK_Command_Processor::command_stop_ids(int row, const int32_t* ids, int count) {
    if (!ids || count < 1 || count > 255) return 0;
    std::vector<uint8_t> r(2 + 4 * static_cast<size_t>(count), 0);
    r[0] = command_type_stop;
    r[1] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i)
        vok_command_put_i32(r.data() + 2 + 4 * i, ids[i]);
    return submit(r.data(), static_cast<int>(r.size()), row);
}

int VOK_Command_Processor::command_task(VOK_Static_Object* const* objects, int count,
                                        VOK_Static_Object* target, float x, float y) {
    std::vector<uint8_t> r;
    if (!build_plain(command_type_task, 20, 8, objects, count, r)) return 0;
    vok_command_put_i32(r.data() + 4, target ? target->id : -1);
    vok_command_put_f32(r.data() + 12, x);
    vok_command_put_f32(r.data() + 16, y);
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

// Builds the same layout as command_task from raw ids; flag only selects the type byte. The
// unnamed parameter has no effect.
int VOK_Command_Processor::command_task_ids(int row, const int32_t* ids, int count, int32_t target_id, int,
                                            float x, float y, int flag) {
    if (!ids || count < 1 || count > 255) return 0;
    std::vector<uint8_t> r(20 + 4 * static_cast<size_t>(count), 0);
    r[0] = flag ? command_type_task_flagged : command_type_task;
    vok_command_put_i32(r.data() + 4, target_id);
    r[8] = static_cast<uint8_t>(count);
    vok_command_put_f32(r.data() + 12, x);
    vok_command_put_f32(r.data() + 16, y);
    for (int i = 0; i < count; ++i)
        vok_command_put_i32(r.data() + 20 + 4 * i, ids[i]);
    return submit(r.data(), static_cast<int>(r.size()), row);
}

int VOK_Command_Processor::command_create_object(int master_index, int player, float x, float y, float z) {
    // The index must fit the signed 16-bit field. A negative one can be sent, but decode refuses
    // it.
    if (master_index < INT16_MIN || master_index > INT16_MAX || player < 0 || player > 255) return 0;
    uint8_t r[20] = {command_type_create_object};
    vok_command_put_i16(r + 2, static_cast<int16_t>(master_index));
    r[4] = static_cast<uint8_t>(player);
    vok_command_put_f32(r + 8, x);
    vok_command_put_f32(r + 12, y);
    vok_command_put_f32(r + 16, z);
    return submit(r, 20, player);
}

int VOK_Command_Processor::command_add_attribute(int player, int attribute, float amount) {
    if (player < 0 || player > 255 || attribute < 0 || attribute > 255) return 0;
    uint8_t r[8] = {command_type_add_attribute, static_cast<uint8_t>(player),
                    static_cast<uint8_t>(attribute)};
    vok_command_put_f32(r + 4, amount);
    return submit(r, 8, player);
}

int VOK_Command_Processor::command_tribute(int giver, int receiver, int attribute, float amount) {
    // These limits only keep values from being cut off in a byte field. Whether the players and
    // the attribute exist is decided in decode.
    if (giver < 0 || giver > 255 || receiver < 0 || receiver > 255 || attribute < 0 || attribute > 255)
        return 0;
    uint8_t r[8] = {command_type_tribute, static_cast<uint8_t>(giver), static_cast<uint8_t>(receiver),
                    static_cast<uint8_t>(attribute)};
    vok_command_put_f32(r + 4, amount);
    return submit(r, 8, giver);
}

int VOK_Command_Processor::command_resign(int player, int slot, int argument) {
    if (player < 0 || player > 255 || slot < 0 || slot > 255 || argument < 0 || argument > 255) return 0;
    uint8_t r[4] = {command_type_resign, static_cast<uint8_t>(player), static_cast<uint8_t>(slot),
                    static_cast<uint8_t>(argument)};
    return submit(r, 4, player);
}

// The record has a fixed 24 bytes: up to five triples fill the 15 bytes from offset 9, and unused
// ones stay zero.
int VOK_Command_Processor::command_object_waypoints(int player, int32_t object_id, const uint8_t* triples,
                                                    int count) {
    if (!triples || count < 1 || count > 5 || player < 0 || player > 255) return 0;
    uint8_t r[24] = {command_type_object_waypoints, static_cast<uint8_t>(player)};
    vok_command_put_i32(r + 4, object_id);
    r[8] = static_cast<uint8_t>(count);
    std::memcpy(r + 9, triples, 3 * static_cast<size_t>(count));
    return submit(r, 24, player);
}

// Tiles travel as single bytes, hence the limit of 255. The unit list is shared with command_order
// and command_move, so a waypoint after a move of the same units can use count 255.
int VOK_Command_Processor::command_group_waypoint(VOK_Static_Object* const* objects, int count, int tile_x,
                                                  int tile_y) {
    if (!objects || count < 1 || count > cache_size || tile_x < 0 || tile_x > 255 || tile_y < 0 ||
        tile_y > 255)
        return 0;
    std::vector<uint8_t> r(5 + 4 * static_cast<size_t>(count), 0);
    int written = 0;
    const int count_byte = compress_unit_list(objects, count, r.data() + 5, &written);
    r.resize(5 + 4 * static_cast<size_t>(written));
    r[0] = command_type_group_waypoint;
    r[1] = static_cast<uint8_t>(is_computer_owned(objects[0]) ? 0 : local_player());
    r[2] = static_cast<uint8_t>(count_byte);
    r[3] = static_cast<uint8_t>(tile_x);
    r[4] = static_cast<uint8_t>(tile_y);
    const int sent = submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
    // As in build_cached, the list may be referred to by 255 only after a record carrying it has
    // been accepted.
    if (sent) sender_sent_ = 1;
    return sent;
}

int VOK_Command_Processor::command_group_waypoints(const int32_t* ids, int unit_count, int waypoint_count,
                                                   const uint8_t* xs, const uint8_t* ys, int row) {
    if (!ids || unit_count < 1 || unit_count > 255 || waypoint_count < 0 || waypoint_count > 255) return 0;
    // The arrays may be null when there are no waypoints, since they are not read then.
    if (waypoint_count > 0 && (!xs || !ys)) return 0;
    const size_t n = static_cast<size_t>(unit_count), m = static_cast<size_t>(waypoint_count);
    std::vector<uint8_t> r(3 + 4 * n + 2 * m, 0);
    r[0] = command_type_group_waypoints;
    r[1] = static_cast<uint8_t>(unit_count);
    r[2] = static_cast<uint8_t>(waypoint_count);
    for (size_t i = 0; i < n; ++i)
        vok_command_put_i32(r.data() + 3 + 4 * i, ids[i]);
    if (m) {
        // All x bytes come first, then all y bytes. With 2 units and 3 waypoints the ids fill
        // bytes 3 to 10, x bytes 11 to 13 and y bytes 14 to 16.
        std::memcpy(r.data() + 3 + 4 * n, xs, m);
        std::memcpy(r.data() + 3 + 4 * n + m, ys, m);
    }
    return submit(r.data(), static_cast<int>(r.size()), row);
}

int VOK_Command_Processor::command_stance(VOK_Static_Object* const* objects, int count, int stance) {
    if (stance < 0 || stance > 255) return 0;
    std::vector<uint8_t> r;
    if (!build_plain(command_type_stance, 3, 1, objects, count, r)) return 0;
    r[2] = static_cast<uint8_t>(stance);
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

int VOK_Command_Processor::command_order_701(VOK_Static_Object* const* objects, int count,
                                             VOK_Static_Object* target) {
    std::vector<uint8_t> r;
    // target is tested first because its id is read below. Unlike in command_task, a missing
    // target is refused here instead of being sent as -1.
    if (!target || !build_plain(command_type_order_701, 8, 1, objects, count, r)) return 0;
    vok_command_put_i32(r.data() + 4, target->id);
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

int VOK_Command_Processor::command_order_712(VOK_Static_Object* const* objects, int count,
                                             VOK_Static_Object* target) {
    std::vector<uint8_t> r;
    if (!target || !build_plain(command_type_order_712, 8, 1, objects, count, r)) return 0;
    vok_command_put_i32(r.data() + 4, target->id);
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

int VOK_Command_Processor::command_patrol(VOK_Static_Object* const* objects, int count, int waypoint_count,
                                          const float* xs, const float* ys, int flag) {
    // Ten is the number of slots in the fixed part; one more x value would run into the y values
    // at offset 44.
    if (waypoint_count < 1 || waypoint_count > 10 || !xs || !ys) return 0;
    std::vector<uint8_t> r;
    if (!build_plain(flag ? command_type_patrol_flagged : command_type_patrol, 84, 1, objects, count, r))
        return 0;
    r[2] = static_cast<uint8_t>(waypoint_count);
    for (int i = 0; i < waypoint_count; ++i) {
        vok_command_put_f32(r.data() + 4 + 4 * i, xs[i]);
        vok_command_put_f32(r.data() + 44 + 4 * i, ys[i]);
    }
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

int VOK_Command_Processor::command_order_730(VOK_Static_Object* const* objects, int count, float x, float y) {
    std::vector<uint8_t> r;
    if (!build_plain(command_type_order_730, 12, 1, objects, count, r)) return 0;
    vok_command_put_f32(r.data() + 4, x);
    vok_command_put_f32(r.data() + 8, y);
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

// The type is sent as given. decode accepts only 0 to 8, so another value is sent and then refused
// on receipt.
int VOK_Command_Processor::command_formation_type(VOK_Static_Object* const* objects, int count, int player,
                                                  int32_t type) {
    if (player < 0 || player > 255) return 0;
    std::vector<uint8_t> r;
    if (!build_plain(command_type_formation_type, 8, 1, objects, count, r)) return 0;
    r[2] = static_cast<uint8_t>(player);
    vok_command_put_i32(r.data() + 4, type);
    return submit(r.data(), static_cast<int>(r.size()), owner_of(objects[0]));
}

int VOK_Command_Processor::command_formation_angle(int player, int32_t formation, int32_t degrees) {
    if (player < 0 || player > 255) return 0;
    uint8_t r[12] = {command_type_formation_angle, static_cast<uint8_t>(player)};
    vok_command_put_i32(r + 4, formation);
    vok_command_put_i32(r + 8, degrees);
    return submit(r, 12, player);
}

int VOK_Command_Processor::command_formation_about_face(int player, int32_t formation) {
    if (player < 0 || player > 255) return 0;
    uint8_t r[8] = {command_type_formation_about_face, static_cast<uint8_t>(player)};
    vok_command_put_i32(r + 4, formation);
    return submit(r, 8, player);
}

int VOK_Command_Processor::command_delete_formation(int player, int32_t formation) {
    if (player < 0 || player > 255) return 0;
    uint8_t r[8] = {command_type_delete_formation, static_cast<uint8_t>(player)};
    vok_command_put_i32(r + 4, formation);
    return submit(r, 8, player);
}

// Bytes 2, 3 and 25 to 27 stay zero. decode requires f to be finite, so a NaN makes the whole
// record bad.
int VOK_Command_Processor::command_player_settings(int player, int32_t a, int32_t b, int32_t c, int32_t d,
                                                   float f, uint8_t g) {
    if (player < 0 || player > 255) return 0;
    uint8_t r[28] = {command_type_player_settings, static_cast<uint8_t>(player)};
    vok_command_put_i32(r + 4, a);
    vok_command_put_i32(r + 8, b);
    vok_command_put_i32(r + 12, c);
    vok_command_put_i32(r + 16, d);
    vok_command_put_f32(r + 20, f);
    r[24] = g;
    return submit(r, 28, player);
}

int VOK_Command_Processor::command_player_setting(int player, int32_t value) {
    if (player < 0 || player > 255) return 0;
    uint8_t r[8] = {command_type_player_setting, static_cast<uint8_t>(player)};
    vok_command_put_i32(r + 4, value);
    return submit(r, 8, player);
}

int VOK_Command_Processor::command_formation_set(int player, int32_t formation, int32_t type) {
    if (player < 0 || player > 255) return 0;
    uint8_t r[12] = {command_type_formation_set, static_cast<uint8_t>(player)};
    vok_command_put_i32(r + 4, formation);
    vok_command_put_i32(r + 8, type);
    return submit(r, 12, player);
}

int VOK_Command_Processor::command_pause() {
    // Between the machines of a session snapshots are spaced 15 s apart; a single-player game has
    // no spacing.
    if (comm && comm->is_multiplayer()) {
        const uint32_t t = now();
        // Zero in last_snapshot_ means that none was asked for yet. The unsigned difference stays
        // correct across a wrap of the counter.
        if (last_snapshot_ != 0 && t - last_snapshot_ < snapshot_spacing_ms) {
            if (world && world->services) world->services->notify(149, 0, 0, 0, 0);
            return 0;
        }
        // A time of exactly 0 is stored as 1, so that it is not mistaken for the empty mark.
        last_snapshot_ = t ? t : 1;
    }
    const uint8_t r[2] = {command_type_snapshot, static_cast<uint8_t>(local_player())};
    return submit(r, 2, 0);
}

// ---------------------------------------------------------------- unit AI orders

void VOK_Command_Processor::queue_unit_ai_order(int player, int issuer, int32_t unit, int16_t code,
                                                int32_t target, uint8_t kind, float x, float y, float z,
                                                float range, uint8_t immediate, uint8_t push_current,
                                                uint8_t parameter) {
    // When the queue is full the order is dropped and the caller gets no sign of it. Queued orders
    // leave with the next submit or an explicit flush.
    if (pending_count_ >= max_pending) return;
    uint8_t* r = pending_[pending_count_++];
    // Clearing the slot wipes what an earlier order left in it, so the unused bytes go out as
    // zero.
    std::memset(r, 0, 40);
    r[0] = command_type_unit_ai_order;
    r[1] = 1;
    r[2] = static_cast<uint8_t>(player);
    r[3] = static_cast<uint8_t>(issuer);
    vok_command_put_i32(r + 4, unit);
    vok_command_put_i16(r + 8, code);
    r[10] = parameter;
    vok_command_put_i32(r + 12, target);
    r[16] = kind;
    vok_command_put_f32(r + 20, x);
    vok_command_put_f32(r + 24, y);
    vok_command_put_f32(r + 28, z);
    // The range is zeroed for both attack codes, so attacks that differ only in range still
    // compare equal in same_order and can share a record.
    vok_command_put_f32(r + 32, code == ai_order_attack || code == ai_order_attack_reachable ? 0.0f : range);
    r[36] = immediate;
    r[37] = push_current;
}

namespace {

// Two pending orders belong to one run when only their units differ. The player is compared too:
// the record carries one player, whose units alone its executor orders.
bool same_order(const uint8_t* a, const uint8_t* b) {
    if (a[2] != b[2] || a[3] != b[3] || a[10] != b[10] || a[16] != b[16] || a[36] != b[36] || a[37] != b[37])
        return false;
    if (vok_command_u16(a + 8) != vok_command_u16(b + 8) ||
        vok_command_i32(a + 12) != vok_command_i32(b + 12))
        return false;
    // Written as a negated equality so that a NaN, which equals nothing, breaks the run instead of
    // joining it.
    for (int at : {20, 24, 28, 32})
        if (!(vok_command_f32(a + at) == vok_command_f32(b + at))) return false;
    return true;
}

} // namespace

// Merges neighbouring orders that differ only in their unit and submits one record per run. Equal
// orders with another between them are not joined, which keeps the order of issue. Orders A, A, B
// give a 48-byte record with two units and a 40-byte record with one.
void VOK_Command_Processor::flush_unit_ai_orders() {
    // submit calls this method, and pending_count_ is not yet zero while the loop runs, so without
    // the flag the two would call each other without end.
    if (pending_count_ == 0 || flushing_) return;
    flushing_ = true;
    uint8_t record[40 + 4 * max_pending];
    int start = 0;
    for (int i = 0; i < pending_count_; ++i) {
        if (i + 1 < pending_count_ && same_order(pending_[i], pending_[i + 1])) continue;
        const int n = i - start + 1;
        // Any entry of the run could supply the header, as they differ only in the unit at offset
        // 4. decode reads that field only when the count is 1.
        std::memcpy(record, pending_[i], 40);
        record[1] = static_cast<uint8_t>(n);
        int size = 40;
        if (n > 1) {
            for (int k = 0; k < n; ++k)
                std::memcpy(record + 40 + 4 * k, pending_[start + k] + 4, 4);
            size += 4 * n;
        }
        submit(record, size, pending_[i][2]);
        start = i + 1;
    }
    // Emptied only after the loop, because the records are built straight from the pending slots.
    pending_count_ = 0;
    flushing_ = false;
}

// ---------------------------------------------------------------- saving, replay follow

void VOK_Command_Processor::do_save_game(const VOK_Decoded_Command& d) {
    // The length test covers the 32-bit value read at offset 264.
    if (!world || d.length < 268) return;
    if (d.record[1] != 0) {
        // A player asks every machine to vote on saving and leaving.
        char asked[262] = {};
        // The buffer is one byte longer than the field, so the name stays terminated even if all
        // 261 bytes are copied.
        std::memcpy(asked, d.record + 3, 261);
        if (comm) comm->start_save_vote(asked, vok_command_i32(d.record + 264), d.record[2]);
        return;
    }
    const VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr;
    const VOK_Player* me = world->get_viewed_player();
    if ((log && log->is_replaying()) || (me && me->game_status != 0)) {
        // No file is written during a replay or once the viewed player's game_status is nonzero,
        // but the random state still moves on: the next value drawn becomes the new state.
        VOK_Random::set_state(static_cast<uint32_t>(VOK_Random::next()));
        return;
    }
    const char* name = reinterpret_cast<const char*>(d.record + 3);
    const int saved = world->save_game(name, 2, 0);
    if (!comm) return;
    // Every copy carries the game's key and the issuer's number; a failed save stays a placeholder.
    if (comm->is_multiplayer() && comm->is_host()) comm->enable_speed_adjust(0);
    comm->SetSaveChecksums(vok_command_i32(d.record + 264));
    // A null name marks the failed save here, so the header step runs either way once there is a
    // comm handler.
    comm->SaveMultiplayerGameHeader(saved ? name : nullptr, 1);
    if (!saved && world->services) world->services->add_chat_line(VOK_Scenario::language_text(9009).c_str(), -1);
}

void VOK_Command_Processor::track_commanded_units(const int32_t* ids, int count, int32_t target, float x,
                                                  float y) {
    // The first unit stands for the whole group.
    if (ids && count > 0) track_commanded_object(ids[0], target, x, y);
}

void VOK_Command_Processor::track_commanded_object(int32_t object, int32_t target, float x, float y) {
    const VOK_Command_Log* log = comm ? comm->get_command_log() : nullptr;
    // Following works only during a replay, and only while the option is on.
    if (!log || !log->is_replaying() || !log->follow_recorded_view || !world) return;
    const uint32_t t = now();
    const bool watching_recorder = world->viewed_player == log->recorded_viewing_player;
    bool changed;
    if (object == -1 && target == -1) {
        // With neither object nor target this is an idle call: it returns to the unit already
        // followed, at most once in 2500 ms, and treats it as changed so that it is selected anew.
        if (followed_ == -1) return;
        if (last_tick_follow_ != 0 && static_cast<int32_t>(t - last_tick_follow_) < 2500) return;
        last_tick_follow_ = t;
        object = followed_;
        shown_target_ = -1;
        changed = true;
    } else {
        // A different unit is ignored for 400 ms after the last accepted one, which keeps the view
        // from jumping between groups ordered at nearly the same time. The limit does not apply
        // when the viewed player is the one who made the recording.
        if (object != followed_ && static_cast<int32_t>(t - last_change_) < 400 && !watching_recorder) return;
        last_change_ = t;
        changed = object != followed_;
        followed_ = object;
        shown_target_ = target;
    }
    VOK_Static_Object* o = get_object(object);
    VOK_Player* me = world->get_viewed_player();
    // Only units of the viewed player are selected. followed_ has already changed by now, even if
    // this test ends the call.
    if (!o || !me || o->owner != me) return;
    me->clear_selection();
    me->select_object_with_similar(o, changed ? 1 : 0);
    if (watching_recorder) return; // the recorded view records move it
    float to_x = o->x, to_y = o->y;
    // A negative coordinate means that no place was given. The view then goes to the target object
    // or, without one, stays with the commanded unit.
    if (x >= 0.0f && y >= 0.0f) {
        to_x = x;
        to_y = y;
    } else if (const VOK_Static_Object* aim = get_object(target)) {
        to_x = aim->x;
        to_y = aim->y;
    }
    const int32_t dx = vok_trunc(to_x - me->view_x), dy = vok_trunc(to_y - me->view_y);
    const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    // More than 14 tiles off on either axis sets the view position directly, 3 to 14 sets a target
    // view, and 2 or less leaves the view alone, so small moves do not shake it.
    if (ax > 14 || ay > 14)
        me->set_view_position(to_x, to_y, 1);
    else if (ax > 2 || ay > 2)
        me->set_target_view(to_x, to_y);
}
