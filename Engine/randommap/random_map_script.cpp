/*
 * Turns a map script into filled parameter blocks, then runs the stages that build the map from
 * them. Words are read one at a time, looked up in a keyword table and run as numbered commands;
 * section headers choose which handler receives the commands after them. Handlers outside braces
 * create records, and inside braces they change the records just created. Nested files, remarks,
 * random blocks and conditions share one parser state, so their depth counters decide whether a
 * command takes effect. Land positions, teams, avoidance points and connection points are worked
 * out after the parse, because they need the complete set of lands. A run therefore goes world
 * setup, reset, keywords, parse, post-pass, stages, in that order.
 */
#include "Engine/randommap/random_map_script.h"

#include "Engine/foundation/random.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/string_resource.h"
#include "Engine/map/map.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Short names for the argument kinds, so that the table below stays readable.
constexpr uint8_t N = arg_number, L = arg_label, W = arg_word, C = arg_condition, T = arg_text;

// A row's index is its command number, and the handlers switch on those numbers: row 48 is
// "place", which handle_object tests as 48. A row put in the middle would shift the meaning of the
// rows after it. Argument places left out are zero.
struct Command_Row {
    const char* keyword;
    uint8_t args[4];
};

// Our own keyword per command number; the language library may replace each (strings 8500 + n).
const Command_Row command_rows[95] = {
    {"label", {W}},
    {"note", {W}},
    {"constant", {W, N}},
    {"if", {C}},
    {"elseif", {C}},
    {"else", {}},
    {"endif", {}},
    {"random", {}},
    {"chance", {N}},
    {"endrandom", {}},
    {"include", {T}},
    {"<setup>", {}},
    {"setup_flag_a", {}},
    {"setup_flag_b", {}},
    {"setup_flag_c", {}},
    {"setup_flag_d", {}},
    {"setup_flag_e", {}},
    {"<lands>", {}},
    {"area_percent", {N}},
    {"base_terrain", {L}},
    {"player_lands", {}},
    {"land_terrain", {L}},
    {"start_size", {N}},
    {"margin_left", {N}},
    {"margin_right", {N}},
    {"margin_top", {N}},
    {"margin_bottom", {N}},
    {"edge_fuzz", {N}},
    {"land_mark", {N}},
    {"team_marks", {}},
    {"random_marks", {}},
    {"land_spacing", {N}},
    {"one_land", {}},
    {"land_owner", {N}},
    {"<cliffs>", {}},
    {"cliffs_min", {N}},
    {"cliffs_max", {N}},
    {"cliff_length_min", {N}},
    {"cliff_length_max", {N}},
    {"cliff_turns", {N}},
    {"cliff_spacing", {N}},
    {"cliff_water_gap", {N}},
    {"<terrain>", {}},
    {"patch", {L}},
    {"patch_layer", {N}},
    {"clumps", {N}},
    {"patch_spacing", {N}},
    {"<objects>", {}},
    {"place", {L}},
    {"scale_to_map", {}},
    {"groups", {N}},
    {"count", {N}},
    {"group_variance", {N}},
    {"group_radius", {N}},
    {"grouped", {}},
    {"clumped", {}},
    {"on_terrain", {L}},
    {"nature_owned", {}},
    {"each_player_land", {}},
    {"in_land", {N}},
    {"land_distance_min", {N}},
    {"land_distance_max", {N}},
    {"<paths>", {}},
    {"path_players", {}},
    {"path_teams", {}},
    {"path_all", {}},
    {"path_every", {}},
    {"{", {}},
    {"}", {}},
    {"/*", {}},
    {"*/", {}},
    {"land_at", {N, N}},
    {"land_group", {N}},
    {"clumping", {N}},
    {"tiles", {N}},
    {"map_scale", {}},
    {"map_scale_b", {}},
    {"avoid_players", {}},
    {"own_spacing", {N}},
    {"<hills>", {}},
    {"hills", {N}},
    {"hill_spacing", {N}},
    {"path_terrain", {L}},
    {"path_replace", {L, L}},
    {"path_cost", {L, N}},
    {"path_width", {L, N, N}},
    {"land_distance", {N}},
    {"scale_to_players", {}},
    {"height_range", {N, N}},
    {"flat_only", {}},
    {"", {}},
    {"zone_radius", {N}},
    {"builtin", {T, N}},
    {"later_spacing", {N}},
    {"civ_variant", {}},
};

const char* const label_names[13] = {
    "MAP_TINY",       "MAP_SMALL",        "MAP_MEDIUM",     "MAP_LARGE",     "MAP_HUGE",
    "MAP_GIANT",      "TEAMS_TOGETHER",   "DEATH_MATCH",    "RESOURCES_HIGH", "RESOURCES_MEDIUM",
    "RESOURCES_LOW",  "RESOURCES_OTHER",  "COMMANDER_GAME",
};

// Waiting means no branch of this if has held yet, active means the current branch runs, finished
// means a branch has already run or the enclosing level is not active.
enum : uint8_t { cond_waiting = 1, cond_active = 2, cond_finished = 3 };
// Choosing means no chance has been taken yet, chosen means the commands of the current chance
// run, done means the choice has passed or the enclosing block was not chosen.
enum : uint8_t { rand_choosing = 1, rand_chosen = 2, rand_done = 3 };

// Leading decimal digits with an optional sign, saturating at 32 bits; 0 for anything else.
int32_t script_number(const std::string& w) {
    size_t i = 0;
    bool negative = false;
    if (i < w.size() && (w[i] == '-' || w[i] == '+')) negative = w[i++] == '-';
    int64_t v = 0;
    // Capping after each digit keeps the 64-bit value from overflowing on long digit strings. The
    // cap is one above INT32_MAX so that "-2147483648" still comes out exactly, while the same
    // digits without a sign end at 2147483647. Reading stops at the first other character, so
    // "12abc" gives 12.
    for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (w[i] - '0'), int64_t(INT32_MAX) + 1);
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Products must be widened to 64 bits before they come here; clamping a result that already
// overflowed 32 bits would be too late.
int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Compares characters directly, so the result does not depend on the locale and bytes above 127
// count as parts of words.
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Scripts are a few kilobytes; anything near this is not a script.
constexpr size_t script_size_limit = 8u << 20;

} // namespace

// Number 90 also gives an empty string, so an empty result does not by itself mean that n is out
// of range.
const char* random_map_command_keyword(int n) {
    return n >= 0 && n < 95 ? command_rows[n].keyword : "";
}

const char* random_map_label_keyword(int k) {
    return k >= 0 && k < 13 ? label_names[k] : "";
}

// The result points at four bytes in the static table and is null for a number out of range.
const uint8_t* random_map_command_args(int n) {
    return n >= 0 && n < 95 ? command_rows[n].args : nullptr;
}

// Read state of one open script. The text is borrowed, so the string must outlive the parse; each
// nested file has its own Source, which lets the including script go on from where it stopped.
struct VOK_Random_Map_Script_Module::Source {
    std::string name;
    const std::string* text = nullptr;
    size_t pos = 0;
    int line = 1;      // line of the read position
    int word_line = 1; // line of the last word read
};

VOK_Random_Map_Script_Module::VOK_Random_Map_Script_Module(const char* name, int resource)
    : VOK_RANDOM_MAP_MODULE(nullptr, nullptr, false), script_name(name ? name : ""), resource_number(resource) {
    // Level 0 stands for the script outside any if. It has to stay active, because
    // condition_active reads it at depth 0 and nothing would run otherwise.
    condition_states[0] = cond_active;
    // -1 means that the script set no land_distance; place_random_positions then works the
    // distance out from sizes and spacings.
    std::fill(std::begin(other_land_distance), std::end(other_land_distance), -1);
}

