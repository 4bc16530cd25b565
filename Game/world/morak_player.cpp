/*
 * Keeps one player's stock, research, alerts, gates and diplomacy on top of the engine's player. A
 * new player is set up by init_new_game() and later by after_new_game(); a loaded one comes
 * through from_stream(), which reads the engine's block and then the game's block in the order
 * save() wrote them. update() runs the once-a-second work, where check_defeat() may end in
 * set_game_status() and the hand-over to an heir. The attribute vector is the shared state: costs,
 * population, research effects and defeat all work on it. Changes to object types go through
 * with_group_bonuses_lifted(), and the gate list holds bare pointers that add_object() and
 * remove_object() keep in step.
 */
#include "Game/world/morak_player.h"

#include "Engine/data/data_io.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/research_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_effect_table.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_victory_conditions.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The game's unit or building type of that index, or none.
const MORAK_Master_Combat_Object* paid_type(const VOK_Player& player, int master_index) {
    // The type code rules out lower kinds before the cast is tried. An unknown index, a lower kind
    // and a failed cast all come back as null, so callers need only one test.
    VOK_Master_Static_Object* master = player.get_master_type(master_index);
    if (!master || master->type_code < MORAK_Master_Combat_Object::code) return nullptr;
    return dynamic_cast<const MORAK_Master_Combat_Object*>(master);
}

} // namespace

// Runs init_new_game() at once, so the player can be used when the constructor returns, whether or
// not it is full.
MORAK_Player::MORAK_Player(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
                           uint8_t civilization_index, bool full)
    : VOK_Player(world, civilization, number, name, civilization_index, full) {
    init_new_game(full);
}

// Does none of the new-game set-up and draws no random number here: from_stream() builds the
// player this way and then fills it from the file.
MORAK_Player::MORAK_Player(VOK_Game_World* world, int32_t number, uint8_t culture)
    : VOK_Player(world, number, culture) {}

MORAK_Player::~MORAK_Player() = default;

// Walks the cost entries and stops at the first that cannot be met, leaving the attribute to blame
// in failing. Nothing is taken from the stock; pay_cost() does that. Resources may be counted
// without their reserved or escrowed part, as the last two arguments ask.
bool MORAK_Player::can_afford(int master_index, int* failing, float count, int skip_population,
                              int subtract_reserved, int subtract_escrow) const {
    // Set before any return, so a false result with -1 still in failing means the index names no
    // type with costs, not that something is short.
    if (failing) *failing = -1;
    const MORAK_Master_Combat_Object* type = paid_type(*this, master_index);
    if (!type) return false;
    // A building may be tested against the costs of another type (its cost carrier); it pays its own.
    if (const auto* building = dynamic_cast<const MORAK_Master_Building_Object*>(type))
        if (const MORAK_Master_Combat_Object* carrier = paid_type(*this, building->cost_carrier)) type = carrier;
    // Starts from 0, so an attribute the player cannot supply counts as an empty stock.
    auto attribute = [this](int index) {
        float value = 0.0f;
        get_attribute(index, &value);
        return value;
    };
    for (const MORAK_Cost& cost : type->costs) {
        // A negative cost type marks an unused entry.
        if (cost.cost_type < 0) continue;
        const float need = static_cast<float>(cost.cost_amount) * count;
        // Population is no stock to be drawn down: the new units must fit under the smaller of the
        // cap and the present population plus headroom. With population 48, headroom 5 and cap 50
        // the limit is 50, so a need of 1 passes and a need of 3 fails.
        if (cost.cost_type == 4) {
            if (skip_population) continue;
            const float population = attribute(11);
            const float cap = attribute(32);
            const float headroom = attribute(4);
            // At the cap the answer is no even for a need of 0, and the cap (32) is blamed, not
            // the headroom (4).
            if (population >= cap) {
                if (failing) *failing = 32;
                return false;
            }
            const float limit = headroom + population < cap ? headroom + population : cap;
            // Attribute 80 is counted on top of the population, so it uses up room in the same
            // way.
            if (population + need + attribute(80) > limit) {
                // The blame goes to whichever limit was the smaller. With population 48, headroom
                // 1 and cap 50 the limit is 49 and the headroom (4) is named; with headroom 5 it
                // is the cap (32).
                if (failing) *failing = population + headroom < cap ? 4 : 32;
                return false;
            }
            continue;
        }
        // A cost naming an attribute the player does not have can never be paid.
        if (cost.cost_type >= static_cast<int>(attributes.size())) {
            if (failing) *failing = cost.cost_type;
            return false;
        }
        float stock = attribute(cost.cost_type);
        // Only the resources 0 to 3 are asked for reserved and escrowed amounts; other attributes
        // are compared whole.
        if (cost.cost_type < 4) {
            if (subtract_reserved) stock -= get_reserved_amount(cost.cost_type);
            if (subtract_escrow) stock -= get_escrow_amount(cost.cost_type);
        }
        if (stock < need) {
            if (failing) *failing = cost.cost_type;
            return false;
        }
    }
    return true;
}

// Pays all or nothing: the costs are tested first, then the entries are checked, and only then is
// anything subtracted. The test here ignores reserved and escrowed amounts, so a caller that must
// respect them has to call can_afford() itself beforehand.
bool MORAK_Player::pay_cost(int master_index, float count, int skip_population) {
    if (!can_afford(master_index, nullptr, count, skip_population, 0, 0)) return false;
    // Cannot be null here, since can_afford() has already refused an index without such a type.
    const MORAK_Master_Combat_Object* type = paid_type(*this, master_index);
    // The type's own entries pay (a cost carrier only stands in for the test): each must name an
    // attribute of the player, or nothing is paid.
    for (const MORAK_Cost& cost : type->costs)
        if (cost.cost_used && cost.cost_type >= static_cast<int>(attributes.size())) return false;
    // An entry without cost_used is a condition only: can_afford() asks for it, but it is not
    // taken. An entry of 50 with a count of 2 adds -100 to its attribute. skip_population affects
    // the test alone, not this loop.
    for (const MORAK_Cost& cost : type->costs)
        if (cost.cost_type >= 0 && cost.cost_used)
            add_attribute(cost.cost_type, -static_cast<float>(cost.cost_amount) * count);
    return true;
}

// The mirror of pay_cost(): it gives back the same cost_used entries of the type itself, never
// those of a cost carrier. The two must select entries alike, or paying and cancelling would
// change the stock.
void MORAK_Player::refund_cost(int master_index, int count) {
    const MORAK_Master_Combat_Object* type = paid_type(*this, master_index);
    if (!type) return;
    for (const MORAK_Cost& cost : type->costs)
        if (cost.cost_type >= 0 && cost.cost_used)
            add_attribute(cost.cost_type, static_cast<float>(cost.cost_amount) * static_cast<float>(count));
}

// ---- construction ----

void MORAK_Player::init_new_game(bool full) {
    // The engine's constructor made the engine's list: the game's replaces it.
    if (full) create_victory_conditions();
    // Number 0 is nature. The type is written to the file and decides there whether a computer
    // player's block follows.
    type_code = number == 0 ? player_type_nature : player_type_human;
    if (const MORAK_Game_Services* s = game_services()) no_building = s->get_map_type() == 37 ? 1 : 0;
    make_visible_object_lists();
    // A computer player made here on the host would draw: the generator goes on from the kept value
    // on every machine alike.
    const int kept = VOK_Random::next();
    VOK_Random::set_state(static_cast<uint32_t>(kept));
    const int count = world ? world->player_count() : 0;
    // Nature and the player itself are left out. Value 2 and stance 3 belong together, as
    // set_diplomacy_value() pairs them. Without a world the count is 0 and nothing is set.
    for (int n = 1; n < count && n < max_players; ++n) {
        if (n == number) continue;
        diplomacy_values[n] = 2;
        set_diplomacy_stance(n, 3);
        treaty_values_b[n] = 1;
        treaty_values_c[n] = 3;
    }
    // Integer arithmetic: a draw of 0 gives 3, 16384 gives 4 (49152 / 32767 is 1), and 32767 gives
    // 6. The draw is part of the shared sequence, so moving it would change the draws that follow.
    reserved_value = 3 + VOK_Random::next() * 3 / 32767;
    if (const VOK_Research_List* list = world ? world->get_research_list() : nullptr)
        research = std::make_unique<VOK_Player_Research>(list, this, false);
    // The player gets its own tree built from the world's, and the copy must be pointed at the
    // world separately.
    if (const VOK_Tech_Tree_Data* tree = world_tech_tree()) {
        tech_tree = std::make_unique<VOK_Tech_Tree_Data>(tree, tree);
        tech_tree->world = world;
    }
    // Applied once research and tech tree exist and before availability is worked out, so that the
    // latter sees what the civilization changed.
    if (full && civilization_effect >= 0 && world && world->effects && !world->get_services().all_techs())
        world->effects->apply(civilization_effect, this);
    // A scenario game waits: load_scenario_data() builds the research again from the scenario's
    // data and updates availability itself.
    if (research && !(world && world->get_services().scenario_game())) research->update_availability();
}

