#pragma once
// The computer players' rule store: one per world, shared by every computer player of it. It keeps
// the quoted strings of the scripts, the fact and action keywords (each bound to a callback of the
// game layer) and up to a fixed number of rule sets, one per computer player that loaded a script,
// and runs one evaluation pass over a set on request.
//
// Callbacks get the context pointer the game layer installs (set_callback_context): the store holds
// no process-wide state, so two worlds keep two stores side by side.
//
// Saved block (save / load), little-endian:
//   string capacity u16, string count u16, 4 bytes without meaning;
//   per string: length i32 and the characters without terminator;
//   fact capacity u16, action capacity u16, rule-set count u16;
//   per slot: in use i32, slot index i32, rule capacity u16, rule count u16, 4 bytes without meaning,
//     and when in use its rules as 592-byte records;
//   per slot: name-index capacity u16, name count u16, 4 bytes without meaning, and when in use the
//     name count of 16-bit chain heads.
// The fact and action tables are not saved: they come back empty with their capacities, and the game
// layer registers its vocabulary again in the same order, so the ids inside the rules keep meaning.
// The loader refuses a block whose capacities exceed this store's sizes (2000 rules a set), whose
// counts exceed their capacities or the bytes left, or whose rules are not well formed (see
// rule_is_well_formed), leaving the store empty.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;

// One element of a rule: a condition part or an action.
struct VOK_Rule_Element {
    enum Kind : int32_t { empty = 0, action = 1, logical_op = 2, fact = 3, list_op = 4, item_count = 5 };
    int32_t kind = empty;
    int16_t id = -1; // action, operator or fact id; for an item count, the items of its list
    int32_t params[4] = {};
};

// A rule: its conditions in prefix order, then its actions. Saved as a 592-byte record.
struct VOK_Rule {
    static constexpr int max_elements = 24;
    static constexpr int record_size = 592;
    int32_t in_use = 0;
    int32_t active = 0;
    int16_t index = -1;
    int16_t next = -1; // the previous rule of the same name, -1 at the end of the chain
    uint8_t condition_count = 0;
    uint8_t total_count = 0;
    VOK_Rule_Element elements[max_elements];

    void reset() { *this = VOK_Rule(); }
    void encode(uint8_t* out) const;
    static VOK_Rule decode(const uint8_t* in);
};

// Logical operators by id (0 not, 1 and .. 6 nand) and the two list operators.
enum VOK_Rule_Operator : int16_t {
    rule_op_not = 0,
    rule_op_and = 1,
    rule_op_xor = 2,
    rule_op_or = 3,
    rule_op_nor = 4,
    rule_op_xnor = 5,
    rule_op_nand = 6,
    rule_op_and_list = 7,
    rule_op_or_list = 8,
};

struct VOK_Fact_Entry;
// A fact's callback: the context installed in the store, the entry, and its parameters (as many as
// the entry's parameter count; none for once-per-pass and constant facts). Nonzero is true.
using VOK_Fact_Callback = int32_t (*)(void* context, VOK_Fact_Entry& entry, const int32_t* params);
using VOK_Action_Callback = void (*)(void* context, const int32_t* params);

struct VOK_Fact_Entry {
    enum Kind : int32_t { live = 1, once_per_pass = 2, constant = 3 };
    int32_t kind = live;
    int32_t cached = 0;
    int32_t value = 0;
    uint8_t param_count = 0;
    VOK_Fact_Callback callback = nullptr;
};

struct VOK_Action_Entry {
    uint8_t param_count = 0;
    VOK_Action_Callback callback = nullptr;
};

// A rule as a pass reads it: where its elements start among the set's packed elements, its counts
// (clipped to the elements a record holds) and its active flag, kept equal to the record's.
struct VOK_Packed_Rule {
    uint32_t first = 0;
    uint8_t condition_count = 0;
    uint8_t total_count = 0;
    uint8_t active = 0;
};

struct VOK_Rule_Set {
    int32_t in_use = 0;
    int32_t index = -1;
    uint16_t capacity = 0;
    uint16_t count = 0;
    std::vector<VOK_Rule> rules; // capacity entries while in use
    // The form a pass walks, made beside the records as rules are added or loaded: each rule's used
    // elements one after another, so a pass reads a few bytes a rule rather than a whole record.
    std::vector<VOK_Packed_Rule> packed; // count entries
    std::vector<VOK_Rule_Element> elements;
};

struct VOK_Rule_Name_Index {
    static constexpr int step = 100;
    static constexpr int limit = 2000;
    uint16_t capacity = 0;
    uint16_t count = 0;
    std::vector<int16_t> heads; // capacity entries, -1 = no rule
};

