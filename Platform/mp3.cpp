/*
 * Decodes MPEG audio with an mpg123 handle in feed mode: plat_mp3_feed pushes bytes in and
 * plat_mp3_decode pulls out one frame at a time. The open flag gates both calls, while have_output
 * gates the format description. Opening, resetting and closing clear have_output, so the next
 * decoded frame is announced as a new format. Start and stop change no state.
 */
#include "Platform/mp3.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

struct plat_mp3 {
    mpg123_handle* mh = nullptr;
    bool open = false;
    bool have_output = false;
    plat_mp3_output_format output;
};

namespace {
// Initializes the library once even if several threads create decoders together; the stored result
// makes later creates fail too if it failed.
std::once_flag g_init_once;
bool g_init_ok = false;

bool configure(mpg123_handle* mh) {
    // Full-length frames (no gapless trimming) so every frame of a stream has the same PCM size, and
    // 16-bit output at the stream's own rate and channel count.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS | MPG123_AUTO_RESAMPLE, 0.0);
    // Clears mpg123's table of accepted formats, then allows each supported rate again with 16-bit
    // samples only.
    if (mpg123_format_none(mh) != MPG123_OK) return false;
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return true;
}
} // namespace

HMP3 plat_mp3_create() {
    std::call_once(g_init_once, [] { g_init_ok = mpg123_init() == MPG123_OK; });
    if (!g_init_ok) return nullptr;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return nullptr;
    if (!configure(mh)) {
        // No plat_mp3 owns the handle yet, so it must be freed here.
        mpg123_delete(mh);
        return nullptr;
    }
    auto* dec = new plat_mp3;
    dec->mh = mh;
    return dec;
}

void plat_mp3_delete(HMP3 dec) {
    if (!dec) return;
    plat_mp3_close(dec);
    mpg123_delete(dec->mh);
    delete dec;
}

int plat_mp3_open(HMP3 dec) {
    if (!dec) return plat_mp3_error;
    // Opening again is allowed and drops the old input. If the new open fails, the flag ends up
    // false and feeding and decoding are refused.
    if (dec->open) mpg123_close(dec->mh);
    dec->open = mpg123_open_feed(dec->mh) == MPG123_OK;
    dec->have_output = false;
    return dec->open ? 0 : plat_mp3_error;
}

int plat_mp3_start(HMP3 dec) {
    return dec && dec->open ? 0 : plat_mp3_error;
}

int plat_mp3_feed(HMP3 dec, const void* data, size_t size) {
    if (!dec || !dec->open) return plat_mp3_error;
    // An empty feed succeeds without looking at data.
    if (size == 0) return 0;
    return mpg123_feed(dec->mh, static_cast<const unsigned char*>(data), size) == MPG123_OK ? 0
                                                                                            : plat_mp3_error;
}

// *produced is 0 on every result except a frame, so it can be read without checking the result
// first.
int plat_mp3_decode(HMP3 dec, void* out, size_t out_size, size_t* produced) {
    if (produced) *produced = 0;
    if (!dec || !dec->open) return plat_mp3_error;
    bool new_format = false;
    // A few rounds at most: a format message or an empty frame is followed by the real frame.
    for (int round = 0; round < 8; ++round) {
        off_t num = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int r = mpg123_decode_frame(dec->mh, &num, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) {
            // A format message carries no audio, so it is remembered for the frame that follows.
            // On a fresh stream, round one gives the message and round two the frame, and one call
            // returns plat_mp3_frame_new_format.
            new_format = true;
            continue;
        }
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) return plat_mp3_need_more;
        if (r != MPG123_OK) return plat_mp3_error;
        if (bytes == 0 || !audio) continue;
        // Checked before the copy, so nothing is written to a buffer that is too small.
        if (bytes > out_size) return plat_mp3_error;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(dec->mh, &rate, &channels, &encoding) != MPG123_OK) return plat_mp3_error;
        // audio points into mpg123's own buffer, which later decoding reuses, so the samples are
        // copied out.
        std::memcpy(out, audio, bytes);
        if (produced) *produced = bytes;
        // The first frame after an open counts as new even without a message. This must read
        // have_output before it is set below.
        new_format = new_format || !dec->have_output;
        dec->output.frame_bytes = static_cast<uint32_t>(bytes);
        dec->output.bytes_per_sample = 2;
        dec->output.stereo = channels == 2 ? 1 : 0;
        dec->output.sample_rate = static_cast<uint32_t>(rate);
        dec->have_output = true;
        return new_format ? plat_mp3_frame_new_format : plat_mp3_frame;
    }
    return plat_mp3_need_more;
}

bool plat_mp3_output(HMP3 dec, plat_mp3_output_format* out) {
    if (!dec || !dec->have_output || !out) return false;
    *out = dec->output;
    return true;
}

int plat_mp3_reset(HMP3 dec) {
    if (!dec) return plat_mp3_error;
    // Reopening the feed drops the buffered input and the decoder's state.
    return plat_mp3_open(dec);
}

int plat_mp3_stop(HMP3 dec) {
    return dec ? 0 : plat_mp3_error;
}

int plat_mp3_close(HMP3 dec) {
    if (!dec) return plat_mp3_error;
    // The flag makes a second close harmless, including the one plat_mp3_delete performs.
    if (dec->open) mpg123_close(dec->mh);
    dec->open = false;
    dec->have_output = false;
    return 0;
}
