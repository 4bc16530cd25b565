/*
 * Runs one computer player from its making to its learning file. Each update refreshes the power
 * figures, gives a new player its start steps, passes the rules when a counter reaches 20, and
 * lets the tactical module act while the world's cursor stands on this player's number. The
 * modules hold a pointer back to this object and reach the player, the world and each other
 * through it; the rule store, script context, history and deciding player are shared by the
 * world's computer players. Saved state is a plain run of fields without names or lengths, so the
 * save and load methods must keep the same order. Loading checks counts and ranges as it goes, and
 * a refused block discards the whole object.
 */
#include "Game/ai/morak_player_ai.h"

#include "Engine/ai/resource_cost_list.h"
#include "Engine/ai/rule_parser.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/victory_conditions.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void write_block_text(VOK_Data_Out& out, const std::string& text) {
    write_sized_text(out, text);
}

bool read_block_text(VOK_Data_In& in, size_t max, std::string& text) {
    return read_sized_text(in, max, text, "a computer player's name longer than its field");
}

// A list of group numbers: count, then each number (0..49, each once).
void write_group_list(VOK_Data_Out& out, const std::vector<int32_t>& list) {
    out.i32(static_cast<int32_t>(list.size()));
    for (int32_t g : list)
        out.i32(g);
}

// The list is filled in place, so on false it may hold the numbers read before the fault; the
// caller reads into a local and drops it.
bool read_group_list(VOK_Data_In& in, std::vector<int32_t>& list) {
    const int32_t n = in.i32();
    if (in.failed()) return false;
    // Fifty is the most that distinct numbers from 0 to 49 can reach. The check against the bytes
    // left refuses a damaged count before any number is read.
    if (n < 0 || n > 50 || !in.can_hold(n, 4)) {
        in.fail("a computer player's group list of a bad count");
        return false;
    }
    list.clear();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t g = in.i32();
        if (in.failed()) return false;
        if (g < 0 || g > 49 || std::find(list.begin(), list.end(), g) != list.end()) {
            in.fail("a computer player's group list names a bad group");
            return false;
        }
        list.push_back(g);
    }
    return true;
}

// Keeps the first position of a number already there. read_group_list refuses a list with a
// repeat, so a list that is saved has to grow through this or the game could not be loaded again.
void add_unique(std::vector<int32_t>& list, int32_t v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// Scripts by bare name: from the scenario's folder ("<folder><name>.per") when that file opens and
// the look-up is on, else "data\load\<name>.per". A name with a path in it is a missing file.
class Computer_Player_Scripts : public VOK_Script_Source {
  public:
    // The folder is joined to the script name as it stands, so it must end with its own separator.
    // An empty folder turns the scenario look-up off whatever the flag says.
    Computer_Player_Scripts(std::string scenario_folder, bool scenario_lookup)
        : folder_(std::move(scenario_folder)), lookup_(scenario_lookup) {}
    // Gives 1 with the text, 0 when there is no such script, and -1 when the file was found but
    // could not be read, so that a missing script and a broken one stay apart.
    int read(const char* script_name, std::string& text) override {
        if (!script_name || !plat_is_bare_name(script_name)) return 0;
        if (lookup_ && !folder_.empty()) {
            const std::string path = plat_path((folder_ + script_name + ".per").c_str());
            // Once the scenario's file passes the check its result is final: a failed read gives
            // -1 and does not fall back to the common script of the same name.
            if (plat_regular_file_problem(path.c_str(), nullptr).empty()) return read_file(path, text);
        }
        const std::string path = plat_path((plat_data_dir() + "/data/load/" + script_name + ".per").c_str());
        if (!plat_regular_file_problem(path.c_str(), nullptr).empty()) return 0;
        return read_file(path, text);
    }

  private:
    static int read_file(const std::string& path, std::string& text) {
        return plat_read_whole_file(path.c_str(), &text, 16u << 20) ? 1 : -1;
    }
    std::string folder_;
    bool lookup_;
};

} // namespace

// ---- modules ----

void MORAK_AI_Module::note(const char* what, const char* format, ...) const {
    // The argument list is started and ended here; record_call uses it up once and must not read
    // it a second time.
    va_list list;
    va_start(list, format);
    ai_->record_call(name_, what, format, list);
    va_end(list);
}

// Builds one line such as "diplomacy.change_player_value 3 0 5". Arguments past 255 characters are
// cut, and a null or empty format leaves the name alone.
void MORAK_PlayerAI::record_call(const char* module, const char* what, const char* format, va_list args) {
    std::string line = std::string(module) + "." + what;
    if (format && *format) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        line += ' ';
        line += text;
    }
    record(line);
}

// ---- diplomacy and emotions

VOK_DiplomacyAIModule::VOK_DiplomacyAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "diplomacy") {
    // 49 is the middle from which get_player_value measures kind 1, so an untouched player scores
    // 100 there.
    for (auto& v : values_)
        v[0] = v[1] = 49;
    for (uint8_t& f : flags_)
        f = 1;
}

// Player 0 is refused. The upper bound is the smaller of the world's player count and the arrays'
// size, so a passing number can index values_ and flags_.
bool VOK_DiplomacyAIModule::in_range(int player) const {
    const VOK_Player* p = ai_->player();
    const int limit = p && p->world ? p->world->player_count() : players;
    return player >= 1 && player < limit && player < players;
}

// With the flag set both kinds run from 0 to 100. With it clear, kind 0 is held to 50..100 and
// kind 2 to 0..48: a 30 of kind 0 becomes 50, a 100 of kind 2 becomes 48. The player number is not
// checked here, so callers test in_range first.
int32_t VOK_DiplomacyAIModule::clamp(int player, int kind, int64_t value) const {
    const bool wide = flags_[player] != 0;
    const int64_t low = kind == 0 && !wide ? 50 : 0;
    const int64_t high = kind == 2 && !wide ? 48 : 100;
    return static_cast<int32_t>(value < low ? low : value > high ? high : value);
}

// Kinds 0 and 2 are stored; kind 1 is worked out as nearness of both to 49. Values 70 and 40 give
// 100 - 21 - 9 = 70, while 100 and 100 give -2, which is raised to 0. A bad player or kind gives
// -1.
int VOK_DiplomacyAIModule::get_player_value(int player, int kind) const {
    if (!in_range(player)) return -1;
    if (kind == 0) return values_[player][0];
    if (kind == 2) return values_[player][1];
    if (kind == 1) {
        const int v = 100 - std::abs(49 - values_[player][0]) - std::abs(49 - values_[player][1]);
        return v < 0 ? 0 : v;
    }
    return -1;
}

// The player number comes back whether or not anything changed, so the result does not tell a
// refused call from a done one.
int VOK_DiplomacyAIModule::change_player_value(int player, int kind, int delta) {
    note("change_player_value", "%d %d %d", player, kind, delta);
    if (!in_range(player) || (kind != 0 && kind != 2)) return player;
    int32_t& v = values_[player][kind / 2];
    // The sum is made in 64 bits because a large delta from a script could overflow 32; clamp then
    // brings it back into range. Kind 0 or 2 halves to column 0 or 1.
    v = clamp(player, kind, static_cast<int64_t>(v) + delta);
    return player;
}

