#pragma once
// Resumable raw DEFLATE decoder (no zlib or gzip wrapper). A call decodes until its output space is
// used up or, without the pad flag, until its input is used up; the next call with the same state goes
// on exactly where it stopped. Decoded bytes collect in the decoder's 32 KB window and reach the output
// when the window is full, at the end of the stream and at a data error.
#include <cstdint>

// Byte size of the state record; the caller allocates it zero-filled before the first call.
int inflate_state_size();

// Decodes from input + input_offset (*input_length bytes) into output + output_offset
// (*output_length bytes of space). On return *output_length holds the bytes written and
// *input_length the bytes consumed (including up to two bytes held in the bit buffer; the full length
// after a data error). A resumed call passes the input that follows the bytes consumed so far.
// With pad set, input beyond the end reads as 0xFF bytes and the call never waits for input.
// Result: 0 stopped (output full, or input used up without pad), -1 final block decoded and all of its
// output delivered, -2 data error (what was decoded before it is delivered first).
int inflate_run(const uint8_t* input, int input_offset, int* input_length, uint8_t* output, int output_offset,
                int* output_length, void* state, int pad);

// Bytes of output produced before the decoder first used a bit beyond the end of its input (a padding
// byte), or -1 when it never has. Anything decoded from there on came from padding, not from the stream.
int64_t inflate_overrun_at(const void* state);
