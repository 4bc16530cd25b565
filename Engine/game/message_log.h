#pragma once
// The one chat and message list of the process: every chat line and game message shown in the chat
// area is formatted here (sender colour tag, prefix, name), kept in a ring of 51 slots, handed to the
// taunt player and announced to the main window with WM_USER (6101 chat, 6102 silent) and the slot.
// It also keeps, per player, the local person's chat group and ignore choices.
#include "Platform/win_messages.h"
#include "Platform/win_types.h"

#include <memory>
#include <string>

class VOK_Sound_System;
class VOK_Taunt_Player;

inline constexpr int CHAT_RECEIVED = 6101;
inline constexpr int CHAT_RECEIVED_SILENT = 6102;

// What the log needs of its host (the application object and the communications handler). Any entry
// may be null: no language text, local player 1, no computer players, posted with PostMessage.
struct VOK_Message_Log_Services {
    // Language text by number (game-layer library first); the bytes copied, 0 when absent.
    int (*load_string)(int id, char* buf, int size) = nullptr;
    // The local player's number in the session.
    int (*my_player_number)() = nullptr;
    // 1 when the seat table gives the slot a world player above 0 that is a computer player.
    int (*is_computer_slot)(int slot) = nullptr;
    // Posts a message to a window's queue (tests put their own here).
    void (*post_message)(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = nullptr;
};

class VOK_Message_Log {
  public:
    static constexpr int slot_count = 51;
    enum Kind { chat_line = 0, game_message = 1, stored_only = 2 };

    explicit VOK_Message_Log(HWND window, VOK_Sound_System* system = nullptr,
                             const char* taunt_folder = "taunt\\");
    ~VOK_Message_Log();
    VOK_Message_Log(const VOK_Message_Log&) = delete;
    VOK_Message_Log& operator=(const VOK_Message_Log&) = delete;

    // The process-wide log (the one made last), or null.
    static VOK_Message_Log* current();
    static void set_services(const VOK_Message_Log_Services& services);
    static const VOK_Message_Log_Services& get_services();

    // sender_slot 0..9, or -1 for none (other values count as none). raw skips the ';' '#' '*' prefix
    // step. 1 when stored, 0 when not.
    int add_message(const char* name, const char* text, int sender_slot, int kind, int raw = 0);
    // The text in a slot, or null for an empty slot or one outside 0..50.
    const char* get_message(int slot) const;
    // The slot of the latest message.
    int get_newest_index() const { return current_slot; }
    void clear();
    void set_window(HWND w) { window = w; }
    void set_in_chat_group(int player, int flag);
    int is_in_chat_group(int player) const;
    void set_player_ignored(int player, int flag);
    int is_player_ignored(int player) const;
    VOK_Taunt_Player* get_taunt_player() { return taunt_player.get(); }
    int get_capacity() const { return slot_count - 1; }
    int is_wrapped() const { return wrapped; }
    void release_taunts() {}
    void attach_taunts(VOK_Sound_System*) {}

  private:
    HWND window = nullptr;
    int chat_group[10] = {};
    int ignored[10] = {};
    std::unique_ptr<std::string> slots[slot_count];
    int wrapped = 0;
    int current_slot = 0;
    std::unique_ptr<VOK_Taunt_Player> taunt_player;
};
