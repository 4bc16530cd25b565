// Feeds arbitrary bytes to the MP3 decoder in pieces the way the stream sound manager does and decodes
// every frame it gives: a frame never exceeds the output buffer, and the decoder never fails hard on
// input that is not audio.
#include "Platform/mp3.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HMP3 dec = plat_mp3_create();
    if (!dec) return 0;
    if (plat_mp3_open(dec) != 0 || plat_mp3_start(dec) != 0) std::abort();
    std::vector<uint8_t> out(plat_mp3_max_frame);
    // The piece size varies with the input so that frames straddle pieces in many ways.
    const size_t piece = size ? 1 + data[0] * 16 : 1;
    int frames = 0;
    for (size_t pos = 0; pos < size; pos += piece) {
        const size_t n = pos + piece < size ? piece : size - pos;
        plat_mp3_feed(dec, data + pos, n);
        for (;;) {
            size_t produced = 0;
            const int st = plat_mp3_decode(dec, out.data(), out.size(), &produced);
            if (st != plat_mp3_frame && st != plat_mp3_frame_new_format) break;
            plat_mp3_output_format desc;
            if (produced == 0 || produced > out.size() || !plat_mp3_output(dec, &desc) ||
                desc.frame_bytes != produced || desc.sample_rate == 0)
                std::abort();
            ++frames;
        }
        if (pos == size / 2 && frames == 0)
            plat_mp3_reset(dec); // starting again from a new position must work as well
    }
    plat_mp3_stop(dec);
    plat_mp3_close(dec);
    plat_mp3_delete(dec);
    return 0;
}
