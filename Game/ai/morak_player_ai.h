#pragma once
// The computer player of one player, as a stand-in until the game's computer player lands: it holds
// the modules the player's glue talks to, answers every question neutrally (0, -1 where a number is
// out of range, no target, no error), and records each call as a line that tests read. Every call
// and every update draws one number from the simulation generator, as the real computer player may:
// a call that reaches it outside the player's random bracket shows as a generator that differs
// between the host (which runs computer players) and the other machines (which run none).
//
// Saved block (save / load): the update count and the difficulty as two 32-bit values; the loader
// refuses a negative update count or a difficulty outside -1..4.
#include "Game/ai/morak_ai_shared_state.h"

#include <cstdint>
#include <string>
#include <vector>

class MORAK_PlayerAI;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Player;
class VOK_Static_Object;

// The rule system's error record of a script that failed to load.
using VOK_Rule_Error = VOK_Script_Error;

// A module's base: the computer player it belongs to, through which it records and draws.
class MORAK_AI_Module {
  public:
    MORAK_AI_Module(MORAK_PlayerAI* ai, const char* name) : ai_(ai), name_(name) {}

  protected:
    // Records "name.what ARGS" and draws once.
    void note(const char* what, const char* format = nullptr, ...) const;
    MORAK_PlayerAI* ai_;
    const char* name_;
};

class MORAK_Build_AI : public MORAK_AI_Module {
  public:
    MORAK_Build_AI(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "build") {}
    // A building of the player started producing, or a build command ended: the result, its detail
    // (a blocking id), the master type, the place, a value and the unit.
    int object_event(int result, int detail, int type, float x, float y, int value, int32_t unit_id);
    int object_test(int32_t object_id, int type, int value);
    // An own object joined the player (flag 0 while the world loads or starts).
    void register_object(int32_t id, int flag);
};

class MORAK_ConstructionAIModule : public MORAK_AI_Module {
  public:
    MORAK_ConstructionAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "construction") {}
    void load_plan(const char* name, int map_width, int map_height);
    const std::string& plan_name() const { return plan_name_; }

  private:
    std::string plan_name_;
};

class VOK_DiplomacyAIModule : public MORAK_AI_Module {
  public:
    static constexpr int kinds = 4;
    VOK_DiplomacyAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "diplomacy") {}
    // Adds delta to the value of that kind toward the player; kind 0 then stays within 0..100 when
    // the neutral flag toward the player is set, else 50..100; kind 2 within 0..100, else 0..48.
    // Other kinds and players outside 1..the world's player count - 1 change nothing. Answers the
    // player number.
    int change_player_value(int player, int kind, int delta);
    void set_player_value(int player, int kind, int value);
    int get_player_value(int player, int kind) const;
    void set_neutral(int player, int flag);
    int get_neutral(int player) const { return player >= 0 && player < 9 ? neutral_[player] : 0; }

  private:
    int player_limit() const;
    int32_t values_[9][kinds] = {};
    uint8_t neutral_[9] = {};
};

class MORAK_EmotionalAIModule : public MORAK_AI_Module {
  public:
    MORAK_EmotionalAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "emotional") {}
    void set_value(int value);
    int value() const { return value_; }

  private:
    int value_ = 0;
};

class MORAK_InfAIModule : public MORAK_AI_Module {
  public:
    static constexpr int goal_count = 75;
    MORAK_InfAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "information") {}
    void update();
    // Tile (x, y) is explored; ignored outside the map size it learned.
    void mark_explored(int x, int y);
    void set_map_size(int width, int height);
    void remember_object(VOK_Static_Object* object, int flag);
    void remember_id(int32_t id);
    int second_handler(int32_t id, int32_t second_id);
    // 1 when a new target was found near the object.
    int find_new_target(VOK_Static_Object* object);
    // Goal 0..74 of the rules; the stand-in sets none (0).
    int get_goal(int n) const {
        (void)n;
        return 0;
    }
    void load_learning_file(const char* name);
    int map_width() const { return width_; }
    int map_height() const { return height_; }

  private:
    int width_ = 0, height_ = 0;
};

class MORAK_ResourceAIModule : public MORAK_AI_Module {
  public:
    MORAK_ResourceAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "resource") {}
    // The name of resource 0..3, "" for another.
    const char* resource_name(int resource) const;
};

class MORAK_StrategyAIModule : public MORAK_AI_Module {
  public:
    MORAK_StrategyAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "strategy") {}
    void set_rule_set(const char* name, const char* script_path, const char* script_name);
    const std::string& rule_set_name() const { return rule_set_; }
    const std::string& script_path() const { return script_path_; }
    const std::string& script_name() const { return script_name_; }
    // The player's rule set in the world's rule system, -1 while it has none.
    int32_t rule_set_slot = -1;
    void update();
    // Loads the rule script: the error record when it fails, null when it loaded.
    const VOK_Rule_Error* load_ai_script();

  private:
    std::string rule_set_, script_path_, script_name_;
};