VOK_Random_Map_Script_Module::~VOK_Random_Map_Script_Module() = default;

void VOK_Random_Map_Script_Module::log(const std::string& text) {
    VOK_Random_Map_Message m;
    if (current_source) {
        // The line of the last word is used, not that of the read position, which may already have
        // moved past trailing blank lines. Messages logged after the parse, when no source is
        // current, carry only their text.
        m.file = current_source->name;
        m.line = current_source->word_line;
    }
    m.text = text;
    errors.push_back(std::move(m));
}

int VOK_Random_Map_Script_Module::draw() {
    // Counts the draws that commands make during the parse. The post-pass calls the generator
    // directly, so its draws are not part of this number.
    ++parse_draws;
    return VOK_Random::next();
}

// An empty result covers both a string that cannot be loaded and an empty one; register_commands
// then falls back to the built-in keyword.
std::string VOK_Random_Map_Script_Module::language_text(int id) const {
    char buffer[text_limit + 1];
    return load_language_string(static_cast<uint32_t>(id), buffer, sizeof buffer) > 0 ? std::string(buffer)
                                                                                      : std::string();
}

// ---- keywords ----

void VOK_Random_Map_Script_Module::register_commands() {
    for (int n = 0; n < 95; ++n) {
        // Command 90 has no keyword, and read_word does not produce empty words, so an entry for
        // it could not be reached from a script.
        if (n == 90) continue;
        std::string name = language_text(8500 + n);
        if (name.empty()) name = command_rows[n].keyword;
        // Cut to the same limit as read_word cuts script words, so a longer translated keyword
        // still matches.
        if (name.size() > size_t(text_limit)) name.resize(size_t(text_limit));
        VOK_Random_Map_Keyword k;
        k.name = name;
        k.kind = keyword_command;
        k.value = n;
        std::memcpy(k.args, command_rows[n].args, 4);
        keyword_tree.emplace(name, k);
    }
}

// Commands, labels and constants share one table, so a name already in use by any of them is
// refused and the first definition stays. A label's value is 0 whatever is passed; a constant
// keeps the value given.
void VOK_Random_Map_Script_Module::define_label(const char* name, int kind, int32_t value) {
    std::string n(name ? name : "");
    if (n.size() > size_t(text_limit)) n.resize(size_t(text_limit));
    if (keyword_tree.count(n)) {
        log("ERROR: label (" + n + ") allready defined.");
        return;
    }
    VOK_Random_Map_Keyword k;
    k.name = n;
    k.kind = static_cast<uint8_t>(kind == keyword_constant ? keyword_constant : keyword_label);
    k.value = kind == keyword_constant ? value : 0;
    keyword_tree.emplace(n, k);
}

// Gives a pointer into the table, or null for an unknown name. It must not be used after the table
// has been cleared.
const VOK_Random_Map_Keyword* VOK_Random_Map_Script_Module::find_keyword(const std::string& name) const {
    auto it = keyword_tree.find(name);
    return it == keyword_tree.end() ? nullptr : &it->second;
}

// ---- files ----

bool VOK_Random_Map_Script_Module::read_script_file(const std::string& name, bool exact, std::string& text) {
    // An exact name goes through plat_path as it stands; other names are resolved under the random
    // folder. An empty path counts as a failed read, just like a file that cannot be read.
    const std::string path = exact ? plat_path(name.c_str()) : plat_path_contained("random\\", name.c_str());
    return !path.empty() && plat_read_whole_file(path.c_str(), &text, script_size_limit);
}

bool VOK_Random_Map_Script_Module::read_script_resource(int number, std::string& text) {
    int ownership = -1;
    int32_t size = 0;
    const uint8_t* data = VOK_Resource_File::load(RESOURCE_BINA, static_cast<uint32_t>(number), &ownership, &size);
    if (!data) return false;
    // The bytes are copied before the resource is released, so the text does not depend on the
    // resource's lifetime. A negative size gives an empty text.
    text.assign(reinterpret_cast<const char*>(data), size_t(std::max(size, 0)));
    VOK_Resource_File::free_data(data, ownership);
    return true;
}

// The result is the current file depth and not a success code; failures show up in the message
// list. The stack tests run before the read, so a refused file is not opened.
int VOK_Random_Map_Script_Module::parse_file(const char* name, int exact) {
    const std::string n(name ? name : "");
    if (std::find(file_stack.begin(), file_stack.end(), n) != file_stack.end()) {
        log("ERROR: Script allready loaded: (" + n + ").");
        return file_depth;
    }
    if (int(file_stack.size()) >= file_limit) {
        log("ERROR: Too many script files open: (" + n + ").");
        return file_depth;
    }
    std::string text;
    if (!read_script_file(n, exact != 0, text)) {
        log("ERROR: Could not Find script (" + n + ").");
        return file_depth;
    }
    return parse_text(n, text);
}

int VOK_Random_Map_Script_Module::parse_text(const std::string& name, const std::string& text) {
    // Repeated here because resource scripts come straight to this method without passing
    // parse_file. Only scripts that are still open count: the same file may be included twice in a
    // row, but not from within itself.
    if (std::find(file_stack.begin(), file_stack.end(), name) != file_stack.end()) {
        log("ERROR: Script allready loaded: (" + name + ").");
        return file_depth;
    }
    if (int(file_stack.size()) >= file_limit) {
        log("ERROR: Too many script files open: (" + name + ").");
        return file_depth;
    }
    // The depth limit alone does not bound the work, since a few files that include others several
    // times each multiply at every level. This limit bounds the total number of texts parsed.
    if (files_read >= read_limit) {
        log("ERROR: Too many script files read: (" + name + ").");
        return file_depth;
    }
    ++files_read;
    file_stack.push_back(name);
    // Index of the innermost open script, -1 when none is open.
    file_depth = int32_t(file_stack.size()) - 1;
    Source src;
    src.name = name;
    src.text = &text;
    // Saved and restored around the nested parse, so that messages name the script actually being
    // read.
    Source* outer = current_source;
    current_source = &src;
    run_words(src);
    // A remark has to end in the script that opened it. Without the reset, an open remark in an
    // included file would swallow the rest of the including script. The message is logged before
    // the outer source comes back, so it names the right file.
    if (remark_depth > 0) {
        log("ERROR: Script ended with unclosed remark.");
        remark_depth = 0;
    }
    current_source = outer;
    file_stack.pop_back();
    file_depth = int32_t(file_stack.size()) - 1;
    return file_depth;
}

void VOK_Random_Map_Script_Module::load_resource_script(int number, const char* name) {
    if (number == -1) {
        // The name may be an argument slot, which the base definitions overwrite.
        const std::string file = name ? name : "";
        // The base definitions go first so that the labels and constants they define are known
        // when the named file is parsed.
        load_resource_script(base_definitions, nullptr);
        if (name) parse_file(file.c_str(), 0);
        return;
    }
    std::string text;
    // A resource that cannot be loaded is skipped without a message.
    if (!read_script_resource(number, text)) return;
    // The made-up name lets the open-script test catch a resource that loads itself.
    parse_text("resource " + std::to_string(number), text);
}

