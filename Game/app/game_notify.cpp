// Game events reported to the application: chat-area lines, message-line texts, interface sounds and
// the building indicators, each with its player and slot numbers checked against the world.
#include "Game/app/code_text.h"
#include "Game/app/morak_game.h"
#include "Game/gamescreen/object_panel.h"

#include "Engine/panels/panel_system.h"
#include "Engine/world/player.h"
#include "Engine/comm/comm_handler.h"
#include "Engine/comm/command_log.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/game/message_log.h"
#include "Engine/objects/static_object.h"
#include "Game/gamescreen/morak_screen_game.h"
#include "Game/view/morak_diamond_map.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <cstdio>
#include <cstring>

// Fills a format loaded from the string table without handing it to `printf`, so a badly
// translated string can't read arguments that aren't there. With the arguments "Ann" and 50, "%s:
// %d%%" gives "Ann: 50%". If the kinds, order or number of arguments don't fit, the whole format
// comes back unfilled, never half filled.
std::string morak_format_message(const char* format, const std::vector<MORAK_Message_Argument>& args) {
    if (!format) return {};
    std::string out;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // At a lone percent sign at the end this reads the terminator, which is neither s nor d,
        // so the text is returned as it stands.
        const char c = p[1];
        if (c == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Only %s and %d, each taking the next argument of its own kind; anything else shows the
        // text as it stands.
        if ((c != 's' && c != 'd') || next >= args.size() || args[next].is_text != (c == 's')) return format;
        out += args[next].is_text ? args[next].text : std::to_string(args[next].number);
        ++next;
        ++p;
    }
    // Arguments left over count as a mismatch too: "Done" with one argument returns "Done" by this
    // second path.
    return next == args.size() ? out : std::string(format);
}

// Looked up afresh at each call, so no pointer outlives the panel. Null when the panel is absent
// or is of another type, and callers use that to mean that no game is on screen.
MORAK_Screen_Game* MORAK_Game::game_screen() const {
    return dynamic_cast<MORAK_Screen_Game*>(panel_system().find_panel("Game Screen"));
}

// Accepts player 0, unlike the `valid` test in `notify`. A number out of range gives an empty name
// rather than an error.
std::string MORAK_Game::player_name(int player) const {
    const VOK_Player* p = world && player >= 0 && player < world->player_count() ? world->get_player(player) : nullptr;
    return p ? p->name : std::string();
}

// Only the viewed player gets the line, so `notify` can pass on a player number without checking
// it first.
void MORAK_Game::show_game_message_id(int string_id, int player) {
    MORAK_Screen_Game* screen = game_screen();
    if (!screen || !world || player != world->viewed_player) return;
    char text[256];
    load_string(string_id, text, sizeof text);
    play_interface_sound(3, 0, 0);
    screen->show_game_message(string_id, text, 243, 0);
    trace("line", std::to_string(string_id));
}

// A negative `sound` means silence, which callers use when they have already played one. The sound
// comes before the text is loaded, so it is heard even if the string turns out empty and no line
// is added.
void MORAK_Game::chat_line(int string_id, const std::vector<MORAK_Message_Argument>& args, int kind, int sound) {
    MORAK_Screen_Game* screen = game_screen();
    if (!screen) return;
    if (sound >= 0) play_interface_sound(sound, 0, 0);
    char format[256];
    load_string(string_id, format, sizeof format);
    const std::string text = morak_format_message(format, args);
    if (text.empty()) return;
    screen->add_chat_text(text.c_str(), kind);
    trace("chat", std::to_string(string_id) + " " + text);
}

// Goes to the message log rather than the chat area, and only while the rollover text setting is
// on. It makes no sound and doesn't need the game screen.
void MORAK_Game::log_line(int string_id, const std::vector<MORAK_Message_Argument>& args) {
    if (!message_log || !settings.rollover_text) return;
    char format[256];
    load_string(string_id, format, sizeof format);
    const std::string text = morak_format_message(format, args);
    if (!text.empty()) message_log->add_message(nullptr, text.c_str(), -1, 1, 0);
}

