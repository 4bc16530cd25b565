/*
 * Turns a text of words and numbers into a VOK_Screen_Description in two passes. A first walk over
 * the words looks for one that is too long for its buffer and cuts the text just before it; then a
 * single sscanf fills the fields in order. Both passes have to agree on the word positions, so a
 * change to the format string also needs one in the group table. Colours stay three separate
 * numbers until screen_description_rgb packs them.
 */
#include "Engine/panels/screen_description.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

int parse_screen_description(const char* text, size_t size, VOK_Screen_Description* out) {
    if (!out) return -1;
    // Cleared before the text is checked, so a null text also leaves an empty description rather
    // than old values.
    std::memset(out, 0, sizeof *out);
    if (!text) return -1;
    // sscanf needs a terminated text; a zero byte inside ends the description there.
    std::string copy(text, strnlen(text, size));
    // A word longer than its field's buffer ends the description before that word (sscanf would
    // otherwise carry its tail into the next field).
    static const int kGroupSizes[17] = {5, 5, 5, 3, 3, 3, 3, 3, 2, 2, 7, 4, 4, 4, 4, 4, 4};
    int group = 0, in_group = 0;
    for (size_t i = 0; i < copy.size() && group < 17;) {
        while (i < copy.size() && std::isspace(static_cast<unsigned char>(copy[i])))
            ++i;
        if (i >= copy.size()) break;
        const size_t start = i;
        while (i < copy.size() && !std::isspace(static_cast<unsigned char>(copy[i])))
            ++i;
        // Names go to 260-byte buffers and may have 259 characters; labels and the ignored word of
        // group 5 go to 256-byte ones and may have 255. Numbers are not measured.
        const bool is_name = (group <= 2 && (in_group == 1 || in_group == 2)) ||
                             ((group == 3 || group == 4 || group == 6 || group == 7) && in_group == 1);
        const bool is_text = in_group == 0 || is_name || (group == 5 && in_group == 1);
        if (is_text && i - start > (is_name ? 259u : 255u)) {
            copy.resize(start);
            break;
        }
        if (++in_group == kGroupSizes[group]) {
            ++group;
            in_group = 0;
        }
    }
    char label[256] = {}, word[256] = {};
    VOK_Screen_Description& d = *out;
    auto& s = d.sets;
    auto& c = d.rgb;
    // Each conversion is bounded by its buffer, so an overlong word ends the scan instead of
    // overrunning the field.
    return std::sscanf(copy.c_str(),
                       "%255s %259s %259s %d %d   %255s %259s %259s %d %d   %255s %259s %259s %d %d   "
                       "%255s %259s %d   %255s %259s %d   %255s %255s %d   %255s %259s %d   %255s %259s %d   "
                       "%255s %d   %255s %d    %255s %d %d %d %d %d %d   %255s %d %d %d   %255s %d %d %d   "
                       "%255s %d %d %d   %255s %d %d %d  %255s %d %d %d  %255s %d %d %d",
                       label, s[0].background, s[0].shadow, &s[0].background_id, &s[0].shadow_id, label,
                       s[1].background, s[1].shadow, &s[1].background_id, &s[1].shadow_id, label,
                       s[2].background, s[2].shadow, &s[2].background_id, &s[2].shadow_id, label, d.palette,
                       &d.palette_id, label, d.cursor, &d.cursor_id, label, word, &d.shadow_level, label,
                       d.controls, &d.controls_id, label, d.dialog, &d.dialog_id, label, &d.background_mode,
                       label, &d.fill_color, label, &d.bevel[0], &d.bevel[1], &d.bevel[2], &d.bevel[3],
                       &d.bevel[4], &d.bevel[5], label, &c[0][0], &c[0][1], &c[0][2], label, &c[1][0],
                       &c[1][1], &c[1][2], label, &c[2][0], &c[2][1], &c[2][2], label, &c[3][0], &c[3][1],
                       &c[3][2], label, &c[4][0], &c[4][1], &c[4][2], label, &c[5][0], &c[5][1], &c[5][2]);
}

// The casts to unsigned come before the masks and shifts, so a negative number is well defined: -1
// counts as 255. The numbers 255, 216, 24 give 0x18D8FF.
uint32_t screen_description_rgb(const int32_t rgb[3]) {
    return (static_cast<uint32_t>(rgb[0]) & 0xFF) | ((static_cast<uint32_t>(rgb[1]) & 0xFF) << 8) |
           ((static_cast<uint32_t>(rgb[2]) & 0xFF) << 16);
}
