#pragma once
// The canonical 44-byte WAV header that effect sounds and streamed sounds use: "RIFF" at byte 0, the
// PCM format in bytes 20 to 35, the data length at byte 40 and the samples from byte 44. Other chunk
// layouts are not recognised.
#include "Platform/audio.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t VOK_WAV_HEADER_SIZE = 44;

struct VOK_Wav_Info {
    plat_waveformat format;
    uint32_t data_offset = VOK_WAV_HEADER_SIZE;
    uint32_t data_length = 0; // clamped to the bytes that really follow the header, whole blocks only
};

// Reads the header from the first `size` bytes of a sound whose total length is `total_size` bytes.
// Refuses (false) a short header, a format the mixer cannot play (not PCM, not 1 or 2 channels, not 8 or
// 16 bits, a rate outside 100..200000, a block align that does not match) and, with need_riff, a header
// without "RIFF". The average bytes per second are recomputed from the rate and block align. The data
// length at byte 40 is clamped to total_size - 44; a clamped length of 0 is refused too.
bool vok_read_wav_header(const uint8_t* data, size_t size, uint64_t total_size, bool need_riff,
                         VOK_Wav_Info* out);