class VOK_Rule_Store {
  public:
    // Capacities of a world's store.
    static constexpr int world_strings = 2500;
    static constexpr int world_facts = 120;
    static constexpr int world_actions = 100;
    static constexpr int world_rule_sets = 8;
    static constexpr int player_rules = 2000;
    // The most rules a set holds (a set asked for more gets this many).
    static constexpr int max_rule_capacity = 2000;
    static constexpr int max_string_length = 255;

    VOK_Rule_Store(int string_capacity = world_strings, int fact_capacity = world_facts,
                   int action_capacity = world_actions, int rule_set_count = world_rule_sets);
    virtual ~VOK_Rule_Store();
    VOK_Rule_Store(const VOK_Rule_Store&) = delete;
    VOK_Rule_Store& operator=(const VOK_Rule_Store&) = delete;

    // ---- strings, facts, actions
    // The string's id, or -1 when the table is full. Texts longer than 255 characters are clipped.
    int add_string(const char* text);
    // The text of an id; empty outside the table.
    const char* get_string(int id) const;
    int string_count() const { return static_cast<int>(strings_.size()); }
    int string_capacity() const { return string_capacity_; }
    int add_fact(int kind, int param_count, VOK_Fact_Callback callback);
    int add_action(int param_count, VOK_Action_Callback callback);
    int fact_count() const { return static_cast<int>(facts_.size()); }
    int action_count() const { return static_cast<int>(actions_.size()); }
    const VOK_Fact_Entry* fact(int id) const;
    const VOK_Action_Entry* action(int id) const;
    // Computes every constant fact once.
    void refresh_facts();
    void set_callback_context(void* context) { context_ = context; }
    void* callback_context() const { return context_; }

    // ---- rule sets
    int rule_set_count() const { return static_cast<int>(sets_.size()); }
    const VOK_Rule_Set* rule_set(int slot) const;
    const VOK_Rule_Name_Index* name_index(int slot) const;
    // The first free slot, now in use with room for capacity rules; -1 when none is free.
    int create_rule_set(int capacity);
    // 1, or 0 for a slot outside the store or not in use.
    int reset_rule_set(int slot);
    // The new rule's index, or -1 when the set is full or the slot bad. With a name id (from
    // grow_rule_index) the rule goes in front of that name's chain.
    int add_rule(int slot, int name_id, const VOK_Rule& rule);
    // The next free name id of the slot, or -1 for a bad slot or at 2000 names.
    int grow_rule_index(int slot);

    // ---- evaluation
    // One pass over the slot's set: every active rule whose conditions hold runs its actions. 1, or
    // 0 for a bad slot (result untouched). The result takes (fired << 16) | rules at the start.
    int evaluate_rules(int slot, int32_t* result = nullptr);
    // During a pass: the rule under evaluation; -1 outside.
    int current_rule_index() const { return current_rule_; }
    int disable_current_rule();
    int disable_rule_chain(int name_id);
    int enable_rule_chain(int name_id);

    // ---- saved block
    int save(VOK_Data_Out& out) const;
    // Reads a block over this store; false (the store as constructed) when it is refused.
    bool load(VOK_Data_In& in);
    // The conditions and counts of a rule are sound: conditions <= total <= 24, element kinds 0-5,
    // the conditions whole prefix expressions ending exactly at the condition count, actions of
    // kind 1.
    static bool rule_is_well_formed(const VOK_Rule& rule);

  protected:
    int32_t call_fact(VOK_Fact_Entry& entry, const int32_t* params);
    void run_action(int id, const int32_t* params);

  private:
    // The value of the condition expression at position among elements [0, limit); position moves
    // past it.
    bool evaluate_condition(const VOK_Rule_Element* elements, int limit, int& position);
    bool fact_holds(const VOK_Rule_Element& element);
    // The position after the expression at position; -1 when it passes the limit.
    static int skip_expression(const VOK_Rule_Element* elements, int position, int limit);
    // Adds the rule's evaluation form to the set's packed rules.
    static void pack_rule(VOK_Rule_Set& set, const VOK_Rule& rule);
    int set_chain(int name_id, int32_t active);
    void clear();

    uint16_t string_capacity_;
    std::vector<std::string> strings_;
    uint16_t fact_capacity_;
    std::vector<VOK_Fact_Entry> facts_;
    uint16_t action_capacity_;
    std::vector<VOK_Action_Entry> actions_;
    std::vector<VOK_Rule_Set> sets_;
    std::vector<VOK_Rule_Name_Index> names_;
    void* context_ = nullptr;
    // the pass under way
    int current_rule_ = -1; // index of the rule under evaluation
    VOK_Rule_Set* current_set_ = nullptr;
    VOK_Rule_Name_Index* current_names_ = nullptr;
};
