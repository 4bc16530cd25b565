#pragma once
// What the computer players' scripts of one world share: the vocabulary version that decides which
// keywords exist, the per-player script timers, the game settings captured for the scripts, the
// memory of the player an "any-" wildcard matched, shared goals, the signals scripts raise for the
// triggers, the events the triggers raise for scripts and the taunts each player received. The world
// owns it, and with it the rule system its computer players share (made on the host only).
//
// Saved block (save / load), little-endian, 5800 bytes as written (state version 0.14):
//   state version f32, vocabulary version f32, eight captured settings i32 (from 0.14),
//   160 timer expiry times i32 player-major (from 0.12), 256 shared goals i32 (from 0.09),
//   256 signals, 256 events i32 and 8 x 256 taunt bytes (from 0.08).
// Parts an older block lacks take their new-game values. The loader refuses a block cut short or
// non-finite versions, leaving the state as it was.
#include "Engine/ai/rule_parser.h"
#include "Game/ai/morak_ai_history.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class VOK_Player;
class MORAK_World;

// The computer players' script timers: 8 players x 20 timers of expiry times in world milliseconds,
// -1 while off.
class VOK_AI_Timer_Table {
  public:
    static constexpr int players = 8;
    static constexpr int timers = 20;
    explicit VOK_AI_Timer_Table(const VOK_Game_World* world = nullptr);
    void set_world(const VOK_Game_World* world) { world_ = world; }
    void clear_world() { world_ = nullptr; }
    // Player 1..8, timer 1..20; others do nothing, or read as off.
    void enable(int player, int timer, int32_t seconds);
    void disable(int player, int timer);
    // The timer is on and its time has come.
    bool is_triggered(int player, int timer) const;
    int32_t expiry(int player, int timer) const;
    int32_t times[players][timers];

  private:
    const VOK_Game_World* world_;
};

struct MORAK_AI_Script_Context;

class MORAK_AI_Shared_State {
  public:
    static constexpr int table_size = 256;
    // The rule system's tables.
    static constexpr int rule_strings = VOK_Rule_Store::world_strings;
    static constexpr int rule_facts = VOK_Rule_Store::world_facts;
    static constexpr int rule_actions = VOK_Rule_Store::world_actions;
    static constexpr int rule_sets = VOK_Rule_Store::world_rule_sets;
    static constexpr float new_vocabulary_version = 0.29f;
    static constexpr float written_state_version = 0.14f;
    static constexpr int block_size = 5800;
    static constexpr int this_any_entries = 11;
    static constexpr int captured_count = 8;

    MORAK_AI_Shared_State();
    ~MORAK_AI_Shared_State();
    MORAK_AI_Shared_State(MORAK_AI_Shared_State&& other) noexcept;
    MORAK_AI_Shared_State& operator=(MORAK_AI_Shared_State&& other) noexcept;

    // ---- the record
    // A new game's state: vocabulary 0.29, a timer table all off, goals -1, signals, events and
    // taunts clear; the captured settings and the this-any memory stay.
    void create(VOK_Game_World* world, VOK_Rule_Parser* parser);
    void save(VOK_Data_Out& out);
    bool load(VOK_Data_In& in, VOK_Game_World* world, VOK_Rule_Parser* parser);
    void destroy();

    // ---- hooks of the triggers and the chat
    // Entry n of the event table becomes 1; nothing outside 0..255.
    void set_flag(int n);
    int32_t get_flag(int n) const { return n >= 0 && n < table_size ? events[n] : 0; }
    int32_t get_signal(int n) const { return n >= 0 && n < table_size ? signals[n] : 0; }
    // Sender s (1..8) sent taunt t (1..256) to receiver r (1..8); others are ignored.
    void note_taunt(int sender, int receiver, int taunt);
    bool taunt_received(int receiver, int sender, int taunt) const;

    // ---- the world's rule system
    // Makes the rule system for the world (the store, this state, the vocabulary and the constant
    // facts) with the script symbols defined; one that exists already is kept. 1 when made.
    int create_rule_system(MORAK_World* world, float vocabulary = new_vocabulary_version);
    // The rule system read from a saved game: the store, then this block, then the vocabulary of the
    // block's version registered again. False (no rule system) when either is refused.
    bool load_rule_system(VOK_Data_In& in, MORAK_World* world);
    // The store block, then this block.
    void save_rule_system(VOK_Data_Out& out);
    bool has_rule_system() const { return rules != nullptr; }
    // Drops the rule system (a new game, a client).
    void drop_rule_system();
    // Defines the script symbols and per-player constants of the game anew; nothing without a rule
    // system.
    void define_script_symbols();
    int32_t symbol_definitions() const { return symbol_definitions_; }
    MORAK_AI_Script_Context* context() const { return context_.get(); }

    // ---- fields the keyword callbacks read and write
    float vocabulary_version = new_vocabulary_version;
    float state_version = written_state_version;
    VOK_Game_World* world = nullptr;
    std::unique_ptr<VOK_Rule_Parser> rules;
    std::unique_ptr<VOK_AI_Timer_Table> timer_table;
    struct This_Any {
        int32_t player = -1;
        int32_t rule = -1;
    } this_any_memory[this_any_entries];
    // death match, regicide, map size, map type, starting resources, starting age, cheats, difficulty
    int32_t captured_settings[captured_count] = {0, 0, 0, 0, 1, 2, 0, 2};
    int32_t shared_goals[table_size];
    int32_t signals[table_size] = {};
    int32_t events[table_size] = {};
    uint8_t taunt_memory[8][table_size] = {};
    // The computer player that decides the start-of-game diplomacy, -1 until one is drawn (not saved:
    // the pass runs in the first ten seconds and every player keeps whether it ran).
    int32_t deciding_player = -1;
    // A developer's run: every computer player loads this script file (a real path) instead of its own.
    std::string script_file;
    // A developer's trace of the computer players (player, "pass 1f0003"); none by default.
    std::function<void(int player, const char* line)> trace;
    // A developer's run: every computer player loads this city plan file (a real path) instead of its own.
    std::string plan_file;
    // The computer players' history file (off by default).
    std::unique_ptr<MORAK_AI_History> history = std::make_unique<MORAK_AI_History>();

  private:
    void reset_tables();
    std::unique_ptr<MORAK_AI_Script_Context> context_;
    int32_t symbol_definitions_ = 0;
};
