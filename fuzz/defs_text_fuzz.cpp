// The development text readers of the game definitions on arbitrary text: the first byte picks the
// reader (sprite table, civilization entry with a master type row of the code in the second byte,
// task list table). They may refuse, never crash; what they accept writes a data-file record that the
// binary readers accept.
#include "Engine/data/data_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_civilization.h"
#include "Game/units/morak_task_list.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static data_test::Tables tables(6, 8);
    const VOK_Data_Tables& t = tables.tables;
    const uint8_t which = data[0] % 3;
    static const uint8_t codes[] = {10, 15, 20, 25, 30, 40, 50, 60, 70, 80};
    const uint8_t code = codes[data[1] % 10];
    VOK_Text_In in(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<uint8_t> record;
    if (which == 0) {
        VOK_Sprite_List list;
        if (!list.load_text(in, t.sounds)) return 0;
        record = data_test::bytes_of([&](VOK_Data_Out& out) { list.save(out); });
        Byte_Reader r(record.data(), record.size());
        VOK_Memory_In min(r);
        VOK_Sprite_List back;
        if (!back.load(min, t.sounds, nullptr)) std::abort();
    } else if (which == 1) {
        MORAK_Civilization civ(in);
        if (in.failed()) return 0;
        civ.set_master_type_count(2);
        civ.make_master_type_from_text(in, code, t, 1);
        if (in.failed()) return 0;
        record = data_test::bytes_of([&](VOK_Data_Out& out) { civ.save(out); });
        Byte_Reader r(record.data() + 1, record.size() - 1);
        VOK_Memory_In min(r);
        MORAK_Civilization back(min);
        back.load_master_types(min, t);
        if (min.failed()) std::abort();
    } else {
        VOK_Task_List_Set set(MORAK_Task_List::make);
        if (!set.load_text(in, t)) return 0;
        record = data_test::bytes_of([&](VOK_Data_Out& out) { set.save(out); });
        Byte_Reader r(record.data(), record.size());
        VOK_Memory_In min(r);
        VOK_Task_List_Set back;
        if (!back.load(min, t)) std::abort();
    }
    return 0;
}