// Returns false only when nothing but white space is left. Lines are counted at '\n', so a "\r\n"
// ending counts once. The whole of an overlong word is consumed and just its first part kept, so
// its tail is not read as another word.
bool VOK_Random_Map_Script_Module::read_word(Source& src, std::string& word) {
    const std::string& t = *src.text;
    while (src.pos < t.size() && space(t[src.pos])) {
        if (t[src.pos] == '\n') ++src.line;
        ++src.pos;
    }
    if (src.pos >= t.size()) return false;
    src.word_line = src.line;
    const size_t start = src.pos;
    while (src.pos < t.size() && !space(t[src.pos]))
        ++src.pos;
    word.assign(t, start, src.pos - start);
    if (word.size() > size_t(text_limit)) {
        log("ERROR: word longer than 99 characters cut: (" + word.substr(0, 40) + "...).");
        word.resize(size_t(text_limit));
    }
    return true;
}

void VOK_Random_Map_Script_Module::run_words(Source& src) {
    std::string word;
    for (;;) {
        // A command word met where an argument was expected is left in pending by do_command. It
        // is run next without reading again, so one incomplete command does not also cost the
        // command after it.
        const VOK_Random_Map_Keyword* entry = pending;
        if (!entry) {
            if (!read_word(src, word)) break;
            entry = find_keyword(word);
            // A label or constant is no command: running it would replay stale argument slots.
            if (entry && entry->kind != keyword_command) entry = nullptr;
            if (!entry) {
                // Unknown words are reported even in branches that do not run; only remarks
                // silence them, since remarks hold free text.
                if (remark_depth == 0) log("ERROR: " + word + ", unrecognized command ignored");
                continue;
            }
        }
        pending = nullptr;
        do_command(src, entry);
    }
}

void VOK_Random_Map_Script_Module::set_text_slot(int k, const std::string& text) {
    std::string t = text;
    if (t.size() > size_t(text_limit)) {
        log("ERROR: text longer than 99 characters cut.");
        t.resize(size_t(text_limit));
    }
    // Clearing the whole slot first removes the previous text, so that a shorter one does not end
    // in leftovers.
    std::memset(texts[k], 0, sizeof texts[k]);
    std::memcpy(texts[k], t.data(), t.size());
}

bool VOK_Random_Map_Script_Module::condition_active() const {
    // While an overflow is counted, the script is inside ifs too deep to be recorded, and nothing
    // there may run.
    return condition_overflow == 0 && condition_states[condition_depth] == cond_active;
}

bool VOK_Random_Map_Script_Module::random_chosen() const {
    // Testing the innermost level is enough, because a block opened inside an unchosen one starts
    // as done and cannot become chosen.
    return random_depth == 0 || (random_overflow == 0 && random_states[random_depth] == rand_chosen);
}

void VOK_Random_Map_Script_Module::not_valid() {
    log("ERROR: Command is not valid in this frame of referance.");
}

void VOK_Random_Map_Script_Module::must_create() {
    log("ERROR: Must use a create command before braces.");
}

// Applied to the names that scripts pass for inclusion. Two dots in a row are refused anywhere in
// the name, so "a..b" fails as well.
bool VOK_Random_Map_Script_Module::plain_include_name(const char* name) {
    if (plat_is_bare_name(name) && !std::strstr(name, "..")) return true;
    log(std::string("ERROR: include name (") + name + ") is not a plain file name.");
    return false;
}

// Works in fixed steps: arguments, remarks, random blocks, conditions, then commands that are
// valid everywhere, and last the handler of the current section. Each step returns when it has
// dealt with the command, so the later ones can rely on running outside remarks and in an active
// branch.
void VOK_Random_Map_Script_Module::do_command(Source& src, const VOK_Random_Map_Keyword* entry) {
    // Arguments first: a command whose arguments fail has no effect at all.
    std::string word;
    for (int k = 0; k < 4 && entry->args[k] != arg_none; ++k) {
        const uint8_t kind = entry->args[k];
        if (!read_word(src, word)) return;
        const VOK_Random_Map_Keyword* named = find_keyword(word);
        // A word with a quote mark is taken as text before the command test, so quoted text may
        // start with any word.
        const bool quoted = kind == arg_text && word.find('"') != std::string::npos;
        // For example, "count place GOLD" has no number after count: count is dropped, place
        // becomes pending and then reads GOLD as its own argument.
        if (!quoted && named && named->kind == keyword_command) {
            pending = named;
            return;
        }
        switch (kind) {
        case arg_word: set_text_slot(k, word); break;
        case arg_number: numbers[k] = script_number(word); break;
        case arg_label:
            if (!named) {
                // Reported only where the command would run, since a branch that is skipped may
                // name labels that were not defined for this map. The command is dropped either
                // way.
                if (remark_depth == 0 && condition_active() && random_chosen())
                    log("ERROR: " + word + " is not a label or constant.");
                return;
            }
            entries[k] = named;
            break;
        // Null stands for false. A condition asks whether the name is defined and not what it
        // holds, so a constant with the value 0 still counts as true.
        case arg_condition: entries[k] = named; break;
        case arg_text: {
            if (!quoted) {
                set_text_slot(k, word);
                break;
            }
            // Quoted text may span several words. They are joined with one blank each, so longer
            // runs of white space shrink to one, and anything after the closing quote in the same
            // word is dropped. Without a closing quote the rest of the script is consumed.
            const size_t open = word.find('"');
            const size_t close = word.find('"', open + 1);
            std::string text;
            if (close != std::string::npos) {
                text = word.substr(open + 1, close - open - 1);
            } else {
                text = word.substr(open + 1);
                // Bounded by the slot: past it the rest is only read, not kept.
                while (read_word(src, word)) {
                    const size_t q = word.find('"');
                    if (text.size() <= size_t(text_limit)) text += ' ' + word.substr(0, q);
                    if (q != std::string::npos) break;
                }
            }
            set_text_slot(k, text);
            break;
        }
        default: return;
        }
    }
    const int n = entry->value;

    // Remarks nest; inside one only their own commands count.
    if (remark_depth > 0) {
        // Arguments are read even inside a remark, but an end mark standing in an argument's place
        // becomes pending and still closes the remark.
        if (n == 69) ++remark_depth;
        else if (n == 70) --remark_depth;
        return;
    }

    // Random blocks, only where the condition holds.
    if (n >= 7 && n <= 9) {
        // Blocks inside a branch that does not run are skipped whole, start and end alike, so the
        // depth stays balanced as long as random blocks and ifs do not overlap.
        if (!condition_active()) return;
        if (n == 7) {
            if (random_depth >= nesting_limit || random_overflow > 0) {
                // Said once, at the first level too deep: the deeper ones are the same mistake.
                if (random_overflow == 0) log("ERROR: random blocks nested deeper than 99 levels.");
                // Levels beyond the limit are only counted, so that each endrandom closes its own
                // level before the recorded ones are touched.
                ++random_overflow;
                return;
            }
            const bool enclosing_chosen = random_depth == 0 || random_states[random_depth] == rand_chosen;
            ++random_depth;
            random_remaining[random_depth] = static_cast<uint8_t>(random_map_scale(draw(), 100));
            // A block inside an unchosen one still takes a level, which its endrandom gives back,
            // but it starts as done so that none of its chances can be picked.
            random_states[random_depth] = enclosing_chosen ? rand_choosing : rand_done;
        } else if (random_depth == 0 && random_overflow == 0) {
            log("ERROR: Syntax error. no matching start_random command");
        } else if (random_overflow > 0) {
            if (n == 9) --random_overflow;
        } else if (n == 8) {
            uint8_t& state = random_states[random_depth];
            if (state == rand_choosing) {
                // The chances share one drawn number. With a draw of 45 and chances of 30, 30 and
                // 40, the first leaves 15, the second is chosen because 15 is not above 30, and
                // the third turns the state to done. When the chances add up to less than the
                // draw, none is chosen.
                if (random_remaining[random_depth] > numbers[0]) {
                    random_remaining[random_depth] = static_cast<uint8_t>(random_remaining[random_depth] - numbers[0]);
                } else {
                    state = rand_chosen;
                }
            } else {
                state = rand_done;
            }
        } else {
            --random_depth;
        }
        return;
    }

    // Conditions, only where the random level runs.
    if (n >= 3 && n <= 6) {
        // The counterpart of the test for random blocks: conditions inside a chance that was not
        // chosen are skipped whole, including their endif.
        if (!random_chosen()) return;
        if (n == 3) {
            if (condition_depth >= nesting_limit || condition_overflow > 0) {
                if (condition_overflow == 0) log("ERROR: if commands nested deeper than 99 levels.");
                ++condition_overflow;
                return;
            }
            const bool enclosing = condition_states[condition_depth] == cond_active;
            ++condition_depth;
            // Inside an inactive level the new if starts as finished, so that neither its elseif
            // nor its else can switch commands back on.
            condition_states[condition_depth] =
                !enclosing ? cond_finished : (entries[0] ? cond_active : cond_waiting);
            return;
        }
        if (condition_overflow > 0) {
            // Only endif changes the count here; an elseif or else of a level too deep has no
            // effect.
            if (n == 6) --condition_overflow;
            return;
        }
        if (condition_depth == 0) {
            log("ERROR: Syntax error. no matching if command");
            return;
        }
        uint8_t& state = condition_states[condition_depth];
        // With A undefined and B and C defined, "if A, elseif B, elseif C, else" goes waiting,
        // active, finished, finished: just the first branch that holds runs.
        if (n == 4) state = state == cond_waiting ? (entries[0] ? cond_active : cond_waiting) : cond_finished;
        else if (n == 5) state = state == cond_waiting ? cond_active : cond_finished;
        else --condition_depth;
        return;
    }

    if (!condition_active() || !random_chosen()) return;

    switch (n) {
    case 0: define_label(texts[0], keyword_label, 0); return;
    case 1: return;
    case 2: define_label(texts[0], keyword_constant, numbers[1]); return;
    case 10:
        // For a custom map type, include and builtin commands are skipped.
        if (setup.map_type == VOK_Random_Map_Setup::custom_map_type) return;
        if (plain_include_name(texts[0])) parse_file(texts[0], 0);
        return;
    case 92:
        if (setup.map_type == VOK_Random_Map_Setup::custom_map_type) return;
        // The text is a file name only when the number is -1. With another number the resource is
        // loaded and the text is not used, so it needs no test.
        if (numbers[1] == -1 && !plain_include_name(texts[0])) return;
        load_resource_script(numbers[1], texts[0]);
        return;
    case 11: current_section = 11; return;
    case 17:
        current_section = 17;
        // A section header drops the current records, so braces that follow it without a create
        // command are reported instead of changing the lands of an earlier section.
        land_first = land_last = -1;
        land_used = 1;
        return;
    case 34:
        current_section = 34;
        cliff_used = 1;
        return;
    case 42:
        current_section = 42;
        current_terrain = -1;
        terrain_used = 1;
        return;
    case 47:
        current_section = 47;
        current_object = -1;
        object_used = 1;
        return;
    case 62:
        current_section = 62;
        current_connection = -1;
        connection_used = 1;
        return;
    case 79:
        current_section = 79;
        elevation_first = elevation_end = -1;
        elevation_used = 1;
        return;
    case 67:
        // The brace is a flag and not a count: a second opening brace changes nothing, and the
        // first closing brace ends the block.
        if (brace) log("ERROR: Braces can not be nested.");
        brace = 1;
        return;
    case 68:
        if (!brace) log("ERROR: Close Brace with no matching open brace.");
        brace = 0;
        return;
    case 69: ++remark_depth; return;
    case 70: log("ERROR: end remark without begining remark"); return;
    default: break;
    }
    switch (current_section) {
    case 11: handle_general(n); break;
    case 17: handle_land(n); break;
    case 34: handle_cliff(n); break;
    case 42: handle_terrain(n); break;
    case 47: handle_object(n); break;
    case 62: handle_connection(n); break;
    case 79: handle_elevation(n); break;
    default: not_valid(); break;
    }
}

