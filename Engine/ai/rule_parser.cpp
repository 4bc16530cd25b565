/*
 * Turns script text into rules of the underlying rule store and keeps the name tables the text is
 * read against. load_script sets up the parse state and starts parse_file, which pulls tokens from
 * next_token and passes parenthesised commands to parse_command and bare atoms to preprocess. A
 * rule is built in rule_ with position_ as the write index and is stored once complete, if its
 * section is active. Facts, actions and operators have to be registered before a script using them
 * is loaded. The first failure is recorded by set_error, and false then travels up the whole call
 * chain.
 */
#include "Engine/ai/rule_parser.h"

#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/text_compare.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstring>

// ---- error texts and the script folder

const char* vok_script_error_text(int code) {
    static const char* const texts[] = {
        "ERR2012: Constant Already Defined",
        "ERR5001: File open failed",
        "ERR5002: File read failed",
        "ERR2005: Invalid identifier",
        "ERR2003: Invalid keyword",
        "ERR3001: Invalid preprocessor directive",
        "ERR6001: List full",
        "ERR2008: Missing arrow",
        "ERR2011: Missing closing parenthesis",
        "ERR2010: Missing closing quote",
        "ERR3006: Missing #end-if",
        "ERR2006: Missing file name",
        "ERR2004: Missing identifier",
        "ERR2002: Missing keyword",
        "ERR2007: Missing left-hand side ( LHS ) of the rule",
        "ERR2001: Missing opening parenthesis",
        "ERR3002: Missing preprocessor symbol",
        "ERR2009: Missing right-hand side ( RHS ) of the rule",
        "ERR8001: No rules",
        "ERR3003: Preprocessor nesting too deep",
        "ERR6002: Rule too long",
        "ERR6003: String table full",
        "ERR9000: Undocumented error",
        "ERR3004: Unexpected #else",
        "ERR3005: Unexpected #end-if",
        "ERR9001: Unexpected error",
        "ERR2013: Unexpected end-of-file",
    };
    // The code is the index, so the texts have to stand in the order of the script_error_ codes. A
    // code outside the table answers with the undocumented text.
    return code >= 0 && code <= script_error_unexpected_end ? texts[code] : texts[script_error_undocumented];
}

// Answers 1 when the text was read, 0 when the path is no usable regular file, and -1 when the
// file is above max_bytes_ or the read fails. parse_file reports 0 as an open error and -1 as a
// read error.
int VOK_Script_Folder::read(const char* script_name, std::string& text) {
    const std::string path = folder_ + "/" + script_name + ".per";
    uint64_t size = 0;
    if (!plat_regular_file_problem(path.c_str(), &size).empty()) return 0;
    if (size > max_bytes_) return -1;
    return plat_read_whole_file(path.c_str(), &text, max_bytes_) ? 1 : -1;
}

// ---- civilization variants of "ut-" names

