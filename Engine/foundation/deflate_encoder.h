#pragma once
// Raw DEFLATE encoder (no zlib or gzip wrapper). Its output is fixed byte for byte: input is staged in
// 4,096-byte steps, matches are found through 13-bit hash chains over a 32 KB window, blocks end every
// 12,288 symbols, and each block's type is chosen by measuring its cost. Saved games depend on it, so
// any change that alters a single output byte is a format change.
#include <cstdint>

class VOK_Block_Compressor {
  public:
    // Receives the output buffer each time it is full, and once more at the finish with the bytes
    // written since the last call. Returning anything but 0 stops the encoder.
    using Output_Callback = int (*)(const uint8_t* buffer, int length);

    // Byte size of the state record the caller allocates for one compression.
    static int state_size();

    // Prepares a state: effort (chain links followed per match search, clamped to 1..1500), block mode
    // (0 fixed codes, 1 dynamic codes, anything else the cheapest of stored, fixed and dynamic), greedy
    // flag (0 = lazy matching), and the output buffer with its callback. Returns 0.
    static int init(void* state, int effort, int block_mode, int greedy, uint8_t* output, int output_size,
                    Output_Callback callback);

    // Takes length bytes of input; with finish set, also ends the stream (the pending block, an empty
    // final block, the last partial output buffer). Returns 0 when the data was taken, 1 when the
    // stream was finished or the callback reported a failure, 2 when the state is null or not live.
    static int compress(void* state, const void* data, int length, int finish);

    // Ends the state: every later compress returns 2.
    static void end(void* state);
};
