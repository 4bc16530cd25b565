/*
 * Builds the game layer's own civilizations and master types, handing what it does not recognise
 * to the engine. The kind makers choose the civilization class. That civilization's two virtual
 * factories then turn a type code into a master object and store it with put at the given index,
 * from the data stream or from text. Saved games take the separate path of
 * morak_load_compact_master, which stores nothing: it returns an owned object and reads against
 * the type table passed in.
 */
#include "Game/units/morak_civilization.h"

#include "Engine/data/data_io.h"
#include "Engine/data/text_in.h"
#include "Game/units/master_types.h"

// Both constructors set kind after the base has read its record, so the object reports the same
// kind value that the makers below test for.
MORAK_Civilization::MORAK_Civilization(VOK_Text_In& in) : VOK_Civilization(in) {
    kind = 1;
}
MORAK_Civilization::MORAK_Civilization(VOK_Data_In& in) : VOK_Civilization(in) {
    kind = 1;
}
MORAK_Civilization::~MORAK_Civilization() = default;

VOK_Master_Static_Object* MORAK_Civilization::make_master_type_from_stream(VOK_Data_In& in, uint8_t code,
                                                                           const VOK_Data_Tables& t,
                                                                           int16_t index) {
    // Codes 15, 70 and 80 are replaced by the game's classes. The engine's version reads the
    // remaining codes and does its own storing.
    switch (code) {
    case 15:
        return put(index, std::make_unique<MORAK_Master_Static_Object>(in, t));
    case 70:
        return put(index, std::make_unique<MORAK_Master_Combat_Object>(in, t));
    case 80:
        return put(index, std::make_unique<MORAK_Master_Building_Object>(in, t));
    default:
        return VOK_Civilization::make_master_type_from_stream(in, code, t, index);
    }
}

VOK_Master_Static_Object* MORAK_Civilization::make_master_type_from_text(VOK_Text_In& in, uint8_t code,
                                                                         const VOK_Data_Tables& t,
                                                                         int16_t index) {
    // The text constructors take the index as well, so a bad one is turned away before a game type
    // is built with it. The engine's version decides what an index below 0 or past the table
    // means.
    if (index < 0 || index >= master_type_count())
        return VOK_Civilization::make_master_type_from_text(in, code, t, index);
    switch (code) {
    case 15:
        return put(index, std::make_unique<MORAK_Master_Static_Object>(in, t, index));
    case 70:
        return put(index, std::make_unique<MORAK_Master_Combat_Object>(in, t, index));
    case 80:
        return put(index, std::make_unique<MORAK_Master_Building_Object>(in, t, index));
    default:
        return VOK_Civilization::make_master_type_from_text(in, code, t, index);
    }
}

std::unique_ptr<VOK_Civilization> morak_make_civilization_text(VOK_Text_In& in, uint8_t kind) {
    if (kind == 1) return std::make_unique<MORAK_Civilization>(in);
    return vok_make_civilization_text(in, kind);
}

std::unique_ptr<VOK_Civilization> morak_make_civilization_stream(VOK_Data_In& in, uint8_t kind) {
    // Kind 0 is made here directly, while the text maker passes every kind but 1 to the engine.
    // The caller must be ready for null.
    if (kind == 1) return std::make_unique<MORAK_Civilization>(in);
    if (kind == 0) return std::make_unique<VOK_Civilization>(in);
    return nullptr;
}

std::unique_ptr<VOK_Master_Static_Object> morak_load_compact_master(VOK_Data_In& in, uint8_t code,
                                                                    const VOK_Master_Type_Table& civ,
                                                                    const VOK_Data_Tables& t) {
    switch (code) {
    case 10:
        return std::make_unique<VOK_Master_Static_Object>(in, civ, t);
    case 15:
        return std::make_unique<MORAK_Master_Static_Object>(in, civ, t);
    case 20:
        return std::make_unique<VOK_Master_Animated_Object>(in, civ, t);
    case 25:
        return std::make_unique<VOK_Master_Copy_Object>(in, civ, t);
    case 30:
        return std::make_unique<VOK_Master_Moving_Object>(in, civ, t);
    case 40:
        return std::make_unique<VOK_Master_Action_Object>(in, civ, t);
    case 50:
        return std::make_unique<VOK_Master_Combat_Object>(in, civ, t);
    case 60:
        return std::make_unique<VOK_Master_Missile_Object>(in, civ, t);
    case 70:
        return std::make_unique<MORAK_Master_Combat_Object>(in, civ, t);
    case 80:
        return std::make_unique<MORAK_Master_Building_Object>(in, civ, t);
    default:
        in.fail("a saved master type of an unknown type code");
        return nullptr;
    }
}
