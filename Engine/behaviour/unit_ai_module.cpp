/*
 * Runs the decisions of one unit: it holds the current order, the activity that carries it out,
 * the target, and queues of waiting orders and notices. Orders come in through order(), wait in
 * the queue or go straight to execute_order, which passes them to the method for their kind and
 * then settles the order code. update drives the rest once per tick: it checks the target,
 * advances the timers, handles notices, takes up queued orders, and then lets think and the
 * searches choose a move or an enemy. Across these steps -1 stands for no order, no activity and
 * no target. save and load write and read the state as a plain sequence of fields, so both must
 * keep the same order.
 */
#include "Engine/behaviour/unit_ai_module.h"

#include "Engine/behaviour/action.h"
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/data/content_ids.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/type_cast.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Stops at the first NaN or infinity. load passes the floats it reads through here and marks the
// stream as failed when one is refused.
bool finite_all(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

struct Point3 {
    float x, y, z;
};

// Where a unit stands: a mover's exact position, else its x, y, z.
Point3 module_position_of(const VOK_Static_Object* o) {
    if (const auto* m = dynamic_cast<const VOK_Moving_Object*>(o)) {
        // The position vector keeps height in y, while the module keeps it in z, so the last two
        // values swap: a vector of (10, 2, 30) becomes x 10, y 30, z 2.
        const VOK_Vector3& p = m->get_position_vector();
        return {p.x, p.z, p.y};
    }
    return {o->x, o->y, o->z};
}

// A float that converts to an int without overflow.
bool fits_int(float v) {
    // Both bounds are powers of two and so exact as floats; 2147483647 is not, which is why the
    // upper test is "below 2147483648". NaN and the infinities fail the first test.
    return std::isfinite(v) && v > -2147483648.0f && v < 2147483648.0f;
}

} // namespace

// ---- construction ----

UnitAIModule::UnitAIModule(VOK_Static_Object* the_unit, int32_t record_capacity) : unit(the_unit) {
    // The random start and the random interval keep units created together from all deciding in
    // the same tick. The generator is shared, so adding, removing or reordering draws here changes
    // the numbers that later callers get.
    think_time = static_cast<uint32_t>(VOK_Random::next() % 500);
    if (unit && unit->master) {
        unit_class = unit->master->object_class;
        sight = unit->master->line_of_sight;
    }
    // A negative capacity would turn into a huge size_t in the reserve calls below.
    if (record_capacity < 0) record_capacity = 0;
    order_capacity = notification_capacity = record_capacity;
    order_queue.reserve(static_cast<size_t>(record_capacity));
    notification_queue.reserve(static_cast<size_t>(record_capacity));
    idle_threshold = draw_idle_threshold();
    think_interval = static_cast<uint32_t>(VOK_Random::next() % 500 + 750);
    if (unit) {
        // The anchor is the spot that a unit of stance 1 or 2 goes back to; until an order moves
        // it, that is where the unit was created.
        anchor_x = unit->x;
        anchor_y = unit->y;
    }
}

UnitAIModule::~UnitAIModule() {
    unit = nullptr;
}

uint32_t UnitAIModule::draw_idle_threshold() {
    const uint32_t r = static_cast<uint32_t>(VOK_Random::next());
    const uint32_t b = idle_base;
    if (b == 0) return 0;
    // r mod (B / 2) divides by zero at B = 1: below 2 the threshold is 3B / 4 (r still drawn).
    if (b < 2) return b * 3 / 4;
    // Spreads the threshold from three quarters to just under five quarters of the base: a base of
    // 4000 gives 3000 plus 0 to 1999, so 3000 to 4999.
    return r % (b / 2) + b * 3 / 4;
}

void UnitAIModule::reset_idle_timer() {
    idle_threshold = draw_idle_threshold();
}

void UnitAIModule::redraw_idle_threshold_if_marked() {
    // The exact value 10000 serves as a mark that asks for a new draw; any other threshold is
    // kept.
    if (idle_threshold == 10000) idle_threshold = draw_idle_threshold();
}

void UnitAIModule::set_think_interval(uint32_t m) {
    // The lower limit also keeps m / 2 well above zero for the remainder below. With m at 1000 the
    // interval falls between 750 and 1249, with 2000 between 1500 and 2499.
    if (m < 1000) m = 1000;
    const uint32_t r = static_cast<uint32_t>(VOK_Random::next());
    think_interval = r % (m / 2) + 3 * m / 4;
}

// ---- world access ----

VOK_Game_World* UnitAIModule::world() const {
    // A unit without an owner counts as having no world. World time then reads 0 and object
    // lookups give null, so callers must be ready for both.
    return unit && unit->owner ? unit->get_world() : nullptr;
}

uint32_t UnitAIModule::world_time() const {
    const VOK_Game_World* w = world();
    return w ? w->world_time : 0;
}

VOK_Static_Object* UnitAIModule::find_object(int32_t id) const {
    VOK_Game_World* w = world();
    return w && id != -1 ? w->get_object(id) : nullptr;
}

VOK_Player* UnitAIModule::get_player() const {
    return unit ? unit->owner : nullptr;
}

VOK_Formation* UnitAIModule::formation() const {
    VOK_Game_World* w = world();
    // A world is found only through the unit, so a non-null w also proves that unit can be read
    // here.
    return w && unit->formation_id != -1 ? w->get_formation(unit->formation_id) : nullptr;
}

int UnitAIModule::unit_state() const {
    // Without a unit the state reads 8, which is above the limit of 2 that order() accepts.
    return unit ? unit->state : 8;
}

bool UnitAIModule::unit_busy() const {
    const VOK_Action_List* list = unit ? unit->get_action_list() : nullptr;
    return list && list->has_actions();
}

float UnitAIModule::max_range() const {
    // A unit whose master is not a combat object has range 0.
    const auto* m = unit ? vok_cast<VOK_Master_Combat_Object>(unit->master) : nullptr;
    return m ? m->max_range : 0.0f;
}

int UnitAIModule::tile_visibility(int tx, int ty) const {
    const VOK_Game_World* w = world();
    const VOK_Unified_Visible_Map* v = w && w->map ? w->map->unified_visible_map.get() : nullptr;
    const VOK_Player* p = get_player();
    // Cells off the map count as unseen.
    if (!v || !p || tx < 0 || ty < 0 || tx >= v->width || ty >= v->height) return 0;
    // Cells lie row by row: on a map 100 wide, tile (3, 2) is cell 203.
    const size_t i = static_cast<size_t>(ty) * static_cast<size_t>(v->width) + static_cast<size_t>(tx);
    if (i >= v->cells.size()) return 0;
    const uint32_t cell = v->cells[i];
    // Visible is tested before explored, so a cell with both bits gives 15. A cell that was only
    // explored gives 128; following a target needs exactly 15.
    if (cell & p->visible_mask) return 15;
    if (cell & p->explored_mask) return 128;
    return 0;
}

// ---- order, activity and target ----

