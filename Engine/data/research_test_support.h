#pragma once
// Fixtures of the effect, research and tech tree tests: a player that records the master type
// commands it receives and owns a research state, a world that hands out a research list.
#include "Engine/data/effect_table.h"
#include "Engine/data/research_list.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <memory>
#include <string>
#include <vector>

namespace research_test {

class Player : public VOK_Player {
  public:
    Player(VOK_Game_World* w, int n) : VOK_Player(w, n, 1) {
        attributes.assign(200, 0.0f);
        // Stances toward all nine player numbers, whatever the world held when it was made.
        stances.assign(9, 3);
        stances[static_cast<size_t>(n)] = 0;
    }
    VOK_Player_Research* get_research_state() override { return research.get(); }
    void set_object_type_attribute(int t, int c, float v, uint8_t a) override { log("set", t, c, v, a); }
    void add_object_type_attribute(int t, int c, float v, uint8_t a) override { log("add", t, c, v, a); }
    void multiply_object_type_attribute(int t, int c, float v, uint8_t a) override { log("mul", t, c, v, a); }
    void upgrade_object_type(int from, int to) override { log("upgrade", from, to, 0, 0); }
    void add_history_event(int kind, float, float, uint8_t) override { history.push_back(kind); }

    void log(const char* op, int a, int b, float v, int c) {
        calls.push_back(std::string(op) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(static_cast<int>(v)) + " " + std::to_string(c));
    }
    std::unique_ptr<VOK_Player_Research> research;
    std::vector<std::string> calls;
    std::vector<int> history;
};

// The application's answers to the research states, installed on a world while it lives (as the
// application object installs its own).
class App_Services : public VOK_World_Services {
  public:
    explicit App_Services(VOK_Game_World& w) : world(w), saved(w.services) { w.services = this; }
    ~App_Services() override { world.services = saved; }
    App_Services(const App_Services&) = delete;
    App_Services& operator=(const App_Services&) = delete;
    int difficulty() const override { return difficulty_level; }
    int all_techs() const override { return all_techs_on; }
    int terminate_the_commander() const override { return terminate_the_commander_on; }
    int death_match() const override { return death_match_on; }

    int difficulty_level = 2;
    int all_techs_on = 0;
    int terminate_the_commander_on = 0;
    int death_match_on = 0;

  private:
    VOK_Game_World& world;
    VOK_World_Services* saved;
};

class World : public VOK_Game_World {
  public:
    VOK_Research_List* get_research_list() const override { return research_list; }
    VOK_Research_List* research_list = nullptr;
};

// A research record with the given prerequisites (required count = how many), time and one cost.
inline VOK_Research research(std::initializer_list<int16_t> prerequisites, int required, int time,
                             int16_t cost_type = -1, int16_t cost_amount = 0, int16_t effect = -1) {
    VOK_Research r;
    int i = 0;
    for (int16_t p : prerequisites)
        r.prerequisites[i++] = p;
    r.required_count = static_cast<int16_t>(required);
    r.research_time = static_cast<int16_t>(time);
    r.effect = effect;
    if (cost_type >= 0) {
        r.cost_types[0] = cost_type;
        r.cost_amounts[0] = cost_amount;
        r.cost_used[0] = 1;
    }
    r.name = "R";
    return r;
}

} // namespace research_test