namespace {
// Groups of unit types, one id per civilization 1 to 8.
const int16_t script_unit_groups[25][8] = {
    {306, 307, 309, 308, 40, 310, 552, 553},  {301, 302, 304, 303, 42, 305, 550, 551},
    {261, 262, 264, 263, 43, 265, 566, 567},  {251, 252, 254, 253, 44, 255, 562, 563},
    {246, 247, 249, 248, 45, 250, 560, 561},  {431, 432, 434, 433, 49, 435, 513, 514},
    {426, 427, 429, 428, 50, 430, 511, 512},  {421, 422, 424, 423, 51, 425, 509, 510},
    {441, 442, 444, 443, 52, 445, 515, 516},  {416, 417, 419, 418, 53, 420, 537, 508},
    {241, 242, 244, 243, 55, 245, 558, 559},  {341, 342, 344, 343, 56, 345, 540, 541},
    {331, 332, 334, 333, 57, 335, 538, 539},  {346, 347, 349, 348, 59, 350, 542, 543},
    {236, 237, 239, 238, 86, 240, 556, 557},  {256, 257, 259, 258, 90, 260, 564, 565},
    {222, 223, 225, 224, 93, 226, 544, 545},  {227, 228, 229, 230, 94, 231, 546, 547},
    {311, 312, 314, 313, 99, 315, 554, 555},  {376, 377, 379, 378, 107, 380, 521, 522},
    {366, 367, 369, 368, 108, 370, 517, 518}, {381, 382, 384, 383, 109, 385, 523, 524},
    {371, 372, 374, 373, 110, 375, 519, 520}, {472, 474, 476, 475, 113, 477, 533, 534},
    {131, 182, 286, 200, 165, 287, 116, 121},
};

// Only the text is folded to lower case, so the prefix has to be given in lower case. A text
// shorter than the prefix fails at its terminating NUL, before anything past it is read.
bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        const char a = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (a != *prefix) return false;
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A decimal number with an optional sign, up to its first other character, saturated at 32 bits.
int32_t script_number(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t v = 0;
    // Digits go on being skipped once v is above the 32-bit range, which keeps v itself far from
    // overflow. For 99999999999 v stops at 9999999999 and the result is clamped to 2147483647.
    for (; is_digit(*text); ++text)
        if (v <= INT32_MAX) v = v * 10 + (*text - '0');
    if (negative) v = -v;
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// Copies at most size - 1 bytes and zeroes the rest, so the result is terminated and holds no
// leftovers of an earlier text. A null text gives an empty string; size has to be at least 1.
void copy_clipped(char* out, size_t size, const char* text) {
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
}
} // namespace

// Finds the row that holds the value and answers the entry of that row for the civilization: 306
// becomes 309 for civilization 3 and 40 for civilization 5. A value in no row, or a civilization
// outside 1 to 8, leaves the value as it is.
int vok_script_unit_type(int value, int civilization) {
    if (civilization < 1 || civilization > 8) return value;
    for (const auto& group : script_unit_groups)
        for (int16_t member : group)
            if (member == value) return group[civilization - 1];
    return value;
}

// ---- construction and registration

VOK_Rule_Parser::VOK_Rule_Parser(int string_capacity, int fact_capacity, int action_capacity, int rule_set_count)
    : VOK_Rule_Store(string_capacity, fact_capacity, action_capacity, rule_set_count),
      global_(std::make_unique<VOK_String_Hash>(global_buckets)) {
    // The qualified call is needed because the constructor's parameter of the same name hides the
    // method. The entries start as null; open_rule_set or set_table makes the tables.
    set_tables_.resize(static_cast<size_t>(VOK_Rule_Store::rule_set_count()));
}

VOK_Rule_Parser::~VOK_Rule_Parser() = default;

namespace {
// Answers 1 when the table holds the wanted value under the name afterwards. Repeating a
// definition with the same value therefore passes, while a name that already stands for another
// value answers 0.
int put_symbol(VOK_String_Hash* table, const char* name, uint8_t kind, int value) {
    if (!table || !name || !*name) return 0;
    const VOK_Hash_Record record{kind, 0, static_cast<int16_t>(value)};
    const VOK_Hash_Record* stored = table->find_or_insert(name, record);
    return stored && stored->value == record.value ? 1 : 0;
}
} // namespace

int VOK_Rule_Parser::put_global(const char* name, uint8_t kind, int value) {
    // Has to be looked up before the insertion, after which the name would be found in either
    // case. It keeps a repeated registration from entering registered_ twice.
    const bool known = name && global_->find(name, kind);
    const int ok = put_symbol(global_.get(), name, kind, value);
    if (ok && !known) registered_.push_back({kind, static_cast<int16_t>(value), name});
    return ok;
}

int VOK_Rule_Parser::register_logical_op(const char* name, int id) {
    return put_global(name, symbol_logical_op, id);
}

int VOK_Rule_Parser::register_list_op(const char* name, int id) {
    return put_global(name, symbol_list_op, id);
}

int VOK_Rule_Parser::register_constant(const char* name, int value) {
    return put_global(name, symbol_constant, value);
}

int VOK_Rule_Parser::define_symbol(const char* name) {
    return put_global(name, symbol_preprocessor, 1);
}

int VOK_Rule_Parser::define_set_constant(int slot, const char* name, int value) {
    return put_symbol(set_table(slot), name, symbol_constant, value);
}

int VOK_Rule_Parser::define_set_symbol(int slot, const char* name) {
    return put_symbol(set_table(slot), name, symbol_preprocessor, 1);
}

int VOK_Rule_Parser::register_fact(const char* name, int kind, int param_count, VOK_Fact_Callback callback) {
    // The store's id becomes the value of the name, and parse_fact later uses it to find the entry
    // with its parameter count. When the store gives no id, no name is registered.
    const int id = add_fact(kind, param_count, callback);
    return id < 0 ? 0 : put_global(name, symbol_fact, id);
}

int VOK_Rule_Parser::register_action(const char* name, int param_count, VOK_Action_Callback callback) {
    const int id = add_action(param_count, callback);
    return id < 0 ? 0 : put_global(name, symbol_action, id);
}

// Marks an action whose first parameter may be a rule's name, which parse_action then turns into a
// name id. The action has to be registered already, or the answer is 0.
int VOK_Rule_Parser::take_rule_names(const char* action_name) {
    const VOK_Hash_Record* a = find_symbol(action_name, symbol_action);
    if (!a || a->value < 0) return 0;
    // The flags are indexed by action id and grow only as far as the highest marked one, so
    // parse_action checks the size before it reads a flag.
    if (rule_name_actions_.size() <= static_cast<size_t>(a->value)) rule_name_actions_.resize(static_cast<size_t>(a->value) + 1);
    rule_name_actions_[static_cast<size_t>(a->value)] = 1;
    return 1;
}

const VOK_Hash_Record* VOK_Rule_Parser::find_symbol(const char* name, uint8_t kind) const {
    return name ? global_->find(name, kind) : nullptr;
}

// A slot out of range or still without a table answers null, so callers simply go on to the global
// table. Unlike set_table, this lookup creates nothing.
const VOK_Hash_Record* VOK_Rule_Parser::find_set_symbol(int slot, const char* name, uint8_t kind) const {
    if (slot < 0 || slot >= static_cast<int>(set_tables_.size()) || !set_tables_[static_cast<size_t>(slot)] || !name)
        return nullptr;
    return set_tables_[static_cast<size_t>(slot)]->find(name, kind);
}

VOK_String_Hash* VOK_Rule_Parser::set_table(int slot) {
    const VOK_Rule_Set* set = rule_set(slot);
    // A slot that is not in use gets no table, so definitions for it fail instead of waiting for a
    // later rule set.
    if (!set || !set->in_use) return nullptr;
    if (set_tables_.size() < static_cast<size_t>(rule_set_count())) set_tables_.resize(static_cast<size_t>(rule_set_count()));
    auto& table = set_tables_[static_cast<size_t>(slot)];
    // A slot read from a saved game gets its table when first used.
    if (!table) table = std::make_unique<VOK_String_Hash>(set_buckets);
    return table.get();
}

int VOK_Rule_Parser::open_rule_set(int capacity) {
    const int slot = create_rule_set(capacity);
    if (slot < 0) return -1;
    // A new table, so that names left by an earlier set in this slot don't reach the new one.
    set_tables_[static_cast<size_t>(slot)] = std::make_unique<VOK_String_Hash>(set_buckets);
    return slot;
}

int VOK_Rule_Parser::clear_rule_set(int slot) {
    if (!reset_rule_set(slot)) return 0;
    // The table holds the set's constants, preprocessor symbols and rule names, so these go
    // together with the rules.
    set_tables_[static_cast<size_t>(slot)] = std::make_unique<VOK_String_Hash>(set_buckets);
    return 1;
}

bool VOK_Rule_Parser::load(VOK_Data_In& in) {
    // The store is read first because the number of tables below follows from its slot count. The
    // name tables are emptied whether or not the read succeeds, so names have to be registered
    // again before another script is parsed.
    const bool ok = VOK_Rule_Store::load(in);
    rule_name_actions_.clear();
    global_ = std::make_unique<VOK_String_Hash>(global_buckets);
    registered_.clear();
    set_tables_.clear();
    set_tables_.resize(static_cast<size_t>(rule_set_count()));
    return ok;
}

// ---- errors

bool VOK_Rule_Parser::set_error(int code, const char* text) {
    // The first error wins: the outer calls may fail in turn without replacing the record of where
    // it began. The answer is false in each case, so that callers can return it directly. Outside
    // load_script error_ is null and nothing is recorded.
    if (error_set_ || !error_) return false;
    error_set_ = true;
    int32_t line = file_.line_number;
    if (code == script_error_undocumented || code == script_error_unexpected || code > script_error_unexpected_end ||
        code < 0) {
        code = script_error_undocumented;
        line = -1;
    }
    // These two concern a file or script as a whole, so no line is given.
    if (code == script_error_open_failed || code == script_error_no_rules) line = -1;
    copy_clipped(error_->file_name, sizeof error_->file_name, file_.name.c_str());
    error_->line = line;
    copy_clipped(error_->text, sizeof error_->text, text);
    error_->code = code;
    return false;
}

// ---- loading

int VOK_Rule_Parser::load_script(int player, int civilization, int slot, const char* script_name,
                                 VOK_Script_Source& source, VOK_Script_Error& error) {
    // Parse state is reset in full, since a failed load may have stopped in the middle of a rule,
    // a section or a nested file.
    slot_ = slot;
    player_ = player;
    civilization_ = civilization;
    source_ = &source;
    error_ = &error;
    error_set_ = false;
    rule_read_ = false;
    active_ = 1;
    depth_ = 0;
    load_stack_.clear();
    file_ = File();
    error = VOK_Script_Error();
    const VOK_Rule_Set* set = rule_set(slot);
    bool ok = set && set->in_use;
    if (!ok) {
        // parse_file hasn't run at this point, so the name for the error record is set by hand.
        file_.name = script_name ? script_name : "";
        set_error(script_error_undocumented);
    }
    ok = ok && parse_file(script_name ? script_name : "");
    // rule_read_ is also set by a rule in a dropped section, so a script whose rules are all
    // switched off still passes this test.
    if (ok && !rule_read_) ok = set_error(script_error_no_rules);
    // After a failure the stack still holds the outer files. Rules stored before the error stay in
    // the set; nothing here takes them back.
    load_stack_.clear();
    file_ = File();
    source_ = nullptr;
    error_ = nullptr;
    return ok ? 1 : 0;
}

// Works on file_ alone and overwrites it, so a nested load has to put the outer file aside first,
// as parse_load does.
bool VOK_Rule_Parser::parse_file(const std::string& name) {
    file_ = File();
    file_.name = name;
    // Only a bare name: a script never reaches outside the folder its source reads.
    if (!plat_is_bare_name(name.c_str())) return set_error(script_error_open_failed);
    std::string text;
    const int got = source_->read(name.c_str(), text);
    if (got == 0) return set_error(script_error_open_failed);
    if (got < 0) return set_error(script_error_read_failed);
    // Lines end at LF; a CR just before it is dropped, as a text-mode read does.
    file_.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) file_.text.push_back(text[i]);
    // Sections have to balance within one file. A file loaded from inside a section starts at
    // depth 1, say, and has to end at 1 again.
    const int depth = depth_;
    for (;;) {
        const int got_token = next_token();
        // 0 means that the error is already recorded, 1 that the text has ended, 2 that a token is
        // ready.
        if (got_token == 0) return false;
        if (got_token == 1) break;
        if (token_class_ == token_open) {
            if (!parse_command()) return false;
        } else if (token_class_ == token_atom) {
            if (!preprocess()) return false;
        } else {
            return set_error(script_error_missing_open);
        }
    }
    if (depth_ != depth) return set_error(script_error_missing_end_if);
    return true;
}

