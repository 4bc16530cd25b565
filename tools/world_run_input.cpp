/*
 * Plays an input script against the run's view and turns what the game shows or sounds into output
 * lines. After load, attach picks one of two set-ups: a game screen with its own main view,
 * answered by World_Run_Screen_Services, or the run's plain main view with a mini-map and a Router
 * in front. A step goes through before_step, which injects the events and redraws, then the
 * world's update (screen_update while screen_drives), then after_step, which reports. main_ is
 * null until attach finds a view, and before_step, after_step and select do nothing until then.
 */
#include "tools/world_run_input.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/command_log.h"
#include "Engine/game/screenshot.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/objects/action_object.h"
#include "Engine/panels/panel_system.h"
#include "Game/app/game_hotkey_table.h"
#include "Game/gamescreen/morak_screen_game.h"
#include "Game/world/morak_command_handler.h"
#include "tools/text_util.h"

#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/view/morak_diamond_map.h"
#include "Game/world/morak_world.h"
#include "tools/world_run_view.h"
#include <algorithm>

// The screen's questions answered as world-run plays: a single-player game of the viewing player on
// the run's clock and palette. What the screen shows and plays becomes lines of the run's output.
class World_Run_Screen_Services : public MORAK_Screen_Services {
  public:
    // The step comes as a pointer to the owner's counter, so a line printed from a callback
    // carries the step under way. Without a player viewer_ is -1 and current_player answers null.
    World_Run_Screen_Services(World_Run_Input& input, VOK_Game_World& world, VOK_Player* player,
                              const uint8_t* rgb, std::function<uint32_t()> clock, FILE* out,
                              const long long* step)
        : input_(input), world_(world), viewer_(player ? player->number : -1), rgb_(rgb),
          clock_(std::move(clock)), out_(out), step_(step), hotkeys_("") {}
    // Looked up by number: a recording's stored world replaces the players.
    VOK_Player* current_player() override { return viewer_ >= 0 ? world_.get_player(viewer_) : nullptr; }
    void set_current_player(int number) override { viewer_ = number; }
    bool replaying() const override {
        VOK_Command_Log* log = world_.comm ? world_.comm->get_command_log() : nullptr;
        return log && log->is_replaying();
    }
    // Terrain sounds play as lines: "wave STEP terrain\NAME".
    bool terrain_sounds_on() const override { return true; }
    int play_stream(const char* name) override {
        std::fprintf(out_, "wave %lld terrain\\%s\n", *step_, name);
        return 1;
    }
    const uint8_t* palette_rgb() const override { return rgb_; }
    uint32_t now() const override { return clock_(); }
    int game_state() const override { return state_; }
    void set_game_state(int state) override { state_ = state; }
    // A paused game runs no world update; a network game's waits for its turn.
    int update_world(VOK_Game_World* world) override {
        // The pause is tested first, so a paused network game does not enter network_update and
        // wait there for a turn.
        if (paused_) return 0;
        return network_update ? network_update() : MORAK_Screen_Services::update_world(world);
    }
    bool multiplayer() const override { return bool(network_update); }
    std::function<int()> network_update;
    bool is_paused() const override { return paused_; }
    void toggle_pause() override {
        // The flag flips before the note goes out, so pause_changed receives the new state.
        paused_ = !paused_;
        input_.pause_changed(paused_);
    }
    bool sound_on() const override { return true; }
    void play_end_sound(const char* name, int) override {
        std::fprintf(out_, "wave %lld %s\n", *step_, name);
    }
    void text_shown(const char* panel, int id) override {
        std::fprintf(out_, "text %lld %s %d\n", *step_, panel, id);
    }
    // The rollover follows the script's pointer; a run without language libraries shows a string's id.
    bool pointer(int* x, int* y) const override { return x && y && input_.pointer(*x, *y); }
    std::string language_string(int id) const override {
        std::string s = MORAK_Screen_Services::language_string(id);
        return s.empty() && id > 0 ? "string " + std::to_string(id) : s;
    }
    int long_rollover_help() const override { return long_help_; }
    void set_long_rollover_help(int flag) override { long_help_ = flag; }
    int long_help_ = 0;
    // Leaving only raises a flag. screen_update reads it once the screen's own update has
    // returned, so the screen is not torn down from inside its own call.
    void quit_game() override { left_ = true; }
    bool left() const { return left_; }
    // The default keys of the game's hotkey table.
    int find_hotkey(int group, int key, int ctrl, int alt, int shift) override {
        return hotkeys_.find_key(group, key, ctrl, alt, shift);
    }
    int hotkey(int group, int entry, int* ctrl, int* alt, int* shift) override {
        return hotkeys_.get_key(group, entry, ctrl, alt, shift);
    }
    void send_game_speed(float speed) override {
        // The cast gives null when there is no command processor or it is of another type, and the
        // order is then dropped.
        if (auto* h = dynamic_cast<MORAK_Command_Handler*>(world_.command_processor.get()))
            h->command_set_game_speed(speed);
    }
    void send_delete(VOK_Static_Object* object) override {
        if (auto* h = dynamic_cast<MORAK_Command_Handler*>(world_.command_processor.get()))
            h->command_delete_object(object);
    }
    bool is_idle(const VOK_Static_Object* object) const override {
        const auto* a = dynamic_cast<const VOK_Action_Object*>(object);
        return a && a->is_idle();
    }
    void play_interface_sound(int index) override { input_.play_interface_sound(index); }
    void set_mouse_mode(int mode, int value) override { input_.set_mouse_mode(mode, value); }
    void ask_close() override { std::fprintf(out_, "text %lld close 3101\n", *step_); }
    // The full-map print's dialog opens as a line: "dialog STEP full_map_print", the game paused.
    bool full_map_print_ready() const override { return true; }
    void pause_for_map_print() override {
        // Toggling without this test would resume a game that is already paused.
        if (!paused_) toggle_pause();
    }
    void open_full_map_print() override { std::fprintf(out_, "dialog %lld full_map_print\n", *step_); }

