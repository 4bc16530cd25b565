/*
 * Turns the command line and the stored registry values into the startup record, the engine
 * settings and the process-wide values, and writes the user values back. Command-line tests search
 * one upper-cased, shortened copy of the line for plain substrings, so a word may stand anywhere
 * and in any case. A registry value outside its range leaves its field as the caller filled it,
 * except for the detail level, which is chosen anew. Parsing assigns the drawn-pointer flag on
 * every call, so the custom-mouse value must be read after it to have an effect.
 */
#include "Engine/game/settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/foundation/debug_log.h"
#include "Engine/foundation/registry.h"
#include "Engine/foundation/system_info.h"
#include "Engine/game/startup_record.h"

VOK_Process_Settings vok_process_settings;

namespace {
constexpr size_t command_line_limit = 255;

bool has(const std::string& upper, const char* word) {
    return upper.find(word) != std::string::npos;
}

// A word that is also accepted written as two words joined by a blank or an underscore.
bool has_any_form(const std::string& upper, const char* first, const char* second) {
    // NO and SOUND match NOSOUND, NO SOUND and NO_SOUND; two blanks between the halves do not
    // match.
    const std::string a = first, b = second;
    return has(upper, (a + b).c_str()) || has(upper, (a + " " + b).c_str()) ||
           has(upper, (a + "_" + b).c_str());
}

// The text after `word` up to the next blank; empty when the word is absent.
std::string value_after(const std::string& upper, const char* word) {
    const size_t at = upper.find(word);
    if (at == std::string::npos) return std::string();
    const size_t start = at + std::strlen(word);
    const size_t end = upper.find(' ', start);
    return upper.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Leading decimal number as atoi reads it, but clamped instead of overflowing.
int decimal_value(const std::string& text) {
    // strtoll gives 0 when no digits lead and saturates at the limits of long long, so even a
    // 20-digit number reaches the clamp as a large value.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
} // namespace

std::string vok_upper_command_line(const char* command_line) {
    std::string s;
    if (!command_line) return s;
    // strnlen stops looking after 255 characters, so the end of a longer line is never searched. A
    // null line has already returned as an empty string.
    s.assign(command_line, strnlen(command_line, command_line_limit));
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The word is not upper-cased, so callers must pass it in capitals; a lower-case word finds
// nothing.
int vok_command_line_has(const char* command_line, const char* word) {
    if (!word) return 0;
    return has(vok_upper_command_line(command_line), word) ? 1 : 0;
}

// The record must be filled beforehand: the words change only single fields, and the pointer
// choice at the end reads direct_draw and full_screen.
void vok_parse_engine_command_line(const char* command_line, VOK_Startup_Record* record,
                                   VOK_Engine_Settings* settings, VOK_Process_Settings* process) {
    const std::string cl = vok_upper_command_line(command_line);

    if (has_any_form(cl, "NO", "STARTUP")) record->no_startup_videos = 1;
    if (has_any_form(cl, "SYSTEM", "MEMORY")) record->system_memory = 1;
    if (has_any_form(cl, "MIDI", "MUSIC")) {
        // The other sources are cleared as well because the first source set wins, and CD stands
        // before MIDI.
        record->music = 1;
        record->music_from_cd = 0;
        record->music_from_midi = 1;
        record->music_from_wav = 0;
        record->music_from_mp3 = 0;
    }
    if (has(cl, "MSYNC")) settings->frame_sync = 1;
    if (has(cl, "MFILL")) process->memory_fill = 1;
    if (has_any_form(cl, "NO", "SOUND")) record->sound = 0;

    // Each test runs in turn, so the last one present wins (not the last one written).
    static const char* const detail_words[] = {"-G0", "-G1", "-G2", "-G3"};
    // Only the process value changes. vok_write_registry_settings stores the record's level, so a
    // level word alone does not reach the registry.
    for (int level = 0; level < 4; ++level)
        if (has(cl, detail_words[level])) process->graphics_detail_level = level;

    struct Size {
        const char* word;
        int width, height;
    };
    static const Size sizes[] = {{"800", 800, 600}, {"1024", 1024, 768}, {"1280", 1280, 1024}};
    for (const Size& s : sizes)
        if (has(cl, s.word)) {
            record->screen_width = s.width;
            record->screen_height = s.height;
        }

    if (has(cl, "NOLOGOS")) process->logos = 0;
    if (has(cl, "RESEND1=")) process->resend1 = decimal_value(value_after(cl, "RESEND1="));
    if (has(cl, "RESEND2=")) process->resend2 = decimal_value(value_after(cl, "RESEND2="));
    if (has_any_form(cl, "LOG", "FPS")) process->frame_log = 1;
    // Stands after the MIDI block, which sets music to 1; the other way round MIDIMUSIC would
    // cancel NOMUSIC.
    if (has_any_form(cl, "NO", "MUSIC")) record->music = 0;

    // The drawn pointer serves an exclusive full-screen display only.
    if (has_any_form(cl, "NORMAL", "MOUSE"))
        settings->custom_pointer = 0;
    else
        settings->custom_pointer = (record->direct_draw && record->full_screen) ? 1 : 0;
}

void vok_take_log_settings(const char* command_line) {
    const std::string cl = vok_upper_command_line(command_line);
    // The value ends at the first blank, so a folder name with a blank is cut there.
    if (has(cl, "LOGDIR:")) set_debug_log_folder(value_after(cl, "LOGDIR:").c_str());
    if (has(cl, "LOGNAME:")) set_debug_log_name_suffix(value_after(cl, "LOGNAME:").c_str());
}

// 209 gives 1, 210 and 309 give 2, 310 gives 3. Level 0 is never chosen here.
int vok_detail_level_for_mhz(int mhz) {
    if (mhz < 210) return 1;
    if (mhz < 310) return 2;
    return 3;
}

void vok_read_registry_settings(VOK_Registry* reg, VOK_Startup_Record* record, VOK_Engine_Settings* settings,
                                VOK_Process_Settings* process) {
    // Store 1 holds the user's values and store 0 the machine's. A missing value reads as -1,
    // which matches no case and lies outside the ranges below. 640 is raised to 800.
    switch (reg->read_int(1, "Screen Size")) {
    case 640:
    case 800:
        record->screen_width = 800;
        record->screen_height = 600;
        break;
    case 1024:
        record->screen_width = 1024;
        record->screen_height = 768;
        break;
    case 1280:
        record->screen_width = 1280;
        record->screen_height = 1024;
        break;
    default:
        break;
    }

    // A level outside 0..3 (a damaged or hand-edited store) is chosen afresh, as a missing one is.
    int level = reg->read_int(1, "Graphics Detail Level");
    if (level < 0 || level > 3) {
        int mhz = reg->read_int(0, "Processor Speed");
        if (mhz == -1) {
            mhz = static_cast<int>(measure_cpu_speed());
            reg->write_int(0, "Processor Speed", mhz);
        }
        level = vok_detail_level_for_mhz(mhz);
        reg->write_int(1, "Graphics Detail Level", level);
    }
    // The stored level goes into the record too, so that it is what gets written back at exit.
    process->graphics_detail_level = level;
    process->high_detail = level >= 2 ? 1 : 0;
    record->graphics_detail = static_cast<short>(level);

    // Stored as 1 for on and 2 for off; a missing or odd value means on.
    settings->rollover_text = reg->read_int(1, "Rollover Text") == 2 ? 0 : 1;

    const int mouse_style = reg->read_int(1, "Mouse Style");
    if (mouse_style == 1 || mouse_style == 2) record->mouse_style = static_cast<short>(mouse_style);

    // Speeds are stored in tenths: 15 becomes 1.5. The upper limits are 16.0 for single player and
    // 2.0 for multiplayer.
    const int game_speed = reg->read_int(1, "Game Speed");
    if (game_speed >= 1 && game_speed <= 160) settings->game_speed = static_cast<float>(game_speed) * 0.1f;
    const int mp_game_speed = reg->read_int(1, "MP Game Speed");
    if (mp_game_speed >= 1 && mp_game_speed <= 20)
        settings->mp_game_speed = static_cast<float>(mp_game_speed) * 0.1f;

    const int difficulty = reg->read_int(1, "Difficulty");
    if (difficulty >= 1 && difficulty <= 5) settings->difficulty = difficulty - 1;

    const int scroll_speed = reg->read_int(1, "Scroll Speed");
    if (scroll_speed >= 10 && scroll_speed <= 200) {
        record->scroll_speed = scroll_speed;
        record->scroll_time_unit = scroll_speed;
    }
}

void vok_write_registry_settings(VOK_Registry* reg, const VOK_Startup_Record* record,
                                 const VOK_Engine_Settings* settings, int has_draw_system) {
    // The width alone is stored; the reader derives the height from it.
    if (has_draw_system) reg->write_int(1, "Screen Size", record->screen_width);
    if (record->graphics_detail >= 0 && record->graphics_detail <= 3)
        reg->write_int(1, "Graphics Detail Level", record->graphics_detail);
    reg->write_int(1, "Rollover Text", settings->rollover_text ? 1 : 2);
    // Anything but 2 is stored as 1, so the next read finds a value it accepts.
    reg->write_int(1, "Mouse Style", record->mouse_style == 2 ? 2 : 1);
    reg->write_int(1, "Game Speed", static_cast<int>(settings->game_speed * 10.0f));
    reg->write_int(1, "MP Game Speed", static_cast<int>(settings->mp_game_speed * 10.0f));
    reg->write_int(1, "Difficulty", settings->difficulty + 1);
    reg->write_int(1, "Scroll Speed", record->scroll_speed);
}

int vok_read_custom_mouse(VOK_Registry* reg, VOK_Engine_Settings* settings) {
    const int value = reg->read_int(0, "Custom Mouse");
    if (value == -1) {
        reg->write_int(0, "Custom Mouse", 0);
        return 0;
    }
    if (value == 1) return 1;
    if (value == 2) settings->custom_pointer = 0;
    return 0;
}
