// The computer player's build list (MORAK_Build_AI).
#include "Engine/ai/resource_cost_list.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_player.h"

#include <cmath>

namespace {

// The types whose skipped items wait longer and come back one attempt short of a skip.
bool slow_retry_type(int type) {
    // next_item gives these a wait six times as long: with strategic number 114 at 5, they sit out
    // 30 turns instead of 5.
    return type == 562 || type == 584 || type == 323 || type == 68;
}

void write_build_text(VOK_Data_Out& out, const std::string& text) {
    write_sized_text(out, text);
}

bool read_build_text(VOK_Data_In& in, size_t max, std::string& text) {
    return read_sized_text(in, max, text, "a build list name longer than its field");
}

} // namespace

MORAK_Build_AI::MORAK_Build_AI(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "build") {}

// Returns a reference to change in place. A type outside the fixed array gets a map entry of 0 on
// first use, so code that just reads a count should use get_added_count, which adds nothing.
int32_t& MORAK_Build_AI::count_of(int type) {
    if (type >= 0 && type < counted_types) return counts_[type];
    return high_counts_[type];
}

int32_t MORAK_Build_AI::get_added_count(int type) const {
    if (type >= 0 && type < counted_types) return counts_[type];
    const auto at = high_counts_.find(type);
    return at == high_counts_.end() ? 0 : at->second;
}

// Allows one outstanding item of a type: while its count is above 0 another request gets 0, until
// object_finished or object_lost lowers the count. The item gets category 0, no build_from (-1)
// and a cap of 1.
int MORAK_Build_AI::add_item_for_type(int type, int value) {
    const VOK_Player* p = ai_->player();
    const VOK_Master_Static_Object* master = p && type >= 0 && type <= 32767 ? p->get_master_type(type) : nullptr;
    if (!master || master->type_code != 80 || get_added_count(type) > 0) return 0;
    // The counts go up after the item is in, since a full list refuses it and a count without an
    // item would block the type.
    if (!add_item(type, 0, -1, 1, value)) return 0;
    ++count_of(type);
    ++total_;
    return 1;
}

int MORAK_Build_AI::add_item(int type, int category, int build_from, int cap, int value) {
    if (items_.size() >= static_cast<size_t>(max_items)) return 0;
    const VOK_Player* p = ai_->player();
    const VOK_Master_Static_Object* master = p && type >= 0 && type <= 32767 ? p->get_master_type(type) : nullptr;
    VOK_Build_List_Item item;
    item.type = type;
    // Ids rise by one and next_id_ is saved with the list, so a loaded game goes on numbering
    // after the items it already has.
    item.item_id = next_id_++;
    // Cut to the length that load accepts; a longer name would make the saved list unreadable.
    item.name = master && master->name ? master->name->substr(0, VOK_Build_List_Item::name_max) : "AddedBuildListItem";
    if (master) {
        item.size_x = master->size_x * 2.0f;
        item.size_y = master->size_y * 2.0f;
    }
    item.category = category;
    item.build_from = build_from;
    item.cap = cap;
    item.value = value;
    items_.push_back(item);
    return 1;
}

// The pointer goes into the vector's storage and holds until an item is next added or removed.
VOK_Build_List_Item* MORAK_Build_AI::find_item(int32_t item_id) {
    for (VOK_Build_List_Item& i : items_)
        if (i.item_id == item_id) return &i;
    return nullptr;
}

// Items still waiting in the list do not count, just those in progress or finished.
int MORAK_Build_AI::count_items(int type, int category) const {
    int n = 0;
    for (const VOK_Build_List_Item& i : items_)
        if (i.type == type && i.category == category && (i.finished || i.in_progress)) ++n;
    return n;
}