void VOK_DiplomacyAIModule::set_player_value(int player, int kind, int value) {
    note("set_player_value", "%d %d %d", player, kind, value);
    if (!in_range(player) || (kind != 0 && kind != 2)) return;
    values_[player][kind / 2] = clamp(player, kind, value);
}

// Stored values are not clamped when the flag changes. A kind 2 value of 100 stays after the flag
// clears, but the next change_player_value, even by -1, brings it down to 48. notify depends on
// this delay.
void VOK_DiplomacyAIModule::set_player_flag(int player, int flag) {
    note("set_neutral", "%d %d", player, flag);
    if (player >= 0 && player < players) flags_[player] = flag ? 1 : 0;
}

int VOK_DiplomacyAIModule::has_player_flag(int player) const {
    return player >= 0 && player < players && flags_[player] == 1;
}

// The player's own stance numbers are 0 for an ally, 1 for a neutral and 3 for an enemy. They
// differ from the stance codes that notify receives, so the two must not be mixed. Player 0 is not
// counted as an enemy.
int VOK_DiplomacyAIModule::is_enemy(int player) const {
    const VOK_Player* own = ai_->player();
    if (!own || player <= 0 || player == own->number) return 0;
    return own->get_diplomacy_stance(player) == 3;
}

int VOK_DiplomacyAIModule::is_neutral(int player) const {
    const VOK_Player* own = ai_->player();
    if (!own || player == own->number) return 0;
    return own->get_diplomacy_stance(player) == 1;
}

int VOK_DiplomacyAIModule::is_ally_or_self(int player) const {
    const VOK_Player* own = ai_->player();
    if (!own) return 0;
    return player == own->number || own->get_diplomacy_stance(player) == 0;
}

// Scores each opponent that is still in play, is neither ally nor neutral and has a building,
// starting from its kind 0 value. With factor 5 and mode 1, a value of 49, 1000 points and being
// the last target give 49 + 200 + 100 = 349; in another mode the points count against it, 49 - 200
// + 100 = -51, and it drops out. A factor of 1 leaves the points out but gives the full bonus of
// 500.
int VOK_DiplomacyAIModule::choose_target(int exclude_switch, int excluded, int mode, int factor) {
    const VOK_Player* own = ai_->player();
    const VOK_Game_World* world = own ? own->world : nullptr;
    int best = -1;
    int64_t best_score = -1;
    for (int n = 1; world && n < world->player_count() && n < players; ++n) {
        const VOK_Player* p = world->get_player(n);
        if (!p || n == own->number || p->game_status == 2) continue;
        if (exclude_switch > 0 && n == excluded && own->get_diplomacy_stance(n) == 0) continue;
        const int stance = own->get_diplomacy_stance(n);
        if (stance == 0 || stance == 1 || ai_->get_building_count(n) == 0) continue;
        int64_t score = values_[n][0];
        if (factor > 1) {
            const int64_t points = p->victory ? p->victory->get_total_points() / factor : 0;
            score += mode == 1 ? points : -points;
        }
        // The last target's bonus; a factor of 0 gives none (500 / 0 is no number).
        if (n == last_target_ && factor != 0) score += 500 / factor;
        // Negative scores are refused, and the strict comparison leaves a tie with the lower
        // player number.
        if (score >= 0 && score > best_score) {
            best_score = score;
            best = n;
        }
    }
    // Stored even when it is -1, so a search that finds nobody also ends the old target's bonus.
    last_target_ = best;
    return best;
}

// The four strategic numbers are the switch, the excluded player, the mode and the factor, in that
// order. This is not a plain query: it goes through choose_target and so replaces the last target.
int VOK_DiplomacyAIModule::choose_target_for_placement() {
    const MORAK_TacAIModule& t = ai_->tactical;
    return choose_target(t.get_strategic_number(124), t.get_strategic_number(128), t.get_strategic_number(188),
                         t.get_strategic_number(195));
}

// Picks the highest kind 2 value among the other players still in play, whatever their stance; the
// excluded player is passed over only while it is an enemy. A tie goes to the lower number, and -1
// means nobody qualified. Nothing is stored, unlike in choose_target.
int VOK_DiplomacyAIModule::most_liked_player(int exclude_switch, int excluded) const {
    const VOK_Player* own = ai_->player();
    const VOK_Game_World* world = own ? own->world : nullptr;
    int best = -1;
    // Starting below any possible value lets a player whose value is 0 win when nobody is liked
    // better.
    int32_t best_value = INT32_MIN;
    for (int n = 1; world && n < world->player_count() && n < players; ++n) {
        const VOK_Player* p = world->get_player(n);
        if (!p || n == own->number || p->game_status == 2) continue;
        if (exclude_switch > 0 && n == excluded && own->get_diplomacy_stance(n) == 3) continue;
        if (values_[n][1] > best_value) {
            best_value = values_[n][1];
            best = n;
        }
    }
    return best;
}

void VOK_DiplomacyAIModule::save(VOK_Data_Out& out) const {
    for (int i = 0; i < players; ++i) {
        out.i32(values_[i][0]);
        out.i32(values_[i][1]);
        out.u8(flags_[i]);
    }
}

// Reads the whole block into locals and checks it before copying, so a refused block leaves the
// attitudes as they were. A flag above 1 is refused because has_player_flag compares with exactly
// 1 while clamp takes any non-zero as wide.
bool VOK_DiplomacyAIModule::load(VOK_Data_In& in) {
    int32_t values[players][2];
    uint8_t flags[players];
    for (int i = 0; i < players; ++i) {
        values[i][0] = in.i32();
        values[i][1] = in.i32();
        flags[i] = in.u8();
    }
    if (in.failed()) return false;
    for (int i = 0; i < players; ++i)
        if (values[i][0] < 0 || values[i][0] > 100 || values[i][1] < 0 || values[i][1] > 100 || flags[i] > 1) {
            in.fail("a computer player's attitude out of range");
            return false;
        }
    std::memcpy(values_, values, sizeof values_);
    std::memcpy(flags_, flags, sizeof flags_);
    return true;
}

namespace {
// One row for each preset, its columns in the order of emotion_name: row 0 has Aggressive 100,
// Compassionate 10 and ends with Vengeful 70. Reordering either table changes what the saved
// values mean, as they are stored by position.
const int32_t personality_presets[6][MORAK_EmotionalAIModule::emotions] = {
    {100, 10, 0, 10, 10, 70}, {10, 100, 50, 80, 50, 0}, {20, 50, 100, 50, 60, 10},
    {10, 70, 50, 100, 50, 20}, {20, 70, 60, 50, 100, 0}, {90, 0, 50, 30, 10, 100},
};
} // namespace

MORAK_EmotionalAIModule::MORAK_EmotionalAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "emotional") {
    for (int32_t& v : values_)
        v = 49;
}

// The argument is the number of a preset, not a strength: 2 replaces all six emotions with row 2
// of the table.
void MORAK_EmotionalAIModule::set_value(int value) {
    note("set_value", "%d", value);
    set_personality(value);
}

