// Buildings: construction and completion, deleting and its refunds, repair costs, the statistics of
// a destroyed building, held units thrown out, and the saved record.
#include "Game/units/building_test_support.h"

#include "Engine/foundation/random.h"
#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Game/units/morak_action_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace morak_building_tests {

using namespace building_test;

TEST(Building, AFoundationFollowsTheWorkAndCompletes) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.make(hall, 10.5f, 10.5f);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->state, 0);
    EXPECT_EQ(b->is_placeholder(), 1);
    EXPECT_FLOAT_EQ(b->hit_points, 1.0f);
    EXPECT_EQ(b->get_construction_percent(), 0);
    struct Step {
        float work;
        int answer;
        float progress, hp;
    };
    // Construction time 10, 100 hit points: 4, 4, then the last cut to 2.
    const Step steps[] = {{4.0f, 0, 4.0f, 41.0f}, {4.0f, 0, 8.0f, 81.0f}, {4.0f, 1, 10.0f, 100.0f}};
    for (const Step& s : steps) {
        EXPECT_EQ(b->add_construction_progress(s.work), s.answer);
        EXPECT_FLOAT_EQ(b->build_progress, s.progress);
        EXPECT_FLOAT_EQ(b->hit_points, s.hp);
        EXPECT_EQ(b->is_placeholder(), 0);
    }
    EXPECT_EQ(b->state, 2);
    EXPECT_EQ(b->get_construction_percent(), 100);
    // Completion: storage, statistics and the game's event.
    EXPECT_FLOAT_EQ(f.attr(1, 32), 5.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 98), 150.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 165), 150.0f);
    EXPECT_EQ(f.w->app.count(105), 1u);
    // Completion draws one number and leaves the generator reseeded with it.
    MORAK_Building_Object* d = f.make(hall, 15.5f, 16.5f);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->add_construction_progress(4.0f), 0);
    VOK_Random::set_state(12345);
    const uint32_t drawn = static_cast<uint32_t>(VOK_Random::next());
    VOK_Random::set_state(12345);
    EXPECT_EQ(d->add_construction_progress(8.0f), 1);
    EXPECT_EQ(VOK_Random::get_state(), drawn);
    d->set_state(3);
    // More work, NaN or negative work changes nothing.
    EXPECT_EQ(b->add_construction_progress(3.0f), 1);
    MORAK_Building_Object* c = f.make(hall, 20.5f, 10.5f);
    EXPECT_EQ(c->add_construction_progress(NAN), 0);
    EXPECT_EQ(c->add_construction_progress(-2.0f), 0);
    EXPECT_FLOAT_EQ(c->build_progress, 0.0f);
    // A foundation without hit points takes no work.
    c->hit_points = 0.0f;
    EXPECT_EQ(c->add_construction_progress(2.0f), 1);
    EXPECT_FLOAT_EQ(c->build_progress, 0.0f);
    // Finished without the work (placed complete): full hit points.
    MORAK_Building_Object* placed = f.finished(hall, 15.5f, 4.5f);
    EXPECT_FLOAT_EQ(placed->hit_points, 100.0f);
    EXPECT_FLOAT_EQ(placed->build_progress, 10.0f);
    placed->set_state(3);
    // Death takes the storage back.
    b->set_state(3);
    EXPECT_FLOAT_EQ(f.attr(1, 32), 0.0f);
}