void UnitAIModule::set_order(int32_t code, int keep_previous) {
    // Leaving a waypoint order for a different code replaces a marked idle threshold and cuts a
    // long search countdown to 2000, so the new order does not inherit a long wait. Setting the
    // same code again leaves the timers alone.
    if ((order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way) &&
        code != order_code) {
        redraw_idle_threshold_if_marked();
        if (path_search_countdown > 2000) path_search_countdown = 2000;
    }
    if (keep_previous) previous_order = order_code;
    order_code = code;
}

void UnitAIModule::release_path_order() {
    // Applies the timer changes of set_order without touching the code. It looks at the order
    // still in force, so call it before order_code is overwritten; afterwards it would test the
    // new order instead.
    if (order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way) {
        redraw_idle_threshold_if_marked();
        if (path_search_countdown > 2000) path_search_countdown = 2000;
    }
}

void UnitAIModule::drop_order() {
    release_path_order();
    order_code = -1;
}

void UnitAIModule::clear_target() {
    // A second call in a row must not overwrite the remembered target. After target 42 is cleared,
    // previous_target_id is 42, and clearing again leaves it at 42.
    if (target_id == -1 && target_kind == -1 && target_x == -1.0f) return;
    previous_target_id = target_id;
    previous_target_kind = target_kind;
    target_id = target_kind = -1;
    target_x = target_y = target_z = -1.0f;
}

void UnitAIModule::set_target_position(int32_t id, float x, float y, float z) {
    previous_target_id = target_id;
    previous_target_kind = target_kind;
    target_id = id;
    target_x = x;
    target_y = y;
    target_z = z;
    // The kind comes from the object itself. When the id finds no object, target_kind keeps its
    // value.
    if (const VOK_Static_Object* o = find_object(id)) target_kind = o->master ? o->master->object_class : -1;
}

void UnitAIModule::set_target(int32_t id, int32_t kind, float x, float y, float z) {
    previous_target_id = target_id;
    previous_target_kind = target_kind;
    target_id = id;
    target_kind = kind;
    target_x = x;
    target_y = y;
    target_z = z;
}

// ---- queues and record stores ----

int UnitAIModule::queue_order(int32_t issuer, int32_t code, int32_t target, int32_t kind, float x, float y,
                              float z, float range, int front, int32_t parameter) {
    // The vector grows by itself; this number is counted alongside it and goes from 0 to 1, then
    // doubles to 2, 4, 8.
    if (static_cast<int32_t>(order_queue.size()) >= order_capacity)
        order_capacity = order_capacity > 0 ? order_capacity * 2 : 1;
    // The record is filled by position, and its order differs from the argument list: parameter
    // comes third here but last in the call.
    VOK_Order_Record r{issuer, code, parameter, target, kind, x, y, z, range};
    if (front && !order_queue.empty())
        order_queue.insert(order_queue.begin(), r);
    else
        order_queue.push_back(r);
    return 1;
}

int UnitAIModule::queue_notification(int32_t from, int32_t to, int32_t code, int32_t value1, int32_t value2,
                                     int32_t value3) {
    if (static_cast<int32_t>(notification_queue.size()) >= notification_capacity)
        notification_capacity = notification_capacity > 0 ? notification_capacity * 2 : 1;
    notification_queue.push_back({from, to, code, value1, value2, value3});
    return 1;
}

void UnitAIModule::remove_order_at(int32_t index) {
    // An index outside the queue is ignored, which matters when a handler has already emptied the
    // queue before execute_order removes its record.
    if (index >= 0 && index < static_cast<int32_t>(order_queue.size()))
        order_queue.erase(order_queue.begin() + index);
}

int UnitAIModule::has_queued_order(int32_t code) const {
    for (const auto& r : order_queue)
        if (r.code == code) return 1;
    return 0;
}

int32_t UnitAIModule::find_own_order_target() const {
    if (!unit) return -1;
    // Finds the first order that the unit gave itself and that has a target. order() stores the
    // unit's own id as issuer when it pushes the current order back, so such a record can match.
    for (const auto& r : order_queue)
        if (r.issuer == unit->id && r.target_id >= 0) return r.target_id;
    return -1;
}

int UnitAIModule::is_idle_alerted() const {
    return enemies_seen == 1 && pursuers.count() == 0 && activity == -1;
}

int UnitAIModule::ignore_for(int32_t id, uint32_t expiry) {
    // The expiry is a point in world time, not a duration: update drops the entry in the first
    // tick whose time reaches it. The same id can be listed more than once.
    ignored.push_back({id, expiry});
    return 1;
}

int UnitAIModule::target_category(int c) {
    // Folds object classes into the groups 0 to 11 that the order history stores: class 36 gives
    // 0, class 12 gives 11. Any class not listed gives -1, and so does a target without a master,
    // for which remember_order passes -1.
    switch (c) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 18:
    case 34:
    case 36:
        return 0;
    case 50:
    case 56:
    case 63:
        return 1;
    case 48:
    case 62:
    case 64:
        return 2;
    case 44:
    case 47:
    case 52:
    case 53:
        return 3;
    case 16:
    case 33:
    case 40:
    case 55:
        return 4;
    case 35:
        return 5;
    case 32:
    case 43:
    case 49:
        return 6;
    case 1:
    case 2:
    case 45:
    case 46:
    case 57:
    case 58:
        return 7;
    case 51:
    case 54:
        return 8;
    case 11:
    case 13:
    case 15:
    case 37:
    case 38:
    case 39:
        return 9;
    case 17:
    case 59:
        return 10;
    case 12:
    case 14:
        return 11;
    default:
        return -1;
    }
}

int UnitAIModule::remember_order(int32_t code, int32_t activity_code, float own_x, float own_y, float own_z,
                                 int32_t target, float tx, float ty, float tz) {
    if (target < 0) return 0;
    const VOK_Static_Object* o = find_object(target);
    if (!o) return 0;
    VOK_Order_History_Entry e;
    e.order = code;
    e.activity = activity_code;
    e.time = world_time();
    e.own_x = own_x;
    e.own_y = own_y;
    e.own_z = own_z;
    e.target_id = target;
    e.target_category = target_category(o->master ? o->master->object_class : -1);
    e.target_x = tx;
    e.target_y = ty;
    e.target_z = tz;
    // A ninth entry reuses the oldest.
    if (static_cast<int>(order_history.size()) >= history_capacity) order_history.pop_back();
    // The newest entry goes to the front, so the oldest is at the back, where the line above
    // removes it. load relies on this order too.
    order_history.insert(order_history.begin(), e);
    return 1;
}

// ---- waypoint path ----

void UnitAIModule::set_path(std::unique_ptr<VOK_Waypoint_List> new_path, int32_t index) {
    // The module takes ownership, and the path held before is destroyed.
    path = std::move(new_path);
    path_index = index;
}

int UnitAIModule::path_is_one_way() const {
    return path && (path->flags & 0x20) ? 1 : 0;
}

int UnitAIModule::path_runs_back() const {
    return path && (path->flags & 2) ? 1 : 0;
}

void UnitAIModule::clear_waypoints() {
    path.reset();
    path_index = 0;
}

// ---- messages to the owner ----

int UnitAIModule::tell_player(int32_t from, int32_t to, int32_t code, int32_t value1, int32_t value2,
                              int32_t value3) {
    // The values travel as floats, so whole numbers beyond 16777216 may be rounded. Without an
    // owner nothing is sent, yet the result is still 1.
    if (VOK_Player* p = get_player())
        p->handle_notification(from, to, code, static_cast<float>(value1), static_cast<float>(value2),
                               static_cast<float>(value3));
    return 1;
}

