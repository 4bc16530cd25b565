#pragma once
// An MPEG audio (layers I to III) decoder that takes its input from memory, one piece at a time, and
// hands back one decoded frame of 16-bit PCM per call. Backed by libmpg123 in feed mode.
//
// Calling order: create, open, start, then feed bytes and decode frames (a frame per call while the fed
// bytes hold one; "need more" asks for the next piece), read the output description after a frame,
// reset the input to begin again from a new position, stop, close, delete.
#include <cstddef>
#include <cstdint>

struct plat_mp3;
using HMP3 = plat_mp3*;

// Results of plat_mp3_decode.
inline constexpr int plat_mp3_frame = 0;               // a frame of PCM was produced
inline constexpr int plat_mp3_frame_new_format = -600; // a frame was produced and the output format is new
inline constexpr int plat_mp3_need_more = 1;           // feed more input
inline constexpr int plat_mp3_error = -1;              // not open, or the decoder failed

// The biggest frame of PCM: 1152 samples x 2 channels x 2 bytes.
inline constexpr size_t plat_mp3_max_frame = 4608;

struct plat_mp3_output_format {
    uint32_t frame_bytes = 0; // PCM bytes of the last frame
    uint32_t bytes_per_sample = 2;
    uint32_t stereo = 0; // 0 mono
    uint32_t sample_rate = 0;
};

// Null when the decoder cannot be made.
HMP3 plat_mp3_create();
void plat_mp3_delete(HMP3 dec);
// Opens the memory input (no name, no length). 0 on success.
int plat_mp3_open(HMP3 dec);
int plat_mp3_start(HMP3 dec);
// Appends bytes to the decoder's input. 0 on success.
int plat_mp3_feed(HMP3 dec, const void* data, size_t size);
// Decodes the next frame into out (at most out_size bytes; a frame that does not fit is an error).
int plat_mp3_decode(HMP3 dec, void* out, size_t out_size, size_t* produced);
// The description of the last frame decoded; false before the first frame.
bool plat_mp3_output(HMP3 dec, plat_mp3_output_format* out);
// Drops every byte fed so far and starts the input again.
int plat_mp3_reset(HMP3 dec);
int plat_mp3_stop(HMP3 dec);
int plat_mp3_close(HMP3 dec);
