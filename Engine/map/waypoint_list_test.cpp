/*
 * Checks the waypoint list by itself, then move nodes that share lists through a path ring, then
 * the saved form of both. The Ring fixture stands in for the world: it owns the lists, and nodes
 * reach them through its hooks to find a list by id or delete it when its last reference goes. The
 * saving tests write through the save stream, take the file's bytes back into memory and load from
 * there, with Python as a second reader of the format where it is installed.
 */
#include "Engine/map/waypoint_list.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/move_node.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Takes the height last although XYZPoint stores it second: pt(1.5, 2.5, 0.25) becomes {1.5, 0.25,
// 2.5}.
XYZPoint pt(float x, float y, float z = 0.0f) {
    return XYZPoint{x, z, y};
}

// Points stand one tile apart along x from (0, 0), so n = 3 gives x 0, 1 and 2.
VOK_Waypoint_List* line(VOK_Waypoint_List& l, int n) {
    for (int i = 0; i < n; ++i)
        l.add_point(pt(static_cast<float>(i), 0.0f));
    return &l;
}

// A ring the way the world keeps it: owned lists in ring order, a game state.
struct Ring {
    // The hooks are plain functions without captures, so they get the Ring back through data. A
    // Ring must therefore stay where it was built.
    VOK_Path_Ring hooks;
    // Owned through pointers so that a list keeps its address while the vector grows; nodes hold
    // raw pointers to it.
    std::vector<std::unique_ptr<VOK_Waypoint_List>> paths;
    // With 0 nodes count their references down; the release test sets 2 to see that they then
    // don't.
    int32_t state = 0;
    int32_t next_id = 1;
    Ring() {
        hooks.data = this;
        hooks.game_state = [](void* d) { return static_cast<Ring*>(d)->state; };
        hooks.find_path = [](void* d, int32_t id) -> VOK_Waypoint_List* {
            for (auto& p : static_cast<Ring*>(d)->paths)
                if (p->id() == id) return p.get();
            return nullptr;
        };
        // Matches by address, not by id. Erasing the entry destroys the list, so p must not be
        // used afterwards.
        hooks.delete_path = [](void* d, VOK_Waypoint_List* p) {
            auto& v = static_cast<Ring*>(d)->paths;
            for (size_t i = 0; i < v.size(); ++i)
                if (v[i].get() == p) {
                    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
        };
    }
    VOK_Waypoint_List* create() {
        paths.push_back(std::make_unique<VOK_Waypoint_List>(next_id++));
        return paths.back().get();
    }
};

} // namespace

TEST(WaypointList, NextIndexFollowsTheFlags) {
    // Flag values are 1 continues, 2 back and forth, 4 forward, 32 one way. The turn at the end
    // reads: flags 7, index 2 of 3 points, no index 3, so bit 4 goes (7 to 3) and the answer is 3
    // - 2 = 1. Short lists still flip the bit although they answer -1.
    struct Case {
        uint32_t flags;
        int32_t count, index, next;
        uint32_t flags_after;
    } cases[] = {
        {2 | 4, 3, 1, -1, 6},      // not continuing
        {1 | 32 | 2, 3, 1, 2, 35}, // one way
        {1 | 32, 3, 2, -1, 33},    // one way, after the last
        {1, 3, 2, 0, 1},           // loop
        {1 | 2, 3, 0, 1, 7},       // back and forth turns at the start
        {1 | 2 | 4, 3, 2, 1, 3},   // ... and at the end
        {1 | 2 | 4, 3, 0, 1, 7},   // forward
        {1 | 2 | 4, 1, 0, -1, 3},  // one point: no point to turn to
        {1 | 2, 1, 0, -1, 7},      // one point, backward
        {1 | 2, 0, 0, -1, 7},      // empty
        {1, 3, 7, 0, 1},           // an index from elsewhere
    };
    // A fresh list for each case, since next_index may change the flags.
    for (const Case& c : cases) {
        VOK_Waypoint_List l;
        line(l, c.count);
        l.flags = c.flags;
        EXPECT_EQ(l.next_index(c.index), c.next) << c.flags << " " << c.index;
        EXPECT_EQ(l.flags, c.flags_after) << c.flags << " " << c.index;
    }
    // A back-and-forth walk over three points.
    VOK_Waypoint_List l;
    line(l, 3);
    l.flags = 1 | 2 | 4;
    // Each answer is the next index asked for; the direction lives only in the list's flags, which
    // turn at 2 and again at 0.
    std::vector<int32_t> walk{0};
    for (int i = 0; i < 6; ++i)
        walk.push_back(l.next_index(walk.back()));
    EXPECT_EQ(walk, (std::vector<int32_t>{0, 1, 2, 1, 0, 1, 2}));
}

