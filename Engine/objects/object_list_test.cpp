#include "Engine/objects/object_list.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/crc32.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/objects/animated_object.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_services_test_support.h"
#include "Platform/file.h"
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using objects_test::make;
using objects_test::small_world;
using objects_test::record_of;

namespace {

using Bytes = std::vector<uint8_t>;

// A world with one of everything the record carries: resting and awake objects, a rest request, a
// container with two animated objects inside, group ids, a dying carcass, a temporary object, an
// instance list with overlays, and an object of player 2.
std::unique_ptr<VOK_Game_World> busy_world() {
    auto w = small_world();
    if (!w) return nullptr;
    VOK_Static_Object* rock = make(*w, 1, 0, 3.5f, 4.25f);
    for (int32_t id : {7, 8, 9, 10})
        rock->add_to_id_list(id);
    VOK_Static_Object* waking = make(*w, 1, 0, 6.5f, 2.5f);
    waking->set_resting(0);
    waking->set_resting(1); // pending
    VOK_Static_Object* house = make(*w, 1, 0, 12.5f, 9.5f);
    VOK_Static_Object* deer = make(*w, 1, 2, 20.25f, 17.75f);
    make(*w, 1, 2, 21.5f, 17.5f)->enter(house, 1);
    deer->enter(house, 1);
    static_cast<VOK_Animated_Object*>(deer)->speed = 1.5f;
    VOK_Sprite* blank = w->sprites->get(1);
    deer->get_sprite_instances()->add_sprite(blank, 90, 3, -4, 0);
    deer->get_sprite_instances()->add_sprite(blank, 90, 3, -4, 0);
    VOK_Static_Object* carcass = make(*w, 1, 3, 9.5f, 9.5f);
    carcass->update();
    make(*w, 1, 1, 1.5f, 1.5f)->shield_points = 2.0f;
    make(*w, 2, 0, 28.5f, 18.5f)->color = 5;
    make(*w, 0, 2, 0.5f, 19.5f);
    return w;
}

// Every player's three lists in order, as the player's record carries them.
Bytes save_all(VOK_Game_World& w) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        p->objects->save(out);
        p->dormant_objects->save(out);
        p->late_pass_objects->save(out);
    }
    return bw.data();
}

// Loads what save_all wrote into a fresh world; false when a list is refused.
bool load_all(VOK_Game_World& w, const Bytes& bytes, bool relink = true) {
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        for (VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
            if (!l->load(in, &w)) return false;
    }
    if (relink)
        for (int i = 0; i < w.get_player_count(); ++i) {
            VOK_Player* p = w.get_player(i);
            for (VOK_Object_List* l :
                 {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
                l->relink_all();
        }
    return r.remaining() == 0;
}

} // namespace

TEST(ObjectList, SaveLoadRelinkSaveIsByteIdentical) {
    auto a = busy_world();
    ASSERT_TRUE(a);
    const Bytes first = save_all(*a);
    test_record("lists", first);
    auto b = small_world();
    ASSERT_TRUE(load_all(*b, first));
    const Bytes second = save_all(*b);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(second[i], first[i]) << "first difference at byte " << i;

    // The loaded world: the same objects under the same ids, the contents back in their container
    // with no tile, the pending rest in the updated list until its next update.
    VOK_Player* p = b->get_player(1);
    EXPECT_EQ(p->objects->count(), a->get_player(1)->objects->count());
    EXPECT_EQ(p->dormant_objects->count(), a->get_player(1)->dormant_objects->count());
    for (VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get()})
        for (VOK_Static_Object* o : l->entries) {
            EXPECT_EQ(b->get_object(o->id), o);
            if (o->get_container()) {
                EXPECT_EQ(o->get_tile(), nullptr);
                EXPECT_EQ(o->x, o->get_container()->x);
                EXPECT_EQ(o->get_container()->get_contents_count(), 2);
            } else {
                EXPECT_EQ(o->get_tile(), b->map->tile_at(static_cast<int>(o->x), static_cast<int>(o->y)));
            }
            if (o->rest_pending) {
                EXPECT_TRUE(std::find(p->objects->entries.begin(), p->objects->entries.end(), o) !=
                            p->objects->entries.end());
                o->update();
                EXPECT_EQ(o->rest_pending, 0);
                EXPECT_EQ(p->dormant_objects->entries.back(), o);
                break; // the lists changed
            }
        }
}

