#pragma once
// Scenario triggers: small rules of a scenario that the running game checks about once per game
// second. A trigger holds an ordered list of conditions and one of effects; when every condition
// holds its effects run in order and the trigger is spent (or stays on when it loops). A trigger can
// be an objective, listed in the game's objectives display.
//
// Every condition and effect type uses a fixed set of parameters (signed 32-bit, -1 unset), each
// either not used (0), required (1) or optional (2) by the system's parameter-use tables. A type
// outside the tables (conditions 0..23, effects 0..38) reads no table: its setters and getters
// answer false and its gathering fails.
//
// Trigger block (little-endian): version (f64; 1.6 written), objectives notice (u8, from 1.5), the
// trigger count and records, the trigger display order (from 1.4). Trigger record: state (i32),
// looping (u8), description string id (i32), objective (u8), objective order (i32), timer (i32,
// from 1.6), description and name (i32 length counting the NUL, 0 none, then the bytes), effect
// count and records, effect display order (from 1.3), condition count and records, condition
// display order (from 1.3). Effect record: type, parameter count (from 1.1; 1.0 and older hold 16
// parameters without it), the parameters, text, sound name, and the object ids when object_count
// is above 0 (from 1.2; older blocks hold one id in parameter 4). Condition record: type, parameter
// count (from 1.1; older: 13 parameters), the parameters.
// Reading refuses (false, the input failed with a message) negative counts and lengths, counts the
// bytes left cannot hold, states outside 0..3 and a version that is not a finite number in 0..100;
// parameters past a record's table are dropped; a display order that is no permutation becomes the
// identity.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Static_Object;
class VOK_Player;
class MORAK_World;
class MORAK_Trigger_System;

// What the triggers ask of the machine they run on (screen, views, sounds, strings, the seat it
// speaks for). Every answer here is the neutral one: no screen, no views, single player.
class MORAK_Trigger_Host {
  public:
    virtual ~MORAK_Trigger_Host() = default;
    virtual int is_multiplayer() const { return 0; }
    // The game's current (viewing) player number.
    virtual int viewing_player() const { return 1; }
    // 1 when this machine sends the commands of that player: its own player, and on the host also
    // nature, empty seats and computer players. Single player: every player.
    virtual int speaks_for(int player) const {
        (void)player;
        return 1;
    }
    // A language string; empty when the id does not resolve.
    virtual std::string get_string(int id) const {
        (void)id;
        return std::string();
    }
    // The message log's chat line (no sender, player -1, kind 0).
    virtual void add_chat_message(const char* text) { (void)text; }
    // Plays "scenario\NAME.wav", else "scenario\NAME.mp3" through the stream sound manager (kind 6:
    // buffer seconds); nothing without one. Names reach it bare.
    virtual void play_scenario_sound(const char* name) { (void)name; }
    virtual void play_interface_sound(int index) { (void)index; }
    // The game screen's instruction lines 0..2 and command buttons.
    virtual int has_game_screen() const { return 0; }
    virtual void show_instruction(int line, const char* text, int seconds, const char* sound) {
        (void)line, (void)text, (void)seconds, (void)sound;
    }
    virtual void clear_instruction(int line) { (void)line; }
    // "Advanced Buttons" for the running game, then the command buttons rebuilt.
    virtual void set_advanced_buttons(int on) { (void)on; }
    // The viewing player's selection test and the resource panel's shown indicators.
    virtual int is_selected(const VOK_Static_Object* object) const {
        (void)object;
        return 0;
    }
    virtual int resource_indicator_count() const { return 0; }
    // The main view: -1 without one, else whether its last frame drew the object (fogged left out).
    virtual int is_object_on_screen(int32_t id) const {
        (void)id;
        return -1;
    }
    virtual void flash_object(int32_t id, int32_t duration_ms) { (void)id, (void)duration_ms; }
    virtual void redraw_main_view() {}
    // The mini-map's signal at an object.
    virtual void signal_object(int32_t id) { (void)id; }
    // Game event 138: the objectives changed.
    virtual void objectives_changed() {}
    virtual void begin_wait() {}
    virtual void end_wait() {}
};

class MORAK_Trigger_Condition {
  public:
    static constexpr int parameter_count = 16;
    static constexpr int type_count = 24;
    enum Param : int {
        amount = 0,
        attribute = 1,
        object = 2,
        other_object = 3,
        object_type = 4,
        player = 5,
        research = 6,
        timer = 7,
        area_x0 = 9,
        area_y0 = 10,
        area_x1 = 11,
        area_y1 = 12,
        object_class = 13,
        object_group = 14,
        ai_signal = 15,
    };

