// The tactical module's saved block (see morak_tac_ai_module.h for the layout and its checks).
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/data/data_io.h"
#include "Game/ai/morak_player_ai.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

void save_list(VOK_Data_Out& out, const VOK_Growable_Array& list) {
    list.save(out);
}

// No count goes into the stream, so the matching load_values call must pass the same n or every
// later field is read from the wrong place.
void save_values(VOK_Data_Out& out, const int32_t* v, int n) {
    for (int i = 0; i < n; ++i)
        out.i32(v[i]);
}

// Failure is not tested per value. Callers read a run of fields and then ask in.failed() once,
// before relying on what was read.
void load_values(VOK_Data_In& in, int32_t* v, int n) {
    for (int i = 0; i < n; ++i)
        v[i] = in.i32();
}

} // namespace

// The stream carries no field names or tags, so the order of the writes is the format. load()
// reads the same fields in the same order, and a change here needs the same change there.
void MORAK_TacAIModule::save(VOK_Data_Out& out) const {
    save_list(out, civilians_);
    save_list(out, explorers_);
    out.i32(gatherer_count_);
    out.i32(wanted_gatherers_);
    // The whole table is written, not just the first gatherer_count_ entries, so its stored length
    // does not depend on the count. Each entry takes six 32-bit values, the 24 bytes that load()
    // checks for.
    for (const MORAK_Gatherer_Entry& e : gatherers_) {
        out.i32(e.unit_id);
        out.i32(e.resource);
        out.i32(e.gather_quota);
        out.i32(e.gathered);
        out.i32(e.work_target);
        out.i32(e.check_time);
    }
    for (const VOK_Growable_Array* l :
         {&soldiers_, &spare_list_1_, &boats_, &war_boats_, &fishing_boats_, &trade_boats_, &transport_boats_,
          &spare_list_3_, &land_traders_, &air_units_, &spare_list_2_, &air_explore_units_,
          &air_attack_units_, &air_transports_})
        save_list(out, *l);
    // The length goes ahead of the values, which lets load() accept a block that holds fewer
    // numbers than this table.
    out.i32(strategic_numbers);
    save_values(out, numbers_, strategic_numbers);
    for (const VOK_Growable_Array* l :
         {&target_players_, &friendly_players_, &candidates_, &tasked_this_update_})
        save_list(out, *l);
    save_values(out, gatherers_by_resource_, 4);
    save_values(out, wanted_by_resource_, 4);
    save_values(out, resource_order_, 4);
    save_values(out, spares_c_, 8);
    out.i32(next_group_id_);
    out.i32(group_count());
    for (const auto& g : groups_)
        g->save(out);
    save_values(out, spares_a_, 4);
    out.i32(last_scaling_time_);
    save_values(out, spares_b_, 2);
    // This field, the two build_276 fields and enemy_near_home_ must hold 0 or 1, since load()
    // refuses the block for another value.
    out.i32(attack_delay_passed_);
    out.i32(phase_);
    out.i32(build_276_started_);
    out.i32(build_276_placed_);
    // Only the first three resume ids belong to this block. Slots 3 and 4 are written by
    // save_target_searches().
    save_values(out, resume_ids_, 3);
    save_values(out, spares_d_, 2);
    out.i32(last_build_time_);
    save_values(out, spares_e_, 3);
    out.i32(spare_before_coop_);
    out.i32(coop_attack_time_);
    save_values(out, spares_f_, 12);
    save_values(out, hit_counters_, 9);
    out.i32(enemy_near_home_);
    for (float f : gather_point_)
        out.f32(f);
    out.i32(town_defence_state_);
    out.i32(town_defence_index_);
    out.i32(town_defence_count_);
    out.i32(last_gather_defense_time_);
    out.i32(last_attack_purge_time_);
}

// Puts the module back to its constructed state by destroying it and building it again at the same
// address. The player pointer is copied out first because the member may not be read once the
// destructor has run. This relies on the object being exactly a MORAK_TacAIModule, not a class
// derived from it.
void MORAK_TacAIModule::reset() {
    MORAK_PlayerAI* ai = player_ai_;
    this->~MORAK_TacAIModule();
    new (this) MORAK_TacAIModule(ai);
}

