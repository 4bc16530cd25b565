// The main menu's network page: the connection types, the search for sessions (at an address or
// over the local network, refreshed every 5 s), joining a session (restored games too) with the
// recent addresses, hosting a new game, and the handler's notifications while a join waits.
#include "Game/screens/main_menu.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_notes.h"
#include "Engine/comm/mp_save_list.h"
#include "Engine/comm/session_lists.h"
#include "Engine/foundation/registry.h"
#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_btn.h"
#include "Engine/panels/pnl_lst.h"
#include "Engine/panels/pnl_scbr.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Game/screens/front_end_host.h"
#include "Game/screens/load_save_screens.h"
#include "Game/screens/mp_setup_screen.h"
#include "Game/screens/stand_in_screens.h"
#include "Game/screens/status_screens.h"
#include "Platform/clock.h"
#include "Platform/win_messages.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string>

namespace {

// The ids of real providers are indexes from 0 up, so a negative id can't be mistaken for one.
// Code that needs a provider index has to replace this one with tcp_provider_ first.
constexpr int search_line = -2; // the local network line (string 9620)
// Stands both for "no line is selected" and for "no provider has been applied yet", which makes
// the next apply_service_provider do its full work.
constexpr int no_service = -10;
constexpr int net_pool_click_sound = 0;
constexpr COLORREF net_disabled_text = RGB(147, 142, 138);
constexpr int refresh_interval_ms = 5000;

VOK_Base_Game* net_app() {
    return vok_game;
}

// Null while there is no game object or no handler.
VOK_Comm_Handler* net_comm() {
    return vok_game ? vok_game->comm_handler.get() : nullptr;
}

void net_trace(const std::string& what, const std::string& text) {
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->trace(what, text);
}

std::string current_person_name() {
    VOK_Base_Game* g = net_app();
    VOK_Person* p = g && g->profile ? g->profile->get_current_person() : nullptr;
    // The length is capped at 128, so a name that fills its buffer without a terminator isn't read
    // past its end.
    return p ? std::string(p->name, strnlen(p->name, 128)) : std::string();
}

// The multiplayer save folder ("multi" in the saved-game folder) as the save list takes it.
std::string mp_save_folder() {
    return morak_saved_game_folder() + "multi/";
}

void update_streams() {
    VOK_Base_Game* g = net_app();
    if (g && g->stream_sound_manager) g->stream_sound_manager->update();
}

// The status screen with a message, made current (made first when it does not exist).
void show_status(int string_id) {
    VOK_Panel_System& ps = panel_system();
    const char* loaded = panel::load_string_static(string_id);
    const std::string text = loaded ? loaded : "";
    // An existing status screen is reused with the new text, so one panel of that name serves
    // successive messages.
    if (auto* status = dynamic_cast<MORAK_Screen_Status*>(ps.find_panel("Status Screen"))) {
        status->set_message(text.c_str(), 0);
    } else {
        auto* made =
            new (std::nothrow) MORAK_Screen_Status("Status Screen", text.c_str(), "scr3", 50053, 0, 0);
        // On failure the current screen stays as it was and the caller goes on without a status
        // screen.
        if (!made || made->construction_failed) {
            delete made;
            return;
        }
    }
    ps.set_current_screen("Status Screen", 0);
    if (VOK_Base_Game* g = net_app()) g->request_full_redraw();
}

// Back to the menu, the status screen deleted.
void close_status() {
    VOK_Panel_System& ps = panel_system();
    // The menu becomes current first, so the panel deleted next is no longer the screen being
    // shown.
    ps.set_current_screen(MORAK_Screen_Main_Menu::screen_name, 0);
    ps.delete_panel("Status Screen");
}

// Hands the handler a 16-byte provider id as the four 32-bit words it takes.
void provider_words(const uint8_t id[16], VOK_Comm_Handler* c) {
    uint32_t w[4];
    VOK_Provider_Guids::words(id, w);
    c->set_service_provider(w[0], w[1], w[2], w[3]);
}

} // namespace

