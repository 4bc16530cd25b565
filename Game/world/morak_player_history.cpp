/*
 * Turns a player's attribute values into a growing list of sample points and a newest-first list
 * of events. sample() counts its calls and, when one is due, stores a point, compares the
 * attributes with those remembered from the sample before, updates the running battle and only
 * then refreshes the remembered values. Events refer to points through the point count, so they
 * need a point to exist first. save() and load() walk the same fields in the same order,
 * remembered values and battle state included, so a battle can continue across a save.
 */
#include "Game/world/morak_player_history.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/world/morak_world.h"

#include <cmath>

namespace {
// The attributes of the last values, in their saved order.
constexpr int last_value_attributes[8] = {43, 172, 155, 153, 20, 170, 154, 152};
// Indexes into both last_value_attributes and last_values_: last_20 is 4, and entry 4 of the table
// is attribute 20. The enum, the table and the saved block share this order, so they can only
// change together.
enum Last_Slot { last_43, last_172, last_155, last_153, last_20, last_170, last_154, last_152 };

// 32-bit sums that wrap rather than overflow.
int32_t wrap_add(int32_t a, int64_t b) {
    // Unsigned arithmetic is modulo 2^32, so 2147483647 + 1 gives -2147483648 where a signed sum
    // would be undefined behaviour.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int16_t wrap_add16(int16_t a, int64_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b));
}
} // namespace

// Taking the values here makes the first sample measure changes since construction, not since
// zero. last_164_ and last_165_ stay 0 until that sample, so its population is 0 and it cannot
// start a battle.
MORAK_Player_History::MORAK_Player_History(VOK_Player* player) : player_(player) {
    take_last_values();
}

int32_t MORAK_Player_History::attribute(int index) const {
    // The sign test comes before the cast to size_t, which would turn a negative index into a huge
    // one. A missing player or attribute reads as 0.
    if (!player_ || index < 0 || static_cast<size_t>(index) >= player_->attributes.size()) return 0;
    return vok_trunc(player_->attributes[static_cast<size_t>(index)]);
}

int MORAK_Player_History::history_interval() const {
    // The cast gives null both for no world and for a world of another type; either way the
    // interval is 25.
    const auto* world = player_ ? dynamic_cast<const MORAK_World*>(player_->world) : nullptr;
    const int n = world ? world->data_settings[0] : 25;
    // A data file may hold any number: sample at most once a call.
    return n > 0 ? n : 1;
}

uint32_t MORAK_Player_History::world_time() const {
    return player_ && player_->world ? player_->world->world_time : 0;
}

void MORAK_Player_History::take_last_values() {
    for (int i = 0; i < 8; ++i)
        last_values_[i] = attribute(last_value_attributes[i]);
}

void MORAK_Player_History::take_player_values() {
    for (int i = 0; i < 8; ++i) {
        values_a_[i] = attribute(110 + i);
        values_b_[i] = attribute(126 + i);
    }
}

// ---- points ----

void MORAK_Player_History::add_point(int kind, int32_t civilians, int32_t military) {
    // The capacity is a counter that is saved, not the vector's own: the first point raises it
    // from 0 to 60, the 61st to 120. Keeping it at or above the count matters because load()
    // refuses a block where it is not.
    if (point_count_ >= point_capacity_) point_capacity_ += capacity_step;
    Point p;
    if (kind == 0) {
        p.civilians = static_cast<int16_t>(civilians);
        p.military = static_cast<int16_t>(military);
    }
    // The slot is pushed for every kind, with zeros unless kind is 0, so points_.size() stays
    // equal to point_count_.
    points_.push_back(p);
    ++point_count_;
}

int MORAK_Player_History::get_point(int kind, int index, int16_t* civilians, int16_t* military) const {
    if (index < 0 || index >= point_count_) return 0;
    // For another kind the result is still 1, but the outputs are left untouched.
    if (kind == 0) {
        const Point& p = points_[static_cast<size_t>(index)];
        if (civilians) *civilians = p.civilians;
        if (military) *military = p.military;
    }
    return 1;
}

// ---- sampling ----