TEST(WaypointList, PointsGrowAndMove) {
    VOK_Waypoint_List l;
    EXPECT_EQ(l.flags, 6u);
    l.add_point(pt(1, 1));
    EXPECT_EQ(l.capacity(), 4);
    for (int i = 0; i < 3; ++i)
        l.add_point(pt(2, 2));
    EXPECT_EQ(l.capacity(), 4);
    // The fifth point finds the 4 slots full, so the capacity doubles to 8 before the others shift
    // back by one.
    ASSERT_EQ(l.insert_front(pt(0, 0)), 1);
    EXPECT_EQ(l.capacity(), 8);
    EXPECT_EQ(l.point_count(), 5);
    EXPECT_EQ(l.get_point(0).x, 0.0f);
    EXPECT_EQ(l.get_point(1).x, 1.0f);
    // Five points end at index 4; 5 and -1 are outside and give the zero point.
    EXPECT_EQ(l.get_point(5).x, 0.0f);
    EXPECT_EQ(l.get_point(-1).y, 0.0f);
    EXPECT_EQ(l.remove_point(5), 0);
    EXPECT_EQ(l.remove_point(0), 1);
    EXPECT_EQ(l.get_point(0).x, 1.0f);
    // Refused because 8 is the present capacity and not above it.
    EXPECT_EQ(l.grow(8), 0);
    EXPECT_EQ(l.grow(0), 0);
    EXPECT_EQ(l.grow(9), 1);
    EXPECT_EQ(l.point_count(), 4);
    EXPECT_EQ(l.get_point(3).y, 2.0f);
    l.clear();
    EXPECT_EQ(l.point_count(), 0);
    EXPECT_EQ(l.capacity(), 0);
}

TEST(WaypointList, LengthAndLineDistance) {
    VOK_Waypoint_List l;
    EXPECT_EQ(l.distance_to(pt(1, 1)), 3.4028235e38f);
    l.add_point(pt(0, 0));
    EXPECT_EQ(l.distance_to(pt(1, 1)), 3.4028235e38f);
    // 3 along x and 4 in height: sqrt(9 + 16) = 5.
    l.add_point(pt(3, 0, 4)); // height counts in the length
    l.compute_length();
    EXPECT_FLOAT_EQ(l.length(), 5.0f);
    VOK_Waypoint_List m;
    m.add_point(pt(0, 0));
    m.add_point(pt(2, 0));
    // Beyond the end: measured from the line's extension.
    EXPECT_FLOAT_EQ(m.distance_to(pt(10, 3)), 3.0f);
    m.add_point(pt(2, 2));
    // The line y = 0 is 1 away and the line x = 2 is 0.5 away; the smaller counts.
    EXPECT_FLOAT_EQ(m.distance_to(pt(2.5f, 1)), 0.5f);
}