  private:
    World_Run_Input& input_;
    VOK_Game_World& world_;
    int viewer_;
    const uint8_t* rgb_;
    std::function<uint32_t()> clock_;
    FILE* out_;
    const long long* step_;
    MORAK_Hotkey_Table hotkeys_;
    int state_ = 4;
    bool left_ = false, paused_ = false;
};

World_Run_Input::World_Run_Input(VOK_Game_World& world, World_Run_View& view, FILE* out, bool editor,
                                 bool screen)
    : world_(world), view_(view), out_(out), editor_(editor), screen_wanted_(screen) {
    // The world's type decides which mini-map is made. set_minimap_mode repeats the distinction
    // with a cast, so on the engine's own map the mode is only remembered.
    if (dynamic_cast<MORAK_World*>(&world))
        mini_map_ = std::make_unique<MORAK_Diamond_Map>();
    else
        mini_map_ = std::make_unique<VOK_Diamond_Map_View>();
}

World_Run_Input::~World_Run_Input() {
    // The panel system holds a bare pointer to the screen, so it is cleared before the screen
    // goes, and only if it still names this one. The screen is then destroyed by hand while the
    // injector is still alive: by member order the injector would go first, though the main view's
    // cursor callback reads it.
    if (screen_ && panel_system().current_screen == screen_.get()) panel_system().current_screen = nullptr;
    screen_.reset();
}

void World_Run_Input::set_minimap_mode(int mode) {
    minimap_mode_ = mode;
    if (auto* m = dynamic_cast<MORAK_Diamond_Map*>(mini_map_.get())) m->set_display_mode(mode);
}

bool World_Run_Input::load(const std::string& path, long long steps, std::string& error) {
    // attach looks at this flag: after a failed load it leaves the view untouched.
    loaded_ = script_.load(path, steps, error);
    return loaded_;
}

uint32_t World_Run_Input::now() const {
    // In step 3, after waits of 250 ms in all, this gives 550. The sum is unsigned 32-bit and
    // wraps round on a very long run.
    return uint32_t(step_ * 100) + waited_;
}

