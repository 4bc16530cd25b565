#pragma once
// Palettes: the palette file reader (text palettes from a file or an archive resource), the 20
// Windows system colours, tinting a palette toward a colour and fading the screen palette.
//
// A palette entry is red, green, blue, flags. A colour passed as one 32-bit value holds red in
// bits 0-7, green in 8-15 and blue in 16-23.
#include "Platform/display.h"

#include <cstddef>
#include <cstdint>

class VOK_Draw_Area;

struct VOK_System_Colour {
    int index;
    uint8_t red, green, blue;
};
// The 20 static colours (indices 0-9 and 246-255), ended by an entry with index -1.
extern const VOK_System_Colour system_colours[21];

// Reads a text palette: from the named file when resource_id is -1, else from the 'bina' archive
// resource of that number. Null for a missing file or resource, a first token other than the
// format's name "JASC-PAL", a count outside 1..256, fewer triples than the count or a component
// outside 0..255. A 256-entry palette gets black at 0 and white at 255, or with
// system_colours_flag the 20 system colours (merged with the system palette when windowed).
HPALETTE read_palette_file(const char* file_name, int resource_id, int system_colours_flag);
// The 'bina' archive resource of that number as a palette file.
HPALETTE read_palette_resource(int resource_id, int system_colours_flag);
// The parser itself, on text in memory (the text ends after its last byte).
HPALETTE parse_palette_text(const uint8_t* text, size_t size, int system_colours_flag);
// Makes a palette a full system palette: 256 entries, 10-245 its own colours marked reserved,
// 0-9 and 246-255 the system colours.
void merge_system_palette(HPALETTE palette);

// Tints every entry toward the colour by the percentage (0 copies); keep1 and keep2 (-1 for none)
// are copied unchanged. Source and destination may be the same array.
void blend_palette(const PALETTEENTRY* source, PALETTEENTRY* dest, uint32_t colour, int percentage, int keep1,
                   int keep2);
// Runs a tint over `duration` seconds on the screen palette and returns when it is done:
// direction 1 fades toward the colour (ending at 100 %), any other direction back from it
// (ending at 0 %). Source null takes the area's current palette.
void fade_palette(VOK_Draw_Area* area, int direction, uint32_t colour, float duration,
                  const PALETTEENTRY* source, int keep1, int keep2);
