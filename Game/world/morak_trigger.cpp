// The trigger records, their lists, the trigger system's once-a-second update, the objectives walk
// and the trigger block.
#include "Game/world/morak_trigger.h"

#include "Engine/data/data_io.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Per type: the required and the optional parameters, one bit per index.
struct Param_Use {
    // A parameter listed in neither mask is unused by that type, and the setters and getters
    // refuse it.
    uint32_t required;
    uint32_t optional;
};

// Each index becomes one bit, so {2} gives 4 and {9, 10, 11, 12} gives 7680. Masks can then be
// joined with |. An index must stay below 32 for the shift to be defined.
constexpr uint32_t param_bits(std::initializer_list<int> list) {
    uint32_t m = 0;
    for (int i : list)
        m |= uint32_t(1) << i;
    return m;
}

constexpr uint32_t cond_filters = param_bits({4, 13, 14});
constexpr uint32_t cond_area = param_bits({9, 10, 11, 12});

// The row number is the condition type, so rows may not be reordered or removed. Row 14, for
// instance, requires parameter 2, takes 3, 4, 13 and 14 if given, and uses no others.
const Param_Use condition_uses[MORAK_Trigger_Condition::type_count] = {
    {0, 0},
    {param_bits({2}) | cond_area, 0},
    {param_bits({2, 3}), 0},
    {param_bits({0, 5}), cond_filters},
    {param_bits({0, 5}), cond_filters},
    {param_bits({0, 5}) | cond_area, cond_filters},
    {param_bits({2}), 0},
    {param_bits({2, 5}), 0},
    {param_bits({0, 1, 5}), 0},
    {param_bits({5, 6}), 0},
    {param_bits({7}), 0},
    {param_bits({2}), 0},
    {param_bits({15}), 0},
    {param_bits({5}), 0},
    {param_bits({2}), param_bits({3, 4, 13, 14})},
    {param_bits({2}), 0},
    {param_bits({2}), 0},
    {param_bits({5, 6}), 0},
    {param_bits({0, 2}), 0},
    {param_bits({0}), 0},
    {param_bits({0, 5}), cond_filters},
    {param_bits({0, 5}) | cond_area, param_bits({4, 13})},
    {param_bits({0, 5}) | cond_area, cond_filters},
    {param_bits({5}), 0},
};

// The optional target set of the effects that act on objects: the list, the type, the source
// player, the area, the class and the group.
constexpr uint32_t eff_set = param_bits({4, 6, 7, 16, 17, 18, 19, 20, 21});

// Indexed by effect type in the same way. Types 8 and 9 are the ones whose trigger number
// delete_trigger keeps up to date, so a new type that names a trigger has to be added there too.
const Param_Use effect_uses[MORAK_Trigger_Effect::type_count] = {
    {0, 0},
    {param_bits({3, 7, 8}), 0},
    {param_bits({7, 9}), 0},
    {param_bits({7}), param_bits({10, 11})},
    {param_bits({7, 11}), 0},
    {param_bits({1, 2, 7, 8}), 0},
    {param_bits({4}), 0},
    {param_bits({4}), 0},
    {param_bits({13}), 0},
    {param_bits({13}), 0},
    {param_bits({0, 7}), 0},
    {param_bits({6, 7, 14, 15}), 0},
    {0, param_bits({4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 20, 21})},
    {param_bits({7}), 0},
    {0, eff_set},
    {0, eff_set},
    {param_bits({7, 14, 15}), 0},
    {param_bits({14, 15}), eff_set},
    {param_bits({8}), eff_set},
    {0, param_bits({4, 14, 15})},
    {param_bits({12}), param_bits({10, 11, 22})},
    {0, param_bits({22})},
    {0, eff_set},
    {0, 0},
    {0, param_bits({1}) | eff_set},
    {param_bits({6, 7, 14, 15}), 0},
    {param_bits({4, 10}), 0},
    {param_bits({1}), eff_set},
    {param_bits({1}), eff_set},
    {0, eff_set},
    {param_bits({7, 14, 15}), 0},
    {0, 0},
    {param_bits({7, 9}), 0},
    {param_bits({7, 9}), 0},
    {param_bits({6, 7}), 0},
    {param_bits({6, 7}), 0},
    {param_bits({7}), param_bits({4, 6, 16, 17, 18, 19, 20, 21})},
    {0, 0},
    {0, 0},
};

