/*
 * Runs the trigger system against a small real world and checks what its conditions answer, what
 * its effects do and what its saved block holds. Small_World ties a blank map game, a recording
 * host and the world's own trigger system together, and its helpers put a condition or effect into
 * a fresh trigger so that a test can evaluate or execute it directly, without waiting for an
 * update. Whatever the effects ask of the screen or speakers lands as text in Host::calls, so both
 * the content and the order of calls can be compared. The block tests go through save_block and
 * load_block, with Bytes building by hand the blocks that today's save does not write.
 */
#include "Game/world/morak_trigger.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/player.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/building_test_support.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morak_trigger_test {

// The machine's side, written down: every call the triggers make of the screen, views and sounds.
struct Host : MORAK_Trigger_Host {
    // The answers the host gives, set freely by a test before it evaluates or executes. By default
    // player 1 is viewing a game screen in a single-player game, and on_screen is -1, which
    // conditions 15 and 16 both take as not yet.
    int multi = 0, viewer = 1, screen = 1, on_screen = -1, indicators = 0, speaks = 1;
    // Compared by address, so with the default null no real object counts as selected.
    const VOK_Static_Object* selected = nullptr;
    std::vector<std::string> calls;
    int is_multiplayer() const override { return multi; }
    int viewing_player() const override { return viewer; }
    int speaks_for(int) const override { return speaks; }
    // Just id 77 has a text here. Any other id gives an empty string, which makes the triggers
    // fall back on the text stored with them.
    std::string get_string(int id) const override { return id == 77 ? "from the table" : ""; }
    void add_chat_message(const char* t) override { calls.push_back(std::string("chat ") + t); }
    void play_scenario_sound(const char* n) override { calls.push_back(std::string("sound ") + n); }
    void play_interface_sound(int i) override { calls.push_back("interface " + std::to_string(i)); }
    int has_game_screen() const override { return screen; }
    void show_instruction(int line, const char* t, int s, const char* snd) override {
        calls.push_back("show " + std::to_string(line) + " " + t + " " + std::to_string(s) + " " +
                        (snd ? snd : "-"));
    }
    void clear_instruction(int line) override { calls.push_back("clear " + std::to_string(line)); }
    void set_advanced_buttons(int on) override { calls.push_back("buttons " + std::to_string(on)); }
    int is_selected(const VOK_Static_Object* o) const override { return o == selected; }
    int resource_indicator_count() const override { return indicators; }
    // The same answer for whatever id is asked; a test picks it through on_screen.
    int is_object_on_screen(int32_t) const override { return on_screen; }
    void flash_object(int32_t id, int32_t ms) override {
        calls.push_back("flash " + std::to_string(id) + " " + std::to_string(ms));
    }
    void redraw_main_view() override { calls.push_back("redraw"); }
    void signal_object(int32_t id) override { calls.push_back("signal " + std::to_string(id)); }
    void objectives_changed() override { calls.push_back("objectives"); }
    void begin_wait() override { calls.push_back("wait"); }
    void end_wait() override { calls.push_back("end wait"); }
};

// Two players on a blank 16 x 16 map, each with master type 5 (a 1 x 1 post) in its table.
struct Small_World {
    MORAK_World world;
    Host host;
    // Bound by make(), which uses both world and host, so it has to stay declared after them:
    // members are initialised in the order of declaration. The reference and the host's address
    // given to the world also mean that a copied Small_World would still point into the first one.
    MORAK_Trigger_System& sys;
    // With posts false the players keep the type tables the new game gave them. The saved-game
    // test uses that, and add() must not be called then, as it relies on type 5 being there.
    explicit Small_World(bool posts = true) : sys(make(posts)) {}
    // Definitions first, then the map game, then the host, and the trigger system last, so that
    // the system handed back belongs to a world that is already complete.
    MORAK_Trigger_System& make(bool posts) {
        world_test::fill_definitions(world);
        EXPECT_TRUE(world.new_blank_map_game(2, 16, 16, 5, 1));
        world.set_trigger_host(&host);
        for (int n = 0; posts && n < world.player_count(); ++n) {
            VOK_Player* p = world.get_player(n);
            // Grows the table just far enough for index 5 to exist and never shrinks a longer one.
            if (p->master_types.size() < 6) p->master_types.resize(6);
            auto t = world_test::make_type(5, 3, "Post");
            // Sizes count from the centre to the edge, so 0.5 each way makes the post one tile
            // wide.
            t->size_x = t->size_y = 0.5f;
            t->size_z = 1.0f;
            t->hit_points = 50;
            p->master_types[5] = std::move(t);
        }
        return world.ensure_trigger_system();
    }
    VOK_Player* player(int n) { return world.get_player(n); }
    // Places a type 5 post for the player and sets its hit points to 50 outright, the figure the
    // damage tests subtract from.
    VOK_Static_Object* add(int owner, float x, float y) {
        VOK_Player* p = player(owner);
        VOK_Static_Object* o = world_test::add_object(world, p, p->master_types[5].get(), x, y);
        o->hit_points = 50.0f;
        return o;
    }
    // Makes a new trigger on each call, so conditions built one after another do not share a list.
    // The type has to be set before the parameters, because the type decides which indices
    // set_parameter accepts; a refused one fails the test with its type and index.
    MORAK_Trigger_Condition* condition(int type, std::vector<std::pair<int, int32_t>> params) {
        MORAK_Trigger* t = sys.add_trigger();
        MORAK_Trigger_Condition* c = t->add_condition();
        c->set_type(type);
        for (auto [i, v] : params)
            EXPECT_TRUE(c->set_parameter(i, v)) << "condition " << type << " index " << i;
        return c;
    }
    // The counterpart for effects, with the same order of type before parameters.
    MORAK_Trigger_Effect* effect(int type, std::vector<std::pair<int, int32_t>> params) {
        MORAK_Trigger* t = sys.add_trigger();
        MORAK_Trigger_Effect* e = t->add_effect();
        e->set_type(type);
        // A location cannot go through set_parameter, so location_x stands for the whole point and
        // its value is used for both axes: {location_x, 6} is tile 6, 6. Giving location_y in the
        // list would end in a refused set_parameter.
        for (auto [i, v] : params)
            if (i == MORAK_Trigger_Effect::location_x)
                e->set_location(v, v);
            else
                EXPECT_TRUE(e->set_parameter(i, v)) << "effect " << type << " index " << i;
        return e;
    }
};

// The raw bytes of the block, so that two systems can be compared by everything they write instead
// of field by field.
std::vector<uint8_t> save_block(const MORAK_Trigger_System& s) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    s.save(out);
    return w.data();
}

// Succeeds when load says so and the reader has not run past its bytes either; checking one of the
// two would let a cut block through. The reader's message is copied out on success as well as on
// refusal.
bool load_block(MORAK_Trigger_System& s, const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    const bool ok = s.load(in);
    if (why) *why = in.message();
    return ok && !in.failed();
}

// Little-endian block pieces for hand-made blocks of older versions.
struct Bytes {
    std::vector<uint8_t> b;
    // The cast to unsigned makes the shifts work on the bit pattern, so -1 comes out as four bytes
    // of 255 and 6 as 6, 0, 0, 0. Returning the object lets a block be written as one chain in
    // field order.
    Bytes& i32(int32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Copies the bit pattern into an integer first, so the bytes come out low end first whatever
    // the order on the machine running the test.
    Bytes& f64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int k = 0; k < 8; ++k)
            b.push_back(static_cast<uint8_t>(u >> (8 * k)));
        return *this;
    }
    // The length counts the closing zero: "Old" gives 4 and then four bytes. A null text is a bare
    // length of 0, which keeps it apart from an empty one, written as length 1 and a single zero.
    Bytes& text(const char* t) {
        if (!t) return i32(0);
        i32(static_cast<int32_t>(std::strlen(t) + 1));
        for (const char* c = t; *c; ++c)
            b.push_back(static_cast<uint8_t>(*c));
        b.push_back(0);
        return *this;
    }
};

} // namespace morak_trigger_test