// Null for a world that is not the game's own, as well as for no world at all; callers must test
// it.
const VOK_Tech_Tree_Data* MORAK_Player::world_tech_tree() const {
    const auto* w = dynamic_cast<const MORAK_World*>(world);
    return w ? w->tech_tree.get() : nullptr;
}

// Reached by way of the map, so there are no services until the world has a map of the game's
// kind.
MORAK_Game_Services* MORAK_Player::game_services() const {
    auto* map = world ? dynamic_cast<MORAK_Map*>(world->map.get()) : nullptr;
    return map ? map->game_hooks() : nullptr;
}

void MORAK_Player::signal_object(const VOK_Static_Object* object) const {
    // The mini-map's signal is the game application's: nothing reaches it until its services do.
    (void)object;
}

// Reads the vector directly and gives 0 for an index outside it, so callers may ask for high
// attributes without checking how many the player has.
float MORAK_Player::attribute(int index) const {
    return index >= 0 && index < static_cast<int>(attributes.size()) ? attributes[static_cast<size_t>(index)]
                                                                      : 0.0f;
}
// ---- saved-game block ----

namespace {
// Stands between the sections of the block. The reader takes these bytes in the same places, so
// each one written needs its read in load_game_block().
constexpr uint8_t marker = 11;
} // namespace

// The engine's part must come first: from_stream() reads load_block() and then load_game_block().
void MORAK_Player::save(VOK_Data_Out& out) const {
    VOK_Player::save(out);
    save_game_block(out);
}

// The order and width of these writes are the file format. load_game_block() repeats them one for
// one, so a field added, moved or widened here must change there too, or everything after it is
// misread.
void MORAK_Player::save_game_block(VOK_Data_Out& out) const {
    out.u8(marker);
    // Written early because the reader needs it at the end, to know whether a computer player's
    // block follows.
    out.u8(type_code);
    // The first reserved group, the lone word after the alert list second.
    out.i32(reserved_group_a[0]);
    out.i32(reserved_after_alerts);
    out.i32(reserved_group_a[1]);
    out.i32(reserved_group_a[2]);
    out.u8(reserved_byte_a);
    for (int32_t v : reserved_group_b)
        out.i32(v);
    out.u8(reserved_byte_b);
    for (int32_t v : reserved_group_c)
        out.i32(v);
    out.u8(marker);
    out.i32(reserved_value);
    out.f32(second_accumulator);
    // The research state: a presence byte first (a player of a world without research list has none).
    out.u8(research ? 1 : 0);
    if (research) research->save(out);
    out.u8(marker);
    // Only the first of the reserved words stands here; the other 17 come after no_building, in an
    // order of their own.
    out.i32(reserved_words[0]);
    save_history_block(out);
    out.u8(marker);
    out.f32(victory_timers[0]);
    out.f32(victory_timers[1]);
    out.u8(marker);
    // All slots are written, used or not, so the reader needs no count of players. A proposal's
    // real_time is not saved.
    for (int n = 0; n < max_players; ++n) {
        out.u8(diplomacy_values[n]);
        out.u8(treaty_values_b[n]);
        out.u8(treaty_values_c[n]);
        const Proposal& p = proposals[n];
        out.u8(p.sequence);
        out.u8(p.sender);
        out.i32(p.game_time);
        out.u8(p.reply);
        for (uint8_t v : {p.diplomacy[0], p.diplomacy[1], p.treaty_b[0], p.treaty_b[1], p.treaty_c[0],
                          p.treaty_c[1], p.value8})
            out.u8(v);
        out.i32(p.value16);
        // The search stops one short of the array, so the length stays at 99 or less and fits its
        // byte. Only the characters are written; the reader puts the closing NUL back.
        const size_t l = strnlen(p.text, sizeof p.text - 1);
        out.u8(static_cast<uint8_t>(l));
        out.write(p.text, l);
        out.u8(p.state);
    }
    out.i16(heir);
    out.u8(marker);
    out.write(finished_slots, sizeof finished_slots);
    out.write(taken_slots, sizeof taken_slots);
    out.u8(marker);
    for (int32_t v : reserved_after_gates)
        out.i32(v);
    out.i32(market_lot);
    out.f32(reserved_float);
    out.i32(reserved_pair[0]);
    out.i32(reserved_pair[1]);
    out.u8(toggle_byte);
    out.u8(ai_settings[0]);
    out.u8(ai_settings[1]);
    out.i32(open_gate_count);
    out.i32(prepaid_stock);
    out.i32(no_building);
    // The rest of the 18 reserved words: 2nd, 4th to 7th, 9th, 3rd and 8th, then the last nine.
    for (int i : {1, 3, 4, 5, 6, 8, 2, 7})
        out.i32(reserved_words[i]);
    for (int i = 9; i < 18; ++i)
        out.i32(reserved_words[i]);
    // The same presence byte as for the research: the reader builds a tree only when it is 1 or
    // more.
    out.u8(tech_tree ? 1 : 0);
    if (tech_tree) tech_tree->save(out);
    out.u8(marker);
    // Depends on type_code, already in the file, so no further presence byte is needed.
    // save_computer_block() adds its own flag for whether the block has content.
    if (type_code == player_type_computer) save_computer_block(out);
    out.u8(marker);
}