// Answers 1 for required, 2 for optional and 0 for unused or out of range, so callers can test the
// result as a plain yes or no. The range test comes first because it guards both the table access
// and the shift. With the condition table, type 14 answers 1 for parameter 2, 2 for parameter 3
// and 0 for parameter 5.
int use_in(const Param_Use* table, int types, int params, int type, int i) {
    if (type < 0 || type >= types || i < 0 || i >= params) return 0;
    const uint32_t bit = uint32_t(1) << i;
    return (table[type].required & bit) ? 1 : (table[type].optional & bit) ? 2 : 0;
}

// Texts are kept well inside the bytes a reader accepts; a block with a longer one is refused.
constexpr int32_t max_text = 65536;
// Parameter counts past this are refused (the tables hold 16 and 23).
constexpr int32_t max_parameter_count = 4096;
// These two caps are checked together with the bytes the input can hold, so a damaged count is
// refused before any record is built.
constexpr int32_t max_triggers = 100000;
constexpr int32_t max_list = 100000;

// The bits are written lowest byte first by shifting, which gives the same bytes on any host. The
// value 1.0 comes out as six zero bytes, then F0 and 3F.
void put_block_f64(VOK_Data_Out& out, double v) {
    uint64_t raw_bits;
    std::memcpy(&raw_bits, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(raw_bits >> (8 * i));
    out.write(b, 8);
}

// The buffer starts zeroed so that a short read never decodes indeterminate bytes. The caller
// still has to ask in.failed() before using the value.
double get_block_f64(VOK_Data_In& in) {
    uint8_t b[8] = {};
    in.read(b, 8);
    uint64_t raw_bits = 0;
    for (int i = 0; i < 8; ++i)
        raw_bits |= static_cast<uint64_t>(b[i]) << (8 * i);
    double v;
    std::memcpy(&v, &raw_bits, 8);
    return v;
}

// The stored length counts the closing zero, which keeps absent and empty apart: an absent text
// writes 0 alone, "" writes 1 and one zero byte, and "abc" writes 4 and four bytes.
void put_text(VOK_Data_Out& out, const std::optional<std::string>& t) {
    if (!t) {
        out.i32(0);
        return;
    }
    out.i32(static_cast<int32_t>(t->size() + 1));
    out.write(t->c_str(), t->size() + 1);
}

// A text of the stored length; it ends at its first zero (a stored text need not hold one).
bool get_text_field(VOK_Data_In& in, std::optional<std::string>* t) {
    const int32_t length = in.i32();
    if (in.failed()) return false;
    // The length is checked before the buffer is allocated, so a bad one costs no memory.
    if (length < 0 || length > max_text || !in.can_hold(length, 1)) {
        in.fail("a trigger text length out of range");
        return false;
    }
    if (length == 0) {
        t->reset();
        return true;
    }
    std::string buffer(static_cast<size_t>(length), '\0');
    in.read(buffer.data(), buffer.size());
    // Cuts at the first zero, which also drops the terminator put_text wrote: four stored bytes a,
    // b, 0, c become "ab". With no zero stored, c_str() supplies one at the end and the whole text
    // stays.
    buffer.resize(std::strlen(buffer.c_str()));
    *t = std::move(buffer);
    return !in.failed();
}

// least_record is the smallest size one record can have in the block's version. It has to be a
// true lower bound, since a larger figure would refuse good blocks.
bool get_count(VOK_Data_In& in, int32_t* n, int32_t cap, size_t least_record) {
    *n = in.i32();
    if (in.failed()) return false;
    if (*n < 0 || *n > cap || !in.can_hold(*n, least_record)) {
        in.fail("a trigger block count out of range");
        return false;
    }
    return true;
}

// When the block carries no order, the list stays all zeros, and mending turns that into storage
// order: for n = 3, {0, 0, 0} holds duplicates and becomes {0, 1, 2}. A failed read returns before
// mending, so the caller refuses the record.
bool get_order(VOK_Data_In& in, std::vector<int32_t>* order, size_t n, bool present) {
    order->assign(n, 0);
    if (present)
        for (size_t k = 0; k < n; ++k)
            (*order)[k] = in.i32();
    if (in.failed()) return false;
    morak_mend_display_order(order, n);
    return true;
}

// Removes the display entry of value i and closes the gap in the values.
void remove_display(std::vector<int32_t>* order, int i) {
    auto it = std::find(order->begin(), order->end(), i);
    if (it != order->end()) order->erase(it);
    // Order values are positions in the record vector, so those past the erased record drop by
    // one. Deleting record 0 from {2, 0, 1} leaves {2, 1}, which becomes {1, 0}.
    for (int32_t& v : *order)
        if (v >= i) --v;
}

// Changes the display order alone; the records keep their storage positions, which is the order
// they run in. The target is the final position, counted after the removal: moving 0 to 2 in {0,
// 1, 2, 3} gives {1, 2, 0, 3}. Answers 0 when nothing moves.
int move_display(std::vector<int32_t>* order, int from, int to) {
    const int n = static_cast<int>(order->size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return 0;
    const int32_t v = (*order)[static_cast<size_t>(from)];
    order->erase(order->begin() + from);
    order->insert(order->begin() + to, v);
    return 1;
}

// A null pointer clears the text, while "" is kept as a present, empty one. The new string is
// built before the old one is replaced, so a pointer taken from the same field may be passed in.
void copy_optional_text(std::optional<std::string>* to, const char* text) {
    if (text)
        *to = std::string(text);
    else
        to->reset();
}

} // namespace

// A valid order holds each of 0..n-1 exactly once, and such a list is left as it is. Any other is
// replaced whole by storage order rather than repaired entry by entry, so {1, 1, 2} becomes {0, 1,
// 2}. Code that follows the order can then index the records without checking.
void morak_mend_display_order(std::vector<int32_t>* order, size_t n) {
    bool ok = order->size() == n;
    std::vector<uint8_t> seen(n, 0);
    for (size_t k = 0; ok && k < n; ++k) {
        const int32_t v = (*order)[k];
        // The range test has to come before the look into seen, which has n entries. A wrong list
        // size has already cleared ok, so the loop does not run past the end of the order.
        if (v < 0 || static_cast<size_t>(v) >= n || seen[static_cast<size_t>(v)])
            ok = false;
        else
            seen[static_cast<size_t>(v)] = 1;
    }
    if (ok) return;
    order->resize(n);
    for (size_t k = 0; k < n; ++k)
        (*order)[k] = static_cast<int32_t>(k);
}

// ---- conditions ----

MORAK_Trigger_Condition::MORAK_Trigger_Condition(const MORAK_Trigger_System* system, int idx)
    : index(idx), system_(system) {
    reset_parameters();
}

// -1 marks a parameter as not set. Type 0 uses no parameters, so the setters refuse everything
// until a type is given.
void MORAK_Trigger_Condition::reset_parameters() {
    type = 0;
    std::fill(parameters, parameters + parameter_count, -1);
}

int MORAK_Trigger_Condition::use_of(int i) const {
    return system_->condition_use(type, i);
}

// Whether a parameter is accepted depends on the type at the moment of the call, so the type has
// to be set first. The stored value itself is not checked here.
bool MORAK_Trigger_Condition::set_parameter(int i, int32_t value) {
    if (!use_of(i)) return false;
    parameters[i] = value;
    return true;
}

bool MORAK_Trigger_Condition::get_parameter(int i, int32_t* value) const {
    if (!use_of(i)) return false;
    *value = parameters[i];
    return true;
}

void MORAK_Trigger_Condition::save(VOK_Data_Out& out) const {
    out.i32(type);
    out.i32(parameter_count);
    for (int32_t p : parameters)
        out.i32(p);
}

bool MORAK_Trigger_Condition::load(VOK_Data_In& in, double version) {
    type = in.i32();
    // Blocks up to version 1.0 store no count and hold 13 values. Parameters past the stored ones
    // keep the -1 given by the constructor.
    int32_t k = 13;
    if (version > 1.0 && !get_count(in, &k, max_parameter_count, 4)) return false;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t v = in.i32();
        // Values beyond the ones known here are read and dropped, which keeps the input at the
        // start of the next record.
        if (i < parameter_count) parameters[i] = v;
    }
    return !in.failed();
}

