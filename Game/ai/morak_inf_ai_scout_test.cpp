// The information module's own searches among what it remembers: the kaldrite a fetcher should go for
// and the market a trader should go to, on the small town of the rule tests.
#include "Engine/map/visible_map.h"
#include "Engine/objects/static_object.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"

#include <gtest/gtest.h>

using namespace ai_town_test;

namespace {

constexpr int16_t kaldrite = 285, fetcher = 20, market_b = 530;

struct Search_Town : Town {
    MORAK_InfAIModule* info = nullptr;
    MORAK_TacAIModule* tac = nullptr;
    VOK_Static_Object* unit = nullptr;
    explicit Search_Town(int players = 4) : Town(players) {
        if (!ready) return;
        info = &player(1)->playerAI->information;
        tac = &player(1)->playerAI->tactical;
        MORAK_Player* me = player(1);
        if (!me->visible_map) {
            me->owned_visible_map = std::make_unique<VOK_Player_Visible_Map>(world.map.get(), me);
            me->visible_map = me->owned_visible_map.get();
        }
        me->visible_map->set_all(255);
        // Nature's kaldrite type; player 1's fetcher stands at (5, 5).
        MORAK_Player* nature = player(0);
        nature->master_types.resize(1100);
        auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(kaldrite, 70, 10);
        t->object_class = 28;
        t->size_x = t->size_y = 0.3f;
        nature->master_types[kaldrite] = std::move(t);
        unit = finished(me, fetcher, 5.5f, 5.5f);
    }
    // A kaldrite of nature at (x, y), remembered by player 1, on ground player 1 has explored.
    VOK_Static_Object* stone(float x, float y) {
        VOK_Static_Object* k = finished(player(0), kaldrite, x, y);
        player(1)->visible_map->explore_rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x),
                                             static_cast<int>(y), 1);
        info->remember_object(k, 0);
        return k;
    }
    int32_t kaldrite_for_unit() {
        const MORAK_Seen_Record* r = info->find_kaldrite_to_fetch(unit->id);
        return r ? r->id : -1;
    }
};

TEST(MorakInfAISearches, KaldriteToFetchWeighsDistanceByTheEnemiesRememberedAround) {
    Search_Town t;
    ASSERT_TRUE(t.ready);
    EXPECT_EQ(t.kaldrite_for_unit(), -1); // none remembered

    VOK_Static_Object* far = t.stone(5.5f, 30.5f);  // 25 tiles away
    VOK_Static_Object* near = t.stone(5.5f, 18.5f); // 13 tiles away
    EXPECT_EQ(t.kaldrite_for_unit(), near->id);

    // Two enemy soldiers remembered within 5 tiles of the near one triple its score (13 x 3 > 25).
    for (VOK_Static_Object* o : {Search_Town::finished(t.player(2), fetcher, 7.5f, 19.5f),
                                 Search_Town::finished(t.player(2), fetcher, 3.5f, 17.5f)})
        t.info->remember_object(o, 0);
    EXPECT_EQ(t.kaldrite_for_unit(), far->id);

    // A kaldrite a Monk group already goes for is left to it; with both taken there is none.
    AIGroup* g = t.tac->create_group(group_monk);
    ASSERT_NE(g, nullptr);
    g->target_id = far->id;
    EXPECT_EQ(t.kaldrite_for_unit(), near->id);
    AIGroup* h = t.tac->create_group(group_monk);
    h->target_id = near->id;
    EXPECT_EQ(t.kaldrite_for_unit(), -1);
}

