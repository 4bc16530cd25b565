#include "tools/world_run_input.h"

#include "Engine/game/screenshot.h"
#include "Engine/graphics/draw_area.h"

#include <algorithm>
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/view/morak_diamond_map.h"
#include "Game/world/morak_world.h"
#include "tools/world_run_view.h"

World_Run_Input::World_Run_Input(VOK_Game_World& world, World_Run_View& view, FILE* out, bool editor)
    : world_(world), view_(view), out_(out), editor_(editor) {
    if (dynamic_cast<MORAK_World*>(&world))
        mini_map_ = std::make_unique<MORAK_Diamond_Map>();
    else
        mini_map_ = std::make_unique<VOK_Diamond_Map_View>();
}

void World_Run_Input::set_minimap_mode(int mode) {
    minimap_mode_ = mode;
    if (auto* m = dynamic_cast<MORAK_Diamond_Map*>(mini_map_.get())) m->set_display_mode(mode);
}

bool World_Run_Input::load(const std::string& path, long long steps, std::string& error) {
    loaded_ = script_.load(path, steps, error);
    return loaded_;
}

uint32_t World_Run_Input::now() const {
    return uint32_t(step_ * 100) + waited_;
}

void World_Run_Input::attach() {
    // Without a script the view stays as --shot and --place set it.
    if (!loaded_) return;
    main_ = view_.main_view();
    if (!main_) return;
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
    const int w = area->width;
    const struct {
        int width, resource;
        const char* name;
    } frames[] = {{1280, 50409, "map1280.bmp"}, {1024, 50408, "map1024.bmp"}, {800, 50411, "map800.bmp"}, {0, 50401, "map640.bmp"}};
    for (const auto& f : frames) {
        if (w < f.width) continue;
        mini_map_->set_area_bitmap(f.name, f.resource);
        break;
    }
    int fw = 0;
    for (const diam_map::Run& r : mini_map_->runs)
        fw = std::max(fw, r.start + r.length + 2);
    const int fh = mini_map_->first_run_row + mini_map_->run_rows + 2;
    if (!mini_map_->runs.empty() && fw < w && fh < area->height) {
        mini_map_->setup(area, nullptr, w - fw - 4, area->height - fh - 4, fw, fh, 0, nullptr);
        mini_map_->handle_size(fw, fh);
        mini_map_->set_world(&world_);
        mini_map_->set_player(main_->player);
        mini_map_->main_view = main_;
        main_->mini_map = mini_map_.get();
    }
}

void World_Run_Input::draw() {
    main_->draw();
    if (mini_map_->map) {
        mini_map_->mouse_mode = main_->options.mouse_mode;
        mini_map_->draw();
    }
}

int World_Run_Input::Router::handle_mouse_down(int b, int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    if (m.map && (m.holds_capture || m.is_inside(x, y)))
        if (const int r = m.handle_mouse_down(b, x, y, c, s)) return r;
    return owner->main_->handle_mouse_down(b, x, y, c, s);
}

int World_Run_Input::Router::handle_mouse_move(int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    if (m.holds_capture) return m.handle_mouse_move(x, y, c, s);
    return owner->main_->handle_mouse_move(x, y, c, s);
}

int World_Run_Input::Router::handle_mouse_up(int b, int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    if (m.holds_capture) {
        m.handle_mouse_up(b, x, y, c, s);
        return 1;
    }
    return owner->main_->handle_mouse_up(b, x, y, c, s);
}

int World_Run_Input::Router::handle_mouse_dbl_click(int b, int x, int y, int c, int s) {
    VOK_Diamond_Map_View& m = *owner->mini_map_;
    if (m.map && (m.holds_capture || m.is_inside(x, y)))
        if (const int r = m.handle_mouse_down(b, x, y, c, s)) return r;
    return owner->main_->handle_mouse_dbl_click(b, x, y, c, s);
}

int World_Run_Input::Router::handle_key_down(int key, LPARAM l, int alt, int c, int s) {
    return owner->main_->handle_key_down(key, l, alt, c, s);
}

panel* World_Run_Input::input_panel() {
    return main_ ? &router_ : nullptr;
}

void World_Run_Input::set_mouse_mode(int mode, int value) {
    if (main_) main_->set_mouse_mode(mode, value);
}

void World_Run_Input::print_screen() {
    std::string path;
    if (!vok_write_screenshot(view_.area(), "Screenshots", nullptr, &path)) return;
    files_.push_back(path.substr(path.find_last_of('/') + 1));
}

void World_Run_Input::map_print(int scale) {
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
            if (e->verb == VOK_Input_Verb::print_screen) continue;
            draw();
        }
    }
    main_->handle_idle();
    if (print_.state != VOK_Map_Print::idle) {
        print_.step();
        if (print_.state == VOK_Map_Print::idle && !print_.finished_path.empty()) files_.push_back(print_.file_name);
    }
}

void World_Run_Input::after_step(long long step) {
    if (!main_ || (script_.events_of(step).empty() && files_.empty())) return;
    const VOK_Player* p = main_->player;
    std::string ids;
    for (int i = 0; p && i < p->selection_count; ++i)
        if (const VOK_Static_Object* o = p->selection[i])
            ids += (ids.empty() ? "" : ",") + std::to_string(o->id);
    std::fprintf(out_, "ui %lld mode %d %d view %.2f %.2f sel %s\n", step, main_->options.mouse_mode,
                 main_->options.mouse_mode_argument, p ? double(p->view_x) : 0.0, p ? double(p->view_y) : 0.0,
                 ids.empty() ? "-" : ids.c_str());
    for (int s : sounds_)
        std::fprintf(out_, "sound %lld %d\n", step, s);
    for (const std::string& f : files_)
        std::fprintf(out_, "file %lld %s\n", step, f.c_str());
    sounds_.clear();
    files_.clear();
}
