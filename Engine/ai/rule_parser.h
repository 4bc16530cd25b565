#pragma once
// The reader of the computer players' rule scripts (".per"): a lexer, a preprocessor of conditional
// sections and a parser of rules and constants into one rule set of the store it derives from.
//
// A script names further scripts by bare name ("load", "load-random"); the reader asks a script
// source for their texts, so files, archives and tests feed it alike. A load stops at its first
// error, which the caller's error record receives (code, text, script name, line).
//
// The symbol tables (vocabulary, constants, symbols, rule names) are not part of saved games: the
// game layer registers its vocabulary again after a load.
#include "Engine/ai/rule_store.h"
#include "Engine/foundation/string_hash.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The record of the first error of a failed load; 396 bytes as the error dialog reads it.
struct VOK_Script_Error {
    char file_name[260] = {}; // the script the error was found in
    int32_t line = -1;        // -1 where no line applies
    char text[128] = {};      // the offending word, else empty
    int32_t code = 25;
};

// Error codes of a load, with texts for the error dialog.
enum VOK_Script_Error_Code : int32_t {
    script_error_constant_defined = 0,
    script_error_open_failed = 1,
    script_error_read_failed = 2,
    script_error_identifier = 3,
    script_error_keyword = 4,
    script_error_directive = 5,
    script_error_list_full = 6,
    script_error_missing_arrow = 7,
    script_error_missing_close = 8,
    script_error_missing_quote = 9,
    script_error_missing_end_if = 10,
    script_error_missing_file_name = 11,
    script_error_missing_identifier = 12,
    script_error_missing_keyword = 13,
    script_error_missing_lhs = 14,
    script_error_missing_open = 15,
    script_error_missing_symbol = 16,
    script_error_missing_rhs = 17,
    script_error_no_rules = 18,
    script_error_nesting = 19,
    script_error_rule_too_long = 20,
    script_error_string_table_full = 21,
    script_error_undocumented = 22,
    script_error_unexpected_else = 23,
    script_error_unexpected_end_if = 24,
    script_error_unexpected = 25,
    script_error_unexpected_end = 26,
};
// The dialog text of a code; the undocumented error's for codes without one.
const char* vok_script_error_text(int code);

// Where the reader finds the scripts a load names.
class VOK_Script_Source {
  public:
    virtual ~VOK_Script_Source() = default;
    // The whole text of the named script (a bare name, without extension): 1, 0 when it cannot be
    // opened, -1 when it cannot be read.
    virtual int read(const char* script_name, std::string& text) = 0;
};

// Scripts as "<folder>/<name>.per" files (real paths); a file larger than max_bytes is unreadable.
class VOK_Script_Folder : public VOK_Script_Source {
  public:
    explicit VOK_Script_Folder(std::string folder, size_t max_bytes = 16u << 20)
        : folder_(std::move(folder)), max_bytes_(max_bytes) {}
    int read(const char* script_name, std::string& text) override;

  private:
    std::string folder_;
    size_t max_bytes_;
};

// Kinds of the symbol tables' entries.
enum VOK_Script_Symbol_Kind : uint8_t {
    symbol_action = 0,
    symbol_logical_op = 1,
    symbol_constant = 2,
    symbol_fact = 3,
    symbol_rule_name = 4,
    symbol_preprocessor = 5,
    symbol_list_op = 6,
};

class VOK_Rule_Parser : public VOK_Rule_Store {
  public:
    // A name entered in the global table, in the order of registration (tools list them).
    struct Registered {
        uint8_t kind;
        int16_t value;
        std::string name;
    };
    static constexpr int global_buckets = 1013;
    static constexpr int set_buckets = 211;
    static constexpr int max_sections = 50;
    static constexpr int load_stack_size = 10;

    VOK_Rule_Parser(int string_capacity = world_strings, int fact_capacity = world_facts,
                    int action_capacity = world_actions, int rule_set_count = world_rule_sets);
    ~VOK_Rule_Parser() override;

    // ---- registration: each 1 when the name now has the given value, else 0
    int register_logical_op(const char* name, int id);
    int register_list_op(const char* name, int id);
    int register_constant(const char* name, int value);
    int define_symbol(const char* name);
    int define_set_constant(int slot, const char* name, int value);
    int define_set_symbol(int slot, const char* name);
    int register_fact(const char* name, int kind, int param_count, VOK_Fact_Callback callback);
    int register_action(const char* name, int param_count, VOK_Action_Callback callback);
    // The action's first parameter may name a rule of the set ("enable-rule"): a word that is no
    // constant is taken as a rule name, known or new, and its name id is the value.
    int take_rule_names(const char* action_name);
    // A global symbol's record of that kind, or null.
    const VOK_Hash_Record* find_symbol(const char* name, uint8_t kind) const;
    const VOK_Hash_Record* find_set_symbol(int slot, const char* name, uint8_t kind) const;
    const std::vector<Registered>& registrations() const { return registered_; }

    // ---- rule sets and loading
    int open_rule_set(int capacity);
    int clear_rule_set(int slot);
    // Loads the named script into the slot, after its rules, for a player of the civilization
    // (whose "ut-" and "unit-" names take its own variants). 1, or 0 with the error filled.
    int load_script(int player, int civilization, int slot, const char* script_name, VOK_Script_Source& source,
                    VOK_Script_Error& error);

    // Reads a saved store; the symbol tables start empty.
    bool load(VOK_Data_In& in);

  private:
    struct File {
        std::string text;   // the whole script, CR before LF dropped
        size_t offset = 0;  // of the next line in text
        std::string line;   // the current piece of at most 255 characters
        size_t read = 0;    // read position in line
        std::string name;   // the script name
        int32_t line_number = 0;
    };
    enum Token : int { token_none = 0, token_atom = 1, token_open = 2, token_close = 3, token_quoted = 4 };

    VOK_String_Hash* set_table(int slot);
    bool parse_file(const std::string& name);
    // 2 with a token, 1 at the end of the file, 0 on an error.
    int next_token();
    // A token inside a command: the end of the file there is error 26.
    bool next_in_command();
    bool preprocess();
    bool parse_command();
    bool parse_load(const std::string& name);
    bool parse_load_random();
    bool parse_rule();
    bool parse_constant();
    bool parse_fact();
    bool parse_operand();
    bool parse_action();
    bool advance_position();
    bool resolve_parameter(const char* atom, int32_t& value);
    int rule_name_id(const char* name);
    bool set_error(int code, const char* text = nullptr);

    std::unique_ptr<VOK_String_Hash> global_;
    std::vector<std::unique_ptr<VOK_String_Hash>> set_tables_;
    std::vector<uint8_t> rule_name_actions_; // by action id
    std::vector<Registered> registered_;
    int put_global(const char* name, uint8_t kind, int value);
    // the rule under construction
    int position_ = 0;
    VOK_Rule rule_;
    int rule_name_id_ = -1;
    // the load under way
    int slot_ = -1;
    int player_ = -1;
    int civilization_ = 0;
    bool rule_read_ = false;
    int active_ = 1;
    int depth_ = 0;
    int saved_active_[max_sections] = {};
    int token_class_ = token_none;
    std::string token_;
    File file_;
    std::vector<File> load_stack_;
    VOK_Script_Source* source_ = nullptr;
    VOK_Script_Error* error_ = nullptr;
    bool error_set_ = false;
};

// The civilization's own unit type of a "ut-" constant's value, or the value.
int vok_script_unit_type(int value, int civilization);
