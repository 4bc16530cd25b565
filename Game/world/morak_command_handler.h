#pragma once
// The game's command processor: the engine's, with the game's own commands (ids 100 to 128 but
// 113, and its own run of id 4). For each command a builder fills the record, submits it and, for
// costly commands, holds the cost in the sending player's reserved amounts; on the command's turn
// every machine runs its executor, which releases that reservation first and then acts from the
// record and the world alone. The engine's one decoder checks every game record (length by id and
// count, players, types, researches, attributes, sub-codes, finite floats) before any executor runs;
// executors act for a player only under the sender rule (the sender's own player; from the host
// also nature's, computer players' and unheld seats'), and for units the sender may command.
#include "Engine/world/command_processor.h"

#include <cstdint>

class MORAK_Player;

// A record's signed 16-bit field.
inline int16_t morak_command_i16(const uint8_t* p) {
    return static_cast<int16_t>(vok_command_u16(p));
}

class MORAK_World;
class VOK_Static_Object;

enum MORAK_Command_Type : uint8_t {
    morak_command_train = 100,
    morak_command_research = 101,
    morak_command_build = 102,
    morak_command_game_state = 103,
    morak_command_move_to_tile = 104,
    morak_command_build_line = 105,
    morak_command_delete_object = 106,
    morak_command_attack_ground = 107,
    morak_command_tribute_with_fee = 108,
    morak_command_set_resource_kind = 109,
    morak_command_repair = 110,
    morak_command_unload = 111,
    morak_command_convert = 112,
    morak_command_toggle_gate_lock = 114,
    morak_command_flare = 115,
    morak_command_order_with_target = 116,
    morak_command_special_group_order = 117,
    morak_command_player_text = 118,
    morak_command_adjust_queue = 119,
    morak_command_set_gather_point = 120,
    morak_command_place_marker = 121,
    morak_command_market_sell = 122,
    morak_command_market_buy = 123,
    morak_command_set_expedition_slot = 124,
    morak_command_enter_order = 125,
    morak_command_object_order_126 = 126,
    morak_command_object_order_127 = 127,
    morak_command_eject_workers = 128,
};

// Sub-codes of the game-state command (id 103).
enum MORAK_Game_State_Code : uint8_t {
    game_state_diplomacy = 0,
    game_state_speed = 1,
    game_state_attribute = 2,
    game_state_cheat_value = 4,
    game_state_allied_victory = 5,
    game_state_cheat = 6,
    game_state_out_of_sync = 8,
    game_state_toggle_byte = 9,
    game_state_reveal_enemy = 10,
    game_state_ai_setting = 11,
    game_state_buy_prepaid = 13,
    game_state_refund_prepaid = 14,
};

class MORAK_Command_Handler : public VOK_Command_Processor {
  public:
    static constexpr int max_text = 99;
    static constexpr int max_group_formations = 40;

    MORAK_Command_Handler(VOK_Comm_Handler* handler, VOK_Game_World* world);
    ~MORAK_Command_Handler() override;

    // Whether the id is one of the game's (4 included, 113 not).
    static bool is_game_id(int id);

    // ---- receiving
    int process_command(const uint8_t* record, int length, int sender) override;
    int decode_layout(const uint8_t* record, int length, int sender, int* ids_at, int* count) override;