bool World_Run_Input::attach(std::string& error) {
    // Without a script the view stays as --shot and --place set it.
    if (!loaded_) return true;
    main_ = view_.main_view();
    if (!main_) return true;
    if (screen_wanted_) {
        // The game screen makes a main view of its own, at the viewer's place, round which it lays
        // out its panels; the run's own view stands aside.
        VOK_Player* viewer = main_->player;
        services_ = std::make_unique<World_Run_Screen_Services>(
            *this, world_, viewer, view_.palette(), [this] { return now(); }, out_, &step_);
        // Hands on an update given before attach; set_network covers the opposite order by setting
        // it on services that already exist.
        services_->network_update = network_update_;
        auto screen = std::make_unique<MORAK_Screen_Game>();
        const std::string folder = view_.data_folder();
        // The folder is captured by value because the reader outlives this function. Folder and
        // name are joined as they stand, with no separator added.
        screen->terrain_reader = [folder](const char* name, std::vector<uint8_t>& out) {
            return read_file(folder + name, out);
        };
        if (!screen->setup(view_.area(), &world_, services_.get()) || screen->construction_failed) {
            error = "the game screen cannot be made: " + screen->failure();
            return false;
        }
        // The screen becomes a member only after its set-up succeeded, so on failure screen_ stays
        // null and a pause noted during set-up finds no screen to show text on.
        screen_ = std::move(screen);
        VOK_Main_View* own = screen_->main_view();
        // The options are copied whole from the run's view while main_ still points to it. The
        // host, clock, cursor and editor flag are set afterwards, since an earlier setting of the
        // options would be overwritten by the copy.
        own->options = main_->options;
        main_ = own;
        main_->host = this;
        main_->options.clock = [this] { return now(); };
        main_->options.cursor = [this](int& x, int& y) { return injector_.pointer(x, y); };
        main_->options.in_editor = editor_ ? 1 : 0;
        // The screen takes the keys first (its children, the main view among them, before its hotkeys).
        screen_->panel_ez::set_focus(1);
        // The screen on show, as the game makes it current (without the fade of a real display).
        panel_system().current_screen = screen_.get();
        main_->set_focus(1);
        view_.draw_hook = [this] { draw(); };
        return true;
    }
    main_->host = this;
    main_->options.clock = [this] { return now(); };
    main_->options.cursor = [this](int& x, int& y) { return injector_.pointer(x, y); };
    main_->options.in_editor = editor_ ? 1 : 0;
    // The scripted hand's keys go to the view.
    main_->set_focus(1);
    router_.owner = this;
    view_.draw_hook = [this] { draw(); };
    // The mini-map in the frame for the screen's width, in the bottom right corner.
    VOK_Draw_Area* area = view_.area();
    // The frames stand widest first and the first that fits is taken: a width of 1100 passes over
    // 1280 and takes map1024. The last entry's 0 catches every narrower view.
    const int w = area->width;
    const struct {
        int width, resource;
        const char* name;
    } frames[] = {{1280, 50409, "map1280.bmp"},
                  {1024, 50408, "map1024.bmp"},
                  {800, 50411, "map800.bmp"},
                  {0, 50401, "map640.bmp"}};
    for (const auto& f : frames) {
        if (w < f.width) continue;
        mini_map_->set_area_bitmap(f.name, f.resource);
        break;
    }
    // The frame's size comes from the diamond's runs: the furthest right end of a run, and the
    // last run row, each with 2 pixels added.
    int fw = 0;
    for (const diam_map::Run& r : mini_map_->runs)
        fw = std::max(fw, r.start + r.length + 2);
    const int fh = mini_map_->first_run_row + mini_map_->run_rows + 2;
    // Without runs, or when the frame would not fit inside the view, the mini-map gets neither a
    // world nor a link to the main view, and the run goes on without it. Otherwise it is placed 4
    // pixels off the right and bottom edges.
    if (!mini_map_->runs.empty() && fw < w && fh < area->height) {
        mini_map_->setup(area, nullptr, w - fw - 4, area->height - fh - 4, fw, fh, 0, nullptr);
        mini_map_->handle_size(fw, fh);
        mini_map_->set_world(&world_);
        mini_map_->set_player(main_->player);
        mini_map_->main_view = main_;
        main_->mini_map = mini_map_.get();
    }
    return true;
}

void World_Run_Input::draw() {
    if (screen_) {
        // The redraw is asked for before each paint, so that the frame the next pick reads shows
        // the changes since the last one.
        screen_->set_redraw(2);
        screen_->handle_paint();
        return;
    }
    main_->draw();
    if (mini_map_->map) {
        // The mini-map keeps a mouse mode of its own, so the main view's is copied over before
        // each drawing.
        mini_map_->mouse_mode = main_->options.mouse_mode;
        mini_map_->draw();
    }
}

