#pragma once
// A civilization: the prototype set from which a player of that civilization is made. Its names, the
// starting player attributes, its bonus and team-bonus effects, its culture number and its table of
// master types by type id.
//
// Data file: kind byte, 54-byte fixed part, attributes, culture number, master type count, presence
// words, then each present type led by its type code. The reader refuses counts the input cannot hold,
// an unknown type code (its record has no length to skip) and a type whose id differs from its slot.
#include "Engine/data/master_static_object.h"

#include <memory>
#include <string>
#include <vector>

class VOK_Civilization {
  public:
    static constexpr size_t name_size = 20;
    static constexpr size_t fixed_record_size = 54;

    // construction
    // Text form: one civilization entry; no master types yet.
    explicit VOK_Civilization(VOK_Text_In& in);
    // Data-file form: the record after its kind byte, up to the culture number.
    explicit VOK_Civilization(VOK_Data_In& in);
    virtual ~VOK_Civilization();
    VOK_Civilization(const VOK_Civilization&) = delete;
    VOK_Civilization& operator=(const VOK_Civilization&) = delete;

    // virtual operations
    // Reads the master type count, the presence words and the present types.
    virtual void load_master_types(VOK_Data_In& in, const VOK_Data_Tables& tables);
    // Makes a type of the code's class from the stream into slot index; none for an unknown code.
    virtual VOK_Master_Static_Object* make_master_type_from_stream(VOK_Data_In& in, uint8_t type_code,
                                                                   const VOK_Data_Tables& tables,
                                                                   int16_t index);
    virtual void set_master_type_count(int16_t count);
    virtual VOK_Master_Static_Object* make_master_type_from_text(VOK_Text_In& in, uint8_t type_code,
                                                                 const VOK_Data_Tables& tables,
                                                                 int16_t index);
    // Writes the record with its kind byte and master types.
    virtual void save(VOK_Data_Out& out) const;

    // queries
    VOK_Master_Static_Object* get_master_type(int id) const;
    VOK_Master_Type_Table master_table() const { return {ptrs_.data(), master_type_count()}; }
    int16_t master_type_count() const { return static_cast<int16_t>(master_types.size()); }
    int16_t attribute_count() const { return static_cast<int16_t>(attributes.size()); }

    char name[name_size] = {};
    char second_name[name_size] = {};
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> master_types;
    std::vector<float> attributes;
    uint8_t culture = 0;
    uint8_t kind = 0;
    int16_t effect_id = -1;
    int16_t team_effect_id = -1;
    int16_t unique_unit = -1;
    int16_t elite_unique_unit = -1;
    int16_t unique_unit_upgrade = -1;
    int16_t unique_research = -1;

  protected:
    // Stores a made type in its slot (none leaves the slot empty).
    VOK_Master_Static_Object* put(int16_t index, std::unique_ptr<VOK_Master_Static_Object> type);

  private:
    std::vector<VOK_Master_Static_Object*> ptrs_;
};

// Makes the civilization of a kind from its text entry; none for a kind the layer does not make.
using VOK_Civilization_Maker = std::unique_ptr<VOK_Civilization> (*)(VOK_Text_In& in, uint8_t kind);
// The engine's maker: kind 0 only.
std::unique_ptr<VOK_Civilization> vok_make_civilization_text(VOK_Text_In& in, uint8_t kind);

// The development listing of the civilizations and their master types:
//   civilization list: "%hd %hd" table size and entry count; per entry "%hd %hd" index and kind,
//                      then the civilization's text entry;
//   master type list:  "%hd" block count; per block "%hd %hd %hd" civilization index, master type
//                      count and row count; per row "%hd %hd" type code and type id, then the type's row.
// Fills out (slots no entry names stay empty). False with a message on the first refusal.
bool vok_load_civilizations_text(VOK_Text_In& civ_list, VOK_Text_In& type_list, const VOK_Data_Tables& tables,
                                 VOK_Civilization_Maker maker,
                                 std::vector<std::unique_ptr<VOK_Civilization>>& out, std::string& error);

// The culture's variant of a unit type id (cultures 1 to 8), or the id itself.
int get_civ_unit_type(int unit_type_id, int culture);
