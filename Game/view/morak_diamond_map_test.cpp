// The mini-map's ring of five signals: new objects take the slots in turn and wrap, a repeated object
// restarts its own slot, and jumps walk back through the signals, old ones included. The military
// display's marks of buildings that hold soldiers, attacking allies and raised alarms. Whole pictures
// in each display mode and blink phase against a Python model (morak_diamond_map_model.py).
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/view/morak_diamond_map.h"
#include "Platform/paths.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace morak_diamond_map_tests {

// Shared setup for the ring tests: a 30 by 20 world, a mini-map watched by player 1, and six
// objects, one more than signal_slots, so that a test can force the ring to wrap. Time stands
// still unless a test moves it.
struct Signals : ::testing::Test {
    std::unique_ptr<VOK_Game_World> world = objects_test::small_world(30, 20);
    MORAK_Diamond_Map m;
    uint32_t time = 5000;
    std::vector<VOK_Static_Object*> objects;

    // The world has to exist before the objects are made in it, hence the fatal check first. The
    // clock lambda captures the fixture itself, so a test that adds to time changes what the map
    // reads at its next look at the clock.
    void SetUp() override {
        ASSERT_TRUE(world);
        m.clock = [this] { return time; };
        m.set_world(world.get());
        m.set_player(world->get_player(1));
        // Objects stand at x 2, 5, 8, 11, 14 and 17, with y from 4 to 9. No two share an x, so a
        // later view_x tells which object a jump went to.
        for (int i = 0; i < 6; ++i)
            objects.push_back(objects_test::make(*world, 1, 0, 2.0f + 3.0f * float(i), 4.0f + float(i)));
    }
    VOK_Player& viewer() { return *world->get_player(1); }
};

// Follows three counters at once: last_signal is the slot just written, next_signal the slot to
// write next, and ring_full turns to 1 with the fifth signal, when slot 4 is filled.
TEST_F(Signals, NewObjectsTakeTheSlotsInTurnAndTheSixthWrapsToTheFirst) {
    for (int i = 0; i < 5; ++i) {
        m.signal_object(objects[size_t(i)], 0);
        EXPECT_EQ(m.last_signal, i);
        EXPECT_EQ(m.ring_full, i == 4 ? 1 : 0);
    }
    // The sixth object finds no free slot and overwrites slot 0. Slot 1 keeps its object,
    // next_signal moves on to 1, and ring_full stays set.
    m.signal_object(objects[5], 0);
    EXPECT_EQ(m.last_signal, 0);
    EXPECT_EQ(m.signal_object_id[0], objects[5]->id);
    EXPECT_EQ(m.signal_object_id[1], objects[1]->id);
    EXPECT_EQ(m.next_signal, 1);
    EXPECT_EQ(m.ring_full, 1);
    m.signal_object(nullptr, 1); // nothing to mark: nothing changes
    EXPECT_EQ(m.next_signal, 1);
}

TEST_F(Signals, TheSameObjectAgainRestartsItsSlotAtItsNewPlace) {
    m.signal_object(objects[0], 0);
    m.signal_object(objects[1], 0);
    // The clock goes from 5000 to 8000 so that a restarted slot can be told from an untouched one.
    time += 3000;
    // A signal holds its own copy of the position in signal_x and signal_y. Moving the object
    // before the repeat shows that the repeat takes the place afresh.
    objects[1]->set_position(20.0f, 11.0f, 0.0f);
    m.signal_object(objects[1], 0);
    EXPECT_EQ(m.last_signal, 1);
    // next_signal stays at 2: a repeat uses up no slot, so one object signalled over and over
    // cannot push the others out of the ring.
    EXPECT_EQ(m.next_signal, 2);
    EXPECT_EQ(m.signal_time[1], time);
    EXPECT_EQ(m.signal_x[1], 20.0f);
    EXPECT_EQ(m.signal_y[1], 11.0f);
    EXPECT_EQ(m.signal_time[0], 5000u);
}

TEST_F(Signals, JumpsWalkBackThroughTheSignalsOldOnesIncluded) {
    for (int i = 0; i < 3; ++i)
        m.signal_object(objects[size_t(i)], 0);
    time += 10000; // long past the animation: the slots stay in use
    std::vector<float> xs;
    // Three signals fill slots 0 to 2, and the four jumps read x 8, 5, 2 and then 8 again. From
    // slot 0 the step goes to slot 2, the last one filled, and not to the empty slot 4.
    for (int k = 0; k < 4; ++k) {
        m.jump_to_signal();
        xs.push_back(viewer().view_x);
    }
    // The latest first, back to the first, then round to the latest (the ring is not full).
    EXPECT_EQ(xs, (std::vector<float>{objects[2]->x, objects[1]->x, objects[0]->x, objects[2]->x}));
    // The tile coordinate moves together with the exact one and is its whole part: x 8.0 gives
    // tile 8.
    EXPECT_EQ(viewer().view_tile_x, int16_t(objects[2]->x));

    // A full ring steps back from the first slot to the last.
    for (int i = 3; i < 6; ++i)
        m.signal_object(objects[size_t(i)], 0);
    // Objects 3, 4 and 5 went into slots 3, 4 and 0, so the newest signal sits in the lowest slot,
    // at x 17. The next jump must reach slot 4, at x 14.
    m.jump_to_signal(); // slot 0 (the sixth object)
    EXPECT_EQ(viewer().view_x, objects[5]->x);
    m.jump_to_signal();
    EXPECT_EQ(viewer().view_x, objects[4]->x);
}

