/*
 * Keeps strings, fact and action callbacks, and slots of rules, and evaluates one slot's rules in
 * index order on request. Each rule lives twice: as a full record, which is saved and linked into
 * name chains, and as a packed form, which the pass walks; pack_rule makes the second, and code
 * that switches a rule must change both. During a pass, conditions reach callbacks through
 * call_fact and actions through run_action, while the current-set pointers let those callbacks
 * switch rules. A set must be created before names are handed out, and a name must be handed out
 * before rules can chain to it. Loading empties the tables, so facts and actions have to be
 * registered again afterwards.
 */
#include "Engine/ai/rule_store.h"

#include "Engine/data/data_io.h"
#include "Platform/byte_order.h"

#include <cstring>

// ---- the rule record

namespace {
// Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12, and a chain end
// of -1 comes in as 0xFFFF and becomes FF FF.
void store_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
} // namespace

// The layout is a 16-byte header followed by 24 elements of 24 bytes, 16 + 576 = 592. decode reads
// the same offsets, so the two must change together.
void VOK_Rule::encode(uint8_t* out) const {
    // The gaps at bytes 14-15 and at bytes 6-7 of each element are not written below; clearing
    // first makes equal rules give equal records.
    std::memset(out, 0, record_size);
    plat_store_le32(out, static_cast<uint32_t>(in_use));
    plat_store_le32(out + 4, static_cast<uint32_t>(active));
    store_le16(out + 8, static_cast<uint16_t>(index));
    store_le16(out + 10, static_cast<uint16_t>(next));
    out[12] = condition_count;
    out[13] = total_count;
    for (int i = 0; i < max_elements; ++i) {
        uint8_t* e = out + 16 + i * 24;
        plat_store_le32(e, static_cast<uint32_t>(elements[i].kind));
        store_le16(e + 4, static_cast<uint16_t>(elements[i].id));
        for (int p = 0; p < 4; ++p)
            plat_store_le32(e + 8 + p * 4, static_cast<uint32_t>(elements[i].params[p]));
    }
}

// Takes the fields as they are, without judging them; load checks the links and calls
// rule_is_well_formed before it keeps the result.
VOK_Rule VOK_Rule::decode(const uint8_t* in) {
    VOK_Rule r;
    // Going through the signed type of the same width brings negative values back: FF FF at offset
    // 10 is read as 65535 and becomes -1 again.
    r.in_use = static_cast<int32_t>(plat_load_le32(in));
    r.active = static_cast<int32_t>(plat_load_le32(in + 4));
    r.index = static_cast<int16_t>(plat_load_le16(in + 8));
    r.next = static_cast<int16_t>(plat_load_le16(in + 10));
    r.condition_count = in[12];
    r.total_count = in[13];
    for (int i = 0; i < max_elements; ++i) {
        const uint8_t* e = in + 16 + i * 24;
        r.elements[i].kind = static_cast<int32_t>(plat_load_le32(e));
        r.elements[i].id = static_cast<int16_t>(plat_load_le16(e + 4));
        for (int p = 0; p < 4; ++p)
            r.elements[i].params[p] = static_cast<int32_t>(plat_load_le32(e + 8 + p * 4));
    }
    return r;
}

// ---- construction

namespace {
// Clamps before narrowing, since a plain cast would wrap: 70000 would turn into 4464, while here
// it becomes 65535. Negative sizes become 0.
uint16_t clamp_capacity(int n) {
    return static_cast<uint16_t>(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n);
}

// An index with room for 100 names but none handed out yet (count 0). Every head is -1, so a new
// name starts with an empty chain.
VOK_Rule_Name_Index fresh_names() {
    VOK_Rule_Name_Index n;
    n.capacity = VOK_Rule_Name_Index::step;
    n.heads.assign(n.capacity, -1);
    return n;
}
} // namespace

VOK_Rule_Store::VOK_Rule_Store(int string_capacity, int fact_capacity, int action_capacity,
                               int rule_set_count)
    : string_capacity_(clamp_capacity(string_capacity)), fact_capacity_(clamp_capacity(fact_capacity)),
      action_capacity_(clamp_capacity(action_capacity)) {
    // Slot i of sets_ and slot i of names_ belong together, so both vectors must keep the same
    // length.
    sets_.resize(clamp_capacity(rule_set_count));
    names_.resize(sets_.size());
}

VOK_Rule_Store::~VOK_Rule_Store() = default;

