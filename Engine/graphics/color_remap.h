#pragma once
// A 256-entry palette-index-to-palette-index table. The colour records of the main data file are
// of this class (player colours; record 10 carries the shadow table of "data\shadow.col"); panels
// build their shadow remaps by tinting the palette.
#include "Platform/display.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class VOK_Draw_Area;

// Reads "data\shadow.col" (256 lines of one decimal number each) into table; entries the file
// does not supply are 0. False when the file cannot be read.
bool read_shadow_table(uint8_t table[256]);

class VOK_Color_Remap {
  public:
    // Stream constructor: a 36-byte colour record from the open save stream (id 10 loads the
    // shadow table).
    explicit VOK_Color_Remap(int stream);
    // Text constructor: the eight numbers of one line of an open text file, after the id.
    VOK_Color_Remap(std::FILE* text_file, int id);
    // Blend constructor: table[i] = the palette index nearest to entry i tinted toward colour
    // (red, green, blue, ignored; null = black) by the percentage; 0 when nothing is within
    // 20000. Source null takes the area's palette.
    VOK_Color_Remap(VOK_Draw_Area* area, int percentage, const uint8_t* colour, const PALETTEENTRY* source);
    virtual ~VOK_Color_Remap();
    VOK_Color_Remap(const VOK_Color_Remap&) = delete;
    VOK_Color_Remap& operator=(const VOK_Color_Remap&) = delete;

    virtual int32_t get_kind() const { return kind; }
    virtual int32_t get_id() const { return id; }
    // Writes id, the seven numbers and kind (36 bytes) to the save stream.
    void save(int stream) const;

    int32_t id = -1;
    int32_t kind = -1;
    uint8_t* table = nullptr; // null for records that have none
    int32_t player_colour = -1;
    int32_t outline_colour = -1;
    int32_t third = -1;
    int32_t fourth = -1;
    int32_t map_colour = -1;
    int32_t sixth = -1;
    int32_t seventh = -1;
    int32_t further[2] = {-1, -1};
    uint8_t bytes[4] = {255, 255, 255, 255};

  private:
    std::unique_ptr<uint8_t[]> table_storage_;
};
