/*
 * Holds the state that the computer players' scripts of one world have in common, writes it to a
 * saved game and reads it back, and makes or drops the rule system that runs on it. Keyword
 * callbacks reach the tables through the script context, which points back here.
 * create_rule_system builds store, state, context and vocabulary for a new game, and
 * load_rule_system does so from a saved one. In both, the vocabulary version has to be known
 * before keywords are registered, which fixes the order of the calls.
 */
#include "Game/ai/morak_ai_shared_state.h"

#include "Engine/data/data_io.h"
#include "Engine/world/game_world.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <cstring>

// ---- timers

VOK_AI_Timer_Table::VOK_AI_Timer_Table(const VOK_Game_World* world) : world_(world) {
    for (auto& row : times)
        for (int32_t& t : row)
            t = -1;
}

void VOK_AI_Timer_Table::enable(int player, int timer, int32_t seconds) {
    if (player < 1 || player > players || timer < 1 || timer > timers) return;
    const int64_t now = world_ ? world_->world_time : 0;
    const int64_t at = now + static_cast<int64_t>(seconds) * 1000;
    // The expiry is absolute: at world time 5000 a timer of 10 seconds gets 15000. A sum below
    // zero becomes 0, so it can't be taken for the -1 that means off, and one past the 32-bit
    // range stops at INT32_MAX.
    times[player - 1][timer - 1] = static_cast<int32_t>(at < 0 ? 0 : at > INT32_MAX ? INT32_MAX : at);
}

void VOK_AI_Timer_Table::disable(int player, int timer) {
    if (player < 1 || player > players || timer < 1 || timer > timers) return;
    times[player - 1][timer - 1] = -1;
}

int32_t VOK_AI_Timer_Table::expiry(int player, int timer) const {
    if (player < 1 || player > players || timer < 1 || timer > timers) return -1;
    return times[player - 1][timer - 1];
}

bool VOK_AI_Timer_Table::is_triggered(int player, int timer) const {
    const int32_t at = expiry(player, timer);
    // The -1 has to be ruled out first, as world time 0 is already past it and an unused timer
    // would count as triggered. A timer that has come due stays triggered until it is disabled or
    // set again.
    return at != -1 && world_ && static_cast<int64_t>(world_->world_time) >= at;
}

// ---- the record

MORAK_AI_Shared_State::MORAK_AI_Shared_State() {
    // shared_goals has no initializer in the class, so without this call its entries would be
    // indeterminate in a new object.
    reset_tables();
}

MORAK_AI_Shared_State::~MORAK_AI_Shared_State() {
    destroy();
}

MORAK_AI_Shared_State::MORAK_AI_Shared_State(MORAK_AI_Shared_State&& other) noexcept {
    *this = std::move(other);
}

MORAK_AI_Shared_State& MORAK_AI_Shared_State::operator=(MORAK_AI_Shared_State&& other) noexcept {
    if (this == &other) return *this;
    vocabulary_version = other.vocabulary_version;
    state_version = other.state_version;
    world = other.world;
    rules = std::move(other.rules);
    timer_table = std::move(other.timer_table);
    std::memcpy(this_any_memory, other.this_any_memory, sizeof this_any_memory);
    std::memcpy(captured_settings, other.captured_settings, sizeof captured_settings);
    std::memcpy(shared_goals, other.shared_goals, sizeof shared_goals);
    std::memcpy(signals, other.signals, sizeof signals);
    std::memcpy(events, other.events, sizeof events);
    std::memcpy(taunt_memory, other.taunt_memory, sizeof taunt_memory);
    // The parser keeps the address of the context, which lives on the heap: moving the owning
    // pointer leaves that address valid.
    context_ = std::move(other.context_);
    symbol_definitions_ = other.symbol_definitions_;
    deciding_player = other.deciding_player;
    script_file = std::move(other.script_file);
    trace = std::move(other.trace);
    plan_file = std::move(other.plan_file);
    history = std::move(other.history);
    if (!history) history = std::make_unique<MORAK_AI_History>();
    // The callbacks reach the state through the context: it follows the move.
    if (context_) context_->shared = this;
    return *this;
}