// Leaves the next token in token_ and its class in token_class_, both overwritten by the next
// call, so callers copy what they still need. Text is taken from file_.text piece by piece into
// file_.line, and file_.read marks the next unread character there.
int VOK_Rule_Parser::next_token() {
    token_.clear();
    token_class_ = token_none;
    for (;;) {
        // A used-up piece and a semicolon are treated alike: what is left in the buffer is dropped
        // and the next piece is fetched. This is how comments are skipped.
        if (file_.read >= file_.line.size() || file_.line[file_.read] == ';') {
            // The next piece of at most 255 characters, through its line feed.
            if (file_.offset >= file_.text.size()) return 1;
            size_t n = 0;
            // n is raised inside the test, so the line feed is counted into the piece before the
            // loop ends.
            while (file_.offset + n < file_.text.size() && n < 255)
                if (file_.text[file_.offset + n++] == '\n') break;
            file_.line.assign(file_.text, file_.offset, n);
            file_.offset += n;
            // A NUL ends the line buffer.
            const size_t nul = file_.line.find('\0');
            if (nul != std::string::npos) file_.line.resize(nul);
            file_.read = 0;
            // Counts pieces, which equals the line number as long as lines fit into one piece.
            if (file_.line_number < INT32_MAX) ++file_.line_number;
            continue;
        }
        const char c = file_.line[file_.read];
        if (c == '\t' || c == '\n' || c == ' ') {
            ++file_.read;
            continue;
        }
        if (c == '(' || c == ')') {
            ++file_.read;
            token_ = c;
            token_class_ = c == '(' ? token_open : token_close;
            return 2;
        }
        if (c == '"') {
            const size_t close = file_.line.find('"', file_.read + 1);
            const size_t lf = file_.line.find('\n', file_.read + 1);
            // The closing quote has to come before the line feed and within the buffered piece; a
            // quoted text can't run on into the next one.
            if (close == std::string::npos || (lf != std::string::npos && lf < close)) {
                set_error(script_error_missing_quote);
                return 0;
            }
            token_.assign(file_.line, file_.read + 1, close - file_.read - 1);
            file_.read = close + 1;
            token_class_ = token_quoted;
            return 2;
        }
        token_class_ = token_atom;
        // A parenthesis or semicolon ends the atom but stays unread for the next call, while a
        // blank is consumed. From "goal 1)" come the atoms goal and 1, then the closing
        // parenthesis. The first character has passed the tests above, so an atom has at least one
        // character.
        while (file_.read < file_.line.size()) {
            const char a = file_.line[file_.read];
            if (a == '(' || a == ')' || a == ';') break;
            ++file_.read;
            if (a == '\t' || a == '\n' || a == ' ') break;
            token_.push_back(a);
        }
        return 2;
    }
}

