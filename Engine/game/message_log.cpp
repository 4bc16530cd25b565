/*
 * Formats chat lines and game messages, keeps them in a ring and tells the window which slot was
 * filled. add_message swaps a leading mark for language text, claims the next slot, passes the
 * line to the taunt player unless the sender is ignored, builds the stored text and posts the slot
 * number, which the receiver can hand to get_message. The services and the current log are
 * process-wide state, so services set once also serve logs made later.
 */
#include "Engine/game/message_log.h"

#include "Engine/sound/taunt_player.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
VOK_Message_Log* g_log = nullptr;
VOK_Message_Log_Services g_services;

void post_to_queue(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    PostMessage(window, message, wparam, lparam);
}

std::string language_text(int id) {
    char buf[512] = {};
    // A failed or absent lookup gives an empty string, so the message goes on without its prefix.
    if (!g_services.load_string || g_services.load_string(id, buf, sizeof buf) <= 0) return std::string();
    buf[sizeof buf - 1] = '\0';
    return buf;
}
} // namespace

VOK_Message_Log::VOK_Message_Log(HWND w, VOK_Sound_System* system, const char* taunt_folder)
    : window(w), taunt_player(std::make_unique<VOK_Taunt_Player>(system, taunt_folder)) {
    g_log = this;
}

VOK_Message_Log::~VOK_Message_Log() {
    clear();
    // A newer log may have taken over the pointer; destroying the older one must not drop it.
    if (g_log == this) g_log = nullptr;
}

VOK_Message_Log* VOK_Message_Log::current() {
    return g_log;
}

void VOK_Message_Log::set_services(const VOK_Message_Log_Services& services) {
    g_services = services;
}

const VOK_Message_Log_Services& VOK_Message_Log::get_services() {
    return g_services;
}

void VOK_Message_Log::clear() {
    for (auto& s : slots)
        s.reset();
    // The next message goes to slot 1, because add_message advances first; chat group and ignore
    // choices stay.
    current_slot = 0;
    wrapped = 0;
}

const char* VOK_Message_Log::get_message(int slot) const {
    if (slot < 0 || slot >= slot_count || !slots[slot]) return nullptr;
    return slots[slot]->c_str();
}

void VOK_Message_Log::set_in_chat_group(int player, int flag) {
    // Player 0 can be read but not set, so it stays 0.
    if (player >= 1 && player <= 9) chat_group[player] = flag;
}
int VOK_Message_Log::is_in_chat_group(int player) const {
    return player >= 0 && player <= 9 ? chat_group[player] : 0;
}
void VOK_Message_Log::set_player_ignored(int player, int flag) {
    if (player >= 1 && player <= 9) ignored[player] = flag;
}
int VOK_Message_Log::is_player_ignored(int player) const {
    return player >= 0 && player <= 9 ? ignored[player] : 0;
}

int VOK_Message_Log::add_message(const char* name, const char* text, int slot, int kind, int raw) {
    if (!text) text = "";
    // The colour tag holds one digit: any other sender counts as none.
    if (slot < -1 || slot > 9) slot = -1;
    std::string body = text;
    std::string prefix;
    if (!raw && (text[0] == ';' || text[0] == '#' || text[0] == '*')) {
        prefix = language_text(text[0] == ';' ? 12108 : text[0] == '#' ? 12122 : 12123);
        body.erase(0, 1);
    }

    // Slot 0 is first filled on the wrap: 50 becomes 51, then 0.
    if (++current_slot >= slot_count) {
        current_slot = 0;
        wrapped = 1;
    }
    auto& out = slots[current_slot];
    // The slot is claimed before the taunt step, so a line that ends up empty still uses it and
    // leaves an empty string, not null.
    out = std::make_unique<std::string>();

    if (kind != stored_only && (slot == -1 || !is_player_ignored(slot))) {
        const int me = g_services.my_player_number ? g_services.my_player_number() : 1;
        const int taunt = taunt_player->handle_chat_line(body.c_str(), slot == me);
        if (slot >= 0 && taunt > 0 && g_services.is_computer_slot && g_services.is_computer_slot(slot)) {
            // A computer player's taunt shows only the words after its number.
            size_t cut = body[0] == '!' ? 1 : 0;
            // For "!12 go" the cut is 1 + 2 = 3, which leaves " go" with its blank.
            cut += taunt < 10 ? 1 : taunt < 100 ? 2 : 3;
            body.erase(0, std::min(cut, body.size()));
            if (body.empty()) return 0;
        }
    }

    const bool has_name = name != nullptr;
    std::string& s = *out;
    if (has_name && slot >= 0) {
        s = "@#" + std::to_string(slot) + prefix + name + ": " + body;
    } else if (has_name) {
        s = prefix + name + ": " + body;
    } else if (slot >= 0) {
        s = "@#" + std::to_string(slot) + prefix + body;
    } else if (kind == stored_only) {
        s = body;
        return 1;
    } else {
        s = prefix + body;
    }
    if (kind != stored_only)
        (g_services.post_message ? g_services.post_message : post_to_queue)(
            window, WM_USER, kind == chat_line ? CHAT_RECEIVED : CHAT_RECEIVED_SILENT, current_slot);
    return 1;
}