char* MORAK_Game::get_code_text(int kind, int code, int value, char* buf, int length) {
    if (!buf || length <= 0) return buf;
    buf[0] = 0;
    // Kinds 1 and 100 to 105 are looked up here; the others belong to the base class.
    if (kind != 1 && (kind < 100 || kind > 105))
        return VOK_Base_Game::get_code_text(kind, code, value, buf, length);
    const int civilizations = world ? world->selectable_civilization_count() : 0;
    bool format = false;
    const int id = morak_code_text_id(kind, code, value, civilizations, &format);
    // No id means different things by kind: kind 1 still has the base class to ask, while the
    // others return the empty string set at the start.
    if (!id) return kind == 1 ? VOK_Base_Game::get_code_text(kind, code, value, buf, length) : buf;
    load_string(id, buf, length);
    // The market's names are formats with the price; a format of another shape is shown as it is.
    if (format && tpnl_format_takes_one(buf, 'd')) {
        // The format is copied because `snprintf` may not read from the buffer it is writing to.
        const std::string f = buf;
        std::snprintf(buf, size_t(length), f.c_str(), value);
    }
    buf[length - 1] = 0;
    return buf;
}

// The signal is drawn on the mini map, so it is dropped without a screen, a map of the right type,
// a world or an object with that id. Objects that have gone since the event was raised are
// therefore ignored.
void MORAK_Game::signal_object(int32_t object_id, int flag) {
    MORAK_Screen_Game* screen = game_screen();
    auto* map = screen ? dynamic_cast<MORAK_Diamond_Map*>(screen->mini_map()) : nullptr;
    VOK_Static_Object* o = map && world ? world->get_object(object_id) : nullptr;
    if (!o) return;
    map->signal_object(o, flag);
    trace("signal", std::to_string(object_id));
}

bool MORAK_Game::replaying() const {
    const VOK_Command_Log* log = comm_handler ? comm_handler->get_command_log() : nullptr;
    return log && log->is_replaying();
}

// Alliance has to hold both ways: both players have allied victory set and each has stance 0
// towards the other. Player 0 never counts, neither as the player nor as the viewer.
bool MORAK_Game::allied_with_viewer(int player) const {
    const int viewer = world ? world->viewed_player : -1;
    const VOK_Player* a = world && player > 0 && player < world->player_count() ? world->get_player(player) : nullptr;
    const VOK_Player* v = world && viewer > 0 && viewer < world->player_count() ? world->get_player(viewer) : nullptr;
    return a && v && a->get_allied_victory() && v->get_allied_victory() && a->get_diplomacy_stance(viewer) == 0 &&
           v->get_diplomacy_stance(player) == 0;
}

// False without a valid viewer as well as at status 2, so callers can use it alone to decide
// whether to log or signal.
bool MORAK_Game::viewer_not_lost() const {
    const int viewer = world ? world->viewed_player : -1;
    const VOK_Player* v = world && viewer >= 0 && viewer < world->player_count() ? world->get_player(viewer) : nullptr;
    return v && v->game_status != 2;
}

void MORAK_Game::refresh_scores() {
    if (MORAK_Screen_Game* s = game_screen()) s->refresh_score_lines();
}

// Until this runs, the once-only lines stay silent for players and slots already announced, and
// the indicator counts carry on from their last values.
void MORAK_Game::clear_notification_flags() {
    std::memset(slot_lost_flags, 0, sizeof slot_lost_flags);
    std::memset(lost_flags, 0, sizeof lost_flags);
    std::memset(defeat_flags, 0, sizeof defeat_flags);
    std::memset(drop_flags, 0, sizeof drop_flags);
    std::memset(indicator_counts, 0, sizeof indicator_counts);
}