// Empties the contents but keeps the capacities, the number of slots and the callback context. The
// pass pointers are dropped too, because they point into the slots reset here.
void VOK_Rule_Store::clear() {
    strings_.clear();
    facts_.clear();
    actions_.clear();
    for (VOK_Rule_Set& s : sets_)
        s = VOK_Rule_Set();
    for (VOK_Rule_Name_Index& n : names_)
        n = VOK_Rule_Name_Index();
    current_rule_ = -1;
    current_set_ = nullptr;
    current_names_ = nullptr;
}

// ---- strings, facts, actions

int VOK_Rule_Store::add_string(const char* text) {
    // Ids are positions in the table, so strings are only appended; adding the same text twice
    // gives two ids.
    if (strings_.size() >= string_capacity_) return -1;
    // strnlen stops looking after 255 characters, so longer text is clipped without being read to
    // its end. Null is stored as an empty string and still takes an id.
    strings_.emplace_back(text ? text : "", text ? strnlen(text, max_string_length) : 0);
    return static_cast<int>(strings_.size()) - 1;
}

// The pointer belongs to the store. Adding a string can move the table, and clearing or loading
// empties it, so callers should not hold on to the pointer across those calls.
const char* VOK_Rule_Store::get_string(int id) const {
    return id >= 0 && id < string_count() ? strings_[static_cast<size_t>(id)].c_str() : "";
}

int VOK_Rule_Store::add_fact(int kind, int param_count, VOK_Fact_Callback callback) {
    if (facts_.size() >= fact_capacity_) return -1;
    VOK_Fact_Entry e;
    e.kind = kind;
    // Clamped rather than cast: 257 would wrap to 1 and slip under the four-parameter limit that
    // call_fact applies to live facts.
    e.param_count = static_cast<uint8_t>(param_count < 0 ? 0 : param_count > 255 ? 255 : param_count);
    e.callback = callback;
    facts_.push_back(e);
    return static_cast<int>(facts_.size()) - 1;
}

int VOK_Rule_Store::add_action(int param_count, VOK_Action_Callback callback) {
    if (actions_.size() >= action_capacity_) return -1;
    VOK_Action_Entry e;
    e.param_count = static_cast<uint8_t>(param_count < 0 ? 0 : param_count > 255 ? 255 : param_count);
    e.callback = callback;
    actions_.push_back(e);
    return static_cast<int>(actions_.size()) - 1;
}

// Points into the table, so a later add_fact may invalidate it.
const VOK_Fact_Entry* VOK_Rule_Store::fact(int id) const {
    return id >= 0 && id < fact_count() ? &facts_[static_cast<size_t>(id)] : nullptr;
}

const VOK_Action_Entry* VOK_Rule_Store::action(int id) const {
    return id >= 0 && id < action_count() ? &actions_[static_cast<size_t>(id)] : nullptr;
}

// Constant facts read as 0 until this has run, because call_fact returns their stored value
// without calling back. It therefore has to follow registration, and run again after a load and
// the registration that follows it.
void VOK_Rule_Store::refresh_facts() {
    for (VOK_Fact_Entry& e : facts_)
        if (e.kind == VOK_Fact_Entry::constant && e.callback) e.value = e.callback(context_, e, nullptr);
}

// ---- rule sets

const VOK_Rule_Set* VOK_Rule_Store::rule_set(int slot) const {
    return slot >= 0 && slot < rule_set_count() ? &sets_[static_cast<size_t>(slot)] : nullptr;
}

const VOK_Rule_Name_Index* VOK_Rule_Store::name_index(int slot) const {
    return slot >= 0 && slot < rule_set_count() ? &names_[static_cast<size_t>(slot)] : nullptr;
}

int VOK_Rule_Store::create_rule_set(int capacity) {
    for (size_t i = 0; i < sets_.size(); ++i) {
        VOK_Rule_Set& s = sets_[i];
        if (s.in_use) continue;
        s.in_use = 1;
        s.index = static_cast<int32_t>(i);
        // The cap of 2000 also keeps every rule index within the 16-bit index and next fields.
        s.capacity = static_cast<uint16_t>(capacity < 0                   ? 0
                                           : capacity > max_rule_capacity ? max_rule_capacity
                                                                          : capacity);
        s.count = 0;
        // All records are allocated up front, while packed and elements start empty and grow with
        // each rule added. That keeps packed[i] the counterpart of rules[i].
        s.rules.assign(s.capacity, VOK_Rule());
        s.packed.clear();
        s.elements.clear();
        names_[i] = fresh_names();
        return static_cast<int>(i);
    }
    return -1;
}

