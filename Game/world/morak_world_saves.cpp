// The game's saved-game block around the engine body, the scenario file's trigger and computer-player
// script blocks, and the scenario header with its two summary values.
#include "Engine/data/data_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Engine/world/world_settings.h"
#include "Game/world/morak_scenario.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

namespace {

// Shifting the bits out from the low end puts the lowest byte first whatever the machine's own
// byte order. 1.0, with the bits 3FF0000000000000, goes out as six zero bytes, then F0, then 3F.
void write_f64(VOK_Data_Out& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(bits >> (8 * i));
    out.write(b, 8);
}

// The world's triggers, an empty block of the newest form without them.
void write_trigger_block(VOK_Data_Out& out, const MORAK_Trigger_System* system) {
    if (system) {
        system->save(out);
        return;
    }
    // The three values written here have to stay in step with the start of what
    // MORAK_Trigger_System's load expects, since read_trigger_block reads an empty block and a
    // full one by the same path.
    write_f64(out, MORAK_Trigger_System::block_version);
    out.u8(0);  // objectives notice
    out.i32(0); // trigger count
}

// Replaces the world's triggers by the block read; false when the block is refused.
bool read_trigger_block(VOK_Data_In& in, MORAK_World* world) {
    // The block is read into a fresh system, so a refused one leaves the world's present triggers
    // in place.
    auto system = std::make_unique<MORAK_Trigger_System>(world);
    if (!system->load(in)) return false;
    // A game passed through a save and a load in memory keeps its traces.
    if (const MORAK_Trigger_System* old = world->trigger_system.get()) system->keep_traces_of(*old);
    // This assignment destroys the old system, so its traces have to be taken over before it.
    world->trigger_system = std::move(system);
    return true;
}

// One NaN or infinity is enough for false, and n of 0 gives true. n must not exceed the length of
// the array behind v.
bool finite_all(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

} // namespace

// ---- saved games ----

void MORAK_World::save_game_body(int stream, int multiplayer) {
    VOK_Sim_Scope scope(sim_context());
    VOK_Stream_Out head(stream);
    // The computer players' rule system lives on the host alone: flag 1 and its blocks there.
    head.i32(ai_shared.has_rule_system() ? 1 : 0);
    // The rule system goes ahead of the engine body because load_game_body asks for it there,
    // before the players exist again.
    if (ai_shared.has_rule_system()) ai_shared.save_rule_system(head);
    VOK_Game_World::save_game_body(stream, multiplayer);
    VOK_Stream_Out out(stream);
    MORAK_Game_Services& g = game_services();
    // From here on the values carry no tags: load_game_body must read them in the same order and
    // widths. Values added later sit at the end of the block, where the loader asks for them only
    // from a certain sub version on, as with the trigger fraction, the last targets and the turn.
    out.i32(victory_mode);
    out.i32(kaldrite_count);
    out.i32(monument_count);
    out.u8(time_limit_on);
    out.f32(time_left);
    out.u8(screen_display_toggle);
    out.u8(screen_flag);
    out.u8(computer_turn);
    // The market's floats with the prices of resources 1, 0, 2; the trade pairs of resources 1, 2, 0
    // and the reserved one.
    for (float f : {market_value_a, min_price, max_price, market_value_b, market_prices[1], market_prices[0],
                    market_prices[2], market_value_c})
        out.f32(f);
    // The order 1, 2, 0 differs from the 1, 0, 2 of the prices above. Both are part of the format,
    // and the loader repeats each of them.
    for (int r : {1, 2, 0}) {
        out.i32(trade_counts[r]);
        out.f32(trade_steps[r]);
    }
    out.i32(reserved_trade_count);
    out.f32(reserved_trade_step);
    out.i32(last_market_drift);
    for (int32_t v : market_display)
        out.i32(v);
    // The game type is stored twice: as two flag bytes here, for types 2 and 1, and as a whole
    // byte after the population cap. On loading, a set flag wins over the byte.
    const int type = g.get_game_type();
    out.u8(type == 2 ? 1 : 0);
    out.u8(type == 1 ? 1 : 0);
    out.u8(kaldrite_bonus_given);
    out.u8(kaldrite_500_warned);
    out.u8(kaldrite_1000_warned);
    out.u8(time_limit_500_warned);
    out.u8(time_limit_1000_warned);
    out.u8(monument_500_warned);
    out.u8(monument_1000_warned);
    out.f32(monument_time_left);
    write_trigger_block(out, trigger_system.get());
    for (uint8_t t : team_bytes)
        out.u8(t);
    out.i32(g.get_reveal_map());
    out.i32(g.get_fog_of_war());
    out.i32(g.get_map_size());
    const int cap = g.get_population_cap();
    // The loader refuses a cap outside 0 to 255, so it is clamped here: 300 is stored as 255 and
    // -5 as 0.
    out.i32(cap < 0 ? 0 : cap > 255 ? 255 : cap);
    out.u8(static_cast<uint8_t>(type));
    out.u8(teams_locked ? 1 : 0);
    // The chat lines, oldest first: a multiplayer game keeps none.
    const VOK_World_Services& app = get_services();
    const int newest = app.newest_chat_index();
    const bool wrapped = g.chat_wrapped() != 0;
    int32_t n = 0;
    // Without a wrap the lines fill slots 0 to newest, so newest 4 gives 5 lines. After a wrap one
    // slot is left out: with 51 slots and newest 4, 50 lines are kept, from slot 6 round to slot
    // 4, and slot 5 is passed over. A negative newest means no lines.
    if (!multiplayer && newest >= 0 && newest < chat_ring) n = wrapped ? chat_ring - 1 : newest + 1;
    out.i32(n);
    for (int k = 0; k < n; ++k) {
        // After a wrap the oldest kept line sits two slots after the newest.
        const int slot = wrapped ? (newest + 2 + k) % chat_ring : k;
        const char* line = app.chat_line(slot);
        if (!line) {
            // An absent line still takes its place as length 0, so that the count written above
            // stays true. It comes back as an empty line.
            out.i32(0);
            continue;
        }
        size_t length = std::strlen(line);
        // Cutting to max_chat_line - 1 leaves room for the zero, so the stored length never passes
        // the max_chat_line the loader accepts.
        if (length > static_cast<size_t>(max_chat_line - 1)) length = static_cast<size_t>(max_chat_line - 1);
        // Lines of the ring's older part (after the newest line's slot) are stored without their zero.
        const bool older_part = wrapped && slot > newest;
        // "hi" is stored with length 3 when its zero goes along and with length 2 in the older
        // part.
        out.i32(static_cast<int32_t>(length + (older_part ? 0 : 1)));
        out.write(line, length);
        if (!older_part) out.u8(0);
    }
    // The part of a game second the triggers have not been handed yet.
    out.f32(trigger_system ? trigger_system->second_fraction : 0.0f);
    // The computer players' last chosen targets, which their next choice favours (-1: none).
    for (int n = 0; n < 9; ++n) {
        // All nine seats are written whatever the number of players, which keeps this part a fixed
        // size. The cast gives null for a seat held by another kind of player, and that seat gets
        // -1.
        const auto* p = dynamic_cast<const MORAK_Player*>(get_player(n));
        out.i32(p && p->playerAI ? p->playerAI->diplomacy.last_target() : -1);
    }
    // The computer player whose turn it is: a loaded game goes on with the same one.
    out.i32(player_cursor);
}

// Reads back what save_game_body wrote and returns 1, or 0 on refusal. Many members are filled as
// they are read and checked afterwards, so a return of 0 can leave the world partly loaded. The
// settings kept in the game services are changed only after the last check.
int MORAK_World::load_game_body(int stream, int multiplayer) {
    MORAK_Game_Services& g = game_services();
    for (int slot = 0; slot < 9; ++slot)
        g.clear_player_countdown(slot);
    // The defaults have to be set before any reading, because a save older than the world block
    // returns early and keeps them.
    reset_game_members();
    victory_mode = 4;
    time_limit_on = 0;
    time_left = 0.0f;
    const bool has_block = loaded_sub_version >= world_block_sub_version;
    // The first failure is the one reported: if the reader has already failed, its own message is
    // kept, and why only fills in when that message is empty. The returned 0 lets callers refuse
    // in a single return statement.
    auto refuse = [this](VOK_Data_In& in, const char* why) {
        if (!in.failed()) in.fail(why);
        set_load_error(in.message().empty() ? why : in.message());
        return 0;
    };
    if (has_block) {
        VOK_Stream_In head(stream);
        const int32_t computers = head.i32();
        // Asked before the flag is judged, so that a file that ends too soon is reported as cut
        // short and not as a flag out of range.
        if (head.failed()) return refuse(head, "the saved game is cut short");
        if (computers == 1 && loaded_sub_version >= ai_store_sub_version) {
            if (!ai_shared.load_rule_system(head, this))
                return refuse(head, "the saved game's computer players' rule system is damaged");
        } else if (computers != 0) {
            // Any flag other than 0 ends up here unless it is 1 and the save is new enough to hold
            // the rule system in a form load_rule_system is given. Flag 1 in an older save gets a
            // message of its own.
            return refuse(head, computers == 1 ? "the saved game's computer players cannot be read by this version"
                                               : "a computer players' flag out of range");
        }
    }
    if (!VOK_Game_World::load_game_body(stream, multiplayer)) return 0;
    // This needs the players the engine body has just brought back, and it stands before the early
    // return below so that saves without the world block get it too.
    for (int n = 0; n < player_count(); ++n)
        if (auto* p = dynamic_cast<MORAK_Player*>(get_player(n))) p->rediscover_explored_tiles();
    // A save from before the world block ends here, with the defaults set above and a trigger
    // system made sure of.
    if (!has_block) {
        ensure_trigger_system();
        return 1;
    }
    VOK_Stream_In in(stream);
    victory_mode = in.i32();
    kaldrite_count = in.i32();
    monument_count = in.i32();
    time_limit_on = in.u8();
    time_left = in.f32();
    screen_display_toggle = in.u8();
    screen_flag = in.u8();
    computer_turn = in.u8();
    for (float* f : {&market_value_a, &min_price, &max_price, &market_value_b, &market_prices[1], &market_prices[0],
                     &market_prices[2], &market_value_c})
        *f = in.f32();
    for (int r : {1, 2, 0}) {
        trade_counts[r] = in.i32();
        trade_steps[r] = in.f32();
    }
    reserved_trade_count = in.i32();
    reserved_trade_step = in.f32();
    last_market_drift = in.i32();
    for (int32_t& v : market_display)
        v = in.i32();
    const uint8_t death_match = in.u8();
    const uint8_t terminate = in.u8();
    kaldrite_bonus_given = in.u8();
    kaldrite_500_warned = in.u8();
    kaldrite_1000_warned = in.u8();
    time_limit_500_warned = in.u8();
    time_limit_1000_warned = in.u8();
    monument_500_warned = in.u8();
    monument_1000_warned = in.u8();
    monument_time_left = in.f32();
    // One check covers the whole run of reads above. It comes before the range checks so that a
    // short file is not blamed on a value.
    if (in.failed()) return refuse(in, "the saved game is cut short");
    if (victory_mode < 0 || victory_mode > 4) return refuse(in, "a victory mode out of range");
    if (kaldrite_count < 0 || monument_count < 0) return refuse(in, "a negative kaldrite or monument count");
    // NaN compares false with everything, so it would slip through ordinary range tests. That is
    // why these floats are tested for being finite.
    if (!std::isfinite(time_left) || !std::isfinite(monument_time_left) || !finite_all(market_prices, market_resources) ||
        !finite_all(trade_steps, market_resources) || !std::isfinite(reserved_trade_step) ||
        !std::isfinite(market_value_a) || !std::isfinite(min_price) || !std::isfinite(max_price) ||
        !std::isfinite(market_value_b) || !std::isfinite(market_value_c))
        return refuse(in, "a countdown or market value that is not a finite number");
    // On success the world's triggers are replaced at once, so a refusal further down leaves the
    // new ones in place.
    if (!read_trigger_block(in, this)) return refuse(in, "the trigger block is refused");
    for (uint8_t& t : team_bytes)
        t = in.u8();
    // These settings wait in locals until the rest of the block has been read and checked, and are
    // handed to the game services at the end.
    const int32_t reveal = in.i32(), fog = in.i32(), size = in.i32(), cap = in.i32();
    const uint8_t type = in.u8();
    const uint8_t locked = in.u8();
    const int32_t n = in.i32();
    if (in.failed()) return refuse(in, "the saved game is cut short");
    for (uint8_t t : team_bytes)
        if (t < 1 || t > 5) return refuse(in, "a team out of range");
    if (reveal < 0 || reveal > 3 || fog < 0 || fog > 1 || size < 0 || size > 5 || cap < 0 || cap > 255 || type > 7)
        return refuse(in, "a game setting out of range");
    // The ring holds 51 lines; a multiplayer game keeps none.
    if (n < 0 || n > chat_ring || (multiplayer && n != 0)) return refuse(in, "a chat line count out of range");
    std::vector<std::string> lines;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t length = in.i32();
        if (in.failed()) return refuse(in, "the saved game is cut short");
        // The length is checked before the read because the buffer below holds only max_chat_line
        // + 1 bytes.
        if (length < 0 || length > max_chat_line || !in.can_hold(length, 1)) return refuse(in, "a chat line too long");
        // The buffer is zeroed and one byte longer than the longest line, so a line stored without
        // its zero still ends properly. "hi" stored with length 2 or 3 gives the same string.
        char buffer[max_chat_line + 1] = {};
        in.read(buffer, static_cast<size_t>(length));
        lines.emplace_back(buffer);
    }
    float fraction = 0.0f;
    if (loaded_sub_version >= trigger_fraction_sub_version) {
        fraction = in.f32();
        // The test is written as a negation so that NaN, which fails both comparisons, is refused
        // too. Both 0 and 1 are accepted.
        if (!in.failed() && !(fraction >= 0.0f && fraction <= 1.0f))
            return refuse(in, "a trigger second fraction out of range");
    }
    // Saves older than computer_player_sub_version carry no targets, and -1 then stands for none
    // in every seat.
    int32_t last_targets[9];
    for (int32_t& t : last_targets)
        t = -1;
    if (loaded_sub_version >= computer_player_sub_version)
        for (int32_t& t : last_targets) {
            t = in.i32();
            if (!in.failed() && (t < -1 || t > 8)) return refuse(in, "a computer player's last target out of range");
        }
    int32_t cursor = -1;
    if (loaded_sub_version >= tactical_module_sub_version) {
        // The upper limit depends on player_count(), so this can only be checked once the engine
        // body is loaded. With three players, -1 to 2 pass.
        cursor = in.i32();
        if (!in.failed() && (cursor < -1 || cursor >= player_count()))
            return refuse(in, "the computer players' turn out of range");
    }
    // The range checks since the chat count are skipped once the reader has failed, so this last
    // check has to catch a file that ends within those values.
    if (in.failed()) return refuse(in, "the saved game is cut short");
    // The fraction belongs to the system read_trigger_block has put in place, so it must be set
    // after that swap.
    ensure_trigger_system().second_fraction = fraction;
    // The computer players (their seats' types the engine's load gave back) take their turns again,
    // from the saved one.
    player_cursor = cursor;
    for (int n = 0; n < 9; ++n)
        if (auto* p = dynamic_cast<MORAK_Player*>(get_player(n)); p && p->playerAI)
            p->playerAI->diplomacy.set_last_target(last_targets[n]);
    g.set_reveal_map(reveal);
    g.set_fog_of_war(fog);
    g.set_map_size(size);
    g.set_population_cap(cap);
    // The flags come first: a set death_match gives 2 whatever the type byte says, then terminate
    // gives 1, and the byte counts only when both are 0.
    g.set_game_type(death_match ? 2 : terminate ? 1 : type);
    teams_locked = locked ? 1 : 0;
    // The ring is emptied first, and the lines are then added oldest first, the order they were
    // saved in.
    g.clear_chat();
    for (const std::string& l : lines)
        g.add_raw_chat_line(l.c_str());
    if (get_services().scenario_game()) apply_scenario_gaia_civilization();
    return 1;
}