TEST(ObjectList, RecordSizes) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* rock = make(*w, 1, 0, 3.5f, 4.5f);
    for (int32_t id : {7, 8, 9, 10})
        rock->add_to_id_list(id);
    EXPECT_EQ(record_of(*rock).size(), 91u);
    VOK_Static_Object* deer = make(*w, 1, 2, 3.5f, 4.5f);
    // Flag byte, the list's end byte, speed; the deer's sprite is none so its list is empty.
    EXPECT_EQ(record_of(*deer).size(), 75u + 1u + 4u);
    VOK_Sprite* blank = w->sprites->get(1);
    deer->get_sprite_instances()->add_sprite(blank, 60, 0, 0, 0); // a still sprite: a still instance
    EXPECT_EQ(record_of(*deer).size(), 75u + 14u + 3u + 1u + 4u);
    deer->get_sprite_instances()->clear();
    blank->flags |= 1; // animated
    deer->get_sprite_instances()->add_sprite(blank, 60, 0, 0, 0);
    EXPECT_EQ(record_of(*deer).size(), 75u + 31u + 3u + 1u + 4u);
    VOK_Object_List empty(4, 2);
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    empty.save(out);
    EXPECT_EQ(bw.size(), 9u);
}

// One row per way a record can lie; each is refused and leaves no object behind.
TEST(ObjectList, BadRecordsAreRefused) {
    auto a = small_world();
    ASSERT_TRUE(a);
    VOK_Static_Object* rock = make(*a, 1, 0, 3.5f, 4.5f);
    rock->add_to_id_list(3);
    const Bytes good = record_of(*rock);
    VOK_Static_Object* deer = make(*a, 1, 2, 5.5f, 5.5f);
    deer->get_sprite_instances()->add_sprite(a->sprites->get(1), 60, 0, 0, 0);
    const Bytes animated = record_of(*deer);
    struct Case {
        const char* what;
        Bytes record;
        size_t at;
        std::vector<uint8_t> patch;
    };
    auto le32 = [](int32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                    uint8_t(uint32_t(v) >> 24)};
    };
    auto f32 = [&](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return le32(static_cast<int32_t>(u));
    };
    const Case cases[] = {
        {"unknown type code", good, 0, {33}},
        {"hit points NaN", good, 10, f32(std::numeric_limits<float>::quiet_NaN())},
        {"hit points -1e30", good, 10, f32(-1e30f)},
        {"shield points NaN", good, 14, f32(std::numeric_limits<float>::quiet_NaN())},
        {"shield points infinite", good, 14, f32(std::numeric_limits<float>::infinity())},
        {"shield points 1e30", good, 14, f32(1e30f)},
        {"shield timer 1e10", good, 18, f32(1e10f)},
        {"shield timer negative", good, 18, f32(-1.0f)},
        {"shield timer NaN", good, 18, f32(std::numeric_limits<float>::quiet_NaN())},
        {"owner outside the world", good, 1, {9}},
        {"master the owner lacks", good, 2, {99, 0}},
        {"sprite the world lacks", good, 4, {50, 0}},
        {"container is itself", good, 6, le32(rock->id)},
        {"container id past every id", good, 6, le32(INT32_MAX)},
        {"state past 8", good, 22, {9}},
        {"id -1", good, 26, le32(-1)},
        {"id past the world's id tables", good, 26, le32(1 << 24)},
        {"negative group count", good, 65, le32(-1)},
        {"group count past the record", good, 65, le32(1000000)},
        {"instance flag 2", good, 74 + 4, {2}},
        {"instance kind 7", animated, 75, {7}},
        {"instance sprite the world lacks", animated, 76, {40, 0}},
    };
    for (const Case& c : cases) {
        Bytes list = {8, 0, 0, 0, 8, 0, 0, 0};
        Bytes rec = c.record;
        ASSERT_LE(c.at + c.patch.size(), rec.size()) << c.what;
        std::copy(c.patch.begin(), c.patch.end(), rec.begin() + static_cast<std::ptrdiff_t>(c.at));
        list.insert(list.end(), rec.begin(), rec.end());
        list.push_back(0);
        auto w = small_world();
        ASSERT_TRUE(w);
        Byte_Reader r(list.data(), list.size());
        VOK_Memory_In in(r);
        EXPECT_EQ(w->get_player(1)->objects->load(in, w.get()), 0) << c.what;
        EXPECT_EQ(w->get_player(1)->objects->count(), 0) << c.what;
        EXPECT_EQ(w->get_player(1)->dormant_objects->count(), 0) << c.what;
    }
    // A second object under an id already taken.
    Bytes twice = {8, 0, 0, 0, 8, 0, 0, 0};
    twice.insert(twice.end(), good.begin(), good.end());
    twice.insert(twice.end(), good.begin(), good.end());
    twice.push_back(0);
    auto w = small_world();
    Byte_Reader r(twice.data(), twice.size());
    VOK_Memory_In in(r);
    EXPECT_EQ(w->get_player(1)->dormant_objects->load(in, w.get()), 0);
    EXPECT_EQ(w->get_player(1)->dormant_objects->count(), 1);
}