// Empties the set but keeps its slot and capacity. The names go as well, so name ids obtained
// earlier must be requested again through grow_rule_index.
int VOK_Rule_Store::reset_rule_set(int slot) {
    if (slot < 0 || slot >= rule_set_count() || !sets_[static_cast<size_t>(slot)].in_use) return 0;
    VOK_Rule_Set& s = sets_[static_cast<size_t>(slot)];
    s.count = 0;
    s.rules.assign(s.capacity, VOK_Rule());
    s.packed.clear();
    s.elements.clear();
    names_[static_cast<size_t>(slot)] = fresh_names();
    return 1;
}

int VOK_Rule_Store::add_rule(int slot, int name_id, const VOK_Rule& rule) {
    if (slot < 0 || slot >= rule_set_count()) return -1;
    VOK_Rule_Set& s = sets_[static_cast<size_t>(slot)];
    if (!s.in_use || s.count >= s.capacity) return -1;
    const int index = s.count++;
    VOK_Rule& r = s.rules[static_cast<size_t>(index)];
    // Copies the caller's rule, including its active flag, then replaces the fields the store
    // owns: in_use, index and next.
    r = rule;
    r.in_use = 1;
    r.index = static_cast<int16_t>(index);
    r.next = -1;
    VOK_Rule_Name_Index& n = names_[static_cast<size_t>(slot)];
    // Links the rule in front of its name's chain. If rules 3 and then 7 share a name, the head
    // becomes 7, rule 7 has next 3 and rule 3 has next -1. With an id that was not handed out,
    // such as -1, the rule is kept but belongs to no chain.
    if (name_id >= 0 && name_id < n.count) {
        r.next = n.heads[static_cast<size_t>(name_id)];
        n.heads[static_cast<size_t>(name_id)] = static_cast<int16_t>(index);
    }
    pack_rule(s, r);
    return index;
}

// Hands out ids in sequence and widens the head table by 100 when it is full. From 2000, another
// step would give 2100, over the limit, so the call returns -1.
int VOK_Rule_Store::grow_rule_index(int slot) {
    if (slot < 0 || slot >= rule_set_count() || !sets_[static_cast<size_t>(slot)].in_use) return -1;
    VOK_Rule_Name_Index& n = names_[static_cast<size_t>(slot)];
    if (n.count >= n.capacity) {
        if (n.capacity + VOK_Rule_Name_Index::step > VOK_Rule_Name_Index::limit) return -1;
        n.capacity = static_cast<uint16_t>(n.capacity + VOK_Rule_Name_Index::step);
        n.heads.resize(n.capacity, -1);
    }
    return n.count++;
}

// ---- evaluation

void VOK_Rule_Store::pack_rule(VOK_Rule_Set& set, const VOK_Rule& rule) {
    VOK_Packed_Rule p;
    // The start is an offset, not a pointer, because elements may move as it grows. After a first
    // rule with 5 used elements, the second one starts at 5.
    p.first = static_cast<uint32_t>(set.elements.size());
    // A record holds 24 elements: counts past them read nothing more.
    p.condition_count =
        rule.condition_count < VOK_Rule::max_elements ? rule.condition_count : VOK_Rule::max_elements;
    p.total_count = rule.total_count < VOK_Rule::max_elements ? rule.total_count : VOK_Rule::max_elements;
    p.active = rule.active != 0;
    // The pass reads conditions up to condition_count even when that is above total_count, so the
    // larger of the two decides how many elements are copied.
    const int used = p.condition_count > p.total_count ? p.condition_count : p.total_count;
    set.elements.insert(set.elements.end(), rule.elements, rule.elements + used);
    set.packed.push_back(p);
}

// Live facts call back on each use, once-per-pass facts on their first use after evaluate_rules
// clears cached, and other kinds just return the stored value.
inline int32_t VOK_Rule_Store::call_fact(VOK_Fact_Entry& entry, const int32_t* params) {
    switch (entry.kind) {
    case VOK_Fact_Entry::live:
        // With more than four parameters the callback is not run, since an element carries four;
        // the fact then keeps its stored value.
        if (entry.param_count <= 4 && entry.callback) entry.value = entry.callback(context_, entry, params);
        return entry.value;
    case VOK_Fact_Entry::once_per_pass:
        if (!entry.cached) {
            if (entry.callback) entry.value = entry.callback(context_, entry, nullptr);
            entry.cached = 1;
        }
        return entry.value;
    default:
        return entry.value;
    }
}

