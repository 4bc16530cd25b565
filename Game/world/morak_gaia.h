#pragma once
// The nature player (player 0): the owner of the map's resources, animals and unclaimed objects. A
// game player of type 2 with a much lighter update: its objects run through the engine update, but it
// has no once-a-second work, no defeat, no history sampling and no computer player.
//
// Saved block (save_nature_block / load_nature_block), written after the player's own block without
// markers: the elapsed seconds and value A, the five group records (factor, count, limit), values B
// and C, the timer, value D, tables E and F, value G with block H, values I and J with block K, value L
// with block M (452 bytes). The loader refuses non-finite floats and leaves the player as it was.
#include "Game/world/morak_player.h"
#include "Engine/objects/object_list.h"

#include <cstdint>
#include <memory>

class VOK_Data_In;
class VOK_Data_Out;

class MORAK_Gaia : public MORAK_Player {
  public:
    static constexpr int group_count = 5;
    static constexpr int table_size = 9;
    static constexpr int block_bytes = 452;
    // One of the five group records: a list of objects with its factor, count and limit.
    struct Group {
        std::unique_ptr<VOK_Object_Node_List> objects = std::make_unique<VOK_Object_Node_List>();
        float factor = 1.0f;
        int32_t count = 0;
        int32_t limit = 100;
    };

    // construction
    // A new game's nature player: the members take their first values and the timer draws one number
    // of the shared sequence (every machine makes the nature player at the same moment).
    MORAK_Gaia(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
               uint8_t civilization_index, bool full);
    // A saved game's nature player (type byte 2): the player's block after its type byte, then the
    // nature block. Null when the input is refused (in.failed() then holds why).
    static std::unique_ptr<MORAK_Gaia> from_stream(VOK_Data_In& in, VOK_Game_World* world, int32_t number);
    ~MORAK_Gaia() override;

    // the player's operations
    // Adds the tick's elapsed game seconds, then runs the engine's player update and nothing else.
    void update() override;
    void save(VOK_Data_Out& out) const override;
    // After a new game's objects are placed: every group's factor and limit become 0; the view does
    // not move and no starting objects are made.
    void after_new_game();

    // saved block
    void save_nature_block(VOK_Data_Out& out) const;
    bool load_nature_block(VOK_Data_In& in);

    // members, in their order
    float elapsed_seconds = 0.0f;
    int32_t value_a = 59;
    Group groups[group_count];
    uint8_t flag_byte = 0; // not saved
    int32_t value_b = 0;
    int32_t value_c = 1000;
    int32_t timer = 1320000;
    float value_d = 40.0f;
    float table_e[table_size];
    float table_f[table_size];
    int32_t value_g = 0;
    uint8_t block_h[40] = {};
    int32_t value_i = -1;
    int32_t value_j = 0;
    uint8_t block_k[200] = {};
    int32_t value_l = -1;
    uint8_t block_m[40] = {};

  private:
    // The bare player a saved game's block is read into.
    MORAK_Gaia(VOK_Game_World* world, int32_t number);
    void set_first_values();
};
