// Copies under fog: the watch list's copies for players that lose sight of a dying unit, copies that
// go when their owner sees the place again, duplicates, saved copies, and lists that never read an
// object that is gone.
#include "Engine/data/data_io.h"
#include "Engine/data/master_moving_object.h"
#include "Engine/data/sprite.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

namespace fog_copy_tests {

using namespace objects_test;

namespace {

// The combat world with the copy type (243) for every player; the soldiers of player 2 are watched
// while they die (fog copy mode 2).
std::unique_ptr<VOK_Game_World> fog_world() {
    auto w = small_world();
    if (!w) return nullptr;
    add_combat_types(*w);
    add_copy_type(*w);
    for (int i = 0; i < w->get_player_count(); ++i)
        w->get_player(i)->get_master_type(soldier_type)->fog_copy_mode = 2;
    return w;
}

VOK_Combat_Object* fighter(VOK_Game_World& w, int player, float x, float y) {
    VOK_Player* p = w.get_player(player);
    return new VOK_Combat_Object(p->get_master_type(soldier_type), p, x, y, 0.0f, 1);
}

uint32_t& cell(VOK_Game_World& w, int x, int y) {
    return w.map->unified_visible_map->row(y)[x];
}

std::vector<VOK_Doppleganger_Object*> copies_of(VOK_Player* p) {
    std::vector<VOK_Doppleganger_Object*> v;
    for (VOK_Static_Object* o : p->late_pass_objects->entries)
        if (o && o->type_code == 25 && o->state < 3) v.push_back(static_cast<VOK_Doppleganger_Object*>(o));
    return v;
}

VOK_Doppleganger_Object* copy_for(VOK_Game_World& w, int player, VOK_Static_Object* source) {
    VOK_Player* p = w.get_player(player);
    auto* type =
        static_cast<VOK_Master_Copy_Object*>(p->get_master_type(VOK_Doppleganger_Object::copy_type_id));
    return static_cast<VOK_Doppleganger_Object*>(
        type->make_copy_object(p, source->x, source->y, source->z, source));
}

} // namespace

TEST(FogCopy, ADyingUnitLeavesACopyForThePlayerThatLosesSightOfIt) {
    auto w = fog_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* u = fighter(*w, 2, 5.5f, 5.5f);
    u->facet = 3;
    // Players 1 and 2 see the tile and have explored it.
    cell(*w, 5, 5) = 0x6u | 0x60000u;
    u->set_state(3);
    VOK_Object_Watch_List* watch = w->get_player(2)->watch_list.get();
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->count(), 1);
    EXPECT_TRUE(copies_of(w->get_player(1)).empty()) << "player 1 still sees it";
    // Only explored bits change: no copy.
    cell(*w, 5, 5) |= 0x10000u;
    watch->update();
    EXPECT_TRUE(copies_of(w->get_player(1)).empty());
    // Player 1 loses sight: player 1, and only player 1, gets a copy with the unit's look.
    cell(*w, 5, 5) &= ~0x2u;
    watch->update();
    const auto copies = copies_of(w->get_player(1));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies_of(w->get_player(2)).empty()) << "never a copy of one's own object";
    VOK_Doppleganger_Object* c = copies[0];
    EXPECT_EQ(c->get_source(), u);
    EXPECT_EQ(c->source_id, u->id);
    EXPECT_EQ(c->source_owner_number, 2);
    EXPECT_EQ(c->x, u->x);
    EXPECT_EQ(c->facet, 3);
    EXPECT_EQ(c->sprite, u->sprite);
    // Player 1 sees the place again: the copy goes in its next update.
    w->get_player(1)->visible_mask = 0x2u;
    c->update();
    EXPECT_EQ(c->state, 2);
    cell(*w, 5, 5) |= 0x2u;
    c->update();
    EXPECT_GE(c->state, 7);
}

