// Reads arbitrary bytes as a sound group's data-file record. A whole record must write back to the
// very bytes it was read from; a cut one must say so through the reader's error flag; playing
// (without a sound system, so no file is ever opened) must stay within the items read.
#include "Engine/foundation/byte_io.h"
#include "Engine/sound/sound.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Byte_Reader in(data, size);
    VOK_Sound group(in, nullptr);
    const int count = size >= 6 ? static_cast<int16_t>(data[4] | (data[5] << 8)) : 0;
    const size_t whole =
        VOK_Sound::record_header_size + VOK_Sound::record_item_size * (count > 0 ? count : 0);
    if (in.ok() != (size >= whole)) std::abort();
    if (group.get_item_count() < 0 || group.get_item_count() > (count > 0 ? count : 0)) std::abort();
    if (in.ok() && count >= 0) {
        if (in.position() != whole) std::abort();
        Byte_Writer out;
        group.save(out);
        if (out.size() != whole || std::memcmp(out.data().data(), data, whole) != 0) std::abort();
    }
    const int filter = size ? data[size - 1] : 0;
    for (int mode = 0; mode < 3; ++mode)
        if (group.play(mode, 0, 0, filter, -1) != -1) std::abort(); // no sound system: nothing plays
    group.first_item();
    group.unload_idle(0xFFFFFFFFu);
    return 0;
}
