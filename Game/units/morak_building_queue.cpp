// The building's unit queue, its production step, the research slot and the gather point.
#include "Game/units/morak_building.h"

#include "Engine/behaviour/action.h"
#include "Engine/data/master_static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_action_list.h"
#include "Game/world/morak_player.h"

namespace morak_building_queue_impl {

// Game events of the queue.
enum : int { event_stall = 124, event_stall_over = 125, event_queue_full = 132 };
// Player attributes the queue keeps.
enum : int {
    // Two of these numbers double as stall reasons: update_production stores 4 or 32 in
    // blocked_reason and sends it with the events.
    attr_headroom = 4,
    attr_population = 11,
    attr_cap = 32,
    // Sum of unit_housing over the queued units. queue_unit adds to it and each path that takes
    // units out subtracts the same amount, so an empty queue leaves no share of its own behind.
    attr_queue_housing = 80,
    attr_in_work = 81
};

float attr_of(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (p) p->get_attribute(index, &v);
    return v;
}

} // namespace morak_building_queue_impl

// What one unit of the type adds to attribute 80 while queued, and what update_production weighs
// against the cap. It is 0 when the owner is not a MORAK_Player.
float MORAK_Building_Object::unit_housing(int type_index) const {
    const auto* mp = dynamic_cast<const MORAK_Player*>(owner);
    return mp ? mp->get_cost_of_type(type_index) : 0.0f;
}

// Ends a reported stall; -1 means none is open, so repeated calls send nothing more. The event
// carries the old reason and so goes out before the field is reset.
void MORAK_Building_Object::withdraw_block() {
    if (blocked_reason == -1) return;
    if (VOK_Game_World* w = get_world(); w && owner)
        w->get_services().notify(morak_building_queue_impl::event_stall_over, owner->number, blocked_reason,
                                 0, 0);
    blocked_reason = -1;
}

// Closes the gap by shifting later entries down, which keeps the training order. queue_total is
// left alone: callers subtract the units themselves. References into the queue name a different
// entry afterwards.
void MORAK_Building_Object::remove_entry(int index) {
    if (index < 0 || index >= queue_entries) return;
    for (int i = index; i + 1 < queue_entries; ++i)
        queue[static_cast<size_t>(i)] = queue[static_cast<size_t>(i + 1)];
    --queue_entries;
    queue[static_cast<size_t>(queue_entries)] = {0, 0};
}

// Queues as many of the wanted units as fit and can be paid, and returns 1 if at least one went
// in. With 600 food, soldiers at 50 and a limit of 15, ordering 10 and then 10 cuts the second
// order to 5 by the limit, then to 2 by the 100 food left.
uint8_t MORAK_Building_Object::queue_unit(int type_index, int count) {
    auto* mp = dynamic_cast<MORAK_Player*>(owner);
    if (!mp || count < 1 || !mp->get_master_type(type_index)) return 0;
    if (queue_total >= queue_limit) {
        if (VOK_Game_World* w = get_world())
            w->get_services().notify(morak_building_queue_impl::event_queue_full, owner->number, type_index,
                                     0, 0);
        return 0;
    }
    if (queue_total + count > queue_limit) count = queue_limit - queue_total;
    // Relies on a refused payment taking nothing, so each try with one unit less starts from the
    // same stock.
    while (count > 0 && !mp->pay_cost(type_index, static_cast<float>(count), 0))
        --count;
    if (count < 1) return 0;
    mp->add_attribute(morak_building_queue_impl::attr_queue_housing,
                      static_cast<float>(count) * unit_housing(type_index), 0);
    // Merges with the last entry alone; joining an earlier one of the same type would move the new
    // units ahead of those ordered in between.
    if (queue_entries > 0 && queue[static_cast<size_t>(queue_entries - 1)].type == type_index) {
        queue[static_cast<size_t>(queue_entries - 1)].count =
            static_cast<int16_t>(queue[static_cast<size_t>(queue_entries - 1)].count + count);
    } else {
        if (queue_entries >= static_cast<int>(queue.size()))
            queue.resize(queue.size() + queue_growth, Queue_Entry{0, 0});
        queue[static_cast<size_t>(queue_entries)] = {static_cast<int16_t>(type_index),
                                                     static_cast<int16_t>(count)};
        ++queue_entries;
    }
    queue_total = static_cast<int16_t>(queue_total + count);
    ++queue_changes;
    return 1;
}

// Takes units from the last entry of the type and no further: 5 soldiers from {soldier 2, scout 1,
// soldier 1} removes just the final one.
void MORAK_Building_Object::unqueue_unit(int type_index, int count) {
    auto* mp = dynamic_cast<MORAK_Player*>(owner);
    if (!mp || count < 1) return;
    int index = queue_entries - 1;
    while (index >= 0 && queue[static_cast<size_t>(index)].type != type_index)
        --index;
    if (index < 0) return;
    Queue_Entry& e = queue[static_cast<size_t>(index)];
    const int c = count < e.count ? count : e.count;
    for (int i = 0; i < c; ++i)
        mp->refund_cost(type_index, 1);
    mp->add_attribute(morak_building_queue_impl::attr_queue_housing,
                      -static_cast<float>(c) * unit_housing(type_index), 0);
    e.count = static_cast<int16_t>(e.count - c);
    queue_total = static_cast<int16_t>(queue_total - c);
    ++queue_changes;
    if (e.count > 0) return;
    remove_entry(index);
    // The running action and any open stall belong to the head entry, so they end when it is
    // emptied. While units remain in it, training goes on.
    if (index == 0) {
        withdraw_block();
        production_actions->clear();
    }
}

