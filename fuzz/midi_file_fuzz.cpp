// Reads arbitrary bytes as a standard MIDI file from memory: the length is -1 or a count of
// milliseconds, never a crash or undefined arithmetic.
#include "Platform/midi.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t ms = plat_midi_file_length(data, size);
    if (ms < -1) std::abort();
    return 0;
}
