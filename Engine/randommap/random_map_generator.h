#pragma once
// The random map generators as far as the map uses them. The numeric generator keeps the map
// definitions that follow the map block in the main data file and writes them back unchanged; its
// stages (land, terrain, objects, elevation) belong to the random map subsystem and generate nothing
// yet. The script module (random_map_script.h) is made for one script and deleted after its run.
#include "Engine/randommap/random_map_script.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Byte_Writer;
class VOK_Record_In;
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
    static std::unique_ptr<VOK_Random_Map_Generator>
    VOK_Random_Map_Generator_from_text(const char* land_file, const char* terrain_file,
                                       const char* object_file, const char* map_list_file);
    void write(Byte_Writer& out) const;
    bool save(int stream) const;

    // The generation steps the map calls in this order; prepare fails for a map type without a
    // definition.
    virtual int prepare(VOK_Map* map, VOK_Game_World* world, int map_type, int player_count, int flag);
    virtual int generate();
    virtual int finish();

    std::vector<VOK_Map_Definition> definitions;
    VOK_Game_World* world = nullptr;
    VOK_Map* map = nullptr;
    int32_t map_type = -1;
    int32_t player_count = 0;
};