void VOK_Rule_Store::run_action(int id, const int32_t* params) {
    if (id < 0 || id >= action_count()) return;
    const VOK_Action_Entry& e = actions_[static_cast<size_t>(id)];
    // The limit of four keeps the copy below inside both p and the element's params. Passing a
    // copy also means the callback holds no pointer into the set's elements, which can move if it
    // adds a rule.
    if (e.param_count > 4 || !e.callback) return;
    // Only the entry's own parameters reach it; the rest read as 0.
    int32_t p[4] = {};
    for (int i = 0; i < e.param_count; ++i)
        p[i] = params[i];
    e.callback(context_, p);
}

// Finds the end of a prefix expression without calling any fact. For [and, fact, not, fact] from
// 0, the first operand ends at 2 and the second, not with its fact, at 4, so the result is 4.
int VOK_Rule_Store::skip_expression(const VOK_Rule_Element* elements, int position, int limit) {
    if (position < 0 || position >= limit) return -1;
    const VOK_Rule_Element& e = elements[position];
    switch (e.kind) {
    case VOK_Rule_Element::fact:
        return position + 1;
    case VOK_Rule_Element::logical_op: {
        const int first = skip_expression(elements, position + 1, limit);
        // A not has a single operand, so its end is the end of the expression; a failed first
        // operand is passed on as -1.
        if (e.id == rule_op_not || first < 0) return first;
        return skip_expression(elements, first, limit);
    }
    case VOK_Rule_Element::list_op: {
        // A list is the operator, an item_count element whose id says how many items follow, then
        // the items. With 2 plain facts from 0, the items start at 2 and the result is 4.
        if (position + 1 >= limit || elements[position + 1].kind != VOK_Rule_Element::item_count) return -1;
        int p = position + 2;
        const int items = elements[position + 1].id;
        if (items < 0) return -1;
        for (int i = 0; i < items && p >= 0; ++i)
            p = skip_expression(elements, p, limit);
        return p;
    }
    default:
        return -1;
    }
}

inline bool VOK_Rule_Store::fact_holds(const VOK_Rule_Element& e) {
    // A fact id past the registered table (a rule of an older vocabulary) is false.
    if (e.id < 0 || e.id >= fact_count()) return false;
    return call_fact(facts_[static_cast<size_t>(e.id)], e.params) != 0;
}

// Consumes one expression and moves position past it, so nested calls and evaluate_rules continue
// where it stopped.
bool VOK_Rule_Store::evaluate_condition(const VOK_Rule_Element* elements, int limit, int& position) {
    if (position < 0 || position >= limit) {
        // Moving to the limit ends the caller's loop over the conditions.
        position = limit;
        return false;
    }
    const VOK_Rule_Element& e = elements[position++];
    if (e.kind == VOK_Rule_Element::fact) return fact_holds(e);
    // An operand: a plain fact at once, without a call of the general walk.
    const auto operand = [&]() {
        if (position >= 0 && position < limit && elements[position].kind == VOK_Rule_Element::fact)
            return fact_holds(elements[position++]);
        return evaluate_condition(elements, limit, position);
    };
    if (e.kind == VOK_Rule_Element::list_op) {
        if (position >= limit) return false;
        const int items = elements[position++].id;
        const bool is_or = e.id == rule_op_or_list;
        for (int i = 0; i < items; ++i) {
            const bool v = operand();
            // A true item settles an or list and a false one an and list. The remaining items are
            // skipped, so their callbacks do not run, unlike the operands of the two-operand
            // operators below.
            if (v == is_or) {
                // Decided: skip the items left so evaluation goes on after the list.
                for (++i; i < items && position >= 0 && position < limit; ++i)
                    position = skip_expression(elements, position, limit);
                // skip_expression gives -1 for a broken item; going to the limit keeps position a
                // valid bound for the caller.
                if (position < 0) position = limit;
                return is_or;
            }
        }
        // No item decided the list: an and list holds, an or list does not. An empty list gives
        // the same answers.
        return !is_or;
    }
    if (e.kind != VOK_Rule_Element::logical_op) return false;
    if (e.id == rule_op_not) return !operand();
    // Both operands, always and in order: their callbacks may have effects.
    const bool a = operand();
    const bool b = operand();
    switch (e.id) {
    case rule_op_and:
        return a && b;
    case rule_op_xor:
        return a != b;
    case rule_op_or:
        return a || b;
    case rule_op_nor:
        return !a && !b;
    case rule_op_xnor:
        return a == b;
    case rule_op_nand:
        return !(a && b);
    default:
        return false;
    }
}