// Reads into the live members as it goes, so a false result leaves the player half filled and it
// must be dropped, as from_stream() does.
bool MORAK_Player::load_game_block(VOK_Data_In& in) {
    in.u8();
    type_code = in.u8();
    reserved_group_a[0] = in.i32();
    reserved_after_alerts = in.i32();
    reserved_group_a[1] = in.i32();
    reserved_group_a[2] = in.i32();
    reserved_byte_a = in.u8();
    for (int32_t& v : reserved_group_b)
        v = in.i32();
    reserved_byte_b = in.u8();
    for (int32_t& v : reserved_group_c)
        v = in.i32();
    in.u8();
    reserved_value = in.i32();
    second_accumulator = in.f32();
    // Tested before the value is judged, so that a short file is reported as such and not as a bad
    // number.
    if (in.failed()) return false;
    // update() subtracts 1 from this value until it is below 1; with infinity that loop would
    // never end.
    if (!std::isfinite(second_accumulator)) {
        in.fail("a non-finite second accumulator");
        return false;
    }
    const uint8_t has_research = in.u8();
    // Cleared first, so a file without research leaves none behind.
    research.reset();
    if (has_research) {
        // The saved state only makes sense against the world's list, so the world must have its
        // research list before its players are read.
        const VOK_Research_List* list = world ? world->get_research_list() : nullptr;
        if (!list) {
            in.fail("a research state without the world's research list");
            return false;
        }
        research = std::make_unique<VOK_Player_Research>(in, list, this, false);
        if (in.failed()) {
            research.reset();
            return false;
        }
    }
    in.u8();
    reserved_words[0] = in.i32();
    if (in.failed() || !load_history_block(in)) return false;
    in.u8();
    victory_timers[0] = in.f32();
    victory_timers[1] = in.f32();
    in.u8();
    // Stops at the first failed read; the failure itself is returned further down, after the fixed
    // fields.
    for (int n = 0; n < max_players && !in.failed(); ++n) {
        diplomacy_values[n] = in.u8();
        treaty_values_b[n] = in.u8();
        treaty_values_c[n] = in.u8();
        Proposal& p = proposals[n];
        // Starts from an empty record, so real_time and any old text do not survive the load.
        p = Proposal{};
        p.sequence = in.u8();
        p.sender = in.u8();
        p.game_time = in.i32();
        p.reply = in.u8();
        for (uint8_t* v : {&p.diplomacy[0], &p.diplomacy[1], &p.treaty_b[0], &p.treaty_b[1], &p.treaty_c[0],
                           &p.treaty_c[1], &p.value8})
            *v = in.u8();
        p.value16 = in.i32();
        const uint8_t l = in.u8();
        // The record holds 99 characters and the closing NUL: a longer text is damage.
        if (l >= sizeof p.text) {
            in.fail("a proposal text longer than its record");
            return false;
        }
        in.read(p.text, l);
        // The file holds no NUL, and save_game_block() and other readers of the text rely on one.
        p.text[l] = 0;
        p.state = in.u8();
    }
    heir = in.i16();
    in.u8();
    in.read(finished_slots, sizeof finished_slots);
    in.read(taken_slots, sizeof taken_slots);
    in.u8();
    for (int32_t& v : reserved_after_gates)
        v = in.i32();
    market_lot = in.i32();
    reserved_float = in.f32();
    reserved_pair[0] = in.i32();
    reserved_pair[1] = in.i32();
    toggle_byte = in.u8();
    ai_settings[0] = in.u8();
    ai_settings[1] = in.u8();
    open_gate_count = in.i32();
    prepaid_stock = in.i32();
    no_building = in.i32();
    for (int i : {1, 3, 4, 5, 6, 8, 2, 7})
        reserved_words[i] = in.i32();
    for (int i = 9; i < 18; ++i)
        reserved_words[i] = in.i32();
    if (in.failed()) return false;
    // NaN and infinity are refused here, once the fixed fields are known to be complete.
    if (!std::isfinite(victory_timers[0]) || !std::isfinite(victory_timers[1]) || !std::isfinite(reserved_float)) {
        in.fail("a non-finite victory timer");
        return false;
    }
    // The heir comes only from files: it must name another player of this world (the later players
    // are read after this one; the hand-over finds the heir itself).
    if (heir != 0 && (heir < 0 || heir == number || !world || heir >= world->player_count())) {
        in.fail("an heir that is no other player");
        return false;
    }
    const uint8_t has_tree = in.u8();
    tech_tree.reset();
    if (has_tree) {
        const VOK_Tech_Tree_Data* source = world_tech_tree();
        tech_tree = std::make_unique<VOK_Tech_Tree_Data>(&in, source);
        if (in.failed()) {
            tech_tree.reset();
            return false;
        }
        // The world pointer is not part of the file's data for this player, so it is set again
        // after loading.
        tech_tree->world = world;
    }
    in.u8();
    // The stored type also sets the computer_player flag, but only once the block has been read
    // without failure.
    if (type_code == player_type_computer) {
        if (!load_computer_block(in)) return false;
        computer_player = 1;
    }
    in.u8();
    if (in.failed()) return false;
    // These lists hold ids and pointers of the running game and are not in the file.
    // load_master_objects() fills the two object lists again from the loaded objects; alerts start
    // empty.
    alerts.clear();
    class_28_51_objects.clear();
    gates.clear();
    if (attributes.size() > 7) attributes[7] = 0.0f;
    return true;
}

// The one way to make a player from a file. If either block fails, the half-read player is
// destroyed and null is returned; on success the caller owns it.
std::unique_ptr<MORAK_Player> MORAK_Player::from_stream(VOK_Data_In& in, VOK_Game_World* world, int32_t number) {
    auto p = std::make_unique<MORAK_Player>(world, number, uint8_t{0});
    if (!p->load_block(in) || !p->load_game_block(in)) return nullptr;
    return p;
}

// The statistics history writes its own block after a presence byte; a computer player's flag word
// says it carries no block (the host makes the computer player again when it loads).
void MORAK_Player::save_history_block(VOK_Data_Out& out) const {
    out.u8(history ? 1 : 0);
    if (history) history->save(out);
}

// Without a saved history the call succeeds and leaves the present one as it is. Otherwise one is
// made if needed, so loading works on a player that was built without it.
bool MORAK_Player::load_history_block(VOK_Data_In& in) {
    const uint8_t present = in.u8();
    if (in.failed()) return false;
    if (!present) return true;
    if (!history) history = std::make_unique<MORAK_Player_History>(this);
    return history->load(in);
}

// Flag 1 and the computer player's block on the machine that runs it; flag 0 elsewhere (a client
// keeps no computer player: a host that loads such a file makes each one anew).
void MORAK_Player::save_computer_block(VOK_Data_Out& out) const {
    // The flag is a full 32-bit word, unlike the one-byte presence marks elsewhere, and the reader
    // must take it as such.
    out.i32(playerAI ? 1 : 0);
    if (playerAI) playerAI->save(out);
}

bool MORAK_Player::load_computer_block(VOK_Data_In& in) {
    const int32_t flag = in.i32();
    if (in.failed()) return false;
    const auto* w = dynamic_cast<const MORAK_World*>(world);
    // A world of another kind has no sub version to compare, so its block counts as readable and
    // is read in the form of start_steps_sub_version.
    const bool readable = !w || w->loaded_sub_version >= MORAK_World::computer_player_sub_version;
    // Without a block the version does not matter, so this is accepted before the version is
    // judged.
    if (flag == 0) return true;
    // The length of the block is not known in advance, so one that cannot be read cannot be
    // skipped either: the whole load has to fail.
    if (flag != 1 || !readable) {
        in.fail("a computer player's block this player cannot read");
        return false;
    }
    // A machine that runs no computer players reads the block and drops it.
    std::unique_ptr<MORAK_PlayerAI> ai = MORAK_PlayerAI::from_stream(
        number, name.c_str(), this, in, w ? w->loaded_sub_version : MORAK_PlayerAI::start_steps_sub_version);
    // Makes sure the stream carries a failure, since callers further up may look only at that.
    if (!ai) {
        if (!in.failed()) in.fail("a computer player's block is damaged");
        return false;
    }
    // The block has been read in full by now, so both branches leave the stream at the same place.
    // In the second the object dies at the end of this function.
    if (hosts_computer_player())
        playerAI = std::move(ai);
    else
        ai->information.set_learning_flag(0); // dropped here: only the host writes its learning file
    return true;
}

// ---- the per-tick update ----

void MORAK_Player::update() {
    if (world) {
        // Collects tick time and does the slower work once per whole second. With 0.9 kept and a
        // tick of 1.3 the sum is 2.2: the loop runs twice and keeps 0.2, so no second is lost on
        // long ticks.
        second_accumulator += world->get_tick_seconds();
        while (second_accumulator >= 1.0f) {
            second_accumulator -= 1.0f;
            // Attribute 22 is a percentage: an explored fraction of 0.25 becomes 25, and the
            // settings 1 and 2 count as fully explored.
            if (attributes.size() > 22) {
                const int reveal = reveal_map_setting();
                attributes[22] = reveal == 1 || reveal == 2 ? 100.0f : get_explored_fraction() * 100.0f;
            }
            if (attributes.size() > 44) {
                // Attribute 20 less the difference of 8 and 11, never below 0. With 30, 50 and 40
                // it is 30 - 10 = 20; with 5, 50 and 40 it would be -5 and becomes 0.
                const float v = attribute(20) - (attribute(8) - attribute(11));
                attributes[44] = v < 0.0f ? 0.0f : v;
            }
            // Sampled after attributes 22 and 44 are brought up to date, so the sample can hold
            // this second's values.
            if (history) history->sample();
            walk_alerts();
            // Nature, number 0, is not tested and cannot be defeated this way.
            if (number >= 1) check_defeat();
        }
    }
    VOK_Player::update();
    // Runs on each call, not once a second, and after the engine's update, so the computer player
    // acts on the state of this tick.
    run_computer_player_step();
    if (world) world->get_services().poll_pointer();
}

int MORAK_Player::reveal_map_setting() const {
    return 0;
}