// A number outside 0..5 is ignored and the present emotions stay.
void MORAK_EmotionalAIModule::set_personality(int preset) {
    if (preset < 0 || preset > 5) return;
    std::memcpy(values_, personality_presets[preset], sizeof values_);
}

const char* MORAK_EmotionalAIModule::emotion_name(int n) {
    static const char* const names[emotions] = {"Aggressive", "Compassionate", "Defensive",
                                                "Friendly",   "Passive",       "Vengeful"};
    return n >= 0 && n < emotions ? names[n] : "";
}

void MORAK_EmotionalAIModule::save(VOK_Data_Out& out) const {
    for (int32_t v : values_)
        out.i32(v);
}

bool MORAK_EmotionalAIModule::load(VOK_Data_In& in) {
    int32_t v[emotions];
    for (int32_t& x : v)
        x = in.i32();
    if (in.failed()) return false;
    std::memcpy(values_, v, sizeof values_);
    return true;
}

// ---- information: the saved blocks before sub-version 2.1

namespace {
// The short block: map size, the two tribute tables, the wall lines as runs. Its values go into a
// fresh module.
bool load_short_information(VOK_Data_In& in, MORAK_InfAIModule& information) {
    // The two reads are separate initializers, which run from left to right, so width is taken
    // from the stream before height. Putting both reads into one call's arguments would lose that
    // order.
    const int32_t w = in.i32(), h = in.i32();
    // First the totals, then the remembered amounts, each for eight players and four resources: 64
    // values, 256 bytes.
    int32_t c[2][8][4];
    for (auto& table : c)
        for (auto& row : table)
            for (int32_t& v : row)
                v = in.i32();
    if (in.failed()) return false;
    if (w < 0 || w > 65535 || h < 0 || h > 65535) {
        in.fail("a computer player's map size out of range");
        return false;
    }
    VOK_Wall_Run_List lines[2];
    for (VOK_Wall_Run_List& line : lines) {
        const int32_t n = in.i32();
        if (in.failed()) return false;
        // A stored run is five 32-bit values and one byte, 5 * 4 + 1 = 21 bytes, so a count the
        // stream cannot hold is refused before the list starts to grow.
        if (n < 0 || n > 100000 || !in.can_hold(n, 21)) {
            in.fail("a computer player's wall line of a bad run count");
            return false;
        }
        for (int32_t i = 0; i < n; ++i) {
            VOK_Wall_Run r;
            r.length = in.i32();
            r.open = in.u8();
            r.start_x = in.i32();
            r.start_y = in.i32();
            r.end_x = in.i32();
            r.end_y = in.i32();
            line.runs.push_back(r);
        }
        if (in.failed()) return false;
    }
    // Nothing goes into the module until both wall lines have been read whole, so a refused block
    // leaves it untouched.
    information.set_map_size(w, h);
    // Row 0 of the stored tables belongs to player 1, hence the row + 1.
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 4; ++column)
            information.set_tribute(row + 1, column, c[0][row][column], c[1][row][column]);
    for (int l = 0; l < 2; ++l)
        information.set_wall_line(l, std::move(lines[l]));
    return true;
}
} // namespace

// ---- resources

const char* MORAK_ResourceAIModule::resource_name(int resource) const {
    static const char* const names[kinds] = {"Food", "Carbon", "Ore", "Nova"};
    return resource >= 0 && resource < kinds ? names[resource] : "Unknown";
}

// An unknown kind gives -1, while a missing player, a missing attribute or a value that is not
// finite gives 0. Fractions are cut off, so 99.9 counts as 99.
int MORAK_ResourceAIModule::get_amount(int kind) const {
    if (kind < 0 || kind >= kinds_) return -1;
    float v = 0.0f;
    const VOK_Player* p = ai_->player();
    if (!p || !p->get_attribute(kind, &v) || !std::isfinite(v)) return 0;
    // 2147483520 is the largest float below 2^31. Converting a float that does not fit in an int
    // is undefined, so both ends are caught before the cast.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(v);
}

// The cost list must have exactly one amount for each kind, otherwise the answer is 0. Without a
// player the stock counts as 0, so only a cost with nothing above zero can be met.
int MORAK_ResourceAIModule::can_afford(const VOK_Resource_Cost_List* cost) const {
    if (!cost || cost->count() != kinds_) return 0;
    const VOK_Player* p = ai_->player();
    for (int i = 0; i < kinds_; ++i) {
        float have = 0.0f;
        if (p) p->get_attribute(i, &have);
        // Written as a negation so that a stock that is not a number refuses the cost; a plain
        // "greater than" test would let it pass. The fraction counts here: 49.9 does not pay for
        // 50.
        if (!(static_cast<float>(cost->get_amount(i)) <= have)) return 0;
    }
    return 1;
}

void MORAK_ResourceAIModule::save(VOK_Data_Out& out) const {
    out.i32(kinds_);
}

// The amounts belong to the player, so the block holds only the number of kinds, kept as a check
// that the saved game was made with the same four.
bool MORAK_ResourceAIModule::load(VOK_Data_In& in) {
    const int32_t k = in.i32();
    if (!in.failed() && k != kinds) in.fail("a computer player's resource kinds other than 4");
    return !in.failed();
}

// ---- strategy

void MORAK_StrategyAIModule::set_rule_set(const char* name, const char* script_path, const char* script_name) {
    note("set_rule_set", "%s|%s|%s", name ? name : "", script_path ? script_path : "", script_name ? script_name : "");
    // load_ai_script opens a script by load_name_, not by this path, which it writes to the call
    // record.
    script_path_ = script_path ? script_path : "";
    set_script_names(name, 1, script_name);
}

// The two names are handled apart. With the flag set, a null or empty load name clears the old
// one, and load_ai_script then has nothing to load. An empty display name keeps the old one and
// gives 0, even if the load name has just changed.
int MORAK_StrategyAIModule::set_script_names(const char* display_name, int load_flag, const char* load_name) {
    if (load_flag) load_name_ = std::string(load_name ? load_name : "").substr(0, load_name_max);
    if (!display_name || !*display_name) return 0;
    display_name_ = std::string(display_name).substr(0, display_name_max);
    return 1;
}

// A loaded player gets its slot from the saved game, so opening another here would leave its
// restored rules behind. A slot already held is kept for the same reason.
void MORAK_StrategyAIModule::init(int loaded) {
    if (loaded || rule_set_slot >= 0) return;
    MORAK_AI_Shared_State* shared = ai_->shared();
    if (shared && shared->rules) rule_set_slot = shared->rules->open_rule_set(rule_capacity);
}

// An unknown group gives 0 before any number is touched. For a known one the scale number is set
// again along with the group's own numbers, all from the defaults table.
int MORAK_StrategyAIModule::apply_group(int group) {
    std::vector<int> numbers;
    if (!morak_strategic_number_group(group, numbers)) return 0;
    MORAK_TacAIModule& t = ai_->tactical;
    t.set_strategic_number(MORAK_Strategic_Number_Defaults::scale_number,
                           defaults_.get(MORAK_Strategic_Number_Defaults::scale_number));
    for (int n : numbers)
        t.set_strategic_number(n, defaults_.get(n));
    return 1;
}