int VOK_Rule_Store::evaluate_rules(int slot, int32_t* result) {
    if (slot < 0 || slot >= rule_set_count() || !sets_[static_cast<size_t>(slot)].in_use) return 0;
    VOK_Rule_Set& set = sets_[static_cast<size_t>(slot)];
    // Set for the length of the pass, so that callbacks can use disable_current_rule and the chain
    // calls, which do nothing without them.
    current_set_ = &set;
    current_names_ = &names_[static_cast<size_t>(slot)];
    // Only marks the values stale; the callback runs when a condition first needs the fact, and
    // not at all if none does.
    for (VOK_Fact_Entry& f : facts_)
        if (f.kind == VOK_Fact_Entry::once_per_pass) f.cached = 0;
    // Taken before any action runs. The loop reads set.count afresh, so a rule added by an action
    // is still reached in this pass but is not in the reported count.
    const uint16_t count = set.count;
    uint32_t fired = 0;
    // The pass walks the packed rules. Actions may switch rules on and off (both forms follow), so
    // each rule's flag is read when the pass reaches it, and elements are found by index again
    // after each action.
    for (int i = 0; i < set.count; ++i) {
        const VOK_Packed_Rule& rule = set.packed[static_cast<size_t>(i)];
        if (!rule.active) continue;
        current_rule_ = i;
        const VOK_Rule_Element* elements = set.elements.data() + rule.first;
        const int conditions = rule.condition_count;
        int position = 0;
        bool holds = true;
        // The top-level expressions are joined by and: the first false one ends the check, and a
        // rule without conditions holds.
        while (holds && position < conditions) {
            // A plain fact, the most common condition, without the general walk.
            const VOK_Rule_Element& e = elements[position];
            if (e.kind == VOK_Rule_Element::fact) {
                ++position;
                holds = fact_holds(e);
            } else {
                holds = evaluate_condition(elements, conditions, position);
            }
        }
        if (!holds) continue;
        // Copied before the actions run, because an action that adds a rule can move packed and
        // leave the rule reference dangling. It also means that a rule which disables itself still
        // finishes its remaining actions.
        const uint32_t first = rule.first;
        const int total = rule.total_count;
        for (int a = conditions; a < total; ++a) {
            const VOK_Rule_Element& action = set.elements[first + static_cast<uint32_t>(a)];
            run_action(action.id, action.params);
        }
        ++fired;
    }
    // With 3 of 40 rules fired this is 3 * 65536 + 40 = 196648. The count fits the low half
    // because a set holds at most 2000 rules.
    if (result) *result = static_cast<int32_t>((fired << 16) | count);
    current_rule_ = -1;
    current_set_ = nullptr;
    current_names_ = nullptr;
    return 1;
}

// Takes effect from the next pass, since the flag of the rule under evaluation has already been
// read. Outside a pass it returns 0.
int VOK_Rule_Store::disable_current_rule() {
    if (!current_set_ || current_rule_ < 0) return 0;
    current_set_->rules[static_cast<size_t>(current_rule_)].active = 0;
    current_set_->packed[static_cast<size_t>(current_rule_)].active = 0;
    return 1;
}

// Works on the set being walked, so it returns 0 outside a pass. Rules later in the order follow
// the new flag in this same pass, earlier ones in the next. A name without rules changes nothing
// and still returns 1.
int VOK_Rule_Store::set_chain(int name_id, int32_t active) {
    if (!current_set_ || !current_names_ || name_id < 0 || name_id >= current_names_->capacity) return 0;
    // The chain runs from the newest rule of the name to older ones; bounded by the set's count so a
    // damaged chain cannot loop.
    int index = current_names_->heads[static_cast<size_t>(name_id)];
    for (int steps = 0; index >= 0 && index < current_set_->count && steps < current_set_->count; ++steps) {
        VOK_Rule& r = current_set_->rules[static_cast<size_t>(index)];
        // The record's flag is the one saved, the packed flag the one the pass reads.
        r.active = active;
        current_set_->packed[static_cast<size_t>(index)].active = active != 0;
        index = r.next;
    }
    return 1;
}

