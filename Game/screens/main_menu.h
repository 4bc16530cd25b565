#pragma once
// The main menu, "Main Menu": the hub of the front end. Nine picture buttons stay on the background
// picture; each opens a page on the right half (single player 1, network 2, editors 3, options 7,
// online service 8) or acts at once (about 0, history 4, the frontier campaign 5, quit 6). The
// pages' text buttons send command ids to `run_command`, which sets the options the next screen
// needs, makes that screen current and only then deletes "Main Menu". The menu also plays the menu
// music, lists the profile's persons and edits their interface options.
#include "Engine/panels/dialog_panel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MORAK_Menu_Picture_Button;
class VOK_Service_List;
class VOK_Session_List;
class VOK_Shape;
class VOK_Value_Scroll_Bar;
class pnl_btn;
class pnl_lst;
class pnl_txt;

class MORAK_Screen_Main_Menu : public VOK_Screen_Panel {
  public:
    static constexpr const char* screen_name = "Main Menu";
    static constexpr int picture_button_count = 9;
    static constexpr int pool_size = 20;
    enum : uint8_t { page_none = 255, page_quit = 6 };

    // Builds the menu and opens the application's remembered page; construction_failed is set when
    // the description, the background shape or a picture button is missing.
    MORAK_Screen_Main_Menu();
    ~MORAK_Screen_Main_Menu() override;

    // ---- pages and commands
    void select_page(int page);
    void fill_person_list();
    // May delete this screen (it leaves the menu): touch no member after the call.
    void run_command(int command);
    int current_page() const { return page_; }

    // ---- panel overrides
    int handle_idle() override;
    int key_down_action(int key, LPARAM lParam, int alt, int ctrl, int shift) override;
    int action(panel* sender, int code, long value, long extra) override;
    int handle_mouse_move(int x, int y, int ctrl, int shift) override;
    void release_sounds() override;
    int restore_sounds() override;

    // ---- network page (main_menu_network.cpp)
    void show_network_page();
    void fill_service_list();
    void set_search_enabled(int flag);
    // Command 7: a search over the chosen provider (the address dialog for a plain TCP/IP line).
    void search_sessions();
    // A search at an address the user chose or typed (cut to 255 characters).
    void search_sessions_at(const char* address);
    void refresh_session_list();
    // Command 8 and a chosen session line. Join a session; nothing without a session line.
    void join_selected_session();
    // Command 9. May delete this screen (it leaves the menu): touch no member after the call.
    void host_game();
    // Hosts the multiplayer save (a bare file name of the save folder) as a restored game. May
    // delete this screen.
    void host_restored_game(const char* file_name);
    // The communications handler's notifications while a join waits: 1 handled. May delete this
    // screen.
    int handle_user_command(WPARAM wParam, LPARAM lParam) override;
    // The user gives up a join that waits for the host's answer: the session is left and the
    // network page shown again, without a message. Deletes the status screen.
    void cancel_join();
    // The recent address pairs after a join at `address` of the session `name`: pair 9 is the
    // newest; a new address moves every pair down by one. Names and addresses are cut to 254
    // characters. Read from and written to the user registry values RecentGameName%d and
    // RecentGameAddr%d.
    static void update_recent_pairs(const char* name, const char* address);
    pnl_lst* service_list = nullptr;
    pnl_txt* service_caption = nullptr;
    pnl_lst* session_list = nullptr;
    int session_count() const { return session_count_; }
    int join_pending() const { return join_pending_; }
    int auto_refresh() const { return auto_refresh_; }

    // ---- music
    void start_menu_music();
    void stop_menu_music();
    // Whether the opening piece was already started in this run (tests reset it).
    static bool opening_played;

    // ---- widgets (read by tests)
    MORAK_Menu_Picture_Button* picture_buttons[picture_button_count] = {};
    pnl_txt* picture_labels[picture_button_count] = {};
    pnl_btn* pool[pool_size] = {};
    pnl_btn* close_button = nullptr;
    pnl_txt* page_title = nullptr;
    pnl_txt* person_name = nullptr;
    pnl_txt* rollover = nullptr;
    pnl_txt* page8_text = nullptr;
    // Options page.
    pnl_lst* person_list = nullptr;
    pnl_btn* person_buttons[4] = {}; // new, rename, delete, hotkeys
    pnl_txt* person_list_title = nullptr;
    VOK_Value_Scroll_Bar* music_bar = nullptr;
    VOK_Value_Scroll_Bar* sound_bar = nullptr;
    VOK_Value_Scroll_Bar* scroll_bar = nullptr;
    pnl_btn* screen_sizes[3] = {}; // 800 x 600, 1024 x 768, 1280 x 1024
    pnl_btn* details[3] = {};      // detail 3, 2, 0
    pnl_btn* check_boxes[4] = {};  // taunts, one-click garrisoning, mouse style, diplomacy colours
    std::vector<pnl_txt*> option_labels;

  private:
    bool build();
    void hide_page_widgets();
    void register_rollovers();
    void show_pool_button(int index, int x, int y, int w, int h, int text_id, int command, int help_id);
    // Shows the page title with the language string.
    void show_page_title(int string_id);
    void build_single_player_page();
    void build_editors_page();
    void build_options_page();
    void refresh_option_controls();
    bool options_action(panel* sender, int code, long value);
    // The music bar at position q (0 top .. 99 bottom, which turns the music off).
    void set_music_volume(int q);
    void show_options_controls(int show);
    void leave_network_state();
    void set_person_name_text();
    // Leaves the menu for a new screen of type T named `name`: begins the wait state when asked,
    // makes it current, then deletes this menu. False (the menu stays) when T failed.
    template <class T> bool leave_for(const char* name, bool wait);
    void open_player_name_dialog(int string_id, int mode, int page);
    bool campaign_media_found(const char* file_name);

    bool build_network_widgets();
    void show_network_widgets(int show);
    // The search itself (the address dialog's lines aside).
    void search_sessions_now();
    bool network_action(panel* sender, int code);
    void network_idle();
    // The chosen service line's id, or -10 without a selected line.
    int selected_service() const;
    void apply_service_provider(int id);
    void abandon_join(int string_id);
    void open_restored_session(const char* file_name);
    bool has_restorable_save();

    uint8_t page_ = page_none;
    std::unique_ptr<VOK_Shape> background_shape_;
    int service_id_ = -10;
    int tcp_provider_ = -1;
    panel* service_bar_ = nullptr;
    panel* session_bar_ = nullptr;
    std::unique_ptr<VOK_Service_List> services_;
    std::unique_ptr<VOK_Session_List> sessions_;
    int sessions_enumerated_ = 0;
    int enumeration_finished_ = 0;
    int auto_refresh_ = 0;
    int session_count_ = 0;
    uint32_t last_enumeration_ = 0;
    int join_pending_ = 0;
    uint32_t join_time_ = 0;
    std::string typed_address_;
    bool restore_shown_ = false;
};