// ---- scenario files ----

void MORAK_World::save_scenario_info(int stream) {
    // When scenario_time_stamp is set it supplies the stamp in place of the clock, so the header
    // then does not depend on the time of saving.
    const MORAK_Scenario_Info header(scenario_time_stamp ? scenario_time_stamp()
                                                         : static_cast<int32_t>(std::time(nullptr)),
                                     game_scenario());
    header.write(stream);
}

void MORAK_World::save_scenario_body(int stream, const char* name) {
    VOK_Game_World::save_scenario_body(stream, name);
    VOK_Stream_Out out(stream);
    write_trigger_block(out, trigger_system.get());
    // The computer players' script files of the scenario's players, from the scenario folder:
    // bare names only, each once, their contents read whole.
    std::vector<std::string> names;
    std::set<std::string> seen;
    MORAK_Scenario* s = game_scenario();
    const std::string folder = game_services().get_scenario_folder();
    // Player 0 is passed over, and the scenario's own lists count from 0, so player 1 uses entry
    // 0. Without a scenario the loop does not run and no names are gathered.
    for (int i = 1; i < player_count() && s; ++i) {
        const VOK_Scenario::Ai_File& f = s->ai_file(i - 1, 2);
        const uint8_t kind = s->get_player_ai_type(i - 1);
        if (f.name.empty() || kind == 1 || kind == 2) continue;
        // The name is joined to the scenario folder to make a path, so only a bare name will do.
        // At 255 characters plus its zero it also stays within the 260 bytes load_scenario_version
        // accepts.
        if (!plat_is_bare_name(f.name.c_str()) || f.name.size() > 255) continue;
        // Players sharing a script store it once, at the place of its first use. Names past
        // max_ai_files are left out, since the loader refuses a larger count.
        if (seen.insert(f.name).second && static_cast<int>(names.size()) < max_ai_files) names.push_back(f.name);
    }
    out.i32(names.empty() ? 0 : 1);
    out.i32(0); // no script errors: the scripts are stored as they are, not parsed here
    // With the flag at 0 no count follows, and the loader stops at the same point.
    if (names.empty()) return;
    out.i32(static_cast<int32_t>(names.size()));
    for (const std::string& n : names) {
        // The length includes the closing zero, so a three-letter name is stored as 4. The loader
        // insists on that zero.
        out.i32(static_cast<int32_t>(n.size() + 1));
        out.write(n.c_str(), n.size() + 1);
        std::string content;
        const std::string path = folder + n + ".per";
        // A script that cannot be read keeps its name and gets size 0. Clearing drops whatever a
        // failed read left in content, so that size and bytes agree.
        if (!plat_read_whole_file(path.c_str(), &content, static_cast<size_t>(max_ai_file_size))) content.clear();
        out.i32(static_cast<int32_t>(content.size()));
        out.write(content.data(), content.size());
    }
}