using namespace morak_trigger_test;

// The parameter-use tables, per type one character per index (0 not used, 1 required, 2 optional),
// seen through the setters and getters.
TEST(MorakTrigger, ParameterUseThroughSettersAndGetters) {
    // The row is the type and the column the parameter index. Type 10, for example, has its single
    // 1 at column 7, so it takes the timer and refuses the other fifteen indices.
    const char* const conditions[24] = {
        "0000000000000000", "0010000001111000", "0011000000000000", "1000210000000220", "1000210000000220",
        "1000210001111220", "0010000000000000", "0010010000000000", "1100010000000000", "0000011000000000",
        "0000000100000000", "0010000000000000", "0000000000000001", "0000010000000000", "0012200000000220",
        "0010000000000000", "0010000000000000", "0000011000000000", "1010000000000000", "1000000000000000",
        "1000210000000220", "1000210001111200", "1000210001111220", "0000010000000000"};
    // Same layout with 23 columns. Type 3 has a 1 at column 7 for the source player and a 2 at
    // columns 10 and 11, so its text and sound may be left out.
    const char* const effects[39] = {
        "00000000000000000000000", "00010001100000000000000", "00000001010000000000000",
        "00000001002200000000000", "00000001000100000000000", "01100001100000000000000",
        "00001000000000000000000", "00001000000000000000000", "00000000000001000000000",
        "00000000000001000000000", "10000001000000000000000", "00000011000000110000000",
        "00002222000000222222220", "00000001000000000000000", "00002022000000002222220",
        "00002022000000002222220", "00000001000000110000000", "00002022000000112222220",
        "00002022100000002222220", "00002000000000220000000", "00000000002210000000002",
        "00000000000000000000002", "00002022000000002222220", "00000000000000000000000",
        "02002022000000002222220", "00000011000000110000000", "00001000001000000000000",
        "01002022000000002222220", "01002022000000002222220", "00002022000000002222220",
        "00000001000000110000000", "00000000000000000000000", "00000001010000000000000",
        "00000001010000000000000", "00000011000000000000000", "00000011000000000000000",
        "00002021000000002222220", "00000000000000000000000", "00000000000000000000000"};
    // No world is needed here, since which parameters a type takes does not depend on the game.
    MORAK_Trigger_System sys(nullptr);
    MORAK_Trigger* t = sys.add_trigger();
    MORAK_Trigger_Condition* c = t->add_condition();
    // Starts one below the table and ends past its last type, 23, so that numbers on both sides
    // are shown to have no parameters.
    for (int type = -1; type <= 25; ++type) {
        c->reset_parameters();
        c->set_type(type);
        for (int i = -1; i <= 16; ++i) {
            // The range checks come before the lookup, so types and indices outside the table are
            // expected to have use 0 and never index the array.
            const int use = type >= 0 && type < 24 && i >= 0 && i < 16 ? conditions[type][i] - '0' : 0;
            EXPECT_EQ(sys.condition_use(type, i), use) << type << " " << i;
            // A marker the getter must leave untouched when it refuses: afterwards v is either the
            // value just set, 40 + i, or still 99.
            int32_t v = 99;
            // Required and optional parameters are both accepted; the difference between 1 and 2
            // shows only in condition_use.
            EXPECT_EQ(c->set_parameter(i, 40 + i), use != 0) << type << " " << i;
            EXPECT_EQ(c->get_parameter(i, &v), use != 0) << type << " " << i;
            EXPECT_EQ(v, use ? 40 + i : 99);
        }
    }
    MORAK_Trigger_Effect* e = t->add_effect();
    for (int type = -1; type <= 40; ++type) {
        e->reset_parameters();
        e->set_type(type);
        for (int i = -1; i <= 23; ++i) {
            const int use = type >= 0 && type < 39 && i >= 0 && i < 23 ? effects[type][i] - '0' : 0;
            EXPECT_EQ(sys.effect_use(type, i), use) << type << " " << i;
            // The list, the text, the sound, the location and the area have setters of their own.
            const bool own_setter = i == 4 || i == 10 || i == 11 || (i >= 14 && i <= 19);
            EXPECT_EQ(e->set_parameter(i, 40 + i), use != 0 && !own_setter) << type << " " << i;
            int32_t v = 99;
            // Reading is wider than writing: the indices with setters of their own refuse
            // set_parameter but can still be read one at a time here.
            EXPECT_EQ(e->get_parameter(i, &v), use != 0) << type << " " << i;
        }
        // One column speaks for each group: 14 for both coordinates of the location and 16 for all
        // four edges of the area.
        const bool loc = type >= 0 && type < 39 && effects[type][14] != '0';
        const bool area = type >= 0 && type < 39 && effects[type][16] != '0';
        const bool txt = type >= 0 && type < 39 && effects[type][10] != '0';
        const bool snd = type >= 0 && type < 39 && effects[type][11] != '0';
        int32_t a = 0, b = 0, cc = 0, d = 0;
        EXPECT_EQ(e->set_location(3, 4), loc);
        EXPECT_EQ(e->get_location(&a, &b), loc);
        if (loc) {
            // Folds both coordinates into one check: 3 and 4 give 34, while swapped axes would
            // give 43.
            EXPECT_EQ(a * 10 + b, 34);
        }
        EXPECT_EQ(e->set_area(1, 2, 3, 4), area);
        EXPECT_EQ(e->get_area(&a, &b, &cc, &d), area);
        EXPECT_EQ(e->set_text("hello", 9), txt);
        const char* s = nullptr;
        EXPECT_EQ(e->get_text(&s, &a), txt);
        if (txt) {
            EXPECT_STREQ(s, "hello");
        }
        EXPECT_EQ(e->set_sound("horn", 2), snd);
        EXPECT_EQ(e->get_sound(&s, &a), snd);
    }
}