TEST(Building, DeletingRefundsTheUnbuiltShare) {
    struct Case {
        const char* what;
        float work;
        bool finish;
        float food, carbon;
    };
    const Case cases[] = {
        {"a placeholder: everything", 0.0f, false, 100.0f, 50.0f},
        {"at 3 of 10: 0.7", 3.0f, false, 70.0f, 35.0f},
        {"finished: nothing", 0.0f, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        MORAK_Building_Object* b = f.make(hall, 10.5f, 10.5f);
        if (c.work > 0.0f) b->add_construction_progress(c.work);
        if (c.finish) b->set_state(2);
        b->retire();
        EXPECT_FLOAT_EQ(f.attr(1, 0), c.food) << c.what;
        EXPECT_FLOAT_EQ(f.attr(1, 1), c.carbon) << c.what;
        EXPECT_FLOAT_EQ(b->hit_points, 0.0f) << c.what;
        // A second delete pays nothing more.
        b->retire();
        EXPECT_FLOAT_EQ(f.attr(1, 0), c.food) << c.what;
    }
}

TEST(Building, RepairCostsHalfThePriceForTheWholeBuilding) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    ASSERT_TRUE(b);
    b->hit_points = 0.0f + 1.0f;
    f.set(1, 0, 1000.0f);
    f.set(1, 1, 1000.0f);
    // Work 10 (the construction time) mends 100 hit points, cut to the 99 missing.
    EXPECT_TRUE(b->add_hit_points(10.0f));
    EXPECT_FLOAT_EQ(b->hit_points, 100.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 0), 1000.0f - 100.0f * 99.0f / 200.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 1), 1000.0f - 50.0f * 99.0f / 200.0f);
    // Unpaid: nothing changes.
    b->hit_points = 50.0f;
    f.set(1, 0, 0.0f);
    EXPECT_EQ(b->apply_heal_amount(10.0f, f.player(1)), 2);
    EXPECT_FLOAT_EQ(b->hit_points, 50.0f);
}

TEST(Building, ADestroyedBuildingCountsForBothSides) {
    Fixture f(30, 20);
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f, 1);
    ASSERT_TRUE(b);
    const VOK_Attack_Pair hit{4, 500};
    b->take_damage(1, &hit, 1.0f, f.player(2), nullptr, 0);
    EXPECT_LT(b->hit_points, 1.0f);
    // Player 2 destroyed a building of player 1 (not of class 34 or 36); the cost sum is 150.
    EXPECT_FLOAT_EQ(f.attr(2, 43), 1.0f);
    EXPECT_FLOAT_EQ(f.attr(2, 170), 150.0f);
    EXPECT_FLOAT_EQ(f.attr(2, 1 + 117), 1.0f);
    EXPECT_FLOAT_EQ(f.attr(2, 1 + 125), 150.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 155), 1.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 152), 150.0f);
    EXPECT_FLOAT_EQ(f.attr(1, 2 + 143), 1.0f);
    EXPECT_FLOAT_EQ(f.attr(2, 20), 0.0f);
}

TEST(Building, AStartedFoundationDeletesOverlappingPlaceholders) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* mine = f.make(hall, 10.5f, 10.5f, 1);
    MORAK_Building_Object* theirs = f.make(hall, 12.5f, 11.5f, 2);
    MORAK_Building_Object* apart = f.make(hall, 16.5f, 10.5f, 2);
    ASSERT_TRUE(mine && theirs && apart);
    mine->add_construction_progress(1.0f);
    EXPECT_GE(theirs->state, 3);
    EXPECT_FLOAT_EQ(f.attr(2, 0), 100.0f);
    EXPECT_FLOAT_EQ(f.attr(2, 1), 50.0f);
    EXPECT_EQ(apart->state, 0);
}

// The record written and read back gives the same bytes; bad queues are refused.
std::vector<uint8_t> record_of(const VOK_Static_Object& o) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    o.save(out);
    return bw.data();
}

// Reads a record into a building of its own (never entered in the lists); 1 when read whole.
int load_into(Fixture& f, const std::vector<uint8_t>& bytes, std::unique_ptr<MORAK_Building_Object>* made) {
    if (bytes.empty() || bytes[0] != 80) return 0;
    Byte_Reader r(bytes.data() + 1, bytes.size() - 1);
    VOK_Memory_In in(r);
    auto b = std::make_unique<MORAK_Building_Object>(f.w.get());
    const int ok = b->load(in, f.w.get()) && !in.failed() && in.remaining() == 0;
    if (made) *made = std::move(b);
    return ok;
}

// Lets go of a building made by load_into without reaching the owner's lists.
void drop(std::unique_ptr<MORAK_Building_Object>& b) {
    if (b) b->owner = nullptr;
    b.reset();
}