    // ---- builders: 1 when the record went to submission, 0 when nothing was sent
    int command_train(int player, int32_t building, int type, int32_t target);
    int command_research(int player, int32_t building, int research, int32_t target);
    int command_research_at_selection(VOK_Static_Object* building, int research);
    // Sets a building's pending-command marker (train and research commands sent and not yet come
    // up); answers the marker it had (0 for an id that is no building).
    int32_t mark_pending_command(int32_t building, int32_t flag);
    int command_build(int player, const int32_t* ids, int count, int type, float x, float y, int32_t value);
    int command_build_selection(VOK_Static_Object* const* units, int count, int type, float x, float y,
                                int flag);
    int command_build_line(int player, const int32_t* ids, int count, int type, int x1, int y1, int x2, int y2,
                           int32_t value);
    int command_build_line_selection(VOK_Static_Object* const* units, int count, int type, int x1, int y1,
                                     int x2, int y2);
    int command_delete_object(VOK_Static_Object* object);
    int command_attack_ground(VOK_Static_Object* const* units, int count, float x, float y);
    virtual int command_tribute_with_fee(int giver, int receiver, int attribute, float amount, float fee_rate);
    int command_set_resource_kind(VOK_Static_Object* const* objects, int count, int32_t value);
    int command_set_resource_kind_id(int32_t object, int player, int32_t value);
    int command_repair(VOK_Static_Object* const* units, int count, VOK_Static_Object* target);
    int command_convert(VOK_Static_Object* const* units, int count, VOK_Static_Object* target);
    int command_unload(VOK_Static_Object* const* units, int count, float x, float y, int mode, int32_t value);
    int command_toggle_gate_lock(int32_t object);
    int command_flare(int player, int comm_player, int32_t object, float x, float y);
    int command_special_group_order(VOK_Static_Object* const* units, int count, int sub_type, int position,
                                    VOK_Static_Object* target, float x, float y, int32_t value);
    int command_adjust_queue(VOK_Static_Object* building, int type, int count);
    void command_set_gather_point(VOK_Static_Object* const* objects, int count, int32_t target, float x, float y);
    int command_place_marker(int32_t object);
    int command_market_sell(int player, int resource, int lots, int32_t selected);
    int command_market_buy(int player, int resource, int lots, int32_t selected);
    int command_object_order_126(VOK_Static_Object* object);
    int command_object_order_127(VOK_Static_Object* object, int flag);
    int command_eject_workers(VOK_Static_Object* building);
    // game-state builders (id 103)
    int command_set_diplomacy(int player, int other, int stance);
    int command_set_game_speed(float speed);
    int command_cheat_value(int value);
    int command_set_allied_victory(int player, int flag);
    // The cheat code for the player, with the typer's view position where placing cheats put their
    // object (other machines lack that view).
    int command_cheat(int player, int code, float x = -1.0f, float y = -1.0f);
    int command_end_game_screens(int32_t turn);
    int command_game_state_9(int player, int value);
    int command_reveal_enemy(int player);
    int command_ai_setting(int player, int setting, int value);
    int command_buy_prepaid_stock(int player, int count);
    int command_refund_prepaid_stock(int player, int count);

    // ---- executors
    void do_train(const VOK_Decoded_Command& d);
    void do_research(const VOK_Decoded_Command& d);
    void do_build(const VOK_Decoded_Command& d);
    void do_game_state_command(const VOK_Decoded_Command& d);
    void do_attack_ground(const VOK_Decoded_Command& d);
    virtual void do_tribute_with_fee(const VOK_Decoded_Command& d);
    void do_repair(const VOK_Decoded_Command& d);
    void do_unload(const VOK_Decoded_Command& d);
    void do_convert(const VOK_Decoded_Command& d);
    void do_toggle_gate_lock(const VOK_Decoded_Command& d);
    void do_flare(const VOK_Decoded_Command& d);
    void do_special_group_order(const VOK_Decoded_Command& d);
    void do_player_text(const VOK_Decoded_Command& d);
    void do_adjust_queue(const VOK_Decoded_Command& d);
    void do_set_gather_point(const VOK_Decoded_Command& d);
    void do_place_marker(const VOK_Decoded_Command& d);
    void do_unit_order_125(const VOK_Decoded_Command& d);
    void do_object_order_126(const VOK_Decoded_Command& d);
    void do_object_order_127(const VOK_Decoded_Command& d);

    // What building production does with a train or research command's item: 1 queued, 0 refused.
    virtual int queue_unit(VOK_Static_Object* building, int type, int count);
    virtual int unqueue_unit(VOK_Static_Object* building, int type, int count);
    virtual int queue_research(VOK_Static_Object* building, int research, int32_t target);

    // Whether an object held passes the unload filter of the mode (0..6) with its value; reference
    // is the object whose id the value names (modes 4 and 6), or none.
    static bool unload_filter(int mode, int32_t value, const VOK_Static_Object* object,
                              const VOK_Static_Object* reference);

    // The group-command counter of special group orders (sub-type 5).
    int32_t group_command_counter = 0;

  protected:
    MORAK_Player* player_for(const VOK_Decoded_Command& d, int number) const;
    MORAK_World* game_world() const;
    // An object of the record that the sender may command, or none.
    VOK_Static_Object* object_for(const VOK_Decoded_Command& d, int32_t id) const;
    int submit_game(const uint8_t* record, int size, int player);
    int owner_number(const VOK_Static_Object* object) const { return owner_of(object); }
    // A queued unit or research: the building's unit AI takes activity 620 and the record's target.
    void start_production_activity(VOK_Static_Object* building, int32_t target);
    // Lets the object out of its holder to a free spot beside it; event 133 when none is found.
    bool put_out(VOK_Static_Object* holder, VOK_Static_Object* object, float x, float y);
    // Whether the local player has the object selected (its panels then show it anew).
    bool selected_locally(const VOK_Static_Object* object) const;
    void refresh_selection();
};