// Adding, deleting and reordering conditions, effects and triggers keeps the display orders whole;
// deleting a trigger renumbers the triggers effects 8 and 9 name.
TEST(MorakTrigger, ListOperations) {
    MORAK_Trigger_System sys(nullptr);
    MORAK_Trigger* t = sys.add_trigger();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t->add_condition()->index, k);
    // Both numbers are positions in the display order, not condition numbers, and the result tells
    // whether anything moved. Moving position 2 to 0 works; moving 1 to 1 changes nothing and a
    // target of 3 lies past the end, so those two return 0 and the order stays 2, 0, 1.
    EXPECT_EQ(t->move_condition(2, 0), 1); // 2, 0, 1
    EXPECT_EQ(t->move_condition(1, 1), 0);
    EXPECT_EQ(t->move_condition(0, 3), 0);
    EXPECT_EQ(t->get_condition_display_order(), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_TRUE(t->delete_condition(1));
    // The display order holds condition numbers, so they must close up after a delete: 2, 0, 1
    // loses the 1, and the remaining 2 comes down to 1.
    EXPECT_EQ(t->get_condition_display_order(), (std::vector<int32_t>{1, 0}));
    EXPECT_FALSE(t->delete_condition(2));
    EXPECT_EQ(t->get_condition(2), nullptr);

    for (int k = 1; k < 5; ++k)
        sys.add_trigger();
    // One trigger above the deleted one, the deleted one itself and one below it, which are the
    // three ways a reference can be affected. The last goes through effect 9 so that both kinds
    // are renumbered.
    const int32_t named[] = {4, 2, 1};
    std::vector<MORAK_Trigger_Effect*> effects;
    for (int32_t n : named) {
        MORAK_Trigger_Effect* e = sys.get_trigger(0)->add_effect();
        e->set_type(n == 1 ? 9 : 8);
        e->set_parameter(MORAK_Trigger_Effect::trigger, n);
        // These pointers are used again after more effects are added and a trigger is deleted, so
        // an effect has to keep its address while its neighbours change.
        effects.push_back(e);
    }
    // The move turns the order into 0, 4, 1, 2, 3. Deleting trigger 2 by its stored number leaves
    // 0, 4, 1, 3, and lowering the numbers above 2 gives 0, 3, 1, 2.
    EXPECT_EQ(sys.move_trigger(4, 1), 1);
    sys.delete_trigger(2);
    EXPECT_EQ(sys.get_trigger_count(), 4);
    EXPECT_EQ(sys.get_trigger_display_order(), (std::vector<int32_t>{0, 3, 1, 2}));
    // The reference to 4 follows its trigger down to 3, the one to the deleted trigger becomes -1
    // so that it cannot hit the trigger that took its number, and the one to 1 stays.
    EXPECT_EQ(effects[0]->parameters[MORAK_Trigger_Effect::trigger], 3);
    EXPECT_EQ(effects[1]->parameters[MORAK_Trigger_Effect::trigger], -1);
    EXPECT_EQ(effects[2]->parameters[MORAK_Trigger_Effect::trigger], 1);
    sys.delete_trigger(9); // nothing outside the list
    EXPECT_EQ(sys.get_trigger_count(), 4);
}

// The update hands whole seconds to the triggers once the time passes a second, strictly.
TEST(MorakTrigger, OnceASecond) {
    // Length of one update in seconds, how many updates are made, the whole seconds the trigger
    // should have received, and the rest that stays in the system.
    struct Case {
        float tick;
        int ticks;
        int32_t timer;
        float left;
    };
    // Four quarters make exactly 1.0, which is not past a second, so nothing runs and the full 1.0
    // is kept. A fifth makes 1.25: one second is handed over and 0.25 stays. A single update of
    // 2.5 hands over 2 at once instead of running twice.
    const Case cases[] = {{0.25f, 4, 0, 1.0f}, {0.25f, 5, 1, 0.25f}, {2.5f, 1, 2, 0.5f}, {0.1f, 11, 1, 0.1f}};
    for (const Case& k : cases) {
        MORAK_Trigger_System sys(nullptr);
        // A system without a world: the timer condition cannot be told, so the trigger fails at its
        // first run, with the seconds it was handed in its timer.
        MORAK_Trigger* t = sys.add_trigger();
        MORAK_Trigger_Condition* c = t->add_condition();
        c->set_type(10);
        c->set_parameter(MORAK_Trigger_Condition::timer, 1000);
        for (int n = 0; n < k.ticks; ++n)
            sys.update(k.tick);
        EXPECT_EQ(t->timer, k.timer) << k.tick << " x " << k.ticks;
        // Compared with a small tolerance because adding 0.1 eleven times in float does not give
        // an exact rest.
        EXPECT_NEAR(sys.second_fraction, k.left, 1e-6f);
    }
}

// Objectives come by ascending key, equal keys in storage order; fired ones are done; off, failed and
// negative keys are not listed.
TEST(MorakTrigger, ObjectivesWalk) {
    Host host;
    MORAK_Trigger_System sys(nullptr);
    sys.set_host(&host);
    // Read together with states and texts by position. Of these, d falls out by its negative key,
    // e by state 0 and f by state 3. The last, g, is on and still not expected, so a key as high
    // as 999999 is not listed either.
    const int32_t orders[] = {5, 0, 5, -1, 3, 2, 999999};
    const int32_t states[] = {1, 2, 2, 1, 0, 3, 1};
    const char* texts[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int k = 0; k < 7; ++k) {
        MORAK_Trigger* t = sys.add_trigger();
        t->set_objective(1);
        t->objective_order = orders[k];
        t->state = states[k];
        // An id of -1 leaves the stored text as the one shown.
        t->set_description(texts[k], -1);
    }
    MORAK_Trigger* from_table = sys.add_trigger();
    from_table->set_objective(1);
    from_table->objective_order = 1;
    // When the string table has a text for the id, it wins over the stored one, so "stored" must
    // not show up in the walk.
    from_table->set_description("stored", 77);
    MORAK_Trigger* none = sys.add_trigger();
    none->set_objective(1);
    none->objective_order = 4;
    none->set_description(nullptr, 12); // no text anywhere: "" rather than the end of the list
    sys.begin_objectives();
    std::string got;
    int done = -1;
    // The walk ends at a null pointer, so an objective without any text has to return an empty
    // string or it would hide a and c, which come after it.
    while (const char* s = sys.next_objective(&done))
        got += std::string("[") + s + " " + std::to_string(done) + "]";
    // Keys 0, 1, 4, 5, 5 in that order. The second number is 1 for b and c, whose state is 2, and
    // 0 for those still open.
    EXPECT_EQ(got, "[b 1][from the table 0][ 0][a 0][c 1]");
    MORAK_Trigger_System empty(nullptr);
    empty.begin_objectives();
    EXPECT_EQ(empty.next_objective(&done), nullptr);
}

// A trigger without conditions fires at once; a looping one at every check; a failed condition
// fails it; effect 9 on the trigger itself still ends in fired; objectives raise the notice once.
TEST(MorakTrigger, RunStates) {
    // The triggers are numbered in the order they are added, 0 to 3, which matters for self_off
    // below.
    Small_World w;
    MORAK_Trigger* plain = w.sys.add_trigger();
    plain->add_effect()->set_type(37);
    MORAK_Trigger* loop = w.sys.add_trigger();
    loop->set_looping(1);
    loop->add_effect()->set_type(38);
    MORAK_Trigger* self_off = w.sys.add_trigger();
    self_off->set_objective(1);
    MORAK_Trigger_Effect* off = self_off->add_effect();
    off->set_type(9);
    // Number 2 is self_off itself. The effect switches it off in the middle of its own firing, and
    // the state set after the effects must still win.
    off->set_parameter(MORAK_Trigger_Effect::trigger, 2);
    MORAK_Trigger* failing = w.sys.add_trigger();
    failing->set_objective(1);
    failing->add_condition()->set_type(6); // no object named: can never hold
    // Each step of 1.5 passes a second, so there are three runs: 1.5 leaves 0.5, then 2.0 hands
    // over 2 and leaves nothing, then 1.5 hands over 1 again.
    for (int k = 0; k < 3; ++k)
        w.sys.update(1.5f);
    EXPECT_EQ(plain->state, 2);
    EXPECT_EQ(loop->state, 1);
    EXPECT_EQ(self_off->state, 2);
    EXPECT_EQ(failing->state, 3);
    // 1.5, 3.0, 4.5 seconds: runs with 1, 2 and 1 seconds; the looping effect at each.
    EXPECT_EQ(std::count(w.host.calls.begin(), w.host.calls.end(), "end wait"), 3);
    // The plain trigger fires in the first run and stays in state 2, so its effect is not repeated
    // by the later two.
    EXPECT_EQ(std::count(w.host.calls.begin(), w.host.calls.end(), "wait"), 1);
    // Two objectives are settled in the first run, one fired and one failed, yet the host hears of
    // it once, and later runs without a change stay quiet.
    EXPECT_EQ(std::count(w.host.calls.begin(), w.host.calls.end(), "objectives"), 1);
    EXPECT_EQ(w.sys.objectives_notice, 1);
}

