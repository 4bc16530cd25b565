#include "Engine/objects/morak_object_list.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"

#include <gtest/gtest.h>

using objects_test::make;
using objects_test::small_world;

namespace {

// A list stream of capacity 4, step 2 holding the records of the objects, led by a stray record of
// the given type code (0: none) whose body is a copy of the first object's.
std::vector<uint8_t> list_stream(const std::vector<VOK_Static_Object*>& objects, uint8_t lead_code) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    out.i32(4);
    out.i32(2);
    if (lead_code) {
        Byte_Writer one;
        VOK_Memory_Out o(one);
        objects[0]->save(o);
        std::vector<uint8_t> record = one.data();
        record[0] = lead_code;
        out.write(record.data(), record.size());
    }
    for (VOK_Static_Object* o : objects)
        o->save(out);
    out.u8(0);
    return bw.data();
}

} // namespace

TEST(MorakObjectList, EngineCodesLoadAndGameCodesWithoutAClassAreRefused) {
    auto a = small_world();
    ASSERT_TRUE(a);
    std::vector<VOK_Static_Object*> objects = {make(*a, 1, 0, 3.5f, 4.5f), make(*a, 1, 2, 6.5f, 2.5f)};

    for (uint8_t lead : {uint8_t(0), uint8_t(70), uint8_t(80), uint8_t(65)}) {
        const std::vector<uint8_t> bytes = list_stream(objects, lead);
        auto b = small_world();
        ASSERT_TRUE(b);
        MORAK_Object_List list(1, 1);
        Byte_Reader r(bytes.data(), bytes.size());
        VOK_Memory_In in(r);
        const int loaded = list.load(in, b.get());
        if (lead == 0) {
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(r.remaining(), 0u);
            EXPECT_EQ(list.capacity, 4);
            // The objects entered their owner's lists under their own ids.
            for (VOK_Static_Object* o : objects) {
                VOK_Static_Object* copy = b->get_object(o->id);
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(copy->type_code, o->type_code);
            }
        } else {
            EXPECT_EQ(loaded, 0) << int(lead);
            EXPECT_EQ(b->get_object(objects[1]->id), nullptr) << int(lead);
        }
    }
}