// A caption or list that can't be made fails the build. A missing scroll bar doesn't: its member
// is left alone, and show_network_widgets skips null panels.
bool MORAK_Screen_Main_Menu::build_network_widgets() {
    pnl_scbr* bar = nullptr;
    if (!create_text_one_font_from_id(this, &service_caption, 9212, 440, 85, 300, 25, 11, 0, 0, 0))
        return false;
    service_caption->set_text_color(RGB(123, 179, 255), RGB(0, 0, 0));
    if (!create_list(this, &service_list, 433, 105, 330, 70, 11)) return false;
    if (create_scroll_bar_for(service_list, &bar, 20)) service_bar_ = bar;
    service_list->sorted = 1;
    if (!create_list(this, &session_list, 450, 225, 300, 150, 11)) return false;
    bar = nullptr;
    if (create_scroll_bar_for(session_list, &bar, 20)) session_bar_ = bar;
    // The widgets start hidden; show_network_page turns them on.
    show_network_widgets(0);
    services_ = std::make_unique<VOK_Service_List>();
    fill_service_list();
    return true;
}

void MORAK_Screen_Main_Menu::show_network_widgets(int show) {
    panel* all[] = {service_caption, service_list, session_list, service_bar_, session_bar_};
    for (panel* p : all)
        if (p) p->set_active(show);
}

// Lists the available providers, selects the one remembered in the registry and leaves it
// unapplied. Without a match no line is selected here.
void MORAK_Screen_Main_Menu::fill_service_list() {
    if (!service_list || !services_) return;
    service_list->clear_lines();
    std::string remembered;
    if (VOK_Base_Game* g = net_app(); g && g->registry)
        if (const char* t = g->registry->read_string(1, "Default VKTF Multiplayer Service")) remembered = t;
    char search_text[256];
    load_string(9620, search_text, sizeof search_text);
    int choose = no_service;
    for (int i = 0; i < services_->get_count(); ++i) {
        const char* name = services_->get_entry(i);
        if (!services_->is_available(i) || !name) continue;
        // The line id is the provider index, not the line position. If provider 0 is unavailable
        // and provider 1 is not, the line for provider 1 still carries id 1, and sorting doesn't
        // disturb it.
        service_list->append_line(name, i);
        uint8_t id[16];
        services_->get_guid(id, i);
        // TCP/IP gives two lines: its own, with id i, and the local network line. tcp_provider_
        // keeps i because the id of the second line can't be used to look up a provider.
        if (VOK_Provider_Guids::equal(id, VOK_Provider_Guids::tcpip)) {
            service_list->append_line(search_text, search_line);
            tcp_provider_ = i;
            if (remembered == search_text) choose = search_line;
        }
        if (remembered == name) choose = i;
    }
    if (choose != no_service) {
        service_list->select_id(choose);
        service_list->move_selection(1, service_list->get_selection(), 1);
    }
    // Selecting a line is not applying it: the next apply_service_provider must not take this
    // choice as already in force.
    service_id_ = no_service;
}

// Returns the id of the selected line: a provider index, search_line, or no_service when the
// selection is outside the list.
int MORAK_Screen_Main_Menu::selected_service() const {
    if (!service_list) return no_service;
    const int line = service_list->get_selection();
    return line >= 0 && line < service_list->get_line_count() ? service_list->get_line_id(line) : no_service;
}

// Decides whether the page offers its fourth button. The scan runs from the last entry back and
// stops at the first save whose header is readable and marked both valid and named.
bool MORAK_Screen_Main_Menu::has_restorable_save() {
    VOK_MP_Save_List list(mp_save_folder());
    list.scan();
    for (int i = list.count() - 1; i >= 0; --i) {
        std::string name;
        if (list.get_name(i, &name) != 0 || name.empty()) continue;
        VOK_MP_Save_Header header;
        if (list.read_header(header, name.c_str()) && header.get(VOK_MP_Save_Header::at_valid) &&
            header.get(VOK_MP_Save_Header::at_named))
            return true;
    }
    return false;
}