// ---- effects ----

MORAK_Trigger_Effect::MORAK_Trigger_Effect(const MORAK_Trigger_System* system, int idx)
    : index(idx), system_(system) {
    reset_parameters();
}

void MORAK_Trigger_Effect::reset_parameters() {
    type = 0;
    std::fill(parameters, parameters + parameter_count, -1);
    object_ids.clear();
    text.reset();
    sound.reset();
}

int MORAK_Trigger_Effect::use_of(int i) const {
    return system_->effect_use(type, i);
}

// The refused parameters have their own setters, because each must change together with something
// else: the count with the object list, the string and sound ids with their texts, and the
// coordinates as a whole point or area.
bool MORAK_Trigger_Effect::set_parameter(int i, int32_t value) {
    if (!use_of(i) || i == object_count || i == string_table_id || i == sound_resource_id ||
        (i >= location_x && i <= area_y1))
        return false;
    parameters[i] = value;
    return true;
}

bool MORAK_Trigger_Effect::get_parameter(int i, int32_t* value) const {
    if (!use_of(i)) return false;
    *value = parameters[i];
    return true;
}

bool MORAK_Trigger_Effect::set_location(int32_t x, int32_t y) {
    if (!use_of(location_x)) return false;
    parameters[location_x] = x;
    parameters[location_y] = y;
    return true;
}