TEST_F(Signals, ANewMiniMapHasNoSignalToJumpTo) {
    // An arbitrary mark: with last_signal at -1 and no slot in use, a jump has to leave the view
    // exactly where it was.
    viewer().view_x = 7.0f;
    m.jump_to_signal();
    EXPECT_EQ(viewer().view_x, 7.0f);
}

} // namespace morak_diamond_map_tests

// ---------------------------------------------------------------- the military display

namespace morak_diamond_map_tests {

// The dots the mini-map draws, by object id.
struct Recording_Map : MORAK_Diamond_Map {
    // One entry for each draw_dot call, in drawing order, with -1 for a dot that has no object. An
    // object drawn in two passes appears twice. Calls add to the lists, so a test clears them
    // before it draws again.
    std::vector<int32_t> dotted;
    std::vector<int> colours;                // beside dotted
    std::vector<std::array<int, 4>> crosses; // column, row, colour, size
    // Takes the place of the drawing of a dot, so the tests check which objects draw_objects picks
    // and in which colour, without reading pixels.
    void draw_dot(int, int, int colour, int, VOK_Static_Object* o) override {
        dotted.push_back(o ? o->id : -1);
        colours.push_back(colour);
    }
    // Gives the colour of the object's first dot, or -1 when it has none. It pairs the two lists
    // by index, so dotted and colours must be cleared together before it is used. A null object is
    // looked up as -2, which cannot match the -1 stored for dots without an object.
    int colour_of(const VOK_Static_Object* o) const {
        const auto it = std::find(dotted.begin(), dotted.end(), o ? o->id : -2);
        return it == dotted.end() ? -1 : colours[size_t(it - dotted.begin())];
    }
    // Keeps the map tile and the arguments as they were asked for, before they are turned into
    // screen positions.
    void draw_cross(int column, int row, int colour, int size) override {
        crosses.push_back({column, row, colour, size});
    }
    bool drew(const VOK_Static_Object* o) const {
        return o && std::find(dotted.begin(), dotted.end(), o->id) != dotted.end();
    }
};

// A plain 120 x 60 diamond frame (index 255 marks it), which gives the mini-map its runs.
std::vector<uint8_t> diamond_frame() {
    std::vector<uint8_t> frame(120 * 60, 9);
    for (int y = 0; y < 60; ++y) {
        // Half the width of the row's hole: 2 at row 0, growing by 2 a row to 60 at rows 29 and
        // 30, then shrinking again. Row 0 opens columns 58 to 61 and the middle rows open all 120,
        // so the inner loop stays inside the picture.
        const int half = 2 + (y < 30 ? y : 59 - y) * 2;
        for (int x = 60 - half; x < 60 + half; ++x)
            frame[size_t(y) * 120 + size_t(x)] = 255;
    }
    return frame;
}

// In display mode 1 an own building that can hold units shows as a marked unit while a living soldier
// is inside; empty, holding only a civilian, or holding nothing alive it is not drawn.
TEST(Military_Display, BuildingsHoldingSoldiersAreMarked) {
    building_test::Fixture f;
    ASSERT_TRUE(f.w);
    constexpr int16_t civilian = 21;
    // Both players need the changes, since each has its own table of types; changing player 1's
    // hall would leave the hall of player 2 as it was.
    for (int n = 1; n <= 2; ++n) {
        VOK_Player* p = f.w->get_player(n);
        p->get_master_type(building_test::hall)->garrison_capacity = 10;
        p->get_master_type(building_test::hall)->minimap_mode = 2;
        // Interface kind 4 is what makes a unit count as a soldier here; the civilian below gets
        // kind 3 and otherwise enters a hall in the same way.
        p->get_master_type(building_test::soldier)->interface_kind = 4;
        // Makes index 21 valid without ever shrinking a table that is already longer.
        p->master_types.resize(std::max<size_t>(p->master_types.size(), civilian + 1));
        auto c = objects_test::zero_type<MORAK_Master_Combat_Object>(civilian, 70, 25);
        c->object_class = 58;
        c->interface_kind = 3;
        c->size_x = c->size_y = 0.2f;
        // The type starts out zeroed, and 0 would read as an id; -1 stands for no missile type, as
        // it does for the default task below.
        c->missile_type_id = -1;
        c->default_task = -1;
        p->master_types[civilian] = std::move(c);
    }
    MORAK_Building_Object* empty = f.finished(building_test::hall, 5.5f, 5.5f);
    MORAK_Building_Object* guarded = f.finished(building_test::hall, 12.5f, 5.5f);
    MORAK_Building_Object* worked = f.finished(building_test::hall, 19.5f, 5.5f);
    MORAK_Building_Object* theirs = f.finished(building_test::hall, 12.5f, 14.5f, 2);
    ASSERT_TRUE(empty && guarded && worked && theirs);
    // Makes a unit beside the holder and puts it inside. The qualified call picks VOK_Player's own
    // make_object, whatever a derived player overrides. A failed ASSERT leaves just this lambda
    // and not the test, though the failure is still recorded.
    auto put_in = [&](int16_t type, VOK_Static_Object* holder, int owner) {
        VOK_Static_Object* u =
            f.w->get_player(owner)->VOK_Player::make_object(type, holder->x, holder->y + 2.0f, 0.0f);
        ASSERT_TRUE(u);
        u->enter(holder, 1);
        ASSERT_EQ(u->get_container(), holder);
    };
    put_in(building_test::soldier, guarded, 1);
    put_in(civilian, worked, 1);
    put_in(building_test::soldier, theirs, 2);

    std::vector<uint8_t> frame = diamond_frame();
    Recording_Map m;
    m.set_area_pixels(frame.data(), frame.size(), 120, 60, 120, false);
    m.set_world(f.w.get());
    m.set_player(f.w->get_player(1));
    // The mode is set before drawing because draw_objects chooses by it what to show; the same map
    // is switched to mode 0 further down.
    m.set_display_mode(1);
    m.draw_objects();
    EXPECT_TRUE(m.drew(guarded));
    EXPECT_FALSE(m.drew(empty));
    EXPECT_FALSE(m.drew(worked)) << "a civilian inside marks nothing";
    EXPECT_FALSE(m.drew(theirs)) << "the mark is the viewer's own";

    // A soldier inside that has died no longer marks the building; mode 0 draws every building.
    guarded->content_at(0)->state = 7;
    // Without this the building's dot from the first drawing would still be found. The colours may
    // stay, since drew looks at the ids alone.
    m.dotted.clear();
    m.draw_objects();
    EXPECT_FALSE(m.drew(guarded));
    // The soldier inside is still dead at this point, so the dots in mode 0 cannot come from what
    // the halls contain.
    m.set_display_mode(0);
    m.dotted.clear();
    m.draw_objects();
    EXPECT_TRUE(m.drew(guarded) && m.drew(empty) && m.drew(worked));
}

// A selected building of kind 2, 10 or 11 with its gather point set gets a cross there, in every
// display mode; without a point set, or of another kind, none.
TEST(Military_Display, SelectedBuildingsShowTheirGatherPoint) {
    building_test::Fixture f;
    ASSERT_TRUE(f.w);
    // Kind 2 stands for the three kinds that show a gather point. It is set on the type, so it can
    // be changed later while the building stays selected.
    f.w->get_player(1)->get_master_type(building_test::hall)->interface_kind = 2;
    MORAK_Building_Object* b = f.finished(building_test::hall, 5.5f, 5.5f);
    ASSERT_TRUE(b);
    std::vector<uint8_t> frame = diamond_frame();
    Recording_Map m;
    m.set_area_pixels(frame.data(), frame.size(), 120, 60, 120, false);
    m.set_world(f.w.get());
    m.set_player(f.w->get_player(1));
    // The cross depends on the selection as well as on the point, so the building is selected
    // first and the first drawing lacks nothing but the point.
    f.w->get_player(1)->select_object(b, 0);
    m.draw_objects();
    EXPECT_TRUE(m.crosses.empty()) << "no gather point set";
    b->set_gather_point(14.0f, 9.0f, -1, -1);
    for (int mode : {0, 1, 2}) {
        m.set_display_mode(mode);
        m.crosses.clear();
        m.draw_objects();
        // The point 14.0, 9.0 becomes column 14, row 9. One cross is expected, in colour 255 with
        // size 2, and the same in all three modes.
        EXPECT_EQ(m.crosses, (std::vector<std::array<int, 4>>{{14, 9, 255, 2}})) << mode;
    }
    // The building is still selected and its point still set, so the kind alone accounts for the
    // missing cross.
    f.w->get_player(1)->get_master_type(building_test::hall)->interface_kind = 3;
    m.crosses.clear();
    m.draw_objects();
    EXPECT_TRUE(m.crosses.empty()) << "kind 3 has no gather point on the mini-map";
}

// In display mode 1 an ally's soldier shows in its player's colour, three shades on while it attacks
// (its current action in state 12); an ally without a colour (255) keeps it, within the palette.
TEST(Military_Display, AnAllysSoldierAttackingShowsALighterShade) {
    building_test::Fixture f;
    ASSERT_TRUE(f.w);
    VOK_Player* ally = f.w->get_player(2);
    ally->get_master_type(building_test::soldier)->interface_kind = 4;
    ally->get_master_type(building_test::soldier)->minimap_mode = 1;
    // Stance 0 towards player 2 makes that player an ally in the viewer's eyes.
    f.w->get_player(1)->set_diplomacy_stance(2, 0);
    VOK_Static_Object* u = ally->VOK_Player::make_object(building_test::soldier, 8.5f, 8.5f, 0.0f);
    ASSERT_TRUE(u);
    auto* a = dynamic_cast<VOK_Action_Object*>(u);
    ASSERT_TRUE(a && a->get_action_list());
    // A bare action gives the list a current entry, whose state the loop below then writes
    // directly, so no real attack has to be played out.
    ASSERT_TRUE(a->get_action_list()->push(std::make_unique<VOK_Action>(u)));
    std::vector<uint8_t> frame = diamond_frame();
    Recording_Map m;
    m.set_area_pixels(frame.data(), frame.size(), 120, 60, 120, false);
    m.set_world(f.w.get());
    m.set_player(f.w->get_player(1));
    m.set_display_mode(1);
    VOK_Color_Remap blue(nullptr, 0, nullptr, nullptr);
    blue.map_colour = 36;
    // The player holds a plain pointer to its remap. The old one is kept so that it can be put
    // back before the local one goes away.
    const VOK_Color_Remap* const kept = ally->color;
    // Colour 36 stays 36 in state 4 and becomes 36 + 3 = 39 in state 12. Without a remap the
    // colour is 255, and 255 + 3 would be 258, past the last palette index, so it has to stay 255.
    const struct {
        const VOK_Color_Remap* colour;
        int state, drawn;
    } cases[] = {{&blue, 4, 36}, {&blue, 12, 39}, {nullptr, 4, 255}, {nullptr, 12, 255}};
    for (const auto& c : cases) {
        ally->color = c.colour;
        a->get_action_list()->current()->state = uint8_t(c.state);
        // Both lists are emptied together because colour_of finds the id in one and reads the
        // colour at the same index in the other.
        m.dotted.clear();
        m.colours.clear();
        m.draw_objects();
        EXPECT_EQ(m.colour_of(u), c.drawn) << "state " << c.state;
    }
    // The local remap is destroyed before the fixture, being declared after it, so the player must
    // not still point to it by then. The checks in the loop are EXPECTs, so a wrong colour does
    // not skip this line.
    ally->color = kept;
}

// A main building with its alarm raised is drawn again last in its type's own mini-map colour, in
// display modes 0 and 1; the economy display leaves it as it is.
TEST(Military_Display, AnAlarmedBuildingShowsInItsTypesColour) {
    building_test::Fixture f;
    ASSERT_TRUE(f.w);
    VOK_Master_Static_Object* t = f.w->get_player(1)->get_master_type(building_test::hall);
    t->minimap_mode = 2;
    // A colour chosen to be recognised in the recorded dots; the alarm pass must take it from the
    // type and not from the player.
    t->minimap_color = 77;
    MORAK_Building_Object* b = f.finished(building_test::hall, 5.5f, 5.5f);
    ASSERT_TRUE(b);
    std::vector<uint8_t> frame = diamond_frame();
    Recording_Map m;
    m.set_area_pixels(frame.data(), frame.size(), 120, 60, 120, false);
    m.set_world(f.w.get());
    m.set_player(f.w->get_player(1));
    for (int mode : {0, 1, 2}) {
        for (int alarm : {0, 1}) {
            // The field that carries the raised alarm is remembered_level: 1 is raised, 0 is not.
            b->remembered_level = uint8_t(alarm);
            m.set_display_mode(mode);
            m.dotted.clear();
            m.colours.clear();
            m.draw_objects();
            // The end of the lists is examined, and not colour_of, because the building may
            // already have a dot from the ordinary pass, and the alarm's dot must come after it to
            // stay on top.
            const bool last_is_alarm =
                !m.dotted.empty() && m.dotted.back() == b->id && m.colours.back() == 77;
            EXPECT_EQ(last_is_alarm, alarm && mode != 2) << "mode " << mode << " alarm " << alarm;
        }
    }
}

} // namespace morak_diamond_map_tests

