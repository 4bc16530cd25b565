/*
 * Runs one research for the owner of a building. The action holds only the research's index, while
 * its progress lives in the player's research state, so activate() starts it there, update()
 * advances it and cancel() takes it back. state_done marks the research as settled, whether
 * completed, stopped or refused, and keeps the destructor from cancelling it. The progress bar is
 * a side effect for the local player's screen.
 */
#include "Game/units/morak_research_action.h"

#include "Engine/data/data_io.h"
#include "Engine/data/research_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/morak_action_support.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cmath>

MORAK_Action_Research::MORAK_Action_Research(VOK_Static_Object* building, int16_t index, int32_t target)
    : MORAK_Econ_Action(building, action_type, nullptr, -1.0f, -1.0f, -1.0f), research(index),
      research_target(target) {}

MORAK_Action_Research::MORAK_Action_Research(VOK_Data_In& in, VOK_Static_Object* building)
    : MORAK_Econ_Action(in, building, action_type) {
    research = in.i16();
    research_target = in.i32();
    const VOK_Player_Research* r = research_state();
    // The index is checked against the owner's list at load, since later calls use it to look up
    // entries.
    if (!r || research < 0 || research >= r->get_count())
        in.fail("research: a research the owner does not have");
}

MORAK_Action_Research::~MORAK_Action_Research() {
    if (!unit) return;
    hide_bar();
    const VOK_Game_World* w = world();
    // Destroying an unsettled action cancels its research, but only while the game state is 0.
    if (state != state_done && w && w->get_game_state() == 0) cancel();
}

void MORAK_Action_Research::save(VOK_Data_Out& out) const {
    VOK_Action::save(out);
    out.i16(research);
    out.i32(research_target);
}

VOK_Player_Research* MORAK_Action_Research::research_state() const {
    VOK_Player* p = owner();
    return p ? p->get_research_state() : nullptr;
}

int MORAK_Action_Research::progress() const {
    if (state == state_done) return 100;
    const VOK_Player_Research* r = research_state();
    return r ? r->get_progress_percent(research) : 0;
}

// Only researches 0 to 3 or those with interface flag 2 have a bar, and only for the local player
// with a game screen. A true answer also proves the world is a MORAK_World, which the static casts
// in show_bar() and hide_bar() rely on.
bool MORAK_Action_Research::shows_bar() const {
    auto* w = dynamic_cast<MORAK_World*>(world());
    const VOK_Player_Research* r = research_state();
    if (!w || !r || !r->research_list || !owner()) return false;
    const VOK_Research* def = r->research_list->get(research);
    if (!def || !(research <= 3 || (def->interface_flags & 2))) return false;
    MORAK_Game_Services& s = w->game_services();
    return s.local_player_number() == owner()->number && s.has_game_screen();
}

int MORAK_Action_Research::bar_value() const {
    const VOK_Player_Research* r = research_state();
    const VOK_Research_State* e = r ? r->get_entry(research) : nullptr;
    const VOK_Research* def = r && r->research_list ? r->research_list->get(research) : nullptr;
    if (!e || !def) return 0;
    const float whole = static_cast<float>(def->research_time + e->time_adjustment);
    // Rejects a total of zero or less, which an adjustment could produce, before the division.
    if (!(whole > 0.0f)) return 0;
    // The bar runs from 0 to 110, not 100: progress 30 of 60 gives 55.
    const float v = e->progress / whole * 110.0f;
    return v < 0.0f ? 0 : v > 110.0f ? 110 : static_cast<int>(v);
}

void MORAK_Action_Research::show_bar() {
    if (!shows_bar()) return;
    const int v = bar_value();
    // Calls the service only when the value changes. hide_bar() resets last_bar_ to -1, which
    // bar_value() never returns, so the next show draws again.
    if (v == last_bar_) return;
    last_bar_ = v;
    // The caption follows the player's age: 0, 1, and 2 or 3.
    const int age = static_cast<int>(morak_actions::attribute(owner(), 6));
    const int caption = age == 0 ? 4202 : age == 1 ? 4203 : age == 2 || age == 3 ? 4204 : -1;
    static_cast<MORAK_World*>(world())->game_services().show_research_bar(caption, v);
}

void MORAK_Action_Research::hide_bar() {
    if (!shows_bar()) return;
    last_bar_ = -1;
    static_cast<MORAK_World*>(world())->game_services().hide_research_bar();
}

// Leaves the state alone; handle_stop() and update() set state_done before calling it.
void MORAK_Action_Research::cancel() {
    if (VOK_Player_Research* r = research_state()) r->cancel(research, true);
    VOK_Game_World* w = world();
    if (w && owner()) w->get_services().notify(101, owner()->number, research, 0, 0);
    notify_unit(505, activity, 0, 0);
}

void MORAK_Action_Research::activate(int flag) {
    if (flag != 1 || !unit) return;
    VOK_Player_Research* r = research_state();
    int failing = -1;
    // The order matters: the state is checked for null and the research for being available before
    // start() is tried.
    if (research >= 0 && r && r->get_state(research) == VOK_Player_Research::available &&
        r->start(research, true, &failing, unit->get_master_id())) {
        state = state_work;
        return;
    }
    notify_unit(505, activity, 0, 0);
    // A refused start counts as settled: update() returns 1 and the destructor cancels nothing.
    state = state_done;
}

int MORAK_Action_Research::handle_stop() {
    if (state == state_work) {
        // Set first, so the notifications sent by cancel() find the action already finished.
        state = state_done;
        cancel();
    }
    state = state_done;
    hide_bar();
    return 1;
}

uint8_t MORAK_Action_Research::update() {
    if (!unit) return 3;
    if (state == state_done) return 1;
    if (state != state_work) return 0;
    VOK_Player_Research* r = research_state();
    if (!r) return 0;
    if (!instant_work()) show_bar();
    // True means still in progress. False only says that it stopped, so the research's state is
    // read below to tell completion from cancellation.
    if (r->add_progress(research, production_rate())) return 0;
    state = state_done;
    hide_bar();
    if (r->get_state(research) != VOK_Player_Research::done) {
        // No longer in progress without being done (disabled meanwhile): cancelled, not completed.
        cancel();
        return 1;
    }
    VOK_Game_World* w = world();
    if (w && owner()) w->get_services().notify(100, owner()->number, research, unit->id, 0);
    if (auto* p = dynamic_cast<MORAK_Player*>(owner())) p->ai_detask_unit_2(research, unit->id);
    notify_unit(506, activity, 0, 0);
    return 1;
}