// A saved step of 0x7FFFFFFF on a list of capacity 1: the second object grew the capacity past int32.
TEST(ObjectList, AHugeSavedStepIsClamped) {
    auto a = small_world();
    ASSERT_TRUE(a);
    const Bytes one = record_of(*make(*a, 1, 0, 3.5f, 4.5f));
    const Bytes two = record_of(*make(*a, 1, 0, 5.5f, 4.5f));
    Bytes list = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    list.insert(list.end(), one.begin(), one.end());
    list.insert(list.end(), two.begin(), two.end());
    list.push_back(0);
    auto w = small_world();
    ASSERT_TRUE(w);
    Byte_Reader r(list.data(), list.size());
    VOK_Memory_In in(r);
    VOK_Object_List* l = w->get_player(1)->dormant_objects.get();
    ASSERT_EQ(l->load(in, w.get()), 1);
    EXPECT_EQ(l->count(), 2);
    EXPECT_EQ(l->step, 1 << 20);
    EXPECT_EQ(l->capacity, 1 + (1 << 20));
    // Growth past int32 stops at its largest value.
    VOK_Object_List big(0, 1);
    big.step = INT32_MAX;
    VOK_Static_Object* o = w->get_player(1)->dormant_objects->entries[0];
    big.add(o);
    big.capacity = 1;
    big.add(o);
    EXPECT_EQ(big.capacity, INT32_MAX);
    big.entries.clear(); // the world owns them
}

namespace {
// A world whose id table refuses one id, as when it cannot grow.
struct Refusing_World : objects_test::Test_World {
    int add_object(VOK_Static_Object* o) override {
        return o && o->id == refused ? 0 : VOK_Game_World::add_object(o);
    }
    int32_t refused = -100;
};
} // namespace