void MORAK_Player_History::sample() {
    const int interval = history_interval();
    // A loaded counter may hold any number: count in 64 bits.
    const int64_t counter = static_cast<int64_t>(second_counter_) + 1;
    if (counter < interval) {
        second_counter_ = static_cast<int32_t>(counter);
        return;
    }
    // Subtracting keeps any excess. At interval 25 the 25th call leaves 0; a counter of 30 under
    // an interval of 10 becomes 31, then 21, so the following calls sample too until it falls
    // below 10.
    second_counter_ = static_cast<int32_t>(counter - interval);

    int32_t civilians = attribute(37), military = attribute(40);
    // Only a negative sum clears the pair: -5 and 10 are stored as they are.
    if (static_cast<int64_t>(civilians) + military < 0) civilians = military = 0;
    add_point(0, civilians, military);

    // Change of one attribute since the last sample, in 64 bits because the difference of two
    // int32_t values may not fit in 32.
    auto delta = [this](int slot) {
        return static_cast<int64_t>(attribute(last_value_attributes[slot])) - last_values_[slot];
    };
    const int64_t d20 = delta(last_20), d43 = delta(last_43), d152 = delta(last_152), d153 = delta(last_153),
                  d154 = delta(last_154), d155 = delta(last_155), d170 = delta(last_170), d172 = delta(last_172);
    // These are still the figures of the previous sample, so losses are weighed against the
    // population from before they happened.
    const int64_t population = static_cast<int64_t>(last_164_) + last_165_;
    float ratio_1 = 0.0f, ratio_2 = 0.0f;
    if (population > 0) {
        ratio_1 = static_cast<float>(d170 + d172) / static_cast<float>(population);
        ratio_2 = static_cast<float>(d152 + d153 + d170 + d172) / static_cast<float>(population);
    }

    // With a population of 200, d170 + d172 = 30 gives ratio_1 = 0.15 and the battle runs; d152 +
    // d153 = 10 more makes ratio_2 = 0.2, which is what battle_sum_ collects.
    if (ratio_1 >= battle_ratio) {
        battle_flag_ = 1;
        total_1_ = wrap_add(total_1_, d152 + d170);
        total_2_ = wrap_add(total_2_, d153 + d172);
        total_3_ = wrap_add16(total_3_, d154 + d20);
        total_4_ = wrap_add16(total_4_, d155 + d43);
        battle_sum_ += ratio_2;
    } else if (battle_flag_) {
        // A battle whose sum stays below 0.15 ends without an event, for instance a single sample
        // with ratio_2 = 0.13.
        if (battle_sum_ >= battle_event_sum) {
            // Must run before take_player_values() below, which overwrites the pre-battle values
            // the leader is measured against.
            const int leader = leading_player(population);
            if (point_count_ > 0) add_event(event_battle, static_cast<float>(leader), battle_sum_, 0);
        }
        battle_flag_ = 0;
        total_1_ = total_2_ = 0;
        total_3_ = total_4_ = 0;
        battle_sum_ = 0.0f;
    }

    take_last_values();
    last_164_ = attribute(164);
    last_165_ = attribute(165);
    // While a battle runs these values stay frozen at the last sample without one, so the leader
    // is judged on the gains of the whole battle.
    if (!battle_flag_) take_player_values();
}

// The player whose kills (attributes 110 + k and 126 + k, against their values before the battle)
// weigh most against the population; 0 when none is above 0.
int MORAK_Player_History::leading_player(int64_t population) const {
    // k counts players from 1, so k = 1 reads attributes 110 and 126 and slot 0 of the stored
    // arrays. A population of 0 makes every value 0 and the leader 0.
    auto value = [&](int k) {
        const int64_t gained = static_cast<int64_t>(attribute(109 + k)) + attribute(125 + k) - values_a_[k - 1] -
                               values_b_[k - 1];
        return population != 0 ? static_cast<float>(gained) / static_cast<float>(population) : 0.0f;
    };
    const float first = value(1);
    int leader = first > 0.0f ? 1 : 0;
    float best = first > 0.0f ? first : 0.0f;
    for (int k = 2; k <= 8; ++k) {
        const float v = value(k);
        // The strict comparison leaves a tie with the lower player number.
        if (v > best) {
            best = v;
            leader = k;
        }
    }
    return leader;
}