bool MORAK_Trigger_Effect::get_location(int32_t* x, int32_t* y) const {
    if (!use_of(location_x)) return false;
    *x = parameters[location_x];
    *y = parameters[location_y];
    return true;
}

bool MORAK_Trigger_Effect::set_area(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!use_of(area_x0)) return false;
    parameters[area_x0] = x0;
    parameters[area_y0] = y0;
    parameters[area_x1] = x1;
    parameters[area_y1] = y1;
    return true;
}

bool MORAK_Trigger_Effect::get_area(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const {
    if (!use_of(area_x0)) return false;
    *x0 = parameters[area_x0];
    *y0 = parameters[area_y0];
    *x1 = parameters[area_x1];
    *y1 = parameters[area_y1];
    return true;
}

// The text and the string id are stored side by side, and neither replaces the other. A null text
// clears the stored one, even when only the id was meant to change.
bool MORAK_Trigger_Effect::set_text(const char* t, int32_t string_id) {
    if (!use_of(string_table_id)) return false;
    copy_optional_text(&text, t);
    parameters[string_table_id] = string_id;
    return true;
}

bool MORAK_Trigger_Effect::get_text(const char** t, int32_t* string_id) const {
    if (!use_of(string_table_id)) return false;
    *t = text ? text->c_str() : nullptr;
    *string_id = parameters[string_table_id];
    return true;
}

bool MORAK_Trigger_Effect::set_sound(const char* name, int32_t resource_id) {
    if (!use_of(sound_resource_id)) return false;
    copy_optional_text(&sound, name);
    parameters[sound_resource_id] = resource_id;
    return true;
}

bool MORAK_Trigger_Effect::get_sound(const char** name, int32_t* resource_id) const {
    if (!use_of(sound_resource_id)) return false;
    *name = sound ? sound->c_str() : nullptr;
    *resource_id = parameters[sound_resource_id];
    return true;
}

// The type must use an object list and the world must know the id now. The count parameter is
// rewritten from the list's size after each addition, so the two agree when the effect is saved.
bool MORAK_Trigger_Effect::add_object(int32_t id, const MORAK_World* world) {
    if (!use_of(object_count) || !world || !world->get_object(id)) return false;
    if (static_cast<int32_t>(object_ids.size()) >= max_object_ids) return false;
    object_ids.push_back(id);
    parameters[object_count] = static_cast<int32_t>(object_ids.size());
    return true;
}

void MORAK_Trigger_Effect::clear_object_list() {
    object_ids.clear();
    // An empty list is marked by -1, not 0, the same value a fresh effect has and load restores.
    parameters[object_count] = -1;
}

bool MORAK_Trigger_Effect::get_object_list(const int32_t** ids, int32_t* count) const {
    if (!use_of(object_count)) return false;
    *ids = object_ids.empty() ? nullptr : object_ids.data();
    *count = parameters[object_count];
    return true;
}

void MORAK_Trigger_Effect::save(VOK_Data_Out& out) const {
    out.i32(type);
    out.i32(parameter_count);
    for (int32_t p : parameters)
        out.i32(p);
    put_text(out, text);
    put_text(out, sound);
    // The list has no length of its own in the record: its count is the object_count parameter
    // already written above. A list whose size differed from that parameter would shift everything
    // read after it.
    if (parameters[object_count] > 0)
        for (int32_t id : object_ids)
            out.i32(id);
}

bool MORAK_Trigger_Effect::load(VOK_Data_In& in, double version, const MORAK_World* world) {
    type = in.i32();
    // Without a stored count a record holds 16 values, and the later parameters stay -1.
    int32_t k = 16;
    if (version > 1.0 && !get_count(in, &k, max_parameter_count, 4)) return false;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t v = in.i32();
        if (i < parameter_count) parameters[i] = v;
    }
    if (in.failed() || !get_text_field(in, &text) || !get_text_field(in, &sound)) return false;
    object_ids.clear();
    // Taken before the list is rebuilt, since its meaning depends on the version: a count of ids
    // after 1.1, a single object's id before that. An old id the world does not know leaves the
    // list empty.
    const int32_t n = parameters[object_count];
    if (version > 1.1) {
        if (n > 0) {
            if (n > max_object_ids || !in.can_hold(n, 4)) {
                in.fail("a trigger object list out of range");
                return false;
            }
            object_ids.resize(static_cast<size_t>(n));
            for (int32_t& id : object_ids)
                id = in.i32();
        }
    } else if (n != -1 && world && world->get_object(n)) {
        // Older blocks name one object in the place of the count.
        object_ids.push_back(n);
    }
    // The count and the list stay one.
    parameters[object_count] = object_ids.empty() ? -1 : static_cast<int32_t>(object_ids.size());
    return !in.failed();
}