// Reads what save() wrote and returns true only if every check passes. The reset at the start
// wipes the whole module, so this must run before load_search_state(), load_answer_state() and
// load_target_searches(), or their results are lost.
bool MORAK_TacAIModule::load(VOK_Data_In& in, int gatherer_entries) {
    reset();
    // Fields are read straight into the members, so a refusal resets again rather than leaving a
    // half-loaded module. A null reason adds no message of its own to the stream.
    auto refuse = [&](const char* why) {
        if (why) in.fail(why);
        reset();
        return false;
    };
    auto list = [&](VOK_Growable_Array& l) { return l.load_unique(in, max_saved_ids); };
    // Two table lengths are understood: the older capacity is taken as given, and any other value
    // passed in is replaced by the present capacity.
    if (gatherer_entries != old_gatherer_capacity) gatherer_entries = gatherer_capacity;
    if (!list(civilians_) || !list(explorers_)) return refuse(nullptr);
    gatherer_count_ = in.i32();
    wanted_gatherers_ = in.i32();
    if (!in.can_hold(gatherer_entries, 24)) return refuse("a tactical block cut short in its gatherers");
    for (int i = 0; i < gatherer_entries; ++i) {
        MORAK_Gatherer_Entry& e = gatherers_[i];
        e.unit_id = in.i32();
        e.resource = in.i32();
        e.gather_quota = in.i32();
        e.gathered = in.i32();
        e.work_target = in.i32();
        e.check_time = in.i32();
        if (e.resource < -1 || e.resource > 3) return refuse("a gatherer of a resource outside -1..3");
    }
    // The count was read before the table, so a failed stream is ruled out here before the count
    // is judged.
    if (in.failed()) return refuse(nullptr);
    if (gatherer_count_ < 0 || gatherer_count_ > gatherer_entries)
        return refuse("a tactical block of more gatherers than its table holds");
    for (VOK_Growable_Array* l :
         {&soldiers_, &spare_list_1_, &boats_, &war_boats_, &fishing_boats_, &trade_boats_, &transport_boats_,
          &spare_list_3_, &land_traders_, &air_units_, &spare_list_2_, &air_explore_units_,
          &air_attack_units_, &air_transports_})
        if (!list(*l)) return refuse(nullptr);
    const int32_t numbers = in.i32();
    if (in.failed()) return refuse(nullptr);
    // The upper bound keeps load_values from writing past numbers_. With a smaller count, say 200,
    // the first 200 are replaced and the rest keep the values the constructor gave them.
    if (numbers < 0 || numbers > strategic_numbers)
        return refuse("a tactical block of more than 242 strategic numbers");
    if (!in.can_hold(numbers, 4)) return refuse("a tactical block cut short in its strategic numbers");
    load_values(in, numbers_, numbers);
    for (VOK_Growable_Array* l : {&target_players_, &friendly_players_, &candidates_, &tasked_this_update_})
        if (!list(*l)) return refuse(nullptr);
    load_values(in, gatherers_by_resource_, 4);
    load_values(in, wanted_by_resource_, 4);
    load_values(in, resource_order_, 4);
    load_values(in, spares_c_, 8);
    // The two initialisers run from left to right, so next_id takes the first stored value and
    // groups the second, as save() wrote them.
    const int32_t next_id = in.i32(), groups = in.i32();
    if (in.failed()) return refuse(nullptr);
    // A group's stored form is at least 540 bytes.
    if (groups < 0 || groups > max_saved_groups || !in.can_hold(groups, 540))
        return refuse("a tactical block of a bad group count");
    int32_t highest = -1;
    for (int32_t i = 0; i < groups; ++i) {
        auto g = std::make_unique<AIGroup>();
        if (!g->load(in)) return refuse(nullptr);
        // The new group is not in groups_ yet, so a match here can only be a group loaded earlier
        // from this block.
        if (find_group(g->id)) return refuse("a tactical block with two groups of one id");
        if (g->id > highest) highest = g->id;
        groups_.push_back(std::move(g));
    }
    // Groups made after the load never take a loaded group's id.
    next_group_id_ = highest >= next_id && highest < INT32_MAX ? highest + 1 : next_id;
    load_values(in, spares_a_, 4);
    last_scaling_time_ = in.i32();
    load_values(in, spares_b_, 2);
    attack_delay_passed_ = in.i32();
    phase_ = in.i32();
    build_276_started_ = in.i32();
    build_276_placed_ = in.i32();
    load_values(in, resume_ids_, 3);
    load_values(in, spares_d_, 2);
    last_build_time_ = in.i32();
    load_values(in, spares_e_, 3);
    spare_before_coop_ = in.i32();
    coop_attack_time_ = in.i32();
    load_values(in, spares_f_, 12);
    load_values(in, hit_counters_, 9);
    enemy_near_home_ = in.i32();
    for (float& f : gather_point_)
        f = in.f32();
    town_defence_state_ = in.i32();
    town_defence_index_ = in.i32();
    town_defence_count_ = in.i32();
    last_gather_defense_time_ = in.i32();
    last_attack_purge_time_ = in.i32();
    // One test covers every read since the groups. The range checks below come after it so that
    // they judge values that were really read.
    if (in.failed()) return refuse(nullptr);
    if (phase_ < 0 || phase_ >= phase_count) return refuse("a tactical block of a phase outside 0..23");
    for (int32_t flag :
         {attack_delay_passed_, build_276_started_, build_276_placed_, enemy_near_home_})
        if (flag != 0 && flag != 1) return refuse("a tactical block with a flag other than 0 or 1");
    // A town defence pass runs through states 1 to 5; an unknown state starts a new pass.
    if (town_defence_state_ < 0 || town_defence_state_ > 5)
        town_defence_state_ = town_defence_index_ = town_defence_count_ = 0;
    for (int32_t r : resource_order_)
        if (r < 0 || r > 3) return refuse("a tactical block with a resource order outside 0..3");
    // Infinities are refused here as well as NaN.
    for (float f : gather_point_)
        if (!std::isfinite(f)) return refuse("a tactical block with a gather point that is not a number");
    // What is not saved here starts fresh (the answers to attacks come after the search state).
    placement_pending = 0;
    attacked_objects_.clear();
    attackers_this_update_.clear();
    // These two slots are not in this block; load_target_searches() fills them in afterwards, and
    // until then -1 stands in both.
    resume_ids_[3] = resume_ids_[4] = -1;
    last_phase_ms_ = average_phase_ms_ = -1;
    return true;
}

