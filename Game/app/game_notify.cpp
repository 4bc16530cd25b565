// Game events reported to the application: chat-area lines, message-line texts, interface sounds and
// the building indicators, each with its player and slot numbers checked against the world.
#include "Game/app/morak_game.h"

#include "Engine/panels/panel_system.h"
#include "Engine/world/player.h"
#include "Game/gamescreen/morak_screen_game.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <cstdio>
#include <cstring>

std::string morak_format_message(const char* format, const std::vector<MORAK_Message_Argument>& args) {
    if (!format) return {};
    std::string out;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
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
    return next == args.size() ? out : std::string(format);
}

MORAK_Screen_Game* MORAK_Game::game_screen() const {
    return dynamic_cast<MORAK_Screen_Game*>(panel_system().find_panel("Game Screen"));
}

std::string MORAK_Game::player_name(int player) const {
    const VOK_Player* p = world && player >= 0 && player < world->player_count() ? world->get_player(player) : nullptr;
    return p ? p->name : std::string();
}

void MORAK_Game::show_game_message_id(int string_id, int player) {
    MORAK_Screen_Game* screen = game_screen();
    if (!screen || !world || player != world->viewed_player) return;
    char text[256];
    load_string(string_id, text, sizeof text);
    play_interface_sound(3, 0, 0);
    screen->show_game_message(string_id, text, 243, 0);
    trace("line", std::to_string(string_id));
}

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

void MORAK_Game::clear_notification_flags() {
    std::memset(slot_lost_flags, 0, sizeof slot_lost_flags);
    std::memset(lost_flags, 0, sizeof lost_flags);
    std::memset(defeat_flags, 0, sizeof defeat_flags);
    std::memset(drop_flags, 0, sizeof drop_flags);
    std::memset(indicator_counts, 0, sizeof indicator_counts);
}

void MORAK_Game::notify(int event, int player, int kind, int position, int value) {
    if (!world) return;
    const int count = world->player_count();
    const int viewer = world->viewed_player;
    const bool screen = game_screen() != nullptr;
    auto valid = [count](int p) { return p > 0 && p < count; };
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
            if (text) chat_line(text, {A(player_name(player))}, 0, -1);
        }
        return;
    }
    case 100:
        if (!valid(player) || !screen) return;
        if (kind >= 1 && kind <= 3 && player != viewer) chat_line(3035 + kind, {A(player_name(player))}, 1, 2);
        if (player == viewer) play_interface_sound(kind >= 1 && kind <= 3 ? 5 : 27, 0, 0);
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
        uint8_t& n = indicator_counts[indicator];
        if (event == 124) {
            if (n == 0) {
                play_interface_sound(indicator <= 1 ? 36 : 18, 0, 0);
                if (screen) show_game_message_id(text, player);
            }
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
    if (is_multiplayer() && screenshot_taken && now - last_screenshot_time < 5000) {
        notify(151, 0, 0, 0, 0);
        return 0;
    }
    screenshot_taken = true;
    last_screenshot_time = now;
    return VOK_Entry_Game::take_screenshot();
}