// Types 0 to 12 apply their groups; another type sends every group to failed_. Neither list is
// emptied when the type changes, so after a type of 11 and then 20 a group can stand in both.
void MORAK_StrategyAIModule::apply_defaults(int32_t type) {
    victory_type_ = type;
    to_apply_.assign(morak_strategic_number_group_order().begin(), morak_strategic_number_group_order().end());
    for (int32_t g : to_apply_) {
        if (type >= 0 && type <= 12 && apply_group(g))
            add_unique(applied_, g);
        else
            add_unique(failed_, g);
    }
}

// One pass: refresh the victory record, point the script context at this player, then show a
// waiting script error or evaluate the rules. The refresh and the context come first and happen
// even when no rules are run.
void MORAK_StrategyAIModule::update() {
    note("update");
    VOK_Player* player = ai_->player();
    // The victory record of the player's first condition; without one the type is 11.
    if (++refresh_ >= 0) {
        // From 0 the next pass counts to 1 and refreshes again, so normally each pass does. A
        // negative count from a saved game delays it: -3 skips two passes and refreshes on the
        // third.
        refresh_ = 0;
        int32_t type = 11;
        // Without a condition only the type is decided; the targets, points and amounts keep what
        // an earlier condition or a saved game left in them.
        if (VOK_Victory_Condition* c = player && player->victory ? player->victory->get_condition(0) : nullptr) {
            type = c->type;
            first_target_ = c->first ? c->first->id : -1;
            first_target_type_ = c->first ? c->first->get_master_id() : -1;
            second_target_ = c->second ? c->second->id : -1;
            second_target_type_ = c->second ? c->second->get_master_id() : -1;
            points_[0][0] = c->x1;
            points_[0][1] = c->y1;
            points_[0][2] = 1.0f;
            points_[1][0] = c->x2;
            points_[1][1] = c->y2;
            points_[1][2] = 1.0f;
            further_[0] = c->amount;
            further_[1] = c->value;
        }
        // The defaults go in on a change of type only. Applying them on each pass would overwrite
        // strategic numbers that were set since.
        if (type != victory_type_) apply_defaults(type);
    }
    MORAK_AI_Shared_State* shared = ai_->shared();
    // The context is shared by the computer players of the world, so it has to name this one
    // before the evaluation; otherwise the rules would find the player who passed last.
    if (MORAK_AI_Script_Context* context = shared ? shared->context() : nullptr) {
        ai_set_current_player(*context, player);
        ai_set_current_build_player(*context, player);
    }
    if (!shared || !shared->rules) return;
    // A failed load is reported once, on the next pass, and the dialog takes the place of that
    // pass's evaluation. The flag clears even when there is no game world to show it in.
    if (error_pending_) {
        error_pending_ = false;
        auto* w = player ? dynamic_cast<MORAK_World*>(player->world) : nullptr;
        if (w) w->game_services().show_ok_dialog("OKDialog", script_error_text().c_str(), 450, 180);
        return;
    }
    // A player whose status is no longer 0 runs no rules, though the record and context above were
    // still brought up to date.
    if (player && player->game_status != 0) return;
    int32_t result = 0;
    const uint32_t began = timeGetTime();
    // When the evaluation fails, the last result, its time and the count of passes stay as they
    // were.
    if (!shared->rules->evaluate_rules(rule_set_slot, &result)) return;
    // The difference is unsigned, so it stays right when the millisecond clock wraps round to 0
    // between the two readings.
    last_pass_ms_ = timeGetTime() - began;
    last_result_ = result;
    ++passes_;
    ai_->trace("pass %x", static_cast<unsigned>(result));
}

// Null means no error, which covers both a loaded script and nothing to load. Otherwise the
// pointer is to this module's own error_, which the next load that gets past the early checks
// overwrites.
const VOK_Rule_Error* MORAK_StrategyAIModule::load_ai_script() {
    note("load_ai_script", "%s", script_path_.c_str());
    error_pending_ = false;
    if (load_name_.empty()) return nullptr;
    MORAK_AI_Shared_State* shared = ai_->shared();
    if (!shared || !shared->rules) return nullptr;
    VOK_Rule_Parser& rules = *shared->rules;
    // init may have found no rule store yet, or none was asked for, so the slot is opened here if
    // it is still missing.
    if (rule_set_slot < 0) rule_set_slot = rules.open_rule_set(rule_capacity);
    const VOK_Player* player = ai_->player();
    error_ = VOK_Rule_Error{};
    int loaded;
    if (!shared->script_file.empty()) {
        // One file for every computer player (a developer's run): its folder serves its loads too.
        const size_t slash = shared->script_file.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : shared->script_file.substr(0, slash);
        // The path is cut into a folder and a bare name: "ai/test.per" gives "ai" and "test",
        // while "test.per" alone gives "." and "test". A name that is nothing but ".per" is left
        // whole.
        std::string name = slash == std::string::npos ? shared->script_file : shared->script_file.substr(slash + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".per") == 0) name.resize(name.size() - 4);
        VOK_Script_Folder source(folder);
        loaded = rules.load_script(ai_->number(), player ? player->civilization_index : 0, rule_set_slot, name.c_str(),
                                   source, error_);
    } else {
        const std::string folder = player && player->world ? player->world->computer_player_folder : std::string();
        // The script named RandomGame is taken from the common folder even when the scenario's
        // folder has a file of that name.
        Computer_Player_Scripts source(folder, load_name_ != "RandomGame");
        loaded = rules.load_script(ai_->number(), player ? player->civilization_index : 0, rule_set_slot,
                                   load_name_.c_str(), source, error_);
    }
    if (loaded) return nullptr;
    // A load can fail after some rules are already in the slot; clearing it keeps half a script
    // from running on the following passes.
    rules.clear_rule_set(rule_set_slot);
    error_pending_ = true;
    // Both fields are fixed arrays that are printed as strings just below, so their last byte is
    // made an end mark first.
    error_.file_name[sizeof error_.file_name - 1] = '\0';
    error_.text[sizeof error_.text - 1] = '\0';
    ai_->trace("error %d %s %d %s", error_.code, error_.file_name, error_.line, error_.text);
    return &error_;
}

// The fixed part is formatted into the buffer with the file name held to 259 characters; the
// error's own text is appended to the string afterwards, so it cannot be cut by the buffer's size.
std::string MORAK_StrategyAIModule::script_error_text() const {
    char text[1024];
    const char* blanks = "                                           "; // 43
    const char* what = vok_script_error_text(error_.code);
    // A negative line number means that the error belongs to no line, and the message then leaves
    // the line out.
    if (error_.line >= 0)
        std::snprintf(text, sizeof text, "%s%s\n\n    %s %d\n    %s  %.259s.per\n    %s %d: %s", blanks,
                      "AI Script Error", "Player", ai_->number(), "File", error_.file_name, "Line", error_.line, what);
    else
        std::snprintf(text, sizeof text, "%s%s\n\n    %s %d\n    %s  %.259s.per\n    %s", blanks, "AI Script Error",
                      "Player", ai_->number(), "File", error_.file_name, what);
    std::string out = text;
    if (error_.text[0]) {
        out += ": ";
        out.append(error_.text, strnlen(error_.text, sizeof error_.text));
    }
    return out;
}