// ---- parameters ----

void VOK_Random_Map_Script_Module::reset_parameters() {
    elevation_block = VOK_Random_Map_Elevation_Block();
    terrain_block = VOK_Random_Map_Terrain_Block();
    cliff_block = VOK_Random_Map_Cliff_Block();
    land_block = VOK_Random_Map_Land_Block();
    connection_block.record_count = 0;
    for (VOK_Random_Map_Connection& c : connection_block.records)
        c = VOK_Random_Map_Connection();
    std::fill(std::begin(connection_kinds), std::end(connection_kinds), 0);
    current_connection = -1;
    // Old object records stay in the array; handle_object resets each one when it takes it into
    // use again.
    object_block.record_count = 0;
    object_block.land_point_count = 0;
    current_object = -1;
    for (VOK_Random_Map_Land_Point& p : land_points)
        p = VOK_Random_Map_Land_Point();
    land_point_count = 0;
    std::fill(std::begin(other_land_distance), std::end(other_land_distance), -1);
    std::fill(std::begin(terrain_scale), std::end(terrain_scale), uint8_t(0));
    std::fill(std::begin(elevation_scale), std::end(elevation_scale), 0);
}

// The index must be the current land count, since land_point_count is set from it and the two
// counts have to stay equal. The box starts as the whole map and the position as -1, which marks
// the land for placement in the post-pass.
void VOK_Random_Map_Script_Module::new_land(int index, int player) {
    if (index < 0 || index >= random_map_record_limit) return;
    VOK_Random_Map_Land_Point& p = land_points[index];
    p.land_id = player > 0 ? 1 : 0;
    p.player = player;
    land_point_count = index + 1;
    VOK_Random_Map_Land& l = land_block.lands[index];
    l.tiles = saturate(int64_t(width) * height);
    l.x = l.y = -1;
    l.base_size = 3;
    l.spacing = 0;
    l.mark = static_cast<uint8_t>(player);
    l.clumping = 8;
    l.left = 0;
    l.top = 0;
    l.right = width;
    l.bottom = height;
    l.fuzziness = 20;
    other_land_distance[index] = -1;
}

bool VOK_Random_Map_Script_Module::terrain_ok(int32_t terrain) {
    // The smaller of the map's own count and the table size applies, so an accepted value is
    // within both.
    const int count = map ? std::min<int>(map->terrain_count, map_terrain_count) : map_terrain_count;
    if (terrain >= 0 && terrain < count) return true;
    log("ERROR: terrain " + std::to_string(terrain) + " is not in the map's terrain table.");
    return false;
}

// ---- section handlers ----

void VOK_Random_Map_Script_Module::handle_general(int command) {
    if (command < 12 || command > 16) not_valid();
}

