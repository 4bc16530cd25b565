// The application object's interface fonts, small shape table and interface sounds.
#include "Engine/game/base_game.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/wave_sound.h"
#include "Platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFontCount = 36;
constexpr int kShapeCount = 3;

// First of the three language strings (face, size, style) of each font; -1: the font stays empty.
int font_base_string(int index) {
    // Entries 8 and 11 share strings 128 to 130; the two fonts differ only in that
    // font_strikes_out picks 8.
    static const int first[12] = {110, 113, 134, 137, 116, -1, 131, 119, 128, 122, 125, 128};
    if (index < 12) return first[index];
    // From index 12 on the strings run in steps of three: 12 starts at 140, 13 at 143 and 35 at
    // 209.
    return 140 + 3 * (index - 12);
}

bool font_strikes_out(int index) {
    return index == 8 || index == 28;
}

struct Engine_Sound {
    const char* file;
    int resource;
};
// The position in this table is the index that get_interface_sound and play_interface_sound take,
// so 2 is chatrcvd.wav. A new entry at the end is picked up by the count in load_interface_sounds.
constexpr Engine_Sound kEngineSounds[] = {
    {"button1.wav", 50300}, {"button2.wav", 50301}, {"chatrcvd.wav", 50302}};

} // namespace

// Can be called again: the old font handles are deleted before their table is replaced. A return
// of 1 means the table was built, not that every font exists, since a font without a face name or
// one that fails to be created is skipped.
int VOK_Base_Game::setup_fonts() {
    for (int i = 0; fonts && i < font_count; ++i)
        if (fonts[i].font) DeleteObject(fonts[i].font);
    fonts.reset(new (std::nothrow) VOK_Font_Info[kFontCount]);
    font_count = 0;
    if (!fonts) return 0;
    font_count = kFontCount;
    // Fonts are measured in the back buffer's context when the display exists, else in a
    // measuring-only context (the metrics are the same).
    HDC dc = back_buffer_area ? back_buffer_area->get_dc("basegame::setup_fonts") : nullptr;
    // Remembers where the context came from, because each kind must be handed back in its own way
    // at the end.
    const bool own_dc = dc == nullptr;
    if (own_dc) dc = GetDC(nullptr);
    if (!dc) return 0;
    char charset[16] = {};
    // One character set, read as a number from string 101, serves all the fonts.
    load_string(101, charset, sizeof charset);
    for (int i = 0; i < kFontCount; ++i) {
        const int base = font_base_string(i);
        if (base < 0) continue;
        char face[256] = {}, size_text[64] = {}, style[64] = {};
        load_string(base, face, sizeof face);
        if (!face[0]) continue;
        load_string(base + 1, size_text, sizeof size_text);
        load_string(base + 2, style, sizeof style);
        LOGFONT lf{};
        // MulDiv rounds to nearest: points at 96 pixels per inch.
        const long points = std::atoi(size_text);
        // Adding 36, half of 72, rounds to the nearest pixel: 11 points give 1092 / 72 = 15, where
        // the exact value is 14.67. The minus sign asks Windows for a character height instead of
        // a cell height.
        lf.lfHeight = -static_cast<LONG>((points * 96 + 36) / 72);
        // The style string is searched for letters in either case, so "BI" gives bold italic and a
        // string with neither letter gives a plain font.
        lf.lfWeight = (std::strchr(style, 'B') || std::strchr(style, 'b')) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (std::strchr(style, 'I') || std::strchr(style, 'i')) ? 1 : 0;
        lf.lfStrikeOut = font_strikes_out(i) ? 1 : 0;
        lf.lfCharSet = static_cast<BYTE>(std::atoi(charset));
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        // Faces hold at most 31 characters.
        std::memcpy(lf.lfFaceName, face, std::min<size_t>(std::strlen(face), LF_FACESIZE - 1));
        HFONT font = CreateFontIndirect(&lf);
        if (!font) continue;
        fonts[i].font = font;
        HFONT old = SelectObject(dc, font);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        fonts[i].char_width = tm.tmAveCharWidth;
        // Lines are kept at least one pixel apart: a height of 16 gives 17 with no external
        // leading and 19 with a leading of 3.
        fonts[i].line_height = tm.tmHeight + (tm.tmExternalLeading ? tm.tmExternalLeading : 1);
        // The former font goes back into the context so that the new one is not left selected; a
        // font still selected in a context must not be deleted.
        SelectObject(dc, old);
    }
    if (own_dc)
        ReleaseDC(nullptr, dc);
    else
        back_buffer_area->release_dc("basegame::setup_fonts");
    return 1;
}