TEST(WaypointList, CopyToAndObjects) {
    VOK_Waypoint_List a, b;
    a.add_point(pt(0, 0));
    a.add_point(pt(0, 3));
    a.flags = 33;
    a.creation_time = 77;
    const int32_t ids[] = {5, 9};
    EXPECT_EQ(a.set_objects(nullptr, 2), 0);
    EXPECT_EQ(a.set_objects(ids, 2), 1);
    EXPECT_EQ(a.has_object(9), 1);
    EXPECT_EQ(a.has_object(4), 0);
    b.add_point(pt(-4, 0));
    a.copy_to(&b); // a has no length: b measures all its points
    EXPECT_EQ(b.point_count(), 3);
    // 4 from (-4, 0) to (0, 0), then 3 to (0, 3).
    EXPECT_FLOAT_EQ(b.length(), 7.0f);
    EXPECT_EQ(b.flags, 33u);
    EXPECT_EQ(b.creation_time, 77u);
    EXPECT_EQ(b.has_object(5), 1);
    a.compute_length();
    VOK_Waypoint_List c;
    c.add_point(pt(-4, 0));
    a.copy_to(&c);
    // Now a has a length of 3, which is handed over as it is; the stretch of 4 from c's own first
    // point is not in it.
    EXPECT_FLOAT_EQ(c.length(), 3.0f);
    a.copy_to(nullptr);
    // Its own ids again (a shorter run of them too): read before the old array is freed.
    a.set_objects(ids, 2);
    ASSERT_EQ(a.set_objects(a.objects(), a.object_count()), 1);
    EXPECT_EQ(a.objects()[0], 5);
    EXPECT_EQ(a.objects()[1], 9);
    ASSERT_EQ(a.set_objects(a.objects() + 1, 1), 1);
    EXPECT_EQ(a.object_count(), 1);
    EXPECT_EQ(a.objects()[0], 9);
}

TEST(MoveNode, ReferencesAndRelease) {
    // Declared before the nodes so that it is destroyed after them: a node's destructor still
    // counts down through the hooks.
    Ring ring;
    VOK_Waypoint_List* p = ring.create();
    line(*p, 3);
    auto* a = new VOK_Move_Node(&ring.hooks);
    VOK_Move_Node b(&ring.hooks);
    a->set_path_to_target(p, 2.0f, 44);
    b.set_path(p);
    EXPECT_EQ(p->reference_count, 2);
    // State 2 comes from set_path_to_target, 3 from set_path; both start at waypoint 1.
    EXPECT_EQ(a->state, 2);
    EXPECT_EQ(b.state, 3);
    EXPECT_EQ(a->waypoint_index, 1);
    EXPECT_EQ(a->target_id, 44);
    // Takes the count from 2 to 1, which is not the last reference, so the list stays in the ring.
    delete a;
    EXPECT_EQ(p->reference_count, 1);
    EXPECT_EQ(ring.paths.size(), 1u);
    // Not running: nothing is counted down.
    ring.state = 2;
    b.clear_chain();
    EXPECT_EQ(p->reference_count, 1);
    ring.state = 0;
    // b let go of the path without counting down, so its new hold raises the count from 1 to 2.
    b.set_path(p);
    EXPECT_EQ(p->reference_count, 2);
    // Set by hand so that b's release in finish reaches 0 and has the ring delete the list. p
    // dangles from there on.
    p->reference_count = 1;
    b.finish();
    EXPECT_TRUE(ring.paths.empty());
    EXPECT_EQ(b.state, 6);
    EXPECT_EQ(b.path_id, -1);
    b.set_path(nullptr);
    EXPECT_EQ(b.state, 6);
    // Setting the path a node already holds keeps it alive and counted once.
    VOK_Waypoint_List* q = ring.create();
    b.set_path(q);
    b.set_path_to_target(q, 1.0f, 5);
    // Releasing q before taking it again would bring the count to 0 and delete the list the node
    // is about to hold.
    EXPECT_EQ(q->reference_count, 1);
    EXPECT_EQ(ring.paths.size(), 1u);
    EXPECT_EQ(b.path, q);
}