// What follows the computer player's tail: 0 when no building-site search is in progress; else 1 for a
// search whose grid another search has repainted since (it will start again), or 2 for the search
// that painted the grid in there now, then the build item, the search and, for 2, the grid.
void MORAK_TacAIModule::save_search_state(VOK_Data_Out& out) const {
    if (!placement_.continuing || !player_ai_) {
        out.i32(0);
        return;
    }
    MORAK_Placement_Grid& shared = player_ai_->information.shared_placement();
    // The stamp is the painting number this search's grid was given. If it was 7 and the shared
    // counter now reads 8, the grid belongs to a later painting and is not worth saving, so the
    // kind is 1.
    const bool painted_last = placement_.grid_stamp == shared.painting;
    out.i32(painted_last ? 2 : 1);
    out.i32(placement_item_);
    save_placement_state(out, placement_);
    if (painted_last) shared.grid.save(out);
}

// An unreadable or unknown kind returns before anything is changed. After that the old search is
// dropped at once, so a later failure leaves no search pending.
bool MORAK_TacAIModule::load_search_state(VOK_Data_In& in) {
    const int32_t kind = in.i32();
    if (in.failed() || kind < 0 || kind > 2) return false;
    placement_ = MORAK_Placement_State();
    placement_pending = 0;
    if (kind == 0) return true;
    const int32_t item = in.i32();
    MORAK_Placement_State st;
    // A search that was not continuing is stored as kind 0 with no state after it, so a state that
    // follows must say it is continuing.
    if (!load_placement_state(in, st) || st.continuing != 1) return false;
    if (kind == 2) {
        // The grid is read even without a computer player, because its bytes must be consumed for
        // the stream to stand at whatever comes next.
        VOK_Byte_Map grid(MORAK_Placement_Grid::size, MORAK_Placement_Grid::size, 0);
        if (!grid.load(in)) return false;
        if (player_ai_) {
            // The grid goes back into the world as this search's painting.
            MORAK_Placement_Grid& shared = player_ai_->information.shared_placement();
            shared.grid = grid;
            // Raising the counter gives the restored grid a number of its own. If painting was 4,
            // both it and the stamp become 5, and a search stamped 4 no longer matches.
            st.grid_stamp = ++shared.painting;
        }
    } else {
        st.grid_stamp = placement_stamp_stale;
    }
    placement_ = std::move(st);
    placement_item_ = item;
    placement_pending = 1;
    return true;
}

void MORAK_TacAIModule::save_answer_state(VOK_Data_Out& out) const {
    save_list(out, attackers_this_update_);
    save_list(out, attacked_objects_);
}

// Both lists are read into locals and moved in together, so a failure in the second leaves the
// members as they were. The general message is added only when the stream has not already failed.
bool MORAK_TacAIModule::load_answer_state(VOK_Data_In& in) {
    VOK_Growable_Array answered, attacked;
    if (!answered.load_unique(in, max_saved_ids) || !attacked.load_unique(in, max_saved_ids)) {
        if (!in.failed()) in.fail("a tactical block's answered objects are damaged");
        return false;
    }
    attackers_this_update_ = std::move(answered);
    attacked_objects_ = std::move(attacked);
    return true;
}