// For use inside a command, where the end of the text is an error. As nested files have their own
// text, a command has to close in the file that opened it.
bool VOK_Rule_Parser::next_in_command() {
    const int got = next_token();
    if (got == 1) return set_error(script_error_unexpected_end);
    return got == 2;
}

// Keeps active_, which says whether what is read is also stored. Dropped sections are still parsed
// and checked in full, so an error inside one still ends the load. What they skip is the storing
// of constants, rules, strings and rule names.
bool VOK_Rule_Parser::preprocess() {
    const std::string directive = token_;
    if (directive == "#load-if-defined" || directive == "#load-if-not-defined") {
        // Keeps depth_ within saved_active_, which has one entry for each open section.
        if (depth_ >= max_sections) return set_error(script_error_nesting);
        if (!next_in_command()) return false;
        if (token_class_ != token_atom) return set_error(script_error_missing_symbol);
        const bool defined = find_set_symbol(slot_, token_.c_str(), symbol_preprocessor) ||
                             find_symbol(token_.c_str(), symbol_preprocessor);
        // The outer state is saved before it changes, as #else and #end-if both need it.
        saved_active_[depth_++] = active_;
        const bool want = directive == "#load-if-defined" ? defined : !defined;
        // A section inside a dropped one stays dropped, whatever its own condition says.
        active_ = active_ && want ? 1 : 0;
        return true;
    }
    if (directive == "#else") {
        if (depth_ == 0) return set_error(script_error_unexpected_else);
        // Flips only when the enclosing section is active. Otherwise the #else of a section nested
        // in a dropped one would switch storing on again.
        if (saved_active_[depth_ - 1]) active_ = !active_;
        return true;
    }
    if (directive == "#end-if") {
        if (depth_ == 0) return set_error(script_error_unexpected_end_if);
        active_ = saved_active_[--depth_];
        return true;
    }
    // Any other atom outside parentheses lands here too, with or without a leading #.
    return set_error(script_error_directive, directive.c_str());
}