TEST(MoveNode, ReleaseTouchesOnlyAListTheRingHoldsUnderTheId) {
    Ring ring;
    VOK_Waypoint_List* p = ring.create();
    VOK_Waypoint_List stray(p->id()); // same id, not in the ring
    VOK_Move_Node n(&ring.hooks);
    n.set_path(&stray);
    // Set after set_path, so the check below starts from 1 whatever set_path did to the count.
    stray.reference_count = 1;
    // The id leads to p in the ring, which is not the list the node holds, so neither count moves.
    n.clear_chain();
    EXPECT_EQ(stray.reference_count, 1);
    EXPECT_EQ(p->reference_count, 0);
    EXPECT_EQ(ring.paths.size(), 1u);
}

TEST(MoveNode, ChainQueriesAndFlags) {
    Ring ring;
    VOK_Waypoint_List* p = ring.create();
    line(*p, 3);
    VOK_Move_Node head(&ring.hooks);
    head.set_path(p);
    // A node without followers gives -1 as the last path id even though it has a path, while
    // get_last_path gives p.
    EXPECT_EQ(head.get_last_path_id(), -1);
    EXPECT_EQ(head.get_last_path(), p);
    EXPECT_EQ(head.has_more_waypoints(), 1);
    auto* second = new VOK_Move_Node(&ring.hooks);
    auto* third = new VOK_Move_Node(&ring.hooks);
    // The chain owns the nodes linked into it: clear_chain at the end deletes both, and the test
    // must not.
    head.set_next(second, 2);
    second->set_next(third, 3);
    VOK_Waypoint_List* q = ring.create();
    line(*q, 2);
    third->set_path(q);
    EXPECT_EQ(head.get_last_node(), third);
    EXPECT_EQ(head.get_last_path_id(), q->id());
    EXPECT_EQ(head.has_more_waypoints(), 0); // index 1 of two points
    third->path = nullptr;                   // as after loading: found by id
    q->add_point(pt(5, 5));
    // With its pointer gone the third node finds q through find_path; q now has three points, so
    // one follows index 1.
    EXPECT_EQ(head.has_more_waypoints(), 1);
    third->path = q;
    // Setting a flag reaches the followers as well, clearing it changes only the node asked. That
    // is why the two nodes behind still have it.
    head.set_flag(2, 1);
    head.set_flag(2, 0);
    EXPECT_FALSE(head.has_flag(2));
    EXPECT_TRUE(second->has_flag(2));
    EXPECT_TRUE(third->has_flag(2));
    // 40 lies outside the 32 bits of flags and must change nothing.
    head.set_flag(40, 1);
    EXPECT_EQ(head.flags, 0u);
    EXPECT_EQ(head.get_retry_count(1), 10);
    EXPECT_EQ(head.get_retry_count(0), 9);
    head.clear_chain();
    EXPECT_EQ(head.next, nullptr);
    EXPECT_TRUE(ring.paths.empty()); // both paths released to 0
}

TEST(MoveNode, LongChainsAreDeletedWithoutRecursion) {
    VOK_Path_Ring ring;
    auto* head = new VOK_Move_Node(&ring);
    VOK_Move_Node* tail = head;
    // A million nodes: a destructor that called itself for each next node would run out of stack.
    // The tail pointer saves walking the chain for each new node.
    for (int i = 0; i < 1000000; ++i) {
        tail->next = new VOK_Move_Node(&ring);
        tail = tail->next;
    }
    delete head;
}

