// The binary readers of the game definitions on arbitrary bytes: the first byte picks the section (a
// civilization block with its master types, the sprite section, the task list section, or a player's
// compact master type). Whatever a reader accepts must write back a record that reads back and
// writes the same bytes again.
#include "Engine/data/data_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_civilization.h"
#include "Game/units/morak_task_list.h"

#include <cstdlib>

namespace {
template <typename Load, typename Save>
void round_trip(const uint8_t* data, size_t size, Load load, Save save) {
    Byte_Reader r(data, size);
    VOK_Memory_In in(r);
    auto first = load(in);
    if (in.failed() || !first) return;
    const std::vector<uint8_t> a = data_test::bytes_of([&](VOK_Data_Out& out) { save(*first, out); });
    Byte_Reader r2(a.data(), a.size());
    VOK_Memory_In in2(r2);
    auto second = load(in2);
    if (in2.failed() || !second) std::abort();
    const std::vector<uint8_t> b = data_test::bytes_of([&](VOK_Data_Out& out) { save(*second, out); });
    if (a != b) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static data_test::Tables tables(6, 8);
    const VOK_Data_Tables& t = tables.tables;
    const uint8_t which = data[0] % 4;
    ++data;
    --size;
    if (which == 0) {
        round_trip(
            data, size,
            [&](VOK_Data_In& in) {
                auto civ = std::make_unique<MORAK_Civilization>(in);
                if (!in.failed()) civ->load_master_types(in, t);
                return civ;
            },
            [](const MORAK_Civilization& c, VOK_Data_Out& out) {
                // The world reads the kind byte ahead of the record; the writer leads with it.
                Byte_Writer w;
                VOK_Memory_Out body(w);
                c.save(body);
                out.write(w.data().data() + 1, w.size() - 1);
            });
    } else if (which == 1) {
        round_trip(
            data, size,
            [&](VOK_Data_In& in) {
                auto list = std::make_unique<VOK_Sprite_List>();
                list->load(in, t.sounds, nullptr);
                for (int i = 0; i < list->count(); ++i) {
                    VOK_Sprite* s = list->get(i);
                    if (!s) continue;
                    int16_t l, tp, r, b;
                    int index;
                    s->get_facet(i, i, &index);
                    s->get_bounds(&l, &tp, &r, &b, i, 0);
                    s->hit_test(0, 0, i, 0);
                    s->get_layer();
                }
                return list;
            },
            [](const VOK_Sprite_List& l, VOK_Data_Out& out) { l.save(out); });
    } else if (which == 2) {
        round_trip(
            data, size,
            [&](VOK_Data_In& in) {
                auto set = std::make_unique<VOK_Task_List_Set>(MORAK_Task_List::make);
                set->load(in, t);
                return set;
            },
            [](const VOK_Task_List_Set& s, VOK_Data_Out& out) { s.save(out); });
    } else {
        // A compact record laid over a small civilization table of every engine and game class.
        static std::vector<std::unique_ptr<VOK_Master_Static_Object>> civ_types;
        static std::vector<VOK_Master_Static_Object*> slots;
        if (civ_types.empty()) {
            static const std::vector<uint8_t> zeros(4096, 0);
            for (uint8_t code : {10, 15, 20, 25, 30, 40, 50, 60, 70, 80}) {
                Byte_Reader r(zeros.data(), zeros.size());
                VOK_Memory_In in(r);
                MORAK_Civilization civ(in);
                civ.set_master_type_count(1);
                Byte_Reader r2(zeros.data(), zeros.size());
                VOK_Memory_In in2(r2);
                civ.make_master_type_from_stream(in2, code, t, 0);
                civ_types.push_back(std::move(civ.master_types[0]));
                slots.push_back(civ_types.back().get());
            }
        }
        const VOK_Master_Type_Table civ{slots.data(), static_cast<int32_t>(slots.size())};
        round_trip(
            data, size, [&](VOK_Data_In& in) { return morak_load_compact_master(in, in.u8(), civ, t); },
            [](const VOK_Master_Static_Object& m, VOK_Data_Out& out) { m.save_compact(out); });
    }
    return 0;
}