// The opening parenthesis is already consumed, and the command is read through its closing one.
bool VOK_Rule_Parser::parse_command() {
    if (!next_in_command()) return false;
    if (token_class_ != token_atom) return set_error(script_error_missing_keyword);
    const std::string command = token_;
    if (command == "load") {
        if (!next_in_command()) return false;
        if (token_class_ != token_quoted) return set_error(script_error_missing_file_name);
        // Copied because reading the closing parenthesis overwrites token_. That parenthesis is
        // read before the load, so the outer file resumes just after the whole command.
        const std::string name = token_;
        if (!next_in_command()) return false;
        if (token_class_ != token_close) return set_error(script_error_missing_close);
        return parse_load(name);
    }
    if (command == "load-random") return parse_load_random();
    if (command == "defrule") return parse_rule();
    if (command == "defconst") return parse_constant();
    return set_error(script_error_keyword, command.c_str());
}

bool VOK_Rule_Parser::parse_load(const std::string& name) {
    // The load stack holds ten files that load others: a deeper load (a script loading itself) fails
    // where it stands.
    if (load_stack_.size() >= static_cast<size_t>(load_stack_size))
        return set_error(script_error_nesting, name.c_str());
    // The outer file goes onto the stack with its text, buffered line and read position, so that
    // parsing can go on at the same character once the inner file is done.
    load_stack_.push_back(std::move(file_));
    const bool ok = parse_file(name);
    if (!ok) return false; // the inner file's name and line stay in the record
    file_ = std::move(load_stack_.back());
    load_stack_.pop_back();
    return true;
}