// Moves the later items down, so references and indexes at or after this place no longer name the
// same item. The callers copy what they need first and do not go on with their loops afterwards.
void MORAK_Build_AI::remove_at(size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Picks the first item of the category that is enabled, affordable and has room, and moves it to
// the end of the list so that the others get their turn. Even a call that finds nothing changes
// state: it counts attempts and runs down the waits of skipped items, those of other categories
// included.
const VOK_Build_List_Item* MORAK_Build_AI::next_item(int category) {
    const int attempts_before_skip = ai_->tactical.get_strategic_number(114);
    const int max_skips = ai_->tactical.get_strategic_number(115);
    // A negative allowance turns choosing off, and no attempt or wait is counted.
    if (max_skips < 0) return nullptr;
    const VOK_Player* p = ai_->player();
    float held[MORAK_ResourceAIModule::kinds] = {};
    for (int k = 0; k < MORAK_ResourceAIModule::kinds; ++k)
        if (p) p->get_attribute(k, &held[k]);
    int passed = 0;
    // The allowance is max_skips + 1 items: with 2, up to three are looked at. Finished, running,
    // capped and waiting items are free, but an item of another category uses up one place.
    for (size_t index = 0; index < items_.size() && passed <= max_skips; ++index) {
        VOK_Build_List_Item& item = items_[index];
        if (item.finished || item.in_progress) continue;
        // A cap of -1 means no limit.
        if (item.cap != -1 && item.built > item.cap) continue;
        // For a skipped item, attempts holds the turns left to wait and drops by one each time the
        // walk reaches it. With a permanent skip it runs down too, but the item does not come back
        // at 0.
        if ((item.skip == 1 && item.attempts > 0) || item.permanent_skip) {
            if (item.attempts > 0) --item.attempts;
            continue;
        }
        const bool slow = item.category == 0 && slow_retry_type(item.type);
        // The wait is over. An ordinary item starts again from 0 attempts. With strategic number
        // 114 at 3, a slow one starts from 2: this try makes it 3 and is allowed, and the next
        // makes it 4 and sends it back to waiting.
        if (item.skip == 1) {
            item.skip = 0;
            if (slow) item.attempts = attempts_before_skip - 1 < 0 ? 0 : attempts_before_skip - 1;
        }
        ++passed;
        if (item.category != category) continue;
        // The attempt is counted before the checks below, so an item that keeps failing on cost,
        // room or a disabled type ends up skipped. The limit keeps the counter from overflowing.
        if (item.attempts < INT32_MAX) ++item.attempts;
        // With strategic number 114 at 3, tries 1 to 3 are real and the fourth starts a wait of 3
        // turns. An item of category 0 and type -1 is exempt: it has no master, so it is passed
        // over below without ever being made to wait.
        if (item.attempts > attempts_before_skip && item.skip == 0 && !item.permanent_skip &&
            !(item.category == 0 && item.type == -1)) {
            item.skip = 1;
            // Worked out in 64 bits because six times a large setting leaves the 32-bit range:
            // 400000000 * 6 is 2400000000, which is then held to INT32_MAX. A negative setting
            // gives a wait of 0.
            const int64_t wait = static_cast<int64_t>(attempts_before_skip) * (slow ? 6 : 1);
            item.attempts = static_cast<int32_t>(wait < 0 ? 0 : wait > INT32_MAX ? INT32_MAX : wait);
            continue;
        }
        const VOK_Master_Static_Object* master =
            p && item.type >= 0 && item.type <= 32767 ? p->get_master_type(item.type) : nullptr;
        if (!master || !master->enabled) continue;
        // The cost in the four resources against what the player holds (read once a call), as the
        // resource module's can_afford compares them.
        bool affordable = true;
        // A master that is no combat object has no cost list here and counts as affordable.
        if (const auto* combat = dynamic_cast<const MORAK_Master_Combat_Object*>(master)) {
            int32_t cost[MORAK_ResourceAIModule::kinds] = {};
            // Entries of the same resource add up, so two of 50 need 100 held; costs outside the
            // resource module's kinds are not compared.
            for (const MORAK_Cost& c : combat->costs)
                if (c.cost_used && c.cost_type >= 0 && c.cost_type < MORAK_ResourceAIModule::kinds)
                    cost[c.cost_type] += c.cost_amount;
            for (int k = 0; k < MORAK_ResourceAIModule::kinds; ++k)
                affordable = affordable && static_cast<float>(cost[k]) <= held[k];
        }
        // Room is looked for after the cost has passed, so an item that cannot be paid for does
        // not start a search.
        if (!affordable || !ai_->construction.has_room(item)) continue;
        last_chosen_ = item.name;
        // Taken before the item moves, while index + 1 still names its neighbour; "None" when it
        // was the last.
        following_ = index + 1 < items_.size() ? items_[index + 1].name : std::string("None");
        recorded_ = item.item_id;
        // Copied first, because item refers to the slot that remove_at overwrites or destroys.
        VOK_Build_List_Item chosen = item;
        remove_at(index);
        items_.push_back(chosen);
        ai_->trace("build %d %d", chosen.type, chosen.item_id);
        // A developer reading the history sees the list as it stands after each choice.
        if (ai_->history_open()) log_list();
        // in_progress is still 0 here, so an item that is not marked as started can be chosen
        // again by a later call. The pointer holds until the list next changes.
        return &items_.back();
    }
    return nullptr;
}

void MORAK_Build_AI::log_list() const {
    if (!ai_->history_open()) return;
    ai_->history(module_id, "Build list '%.256s':", list_name_.c_str());
    for (const VOK_Build_List_Item& i : items_)
        ai_->history(
            module_id,
            "%sType=%-4d %-20.63s gID=%-4d Cat=%d uID=%-3d inProg=%d bldAtt=%-2d skip=%d #blds=%d cap=%d "
            "bldFrom=%d permSkip=%d skipCy=%d.",
            i.finished ? "BLT " : "    ", i.type, i.name.c_str(), i.object_id, i.category, i.item_id,
            i.in_progress, i.attempts, i.skip, i.built, i.cap, i.build_from, i.permanent_skip, i.skip_cycles);
}

// Tells the construction module of the new object when its class calls for it, then ties it to the
// first unfinished item of its type in list order. Returns 1 when an item took it.
int MORAK_Build_AI::object_gained(VOK_Static_Object* object, int running) {
    if (!object || !object->master) return 0;
    const int object_class = object->master->object_class;
    if ((object_class >= 6 && object_class <= 10) || object_class == 18)
        ai_->construction.building_gained(object, 1);
    // A nonzero running stops here: the construction module knows of the object, but no list item
    // is marked finished.
    if (running) return 0;
    for (VOK_Build_List_Item& item : items_) {
        if (item.finished || item.type != object->master->id) continue;
        item.object_id = object->id;
        item.finished = 1;
        item.in_progress = 0;
        if (item.built < INT32_MAX) ++item.built;
        return 1;
    }
    return 0;
}

// Takes the completed item off the list. With an item_id of -1 the first unfinished item of the
// object's type is meant, otherwise the item with that id, whatever its type. Items already marked
// finished are passed over.
int MORAK_Build_AI::object_finished(VOK_Static_Object* object, int32_t item_id) {
    if (!object || !object->master) return 0;
    for (size_t index = 0; index < items_.size(); ++index) {
        VOK_Build_List_Item& item = items_[index];
        if (item.finished || (item_id == -1 ? item.type != object->master->id : item.item_id != item_id)) continue;
        last_finished_ = item.name;
        recorded_ = item.item_id;
        // Both counts stop at 0, since an item put in by add_item alone was not counted.
        if (total_ > 0) --total_;
        if (int32_t& c = count_of(item.type); c > 0) --c;
        // Allies that are computer players both ways learn of the new building.
        const VOK_Player* own = ai_->player();
        VOK_Game_World* world = own ? own->world : nullptr;
        // Starts at 1 to leave out player 0, the nature player.
        for (int n = 1; world && n < world->player_count(); ++n) {
            auto* other = dynamic_cast<MORAK_Player*>(world->get_player(n));
            if (!other || other == own || !other->playerAI || !own->is_ally(n) || !other->is_ally(own->number))
                continue;
            other->playerAI->information.remember_object(object, 0);
        }
        remove_at(index);
        return 1;
    }
    return 0;
}

// Drops the first item tied to the object; an id that no item carries changes nothing. A finished
// item goes without a change to the counts.
void MORAK_Build_AI::object_lost(int32_t object_id) {
    for (size_t index = 0; index < items_.size(); ++index) {
        if (items_[index].object_id != object_id) continue;
        // An item lost before it was finished no longer stands for its type: its count goes down,
        // so that the type can be asked for again.
        if (!items_[index].finished) {
            if (total_ > 0) --total_;
            if (int32_t& c = count_of(items_[index].type); c > 0) --c;
        }
        remove_at(index);
        return;
    }
}

// Undoes a failed placement in steps: the unit is freed, whatever stands in the way is dealt with,
// the plan place is released, and the list item goes back to waiting so that next_item can offer
// it again.
void MORAK_Build_AI::placement_failed(int reason, int32_t blocking_id, float x, float y, int32_t item_id,
                                      int32_t unit_id) {
    if (unit_id >= 0) ai_->tactical.detask_unit(unit_id);
    note("placement_failed", "%d %d %.2f %.2f %d", reason, blocking_id, static_cast<double>(x),
         static_cast<double>(y), item_id);
    // Results 1 to 7 and 10 release the plan place as it is; the others take one failure off it.
    const int lower = (reason >= 1 && reason <= 7) || reason == 10 ? 0 : 1;
    const VOK_Player* own = ai_->player();
    VOK_Static_Object* blocker =
        blocking_id >= 0 && own && own->world ? own->world->get_object(blocking_id) : nullptr;
    // An object in the way (the placement test's 6, and 8): a unit that can move (its type has a
    // speed) is no lasting obstacle; one of the player's own is sent beside the plan place (or beside
    // the 5 by 5 square round the point when no plan item stands there) and the place is tried again
    // later, another player's unit is never ordered and walks off by itself. Anything that cannot
    // move (a building, a resource) makes the plan place count ten failures.
    if (blocker && (reason == 6 || reason == 8)) {
        if (ai_->is_military_unit(blocking_id) && blocker->master->get_speed() > 0.0f) {
            if (blocker->owner == own) {
                // Round the point (10, 10) this is 8 to 12 each way. With a plan item at x 20 of
                // size 4, the sides become 18 and 22 instead.
                float x0 = x - 2.0f, y0 = y - 2.0f, x1 = x + 2.0f, y1 = y + 2.0f;
                if (const VOK_Construction_Plan_Item* area = ai_->construction.find_at(x, y)) {
                    x0 = area->x - area->size_x * 0.5f, x1 = area->x + area->size_x * 0.5f;
                    y0 = area->y - area->size_y * 0.5f, y1 = area->y + area->size_y * 0.5f;
                }
                ai_->tactical.move_unit_beside_area(blocking_id, x0, y0, x1, y1);
            }
        } else {
            ai_->construction.raise_count_at(x, y, 10);
        }
    }
    ai_->construction.release_at(x, y, lower);
    VOK_Build_List_Item* item = find_item(item_id);
    // The item may have left the list already. The unit and the plan place have been dealt with by
    // then, as neither depends on it.
    if (!item) return;
    item->in_progress = 0;
    // The information module's record of the site: failed, or planned again when the type may not be
    // built at all now (-1). The command's point is the site's; its tile is the record's.
    if (std::isfinite(x) && std::isfinite(y))
        ai_->information.update_placement_record(item->type, vok_trunc(x), vok_trunc(y),
                                                 reason == -1 ? 0 : 2);
    if (item->type == 276) ai_->tactical.set_build_276_started(0);
}

// Passes a placement result on: result is the reason, detail the blocking object's id and value
// the list item's id. The type goes into the note alone, and the answer is 0 in every case.
int MORAK_Build_AI::object_event(int result, int detail, int type, float x, float y, int value, int32_t unit_id) {
    note("object_event", "%d %d %d %.2f %.2f %d %d", result, detail, type, static_cast<double>(x),
         static_cast<double>(y), value, unit_id);
    placement_failed(result, detail, x, y, value, unit_id);
    return 0;
}

// value is the list item's id, or -1 to match by the object's own type; the type argument is just
// noted. An object that no longer exists gives 0.
int MORAK_Build_AI::object_test(int32_t object_id, int type, int value) {
    note("object_test", "%d %d %d", object_id, type, value);
    const VOK_Player* p = ai_->player();
    VOK_Static_Object* object = p && p->world ? p->world->get_object(object_id) : nullptr;
    return object_finished(object, value);
}

// The flag becomes object_gained's running: when it is nonzero, no list item is marked finished.
void MORAK_Build_AI::register_object(int32_t id, int flag) {
    note("register_object", "%d %d", id, flag);
    const VOK_Player* p = ai_->player();
    if (VOK_Static_Object* object = p && p->world ? p->world->get_object(id) : nullptr) object_gained(object, flag);
}

// load reads the fields in exactly this order, so a change here needs the same change there. The
// counts of types beyond the fixed array are not written; load rebuilds them from the items.
void MORAK_Build_AI::save(VOK_Data_Out& out) const {
    out.i32(next_id_);
    for (const std::string* s : {&list_name_, &last_finished_, &last_chosen_, &following_})
        write_build_text(out, *s);
    out.i32(recorded_);
    out.i32(static_cast<int32_t>(items_.size()));
    for (const VOK_Build_List_Item& i : items_) {
        write_build_text(out, i.name);
        out.i32(i.type);
        out.i32(i.object_id);
        out.i32(i.item_id);
        for (float f : {i.x, i.y, i.z, i.size_x, i.size_y, i.size_z})
            out.f32(f);
        for (int32_t v : {i.skip, i.category, i.in_progress, i.finished, i.attempts, i.build_from, i.kept[0], i.kept[1],
                          i.kept[2], i.kept[3], i.built, i.cap, i.skip_cycles})
            out.i32(v);
        out.u8(i.permanent_skip);
        out.i32(i.value);
    }
    for (int32_t c : counts_)
        out.i32(c);
    out.i32(total_);
    out.i32(kept_);
}

// Reads everything into locals and assigns the members at the end, so a refused list leaves the
// current one as it was.
bool MORAK_Build_AI::load(VOK_Data_In& in) {
    const int32_t next_id = in.i32();
    std::string names[4];
    for (std::string& s : names)
        if (!read_build_text(in, 256, s)) return false;
    const int32_t recorded = in.i32();
    const int32_t count = in.i32();
    if (in.failed()) return false;
    // An item takes at least 4 + 3 * 4 + 6 * 4 + 13 * 4 + 1 + 4 bytes.
    if (count < 0 || count > max_items || !in.can_hold(count, 97)) {
        // The limit is the one add_item keeps, and the size check refuses a count that the
        // remaining bytes cannot hold before any item is read.
        in.fail("a build list of a bad item count");
        return false;
    }
    std::vector<VOK_Build_List_Item> items;
    for (int32_t n = 0; n < count; ++n) {
        VOK_Build_List_Item i;
        if (!read_build_text(in, VOK_Build_List_Item::name_max, i.name)) return false;
        i.type = in.i32();
        i.object_id = in.i32();
        i.item_id = in.i32();
        for (float* f : {&i.x, &i.y, &i.z, &i.size_x, &i.size_y, &i.size_z})
            *f = in.f32();
        for (int32_t* v : {&i.skip, &i.category, &i.in_progress, &i.finished, &i.attempts, &i.build_from, &i.kept[0],
                           &i.kept[1], &i.kept[2], &i.kept[3], &i.built, &i.cap, &i.skip_cycles})
            *v = in.i32();
        i.permanent_skip = in.u8();
        i.value = in.i32();
        if (in.failed()) return false;
        for (float f : {i.x, i.y, i.z, i.size_x, i.size_y, i.size_z})
            if (!std::isfinite(f)) {
                in.fail("a build list item's position or size is not finite");
                return false;
            }
        // Type -1 is allowed, as next_item passes over it. Attempts below 0 are refused because
        // next_item uses the field both as a count of tries and as a countdown to 0.
        if (i.type < -1 || i.type > 32767 || i.attempts < 0) {
            in.fail("a build list item out of range");
            return false;
        }
        // A finished item is still read in full to keep the place in the data, then dropped, so
        // the list can end up shorter than the saved count.
        if (!i.finished) items.push_back(std::move(i));
    }
    int32_t counts[counted_types];
    for (int32_t& c : counts)
        c = in.i32();
    const int32_t total = in.i32(), kept = in.i32();
    if (in.failed()) return false;
    next_id_ = next_id;
    list_name_ = names[0];
    last_finished_ = names[1];
    last_chosen_ = names[2];
    following_ = names[3];
    recorded_ = recorded;
    items_ = std::move(items);
    std::copy(counts, counts + counted_types, counts_);
    // Each loaded item of a type past the array adds one: two items of the same high type give a
    // count of 2. Clearing first keeps counts of the previous list from staying behind.
    high_counts_.clear();
    for (const VOK_Build_List_Item& i : items_)
        if (i.type >= counted_types) ++high_counts_[i.type];
    total_ = total;
    kept_ = kept;
    return true;
}
