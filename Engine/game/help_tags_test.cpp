// The help text tags with the application's help figures: the panels' tags, the figures the
// application finds for them in the current player's or the world's data.
#include "Engine/data/civilization.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/data/research_test_support.h"
#include "Engine/data/text_in.h"
#include "Engine/game/base_game.h"
#include "Engine/game/startup_record.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A type of the given code with fixed figures: costs 40 of resource 1, 25 of 3 and 5 of 2.
class Type : public VOK_Master_Static_Object {
  public:
    explicit Type(uint8_t code) { type_code = code; }
    bool get_help_figures(VOK_Help_Figures* out) const override {
        out->cost_types[0] = 1, out->cost_amounts[0] = 40, out->cost_used[0] = 1;
        out->cost_types[1] = 3, out->cost_amounts[1] = 25, out->cost_used[1] = 1;
        out->cost_types[2] = 2, out->cost_amounts[2] = 5, out->cost_used[2] = 1;
        out->hit_points = 45, out->attack = 6, out->range = 4.9f, out->armor = 1, out->pierce_armor = 2;
        out->garrison = 10;
        return true;
    }
};

class World : public VOK_Game_World {
  public:
    VOK_Research_List* get_research_list() const override { return list; }
    VOK_Research_List* list = nullptr;
};

class Player : public VOK_Player {
  public:
    explicit Player(VOK_Game_World* w) : VOK_Player(w, 1, 1) { attributes.assign(100, 0.0f); }
    VOK_Player_Research* get_research_state() override { return research.get(); }
    std::unique_ptr<VOK_Player_Research> research;
};

// A start-up record for the application object (no set-up run, no instance lock).
VOK_Startup_Record* test_startup_record() {
    static VOK_Startup_Record record;
    static bool filled = false;
    if (!filled) {
        vok_fill_startup_record(&record, nullptr, nullptr, "", 1);
        record.single_instance = 0;
        filled = true;
    }
    return &record;
}

// Labels as short words so the tests read plainly: "C:" cost, "H:" hit points, ...
class Game : public VOK_Base_Game {
  public:
    Game() : VOK_Base_Game(test_startup_record(), 0) {}
    char* load_string(int id, char* buf, int length) override {
        const char* text = "";
        switch (id) {
        case 20200:
            text = "C:";
            break;
        case 20201:
            text = "H:";
            break;
        case 20202:
            text = "A:";
            break;
        case 20203:
            text = "R:";
            break;
        case 20204:
            text = "M:";
            break;
        case 20205:
            text = "P:";
            break;
        case 20206:
            text = "G:";
            break;
        case 4301:
            text = "food";
            break;
        case 4302:
            text = "wood";
            break;
        case 4304:
            text = "gold";
            break;
        default:
            break; // 4303 missing: adds nothing
        }
        std::snprintf(buf, length, "%s", text);
        return buf;
    }
    // The world is the test's: the application object must not delete it.
    ~Game() override { world = nullptr; }
};

std::string expand(const char* text, int index, int mode) {
    char out[512];
    pnl_txt::expand_tags(text, out, sizeof out, index, mode);
    return out;
}

} // namespace

TEST(TagValues, WithAndWithoutACurrentPlayer) {
    VOK_Base_Game* saved = vok_game;
    {
        Game game;
        World world;
        game.world = &world;
        // The world's first civilization: slot 0 a unit, slot 1 a building, slot 2 a missile.
        const std::string entry = "Civ None 0 0 70 71 72 73 0 1\n";
        VOK_Text_In in(entry.data(), entry.size());
        world.civilizations.push_back(std::make_unique<VOK_Civilization>(in));
        VOK_Civilization& civ = *world.civilizations[0];
        civ.master_types.push_back(std::make_unique<Type>(70));
        civ.master_types.push_back(std::make_unique<Type>(80));
        civ.master_types.push_back(std::make_unique<Type>(60));
        VOK_Research_List list;
        VOK_Research r;
        r.cost_types[0] = 1, r.cost_amounts[0] = 90, r.cost_used[0] = 1;
        r.cost_types[1] = 0, r.cost_amounts[1] = 20, r.cost_used[1] = 1;
        list.records.push_back(r);
        world.list = &list;

        struct Case {
            const char* text;
            int index, mode;
            const char* out;
        } cases[] = {
            {"<cost>", 0, 0, "C:40 wood, 5 , 25 gold"}, // label 4303 is missing: nothing stands for it
            {"<hp>/<attack>/<range>", 1, 0, "H:45/A:6/R:4"},
            {"<armor> <PierceArmor> <garrison>", 0, 0, "M:1 P:2 G:10"},
            {"<hp> again >", 0, 0, "H:45 again H:45"},
            {"<hp><cost>", 2, 0, "<invalid tag>C:"}, // a missile has no figures
            {"<hp><cost>", 9, 0, "<invalid tag>C:"}, // index outside the table
            {"<cost>", 0, 1, "C:20 food, 90 wood"},  // technology: base costs
            {"<hp>", 0, 1, "<invalid tag>"},
            {"<hp><cost>", 0, 5, "<invalid tag>C:40 wood, 5 , 25 gold"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(expand(c.text, c.index, c.mode), c.out) << c.text << " " << c.mode;

        // With a current player: its own types and its adjusted research costs.
        world.players.resize(2);
        world.players[1] = std::make_unique<Player>(&world);
        Player& player = static_cast<Player&>(*world.players[1]);
        player.master_types.push_back(nullptr);
        player.master_types.push_back(std::make_unique<Type>(80));
        player.research = std::make_unique<VOK_Player_Research>(&list, &player, false);
        player.research->set_cost(0, 1, 10, 1);
        world.viewed_player = 1;
        EXPECT_EQ(expand("<cost>", 0, 1), "C:20 food, 100 wood");
        EXPECT_EQ(expand("<cost>", 3, 1), "C:");
        EXPECT_EQ(expand("<hp>", 1, 0), "H:45");
        EXPECT_EQ(expand("<hp>", 0, 0), "<invalid tag>");
        civ.master_types.clear();
        world.players.clear(); // before the research list it points at
    }
    vok_game = saved;
}