void MORAK_Screen_Main_Menu::show_network_page() {
    VOK_Comm_Handler* c = net_comm();
    // Nine player slots, 0 to 8, are emptied so that names and states from an earlier session
    // don't carry over.
    if (c)
        for (int n = 0; n <= 8; ++n) {
            c->set_player_state(n, 0);
            c->set_player_name(n, "");
        }
    show_page_title(9501);
    show_pool_button(0, 441, 182, 324, 40, 9233, 7, 31051);
    show_pool_button(1, 441, 382, 324, 40, 9234, 8, 31053);
    // Must be known before set_search_enabled below, which builds the tab order from it.
    restore_shown_ = has_restorable_save();
    // With a restorable save the button shrinks from 324 to 150 wide, ending at 591, which leaves
    // room for the fourth button at 608.
    show_pool_button(2, 441, 432, restore_shown_ ? 150 : 324, 40, 9235, 9, 31054);
    if (restore_shown_) show_pool_button(3, 608, 432, 150, 40, 9236, 10, 31055);
    show_network_widgets(1);
    add_rollover(service_list, 31050, -1);
    add_rollover(session_list, 31052, -1);
    // Forgetting the applied provider makes the call below act even when the selection is the same
    // as on the last visit. Otherwise it would return early and start no search.
    service_id_ = no_service;
    set_search_enabled(1);
    // Comes after the search button is enabled, because a provider that is searched at once
    // disables it again.
    apply_service_provider(selected_service());
    set_focus_child(service_list);
    set_redraw(1);
}

// Enables or greys the search button and rebuilds the tab order to match, so the keyboard doesn't
// stop on a disabled button.
void MORAK_Screen_Main_Menu::set_search_enabled(int flag) {
    pnl_btn* search = pool[0];
    search->set_disabled(flag ? 0 : 1);
    for (int s = 0; s < pnl_btn::kStates; ++s)
        search->set_text_color(s, flag ? button_text_color : net_disabled_text,
                               flag ? button_text_shadow : net_disabled_text);
    // Six entries is the most there can be: two lists, the search button, two further buttons and
    // the optional fourth. With search disabled and no fourth button, n ends at 4.
    panel* ring[6];
    int n = 0;
    ring[n++] = service_list;
    if (flag) ring[n++] = search;
    ring[n++] = session_list;
    ring[n++] = pool[1];
    ring[n++] = pool[2];
    if (restore_shown_) ring[n++] = pool[3];
    set_tab_order(ring, n);
}

// Returns to single-player state and forgets the sessions found. It clears auto_refresh_ and the
// multiplayer flag, so callers starting a search or a session must set those after this call, not
// before.
void MORAK_Screen_Main_Menu::leave_network_state() {
    VOK_Base_Game* g = net_app();
    if (VOK_Comm_Handler* c = net_comm()) c->unlink_to_level(VOK_Comm_Handler::link_single_player);
    sessions_.reset();
    auto_refresh_ = 0;
    session_count_ = 0;
    // Makes the next refresh_session_list create a new session list instead of continuing the old
    // one.
    sessions_enumerated_ = 0;
    join_pending_ = 0;
    if (session_list) session_list->clear_lines();
    if (g) g->set_multiplayer(0);
    if (MORAK_Front_End_Host* h = morak_front_end_host()) h->set_campaign_set(0);
}

// Puts a newly chosen provider in force: stores it as the default, closes the old connection and,
// for the local network line and IPX, starts searching at once. Other providers wait for the
// search button.
void MORAK_Screen_Main_Menu::apply_service_provider(int s) {
    // Repeated selection events for the same line end here, so they don't drop a running search or
    // its results.
    if (s == service_id_ || s == no_service) return;
    update_streams();
    if (VOK_Base_Game* g = net_app(); g && g->registry) {
        // The line's text is stored rather than its index, because fill_service_list finds the
        // remembered choice by comparing text.
        const char* line = service_list->get_selected_text();
        const std::string text = line ? line : "";
        g->registry->write_string(1, "Default VKTF Multiplayer Service", text.c_str(), int(text.size()) + 1);
    }
    set_search_enabled(1);
    leave_network_state();
    service_id_ = s;
    bool search_now = s == search_line;
    if (s >= 0 && services_) {
        uint8_t id[16];
        services_->get_guid(id, s);
        search_now = VOK_Provider_Guids::equal(id, VOK_Provider_Guids::ipx) != 0;
    }
    net_trace("service", std::to_string(s));
    if (search_now) {
        // These searches refresh themselves, so the button would have nothing to add.
        set_search_enabled(0);
        search_sessions_now();
    }
}

