#pragma once
// Screen descriptions: one text of whitespace-separated words in 17 groups, each opened by a label
// word that is ignored. Backgrounds (background and shadow names and ids) for displays up to 1023,
// 1024 to 1279 and from 1280 pixels wide; palette; cursor; an ignored word and the shadow level;
// controls shape; the description of dialogs opened over the screen; background mode; fill colour;
// six bevel colours; six RGB colours (button text, its shadow, highlight, its shadow, pressed text,
// its shadow).
//
// Words longer than a field's buffer (255 characters for labels and ignored words, 259 for names)
// end the scan at that word: the fields before it keep their values and the rest stay zero or
// empty, as for a description that stops early.
#include <cstddef>
#include <cstdint>

struct VOK_Screen_Description {
    struct Background_Set {
        char background[260];
        char shadow[260];
        int32_t background_id;
        int32_t shadow_id;
    };
    Background_Set sets[3];
    char palette[260];
    int32_t palette_id;
    char cursor[260];
    int32_t cursor_id;
    int32_t shadow_level;
    char controls[260];
    int32_t controls_id;
    char dialog[260];
    int32_t dialog_id;
    int32_t background_mode;
    int32_t fill_color;
    int32_t bevel[6];
    int32_t rgb[6][3];
};

// Parses a description (size bytes, no terminator needed). Every field starts zero or empty.
// Returns -1 when the text holds no word at all (the description is then ignored), else the
// number of fields read, labels included.
int parse_screen_description(const char* text, size_t size, VOK_Screen_Description* out);

// A colour as red + green * 256 + blue * 65536, each number taken as its low 8 bits.
uint32_t screen_description_rgb(const int32_t rgb[3]);