TEST(FogCopy, DuplicatesAreReplacedOrHiddenFromTheOtherOwner) {
    auto w = fog_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* deer = fighter(*w, 0, 7.5f, 7.5f);
    VOK_Doppleganger_Object* older = copy_for(*w, 1, deer);
    VOK_Doppleganger_Object* newer = copy_for(*w, 1, deer);
    EXPECT_GE(older->state, 7) << "the newer copy of the same player replaces the older";
    EXPECT_EQ(newer->state, 2);
    VOK_Doppleganger_Object* theirs = copy_for(*w, 2, deer);
    EXPECT_EQ(theirs->hidden_for, 0x2u);
    EXPECT_EQ(newer->hidden_for, 0x4u);
    // No source: the copy is killed at once.
    auto* type = static_cast<VOK_Master_Copy_Object*>(
        w->get_player(1)->get_master_type(VOK_Doppleganger_Object::copy_type_id));
    VOK_Static_Object* none = type->make_copy_object(w->get_player(1), 3.5f, 3.5f, 0.0f, nullptr);
    ASSERT_TRUE(none);
    EXPECT_GE(none->state, 7);
}

namespace {

// A building type that names the building it belongs to.
struct Annex_Type : VOK_Master_Combat_Object {
    using VOK_Master_Combat_Object::VOK_Master_Combat_Object;
    int16_t head = -1;
    int16_t get_head_building_id() const override { return head; }
};

} // namespace

// A copy of a building that belongs to a head building shows the head building's standing sprite,
// looked up among the source owner's types; gates, the type 335, other levels and a missing head type
// keep the source's own look.
TEST(FogCopy, ABuildingCopyTakesItsHeadBuildingsLook) {
    VOK_Sprite own(int16_t(1)), head_look(int16_t(2));
    struct Case {
        uint8_t code;
        int16_t id, object_class, head;
        bool head_look;
    };
    const Case cases[] = {
        {80, 20, 0, 21, true},  {80, 20, 8, 21, false}, {80, 335, 0, 21, false},
        {80, 20, 0, -1, false}, {80, 20, 0, 22, false}, {50, 20, 0, 21, false},
    };
    std::vector<std::unique_ptr<Annex_Type>> types;
    auto w = fog_world();
    ASSERT_TRUE(w);
    VOK_Player* owner = w->get_player(2);
    while (owner->master_types.size() < 23)
        owner->master_types.push_back(nullptr);
    auto keep = zero_type<Annex_Type>(21, 80, 50);
    keep->standing_sprite = &head_look;
    owner->master_types[21] = std::move(keep);
    float x = 2.5f;
    for (const Case& c : cases) {
        types.push_back(zero_type<Annex_Type>(c.id, c.code, 50));
        Annex_Type& t = *types.back();
        t.object_class = c.object_class;
        t.head = c.head;
        t.standing_sprite = &own;
        auto* wall = new VOK_Combat_Object(&t, owner, x, 4.5f, 0.0f, 1);
        x += 2.0f;
        ASSERT_EQ(wall->sprite, &own);
        VOK_Doppleganger_Object* copy = copy_for(*w, 1, wall);
        EXPECT_EQ(copy->sprite, c.head_look ? &head_look : &own)
            << int(c.code) << " " << c.id << " " << c.object_class << " " << c.head;
        EXPECT_EQ(copy->source_master, &t);
    }
}