bool MORAK_Screen_Main_Menu::network_action(panel* s, int code) {
    if (s == service_list) {
        // Code 2 applies the selected line. Code 3 runs command 7, the number the search button
        // was given in show_network_page. True tells the caller the event was used.
        if (code == 2) apply_service_provider(selected_service());
        if (code == 3) run_command(7);
        return code == 2 || code == 3;
    }
    if (s == session_list && code == 3) {
        // Without sessions the list may hold a message line, which must not be joined; the event
        // still counts as handled.
        if (session_count_ > 0) join_selected_session();
        return true;
    }
    return false;
}

// Does nothing while the list is hidden, while a search is already refreshing itself, or with no
// provider selected.
void MORAK_Screen_Main_Menu::search_sessions() {
    if (!service_list || !service_list->is_active() || auto_refresh_) return;
    const int s = selected_service();
    if (s == no_service) return;
    if (s != search_line && services_) {
        uint8_t id[16];
        services_->get_guid(id, s);
        // TCP/IP by its own line needs an address, so a dialog opens and this call starts no
        // search. The local network line uses the same provider but goes straight on.
        if (VOK_Provider_Guids::equal(id, VOK_Provider_Guids::tcpip)) {
            auto* d = new (std::nothrow) MORAK_Dialog_Address_List(this);
            if (d && d->construction_failed) delete d;
            return;
        }
    }
    search_sessions_now();
}

// Searches with the selected provider and no address. The connection is prepared first, then
// refresh_session_list does the first enumeration.
void MORAK_Screen_Main_Menu::search_sessions_now() {
    auto_refresh_ = 0;
    const int s = selected_service();
    VOK_Base_Game* g = net_app();
    VOK_Comm_Handler* c = net_comm();
    if (s == no_service || !c) return;
    // Goes before set_multiplayer(1), as it sets multiplayer to 0 itself.
    leave_network_state();
    g->set_multiplayer(1);
    g->begin_wait();
    if (g->registry) {
        const char* line = service_list->get_selected_text();
        const std::string text = line ? line : "";
        g->registry->write_string(1, "Default VKTF Multiplayer Service", text.c_str(), int(text.size()) + 1);
    }
    c->set_my_player_name(current_person_name().c_str());
    // The local network line borrows the TCP/IP provider and passes 1 to prepare_connection;
    // ordinary providers pass 0. Both branches set auto_refresh_ here because leave_network_state
    // has just cleared it.
    if (s == search_line) {
        auto_refresh_ = 1;
        if (tcp_provider_ >= 0 && services_) {
            uint8_t id[16];
            services_->get_guid(id, tcp_provider_);
            provider_words(id, c);
        }
        c->prepare_connection(1, nullptr);
    } else {
        uint8_t id[16];
        services_->get_guid(id, s);
        // Among the ordinary providers, IPX alone is searched again by network_idle; the rest are
        // enumerated once.
        auto_refresh_ = VOK_Provider_Guids::equal(id, VOK_Provider_Guids::ipx);
        provider_words(id, c);
        c->prepare_connection(0, nullptr);
    }
    refresh_session_list();
}