// ---- events ----

void MORAK_Player_History::add_event(int type, float value_1, float value_2, uint8_t flag) {
    if (point_count_ == 0) return;
    Event e;
    e.type = static_cast<uint8_t>(type);
    // This is the count, not the last index: with three points the event carries 3, while the
    // newest point has index 2.
    e.point_index = point_count_;
    e.time = world_time();
    e.value_1 = value_1;
    e.value_2 = value_2;
    e.flag = static_cast<float>(flag);
    // Inserting at the head shifts every position by one and invalidates Event pointers handed out
    // earlier.
    events_.insert(events_.begin(), e);
    if (e.type == event_battle) trim_battles();
}

// The battle event just pushed at the head is kept; when more than three battle events are stored,
// the one of the two before it (walking from the head) that the new one beats by the widest margin is
// dropped, else the new one. The oldest battles are never dropped.
void MORAK_Player_History::trim_battles() {
    Event& newest = events_.front();
    newest.flag = 1.0f;
    int battles = 0;
    for (const Event& e : events_)
        if (e.type == event_battle) ++battles;
    // At most one event goes per call, so a loaded list with more than three battles does not
    // shrink to three.
    if (battles <= battles_kept) return;
    const float mark = newest.value_2;
    int examined = 0;
    size_t chosen = events_.size();
    float widest = 0.0f;
    // The new event uses up one of the three examined places but never beats itself, which leaves
    // the two battles before it. Sums from the head of 0.5, 0.4, 0.2, 0.9 give margins 0.1 and
    // 0.3, so the 0.2 is chosen.
    for (size_t i = 0; i < events_.size() && examined < battles_kept; ++i) {
        const Event& e = events_[i];
        if (e.type != event_battle) continue;
        ++examined;
        if (!(e.value_2 < mark)) continue;
        const float margin = mark - e.value_2;
        if (chosen == events_.size() || margin > widest) {
            chosen = i;
            widest = margin;
        }
    }
    // chosen still equal to the size means neither older battle was weaker, and index 0, the new
    // event, is erased.
    events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(chosen < events_.size() ? chosen : 0));
}

const MORAK_Player_History::Event* MORAK_Player_History::find_event(int type) const {
    // Walking from the head makes the first match the newest event of that type. The pointer
    // refers into events_ and holds only until the list changes.
    for (const Event& e : events_)
        if (e.type == type) return &e;
    return nullptr;
}

bool MORAK_Player_History::get_event_at(int position, const Event** out) const {
    const bool found = position >= 1 && static_cast<size_t>(position) <= events_.size();
    if (out) *out = found ? &events_[static_cast<size_t>(position - 1)] : nullptr;
    return found;
}

const MORAK_Player_History::Event* MORAK_Player_History::find_event_at_point(int point_index,
                                                                              const Event** out) const {
    const Event* found = nullptr;
    for (const Event& e : events_)
        if (e.point_index == point_index) {
            found = &e;
            break;
        }
    if (out) *out = found;
    return found;
}

bool MORAK_Player_History::find_events_at_point(int point_index, int* first_position, uint8_t* count) const {
    int first = -1, n = 0;
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].point_index == point_index) {
            // Stored as a 1-based position, ready to pass to get_event_at().
            if (first < 0) first = static_cast<int>(i) + 1;
            ++n;
        }
    if (first_position) *first_position = first;
    if (count) *count = first < 0 ? 255 : static_cast<uint8_t>(n);
    return first >= 0;
}

// ---- saved form ----