// A loaded object the world's table refuses is deleted; no list may keep it, for nature or a player.
TEST(ObjectList, AnObjectTheWorldRefusesIsInNoList) {
    auto a = small_world();
    ASSERT_TRUE(a);
    for (int owner : {0, 1}) {
        VOK_Static_Object* rock = make(*a, owner, 0, 3.5f, 4.5f + float(owner));
        Bytes list = {8, 0, 0, 0, 8, 0, 0, 0};
        const Bytes rec = record_of(*rock);
        list.insert(list.end(), rec.begin(), rec.end());
        list.push_back(0);
        auto w = small_world<Refusing_World>();
        ASSERT_TRUE(w);
        static_cast<Refusing_World&>(*w).refused = rock->id;
        Byte_Reader r(list.data(), list.size());
        VOK_Memory_In in(r);
        VOK_Player* p = w->get_player(owner);
        EXPECT_EQ(p->dormant_objects->load(in, w.get()), 0) << owner;
        for (VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
            EXPECT_EQ(l->count(), 0) << owner;
        EXPECT_EQ(w->get_object(rock->id), nullptr) << owner;
    }
}

TEST(ObjectList, EveryTruncationIsRefused) {
    auto a = busy_world();
    ASSERT_TRUE(a);
    const Bytes full = save_all(*a);
    for (size_t n = 0; n < full.size(); ++n) {
        auto w = small_world();
        ASSERT_TRUE(w);
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(load_all(*w, cut, false)) << n;
    }
}

TEST(ObjectList, UpdateRemovesFinishedObjectsAndVisitsTheMovedOne) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    std::vector<VOK_Static_Object*> deer;
    for (int i = 0; i < 5; ++i)
        deer.push_back(make(*w, 1, 2, 2.5f + float(i), 3.5f));
    ASSERT_EQ(p->objects->count(), 5);
    // The middle one and the last one end this tick; the last moves into the gap first.
    for (VOK_Static_Object* o : {deer[2], deer[4]}) {
        o->kill();
        o->update(); // 7 -> 8
    }
    world_test::Recording_Services app;
    p->objects->update(&app);
    EXPECT_EQ(p->objects->count(), 3);
    for (int32_t k = 0; k < p->objects->count(); ++k)
        EXPECT_EQ(p->objects->entries[static_cast<size_t>(k)]->get_list_slot(), k);

    // Growth keeps every slot; removal by slot swaps the last in; a deleting list ignores removals.
    VOK_Object_List l(1, 0);
    std::vector<VOK_Static_Object*> objs;
    for (int i = 0; i < 40; ++i) {
        objs.push_back(new VOK_Static_Object(nullptr, nullptr, 0, 0, 0, 0));
        EXPECT_EQ(l.add(objs.back()), i);
    }
    EXPECT_EQ(l.capacity, 40);
    l.remove(objs[3], 3);
    EXPECT_EQ(l.entries[3], objs[39]);
    EXPECT_EQ(objs[39]->get_list_slot(), 3);
    l.deleting = 1;
    l.remove(objs[5], -1);
    l.deleting = 0;
    EXPECT_EQ(l.count(), 39);
    delete objs[3];
    EXPECT_EQ(app.count("poll"), 0); // five objects: no poll
}

TEST(ObjectList, PollsThePointerEvery91Objects) {
    VOK_Object_List l(0, 16);
    for (int i = 0; i < 200; ++i)
        l.add(new VOK_Static_Object(nullptr, nullptr, 0, 0, 0, 0));
    world_test::Recording_Services app;
    l.update(&app);
    EXPECT_EQ(app.count("poll"), 2);
}

TEST(ObjectList, SearchesAndFilters) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    make(*w, 1, 2, 2.5f, 2.5f);
    VOK_Static_Object* near = make(*w, 1, 2, 8.5f, 8.5f);
    make(*w, 1, 2, 18.5f, 8.5f)->state = 3;
    EXPECT_EQ(p->objects->find_nearest_of_type(2, 9.0f, 9.0f, 0, 0, nullptr, -1), near);
    EXPECT_EQ(p->objects->find_nearest_of_type(2, 9.0f, 9.0f, 0, 0, nullptr, near->id)->x, 2.5f);
    EXPECT_EQ(p->objects->find_nearest_of_type(2, 17.0f, 9.0f, 1, 2, nullptr, -1), near);
    EXPECT_EQ(p->objects->find_by_id(near->id), near);
    std::vector<VOK_Static_Object*> out;
    EXPECT_EQ(p->objects->find_objects(2, -1, -1, 0, 0, 10, 10, -1, &out, 0), 2);
    EXPECT_EQ(p->objects->find_objects(-1, -1, 3, -1, 0, 0, 0, -1, nullptr, 0), 1);
    // With the owner-area flag only objects in their owner's area count: here the class-9 ones,
    // which always do, since no tile is marked for the owner.
    p->get_master_type(2)->object_class = 9;
    VOK_Static_Object* far = make(*w, 1, 2, 20.5f, 2.5f);
    EXPECT_EQ(p->objects->find_objects(-1, 9, -1, -1, 0, 0, 0, -1, nullptr, 1), 4);
    p->get_master_type(2)->object_class = 0;
    EXPECT_EQ(p->objects->find_objects(-1, 0, -1, -1, 0, 0, 0, -1, nullptr, 1), 0);
    EXPECT_EQ(p->objects->find_objects(-1, 0, -1, -1, 0, 0, 0, -1, nullptr, 0), 4);
    // An object array applies the same filters to its own entries, in array order.
    VOK_Object_Array array(2, 2);
    array.add(far);
    array.add(near);
    out.clear();
    EXPECT_EQ(array.collect_matching(2, -1, -1, 0, 0, 10, 10, -1, &out), 1);
    EXPECT_EQ(out, std::vector<VOK_Static_Object*>{near});
    EXPECT_EQ(array.collect_matching(-1, 0, -1, -1, 0, 0, 0, -1, nullptr), 2);
    EXPECT_EQ(array.collect_matching(-1, 1, -1, -1, 0, 0, 0, -1, nullptr), 0);
}