// ---- triggers ----

MORAK_Trigger::MORAK_Trigger(MORAK_Trigger_System* system) : system_(system) {}

// The new condition goes last in both storage and display order. Records are held by unique_ptr,
// so the returned pointer stays good while others are added, and ends when this condition is
// deleted.
MORAK_Trigger_Condition* MORAK_Trigger::add_condition() {
    const int n = get_condition_count();
    conditions.push_back(std::make_unique<MORAK_Trigger_Condition>(system_, n));
    condition_order.push_back(n);
    return conditions.back().get();
}

MORAK_Trigger_Condition* MORAK_Trigger::get_condition(int i) const {
    return i >= 0 && i < get_condition_count() ? conditions[static_cast<size_t>(i)].get() : nullptr;
}

// The record goes first and its display entry after it, both by storage position. A caller holding
// a display position has to look it up in condition_order before calling.
bool MORAK_Trigger::delete_condition(int i) {
    if (i < 0 || i >= get_condition_count()) return false;
    conditions.erase(conditions.begin() + i);
    remove_display(&condition_order, i);
    return true;
}

int MORAK_Trigger::move_condition(int from, int to) {
    return move_display(&condition_order, from, to);
}

MORAK_Trigger_Effect* MORAK_Trigger::add_effect() {
    const int n = get_effect_count();
    effects.push_back(std::make_unique<MORAK_Trigger_Effect>(system_, n));
    effect_order.push_back(n);
    return effects.back().get();
}

MORAK_Trigger_Effect* MORAK_Trigger::get_effect(int i) const {
    return i >= 0 && i < get_effect_count() ? effects[static_cast<size_t>(i)].get() : nullptr;
}

bool MORAK_Trigger::delete_effect(int i) {
    if (i < 0 || i >= get_effect_count()) return false;
    effects.erase(effects.begin() + i);
    remove_display(&effect_order, i);
    return true;
}

int MORAK_Trigger::move_effect(int from, int to) {
    return move_display(&effect_order, from, to);
}

// Works as a latch: the host is told of the first change to an objective, and then no more until
// objectives_notice is put back to 0. Several changes in one update thus give one notice.
void MORAK_Trigger::raise_notice() {
    if (objective != 1 || system_->objectives_notice != 0) return;
    system_->host().objectives_changed();
    system_->objectives_notice = 1;
}

// Setting the present state again does nothing, so neither trace nor notice is raised. The new
// state is stored before both, and the trace also receives the old one.
void MORAK_Trigger::set_state(int32_t s) {
    if (s == state) return;
    const int32_t old = state;
    state = s;
    if (system_->state_trace) system_->state_trace(system_->trace_context, *this, old, s);
    raise_notice();
}