// The type of the first target is not in the block; update fills it again from the victory
// condition. The script's load name is left out too, as the rules are found by their slot.
void MORAK_StrategyAIModule::save(VOK_Data_Out& out) const {
    out.i32(victory_type_);
    out.i32(first_target_);
    out.i32(second_target_);
    out.i32(second_target_type_);
    for (const auto& p : points_) {
        out.f32(p[0]);
        out.f32(p[1]);
        out.f32(p[2]);
        // A zero stands in the fourth word of each point; load steps over it without keeping it.
        out.i32(0);
    }
    out.i32(further_[0]);
    out.i32(further_[1]);
    out.i32(refresh_);
    out.i32(kept_);
    write_block_text(out, display_name_);
    write_group_list(out, to_apply_);
    write_group_list(out, applied_);
    write_group_list(out, failed_);
    out.i32(rule_set_slot);
}

// Everything is read into locals in save's order and checked before the first field is set, so a
// refused block changes nothing here.
bool MORAK_StrategyAIModule::load(VOK_Data_In& in) {
    const int32_t type = in.i32();
    const int32_t first = in.i32(), second = in.i32(), second_type = in.i32();
    float points[2][3];
    for (auto& p : points) {
        p[0] = in.f32();
        p[1] = in.f32();
        p[2] = in.f32();
        in.i32();
    }
    const int32_t f0 = in.i32(), f1 = in.i32(), refresh = in.i32(), kept = in.i32();
    std::string name;
    std::vector<int32_t> to_apply, applied, failed;
    if (!read_block_text(in, display_name_max, name) || !read_group_list(in, to_apply) ||
        !read_group_list(in, applied) || !read_group_list(in, failed))
        return false;
    const int32_t slot = in.i32();
    if (in.failed()) return false;
    for (const auto& p : points)
        for (float v : p)
            if (!std::isfinite(v)) {
                in.fail("a computer player's victory point is not finite");
                return false;
            }
    // -1 stands for no type yet and for no slot. The slot must be one of the world's rule sets
    // because it is handed to the rule store on each pass. The refresh count is at most 0 between
    // passes, and a large positive one could overflow when update adds to it.
    if (type < -1 || type > 255 || slot < -1 || slot >= VOK_Rule_Store::world_rule_sets || refresh > 0) {
        in.fail("a computer player's strategy out of range");
        return false;
    }
    victory_type_ = type;
    first_target_ = first;
    second_target_ = second;
    second_target_type_ = second_type;
    std::memcpy(points_, points, sizeof points_);
    further_[0] = f0;
    further_[1] = f1;
    refresh_ = refresh;
    kept_ = kept;
    display_name_ = name;
    // With no load name load_ai_script returns at once, so it cannot load over the restored slot
    // until a name is set again.
    load_name_.clear();
    to_apply_ = to_apply;
    applied_ = applied;
    failed_ = failed;
    rule_set_slot = slot;
    error_pending_ = false;
    return true;
}

// ---- the computer player

MORAK_PlayerAI::MORAK_PlayerAI(int number, const char* name, VOK_Player* player, const char* build_list,
                               const char* city_plan, const char* rule_set)
    : number_(number), name_(name ? name : ""), player_(player), rule_counter_(number) {
    // Making it draws nothing: the player's constructor brackets it on the host only.
    calls.push_back("made " + std::to_string(number) + " " + name_ + " " + (build_list ? build_list : "-") + " " +
                    (city_plan ? city_plan : "-") + " " + (rule_set ? rule_set : "-"));
    // -1 means that no building of the kind has been noted; the saved game stores the same mark.
    for (int32_t& b : last_building_)
        b = -1;
    // The world's history switch, as it stands when the computer player is made.
    if (MORAK_AI_Shared_State* s = shared(); s && s->history && s->history->switch_on) {
        history_switch_ = true;
        s->history->open(number_, player_ && player_->world ? player_->world->world_time : 0);
    }
    // Replaces the even 49s of the module's constructor with preset 0. The loaded constructor
    // skips this and strategy.init, as its values and slot come from the stream.
    emotional.set_personality(0);
    strategy.init(0);
}

MORAK_PlayerAI::MORAK_PlayerAI(Loaded, int number, const char* name, VOK_Player* player)
    : number_(number), name_(name ? name : ""), player_(player), rule_counter_(number) {
    calls.push_back("loaded " + std::to_string(number) + " " + name_);
    for (int32_t& b : last_building_)
        b = -1;
    // The start steps were normally done before the game was saved. Load sets the flag again when
    // the saved game says that they were still to come.
    first_update_ = false;
    // A developer who asks for the history of a loaded game gets it too.
    if (MORAK_AI_Shared_State* s = shared(); s && s->history && s->history->switch_on) {
        history_switch_ = true;
        s->history->open(number_, player_ && player_->world ? player_->world->world_time : 0);
    }
}

// Gives a fully loaded player or null. Load fills some modules before it reaches a later fault, so
// a refused object is half old and half new and must not be kept.
std::unique_ptr<MORAK_PlayerAI> MORAK_PlayerAI::from_stream(int number, const char* name, VOK_Player* player,
                                                            VOK_Data_In& in, float sub_version) {
    std::unique_ptr<MORAK_PlayerAI> ai(new MORAK_PlayerAI(Loaded{}, number, name, player));
    if (!ai->load(in, sub_version)) {
        // A refused block writes no learning file.
        ai->information.set_learning_flag(0);
        return nullptr;
    }
    return ai;
}

// The learning file is written as the player is destroyed, so whoever drops a player that should
// leave none has to clear the learning flag first.
MORAK_PlayerAI::~MORAK_PlayerAI() {
    information.write_learning_file();
}

// Null when there is no player, no world, or a world of another kind. Callers must test the
// result, as the constructors already use it before much else is set.
MORAK_AI_Shared_State* MORAK_PlayerAI::shared() const {
    auto* w = player_ ? dynamic_cast<MORAK_World*>(player_->world) : nullptr;
    return w ? &w->ai_shared : nullptr;
}

void MORAK_PlayerAI::trace(const char* format, ...) const {
    const MORAK_AI_Shared_State* s = shared();
    // Leaving before the text is formatted keeps the many trace calls cheap when nobody listens. A
    // line is cut at 511 characters.
    if (!s || !s->trace) return;
    char line[512];
    va_list list;
    va_start(list, format);
    std::vsnprintf(line, sizeof line, format, list);
    va_end(list);
    s->trace(number_, line);
}

void MORAK_PlayerAI::history(int module_id, const char* format, ...) const {
    const MORAK_AI_Shared_State* s = shared();
    if (!s || !s->history || !s->history->is_open() || !format) return;
    char text[1024];
    va_list list;
    va_start(list, format);
    std::vsnprintf(text, sizeof text, format, list);
    va_end(list);
    s->history->write(number_, module_id, player_ && player_->world ? player_->world->world_time : 0, text);
}