// Only exact widths are matched: 120 gives 0 and 240 or 255 gives 5, while any width not listed,
// 200 or 121 for example, gives 3.
int MORAK_World::map_size_of_width(int width) {
    switch (width) {
    case 120: return 0;
    case 144: return 1;
    case 168: return 2;
    case 220: return 4;
    case 240:
    case 255: return 5;
    default: return 3;
    }
}

int MORAK_World::load_scenario_version(int stream, const VOK_World_Settings& settings, int v) {
    // Cleared before anything can fail or return early, so the scripts of a scenario loaded before
    // never stay behind.
    scenario_ai_files.clear();
    if (!VOK_Game_World::load_scenario_version(stream, settings, v)) return 0;
    // The map's width is known only after the engine has loaded its part.
    if (map) game_services().set_map_size(map_size_of_width(map->width));
    // Scenarios the engine wrote alone end after the players' blocks.
    const MORAK_Scenario* s = game_scenario();
    // The game's blocks are expected from v 114 on, except when the scenario's own version lies
    // from full_lists_version up to, but not including, game_block_version.
    const bool game_blocks = v >= 114 && s && !(s->version >= MORAK_Scenario::full_lists_version &&
                                                  s->version < MORAK_Scenario::game_block_version);
    if (!game_blocks) return 1;
    VOK_Stream_In in(stream);
    if (!read_trigger_block(in, this)) return 0;
    // Up to v 117 the trigger block is the last thing read.
    if (v <= 117) return 1;
    const int32_t has_files = in.i32();
    const int32_t error = in.i32();
    if (in.failed() || has_files < 0 || has_files > 1 || error < 0 || error > 1) return 0;
    // The record is read only to move past its 396 bytes and is then dropped. A read that fails
    // here is caught by the checks that follow. save_scenario_body always writes 0 for this flag.
    if (error) {
        uint8_t record[396];
        in.read(record, sizeof record);
    }
    if (!has_files) return in.failed() ? 0 : 1;
    const int32_t count = in.i32();
    // Each entry takes at least 8 bytes, for its two 32-bit lengths, so a count the rest of the
    // file cannot hold is refused before the loop.
    if (in.failed() || count < 0 || count > max_ai_files || !in.can_hold(count, 8)) return 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t length = in.i32();
        // The shortest name is one character and its zero, hence 2.
        if (in.failed() || length < 2 || length > 260 || !in.can_hold(length, 1)) return 0;
        std::string name(static_cast<size_t>(length), '\0');
        in.read(name.data(), name.size());
        const int32_t size = in.i32();
        // The size is checked before the vector is made, so a damaged number cannot ask for a huge
        // block of memory.
        if (in.failed() || size < 0 || size > max_ai_file_size || !in.can_hold(size, 1)) return 0;
        std::vector<uint8_t> content(static_cast<size_t>(size));
        in.read(content.data(), content.size());
        if (in.failed()) return 0;
        // The name must end at its zero and be a bare name; another one is dropped with its content.
        if (name.back() != '\0') return 0;
        name.pop_back();
        // The content has been read by now, so skipping an entry leaves the stream at the start of
        // the next one.
        if (name.find('\0') != std::string::npos || !plat_is_bare_name(name.c_str())) continue;
        scenario_ai_files.push_back({name, std::move(content)});
    }
    return 1;
}