void MORAK_Trigger::set_name(const char* t) {
    copy_optional_text(&name, t);
}

void MORAK_Trigger::set_description(const char* t, int32_t string_id) {
    copy_optional_text(&description, t);
    description_string_id = string_id;
}

const char* MORAK_Trigger::get_description(int32_t* string_id) const {
    if (string_id) *string_id = description_string_id;
    return description ? description->c_str() : nullptr;
}

// A trigger with neither conditions nor effects is invalid. Otherwise every effect must be able to
// gather its targets and every condition its objects; what they gather is thrown away, as only the
// answers count.
bool MORAK_Trigger::is_valid() {
    if (conditions.empty() && effects.empty()) return false;
    const MORAK_World* w = system_->world();
    for (auto& e : effects) {
        MORAK_Trigger_Effect::Targets t;
        if (!e->gather_targets(w, &t)) return false;
    }
    for (auto& c : conditions) {
        VOK_Static_Object *a = nullptr, *b = nullptr;
        VOK_Player* p = nullptr;
        if (!c->gather_objects(w, &a, &b, &p)) return false;
    }
    return true;
}

// Runs only in state 1. The elapsed seconds are added before the conditions are evaluated, so a
// condition that looks at the timer sees this update's time included.
void MORAK_Trigger::run(int32_t seconds) {
    if (state != 1) return;
    // Saturates: a trigger on for years keeps the largest timer.
    timer = seconds > 0 && timer > INT32_MAX - seconds ? INT32_MAX : timer + seconds;
    MORAK_World* w = system_->world();
    for (auto& c : conditions) {
        const int answer = c->evaluate(timer, w);
        // All conditions must hold in the same pass. 0 means not yet, and the trigger keeps its
        // timer and tries again next update; 2 ends it in state 3. They are asked in storage
        // order, so an earlier 0 hides a later 2 for this pass.
        if (answer == 0) return;
        if (answer == 2) {
            set_state(3);
            return;
        }
    }
    for (size_t k = 0; k < effects.size(); ++k) {
        MORAK_Trigger_Effect& e = *effects[k];
        if (system_->effect_trace) system_->effect_trace(system_->trace_context, *this, e);
        e.execute(w);
    }
    // Cleared only after the effects have run, so a looping trigger that is still on starts
    // counting afresh for its next round.
    timer = 0;
    if (!looping) {
        // An effect of this trigger may have switched it off; a spent trigger ends fired all the same.
        if (state != 2) set_state(2);
    }
}

// Effects come before conditions, and each display order follows its records without a count of
// its own. load must read the fields in exactly this sequence.
void MORAK_Trigger::save(VOK_Data_Out& out) const {
    out.i32(state);
    out.u8(looping);
    out.i32(description_string_id);
    out.u8(objective);
    out.i32(objective_order);
    out.i32(timer);
    put_text(out, description);
    put_text(out, name);
    out.i32(get_effect_count());
    for (const auto& e : effects)
        e->save(out);
    for (int32_t v : effect_order)
        out.i32(v);
    out.i32(get_condition_count());
    for (const auto& c : conditions)
        c->save(out);
    for (int32_t v : condition_order)
        out.i32(v);
}

// Appends to the effect and condition lists, so it expects a newly made trigger. On false the
// trigger may be half filled and should be dropped, as the system's load does.
bool MORAK_Trigger::load(VOK_Data_In& in, double version, const MORAK_World* w) {
    state = in.i32();
    looping = in.u8();
    description_string_id = in.i32();
    objective = in.u8();
    objective_order = in.i32();
    // The timer is stored from version 1.6 on; triggers of older blocks start counting again from
    // 0.
    timer = version >= 1.6 ? in.i32() : 0;
    if (in.failed()) return false;
    if (state < 0 || state > 3) {
        in.fail("a trigger state out of range");
        return false;
    }
    if (timer < 0) timer = 0;
    if (!get_text_field(in, &description) || !get_text_field(in, &name)) return false;
    int32_t n = 0;
    // An effect record holds at least its type, parameters and two text lengths.
    if (!get_count(in, &n, max_list, version > 1.0 ? 16 : 72)) return false;
    for (int32_t k = 0; k < n; ++k) {
        auto e = std::make_unique<MORAK_Trigger_Effect>(system_, k);
        if (!e->load(in, version, w)) return false;
        effects.push_back(std::move(e));
    }
    if (!get_order(in, &effect_order, effects.size(), version >= 1.3)) return false;
    // The least sizes are the type and the count, 4 + 4 = 8, or for the oldest form the type and
    // 13 values, 4 + 52 = 56.
    if (!get_count(in, &n, max_list, version > 1.0 ? 8 : 56)) return false;
    for (int32_t k = 0; k < n; ++k) {
        auto c = std::make_unique<MORAK_Trigger_Condition>(system_, k);
        if (!c->load(in, version)) return false;
        conditions.push_back(std::move(c));
    }
    return get_order(in, &condition_order, conditions.size(), version >= 1.3);
}

