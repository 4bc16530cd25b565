/*
 * Connects the panel, help and mouse pointer code to the running game through three global hooks.
 * The panel host passes requests on to vok_game, the help source turns an index and tag mode into
 * costs and figures, and the pointer hook polls the current communications handler. The hooks
 * point at static objects and a function defined here, so nothing is allocated on install or freed
 * on removal.
 */
#include "Engine/game/app_hooks.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/data/civilization.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/game/base_game.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/panels/help_figures.h"
#include "Engine/panels/panel_host.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

namespace {

// Each call tests vok_game afresh, so the host can be installed while there is no game, as long as
// vok_game is null then.
class Game_Panel_Host final : public VOK_Panel_Host {
  public:
    VOK_Font_Info* get_font(int index) override { return vok_game ? vok_game->get_font(index) : nullptr; }
    VOK_Wave_Sound* get_interface_sound(int index) override {
        return vok_game ? vok_game->get_interface_sound(index) : nullptr;
    }
    void play_interface_sound(int index, int pan, int volume) override {
        if (vok_game) vok_game->play_interface_sound(index, pan, volume);
    }
    // Without a game buf is left untouched, not even terminated, so callers should set it
    // beforehand.
    void load_string(int id, char* buf, int length) override {
        if (vok_game) vok_game->load_string(id, buf, length);
    }
    HPALETTE get_palette() override { return vok_game ? vok_game->palette : nullptr; }
    // With no game this answers true, while is_single_player() answers false.
    bool is_active() override { return !vok_game || vok_game->app_active; }
    bool is_single_player() override { return vok_game && vok_game->is_single_player(); }
    void end_wait() override {
        if (vok_game) vok_game->end_wait();
    }
};

// Adds up to three costs into the sums by type. A null used counts every slot, and types outside 0
// to 3 are skipped. Slots of the same type accumulate: types 0, 2, 0 with amounts 50, 30, 10 add
// 60 to sum 0 and 30 to sum 2.
void add_costs(VOK_Help_Subject& s, const int16_t* types, const int16_t* amounts, const uint8_t* used) {
    for (int i = 0; i < 3; ++i)
        if ((!used || used[i]) && types[i] >= 0 && types[i] <= 3)
            s.cost_sums[types[i]] = static_cast<int16_t>(s.cost_sums[types[i]] + amounts[i]);
}

// Splits the records into the parallel arrays add_costs() takes; with no used flags, only the type
// range can exclude a slot.
void add_research_costs(VOK_Help_Subject& s, const VOK_Research_Cost costs[3]) {
    const int16_t types[3] = {costs[0].type, costs[1].type, costs[2].type};
    const int16_t amounts[3] = {costs[0].amount, costs[1].amount, costs[2].amount};
    add_costs(s, types, amounts, nullptr);
}

void take_type(VOK_Help_Subject& s, const VOK_Master_Static_Object* type) {
    // Only the game's units and buildings have figures to show.
    if (!type || (type->type_code != 70 && type->type_code != 80)) return;
    if (!type->get_help_figures(&s.figures)) return;
    // Set only once the figures are filled in, so a type turned down above adds no costs and
    // leaves has_type alone.
    s.has_type = true;
    add_costs(s, s.figures.cost_types, s.figures.cost_amounts, s.figures.cost_used);
}

// The subject of a help tag: with a current player, its own research states and master types; else
// the world's research list and the first civilization's types.
VOK_Help_Subject subject_of(int index, int tag_mode) {
    VOK_Help_Subject s;
    if (!vok_game) return s;
    if (VOK_Player* player = vok_game->get_current_player()) {
        if (tag_mode == 1) {
            const VOK_Player_Research* research = player->get_research_state();
            if (research && index >= 0 && index < research->get_count()) {
                VOK_Research_Cost costs[3];
                research->get_costs(index, costs);
                add_research_costs(s, costs);
            }
        } else {
            take_type(s, player->get_master_type(index));
        }
        // Returned even if the index matched nothing: once there is a current player, the world's
        // data is not a fallback.
        return s;
    }
    VOK_Game_World* world = vok_game->world;
    if (!world) return s;
    if (tag_mode == 1) {
        const VOK_Research_List* list = world->get_research_list();
        if (list && list->get(index)) {
            VOK_Research_Cost costs[3];
            list->get_costs(index, costs);
            add_research_costs(s, costs);
        }
    } else if (!world->civilizations.empty() && world->civilizations[0]) {
        const VOK_Civilization& first = *world->civilizations[0];
        // The index is checked before the array is read; an empty entry passes as null, which
        // take_type() ignores.
        if (index >= 0 && index < first.master_type_count()) take_type(s, first.master_types[index].get());
    }
    return s;
}

class Game_Help_Figures final : public VOK_Help_Figures_Source {
  public:
    VOK_Help_Subject find_subject(int index, int tag_mode) override { return subject_of(index, tag_mode); }
};

// Does nothing while there is no current handler, so the hook may be installed before
// communications start.
void drive_communications() {
    if (VOK_Comm_Handler* comm = VOK_Comm_Handler::current()) comm->pointer_poll();
}

Game_Panel_Host panel_host;
Game_Help_Figures help_figures;

} // namespace

void vok_install_app_hooks() {
    VOK_Panel_Host::installed = &panel_host;
    VOK_Help_Figures_Source::installed = &help_figures;
    mouseptr::drive_hook = &drive_communications;
}

// Each hook is cleared only while it still holds what vok_install_app_hooks() stored, so a
// replacement installed since then stays in place.
void vok_remove_app_hooks() {
    if (VOK_Panel_Host::installed == &panel_host) VOK_Panel_Host::installed = nullptr;
    if (VOK_Help_Figures_Source::installed == &help_figures) VOK_Help_Figures_Source::installed = nullptr;
    if (mouseptr::drive_hook == &drive_communications) mouseptr::drive_hook = nullptr;
}