    MORAK_Trigger_Condition(const MORAK_Trigger_System* system, int index);

    void reset_parameters();
    void set_type(int t) { type = t; }
    // Only when the type uses the index; else false and nothing changes.
    bool set_parameter(int i, int32_t value);
    bool get_parameter(int i, int32_t* value) const;
    // Validity and lookups; with a null world only the required parameters are tested.
    bool gather_objects(const MORAK_World* world, VOK_Static_Object** object, VOK_Static_Object** other,
                        VOK_Player** player);
    // 0 not yet, 1 holds, 2 can never hold.
    int evaluate(int32_t trigger_timer, MORAK_World* world);
    // 0 not used, 1 required, 2 optional; 0 for a type or index outside the table.
    int use_of(int i) const;

    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in, double version);

    int32_t type = 0;
    int32_t index = 0;
    int32_t parameters[parameter_count];

  private:
    const MORAK_Trigger_System* system_;
};

class MORAK_Trigger_Effect {
  public:
    static constexpr int parameter_count = 23;
    static constexpr int type_count = 39;
    // The most objects one execution acts on.
    static constexpr int max_targets = 300;
    // The most ids an author's list may hold.
    static constexpr int32_t max_object_ids = 100000;
    enum Param : int {
        ai_event = 0,
        amount = 1,
        attribute = 2,
        stance = 3,
        object_count = 4,
        location_object = 5,
        object_type = 6,
        source_player = 7,
        target_player = 8,
        research = 9,
        string_table_id = 10,
        sound_resource_id = 11,
        display_time = 12,
        trigger = 13,
        location_x = 14,
        location_y = 15,
        area_x0 = 16,
        area_y0 = 17,
        area_x1 = 18,
        area_y1 = 19,
        object_class = 20,
        object_group = 21,
        instruction_panel = 22,
    };

    MORAK_Trigger_Effect(const MORAK_Trigger_System* system, int index);

    void reset_parameters();
    void set_type(int t) { type = t; }
    // Stored only when the type uses the index and it is none of 4, 10, 11, 14..19.
    bool set_parameter(int i, int32_t value);
    // Any index the type uses.
    bool get_parameter(int i, int32_t* value) const;
    bool set_location(int32_t x, int32_t y);
    bool get_location(int32_t* x, int32_t* y) const;
    bool set_area(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool get_area(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const;
    bool set_text(const char* text, int32_t string_id);
    bool get_text(const char** text, int32_t* string_id) const;
    bool set_sound(const char* name, int32_t resource_id);
    bool get_sound(const char** name, int32_t* resource_id) const;
    // Only when the type uses index 4 and the object exists in the world.
    bool add_object(int32_t id, const MORAK_World* world);
    void clear_object_list();
    bool get_object_list(const int32_t** ids, int32_t* count) const;
    // Validity and target collection: every target in order (the list's found objects, else the
    // source player's matching objects). With a null world only the parameters are tested.
    struct Targets {
        std::vector<VOK_Static_Object*> objects;
        VOK_Static_Object* location = nullptr;
        VOK_Player* source = nullptr;
        VOK_Player* target = nullptr;
    };
    bool gather_targets(const MORAK_World* world, Targets* out);
    void execute(MORAK_World* world);
    int use_of(int i) const;

    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in, double version, const MORAK_World* world);

    int32_t type = 0;
    int32_t index = 0;
    int32_t parameters[parameter_count];
    std::vector<int32_t> object_ids;
    std::optional<std::string> text;
    std::optional<std::string> sound;

  private:
    void create_object(MORAK_World* world, const Targets& t, bool search);
    const MORAK_Trigger_System* system_;
};

class MORAK_Trigger {
  public:
    explicit MORAK_Trigger(MORAK_Trigger_System* system);

    // One check with the whole seconds elapsed.
    void run(int32_t seconds);

    // conditions and effects (storage order; the display orders only arrange the editor's lists)
    MORAK_Trigger_Condition* add_condition();
    MORAK_Trigger_Condition* get_condition(int i) const;
    int get_condition_count() const { return static_cast<int>(conditions.size()); }
    bool delete_condition(int i);
    int move_condition(int from, int to);
    MORAK_Trigger_Effect* add_effect();
    MORAK_Trigger_Effect* get_effect(int i) const;
    int get_effect_count() const { return static_cast<int>(effects.size()); }
    bool delete_effect(int i);
    int move_effect(int from, int to);
    const std::vector<int32_t>& get_condition_display_order() const { return condition_order; }
    const std::vector<int32_t>& get_effect_display_order() const { return effect_order; }