// Searches at one typed address. auto_refresh_ stays 0 after leave_network_state, so network_idle
// doesn't repeat this search.
void MORAK_Screen_Main_Menu::search_sessions_at(const char* address) {
    // Null becomes an empty address and anything beyond 255 characters is cut. The copy is kept
    // because join_selected_session later adds it to the recent addresses.
    typed_address_.assign(address ? address : "", address ? strnlen(address, 255) : 0);
    leave_network_state();
    const int s = selected_service();
    VOK_Base_Game* g = net_app();
    VOK_Comm_Handler* c = net_comm();
    if (s == no_service || !c) return;
    g->set_multiplayer(1);
    g->begin_wait();
    uint8_t id[16];
    services_->get_guid(id, s == search_line ? tcp_provider_ : s);
    provider_words(id, c);
    if (c->prepare_connection(0, typed_address_.c_str()) != 0) {
        // No address of this system: nothing is searched and the list says so.
        session_list->set_text_from_id(9217);
        g->end_wait();
        return;
    }
    refresh_session_list();
}

// Enumerates sessions and rebuilds the list, keeping the selection where it can. Used for the
// first search and for each timed repeat; the connection must already be prepared.
void MORAK_Screen_Main_Menu::refresh_session_list() {
    VOK_Base_Game* g = net_app();
    // Taken before the enumeration, so the time that takes counts towards the 5000 ms interval.
    last_enumeration_ = timeGetTime();
    g->begin_wait();
    // Stays 0 on the failure returns below and becomes 1 once the list has been filled.
    enumeration_finished_ = 0;
    session_count_ = 0;
    update_streams();
    int result = 0;
    // The first pass creates the list and calls enumerate(1, 0) for a single search or
    // enumerate(0, 1) for a repeating one. Later passes reuse the list with 0 as the first
    // argument.
    if (!sessions_enumerated_) {
        sessions_ = std::make_unique<VOK_Session_List>(net_comm());
        sessions_enumerated_ = 1;
        result = sessions_->enumerate(auto_refresh_ ? 0 : 1, auto_refresh_ ? 1 : 0);
        if (result != 0) {
            // Stops network_idle from repeating a search that failed.
            auto_refresh_ = 0;
            return;
        }
    } else if (sessions_) {
        result = sessions_->enumerate(0, auto_refresh_ ? 1 : 0);
        if (result != 0) {
            // The failed list is dropped and the flag cleared, so a later search starts with a new
            // one.
            sessions_.reset();
            sessions_enumerated_ = 0;
            auto_refresh_ = 0;
            return;
        }
    }
    update_streams();
    session_count_ = sessions_ ? sessions_->get_count() : 0;
    if (session_count_ == 0) {
        // A repeating search shows a message while nothing is found; a single one leaves the list
        // blank.
        if (auto_refresh_)
            session_list->set_text_from_id(9219);
        else
            session_list->set_text("");
    } else {
        const char* selected =
            session_list->get_selection() >= 0 ? session_list->get_selected_text() : nullptr;
        // Copied before clear_lines, since the pointer refers to text of the list about to be
        // emptied.
        const std::string remembered = selected ? selected : "";
        session_list->clear_lines();
        char tag[256];
        load_string(9218, tag, sizeof tag);
        int select = -1;
        for (int i = 0; i < session_count_; ++i) {
            const std::string line =
                vok_session_line(tag, sessions_->get_name(i), sessions_->is_tagged_name(i));
            session_list->append_line(line.c_str(), i);
            if (select < 0 && !remembered.empty() && remembered == line) select = i;
        }
        if (select >= 0) session_list->move_selection(1, select, 1);
    }
    net_trace("sessions", std::to_string(session_count_));
    enumeration_finished_ = 1;
}

// Repeats a self-refreshing search while page_ is 2 and more than 5000 ms have passed since the
// last one began.
void MORAK_Screen_Main_Menu::network_idle() {
    if (page_ == 2 && auto_refresh_ && timeGetTime() - last_enumeration_ > refresh_interval_ms)
        refresh_session_list();
}

// Reads the stored name and address pairs, works the new pair in and writes them all back. Without
// a registry nothing is remembered.
void MORAK_Screen_Main_Menu::update_recent_pairs(const char* name, const char* address) {
    VOK_Base_Game* g = net_app();
    if (!g || !g->registry) return;
    VOK_Recent_Pairs pairs;
    vok_read_recent_pairs(*g->registry, &pairs);
    vok_update_recent_pairs(pairs, name, address);
    vok_write_recent_pairs(*g->registry, pairs);
    net_trace("registry", "recent " + pairs.addresses[9]);
}

