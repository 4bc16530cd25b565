/*
 * Keeps one effect sound in a mixer buffer of its own and loads it when it is first played. load
 * fetches the resource bytes, load_from_memory checks the header and copies the samples, and play
 * starts the buffer from the beginning. A failed load is remembered and blocks further attempts
 * until unload clears it, so a missing resource is not looked up at each play. Volume and pan live
 * in the object and outlast the buffer.
 */
#include "Engine/sound/wave_sound.h"

#include "Engine/foundation/resource_file.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/wav_header.h"

#include <cstring>

VOK_Wave_Sound::VOK_Wave_Sound(VOK_Sound_System*, const char*, int32_t id) : resource_id(id) {}

VOK_Wave_Sound::~VOK_Wave_Sound() {
    release_buffer();
    // A sound still waiting in the start queue must not be started after it is gone.
    if (VOK_Sound_System* system = VOK_Sound_System::current()) system->forget_sound(this);
}

void VOK_Wave_Sound::release_buffer() {
    if (buffer) {
        plat_audio_stop(buffer);
        plat_audio_release_buffer(buffer);
        buffer = nullptr;
    }
    loaded = 0;
}

int VOK_Wave_Sound::load_from_memory(const uint8_t* data, size_t size) {
    if (load_failed || !VOK_Sound_System::current()) return 0;
    if (loaded) {
        release_buffer();
        load_failed = 0;
    }
    VOK_Wav_Info info;
    // The header's data length is trusted only as far as the resource really goes.
    if (!vok_read_wav_header(data, size, size, false, &info)) {
        load_failed = 1;
        return 0;
    }
    buffer = plat_audio_create_buffer(info.format, info.data_length);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (!buffer || !plat_audio_lock(buffer, 0, info.data_length, &p1, &n1, &p2, &n2)) {
        release_buffer();
        load_failed = 1;
        return 0;
    }
    // The lock may hand out the range in two pieces, so the second copy goes on where the first
    // ended, n1 bytes into the samples.
    std::memcpy(p1, data + info.data_offset, n1);
    if (p2 && n2) std::memcpy(p2, data + info.data_offset + n1, n2);
    plat_audio_unlock(buffer);
    loaded = 1;
    // A new buffer takes the volume and pan its owner set before it was loaded.
    plat_audio_set_volume(buffer, volume);
    plat_audio_set_pan(buffer, pan);
    // A frequency of 0 leaves the buffer at the rate of its format.
    if (frequency) plat_audio_set_frequency(buffer, static_cast<uint32_t>(frequency));
    return 1;
}

int VOK_Wave_Sound::load(int32_t id) {
    if (load_failed || !VOK_Sound_System::current()) return 0;
    if (loaded) {
        release_buffer();
        load_failed = 0;
    }
    if (id < 0) id = resource_id;
    if (id < 0) {
        // Neither the caller nor the constructor gave a usable id, so trying again would not help.
        load_failed = 1;
        return 0;
    }
    int ownership = -1;
    int32_t size = 0;
    const uint8_t* data = VOK_Resource_File::load(RESOURCE_WAV, static_cast<uint32_t>(id), &ownership, &size);
    if (!data || size <= 0) {
        VOK_Resource_File::free_data(data, ownership);
        load_failed = 1;
        return 0;
    }
    const int ok = load_from_memory(data, static_cast<size_t>(size));
    // The samples are in the mixer buffer by now, so the resource bytes can go whether or not the
    // load worked.
    VOK_Resource_File::free_data(data, ownership);
    return ok;
}

void VOK_Wave_Sound::unload() {
    stop();
    release_buffer();
    // Clearing the failure lets the next play try the resource again.
    load_failed = 0;
}

int VOK_Wave_Sound::play(int restart) {
    VOK_Sound_System* system = VOK_Sound_System::current();
    // Without a ready sound system the call counts as done and returns 1; a sound that cannot be
    // loaded returns 0.
    if (!system || !system->is_ready()) return 1;
    if (!loaded && !load()) return 0;
    if (!buffer) {
        load_failed = 1;
        return 0;
    }
    // With restart 0, a sound whose status is exactly plat_audio_playing goes on undisturbed and
    // the call returns 0.
    if (!restart && plat_audio_status(buffer) == plat_audio_playing) return 0;
    plat_audio_stop(buffer);
    plat_audio_set_position(buffer, 0);
    plat_audio_play(buffer, looping != 0);
    return 1;
}

int VOK_Wave_Sound::play_deferred(int restart) {
    VOK_Sound_System* system = VOK_Sound_System::current();
    if (!system) return 0;
    // The queue holds a pointer to this sound, which is why the destructor has to withdraw it.
    return system->queue_sound(this, restart);
}

void VOK_Wave_Sound::stop() {
    VOK_Sound_System* system = VOK_Sound_System::current();
    if (system && system->is_ready() && loaded && buffer) plat_audio_stop(buffer);
}

void VOK_Wave_Sound::set_volume(int32_t v) {
    // The value is kept even without a buffer; load_from_memory applies it to the next one.
    volume = v;
    if (loaded && buffer) plat_audio_set_volume(buffer, v);
}

void VOK_Wave_Sound::set_pan(int32_t p) {
    pan = p;
    if (loaded && buffer) plat_audio_set_pan(buffer, p);
}

int VOK_Wave_Sound::is_playing() const {
    if (!VOK_Sound_System::current() || !loaded || !buffer) return 0;
    return (plat_audio_status(buffer) & (plat_audio_playing | plat_audio_looping)) ? 1 : 0;
}