// Writes the two group walks, then each search, then the target table if one of the searches holds
// it. The table is stored once, after all the searches, and a flag on each search tells which one
// owns it.
void MORAK_TacAIModule::save_target_searches(VOK_Data_Out& out) const {
    out.i32(resume_ids_[3]);
    out.i32(resume_ids_[4]);
    MORAK_InfAIModule* info = player_ai_ ? &player_ai_->information : nullptr;
    bool held = false;
    out.i32(static_cast<int32_t>(target_searches_.size()));
    for (const auto& [id, search] : target_searches_) {
        out.i32(id);
        out.i32(search.flags);
        out.i32(search.resume_index);
        out.i32(static_cast<int32_t>(search.extra_targets.size()));
        for (int32_t target : search.extra_targets)
            out.i32(target);
        // Once a holder is found no later search is asked, so at most one flag is 1, as
        // load_target_searches() demands.
        const bool holds = !held && info && info->holds_target_search(search.search);
        held = held || holds;
        out.i32(holds ? 1 : 0);
    }
    out.i32(held ? 1 : 0);
    // held can only become true when info is not null, so info needs no second test here.
    if (held) info->save_target_table(out);
}

// Everything is gathered in locals and stored in the members at the end, so a refusal leaves the
// module's own searches and walks untouched.
bool MORAK_TacAIModule::load_target_searches(VOK_Data_In& in) {
    auto refuse = [&](const char* why) {
        if (!in.failed()) in.fail(why);
        return false;
    };
    int32_t walks[2];
    walks[0] = in.i32();
    walks[1] = in.i32();
    const int32_t count = in.i32();
    if (in.failed()) return false;
    if (walks[0] < -1 || walks[1] < -1) return refuse("a target search's group walk at a bad id");
    // A search with no extra targets takes five 32-bit values, hence at least 20 bytes each.
    if (count < 0 || count > max_saved_groups || !in.can_hold(count, 20))
        return refuse("a bad count of target searches");
    std::map<int32_t, MORAK_Target_Group> searches;
    int32_t held_id = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = in.i32();
        MORAK_Target_Group search;
        search.flags = in.i32();
        search.resume_index = in.i32();
        const int32_t extras = in.i32();
        if (in.failed()) return false;
        if (searches.count(id)) return refuse("two target searches of one group");
        // An index equal to the capacity is allowed: it is the position just past the last
        // candidate.
        if (search.resume_index < 0 || search.resume_index > MORAK_Target_Table::capacity)
            return refuse("a target search resuming outside its candidates");
        // The count is checked against the bytes left before the resize, so a damaged count cannot
        // ask for a huge allocation.
        if (extras < 0 || extras > max_saved_ids || !in.can_hold(extras, 4))
            return refuse("a target search of a bad extra-target count");
        search.extra_targets.resize(static_cast<size_t>(extras));
        for (int32_t& target : search.extra_targets)
            target = in.i32();
        const int32_t holds = in.i32();
        if (in.failed()) return false;
        if (holds != 0 && holds != 1) return refuse("a target search's table flag other than 0 or 1");
        if (holds) {
            if (held_id != -1) return refuse("two target searches held by one table");
            if (!(search.flags & MORAK_Target_Group::searching))
                return refuse("a finished target search held by the table");
            held_id = id;
        }
        searches.emplace(id, std::move(search));
    }
    const int32_t table = in.i32();
    if (in.failed()) return false;
    // The closing flag must agree with the flags on the searches: 1 needs a held search, 0 needs
    // none.
    if (table != (held_id != -1 ? 1 : 0))
        return refuse("a target table without its search, or a search without it");
    if (table) {
        // held_id was put into the map above, so this finds that entry and does not create one.
        MORAK_Target_Group& held = searches[held_id];
        if (player_ai_) {
            if (!player_ai_->information.load_target_table(in, &held.search, held.resume_index)) return false;
        } else {
            // Without a computer player the table is read and dropped.
            auto dropped = std::make_unique<MORAK_Target_Table>();
            if (!read_target_table(in, *dropped, held.resume_index)) return false;
        }
    }
    resume_ids_[3] = walks[0];
    resume_ids_[4] = walks[1];
    // Moving the map hands over its nodes without copying them, so the address of held.search
    // given to load_target_table() is still that of the entry now in target_searches_.
    target_searches_ = std::move(searches);
    return true;
}

// Takes only the strategic numbers from a shorter kind of block, 242 values followed by 375 that
// are read past. The numbers wait in a local array until the whole block has been read, so a
// failure leaves the module freshly reset.
bool MORAK_TacAIModule::load_least_block(VOK_Data_In& in) {
    reset();
    int32_t numbers[strategic_numbers];
    load_values(in, numbers, strategic_numbers);
    // The 125 counters of three values each held nothing the module keeps.
    for (int i = 0; i < 125 * 3; ++i)
        in.i32();
    if (in.failed()) return false;
    std::copy(std::begin(numbers), std::end(numbers), numbers_);
    return true;
}