TEST(MorakInfAISearches, KaldriteToFetchSkipsCarriedDeadAndUnexploredOnesAndRefreshesItsRecord) {
    Search_Town t;
    ASSERT_TRUE(t.ready);
    VOK_Static_Object* a = t.stone(8.5f, 8.5f);
    VOK_Static_Object* b = t.stone(20.5f, 20.5f);
    ASSERT_EQ(t.kaldrite_for_unit(), a->id);

    // Carried: it lies inside another object.
    VOK_Static_Object* carrier = Search_Town::finished(t.player(2), fetcher, 8.5f, 9.5f);
    a->enter(carrier, 1);
    ASSERT_EQ(a->get_container(), carrier);
    EXPECT_EQ(t.kaldrite_for_unit(), b->id);
    a->leave_container();
    a->set_position(8.5f, 8.5f, 0.0f);
    EXPECT_EQ(t.kaldrite_for_unit(), a->id);

    // No longer alive.
    a->set_state(3);
    EXPECT_EQ(t.kaldrite_for_unit(), b->id);

    // On ground the player has never explored (it was remembered there, then carried off).
    t.player(1)->visible_map->set_all(255);
    EXPECT_EQ(t.kaldrite_for_unit(), -1);

    // Seen again elsewhere: the record takes the tile it lies on now.
    b->set_position(30.5f, 12.5f, 0.0f);
    t.player(1)->visible_map->explore_rect(30, 12, 30, 12, 1);
    const MORAK_Seen_Record* r = t.info->find_kaldrite_to_fetch(t.unit->id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, b->id);
    EXPECT_EQ(r->x, 30);
    EXPECT_EQ(r->y, 12);
}

TEST(MorakInfAISearches, TradeMarketIsTheNearestOfAPlayerWhoIsNoEnemyAndWorthTheWalk) {
    Search_Town t;
    ASSERT_TRUE(t.ready);
    // Every player has the town's types already (the fetcher stands on player 1's); each gains the
    // second market type.
    for (int n = 1; n <= 4; ++n) {
        auto m = building_test::building_type(market_b, 3, 1.0f, 10, 100);
        t.player(n)->master_types[market_b] = std::move(m);
    }
    // Player 4 is neutral toward player 1, and player 1 counts it as an enemy.
    t.player(4)->set_diplomacy_stance(1, 1);
    t.player(1)->set_diplomacy_stance(4, 3);
    auto remembered = [&](int owner, int16_t type, float x, float y) {
        VOK_Static_Object* o = Search_Town::finished(t.player(owner), type, x, y);
        t.info->write_seen_record(o->id, type, 3, static_cast<int>(x), static_cast<int>(y), 0, owner, 100, 0,
                                  0, 0.0f, 0.0f, 0.0f, o);
        return o;
    };
    auto market_for_unit = [&] {
        const MORAK_Seen_Record* r = t.info->find_trade_market(t.unit->id);
        return r ? r->id : -1;
    };
    VOK_Static_Object* ally = remembered(3, market, 5.5f, 30.5f);
    EXPECT_EQ(market_for_unit(), -1); // no market of its own to trade from

    Search_Town::finished(t.player(1), market, 30.5f, 30.5f);
    EXPECT_EQ(market_for_unit(), ally->id);

    // An enemy's market is never a trade partner, however near; a player who does not count player 1
    // as an enemy is, whatever player 1 thinks of it.
    remembered(2, market, 5.5f, 8.5f);
    EXPECT_EQ(market_for_unit(), ally->id);
    VOK_Static_Object* neutral = remembered(4, market, 5.5f, 20.5f);
    EXPECT_EQ(market_for_unit(), neutral->id);

    // A market standing against the own market is worth nothing to trade with, however near the
    // trader: the nearest other one is the ally's.
    remembered(3, market, 32.5f, 30.5f);
    t.unit->set_position(32.5f, 28.5f, 0.0f);
    EXPECT_EQ(market_for_unit(), ally->id);

    // The second market type counts only with an own market of that type; then the nearest wins.
    VOK_Static_Object* post = remembered(3, market_b, 25.5f, 29.5f);
    EXPECT_EQ(market_for_unit(), ally->id);
    Search_Town::finished(t.player(1), market_b, 5.5f, 5.5f);
    EXPECT_EQ(market_for_unit(), post->id);
}

} // namespace