// Outside braces a command creates lands; inside, it applies to the range from land_first to
// land_last, which is all the player lands or the single land made last.
void VOK_Random_Map_Script_Module::handle_land(int command) {
    VOK_Random_Map_Land_Block& b = land_block;
    if (!brace) {
        if (command == 19) {
            if (terrain_ok(entries[0]->value)) b.base_terrain = static_cast<uint8_t>(entries[0]->value);
        } else if (command == 20) {
            land_first = b.land_count;
            // Player 0 is nature and gets no land, so a player_count of 5 makes four lands.
            for (int p = 1; p < setup.player_count; ++p) {
                if (b.land_count >= random_map_record_limit) {
                    log("ERROR: more than 99 lands.");
                    break;
                }
                new_land(b.land_count, p);
                ++b.land_count;
            }
            land_last = b.land_count - 1;
            // Without players no land was added and the range would be empty; -1 makes the
            // following braces report that nothing was created.
            if (land_last < land_first) land_first = land_last = -1;
            single_land = 0;
        } else if (command == 32) {
            if (b.land_count >= random_map_record_limit) {
                log("ERROR: more than 99 lands.");
                land_first = land_last = -1;
                return;
            }
            new_land(b.land_count, 0);
            land_first = land_last = b.land_count;
            ++b.land_count;
            single_land = 1;
        } else {
            not_valid();
        }
        return;
    }
    if (land_first < 0) {
        must_create();
        return;
    }
    const int group = land_last - land_first + 1;
    const int32_t v = numbers[0];
    if (command == 33) {
        if (!single_land) {
            log("ERROR: Cannot set land to a certain player.");
        } else if (v < 0 || v > 9) {
            log("ERROR: " + std::to_string(v) + " invalid player number.");
        } else if (v < setup.player_count) {
            land_points[land_first].player = v;
            // A land id already given by land_group is kept; only the default 0 becomes a player
            // land.
            if (land_points[land_first].land_id == 0) land_points[land_first].land_id = 1;
        } else {
            log("NOTE: " + std::to_string(v) + " player does not exist, removing land.");
            // The land being edited is the last in the block, so lowering both counts removes it.
            // Clearing single_land keeps a second land_owner in the same braces from removing
            // another land.
            b.land_count = std::max(b.land_count - 1, 0);
            land_point_count = std::max(land_point_count - 1, 0);
            single_land = 0;
        }
        return;
    }
    if (command == 71) {
        if (!single_land) {
            log("ERROR: Cannot set player land start location.");
            return;
        }
        // The values are percentages of the map: 50 on a map 120 wide gives 60. A land with a
        // position of its own is left alone by both placement passes.
        b.lands[land_first].x = saturate(int64_t(numbers[0]) * width / 100);
        b.lands[land_first].y = saturate(int64_t(numbers[1]) * height / 100);
        return;
    }
    if (command == 19 || command == 21) {
        if (command == 21 && !terrain_ok(entries[0]->value)) return;
        if (command == 19) {
            not_valid();
            return;
        }
    }
    // The mark is stored in a byte with 10 added, so the sum is checked before the narrowing; a
    // mark of 5 is stored as 15.
    if (command == 28 && (int64_t(v) + 10 < 0 || int64_t(v) + 10 > 253)) {
        log("ERROR: land mark " + std::to_string(v) + " out of range.");
        return;
    }
    // Checked before the loop so that a wrong command is reported once and not once per land. The
    // list must be kept in step with the cases below.
    static constexpr int known[] = {18, 74, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 72, 73, 86};
    if (std::find(std::begin(known), std::end(known), command) == std::end(known)) {
        not_valid();
        return;
    }
    for (int i = land_first; i <= land_last; ++i) {
        VOK_Random_Map_Land& l = b.lands[i];
        switch (command) {
        // The percentage is shared by the whole group: 40 percent of a 100 by 100 map over four
        // player lands gives 10000 * 40 / 400 = 1000 tiles each.
        case 18: l.tiles = saturate(int64_t(width) * height * v / (int64_t(group) * 100)); break;
        case 74: l.tiles = v; break;
        case 21: l.terrain = entries[0]->value; break;
        case 22: l.base_size = std::clamp(v, -1, 255); break;
        case 23: l.left = saturate(int64_t(width) * v / 100); break;
        case 24: l.right = saturate(width - int64_t(width) * v / 100); break;
        // The right and bottom margins are measured inward from the far edge: 10 percent on a map
        // 200 wide sets the right edge to 180.
        case 25: l.top = saturate(int64_t(height) * v / 100); break;
        case 26: l.bottom = saturate(height - int64_t(height) * v / 100); break;
        case 27: l.fuzziness = static_cast<uint8_t>(v); break;
        case 28: l.mark = static_cast<uint8_t>(v + 10); break;
        case 29: {
            // Allies share the mark of their lowest-numbered member, plus one. If players 1 and 3
            // are allied, both get 2, while player 2 without allies gets 3. A land without a
            // player ends with 1.
            const int p = land_points[i].player;
            int j = 1;
            while (j < p && !setup.is_ally(j, p))
                ++j;
            if (j >= p) j = p;
            l.mark = static_cast<uint8_t>(j + 1);
            break;
        }
        case 30: l.mark = static_cast<uint8_t>(random_map_scale(draw(), setup.player_count - 1) + 2); break;
        case 31: l.spacing = std::clamp(v, 0, 255); break;
        // The offset of 10 keeps script numbers from 0 up apart from the ids 0 and 1. The object
        // command in_land adds the same 10, so land_group 3 and in_land 3 both mean id 13.
        case 72: land_points[i].land_id = saturate(int64_t(v) + 10); break;
        case 73: l.clumping = std::clamp(v, -100000, 100000); break;
        case 86: other_land_distance[i] = v; break;
        default: break;
        }
    }
}

// The cliff settings form one block, so they need no create command, work with or without braces,
// and a later value replaces an earlier one.
void VOK_Random_Map_Script_Module::handle_cliff(int command) {
    const int32_t v = numbers[0];
    switch (command) {
    case 35: cliff_block.min_cliffs = v; break;
    case 36: cliff_block.max_cliffs = v; break;
    case 37: cliff_block.min_length = v; break;
    case 38: cliff_block.max_length = v; break;
    case 39: cliff_block.curliness = v; break;
    case 40: cliff_block.cliff_distance = v; break;
    case 41: cliff_block.terrain_distance = v; break;
    default: not_valid(); break;
    }
}

void VOK_Random_Map_Script_Module::handle_terrain(int command) {
    VOK_Random_Map_Terrain_Block& b = terrain_block;
    if (!brace) {
        if (command != 43) return;
        if (!terrain_ok(entries[0]->value)) {
            // Braces after a refused patch are then reported instead of changing the record before
            // it.
            current_terrain = -1;
            return;
        }
        if (b.record_count >= random_map_record_limit) {
            log("ERROR: more than 99 terrain records.");
            current_terrain = -1;
            return;
        }
        current_terrain = b.record_count++;
        VOK_Random_Map_Terrain& r = b.records[current_terrain];
        r = VOK_Random_Map_Terrain();
        r.terrain = entries[0]->value;
        r.tiles = width;
        terrain_scale[current_terrain] = 0;
        return;
    }
    if (current_terrain < 0) {
        must_create();
        return;
    }
    VOK_Random_Map_Terrain& r = b.records[current_terrain];
    const int32_t v = numbers[0];
    switch (command) {
    // A percentage is stored as a negative count, so that scale_records can tell it from a number
    // of tiles.
    case 18: r.tiles = saturate(-int64_t(v)); break;
    case 74: r.tiles = v; break;
    case 19: r.base_terrain = entries[0]->value; break;
    case 45: r.clumps = v; break;
    case 46: r.spacing = std::clamp(v, 0, 255); break;
    case 73: r.clumping = std::clamp(v, -100000, 100000); break;
    case 77: r.avoid_mode = 1; break;
    case 89: r.flat_only = 1; break;
    case 88:
        r.lowest_elevation = numbers[0];
        r.highest_elevation = numbers[1];
        break;
    // Only noted here and applied after the parse, so the order of the size and the scale commands
    // inside the braces does not matter.
    case 76: terrain_scale[current_terrain] = 1; break;
    case 75: terrain_scale[current_terrain] = 2; break;
    default: not_valid(); break;
    }
}