TEST(Building, RecordRoundTripsAndRefusesBadQueues) {
    Fixture f;
    ASSERT_TRUE(f.w);
    f.w->loaded_sub_version = MORAK_Building_Object::pending_command_sub_version;
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    ASSERT_TRUE(b);
    f.set(1, 0, 1000.0f);
    b->queue_unit(soldier, 3);
    b->pending_command = 1;
    b->set_gather_point(4.5f, 6.25f, -1, -1);
    b->gate_close_timer = 0.25f;
    b->build_plan_id = 77;
    const std::vector<uint8_t> first = record_of(*b);
    std::unique_ptr<MORAK_Building_Object> c;
    ASSERT_EQ(load_into(f, first, &c), 1);
    EXPECT_EQ(c->queue_total, 3);
    EXPECT_EQ(c->gather_point_set, 1);
    EXPECT_FLOAT_EQ(c->gather_y, 6.25f);
    EXPECT_EQ(c->build_plan_id, 77);
    EXPECT_EQ(c->pending_command, 1);
    EXPECT_EQ(record_of(*c), first);
    drop(c);
    // Records before the marker (sub-version 2.6 and down to the full record) load with none pending.
    f.w->loaded_sub_version = 2.6f;
    ASSERT_EQ(load_into(f, std::vector<uint8_t>(first.begin(), first.end() - 4), &c), 1);
    EXPECT_EQ(c->pending_command, 0);
    EXPECT_EQ(c->queue_total, 3);
    drop(c);
    f.w->loaded_sub_version = MORAK_Building_Object::pending_command_sub_version;
    // The queue: capacity 10, the entry (soldier, 3), nine empty ones, 1 entry, 3 units.
    const uint8_t head[6] = {10, 0, soldier, 0, 3, 0};
    const auto at = std::search(first.begin(), first.end(), head, head + 6);
    ASSERT_NE(at, first.end());
    const size_t capacity_at = size_t(at - first.begin());
    struct Bad {
        const char* what;
        size_t offset;
        int16_t value;
    };
    const Bad cases[] = {
        {"capacity 21", capacity_at, 21},
        {"a count of 0", capacity_at + 4, 0},
        {"a type the owner lacks", capacity_at + 2, 35},
        {"entries beyond the capacity", capacity_at + 2 + 40, 11},
        {"a total that is not the counts'", capacity_at + 2 + 42, 4},
        {"a total above 15", capacity_at + 2 + 42, 16},
        {"a pending-command marker of 2", first.size() - 4, 2},
    };
    for (const Bad& bad : cases) {
        std::vector<uint8_t> bytes = first;
        std::memcpy(bytes.data() + bad.offset, &bad.value, 2);
        EXPECT_EQ(load_into(f, bytes, nullptr), 0) << bad.what;
    }
    // Cut short anywhere: refused, never read past the end.
    for (size_t n = first.size() - 1; n > first.size() - 60; --n) {
        EXPECT_EQ(load_into(f, std::vector<uint8_t>(first.begin(), first.begin() + long(n)), nullptr), 0)
            << n;
    }
}