// Each condition on a small world: holds, not yet, and never (2).
TEST(MorakTrigger, Conditions) {
    using C = MORAK_Trigger_Condition;
    Small_World w;
    // Two posts of player 1 and one of player 2 in the far corner. The counts asked for below
    // depend on this, so adding another object here would change several answers.
    VOK_Static_Object* a = w.add(1, 3.5f, 3.5f);
    VOK_Static_Object* b = w.add(1, 5.5f, 4.5f);
    VOK_Static_Object* far = w.add(2, 14.5f, 14.5f);
    const int32_t gone = 900;
    w.player(1)->set_attribute(7, 30.0f);
    w.host.selected = a;
    // The selection is given on both sides, in the host and in the player, because condition 11
    // and condition 21 are both checked against a being selected.
    w.player(1)->select_object(a, 0);
    // The multiplayer flag comes last with a default, so just the cases that need it name it.
    struct Case {
        int type;
        std::vector<std::pair<int, int32_t>> params;
        int answer;
        int multi = 0;
    };
    // An answer of 2 comes from parameters that cannot hold any more, such as an edge at 16 on a
    // map of tiles 0 to 15, an object that is gone, or player 9. Condition 3 holds from the amount
    // upwards, with player 1 owning two, but an amount of 0 asks for none at all, so it holds for
    // type 77 and not for his posts. Condition 4 is the reverse: at most 2 holds and at most 1
    // does not. Conditions 11 and 21 hold for the selected post in single player and answer 0 in
    // multiplayer.
    const std::vector<Case> cases = {
        {1, {{C::object, a->id}, {C::area_x0, 2}, {C::area_y0, 2}, {C::area_x1, 3}, {C::area_y1, 3}}, 1},
        {1, {{C::object, b->id}, {C::area_x0, 2}, {C::area_y0, 2}, {C::area_x1, 3}, {C::area_y1, 3}}, 0},
        {1, {{C::object, a->id}, {C::area_x0, 2}, {C::area_y0, 2}, {C::area_x1, 16}, {C::area_y1, 3}}, 2},
        {2, {{C::object, a->id}, {C::other_object, b->id}}, 1},
        {2, {{C::object, a->id}, {C::other_object, far->id}}, 0},
        {2, {{C::object, a->id}, {C::other_object, gone}}, 2},
        {3, {{C::amount, 2}, {C::player, 1}}, 1},
        {3, {{C::amount, 3}, {C::player, 1}}, 0},
        {3, {{C::amount, 0}, {C::player, 1}}, 0},
        {3, {{C::amount, 0}, {C::player, 1}, {C::object_type, 77}}, 1},
        {3, {{C::amount, 1}, {C::player, 3}}, 2},
        {3, {{C::amount, 1}, {C::player, -2}}, 2},
        {4, {{C::amount, 2}, {C::player, 1}}, 1},
        {4, {{C::amount, 1}, {C::player, 1}}, 0},
        {5,
         {{C::amount, 1}, {C::player, 1}, {C::area_x0, 5}, {C::area_y0, 4}, {C::area_x1, 5}, {C::area_y1, 4}},
         1},
        {5,
         {{C::amount, 2}, {C::player, 1}, {C::area_x0, 0}, {C::area_y0, 0}, {C::area_x1, 4}, {C::area_y1, 4}},
         0},
        {6, {{C::object, gone}}, 1},
        {6, {{C::object, a->id}}, 0},
        {7, {{C::object, a->id}, {C::player, 1}}, 1},
        {7, {{C::object, a->id}, {C::player, 2}}, 0},
        {8, {{C::amount, 30}, {C::attribute, 7}, {C::player, 1}}, 1},
        {8, {{C::amount, 31}, {C::attribute, 7}, {C::player, 1}}, 0},
        {8, {{C::amount, 1}, {C::attribute, 5000}, {C::player, 1}}, 2},
        {9, {{C::player, 1}, {C::research, 99999}}, 2},
        {10, {{C::timer, 0}}, 1},
        {10, {{C::timer, 5}}, 0},
        {11, {{C::object, a->id}}, 1},
        {11, {{C::object, b->id}}, 0},
        {11, {{C::object, a->id}}, 0, 1},
        {12, {{C::ai_signal, 4}}, 0},
        {12, {{C::ai_signal, 256}}, 2},
        {13, {{C::player, 2}}, 0},
        {14, {{C::object, a->id}}, 0},
        {15, {{C::object, a->id}}, 0},
        {16, {{C::object, a->id}}, 0},
        {18, {{C::amount, 1}, {C::object, a->id}}, 0},
        {19, {{C::amount, 0}}, 1},
        {19, {{C::amount, 1}}, 0},
        {20, {{C::amount, 0}, {C::player, 1}}, 1},
        {21,
         {{C::amount, 1},
          {C::player, 1},
          {C::area_x0, -2},
          {C::area_y0, 0},
          {C::area_x1, 0},
          {C::area_y1, 0}},
         1},
        {21,
         {{C::amount, 1}, {C::player, 1}, {C::area_x0, 5}, {C::area_y0, 0}, {C::area_x1, 9}, {C::area_y1, 9}},
         0},
        {21,
         {{C::amount, 2},
          {C::player, 1},
          {C::area_x0, -2},
          {C::area_y0, 0},
          {C::area_x1, 0},
          {C::area_y1, 0}},
         0},
        {21,
         {{C::amount, 0},
          {C::player, 2},
          {C::area_x0, -2},
          {C::area_y0, 0},
          {C::area_x1, 0},
          {C::area_y1, 0}},
         0},
        {21,
         {{C::amount, 1},
          {C::player, 1},
          {C::area_x0, -2},
          {C::area_y0, 0},
          {C::area_x1, 0},
          {C::area_y1, 0}},
         0,
         1},
        {22,
         {{C::amount, 1}, {C::player, 1}, {C::area_x0, 0}, {C::area_y0, 0}, {C::area_x1, 9}, {C::area_y1, 9}},
         0},
        {23, {{C::player, 1}}, 0},
        {23, {{C::player, 9}}, 2},
    };
    for (const Case& k : cases) {
        // Evaluated directly with 0 as its first argument, which is why a timer of 0 already holds
        // and one of 5 does not yet.
        C* c = w.condition(k.type, k.params);
        w.host.multi = k.multi;
        // The case number comes from the element's address in the vector, so k has to stay a
        // reference; a copy would give a meaningless number.
        EXPECT_EQ(c->evaluate(0, &w.world), k.answer)
            << "condition " << k.type << " case " << (&k - cases.data());
    }
    w.host.multi = 0;
    // Screen and indicator answers as the machine gives them.
    w.host.on_screen = 1;
    // With a definite answer from the screen the two conditions are opposites. In the table above,
    // with the host answering -1, neither of them held.
    EXPECT_EQ(w.condition(15, {{C::object, a->id}})->evaluate(0, &w.world), 1);
    EXPECT_EQ(w.condition(16, {{C::object, a->id}})->evaluate(0, &w.world), 0);
    // The same condition answered 0 while the host reported no indicators.
    w.host.indicators = 2;
    EXPECT_EQ(w.condition(23, {{C::player, 1}})->evaluate(0, &w.world), 1);
    w.world.ai_shared = MORAK_AI_Shared_State();
    w.player(2)->game_status = 2;
    EXPECT_EQ(w.condition(13, {{C::player, 2}})->evaluate(0, &w.world), 1);
    // Type 0 and types past the table never hold.
    EXPECT_EQ(w.condition(0, {})->evaluate(0, &w.world), 2);
    // The number is written straight into the field, so evaluate itself has to cope with a type
    // beyond its last one, 23.
    MORAK_Trigger_Condition* odd = w.condition(0, {});
    odd->type = 40;
    EXPECT_EQ(odd->evaluate(0, &w.world), 2);
}

