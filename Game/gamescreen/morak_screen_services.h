#pragma once
// What the game screen asks of the game's application object: set-up values, profile bytes, hotkey
// texts and the calls that leave the game. The application installs its own record; until then the
// neutral answers below hold (a single-player random map game with nothing set).
#include <cstdint>
#include <string>

class VOK_Game_World;
class VOK_Player;
class VOK_Static_Object;

class MORAK_Screen_Services {
  public:
    virtual ~MORAK_Screen_Services() = default;
    // The player whose view the screen shows (null: none yet).
    virtual VOK_Player* current_player() { return nullptr; }
    // The application's game state (4 running, 5 ended with the map shown, 6 held by a dialog).
    virtual int game_state() const { return 4; }
    virtual void set_game_state(int /*state*/) {}
    virtual bool multiplayer() const { return false; }
    // A single-player scenario or campaign game: the chat lines sit lower.
    virtual bool scenario_game() const { return false; }
    virtual bool replaying() const { return false; }
    // Settings: the frame statistics text, advanced buttons, long rollover help.
    virtual int statistics_setting() const { return 0; }
    virtual int advanced_buttons() const { return 0; }
    virtual int long_rollover_help() const { return 0; }
    virtual void set_long_rollover_help(int /*flag*/) {}
    // The language string of an id ("" without one), for the rollover help.
    virtual std::string language_string(int id) const;
    // The pointer in the window's client coordinates; false when it is not known.
    virtual bool pointer(int* /*x*/, int* /*y*/) const { return false; }
    // The application's window is the foreground window.
    virtual bool foreground() const { return true; }
    // The start-up record's update interval in milliseconds.
    virtual int update_interval() const { return 1; }
    // The current person's clock byte, statistics-shown byte and statistics mode.
    virtual void get_person_bytes(uint8_t bytes[3]) { bytes[0] = bytes[1] = bytes[2] = 0; }
    virtual void set_person_bytes(const uint8_t /*bytes*/[3]) {}
    // The hotkey text of a command code for help texts ("" without one).
    virtual const char* hotkey_text(int /*command_code*/) { return ""; }
    virtual void quit_game() {}
    virtual void delete_dialogs(int /*keep*/) {}
    // The palette's 256 colours (red, green, blue) for the views' blending; null: the views go without.
    virtual const uint8_t* palette_rgb() const { return nullptr; }
    // The application's text of a game code (kind 105: a civilization's name; "" without one).
    virtual std::string code_text(int /*kind*/, int /*code*/, int /*value*/) const { return std::string(); }
    // The application's millisecond clock.
    virtual uint32_t now() const { return 0; }
    // The communications slots: how many (of a world with that many players beside nature) and the
    // world player seated in one (0 none). Without communications each slot seats its own number.
    virtual int slot_count(int players) const { return players; }
    virtual int slot_player(int slot) const { return slot; }
    // The cost of the game's updates: the time of the last completed second's world updates over the
    // count of updates of the current second (-1 unknown: the resource panel keeps its poll interval).
    virtual int update_cost() const { return -1; }

    // ---- the running game (the per-frame update)
    // One world update (which also runs the lockstep turn); its result: 1 the game is over, 4 a
    // recorded game ended, others running. Null world: 0.
    virtual int update_world(VOK_Game_World* world);
    // Set when the last world update replaced the screens (a network game's end): the screen may
    // be gone, and its update touches nothing more.
    virtual bool screens_replaced() const { return false; }
    virtual bool is_paused() const { return false; }
    // A multiplayer game's catch-up test: turns between 67 and 125 ms while drawing is cheap.
    virtual bool catch_up() const { return false; }
    virtual void set_mouse_mode(int /*mode*/, int /*value*/) {}
    virtual bool sound_on() const { return false; }
    // The end-of-game sound ("won.wav" 50320, "lost.wav" 50321).
    virtual void play_end_sound(const char* /*name*/, int /*resource*/) {}
    // The whole map shown without fog (a finished game that goes on).
    virtual void reveal_map() {}
    // A panel of the screen starts showing a language string ("centre", "centre2", "age", "notice").
    virtual void text_shown(const char* /*panel*/, int /*string_id*/) {}

