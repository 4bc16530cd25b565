#pragma once
// Plays long sounds without keeping them whole in memory: WAV and MP3 files streamed through a looping
// mixer buffer of a few seconds that the per-idle-step update refills half by half. Callers know each
// sound by an integer handle.
#include "Platform/audio.h"
#include "Platform/mp3.h"
#include "Platform/win_types.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class VOK_Stream_Sound_Manager {
  public:
    // Flag of load: release the sound by itself once it has played and stopped.
    static constexpr uint32_t auto_release = 1;

    VOK_Stream_Sound_Manager(HINSTANCE instance = nullptr, HWND window = nullptr);
    ~VOK_Stream_Sound_Manager();
    VOK_Stream_Sound_Manager(const VOK_Stream_Sound_Manager&) = delete;
    VOK_Stream_Sound_Manager& operator=(const VOK_Stream_Sound_Manager&) = delete;

    // The process-wide manager (the one made last), or null. The music and taunt players use it.
    static VOK_Stream_Sound_Manager* current();

    // Kept for the application's calling order; the mixer is process-wide.
    void set_direct_sound(void* direct_sound) { this->direct_sound = direct_sound; }
    // Folder put before relative names. Returns the path's length plus 1, or 0 for null.
    int set_folder(const char* path);
    // The installation's CD path (the registry's machine value "CDPath"), tried when a relative name is
    // not found in the sound folder; null or empty for none.
    void set_cd_path(const char* path);

    // Loads a WAV or MP3 file (".mp3" in the name, case-sensitive). kind = buffer seconds (1, 2, 6, 8).
    // Returns the handle, or -1.
    int load(const char* name, uint32_t flags, int full_path, int kind);
    int play(int handle);
    int stop(int handle);
    int set_volume(int handle, int32_t volume);
    int is_playing(int handle);
    int release(int handle);
    void release_all();
    void update();
    // Name (260 characters each) and input position of each playing sound, at most `max` of them.
    int get_playing(int max, char (*names)[260], uint32_t* positions);
    int seek(int handle, uint32_t position);

    // For tests and the music player: the sound's mixer buffer, or null.
    HSOUNDBUF get_buffer(int handle);
    int get_count() const { return static_cast<int>(streams.size()); }

  private:
    struct Stream;
    Stream* find(int handle);
    int open_wav(Stream& s);
    int open_mp3(Stream& s);
    void fill_half(Stream& s, int half);
    void service(Stream& s);
    void stop_and_rewind(Stream& s);

    void* direct_sound = nullptr;
    int buffer_seconds = 6;
    std::list<std::unique_ptr<Stream>> streams;
    char sound_folder[260] = {};
    char cd_path[260] = {};
    int loads = 0;
    int next_handle = 0;
};