void MORAK_AI_Shared_State::reset_tables() {
    for (int32_t& g : shared_goals)
        g = -1;
    std::memset(signals, 0, sizeof signals);
    std::memset(events, 0, sizeof events);
    std::memset(taunt_memory, 0, sizeof taunt_memory);
}

void MORAK_AI_Shared_State::create(VOK_Game_World* game_world, VOK_Rule_Parser* parser) {
    (void)parser;
    vocabulary_version = new_vocabulary_version;
    state_version = written_state_version;
    world = game_world;
    timer_table = std::make_unique<VOK_AI_Timer_Table>(game_world);
    reset_tables();
}

void MORAK_AI_Shared_State::destroy() {
    if (timer_table) timer_table->clear_world();
    timer_table.reset();
}

void MORAK_AI_Shared_State::save(VOK_Data_Out& out) {
    // A state read from an older block carries that block's version. It is raised here because the
    // full current layout follows, and load picks the parts to read by this number.
    state_version = written_state_version;
    out.f32(state_version);
    out.f32(vocabulary_version);
    for (int32_t v : captured_settings)
        out.i32(v);
    for (int p = 1; p <= VOK_AI_Timer_Table::players; ++p)
        for (int t = 1; t <= VOK_AI_Timer_Table::timers; ++t)
            out.i32(timer_table ? timer_table->expiry(p, t) : -1);
    for (int32_t v : shared_goals)
        out.i32(v);
    for (int32_t v : signals)
        out.i32(v);
    for (int32_t v : events)
        out.i32(v);
    for (const auto& row : taunt_memory)
        out.write(row, sizeof row);
}

bool MORAK_AI_Shared_State::load(VOK_Data_In& in, VOK_Game_World* game_world, VOK_Rule_Parser* parser) {
    (void)parser;
    const float state = in.f32();
    const float vocabulary = in.f32();
    if (in.failed()) return false;
    if (!std::isfinite(state) || !std::isfinite(vocabulary)) {
        in.fail("script state: a version that is no number");
        return false;
    }
    // Read whole before anything changes, so a block cut short leaves the state as it was.
    int32_t settings[captured_count];
    // An older block without settings leaves the present ones in place, while the other parts it
    // lacks start from their defaults. A block of version 0.10 gives goals, signals, events and
    // taunts, but neither settings nor timers.
    std::memcpy(settings, captured_settings, sizeof settings);
    if (state >= 0.14f)
        for (int32_t& v : settings)
            v = in.i32();
    auto timers = std::make_unique<VOK_AI_Timer_Table>(game_world);
    if (state >= 0.12f)
        for (auto& row : timers->times)
            for (int32_t& t : row)
                t = in.i32();
    int32_t goals[table_size], sig[table_size] = {}, ev[table_size] = {};
    uint8_t taunts[8][table_size] = {};
    for (int32_t& g : goals)
        g = -1;
    if (state >= 0.09f)
        for (int32_t& g : goals)
            g = in.i32();
    if (state >= 0.08f) {
        for (int32_t& v : sig)
            v = in.i32();
        for (int32_t& v : ev)
            v = in.i32();
        for (auto& row : taunts)
            in.read(row, sizeof row);
    }
    if (in.failed()) return false;
    state_version = state;
    vocabulary_version = vocabulary;
    world = game_world;
    std::memcpy(captured_settings, settings, sizeof settings);
    if (timer_table) timer_table->clear_world();
    timer_table = std::move(timers);
    std::memcpy(shared_goals, goals, sizeof goals);
    std::memcpy(signals, sig, sizeof sig);
    std::memcpy(events, ev, sizeof ev);
    std::memcpy(taunt_memory, taunts, sizeof taunts);
    return true;
}

void MORAK_AI_Shared_State::set_flag(int n) {
    // The event stays 1 until a script's acknowledge-event clears it, or a reset or load replaces
    // the table.
    if (n >= 0 && n < table_size) events[n] = 1;
}