// Reads pairs of a percentage and a file name, with an optional default name at the end, and loads
// the file whose share of the running sum contains the draw. For 30 "a" 50 "b" "c" the sums are 30
// and 80: a draw of 45 loads b, as 30 < 45 <= 80, and a draw of 90 falls through to c.
bool VOK_Rule_Parser::parse_load_random() {
    // Drawn before anything else is read, so a command in a dropped section uses up a random
    // number as well.
    const int32_t r = VOK_Random::next() % 100 + 1;
    if (!next_in_command()) return false;
    if (token_class_ == token_close) return set_error(script_error_missing_identifier);
    int64_t sum = 0;
    bool loaded = false;
    for (;;) {
        if (token_class_ == token_quoted) {
            // The default, or a list that is one name: loaded when nothing else was.
            const std::string name = token_;
            if (!next_in_command()) return false;
            if (token_class_ != token_close) return set_error(script_error_missing_close);
            return loaded ? true : parse_load(name);
        }
        // A list that ends without a default is valid, even when no file was chosen.
        if (token_class_ == token_close) return true;
        if (token_class_ != token_atom || token_.empty() || !(is_digit(token_[0]) || token_[0] == '+'))
            return set_error(script_error_missing_identifier, token_class_ == token_atom ? token_.c_str() : nullptr);
        // The check above lets no minus sign through, so the running sum can't go down.
        const int64_t percent = script_number(token_.c_str());
        if (!next_in_command()) return false;
        if (token_class_ != token_quoted) return set_error(script_error_missing_identifier);
        const int64_t before = sum;
        sum = sum + percent > INT32_MAX ? INT32_MAX : sum + percent;
        if (!loaded && before < r && sum >= r) {
            // Later pairs are still read and checked after a hit, but this flag keeps them and the
            // default from being loaded too.
            loaded = true;
            const std::string name = token_;
            // The file is loaded in the middle of the command. parse_load restores file_, so the
            // next token is the one after this name.
            if (!parse_load(name)) return false;
        }
        if (!next_in_command()) return false;
    }
}

bool VOK_Rule_Parser::parse_constant() {
    if (!next_in_command()) return false;
    if (token_class_ != token_atom) return set_error(script_error_missing_identifier);
    const std::string name = token_;
    if (!next_in_command()) return false;
    if (token_class_ != token_atom) return set_error(script_error_missing_identifier);
    int32_t value = 0;
    // The value may be a number or the name of a constant that is already defined.
    if (!resolve_parameter(token_.c_str(), value)) return false;
    if (!next_in_command()) return false;
    if (token_class_ != token_close) return set_error(script_error_missing_close);
    // In a dropped section the syntax and the value are checked, but the name stays undefined.
    if (!active_) return true;
    VOK_String_Hash* table = set_table(slot_);
    if (!table) return set_error(script_error_undocumented);
    const VOK_Hash_Record record{symbol_constant, 0, static_cast<int16_t>(value)};
    const VOK_Hash_Record* stored = table->find_or_insert(name.c_str(), record);
    // A constant may be defined again with the same value, as when a file is loaded twice; a
    // different value is an error. The check covers the set's own table only, so a script may give
    // a global constant's name a value of its own, which resolve_parameter then finds first.
    if (stored->value != record.value) return set_error(script_error_constant_defined, name.c_str());
    return true;
}

// Moves on to the next element before it is filled. It keeps position_ below max_elements, so the
// references into rule_.elements stay in range.
bool VOK_Rule_Parser::advance_position() {
    if (position_ >= VOK_Rule::max_elements - 1) return set_error(script_error_rule_too_long);
    ++position_;
    return true;
}

