#pragma once
// The effect table: named lists of commands that change one player (attributes, master types and
// their availability and upgrades, research costs, times and availability). The world owns one; the
// researches, the civilizations and the new-game set-up name effects by index.
//
// Data file: a 32-bit effect count (0 or less: empty), then per effect a 31-byte name, a 16-bit
// command count and 11-byte commands (type byte, A, B, C as 16-bit, D as float). The reader refuses
// a count the input cannot hold. Text form: "size entries", then per entry "index", "name count"
// and count lines "type A B C D"; names over 30 characters and indexes outside the table size are
// refused (test failed() on the text reader afterwards).
#include <cstdint>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;
class VOK_Player;

struct VOK_Effect_Command {
    uint8_t type = 0;
    int16_t a = 0; // a master type id, an attribute index or a research id
    int16_t b = 0; // a class, a master type id, a resource type or a switch
    int16_t c = 0; // an attribute number or a mode (low byte)
    float d = 0.0f;
};

struct VOK_Effect {
    static constexpr int name_size = 31;
    int16_t index = 0; // set by the text reader only
    char name[name_size] = {};
    std::vector<VOK_Effect_Command> commands;
    int16_t command_count() const { return static_cast<int16_t>(commands.size()); }
};

class VOK_Effect_Table {
  public:
    // construction
    VOK_Effect_Table() = default;
    explicit VOK_Effect_Table(VOK_Data_In& in);
    explicit VOK_Effect_Table(VOK_Text_In& in);
    virtual ~VOK_Effect_Table() = default;
    VOK_Effect_Table(const VOK_Effect_Table&) = delete;
    VOK_Effect_Table& operator=(const VOK_Effect_Table&) = delete;

    // data file
    virtual void save(VOK_Data_Out& out) const;

    // application
    // Runs the effect's commands of types 0..6 on the player, in order; nothing for an index
    // outside the table or without a player.
    virtual void apply(int index, VOK_Player* player);

    // queries
    const VOK_Effect* get_effect(int index) const;
    int32_t effect_count() const { return static_cast<int32_t>(effects.size()); }

    std::vector<VOK_Effect> effects;
};