int VOK_Rule_Store::disable_rule_chain(int name_id) {
    return set_chain(name_id, 0);
}

int VOK_Rule_Store::enable_rule_chain(int name_id) {
    return set_chain(name_id, 1);
}

// ---- saved block

int VOK_Rule_Store::save(VOK_Data_Out& out) const {
    out.u16(string_capacity_);
    out.u16(static_cast<uint16_t>(strings_.size()));
    out.i32(0);
    for (const std::string& s : strings_) {
        out.i32(static_cast<int32_t>(s.size()));
        out.write(s.data(), s.size());
    }
    out.u16(fact_capacity_);
    out.u16(action_capacity_);
    out.u16(static_cast<uint16_t>(sets_.size()));
    uint8_t record[VOK_Rule::record_size];
    // The packed form is not written, because load rebuilds it from the records. Only the first
    // count records go out; the spare capacity is restored as default rules.
    for (const VOK_Rule_Set& s : sets_) {
        out.i32(s.in_use);
        out.i32(s.index);
        out.u16(s.capacity);
        out.u16(s.count);
        out.i32(0);
        // An unused slot is just its 16-byte header, and load skips ahead on the same flag.
        if (!s.in_use) continue;
        for (int i = 0; i < s.count; ++i) {
            s.rules[static_cast<size_t>(i)].encode(record);
            out.write(record, sizeof record);
        }
    }
    for (size_t slot = 0; slot < names_.size(); ++slot) {
        const VOK_Rule_Name_Index& n = names_[slot];
        out.u16(n.capacity);
        out.u16(n.count);
        out.i32(0);
        if (!sets_[slot].in_use) continue;
        for (int i = 0; i < n.count; ++i)
            out.i16(n.heads[static_cast<size_t>(i)]);
    }
    return 1;
}

// Checks structure only. Fact and action ids are not compared with the tables, which are empty
// during a load; fact_holds and run_action check them on use.
bool VOK_Rule_Store::rule_is_well_formed(const VOK_Rule& rule) {
    const int conditions = rule.condition_count, total = rule.total_count;
    if (conditions > total || total > VOK_Rule::max_elements) return false;
    // Covers all 24 elements, including those past total, so unused ones also need a valid kind.
    for (int i = 0; i < VOK_Rule::max_elements; ++i) {
        const VOK_Rule_Element& e = rule.elements[i];
        if (e.kind < 0 || e.kind > VOK_Rule_Element::item_count) return false;
        if (e.kind == VOK_Rule_Element::logical_op && (e.id < rule_op_not || e.id > rule_op_nand))
            return false;
        if (e.kind == VOK_Rule_Element::list_op && e.id != rule_op_and_list && e.id != rule_op_or_list)
            return false;
    }
    int position = 0;
    // Each expression must end within the conditions. [and, fact, fact] with a count of 3 ends at
    // 3 and passes; with a count of 2 the second operand starts at the limit, skip_expression
    // returns -1 and the rule is refused.
    while (position < conditions) {
        position = skip_expression(rule.elements, position, conditions);
        if (position < 0) return false;
    }
    for (int i = conditions; i < total; ++i)
        if (rule.elements[i].kind != VOK_Rule_Element::action) return false;
    return true;
}