// Writes the rule as a flat row of elements, an operator standing before its operands and the
// actions after the conditions.
bool VOK_Rule_Parser::parse_rule() {
    rule_.reset();
    position_ = 0;
    rule_name_id_ = -1;
    if (!next_in_command()) return false;
    if (token_class_ != token_open) {
        // A rule's name, before its first condition.
        if (token_class_ != token_atom || token_.empty() || !is_letter(token_[0]))
            return set_error(script_error_missing_lhs, token_class_ == token_atom ? token_.c_str() : nullptr);
        // The name comes before the rule is known to be valid, so its id is taken even if the rule
        // then fails to parse.
        if (active_) rule_name_id_ = rule_name_id(token_.c_str());
        if (!next_in_command()) return false;
        if (token_class_ != token_open) return set_error(script_error_missing_open);
    }
    if (!parse_fact()) return false;
    for (;;) {
        if (!next_in_command()) return false;
        if (token_class_ == token_open) {
            if (!advance_position() || !parse_fact()) return false;
            continue;
        }
        if (token_class_ == token_atom && token_ == "=>") break;
        return set_error(script_error_missing_arrow);
    }
    // Counts elements, operators included, not just top-level conditions. For (or (a) (b)) (c) =>
    // (d) the conditions take positions 0 to 3, giving 4 here, and the action brings total_count
    // to 5.
    rule_.condition_count = static_cast<uint8_t>(position_ + 1);
    int actions = 0;
    for (;;) {
        if (!next_in_command()) return false;
        // Whatever ends the actions is judged below, a missing right-hand side before a missing
        // parenthesis.
        if (token_class_ != token_open) break;
        if (!advance_position() || !parse_action()) return false;
        ++actions;
    }
    rule_.total_count = static_cast<uint8_t>(position_ + 1);
    if (actions == 0) return set_error(script_error_missing_rhs);
    if (token_class_ != token_close) return set_error(script_error_missing_close);
    // Set ahead of the active test, so a dropped rule also counts as one read.
    rule_read_ = true;
    if (!active_) return true;
    rule_.active = 1;
    if (add_rule(slot_, rule_name_id_, rule_) < 0) return set_error(script_error_list_full);
    return true;
}

// Gives the id of a rule name, making a new one at its first use. An action may name a rule that
// comes later: whichever of the two is read first creates the id, and the other finds it. Answers
// -1 when there is no table or no id left.
int VOK_Rule_Parser::rule_name_id(const char* name) {
    VOK_String_Hash* table = set_table(slot_);
    if (!table) return -1;
    if (const VOK_Hash_Record* known = table->find(name, symbol_rule_name)) return known->value;
    // A new name takes the next name id; at the index's limit the rule has no chain.
    const int id = grow_rule_index(slot_);
    if (id >= 0) table->find_or_insert(name, VOK_Hash_Record{symbol_rule_name, 0, static_cast<int16_t>(id)});
    return id;
}

// An operand is a complete parenthesised fact or operator, so operators can nest. An operator
// advances position_ before it reads an operand, so the limit on elements also bounds the
// recursion.
bool VOK_Rule_Parser::parse_operand() {
    if (!next_in_command()) return false;
    if (token_class_ != token_open) return set_error(script_error_missing_open);
    return parse_fact();
}

// Reads one condition after its opening parenthesis, through its closing one, into the element at
// position_. The keyword is looked up as a logical operator, then as a list operator, then as a
// fact, and the first kind found decides.
bool VOK_Rule_Parser::parse_fact() {
    if (!next_in_command()) return false;
    if (token_class_ != token_atom) return set_error(script_error_missing_identifier);
    const std::string keyword = token_;
    // Bound before the operands move position_ on, so e remains the operator's own element.
    VOK_Rule_Element& e = rule_.elements[position_];
    if (const VOK_Hash_Record* op = find_symbol(keyword.c_str(), symbol_logical_op)) {
        e.kind = VOK_Rule_Element::logical_op;
        e.id = op->value;
        // The not operator takes one operand, the other logical operators exactly two.
        const bool unary = op->value == rule_op_not;
        if (!advance_position() || !parse_operand()) return false;
        if (!unary && (!advance_position() || !parse_operand())) return false;
    } else if (const VOK_Hash_Record* list = find_symbol(keyword.c_str(), symbol_list_op)) {
        e.kind = VOK_Rule_Element::list_op;
        e.id = list->value;
        if (!advance_position()) return false;
        if (!next_in_command()) return false;
        // The item count is a number; anything else is reported with its line.
        if (token_class_ != token_atom || token_.empty() || !is_digit(token_[0]))
            return set_error(script_error_missing_identifier, token_class_ == token_atom ? token_.c_str() : nullptr);
        const int32_t count = script_number(token_.c_str());
        VOK_Rule_Element& items = rule_.elements[position_];
        items.kind = VOK_Rule_Element::item_count;
        // Clamped only to fit the 16-bit field. The loop below still runs to the full count, so an
        // oversized list ends in the rule-too-long error.
        items.id = static_cast<int16_t>(count > VOK_Rule::max_elements ? VOK_Rule::max_elements : count);
        for (int32_t i = 0; i < count; ++i)
            if (!advance_position() || !parse_operand()) return false;
    } else if (const VOK_Hash_Record* f = find_symbol(keyword.c_str(), symbol_fact)) {
        const VOK_Fact_Entry* entry = fact(f->value);
        e.kind = VOK_Rule_Element::fact;
        e.id = f->value;
        const int params = entry ? entry->param_count : 0;
        for (int i = 0; i < params; ++i) {
            if (!next_in_command()) return false;
            if (token_class_ != token_atom) return set_error(script_error_missing_identifier);
            int32_t v = 0;
            if (!resolve_parameter(token_.c_str(), v)) return false;
            // Parameters past the fourth are read and checked, which keeps the tokens in step, but
            // they are not kept.
            if (i < 4) e.params[i] = v;
        }
    } else {
        return set_error(script_error_identifier, keyword.c_str());
    }
    if (!next_in_command()) return false;
    if (token_class_ != token_close) return set_error(script_error_missing_close);
    return true;
}