int UnitAIModule::tell_player_record(const VOK_Notification_Record& r) {
    return tell_player(r.from, r.to, r.code, r.value1, r.value2, r.value3);
}

// ---- scans and searches ----

int UnitAIModule::is_listed_class(int c) const {
    return c == 4 || c == 5 || c == 27 || c == 29 || c == 30 || c == 31 || c == 60;
}

int UnitAIModule::can_resume_order(int32_t code) const {
    (void)code;
    return 0;
}

int UnitAIModule::is_hostile_activity(int32_t code) const {
    // attack_hold set to 1 makes any activity count as hostile, even none at all. update uses the
    // answer to decide whether a target whose state has passed 2 must be given up; healing and
    // repairing are on the list as well as fighting.
    return attack_hold == 1 || code == ai_activity_attack || code == ai_activity_guard ||
           code == ai_activity_heal || code == ai_activity_convert || code == ai_activity_follow ||
           code == ai_activity_repair;
}

void UnitAIModule::log(const char* format, ...) const {
    // Bounded: at most log_size characters are formatted; the unit's trace writes nothing more.
    char text[log_size + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign inside it is not read as a format
    // again.
    if (unit) unit->log("%s", text);
}

const char* UnitAIModule::stance_name(uint8_t code) const {
    switch (code) {
    case 0:
        return "Aggressive";
    case 1:
        return "Defend";
    case 2:
        return "StandGround";
    case 3:
        return "NoAttack";
    default:
        return "Unknown";
    }
}

// ---- activities ----

int UnitAIModule::order_unit_move(float x, float y, float z, float range, int force) {
    VOK_Action_List* list = unit ? unit->get_action_list() : nullptr;
    if (!list || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0;
    // Without force, a unit that already has actions is left to them and the call reports 0.
    if (!force && list->has_actions()) return 0;
    // A successful redirect of the action at the head keeps the list as it is. Otherwise the list
    // is emptied first, so the new move does not wait behind old actions.
    if (list->head_redirect_move(nullptr, x, y, z)) return 1;
    list->clear();
    return list->push(std::make_unique<VOK_Action_Move>(unit, x, y, z, range, nullptr)) ? 1 : 0;
}

// ---- orders ----

int UnitAIModule::order(int32_t issuer, int32_t code, int32_t target, int32_t kind, float x, float y, float z,
                        float range, int immediate, int push_current, int32_t parameter) {
    // Besides refusing units whose state is above 2, this guarantees a unit for the lines below,
    // because unit_state gives 8 when there is none.
    if (unit_state() > 2) return 0;
    // A waiting order stays in the queue until update finds the unit idle. Here push_current
    // decides whether it goes to the front or the back.
    if (!immediate) return queue_order(issuer, code, target, kind, x, y, z, range, push_current, parameter);
    // The current order goes to the front first and the new one in front of it, leaving new,
    // current, then the rest. Swapped, the old order would be run below in place of the new one.
    if (push_current == 1)
        queue_order(unit->id, order_code, target_id, -1, target_x, target_y, target_z, order_range, 1,
                    order_parameter);
    queue_order(issuer, code, target, kind, x, y, z, range, 1, parameter);
    const VOK_Action_List* list = unit->get_action_list();
    const VOK_Action* head = list ? list->current() : nullptr;
    const int head_state = head ? head->state : 0;
    bool keep = code == ai_order_attack_reachable;
    // An enter order given while these actions are in these head states keeps the target and the
    // activity, so that the running actions are not broken off.
    if (code == ai_order_enter && list) {
        if ((list->has_action_type(5) || list->has_action_type(110)) &&
            (head_state == 244 || head_state == 247))
            keep = true;
        if (list->has_action_type(101) && head_state == 244) keep = true;
    }
    // The old target and activity must go before the handler of the new order runs; done later,
    // this would wipe what the handler sets.
    if (!keep) {
        clear_target();
        end_activity(1);
    }
    end_notifications(0);
    // The handlers may change the queue: run a copy of the front record.
    if (!order_queue.empty()) {
        const VOK_Order_Record front = order_queue.front();
        execute_order(front, 0);
    }
    // The 1 says that the order was accepted. Whether execute_order could carry it out is not
    // passed on.
    return 1;
}

int UnitAIModule::execute_order(const VOK_Order_Record& r, int32_t index) {
    int ok = 0;
    // These four orders take whole tiles, and converting a NaN or a float beyond the int range is
    // undefined in C++. A valid point loses its fraction: 12.9 becomes tile 12.
    const bool tile_point = r.code == ai_order_explore || r.code == ai_order_attack_at ||
                            r.code == ai_order_explore_alternate || r.code == ai_order_explore_area;
    // A point that does not convert to whole tiles is refused.
    if (tile_point && (!fits_int(r.x) || !fits_int(r.y))) {
        ok = 0;
    } else {
        const int ix = tile_point ? static_cast<int>(r.x) : 0;
        const int iy = tile_point ? static_cast<int>(r.y) : 0;
        switch (r.code) {
        case ai_order_attack:
            ok = attack(r.target_id, 1);
            break;
        case ai_order_guard:
            // A trade cart is refused guard orders. For other units a target id means guarding
            // that object, and -1 means guarding the point in the record.
            if (unit && unit->master && unit->master->id == master_trade_cart)
                ok = 0;
            else if (r.target_id != -1)
                ok = guard_object(r.target_id, r.range, 1);
            else
                ok = guard_point(r.x, r.y, r.range, 1);
            break;
        case ai_order_build:
            ok = build(r.target_id, 1);
            break;
        case ai_order_heal:
            ok = heal(r.target_id, 1);
            break;
        case ai_order_convert:
            ok = convert(r.target_id, 1);
            break;
        case ai_order_explore:
            ok = explore(ix, iy, 1);
            break;
        case ai_order_stop:
            clear_target();
            end_activity(1);
            ok = 1;
            break;
        case ai_order_flee:
            ok = flee(1, -1);
            break;
        case ai_order_work:
            ok = work(r.target_id, 1);
            break;
        case ai_order_move:
        case ai_order_move_alternate:
            ok = move_to_point(r.x, r.y, r.z, r.range, 1, 0);
            break;
        case ai_order_follow:
            ok = follow(r.target_id, r.range, 1);
            break;
        case ai_order_gather:
            ok = gather(r.target_id, 1);
            break;
        case ai_order_unload_at:
            ok = unload_at(r.x, r.y, r.z, 1);
            break;
        case ai_order_enter:
            ok = enter(r.target_id, 1);
            break;
        case ai_order_repair:
            ok = repair(r.target_id, 1);
            break;
        case ai_order_unload_here:
            ok = unload_here(1, r.x, r.y);
            break;
        case ai_order_attack_at:
            ok = attack_at(r.target_id, ix, iy, 1);
            break;
        case ai_order_explore_alternate:
            ok = explore_alternate(ix, iy, 1);
            break;
        // Hold has no method of its own, so the activity and the order code are set right here,
        // with the path timers released while the old code is still in place.
        case ai_order_hold:
            activity = ai_activity_hold;
            release_path_order();
            order_code = ai_order_hold;
            ok = 1;
            break;
        case ai_order_attack_reachable:
            ok = attack_reachable(r.target_id);
            break;
        case ai_order_explore_area:
            ok = explore(ix, iy, 1);
            previous_activity = activity;
            activity = ai_activity_explore_area;
            break;
        // An unknown code, -1 included, is refused but still leaves the queue below.
        default:
            ok = 0;
            break;
        }
    }
    // Only a successful order changes the stored code, and some kinds do not store their own:
    // attack_reachable is kept as a plain attack, an attack by a unit of class 50 leaves neither
    // order nor target, and an enter order with one of the listed actions running leaves the old
    // code. A refused order leaves order_code and order_parameter as the handler left them.
    if (ok) {
        const VOK_Action_List* list = unit ? unit->get_action_list() : nullptr;
        if (r.code == ai_order_stop) {
            drop_order();
            order_parameter = -1;
        } else if (r.code == ai_order_attack_reachable) {
            release_path_order();
            order_code = ai_order_attack;
        } else if (r.code == ai_order_attack && unit_class == 50) {
            release_path_order();
            order_code = -1;
            target_id = -1;
        } else if (r.code == ai_order_enter && list &&
                   (list->has_action_type(5) || list->has_action_type(110) || list->has_action_type(101))) {
            // the order stays as it was
        } else {
            // Going from one waypoint order to the same one again is not a departure, so its
            // timers run on.
            if ((order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way) &&
                r.code != order_code)
                release_path_order();
            order_code = r.code;
        }
        if (r.code != ai_order_stop) order_parameter = r.parameter;
    }
    // The record is removed after success and failure alike, so an impossible order is not tried
    // again every tick. Callers pass a copy of the record, since erasing would invalidate a
    // reference into the queue.
    remove_order_at(index);
    return ok ? 1 : 0;
}

// ---- the per-tick update ----

int UnitAIModule::update(int32_t e) {
    // The first scan of this update scans, and sees no earlier unit's lists.
    reset_scan(world());
    // Time since enemies were last reported, and no target found yet this update.
    if (const VOK_Game_World* w = world()) seconds_since_sighting += w->get_tick_seconds();
    found_target = -1;
    // A dying unit thinks no more.
    if (!unit || unit->is_dying()) return 0;
    // Objects given up on come back once their time is over.
    const uint32_t now = world_time();
    // After an erase the next entry slides into position i, so i advances only when nothing was
    // removed.
    for (size_t i = 0; i < ignored.size();)
        if (ignored[i].expiry <= now)
            ignored.erase(ignored.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    bool busy = unit_busy();
    // A target that is gone or no longer fit to fight ends the activity, or starts a new search.
    if (target_id != -1) {
        const VOK_Static_Object* t = find_object(target_id);
        if (!t) {
            target_id = -1;
            if (activity == ai_activity_attack) {
                end_activity(1);
                // The idle threshold is drawn between three and five quarters of the base, so
                // setting the timer to the base can make a new search due in this same update.
                // With a base of 4000, it already passes every threshold up to 3999.
                idle_elapsed = idle_base;
            }
        } else if (unit->state == 2 && t->state > 2 && t->type_code != 80 && is_hostile_activity(activity) &&
                   !(t->master && t->master->object_class == 31 && unit_class == 36 && t->state <= 5)) {
            // Reached when the unit's own state is 2, its target's state is above 2 and the
            // activity counts as hostile. Targets of type code 80 are exempt, and so is a class 31
            // target of a class 36 unit until its state passes 5. The hold is cleared after
            // is_hostile_activity has read it.
            attack_hold = 0;
            if (activity == ai_activity_attack) {
                const int r = search_and_attack(0, 1);
                // A result of 5 means that no new enemy was attacked. The unit then heads for the
                // stored target point, up to its own range, and gives up target and activity only
                // if that move is refused.
                if (r == 5) {
                    if (move_to_point(target_x, target_y, target_z, max_range(), 1, 0)) {
                        release_path_order();
                        previous_order = order_code;
                        order_code = -1;
                        order_parameter = -1;
                    } else {
                        clear_target();
                        end_activity(1);
                    }
                } else {
                    // The path timers are released before order_code becomes -1, because
                    // release_path_order reads it. The finished order stays readable in
                    // previous_order.
                    release_path_order();
                    previous_order = order_code;
                    order_code = -1;
                    order_parameter = -1;
                }
            } else {
                clear_target();
                end_activity(1);
            }
        }
        // A computer player's unit with a target takes its order's priority from the distance to it,
        // whether or not the check above ended its activity.
        const VOK_Player* p = t ? get_player() : nullptr;
        if (p && p->is_computer_player() && order_parameter != -1 && order_parameter < 100 &&
            activity == ai_activity_move) {
            // The target is looked up again because the search above may have changed target_id.
            // If nothing is found the distance counts as 0 and the priority becomes 99.
            const VOK_Static_Object* target = find_object(target_id);
            const float d = target ? unit->distance_to(target) : 0.0f;
            // Edge distance 0 (units sharing a spot) counts as the nearest: 99.
            order_parameter = d > 0.0f && 100.0f / d < 99.0f ? static_cast<int32_t>(100.0f / d) : 99;
        }
    }
    // Pursuers that gave up or chose another target leave the list, one per update.
    if (pursuers.count() == 0) {
        if (unit->get_ai_pending()) unit->set_ai_pending(0);
    } else {
        for (int32_t i = 0; i < pursuers.count(); ++i) {
            const VOK_Static_Object* p = find_object(pursuers[i]);
            const UnitAIModule* ai = p ? p->get_unit_ai() : nullptr;
            // An id that no longer finds an object, or finds one without an AI, is dropped in the
            // same way.
            if (!ai || p->state > 2 || ai->get_target_id() != unit->id) {
                pursuers.remove_at(i);
                break;
            }
        }
    }
    // Where the unit stands now; under an order it also anchors the stance return.
    last_position[0] = unit->x;
    last_position[1] = unit->y;
    last_position[2] = unit->z;
    const VOK_Formation* f = formation();
    // While an order or a formed formation moves the unit, the anchor moves along. Once neither
    // applies it stays put, and think measures from it how far a unit of stance 1 or 2 has
    // strayed.
    if (order_code != -1 || (f && (f->order != -1 || f->formed_mode == 1))) {
        anchor_x = unit->x;
        anchor_y = unit->y;
    }
    // The idle, path search and alert timers run.
    idle_elapsed += static_cast<uint32_t>(e);
    // A loaded countdown far below 0 stays there instead of wrapping round.
    const int64_t countdown = static_cast<int64_t>(path_search_countdown) - e;
    path_search_countdown = countdown < INT32_MIN   ? INT32_MIN
                            : countdown > INT32_MAX ? INT32_MAX
                                                    : static_cast<int32_t>(countdown);
    alert_elapsed += static_cast<uint32_t>(e);
    // The notification batch. A handler may end the batch (the queue empties and the walk stops)
    // or add to it (the new records are handled too): each record is copied before it is handled. A
    // batch that keeps growing ends after max_saved_records records.
    int n = 2;
    for (size_t i = 0; i < notification_queue.size() && i < static_cast<size_t>(max_saved_records); ++i) {
        const VOK_Notification_Record r = notification_queue[i];
        n = process_notification(r, e);
        // Result 4 ends the whole update, so no queued order, decision or search follows. Results
        // 3 and 13 stop only the walk through the notices, and 13 also keeps queued orders from
        // being taken up in this tick.
        if (n == 4) {
            end_notifications(e);
            return 0;
        }
        if (n == 3 || n == 13) break;
    }
    end_notifications(e);
    // A unit left without an action ends the activity, and the order that led to it.
    busy = unit_busy();
    if (!busy) {
        if (activity == ai_activity_attack || activity == ai_activity_work || activity == ai_activity_move ||
            activity == ai_activity_gather || activity == ai_activity_enter ||
            activity == ai_activity_train || activity == ai_activity_research)
            activity = -1;
        // This list is shorter than the one for activities: an enter order survives here, and so
        // do others such as guard and follow, which lets think act on them again while the unit
        // has no action.
        if (order_code == ai_order_attack || order_code == ai_order_work || order_code == ai_order_move ||
            order_code == ai_order_gather || order_code == ai_order_train ||
            order_code == ai_order_research) {
            clear_target();
            drop_order();
        }
    }
    // A unit that died while handling its notices goes no further.
    if (unit->state > 2) return 0;
    // An idle unit takes the first queued order it can carry out.
    if (activity == -1 && n != 13 && !unit_busy()) {
        for (int32_t k = 0; k < static_cast<int32_t>(order_queue.size()); ++k) {
            // Copied because execute_order erases the record from the queue while still reading
            // it.
            const VOK_Order_Record r = order_queue[static_cast<size_t>(k)];
            if (execute_order(r, k)) break;
        }
    }
    // The periodic decisions.
    think();
    // The idle search, and the regular searches of units on a waypoint path.
    f = formation();
    const auto* am = dynamic_cast<const VOK_Master_Action_Object*>(unit->master);
    // The flag holds back only the idle search; searches along a waypoint path do not look at it.
    const bool skip_while_acting = unit_busy() && am && (am->flag_byte() & 1);
    const VOK_Player* owner = get_player();
    if (!skip_while_acting && idle_elapsed > idle_threshold && activity == -1 &&
        (target_id == -1 || (owner && owner->number == 0)) && (!f || f->is_free_for_orders(0) == 1)) {
        // The timer restarts whether or not the search finds an enemy, so a failed search waits
        // out a full threshold before the next.
        idle_elapsed = 0;
        search_and_attack(1, 1);
    } else if (activity == ai_activity_follow_path || activity == ai_activity_follow_path_one_way ||
               order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way ||
               (f && f->on_flagged_path() == 1)) {
        // Units on a path always have something to do and would never count as idle, so a
        // countdown of their own brings a search each time it runs out.
        if (path_search_countdown <= 0) {
            path_search_countdown = 2000;
            redraw_idle_threshold_if_marked();
            search_and_attack(1, 1);
        }
    } else if (unit_class == 18 && (activity == ai_activity_train || activity == ai_activity_research)) {
        // A class 18 unit that trains or researches still looks for enemies, on the idle timer,
        // although its activity is not -1.
        if (idle_elapsed > idle_threshold) {
            idle_elapsed = 0;
            search_and_attack(1, 1);
        }
    } else if ((activity != -1 || target_id != -1) && owner && owner->number > 0) {
        // Other units with an activity or a target keep the timer at 0, so the idle wait begins
        // when they become free. Units of player number 0 are left out.
        idle_elapsed = 0;
    }
    // A computer player's unit tells its owner now and then what it sees.
    if (owner && owner->is_computer_player() && alert_elapsed > alert_threshold) alert_owner();
    return 1;
}

// ---- periodic decisions ----

int UnitAIModule::think() {
    if (!unit) return 9;
    // An activity without an order is treated as the order 100 above it, so a unit that has
    // activity 600 but no order goes through the same branches as order 700. The result is 10 when
    // think acted or cut the decision short, and 9 when there was nothing to do.
    const int32_t w = order_code != -1 ? order_code : (activity != -1 ? activity + 100 : -1);
    bool to_stance = false;
    if (w == ai_order_follow) {
        const VOK_Static_Object* t = find_object(target_id);
        // Following ends when the target is gone, has a state above 2, or stands on a tile that
        // the owner does not see at this moment; an explored tile is not enough.
        if (!t || t->state > 2 || tile_visibility(static_cast<int>(t->x), static_cast<int>(t->y)) != 15) {
            guard_id = -1;
            clear_target();
            end_activity(1);
            drop_order();
            return 9;
        }
        // Steps of up to one tile on each axis do not count, which saves a new path for every
        // small movement. Beyond that the stored point moves along, and the unit sets off only if
        // the target is farther than the order's range.
        if (std::fabs(t->x - target_x) <= 1.0f && std::fabs(t->y - target_y) <= 1.0f) {
            to_stance = true;
        } else {
            target_x = t->x;
            target_y = t->y;
            target_z = t->z;
            if (unit->distance_to(t) > order_range) {
                move_to_object(target_id, order_range, 1);
                return 10;
            }
            to_stance = true;
        }
    } else if (w == ai_order_guard) {
        if (guard_id != -1) {
            const VOK_Static_Object* g = find_object(guard_id);
            const VOK_Player* p = get_player();
            // Guarding ends when the object is gone or its owner is no longer an ally. The further
            // check below also ends it when the object's state passes 2, unless player number 0
            // owns it.
            if (!g || !p || !g->owner || !p->is_ally(g->owner->number)) {
                guard_id = -1;
                clear_target();
                end_activity(1);
                drop_order();
                return 9;
            }
            // -1 in target_x marks a point not set yet.
            if (target_x == -1.0f) {
                target_x = g->x;
                target_y = g->y;
            }
            if (g->state > 2 && g->owner->number != 0) {
                guard_id = -1;
                clear_target();
                end_activity(1);
                drop_order();
                return 9;
            }
        }
        const VOK_Action_List* list = unit->get_action_list();
        const VOK_Action* head = list ? list->current() : nullptr;
        const int32_t acting_on = head ? head->target_id : -1;
        // A unit that is attacking, or already on its way to the guarded object, is left alone;
        // otherwise each tick would restart its move.
        if (!(activity == ai_activity_attack ||
              (activity == ai_activity_move && acting_on == guard_id && guard_id != -1))) {
            const VOK_Static_Object* g = guard_id != -1 ? find_object(guard_id) : nullptr;
            float d;
            if (g) {
                target_x = g->x;
                target_y = g->y;
                target_z = g->z;
                d = unit->distance_to(g);
            } else {
                d = unit->distance_to_point(target_x, target_y);
            }
            // The extra tile keeps the unit from walking back and forth at the edge: with a range
            // of 3 it sets off only beyond 4.
            if (d > order_range + 1.0f) {
                auto* m = dynamic_cast<VOK_Moving_Object*>(unit);
                if (g) {
                    if (m && m->canPathToObject(guard_id, order_range, nullptr))
                        move_to_object(guard_id, order_range, 1);
                } else if (m && fits_int(target_x) && fits_int(target_y) &&
                           m->canPath(static_cast<float>(static_cast<int>(target_x)),
                                      static_cast<float>(static_cast<int>(target_y)), target_z, order_range,
                                      -1, nullptr)) {
                    move_to_point(target_x, target_y, target_z, order_range, 1, 0);
                }
                // The answer is 10 even if no path was found, so the stance and target checks
                // below are skipped in this tick.
                return 10;
            }
            // Close enough to the guarded object, the unit first attacks whoever pursues that
            // object, the nearest one, and only without such a pursuer searches for an enemy
            // itself. When it guards a bare point, g is null and neither happens.
            if (UnitAIModule* gai = g ? g->get_unit_ai() : nullptr) {
                const int32_t t = gai->find_nearest_pursuer(nullptr);
                if (t != -1) {
                    attack(t, 1);
                    return 10;
                }
                if (search_and_attack(0, 1) == 6) return 10;
            }
        }
    }
    (void)to_stance;
    // A defending or standing unit too far from its anchor or its path goes back.
    if (unit_class != 59 && order_code != ai_order_follow_path &&
        order_code != ai_order_follow_path_one_way && activity != ai_activity_follow_path &&
        activity != ai_activity_follow_path_one_way) {
        if (stance == 1 || stance == 2) {
            // A unit of stance 1 may stray 5 tiles, one of stance 2 only half a tile. The distance
            // is measured from the waypoint path if there is one, otherwise from the anchor.
            const float limit = stance == 1 ? 5.0f : 0.5f;
            if (path) {
                const auto* m = dynamic_cast<const VOK_Moving_Object*>(unit);
                XYZPoint p;
                if (m) {
                    // Height and the second map axis swap here, as in module_position_of.
                    p.x = m->get_position_vector().x;
                    p.z = m->get_position_vector().y;
                    p.y = m->get_position_vector().z;
                } else {
                    p.x = unit->x;
                    p.z = unit->z;
                    p.y = unit->y;
                }
                if (path->distance_to(p) <= limit) {
                    // Near its path a unit of stance 1 is finished for this tick, while one of
                    // stance 2 goes on to the checks below.
                    if (stance == 1) return 9;
                } else {
                    end_activity(1);
                    clear_target();
                    follow_path();
                    return 10;
                }
            } else if (unit->distance_to_point(anchor_x, anchor_y) > limit) {
                end_activity(1);
                clear_target();
                // Between the limit and one tile the unit does not walk. With stance 2 and a
                // distance of 0.7, the activity and the target are cleared but no move is given.
                if (unit->distance_to_point(anchor_x, anchor_y) > 1.0f &&
                    order_unit_move(anchor_x, anchor_y, unit->z, 1.0f, 1) == 1) {
                    previous_activity = activity;
                    activity = ai_activity_move;
                }
                // Stance 1 goes on to the formation and target checks after the return move was
                // given; stance 2 stops here.
                if (stance == 2) return 10;
            }
        }
    }
    // A formed formation that may not engage holds its members back.
    if (const VOK_Formation* f = formation()) {
        if (f->formed_mode == 1 && f->is_free_for_orders(0) == 1 && f->may_engage(unit->id, -1) == 0 &&
            activity != ai_activity_heal) {
            end_activity(1);
            clear_target();
            return 10;
        }
    }
    // The rest waits for the think interval.
    const uint32_t now = world_time();
    // The unsigned difference stays right when the clock wraps. With an interval of 750, a last
    // decision at 1000 and a time of 1700, only 700 have passed and the unit waits.
    if (now - think_time < think_interval) return 9;
    think_time = now;
    think_interval = static_cast<uint32_t>(VOK_Random::next() % 500 + 750);
    // An attacking unit looks for a better target.
    const VOK_Player* owner = get_player();
    const bool computer = owner && owner->is_computer_player();
    // An attack order from a human player stands for units with a range above 3; units of a
    // computer player may still change target.
    if (max_range() > 3.0f && order_code == ai_order_attack && !computer) return 9;
    int r = 0;
    const VOK_Static_Object* t = find_object(target_id);
    if (t) {
        if (t->owner && t->owner->number == 0) return 9;
        const int c = t->master ? t->master->object_class : -1;
        // Against a target of these classes r becomes 1, which allows a switch even without an
        // attack order and in the middle of head state 6 or 7. A human player's attack order on
        // such a target is still respected.
        if (c == 18 || c == 6 || c == 10 || c == 9 || c == 8 || c == 7 || c == 34 || c == 36) {
            if (order_code == ai_order_attack && !computer) return 9;
            r = 1;
        }
    }
    if (order_code != ai_order_attack && r == 0) return 9;
    const VOK_Action_List* list = unit->get_action_list();
    if (!list || !list->has_action_type(9)) return 9;
    const VOK_Action* head = list->current();
    if (head && (head->state == 6 || head->state == 7) && r != 1) return 9;
    // After the test above, keep can be 1 only together with r at 1, so choose_target learns that
    // the unit was in one of these two states.
    const int keep = head && (head->state == 6 || head->state == 7) ? 1 : 0;
    const Point3 at = module_position_of(unit);
    int32_t c;
    if (t) {
        // With a target the scan is centred on it, not on the unit.
        scan_area(t->x, t->y, 1);
        c = choose_target(at.x, at.y, at.z, 8.0f, 0, 1, nullptr, 0, r, keep, 0);
    } else {
        scan_area(unit->x, unit->y, 1);
        c = choose_target(at.x, at.y, at.z, 0.0f, 0, 1, nullptr, 0, 1, 0, 0);
    }
    // Attacking the present target again would only restart the attack.
    if (c == -1 || c == target_id) return 9;
    return attack(c, 1) == 1 ? 10 : 9;
}

int UnitAIModule::search_and_attack(int check, int ignored_value) {
    (void)ignored_value;
    // An 8 from resume_work means that earlier work was taken up, so no enemy is looked for. This
    // method answers 6 when the unit got something to do and 5 when not.
    if (check == 1 && resume_work() == 8) return 6;
    if (!unit) return 5;
    // Stance 3 scans the surroundings but picks no target.
    if (stance == 3) {
        scan_area(unit->x, unit->y, 1);
        return 5;
    }
    const Point3 at = module_position_of(unit);
    const int32_t c = choose_target(at.x, at.y, at.z, 0.0f, 1, 1, nullptr, 0, 1, 0, 0);
    if (c != -1 && attack(c, 1) == 1) {
        self_targeted = 1;
        return 6;
    }
    return 5;
}

int UnitAIModule::idle_search(int check, int extra) {
    if (check == 1 && resume_work() == 8) return 6;
    if (!unit) return 5;
    const VOK_Player* owner = get_player();
    if (owner && owner->number == 0) return 5;
    if (stance == 3) {
        scan_area(unit->x, unit->y, 1);
        // A unit of stance 3 returns to its anchor once it is more than a tile away, except under
        // a waypoint order, whose route would be broken off.
        if (order_code != ai_order_follow_path && order_code != ai_order_follow_path_one_way &&
            unit->distance_to_point(anchor_x, anchor_y) > 1.0f &&
            order_unit_move(anchor_x, anchor_y, unit->z, 1.0f, 1) == 1)
            activity = ai_activity_move;
        if (enemies_seen) watch_value = sighting_value();
        return 5;
    }
    const Point3 at = module_position_of(unit);
    const int32_t c = choose_target(at.x, at.y, at.z, 0.0f, 1, 1, nullptr, 0, 1, 0, extra);
    if (c != -1) {
        auto* m = dynamic_cast<VOK_Moving_Object*>(unit);
        if (m && (order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way ||
                  m->path_loops())) {
            // The route and the position on it are copied before the attack replaces the unit's
            // actions, so that follow_path can pick them up later. The unique_ptr takes over the
            // raw copy.
            int32_t index = 0;
            if (VOK_Waypoint_List* copy = m->copy_current_path(&index))
                set_path(std::unique_ptr<VOK_Waypoint_List>(copy), index);
        }
        if (attack(c, 1) == 1) {
            // A guard order outlives the fight, so think can bring the unit back to what it
            // guards; other orders end here.
            if (order_code != ai_order_guard) drop_order();
            return 6;
        }
        // The attack was refused, so the unit is still on its route and the copy is not needed.
        if (order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way)
            clear_waypoints();
    }
    if (order_code == ai_order_follow_path || order_code == ai_order_follow_path_one_way) return 5;
    if (enemies_seen) watch_value = sighting_value();
    // A human player's unit that found nothing goes back to its place: members of a formation
    // leave that to the formation, others try the saved path first and then, with stance 1 or 2,
    // the anchor.
    if (!owner || !owner->is_computer_player()) {
        if (formation()) return 5;
        if (path && follow_path() == 1) return 6;
        if ((stance == 1 || stance == 2) && unit->distance_to_point(anchor_x, anchor_y) > 1.0f &&
            order_unit_move(anchor_x, anchor_y, unit->z, 1.0f, 1) == 1)
            activity = ai_activity_move;
        return 5;
    }
    // A computer player's unit steps away from the nearest object of its own (relation kind 3).
    const VOK_World_Services* app = owner->world ? &owner->world->get_services() : nullptr;
    if (app && app->single_player() && app->command_log_mode() != 1 && owner->evasion == 0) return 5;
    if (order_code == ai_order_guard) return 5;
    const int32_t e = find_matching_object(-1, 3, -1, -1, -1, nullptr);
    const VOK_Static_Object* o = find_object(e);
    if (!o) return 5;
    const float s = unit->max_speed();
    float dx = o->x - unit->x, dy = o->y - unit->y;
    float length = std::sqrt(dx * dx + dy * dy);
    // Standing on the object's spot: step away along (1, 0).
    if (!(length > 0.0f) || !std::isfinite(length)) {
        dx = 1.0f;
        dy = 0.0f;
        length = 1.0f;
    }
    // The goal lies three times the maximum speed away, straight opposite the object. From (10,
    // 10) with the object at (13, 14) and a speed of 1, dx is 3, dy 4 and length 5, which gives
    // (8.2, 7.6).
    move_near_point(unit->x - 3.0f * s * dx / length, unit->y - 3.0f * s * dy / length, unit->z, 1);
    return 6;
}

int UnitAIModule::resume_work() {
    if (can_resume_order(previous_order) != 1) return 7;
    // Looks for another object of the same kind as the last target, since that one may be used up
    // or gone. Result 8 means the work was started, 7 that it was not.
    const int32_t o = find_matching_object(previous_target_kind, -1, -1, -1, -1, nullptr);
    if (o == -1) return 7;
    if (previous_order == ai_order_work) return work(o, 0) == 1 ? 8 : 7;
    if (previous_order == ai_order_gather) return gather(o, 0) == 1 ? 8 : 7;
    return 7;
}

void UnitAIModule::alert_owner() {
    if (unit) scan_area(unit->x, unit->y, 1);
    const int s = VOK_Random::next();
    VOK_Player* owner = get_player();
    const VOK_Tile_Object_Index* index = scan_index(world());
    if (unit && owner && index) {
        // Reports may change the lists: report from a copy.
        std::vector<int32_t> seen;
        for (int k = 0; k < index->result_counts[0]; ++k) {
            const VOK_Static_Object* o = find_object(index->results[0][k].id);
            // List 0 leaves out objects of class 31 but takes any state; the lists below take any
            // class but only states up to 2.
            if (o && (!o->master || o->master->object_class != 31)) seen.push_back(o->id);
        }
        const int lists[3] = {4, 3, 2};
        // A computer player's unit also reports list 2, the last of the three.
        for (int l = 0; l < (owner->is_computer_player() ? 3 : 2); ++l)
            for (int k = 0; k < index->result_counts[lists[l]]; ++k) {
                const VOK_Static_Object* o = find_object(index->results[lists[l]][k].id);
                if (o && o->state <= 2) seen.push_back(o->id);
            }
        for (int32_t id : seen)
            owner->handle_notification(unit->id, owner->number, ai_notice_object_sighted,
                                       static_cast<float>(id), 0.0f, 0.0f);
    }
    // Restarting the generator from the number drawn before the reports makes later draws
    // independent of how many the handlers used.
    VOK_Random::set_state(static_cast<uint32_t>(s));
    alert_elapsed = 0;
    alert_threshold = 4000 + static_cast<uint32_t>(VOK_Random::next() % 1000);
}

// ---- save and load ----

void UnitAIModule::save(VOK_Data_Out& out) const {
    // The fields carry no names or sizes, so load must read the same ones in the same order and
    // width; a field added here needs its counterpart there. unit_class and the queue capacities
    // are not written, as the constructor and the queue methods set them.
    out.i32(extra_id);
    out.i32(order_code);
    out.i32(order_parameter);
    out.i32(activity);
    out.i32(target_id);
    out.i32(target_kind);
    out.f32(target_x);
    out.f32(target_y);
    out.f32(target_z);
    out.f32(order_range);
    out.i32(previous_activity);
    out.i32(previous_order);
    out.i32(previous_target_id);
    out.i32(previous_target_kind);
    out.i32(last_batch_time);
    out.u32(idle_elapsed);
    out.u32(idle_base);
    out.u32(idle_threshold);
    out.i32(path_search_countdown);
    out.u32(alert_elapsed);
    out.u32(alert_threshold);
    out.i32(guard_id);
    out.f32(sight);
    out.f32(last_position[0]);
    out.f32(last_position[1]);
    out.f32(last_position[2]);
    out.i32(last_position_reserved);
    // Each list is preceded by its count, which load checks before it reads any record.
    out.i32(static_cast<int32_t>(order_queue.size()));
    for (const auto& r : order_queue) {
        out.i32(r.issuer);
        out.i32(r.code);
        out.i32(r.parameter);
        out.i32(r.target_id);
        out.i32(r.target_kind);
        out.f32(r.x);
        out.f32(r.y);
        out.f32(r.z);
        out.f32(r.range);
    }
    out.i32(static_cast<int32_t>(notification_queue.size()));
    for (const auto& r : notification_queue) {
        out.i32(r.from);
        out.i32(r.to);
        out.i32(r.code);
        out.i32(r.value1);
        out.i32(r.value2);
        out.i32(r.value3);
    }
    out.i32(pursuers.count());
    for (int32_t i = 0; i < pursuers.count(); ++i)
        out.i32(pursuers[i]);
    out.u8(attack_hold);
    out.u8(stance);
    out.f32(anchor_x);
    out.f32(anchor_y);
    out.f32(seconds_since_sighting);
    out.u8(enemies_seen);
    out.i32(watch_value);
    // The flag tells load whether path data follows; it accepts only 0 and 1.
    out.i32(path ? 1 : 0);
    if (path) path->save(out);
    out.i32(path_index);
    out.i32(static_cast<int32_t>(order_history.size()));
    for (const auto& h : order_history) {
        out.i32(h.order);
        out.i32(h.activity);
        out.u32(h.time);
        out.f32(h.own_x);
        out.f32(h.own_y);
        out.f32(h.own_z);
        out.i32(h.target_id);
        out.i32(h.target_category);
        out.f32(h.target_x);
        out.f32(h.target_y);
        out.f32(h.target_z);
    }
    out.u32(think_time);
    out.u32(think_interval);
    out.i32(static_cast<int32_t>(ignored.size()));
    for (const auto& g : ignored) {
        out.i32(g.id);
        out.u32(g.expiry);
    }
    out.i32(found_target);
    out.u8(order_origin);
}

void UnitAIModule::load(VOK_Data_In& in) {
    // Reads the count of a list and refuses one that is negative, above the limit or too large for
    // the data, before any record is read. A refused count becomes 0, so the loop that follows
    // does not run.
    auto count_of = [&](size_t record_size, int32_t limit) -> int32_t {
        const int32_t n = in.i32();
        if (in.failed()) return 0;
        if (n < 0 || n > limit || !in.can_hold(n, record_size)) {
            in.fail("unit AI: implausible count");
            return 0;
        }
        return n;
    };
    extra_id = in.i32();
    order_code = in.i32();
    order_parameter = in.i32();
    activity = in.i32();
    target_id = in.i32();
    target_kind = in.i32();
    target_x = in.f32();
    target_y = in.f32();
    target_z = in.f32();
    order_range = in.f32();
    previous_activity = in.i32();
    previous_order = in.i32();
    previous_target_id = in.i32();
    previous_target_kind = in.i32();
    last_batch_time = in.i32();
    idle_elapsed = in.u32();
    idle_base = in.u32();
    idle_threshold = in.u32();
    path_search_countdown = in.i32();
    alert_elapsed = in.u32();
    alert_threshold = in.u32();
    guard_id = in.i32();
    sight = in.f32();
    last_position[0] = in.f32();
    last_position[1] = in.f32();
    last_position[2] = in.f32();
    last_position_reserved = in.i32();
    if (!finite_all({target_x, target_y, target_z, order_range, sight, last_position[0], last_position[1],
                     last_position[2]}))
        in.fail("unit AI: a float is not finite");
    // From 2 upwards, half the base is at least 1, which the remainder in draw_idle_threshold
    // needs.
    if (idle_base < 2) in.fail("unit AI: idle base below 2");
    // Fields read before a failure keep their new values, so a failed load leaves the module
    // partly overwritten.
    if (in.failed()) return;
    order_queue.clear();
    // A record is nine values of four bytes, 36 in all; a notice has six, 24 in all. Both sizes
    // must follow any change to the records that save writes.
    int32_t n = count_of(36, max_saved_records);
    for (int32_t i = 0; i < n && !in.failed(); ++i) {
        VOK_Order_Record r;
        r.issuer = in.i32();
        r.code = in.i32();
        r.parameter = in.i32();
        r.target_id = in.i32();
        r.target_kind = in.i32();
        r.x = in.f32();
        r.y = in.f32();
        r.z = in.f32();
        r.range = in.f32();
        if (!finite_all({r.x, r.y, r.z, r.range})) in.fail("unit AI: a float is not finite");
        // Adding at the back keeps the saved order and lets order_capacity grow along with the
        // queue.
        queue_order(r.issuer, r.code, r.target_id, r.target_kind, r.x, r.y, r.z, r.range, 0, r.parameter);
    }
    if (in.failed()) return;
    notification_queue.clear();
    n = count_of(24, max_saved_records);
    for (int32_t i = 0; i < n && !in.failed(); ++i) {
        VOK_Notification_Record r;
        r.from = in.i32();
        r.to = in.i32();
        r.code = in.i32();
        r.value1 = in.i32();
        r.value2 = in.i32();
        r.value3 = in.i32();
        queue_notification(r.from, r.to, r.code, r.value1, r.value2, r.value3);
    }
    if (in.failed()) return;
    pursuers.clear();
    n = count_of(4, max_saved_records);
    for (int32_t i = 0; i < n && !in.failed(); ++i)
        pursuers.add_unique(in.i32());
    if (in.failed()) return;
    attack_hold = in.u8();
    stance = in.u8();
    anchor_x = in.f32();
    anchor_y = in.f32();
    seconds_since_sighting = in.f32();
    enemies_seen = in.u8();
    watch_value = in.i32();
    if (!finite_all({anchor_x, anchor_y, seconds_since_sighting})) in.fail("unit AI: a float is not finite");
    const int32_t has = in.i32();
    if (in.failed()) return;
    path.reset();
    if (has == 1) {
        // The path is read into a list of its own and handed over only when complete, so a refused
        // one leaves path empty.
        auto p = std::make_unique<VOK_Waypoint_List>(-1);
        if (!p->load(in)) {
            in.fail("unit AI: waypoint path refused");
            return;
        }
        path = std::move(p);
    } else if (has != 0) {
        in.fail("unit AI: path flag is neither 0 nor 1");
        return;
    }
    path_index = in.i32();
    order_history.clear();
    n = in.i32();
    if (!in.failed() && (n < 0 || n > history_capacity)) in.fail("unit AI: more than 8 history entries");
    for (int32_t i = 0; i < n && !in.failed(); ++i) {
        VOK_Order_History_Entry h;
        h.order = in.i32();
        h.activity = in.i32();
        h.time = in.u32();
        h.own_x = in.f32();
        h.own_y = in.f32();
        h.own_z = in.f32();
        h.target_id = in.i32();
        h.target_category = in.i32();
        h.target_x = in.f32();
        h.target_y = in.f32();
        h.target_z = in.f32();
        if (!finite_all({h.own_x, h.own_y, h.own_z, h.target_x, h.target_y, h.target_z}))
            in.fail("unit AI: a float is not finite");
        // Entries were saved newest first, so they are added at the back; inserting at the front,
        // as remember_order does, would reverse them.
        order_history.push_back(h);
    }
    if (in.failed()) return;
    think_time = in.u32();
    think_interval = in.u32();
    ignored.clear();
    n = count_of(8, max_saved_records);
    for (int32_t i = 0; i < n && !in.failed(); ++i) {
        const int32_t id = in.i32();
        const uint32_t expiry = in.u32();
        ignore_for(id, expiry);
    }
    if (in.failed()) return;
    found_target = in.i32();
    order_origin = in.u8();
}
