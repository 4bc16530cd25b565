#pragma once
// Background music from one of four sources: CD audio (there is no drive here, so it never opens),
// numbered MIDI files through the sequencer stand-in (silent, but it keeps time and reports the end of a
// track), or numbered WAV or MP3 files streamed through the stream sound manager. It keeps the asked
// range of tracks, moves on when a track ends, repeats when asked and pauses while the program is in the
// background.
#include "Platform/win_types.h"

#include <cstdint>

class VOK_Sound_System;

class VOK_Music_Player {
  public:
    enum Source : uint8_t { cd_audio = 1, midi = 2, stream_wav = 3, stream_mp3 = 4 };

    // program_folder and sound_folder build the music folder ("<program>\<sound>midi\" or
    // "<program>\sound\stream\"); the folder text is not needed.
    VOK_Music_Player(int source, HINSTANCE instance, HWND window, VOK_Sound_System* system,
                     const char* folder_text, const char* program_folder = ".",
                     const char* sound_folder = "sound\\");
    ~VOK_Music_Player();
    VOK_Music_Player(const VOK_Music_Player&) = delete;
    VOK_Music_Player& operator=(const VOK_Music_Player&) = delete;

    int open();
    void close();
    int set_music_type(int source);
    int32_t set_volume(int32_t volume, int remember);
    int play_track(int track, int repeat, uint32_t position);
    int play_tracks(int first, int last, int repeat, int start_track, uint32_t position);
    int play_file(const char* file_name, int repeat, uint32_t position);
    int play(int first, int last, const char* file_name, int start_track, uint32_t position);
    int stop();
    int pause();
    int resume();
    int get_state(int* source, int* first, int* last, int* current_track, char* file_name, int* repeat,
                  uint32_t* position);
    // Sees every window message; always returns 0 so the window procedure goes on with it.
    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    int is_open() const { return open_flag; }
    int is_playing() const { return playing; }
    int is_paused() const { return paused; }
    int get_source() const { return source; }
    int get_track_count() const { return track_count; }
    int get_current_track() const { return current_track; }
    int32_t get_remembered_volume() const { return remembered_volume; }
    const char* get_music_folder() const { return music_folder; }
    int get_stream() const { return stream; }
    int get_expected_notifications() const { return expected_notifications; }

  private:
    void build_folder();
    int open_mixer_line();
    void mixer_restore_and_close();
    void stop_device();
    void on_notify();
    void track_ended();
    void release_stream();

    char music_folder[260] = {};
    char program_folder[260] = {};
    char sound_folder[260] = {};
    uint8_t source = 0;
    HWND window = nullptr;
    int open_flag = 0;
    uint32_t device = 0;
    uint8_t playing = 0;
    char file_name[263] = {};
    int first_track = 0, last_track = 0, start_track = 0;
    uint32_t position = 0;
    int repeat = 0;
    int current_track = 0;
    int track_count = 0;
    int expected_notifications = 0;
    int32_t volume_found = 1;
    int32_t remembered_volume = 0;
    int stream = -1;
    int paused = 0;
    int held = 0;
    int inactive = 0;
    int mixer_open = 0;
    uint32_t control_min = 0, control_max = 0;
};
