#include "tools/world_run_input.h"

#include "Engine/game/screenshot.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "tools/world_run_view.h"

World_Run_Input::World_Run_Input(VOK_Game_World& world, World_Run_View& view, FILE* out, bool editor)
    : world_(world), view_(view), out_(out), editor_(editor) {}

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
}

panel* World_Run_Input::input_panel() {
    return main_;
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
        main_->draw();
        for (const VOK_Input_Event* e : events) {
            injector_.run(*e, *this);
            if (e->verb == VOK_Input_Verb::print_screen) continue;
            main_->draw();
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