void VOK_Random_Map_Script_Module::handle_object(int command) {
    VOK_Random_Map_Object_Block& b = object_block;
    if (!brace) {
        if (command != 48) return;
        if (b.record_count >= random_map_record_limit) {
            log("ERROR: more than 99 object records.");
            current_object = -1;
            return;
        }
        current_object = b.record_count++;
        b.records[current_object] = VOK_Random_Map_Object();
        b.records[current_object].type = entries[0]->value;
        return;
    }
    if (current_object < 0) {
        must_create();
        return;
    }
    VOK_Random_Map_Object& r = b.records[current_object];
    // Counts and distances are kept within what a map can hold, so no product overflows.
    const int32_t v = numbers[0];
    // In reach, -1 stays possible because it means that no distance is set; settings that need a
    // real size raise it to 0.
    const int32_t count = std::clamp(v, 0, 255 * 255), reach = std::clamp(v, -1, 255);
    switch (command) {
    case 49:
        r.scaling = 1;
        break;
    case 87:
        r.scaling = 2;
        break;
    case 50:
        // Until a group mode is set, the count is held in number. "count 5, groups 3" moves the 5
        // to the group size and sets 3 groups; "groups 3, count 5" gets the same result through
        // the else branch of count.
        if (r.mode == 0) {
            r.group_size = r.number;
            r.mode = 1;
        }
        r.number = count;
        break;
    case 51:
        if (r.mode == 0)
            r.number = count;
        else
            r.group_size = count;
        break;
    case 52:
        r.group_variance = count;
        break;
    case 53:
        r.group_radius = std::max(reach, 0);
        break;
    case 54:
    case 55:
        // Turning single objects into a group makes them one group of that size: "count 5,
        // grouped" becomes one group of 5. If a mode is already set, the numbers stay and only the
        // mode changes.
        if (r.mode == 0) {
            r.group_size = r.number;
            r.number = 1;
        }
        r.mode = command == 54 ? 1 : 2;
        break;
    case 56:
        r.terrain = entries[0]->value;
        break;
    case 57:
        r.owner = 0;
        break;
    case 58:
        r.land_id = 1;
        break;
    case 59:
        r.land_id = saturate(int64_t(v) + 10);
        break;
    case 60:
        // A distance limit without a land turns "anywhere" into "scattered". A record already tied
        // to a land keeps its id, and a land command given later still overrides the -2.
        if (r.land_id == -1) r.land_id = -2;
        r.min_distance = reach;
        break;
    case 61:
        if (r.land_id == -1) r.land_id = -2;
        r.max_distance = reach;
        break;
    case 78:
        r.own_spacing = std::max(reach, 0);
        break;
    case 93:
        r.extra_spacing = std::max(reach, 0);
        break;
    case 91:
        r.zone_radius = std::max(reach, 0);
        break;
    case 94:
        r.civ_variant = 1;
        break;
    default:
        not_valid();
        break;
    }
}

bool VOK_Random_Map_Script_Module::table_terrain_ok(int32_t terrain) {
    // The per-terrain tables of connections hold 99 entries; a label's value indexes them.
    if (terrain >= 0 && terrain < random_map_record_limit) return true;
    log("ERROR: terrain " + std::to_string(terrain) + " is outside 0 to 98.");
    return false;
}

// Creating a connection only records its kind; the points it joins are filled in by
// fill_connection_points, once the lands have positions.
void VOK_Random_Map_Script_Module::handle_connection(int command) {
    VOK_Random_Map_Connection_Block& b = connection_block;
    if (!brace) {
        if (command < 63 || command > 66) {
            not_valid();
            return;
        }
        if (b.record_count >= random_map_record_limit) {
            log("ERROR: more than 99 connection records.");
            current_connection = -1;
            return;
        }
        current_connection = b.record_count++;
        b.records[current_connection] = VOK_Random_Map_Connection();
        connection_kinds[current_connection] = command;
        return;
    }
    if (current_connection < 0) {
        must_create();
        return;
    }
    VOK_Random_Map_Connection& r = b.records[current_connection];
    switch (command) {
    // A replacement is written into tiles, so it must also be a terrain of the map's table.
    case 82:
        // Fills the whole table, so a path_replace for one terrain has to come after it to keep
        // its effect.
        if (table_terrain_ok(entries[0]->value) && terrain_ok(entries[0]->value))
            std::fill(std::begin(r.replacements), std::end(r.replacements), entries[0]->value);
        break;
    case 83:
        if (table_terrain_ok(entries[0]->value) && table_terrain_ok(entries[1]->value) &&
            terrain_ok(entries[1]->value))
            r.replacements[entries[0]->value] = entries[1]->value;
        break;
    case 84:
        if (table_terrain_ok(entries[0]->value)) r.costs[entries[0]->value] = static_cast<float>(numbers[1]);
        break;
    case 85:
        if (table_terrain_ok(entries[0]->value)) {
            // Width and variance are both limited to 0 to 255 before they are stored for the
            // terrain.
            r.widths[entries[0]->value] = std::clamp(numbers[1], 0, 255);
            r.variances[entries[0]->value] = std::clamp(numbers[2], 0, 255);
        }
        break;
    default:
        break;
    }
}

void VOK_Random_Map_Script_Module::handle_elevation(int command) {
    VOK_Random_Map_Elevation_Block& b = elevation_block;
    if (!brace) {
        if (command != 80) return;
        elevation_first = elevation_end = b.record_count;
        // One command makes a stack of levels, each based on the one below. For 3, the records
        // have heights 1, 2 and 3, base elevations 0, 1 and 2, and spacings 2, 1 and 1.
        for (int k = 0; k < numbers[0]; ++k) {
            if (b.record_count >= random_map_record_limit) {
                log("ERROR: more than 99 hill records.");
                break;
            }
            VOK_Random_Map_Hill& h = b.records[b.record_count];
            h = VOK_Random_Map_Hill();
            h.tiles = width;
            h.height = std::min(k + 1, 7);
            h.clumps = 1;
            h.spacing = k == 0 ? 2 : 1;
            h.base_elevation = k;
            h.base_terrain = 0;
            elevation_scale[b.record_count] = 0;
            // The end is one past the last record, unlike land_last, which is the last land
            // itself. It moves with each record, so hitting the limit still leaves a correct
            // range.
            elevation_end = ++b.record_count;
        }
        if (elevation_end == elevation_first) elevation_first = elevation_end = -1;
        return;
    }
    if (elevation_first < 0) {
        must_create();
        return;
    }
    const int32_t v = numbers[0];
    for (int i = elevation_first; i < elevation_end; ++i) {
        VOK_Random_Map_Hill& h = b.records[i];
        switch (command) {
        case 19: h.base_terrain = entries[0]->value; break;
        case 45: h.clumps = v; break;
        case 74: h.tiles = v; break;
        case 75: elevation_scale[i] = 1; break;
        case 76: elevation_scale[i] = 2; break;
        // Accepted without a change, because the post-pass gives the hills the avoidance points of
        // players in any case.
        case 77: break;
        case 81:
            // The lowest level keeps its own spacing; only the levels above it take the value.
            if (v >= 1 && i != elevation_first) h.spacing = std::min(v, 255);
            break;
        default:
            not_valid();
            return;
        }
    }
}

// ---- after the parse ----

