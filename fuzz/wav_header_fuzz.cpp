// Reads arbitrary bytes as a WAV header and loads them as an effect sound: the data length must be
// clamped to what is there and the format checked before anything is copied or mixed.
#include "Engine/sound/sound_system.h"
#include "Engine/sound/wav_header.h"
#include "Engine/sound/wave_sound.h"
#include "Platform/audio.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VOK_Sound_System* system = [] {
        plat_audio_set_manual(true);
        return new VOK_Sound_System(nullptr, nullptr, 22050);
    }();
    for (int riff = 0; riff < 2; ++riff) {
        VOK_Wav_Info info;
        if (vok_read_wav_header(data, size, size, riff != 0, &info)) {
            if (info.data_length == 0 || info.data_offset + static_cast<uint64_t>(info.data_length) > size)
                std::abort();
            if (!plat_audio_format_ok(info.format)) std::abort();
        }
    }
    VOK_Wave_Sound sound(system, "fuzz.wav", 1);
    sound.set_pan(static_cast<int32_t>(size % 20001) - 10000);
    if (sound.load_from_memory(data, size)) {
        sound.play(1);
        std::vector<int16_t> out(2 * 256);
        plat_audio_mix(out.data(), 256);
    }
    return 0;
}