// Asks to join the selected session. Success here means only that the request went out:
// join_pending_ is set and the answer arrives in handle_user_command.
void MORAK_Screen_Main_Menu::join_selected_session() {
    stop_menu_music();
    VOK_Base_Game* g = net_app();
    VOK_Comm_Handler* c = net_comm();
    if (!c || !sessions_ || !session_list) return;
    // The chosen line must name a session that was found: none chosen, or a line at or past the
    // count, does nothing.
    const int line = session_list->get_selection();
    if (line < 0 || line >= session_count_ || line >= sessions_->get_count()) return;
    const int s = selected_service();
    if (s == no_service) return;
    uint8_t provider[16];
    services_->get_guid(provider, s == search_line ? tcp_provider_ : s);
    const bool tcp = VOK_Provider_Guids::equal(provider, VOK_Provider_Guids::tcpip) != 0;
    // From here on, a failure has to call close_status before its message, or the status screen
    // would stay in front of the menu.
    show_status(tcp ? 1221 : 1220);
    c->set_my_player_name(current_person_name().c_str());
    if (sessions_->is_tagged_name(line)) {
        // A restored game: this machine must hold the save the session continues.
        VOK_MP_Save_List list(mp_save_folder());
        list.scan();
        std::string file;
        VOK_MP_Save_Header header;
        const int number = sessions_->get_tagged_number(line);
        // The save must match both the key text and the number carried by the session name, and
        // its header must be readable and valid.
        if (!list.find_by_key(sessions_->get_tagged_text(line), number, &file) ||
            !list.read_header(header, file.c_str()) || !header.get(VOK_MP_Save_Header::at_valid)) {
            VOK_MP_Save_List::reset_header(header);
            close_status();
            ok_dialog_from_id(12119, "OKDialog", 450, 100, 1);
            return;
        }
        c->announce_saved_game(file.c_str());
        // Replaces the current person's name, set above, with the one stored in the save.
        c->set_my_player_name(header.text(VOK_MP_Save_Header::at_saver_name, 128).c_str());
        g->set_restored_game(1);
        // Passes 0 when the header is marked named and its checksum equals the session's number,
        // and 1 otherwise.
        c->set_have_saved_game(header.get(VOK_MP_Save_Header::at_named) &&
                                       header.get(VOK_MP_Save_Header::at_checksum) == number
                                   ? 0
                                   : 1);
    } else {
        g->set_restored_game(0);
    }
    const int result = c->join_session(sessions_->get_guid(line));
    if (result != 0) {
        close_status();
        // Indexed by the result code: 1 gives 12114 and 3 gives 12116. Codes outside 1 to 5 fall
        // back to 12117; entry 0 is a filler, since 0 is success.
        const int ids[6] = {12117, 12114, 12115, 12116, 12117, 12118};
        ok_dialog_from_id(result >= 1 && result <= 5 ? ids[result] : 12117, "OKDialog", 450, 100, 1);
        c->set_have_saved_game(0);
        return;
    }
    const std::string name = sessions_->get_name(line) ? sessions_->get_name(line) : "";
    net_trace("join", std::to_string(line));
    // Only a search at a typed address has something to remember; the local network line found its
    // sessions without one.
    if (tcp && s != search_line) update_recent_pairs(name.c_str(), typed_address_.c_str());
    c->set_game_name(name.c_str(), 0);
    g->begin_wait();
    // Opens the gate for handle_user_command and cancel_join, both of which do nothing while this
    // is 0.
    join_pending_ = 1;
    join_time_ = timeGetTime();
    // A host that is slow or gone need not be waited out: the status screen offers a way back.
    if (auto* status = dynamic_cast<MORAK_Screen_Status*>(panel_system().find_panel("Status Screen")))
        status->offer_cancel([this]() { cancel_join(); });
}

