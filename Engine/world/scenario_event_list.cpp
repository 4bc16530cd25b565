/*
 * Keeps a scenario's timed events, reads and writes them as a stream, and fires those whose time
 * has come. The stream names an object by owner number and id, and load turns these into pointers,
 * so the players' objects must stand before it is called. Each run fires the events later than
 * last_run_time and up to the current time, then moves last_run_time on, which keeps an event from
 * firing twice.
 */
#include "Engine/world/scenario_event_list.h"

#include "Engine/data/data_io.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

namespace {
// Gives null for a negative owner, a null world or a player without an object list, so such a link
// loads as no object.
VOK_Static_Object* find_object(VOK_Game_World* w, int owner, int id) {
    if (owner < 0 || !w) return nullptr;
    VOK_Player* p = w->get_player(owner);
    return p && p->objects ? p->objects->find_by_id(id) : nullptr;
}
} // namespace

VOK_Scenario_Event_List::VOK_Scenario_Event_List(VOK_Game_World* world_) : world(world_) {}

bool VOK_Scenario_Event_List::load(VOK_Data_In& in, VOK_Game_World* world_) {
    world = world_;
    events.clear();
    const int16_t n = in.i16();
    reserved = in.i16();
    last_run_time = in.f32();
    // The fields read below take 4 + 1 + 2 + 1 + 12 + 2 + 4 * 2 = 30 bytes; a change to them must
    // change this number.
    if (n < 0 || !in.can_hold(n, 30)) in.fail("an event count the input cannot hold");
    for (int i = 0; i < n && !in.failed(); ++i) {
        VOK_Scenario_Event e;
        e.time = in.f32();
        e.type = in.u8();
        e.type_index = in.i16();
        e.player = in.u8();
        e.x = in.f32();
        e.y = in.f32();
        e.z = in.f32();
        e.reserved = in.i16();
        e.first_id = in.i16();
        const int16_t first_owner = in.i16();
        e.second_id = in.i16();
        const int16_t second_owner = in.i16();
        e.first = find_object(world, first_owner, e.first_id);
        e.second = find_object(world, second_owner, e.second_id);
        events.push_back(e);
    }
    if (in.failed()) {
        events.clear();
        last_run_time = -1.0f;
        return false;
    }
    return true;
}

void VOK_Scenario_Event_List::save(VOK_Data_Out& out) const {
    out.i16(static_cast<int16_t>(events.size()));
    out.i16(reserved);
    out.f32(last_run_time);
    for (const auto& e : events) {
        out.f32(e.time);
        out.u8(e.type);
        out.i16(e.type_index);
        out.u8(e.player);
        out.f32(e.x);
        out.f32(e.y);
        out.f32(e.z);
        out.i16(e.reserved);
        out.i16(e.first_id);
        // Without a linked object the owner goes out as -1 but the id is still written, so a tag
        // whose object is not made yet survives a save.
        out.i16(static_cast<int16_t>(e.first && e.first->owner ? e.first->owner->number : -1));
        out.i16(e.second_id);
        out.i16(static_cast<int16_t>(e.second && e.second->owner ? e.second->owner->number : -1));
    }
}

void VOK_Scenario_Event_List::run() {
    if (!world) return;
    const float now = static_cast<float>(world->world_time) * 0.001f;
    size_t start = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        auto& e = events[i];
        if (start == events.size() && e.time > last_run_time) start = i;
        // Links to objects of state 8 or more are dropped before anything fires, so the events
        // below find null and do nothing.
        if (e.first && e.first->state >= 8) e.first = nullptr;
        if (e.second && e.second->state >= 8) e.second = nullptr;
    }
    // Stops at the first event still to come, so the list must ascend by time. With the last run
    // at 4.999 and now at 5.0, an event at 5.0 fires.
    for (size_t i = start; i < events.size() && events[i].time <= now; ++i) {
        auto& e = events[i];
        switch (e.type) {
        case 1: {
            VOK_Player* p = world->get_player(e.player);
            VOK_Static_Object* o = p ? p->make_object(e.type_index, e.x, e.y, 0.0f) : nullptr;
            // The designer's tag -1 names no object: nothing is linked by it. The events that name
            // the tag take the new object and its real id, under which a loaded game finds it.
            // (An id the 16-bit field cannot hold leaves the tag.)
            const int16_t tag = e.first_id;
            if (!o || tag == -1) break;
            const int16_t id = o->id >= 0 && o->id <= INT16_MAX ? static_cast<int16_t>(o->id) : tag;
            // The creating event is in this list too and its first_id changes here, so the
            // comparison needs the copy in tag.
            for (auto& other : events) {
                if (other.first_id == tag) {
                    other.first = o;
                    other.first_id = id;
                }
                if (other.second_id == tag) {
                    other.second = o;
                    other.second_id = id;
                }
            }
            break;
        }
        case 2:
            if (e.first) e.first->order_move(nullptr, e.x, e.y, e.z);
            break;
        case 4:
            if (e.first) e.first->kill();
            break;
        default:
            break;
        }
    }
    last_run_time = now;
}