// ---------------------------------------------------------------- whole pictures against the model

namespace morak_diamond_map_tests {

// A frame picture w x h whose hole (255) is a diamond of `rows` rows from row `top`; the rest 9.
std::vector<uint8_t> model_frame(int w, int h, int top, int rows) {
    std::vector<uint8_t> px(size_t(w) * size_t(h), 9);
    for (int i = 0; i < rows; ++i) {
        // Half the hole's width grows from 1 towards the middle rows and then shrinks. With w 200
        // and 90 rows, row 44 gives 1 + 44 * 98 / 45 = 96, so columns 4 to 195. The max keeps the
        // division valid when there are fewer than two rows.
        const int half = 1 + (i < rows / 2 ? i : rows - 1 - i) * (w / 2 - 2) / std::max(1, rows / 2);
        for (int x = w / 2 - half; x < w / 2 + half; ++x)
            px[size_t(top + i) * size_t(w) + size_t(x)] = 255;
    }
    return px;
}

// An 8-bit BMP of top-down pixels, stored bottom-up or top-down (negative height).
void write_model_bmp(const std::string& path, const std::vector<uint8_t>& px, int w, int h, bool bottom_up) {
    // BMP rows are padded to a multiple of four bytes: a width of 200 stays 200, while 201 would
    // become 204.
    const int row = (w + 3) & ~3;
    Byte_Writer b;
    b.u8('B');
    b.u8('M');
    // 1078 is where the pixels start: 14 bytes of file header, 40 of info header and 256 palette
    // entries of 4 bytes. The same number is written again below as the pixel offset.
    b.u32(uint32_t(1078 + row * h));
    b.u32(0);
    b.u32(1078);
    b.u32(40);
    b.i32(w);
    b.i32(bottom_up ? h : -h);
    b.u16(1);
    b.u16(8);
    // Six 32-bit fields left at zero: compression, image size, two resolutions and two colour
    // counts. Zero means uncompressed, and for the colours used it means the full 256.
    b.zeros(24);
    for (int i = 0; i < 256; ++i)
        b.u32(uint32_t(i) | uint32_t(255 - i) << 8 | uint32_t(i * 3 & 255) << 16);
    for (int y = 0; y < h; ++y) {
        // Chooses the picture row to store next. Bottom-up files begin with the last one, so with
        // h 98 the first stored row is 97; the caller's pixels are top-down either way.
        const int src = bottom_up ? h - 1 - y : y;
        for (int x = 0; x < row; ++x)
            b.u8(x < w ? px[size_t(src) * size_t(w) + size_t(x)] : 0);
    }
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data().data()), std::streamsize(b.size()));
}