// The meaning of `player`, `kind`, `position` and `value` changes with the event, so each case
// checks the numbers it uses before it indexes or looks up with them. Several cases let an
// argument pass as an amount, a slot or an object id. Events not listed are ignored.
void MORAK_Game::notify(int event, int player, int kind, int position, int value) {
    if (!world) return;
    const int count = world->player_count();
    const int viewer = world->viewed_player;
    const bool screen = game_screen() != nullptr;
    // Excludes player 0 as well as numbers past the end.
    auto valid = [count](int p) { return p > 0 && p < count; };
    const MORAK_World* rules = game_world();
    // False also when the world is not a `MORAK_World`, so the cases that demand it then say
    // nothing.
    const bool standard = rules && rules->victory_mode == 0;
    using A = MORAK_Message_Argument;
    switch (event) {
    case 1: show_game_message_id(3007, player); return;
    case 2: show_game_message_id(3008, player); return;
    case 3: show_game_message_id(3011, player); return;
    case 107: show_game_message_id(3018, player); return;
    case 132: show_game_message_id(3088, player); return;
    case 134: show_game_message_id(3090, player); return;
    case 133: show_game_message_id(position == 2 ? 3083 : 3089, player); return;
    case 152: case 153: case 154: case 155: case 156: case 157: case 158: case 159: {
        // Indexed by the distance from 152: event 157 takes element 5, string 3048. A new event in
        // this run needs its text at the matching place.
        static constexpr int texts[8] = {3047, 3087, 3093, 3049, 3050, 3048, 3086, 3063};
        show_game_message_id(texts[event - 152], player);
        return;
    }
    case 4: {
        // A communications slot lost: the world player seated there.
        if (player < 0 || player >= seat_count || !screen) return;
        const int p = get_slot_player(player);
        if (!valid(p) || p == viewer || slot_lost_flags[player] || lost_flags[player]) return;
        slot_lost_flags[player] = 1;
        lost_flags[player] = 1;
        chat_line(3012, {A(player_name(p))}, 1, 7);
        return;
    }
    case 5:
        // Resigned: announced once per player; the viewer's own only while a recording plays.
        if (!valid(player) || player == viewer || !screen || lost_flags[player]) return;
        lost_flags[player] = 1;
        chat_line(kind != 0 ? 3012 : 3013, {A(player_name(player))}, 1, 6);
        return;
    case 6:
        if (!valid(player) || player == viewer || !screen) return;
        // The sound is played for each such event, but the flag below lets the chat line through
        // only once per player. That is why the line itself is passed -1 for its sound.
        play_interface_sound(6, 0, 0);
        if (defeat_flags[player]) return;
        defeat_flags[player] = 1;
        chat_line(3014, {A(player_name(player))}, 1, -1);
        return;
    case 9:
        // A communications player dropped.
        if (position <= 0 || position >= seat_count || !screen || drop_flags[position]) return;
        if (player == viewer && position == get_my_comm_player()) return;
        drop_flags[position] = 1;
        chat_line(3013, {A(player_name(get_slot_player(position)))}, 1, 6);
        return;
    case 7: {
        // Tribute: player gives, kind receives, position is the resource, value the amount.
        if (!valid(player) || !valid(kind) || !screen) return;
        // Only the receiver is told. Resource 0 picks 3016, 1 picks 3015, 3 picks 3009 and the
        // rest 3017; each of these strings has to take a name and then a number, or it is shown
        // unfilled.
        if (kind == viewer) {
            const int text = position == 0 ? 3016 : position == 1 ? 3015 : position == 3 ? 3009 : 3017;
            chat_line(text, {A(player_name(player)), A(value)}, 1, 4);
        }
        return;
    }
    case 8: {
        if (!valid(player) || !valid(kind) || !screen) return;
        if (kind == viewer) {
            const int text = position == 0 ? 3026 : position == 1 ? 3025 : position == 3 ? 3027 : 0;
            // Resource numbers other than 0, 1 and 3 have no text here, so nothing is said,
            // whereas tribute falls back to a general string.
            if (text) chat_line(text, {A(player_name(player))}, 0, -1);
        }
        return;
    }
    case 100:
        if (!valid(player) || !screen) return;
        // Kinds 1 to 3 are announced to the others with strings 3036 to 3038. The viewer's own
        // gets sound 5 instead of a line, and other kinds get sound 27.
        if (kind >= 1 && kind <= 3 && player != viewer) chat_line(3035 + kind, {A(player_name(player))}, 1, 2);
        if (player == viewer) {
            play_interface_sound(kind >= 1 && kind <= 3 ? 5 : 27, 0, 0);
            if (viewer_not_lost()) {
                const VOK_Research_List* list = world->get_research_list();
                // A missing list or an id of 0 leaves the name empty, and the log line is still
                // written with it.
                const int name_id = list ? list->get_name_string_id(kind) : 0;
                char name[256] = {};
                if (name_id > 0) load_string(name_id, name, sizeof name);
                log_line(168229, {A(std::string(name))});
                signal_object(position, 1);
            }
            if (MORAK_Screen_Game* s = game_screen()) s->refresh_selection();
        }
        return;
    case 102:
    case 105: {
        if (player != viewer || !valid(player) || !screen) return;
        // The object may be gone by now. That skips the log and the signal, but the selection is
        // still refreshed below.
        const VOK_Static_Object* o = world->get_object(position);
        if (o && o->get_object_class() != 6 && viewer_not_lost()) {
            // `log_line` tests the same setting, but the test here also keeps sound 25 quiet and
            // saves looking up the name.
            if (settings.rollover_text) {
                const VOK_Player* p = world->get_player(viewer);
                const VOK_Master_Static_Object* type = p ? p->get_master_type(kind) : nullptr;
                char name[256] = {};
                if (type && type->get_name_string_id(-1) > 0) load_string(type->get_name_string_id(-1), name, sizeof name);
                // Two master ids have log lines of their own, and only for event 105; for event
                // 102 they are named like the others.
                const int id = o->get_master_id();
                if (event == 105 && id == 357) {
                    log_line(168234, {});
                } else if (event == 105 && id == 278) {
                    play_interface_sound(25, 0, 0);
                    log_line(168235, {});
                } else {
                    log_line(event == 105 ? 168230 : 168231, {A(std::string(name))});
                }
            }
            signal_object(position, 0);
        }
        if (MORAK_Screen_Game* s = game_screen()) s->refresh_selection();
        return;
    }
    case 104:
    case 136:
        // The world has told the object's owner; the viewer hears and sees it.
        if (player != viewer || !valid(player) || !screen) return;
        play_interface_sound(3, 0, 0);
        {
            char text[256] = {};
            // The code goes through the same lookup as other texts of kind 103. If it has none the
            // buffer stays empty, and only the sound and the signal remain.
            get_code_text(103, event == 104 ? 1000 : 110, kind, text, sizeof text);
            if (text[0]) {
                game_screen()->show_game_message(0, text, 243, 0);
                trace("line", text);
            }
        }
        signal_object(position, 1);
        return;
    case 108:
        if (!screen || !valid(player)) return;
        play_interface_sound(8, 0, 0);
        // The viewer's own text names nobody, so it takes no argument; passing one would make the
        // formatter give up on a string with a `%s`.
        if (player == viewer)
            chat_line(3058, {}, 1, -1);
        else
            chat_line(3019, {A(player_name(player))}, 1, -1);
        if (viewer_not_lost()) signal_object(position, 1);
        return;
    case 109: {
        if (!screen || !valid(player)) return;
        play_interface_sound(9, 0, 0);
        // In standard mode the strings also take a number, `kind` divided by 10 with the remainder
        // dropped, so 1239 shows as 123. In other modes there is no number, and allies and the
        // rest share string 3055.
        if (player == viewer)
            standard ? chat_line(3020, {A(kind / 10)}, 1, -1) : chat_line(3054, {}, 1, -1);
        else if (allied_with_viewer(player))
            standard ? chat_line(3021, {A(player_name(player)), A(kind / 10)}, 1, -1)
                     : chat_line(3055, {A(player_name(player))}, 1, -1);
        else
            standard ? chat_line(3022, {A(player_name(player)), A(kind / 10)}, 1, -1)
                     : chat_line(3055, {A(player_name(player))}, 1, -1);
        refresh_scores();
        if (viewer_not_lost()) signal_object(position, 1);
        return;
    }
    case 110:
        // Unlike event 109, this one is reported only in standard mode, and the return comes
        // before the sound.
        if (!screen || !valid(player) || !standard) return;
        play_interface_sound(10, 0, 0);
        if (player == viewer)
            chat_line(3023, {}, 1, -1);
        else
            chat_line(3024, {A(player_name(player))}, 1, -1);
        refresh_scores();
        if (viewer_not_lost()) signal_object(position, 1);
        return;
    case 114:
        if (!screen) return;
        play_interface_sound(11, 0, 0);
        if (!standard)
            chat_line(3056, {}, 1, -1);
        else
            chat_line(player == viewer || allied_with_viewer(player) ? 3028 : 3029, {A(kind / 10)}, 1, -1);
        refresh_scores();
        return;
    case 115:
        if (!screen || !standard) return;
        chat_line(3030, {}, 1, 12);
        refresh_scores();
        return;
    case 116:
        if (!screen) return;
        play_interface_sound(11, 0, 0);
        if (!standard)
            chat_line(3057, {A(kind / 10)}, 1, -1);
        else
            chat_line(player == viewer || allied_with_viewer(player) ? 3033 : 3034, {A(kind / 10)}, 1, -1);
        refresh_scores();
        return;
    case 117:
        if (!screen || !standard) return;
        chat_line(3035, {}, 1, 12);
        refresh_scores();
        return;
    case 126:
        if (player != viewer || !valid(player) || !screen) return;
        play_interface_sound(3, 0, 0);
        {
            char text[256] = {};
            get_code_text(103, 1, 1, text, sizeof text);
            if (text[0]) game_screen()->show_game_message(0, text, 243, 0);
        }
        return;
    case 127:
    case 140:
        if (player != viewer || !valid(player) || !screen) return;
        play_interface_sound(event == 127 ? 25 : 46, 0, 0);
        // `kind` holds the object id for these two events. Event 140 is logged and signalled even
        // when the viewer has lost.
        if (event == 140 || viewer_not_lost()) {
            log_line(event == 127 ? 168100 : 168236, {});
            signal_object(kind, 1);
        }
        return;
    case 130:
    case 131:
        // Kept to opponents, so the viewer and the viewer's allies are not warned about their own
        // side.
        if (!screen || !valid(player) || player == viewer || allied_with_viewer(player)) return;
        chat_line(3105, {A(player_name(player)), A(kind / 10)}, 1, 11);
        return;
    case 138:
        if (!screen) return;
        play_interface_sound(45, 0, 0);
        if (MORAK_Screen_Game* s = game_screen()) {
            s->refresh_selection();
            s->set_objective_notice(1);
        }
        return;
    case 139:
    case 145: {
        const VOK_Player* p = valid(player) ? world->get_player(player) : nullptr;
        // The null test has to stand before `is_enemy`, because `p` is null for an invalid player.
        if (!screen || !p || !p->is_enemy(viewer)) return;
        chat_line(event == 139 ? 3099 : 168238, {}, 1, 48);
        return;
    }
    case 141:
    case 142:
    case 146:
    case 147:
        if (!screen || !valid(player) || player == viewer || allied_with_viewer(player)) return;
        chat_line(event <= 142 ? 3104 : 3109, {A(kind / 10)}, 1, 11);
        return;
    case 143:
    case 144:
        if (!screen) return;
        chat_line(3108, {A(kind / 10)}, 1, 11);
        return;
    case 148:
        if (!screen || !valid(player) || player == viewer) return;
        chat_line(3118, {A(player_name(player))}, 1, 49);
        return;
    case 160:
    case 161:
        // The viewer is compared with `kind` here, not with `player`, and `position` is the object
        // to signal.
        if (!screen || kind != viewer) return;
        play_interface_sound(event == 160 ? 14 : 13, 0, 0);
        if (viewer_not_lost()) signal_object(position, 1);
        return;
    case 124:
    case 125: {
        if (player != viewer || !valid(player)) return;
        int indicator = -1, text = 0;
        switch (kind) {
        case 0: indicator = 2, text = 3077; break;
        case 1: indicator = 3, text = 3078; break;
        case 2: indicator = 4, text = 3079; break;
        case 3: indicator = 5, text = 3080; break;
        case 4: indicator = 0, text = 3075; break;
        case 32: indicator = 1, text = 3076; break;
        default: return;
        }
        // Counts the events of one indicator still open. Two starts and one end leave 1, so a
        // further start makes no sound; only a start from 0 is announced.
        uint8_t& n = indicator_counts[indicator];
        if (event == 124) {
            if (n == 0) {
                play_interface_sound(indicator <= 1 ? 36 : 18, 0, 0);
                // Only the text depends on the screen. The count is kept without one, so that it
                // is still right when a screen appears.
                if (screen) show_game_message_id(text, player);
            }
            // Held at 255, since wrapping round to 0 would announce the indicator again.
            if (n < 255) ++n;
        } else if (n > 0) {
            --n;
        }
        return;
    }
    case 149:
        chat_line(3119, {}, 1, 3);
        return;
    case 150:
        // `player` carries the number of pauses to show, and a negative one means that none are
        // left.
        if (player >= 0)
            chat_line(3120, {A(player)}, 1, -1);
        else
            chat_line(3121, {}, 1, 3);
        return;
    case 151:
        chat_line(3122, {}, 1, 3);
        return;
    default:
        return;
    }
}

void MORAK_Game::toggle_pause() {
    // Only starting a pause costs one; ending it is free. The count is shown before it is lowered
    // and refused only below 0, so 2 allows three pauses, shown as 2, 1 and 0.
    if (is_multiplayer() && !is_paused(1)) {
        if (pauses_left < 0) {
            notify(150, -1, 0, 0, 0);
            return;
        }
        notify(150, pauses_left, 0, 0, 0);
        --pauses_left;
    }
    VOK_Entry_Game::toggle_pause();
}

int MORAK_Game::take_screenshot() {
    const uint32_t now = timeGetTime();
    // The unsigned difference stays right when the millisecond clock wraps: from 4294967040 to 256
    // is 512. The flag is needed because the stored time means nothing before the first picture. A
    // refused attempt leaves that time alone, so trying again doesn't lengthen the wait.
    if (is_multiplayer() && screenshot_taken && now - last_screenshot_time < 5000) {
        notify(151, 0, 0, 0, 0);
        return 0;
    }
    screenshot_taken = true;
    last_screenshot_time = now;
    return VOK_Entry_Game::take_screenshot();
}