// With TARNHOLT_BUILDING_RECORDS set to a folder, a saved building for
// tools/tests/building_record_checks.py: building.bin the record (type code 80 first) and building.at the
// offset of the building's part (the combat record's length) with the values it holds.
TEST(Building, RecordForTheOutsideReader) {
    const char* folder = std::getenv("TARNHOLT_BUILDING_RECORDS");
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    MORAK_Building_Object* annex = f.finished(wall, 12.5f, 10.5f);
    ASSERT_TRUE(b && annex);
    f.set(1, 0, 1000.0f);
    b->queue_unit(soldier, 2);
    b->queue_unit(pillar, 0);
    b->set_gather_point(4.5f, 6.25f, annex->id, wall);
    b->linked_ids[1] = annex->id;
    b->gate_end_a[0] = 3;
    b->gate_end_b[1] = 9;
    b->gate_close_timer = 0.25f;
    b->build_plan_id = 77;
    b->pending_command = 1;
    // A train action running for the first unit.
    b->production_actions->push(
        std::make_unique<MORAK_Action>(b, 102, nullptr, nullptr, -1.0f, -1.0f, -1.0f));
    Byte_Writer engine;
    VOK_Memory_Out eo(engine);
    b->MORAK_Combat_Object::save(eo);
    const std::vector<uint8_t> rec = record_of(*b);
    EXPECT_GT(rec.size(), engine.size() + 100);
    if (!folder) return;
    const std::string base = std::string(folder) + "/building";
    FILE* out = std::fopen((base + ".bin").c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(rec.data(), 1, rec.size(), out);
    std::fclose(out);
    FILE* t = std::fopen((base + ".at").c_str(), "w");
    ASSERT_TRUE(t);
    std::fprintf(t, "%zu %d %d %d %d %d\n", engine.size(), b->build_plan_id, annex->id, int(soldier),
                 b->queue_total, int(wall));
    std::fclose(t);
}

// A trader's load home: the gaps to the footprint less a tile, at least 0.1, by the map width, worked
// by hand for the 3x3 hall at (10.5, 10.5) on a 30-tile-wide map.
TEST(Building, TravelEstimateByTheGapToTheFootprint) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    ASSERT_TRUE(b);
    struct Case {
        float x, y, rate, speed, want;
    };
    const float least = 0.1f * (0.1f / 30.0f + 0.3f) * 2.0f * 2.0f / 1.0f;
    const Case cases[] = {
        {12.5f, 10.5f, 2.0f, 1.0f, least},                               // beside the footprint
        {18.5f, 10.5f, 2.0f, 1.0f, 4.0f * (4.0f / 30.0f + 0.3f) * 4.0f}, // 8 in x: f = 8 - 3 - 1
        {10.5f, 1.5f, 1.0f, 2.0f, 5.0f * (5.0f / 30.0f + 0.3f) * 1.0f},  // 9 in y: e = 9 - 3 - 1
        {18.5f, 18.5f, 2.0f, 1.0f, std::sqrt(32.0f) * (std::sqrt(32.0f) / 30.0f + 0.3f) * 4.0f},
        {18.5f, 10.5f, 2.0f, 0.0f, 0.0f}, // a unit that does not move
        {18.5f, 10.5f, 2.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b->travel_estimate(c.x, c.y, c.rate, c.speed), c.want)
            << c.x << " " << c.y << " " << c.speed;
}

// A foundation shows its work through its construction picture's facets (walls: its frames), and the
// finished building its standing picture.
TEST(Building, AFoundationShowsItsWorkByFacet) {
    Fixture f;
    ASSERT_TRUE(f.w);
    VOK_Sprite site_picture(int16_t(5));
    site_picture.angle_count = 4;
    site_picture.frames_per_angle = 1;
    auto* type = static_cast<MORAK_Master_Building_Object*>(f.w->get_player(1)->get_master_type(hall));
    type->construction_sprite = &site_picture;
    MORAK_Building_Object* b = f.make(hall, 10.5f, 10.5f);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->sprite, &site_picture);
    struct Step {
        float work;
        int facet;
    };
    // Of 10: 2.4 shows facet 0, 2.5 facet 1 (2.5 x 4 / 10), 7.5 facet 3; the last facet holds to the end.
    const Step steps[] = {{2.4f, 0}, {0.1f, 1}, {2.5f, 2}, {2.5f, 3}, {2.0f, 3}};
    for (const Step& s : steps) {
        b->add_construction_progress(s.work);
        b->update();
        EXPECT_EQ(b->facet, s.facet) << b->build_progress;
    }
    EXPECT_EQ(b->state, 0);
    b->add_construction_progress(1.0f);
    EXPECT_EQ(b->state, 2);
    EXPECT_NE(b->sprite, &site_picture);
    type->construction_sprite = nullptr;
}