// The position counts units, not entries. In {soldier 2, scout 2, soldier 1}, position 3 passes
// the first entry (first becomes 2) and stops at the scouts, since 3 < 2 + 2.
void MORAK_Building_Object::cancel_queued_unit(int position) {
    auto* mp = dynamic_cast<MORAK_Player*>(owner);
    if (!mp || position < 0 || position >= queue_total) return;
    int index = 0, first = 0;
    while (index < queue_entries && position >= first + queue[static_cast<size_t>(index)].count) {
        first += queue[static_cast<size_t>(index)].count;
        ++index;
    }
    if (index >= queue_entries) return;
    Queue_Entry& e = queue[static_cast<size_t>(index)];
    const int type_index = e.type;
    mp->refund_cost(type_index, 1);
    mp->add_attribute(morak_building_queue_impl::attr_queue_housing, -unit_housing(type_index), 0);
    e.count = static_cast<int16_t>(e.count - 1);
    queue_total = static_cast<int16_t>(queue_total - 1);
    ++queue_changes;
    if (e.count <= 0) remove_entry(index);
    // Position 0 is the unit in training, so its action goes even if more of the same type follow;
    // the next one starts afresh.
    if (position == 0) {
        withdraw_block();
        production_actions->clear();
    }
}

int MORAK_Building_Object::get_queued_type(int position) const {
    if (position < 0) return -1;
    int first = 0;
    for (int i = 0; i < queue_entries; ++i) {
        const Queue_Entry& e = queue[static_cast<size_t>(i)];
        if (position < first + e.count) return e.type;
        first += e.count;
    }
    return -1;
}

// Takes the head unit off without a refund. The housing is released first, while e still names
// that unit's type.
void MORAK_Building_Object::dequeue_unit() {
    if (queue_entries <= 0) return;
    Queue_Entry& e = queue[0];
    if (owner) owner->add_attribute(morak_building_queue_impl::attr_queue_housing, -unit_housing(e.type), 0);
    e.count = static_cast<int16_t>(e.count - 1);
    queue_total = static_cast<int16_t>(queue_total - 1);
    ++queue_changes;
    if (e.count <= 0) remove_entry(0);
}

void MORAK_Building_Object::refund_unmade_unit(int type_index) {
    if (auto* mp = dynamic_cast<MORAK_Player*>(owner)) mp->refund_cost(type_index, 1);
}

// Refunds and housing are worked out from the counts before these are zeroed. Without a
// MORAK_Player as owner the entries are dropped with no refund.
void MORAK_Building_Object::clear_queue() {
    auto* mp = dynamic_cast<MORAK_Player*>(owner);
    for (int i = 0; i < queue_entries; ++i) {
        const Queue_Entry& e = queue[static_cast<size_t>(i)];
        if (!mp) continue;
        for (int k = 0; k < e.count; ++k)
            mp->refund_cost(e.type, 1);
        mp->add_attribute(morak_building_queue_impl::attr_queue_housing,
                          -static_cast<float>(e.count) * unit_housing(e.type), 0);
    }
    withdraw_block();
    for (Queue_Entry& e : queue)
        e = {0, 0};
    queue_entries = queue_total = 0;
    production_actions->clear();
    ++queue_changes;
}

// Runs one step of the head unit's action. Answer 1 means made, 3 failed without a unit; both take
// the unit off the queue, and other answers leave it in place.
void MORAK_Building_Object::run_train_head() {
    VOK_Action* a = production_actions->current();
    if (!a) return;
    const int type_index = get_queued_type(0);
    const uint8_t r = a->update();
    if (r != 1 && r != 3) return;
    // The update may itself have changed the list, so the pop happens only if this action is still
    // the current one.
    if (production_actions->current() == a) production_actions->pop();
    // A unit that was paid with the queue but never made gets its cost back once.
    if (r == 3 && type_index >= 0) refund_unmade_unit(type_index);
    dequeue_unit();
}