namespace {

// Both saving tests write and remove this one file in the working directory, so they must not run
// there at the same time.
const char* save_file = "paths_save.bin";

std::vector<uint8_t> file_bytes(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        // An int, because EOF has to differ from the byte 0xFF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

int open_memory(const std::vector<uint8_t>& bytes) {
    return VOK_Save_Stream::open_memory(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

// A ring of two lists and a chain of three nodes saved through the stream, read by Python's zlib and
// struct, and loaded back equal.
TEST(PathSaving, RingAndChainRoundTripAndOutsideReader) {
    VOK_Path_Ring ring;
    VOK_Waypoint_List a(3), b(7);
    a.add_point(pt(1.5f, 2.5f, 0.25f));
    a.add_point(pt(4.5f, 2.5f, 0.0f));
    a.compute_length();
    a.creation_time = 1234;
    a.flags = 35;
    a.reference_count = 2;
    const int32_t ids[] = {11, -4, 90};
    a.set_objects(ids, 3);
    b.add_point(pt(0.5f, 0.5f));
    VOK_Move_Node head(&ring);
    auto* n2 = new VOK_Move_Node(&ring);
    auto* n3 = new VOK_Move_Node(&ring);
    head.set_next(n2, 2);
    n2->set_next(n3, 3);
    // Nodes get path ids but no path pointers, since the id is what the record carries; the ring
    // here needs no hooks for that.
    head.path_id = 3;
    head.range = 1.5f;
    head.state = 2;
    n2->path_id = 7;
    n2->wait_time = 0.75f;
    n3->target_id = 99;
    // The top bit shows that flags keep their full 32 bits through saving.
    n3->flags = 0x80000005u;

    // The error flag is shared by the whole stream class, so one left from earlier would fail the
    // check after close.
    VOK_Save_Stream::write_error = 0;
    int fd = VOK_Save_Stream::create(save_file, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    Byte_Writer count;
    // A list's save writes no count of lists; whoever saves a ring puts it in front and has to
    // read it back first.
    count.i32(2);
    VOK_Save_Stream::write(fd, count.data().data(), 4);
    a.save(fd);
    b.save(fd);
    VOK_Move_Node::save_chain(fd, &head);
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    ASSERT_EQ(VOK_Save_Stream::write_error, 0);

    if (std::system("command -v python3 >/dev/null") == 0) {
        // The temporary stream closes at the end of this statement, so the script is complete
        // before Python runs. Window bits of -15 make zlib expect raw deflate data without a
        // header. A node record is 11 fields of 4 bytes, 44 in all and 132 for three, and the
        // chain is stored last node first. The length checked is sqrt(9 + 0.0625), from 3 along x
        // and 0.25 in height.
        std::ofstream("paths_check.py") << R"PY(
import struct, sys, zlib
d = zlib.decompress(open(sys.argv[1], "rb").read(), -15)
o = 0
def take(fmt):
    global o
    v = struct.unpack_from("<" + fmt, d, o); o += struct.calcsize("<" + fmt); return v
(n,) = take("i"); assert n == 2
pid, c = take("ii"); assert (pid, c) == (3, 2)
assert take("fff") == (1.5, 0.25, 2.5) and take("fff") == (4.5, 0.0, 2.5)
length, t, fl, refs, m = take("fIIii")
assert abs(length - (9 + 0.0625) ** 0.5) < 1e-6 and (t, fl, refs, m) == (1234, 35, 2, 3), (length, t, fl, refs, m)
assert take("iii") == (11, -4, 90)
assert take("ii") == (7, 1) and take("fff") == (0.5, 0.0, 0.5)
assert take("fIIii") == (0.0, 0, 6, 0, 0)
(k,) = take("i"); assert k == 3
recs = [struct.unpack_from("<iiiiiififiI", d, o + 44 * i) for i in range(3)]
o += 132
assert o == len(d), (o, len(d))
last, mid, first = recs
assert first[3] == 3 and first[6] == 1.5 and first[5] == 2 and first[1] == 2
assert mid[3] == 7 and mid[8] == 0.75 and mid[1] == 3
assert last[7] == 99 and last[10] == 0x80000005 and last[9] == 10
assert first[0] + 1 == mid[0] and mid[0] + 1 == last[0]
)PY";
        // A failed assert ends Python with a nonzero status, which shows here.
        EXPECT_EQ(std::system((std::string("python3 paths_check.py ") + save_file).c_str()), 0);
        std::remove("paths_check.py");
    }

    const std::vector<uint8_t> bytes = file_bytes(save_file);
    std::remove(save_file);
    fd = open_memory(bytes);
    ASSERT_GE(fd, 0);
    uint8_t c[4];
    // Steps over the count of lists, so that la starts at its own id.
    VOK_Save_Stream::read(fd, c, 4);
    VOK_Waypoint_List la, lb;
    ASSERT_EQ(la.load(fd), 1);
    ASSERT_EQ(lb.load(fd), 1);
    // Loaded nodes keep their saved serials, so loading must not use up new ones.
    const int32_t serial_counter = ring.next_serial;
    int ok = 0;
    std::unique_ptr<VOK_Move_Node> loaded(VOK_Move_Node::load_chain(fd, &ring, &ok));
    VOK_Save_Stream::close(fd);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(ring.next_serial, serial_counter);
    EXPECT_EQ(la.id(), 3);
    EXPECT_EQ(la.point_count(), 2);
    EXPECT_EQ(la.get_point(0).z, 0.25f);
    EXPECT_EQ(la.length(), a.length());
    EXPECT_EQ(la.flags, 35u);
    EXPECT_EQ(la.reference_count, 2);
    EXPECT_EQ(la.has_object(-4), 1);
    EXPECT_EQ(lb.id(), 7);
    EXPECT_EQ(lb.object_count(), 0);
    const VOK_Move_Node* m = loaded.get();
    // Both chains are walked in step: a loaded chain that is too short stops at the assert, one
    // that is too long leaves m set after the loop.
    for (const VOK_Move_Node* o = &head; o; o = o->next, m = m->next) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->serial, o->serial);
        EXPECT_EQ(m->path_id, o->path_id);
        EXPECT_EQ(m->link_kind, o->link_kind);
        EXPECT_EQ(m->flags, o->flags);
        EXPECT_EQ(m->wait_time, o->wait_time);
        EXPECT_EQ(m->path, nullptr);
    }
    EXPECT_EQ(m, nullptr);
}

// Counts from a damaged file are checked before anything is allocated or read.
TEST(PathSaving, BadCountsAndShortRecordsAreRefused) {
    VOK_Path_Ring ring;
    // List words run id, point count, points, length, time, flags, references, id count, ids. In
    // {1, 1, 0, 0} the one point needs 12 bytes and 8 are left; in the last list two ids need 8
    // and 4 are left. A chain starts with its node count, and {2, 1, 2, 3} has 12 bytes for two
    // nodes of 44.
    struct Case {
        std::vector<int32_t> words;
        bool list; // else a chain
    } cases[] = {
        {{1, -1}, true},
        {{1, 0x7FFFFFFF}, true},
        {{1, 1, 0, 0}, true},                // points cut short
        {{1, 0, 0, 0, 6, 0, -3}, true},      // negative id count
        {{1, 0, 0, 0, 6, 0, 1 << 30}, true}, // absurd id count
        {{1, 0, 0, 0, 6, 0, 2, 5}, true},    // ids cut short
        {{-1}, false},
        {{1 << 30}, false},
        {{2, 1, 2, 3}, false}, // nodes cut short
    };
    for (const Case& c : cases) {
        VOK_Save_Stream::write_error = 0;
        // Written through the stream rather than straight into memory, because open_memory reads
        // the stream's own form. Truncating lets the cases share one file.
        int fd = VOK_Save_Stream::create(save_file, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
        Byte_Writer w;
        for (int32_t v : c.words)
            w.i32(v);
        VOK_Save_Stream::write(fd, w.data().data(), static_cast<int>(w.size()));
        ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
        const std::vector<uint8_t> bytes = file_bytes(save_file);
        fd = open_memory(bytes);
        if (c.list) {
            VOK_Waypoint_List l;
            EXPECT_EQ(l.load(fd), 0) << c.words.size();
        } else {
            // Starts at 1 so that the 0 must come from load_chain itself.
            int ok = 1;
            EXPECT_EQ(VOK_Move_Node::load_chain(fd, &ring, &ok), nullptr);
            EXPECT_EQ(ok, 0);
        }
        VOK_Save_Stream::close(fd);
    }
    std::remove(save_file);
}