void VOK_Random_Map_Script_Module::scale_records() {
    // Works on the records in place, so it must run just once per parse. The scaled numbers are
    // meant for 10000 tiles: on a 200 by 200 map, 300 tiles become 1200. For terrain, scale 1
    // changes the tiles and scale 2 also the clumps; for hills, scale 1 changes only the tiles and
    // scale 2 only the clumps.
    const int64_t area = int64_t(width) * height;
    for (int i = 0; i < terrain_block.record_count; ++i) {
        VOK_Random_Map_Terrain& r = terrain_block.records[i];
        if (terrain_scale[i] == 2) r.clumps = saturate(int64_t(r.clumps) * area / 10000);
        // Percentages are negative and skip this step, since they already follow the map's size.
        // The next line turns them into tiles: -5 on 10000 tiles gives 500.
        if (terrain_scale[i] != 0 && r.tiles > 0) r.tiles = saturate(int64_t(r.tiles) * area / 10000);
        if (r.tiles < 0) r.tiles = saturate(-(area * r.tiles) / 100);
    }
    for (int i = 0; i < elevation_block.record_count; ++i) {
        VOK_Random_Map_Hill& h = elevation_block.records[i];
        if (elevation_scale[i] == 1) h.tiles = saturate(int64_t(h.tiles) * area / 10000);
        if (elevation_scale[i] == 2) h.clumps = saturate(int64_t(h.clumps) * area / 10000);
    }
}

int VOK_Random_Map_Script_Module::run_stages(unsigned only) {
    if (!map) return 0;
    if (!work_grid) allocate_work_grids();
    // The stages of an earlier run go first: a child list is made per run.
    while (!children().empty())
        delete children().front();
    // Lands bring in the terrain and object stages, and terrain brings in objects, even when the
    // script has no such sections.
    if (land_used) terrain_used = object_used = 1;
    if (terrain_used) object_used = 1;
    // Children are made in this order; the run sorts them by priority.
    if (elevation_used && (only & stage_elevation))
        new VOK_Random_Map_Elevation_Module(map, this, &elevation_block);
    if (connection_used && (only & stage_connections))
        new VOK_Random_Map_Connection_Module(map, this, &connection_block);
    if (terrain_used && (only & stage_terrain)) new VOK_Random_Map_Terrain_Module(map, this, &terrain_block);
    // Objects are made in the world, so this stage is left out without one. The land points have
    // to be copied into the block before the module is created from it.
    if (object_used && world && (only & stage_objects)) {
        object_block.land_point_count = std::clamp(land_point_count, 0, random_map_record_limit);
        std::copy(land_points, land_points + object_block.land_point_count, object_block.land_points);
        new VOK_Random_Map_Object_Module(map, this, world, &object_block, true);
    }
    if (cliff_used && (only & stage_cliffs)) new VOK_Random_Map_Cliff_Module(map, this, &cliff_block);
    if (land_used && (only & stage_land)) new VOK_Random_Map_Land_Module(map, this, &land_block);
    return VOK_RANDOM_MAP_MODULE::run();
}

// ---- the post-pass ----

void VOK_Random_Map_Script_Module::post_pass() {
    // Teams: a player joins the team of the lowest-numbered player it regards as an ally.
    const int players = std::clamp(setup.player_count, 1, 9);
    std::fill(std::begin(team_of), std::end(team_of), 0);
    team_count = 0;
    for (int i = 1; i < players; ++i) {
        int j = 1;
        while (j < i && !setup.is_ally(i, j))
            ++j;
        // Teams are numbered in the order of their first player. With 1 and 3 allied and 2 and 4
        // allied, players 1 to 4 get teams 1, 2, 1, 2 and the count is 2.
        team_of[i] = j < i ? team_of[j] : ++team_count;
    }
    // Player lands go first, and the random placement then takes whatever is still without a
    // position. The avoidance and connection points below copy the positions, so both passes must
    // be done by then.
    place_player_lands();
    place_random_positions();
    VOK_Random_Map_Land_Block& lb = land_block;
    lb.land_count = std::clamp(lb.land_count, 0, random_map_record_limit);
    for (int k = 0; k < lb.land_count; ++k) {
        land_points[k].x = lb.lands[k].x;
        land_points[k].y = lb.lands[k].y;
        cliff_block.avoid[k] = {lb.lands[k].x, lb.lands[k].y, 15, 0};
    }
    cliff_block.avoid_count = lb.land_count;
    // A script without lands uses the start positions of the world's players as its land points.
    // Players without one are skipped, so the filled entries stay in one unbroken run.
    if (lb.land_count == 0) {
        int n = 0;
        for (int p = 1; p < players; ++p) {
            const int x = setup.start_x[p], y = setup.start_y[p];
            if (x < 0 || y < 0) continue;
            land_points[n] = {x, y, 1, p};
            terrain_block.avoid[n] = {x, y, 13, 20};
            cliff_block.avoid[n] = {x, y, 15, 0};
            elevation_block.avoid[n] = {x, y, 13, 20};
            ++n;
        }
        land_point_count = terrain_block.avoid_count = cliff_block.avoid_count = elevation_block.avoid_count =
            n;
    }
    scale_records();
    auto add_avoid = [&](VOK_Random_Map_Avoid_Point* points, int32_t& count, const char* what) {
        // Adds only lands that belong to a player. Without lands the loop does nothing, so the
        // points taken from start positions above are not entered twice.
        for (int k = 0; k < lb.land_count; ++k) {
            if (land_points[k].player <= 0) continue;
            if (count >= random_map_record_limit) {
                log(std::string("ERROR: more than 99 ") + what + " avoidance points.");
                return;
            }
            points[count++] = {lb.lands[k].x, lb.lands[k].y, 13, 20};
        }
    };
    terrain_block.avoid_count = std::clamp(terrain_block.avoid_count, 0, random_map_record_limit);
    elevation_block.avoid_count = std::clamp(elevation_block.avoid_count, 0, random_map_record_limit);
    add_avoid(terrain_block.avoid, terrain_block.avoid_count, "terrain");
    add_avoid(elevation_block.avoid, elevation_block.avoid_count, "hill");
    fill_connection_points();
}

void VOK_Random_Map_Script_Module::place_player_lands() {
    VOK_Random_Map_Land_Block& lb = land_block;
    // Only player lands without a position of their own (land_at) go on the outline.
    auto waiting = [&](int i) {
        return land_points[i].player > 0 && (lb.lands[i].x < 0 || lb.lands[i].y < 0);
    };
    int n = 0;
    // One outline serves all waiting lands, so it uses the narrowest width and height and the
    // largest left and top offsets found among their boxes.
    int64_t W = width, H = height, A = INT32_MIN, B = INT32_MIN;
    for (int i = 0; i < lb.land_count; ++i) {
        if (!waiting(i)) continue;
        const VOK_Random_Map_Land& l = lb.lands[i];
        ++n;
        W = std::min<int64_t>(W, int64_t(l.right) - l.left - 2 * int64_t(l.base_size));
        H = std::min<int64_t>(H, int64_t(l.bottom) - l.top - 2 * int64_t(l.base_size));
        A = std::max<int64_t>(A, int64_t(l.left) + l.base_size);
        B = std::max<int64_t>(B, int64_t(l.top) + l.base_size);
    }
    if (n == 0) return;
    // The outline's sides are 60 percent of the box, and step spreads the n lands evenly over its
    // length 2 * s. For four lands of base size 3 on a 100 by 100 map, d and e are 56, h is 18 and
    // step is 56. Starting at m = 0, the lands go to (21,12), (68,21), (77,68) and (12,77).
    const int64_t d = W * 6 / 10, e = H * 6 / 10, h = 2 * W / 10, s = d + e, step = 2 * s / n;
    int order[8];
    random_map_player_order(order);
    // A random starting point turns the whole arrangement, and the random player order decides who
    // sits next to whom.
    int64_t m = random_map_scale(VOK_Random::next(), saturate(2 * s));
    for (int p : order)
        for (int i = 0; i < lb.land_count; ++i) {
            if (!waiting(i) || land_points[i].player != p) continue;
            int64_t x, y;
            if (m < d)
                x = m + h + A, y = h / 2 + B;
            else if (m < s)
                x = h / 2 + d + A, y = m - d + h + B;
            else if (m < s + d)
                x = s - m + h + d + A, y = h / 2 + e + B;
            else
                x = h / 2 + A, y = s + d - m + h + e + B;
            lb.lands[i].x = saturate(x);
            lb.lands[i].y = saturate(y);
            m += step;
            if (m >= 2 * s) m -= 2 * s;
        }
}