TEST(FogCopy, SavedCopiesRelinkTheirSourceOrKeepTheOwnerNumber) {
    auto w = fog_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* u = fighter(*w, 2, 5.5f, 5.5f);
    VOK_Doppleganger_Object* c = copy_for(*w, 1, u);
    c->hidden_for = 0x8u;
    const std::vector<uint8_t> first = record_of(*c);
    ASSERT_EQ(first[0], 25);
    // The object list reads the type code byte ahead of each record.
    auto load = [](const std::vector<uint8_t>& record, VOK_Game_World* into) {
        Byte_Reader r(record.data() + 1, record.size() - 1);
        VOK_Memory_In in(r);
        return vok_load_object_by_type(record[0], in, into);
    };
    // With its source in the twin world: linked again, the same bytes.
    auto twin = fog_world();
    const std::vector<uint8_t> source_record = record_of(*u);
    ASSERT_TRUE(load(source_record, twin.get()));
    VOK_Static_Object* loaded = load(first, twin.get());
    ASSERT_TRUE(loaded);
    loaded->relink_after_load();
    auto* lc = static_cast<VOK_Doppleganger_Object*>(loaded);
    EXPECT_EQ(lc->source_id, u->id);
    EXPECT_NE(lc->get_source(), nullptr);
    EXPECT_EQ(lc->source_owner, twin->get_player(2));
    EXPECT_EQ(lc->hidden_for, 0x8u);
    EXPECT_EQ(record_of(*loaded), first);
    test_record("copy", first);
    // Without it: no source, the owner from the saved number.
    auto alone = fog_world();
    VOK_Static_Object* orphan = load(first, alone.get());
    ASSERT_TRUE(orphan);
    orphan->relink_after_load();
    auto* oc = static_cast<VOK_Doppleganger_Object*>(orphan);
    EXPECT_EQ(oc->get_source(), nullptr);
    EXPECT_EQ(oc->source_id, -1);
    EXPECT_EQ(oc->source_owner, alone->get_player(2));
    EXPECT_EQ(oc->state, 2);
    // A source owner that is no player, and a footprint the map never registered, are refused.
    const size_t block = first.size() - VOK_Doppleganger_Object::saved_block_size;
    for (auto [offset, value] : {std::pair<size_t, uint8_t>{13, 7}, {13, 0xFF}, {21, 9}}) {
        std::vector<uint8_t> bad = first;
        bad[block + offset] = value;
        if (offset == 13 && value == 0xFF) bad[block + 16] = 0xFF;
        auto other = fog_world();
        EXPECT_EQ(load(bad, other.get()), nullptr) << offset;
    }
    // A source type its owner lacks: the copy is killed at relinking.
    std::vector<uint8_t> no_type = first;
    no_type[block + 9] = 200;
    auto other = fog_world();
    VOK_Static_Object* typeless = load(no_type, other.get());
    ASSERT_TRUE(typeless);
    typeless->relink_after_load();
    EXPECT_GE(typeless->state, 7);
}

TEST(FogCopy, ListsForgetObjectsDestroyedInAnyGameState) {
    auto w = fog_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* u = fighter(*w, 2, 5.5f, 5.5f);
    VOK_Combat_Object* v = fighter(*w, 2, 6.5f, 5.5f);
    cell(*w, 5, 5) = 0x6u | 0x60000u;
    u->set_state(3);
    VOK_Player* p2 = w->get_player(2);
    EXPECT_EQ(p2->get_watch_list()->count(), 1);
    EXPECT_EQ(p2->get_watch_list()->add(u), 0) << "no object twice";
    EXPECT_EQ(w->get_player(1)->get_watch_list()->add(v), 0) << "only the player's own objects";
    EXPECT_EQ(p2->get_visibility_list()->add(v), 1);
    EXPECT_EQ(p2->get_visibility_list()->add(v), 0) << "the visibility list refuses duplicates";
    // A game that is not running (state 2): destroyed objects still leave both lists.
    w->game_state = 2;
    delete u;
    delete v;
    EXPECT_EQ(p2->get_watch_list()->count(), 0);
    EXPECT_EQ(p2->get_visibility_list()->count(), 0);
    p2->get_watch_list()->update();
    p2->get_visibility_list()->update();
}

TEST(FogCopy, TheVisibilityListRefilesWhatItsObjectsSee) {
    auto w = fog_world();
    ASSERT_TRUE(w);
    VOK_Combat_Object* hall = fighter(*w, 1, 6.5f, 6.5f);
    VOK_Player* p1 = w->get_player(1);
    ASSERT_EQ(p1->get_visibility_list()->add(hall), 1);
    cell(*w, 6, 6) = 0x4u;
    p1->get_visibility_list()->update();
    EXPECT_EQ(hall->seen_mask, 0x4u);
    EXPECT_NE(hall->index_entries[2], nullptr);
    // A large object also reads the cells above and to the left.
    hall->master->size_x = 1.5f;
    VOK_Combat_Object* big = fighter(*w, 1, 9.5f, 9.5f);
    ASSERT_EQ(p1->get_visibility_list()->add(big), 1);
    cell(*w, 8, 8) = 0x2u;
    p1->get_visibility_list()->update();
    EXPECT_EQ(big->seen_mask, 0x2u);
}

} // namespace fog_copy_tests