// ---- the system ----

namespace {
// Stands in when there is neither a host set nor a world, so host() can return a reference in
// every case.
MORAK_Trigger_Host neutral_host;
}

MORAK_Trigger_System::MORAK_Trigger_System(MORAK_World* world) : world_(world) {}

MORAK_Trigger_Host& MORAK_Trigger_System::host() const {
    if (host_) return *host_;
    if (world_) return world_->trigger_host();
    return neutral_host;
}

int MORAK_Trigger_System::condition_use(int type, int i) const {
    return use_in(condition_uses, MORAK_Trigger_Condition::type_count,
                  MORAK_Trigger_Condition::parameter_count, type, i);
}

int MORAK_Trigger_System::effect_use(int type, int i) const {
    return use_in(effect_uses, MORAK_Trigger_Effect::type_count, MORAK_Trigger_Effect::parameter_count, type,
                  i);
}

// Compares addresses, not contents. The answer is the storage position, the number get_trigger
// takes, and not the place in the display order.
int MORAK_Trigger_System::index_of(const MORAK_Trigger* t) const {
    for (size_t k = 0; k < triggers.size(); ++k)
        if (triggers[k].get() == t) return static_cast<int>(k);
    return -1;
}

MORAK_Trigger* MORAK_Trigger_System::add_trigger() {
    const int n = get_trigger_count();
    triggers.push_back(std::make_unique<MORAK_Trigger>(this));
    trigger_order.push_back(n);
    return triggers.back().get();
}

MORAK_Trigger* MORAK_Trigger_System::get_trigger(int i) const {
    return i >= 0 && i < get_trigger_count() ? triggers[static_cast<size_t>(i)].get() : nullptr;
}

void MORAK_Trigger_System::delete_trigger(int i) {
    if (i < 0 || i >= get_trigger_count()) return;
    // Destroys the trigger, so pointers to it end here, and each later trigger moves down one
    // number.
    triggers.erase(triggers.begin() + i);
    remove_display(&trigger_order, i);
    // Effects that switch triggers on and off follow the renumbering; one that named the deleted
    // trigger names none.
    for (auto& t : triggers)
        for (auto& e : t->effects) {
            if (e->type != 8 && e->type != 9) continue;
            // With trigger 2 deleted, an effect naming 4 now names 3, one naming 1 is unchanged,
            // and one naming 2 gets -1.
            int32_t& p = e->parameters[MORAK_Trigger_Effect::trigger];
            if (p == i)
                p = -1;
            else if (p > i)
                --p;
        }
}

int MORAK_Trigger_System::move_trigger(int from, int to) {
    return move_display(&trigger_order, from, to);
}

void MORAK_Trigger_System::update(float tick_seconds) {
    // Written as a negated comparison so that a NaN tick is turned away along with zero and
    // negative ones.
    if (!(tick_seconds > 0.0f)) return;
    second_fraction += tick_seconds;
    // Time gathers until it passes one second; exactly 1.0 still waits. Ticks of 0.4 give 0.4, 0.8
    // and 1.2, and the third runs the triggers with 1 and keeps about 0.2. A tick of 2.5 runs them
    // once with 2, not twice.
    if (!(second_fraction > 1.0f)) return;
    // A tick far longer than the timers can count runs them once with the most they take.
    const float whole = std::floor(second_fraction);
    // 2147483520 is the largest float below 2^31. Anything above it would not fit the cast to
    // int32_t, which would be undefined.
    const int32_t w = whole >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(whole);
    second_fraction -= whole;
    if (run_trace) run_trace(trace_context, w);
    // Triggers run in storage order. If one changes the state of a later trigger, that is seen in
    // this same pass; a change to an earlier one takes effect at the next update.
    for (size_t k = 0; k < triggers.size(); ++k)
        triggers[k]->run(w);
}