// Reads everything into local tables and moves them into the store only at the end, so a refused
// block leaves nothing half loaded.
bool VOK_Rule_Store::load(VOK_Data_In& in) {
    clear();
    auto refuse = [&](const char* why) {
        in.fail(why);
        clear();
        return false;
    };
    const uint16_t string_capacity = in.u16();
    const uint16_t string_count = in.u16();
    in.i32();
    if (in.failed()) return refuse("rule store cut short");
    // Capacities no larger than this store's: a saved block cannot make it grow past its sizes.
    if (string_capacity > string_capacity_ || string_count > string_capacity)
        return refuse("rule store: more strings than room");
    // Each string takes at least the 4 bytes of its length, so a count the remaining data cannot
    // cover is turned down before memory is reserved for it.
    if (!in.can_hold(string_count, 4)) return refuse("rule store: string count past the end");
    std::vector<std::string> strings;
    strings.reserve(string_count);
    for (int i = 0; i < string_count; ++i) {
        const int32_t length = in.i32();
        if (in.failed() || length < 0 || length > max_string_length || !in.can_hold(length, 1))
            return refuse("rule store: bad string length");
        std::string s(static_cast<size_t>(length), '\0');
        in.read(s.data(), s.size());
        // A string holds no terminator of its own: it would cut the text short.
        if (s.find('\0') != std::string::npos) return refuse("rule store: string with a terminator inside");
        strings.push_back(std::move(s));
    }
    const uint16_t fact_capacity = in.u16();
    const uint16_t action_capacity = in.u16();
    const uint16_t set_count = in.u16();
    if (in.failed()) return refuse("rule store cut short");
    if (fact_capacity > fact_capacity_ || action_capacity > action_capacity_ || set_count > sets_.size())
        return refuse("rule store: tables larger than the store's");
    // Each slot needs at least its 16-byte set header and its 8-byte name-index header.
    if (!in.can_hold(set_count, 16 + 8)) return refuse("rule store: slot count past the end");
    std::vector<VOK_Rule_Set> sets(set_count);
    uint8_t record[VOK_Rule::record_size];
    for (int slot = 0; slot < set_count; ++slot) {
        VOK_Rule_Set& s = sets[static_cast<size_t>(slot)];
        s.in_use = in.i32();
        s.index = in.i32();
        s.capacity = in.u16();
        s.count = in.u16();
        in.i32();
        if (in.failed()) return refuse("rule store cut short");
        if (s.in_use != 0 && s.in_use != 1) return refuse("rule store: bad slot flag");
        if (!s.in_use) {
            // Drops whatever index and sizes an unused slot carried, so it is the same as a fresh
            // one.
            s = VOK_Rule_Set();
            continue;
        }
        if (s.index != slot || s.count > s.capacity || s.capacity > max_rule_capacity)
            return refuse("rule store: bad slot record");
        if (!in.can_hold(s.count, VOK_Rule::record_size))
            return refuse("rule store: rule count past the end");
        s.rules.assign(s.capacity, VOK_Rule());
        for (int i = 0; i < s.count; ++i) {
            in.read(record, sizeof record);
            VOK_Rule r = VOK_Rule::decode(record);
            // Checked before the record is kept, so fields decoded from a failed read do not reach
            // the set.
            if (in.failed()) return refuse("rule store cut short");
            // The index is the position, and a chain only points back, so it ends.
            if (r.in_use != 1 || r.index != i || r.next < -1 || r.next >= i || !rule_is_well_formed(r))
                return refuse("rule store: bad rule record");
            s.rules[static_cast<size_t>(i)] = r;
            // Called in index order, as add_rule does, so packed[i] again matches rules[i].
            pack_rule(s, r);
        }
    }
    std::vector<VOK_Rule_Name_Index> names(set_count);
    for (int slot = 0; slot < set_count; ++slot) {
        VOK_Rule_Name_Index& n = names[static_cast<size_t>(slot)];
        n.capacity = in.u16();
        n.count = in.u16();
        in.i32();
        if (in.failed()) return refuse("rule store cut short");
        const VOK_Rule_Set& s = sets[static_cast<size_t>(slot)];
        if (!s.in_use) {
            n = VOK_Rule_Name_Index();
            continue;
        }
        if (n.count > n.capacity || n.capacity > VOK_Rule_Name_Index::limit)
            return refuse("rule store: bad name index");
        if (!in.can_hold(n.count, 2)) return refuse("rule store: name count past the end");
        n.heads.assign(n.capacity, -1);
        for (int i = 0; i < n.count; ++i) {
            const int16_t head = in.i16();
            // A head is -1 or an existing rule. Together with the check that next is below the
            // rule's own index, every loaded chain stays inside the set and ends.
            if (head < -1 || head >= s.count) return refuse("rule store: bad chain head");
            n.heads[static_cast<size_t>(i)] = head;
        }
        if (in.failed()) return refuse("rule store cut short");
    }
    // Nothing can be refused from here on. The store takes over the block's capacities and slot
    // count, which may be smaller than its own were, while the callback context stays as it was.
    string_capacity_ = string_capacity;
    strings_ = std::move(strings);
    fact_capacity_ = fact_capacity;
    action_capacity_ = action_capacity;
    sets_ = std::move(sets);
    names_ = std::move(names);
    return true;
}