// Python reads the saved lists from the stream file with its own inflate and struct reader and
// prints the same summary as the engine's objects.
TEST(ObjectList, PythonReadsTheSavedStream) {
    if (std::system("python3 -c 'import zlib, struct' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    auto w = busy_world();
    ASSERT_TRUE(w);
    const int fd = VOK_Save_Stream::create("lists.sav", plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write_error = 0;
    {
        VOK_Stream_Out out(fd);
        VOK_Player* p = w->get_player(1);
        p->objects->save(out);
        p->dormant_objects->save(out);
    }
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    std::ostringstream expected;
    for (VOK_Object_List* l : {w->get_player(1)->objects.get(), w->get_player(1)->dormant_objects.get()}) {
        expected << "list " << l->capacity << " " << l->step << "\n";
        for (VOK_Static_Object* o : l->entries)
            expected << int(o->type_code) << " " << o->id << " " << o->get_master_id() << " "
                     << (o->get_container() ? o->get_container()->id : -1) << " " << int(o->state) << " "
                     << o->get_group_ids().size() << " " << int(o->x * 4) << " " << int(o->y * 4) << "\n";
    }
    const char* script = R"PY(
import struct, zlib
d = zlib.decompress(open("lists.sav", "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v
out = []
for _ in range(2):
    cap, step = take("ii")
    out.append("list %d %d" % (cap, step))
    while True:
        (code,) = take("B")
        if code == 0:
            break
        owner, master, sprite, container = take("Bhhi")
        hp, shield, timer = take("fff")
        state, resting, copy, pending, oid, facet = take("BBBBiB")
        x, y, z = take("fff")
        take("hhhh"); take("hf"); take("BBBB"); take("i")
        (n,) = take("i")
        take("%di" % n)
        take("iB")
        (inst,) = take("B")
        if inst:
            while True:
                (kind,) = take("B")
                if kind == 0:
                    break
                take("hiihB")
                if kind == 2:
                    take("ffhBBBf")
                take("BBB")
        if code == 20:
            take("f")
        out.append("%d %d %d %d %d %d %d %d" % (code, oid, master, container, state, n, int(x * 4), int(y * 4)))
assert pos == len(d), (pos, len(d))
open("lists.txt", "w").write("\n".join(out) + "\n")
)PY";
    {
        std::ofstream f("lists_check.py");
        f << script;
    }
    ASSERT_EQ(std::system("python3 lists_check.py"), 0);
    std::ifstream f("lists.txt");
    std::stringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), expected.str());
}

// Two runs of the same game on a non-square map, with dying units, decaying corpses and pooled
// objects, keep equal random states and equal object records every tick.
TEST(ObjectList, TwoRunsStayInStep) {
    auto run = [](std::vector<std::pair<uint32_t, Bytes>>& trace) {
        auto w = small_world(40, 17);
        if (!w) return;
        // The test drives the world from outside its update: its draws are the world's.
        VOK_Sim_Scope in_world(w->sim_context());
        VOK_Random::set_state(77);
        VOK_Player* p = w->get_player(1);
        for (int i = 0; i < 30; ++i)
            make(*w, 1, i % 3 == 0 ? 3 : 2, 1.5f + float(i), 2.5f + float(i % 13));
        for (int tick = 0; tick < 60; ++tick) {
            if (tick % 5 == 0) make(*w, 2, 1, 3.5f, 3.5f)->kill(); // pooled sparks come and go
            if (tick % 7 == 0 && p->objects->count() > 0) {
                VOK_Static_Object* o =
                    p->objects->entries[static_cast<size_t>(VOK_Random::next() % p->objects->count())];
                const VOK_Attack_Pair hit{0, 12};
                o->take_damage(1, &hit, 1.0f, nullptr, nullptr, 0);
            }
            for (int i = 0; i < w->get_player_count(); ++i) {
                w->get_player(i)->objects->update();
                w->get_player(i)->late_pass_objects->update();
            }
            trace.emplace_back(VOK_Random::get_state(), save_all(*w));
        }
    };
    std::vector<std::pair<uint32_t, Bytes>> a, b;
    run(a);
    run(b);
    ASSERT_EQ(a.size(), 60u);
    // Per tick the random state and the records' size and CRC, then the last tick's records whole.
    std::string ticks;
    for (size_t t = 0; t < a.size(); ++t) {
        uint32_t crc = 0;
        crc32_update(a[t].second.data(), a[t].second.size(), &crc);
        char line[64];
        std::snprintf(line, sizeof line, "%zu %08x %zu %08x\n", t, a[t].first, a[t].second.size(), crc);
        ticks += line;
    }
    test_record("ticks", ticks);
    test_record("last-lists", a.back().second);
    for (size_t t = 0; t < a.size(); ++t) {
        ASSERT_EQ(a[t].first, b[t].first) << "tick " << t;
        ASSERT_EQ(a[t].second, b[t].second) << "tick " << t;
    }
}

TEST(ObjectList, PoolsTakeEndedTemporariesAndEmptyForANewGame) {
    auto w = small_world();
    ASSERT_TRUE(w);
    auto end = [&](VOK_Static_Object* o) {
        o->kill();
        int r = 0;
        for (int i = 0; i < 4 && r == 0; ++i)
            r = o->update();
        ASSERT_EQ(r, 2);
        o->remove_from_game();
    };
    VOK_Static_Object* spark1 = make(*w, 1, 1, 2.5f, 2.5f);
    VOK_Static_Object* spark2 = make(*w, 1, 1, 3.5f, 2.5f);
    VOK_Static_Object* bird = make(*w, 2, 5, 4.5f, 2.5f);
    end(spark1);
    end(spark2);
    end(bird);
    EXPECT_EQ(w->pooled_count(10), 2);
    EXPECT_EQ(w->pooled_count(20), 1);
    // Last in, first out, each level from its own pool.
    EXPECT_EQ(make(*w, 1, 1, 5.5f, 5.5f), spark2);
    EXPECT_EQ(make(*w, 1, 5, 6.5f, 5.5f), bird);
    EXPECT_EQ(w->pooled_count(20), 0);
    EXPECT_EQ(spark2->owner, w->get_player(1));

    EXPECT_TRUE(w->new_blank_map_game(2, 30, 20, 5, 1));
    EXPECT_EQ(w->pooled_count(10), 0);
}

// The node list by hand: nodes handed out at the front, removal by node or by search, the cursor
// stepping past a removed node, clearing with or without the objects.
TEST(ObjectList, NodeListLinksAndCursor) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* a = make(*w, 1, 0, 2.5f, 2.5f);
    VOK_Static_Object* b = make(*w, 1, 0, 3.5f, 2.5f);
    VOK_Static_Object* c = make(*w, 1, 0, 4.5f, 2.5f);
    VOK_Object_Node_List list;
    VOK_Object_Node* na = list.add(a);
    VOK_Object_Node* nb = list.add(b);
    list.add(c);
    ASSERT_TRUE(na && nb);
    auto order = [&] {
        std::vector<VOK_Static_Object*> v;
        for (VOK_Object_Node* n = list.first(); n; n = n->next) {
            if (n->next) {
                EXPECT_EQ(n->next->previous, n);
            }
            v.push_back(n->object);
        }
        return v;
    };
    EXPECT_EQ(order(), (std::vector<VOK_Static_Object*>{c, b, a}));
    EXPECT_EQ(list.find_by_id(b->id), b);
    list.cursor = nb;
    list.remove(b, nb);
    EXPECT_EQ(list.cursor, na);
    list.remove(b); // no longer there: nothing
    list.remove(a, nullptr);
    EXPECT_EQ(list.cursor, nullptr);
    EXPECT_EQ(order(), (std::vector<VOK_Static_Object*>{c}));
    EXPECT_EQ(list.count(), 1);
    list.clear_nodes(); // the objects stay in the world
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.take_front(), nullptr);
    EXPECT_EQ(w->get_object(c->id), c);
}