void MORAK_Building_Object::update_production() {
    if (!production_enabled || queue_entries <= 0 || !owner) return;
    int type = -1, item = -1, percent = 0;
    get_work_report(&type, &item, &percent, nullptr);
    // A computer player's own training is reported as 102 by get_work_report, so counting it as
    // other work would make the queue block itself. For other owners that report leaves
    // production_actions out, and a 102 is work from elsewhere.
    if ((type == 102 && !owner->is_computer_player()) || type == 103 || type == 123 || type == 124 ||
        type == 125) {
        production_blocked = 1;
        return;
    }
    production_blocked = 0;
    // A unit already under way skips the room checks below, so a cap that drops later does not
    // stall it.
    if (production_actions->current()) {
        run_train_head();
        return;
    }
    const int head = queue[0].type;
    const float h = unit_housing(head);
    const float a4 = morak_building_queue_impl::attr_of(owner, morak_building_queue_impl::attr_headroom),
                a11 = morak_building_queue_impl::attr_of(owner, morak_building_queue_impl::attr_population);
    const float a32 = morak_building_queue_impl::attr_of(owner, morak_building_queue_impl::attr_cap),
                a81 = morak_building_queue_impl::attr_of(owner, morak_building_queue_impl::attr_in_work);
    int reason = -1;
    // The cap is tested first and wins when both fail. With h 1, population 4 and 1 in work, a cap
    // of 5 stalls (6 > 5) and a cap of 6 is just enough.
    if (h + a11 + a81 > a32)
        reason = 32;
    else if (a4 - a81 - h < 0.0f)
        reason = 4;
    if (reason == -1) {
        withdraw_block();
        std::unique_ptr<VOK_Action> train = morak_make_train_action(this, head);
        // If no action can be made or pushed, the unit stays queued and paid, and the next call
        // tries again.
        if (!train || !production_actions->push(std::move(train))) return;
        run_train_head();
        return;
    }
    // A computer player gets no stall event; its whole queue is refunded instead.
    if (owner->is_computer_player()) {
        clear_queue();
        return;
    }
    // Each reason is reported once while it lasts. A change from 32 to 4 sends the end of 32
    // before the start of 4.
    if (reason == blocked_reason) return;
    withdraw_block();
    blocked_reason = static_cast<int16_t>(reason);
    if (VOK_Game_World* w = get_world())
        w->get_services().notify(morak_building_queue_impl::event_stall, owner->number, reason, 0, 0);
}

// Prefers the running train action; with none, the queue's head stands in at 0 percent. Returns 0
// when there is neither.
int MORAK_Building_Object::get_production_info(int* type, int* percent) const {
    if (type) *type = -1;
    if (percent) *percent = 0;
    if (const VOK_Action* a = production_actions->current(); a && a->get_type() == 102) {
        int item = -1, p = 0;
        morak_production_progress(a, &item, &p);
        if (type) *type = item;
        if (percent) *percent = p;
        return 1;
    }
    if (queue_entries > 0) {
        if (type) *type = queue[0].type;
        return 1;
    }
    return 0;
}

// Looks at research first, then at a computer player's production, then at the building's own unit
// list; the first with work answers.
int MORAK_Building_Object::get_work_report(int* action_type, int* item, int* percent, int* flag) const {
    if (action_type) *action_type = -1;
    if (item) *item = -1;
    if (percent) *percent = 0;
    if (flag) *flag = 0;
    if (const VOK_Action* a = research_actions->current()) {
        if (action_type) *action_type = a->get_type();
        if (a->get_type() == 103) {
            morak_production_progress(a, item, percent);
            return 1;
        }
    }
    if (owner && owner->is_computer_player()) {
        int t = -1, p = 0;
        if (get_production_info(&t, &p)) {
            if (action_type) *action_type = 102;
            if (item) *item = t;
            if (percent) *percent = p;
            return 1;
        }
    }
    // The work the building runs in its own unit list (housing, a transformation), as a unit reports it.
    int16_t t = 0, i = -1, p = 0;
    MORAK_Combat_Object::get_work_progress(&t, &i, &p, nullptr);
    const int head = head_type();
    if (action_type) *action_type = head;
    if (item) *item = i;
    if (percent) *percent = p;
    return head == -1 ? 0 : 1;
}

int MORAK_Building_Object::get_work_progress(int* progress) const {
    int type = -1;
    get_work_report(&type, nullptr, progress, nullptr);
    return type;
}

// The new action is made before the slot is cleared, so a research that cannot be made leaves the
// current one running.
int MORAK_Building_Object::queue_research(int research_id, VOK_Player* player) {
    std::unique_ptr<VOK_Action> a = morak_make_research_action(this, research_id, player);
    if (!a) return 0;
    research_actions->clear();
    return research_actions->push(std::move(a)) ? 1 : 0;
}

void MORAK_Building_Object::stop() {
    const int id_ = master ? master->id : -1;
    if (id_ == 50 || id_ == 199 || id_ == 276) return;
    if (VOK_Action_List* list = get_action_list()) list->clear();
    // One stop ends either the research or the queue: with both present the first keeps the queue
    // and a second clears it.
    if (VOK_Action* a = research_actions->current()) {
        a->handle_stop();
        research_actions->clear();
    } else {
        clear_queue();
    }
}

void MORAK_Building_Object::set_gather_point(float gx, float gy, int32_t target_id, int16_t target_type) {
    gather_x = gx;
    gather_y = gy;
    gather_target_id = target_id;
    gather_target_type = target_type;
    // The point counts as unset when the target id and both coordinates are -1; a target alone is
    // enough to set it.
    gather_point_set = target_id == -1 && gx == -1.0f && gy == -1.0f ? 0 : 1;
}
