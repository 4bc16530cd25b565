#include "Engine/world/game_world.h"

#include "Engine/foundation/save_stream.h"
#include "Engine/map/move_node.h"
#include "Engine/map/waypoint_list.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> save_ring(const VOK_Game_World& w) {
    const char* file = "world_paths.bin";
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(file, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    w.save_paths(fd);
    VOK_Save_Stream::close(fd);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file);
    return bytes;
}

} // namespace

TEST(WorldPaths, RingRoundTripAndNextId) {
    VOK_Game_World w;
    VOK_Waypoint_List* a = w.create_path();
    w.create_path();
    VOK_Waypoint_List* c = w.create_path();
    a->add_point(XYZPoint{1.5f, 0.0f, 2.5f});
    c->add_point(XYZPoint{3.5f, 0.0f, 4.5f});
    w.delete_path_by_id(2);
    const std::vector<uint8_t> bytes = save_ring(w);
    ASSERT_FALSE(bytes.empty());

    VOK_Game_World v;
    int fd = VOK_Save_Stream::open_memory(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(v.load_paths(fd), 1);
    VOK_Save_Stream::close(fd);
    ASSERT_EQ(v.path_count(), 2);
    EXPECT_EQ(v.find_path(3)->get_point(0).y, 4.5f);
    EXPECT_EQ(v.find_path(1)->point_count(), 1);
    EXPECT_EQ(v.create_path()->id(), 4);

    // An empty ring: the next path gets id 1, never the sentinel's 0.
    VOK_Game_World empty;
    const std::vector<uint8_t> none = save_ring(empty);
    fd = VOK_Save_Stream::open_memory(none.data(), static_cast<int>(none.size()));
    ASSERT_EQ(v.load_paths(fd), 1);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(v.path_count(), 0);
    EXPECT_EQ(v.create_path()->id(), 1);
}

TEST(WorldPaths, MoveNodesReleaseTheWorldsPaths) {
    VOK_Game_World w;
    w.game_state = 0;
    VOK_Waypoint_List* p = w.create_path();
    {
        VOK_Move_Node a, b;
        a.set_path(p);
        b.set_path(p);
        a.clear_chain();
        EXPECT_EQ(w.path_count(), 1);
        EXPECT_EQ(p->reference_count, 1);
    }
    EXPECT_EQ(w.path_count(), 0);
    // Loading or set-up: counts stay.
    VOK_Waypoint_List* q = w.create_path();
    w.game_state = 2;
    {
        VOK_Move_Node a;
        a.set_path(q);
    }
    EXPECT_EQ(q->reference_count, 1);
    EXPECT_EQ(w.path_count(), 1);
}