// Gives the numbers 1 to 8 in random order, drawing again when a number comes up twice, so the
// count of draws taken varies. Numbers without a waiting land simply match nothing in
// place_player_lands.
void random_map_player_order(int order[8]) {
    bool drawn[9] = {};
    for (int k = 0; k < 8; ++k) {
        int p;
        do {
            p = std::min(random_map_scale(VOK_Random::next(), 8) + 1, 8);
        } while (drawn[p]);
        drawn[p] = true;
        order[k] = p;
    }
}

void VOK_Random_Map_Script_Module::place_random_positions() {
    VOK_Random_Map_Land_Block& lb = land_block;
    for (int i = 0; i < lb.land_count; ++i) {
        VOK_Random_Map_Land& l = lb.lands[i];
        if (l.x >= 0 && l.y >= 0) continue;
        const int64_t rx = int64_t(l.right) - l.left - 2 * int64_t(l.base_size);
        const int64_t ry = int64_t(l.bottom) - l.top - 2 * int64_t(l.base_size);
        const int64_t tx = rx / 3, ty = ry / 3;
        bool placed = false;
        // Corner draws are redrawn, too close ones count as tries; both are bounded, since a box
        // smaller than the land's base has no middle and every draw would be a corner.
        for (int tries = 0, corners = 0; tries < random_position_tries && corners < random_position_tries;) {
            const int64_t x = random_map_scale(VOK_Random::next(), saturate(rx));
            const int64_t y = random_map_scale(VOK_Random::next(), saturate(ry));
            // A draw counts as a corner when it lies in the outer third on both axes. For a range
            // of 94 the thirds are 31: (10,40) is accepted and (10,80) is drawn again.
            if ((x < tx || x > rx - tx) && (y < ty || y > ry - ty)) {
                ++corners;
                continue;
            }
            const int64_t px = x + l.base_size + l.left, py = y + l.base_size + l.top;
            bool close = false;
            for (int k = 0; k < lb.land_count && !close; ++k) {
                const VOK_Random_Map_Land& o = lb.lands[k];
                // Lands that have no position yet cannot be too close; they are tested against
                // this one when their own turn comes.
                if (k == i || o.x < 0 || o.y < 0) continue;
                // A set land_distance replaces the computed limit. Otherwise base sizes 3 and 3
                // with spacings 0 and 5 give 11. A position is too close only when both axes are
                // below the limit, so 10 across and 20 down passes.
                const int64_t limit = other_land_distance[i] >= 0 ? int64_t(other_land_distance[i])
                                                                  : int64_t(l.base_size) + o.base_size +
                                                                        std::max(l.spacing, o.spacing);
                close = std::llabs(px - o.x) < limit && std::llabs(py - o.y) < limit;
            }
            if (close) {
                ++tries;
                continue;
            }
            l.x = saturate(px);
            l.y = saturate(py);
            placed = true;
            break;
        }
        // When the tries run out, the land goes to the middle of the map without a distance test,
        // so each land has a position afterwards.
        if (!placed) {
            l.x = width / 2;
            l.y = height / 2;
        }
    }
}

void VOK_Random_Map_Script_Module::fill_connection_points() {
    VOK_Random_Map_Connection_Block& cb = connection_block;
    const VOK_Random_Map_Land_Block& lb = land_block;
    auto add = [&](int record, int land) {
        VOK_Random_Map_Connection& r = cb.records[record];
        if (r.point_count >= random_map_record_limit) {
            log("ERROR: more than 99 points in a connection.");
            return;
        }
        r.points[r.point_count++] = {lb.lands[land].x, lb.lands[land].y};
    };
    // Fixed before the team copies are appended, so the loop does not visit them.
    const int records = cb.record_count;
    for (int i = 0; i < records; ++i) {
        const int kind = connection_kinds[i];
        if (kind == 63 || kind == 65 || kind == 66) {
            for (int k = 0; k < lb.land_count; ++k)
                if (kind != 63 || land_points[k].player > 0) add(i, k);
        } else if (kind == 64) {
            // One record per team: team 1 keeps this one, team t gets copy t - 1.
            const int first_copy = cb.record_count;
            int copies = 0;
            for (int t = 2; t <= team_count; ++t) {
                if (cb.record_count >= random_map_record_limit) {
                    log("ERROR: more than 99 connection records.");
                    break;
                }
                // Copied before any land is added, so each team's record starts with the same
                // settings. The kind -1 marks it as a copy.
                cb.records[cb.record_count] = cb.records[i];
                connection_kinds[cb.record_count++] = -1;
                ++copies;
            }
            for (int k = 0; k < lb.land_count; ++k) {
                const int p = land_points[k].player;
                // Keeps the index into team_of within players 1 to 8 and leaves out lands without
                // a player.
                if (p <= 0 || p > 8) continue;
                const int t = team_of[p];
                if (t == 1)
                    add(i, k);
                else if (t >= 2 && t - 2 < copies)
                    add(first_copy + t - 2, k);
            }
        }
    }
}

// ---- the run ----

bool VOK_Random_Map_Script_Module::take_world_setup(VOK_Game_World* w) {
    world = w;
    // A world without players (not even nature) has no setup to give.
    if (!w || w->players.empty()) return false;
    // A launch that overrides the player count sets the option's count (players besides nature)
    // while the map is made; never more than the world holds.
    const int held = int(w->players.size());
    // The option leaves nature out, hence the added one: an option of 4 in a world holding 9 gives
    // 5. A negative option means that the world's own count applies.
    const int players = w->option_player_count >= 0 ? std::min(w->option_player_count + 1, held) : held;
    setup.player_count = std::clamp(players, 1, 9);
    for (int p = 0; p < setup.player_count; ++p) {
        const VOK_Player* a = w->players[size_t(p)].get();
        // An empty player slot gets no start position and no allies, but keeps its number, so that
        // the others are not shifted.
        setup.start_x[p] = a ? a->start_x : -1;
        setup.start_y[p] = a ? a->start_y : -1;
        for (int q = 0; q < setup.player_count; ++q)
            setup.ally[p][q] = a && q != p && a->is_ally(q) ? 1 : 0;
    }
    return true;
}

// Returns 0 when there is nothing to run: no usable name, map, world or players. Mistakes in the
// script do not change the result of 1; they are found in the message list.
int VOK_Random_Map_Script_Module::generate(VOK_Map* m) {
    if (script_name.empty() || script_name.size() > script_name_limit || !m || !m->world) return 0;
    if (!take_world_setup(m->world)) return 0;
    // The map comes first, because handlers turn percentages into tiles during the parse. Keywords
    // are registered before any script is read, so that scripts cannot take over a command's name.
    set_map(m);
    free_work_grids();
    allocate_work_grids();
    reset_parameters();
    keyword_tree.clear();
    register_commands();
    if (resource_number == -1)
        load_resource_script(-1, script_name.c_str());
    else
        load_resource_script(resource_number, nullptr);
    post_pass();
    run_stages();
    // The keyword table is released last, once the parse and the stages are done with it.
    free_keywords();
    return 1;
}
