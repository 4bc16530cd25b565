/*
 * Builds and runs the in-game screen: the main view, the mini-map, the resource and object panels,
 * the command and game buttons, the text lines, the clocks and the recorded-game controls.
 * morak_make_game_screen constructs the object and calls setup, which loads shapes, creates the
 * child panels and then lets handle_size position them from a layout table. The viewing player
 * drives the rest: set_viewing_player passes it to the panels and calls reskin when the
 * civilization or the screen size changes. detach_world and attach_world take the views off the
 * world and put them back, so they are used as a pair. The screen owns its panels and shapes and
 * lends them to each other as raw pointers, which makes creation and destruction order matter. The
 * report functions turn the current state into plain text lines.
 */
#include "Game/gamescreen/morak_screen_game.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/command_log.h"
#include "Engine/foundation/text_table.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/objects/particle_system.h"
#include "Engine/panels/dropdown_panel.h"
#include "Engine/panels/panel_host.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_edit.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/view/diam_map.h"
#include "Engine/view/diam_map_view.h"
#include "Engine/view/main_view.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_building.h"
#include "Game/view/morak_diamond_map.h"
#include "Game/view/morak_main_view.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cstdio>

namespace {

// The game buttons: entry, command code, help text, help string, picture (double shape frame, or -1
// for a mini-map icon frame given by the layout).
struct Game_Button_Setup {
    // The entry is the index into buttons_, so a row's position in the table has no meaning. A
    // double_frame of -1 leaves the button without a picture until handle_size gives it one from
    // map_icon_frames.
    int entry, code, help_text, help_string, double_frame;
};
// Entries 0 to 14 are the command grid and have no rows here, and neither has entry 21, which
// make_buttons switches off. Entries 18 and 28 may have their code and help replaced in
// make_buttons, so these rows are only their defaults.
const Game_Button_Setup game_button_setups[] = {
    {15, 13, 4113, 4913, 2},     {16, 14, 4114, 4914, 6},    {17, 15, 4115, 4915, 0},
    {18, 21, 40109, 41109, -1},  {19, 24, 4116, 4916, -1},   {20, 149, 40101, 41101, 4},
    {22, 40, 40050, 41050, -1},  {23, 41, 40051, 41051, -1}, {24, 42, 40053, 41053, -1},
    {25, 161, 40108, 41108, -1}, {26, 50, 4140, 4940, -1},   {27, 168, 4145, 4945, 8},
    {28, 166, 4128, 4928, -1},   {29, 44, 40049, 41114, -1},
};

// Layout rows of the game buttons, in row order 13..26.
const int game_button_rows[][2] = {{13, 27}, {14, 20}, {15, 15}, {16, 16}, {17, 17}, {18, 26}, {19, 25},
                                   {20, 19}, {21, 18}, {22, 28}, {23, 22}, {24, 23}, {25, 24}, {26, 29}};

// Mini-map icon frames of the game buttons that show them.
const int map_icon_frames[][2] = {{18, 0},  {26, 2},  {23, 4},  {19, 6}, {22, 8},
                                  {24, 10}, {25, 12}, {28, 14}, {29, 18}};

// Bevel colours by civilization (1, 2, 3, and 4..8).
const uint8_t civilization_bevels[4][6] = {{123, 91, 73, 73, 72, 58},
                                           {158, 155, 151, 151, 148, 144},
                                           {73, 58, 42, 42, 30, 26},
                                           {77, 62, 45, 45, 28, 144}};

// The application's interface font of an index (null without fonts: a run without an application).
HFONT interface_font(int index) {
    // Both the host and the font may be missing, and either case gives null, so callers must
    // accept a null font.
    VOK_Font_Info* f = VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_font(index) : nullptr;
    return f ? f->font : nullptr;
}

// The edges count as part of the rectangle, matching the inclusive coordinates used when drawing.
// A rectangle ending at column 9 meets one starting at column 9, but not one starting at column
// 10.
bool intersects(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// A panel that was not made gives no line at all, so a reader of the report has to find entries by
// name and not by line position.
void report_rect(std::string& out, const char* name, const panel* p) {
    if (!p) return;
    char line[128];
    std::snprintf(line, sizeof line, "rect %s %d %d %d %d\n", name, int(p->x), int(p->y), int(p->width),
                  int(p->height));
    out += line;
}

} // namespace

MORAK_Screen_Game::MORAK_Screen_Game() : VOK_Screen_Panel("Game Screen") {
    // One game screen at a time: a new one starts with no rollover shown.
    rollover_fresh_ = 1;
    rollover_last_shown_ = 0;
}

// The shapes are members and are destroyed after this body, so the panels released here never
// outlive the pictures they point to. The checks on services_ and the null-tolerant resets let a
// screen whose setup stopped halfway be destroyed as well.
MORAK_Screen_Game::~MORAK_Screen_Game() {
    // The restart question, answered or not, goes with the screen it asks over.
    if (panel* q = panel_system().find_panel(restart_question_name); q && q->parent == this)
        panel_system().delete_panel(restart_question_name);
    remove_gather_flag();
    if (terrain_sound_playing && services_) services_->stop_stream(terrain_sound_handle_);
    // The profile keeps the statistics choices for the next game.
    if (!construction_failed && services_) {
        // All three bytes are read first because they are written back together: only the third
        // belongs to the statistics choice, and the first two must keep their values. A screen
        // that failed to build skips this, so the stored choice is not replaced by one never read
        // from it.
        uint8_t bytes[3] = {0, 0, 0};
        services_->get_person_bytes(bytes);
        bytes[2] = uint8_t(statistics_mode);
        services_->set_person_bytes(bytes);
    }
    // Children go first, while this panel still stands for them to unlink from; the main view
    // first of all, as the lines inside it are its children.
    for (auto& p : messages_)
        p.reset();
    for (auto& p : chats_)
        p.reset();
    for (auto& p : stats_)
        p.reset();
    for (auto& p : triggers_)
        p.reset();
    for (auto& p : countdowns_)
        p.reset();
    // The clock, the help line, most of the texts and all the message lines were set up with the
    // main view as parent, so they are released before main_view_ at the end.
    clock_.reset();
    help_line_.reset();
    centre_text_.reset();
    centre_text2_.reset();
    notice_text_.reset();
    chat_text_.reset();
    chat_entry_.reset();
    rollover_box_.reset();
    player_list_.reset();
    for (auto& p : replay_labels_)
        p.reset();
    for (auto& p : replay_buttons_)
        p.reset();
    for (auto& p : buttons_)
        p.reset();
    age_text_.reset();
    info_text_.reset();
    object_panel_.reset();
    inventory_.reset();
    // The main view holds a raw pointer to the mini-map. It is cleared before the mini-map is
    // destroyed, so the view has nothing stale to follow in the short time it outlives it.
    if (main_view_) main_view_->mini_map = nullptr;
    mini_map_.reset();
    main_view_.reset();
}

// Keeps the first reason only, since later failures are often consequences of it. It returns false
// so that a bool function can return the call directly, while setup uses the comma form to return
// 0. The flag matters on its own, because handle_size reports failures through it and not through
// its result.
bool MORAK_Screen_Game::fail(const std::string& why) {
    construction_failed = 1;
    if (failure_.empty()) failure_ = why;
    return false;
}

// The choice rests on the world's real type, so a null world also gets the engine's views. Both
// views come from the same branch, which keeps a game view from being paired with an engine
// mini-map.
void MORAK_Screen_Game::make_views(std::unique_ptr<VOK_Main_View>& main_view,
                                   std::unique_ptr<diam_map>& mini_map) {
    // The game's own views over the game's world (command modes, mini-map modes); the engine's
    // otherwise.
    if (dynamic_cast<MORAK_World*>(world_)) {
        main_view = std::make_unique<MORAK_Main_View>();
        mini_map = std::make_unique<MORAK_Diamond_Map>();
    } else {
        main_view = std::make_unique<VOK_Main_View>();
        mini_map = std::make_unique<VOK_Diamond_Map_View>();
    }
}

// Loads the pictures the buttons and panels later point to, so it has to succeed before any of
// them is made. It stops at the first missing shape, and the failure text names that shape and its
// number.
bool MORAK_Screen_Game::load_shapes() {
    auto load = [this](std::unique_ptr<VOK_Shape>& s, const char* name, int id) {
        s = std::make_unique<VOK_Shape>(name, id);
        if (s->is_loaded()) return true;
        s.reset();
        return fail(std::string("cannot load the shape ") + name + " (" + std::to_string(id) + ")");
    };
    if (!load(command_shape_, "btncmd.shp", 50721)) return false;
    char name[32];
    // Index 0 of the icon arrays stays empty because civilizations count from 1. For c = 3 the
    // names are ico_bld3.shp, ico_unit3.shp and btntech3.shp, with the numbers 53243, 53253 and
    // 53263.
    for (int c = 1; c <= 8; ++c) {
        std::snprintf(name, sizeof name, "ico_bld%d.shp", c);
        if (!load(building_icons_[c], name, 53240 + c)) return false;
        std::snprintf(name, sizeof name, "ico_unit%d.shp", c);
        if (!load(unit_icons_[c], name, 53250 + c)) return false;
        std::snprintf(name, sizeof name, "btntech%d.shp", c);
        if (!load(tech_icons_[c], name, 53260 + c)) return false;
    }
    if (!load(border_shapes_[0], "btnbord1.shp", 50712) || !load(game_button_shape_, "btngame.shp", 50751) ||
        !load(double_button_shape_, "btngame2x.shp", 50754) || !load(pointer_shape_, "mcursors.shp", 51000))
        return false;
    misc_icons_ = std::make_unique<VOK_Shape>("ico_misc.shp", 53011);
    if (!misc_icons_->is_loaded()) misc_icons_.reset(); // optional: the score lines go without marks
    // The three sheets are indexed by the layout's group, so their order here must match the
    // groups that handle_size uses.
    return load(map_icons_[0], "icomap_b.slp", 50788) && load(map_icons_[1], "icomap_c.slp", 50789) &&
           load(map_icons_[2], "icomap_d.slp", 50790);
}

// The object panel draws from the screen's icon sheets and fonts and sends its commands through the
// world's handler.
void MORAK_Screen_Game::setup_object_panel() {
    // The callbacks capture this screen and are stored in the panel, which is acceptable because
    // the screen owns the panel and destroys it first. Values that can change during a game, such
    // as the state or the update cost, are handed over as functions and not as copies.
    tpnl_obj& o = *object_panel_;
    for (int c = 1; c <= 8; ++c) {
        o.sheets.unit[c] = unit_icons_[c].get();
        o.sheets.building[c] = building_icons_[c].get();
    }
    // This is a function because reskin replaces the border shape: a stored pointer would be left
    // pointing at the old one. The technology sheet is asked for in the same way, since it depends
    // on the player being viewed.
    o.sheets.button_frame = [this] { return border_shapes_[0].get(); };
    o.sheets.command = command_shape_.get();
    o.sheets.technology = [this] { return get_technology_icons(); };
    if (VOK_Panel_Host* host = VOK_Panel_Host::installed)
        if (VOK_Font_Info* f = host->get_font(10); f && f->font)
            o.font = f->font, o.font_height = f->line_height;
    o.game_state = [this] { return services_->game_state(); };
    o.long_rollover = [this] { return long_rollover_help; };
    // A change under the resting pointer shows its new help at once.
    o.forget_rollover = [this] {
        if (object_panel_ && object_panel_->is_inside(rollover_x_, rollover_y_)) forget_rollover();
    };
    o.play_sound = [this](int index) { services_->play_interface_sound(index); };
    // A multiplayer game reports -1 in place of a cost, and the resource panel gets the same rule
    // in setup.
    o.update_cost = [this] { return services_->multiplayer() ? -1 : services_->update_cost(); };
    o.unload_unit = [this](VOK_Static_Object* holder, int mode, int32_t unit) {
        // The command takes an array of holders, so the single holder is wrapped in an array of
        // one. Nothing is sent while the game is paused or when there is no handler.
        VOK_Static_Object* one[1] = {holder};
        if (!services_->is_paused() && handler()) handler()->command_unload(one, 1, -1.0f, -1.0f, mode, unit);
    };
    o.refund_prepaid = [this](int count) {
        if (VOK_Player* p = viewer(); p && handler())
            handler()->command_refund_prepaid_stock(p->number, count);
    };
    o.civilization_text = [this](const VOK_Player* p) {
        return p ? services_->code_text(105, p->civilization_index, 0) : std::string();
    };
    // The age text is a child of the screen, not of the object panel, so the panel is given this
    // hook to draw it as an overlay. It respects the text's own switches, which are off while the
    // statistics setting is on.
    o.draw_overlay = [this] {
        if (age_text_ && age_text_->active && age_text_->visible) age_text_->draw();
    };
    o.load_shapes();
    o.set_player(services_->current_player());
}

// The order is fixed by what each step needs: shapes before the buttons that point to them, the
// main view before the texts that are its children, and every panel before handle_size, which
// places them without checking most for null. Each return of 0 has gone through fail first, so the
// reason is available to the caller.
int MORAK_Screen_Game::setup(VOK_Draw_Area* area, VOK_Game_World* world, MORAK_Screen_Services* services) {
    world_ = world;
    if (services) services_ = services;
    update_interval = services_->update_interval();
    advanced_buttons = services_->advanced_buttons();
    long_rollover_help = services_->long_rollover_help();
    const uint32_t now = services_->now();
    last_update_time = last_minimap_redraw = last_main_redraw = last_terrain_check = now;
    if (!area) return fail("no render area"), 0;
    if (!VOK_Screen_Panel::setup(area, "scr6", description_resource, 0)) return fail("cannot set up scr6"), 0;
    if (!load_shapes()) return 0;

    // The views.
    make_views(main_view_, mini_map_);
    if (!main_view_ || !mini_map_) return fail("cannot make the views"), 0;
    main_view_->setup(area, this, 0, 0, 0, 0, 0, 1, "bordline", terrain_reader);
    if (const uint8_t* rgb = services_->palette_rgb()) main_view_->set_palette(rgb);
    main_view_->set_world(world_);
    main_view_->set_player(services_->current_player());
    mini_map_->setup(area, this, 0, 0, 0, 0, 0, nullptr);
    mini_map_->set_world(world_);
    mini_map_->set_player(services_->current_player());
    // The two views know each other through raw pointers, and this pair of lines has to stay
    // together. The destructor undoes the main view's side before the mini-map goes.
    mini_map_->main_view = main_view_.get();
    main_view_->mini_map = mini_map_.get();

    inventory_ = std::make_unique<tpnl_inv>();
    if (!inventory_->setup(area, this, interface_font(11), services_->current_player()))
        return fail("cannot set up the resource panel"), 0;
    inventory_->clock = [this] { return services_->now(); };
    inventory_->game_state = [this] { return services_->game_state(); };
    inventory_->long_rollover = [this] { return long_rollover_help; };
    inventory_->update_cost = [this] { return services_->multiplayer() ? -1 : services_->update_cost(); };
    object_panel_ = std::make_unique<tpnl_obj>();
    object_panel_->panel::setup(area, this, 0, 0, 0, 0, 0);
    setup_object_panel();

    // The buttons come before the text panels because make_text_panels ends by raising the buttons
    // above everything else.
    make_buttons();
    // The chat lines and the chat entry write in the interface's text font unless one was set.
    if (!line_font_)
        if (VOK_Panel_Host* host = VOK_Panel_Host::installed)
            if (VOK_Font_Info* f = host->get_font(10); f && f->font) line_font_ = f->font;
    make_text_panels();

    // The recorded-game controls: hidden until a recorded game plays.
    replay_shape_ = std::make_unique<VOK_Shape>("RECOBUTT.SLP", 53008);
    if (!replay_shape_->is_loaded()) return fail("cannot load the shape RECOBUTT.SLP (53008)"), 0;
    // A frame of -1 marks the three check boxes, 1 to 3, whose pictures come from
    // style_replay_boxes. They are also set up with another style number than the picture buttons.
    const int replay_frames[replay_button_count] = {0, -1, -1, -1, 2, 8, 4, 6, 0, 10};
    for (int i = 0; i < replay_button_count; ++i) {
        auto b = std::make_unique<tpnl_btn>();
        b->setup(area, this, 0, 0, 0, 0, replay_frames[i] >= 0 ? 2 : 6, 0, 1, 0);
        // The help numbers skip one value after the eighth button: index 7 gives 90007 and 90107,
        // while index 8 gives 90009 and 90109.
        b->set_help(90000 + (i < 8 ? i : i + 1), 90100 + (i < 8 ? i : i + 1));
        b->look = 100;
        if (replay_frames[i] >= 0) {
            b->set_state_picture(0, replay_shape_.get(), replay_frames[i]);
            // Buttons 4 to 7 form the speed group and have two states. Both states show the same
            // frame, so the pressed one does not change its picture.
            if (i >= 4 && i <= 7) b->set_state_picture(1, replay_shape_.get(), replay_frames[i]);
        }
        if (i >= 1 && i <= 3) {
            b->set_mode(pnl_btn::mode_multi);
            b->set_state_count(2);
        }
        replay_buttons_[i] = std::move(b);
    }
    style_replay_boxes();
    pnl_btn* radio[4] = {replay_buttons_[4].get(), replay_buttons_[5].get(), replay_buttons_[6].get(),
                         replay_buttons_[7].get()};
    for (pnl_btn* b : radio)
        b->set_radio_group(radio, 4);
    // Button 7 stands for replay speed 1 in press_replay_speed, so the group starts at that speed
    // until a recording's own state is read.
    replay_buttons_[7]->set_state(1);
    const int label_ids[3] = {12104, 12102, 12103};
    for (int i = 0; i < 3; ++i) {
        replay_labels_[i] = std::make_unique<pnl_txt>();
        replay_labels_[i]->setup(area, this, 100, 100, 100, 30, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0,
                                 panel::load_string_static(label_ids[i]));
        replay_labels_[i]->set_word_wrap(1);
        replay_labels_[i]->set_text_style(3);
        // In the interface's text font, as the chat lines (without one a label draws nothing).
        if (VOK_Panel_Host::installed) replay_labels_[i]->set_font_id(10);
    }
    player_list_ = std::make_unique<VOK_Dropdown_Panel>();
    player_list_->setup(area, this, line_font_, 0, 16, 1, 61, 0, 0, 32, 30, 138, 24, 64, 0, 0, 0, 158, 100,
                        nullptr, 0, 0, 0, 0);
    show_replay_panel(0);

    // This first layout runs before a viewing player is set. set_viewing_player follows because it
    // compares the screen's size and civilization with the last skin and loads the frame art for
    // them.
    handle_size(area->width, area->height);
    set_focus_child(main_view_.get());
    VOK_Player* p = services_->current_player();
    set_viewing_player(p ? p->number : -1, 0);

    // The profile's interface choices.
    uint8_t bytes[3] = {0, 0, 0};
    services_->get_person_bytes(bytes);
    // Only 0, 2 and 3 are valid statistics modes. Any other stored value, such as 1 or 200, falls
    // back to 0, so a damaged profile cannot select a mode that has no button.
    statistics_mode = bytes[2] == 0 || bytes[2] == 2 || bytes[2] == 3 ? bytes[2] : 0;
    clock_->set_mode(bytes[0] ? 2 : 0);
    if (bytes[1]) {
        // Modes 0, 2 and 3 belong to buttons 22, 23 and 24. The second profile byte decides
        // whether the button is pressed here at all; without it, button 22 stays pressed from
        // make_buttons.
        const int pressed = statistics_mode == 2 ? 23 : statistics_mode == 3 ? 24 : 22;
        buttons_[pressed]->set_state(1);
    }
    // The gather point's flag, hidden until a building with a gather point is selected.
    add_gather_flag();
    apply_advanced_buttons();
    return 1;
}

// The flag pointer is shared by all views, so a flag that already exists is left alone and calling
// this again does no harm. Nothing is made while the world is detached, which is why attach_world
// clears detached_ before calling it.
void MORAK_Screen_Game::add_gather_flag() {
    VOK_Particle_System* ps = world_ ? world_->particles.get() : nullptr;
    if (!ps || detached_ || MORAK_Main_View::gather_flag) return;
    VOK_Particle* flag = ps->add(gather_flag_sprite, 0.0f, 0.0f, 0.0f, 0,
                                 VOK_Particle_System::flag_local | VOK_Particle_System::flag_hidden |
                                     VOK_Particle_System::flag_loop | VOK_Particle_System::flag_fogged,
                                 0.0f);
    if (!flag) return;
    MORAK_Main_View::gather_flag = flag;
    // A clear or a load of the world takes the flag with the world's other particles: the pointer
    // empties itself and the next update makes a new flag.
    ps->watch(&MORAK_Main_View::gather_flag);
    // The flag was added hidden at the origin. Following at once puts it in place if a suitable
    // building is already selected.
    follow_gather_point();
}

// The watch is dropped even when the flag is already gone, because the particle system would
// otherwise keep the address of the shared pointer. Without a particle system there is nothing to
// remove and the pointer is left as it is.
void MORAK_Screen_Game::remove_gather_flag() {
    VOK_Particle_System* ps = world_ ? world_->particles.get() : nullptr;
    if (!ps) return;
    if (MORAK_Main_View::gather_flag) ps->remove(MORAK_Main_View::gather_flag);
    ps->unwatch(&MORAK_Main_View::gather_flag);
    MORAK_Main_View::gather_flag = nullptr;
}

// The flag is only moved and shown or hidden here, never made or removed, so this can run as often
// as wanted. A selection that is not a building fails the cast and hides the flag, like any other
// failed condition.
void MORAK_Screen_Game::follow_gather_point() {
    VOK_Particle* flag = MORAK_Main_View::gather_flag;
    VOK_Particle_System* ps = world_ ? world_->particles.get() : nullptr;
    if (!flag || !ps) return;
    const VOK_Player* p = viewer();
    const VOK_Static_Object* s = selected_object();
    const auto* b = dynamic_cast<const MORAK_Building_Object*>(s);
    // Only the viewing player's own building, whose point names something other than itself.
    if (b && p && b->owner == p && b->gather_point_set && b->gather_target_id != b->id &&
        b->gather_x >= 0.0f && b->gather_y >= 0.0f) {
        ps->move(flag, b->gather_x, b->gather_y, -1.0f);
        ps->set_visible(flag, true);
    } else {
        ps->set_visible(flag, false);
    }
}

// Saves what attach_world needs, then clears every panel's player before the views lose the world.
// A second call returns at once; otherwise the saved game state would be overwritten by the 0 set
// below and the saved clock modes by zeros.
void MORAK_Screen_Game::detach_world() {
    if (detached_) return;
    panel_system().set_current_screen(name.c_str(), 0);
    services_->update_window();
    panel_system().delete_panel("One Button Tech Tree Screen");
    saved_game_state_ = services_->game_state();
    services_->set_game_state(0);
    if (main_view_) {
        main_view_->drag_end();
        main_view_->set_selection_area(-1, -1, -1, -1);
    }
    // Done while world_ still leads to the particle system that holds the flag.
    remove_gather_flag();
    for (int i = 0; i < countdown_count; ++i) {
        // The mode and the player are read before set_mode(0), since afterwards there would be
        // nothing left to save. A clock that was not made is stored as mode 0.
        saved_clock_modes_[i] = countdowns_[i] ? countdowns_[i]->mode : 0;
        saved_clock_players_[i] = countdowns_[i] ? countdowns_[i]->get_player_number() : 0;
        if (countdowns_[i]) countdowns_[i]->set_mode(0);
    }
    set_viewing_player(-1, 0);
    remembered_selection_id = -1;
    remembered_selection_count = 0;
    buttons_selection_id_ = -2;
    if (main_view_) main_view_->set_world(nullptr);
    if (mini_map_) mini_map_->set_world(nullptr);
    detached_ = 1;
}

// Reverses detach_world: the views get the world back first, then the player, then the countdowns
// with their saved modes. The saved game state returns near the end, once the panels are connected
// again, and a full redraw follows.
void MORAK_Screen_Game::attach_world() {
    if (!detached_) return;
    detached_ = 0;
    if (main_view_) main_view_->set_world(world_);
    if (mini_map_) mini_map_->set_world(world_);
    VOK_Player* p = services_->current_player();
    set_viewing_player(p ? p->number : -1, 0);
    for (int i = 0; i < countdown_count; ++i)
        if (countdowns_[i]) countdowns_[i]->set_mode(saved_clock_modes_[i], saved_clock_players_[i]);
    show_replay_panel(services_->replaying());
    add_gather_flag();
    services_->set_game_state(saved_game_state_);
    set_redraw(2);
}

// Works in two passes: every button gets the same plain setup, then the table's entries receive
// their code, help and picture. The command buttons 0 to 14 keep the plain setup and get their
// frame in place.
void MORAK_Screen_Game::make_buttons() {
    VOK_Draw_Area* area = render_area;
    for (int i = 0; i < button_count; ++i) {
        auto b = std::make_unique<tpnl_btn>();
        b->setup(area, this, 0, 0, 0, 0, 1, 1, 1, 0);
        b->set_state_picture(0, game_button_shape_.get(), 0);
        b->set_text_color(0, RGB(255, 255, 255), RGB(0, 0, 0));
        buttons_[i] = std::move(b);
    }
    for (const Game_Button_Setup& s : game_button_setups) {
        tpnl_btn* b = buttons_[s.entry].get();
        int code = s.code, text = s.help_text, help = s.help_string;
        // With long rollover help on, entry 18 starts with code 162 in place of 21, together with
        // help texts that fit it. Code and help have to change together or the button would
        // describe another action.
        if (s.entry == 18 && services_->long_rollover_help()) code = 162, text = 40110, help = 41110;
        if (s.entry == 28 && advanced_buttons) code = 169, text = 4129, help = 4929;
        b->set_state_id(0, code);
        b->set_help(text, help);
        b->look = 100;
        b->set_draw_style(7);
        // The default picture is cleared first, so an entry with a double_frame of -1 shows
        // nothing until handle_size assigns its mini-map icon.
        b->set_state_picture(0, nullptr, -1);
        if (s.double_frame >= 0) b->set_state_picture(0, double_button_shape_.get(), s.double_frame);
    }
    // These are the same nine entries that map_icon_frames lists, so a button added to one list
    // should be checked against the other.
    for (int e : {18, 19, 22, 23, 24, 25, 26, 28, 29})
        buttons_[e]->minimap_exclusion = 1;
    pnl_btn* radio[3] = {buttons_[22].get(), buttons_[23].get(), buttons_[24].get()};
    for (pnl_btn* b : radio) {
        b->set_state_count(2);
        b->set_radio_group(radio, 3);
    }
    // Button 22 matches statistics mode 0, the default. setup may press another one once the
    // profile has been read.
    buttons_[22]->set_state(1);
    buttons_[21]->set_active(0);
}

void MORAK_Screen_Game::make_text_panels() {
    VOK_Draw_Area* area = render_area;
    VOK_Main_View* v = main_view_.get();
    // Makes an empty line with no size of its own; place gives it a position. The parent decides
    // whether it belongs to the view or to the screen.
    auto message = [&](panel* parent) {
        auto m = std::make_unique<pnl_msg>(nullptr, 0, 0);
        m->panel::setup(area, parent, 0, 0, 0, 0, 0);
        return m;
    };
    // A string number of 0 means the panel starts empty, and a positive one loads its text from
    // the string resources.
    auto text = [&](panel* parent, int w, int h, int string_id) {
        auto t = std::make_unique<pnl_txt>();
        t->setup(area, parent, 0, 0, w, h, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0,
                 string_id > 0 ? panel::load_string_static(string_id) : "");
        return t;
    };
    help_line_ = message(v);
    for (int i = 0; i < trigger_count; ++i)
        triggers_[i] = message(v);
    // A text panel without a font draws nothing: each takes its interface font when the application
    // has fonts (a run without them keeps the panels' texts, which the reports show).
    auto font = [](pnl_txt* t, int font_id) {
        if (VOK_Panel_Host::installed) t->set_font_id(font_id);
    };
    rollover_box_ = text(v, 0, 0, 0);
    rollover_box_->set_background_fill(3, 0);
    font(rollover_box_.get(), 11);
    rollover_box_->set_active(0);
    // The end-of-game, pause and status texts: centred both ways, white with a black shadow.
    centre_text2_ = text(v, 600, 60, 9006);
    font(centre_text2_.get(), 11);
    centre_text2_->set_alignment(0, 0);
    centre_text2_->set_word_wrap(0);
    centre_text2_->set_text_color(RGB(255, 255, 255), RGB(0, 0, 0));
    centre_text2_->set_text_style(3);
    centre_text2_->set_active(0);
    notice_text_ = text(this, 300, 20, 0);
    font(notice_text_.get(), 22);
    notice_text_->set_active(0);
    centre_text_ = text(v, 600, 60, 9001);
    font(centre_text_.get(), 1);
    centre_text_->set_alignment(0, 0);
    centre_text_->set_text_color(RGB(255, 255, 255), RGB(0, 0, 0));
    centre_text_->set_text_style(3);
    centre_text_->set_active(0);
    // The clocks read the game's clock, its seats' countdowns and the palette's player colours.
    auto make_clock = [this, v](std::unique_ptr<tpnl_tim>& c) {
        c = std::make_unique<tpnl_tim>();
        c->setup(render_area, v);
        c->clock = [this] { return services_->now(); };
        c->slot_countdown = [this](int slot) {
            int seconds = 0;
            // A slot without a countdown reads as 0 seconds.
            return services_->player_countdown(slot, &seconds) ? seconds : 0;
        };
        c->single_player = [this] { return !services_->multiplayer(); };
        c->difficulty = [this] { return world_ ? int(world_->get_difficulty()) : 0; };
        c->player_colour = [this](const VOK_Player* p) -> uint32_t {
            const uint8_t* rgb = services_->palette_rgb();
            // The palette holds three bytes for each colour, so index 2 reads bytes 6, 7 and 8. A
            // missing player, colour or palette, or an index outside 0 to 255, gives white and
            // avoids a read beyond the table.
            const int index = p && p->display_color ? p->display_color->player_colour : -1;
            if (!rgb || index < 0 || index > 255) return 0xFFFFFF;
            return RGB(rgb[3 * index], rgb[3 * index + 1], rgb[3 * index + 2]);
        };
        c->start_clock(world_);
        c->set_mode(0);
    };
    make_clock(clock_);
    for (auto& c : countdowns_)
        make_clock(c);
    for (auto& m : messages_)
        m = message(v);
    for (auto& c : chats_)
        c = message(v);
    chat_text_ = text(v, 0, 0, 0);
    font(chat_text_.get(), 11);
    chat_text_->set_active(0);
    age_text_ = text(this, 0, 0, 4201);
    font(age_text_.get(), 11);
    age_text_->set_alignment(0, 0);
    info_text_ = text(this, 0, 0, 0);
    font(info_text_.get(), 10);
    // Centred vertically, from the left.
    info_text_->set_alignment(0, 1);
    // The statistics text and the pair of resource panel and age text exclude each other: exactly
    // one side is active, as chosen by the setting.
    const bool statistics = services_->statistics_setting() != 0;
    info_text_->set_active(statistics);
    inventory_->set_active(!statistics);
    age_text_->set_active(!statistics);
    // Made from the lowest line up, so that each line follows the one below it in a single layout pass.
    for (int i = statistics_count - 1; i >= 0; --i)
        stats_[i] = message(v);
    // The buttons stay above everything else of the screen.
    for (auto& b : buttons_)
        b->set_z_order(1, 0);
}

// Lays the screen out in two rounds: the base class first applies the new size, then the table row
// for that width gives the children their positions and the base class runs again to apply them.
// On a missing or unreadable table it records the failure and returns with the old positions kept.
int MORAK_Screen_Game::handle_size(int width_in, int height_in) {
    int r = VOK_Screen_Panel::handle_size(width_in, height_in);
    // A size that arrives before the views exist gets the base handling only; the children named
    // below would still be null.
    if (!main_view_) return r;
    std::unique_ptr<VOK_Text_Table> table(VOK_Text_Table::load("screen_coords.txt", layout_resource));
    MORAK_Screen_Layout l;
    std::string error;
    if (!table) {
        fail("cannot load screen_coords.txt (53290)");
        return r;
    }
    if (!morak_read_screen_layout(*table, width, &l, error)) {
        fail(error);
        return r;
    }
    // Lines that hide between layouts keep their state across it.
    int trigger_active[trigger_count], stats_active[statistics_count];
    for (int i = 0; i < trigger_count; ++i)
        trigger_active[i] = triggers_[i]->active;
    for (int i = 0; i < statistics_count; ++i)
        stats_active[i] = stats_[i]->active;
    help_line_->set_active(1);
    for (auto& t : triggers_)
        t->set_active(1);
    for (auto& m : messages_)
        m->set_active(1);
    rollover_box_->set_active(1);
    for (auto& s : stats_)
        s->set_active(1);

    // The group picks one of three icon sheets here and one of three map frames below, so it has
    // to lie between 0 and 2.
    current_map_icons_ = map_icons_[l.group].get();
    place(l);
    static const struct {
        const char* name;
        int resource;
    } frames[3] = {{"map800.bmp", 50411}, {"map1024.bmp", 50408}, {"map1280.bmp", 50409}};
    mini_map_->set_area_bitmap(frames[l.group].name, frames[l.group].resource);
    for (const auto& f : map_icon_frames) {
        tpnl_btn* b = buttons_[f[0]].get();
        b->set_state_picture(0, current_map_icons_, f[1]);
        // The three statistics buttons have two states, so they need the icon for the pressed
        // state too, and it is the same frame.
        if (f[0] >= 22 && f[0] <= 24) b->set_state_picture(1, current_map_icons_, f[1]);
    }
    show_replay_panel(services_->replaying());
    r = VOK_Screen_Panel::handle_size(width_in, height_in);
    // A window of another size takes that size's frame art.
    if (skin_civilization_ > 0 && (width != skin_width_ || height != skin_height_)) {
        skin_width_ = width;
        skin_height_ = height;
        reskin(skin_civilization_);
    }

    help_line_->set_active(0);
    for (auto& m : messages_)
        m->set_active(0);
    rollover_box_->set_active(0);
    for (int i = 0; i < trigger_count; ++i)
        triggers_[i]->set_active(trigger_active[i]);
    for (int i = 0; i < statistics_count; ++i)
        stats_[i]->set_active(stats_active[i]);
    return r;
}

// Turns the rows of the layout table into positions. Most panels get a fixed rectangle, while the
// texts over the view get anchors or are tied to a neighbouring line. It expects every panel used
// below to exist, as setup guarantees.
void MORAK_Screen_Game::place(const MORAK_Screen_Layout& l) {
    auto put = [](panel* p, const MORAK_Screen_Rect& r) {
        if (!p) return;
        const RECT rect{r.x, r.y, r.x + r.w, r.y + r.h};
        p->set_position_rect(&rect);
    };
    // Passes the eight numbers of an anchor row on in order. extra_top is added to the second,
    // which lets several lines share one row and still stand below each other.
    auto anchor = [](panel* p, int mode, const int32_t* a, int extra_top) {
        p->set_position(mode, a[0], a[1] + extra_top, a[2], a[3], a[4], a[5], a[6], a[7], nullptr, nullptr,
                        nullptr, nullptr);
    };
    put(main_view_.get(), l.rows[5]);
    put(inventory_.get(), l.rows[6]);
    put(mini_map_.get(), l.rows[7]);
    put(age_text_.get(), l.rows[8]);
    put(notice_text_.get(), l.rows[9]);
    put(info_text_.get(), l.rows[10]);
    put(object_panel_.get(), l.rows[11]);
    const MORAK_Screen_Rect& g = l.rows[12];
    // The distance between buttons comes from the group and not from the table. In group 1, button
    // 6 is row 1, column 2, and so lies 84 pixels right and 42 pixels below the grid's corner.
    const int step = l.group == 1 ? 42 : l.group == 2 ? 51 : 41;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The last cell would be index 15, which is a game button with a layout row of its
            // own. Without the skip the grid would give it a second position and picture.
            if (r == 3 && c == 3) continue;
            tpnl_btn* b = buttons_[r * 4 + c].get();
            put(b, MORAK_Screen_Rect{g.x + c * step, g.y + r * step, g.w, g.h});
            b->set_state_picture(0, border_shapes_[0].get(), 0);
        }
    for (const auto& gb : game_button_rows)
        put(buttons_[gb[1]].get(), l.rows[gb[0]]);
    const MORAK_Screen_Rect& t = l.rows[30];
    for (int i = 0; i < trigger_count; ++i)
        put(triggers_[i].get(), MORAK_Screen_Rect{t.x, t.y + 60 * i, t.w, t.h});
    // In a scenario game the chat lines and the chat text move down by 214 pixels, and the count
    // of visible lines below takes that into account.
    const int offset = services_->scenario_game() ? 214 : 0;
    const MORAK_Screen_Rect& c = l.rows[31];
    for (int i = 0; i < chat_count; ++i)
        put(chats_[i].get(), MORAK_Screen_Rect{c.x, (i + 1) * c.y + offset, c.w, c.h});
    const MORAK_Screen_Rect& ct = l.rows[32];
    put(chat_text_.get(), MORAK_Screen_Rect{ct.x, ct.y + offset, ct.w, ct.h});
    // The rollover box's height is that of its row 40 anchor (its maximum height).
    const int rollover_height = l.anchor(40)[7];
    // Counts the lines that fit between the chat text and the highest possible rollover box. With
    // a view 600 high, a text top of 100, a box of 80 and lines of 20, this gives (600 - 100 - 80)
    // / 20 = 21; the scenario offset lowers it to 10. The clamp keeps the result within the lines
    // that exist, and turns a negative result into 0.
    const int lines = (l.rows[5].h - ct.y - offset - rollover_height) / c.y;
    visible_chat_lines_ = std::clamp(lines, 0, chat_count);

