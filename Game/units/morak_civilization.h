#pragma once
// The game layer's civilization: kind 1, and the factory of the game's master types (codes 15, 70 and
// 80) beside the engine ones.
#include "Engine/data/civilization.h"

class MORAK_Civilization : public VOK_Civilization {
  public:
    explicit MORAK_Civilization(VOK_Text_In& in);
    explicit MORAK_Civilization(VOK_Data_In& in);
    ~MORAK_Civilization() override;

    VOK_Master_Static_Object* make_master_type_from_stream(VOK_Data_In& in, uint8_t type_code,
                                                           const VOK_Data_Tables& tables,
                                                           int16_t index) override;
    VOK_Master_Static_Object* make_master_type_from_text(VOK_Text_In& in, uint8_t type_code,
                                                         const VOK_Data_Tables& tables,
                                                         int16_t index) override;
};

// The game's civilization maker: kind 1 makes a MORAK_Civilization, kind 0 the engine's.
std::unique_ptr<VOK_Civilization> morak_make_civilization_text(VOK_Text_In& in, uint8_t kind);
// The same from the main data file's record after its kind byte; none for another kind.
std::unique_ptr<VOK_Civilization> morak_make_civilization_stream(VOK_Data_In& in, uint8_t kind);

// The saved-game form of a player's master type by its type code (engine and game codes); none for an
// unknown code (the input is then failed, since the record cannot be skipped).
std::unique_ptr<VOK_Master_Static_Object> morak_load_compact_master(VOK_Data_In& in, uint8_t type_code,
                                                                    const VOK_Master_Type_Table& civ_types,
                                                                    const VOK_Data_Tables& tables);