    // state and texts
    void set_state(int32_t s);
    int32_t get_state() const { return state; }
    void set_looping(uint8_t flag) { looping = flag; }
    uint8_t get_looping() const { return looping; }
    void set_objective(uint8_t flag) { objective = flag; }
    uint8_t get_objective() const { return objective; }
    void set_name(const char* text);
    const char* get_name() const { return name ? name->c_str() : nullptr; }
    void set_description(const char* text, int32_t string_id);
    const char* get_description(int32_t* string_id) const;
    // False without conditions and effects; else every effect's and condition's gathering succeeds
    // against the system's world.
    bool is_valid();
    // The system the trigger belongs to.
    MORAK_Trigger_System* system() const { return system_; }

    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in, double version, const MORAK_World* world);

    int32_t state = 1;
    uint8_t looping = 0;
    uint8_t objective = 0;
    int32_t objective_order = 0;
    std::optional<std::string> description;
    int32_t description_string_id = -1;
    std::optional<std::string> name;
    std::vector<std::unique_ptr<MORAK_Trigger_Condition>> conditions;
    std::vector<int32_t> condition_order;
    std::vector<std::unique_ptr<MORAK_Trigger_Effect>> effects;
    std::vector<int32_t> effect_order;
    int32_t timer = 0;

  private:
    void raise_notice();
    MORAK_Trigger_System* system_;
};

class MORAK_Trigger_System {
  public:
    static constexpr double block_version = 1.6;
    static constexpr int32_t no_key = 999999;

    // An empty system acting in the world (null: a system that only holds triggers).
    explicit MORAK_Trigger_System(MORAK_World* world);
    MORAK_Trigger_System(const MORAK_Trigger_System&) = delete;
    MORAK_Trigger_System& operator=(const MORAK_Trigger_System&) = delete;

    // The block as saved; false (the input failed with a message) for a refused block, the system
    // then empty.
    bool load(VOK_Data_In& in);
    void save(VOK_Data_Out& out) const;

    // Adds the tick's game seconds; once they pass a whole second, every trigger runs with the
    // whole seconds in storage order.
    void update(float tick_seconds);

    MORAK_Trigger* add_trigger();
    MORAK_Trigger* get_trigger(int i) const;
    int get_trigger_count() const { return static_cast<int>(triggers.size()); }
    void delete_trigger(int i);
    int move_trigger(int from, int to);
    const std::vector<int32_t>& get_trigger_display_order() const { return trigger_order; }

    // The objectives in ascending order key, equal keys in storage order; null after the last.
    void begin_objectives();
    const char* next_objective(int* done);

    // parameter-use tables: 0 not used, 1 required, 2 optional
    int condition_use(int type, int i) const;
    int effect_use(int type, int i) const;

    MORAK_World* world() const { return world_; }
    MORAK_Trigger_Host& host() const;
    void set_host(MORAK_Trigger_Host* h) { host_ = h; }
    // Traces of a tool's run: each run of the triggers, each effect carried out and each change of
    // a trigger's state; none by default.
    void (*run_trace)(void* context, int32_t seconds) = nullptr;
    void (*effect_trace)(void* context, const MORAK_Trigger& trigger,
                         const MORAK_Trigger_Effect& effect) = nullptr;
    void (*state_trace)(void* context, const MORAK_Trigger& trigger, int32_t old_state,
                        int32_t new_state) = nullptr;
    void* trace_context = nullptr;
    // Takes the other system's traces and host (a system that replaces it in the same game).
    void keep_traces_of(const MORAK_Trigger_System& other) {
        run_trace = other.run_trace;
        effect_trace = other.effect_trace;
        state_trace = other.state_trace;
        trace_context = other.trace_context;
        host_ = other.host_;
    }
    int index_of(const MORAK_Trigger* t) const;

    uint8_t objectives_notice = 0;
    float second_fraction = 0.0f;
    std::vector<std::unique_ptr<MORAK_Trigger>> triggers;
    std::vector<int32_t> trigger_order;

  private:
    MORAK_World* world_;
    MORAK_Trigger_Host* host_ = nullptr;
    std::string objective_text_;
    int32_t objective_key_ = 0;
    int32_t objective_position_ = 0;
    int32_t next_objective_key_ = no_key;
};

// A display order of n entries made the identity when it is no permutation of 0..n-1.
void morak_mend_display_order(std::vector<int32_t>* order, size_t n);
