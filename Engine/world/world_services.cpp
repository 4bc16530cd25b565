/*
 * Carries out the two defaults that do real work, playing a sprite's sound and recording a shape,
 * and turns the record of used defaults into text. Each default sets its service's bit through
 * note before acting, so an override that does not call it leaves the bit clear.
 * defaults_used_list reads those bits back against the name table.
 */
#include "Engine/world/world_services.h"

#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/sound/sound.h"

// Indexed by Service value, so the order must follow the enum; a service added without a name
// leaves a null entry for defaults_used_list to append.
const char* const VOK_World_Services::default_names[svc_count] = {
    "newest_chat_index", "chat_line",           "add_chat_line",
    "is_multiplayer",    "set_pending_failure", "show_ok_dialog",
    "toggle_pause",      "slot_resigned",       "notify",
    "player_team",       "slot_player",         "debug_mode",
    "game_type",         "instant_work",        "set_path_finding_budget",
    "new_game_speed",    "restore_campaign",    "restore_seat",
    "difficulty",        "all_techs",           "terminate_the_commander",
    "death_match",       "single_player",       "scenario_game",
    "command_log_mode",  "game_state",          "main_view_height",
    "graphics_detail",   "editor_object_type",  "play_interface_sound",
    "flash_object",      "play_sprite_sound",   "poll_pointer",
    "add_shape",
};

int VOK_World_Services::play_sprite_sound(VOK_Sound* sound, int mode, int32_t pan, int32_t volume,
                                          int filter1, int filter2) {
    note(svc_play_sprite_sound, 0);
    // A null sound returns -1, but the default is already noted as used.
    return sound ? sound->play(mode, pan, volume, filter1, filter2) : -1;
}

void VOK_World_Services::add_shape(VOK_Sprite_Draw_List* list, const uint8_t* image,
                                   const uint8_t* frame_record, int sort_row, int x, int y,
                                   uint32_t option_word, const uint8_t* shadow_table, int player_colour,
                                   int draw_level, int object_id, VOK_Shape* shape, int frame) {
    note(svc_add_shape, 0);
    sprite_draw_list_record_shape(list, image, frame_record, sort_row, x, y, option_word, shadow_table,
                                  player_colour, draw_level, object_id, shape, frame);
}

std::string VOK_World_Services::defaults_used_list() const {
    std::string out;
    for (int s = 0; s < svc_count; ++s) {
        // The shift needs 64 bits because services run past bit 31: svc_poll_pointer is 32 and
        // svc_add_shape 33.
        if (!(defaults_used_ & (uint64_t(1) << s))) continue;
        if (!out.empty()) out += ", ";
        out += default_names[s];
    }
    return out.empty() ? "none" : out;
}
