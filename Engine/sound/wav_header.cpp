/*
 * Picks the format and data length from fixed offsets of a WAV header and corrects them against
 * the real size, so that callers can size a buffer and copy from the result. The output is written
 * only on success.
 */
#include "Engine/sound/wav_header.h"

#include "Engine/foundation/byte_io.h"

bool vok_read_wav_header(const uint8_t* data, size_t size, uint64_t total_size, bool need_riff,
                         VOK_Wav_Info* out) {
    if (!data || !out || size < VOK_WAV_HEADER_SIZE || total_size < VOK_WAV_HEADER_SIZE) return false;
    Byte_Reader r(data, size);
    const uint32_t tag = r.u32();
    if (need_riff && tag != 0x46464952u) // "RIFF"
        return false;
    r.seek(20);
    plat_waveformat f;
    f.format_tag = r.u16();
    f.channels = r.u16();
    f.samples_per_sec = r.u32();
    f.avg_bytes_per_sec = r.u32();
    f.block_align = r.u16();
    f.bits_per_sample = r.u16();
    r.seek(40);
    uint64_t length = r.u32();
    if (!r.ok() || !plat_audio_format_ok(f)) return false;
    f.avg_bytes_per_sec = f.samples_per_sec * f.block_align;
    const uint64_t available = total_size - VOK_WAV_HEADER_SIZE;
    if (length > available) length = available;
    // With 1001 bytes available and 2-byte blocks, the length becomes 1000, so no half sample is
    // played.
    length -= length % f.block_align;
    if (length == 0) return false;
    out->format = f;
    out->data_offset = VOK_WAV_HEADER_SIZE;
    out->data_length = static_cast<uint32_t>(length);
    return true;
}