// The pointer leads into the table itself, so it goes stale when setup_fonts or
// free_interface_tables runs. A valid index can still name an entry that has no font.
VOK_Font_Info* VOK_Base_Game::get_font(int index) {
    if (!fonts || index < 0 || index >= font_count) return nullptr;
    return &fonts[index];
}

int VOK_Base_Game::load_shapes() {
    for (int i = 0; shapes && i < shape_count; ++i)
        delete shapes[i];
    // The trailing parentheses set all entries to null, so slots that are not filled can be
    // deleted and looked up without harm.
    shapes.reset(new (std::nothrow) VOK_Shape*[kShapeCount]());
    shape_count = 0;
    if (!shapes) return 0;
    shape_count = kShapeCount;
    // Only slot 0 is filled here. If the shape does not load it is deleted and the slot stays
    // null, yet the function still returns 1.
    auto* groups = new VOK_Shape("groupnum.shp", 50403);
    if (groups->is_loaded())
        shapes[0] = groups;
    else
        delete groups;
    return 1;
}

VOK_Shape* VOK_Base_Game::get_shape(int index) {
    if (!shapes || index < 0 || index >= shape_count) return nullptr;
    return shapes[index];
}

// All sound objects are created first and loaded in a second pass. The result of each load is not
// checked, so 1 means only that the table exists.
int VOK_Base_Game::load_interface_sounds() {
    for (int i = 0; interface_sounds && i < interface_sound_count; ++i)
        delete interface_sounds[i];
    constexpr int count = static_cast<int>(sizeof kEngineSounds / sizeof kEngineSounds[0]);
    interface_sounds.reset(new (std::nothrow) VOK_Wave_Sound*[count]());
    interface_sound_count = 0;
    if (!interface_sounds) return 0;
    interface_sound_count = count;
    VOK_Sound_System* system = VOK_Sound_System::current();
    for (int i = 0; i < count; ++i)
        interface_sounds[i] = new VOK_Wave_Sound(system, kEngineSounds[i].file, kEngineSounds[i].resource);
    for (int i = 0; i < count; ++i)
        if (interface_sounds[i]) interface_sounds[i]->load(kEngineSounds[i].resource);
    return 1;
}

VOK_Wave_Sound* VOK_Base_Game::get_interface_sound(int index) {
    if (!interface_sounds || index < 0 || index >= interface_sound_count) return nullptr;
    return interface_sounds[index];
}

// Pan and volume are set before play so that they apply from the start of the sound. An unknown
// index returns 0.
int VOK_Base_Game::play_interface_sound(int index, int pan, int volume) {
    VOK_Wave_Sound* sound = get_interface_sound(index);
    if (!sound) return 0;
    sound->set_pan(pan);
    sound->set_volume(volume);
    return sound->play(1);
}

// The tables own their fonts, shapes and sounds, so the contents are freed before each array.
// Clearing the counts along with the arrays makes the getters return null afterwards and lets this
// run twice.
void VOK_Base_Game::free_interface_tables() {
    for (int i = 0; fonts && i < font_count; ++i)
        if (fonts[i].font) DeleteObject(fonts[i].font);
    fonts.reset();
    font_count = 0;
    for (int i = 0; shapes && i < shape_count; ++i)
        delete shapes[i];
    shapes.reset();
    shape_count = 0;
    for (int i = 0; interface_sounds && i < interface_sound_count; ++i)
        delete interface_sounds[i];
    interface_sounds.reset();
    interface_sound_count = 0;
    delete screenshot_sound;
    screenshot_sound = nullptr;
}
