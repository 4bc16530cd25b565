#pragma once
// The game screen's services as the game's application object answers them: its current player,
// game state, pause, mouse mode, map flags, cheat codes and hotkeys, its clock and sound setting.
// MORAK_Game owns one and hands it to the screen it makes.
#include "Game/gamescreen/morak_screen_services.h"

#include <memory>

class MORAK_Game;
class MORAK_Hotkey_Table;

class MORAK_Game_Screen_Services : public MORAK_Screen_Services {
  public:
    explicit MORAK_Game_Screen_Services(MORAK_Game& game);
    ~MORAK_Game_Screen_Services() override;

    VOK_Player* current_player() override;
    int game_state() const override;
    void set_game_state(int state) override;
    bool multiplayer() const override;
    bool is_paused() const override;
    void toggle_pause() override;
    // Diplomacy colours on or off; the current person of the profile keeps the choice.
    void toggle_diplomacy_colors() override;
    void set_mouse_mode(int mode, int value) override;
    void reveal_map() override;
    bool check_cheat_code(VOK_Player* player, const char* text) override;
    void send_chat(const char* text) override;
    void chat_shown(const char* text) override;
    std::string code_text(int kind, int code, int value) const override;
    uint32_t now() const override;
    // The long rollover help setting ("Rollover Text"), the pointer and whether the window is in front.
    int long_rollover_help() const override;
    void set_long_rollover_help(int flag) override;
    bool pointer(int* x, int* y) const override;
    bool foreground() const override;
    // A screen's text shown (the centre texts, the rollover help) goes to the trace: "text PANEL ID".
    void text_shown(const char* panel, int string_id) override;
    bool sound_on() const override;
    int find_hotkey(int group, int key, int ctrl, int alt, int shift) override;
    int hotkey(int group, int entry, int* ctrl, int* alt, int* shift) override;
    bool player_countdown(int slot, int* seconds) const override;
    // Leaving the game and closing the window both lead back to the main menu at the next idle step.
    void quit_game() override;
    // The game's palette (read when the game screen is made), for the views' blending.
    const uint8_t* palette_rgb() const override;
    void ask_close() override;
    void open_menu_dialog() override;
    int open_chat_dialog() override;
    int open_quick_chat_dialog() override;
    void open_save_screen() override;
    // A recorded game: whether it replays, the player whose view it shows, the window drawn at once.
    bool replaying() const override;
    void set_current_player(int number) override;
    void update_window() override;
    // Replay controls: a loaded or replayed game, its restart (RESTART_REPLAY posted to the window),
    // the map's fog and all-visible flags, and the pause of the restart question.
    bool recorded_game() const override;
    void restart_replay() override;
    void set_map_fog(int flag) override;
    void set_map_all_visible(int flag) override;
    void pause_for_question() override;
    void end_question_pause() override;
    // Terrain ambience through the stream sound manager ("terrain\NAME" in the sound folder); each
    // start goes to the trace as "wave terrain\NAME".
    bool terrain_sounds_on() const override;
    int play_stream(const char* name) override;
    void stop_stream(int handle) override;

  private:
    MORAK_Game& game_;
    std::unique_ptr<MORAK_Hotkey_Table> hotkeys_;
    mutable uint8_t rgb_[768] = {};
};