// The game's mini-map in each display mode and blink phase, with the other player an enemy and an
// ally, on frames with more rows than the map has diagonals and fewer, stored both ways, against the
// Python model written from the rules (morak_diamond_map_model.py): terrain by slope with forests,
// nature by class, each player's passes, the selection with its gather cross, alarms, signals in
// their shrinking sizes and the view's outline.
TEST(Minimap_Model, PicturesMatchTheModel) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
    // Tells where the sources are; without the variable the path is taken relative to the working
    // directory, two levels up.
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const std::string model =
        std::string(source ? source : "../..") + "/Game/view/morak_diamond_map_model.py";
    // A map has columns + rows - 1 diagonals. The first scene has 39 for 90 frame rows, so rows
    // outnumber diagonals; the second has 49 for 34, so several diagonals share a row.
    const struct {
        int columns, rows, frame_rows;
        bool bottom_up, ally;
    } scenes[] = {{24, 16, 90, false, false}, {30, 20, 34, true, true}};
    const std::string work = plat_data_dir();
    int n = 0;
    for (const auto& sc : scenes) {
        building_test::Fixture f(sc.columns, sc.rows);
        ASSERT_TRUE(f.w);
        // Declared before the screen that is initialised with it, so that the screen is destroyed
        // first.
        VOK_Draw_System ds;
        ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                VOK_Draw_System::display_full_screen, 640, 480, 0);
        auto screen = std::make_unique<VOK_Draw_Area>("screen", 1);
        screen->init(&ds, 320, 200, 0, 0);
        VOK_Map& map = *f.w->map;
        map.set_fog_of_war(1);
        map.terrain_count = 4; // terrain 4 of the tiles below lies outside the table: not drawn
        // Three separate bands of colours, 20 apart: terrain 3 gets 103, 123 and 143. A tile drawn
        // with the wrong slope shade therefore differs in the picture.
        for (int t = 0; t < map_terrain_count; ++t) {
            map.terrains[t].map_color = uint8_t(100 + t);
            map.terrains[t].map_color_1 = uint8_t(120 + t);
            map.terrains[t].map_color_2 = uint8_t(140 + t);
        }
        VOK_Player& me = *f.w->get_player(1);
        VOK_Player& other = *f.w->get_player(2);
        // Stance 0 makes the other player an ally and 3 an enemy, so the two scenes between them
        // go through both sets of passes.
        me.set_diplomacy_stance(2, sc.ally ? 0 : 3);
        VOK_Unified_Visible_Map& u = *map.unified_visible_map;
        for (int r = 0; r < sc.rows; ++r)
            for (int q = 0; q < sc.columns; ++q) {
                VOK_Tile* t = map.tile_at(q, r);
                t->terrain = uint8_t((q / 3 + r / 2) % 5);
                // Spreads slope shapes 1 to 16 along some diagonals, puts shape 19 on a few other
                // tiles and leaves the rest flat. Tile 5, 0 gets 1 + 5 = 6; tile 7, 1 misses the
                // first test and gets 19, as 7 * 1 % 13 is 7.
                t->slope_shape = uint8_t((q + 2 * r) % 5 == 0 ? 1 + (q % 16) : (q * r) % 13 == 7 ? 19 : 0);
                uint32_t& cell = u.cells[size_t(r) * size_t(u.width) + size_t(q)];
                // The word of a tile is shared between players, so just this player's two bits are
                // cleared before they are set by the pattern.
                cell &= ~(me.explored_mask | me.visible_mask);
                if ((q + r) % 5 != 0) cell |= me.explored_mask;
                // Set independently of the explored bit, so odd mixtures occur too: tile 3, 2 is
                // visible but not explored, and tile 1, 0 is explored but not visible.
                if (q > 2 && r > 1) cell |= me.visible_mask;
            }
        // Types of every kind the passes tell apart; each player has its own copy.
        struct Kind {
            int16_t id, object_class, interface_kind;
            uint8_t mode, colour, in_fog;
        };
        // In the order of the fields of Kind: id 43, for example, has class 33, soldier kind 4,
        // mode 3 with its own colour 91, and can be seen in fog. The ids are below the 200 entries
        // given to each player's table.
        const Kind kinds[] = {
            {33, 1, 0, 0, 0, 0},  {34, 28, 0, 2, 0, 0},  {35, 29, 0, 1, 0, 0},  {36, 30, 0, 3, 0, 1},
            {37, 23, 0, 0, 0, 0}, {38, 7, 0, 2, 0, 0},   {39, 58, 3, 1, 0, 0},  {45, 3, 2, 2, 0, 0},
            {50, 49, 0, 0, 0, 0}, {84, 17, 0, 3, 90, 0}, {165, 12, 0, 1, 0, 0}, {70, 2, 2, 2, 0, 0},
            {41, 8, 2, 2, 0, 0},  {42, 50, 5, 2, 0, 0},  {43, 33, 4, 3, 91, 1}, {44, 60, 0, 4, 97, 0},
        };
        for (int pn = 0; pn < 3; ++pn) {
            VOK_Player* p = f.w->get_player(pn);
            p->master_types.resize(200);
            for (const Kind& k : kinds) {
                // Moving kinds stand in the main list, still ones (38, the forest 44) in the second.
                std::unique_ptr<VOK_Master_Static_Object> t;
                if (k.id == 38 || k.id == 44)
                    t = objects_test::zero_type<VOK_Master_Static_Object>(k.id, 10, 10);
                else
                    t = objects_test::zero_type<VOK_Master_Animated_Object>(k.id, 20, 10);
                t->object_class = k.object_class;
                t->interface_kind = uint8_t(k.interface_kind);
                t->minimap_mode = k.mode;
                t->minimap_color = k.colour;
                t->visible_in_fog = k.in_fog;
                p->master_types[size_t(k.id)] = std::move(t);
            }
            p->get_master_type(building_test::soldier)->interface_kind = 4;
            p->get_master_type(building_test::soldier)->minimap_mode = 2;
            // Kind 2 is needed for the gather cross of the selected hall, and colour 93 is the one
            // its alarm is drawn in.
            p->get_master_type(building_test::hall)->interface_kind = 2;
            p->get_master_type(building_test::hall)->minimap_mode = 3;
            p->get_master_type(building_test::hall)->minimap_color = 93;
            p->get_master_type(building_test::hall)->garrison_capacity = 5;
        }
        VOK_Color_Remap c1(nullptr, 0, nullptr, nullptr), c2(nullptr, 0, nullptr, nullptr);
        c1.map_colour = 36;
        c2.map_colour = 241;
        // Index 0 is the viewer and index 1 the other player; the end of the scene restores them
        // in that order.
        const VOK_Color_Remap* const kept[2] = {me.color, other.color};
        me.color = &c1;
        other.color = &c2;
        // Objects: nature's by class, then each player's of every kind, spread over the map.
        int spot = 0;
        // Steps 7 columns and 5 rows for each object, wrapping at the edges. On the 24 by 16 map
        // the first lands at 7.5, 5.5 and the fourth at 4.5, 4.5. The count runs on across owners,
        // and a type that makes no object gives null.
        auto place = [&](int owner, int16_t type) -> VOK_Static_Object* {
            ++spot;
            const float x = float((spot * 7) % sc.columns) + 0.5f, y = float((spot * 5) % sc.rows) + 0.5f;
            VOK_Player* p = f.w->get_player(owner);
            VOK_Static_Object* o = p->get_master_type(type)->make_object(p, x, y, 0.0f);
            if (o) o->state = 2; // finished: idle workers blink in the economy display
            return o;
        };
        // Nature's objects of class 1 are given an amount, so that the one emptied below is the
        // exception in the economy display.
        for (const Kind& k : kinds)
            if (VOK_Static_Object* o = place(0, k.id); o && k.object_class == 1) o->resource_amount = 50.0f;
        // A used-up resource: the economy display leaves it out.
        VOK_Static_Object* used_up = place(0, 33);
        ASSERT_TRUE(used_up);
        used_up->resource_amount = 0.0f;
        VOK_Static_Object* soldier = nullptr;
        MORAK_Building_Object* hall = nullptr;
        for (int owner : {1, 2}) {
            for (const Kind& k : kinds)
                place(owner, k.id);
            // The soldiers stand at 6.5, 4.5 and 12.5, 8.5, the halls at 9.5, 10.5 and 17.5, 10.5.
            // Player 1's pair is kept for the signals, the selection and the alarm.
            VOK_Static_Object* s = f.w->get_player(owner)->VOK_Player::make_object(
                building_test::soldier, float(owner * 6) + 0.5f, float(owner * 4) + 0.5f, 0.0f);
            MORAK_Building_Object* b = f.finished(building_test::hall, float(owner * 8) + 1.5f, 10.5f, owner);
            ASSERT_TRUE(s && b);
            if (owner == 1) soldier = s, hall = b;
        }
        // Ours: the hall selected with its gather point, and its alarm raised; a signal at the soldier.
        hall->set_gather_point(float(sc.columns) - 3.0f, 3.0f, -1, -1);
        hall->remembered_level = 1;
        me.select_object(hall, 0);
        f.w->viewed_player = 1;
        // A view centre off the tile grid, 12.3, 5.33 on the first map, so that the rounding of
        // the outline is compared as well.
        me.view_x = float(sc.columns) / 2.0f + 0.3f;
        me.view_y = float(sc.rows) / 3.0f;

        // Eight rows more than the hole, which starts at row 4, leave a border of four rows above
        // and below it: heights of 98 and 42.
        const int fw = 200, fh = sc.frame_rows + 8;
        const std::string frame_file = work + "/mframe" + std::to_string(++n) + ".bmp";
        write_model_bmp(frame_file, model_frame(fw, fh, 4, sc.frame_rows), fw, fh, sc.bottom_up);
        for (int mode : {0, 1, 2})
            for (int blink : {0, 1}) {
                // Declared before the map, whose clock refers to it. A new map for each picture
                // means an empty signal ring each time.
                uint32_t now = 10000;
                MORAK_Diamond_Map m;
                m.clock = [&now] { return now; };
                m.setup(screen.get(), nullptr, 40, 30, fw, fh, 7, nullptr);
                m.handle_size(fw, fh);
                ASSERT_EQ(m.set_area_bitmap(frame_file.c_str(), -1), 1);
                m.set_world(f.w.get());
                m.set_player(&me);
                m.set_display_mode(mode);
                now = 9000;
                m.signal_object(soldier, 0);
                // The soldier's signal is 1000 ms old when drawn; the hall's is 0 ms old in blink
                // phase 0 and, set at 8900, 1100 ms old in phase 1. The pictures thus show signals
                // at different points of their shrinking.
                now = 10000 - 1100 * uint32_t(blink);
                m.signal_object(hall, 0);
                now = 10000;
                // The phase is set by hand and blink_time to the current time, so none of the 332
                // ms interval has passed and the phase drawn is the one written to the dump.
                m.blink_phase = blink;
                m.blink_time = now;
                // The same screen serves all the pictures of a scene, so what the last one left
                // must go first.
                screen->clear(nullptr, 0);
                m.draw();
                const std::string tag =
                    std::to_string(n) + "_" + std::to_string(mode) + "_" + std::to_string(blink);
                const std::string dump = work + "/mdump" + tag + ".txt";
                {
                    // The dump lists what the model needs to redraw the picture by itself. The
                    // inner block closes the stream, so the file is written out before the script
                    // opens it.
                    std::ofstream d(dump);
                    d << "panel " << m.x << " " << m.y << " " << fw << " " << fh << " " << int(m.fill_color)
                      << "\n";
                    d << "map " << sc.columns << " " << sc.rows << " " << int(map.all_explored) << " "
                      << int(map.fog_of_war) << "\n";
                    d << "viewer 1 view " << me.view_x << " " << me.view_y << " tiles 0 0\n";
                    d << "display " << mode << " blink " << blink << " terrains " << int(map.terrain_count)
                      << "\n";
                    for (int t = 0; t < map_terrain_count; ++t)
                        d << "terrain " << t << " " << int(map.terrains[t].map_color) << " "
                          << int(map.terrains[t].map_color_1) << " " << int(map.terrains[t].map_color_2)
                          << "\n";
                    for (int r = 0; r < sc.rows; ++r)
                        for (int q = 0; q < sc.columns; ++q) {
                            const uint32_t cell = u.cells[size_t(r) * size_t(u.width) + size_t(q)];
                            d << "tile " << q << " " << r << " " << int(map.tile_at(q, r)->terrain) << " "
                              << int(map.tile_at(q, r)->slope_shape) << " "
                              << ((cell & me.visible_mask) ? 1 : 0) << " "
                              << ((cell & me.explored_mask) ? 1 : 0) << "\n";
                        }
                    for (int pn = 0; pn < 3; ++pn) {
                        const VOK_Player* owner = f.w->get_player(pn);
                        // The viewer is tested first, so its own objects are labelled own whatever
                        // its stance towards itself.
                        const char* stance = pn == 1           ? "own"
                                             : me.is_ally(pn)  ? "ally"
                                             : me.is_enemy(pn) ? "enemy"
                                                               : "neutral";
                        d << "player " << pn << " " << (owner->color ? owner->color->map_colour : 255) << " "
                          << stance << "\n";
                        // Numbers the lists 0 for the main, 1 for the dormant and 2 for the
                        // late-pass one. It goes up even when a list is missing, so a number means
                        // the same list for each player.
                        int list_kind = 0;
                        for (const VOK_Object_List* list :
                             {owner->objects.get(), owner->dormant_objects.get(),
                              owner->late_pass_objects.get()}) {
                            for (const VOK_Static_Object* o :
                                 list ? list->entries : std::vector<VOK_Static_Object*>()) {
                                const VOK_Master_Static_Object* t = o->master;
                                const UnitAIModule* ai = o->get_unit_ai();
                                const auto* c = dynamic_cast<const MORAK_Combat_Object*>(o);
                                const auto* b = dynamic_cast<const MORAK_Building_Object*>(o);
                                int soldiers = 0;
                                // Counts the contents that are in state 2 and of kind 4, so
                                // civilians and dead soldiers are left out, as in the rule for
                                // marked buildings.
                                for (int i = 0; i < o->VOK_Static_Object::get_contents_count(); ++i)
                                    if (const VOK_Static_Object* in = o->content_at(i);
                                        in && in->state == 2 && in->master && in->master->interface_kind == 4)
                                        ++soldiers;
                                const auto* a = dynamic_cast<const VOK_Action_Object*>(o);
                                // The fields have no names, so their order is an agreement with
                                // the script that reads them: a field added or moved here must
                                // change there too. Missing parts get fixed values, such as -1 for
                                // the order of an object without an AI.
                                d << "object " << pn << " " << list_kind << " " << o->id << " " << o->x << " "
                                  << o->y << " " << t->id << " " << t->object_class << " "
                                  << int(t->interface_kind) << " " << int(t->minimap_mode) << " "
                                  << int(t->minimap_color) << " " << int(t->visible_in_fog) << " "
                                  << int(o->select_flags & 1) << " " << (o->is_visible_to(1) ? 1 : 0) << " "
                                  << int(o->state) << " " << (ai ? ai->get_order() : -1) << " "
                                  << (ai ? 1 : 0) << " " << (o->in_formation() ? 1 : 0) << " "
                                  << int(o->type_code) << " " << o->resource_amount << " "
                                  << (o->type_code == 80 ? int(t->garrison_capacity) : 0) << " " << soldiers
                                  << " " << (c ? int(c->remembered_level) : 0) << " "
                                  << (a ? a->current_action_state() : 0) << " "
                                  << (b ? b->gather_point_set : 0) << " " << (b ? b->gather_x : -1.0f) << " "
                                  << (b ? b->gather_y : -1.0f) << "\n";
                            }
                            ++list_kind;
                        }
                    }
                    // The selection can have empty places, which are skipped; the others are
                    // written in order.
                    for (int i = 0; i < me.selection_count; ++i)
                        if (me.selection[i]) d << "selected " << me.selection[i]->id << "\n";
                    // Signals are written by age and not by start time, since the age is what sets
                    // their size and the model has no clock.
                    for (int k = 0; k < MORAK_Diamond_Map::signal_slots; ++k)
                        if (m.signal_in_use[k])
                            d << "signal " << m.signal_x[k] << " " << m.signal_y[k] << " "
                              << (now - m.signal_time[k]) << "\n";
                }
                PALETTEENTRY e[256];
                // Gives the 256 indices different colours, so two different indices cannot look
                // alike in the snapshot.
                for (int i = 0; i < 256; ++i)
                    e[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
                screen->set_palette(e);
                const std::string shot = work + "/mshot" + tag + ".bmp";
                ASSERT_EQ(take_snapshot(screen.get(), shot.c_str()), 1);
                const std::string cmd =
                    "python3 '" + model + "' '" + frame_file + "' '" + dump + "' '" + shot + "'";
                // A non-zero exit status counts as a mismatch. The check is not fatal, so the
                // remaining pictures are still compared, and the message holds the whole command
                // for running one of them again by hand.
                EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            }
        // The two local remaps end with this scene, before the fixture does, so the players get
        // their own back first.
        me.color = kept[0];
        other.color = kept[1];
    }
}

} // namespace morak_diamond_map_tests