// Effects on a small world with the machine's side written down.
TEST(MorakTrigger, Effects) {
    using E = MORAK_Trigger_Effect;
    Small_World w;
    // Three posts side by side on tiles 3, 4 and 5 of row 3, so an area of one tile can single out
    // one of them.
    VOK_Static_Object* a = w.add(1, 3.5f, 3.5f);
    VOK_Static_Object* b = w.add(1, 4.5f, 3.5f);
    VOK_Static_Object* c = w.add(1, 5.5f, 3.5f);

    // Chat with its own sound, only on the viewing player's machine; a sound with a folder stays silent.
    E* chat = w.effect(3, {{E::source_player, 1}});
    chat->set_text("Hold the ford", -1);
    chat->set_sound("horn", 5);
    chat->execute(&w.world);
    // The host is viewing player 1, so this line for player 2 must not reach the call list.
    E* chat2 = w.effect(3, {{E::source_player, 2}});
    chat2->set_text("not mine", -1);
    chat2->execute(&w.world);
    E* bad_sound = w.effect(4, {{E::source_player, 1}});
    bad_sound->set_sound("../secret", 1);
    bad_sound->execute(&w.world);
    E* table_text = w.effect(20, {{E::display_time, 10}, {E::instruction_panel, 7}});
    table_text->set_text("stored", 77);
    table_text->execute(&w.world);
    E* long_text = w.effect(20, {{E::display_time, 0}, {E::instruction_panel, 2}});
    // A text of 5000 letters reaches the screen cut to 1022, which the expected length of the
    // fourth call checks.
    long_text->set_text(std::string(5000, 'x').c_str(), -1);
    long_text->execute(&w.world);
    w.effect(21, {{E::instruction_panel, 1}})->execute(&w.world);
    w.effect(23, {})->execute(&w.world);
    w.effect(31, {})->execute(&w.world);
    // Eight effects give seven calls: the chat makes two, the other player's chat and the silent
    // sound none, and the other five one each. A wrong count stops the test here, before the list
    // is indexed.
    ASSERT_EQ(w.host.calls.size(), 7u);
    EXPECT_EQ(w.host.calls[0], "chat Hold the ford");
    EXPECT_EQ(w.host.calls[1], "sound horn");
    EXPECT_EQ(w.host.calls[2], "show 0 from the table 10 -");
    EXPECT_EQ(w.host.calls[3].size(), std::string("show 2 ").size() + 1022 + std::string(" 0 -").size());
    EXPECT_EQ(w.host.calls[4], "clear 1");
    EXPECT_EQ(w.host.calls[5], "buttons 1");
    EXPECT_EQ(w.host.calls[6], "buttons 0");
    w.host.calls.clear();

    // A list of three of which the middle one is gone acts on the other two.
    E* dmg = w.effect(24, {{E::amount, 30}});
    ASSERT_TRUE(dmg->add_object(a->id, &w.world));
    ASSERT_TRUE(dmg->add_object(b->id, &w.world));
    ASSERT_TRUE(dmg->add_object(c->id, &w.world));
    // An id that no object in the world has is refused, and the count stays at 3.
    EXPECT_FALSE(dmg->add_object(12345, &w.world));
    EXPECT_EQ(dmg->parameters[E::object_count], 3);
    a->shield_points = 10.0f;
    // Overwriting the stored id stands in for an object that has vanished since it was added;
    // add_object would not have taken such an id.
    dmg->object_ids[1] = 4444;
    dmg->execute(&w.world);
    // The shield absorbs damage first: of 30 it takes 10, and the other 20 bring the hit points
    // from 50 to 30. The post without a shield loses the full 30 and keeps 20, and b, whose id was
    // replaced, is not touched.
    EXPECT_EQ(a->shield_points, 0.0f);
    EXPECT_EQ(a->hit_points, 30.0f);
    EXPECT_EQ(b->hit_points, 50.0f);
    EXPECT_EQ(c->hit_points, 20.0f);
    // All gone: nothing.
    E* none = w.effect(24, {{E::amount, 60}});
    none->add_object(c->id, &w.world);
    none->object_ids[0] = 4444;
    none->execute(&w.world);
    EXPECT_EQ(c->hit_points, 20.0f);
    E* big = w.effect(24, {{E::amount, 60}});
    big->add_object(c->id, &w.world);
    big->execute(&w.world);
    // Hit points stop at zero: 60 against the remaining 20 does not leave -40.
    EXPECT_EQ(c->hit_points, 0.0f);

    // Change of owner to the viewing player plays sound 38 and flashes.
    E* give = w.effect(18, {{E::target_player, 1}});
    VOK_Static_Object* foreign = w.add(2, 9.5f, 9.5f);
    give->add_object(foreign->id, &w.world);
    give->execute(&w.world);
    EXPECT_EQ(foreign->owner, w.player(1));
    EXPECT_EQ(w.host.calls,
              (std::vector<std::string>{"interface 38", "flash " + std::to_string(foreign->id) + " 1500"}));
    // The list is emptied after each group so that the next comparison sees just its own calls.
    w.host.calls.clear();

    // Flash by list and by area of the source player.
    E* flash = w.effect(36, {{E::source_player, 1}});
    flash->set_area(3, 3, 3, 3);
    flash->execute(&w.world);
    // Without a list the targets are the source player's objects there, and the area flashes them again.
    const std::string fa = "flash " + std::to_string(a->id) + " 2000", sa = "signal " + std::to_string(a->id);
    // The pair comes twice, once for the gathered targets and once for the area, and this double
    // flash is the expected behaviour, so joining the two passes would fail here.
    EXPECT_EQ(w.host.calls, (std::vector<std::string>{fa, sa, fa, sa}));

    // Resources, victory, view, research out of range, object types.
    w.player(1)->set_attribute(0, 100.0f);
    w.player(2)->set_attribute(0, 0.0f);
    w.effect(5, {{E::amount, 40}, {E::attribute, 0}, {E::source_player, 1}, {E::target_player, 2}})
        ->execute(&w.world);
    float food = 0.0f;
    w.player(2)->get_attribute(0, &food);
    // 40 of player 1's 100 arrive, added to a balance that was set to 0 beforehand.
    EXPECT_EQ(food, 40.0f);
    w.effect(30, {{E::source_player, 2}, {E::location_x, 7}})->execute(&w.world);
    EXPECT_EQ(w.player(2)->view_tile_x, 7);
    w.effect(35, {{E::object_type, 5}, {E::source_player, 1}})->execute(&w.world);
    EXPECT_FALSE(w.player(1)->is_type_available(5));
    w.effect(34, {{E::object_type, 5}, {E::source_player, 1}})->execute(&w.world);
    EXPECT_TRUE(w.player(1)->is_type_available(5));
    E::Targets t;
    // Gathering the targets fails when a number points outside its table or the map. It is called
    // directly because its result says so, where an execute would merely show no change. Type 900
    // is not in the player's table, and tile 16 is one past the last, 15.
    EXPECT_FALSE(w.effect(34, {{E::object_type, 900}, {E::source_player, 1}})->gather_targets(&w.world, &t));
    EXPECT_FALSE(w.effect(10, {{E::ai_event, 300}, {E::source_player, 1}})->gather_targets(&w.world, &t));
    EXPECT_FALSE(w.effect(11, {{E::object_type, 5}, {E::source_player, 1}, {E::location_x, 16}})
                     ->gather_targets(&w.world, &t));
    w.effect(10, {{E::ai_event, 9}, {E::source_player, 1}})->execute(&w.world);
    EXPECT_EQ(w.world.ai_shared.get_flag(9), 1);
    w.effect(13, {{E::source_player, 2}})->execute(&w.world);
    EXPECT_EQ(w.player(2)->game_status, 1);

    // Kill by the source player's objects in an area (the fallback collection).
    E* kill = w.effect(15, {{E::source_player, 1}});
    // The area covers tile 4, 3 alone, where b stands; a on the next tile must come through
    // unharmed.
    kill->set_area(4, 3, 4, 3);
    kill->execute(&w.world);
    // A live post is in state 2, so a higher state shows that the kill has taken hold.
    EXPECT_GT(b->state, 2);
    EXPECT_EQ(a->state, 2);
}