    anchor(centre_text_.get(), 2, l.anchor(36), 0);
    anchor(clock_.get(), 7, l.anchor(37), 0);
    for (int i = 0; i < countdown_count; ++i)
        anchor(countdowns_[i].get(), 9, l.anchor(38), 20 * i);
    anchor(help_line_.get(), 8, l.anchor(39), 0);
    anchor(rollover_box_.get(), 8, l.anchor(40), 0);
    for (int i = 0; i < message_count; ++i) {
        anchor(messages_[i].get(), 8, l.anchor(41), 0);
        // All messages share one anchor row and are separated by this chain: the first rests on
        // the help line and each later one on the message before it.
        messages_[i]->bottom_neighbour = i == 0 ? help_line_.get() : messages_[i - 1].get();
    }
    // Leaves 500 pixels for the text and splits the rest evenly between the two sides. A view 1280
    // wide gives a margin of (1280 - 500) / 2 = 390.
    const int side = (l.rows[5].w - 500) / 2;
    centre_text2_->set_position(7, side, 8, side, 8, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    // Runs from the bottom line upwards because each line names the one below it as its neighbour.
    // The last has no neighbour and keeps a margin of 4 in its place.
    for (int i = statistics_count - 1; i >= 0; --i) {
        stats_[i]->set_position(10, 4, 0, 4, i == statistics_count - 1 ? 4 : 0, 0, 251, 0, 20, nullptr,
                                nullptr, nullptr, i == statistics_count - 1 ? nullptr : stats_[i + 1].get());
    }
}

// Only the sign of the number is used: a negative one clears the player from the panels, any other
// takes the services' current player. The current player therefore has to be changed before this
// is called.
void MORAK_Screen_Game::set_viewing_player(int player_number, int /*second*/) {
    button_page = 0;
    forget_rollover();
    VOK_Player* p = player_number < 0 ? nullptr : services_->current_player();
    if (main_view_) main_view_->set_player(p);
    if (mini_map_) mini_map_->set_player(p);
    if (inventory_) inventory_->set_player(p);
    if (object_panel_) object_panel_->set_player(p);
    // Without a player the last skin and the list's selection stay as they are, which is all
    // detach_world needs.
    if (!p) return;
    if (player_list_) player_list_->select_id(p->number);
    const int civ = clamp_civilization(p->civilization_index);
    // Loading the frame art and borders again is only worthwhile when the civilization or the size
    // differs from the last skin, so a switch between players of one civilization skips it.
    if (civ != skin_civilization_ || width != skin_width_ || height != skin_height_) {
        skin_civilization_ = civ;
        skin_width_ = width;
        skin_height_ = height;
        reskin(civ);
    }
    set_redraw(2);
}

// Expects a civilization of at least 1, which the callers ensure by clamping. Civilizations 4 to 8
// share the last bevel row: 6 becomes min(6, 4) - 1 = 3.
void MORAK_Screen_Game::reskin(int civ) {
    const uint8_t* b = civilization_bevels[std::min(civ, 4) - 1];
    set_bevel_colors(b[0], b[1], b[2], b[3], b[4], b[5]);
    border_shapes_[0] = std::make_unique<VOK_Shape>("btnbord1.shp", 50712);
    border_shapes_[1] = std::make_unique<VOK_Shape>("btnbord2.shp", 50719);
    border_shapes_[2] = std::make_unique<VOK_Shape>("btnbord3.shp", 50749);
    // The frame art by screen size; the interface style is the civilization's.
    const int s = civ;
    char name[32];
    int id = 0;
    // Both sides have to reach a size class, and the largest is tested first. A screen of 1280 by
    // 800 fails the second test for its height and gets the game_b art. For civilization 3 the
    // four classes give the numbers 51153, 51143, 51103 and 51123, in the order of the branches.
    if (width >= 1600 && height >= 1200) {
        std::snprintf(name, sizeof name, "game_d%d.slp", civ);
        id = 51150 + civ;
    } else if (width >= 1280 && height >= 1024) {
        std::snprintf(name, sizeof name, "game_c%d.slp", s);
        id = s < 15 ? 51140 + s : 51142 + s;
    } else if (width < 1024 || height < 768) {
        std::snprintf(name, sizeof name, "game_a%d.slp", s);
        id = 51100 + s;
    } else {
        std::snprintf(name, sizeof name, "game_b%d.slp", s);
        id = 51120 + s;
    }
    frame_art_ = std::make_unique<VOK_Shape>(name, id);
    frame_art_id_ = id;
    // Missing frame art is not a failure: draw fills plain bars in its place and the layout report
    // shows frame 0.
    if (!frame_art_->is_loaded()) {
        frame_art_.reset();
        frame_art_id_ = 0;
    }
    // The boxes copy the bevel colours when they are styled, so they have to be styled again after
    // set_bevel_colors.
    style_replay_boxes();
    // The resource bar and the age text write white on black over any civilization's frame.
    if (inventory_) inventory_->set_colors(RGB(255, 255, 255), RGB(0, 0, 0));
    if (age_text_) age_text_->set_text_color(RGB(255, 255, 255), RGB(0, 0, 0));
    for (int e : {15, 16, 17, 20, 21})
        if (buttons_[e] && border_shapes_[0]->is_loaded())
            buttons_[e]->set_state_picture(1, border_shapes_[0].get(), 0);
}

void MORAK_Screen_Game::style_replay_boxes() {
    // The three check boxes of a recorded game: the description's controls shape, frame 0 unticked and
    // 2 ticked, in a bevel of the screen's colours. A bevelled button has the screen repaint its
    // background before it draws, so an unticked box never keeps the tick it showed.
    for (int i = 1; i <= 3; ++i) {
        tpnl_btn* b = replay_buttons_[i].get();
        if (!b) continue;
        if (controls_shape) {
            b->set_draw_style(6);
            b->set_state_picture(0, controls_shape.get(), 0);
            b->set_state_picture(1, controls_shape.get(), 2);
        } else {
            // Without the shape the tick is a letter, as the panels' own check boxes draw it.
            VOK_Font_Info* f = VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_font(0) : nullptr;
            b->set_draw_style(3);
            if (f) b->set_font(f->font, f->char_width, f->line_height);
            b->set_state_text(0, " ");
            b->set_state_text(1, "X");
        }
        b->set_bevel(4, bevel_colors[0], bevel_colors[1], bevel_colors[2], bevel_colors[3], bevel_colors[4],
                     bevel_colors[5]);
        b->set_redraw(1);
    }
}

void MORAK_Screen_Game::draw() {
    // The frame art over the screen's fill, or plain bars round the view without it.
    VOK_Screen_Panel::draw();
    if (!render_area) return;
    if (!render_area->pixels && !render_area->lock("scr_game::draw", 1)) return;
    // Only the clipped rectangle: a child asks for the background under itself alone, and the art drawn
    // whole would cover the siblings drawn before it (the mini-map among them).
    render_area->set_clip(clipped.left, clipped.top, clipped.right, clipped.bottom);
    if (frame_art_) {
        frame_art_->draw(render_area, 0, 0, 0, nullptr);
    } else {
        // The coordinates are inclusive, so with the view starting at row 20 the top bar covers
        // rows 0 to 19. Without a view the top bar is one row and the bottom bar starts below the
        // screen and is dropped.
        RECT top{0, 0, width - 1, main_view_ ? main_view_->y - 1 : 0};
        RECT bottom{0, main_view_ ? main_view_->y + main_view_->height : height, width - 1, height - 1};
        // The bars take the description's fill colour.
        for (RECT* r : {&top, &bottom}) {
            r->left = std::max(r->left, clipped.left), r->top = std::max(r->top, clipped.top);
            r->right = std::min(r->right, clipped.right), r->bottom = std::min(r->bottom, clipped.bottom);
            // A bar outside the clipped area ends up with its edges crossed after the clamping
            // above and must not be filled.
            if (r->left <= r->right && r->top <= r->bottom) render_area->clear(r, fill_color);
        }
    }
    // The area is shared with the other panels, so the clip is opened again to the whole surface
    // before anyone else draws.
    render_area->set_clip(0, 0, render_area->width - 1, render_area->height - 1);
    render_area->unlock("scr_game::draw");
    // The fill covered the main view where the two meet: it shows its whole picture again when it
    // paints, even when nothing in the world changed.
    if (main_view_ && intersects(clipped, main_view_->clipped)) main_view_->image_covered();
}

void MORAK_Screen_Game::redraw_overlapping(panel* child, panel* excluded, int level) {
    // Under a modal dialog only children that meet it need a redraw; the test is a rectangle
    // intersection, which also catches a child crossing the dialog with no corner inside it.
    if (panel* modal = panel_system().modal_panel) {
        // Ends the request early for a child that lies clear of the dialog. A call without a
        // child, or without a modal dialog, goes on to the base class unchanged.
        if (child && !intersects(child->full, modal->full)) return;
    }
    VOK_Screen_Panel::redraw_overlapping(child, excluded, level);
}

// Gives each button its own stored help numbers again and not those of the table, so the replaced
// texts of entries 18 and 28 survive a refresh.
void MORAK_Screen_Game::refresh_game_button_texts() {
    for (const Game_Button_Setup& s : game_button_setups) {
        if (s.entry == 21) continue;
        tpnl_btn* b = buttons_[s.entry].get();
        if (b) b->set_help(b->help_string_id, b->help_page_id);
    }
}

void MORAK_Screen_Game::redraw_game_buttons(int level) {
    for (int e : {19, 15, 16, 17, 18, 20, 21, 22, 29})
        if (buttons_[e]) buttons_[e]->set_redraw(level);
}

// The icons follow the player shown in the main view and fall back to civilization 1 when there is
// none. The pointer belongs to the screen, so callers must not delete it or keep it longer than
// the screen. The two functions below work the same way.
VOK_Shape* MORAK_Screen_Game::get_building_icons() const {
    const VOK_Player* p = main_view_ ? main_view_->player : nullptr;
    return building_icons_[clamp_civilization(p ? p->civilization_index : 1)].get();
}

VOK_Shape* MORAK_Screen_Game::get_technology_icons() const {
    const VOK_Player* p = main_view_ ? main_view_->player : nullptr;
    return tech_icons_[clamp_civilization(p ? p->civilization_index : 1)].get();
}

VOK_Shape* MORAK_Screen_Game::get_unit_icons() const {
    const VOK_Player* p = main_view_ ? main_view_->player : nullptr;
    return unit_icons_[clamp_civilization(p ? p->civilization_index : 1)].get();
}

// The first button stands for the whole group, because show_replay_panel switches all the controls
// together.
int MORAK_Screen_Game::is_replay_panel_shown() const {
    return replay_buttons_[0] && replay_buttons_[0]->active ? 1 : 0;
}

// Always places the controls, then shows or hides them, and only when showing reads the
// recording's state into them. handle_size and attach_world call it again, so the controls always
// reflect the command log and not an earlier click.
void MORAK_Screen_Game::show_replay_panel(int flag) {
    // The controls keep their places from a base point by width (also while hidden, so a later
    // show needs no layout).
    const int x0 = width == 1280 ? 24 : width == 1024 ? 15 : 4;
    const int y0 = width == 1280 ? 800 : width == 1024 ? 587 : 434;
    auto put = [](panel* p, int x, int y, int w, int h) {
        if (p) p->set_position_fixed(x, y, w, h);
    };
    put(player_list_.get(), x0, y0, 165, 20);
    for (int i = 0; i < 3; ++i) {
        put(replay_labels_[i].get(), x0 + 40, y0 + 30 + 20 * i, 85, 20);
        // Label i belongs to check box i + 1, since button 0 is not a check box, and both share
        // the same row.
        put(replay_buttons_[i + 1].get(), x0 + 5, y0 + 30 + 20 * i, 25, 20);
    }
    // Each row holds a button and its distance from the base point. The speed buttons stand in the
    // order 4, 6, 7, 5: paused, speed 0, speed 1, then any other speed.
    const int places[][3] = {{0, 130, 50}, {8, 5, 95},   {9, 35, 95}, {4, 5, 130},
                             {6, 35, 130}, {7, 65, 130}, {5, 95, 130}};
    for (const auto& pl : places)
        put(replay_buttons_[pl[0]].get(), x0 + pl[1], y0 + pl[2], 30, 30);
    for (auto& b : replay_buttons_)
        if (b) {
            b->set_active(flag);
            if (flag) b->set_z_order(1, 0);
        }
    for (auto& t : replay_labels_)
        if (t) t->set_active(flag);
    if (player_list_) player_list_->set_active(flag);
    if (!flag) return;
    // The controls take the recording's state: the free view (whose map view is set at once), its
    // players, the loop, the view followed, the speed, and whether there are stored worlds to jump to.
    VOK_Command_Log* log = command_log();
    if (log && replay_buttons_[2]) {
        // The state from before the change is passed on because free_view_chosen takes the earlier
        // state. Setting the box first makes the recording's value the current one by then.
        const int before = replay_buttons_[2]->get_state();
        replay_buttons_[2]->set_state(log->free_view ? 1 : 0);
        free_view_chosen(before);
    }
    if (player_list_ && world_) {
        player_list_->clear();
        // The list starts at player 1 and leaves out player 0. The player number is stored as each
        // line's id, which is what select_id looks for, so gaps in the numbering do no harm.
        for (int n = 1; n < world_->player_count(); ++n)
            if (const VOK_Player* pl = world_->get_player(n)) player_list_->append_line(pl->name.c_str(), n);
        const VOK_Player* viewing = services_->current_player();
        // Prefers the player being viewed now, then the one stored in the recording, then player
        // 1.
        player_list_->select_id(viewing ? viewing->number : log ? log->recorded_viewing_player : 1);
    }
    if (!log) return;
    if (replay_buttons_[3]) replay_buttons_[3]->set_state(log->restart_at_end ? 1 : 0);
    if (replay_buttons_[1]) replay_buttons_[1]->set_state(log->follow_recorded_view ? 1 : 0);
    press_replay_speed();
    if (replay_buttons_[8]) replay_buttons_[8]->set_disabled(!log->has_previous_snapshot());
    if (replay_buttons_[9]) replay_buttons_[9]->set_disabled(!log->has_next_snapshot());
}

VOK_Command_Log* MORAK_Screen_Game::command_log() const {
    // Any missing link, from the world to its communication handler, gives null, and the callers
    // treat that as having no recording.
    return world_ && world_->comm ? world_->comm->get_command_log() : nullptr;
}

// Shows the state in the buttons without changing the replay itself. Being paused wins over the
// speed, and any speed other than 0 and 1 presses button 5.
void MORAK_Screen_Game::press_replay_speed() {
    const VOK_Command_Log* log = command_log();
    if (!log || !replay_buttons_[4]) return;
    // The radio button of the replay's state: paused, else its speed.
    const int pressed = services_->is_paused()   ? 4
                        : log->replay_speed == 1 ? 7
                        : log->replay_speed == 0 ? 6
                                                 : 5;
    // Every button of the group is set explicitly, so the result does not depend on which one was
    // pressed before.
    for (int i = 4; i <= 7; ++i)
        if (replay_buttons_[i]) replay_buttons_[i]->set_state(i == pressed ? 1 : 0);
}

// Lists the panels in a fixed order, one line each with position and size, and ends with the
// number of the loaded frame art. It reads the stored values only and changes nothing.
std::string MORAK_Screen_Game::layout_report() const {
    std::string out;
    char name[24];
    report_rect(out, "view", main_view_.get());
    report_rect(out, "minimap", mini_map_.get());
    report_rect(out, "inv", inventory_.get());
    report_rect(out, "obj", object_panel_.get());
    for (int i = 0; i < button_count; ++i) {
        std::snprintf(name, sizeof name, "button%d", i);
        report_rect(out, name, buttons_[i].get());
    }
    for (int i = 0; i < replay_button_count; ++i) {
        std::snprintf(name, sizeof name, "replay%d", i);
        report_rect(out, name, replay_buttons_[i].get());
    }
    report_rect(out, "players", player_list_.get());
    report_rect(out, "clock", clock_.get());
    for (int i = 0; i < countdown_count; ++i) {
        std::snprintf(name, sizeof name, "countdown%d", i);
        report_rect(out, name, countdowns_[i].get());
    }
    for (int i = 0; i < message_count; ++i) {
        std::snprintf(name, sizeof name, "message%d", i);
        report_rect(out, name, messages_[i].get());
    }
    for (int i = 0; i < chat_count; ++i) {
        std::snprintf(name, sizeof name, "chat%d", i);
        report_rect(out, name, chats_[i].get());
    }
    for (int i = 0; i < statistics_count; ++i) {
        std::snprintf(name, sizeof name, "stats%d", i);
        report_rect(out, name, stats_[i].get());
    }
    for (int i = 0; i < trigger_count; ++i) {
        std::snprintf(name, sizeof name, "trigger%d", i);
        report_rect(out, name, triggers_[i].get());
    }
    report_rect(out, "help", help_line_.get());
    report_rect(out, "rollover", rollover_box_.get());
    report_rect(out, "centre", centre_text_.get());
    report_rect(out, "centre2", centre_text2_.get());
    report_rect(out, "age", age_text_.get());
    report_rect(out, "notice", notice_text_.get());
    out += "frame " + std::to_string(frame_art_id_) + "\n";
    return out;
}

std::string MORAK_Screen_Game::buttons_report() const {
    std::string out;
    char line[160];
    for (int i = 0; i < button_count; ++i) {
        const tpnl_btn* b = buttons_[i].get();
        if (!b) continue;
        // "shown": the button is on the screen; "frame": the picture of its current state.
        std::snprintf(line, sizeof line, "button %d shown %d frame %d state %d code %d value %d disabled %d",
                      i, int(b->active), int(b->state_frames[b->state]), int(b->state), int(b->state_ids[0]),
                      int(b->state_extras[b->state]), int(b->disabled));
        out += line;
        // Only the command grid carries these extra fields, so the lines of the game buttons end
        // after the disabled flag.
        if (i < command_count) {
            // The command button's Shift pair, number, help strings and hotkey source.
            std::snprintf(line, sizeof line, " shift %d %d number %d %d %d help %d %d key %d",
                          int(b->shift_id), int(b->shift_extra), int(b->number_mode), int(b->number),
                          int(b->second_number), int(b->help_id), int(b->long_help_id),
                          int(b->hotkey_source));
            out += line;
        }
        out += "\n";
    }
    return out;
}

std::string MORAK_Screen_Game::clocks_report() const {
    std::string out;
    auto line = [&out](const std::string& name, const tpnl_tim* c) {
        out += "clock " + name + " mode " + std::to_string(c->mode);
        // A clock in mode 0 is switched off, so only its mode is written and its text is left out.
        if (c->mode != 0) out += " " + c->text(true);
        out += "\n";
    };
    if (clock_) line("game", clock_.get());
    for (int i = 0; i < countdown_count; ++i)
        if (countdowns_[i]) line("countdown" + std::to_string(i), countdowns_[i].get());
    return out;
}

// Writes two kinds of line: first the active flag of every existing line, then the text of those
// that really show something. A line can thus appear in the first part as active and still be
// absent from the second.
std::string MORAK_Screen_Game::lines_report() const {
    std::string out;
    auto list = [&out](const char* kind, const std::unique_ptr<pnl_msg>* lines, int count) {
        for (int i = 0; i < count; ++i)
            if (lines[i])
                out += std::string("line ") + kind + " " + std::to_string(i) + " active " +
                       std::to_string(lines[i]->active) + "\n";
    };
    list("message", messages_, message_count);
    list("chat", chats_, chat_count);
    list("trigger", triggers_, trigger_count);
    list("stats", stats_, statistics_count);
    // What each text line shows: "line NAME font F colour C TEXT" (the palette index, or the RGB value
    // of the statistics lines).
    auto shown = [&out](const std::string& name, int font, long colour, const pnl_msg* m) {
        if (!m || !m->active || !m->is_showing()) return;
        out += "line " + name + " font " + std::to_string(font) + " colour " + std::to_string(colour) + " " +
               m->text + "\n";
    };
    // The null test is needed here as well as inside shown, because the colour argument is read
    // before shown gets to check its pointer.
    shown("message0", 0, messages_[0] ? messages_[0]->color_index : 0, messages_[0].get());
    for (int i = 0; i < chat_count; ++i)
        shown("chat" + std::to_string(i), 0, chats_[i] ? chats_[i]->color_index : 0, chats_[i].get());
    for (int i = 0; i < trigger_count; ++i)
        shown("trigger" + std::to_string(i), 0, triggers_[i] ? triggers_[i]->color_index : 0,
              triggers_[i].get());
    for (int i = 0; i < statistics_count; ++i)
        shown("stats" + std::to_string(i), stats_font_[i], stats_colour_[i], stats_[i].get());
    // The text comes from status_text_ and not from the panel, with font and colour fixed at 0.
    if (centre_text_ && centre_text_->active) out += "line status font 0 colour 0 " + status_text_ + "\n";
    // The rollover help: in the help line, or the long help in the rollover box.
    shown("help", 0, help_line_ ? help_line_->color_index : 0, help_line_.get());
    // An active rollover box is reported only while the help is marked as being in the box;
    // otherwise the help line above covers it.
    if (rollover_box_ && rollover_box_->active && rollover_in_box_)
        out += "line rollover font 0 colour 0 " + rollover_shown_text_ + "\n";
    return out;
}

// A screen without an object panel still writes an object line with -1, and a missing flag is
// written as a dash, so both entries are always present.
std::string MORAK_Screen_Game::object_report() const {
    std::string out = object_panel_ ? object_panel_->report() : std::string("object -1\n");
    // The gather point's flag: where it stands and whether it shows.
    if (const VOK_Particle* f = MORAK_Main_View::gather_flag) {
        char line[96];
        std::snprintf(line, sizeof line, "flag %.2f %.2f shown %d\n", double(f->x), double(f->y),
                      (f->flags & VOK_Particle_System::flag_hidden) ? 0 : 1);
        out += line;
    } else {
        out += "flag -\n";
    }
    return out;
}

// Gives the caller ownership of a finished screen, or null with the reason in error. The error
// text is left untouched on success.
std::unique_ptr<MORAK_Screen_Game> morak_make_game_screen(VOK_Draw_Area* area, VOK_Game_World* world,
                                                          MORAK_Screen_Services* services,
                                                          std::string& error) {
    auto screen = std::make_unique<MORAK_Screen_Game>();
    // Both tests are needed: setup can return 1 although handle_size recorded a failure on the
    // way. Returning null destroys the half-built screen, whose destructor then leaves the profile
    // unwritten.
    if (!screen->setup(area, world, services) || screen->construction_failed) {
        error = screen->failure().empty() ? "the game screen cannot be made" : screen->failure();
        return nullptr;
    }
    return screen;
}
