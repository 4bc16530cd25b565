// The computer player's construction module: its city plan's file, room and occupied places.
#include "Engine/data/master_static_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/ai/morak_player_ai.h"
#include "Platform/paths.h"

int MORAK_Con_AI::load_plan(const char* name, int map_width, int map_height) {
    const std::string given = name ? name : "";
    note("load_plan", "%s %d %d", given.c_str(), map_width, map_height);
    const MORAK_AI_Shared_State* shared = ai_->shared();
    std::string path = given;
    if (shared && !shared->plan_file.empty()) {
        // A developer's run: one plan file for every computer player.
        path = shared->plan_file;
    } else if (given != "NONE" && !given.empty()) {
        // A bare name is a file of the computer-player folder; anything else names no file we read.
        const VOK_Player* p = ai_->player();
        const std::string folder = p && p->world ? p->world->computer_player_folder : std::string();
        path = plat_is_bare_name(given.c_str()) ? folder + given + ".cty" : std::string();
    }
    if (path.empty() && given != "NONE" && !given.empty()) {
        VOK_ConAIModule::load_plan("NONE", map_width, map_height, 0.0f, 0.0f, 0.0f);
        plan_name_ = given.substr(0, plan_name_max);
        history("The construction plan's name is not a bare name: no plan.");
        return 0;
    }
    const int ok = VOK_ConAIModule::load_plan(path.c_str(), map_width, map_height, 0.0f, 0.0f, 0.0f);
    // The status log shows the set-up's name, not the folder it was found in.
    if ((!shared || shared->plan_file.empty()) && !given.empty()) plan_name_ = given.substr(0, plan_name_max);
    return ok;
}

int MORAK_Con_AI::has_room(const VOK_Build_List_Item& item) const {
    if (!is_active() || item.type == 45 || plan_.empty()) return 1;
    for (const VOK_Construction_Plan_Item& p : plan_)
        if (p.is_free() && takes(p, item)) return 1;
    return 0;
}

bool MORAK_Con_AI::takes(const VOK_Construction_Plan_Item& place, const VOK_Build_List_Item& item) {
    return place.type == item.type ||
           (place.type == -1 && place.size_x == item.size_x && place.size_y == item.size_y);
}

void MORAK_Con_AI::building_gained(const VOK_Static_Object* object, int flag) {
    if (!object || !object->master) return;
    // A saved game being read hands the player its objects again: the plan and the placement records
    // come from the saved block as they stood, and marking them anew would part the loaded game from
    // the unbroken one.
    const VOK_Player* p = ai_->player();
    if (p && p->world && p->world->game_state == 2) return;
    const int type = object->master->id;
    for (VOK_Construction_Plan_Item& p : plan_)
        if (p.type == type && p.x == object->x && p.y == object->y) {
            p.occupied = flag;
            break;
        }
    ai_->information.set_placement_record(type, static_cast<int>(object->x), static_cast<int>(object->y), 1);
}

void MORAK_Con_AI::count_line_tiles(VOK_Master_Static_Object* type, int x0, int y0, int x1, int y1,
                                    int* unexplored, int* missing) const {
    int u = 0, m = 0;
    VOK_Player* p = ai_->player();
    if (type && p) {
        const int64_t dx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, dy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
        // Far beyond any map every tile tests 7 (outside): the walk stops there.
        constexpr int64_t longest_walk = 1 << 17;
        int64_t x = x0, y = y0;
        for (int64_t step = 0; step < longest_walk; ++step, x += dx, y += dy) {
            if ((dx > 0 && x > x1) || (dx < 0 && x < x1) || (dy > 0 && y > y1) || (dy < 0 && y < y1)) break;
            int32_t blocker = -1;
            const uint8_t r = type->can_place(p, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                              &blocker, 1, 1, 0, 1, 1, 1, nullptr, 0);
            if (r == 5) ++u;
            if (r == 0) ++m;
            if (x == x1 && y == y1) break;
        }
    }
    if (unexplored) *unexplored = u;
    if (missing) *missing = m;
}

void MORAK_Con_AI::count_wall_tiles(void* construction, int x0, int y0, int x1, int y1, int* unexplored,
                                    int* missing) {
    const auto* c = static_cast<const MORAK_Con_AI*>(construction);
    VOK_Player* p = c ? c->ai_->player() : nullptr;
    VOK_Master_Static_Object* wall = p ? p->get_master_type(72) : nullptr;
    if (c) c->count_line_tiles(wall, x0, y0, x1, y1, unexplored, missing);
}

void MORAK_Con_AI::history(const char* text) {
    ai_->history(module_id, "%s", text);
}