    // ---- input
    // The entry of the hotkey group that the key with its modifiers matches, or -1.
    virtual int find_hotkey(int /*group*/, int /*key*/, int /*ctrl*/, int /*alt*/, int /*shift*/) {
        return -1;
    }
    // The key of a hotkey entry (0 without one) and its modifiers.
    virtual int hotkey(int /*group*/, int /*entry*/, int* /*ctrl*/, int* /*alt*/, int* /*shift*/) {
        return 0;
    }
    // The typed characters (zero-terminated, at most 50): true when they end in a cheat code.
    virtual bool check_cheat_code(VOK_Player* /*player*/, const char* /*text*/) { return false; }
    // A line typed into the chat entry: the application sends it ("/N text" to player N only).
    virtual void send_chat(const char* /*text*/) {}
    // A chat-area line the screen has just shown (its stored text, colour tag included).
    virtual void chat_shown(const char* /*text*/) {}
    virtual bool modifier_down() const { return false; }
    virtual bool minimised() const { return false; }
    // Shows the close question ("CloseProgramDialog").
    virtual void ask_close() {}
    // The in-game menu over the screen ("Menu Dialog"; the menu button, F10) and the save screen
    // (the save hotkey); the application pauses a single-player game while they are open.
    virtual void open_menu_dialog() {}
    // The full chat dialog ("Send Message Dialog"): 1 when it opened; 0 leaves the screen's chat entry.
    virtual int open_chat_dialog() { return 0; }
    // The quick chat dialog ("Send Quick Message Dialog"): 1 when it opened; 0 leaves the screen's
    // chat entry.
    virtual int open_quick_chat_dialog() { return 0; }
    virtual void open_save_screen() {}
    // The diplomacy and objectives dialogs and the tech tree screen over the game; the application
    // pauses a single-player game while one is open. Without one nothing opens.
    virtual void open_diplomacy_dialog() {}
    virtual void open_objective_dialog() {}
    virtual void open_tech_tree() {}
    // Diplomacy colours on or off (kept in the profile).
    virtual void toggle_diplomacy_colors() {}
    virtual void toggle_pause() {}
    virtual bool speed_locked() const { return false; }
    virtual void send_game_speed(float /*speed*/) {}
    // The delete command (106) of the viewing player's object.
    virtual void send_delete(VOK_Static_Object* /*object*/) {}
    virtual bool is_idle(const VOK_Static_Object* /*object*/) const { return false; }
    virtual void play_interface_sound(int /*index*/) {}
    virtual void command_button_pressed(int /*code*/, int /*value*/, int /*right*/) {}
    virtual void set_frame_statistics(int /*presses*/) {}
    virtual void set_clock_shown(int /*shown*/) {}
    // The communications countdown of a slot in seconds; false without one.
    virtual bool player_countdown(int /*slot*/, int* /*seconds*/) const { return false; }

    // ---- a recorded game
    // The player whose view a recorded game shows becomes the current player.
    virtual void set_current_player(int /*number*/) {}
    // The window drawn at once (before a jump takes its time).
    virtual void update_window() {}
    // A game loaded from a saved game or replayed from a recording (its map view may change).
    virtual bool recorded_game() const { return replaying(); }
    // Asks the application to play the recording again from its start (after this call returns).
    virtual void restart_replay() {}
    // The map's fog and all-visible flags; the views read the world's own flags back.
    virtual void set_map_fog(int /*flag*/) {}
    virtual void set_map_all_visible(int /*flag*/) {}
    // A single-player game pauses while a question of the screen is open; its answer ends that pause
    // (a game paused before stays paused).
    virtual void pause_for_question() {}
    virtual void end_question_pause() {}
    // Ctrl+F12: the game paused for the full-map print (`VOK_Base_Game::set_pause` (1, 1)) and the
    // print's dialog opened. Without a full-map print (false) the key does nothing.
    virtual bool full_map_print_ready() const { return false; }
    virtual void pause_for_map_print() {}
    virtual void open_full_map_print() {}

    // ---- terrain ambience
    // Whether terrain sounds may play (sound on, a sound system, no "NOTERRAINSOUND" word).
    virtual bool terrain_sounds_on() const { return false; }
    // Plays "terrain\NAME" as a stream; its handle, or -1. stop_stream stops and releases it.
    virtual int play_stream(const char* /*name*/) { return -1; }
    virtual void stop_stream(int /*handle*/) {}
};
