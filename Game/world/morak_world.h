#pragma once
// The game layer's world, as far as the research side needs it today: the research list, the seven
// data-file settings and the master tech tree, which follow the engine body of the main data file
// (and come from the text listing on the development path), the game's effect table, and the
// per-civilization trees of the tech tree screen. The world's own issue completes it (new game,
// players, update, saved games).
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/world/game_world.h"
#include "Game/units/morak_civilization.h"

#include <memory>
#include <string>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;

class MORAK_World : public VOK_Game_World {
  public:
    static constexpr int setting_count = 7;

    MORAK_World() { compact_master_maker = morak_load_compact_master; }
    ~MORAK_World() override = default;

    // main data file: the engine body, then the research list, seven 32-bit settings and the tech
    // tree; false (data_file_error() says why) when a part is refused
    bool data_file_continues() const override { return true; }
    bool load_data_body(VOK_Data_In& in, int stream, VOK_Sound_System* sound_system,
                        VOK_Comm_Handler* handler) override;
    void save_data_body(VOK_Data_Out& out, int stream) const override;
    // The engine's listing, then the research table's file name (a word) and the seven settings;
    // the research table and "tr_tree.txt" (beside the research table) are read from text.
    bool init_from_text_listing(std::FILE* listing, const std::string& folder) override;
    bool load_effects_text(const char* file_name) override;

    // the research part alone (tests, tools)
    // Test in.failed() afterwards: the parts read so far are kept, the rest are empty.
    void load_research_data(VOK_Data_In& in);
    void save_research_data(VOK_Data_Out& out) const;
    // From the listing's position: the research table's file name relative to folder, then the seven
    // settings. False with a message on the first refusal.
    bool init_research_from_text(VOK_Text_In& listing, const std::string& folder, std::string& error);

    // tech tree screen
    // A copy of the master tree marked and laid out for a civilization from 1 below the count; none
    // for other indexes, without a tree, or when the marking fails.
    std::unique_ptr<VOK_Tech_Tree_Data> make_civilization_tech_tree(int civilization);

    VOK_Research_List* get_research_list() const override { return research_list.get(); }
    // The game's units (type code 70) and buildings (80) load as the game's classes; the engine makes
    // every other level.
    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in) override;

    // A saved game's player by its type byte: the game's player (types 1 to 3, sub-version 1.5 on),
    // or the engine's for type 0 (every player of an older file); other types are refused.
    std::unique_ptr<VOK_Player> create_player_from_stream(VOK_Data_In& in, uint8_t type, int index) override;
    // The game's players: the nature player and the seated players of a new game.
    void create_gaia_player() override;
    std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                            uint8_t civilization_index) override;

    // Clears the ground for an object of the player's master type at (x, y): the objects of other
    // owners that overlap its footprint are deleted (remove set) or killed. The game map calls it
    // after each cliff piece it places. Nothing when the player lacks the type.
    virtual void clear_footprint(VOK_Game_World* world, int player, int master_id, float x, float y, int remove);

    std::unique_ptr<VOK_Research_List> research_list;
    // The first is the number of player updates between two statistics samples.
    int32_t data_settings[setting_count] = {25, 3, 6, 300, 600, 3, 6};
    std::unique_ptr<VOK_Tech_Tree_Data> tech_tree;

  private:
    // The game's commands (research costs, times and availability) need the game's table.
    void make_game_effect_table();
};