void MORAK_Screen_Main_Menu::cancel_join() {
    // A cancel that comes after the join has ended must not tear down the connection.
    if (!join_pending_) return;
    // The session is left (the host is told) and the page starts again from its provider: the
    // sessions found before belong to the connection just closed.
    leave_network_state();
    if (VOK_Comm_Handler* c = net_comm()) c->set_have_saved_game(0);
    if (VOK_Base_Game* g = net_app()) g->set_restored_game(0);
    close_status();
    // Closes the wait begun when the join was sent.
    if (VOK_Base_Game* g = net_app()) g->end_wait();
    net_trace("cancel", "join");
    // Lets the provider be applied afresh though the selection hasn't changed, which restarts the
    // search for the local network line and IPX.
    service_id_ = no_service;
    set_search_enabled(1);
    apply_service_provider(selected_service());
    set_redraw(1);
}

// Opens a new session named after the current person and moves on to the setup screen. If hosting
// fails or that screen can't take over, the code at the end drops the link and shows the menu
// again.
void MORAK_Screen_Main_Menu::host_game() {
    stop_menu_music();
    VOK_Base_Game* g = net_app();
    VOK_Comm_Handler* c = net_comm();
    const int s = selected_service();
    if (s == no_service || !c) return;
    leave_network_state();
    g->begin_wait();
    g->set_multiplayer(1);
    uint8_t provider[16];
    services_->get_guid(provider, s == search_line ? tcp_provider_ : s);
    provider_words(provider, c);
    c->set_restored_game(0);
    const std::string person = current_person_name();
    c->set_my_player_name(person.c_str());
    const std::string game_name = morak_string_with_text(9237, person);
    c->set_game_name(game_name.c_str(), 0);
    c->set_game_name(game_name.c_str(), 1);
    const bool tcp = VOK_Provider_Guids::equal(provider, VOK_Provider_Guids::tcpip) != 0;
    show_status(tcp ? 1219 : 1218);
    // A new game key for the session.
    uint8_t key[16];
    std::random_device device;
    // Fills the 16 bytes in four steps, at offsets 0, 4, 8 and 12, with one 32-bit random value
    // each.
    for (int i = 0; i < 16; i += 4) {
        const uint32_t v = device();
        std::memcpy(key + i, &v, 4);
    }
    // The test on s keeps the local network line, whose id is negative, from counting as a modem.
    const int modem = s >= 0 && VOK_Provider_Guids::equal(provider, VOK_Provider_Guids::modem);
    if (c->host_session(key, 0, modem) == 0) {
        c->set_restored_game(0);
        net_trace("host", c->get_session_name());
        // Deletes this menu when the setup screen takes over.
        if (leave_for<MORAK_Screen_MP_Setup>("MP Setup Screen", false)) return;
    }
    c->unlink_to_level(VOK_Comm_Handler::link_single_player);
    panel_system().set_current_screen(screen_name, 0);
    g->end_wait();
}

// Selects the provider and turns multiplayer on, then leaves the rest to open_restored_session,
// which also ends the wait begun here if hosting fails.
void MORAK_Screen_Main_Menu::host_restored_game(const char* file_name) {
    leave_network_state();
    const int s = selected_service();
    VOK_Base_Game* g = net_app();
    VOK_Comm_Handler* c = net_comm();
    if (s == no_service || !c || !file_name) return;
    g->set_multiplayer(1);
    uint8_t provider[16];
    services_->get_guid(provider, s == search_line ? tcp_provider_ : s);
    provider_words(provider, c);
    g->begin_wait();
    open_restored_session(file_name);
}