// Tests the player filter as well as the open file, which history itself does not; a filter of -1
// lets every player through.
bool MORAK_PlayerAI::history_open() const {
    const MORAK_AI_Shared_State* s = shared();
    return s && s->history && s->history->is_open() &&
           (s->history->player_filter == -1 || s->history->player_filter == number_);
}

void MORAK_PlayerAI::setup_units() {
    VOK_Game_World* world = player_ ? player_->world : nullptr;
    if (!world) return;
    // A copy: offering a unit may change the list.
    const std::vector<int32_t> units = owned_;
    // Starts from the plan's present state, so a plan that already stands is not moved by this
    // call.
    bool placed = construction.is_active();
    for (int32_t id : units) {
        VOK_Static_Object* o = world->get_object(id);
        if (!o || !o->master) continue;
        // Each unit is offered to the build list, whether or not it is a main building, before the
        // plan's place is considered.
        build.object_gained(o, 0);
        // The plan stands on the first main building only: a second would move it again.
        if (o->master->id == 109 && !placed && world->map) {
            construction.set_origin(world->map->width, world->map->height, o->x, o->y, o->z);
            placed = construction.is_active();
        }
    }
}

// When the limit is reached the older half goes at once. Dropping one line for each new one would
// shift the whole list on every call.
void MORAK_PlayerAI::record(const std::string& line) {
    // A long game keeps the recent calls only.
    if (calls.size() >= max_calls) calls.erase(calls.begin(), calls.begin() + max_calls / 2);
    calls.push_back(line);
}

// The order of these blocks is the format: load reads them back one after another with nothing to
// mark where one begins.
void MORAK_PlayerAI::save(VOK_Data_Out& out) const {
    out.i32(static_cast<int32_t>(owned_.size()));
    for (int32_t id : owned_)
        out.i32(id);
    build.save(out);
    construction.save(out);
    diplomacy.save(out);
    emotional.save(out);
    information.save(out);
    resource.save(out);
    strategy.save(out);
    tactical.save(out);
    // the trade module keeps nothing
    out.i32(rule_counter_);
    out.i32(kept_a_);
    out.i32(last_tactical_);
    for (int32_t v : kept_six_)
        out.i32(v);
    out.i32(start_diplomacy_);
    out.i32(delay_);
    out.write(kept_bytes_, sizeof kept_bytes_);
    for (int32_t b : last_building_)
        out.i32(b);
    // From here on the blocks came in with later sub-versions, and load reads each only when the
    // saved game is new enough. A further field belongs after the last of them with its own
    // sub-version, or older games would be misread.
    information.save_search_state(out);
    tactical.save_search_state(out);
    tactical.save_answer_state(out);
    tactical.save_target_searches(out);
    out.u8(first_update_ ? 1 : 0);
}

// The player's own fields wait in locals until the main part has been read and checked, but the
// modules are filled as they are reached. After false the object is therefore mixed and fit only
// to be dropped, as from_stream does.
bool MORAK_PlayerAI::load(VOK_Data_In& in, float sub_version) {
    const int32_t count = in.i32();
    if (in.failed()) return false;
    if (count < 0 || count > max_owned || !in.can_hold(count, 4)) {
        in.fail("a computer player's unit list of a bad count");
        return false;
    }
    std::vector<int32_t> owned;
    owned.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        owned.push_back(in.i32());
    if (in.failed()) return false;
    // The chain stops at the first refusal, and its order must be that of save. Older games hold
    // shorter information and tactical blocks, which have readers of their own.
    if (!build.load(in) || !construction.load(in) || !diplomacy.load(in) || !emotional.load(in) ||
        !(sub_version >= information_sub_version ? information.load(in) : load_short_information(in, information)) ||
        !resource.load(in) || !strategy.load(in) ||
        !(sub_version >= tactical_sub_version ? tactical.load(in) : tactical.load_least_block(in)))
        return false;
    const int32_t counter = in.i32(), kept = in.i32(), last_tactical = in.i32();
    int32_t six[6];
    for (int32_t& v : six)
        v = in.i32();
    const int32_t diplomacy_done = in.i32(), delay = in.i32();
    uint8_t bytes[36];
    in.read(bytes, sizeof bytes);
    int32_t buildings[building_kinds];
    for (int32_t& b : buildings)
        b = in.i32();
    if (in.failed()) return false;
    // update resets the counter when it reaches 20, so a saved one lies between 0 and 19. A large
    // negative one would hold the rules back for a very long time.
    if (counter < 0 || counter > 19 || (diplomacy_done != 0 && diplomacy_done != 1)) {
        in.fail("a computer player's rule counter or diplomacy flag out of range");
        return false;
    }
    owned_ = std::move(owned);
    rule_counter_ = counter;
    kept_a_ = kept;
    last_tactical_ = last_tactical;
    std::memcpy(kept_six_, six, sizeof kept_six_);
    start_diplomacy_ = diplomacy_done;
    delay_ = delay;
    std::memcpy(kept_bytes_, bytes, sizeof kept_bytes_);
    std::memcpy(last_building_, buildings, sizeof last_building_);
    first_update_ = false;
    if (sub_version >= search_state_sub_version) {
        if (!information.load_search_state(in)) {
            // A module may already have given the stream its own fault; this general line is used
            // only when it has not.
            if (!in.failed()) in.fail("a computer player's town threat lists are damaged");
            return false;
        }
        if (!tactical.load_search_state(in)) {
            if (!in.failed()) in.fail("a computer player's building-site search is damaged");
            return false;
        }
    }
    if (sub_version >= answer_state_sub_version && !tactical.load_answer_state(in)) return false;
    if (sub_version >= target_search_sub_version && !tactical.load_target_searches(in)) {
        if (!in.failed()) in.fail("a computer player's target searches are damaged");
        return false;
    }
    if (sub_version >= start_steps_sub_version) {
        const uint8_t start_steps = in.u8();
        if (in.failed()) return false;
        if (start_steps > 1) {
            in.fail("a computer player's start-steps flag other than 0 or 1");
            return false;
        }
        first_update_ = start_steps == 1;
    }
    return true;
}