int World_Run_Input::Router::handle_mouse_down(int b, int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    // A mini-map holding the capture gets the press even outside its diamond. A result of 0 means
    // it did not use the press, which then falls through to the main view.
    if (m.map && (m.holds_capture || m.is_inside(x, y)))
        if (const int r = m.handle_mouse_down(b, x, y, c, s)) return r;
    return owner->main_->handle_mouse_down(b, x, y, c, s);
}

int World_Run_Input::Router::handle_mouse_move(int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    // Only a drag begun on the mini-map keeps its moves there; a plain move across the diamond
    // goes to the main view.
    if (m.holds_capture) return m.handle_mouse_move(x, y, c, s);
    return owner->main_->handle_mouse_move(x, y, c, s);
}

int World_Run_Input::Router::handle_mouse_up(int b, int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    if (m.holds_capture) {
        m.handle_mouse_up(b, x, y, c, s);
        // The release counts as handled whatever the mini-map answers, so the main view is not
        // given the end of a press it did not get.
        return 1;
    }
    return owner->main_->handle_mouse_up(b, x, y, c, s);
}

int World_Run_Input::Router::handle_mouse_dbl_click(int b, int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    // On the mini-map a double click acts as another press.
    if (m.map && (m.holds_capture || m.is_inside(x, y)))
        if (const int r = m.handle_mouse_down(b, x, y, c, s)) return r;
    return owner->main_->handle_mouse_dbl_click(b, x, y, c, s);
}

int World_Run_Input::Router::handle_key_down(int key, LPARAM l, int alt, int c, int s) {
    return owner->main_->handle_key_down(key, l, alt, c, s);
}

panel* World_Run_Input::input_panel() {
    if (screen_) return screen_.get();
    // The screen comes first as it passes input to its own children; the router serves only the
    // plain view. Before attach has found a main view the answer is null.
    return main_ ? &router_ : nullptr;
}

bool World_Run_Input::is_paused(bool) const {
    // Without the game screen there are no services and the run counts as not paused, whether or
    // not the question is forced.
    return services_ && services_->is_paused();
}

void World_Run_Input::select(const std::vector<int>& ids) {
    VOK_Player* p = main_ ? main_->player : nullptr;
    if (!p) return;
    // The list replaces the selection: an empty list just clears it, and ids without an object are
    // skipped.
    p->clear_selection();
    for (int id : ids)
        if (VOK_Static_Object* o = world_.get_object(id)) p->select_object(o, 0);
}

void World_Run_Input::pause_changed(bool paused) {
    if (!screen_) return;
    if (paused)
        screen_->show_pause_text();
    else
        screen_->hide_pause_text();
}

bool World_Run_Input::screen_drives() const {
    // The services are made before the screen and kept as long, so a screen implies them and they
    // need no test of their own.
    return screen_ && !services_->left();
}

void World_Run_Input::set_network(std::function<int()> update) {
    network_ = true;
    network_update_ = std::move(update);
    if (services_) services_->network_update = network_update_;
}

void World_Run_Input::seat_left(const std::vector<int>& remaining) {
    if (!screen_) return;
    // Every pair of the remaining people's players allied both ways, each with allied victory.
    bool allied = true;
    for (int a : remaining)
        for (int b : remaining) {
            if (a == b) continue;
            const VOK_Player* pa = world_.get_player(a);
            const VOK_Player* pb = world_.get_player(b);
            allied = allied && pa && pb && pa->get_diplomacy_stance(b) == 0 &&
                     pb->get_diplomacy_stance(a) == 0 && pa->get_allied_victory() && pb->get_allied_victory();
        }
    if (allied) screen_->set_game_can_continue(0);
}

// Call this only while screen_drives is true, as the screen and services are used untested. step_
// is set first because the services print it during the update.
bool World_Run_Input::screen_update(long long step) {
    step_ = step;
    screen_->handle_game_update();
    const int state = services_->game_state(), paused = services_->is_paused() ? 1 : 0;
    const float speed = world_.game_speed;
    // State, pause and speed are read after the update, so the line shows its outcome. The
    // remembered state and pause start at -1; as paused is 0 or 1, the first call prints a line.
    if (state != shown_state_ || paused != shown_paused_ || speed != shown_speed_) {
        shown_state_ = state;
        shown_paused_ = paused;
        shown_speed_ = speed;
        std::fprintf(out_, "screen %lld state %d speed %.2f paused %d\n", step, state, double(speed), paused);
    }
    if (!services_->left()) return true;
    std::fprintf(out_, "quit %lld\n", step);
    return false;
}