// Hosts a session that continues a save, using the save's own key and checksum instead of a new
// random key, so that joining machines can find their matching copy.
void MORAK_Screen_Main_Menu::open_restored_session(const char* file_name) {
    VOK_Base_Game* g = net_app();
    VOK_Comm_Handler* c = net_comm();
    uint8_t provider[16];
    services_->get_guid(provider, selected_service() == search_line ? tcp_provider_ : selected_service());
    show_status(VOK_Provider_Guids::equal(provider, VOK_Provider_Guids::tcpip) ? 1219 : 1218);
    VOK_MP_Save_List list(mp_save_folder());
    list.scan();
    VOK_MP_Save_Header header;
    // Starts as a failure, so an unreadable header takes the same way out as a session that
    // couldn't be hosted.
    int result = -1;
    if (list.read_header(header, file_name)) {
        c->set_my_player_name(header.text(VOK_MP_Save_Header::at_saver_name, 128).c_str());
        const int number = header.get(VOK_MP_Save_Header::at_checksum);
        c->set_restored_session_name("", header, number);
        result = c->host_session(header.key(), uint32_t(number), 0);
    }
    if (result != 0) {
        c->set_restored_game(0);
        close_status();
        g->end_wait();
        ok_dialog_from_id(9645, "OKDialog", 450, 100, 1);
        return;
    }
    c->set_restored_game(1);
    c->announce_saved_game(file_name);
    net_trace("host", std::string("restored ") + file_name);
    // The restored setup is the setup screen's until its own screen lands.
    if (leave_for<MORAK_Screen_MP_Setup>("MP Setup Screen", false)) {
        // Goes through the panel system and touches no member, because this menu may already be
        // deleted.
        panel_system().delete_panel("Status Screen");
        return;
    }
    c->unlink_to_level(VOK_Comm_Handler::link_single_player);
    close_status();
    g->end_wait();
}

// Ends a waiting join with a message. The link drops only to link_service_available, not to single
// player as in leave_network_state, and the sessions listed are kept.
void MORAK_Screen_Main_Menu::abandon_join(int string_id) {
    VOK_Comm_Handler* c = net_comm();
    if (c) {
        c->unlink_to_level(VOK_Comm_Handler::link_service_available);
        c->set_have_saved_game(0);
    }
    // Cleared before the dialog opens, so notifications that arrive later are ignored by
    // handle_user_command.
    join_pending_ = 0;
    close_status();
    if (VOK_Base_Game* g = net_app()) g->end_wait();
    net_trace("abandon", std::to_string(string_id));
    ok_dialog_from_id(string_id, "OKDialog", 450, 100, 1);
}

// Handles the handler's notifications during a join. Returns 1 for those it used and 0 for others,
// including everything that arrives while no join is waiting.
int MORAK_Screen_Main_Menu::handle_user_command(WPARAM wParam, LPARAM) {
    const int code = int(wParam);
    if (!join_pending_) return 0;
    VOK_Base_Game* g = net_app();
    VOK_Comm_Handler* c = net_comm();
    switch (code) {
    case comm_note::join_accepted:
        if (c && c->is_restored_game()) {
            // The save the host's session continues must be here.
            VOK_MP_Save_List list(mp_save_folder());
            list.scan();
            std::string file;
            VOK_MP_Save_Header header;
            // The host's settings name the session's save by its key and checksum.
            if (!list.find_by_options(c->get_game_key(), int32_t(c->get_key_value()), &file) ||
                !list.read_header(header, file.c_str())) {
                // Back on the menu with the message: the join is not left waiting behind it.
                abandon_join(9240);
                return 1;
            }
            c->set_restored_game(1);
            c->announce_saved_game(file.c_str());
            c->set_my_player_name(header.text(VOK_MP_Save_Header::at_saver_name, 128).c_str());
            g->set_restored_game(1);
        } else {
            g->set_restored_game(0);
        }
        // Set before leave_for, after which this object may no longer exist.
        join_pending_ = 0;
        net_trace("joined", c ? std::to_string(c->get_current_link_level()) : "0");
        // Deletes this menu when the setup screen takes over.
        if (leave_for<MORAK_Screen_MP_Setup>("MP Setup Screen", false)) return 1;
        // The setup screen didn't take over, so the accepted join is given up like a failed one.
        abandon_join(12117);
        return 1;
    case comm_note::cancel_game:
    case comm_note::player_kicked:
    case comm_note::player_dropped:
        abandon_join(12117);
        return 1;
    case comm_note::host_exited:
        abandon_join(9674);
        return 1;
    default:
        return 0;
    }
}