void MORAK_Player::walk_alerts() {
    for (Attack_Alert& a : alerts) {
        // Bit 4 marks an alert not yet sounded. It is cleared below even when the object is gone,
        // so each alert sounds once at most.
        if (!(a.kind & 4)) continue;
        if (const VOK_Static_Object* o = world ? world->get_object(a.object_id) : nullptr) {
            // The first matching bit decides: bit 1 gives sound 16, bit 8 gives 47, and what
            // remains gives 15.
            const int sound = (a.kind & 1) ? 16 : (a.kind & 8) ? 47 : 15;
            world->get_services().play_interface_sound(sound, 0, 0);
            signal_object(o);
            announce_alert(a);
        }
        a.kind = static_cast<uint8_t>(a.kind & ~4);
    }
    // update() calls this once per second, so the countdown is in seconds. An alert leaves when it
    // falls below 0: one that stands at 2 goes through 1 and 0 and is removed on the third walk.
    for (Attack_Alert& a : alerts)
        --a.countdown;
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(), [](const Attack_Alert& a) { return a.countdown < 0; }),
                 alerts.end());
}

void MORAK_Player::announce_alert(const Attack_Alert& a) const {
    // The alert's text line goes to the message log (language strings 168237, 168232 and 168228
    // with the attacker's name) through the game application, which holds the texts.
    (void)a;
}

void MORAK_Player::note_attack(int attacked_id, int attacker_id) {
    // Alerts are for the person at this machine, so only the player being viewed keeps them. The
    // list therefore differs between machines and must not influence the game itself.
    if (!world || number != world->viewed_player) return;
    if (world->get_services().game_state() == VOK_World_Services::state_editor) return;
    const VOK_Static_Object* attacked = world->get_object(attacked_id);
    const VOK_Static_Object* attacker = world->get_object(attacker_id);
    // Both objects must still exist, and an attacker without unit AI raises no alert.
    if (!attacked || !attacker || !attacker->get_unit_ai()) return;
    const int attacker_class = attacker->get_object_class();
    const int attacker_id_type = attacker->get_master_id();
    if (attacker_class == 60 || attacker_id_type == 1465 || attacker_id_type == 696) return;
    const int cls = attacked->get_object_class();
    // Attacker class 5 wins over what was attacked and gives 8. Otherwise the listed classes of
    // the attacked object give 1, and anything else gives 2.
    const uint8_t kind = attacker_class == 5 ? 8
                         : (cls == 6 || cls == 9 || cls == 10 || cls == 14 || cls == 18 || cls == 58) ? 1
                                                                                                       : 2;
    // An attacker without an owner is put down to player 0.
    const int attacker_player = attacker->owner ? attacker->owner->number : 0;
    for (Attack_Alert& a : alerts) {
        // An attack less than 10 away on both axes belongs to the alert already there, so a long
        // fight does not sound again and again. At 9 and 9 it is the same alert; at 10 and 0 it is
        // a new one.
        if (!(std::fabs(a.x - attacked->x) < 10.0f && std::fabs(a.y - attacked->y) < 10.0f)) continue;
        // An attack of kind 1 replaces a nearby alert of kind 2. The value 5 is kind 1 plus the
        // unsounded bit 4, so walk_alerts() sounds it anew.
        if (kind == 1 && (a.kind & 2)) {
            a.kind = 5;
            a.x = attacked->x;
            a.y = attacked->y;
            a.attacker_player = attacker_player;
            a.object_id = attacked_id;
        }
        // Renewed by each further attack nearby, so the quiet time counts from the last attack and
        // not the first.
        a.countdown = alert_seconds;
        return;
    }
    Attack_Alert a;
    a.object_id = attacked_id;
    a.countdown = alert_seconds;
    a.attacker_player = attacker_player;
    a.x = attacked->x;
    a.y = attacked->y;
    // Adds the unsounded bit: 1, 2 and 8 become 5, 6 and 12. walk_alerts() takes it off again.
    a.kind = static_cast<uint8_t>(kind + 4);
    // Put in front, so the search above meets the newest alert first.
    alerts.insert(alerts.begin(), a);
}

void MORAK_Player::handle_notification(int object_id, int second_id, int code, float c, float d, float e) {
    (void)d, (void)e;
    // For these codes the attacker's id arrives in the float c and is turned back into an integer.
    if (code == 513 || code == 530) note_attack(object_id, static_cast<int>(c));
    if (world) {
        if (code == 518) world->get_services().notify(2, number, object_id, second_id, 0);
        if (code == 519) world->get_services().notify(1, number, object_id, second_id, 0);
        if (code == 524 && c == 615.0f) world->get_services().notify(3, number, object_id, second_id, 0);
    }
    // The computer player may hear of it on the host only: the shared sequence is kept as it was, so
    // that every machine, and a game loaded from a save (whose loading may notify), goes on alike.
    const uint32_t kept = VOK_Random::get_state();
    // The AI takes whole numbers, so the three floats are cut towards zero before they are passed
    // on.
    if (playerAI)
        ai_dispatch_notification(object_id, second_id, code, vok_trunc(c), vok_trunc(d), vok_trunc(e));
    // Done for whatever code arrives, on both grids where they exist, so the finder does not go on
    // with an area from before the event.
    if (world && world->map)
        for (VOK_Obstruction_Grid* g : {world->map->obstruction_grid.get(),
                                         static_cast<VOK_Obstruction_Grid*>(world->map->second_obstruction_grid.get())})
            if (g) g->invalidate_finder_area();
    VOK_Random::set_state(kept);
}

// ---- defeat and the heir ----

namespace {

// Decides whether one object keeps its player in the game. Objects of the exempt classes or ids do
// not count, and the rest only in state 2.
bool counts_as_alive(const VOK_Static_Object* o) {
    if (!o || !o->master) return false;
    const int cls = o->get_object_class();
    // Classes 34 and 36 count in state 0 already. This comes before the last line, which would
    // turn that state down.
    if ((cls == 34 || cls == 36) && o->state == 0) return true;
    static constexpr int exempt_classes[] = {1, 6, 7, 8, 9, 10, 12, 14, 17, 19, 20, 21, 26, 28, 42, 45, 59};
    static constexpr int exempt_ids[] = {12, 68, 70, 103, 209, 323, 335, 562, 584, 598, 931, 1001};
    for (int e : exempt_classes)
        if (cls == e) return false;
    const int id = o->get_master_id();
    for (int e : exempt_ids)
        if (id == e) return false;
    return o->state == 2;
}

} // namespace

// One object that counts is enough to live on, so the walk stops at the first. A player without an
// object list has none and is defeated.
void MORAK_Player::check_defeat() {
    bool alive = false;
    if (objects)
        for (const VOK_Static_Object* o : objects->entries)
            if (counts_as_alive(o)) {
                alive = true;
                break;
            }
    // With this rule on, having no object of type 434 left means defeat, whatever else still
    // stands.
    const bool commander_gone = world && world->get_services().terminate_the_commander() &&
                                object_counts[434] == 0;
    if (alive && !commander_gone) return;
    // check_defeat() comes here each second once the player is beaten; set_game_status() sees the
    // status was 2 before and does not repeat the loss event or the hand-over.
    set_game_status(2);
    if (attributes.size() > 45) attributes[45] = 0.0f;
}

void MORAK_Player::set_game_status(uint8_t status) {
    const uint8_t before = game_status;
    VOK_Player::set_game_status(status);
    // Compares the status the engine really stored with the earlier one, so what follows happens
    // only on the step into defeat.
    if (game_status != 2 || before == 2) return;
    // Comes before the hand-over and before the return for a player without an heir, so a loss is
    // recorded in both cases.
    record_loss_event();
    if (heir < 1 || !world || world->get_game_state() != 0) return;
    VOK_Player* to = heir < world->player_count() ? world->get_player(heir) : nullptr;
    // The heir is tested again here, since the check at loading knew only its number and not
    // whether that player exists.
    if (!to || to == this) return;
    // The amounts are moved, not copied: added to the heir, then set to 0 here. Flag 0 keeps them
    // out of the heir's attributes 166 to 169, which flag 1 would raise.
    for (int a : {0, 1, 2, 3, 9}) {
        to->add_attribute(a, attribute(a), 0);
        if (a < static_cast<int>(attributes.size())) attributes[static_cast<size_t>(a)] = 0.0f;
    }
    if (!objects) return;
    // Changing owner takes the object out of this list: collect first.
    std::vector<VOK_Static_Object*> handed;
    // Only objects whose type has an interface_kind above 1 pass to the heir; the rest stay with
    // the defeated player.
    for (VOK_Static_Object* o : objects->entries)
        if (o && o->master && o->master->interface_kind > 1) handed.push_back(o);
    for (VOK_Static_Object* o : handed)
        o->change_owner(to);
}

