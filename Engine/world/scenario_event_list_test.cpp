#include "Engine/world/scenario_event_list.h"

#include "Engine/world/world_test_support.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace {
VOK_Scenario_Event event(float time, uint8_t type, int16_t first_id) {
    VOK_Scenario_Event e;
    e.time = time;
    e.type = type;
    e.player = 1;
    e.type_index = 0;
    e.first_id = first_id;
    return e;
}
} // namespace

TEST(TimedEvents, FireOnceInOrderAndLinkCreatedObjects) {
    VOK_Game_World w;
    fill_definitions(w);
    ASSERT_TRUE(w.new_blank_map_game(1, 20, 20, 5, 1));
    VOK_Player* p = w.get_player(1);
    p->master_types.push_back(make_type(0, 1, "Wolf"));
    VOK_Scenario_Event_List list(&w);
    list.events = {event(0, 1, 7), event(5, 0, -1), event(5, 4, 7)};

    // Saved and read back, the list is the same; ids are 16-bit.
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list.save(out);
    EXPECT_EQ(bw.size(), 8u + 3 * 30);
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    VOK_Scenario_Event_List loaded(nullptr);
    ASSERT_TRUE(loaded.load(in, &w));
    ASSERT_EQ(loaded.events.size(), 3u);

    loaded.run(); // time 0: the first fires and links its object into the kill event
    ASSERT_EQ(p->objects->count(), 1);
    VOK_Static_Object* wolf = p->objects->entries[0];
    EXPECT_EQ(loaded.events[2].first, wolf);
    w.world_time = 4999;
    loaded.run();
    EXPECT_EQ(wolf->state, 2);
    w.world_time = 5000;
    loaded.run();
    EXPECT_GE(wolf->state, 3); // dying
    EXPECT_EQ(p->objects->count(), 1); // nothing fires twice
    EXPECT_EQ(loaded.last_run_time, 5.0f);

    // A list saved at 12.5 s does not fire its past events again.
    VOK_Scenario_Event_List past(&w);
    past.events = {event(12.5f, 1, 3)};
    past.last_run_time = 12.5f;
    w.world_time = 20000;
    past.run();
    EXPECT_EQ(p->objects->count(), 1);

    // A count the input cannot hold is refused.
    std::vector<uint8_t> bad = bw.data();
    bad[0] = 0x40;
    Byte_Reader rb(bad.data(), bad.size());
    VOK_Memory_In ib(rb);
    EXPECT_FALSE(loaded.load(ib, &w));
}

// A created object is linked under its designer's tag and then known by its real id, so a list saved
// after the event and loaded again still finds it; the tag -1 links nothing.
TEST(TimedEvents, CreatedObjectsKeepTheirRealIdAndTagMinusOneLinksNothing) {
    VOK_Game_World w;
    fill_definitions(w);
    ASSERT_TRUE(w.new_blank_map_game(1, 20, 20, 5, 1));
    VOK_Player* p = w.get_player(1);
    p->master_types.push_back(make_type(0, 1, "Wolf"));
    p->make_object(0, 3.5f, 3.5f, 0.0f); // the real ids differ from the tags
    VOK_Scenario_Event_List list(&w);
    list.events = {event(0, 1, 7), event(0, 1, -1), event(5, 4, 7), event(5, 4, -1)};
    list.run();
    ASSERT_EQ(p->objects->count(), 3);
    VOK_Static_Object* tagged = p->objects->entries[1];
    EXPECT_EQ(list.events[2].first, tagged);
    EXPECT_EQ(list.events[2].first_id, tagged->id);
    EXPECT_EQ(list.events[1].first, nullptr);
    EXPECT_EQ(list.events[3].first, nullptr);
    EXPECT_EQ(list.events[3].first_id, -1);

    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list.save(out);
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    VOK_Scenario_Event_List loaded(nullptr);
    ASSERT_TRUE(loaded.load(in, &w));
    EXPECT_EQ(loaded.events[2].first, tagged);
    EXPECT_EQ(loaded.events[3].first, nullptr);
    Byte_Writer again;
    VOK_Memory_Out out2(again);
    loaded.save(out2);
    EXPECT_EQ(again.data(), bw.data());

    w.world_time = 5000;
    loaded.run(); // the tagged object dies, the untagged one lives on
    EXPECT_GE(tagged->state, 3);
    EXPECT_EQ(p->objects->entries[2]->state, 2);
}