// A group of the tactical module (the status line's selected group).
struct MORAK_AI_Group {
    int32_t id = 0;
    int32_t kind = 0;
    std::string kind_name;
    int32_t unit_count = 0;
    int32_t action = 0;
    std::string action_name;
    int32_t target_id = -1; // -1: no target
    std::string target_name;
    float target_x = 0.0f, target_y = 0.0f;
    int32_t formation_id = -1; // -1: no formation group
    float formation_x = 0.0f, formation_y = 0.0f;
};

class MORAK_TacAIModule : public MORAK_AI_Module {
  public:
    static constexpr int strategic_numbers = 242;
    static constexpr int counter_count = 125;
    MORAK_TacAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "tactical") {}
    // Strategic number 0..241; -1 outside.
    int get_strategic_number(int n) const;
    void detask_unit(int32_t unit_id);
    int handle_notification(int32_t id, int32_t second_id, int code, int c, int d, int e);
    int test_object(VOK_Static_Object* object);
    // The first counter whose first key is key_1: when its second key is key_2 it takes the amount.
    // 1 when it did, else 0.
    int add_to_counter(int key_1, int key_2, int amount);
    int32_t get_counter(int index) const;
    // The group of a unit (none in the stand-in) and its re-tasking; retargeting or releasing a unit;
    // a lost unit.
    MORAK_AI_Group* group_of(VOK_Static_Object* object);
    void retask_group(MORAK_AI_Group* group);
    void retarget(VOK_Static_Object* object);
    void release(VOK_Static_Object* object);
    void lost_unit(VOK_Static_Object* object);
    // The selected group of the status line; none unless one is set.
    const MORAK_AI_Group* selected_group() const { return selected_ ? &group_ : nullptr; }
    void select_group(const MORAK_AI_Group* group);
    const char* activity_name() const { return "None"; }

    // figures of the status lines and the status log
    int32_t gatherers[4] = {};
    int32_t civilians = 0, explorers = 0, gatherer_total = 0, soldiers = 0, air_units = 0;
    int32_t average_update_ms = 0, last_update_ms = 0;
    int32_t doctrine = 0, loop_ms = 0, rules_evaluated = 0, rules_fired = 0;

  private:
    struct Counter {
        int32_t key_1 = 0, key_2 = 0, count = 0;
    };
    Counter counters_[counter_count];
    MORAK_AI_Group group_;
    bool selected_ = false;
};

class MORAK_TradeAIModule : public MORAK_AI_Module {
  public:
    MORAK_TradeAIModule(MORAK_PlayerAI* ai) : MORAK_AI_Module(ai, "trade") {}
};

class MORAK_PlayerAI {
  public:
    // The computer player of the player number, named, with its files' names (null: none).
    MORAK_PlayerAI(int number, const char* name, VOK_Player* player, const char* build_list = nullptr,
                   const char* city_plan = nullptr, const char* rule_set = nullptr);
    MORAK_PlayerAI(const MORAK_PlayerAI&) = delete;
    MORAK_PlayerAI& operator=(const MORAK_PlayerAI&) = delete;

    // saved form
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

    // what the player asks
    void update();
    void add_object(VOK_Static_Object* object);
    void remove_object(int32_t id);
    void apply_difficulty(int difficulty);
    // Appends a line to the computer player's log.
    void log(const char* text);
    // A tribute of amount of the resource received from the giver.
    void add_tribute(int giver, int resource, int amount);
    float get_tribute(int giver, int resource) const;
    int handle_notification(int32_t id, int32_t second_id, int code, int c, int d);

    // modules, in their order
    MORAK_Build_AI build{this};
    MORAK_ConstructionAIModule construction{this};
    VOK_DiplomacyAIModule diplomacy{this};
    MORAK_EmotionalAIModule emotional{this};
    MORAK_InfAIModule information{this};
    MORAK_ResourceAIModule resource{this};
    MORAK_StrategyAIModule strategy{this};
    MORAK_TacAIModule tactical{this};
    MORAK_TradeAIModule trade{this};

    int number() const { return number_; }
    const std::string& name() const { return name_; }
    VOK_Player* player() const { return player_; }
    int difficulty() const { return difficulty_; }
    int32_t update_count() const { return updates_; }
    const std::vector<std::string>& log_lines() const { return log_; }

    // The calls in order, one line each ("tactical.detask_unit 12"); draws once per line.
    std::vector<std::string> calls;
    void record(const std::string& line);

  private:
    int number_;
    std::string name_;
    VOK_Player* player_;
    int32_t difficulty_ = -1;
    int32_t updates_ = 0;
    float tributes_[9][4] = {};
    std::vector<std::string> log_;
};