// Reads one action after its opening parenthesis. Unlike a fact, it may take quoted texts, which
// are passed on as ids from the string table.
bool VOK_Rule_Parser::parse_action() {
    if (!next_in_command()) return false;
    if (token_class_ != token_atom) return set_error(script_error_missing_identifier);
    const VOK_Hash_Record* a = find_symbol(token_.c_str(), symbol_action);
    if (!a) return set_error(script_error_identifier, token_.c_str());
    VOK_Rule_Element& e = rule_.elements[position_];
    e.kind = VOK_Rule_Element::action;
    e.id = a->value;
    const VOK_Action_Entry* entry = action(a->value);
    const int params = entry ? entry->param_count : 0;
    const bool names_rules = static_cast<size_t>(a->value) < rule_name_actions_.size() &&
                             rule_name_actions_[static_cast<size_t>(a->value)];
    for (int i = 0; i < params; ++i) {
        if (!next_in_command()) return false;
        int32_t v = 0;
        // A name known as a constant keeps its constant value; only an unknown name in first place
        // is taken as a rule's name.
        if (token_class_ == token_atom && i == 0 && names_rules && is_letter(token_[0]) &&
            !find_set_symbol(slot_, token_.c_str(), symbol_constant) && !find_symbol(token_.c_str(), symbol_constant)) {
            // A rule's name, perhaps of a rule further down; nothing is named in a dropped section.
            v = active_ ? rule_name_id(token_.c_str()) : 0;
        } else if (token_class_ == token_atom) {
            if (!resolve_parameter(token_.c_str(), v)) return false;
        } else if (token_class_ == token_quoted) {
            // In a dropped section the text takes no room in the string table and the parameter
            // stays 0.
            if (active_) {
                v = add_string(token_.c_str());
                if (v < 0) return set_error(script_error_string_table_full);
            }
        } else {
            return set_error(script_error_missing_identifier);
        }
        if (i < 4) e.params[i] = v;
    }
    if (!next_in_command()) return false;
    if (token_class_ != token_close) return set_error(script_error_missing_close);
    return true;
}

// Turns an atom into a number: digits with an optional sign directly, anything else through the
// constants. A name that is not defined yet is an error, so constants have to come before their
// use.
bool VOK_Rule_Parser::resolve_parameter(const char* atom, int32_t& value) {
    if (is_digit(atom[0]) || atom[0] == '+' || atom[0] == '-') {
        // Plain numbers are taken as written; the unit variants below apply only to names.
        value = script_number(atom);
        return true;
    }
    // The set's own constants go before the global ones, so a script's definition hides a
    // registered one of the same name.
    const VOK_Hash_Record* c = find_set_symbol(slot_, atom, symbol_constant);
    if (!c) c = find_symbol(atom, symbol_constant);
    if (!c) return set_error(script_error_identifier, atom);
    value = c->value;
    // Unit names take the player's own variant.
    if (starts_with_nocase(atom, "ut-"))
        value = vok_script_unit_type(value, civilization_);
    else if (starts_with_nocase(atom, "unit-") || starts_with_nocase(atom, "boat-") ||
             starts_with_nocase(atom, "siege-") || starts_with_nocase(atom, "sub-"))
        value = get_civ_unit_type(value, civilization_);
    return true;
}