void MORAK_Player::record_loss_event() {
    // A player who resigned, or nature, leaves no loss event.
    if (game_status != 2 || resigned || number < 1 || !world) return;
    int winner = 1;
    float best = 0.0f;
    for (int n = 1; n <= 8 && n < world->player_count(); ++n) {
        const VOK_Player* other = world->get_player(n);
        if (!other || n == number) continue;
        // The kills of this player's units by the other player.
        float v = 0.0f;
        // Attribute 68 plus this player's number, read from the other player: for player 3 it is
        // their attribute 71.
        other->get_attribute(68 + number, &v);
        // Strictly greater, so on a tie the lower number keeps the win. If nobody scored, the
        // winner stays 1 with a value of 0.
        if (v > best) {
            best = v;
            winner = n;
        }
    }
    loss_winner = winner;
    loss_value = vok_trunc(best);
    if (history) history->add_event(20, static_cast<float>(winner), static_cast<float>(loss_value), 0);
}

// ---- attributes ----

// What a change of attribute 50 (shared vision) and 196 starts before the change; false when the
// change is refused (196 once set stays). Attribute 196 reaches every other player that lacks it:
// value is added to theirs when add is set, else set as theirs (the engine's own operation).
bool MORAK_Player::before_attribute_change(int index, float value, bool add) {
    // The refusal comes before the notice and the spreading, so a second change of 196 has no
    // effect at all.
    if (index == 196 && attribute(196) > 0.0f) return false;
    if (index == 50) {
        // The flag must be set before the world works out the sharing anew.
        shares_vision = 1;
        if (world) world->update_vision_sharing();
    }
    if (index == 196 && world) {
        world->get_services().notify(148, number, -1, 0, 0);
        for (int n = 0; n < world->player_count(); ++n) {
            VOK_Player* other = world->get_player(n);
            float v = 0.0f;
            // Players that already have the attribute above 0 are left alone, as is this one,
            // which gets its value from the caller after this returns true.
            if (!other || other == this || (other->get_attribute(196, &v) && v > 0.0f)) continue;
            // Calls the engine's version by name. The game's own override would come back here for
            // each player and spread the attribute over again.
            if (add)
                other->VOK_Player::add_attribute(196, value, 0);
            else
                other->VOK_Player::set_attribute(196, value);
        }
    }
    return true;
}

// What a change of attribute 183 brings after it.
void MORAK_Player::after_attribute_change(int index) {
    // Run after the new value is stored, so the world updates vision sharing with it in place.
    if (index == 183 && world) {
        world->update_vision_sharing();
        world->get_services().notify(139, number, 0, 0, 0);
    }
}

// Both hooks stand around the engine's call: the first may refuse the change, the second acts on
// the stored result.
void MORAK_Player::set_attribute(int index, float value) {
    if (!before_attribute_change(index, value, false)) return;
    VOK_Player::set_attribute(index, value);
    after_attribute_change(index);
}

void MORAK_Player::add_attribute(int index, float amount, int flag) {
    // With flag 1, a gain of resource 0 to 3 is also added to attribute 166 to 169. The inner call
    // has an index above 3, so it goes no deeper.
    if (index >= 0 && index <= 3 && flag == 1) add_attribute(166 + index, amount, 1);
    if (!before_attribute_change(index, amount, true)) return;
    // Read on both sides of the engine's call, so the test below uses what was really stored, not
    // the amount asked for.
    const float before = attribute(index);
    VOK_Player::add_attribute(index, amount, flag);
    const float after = attribute(index);
    after_attribute_change(index);
    if (!world) return;
    // For resources 0 to 2 a notice goes out only when the stock crosses 100, in either direction:
    // 90 to 110 and 110 to 90 notify, 110 to 150 does not. Resource 3 notifies on any amount other
    // than 0.
    if (index >= 0 && index <= 2 && ((before < 100.0f && after >= 100.0f) || (before >= 100.0f && after < 100.0f)))
        world->get_services().notify(128, number, index, 0, 0);
    else if (index == 3 && amount != 0.0f)
        world->get_services().notify(128, number, index, 0, 0);
}

// ---- objects ----

void MORAK_Player::add_object(VOK_Static_Object* object, int dormant, int third) {
    // The engine's lists take the object first, so the computer player hears of an object its
    // player already holds.
    VOK_Player::add_object(object, dormant, third);
    // The computer player (host only) learns of every object its player gains.
    ai_add_object(object);
    if (!object || !object->master || object->get_object_class() == 20) return;
    const int cls = object->get_object_class();
    // Looked up before it is appended, so adding the same object twice leaves one entry.
    if ((cls == 28 || cls == 51) &&
        std::find(class_28_51_objects.begin(), class_28_51_objects.end(), object) == class_28_51_objects.end())
        class_28_51_objects.push_back(object);
    if (is_gate(object) && std::find(gates.begin(), gates.end(), object) == gates.end()) gates.push_back(object);
}

int MORAK_Player::remove_object(VOK_Static_Object* object, int dormant, int third, int32_t hint) {
    // Told before the engine removes the object, while the player's lists still hold it.
    ai_remove_object(object);
    const int r = VOK_Player::remove_object(object, dormant, third, hint);
    // Erased by pointer without asking for the object's class, which may have changed since it was
    // added. A pointer left behind would be followed later by the gate functions.
    class_28_51_objects.erase(std::remove(class_28_51_objects.begin(), class_28_51_objects.end(), object),
                              class_28_51_objects.end());
    gates.erase(std::remove(gates.begin(), gates.end(), object), gates.end());
    return r;
}

// A gate is a building type of class 8 that names a linked type, the one switch_gate() turns it
// into. 0 is a valid link; only a negative one means none.
bool MORAK_Player::is_gate(const VOK_Static_Object* object) {
    const auto* b = object ? dynamic_cast<const MORAK_Master_Building_Object*>(object->master) : nullptr;
    return b && b->object_class == 8 && b->linked_type_id >= 0;
}

template <typename Change> void MORAK_Player::with_group_bonuses_lifted(Change&& change) {
    // The lists are walked again afterwards (the change neither adds nor removes objects), so no
    // pointer is kept across it.
    auto each_holder = [this](void (MORAK_Combat_Object::*step)()) {
        // Covers the objects in the active list only; dormant ones are not visited.
        if (!objects) return;
        for (VOK_Static_Object* o : objects->entries)
            if (auto* holder = dynamic_cast<MORAK_Combat_Object*>(o)) (holder->*step)();
    };
    // Bonuses come off, the change is made, bonuses go back on. The change thus works on plain
    // values, and the bonuses are added again to the new ones. A change that ran without this
    // wrapper would have them mixed in.
    each_holder(&MORAK_Combat_Object::remove_bonus_from_group);
    change();
    each_holder(&MORAK_Combat_Object::add_bonus_from_group);
}

// This and the next four overrides add nothing but the lifting of group bonuses around the
// engine's operation. A new operation that alters type values needs the same wrapper.
void MORAK_Player::set_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute) {
    with_group_bonuses_lifted(
        [&] { VOK_Player::set_object_type_attribute(type_index, object_class, value, attribute); });
}

void MORAK_Player::add_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute) {
    with_group_bonuses_lifted(
        [&] { VOK_Player::add_object_type_attribute(type_index, object_class, value, attribute); });
}

void MORAK_Player::multiply_object_type_attribute(int type_index, int object_class, float value,
                                                  uint8_t attribute) {
    with_group_bonuses_lifted(
        [&] { VOK_Player::multiply_object_type_attribute(type_index, object_class, value, attribute); });
}