// The order matters: power figures before the rules that read them, rules before the information
// and group updates, and the tactical turn last, so that it works with what this update decided.
void MORAK_PlayerAI::update() {
    // The count stops at its largest value, since going past it would overflow a signed number.
    if (updates_ < INT32_MAX) ++updates_;
    record("update");
    VOK_Game_World* world = player_ ? player_->world : nullptr;
    const bool running = world && world->get_game_state() == 0;
    // The rules read the power figures as this update finds them (they are not saved): the masks of the
    // step and the own buildings, the same in a loaded game as in the unbroken one.
    information.count_unpowered_buildings();
    // The start steps of a new object; the first rule pass comes with them.
    if (running && first_update_) {
        // Cleared before the steps so that they happen once. This early pass leaves the rule
        // counter alone, so the regular pass still comes when it is due.
        first_update_ = false;
        strategy.update();
        if (world->map) information.set_map_size(world->map->width, world->map->height);
        tactical.grant_start_resources();
    }
    // The passes: with the counter starting at the player's number, players pass on different updates.
    if (++rule_counter_ >= 20) {
        // Player 3 starts at 3 and so passes on its 17th update, player 5 on its 15th; after that
        // each passes every 20 updates.
        strategy.update();
        rule_counter_ = 0;
    }
    information.update();
    if (!start_diplomacy_ && world && world->world_time > 10000) start_diplomacy();
    if (tactical.get_strategic_number(217) == 1 && world) {
        // With strategic number 104 at 10 the relations are told once the world time is past (10 -
        // 3) * 1000 = 7000. At 3 or less the wait is 0. The sum is made in 64 bits so that a large
        // number set by a script cannot overflow.
        const int64_t wait = (static_cast<int64_t>(tactical.get_strategic_number(104)) - 3) * 1000;
        if (static_cast<int64_t>(world->world_time) > (wait < 0 ? 0 : wait)) {
            // Number 217 is the switch for this message; clearing it first keeps the message from
            // going out again on the next update.
            tactical.set_strategic_number(217, 0);
            tell_relations();
        }
    }
    tactical.update_groups();
    // The cursor names one player at a time, which spreads the costly tactical work over the
    // updates. A running game implies a world, so the pointer needs no test here.
    if (running && world->player_cursor == number_) {
        tactical.update();
        last_tactical_ = static_cast<int32_t>(world->world_time);
    }
}

// Only the first player in number order that is not run by the computer is told; the search ends
// there.
void MORAK_PlayerAI::tell_relations() {
    VOK_Game_World* world = player_ ? player_->world : nullptr;
    for (int n = 1; world && n < world->player_count(); ++n) {
        const VOK_Player* p = world->get_player(n);
        if (p && !p->is_computer_player()) {
            player_->notify_ai_of_player_relations(n);
            return;
        }
    }
}

// One computer player, chosen once for the world, tells the neutral ones whom to favour and when
// to announce it. The done flag is set before any test, so a player that leaves early does not
// come back to this on later updates.
void MORAK_PlayerAI::start_diplomacy() {
    start_diplomacy_ = 1;
    VOK_Game_World* world = player_ ? player_->world : nullptr;
    MORAK_AI_Shared_State* s = shared();
    if (!world || !s) return;
    const int count = world->player_count();
    std::vector<int> computers, neutral;
    int others = 0;
    for (int n = 1; n < count; ++n) {
        const VOK_Player* p = world->get_player(n);
        if (!p) continue;
        if (!p->is_computer_player()) {
            ++others;
            continue;
        }
        computers.push_back(n);
        if (p->is_neutral_to_all()) neutral.push_back(n);
    }
    if (computers.empty()) return;
    // The choice is kept in the shared state: the first computer player to arrive makes it, and
    // the others find it made and leave below unless it names them.
    if (s->deciding_player < 0) {
        // With a single candidate no random number is drawn, so the random sequence moves only
        // when there is something to choose.
        if (computers.size() == 1) {
            s->deciding_player = computers[0];
        } else {
            const int r = VOK_Random::next();
            s->deciding_player = computers[static_cast<size_t>(r) % computers.size()];
        }
    }
    if (s->deciding_player != number_) return;
    // Half the surplus of computer players over the others: 5 against 1 gives 2, while 3 against 5
    // gives -1, raised to 0. It is then held to the number of neutral players.
    int a = (static_cast<int>(computers.size()) - others) / 2;
    if (a < 0) a = 0;
    if (a > static_cast<int>(neutral.size())) a = static_cast<int>(neutral.size());
    if (s->captured_settings[0]) a = 0;
    if (neutral.empty()) return;
    std::vector<int> picked;
    // Takes neutral players in number order and passes over this one, so fewer than the wanted
    // number may be picked when it is neutral itself.
    for (int n : neutral)
        if (static_cast<int>(picked.size()) < a && n != number_) picked.push_back(n);
    // Used for a difficulty outside 0..4. Otherwise the delay is a base plus a random part: level
    // 2 gives 700 to 999.
    int32_t delay = 2000;
    const int level = world->get_difficulty();
    if (level >= 0 && level <= 4) {
        static const int32_t base[5] = {1400, 1000, 700, 450, 300}, spread[5] = {500, 400, 300, 200, 100};
        delay = base[level] + VOK_Random::next() % spread[level];
    }
    for (int l : neutral) {
        VOK_Player* to = world->get_player(l);
        if (!to) continue;
        const bool is_picked = std::find(picked.begin(), picked.end(), l) != picked.end();
        if (is_picked) {
            to->notify_ai(number_, 7, delay, 0, 0);
            // Each further picked player gets twice the delay of the one before, for example 800,
            // 1600, 3200, so their messages are spread out.
            delay *= 2;
        }
        for (int m = 1; m < count; ++m) {
            const VOK_Player* other = world->get_player(m);
            if (m == l || !other) continue;
            // Code 6 carries a stance for player m: 0 is hostile and 2 friendly. A neutral that
            // was not picked turns hostile to the players not run by the computer; a picked one is
            // told nothing about them. All are told to be friendly to the other computer players.
            if (!other->is_computer_player() && !is_picked) to->notify_ai(number_, 6, m, 0, 0);
            if (other->is_computer_player()) to->notify_ai(number_, 6, m, 2, 0);
        }
    }
}

void MORAK_PlayerAI::add_object(VOK_Static_Object* object) {
    record("add_object " + std::to_string(object ? object->id : -1));
    add_unit(object);
    information.object_gained(object);
}

// Works from the id alone, so it does not need the object to exist any longer.
void MORAK_PlayerAI::remove_object(int32_t id) {
    record("remove_object " + std::to_string(id));
    remove_unit(id);
    information.object_lost(id);
}

// Gives 1 only when the id is new to the list. The tactical module is told first, even of a unit
// that the list already has or has no room for.
int MORAK_PlayerAI::add_unit(VOK_Static_Object* object) {
    if (!object || object->id < 0) return 0;
    tactical.add_unit(object);
    if (std::find(owned_.begin(), owned_.end(), object->id) != owned_.end()) return 0;
    // Load refuses a list longer than this, so letting it grow further would make a saved game
    // that cannot be read.
    if (owned_.size() >= static_cast<size_t>(max_owned)) return 0;
    owned_.push_back(object->id);
    return 1;
}

// The tactical and build modules are told even when the id is not in the list; the result speaks
// for the list alone.
int MORAK_PlayerAI::remove_unit(int32_t id) {
    tactical.remove_unit(id);
    build.object_lost(id);
    const auto at = std::find(owned_.begin(), owned_.end(), id);
    if (at == owned_.end()) return 0;
    owned_.erase(at);
    return 1;
}

// Several activities share one object class: 602 and 613 both give 58. An unknown activity is
// written to the history and gives -1.
int MORAK_PlayerAI::class_for_activity(int activity) const {
    switch (activity) {
    case 602: case 605: case 609: case 613: case 632:
        return 58;
    case 619: case 620:
        return 18;
    default:
        history(1000, "ERROR!  %d is an unrecognized action id.", activity);
        return -1;
    }
}

