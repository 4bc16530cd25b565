// The player profile and hotkey readers on arbitrary bodies. The first byte chooses the reader; the
// rest is the stream body, read uncompressed so that every input reaches the field checks.
#include <cstddef>
#include <cstdint>

#include "Engine/foundation/save_stream.h"
#include "Engine/game/game_info.h"
#include "Engine/game/hotkey_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    VOK_Save_Stream::compressed = 0;
    const int fd = VOK_Save_Stream::open_memory(data + 1, static_cast<int>(size - 1));
    if (data[0] & 1) {
        VOK_Hotkey_Table table(nullptr);
        table.ensure_group(2, 16);
        if (table.read(fd)) {
            for (int g = 0; g < table.get_group_count(); ++g)
                for (int e = 0; e < table.get_entry_count(g); ++e)
                    table.get_key(g, e, nullptr, nullptr, nullptr);
        }
    } else {
        VOK_Game_Info info;
        if (info.read(fd)) {
            for (int i = 0; i < info.get_person_count(); ++i) {
                info.select_person(i);
                info.get_scenario_count();
                info.get_current_scenario();
                info.complete_scenario(); // no file name: nothing is written
            }
        }
    }
    VOK_Save_Stream::close(fd);
    return 0;
}
