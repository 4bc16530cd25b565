#pragma once
// The sound device of the process: the mixer output at the application's sample rate, the master
// volume through the system mixer, and the queue of effect sounds whose start waits for the next paint.
#include "Platform/win_types.h"

#include <cstdint>

class VOK_Wave_Sound;

class VOK_Sound_System {
  public:
    static constexpr int queue_capacity = 255;

    VOK_Sound_System(HWND window, const char* sound_folder, int sample_rate);
    ~VOK_Sound_System();
    VOK_Sound_System(const VOK_Sound_System&) = delete;
    VOK_Sound_System& operator=(const VOK_Sound_System&) = delete;

    // The process-wide sound system (the one made last), or null.
    static VOK_Sound_System* current();

    int init(HWND window, const char* sound_folder, int sample_rate);
    int is_ready() const { return ready; }
    // Sets the master volume (hundredths of a decibel); with remember, also keeps it as the remembered
    // volume. Returns 0 when the mixer took it, else the volume itself.
    int32_t set_master_volume(int32_t volume, int remember);
    int open_mixer();
    void start_queued();
    void clear_queue() { queued_count = 0; }

    // Appends a sound to the start queue; 0 when the queue is full.
    int queue_sound(VOK_Wave_Sound* sound, int restart);
    // Drops every queued entry of a sound that is going away.
    void forget_sound(VOK_Wave_Sound* sound);

    const char* get_sound_folder() const { return sound_folder; }
    int get_sample_rate() const { return sample_rate; }
    int32_t get_remembered_volume() const { return remembered_volume; }
    int32_t get_volume_found() const { return volume_found; }
    int get_queued_count() const { return queued_count; }
    int is_mixer_open() const { return mixer_open; }

    // The sound-off switch ("mute flag"): while set, no sound group plays. Callers that set it for a
    // while restore its previous value afterwards.
    static uint8_t mute_flag;

  private:
    void mixer_set(int32_t volume);

    uint8_t ready = 0;
    HWND window = nullptr;
    int32_t last_result = 0;
    int32_t volume_found = 1; // 1: none recorded
    int32_t remembered_volume = 0;
    char sound_folder[260] = {};
    int sample_rate = 22050;
    int mixer_open = 0;
    uint32_t control_min = 0, control_max = 0, control_value = 0;
    VOK_Wave_Sound* queued_sounds[queue_capacity] = {};
    uint8_t queued_restart[queue_capacity] = {};
    int queued_count = 0;
};