void MORAK_AI_Shared_State::note_taunt(int sender, int receiver, int taunt) {
    if (sender < 1 || sender > 8 || receiver < 1 || receiver > 8 || taunt < 1 || taunt > table_size) return;
    // One byte for each receiver and taunt, one bit for each sender: sender 3 sets bit 2, value 4,
    // and leaves the other bits alone.
    taunt_memory[receiver - 1][taunt - 1] |= static_cast<uint8_t>(1u << (sender - 1));
}

// Takes the receiver before the sender, the reverse of note_taunt. Both are plain ints, so a
// swapped call still compiles.
bool MORAK_AI_Shared_State::taunt_received(int receiver, int sender, int taunt) const {
    if (sender < 1 || sender > 8 || receiver < 1 || receiver > 8 || taunt < 1 || taunt > table_size) return false;
    return (taunt_memory[receiver - 1][taunt - 1] >> (sender - 1)) & 1u;
}

// ---- the world's rule system

namespace {
// Hands the parser the context's address before ownership passes to the caller, who has to keep
// the context alive for as long as callbacks can run.
std::unique_ptr<MORAK_AI_Script_Context> make_context(MORAK_AI_Shared_State* shared, MORAK_World* world,
                                                      VOK_Rule_Parser* parser) {
    auto c = std::make_unique<MORAK_AI_Script_Context>();
    c->world = world;
    c->game_world = world;
    c->shared = shared;
    c->parser = parser;
    parser->set_callback_context(c.get());
    return c;
}
} // namespace

int MORAK_AI_Shared_State::create_rule_system(MORAK_World* game_world, float vocabulary) {
    if (rules) return 0;
    rules = std::make_unique<VOK_Rule_Parser>(rule_strings, rule_facts, rule_actions, rule_sets);
    create(game_world, rules.get());
    // create has just set the default version, so the caller's choice has to come after it, and
    // before registration, which opens keywords by this number.
    vocabulary_version = vocabulary;
    context_ = make_context(this, game_world, rules.get());
    ai_register_script_vocabulary(*context_, *rules);
    ai_register_actions(*context_, *rules);
    // Captures the game's settings only. Fact callbacks answer from them, so they have to be there
    // before the facts are refreshed.
    ai_define_script_symbols(*context_, 1, 0);
    rules->refresh_facts();
    define_script_symbols();
    return 1;
}

bool MORAK_AI_Shared_State::load_rule_system(VOK_Data_In& in, MORAK_World* game_world) {
    // The old system goes first, so a refusal below leaves the world with none. The new parser
    // stays local until both blocks are read.
    drop_rule_system();
    auto parser = std::make_unique<VOK_Rule_Parser>(rule_strings, rule_facts, rule_actions, rule_sets);
    if (!parser->load(in) || in.failed()) return false;
    if (!load(in, game_world, parser.get())) return false;
    rules = std::move(parser);
    context_ = make_context(this, game_world, rules.get());
    // The vocabulary of the saved game's version, so its rules' ids keep their meaning.
    ai_register_script_vocabulary(*context_, *rules);
    ai_register_actions(*context_, *rules);
    rules->refresh_facts();
    // The game settings the scripts read were saved with the block; an older block without them takes
    // the running game's. Taken again here they could differ: the game's own settings (the map type)
    // are read from the file after this block.
    if (state_version < 0.14f) ai_define_script_symbols(*context_, 1, 0);
    return true;
}

void MORAK_AI_Shared_State::save_rule_system(VOK_Data_Out& out) {
    // Nothing is written without a rule system, so whoever reads the file must know from elsewhere
    // whether the two blocks are there.
    if (!rules) return;
    rules->save(out);
    save(out);
}

void MORAK_AI_Shared_State::drop_rule_system() {
    // The captured settings, the deciding player, the developer's files and trace, and the history
    // outlast the drop.
    destroy();
    context_.reset();
    rules.reset();
    world = nullptr;
    for (auto& m : this_any_memory)
        m = This_Any{};
    reset_tables();
    vocabulary_version = new_vocabulary_version;
    state_version = written_state_version;
}

void MORAK_AI_Shared_State::define_script_symbols() {
    if (!rules || !context_) return;
    ++symbol_definitions_;
    ai_define_script_symbols(*context_, 0, 0);
}