// Effect 1 is the source player's diplomacy command, sent only by the machine that speaks for that
// player; the stance changes on the command's turn, on every machine alike.
TEST(MorakTrigger, DiplomacyIsSentAsTheSourcePlayersCommand) {
    using E = MORAK_Trigger_Effect;
    // The world reads its communications when it goes: they outlive it.
    VOK_Comm_Handler comm;
    Small_World w;
    w.world.set_communications(&comm);
    auto* h = dynamic_cast<MORAK_Command_Handler*>(w.world.command_processor.get());
    ASSERT_NE(h, nullptr);
    h->set_communications(&comm);
    auto* p1 = dynamic_cast<MORAK_Player*>(w.player(1));
    ASSERT_NE(p1, nullptr);
    const int stance_before = p1->get_diplomacy_stance(2);
    // The test changes the stance to 0, so it must start elsewhere or the final check would prove
    // nothing.
    ASSERT_NE(stance_before, 0);
    int length = 0;

    // Another machine's player: this machine sends nothing.
    E* ally = w.effect(1, {{E::stance, 0}, {E::source_player, 1}, {E::target_player, 2}});
    // With the right stance but no say for player 1 the queue has to stay empty; the same effect
    // is executed again later, when the host does speak for him.
    w.host.speaks = 0;
    ally->execute(&w.world);
    EXPECT_EQ(comm.next_command(&length), nullptr);
    // A stance the command has no value for sends nothing either.
    w.host.speaks = 1;
    w.effect(1, {{E::stance, 2}, {E::source_player, 1}, {E::target_player, 2}})->execute(&w.world);
    EXPECT_EQ(comm.next_command(&length), nullptr);

    ally->execute(&w.world);
    const uint8_t* c = comm.next_command(&length);
    ASSERT_NE(c, nullptr);
    // Copied out before it is used, so the checks and the later processing do not depend on the
    // buffer behind the returned pointer.
    const std::vector<uint8_t> record(c, c + length);
    ASSERT_EQ(record.size(), 16u);
    EXPECT_EQ(record[0], 103); // game-state command
    EXPECT_EQ(record[1], 0);   // diplomacy
    // The player numbers are two bytes each, low byte first: the source player at 2 and the target
    // at 4. The float at 8 and the integer at 12 fill the record up to its 16 bytes.
    EXPECT_EQ(record[2] | record[3] << 8, 1);
    EXPECT_EQ(record[4] | record[5] << 8, 2);
    EXPECT_EQ(vok_command_f32(record.data() + 8), 0.0f);
    EXPECT_EQ(vok_command_i32(record.data() + 12), 0);
    // Nothing changes before the command's turn.
    EXPECT_EQ(p1->get_diplomacy_stance(2), stance_before);
    // Processing the record by hand plays the part of the command's turn; until then executing the
    // effect has changed nothing in the player.
    h->process_command(record.data(), length, 1);
    EXPECT_EQ(p1->get_diplomacy_stance(2), 0);
    EXPECT_EQ(p1->diplomacy_values[2], 4);

    // Locked teams: the command is not sent.
    w.world.teams_locked = 1;
    // Stance 3 differs from the 0 now in force, so the empty queue comes from the lock and not
    // from there being nothing to change.
    w.effect(1, {{E::stance, 3}, {E::source_player, 1}, {E::target_player, 2}})->execute(&w.world);
    EXPECT_EQ(comm.next_command(&length), nullptr);
}

// Effect 17 on a building puts its contents out through its exits, from the last one in, each on
// a free spot around it; a target that holds nothing is left alone.
TEST(MorakTrigger, UnloadPutsABuildingsContentsOutThroughItsExits) {
    using E = MORAK_Trigger_Effect;
    Small_World w;
    VOK_Player* p = w.player(1);
    // The exits are sought on ground the owner has seen.
    VOK_Player_Visible_Map sight(w.world.map.get(), p);
    // The sight map is a local of this test, so the player's own map is kept here and put back at
    // the end; otherwise the player would be left pointing at a destroyed object.
    VOK_Player_Visible_Map* had = p->visible_map;
    p->visible_map = &sight;
    // Covers the whole map, tiles 0 to 15 both ways, so that no exit is ruled out for being
    // unseen.
    sight.add_sight_rect(0, 0, 15, 15, 1);
    // The hall and the soldier are stored by their type numbers, so the table must reach the
    // highest of them before either is assigned.
    p->master_types.resize(building_test::last_type + 1);
    p->master_types[building_test::hall] =
        building_test::building_type(building_test::hall, 3, 1.5f, 10, 100);
    p->master_types[building_test::hall]->garrison_capacity = 10;
    auto s = objects_test::zero_type<MORAK_Master_Combat_Object>(building_test::soldier, 70, 40);
    s->object_class = 11;
    s->size_x = s->size_y = 0.25f;
    s->size_z = 1.0f;
    s->speed = 1.0f;
    // Set to -1 explicitly, as the 0 a zeroed type starts with could be read as a real number
    // here.
    s->missile_type_id = -1;
    s->default_task = -1;
    s->terrain_restriction = 0;
    p->master_types[building_test::soldier] = std::move(s);
    // Naming the base class calls its own make_object even if the player's class overrides it. The
    // hall is centred on 8.5, 8.5 and covers 7 to 10 on both axes.
    auto* hall = dynamic_cast<MORAK_Building_Object*>(
        p->VOK_Player::make_object(building_test::hall, 8.5f, 8.5f, 0.0f));
    ASSERT_NE(hall, nullptr);
    hall->set_state(2);
    std::vector<MORAK_Combat_Object*> inside;
    for (int k = 0; k < 3; ++k) {
        auto* u = dynamic_cast<MORAK_Combat_Object*>(
            p->VOK_Player::make_object(building_test::soldier, 2.5f + static_cast<float>(k), 2.5f, 0.0f));
        ASSERT_NE(u, nullptr);
        // Entering is what fills the hall; the soldiers are made outside first, at x 2.5, 3.5 and
        // 4.5, and the count after the loop confirms that all three are in.
        u->enter(hall, 1);
        inside.push_back(u);
    }
    ASSERT_EQ(hall->get_contents_count(), 3);
    // The point is required, though a building's contents take their exits' spots.
    E* out = w.effect(17, {{E::location_x, 3}});
    ASSERT_TRUE(out->add_object(hall->id, &w.world));
    out->execute(&w.world);
    EXPECT_EQ(hall->get_contents_count(), 0);
    for (const MORAK_Combat_Object* u : inside) {
        EXPECT_EQ(u->get_container(), nullptr);
        // Outside the hall's 3 x 3 footprint.
        EXPECT_TRUE(std::abs(u->x - 8.5f) >= 1.5f || std::abs(u->y - 8.5f) >= 1.5f) << u->x << " " << u->y;
    }
    // Empty now: a second run changes nothing.
    out->execute(&w.world);
    EXPECT_EQ(hall->get_contents_count(), 0);
    p->visible_map = had;
}

