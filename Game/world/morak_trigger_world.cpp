// The world's side of the triggers: their update, the system a game holds and the host that answers
// the triggers' questions through the world's and the game's services.
#include "Engine/comm/comm_handler.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_services.h"
#include "Game/world/morak_trigger.h"
#include "Game/world/morak_world.h"

namespace {

class World_Trigger_Host : public MORAK_Trigger_Host {
  public:
    explicit World_Trigger_Host(MORAK_World& world) : world_(world) {}
    int is_multiplayer() const override {
        return (world_.comm && world_.comm->is_multiplayer()) || world_.get_services().is_multiplayer() ? 1
                                                                                                        : 0;
    }
    int viewing_player() const override {
        const int viewed = world_.viewed_player;
        return viewed >= 0 && viewed < world_.player_count() ? viewed
                                                             : world_.game_services().local_player_number();
    }
    int speaks_for(int player) const override {
        if (!is_multiplayer()) return 1;
        // This machine's seat: the world player at its communications slot.
        const int me = world_.comm ? world_.get_services().slot_player(world_.comm->get_my_player_number())
                                   : world_.game_services().local_player_number();
        if (player == me) return 1;
        if (!world_.hosts_computer_players()) return 0;
        const VOK_Player* p = world_.get_player(player);
        // The host speaks for nature, empty seats and computer players.
        return player == 0 || !p || p->is_computer_player() ? 1 : 0;
    }
    // The viewing player's own selection.
    int is_selected(const VOK_Static_Object* object) const override {
        const VOK_Player* p = world_.get_player(viewing_player());
        int index = -1;
        return p && object && p->find_selected_object(object, &index) ? 1 : 0;
    }
    std::string get_string(int id) const override { return VOK_Scenario::language_text(id); }
    void add_chat_message(const char* text) override { world_.get_services().add_chat_line(text, -1); }
    void play_interface_sound(int index) override { world_.get_services().play_interface_sound(index, 0, 0); }
    int has_game_screen() const override { return world_.game_services().has_game_screen(); }
    void flash_object(int32_t id, int32_t duration_ms) override {
        world_.get_services().flash_object(id, duration_ms, 2, 4);
    }
    void redraw_main_view() override { world_.game_services().redraw_views(0); }
    void signal_object(int32_t id) override { world_.game_services().signal_object(id, 1); }
    void objectives_changed() override { world_.game_services().notify(138, -1, -1, -1, 0); }

  private:
    MORAK_World& world_;
};

} // namespace

MORAK_Trigger_Host& MORAK_World::trigger_host() {
    if (trigger_host_) return *trigger_host_;
    if (!services_trigger_host_) services_trigger_host_ = std::make_unique<World_Trigger_Host>(*this);
    return *services_trigger_host_;
}

MORAK_Trigger_System& MORAK_World::ensure_trigger_system() {
    if (!trigger_system) trigger_system = std::make_unique<MORAK_Trigger_System>(this);
    return *trigger_system;
}

void MORAK_World::update_triggers() {
    // Every game holds a system, also one set up by the engine alone: its seconds count alike
    // whether the game was started or loaded.
    ensure_trigger_system().update(tick_seconds);
}