void MORAK_Player::change_attribute(int index, float amount, int add_flag) {
    with_group_bonuses_lifted([&] { VOK_Player::change_attribute(index, amount, add_flag); });
}

void MORAK_Player::multiply_attribute(int index, float factor) {
    with_group_bonuses_lifted([&] { VOK_Player::multiply_attribute(index, factor); });
}

// Visits the class 18 buildings of one type, in the active list and then the dormant one. Objects
// with a negative id are passed over, since they could not be found again.
template <typename Visit> void MORAK_Player::for_each_class18_building(int master_id, Visit&& visit) {
    // Ids first: a visit may change the lists.
    std::vector<int32_t> ids;
    for (VOK_Object_List* list : {objects.get(), dormant_objects.get()})
        if (list)
            for (const VOK_Static_Object* o : list->entries)
                if (o && o->master && o->master->id == master_id && o->get_object_class() == 18 && o->id >= 0)
                    ids.push_back(o->id);
    // Each id is looked up at its turn, so an object that an earlier visit removed is skipped and
    // no stale pointer is used.
    for (int32_t id : ids)
        if (VOK_Static_Object* o = world ? world->get_object(id) : nullptr) visit(o);
}

void MORAK_Player::upgrade_object_type(int from, int to) {
    // Bit 0x8000 is set in a negative 16-bit index passed on unsigned: 65535 stands for -1.
    // Together with the range tests this lets only valid positions in master_types through.
    if ((from & 0x8000) || (to & 0x8000) || from < 0 || to < 0 || from >= static_cast<int>(master_types.size()) ||
        to >= static_cast<int>(master_types.size()))
        return;
    VOK_Master_Static_Object* old_type = get_master_type(from);
    VOK_Master_Static_Object* new_type = get_master_type(to);
    if (!old_type || !new_type) return;
    with_group_bonuses_lifted([&] {
        // The engine upgrades the objects that share the player's type; an object with its own copy
        // of it is upgraded here, to its own copy of the new type.
        for (VOK_Object_List* list : {objects.get(), dormant_objects.get()})
            if (list)
                for (VOK_Static_Object* o : list->entries)
                    if (auto* c = dynamic_cast<MORAK_Combat_Object*>(o);
                        c && c->master && c->master != old_type && c->master->id == old_type->id &&
                        c->get_object_class() == 35 && c->has_private_master_copy())
                        c->upgrade_master(new_type);
        // Kept apart, because it is needed after the engine's upgrade as well.
        const int old_id = old_type->id;
        auto overlay_of = [](const VOK_Master_Static_Object* m) {
            const auto* b = dynamic_cast<const MORAK_Master_Building_Object*>(m);
            return b ? b->marked_overlay_sprite : nullptr;
        };
        // The old type's overlay on marked tiles goes with the old type.
        if (VOK_Sprite* old_overlay = overlay_of(old_type))
            for_each_class18_building(old_id, [&](VOK_Static_Object* o) {
                // Types 109 and 82 keep their overlay here; further down they, and type 12 too,
                // get no new one.
                if (old_id == 109 || old_id == 82) return;
                VOK_Sprite_Instance_List* sprites = o->get_sprite_instances();
                // Each call takes one reference off (bounded, whatever the list does).
                for (int n = 0; n < 256 && sprites && sprites->contains(old_overlay); ++n)
                    o->remove_overlay(old_overlay);
            });
        // The order matters: old overlays must go while the old type still tells which sprite they
        // use, and new ones can only be chosen once the objects show the new type.
        VOK_Player::upgrade_object_type(from, to);
        // What the type shows now, on the finished buildings standing on marked ground.
        if (old_id == 12 || old_id == 82 || old_id == 109) return;
        // Searches by the old id again, so it reaches the buildings whose type carries that id
        // after the upgrade.
        for_each_class18_building(old_id, [&](VOK_Static_Object* o) {
            VOK_Sprite* overlay = overlay_of(o->master);
            // Only a finished building in its owner's area gets the overlay; others are left as
            // they are.
            if (!overlay || o->state != 2 || !o->is_in_owner_area(1)) return;
            const VOK_Sprite_Instance_List* sprites = o->get_sprite_instances();
            // The contains() test keeps a repeated upgrade from laying the same overlay twice.
            if (sprites && !sprites->contains(overlay)) o->add_overlay(overlay, 90);
        });
    });
}

// Makes the object through the engine, then clears its ground and finishes it if flag is set, and
// announces it last. Null means that nothing was made and nothing was announced.
VOK_Static_Object* MORAK_Player::make_object(int master_index, float x, float y, float z, int flag) {
    VOK_Static_Object* o = VOK_Player::make_object(master_index, x, y, z, flag);
    if (!o) return nullptr;
    if (flag) {
        // At the set-up the ground is cleared at once; in a running game what stood there dies.
        if (auto* w = dynamic_cast<MORAK_World*>(world))
            w->clear_footprint(w, number, master_index, x, y, w->get_game_state() != 0 ? 1 : 0);
        // Type code 80 is the building kind: only these have a construction to complete.
        if (o->master && o->master->type_code == 80) complete_construction(o);
    }
    announce_object(o);
    return o;
}

// Enters a new object in the discovered lists of the players who can see its tile at this moment.
void MORAK_Player::announce_object(VOK_Static_Object* object) {
    const VOK_Master_Static_Object* type = object->master;
    // Only in game state 0, and only for types that are tracked. An object with a negative id is
    // left out because the lists hold ids.
    if (!world || world->get_game_state() != 0 || !type || !type->track_visibility || object->id < 0) return;
    // Written as a negated comparison so that NaN is refused too; turning a NaN or negative
    // position into a tile below would be invalid.
    if (!(object->x >= 0.0f) || !(object->y >= 0.0f)) return;
    // Cuts down to the tile: 12.7 becomes 12.
    const int tx = static_cast<int>(object->x), ty = static_cast<int>(object->y);
    for (int n = 0; n < world->player_count(); ++n) {
        VOK_Player* p = world->get_player(n);
        // The lists ignore an index beyond their number.
        if (p && p->visible_map && p->visible_object_lists && p->visible_map->get_visibility(tx, ty) != 0)
            p->visible_object_lists->add_object(object->id, type->visible_list_index);
    }
}

// Replaces whatever list the player had with an empty one of the game's kind.
void MORAK_Player::create_victory_conditions() {
    victory = std::make_unique<MORAK_Victory_Conditions>(this);
}

// A fresh list is made before loading, so no conditions from before mix with those of the file.
void MORAK_Player::load_victory_conditions(VOK_Data_In& in, const int32_t* player_map, bool with_version) {
    victory = std::make_unique<MORAK_Victory_Conditions>(this);
    victory->load(in, player_map, with_version);
}

VOK_Static_Object* MORAK_Player::create_object(float x, float y, float z, int type_index, uint8_t state,
                                               float angle) {
    // These types are refused with null, as is an unknown index, so callers must be ready for no
    // object even with valid coordinates.
    for (int skipped : {80, 81, 663, 664, 671, 672})
        if (type_index == skipped) return nullptr;
    if (!get_master_type(type_index)) return nullptr;
    VOK_Static_Object* o = VOK_Player::create_object(x, y, z, type_index, state, angle);
    // An object asked for in state 2 goes through complete_construction() if it is a building, as
    // one placed by make_object() does.
    if (o && state == 2 && o->master && o->master->type_code == 80) complete_construction(o);
    return o;
}

void MORAK_Player::rediscover_explored_tiles() {
    // The flag is cleared before the other tests, so this runs once per load. If the map or the
    // lists are missing at that time, it is not tried again.
    if (!lists_to_rediscover) return;
    lists_to_rediscover = false;
    if (!visible_map || !visible_object_lists || !world || !world->map) return;
    // Row by row, as the saved explored map holds them.
    VOK_Tile_Change_List explored;
    // A cell below 250 counts as explored. The tiles are collected first and given to the lists in
    // one call.
    for (int y = 0; y < visible_map->height; ++y)
        for (int x = 0; x < visible_map->width; ++x)
            if (visible_map->cell(x, y) < 250) explored.add(x, y);
    visible_object_lists->add_tile_objects(world->map.get(), explored);
}