// Damage from a trigger wakes a passive building: it leaves the visibility list and is updated again.
TEST(MorakTrigger, DamageWakesAPassiveBuilding) {
    using E = MORAK_Trigger_Effect;
    Small_World w;
    VOK_Player* p = w.player(1);
    p->master_types.resize(building_test::last_type + 1);
    p->master_types[building_test::hall] =
        building_test::building_type(building_test::hall, 3, 1.5f, 10, 100);
    auto* hall = dynamic_cast<MORAK_Building_Object*>(
        p->VOK_Player::make_object(building_test::hall, 8.5f, 8.5f, 0.0f));
    ASSERT_NE(hall, nullptr);
    hall->set_state(2);
    hall->set_passive(1);
    hall->update(); // the move into the resting list
    // These two checks establish that the hall really rests before the damage. Without them the
    // later zeros could hold for a hall that had never left the normal list.
    ASSERT_EQ(hall->resting, 1);
    ASSERT_EQ(p->get_visibility_list()->count(), 1);
    E* dmg = w.effect(24, {{E::amount, 10}});
    ASSERT_TRUE(dmg->add_object(hall->id, &w.world));
    dmg->execute(&w.world);
    EXPECT_EQ(hall->is_passive, 0);
    EXPECT_EQ(hall->resting, 0);
    EXPECT_EQ(p->get_visibility_list()->count(), 0);
    // The hall starts with 100 hit points, so waking it does not swallow the 10 points that woke
    // it.
    EXPECT_EQ(hall->hit_points, 90.0f);
}

// A list longer than one execution's 300 targets acts on every object in it, in order.
TEST(MorakTrigger, LongListsReachEveryTarget) {
    using E = MORAK_Trigger_Effect;
    Small_World w;
    E* dmg = w.effect(24, {{E::amount, 7}});
    std::vector<VOK_Static_Object*> posts;
    for (int k = 0; k < 350; ++k) {
        // Fills the 16 x 16 tiles row by row and wraps around after 256, so the last 94 posts
        // share a tile with an earlier one. Targets go by id, so that does no harm.
        posts.push_back(w.add(1, 0.5f + static_cast<float>(k % 16), 0.5f + static_cast<float>(k / 16 % 16)));
        ASSERT_TRUE(dmg->add_object(posts.back()->id, &w.world));
    }
    EXPECT_EQ(dmg->parameters[E::object_count], 350);
    E::Targets t;
    ASSERT_TRUE(dmg->gather_targets(&w.world, &t));
    EXPECT_EQ(t.objects.size(), 350u);
    dmg->execute(&w.world);
    // 50 less 7 is 43 for each post. One that was skipped would still have 50, and one hit twice,
    // for instance by overlapping portions of the list, would have 36.
    for (const VOK_Static_Object* o : posts)
        EXPECT_EQ(o->hit_points, 43.0f);
}

// Effect 11 at an occupied tile takes the first free offset; effect 25 there makes nothing.
TEST(MorakTrigger, CreateAndPlace) {
    using E = MORAK_Trigger_Effect;
    Small_World w;
    // The player's objects standing at a point, of both lists.
    auto at = [&](float x, float y) {
        int n = 0;
        // A made object may sit in either list, so both are searched. The exact comparison works
        // because tile centres such as 6.5 have no rounding in float.
        for (const VOK_Object_List* list : {w.player(1)->objects.get(), w.player(1)->dormant_objects.get()})
            for (int k = 0; k < list->count(); ++k)
                n += list->get(k)->x == x && list->get(k)->y == y ? 1 : 0;
        return n;
    };
    w.effect(25, {{E::object_type, 5}, {E::source_player, 1}, {E::location_x, 6}})->execute(&w.world);
    EXPECT_EQ(at(6.5f, 6.5f), 1);
    // The tile is taken now, so the count must stay at 1: this effect neither stacks a second post
    // nor moves aside.
    w.effect(25, {{E::object_type, 5}, {E::source_player, 1}, {E::location_x, 6}})->execute(&w.world);
    EXPECT_EQ(at(6.5f, 6.5f), 1);
    w.effect(11, {{E::object_type, 5}, {E::source_player, 1}, {E::location_x, 6}})->execute(&w.world);
    EXPECT_EQ(at(6.5f, 6.5f), 1);
    // Tile 6, 6 is occupied, and the first offset tried that is free lies one tile lower in x, at
    // 5.5, 6.5.
    EXPECT_EQ(at(5.5f, 6.5f), 1);
}

// The block: written as 1.6 and read back to the same bytes; each older form read by its rules.
TEST(MorakTrigger, BlockRoundTripAndOlderForms) {
    Small_World w;
    VOK_Static_Object* a = w.add(1, 3.5f, 3.5f);
    MORAK_Trigger* t = w.sys.add_trigger();
    t->set_name("Intro");
    t->set_description("Hold", 12);
    t->set_objective(1);
    t->objective_order = 4;
    t->timer = 17;
    MORAK_Trigger_Effect* e = t->add_effect();
    e->set_type(3);
    e->set_parameter(MORAK_Trigger_Effect::source_player, 1);
    e->set_text("hello", -1);
    MORAK_Trigger_Effect* e2 = t->add_effect();
    e2->set_type(14);
    e2->add_object(a->id, &w.world);
    // Makes the display order differ from the storage order, so a save that lost it could not
    // pass; the triggers are swapped below for the same reason.
    t->move_effect(1, 0);
    MORAK_Trigger_Condition* c = t->add_condition();
    c->set_type(10);
    c->set_parameter(MORAK_Trigger_Condition::timer, 5);
    w.sys.add_trigger()->set_looping(1);
    w.sys.move_trigger(0, 1);
    w.sys.objectives_notice = 1;
    const std::vector<uint8_t> bytes = save_block(w.sys);
    MORAK_Trigger_System back(&w.world);
    ASSERT_TRUE(load_block(back, bytes));
    // Saving the loaded copy again covers every field that is written, without naming them. The
    // checks that follow guard against a field that both directions get wrong in the same way.
    EXPECT_EQ(save_block(back), bytes);
    EXPECT_EQ(back.get_trigger(0)->timer, 17);
    // Looked up by stored number, so the effect with the object list is still 1 although it is
    // displayed first.
    EXPECT_EQ(back.get_trigger(0)->get_effect(1)->object_ids, std::vector<int32_t>{a->id});
    // A text of 5 letters is written with a length of 6.
    const uint8_t hello_len[] = {6, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(hello_len), std::end(hello_len)),
              bytes.end());

    // Version 1.2: no notice, no display orders, no timers; 1.1: parameter 4 holds one id.
    for (double v : {1.2, 1.1, 1.0}) {
        Bytes b;
        // The trigger count follows the version directly; a 1.6 block has one byte for the notice
        // between them.
        b.f64(v).i32(1);
        // One trigger in the short form. The 1.6 form has one more integer before the texts, for
        // the timer, so that must come out as 0 after loading.
        b.i32(1).u8(0).i32(-1).u8(1).i32(0).text("Old").text(nullptr);
        b.i32(1).i32(14);
        // Version 1.0 writes a fixed run of 16 effect parameters without saying how many; from 1.1
        // on the count stands in front of them.
        const int params = v > 1.0 ? 23 : 16;
        if (v > 1.0) b.i32(params);
        for (int i = 0; i < params; ++i)
            b.i32(i == 4 ? (v > 1.1 ? 1 : a->id) : -1);
        b.text(nullptr).text(nullptr);
        // Just 1.2 has a separate list of ids, as long as parameter 4 says, which is 1 here.
        if (v > 1.1) b.i32(a->id);
        b.i32(1).i32(10);
        if (v > 1.0) b.i32(16);
        // Conditions follow the same pattern: 13 bare values in 1.0 and a counted 16 later. Index
        // 7 is the timer.
        for (int i = 0; i < (v > 1.0 ? 16 : 13); ++i)
            b.i32(i == 7 ? 3 : -1);
        MORAK_Trigger_System s(&w.world);
        std::string why;
        ASSERT_TRUE(load_block(s, b.b, &why)) << v << " " << why;
        const MORAK_Trigger* o = s.get_trigger(0);
        EXPECT_EQ(o->timer, 0);
        EXPECT_EQ(s.objectives_notice, 0);
        // All three forms end up alike in memory: a list with the one id, and parameter 4 turned
        // into its length, 1, even where the block held the id itself there.
        EXPECT_EQ(o->get_effect(0)->object_ids, std::vector<int32_t>{a->id}) << v;
        EXPECT_EQ(o->get_effect(0)->parameters[4], 1);
        EXPECT_EQ(o->get_condition(0)->parameters[7], 3);
        // Version 1.0 stops at index 12, so this one was never read and must hold the unused
        // value, -1.
        EXPECT_EQ(o->get_condition(0)->parameters[15], -1);
        EXPECT_EQ(s.get_trigger_display_order(), std::vector<int32_t>{0});
    }
}

