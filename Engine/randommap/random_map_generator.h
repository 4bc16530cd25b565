#pragma once
// The random map generators as far as the map uses them. The numeric generator keeps the map
// definitions that follow the map block in the main data file and writes them back unchanged; for a
// numeric map it turns the definition of the map type into the land, terrain, object and elevation
// blocks (prepare) and runs those stages (generate). The script module (random_map_script.h) is made
// for one script and deleted after its run.
#include "Engine/randommap/random_map_script.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Byte_Writer;
class VOK_Record_In;
class VOK_Text_In;
class VOK_Map;
class VOK_Game_World;

// One numeric map definition: its 72-byte record and its entries, kept as their bytes.
struct VOK_Map_Definition {
    int32_t fields[18] = {};         // the 72-byte record as 18 int32 (pointer slots written as 0)
    std::vector<uint8_t> lands;      // 44 bytes per entry
    std::vector<uint8_t> terrains;   // 24 bytes per entry
    std::vector<uint8_t> objects;    // 44 bytes per entry
    std::vector<uint8_t> elevations; // 24 bytes per entry
};

class VOK_Random_Map_Generator {
  public:
    VOK_Random_Map_Generator() = default;
    virtual ~VOK_Random_Map_Generator() = default;
    // Reads the data-file form; null when a count is negative beyond "none" or out of range, or the
    // record is short.
    static std::unique_ptr<VOK_Random_Map_Generator> VOK_Random_Map_Generator_from_stream(VOK_Record_In& in);
    // Reads the four development text files. A null name or a file that cannot be opened counts as
    // missing: its entries stay empty, and a missing map list (or a count of 0) gives no definitions.
    // Null, with error set when given, for a present file that is malformed: a value that is not a
    // number, a file that ends inside a block, a count below 0 or beyond the limits, a byte field
    // outside -128..255 or a block whose definition index is outside the map list.
    static std::unique_ptr<VOK_Random_Map_Generator>
    VOK_Random_Map_Generator_from_text(const char* land_file, const char* terrain_file,
                                       const char* object_file, const char* map_list_file,
                                       std::string* error = nullptr);
    // The same over open readers (null: that file is missing).
    static std::unique_ptr<VOK_Random_Map_Generator>
    from_text_readers(VOK_Text_In* land, VOK_Text_In* terrain, VOK_Text_In* objects, VOK_Text_In* map_list,
                      std::string* error = nullptr);
    void write(Byte_Writer& out) const;
    bool save(int stream) const;

    // The generation steps the map calls in this order; prepare returns 0 for a map type without a
    // definition (and for no map), 1 with the blocks set up.
    virtual int prepare(VOK_Map* map, VOK_Game_World* world, int map_type, int player_count, int flag);
    // Runs the land, elevation, terrain and object stages on the prepared blocks; their result.
    virtual int generate();
    virtual int finish();

    // set-ups (prepare runs them in this order)
    virtual void set_up_lands(int flag);
    virtual void set_up_terrain();
    virtual void set_up_objects();
    virtual void set_up_elevation();
    // Origins for count land records from first on, drawn by the entry's placement mode at least
    // margin tiles from the edges.
    void place_numeric_lands(int first, int margin, int count, int mode, int fixed_x, int fixed_y);
    // Hands the first eight lands' origins out again so that allied players get origins near one
    // another: each group of allies takes the origins nearest to the lowest origin still free.
    void group_allies();

    std::vector<VOK_Map_Definition> definitions;
    VOK_Game_World* world = nullptr;
    VOK_Map* map = nullptr;
    int32_t map_type = -1;
    int32_t player_count = 0;

    VOK_Random_Map_Land_Block land_block;
    VOK_Random_Map_Terrain_Block terrain_block;
    VOK_Random_Map_Object_Block object_block;
    VOK_Random_Map_Elevation_Block elevation_block;
    // Per land record: the land entry that made it and the player it stands for (0 none).
    int32_t land_entry[random_map_record_limit] = {};
    int32_t land_player[random_map_record_limit] = {};
    std::vector<std::string> log;
    static constexpr int origin_tries = 990;

  protected:
    const VOK_Map_Definition* definition() const;
    int64_t land_tiles() const; // the definition's land percentage of the map
    std::unique_ptr<VOK_RANDOM_MAP_MODULE> root;
};