void MORAK_Player::make_visible_object_lists() {
    // The unique pointer owns the lists and the plain one is what the rest of the code reads.
    // Replacing the first frees the old lists, so the second must be set right after it.
    owned_visible_object_lists = std::make_unique<VOK_Visible_Object_Lists>(this, visible_object_list_count);
    visible_object_lists = owned_visible_object_lists.get();
}

// Needs the engine's part first, since that loads the objects the game's own lists are built from.
bool MORAK_Player::load_master_objects(VOK_Data_In& in, const VOK_Data_Tables& tables) {
    if (!VOK_Player::load_master_objects(in, tables)) return false;
    // Files written before the players kept their discovered objects: the world fills the lists from
    // the explored tiles once every player's objects stand (rediscover_explored_tiles).
    lists_to_rediscover = visible_object_lists == nullptr;
    if (!visible_object_lists) make_visible_object_lists();
    // Rebuilt from the loaded objects, because the lists hold pointers and a file cannot. The
    // tests are those of add_object().
    class_28_51_objects.clear();
    gates.clear();
    if (objects)
        for (VOK_Static_Object* o : objects->entries) {
            if (!o || !o->master) continue;
            const int cls = o->get_object_class();
            if (cls == 28 || cls == 51) class_28_51_objects.push_back(o);
            if (is_gate(o)) gates.push_back(o);
        }
    return true;
}

// ---- scenario data ----

void MORAK_Player::save_scenario_data(VOK_Data_Out& out) const {
    // The order has 3 before 2. load_scenario_data() maps the six floats with the same sequence,
    // and the two must stay equal.
    for (int a : {0, 1, 3, 2, 9, 32})
        out.f32(attribute(a));
}

bool MORAK_Player::load_info_old(VOK_Data_In& in, const int32_t* player_map, float version) {
    // The float nearest to 1.05 is slightly below it (about 1.04999995), so a file of exactly
    // version 1.05 takes the engine's older form.
    if (static_cast<double>(version) <= 1.05) return VOK_Player::load_info_old(in, player_map, version);
    return load_scenario_data(in);
}

bool MORAK_Player::load_info(VOK_Data_In& in, const int32_t* player_map, float version) {
    if (!VOK_Player::load_info(in, player_map, version)) return false;
    const int count = world ? world->player_count() : max_players;
    for (int n = 1; n < count && n < max_players; ++n) {
        if (n == number) continue;
        // Derives the value from the loaded stance: 0 gives 4, 1 gives 3, anything else gives 2.
        // set_diplomacy_value() folds 5 with 4 and 1 with 2, so those finer values do not come
        // back. The member is written directly, which leaves the stance as loaded.
        const int stance = get_diplomacy_stance(n);
        diplomacy_values[n] = stance == 0 ? 4 : stance == 1 ? 3 : 2;
    }
    return true;
}

bool MORAK_Player::load_scenario_data(VOK_Data_In& in) {
    // All six are read and checked before any is stored, so a damaged file leaves the attributes
    // untouched.
    float values[6];
    for (float& v : values)
        v = in.f32();
    if (in.failed()) return false;
    for (float v : values)
        if (!std::isfinite(v)) {
            in.fail("a non-finite starting value");
            return false;
        }
    const int index[6] = {0, 1, 3, 2, 9, 32};
    // A player with fewer attributes takes those it has room for and drops the rest, without
    // failing.
    for (int i = 0; i < 6; ++i)
        if (index[i] < static_cast<int>(attributes.size())) attributes[static_cast<size_t>(index[i])] = values[i];
    // Keeps the population cap within 25 to 250: a file's 10 becomes 25 and its 300 becomes 250.
    if (attributes.size() > 32) attributes[32] = std::clamp(attributes[32], 25.0f, 250.0f);
    if (attributes.size() > 21) attributes[21] = 0.0f;
    // Research starts from nothing again, then the civilization's effect is applied, then
    // availability is worked out. This is the update that init_new_game() leaves out for scenario
    // games.
    research.reset();
    if (const VOK_Research_List* list = world ? world->get_research_list() : nullptr) {
        research = std::make_unique<VOK_Player_Research>(list, this, false);
        if (civilization_effect >= 0 && world->effects && !world->get_services().all_techs())
            world->effects->apply(civilization_effect, this);
    }
    if (tech_tree) tech_tree->world = world;
    if (research) research->update_availability();
    return true;
}

// ---- gates ----

void MORAK_Player::open_gates_for_ally(int ally) {
    // Takes the gates an ally may use off the obstruction grid, so a path for that ally can lead
    // through them. Each call needs a close_gates_for_ally() for the same ally.
    ++open_gate_count;
    for (VOK_Static_Object* g : gates)
        if (gate_lets_pass(g, ally))
            if (VOK_Obstruction_Grid* grid = gate_grid(g)) grid->remove_object(g);
}

void MORAK_Player::close_gates_for_ally(int ally) {
    // The same test picks the gates to put back. Alliances, locks and the gate list must therefore
    // not change between the two calls, or a gate would stay off the grid.
    --open_gate_count;
    for (VOK_Static_Object* g : gates)
        if (gate_lets_pass(g, ally))
            if (VOK_Obstruction_Grid* grid = gate_grid(g)) grid->add_object(g);
}

// The obstruction grid of the gate's layer.
VOK_Obstruction_Grid* MORAK_Player::gate_grid(const VOK_Static_Object* gate) const {
    // Null without a world or map; both callers then leave the gate alone.
    VOK_Map* map = world ? world->map.get() : nullptr;
    return map ? obstruction_grid_for(gate, map->obstruction_grid.get(), map->second_obstruction_grid.get()) : nullptr;
}

bool MORAK_Player::gate_lets_pass(const VOK_Static_Object* gate, int player) const {
    // An unlocked gate lets through the players its owner and they count as allies both ways.
    const auto* b = dynamic_cast<const MORAK_Building_Object*>(gate);
    // Only a lock value of 1 bars the way.
    if (!b || !is_gate(b) || b->gate_locked == 1 || !world) return false;
    // An index outside the world's players lets nobody through.
    const VOK_Player* other = player >= 0 && player < world->player_count() ? world->get_player(player) : nullptr;
    return other && is_ally(player) && other->is_ally(number);
}

int MORAK_Player::close_gate(int32_t object_id) {
    VOK_Static_Object* g = object_id >= 0 && world ? world->get_object(object_id) : nullptr;
    if (!g || !g->master) return 0;
    // An obstruction_kind of 0 or less is the open form. A gate already closed is left as it is
    // and still gives 1: the result says the object was found, not that it moved.
    if (g->master->obstruction_kind <= 0) switch_gate(g);
    return 1;
}

int MORAK_Player::open_gate(int32_t object_id) {
    VOK_Static_Object* g = object_id >= 0 && world ? world->get_object(object_id) : nullptr;
    if (!g || !g->master) return 0;
    // A locked gate cannot be opened and gives 0. close_gate() makes no such test, so locking
    // never prevents closing.
    if (const auto* b = dynamic_cast<const MORAK_Building_Object*>(g); b && b->gate_locked == 1) return 0;
    if (g->master->obstruction_kind >= 1) switch_gate(g);
    return 1;
}

// Opening and closing are the same step: the object takes the type its present type links to. It
// can go back only if that type links back in turn.
void MORAK_Player::switch_gate(VOK_Static_Object* gate) {
    const auto* b = dynamic_cast<const MORAK_Master_Building_Object*>(gate->master);
    VOK_Player* owner = gate->owner;
    if (!b || !owner || b->linked_type_id < 0) return;
    // Looked up among the types of the gate's owner, who need not be this player.
    VOK_Master_Static_Object* next = owner->get_master_type(b->linked_type_id);
    if (!next) return;
    gate->change_master(next);
    // Only a change to the blocking form, that is a closing, records the time.
    if (next->obstruction_kind > 0 && world) gate_switch_time = world->world_time;
}

// ---- the new game's start ----