void MORAK_Player_History::save(VOK_Data_Out& out) const {
    out.u8(11);
    out.i32(point_count_);
    out.i32(reserved_);
    out.i32(point_capacity_);
    out.u8(22);
    // load() reads exactly point_count_ points, so this loop relies on points_ having that many
    // entries.
    for (const Point& p : points_) {
        out.i16(p.civilians);
        out.i16(p.military);
    }
    out.i32(static_cast<int32_t>(events_.size()));
    // The time goes last, unlike in the struct; load() reads it in this order.
    for (const Event& e : events_) {
        out.u8(e.type);
        out.i32(e.point_index);
        out.f32(e.value_1);
        out.f32(e.value_2);
        out.f32(e.flag);
        out.u32(e.time);
    }
    for (int32_t v : last_values_)
        out.i32(v);
    for (int32_t v : reserved_words_)
        out.i32(v);
    out.i32(reserved_word_);
    out.i32(battle_flag_);
    out.i32(second_counter_);
    out.i32(last_164_);
    out.i32(last_165_);
    for (int16_t v : reserved_shorts_a_)
        out.i16(v);
    for (int32_t v : values_a_)
        out.i32(v);
    for (int16_t v : reserved_shorts_b_)
        out.i16(v);
    for (int32_t v : values_b_)
        out.i32(v);
    out.f32(battle_sum_);
    out.i32(total_1_);
    out.i32(total_2_);
    out.i16(total_3_);
    out.i16(total_4_);
    out.u8(33);
}

bool MORAK_Player_History::load(VOK_Data_In& in) {
    constexpr size_t event_bytes = 1 + 4 * 5;
    // Everything is read into a temporary, so each early return leaves this object unchanged. The
    // player is not part of the block and is carried over from this object.
    MORAK_Player_History h(nullptr);
    h.player_ = player_;
    in.u8();
    h.point_count_ = in.i32();
    h.reserved_ = in.i32();
    h.point_capacity_ = in.i32();
    in.u8();
    // The upper limit on the capacity leaves room for add_point() to add another 60 without
    // overflow.
    if (h.point_count_ < 0 || h.point_count_ > h.point_capacity_ ||
        h.point_capacity_ > INT32_MAX - capacity_step)
        in.fail("a history point count outside 0..its capacity");
    else if (!in.can_hold(h.point_count_, 4))
        in.fail("a history point count the input cannot hold");
    // Checked before the resize, so a bad count never sizes the vector. The 4 above is the size of
    // one saved point, two 16-bit values.
    if (in.failed()) return false;
    h.points_.resize(static_cast<size_t>(h.point_count_));
    for (Point& p : h.points_) {
        p.civilians = in.i16();
        p.military = in.i16();
    }
    const int32_t events = in.i32();
    if (events < 0 || !in.can_hold(events, event_bytes)) {
        in.fail("a history event count the input cannot hold");
        return false;
    }
    h.events_.resize(static_cast<size_t>(events));
    for (Event& e : h.events_) {
        e.type = in.u8();
        e.point_index = in.i32();
        e.value_1 = in.f32();
        e.value_2 = in.f32();
        e.flag = in.f32();
        e.time = in.u32();
        if (!std::isfinite(e.value_1) || !std::isfinite(e.value_2) || !std::isfinite(e.flag)) {
            in.fail("a history event value that is not a finite number");
            return false;
        }
    }
    for (int32_t& v : h.last_values_)
        v = in.i32();
    for (int32_t& v : h.reserved_words_)
        v = in.i32();
    h.reserved_word_ = in.i32();
    h.battle_flag_ = in.i32();
    h.second_counter_ = in.i32();
    h.last_164_ = in.i32();
    h.last_165_ = in.i32();
    for (int16_t& v : h.reserved_shorts_a_)
        v = in.i16();
    for (int32_t& v : h.values_a_)
        v = in.i32();
    for (int16_t& v : h.reserved_shorts_b_)
        v = in.i16();
    for (int32_t& v : h.values_b_)
        v = in.i32();
    h.battle_sum_ = in.f32();
    h.total_1_ = in.i32();
    h.total_2_ = in.i32();
    h.total_3_ = in.i16();
    h.total_4_ = in.i16();
    in.u8();
    if (!std::isfinite(h.battle_sum_)) in.fail("a history battle sum that is not a finite number");
    // Also catches a failed read in any field since the event count, before anything is replaced.
    if (in.failed()) return false;
    *this = std::move(h);
    return true;
}
