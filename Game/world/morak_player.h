#pragma once
// The game's player: the engine's player with the game's economy (costs held against reservations,
// housing and the population cap). Its saved block, update, alerts, commands, history and
// computer-player glue are added beside these members.
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_player_history.h"

#include <cstdint>
#include <memory>

class VOK_Civilization;
class VOK_Game_World;
class VOK_Static_Object;

class MORAK_Player : public VOK_Player {
  public:
    MORAK_Player(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
                 uint8_t civilization_index, bool full);
    MORAK_Player(VOK_Game_World* world, int32_t number, uint8_t culture);
    ~MORAK_Player() override;

    // costs
    // Whether the player can pay for count items of its master type of that index (code 70 or
    // above). failing (when given) gets -1, or the attribute that fell short: 4 when housing is
    // missing below the cap, 32 at the cap. The population entry is skipped with skip_population;
    // the reserved and escrow amounts of resources 0 to 3 are held back when those flags are set.
    bool can_afford(int master_index, int* failing, float count, int skip_population, int subtract_reserved,
                    int subtract_escrow) const;
    // Pays the counting cost entries of count items when the player can afford them (reserved and
    // escrow amounts not held back); false and nothing paid otherwise.
    bool pay_cost(int master_index, float count, int skip_population);
    // Gives back the counting cost entries of count items; nothing for a type below code 70.
    void refund_cost(int master_index, int count);

    // ---- statistics history (morak_player_history.cpp) ----
    // An age advance reaches the history (kinds 0..2).
    void add_history_event(int kind, float a, float b, uint8_t c) override;
    std::unique_ptr<MORAK_Player_History> history = std::make_unique<MORAK_Player_History>(this);

    // ---- computer player (morak_player_ai_glue.cpp) ----
    // The computer player exists only on the machine that hosts the game; every other machine keeps the
    // player's type byte 3 and its is-computer flag, and the player's orders reach it as commands. Each
    // call that may reach the computer player leaves the shared random sequence as it found it: the
    // steps that run on every machine draw one number first and reseed the generator with it at the
    // end; the host's own calls restore the generator's state.
    //
    // The construction step of every player: one number drawn; with the computer flag the type byte
    // becomes 3 and the is-computer flag 1 and, on the host, the computer player is made with the
    // three file names (null: none), else the type byte becomes 1; the generator is reseeded.
    void start_computer_player(int computer_flag, const char* build_list, const char* city_plan,
                               const char* rule_set);
    // A saved game's player of that type byte: the player's block after the type byte, read into a
    // player made bare; type 3 is a computer player, whose computer player the host makes again.
    // False when the input is refused.
    bool load_saved_player(VOK_Data_In& in, uint8_t type);
    // A human player handed to the computer (after a drop): nothing when it has a computer player.
    void become_computer_player();
    // Sets up the computer player: city plan, rule set and script, difficulty, diplomacy toward every
    // player, the emotional value, the learning file. Draws and reseeds on every call on every machine.
    void setup_ai(const char* build_list, const char* city_plan, const char* rule_set, int value,
                  int map_type) override;
    // The computer player's rule script loaded: the error record, or null (also without one).
    const VOK_Rule_Error* load_ai_script();
    // The engine update, then the computer-player step: the world's current computer player moves on
    // when needed, and the host runs this player's computer player (its information module alone
    // until the game is fully running), between one drawn number and the reseed.
    void update() override;
    void run_computer_player_step();

    // Questions and reports for the computer player; each answers 0 (-1 for the strategic number)
    // without one.
    int get_strategic_number(int n) const;
    int notify_ai(int object_id, int second_id, int code, int c, int d) override;
    void ai_note_explored_tile(int x, int y) override;
    int ai_add_to_counter(int key_1, int key_2, int amount);
    void log_ai(const char* format, ...);
    int ai_note_object_seen(int32_t object_id, int32_t second_id);
    int ai_check_object(VOK_Static_Object* object);
    // Entry n (0..255) of the computer players' shared event table becomes 1; other n do nothing.
    void mark_ai_flag(int n);
    int ai_object_event(int result, int detail, int type, float x, float y, int value, int32_t unit_id);
    int ai_object_check(int32_t object_id, int type, int value);
    void ai_detask_unit(int value, int32_t unit_id);
    void ai_detask_unit_2(int value, int32_t unit_id);
    // An own object joined or left the player (its list operations call these).
    void ai_add_object(VOK_Static_Object* object);
    void ai_remove_object(VOK_Static_Object* object);
    // A notification for the computer player, by its code; 0 without one or for a missing object.
    int ai_dispatch_notification(int32_t object_id, int32_t second_id, int code, int c, int d, int e);

    // Status: one of lines 1..6 in its own 256-character buffer (another number gives "Invalid
    // status line number."; without a computer player, a line about the world's current one), and the
    // player's part of the status log (file: an open std::FILE*; nothing without one).
    const char* get_ai_status_line(int line);
    void write_status_log(void* file, int with_kind) override;
    // True on the machine that runs computer players (the host, or a game without a network).
    bool hosts_computer_player() const;

    std::unique_ptr<MORAK_PlayerAI> playerAI;
    char ai_status_lines[6][256] = {};
};