// A passive building rests in its owner's visibility list and is not updated; damage wakes it. A
// finished stone wall (id 72) of a seat's player becomes passive; nature's does not.
TEST(Building, APassiveBuildingRestsUntilHit) {
    Fixture f;
    ASSERT_TRUE(f.w);
    for (int n : {0, 1}) {
        VOK_Player* p = f.w->get_player(n);
        p->master_types.resize(73);
        p->master_types[72] = building_type(72, 6, 0.5f, 4, 50);
    }
    MORAK_Building_Object* piece = f.make(72, 5.5f, 5.5f);
    MORAK_Building_Object* natures = f.make(72, 9.5f, 5.5f, 0);
    ASSERT_TRUE(piece && natures);
    EXPECT_EQ(piece->add_construction_progress(4.0f), 1);
    EXPECT_EQ(natures->add_construction_progress(4.0f), 1);
    EXPECT_EQ(piece->is_passive, 1);
    EXPECT_EQ(natures->is_passive, 0);
    VOK_Object_Visibility_List* seen = f.w->get_player(1)->get_visibility_list();
    EXPECT_EQ(seen->count(), 1);
    piece->update(); // the move into the resting list
    EXPECT_EQ(piece->resting, 1);
    EXPECT_EQ(piece->rest_pending, 0);
    const VOK_Attack_Pair hit{4, 10};
    piece->take_damage(1, &hit, 1.0f, f.w->get_player(2), nullptr, 1);
    EXPECT_EQ(piece->is_passive, 0);
    EXPECT_EQ(piece->resting, 0);
    EXPECT_EQ(seen->count(), 0);
    EXPECT_LT(piece->hit_points, 50.0f);
    // Made passive again and woken by something else, its next update makes it active.
    piece->set_passive(1);
    piece->update();
    piece->set_resting(0);
    piece->update();
    EXPECT_EQ(piece->is_passive, 0);
    EXPECT_EQ(seen->count(), 0);
}

// The building record fuzzer's seeds: the flags byte, then a record without its type code (a finished
// hall with a queue, a gather point and a running train action; a placeholder; a foundation part
// built; a passive wall; and the short block of the files from before the building's own record,
// under the old-file flag). They are written to the folder TARNHOLT_BUILDING_SEEDS names (to renew
// fuzz/seeds/building_record_fuzz), else to the test's own working folder, where every write is checked.
TEST(Building, SeedsForTheRecordFuzzer) {
    const char* named = std::getenv("TARNHOLT_BUILDING_SEEDS");
    const std::string folder = named ? named : "building_record_seeds";
    if (!named) std::filesystem::create_directories(folder);
    Fixture f;
    ASSERT_TRUE(f.w);
    f.set(1, 0, 1000.0f);
    f.set(1, 1, 1000.0f);
    auto write = [&](const char* name, uint8_t flags, const std::vector<uint8_t>& rec) {
        FILE* out = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_TRUE(out);
        ASSERT_GT(rec.size(), 1u) << name;
        std::fputc(flags, out);
        EXPECT_EQ(std::fwrite(rec.data() + 1, 1, rec.size() - 1, out), rec.size() - 1) << name;
        EXPECT_EQ(std::fclose(out), 0) << name;
    };
    MORAK_Building_Object* hall_ = f.finished(hall, 10.5f, 10.5f);
    hall_->queue_unit(soldier, 3);
    hall_->set_gather_point(4.5f, 6.25f, 0, hall);
    hall_->linked_ids[1] = 1;
    hall_->production_actions->push(
        std::make_unique<MORAK_Action>(hall_, 102, nullptr, nullptr, -1.0f, -1.0f, -1.0f));
    write("hall_queue.bin", 5, record_of(*hall_));
    write("hall_queue_retired_new_owner.bin", 0xc3, record_of(*hall_));
    MORAK_Building_Object* site = f.make(hall, 20.5f, 10.5f);
    write("placeholder.bin", 3, record_of(*site));
    site->add_construction_progress(3.0f);
    write("foundation.bin", 7, record_of(*site));
    MORAK_Building_Object* piece = f.finished(wall, 20.5f, 16.5f);
    piece->set_passive(1);
    write("passive_wall.bin", 2, record_of(*piece));
    // The short block: plan id, lock, placeholder flag, proxy id and four linked ids.
    std::vector<uint8_t> old = record_of(*hall_);
    Byte_Writer engine;
    VOK_Memory_Out eo(engine);
    hall_->MORAK_Combat_Object::save(eo);
    old.assign(engine.data().begin(), engine.data().end());
    Byte_Writer block;
    block.i32(9);
    block.u8(1);
    block.u8(0);
    block.i32(-1);
    for (int32_t id : {0, -1, 1, -1})
        block.i32(id);
    old.insert(old.end(), block.data().begin(), block.data().end());
    write("short_block.bin", 0x24, old);
}

} // namespace morak_building_tests