void World_Run_Input::dump(const std::string& what) {
    // The heading is printed even without a screen or for an unknown name, so the request still
    // shows in the output.
    std::fprintf(out_, "dump %lld %s\n", step_, what.c_str());
    if (!screen_) return;
    if (what == "layout")
        std::fputs(screen_->layout_report().c_str(), out_);
    else if (what == "buttons")
        std::fputs(screen_->buttons_report().c_str(), out_);
    else if (what == "clocks")
        std::fputs(screen_->clocks_report().c_str(), out_);
    else if (what == "lines")
        std::fputs(screen_->lines_report().c_str(), out_);
    else if (what == "object")
        std::fputs(screen_->object_report().c_str(), out_);
}

void World_Run_Input::set_mouse_mode(int mode, int value) {
    if (main_) main_->set_mouse_mode(mode, value);
}

void World_Run_Input::print_screen() {
    std::string path;
    if (!vok_write_screenshot(view_.area(), "Screenshots", nullptr, &path)) return;
    // With no slash in the path find_last_of gives npos, and adding 1 wraps to 0, which keeps the
    // whole name. after_step prints the list.
    files_.push_back(path.substr(path.find_last_of('/') + 1));
}

void World_Run_Input::resize(int width, int height) {
    VOK_Draw_Area* area = view_.area();
    if (!area) return;
    area->set_size(width, height, 0);
    // The area may not have taken the size asked for; the panels are then left at their old layout
    // rather than sized to a frame that does not exist.
    if (area->width != width || area->height != height) return;
    if (screen_) {
        screen_->handle_size(width, height);
        screen_->set_redraw(2);
    } else if (main_) {
        main_->handle_size(width, height);
    }
}

void World_Run_Input::map_print(int scale) {
    // This only places the request; before_step then advances the print by one piece a step.
    if (main_) print_.request(main_, "Screenshots", scale, view_.palette(), true);
}

void World_Run_Input::before_step(long long step) {
    step_ = step;
    if (!main_) return;
    const std::vector<const VOK_Input_Event*> events = script_.events_of(step);
    if (!events.empty()) {
        // The picks read the frame on the screen: draw the world as it stands before the lines.
        draw();
        for (const VOK_Input_Event* e : events) {
            injector_.run(*e, *this);
            // A screenshot copies the frame already drawn, so it needs no redraw. After other
            // events the frame is drawn again, so that the next line's pick meets what this one
            // changed.
            if (e->verb == VOK_Input_Verb::print_screen) continue;
            draw();
        }
    }
    // The screen's idle step reaches the main view's among its children.
    if (screen_)
        screen_->handle_idle();
    else
        main_->handle_idle();
    // A print requested by this step's lines can begin at once. Its file is noted when this very
    // call brings it back to idle with a finished path, so it is reported once.
    if (print_.state != VOK_Map_Print::idle) {
        print_.step();
        if (print_.state == VOK_Map_Print::idle && !print_.finished_path.empty())
            files_.push_back(print_.file_name);
    }
}

void World_Run_Input::after_step(long long step) {
    // A map print can finish in a step without script lines, so a waiting file is enough to bring
    // out the report.
    if (!main_ || (script_.events_of(step).empty() && files_.empty())) return;
    const VOK_Player* p = main_->player;
    std::string ids;
    // Without a player the loop ends at once and the line shows "-". Null entries are passed over,
    // and the comma goes in only before a further id.
    for (int i = 0; p && i < p->selection_count; ++i)
        if (const VOK_Static_Object* o = p->selection[i]) {
            if (!ids.empty()) ids.push_back(',');
            ids.append(std::to_string(o->id));
        }
    std::fprintf(out_, "ui %lld mode %d %d view %.2f %.2f sel %s\n", step, main_->options.mouse_mode,
                 main_->options.mouse_mode_argument, p ? double(p->view_x) : 0.0, p ? double(p->view_y) : 0.0,
                 ids.empty() ? "-" : ids.c_str());
    for (int s : sounds_)
        std::fprintf(out_, "sound %lld %d\n", step, s);
    for (const std::string& f : files_)
        std::fprintf(out_, "file %lld %s\n", step, f.c_str());
    // Emptied once printed, or the next report would repeat these sounds and files, and a
    // left-over file would force a report after every step.
    sounds_.clear();
    files_.clear();
}