// Works by exclusion: the listed classes are not military and any other is, so class 24 gives 0
// and class 28 gives 1. A new class counts as military until it is added here. An unknown object
// gives 0.
int MORAK_PlayerAI::is_military_unit(int32_t id) const {
    const VOK_Game_World* world = player_ ? player_->world : nullptr;
    const VOK_Static_Object* o = world ? world->get_object(id) : nullptr;
    if (!o || !o->master) return 0;
    const int c = o->master->object_class;
    return c == 6 || c == 18 || (c >= 23 && c <= 27) || (c >= 29 && c <= 31) || c == 41 || c == 42 ? 0 : 1;
}

// Ids whose object is gone or has no unit module are passed over, so a stale entry in the list
// does not count.
int MORAK_PlayerAI::count_units_with_activity(int activity) const {
    const VOK_Game_World* world = player_ ? player_->world : nullptr;
    int n = 0;
    for (int32_t id : owned_) {
        const VOK_Static_Object* o = world ? world->get_object(id) : nullptr;
        const UnitAIModule* ai = o ? o->get_unit_ai() : nullptr;
        if (ai && ai->get_activity() == activity) ++n;
    }
    return n;
}

// Turns a building's type into its place in last_building_; 84 and 530 share place 6, and every
// type not named shares place 0. note_building uses the result as an index without a test, so the
// array must reach past the largest number given here.
int MORAK_PlayerAI::building_kind(int type) {
    switch (type) {
    case 87: return 1;
    case 12: return 2;
    case 82: return 3;
    case 104: return 4;
    case 45: return 5;
    case 84: case 530: return 6;
    case 49: return 7;
    case 101: return 8;
    case 109: return 9;
    default: return 0;
    }
}

// The newest object of a kind replaces the one before. A missing object or master gives -1 and
// stores nothing.
int MORAK_PlayerAI::note_building(const VOK_Static_Object* object) {
    if (!object || !object->master) return -1;
    const int kind = building_kind(object->master->id);
    last_building_[kind] = object->id;
    return kind;
}

// Rows are counted from 0 here and players from 1 in the information module, so row 0 adds to
// player 1. A row or column out of range is ignored.
void MORAK_PlayerAI::add_to_counts(int row, int column, int amount) {
    if (row < 0 || row >= 8 || column < 0 || column >= 4) return;
    information.add_tribute(row + 1, column, amount);
}

// Table 0 reads the running totals and table 1 the remembered amounts, with the same shift from
// row to player as add_to_counts. A bad index gives 0, which looks the same as an empty count.
int32_t MORAK_PlayerAI::get_count(int table, int row, int column) const {
    return table >= 0 && table < 2 && row >= 0 && row < 8 && column >= 0 && column < 4
               ? (table == 0 ? information.get_tribute_total(row + 1, column)
                             : information.get_tribute_memory(row + 1, column))
               : 0;
}

// The stored level is held to -1..4, while the call record keeps the number as it was given.
void MORAK_PlayerAI::apply_difficulty(int difficulty) {
    difficulty_ = difficulty < -1 ? -1 : difficulty > 4 ? 4 : difficulty;
    record("apply_difficulty " + std::to_string(difficulty));
}

void MORAK_PlayerAI::log(const char* text) {
    log_.emplace_back(text ? text : "");
    // The text goes in as an argument and not as the format, so a percent sign in it is printed
    // and not taken for a field.
    history(1000, "%s", text ? text : "");
}

// These sums are kept apart from the counts that add_to_counts changes, and here the giver is used
// directly as the index, 0 to 8. A call out of range is still recorded, but adds nothing.
void MORAK_PlayerAI::add_tribute(int giver, int resource, int amount) {
    record("add_tribute " + std::to_string(giver) + " " + std::to_string(resource) + " " + std::to_string(amount));
    if (giver >= 0 && giver < 9 && resource >= 0 && resource < 4) tributes_[giver][resource] += static_cast<float>(amount);
}

float MORAK_PlayerAI::get_tribute(int giver, int resource) const {
    return giver >= 0 && giver < 9 && resource >= 0 && resource < 4 ? tributes_[giver][resource] : 0.0f;
}

int MORAK_PlayerAI::handle_notification(int32_t sender, int32_t code, int v1, int v2, int v3) {
    record("handle_notification " + std::to_string(sender) + " " + std::to_string(code) + " " +
           std::to_string(v1) + " " + std::to_string(v2) + " " + std::to_string(v3));
    notify(sender, code, v1, v2, v3);
    return 0;
}

// Codes 0 to 9 are accepted and traced, and those without a case do nothing. The meaning of the
// three values depends on the code: in code 6 the first is a player, in code 7 a delay.
void MORAK_PlayerAI::notify(int sender, int code, int v1, int v2, int v3) {
    if (code < 0 || code > 9) return;
    trace("note %d %d %d %d", code, v1, v2, v3);
    switch (code) {
    case 0:
        information.take_whole_map();
        break;
    case 1:
        // The tribute goes by command, which lands with the game's commands for computer players.
        if (sender != number_) record("tribute " + std::to_string(sender) + " " + std::to_string(v1) + " " +
                                      std::to_string(v2));
        break;
    case 2:
    case 3:
        // The player's own shared attack comes back to it as well and is dropped here, so it does
        // not answer itself.
        if (sender != number_) tactical.receive_shared_attack(sender, v1, v2, v3);
        break;
    case 6: {
        // Stances here: 0 hostile, 1 even, 2 friendly. Values are set with the flag on (the wide
        // range), then the flag clears without clamping them again.
        const VOK_Game_World* world = player_ ? player_->world : nullptr;
        const int limit = world ? world->player_count() : VOK_DiplomacyAIModule::players;
        // Checked before anything is touched, because set_player_flag accepts player 0 while the
        // value setters refuse it.
        if (v1 < 1 || v1 >= limit || v1 >= VOK_DiplomacyAIModule::players) break;
        // Without the wide range a friendly 100 of kind 2 would be stored as 48, and an even 49 of
        // kind 0 as 50.
        diplomacy.set_player_flag(v1, 1);
        if (v2 == 0) {
            diplomacy.set_player_value(v1, 0, 100);
        } else if (v2 == 1) {
            diplomacy.set_player_value(v1, 0, 49);
            diplomacy.set_player_value(v1, 2, 49);
        } else if (v2 == 2) {
            diplomacy.set_player_value(v1, 2, 100);
        }
        diplomacy.stance_request(v1, v2);
        diplomacy.set_player_flag(v1, 0);
        break;
    }
    case 7:
        delay_ = v1;
        // Arms the wait in update, which tells the relations once its time has passed and then
        // sets 217 back to 0.
        tactical.set_strategic_number(217, 1);
        break;
    case 8:
        tactical.attack_now();
        break;
    case 9:
        build.add_item_for_type(v1, v2);
        break;
    default:
        break;
    }
}
