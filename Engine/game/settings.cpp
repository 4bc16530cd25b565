#include "Engine/game/settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/game/startup_record.h"

VOK_Process_Settings vok_process_settings;

namespace {
constexpr size_t command_line_limit = 255;

bool has(const std::string& upper, const char* word) {
    return upper.find(word) != std::string::npos;
}

// A word that is also accepted written as two words joined by a blank or an underscore.
bool has_any_form(const std::string& upper, const char* first, const char* second) {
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
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
} // namespace

std::string vok_upper_command_line(const char* command_line) {
    std::string s;
    if (!command_line) return s;
    s.assign(command_line, strnlen(command_line, command_line_limit));
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

int vok_command_line_has(const char* command_line, const char* word) {
    if (!word) return 0;
    return has(vok_upper_command_line(command_line), word) ? 1 : 0;
}

void vok_parse_engine_command_line(const char* command_line, VOK_Startup_Record* record,
                                   VOK_Engine_Settings* settings, VOK_Process_Settings* process) {
    const std::string cl = vok_upper_command_line(command_line);

    if (has_any_form(cl, "NO", "STARTUP")) record->no_startup_videos = 1;
    if (has_any_form(cl, "SYSTEM", "MEMORY")) record->system_memory = 1;
    if (has_any_form(cl, "MIDI", "MUSIC")) {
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
    if (has_any_form(cl, "NO", "MUSIC")) record->music = 0;

    // The drawn pointer serves an exclusive full-screen display only.
    if (has_any_form(cl, "NORMAL", "MOUSE"))
        settings->custom_pointer = 0;
    else
        settings->custom_pointer = (record->direct_draw && record->full_screen) ? 1 : 0;
}

void vok_take_log_settings(const char* command_line, VOK_Process_Settings* process) {
    const std::string cl = vok_upper_command_line(command_line);
    if (has(cl, "LOGDIR:"))
        std::snprintf(process->log_folder, sizeof(process->log_folder), "%s",
                      value_after(cl, "LOGDIR:").c_str());
    if (has(cl, "LOGNAME:"))
        std::snprintf(process->log_name, sizeof(process->log_name), "%s",
                      value_after(cl, "LOGNAME:").c_str());
}