void MORAK_Player::after_new_game() {
    // Research commands go first, since the availability worked out next depends on them.
    if (research && world && world->effects)
        if (auto* table = dynamic_cast<MORAK_Effect_Table*>(world->effects.get()))
            table->apply_research_commands(civilization_effect, this);
    if (research) research->update_availability();
    if (!objects || !world || !world->map) return;
    // A player who already has objects gets only a view: on the main building, or on the first
    // object if there is none. Placing a start is for a player with nothing.
    if (objects->count() > 0) {
        const VOK_Static_Object* view = find_main_building();
        if (!view) view = objects->get(0);
        if (view) {
            set_view_tile(static_cast<int16_t>(vok_trunc(view->x)), static_cast<int16_t>(vok_trunc(view->y)));
            set_view_position(view->x, view->y, 1);
        }
        return;
    }
    place_start(*world->map);
}

// Tries random spots for the building 109 and sets the start units round it. If no attempt finds a
// spot, the player is left without a start.
void MORAK_Player::place_start(VOK_Map& map) {
    VOK_Master_Static_Object* hall = get_master_type(109);
    if (!hall) return;
    const int h = map.height, w = map.width;
    // A size with a fraction moves the centre by half a tile, so the edges fall on whole tiles:
    // with a size of 1.5, a centre of 20.5 reaches from 19 to 22. A size of 2.0 needs no shift.
    const float fy = hall->size_y - std::trunc(hall->size_y) != 0.0f ? 0.5f : 0.0f;
    const float fx = hall->size_x - std::trunc(hall->size_x) != 0.0f ? 0.5f : 0.0f;
    for (int attempt = 0; attempt < start_attempts; ++attempt) {
        // Keeps 15 tiles from the edges: on a map 120 high the draws run from 15 to 105. y is
        // drawn before x, and the order counts, since each draw moves the shared sequence on.
        const float y = static_cast<float>(15 + VOK_Random::next() * (h - 30) / 32767) + fy;
        const float x = static_cast<float>(15 + VOK_Random::next() * (w - 30) / 32767) + fx;
        // A result other than 0 is a refusal, and the next attempt draws a new spot.
        if (can_place_object(109, x, y, 0, 1, 0, 1) != 0) continue;
        VOK_Static_Object* b = make_object(109, x, y, 0.0f);
        if (!b) return;
        set_view_tile(static_cast<int16_t>(vok_trunc(x)), static_cast<int16_t>(vok_trunc(y)));
        set_view_position(x, y, 1);
        complete_construction(b);
        // The number of units is an attribute, so it is cut to a whole number and held between 0
        // and max_start_units.
        const int units = std::clamp(vok_trunc(attribute(84)), 0, max_start_units);
        for (int u = 0; u < units; ++u) {
            // Type 83 for remainders 0 to 49, type 293 for 50 to 99. It is drawn once per unit, so
            // a refused spot does not change the type.
            const int type = VOK_Random::next() % 100 < 50 ? 83 : 293;
            for (int tries = 0; tries < unit_spot_tries; ++tries) {
                // Whole offsets from -3 upwards: a draw of 0 gives -3, 16384 gives 0, and only
                // 32767 gives 3. The fractions added below spread the units within the tile.
                const int oy = VOK_Random::next() * 6 / 32767 - 3;
                const int ox = VOK_Random::next() * 6 / 32767 - 3;
                const float sy = b->y + static_cast<float>(oy) + static_cast<float>(VOK_Random::next()) / 32767.0f;
                const float sx = b->x + static_cast<float>(ox) + static_cast<float>(VOK_Random::next()) / 32767.0f;
                // Spots off the map are dropped before can_place_object() is asked. They still use
                // up a try, and a unit that finds no spot in its tries is left out.
                if (sy < 0.0f || sx < 0.0f || sy >= static_cast<float>(h) || sx >= static_cast<float>(w)) continue;
                if (can_place_object(type, sx, sy, 0, 1, 0, 1) != 0) continue;
                make_object(type, sx, sy, 0.0f);
                break;
            }
        }
        return;
    }
}

// State 2 is the finished state tested for elsewhere, for instance by counts_as_alive(). A null
// building is ignored.
void MORAK_Player::complete_construction(VOK_Static_Object* building) {
    // The building action's completion belongs to the game's buildings: a placed start building
    // stands finished.
    if (building) building->set_state(2);
}

// ---- diplomacy ----

void MORAK_Player::set_diplomacy_value(int player, int value) {
    if (player < 0 || player >= max_players) return;
    diplomacy_values[player] = static_cast<uint8_t>(value);
    // Several values share one stance: 1 and 2 give 3, 3 gives 1, 4 and 5 give 0. Any other value
    // is stored but leaves the stance unchanged.
    if (value == 1 || value == 2)
        set_diplomacy_stance(player, 3);
    else if (value == 3)
        set_diplomacy_stance(player, 1);
    else if (value == 4 || value == 5)
        set_diplomacy_stance(player, 0);
}

// Fills this player's slot for the target and copies it to the target's slot for this player, so
// both hold the same record. Returns 1 when it was delivered and 0 when it was refused, with
// nothing changed.
int MORAK_Player::propose(int target, int sequence, int reply, int diplomacy, int treaty_b, int treaty_c,
                          int value8, int value16, const char* text) {
    if (target < 0 || target >= max_players || !world || target >= world->player_count()) return 0;
    auto* to = dynamic_cast<MORAK_Player*>(world->get_player(target));
    if (!to) return 0;
    Proposal& p = proposals[target];
    // The caller must name the number the slot stands at, so a repeated or outdated proposal is
    // refused. The range test is needed beside the cast, which would take 257 for 1.
    if (static_cast<uint8_t>(sequence) != p.sequence || sequence < 0 || sequence > 255) return 0;
    // Stores the present value and the wanted one, or two zeros when nothing changes. With a
    // present 2, wanting 4 gives 2 and 4, while wanting 2 or 0 gives 0 and 0.
    const auto pair = [](uint8_t out[2], int value, uint8_t current) {
        const bool change = value != 0 && value != current;
        out[0] = change ? current : 0;
        out[1] = change ? static_cast<uint8_t>(value) : 0;
    };
    p.sender = static_cast<uint8_t>(number);
    p.real_time = world->last_real_time;
    p.game_time = static_cast<int32_t>(world->world_time);
    p.reply = static_cast<uint8_t>(reply);
    pair(p.diplomacy, diplomacy, diplomacy_values[target]);
    pair(p.treaty_b, treaty_b, treaty_values_b[target]);
    pair(p.treaty_c, treaty_c, treaty_values_c[target]);
    p.value8 = static_cast<uint8_t>(value8);
    p.value16 = static_cast<int16_t>(value16);
    // Cleared first, and the copy stops one short of the end, so even a text that is too long is
    // closed by a NUL.
    std::memset(p.text, 0, sizeof p.text);
    if (text) std::strncpy(p.text, text, sizeof p.text - 1);
    p.state = 1;
    // Raised before the copy is made, so both sides expect the same next number. After 255 it goes
    // back to 0.
    p.sequence = static_cast<uint8_t>(p.sequence + 1);
    Proposal& copy = to->proposals[number];
    copy = p;
    // Only a new proposal, not an answer, is marked with state 2 on the target's side, and it
    // sounds only where the target is the player being viewed.
    if (reply == 0) {
        copy.state = 2;
        if (target == world->viewed_player) world->get_services().play_interface_sound(4, 0, 0);
    }
    return 1;
}

// Steps through the objects of either type, one per call: the next after current, or the first
// from the start when none follows.
VOK_Static_Object* MORAK_Player::find_next_object(int master_a, VOK_Static_Object* current, int master_b) const {
    if (!objects) return nullptr;
    const auto matches = [&](const VOK_Static_Object* o) {
        return o && o->master && (o->master->id == master_a || o->master->id == master_b);
    };
    // If current is not in the list, nothing counts as after it and the search below starts from
    // the front.
    if (current) {
        bool after = false;
        for (VOK_Static_Object* o : objects->entries) {
            // Tested before the mark is set, so current itself is not returned here. States below
            // 3 are accepted, so unfinished ones count too.
            if (after && matches(o) && o->state < 3) return o;
            if (o == current) after = true;
        }
    }
    // The wrap-around takes only objects in state 2. It may come back to current when that is the
    // only match.
    for (VOK_Static_Object* o : objects->entries)
        if (matches(o) && o->state == 2) return o;
    return nullptr;
}