// Call this before each walk; next_objective then answers one objective per call until it returns
// null.
void MORAK_Trigger_System::begin_objectives() {
    objective_key_ = 0;
    objective_position_ = 0;
    next_objective_key_ = no_key;
}

// Answers objectives by rising objective_order without sorting. Each pass over the triggers
// returns those matching the current order number and notes the smallest larger one for the next
// pass. Orders 5, 0, 5 give the second trigger, then the first, then the third. The returned text
// lives in objective_text_ and is overwritten by the next call.
const char* MORAK_Trigger_System::next_objective(int* done) {
    for (;;) {
        while (objective_position_ < get_trigger_count()) {
            const MORAK_Trigger& t = *triggers[static_cast<size_t>(objective_position_)];
            // Advanced before any return, so the next call resumes after this trigger and others
            // sharing its order number still get their turn.
            ++objective_position_;
            if (t.objective != 1 || (t.state != 1 && t.state != 2)) continue;
            if (t.objective_order == objective_key_) {
                if (done) *done = t.state == 2 ? 1 : 0;
                // The string table comes first when an id is set; the trigger's own description
                // serves when the host gives an empty text or there is no id.
                objective_text_ =
                    t.description_string_id >= 0 ? host().get_string(t.description_string_id) : std::string();
                if (objective_text_.empty() && t.description) objective_text_ = *t.description;
                // An objective without any text answers "" (null ends the dialog's list).
                return objective_text_.c_str();
            }
            if (t.objective_order > objective_key_ && t.objective_order < next_objective_key_)
                next_objective_key_ = t.objective_order;
        }
        // No larger order number was noted during the full pass, so the walk is finished.
        if (next_objective_key_ == no_key) return nullptr;
        objective_key_ = next_objective_key_;
        next_objective_key_ = no_key;
        objective_position_ = 0;
    }
}

// The version leads because load chooses the layout of everything after it by that value. The
// display order closes the block, with the trigger count as its length.
void MORAK_Trigger_System::save(VOK_Data_Out& out) const {
    put_block_f64(out, block_version);
    out.u8(objectives_notice);
    out.i32(get_trigger_count());
    for (const auto& t : triggers)
        t->save(out);
    for (int32_t v : trigger_order)
        out.i32(v);
}

// The present triggers are dropped before anything is read, so a refused block leaves the system
// empty and not with its former triggers.
bool MORAK_Trigger_System::load(VOK_Data_In& in) {
    triggers.clear();
    trigger_order.clear();
    objectives_notice = 0;
    second_fraction = 0.0f;
    begin_objectives();
    auto refuse = [this](VOK_Data_In& input, const char* why) {
        // fail is called only if no error is recorded yet, so the more exact reason given deeper
        // in the reading is kept.
        if (!input.failed()) input.fail(why);
        triggers.clear();
        trigger_order.clear();
        objectives_notice = 0;
        return false;
    };
    const double version = get_block_f64(in);
    if (in.failed()) return refuse(in, "the trigger block is cut short");
    // The finite test is needed because a NaN version would pass both range comparisons and then
    // fail every version test below.
    if (!std::isfinite(version) || version < 0.0 || version > 100.0)
        return refuse(in, "a trigger block version out of range");
    objectives_notice = version >= 1.5 ? in.u8() : 0;
    int32_t n = 0;
    // A trigger record holds at least its fixed fields and its four counts and lengths.
    if (!get_count(in, &n, max_triggers, 30)) return refuse(in, "a trigger count out of range");
    // Each trigger joins the list only once it has loaded completely. The world is passed along
    // because effects of old blocks look up the single object they name.
    for (int32_t k = 0; k < n; ++k) {
        auto t = std::make_unique<MORAK_Trigger>(this);
        if (!t->load(in, version, world_)) return refuse(in, "a trigger record is refused");
        triggers.push_back(std::move(t));
    }
    if (!get_order(in, &trigger_order, triggers.size(), version >= 1.4))
        return refuse(in, "the trigger block is cut short");
    return true;
}
