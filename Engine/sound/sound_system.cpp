/*
 * Opens the audio output, maps volumes in hundredths of a decibel linearly onto the system mixer
 * line, and keeps the list of sounds waiting to start. The line's volume is recorded at opening
 * and put back at destruction. Sounds are queued as plain pointers, so a sound must be taken out
 * with forget_sound before it dies.
 */
#include "Engine/sound/sound_system.h"

#include "Engine/sound/wave_sound.h"
#include "Platform/audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
VOK_Sound_System* g_sound_system = nullptr;

// Control value above the line's minimum for a volume: (max - min) x (volume + 10000) / 10000, in
// 64 bits so that a line of any range gives the right value.
uint32_t control_for(int32_t volume, uint32_t min, uint32_t max) {
    volume = std::clamp(volume, -10000, 0);
    // For a line of 1000 to 21000, -7500 gives 20000 x 2500 / 10000 = 5000.
    return static_cast<uint32_t>(uint64_t{max - min} * static_cast<uint32_t>(volume + 10000) / 10000u);
}
} // namespace

uint8_t VOK_Sound_System::mute_flag = 0;

VOK_Sound_System::VOK_Sound_System(HWND window_, const char* folder, int rate) {
    // 1 lies outside the volume range of -10000 to 0, so it can mark that nothing was recorded.
    volume_found = 1;
    sample_rate = 22050;
    g_sound_system = this;
    init(window_, folder, rate);
}

VOK_Sound_System::~VOK_Sound_System() {
    if (mixer_open) {
        if (volume_found != 1) {
            mixer_set(volume_found);
            volume_found = 1;
        }
        mixer_open = 0;
    }
    if (ready) {
        plat_audio_close();
        ready = 0;
    }
    // A system made later may have taken the place, and it must stay registered.
    if (g_sound_system == this) g_sound_system = nullptr;
}

VOK_Sound_System* VOK_Sound_System::current() {
    return g_sound_system;
}

int VOK_Sound_System::init(HWND window_, const char* folder, int rate) {
    std::memset(sound_folder, 0, sizeof sound_folder);
    if (folder) std::snprintf(sound_folder, sizeof sound_folder, "%s", folder);
    window = window_;
    sample_rate = rate;
    ready = 0;
    // Our mixer always offers 16-bit stereo at the asked rate, so the primary format is always set.
    if (!plat_audio_open(rate)) {
        last_result = -1;
        return 0;
    }
    last_result = 0;
    ready = 1;
    // The result is not needed: without a mixer line the device still counts as ready.
    open_mixer();
    return 1;
}

int VOK_Sound_System::open_mixer() {
    uint32_t min = 0, max = 0, value = 0;
    // Refusing an empty range also keeps the division below from dividing by zero.
    if (!plat_mixer_get_line(plat_mixer_master, &min, &max, &value) || max <= min) return 0;
    control_min = min;
    control_max = max;
    control_value = value;
    mixer_open = 1;
    // Measured from the line's own minimum: not every mixer's line starts at 0.
    const int32_t volume = static_cast<int32_t>(uint64_t{value - min} * 10000u / (max - min)) - 10000;
    volume_found = volume;
    remembered_volume = volume;
    return 1;
}

void VOK_Sound_System::mixer_set(int32_t volume) {
    control_value = control_for(volume, control_min, control_max);
    last_result = plat_mixer_set_line(plat_mixer_master, control_min + control_value) ? 0 : -1;
}

int32_t VOK_Sound_System::set_master_volume(int32_t volume, int remember) {
    // Remembered as given; only the value sent to the line is clamped.
    if (remember) remembered_volume = volume;
    if (!mixer_open) return volume;
    mixer_set(volume);
    return last_result;
}

int VOK_Sound_System::queue_sound(VOK_Wave_Sound* sound, int restart) {
    if (queued_count >= queue_capacity) return 0;
    queued_sounds[queued_count] = sound;
    queued_restart[queued_count] = restart ? 1 : 0;
    ++queued_count;
    return 1;
}

// Closes the gaps in place, so the other entries keep their order.
void VOK_Sound_System::forget_sound(VOK_Wave_Sound* sound) {
    int out = 0;
    for (int i = 0; i < queued_count; ++i) {
        if (queued_sounds[i] == sound) continue;
        queued_sounds[out] = queued_sounds[i];
        queued_restart[out] = queued_restart[i];
        ++out;
    }
    queued_count = out;
}

// Leaves the queue filled: the caller must call clear_queue afterwards, or the same sounds start
// again next time.
void VOK_Sound_System::start_queued() {
    for (int i = 0; i < queued_count; ++i)
        if (queued_sounds[i]) queued_sounds[i]->play(queued_restart[i]);
}