// A refused block names why and leaves no triggers; every cut of a good block is refused.
TEST(MorakTrigger, BadBlocksAreRefused) {
    Small_World w;
    // Start of a 1.6 block: version, notice byte and the number of triggers it claims to hold.
    auto head = [](double v, int32_t n) {
        Bytes b;
        b.f64(v).u8(0).i32(n);
        return b;
    };
    // Appends one trigger as far as its effect count, to a copy of the bytes passed in. At most 64
    // letters of the description are written whatever length is claimed, so 1 << 20 announces far
    // more than follows, and a negative length writes none.
    auto trigger = [](Bytes b, int32_t state, int32_t desc_len, int32_t effects) {
        b.i32(state).u8(0).i32(-1).u8(0).i32(0).i32(0).i32(desc_len);
        for (int k = 0; k < desc_len && k < 64; ++k)
            b.u8('x');
        b.i32(0).i32(effects);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case spoils one field and stays well formed before it, so the refusal can be put down
    // to that field. State 7 lies past the known 0 to 3, and the large counts claim entries the
    // remaining bytes cannot hold.
    const std::vector<Case> cases = {
        {"not a number", head(std::nan(""), 0).b},
        {"infinite", head(INFINITY, 0).b},
        {"negative count", head(1.6, -1).b},
        {"count past the bytes", head(1.6, 5000).b},
        {"state", trigger(head(1.6, 1), 7, 0, 0).b},
        {"negative text", trigger(head(1.6, 1), 1, -3, 0).b},
        {"text past the bytes", trigger(head(1.6, 1), 1, 1 << 20, 0).b},
        {"negative effects", trigger(head(1.6, 1), 1, 0, -1).b},
        {"effects past the bytes", trigger(head(1.6, 1), 1, 0, 100000).b},
        {"parameter count", trigger(head(1.6, 1), 1, 0, 1).i32(3).i32(-4).b},
        {"object ids past the bytes",
         [&] {
             // A full set of 23 parameters whose index 4 promises 99999 ids, followed by two empty
             // texts and no ids at all.
             Bytes b = trigger(head(1.6, 1), 1, 0, 1).i32(6).i32(23);
             for (int i = 0; i < 23; ++i)
                 b.i32(i == 4 ? 99999 : -1);
             return b.i32(0).i32(0).b;
         }()},
    };
    for (const Case& k : cases) {
        MORAK_Trigger_System s(&w.world);
        // A trigger is already there before the load, so the final count of 0 shows that a refusal
        // also clears what the system held before.
        s.add_trigger();
        std::string why;
        EXPECT_FALSE(load_block(s, k.bytes, &why)) << k.what;
        EXPECT_FALSE(why.empty()) << k.what;
        EXPECT_EQ(s.get_trigger_count(), 0) << k.what;
    }
    // Longer parameter lists keep their first 16 / 23; a display order that is no permutation
    // becomes the identity.
    Bytes b = trigger(head(1.6, 1), 1, 0, 1).i32(6).i32(30);
    // Each value equals its index, which makes it visible which ones were kept. Index 4 counts the
    // object ids, so -1 there means that none follow.
    for (int i = 0; i < 30; ++i)
        b.i32(i == 4 ? -1 : i);
    b.i32(0).i32(0).i32(5); // no texts, display order {5}: mended
    b.i32(0);               // no conditions
    b.i32(0);               // trigger display order {0}
    MORAK_Trigger_System s(&w.world);
    ASSERT_TRUE(load_block(s, b.b));
    // Index 22 is the last one kept. The other seven of the 30 values must still be read past, or
    // the texts and orders behind them would be taken from the wrong place.
    EXPECT_EQ(s.get_trigger(0)->get_effect(0)->parameters[22], 22);
    EXPECT_EQ(s.get_trigger(0)->get_effect(0)->parameters[4], -1);
    EXPECT_EQ(s.get_trigger(0)->get_effect_display_order(), std::vector<int32_t>{0});
    // Every cut of a full block is refused.
    MORAK_Trigger* t = w.sys.add_trigger();
    t->set_name("n");
    t->add_condition()->set_type(3);
    t->add_effect()->set_text("x", -1);
    const std::vector<uint8_t> full = save_block(w.sys);
    // Runs from the empty block to one byte short of the full one, so a cut inside a number, a
    // text or a list is met as well as one between fields.
    for (size_t n = 0; n < full.size(); ++n) {
        MORAK_Trigger_System cut(&w.world);
        EXPECT_FALSE(load_block(cut, std::vector<uint8_t>(full.begin(), full.begin() + n))) << n;
    }
}

// A saved game carries the triggers and the part of a second they have not had yet: a game saved
// mid-second goes on as the saving game does.
TEST(MorakTrigger, SavedGameKeepsTriggersAndTheSecondFraction) {
    // The types come from the game's own definitions here, without the hand-made posts, as the
    // other world is filled from those definitions alone.
    Small_World w(false);
    MORAK_Trigger* t = w.sys.add_trigger();
    t->set_looping(1);
    t->add_effect()->set_type(37);
    // Less than a second, so the trigger has not run yet and the whole 0.7 waits in the system.
    w.sys.update(0.7f);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(w.world.save_game_memory(&bytes));
    MORAK_World other;
    // The definitions have to be in place before loading, just as they were when the saved world
    // was made.
    world_test::fill_definitions(other);
    ASSERT_TRUE(other.load_game_memory(bytes.data(), bytes.size())) << other.load_error();
    // Nothing asked this world for a trigger system, so the load itself must have created it.
    ASSERT_TRUE(other.trigger_system);
    EXPECT_EQ(other.trigger_system->get_trigger_count(), 1);
    // Compared exactly on purpose: the fraction has to survive bit for bit, or the loaded game
    // could pass the second on a different update than the one that saved it.
    EXPECT_EQ(other.trigger_system->second_fraction, 0.7f);
}
