#pragma once
// One effect sound: a mixer buffer filled from a 'wav ' resource of the sound archives on first use,
// with volume, pan and a looping flag. Every operation does nothing without a ready sound system.
#include "Platform/audio.h"

#include <cstddef>
#include <cstdint>

class VOK_Sound_System;

class VOK_Wave_Sound {
  public:
    VOK_Wave_Sound(VOK_Sound_System* system, const char* file_name, int32_t resource_id);
    ~VOK_Wave_Sound();
    VOK_Wave_Sound(const VOK_Wave_Sound&) = delete;
    VOK_Wave_Sound& operator=(const VOK_Wave_Sound&) = delete;

    // Loads the 'wav ' resource with the given id (negative: the sound's own). 1/0.
    int load(int32_t resource_id = -1);
    // Loads from a canonical WAV image in memory (a resource's bytes). 1/0.
    int load_from_memory(const uint8_t* data, size_t size);
    void unload();
    int play(int restart);
    int play_deferred(int restart);
    void stop();
    void set_volume(int32_t volume);
    void set_pan(int32_t pan);
    int is_playing() const;

    void set_looping(int flag) { looping = flag ? 1 : 0; }
    int is_loaded() const { return loaded; }
    int has_load_failed() const { return load_failed; }
    int32_t get_resource_id() const { return resource_id; }
    int32_t get_volume() const { return volume; }
    int32_t get_pan() const { return pan; }
    HSOUNDBUF get_buffer() const { return buffer; }

  private:
    void release_buffer();

    uint8_t loaded = 0;
    uint8_t load_failed = 0;
    int32_t resource_id = -1;
    int32_t volume = 0;
    int32_t frequency = 0;
    int32_t pan = 0;
    uint8_t looping = 0;
    HSOUNDBUF buffer = nullptr;
};