namespace morak_building_tests {

// A finished building of class 18 shows its type's overlay while it stands on ground marked for its
// owner or an ally and drops it elsewhere; a foundation and a dead building show none, nor do the
// excepted ids. An upgrade of the player's type swaps the old type's overlay for the new one's.
TEST(Building, TheMarkedGroundOverlayFollowsTheMarkTheStateAndTheType) {
    Fixture f;
    ASSERT_TRUE(f.w);
    VOK_Sprite* overlay = f.w->sprites->get(1);
    ASSERT_NE(overlay, nullptr);
    VOK_Sprite other(int16_t(2));
    MORAK_Player* p = f.player(1);
    for (int n = 1; n <= 2; ++n) {
        auto* h = static_cast<MORAK_Master_Building_Object*>(f.w->get_player(n)->get_master_type(hall));
        h->object_class = 18;
        h->marked_overlay_sprite = overlay;
    }
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    MORAK_Building_Object* site = f.make(hall, 20.5f, 10.5f);
    ASSERT_TRUE(b && site);
    ASSERT_NE(b->get_sprite_instances(), nullptr);
    ASSERT_NE(site->get_sprite_instances(), nullptr);
    auto shown = [](MORAK_Building_Object* o, const VOK_Sprite* s) {
        return o->get_sprite_instances()->contains(s);
    };
    VOK_Tile* t = f.w->map->tile_at(10, 10);
    f.w->map->tile_at(20, 10)->area_mask = 1;
    struct Step {
        const char* what;
        uint8_t mask, ally_mask;
        bool shown;
    };
    const Step steps[] = {
        {"unmarked", 0, 0, false},          {"owner's mark", 1, 0, true},   {"again: still one", 1, 0, true},
        {"a stranger's mark", 2, 0, false}, {"an ally's mark", 2, 3, true}, {"mark gone", 0, 3, false},
    };
    for (const Step& s : steps) {
        t->area_mask = s.mask;
        p->ally_mask = s.ally_mask;
        b->update();
        site->update();
        EXPECT_EQ(shown(b, overlay), s.shown) << s.what;
        EXPECT_FALSE(shown(site, overlay)) << s.what;
    }
    p->ally_mask = 0;

    // The player's type becomes one with another overlay.
    t->area_mask = 1;
    b->update();
    ASSERT_TRUE(shown(b, overlay));
    const int upgraded = 35; // a free slot
    ASSERT_EQ(p->get_master_type(upgraded), nullptr);
    auto up = building_type(upgraded, 18, 1.5f, 10, 100);
    up->marked_overlay_sprite = &other;
    p->master_types[size_t(upgraded)] = std::move(up);
    p->upgrade_object_type(hall, upgraded);
    EXPECT_FALSE(shown(b, overlay));
    EXPECT_TRUE(shown(b, &other));

    // Death takes it off.
    b->set_state(3);
    EXPECT_FALSE(shown(b, &other));
    b->get_sprite_instances()->clear(); // the local sprite goes before the building
    for (int16_t type : {int16_t(hall), int16_t(upgraded)})
        static_cast<MORAK_Master_Building_Object*>(p->get_master_type(type))->marked_overlay_sprite = nullptr;
}

} // namespace morak_building_tests
