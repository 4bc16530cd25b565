// The fifteen command buttons of the game screen: which set the viewing player's selection, page or
// mouse mode shows, and what each command code does when a button, the object panel or a hotkey
// delivers it. Orders go out through the player's command senders; nothing here changes the world.
#include "Game/gamescreen/morak_screen_game.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/research_list.h"
#include "Engine/graphics/shape.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/particle_system.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/view/diam_map.h"
#include "Engine/view/main_view.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/gamescreen/morak_screen_lines.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/view/morak_diamond_map.h"
#include "Game/view/morak_main_view.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The interface_kind that opens the stance buttons. common_stance counts the same units, so the
// pressed stance always speaks for the units that brought the buttons up.
constexpr int kind_military = 4;

int slot_of_icon(int icon) {
    if (icon >= 1 && icon <= 15) return icon - 1;
    if (icon >= 17 && icon <= 31) return icon - 17;
    return 0;
}

// A master that is not a combat object answers 0, which slot_of_icon turns into the first slot.
int button_slot_of(const VOK_Master_Static_Object* m) {
    const auto* c = dynamic_cast<const MORAK_Master_Combat_Object*>(m);
    return c ? c->button_slot : 0;
}

// Gives 0 when there is no player, and also when get_attribute leaves the value unwritten, so
// callers can test the result directly.
float attribute_of(const VOK_Player* p, int index) {
    float v = 0.0f;
    if (p) p->get_attribute(index, &v);
    return v;
}

// The language string of a shortage: the failing attribute of a cost check.
int shortage_string(int failing) {
    // A failing attribute of 2 gives string 3003 and 32 gives 3046; anything else, including the
    // -1 of an unanswered check, gives 0.
    if (failing >= 0 && failing <= 4) return 3001 + failing;
    if (failing == 32) return 3046;
    return 0;
}

// Lowers *n one at a time while above 1 until the player can pay n of the type; true when it could
// pay the first count. Otherwise *failing is the answer of the last count that failed (a count that
// passes clears the test's answer, so it is not the one reported).
bool lower_to_affordable(const MORAK_Player* p, int type, int* n, int skip_population, int* failing) {
    *failing = -1;
    if (p->can_afford(type, failing, float(*n), skip_population, 1, 1)) return true;
    int last = *failing;
    // Asked for 5 with means for 3, the counts 5 and 4 fail and 3 passes: *n ends at 3, *failing
    // keeps the answer given for 4, and the result is false. If even 1 fails, *n stays at 1 and
    // the result is false as well, so a caller must test the lowered count again before it orders.
    while (*n > 1) {
        --*n;
        int answer = -1;
        if (p->can_afford(type, &answer, float(*n), skip_population, 1, 1)) break;
        last = answer;
    }
    *failing = last;
    return false;
}

// The resource names of cost texts (resources 0..3).
const int resource_name_ids[4] = {4301, 4302, 4303, 4304};

} // namespace

// ---------------------------------------------------------------- assigning buttons

void MORAK_Screen_Game::reset_command_buttons() {
    // The first half of every rebuild: slots are marked unclaimed and put back to plain one-state
    // push buttons, but nothing is hidden yet. A set then claims its slots through
    // set_command_button, and show_assigned_buttons hides the rest. The codes and the active flag
    // are not written here, because set_command_button compares against them to see whether a slot
    // really changed.
    for (int i = 0; i < command_count; ++i) {
        tpnl_btn* b = buttons_[i].get();
        if (!b) continue;
        b->in_use = 0;
        b->dimmed = 0;
        if (b->disabled) b->set_disabled(0);
        b->set_mode(pnl_btn::mode_push);
        b->look = 0;
        // set_command_button does not touch the draw style, so this is what takes a slot back from
        // the caption style that the market set uses.
        b->set_draw_style(8);
        b->set_long_help_text(nullptr);
        b->set_state(0);
        b->set_state_count(1);
        b->shift_id = b->shift_extra = 0;
        b->right_clicks = 0;
        b->set_number_mode(0);
        b->set_numbers(0, 0);
        b->set_state_text_lines(0, "", "");
        b->has_line1[0] = b->has_line2[0] = false;
    }
}

// The second half of a rebuild. Claimed slots are shown, and unclaimed ones are hidden and lose
// their codes and help, so a later claim of such a slot counts as a change and a stale code cannot
// be delivered from it.
void MORAK_Screen_Game::show_assigned_buttons() {
    for (int i = 0; i < command_count; ++i) {
        tpnl_btn* b = buttons_[i].get();
        if (!b) continue;
        if (b->in_use) {
            b->set_active(1);
            b->set_redraw(1);
            continue;
        }
        b->set_active(0);
        b->set_state_id(0, 0, -1);
        b->set_state_id(1, 0, -1);
        b->help_id = b->long_help_id = 0;
        b->set_help_text(nullptr);
    }
}

// Claims one slot and overwrites whatever an earlier call put there, so within a set the order of
// calls decides which button wins. Returns the slot, or -1 when the slot is out of range or has no
// button.
int MORAK_Screen_Game::set_command_button(VOK_Shape* shape, int slot, int frame, int code, int value,
                                          int help, int long_help, int hotkey_source, const char* long_text,
                                          const char* text, int disabled) {
    if (slot < 0 || slot >= command_count || !buttons_[slot]) return -1;
    tpnl_btn* b = buttons_[slot].get();
    // A button that changes under the resting pointer shows its new help at once.
    const bool changed =
        !b->active || b->state_ids[0] != code || b->state_extras[0] != value || b->state_frames[0] != frame;
    b->in_use = 1;
    // Only a real flip is passed on; both sides are reduced to true or false first, so differing
    // non-zero values do not count as a change.
    if ((b->disabled != 0) != (disabled != 0)) b->set_disabled(disabled ? 1 : 0);
    b->dimmed = disabled ? 1 : 0;
    b->set_mode(pnl_btn::mode_push);
    // Selling codes and 25..27 use number mode 1 and buying codes mode 3: 128 gives 1, 132 gives
    // 3. All others get 0, so a slot that carried a price stops showing one when it is reused.
    b->set_number_mode((code >= 127 && code <= 130) || (code >= 25 && code <= 27) ? 1
                       : code >= 131 && code <= 134                               ? 3
                                                                                  : 0);
    b->cancel_press();
    // The shift code and the right-click flag are cleared on every claim. A caller that wants them
    // must write them after this call; written before, they would be lost.
    b->shift_id = b->shift_extra = 0;
    b->right_clicks = 0;
    b->look = 0;
    b->set_state_count(1);
    b->set_state(0);
    set_button_help(b, code, text, hotkey_source);
    b->set_state_picture(0, shape, frame);
    b->set_state_id(0, code, value);
    // Both states carry the same code, so a caller that later raises the button to two states only
    // has to add the second picture: pressed or not, the button delivers the same command.
    b->set_state_id(1, code, value);
    b->set_long_help_text(long_text);
    b->help_id = help;
    b->long_help_id = long_help;
    b->set_active(1);
    b->set_redraw(1);
    // The bounds are half open: a button at x 100 with width 40 is hit from 100 to 139. An
    // unchanged button leaves the rollover alone, since the sets are rebuilt often while the
    // pointer rests.
    if (changed && rollover_x_ >= b->x && rollover_x_ < b->x + b->width && rollover_y_ >= b->y &&
        rollover_y_ < b->y + b->height)
        forget_rollover();
    return slot;
}

// Joins the help text and the hotkey's name into one line, cut to help_size. The hotkey is looked
// up by command code, except for 18 and 19, where the type's id is sent as a negative number to
// keep it apart from the codes: id 40 is asked for as -41, and id 0 as -1.
void MORAK_Screen_Game::set_button_help(tpnl_btn* b, int code, const char* text, int hotkey_source) {
    char out[tpnl_btn::help_size];
    out[0] = 0;
    if (text) std::snprintf(out, sizeof out, "%s", text);
    b->hotkey_source = hotkey_source;
    // Codes 17 (research) have no hotkey; 18 and 19 take the type's hotkey id.
    const char* key =
        code == 17 ? "" : services_->hotkey_text(code == 18 || code == 19 ? -hotkey_source - 1 : code);
    // A key is added only to an existing text, so a button without help does not show a bare key
    // name.
    if (key && key[0] && out[0]) {
        // A second buffer is needed because snprintf must not read from the buffer it is writing
        // to.
        char joined[tpnl_btn::help_size];
        std::snprintf(joined, sizeof joined, "%s %s", out, key);
        std::memcpy(out, joined, sizeof out);
    }
    b->set_help_text(out);
}

// Builds "Name (Resource: 50  Resource: 20)" for types {0, 3, -1} and amounts {50, 20, 0}. Without
// any usable cost the name stands alone, and without a name the result is empty even if costs were
// given.
std::string MORAK_Screen_Game::format_cost_text(int name_string, const int16_t types[3],
                                                const float amounts[3]) const {
    // The language strings share one buffer: each is copied before the next is read.
    const std::string name = name_string > 0 ? panel::load_string_static(name_string) : "";
    if (name.empty()) return std::string();
    std::string costs;
    char part[96];
    for (int k = 0; k < 3; ++k) {
        // Unused entries are marked -1 and skipped; the upper bound keeps the index inside the
        // four resource names. A null types pointer means no costs at all.
        if (!types || types[k] < 0 || types[k] > 3) continue;
        const char* rn = panel::load_string_static(resource_name_ids[types[k]]);
        const double a = amounts[k];
        // Converting a float outside the int range is undefined, so the amount is clamped first:
        // 1e12 becomes 2000000000, and infinity or NaN becomes 0.
        const int amount = std::isfinite(a) ? int(std::clamp(a, -2.0e9, 2.0e9)) : 0;
        std::snprintf(part, sizeof part, costs.empty() ? "%s: %d" : "  %s: %d", rn ? rn : "", amount);
        costs += part;
    }
    std::string out = name;
    if (!costs.empty()) out += " (" + costs + ")";
    if (out.size() > 255) out.resize(255);
    return out;
}

// ---------------------------------------------------------------- the selection's set

MORAK_Command_Handler* MORAK_Screen_Game::handler() const {
    // Null without a world, or when the world's command processor is of another class. Callers
    // test the result before they send an order.
    return world_ ? dynamic_cast<MORAK_Command_Handler*>(world_->command_processor.get()) : nullptr;
}

// Null when there is no viewer or when the viewer is not this game's kind of player, so one check
// covers both cases.
MORAK_Player* MORAK_Screen_Game::game_viewer() const {
    return dynamic_cast<MORAK_Player*>(viewer());
}

// The first selected object stands for the whole selection: its owner, class and master decide
// much of what the button sets show.
VOK_Static_Object* MORAK_Screen_Game::selected_object() const {
    VOK_Player* p = viewer();
    return p && p->selection_count > 0 ? p->selection[0] : nullptr;
}

// Puts one button with code 19 for each buildable type of a location into the slot its icon names.
// kinds_mask picks by interface kind: bit 1 lets kind 2 through, bit 2 kind 10 and bit 4 kind 11,
// while 0 lets everything through. A type without a master record, or with an icon of 230 or more,
// gets no button.
void MORAK_Screen_Game::place_build_list(MORAK_Player* p, int location, int kinds_mask, int code_shift) {
    std::vector<MORAK_Player::Build_List_Record> list;
    p->get_build_list_info(list, location);
    VOK_Shape* icons = get_building_icons();
    for (const auto& r : list) {
        const VOK_Master_Static_Object* t = p->get_master_type(r.index);
        if (!t) continue;
        const int kind = t->interface_kind;
        if (kinds_mask && !((kind == 2 && (kinds_mask & 1)) || (kind == 10 && (kinds_mask & 2)) ||
                            (kind == 11 && (kinds_mask & 4))))
            continue;
        const int icon = button_slot_of(t);
        if (icon >= 230) continue;
        const int slot = slot_of_icon(icon);
        const std::string cost = format_cost_text(t->get_creation_string_id(0), r.cost_type, r.cost_amount);
        // The help id lies 20000 above the name's string id, so name 5100 has help 25100. The same
        // offset serves trained units and research.
        set_command_button(icons, slot, r.picture, 19, r.index, t->get_creation_string_id(0) + 20000, 0,
                           t->hotkey_id, nullptr, cost.c_str(), 0);
        // Written after the claim, which clears the shift code. The same code and type are
        // repeated, so a press with shift starts the same placement as one without.
        if (code_shift) buttons_[slot]->shift_id = 19, buttons_[slot]->shift_extra = r.index;
    }
}

// Builds the main set from scratch. The early cases come first and each ends the work: no
// selection, a pending mouse mode, another player's object, an own building. What is left is a
// selection of units, whose buttons are laid down in layers, so a later layer replaces an earlier
// one in the same slot.
void MORAK_Screen_Game::refresh_command_buttons() {
    reset_command_buttons();
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* selected = selected_object();
    if (!p || !selected || !selected->master) {
        button_page = 0;
        show_assigned_buttons();
        return;
    }
    if (services_->replaying()) return;
    button_page = 1;
    if (services_->game_state() == 5) {
        show_assigned_buttons();
        return;
    }
    VOK_Shape* cmd = command_shape_.get();
    // While a mouse mode waits for its target, the only command offered is 137 in slot 14, which
    // cancels the mode and returns here to restore the set.
    if (current_mouse_mode_ != 0) {
        set_command_button(cmd, 14, 0, 137, 0, 4911, 0, 137, nullptr, panel::load_string_static(4911), 0);
        show_assigned_buttons();
        return;
    }
    const int c = p->get_selection_kind();
    if (selected->owner != p) {
        // Another's building holding some of ours: they may leave.
        if (c == 2 || c == 10 || c == 11) {
            bool ours = false;
            for (int i = 0; i < selected->get_contents_count(); ++i)
                if (VOK_Static_Object* held = selected->content_at(i); held && held->owner == p) ours = true;
            // The button carries the viewing player's number as its value; unload_units passes it
            // on for code 77, whereas code 78, for an own building, sends -1 instead.
            if (ours) set_command_button(cmd, 12, 2, 77, p->number, 41014, 0, 77, nullptr, nullptr, 0);
        }
        show_assigned_buttons();
        return;
    }
    if (c == 2 || c == 10 || c == 11) {
        show_building_buttons();
        return;
    }
    // klass describes only the first selected object, while c is the player's answer for the
    // selection, so the tests below that use both need the two to agree.
    const int klass = selected->master->object_class;
    if (c == 4 && klass == 50 && !selected->is_type_set_5() && attribute_of(p, 67) > 0.0f)
        set_command_button(cmd, 13, 14, 29, 0, 4925, 0, 29, nullptr, nullptr, 0);
    if (c == 6 && klass == 54) set_command_button(cmd, 0, 15, 28, 0, 4924, 0, 28, nullptr, nullptr, 0);
    if (c == 8 && klass == 51) set_command_button(cmd, 0, 16, 159, 0, 41106, 0, 159, nullptr, nullptr, 0);

    // The count is capped at the size of the selection array, which keeps every loop below inside
    // it.
    const int n = std::min(p->selection_count, int(VOK_Player::max_selection));
    // True at the first selected object that passes the test. Entries without an object or a
    // master are skipped here, so the tests can read the master without checking it.
    auto any = [&](auto&& test) {
        for (int i = 0; i < n; ++i)
            if (p->selection[i] && p->selection[i]->master && test(p->selection[i])) return true;
        return false;
    };
    // Stop, while some unit works.
    if (any([&](VOK_Static_Object* o) {
            // One working unit is enough: with nine idle and one busy, the button still appears.
            // Classes outside 40..80 are not counted even if busy.
            const int k = o->master->object_class;
            return k >= 40 && k <= 80 && !services_->is_idle(o);
        }))
        set_command_button(cmd, 3, 3, 5, 0, 4905, 0, 5, nullptr, nullptr, 0);
    // Slot 14 opens the special page here. On that page the same slot holds the back button, so
    // repeated presses in one place go in and out.
    if (advanced_buttons && c != 1) set_command_button(cmd, 14, 59, 49, 0, 4941, 0, 0, nullptr, nullptr, 0);
    if (any([](VOK_Static_Object* o) {
            const int k = o->master->object_class;
            return k == 44 || k == 46 || k == 47 || (k >= 49 && k <= 56) || k == 58 || k == 61;
        }))
        set_command_button(cmd, 12, 1, 123, 0, 41068, 0, 123, nullptr, nullptr, 0);

    const bool builders = any([](VOK_Static_Object* o) { return o->master->interface_kind == 3; });
    const bool kind9 = any([](VOK_Static_Object* o) { return o->master->interface_kind == 9; });
    // These buttons are withheld while the first selected object is in a formation. Builders come
    // before kind 9: with both selected, the three build pages (codes 116, 115 and 100) are
    // offered and the direct build list is not.
    if (!selected->in_formation()) {
        if (builders) {
            set_command_button(cmd, 0, 30, 116, 0, 41061, 0, 116, nullptr, nullptr, 0);
            set_command_button(cmd, 1, 31, 115, 0, 41062, 0, 115, nullptr, nullptr, 0);
            set_command_button(cmd, 2, 29, 100, 0, 41063, 0, 100, nullptr, nullptr, 0);
            // The stance buttons further down use slots 4 to 7. In a selection of builders and
            // military units with advanced buttons on, stance 35 can therefore take this slot from
            // code 31.
            set_command_button(cmd, 7, 28, 31, 0, 4927, 0, 31, nullptr, nullptr, 0);
        } else {
            if (kind9) {
                place_build_list(p, 13, 0, 1);
                set_command_button(cmd, 7, 28, 31, 0, 4927, 0, 31, nullptr, nullptr, 0);
            }
            if (any([](VOK_Static_Object* o) {
                    return o->master->garrison_capacity > 0 && o->get_contents_count() > 0;
                }))
                set_command_button(cmd, 13, 17, 7, 0, 4907, 0, 7, nullptr, nullptr, 0);
        }
    }
    const bool military =
        any([](VOK_Static_Object* o) { return o->master->interface_kind == kind_military; });
    if (military) {
        bool all_pair = true;
        for (int i = 0; i < n; ++i) {
            const VOK_Static_Object* o = p->selection[i];
            const int k = o && o->master ? o->master->object_class : -1;
            // A missing object or master counts as another class (-1), so the short two-button
            // stance set appears only when every entry is known to be of class 36 or 34.
            if (k != 36 && k != 34) all_pair = false;
        }
        if (advanced_buttons && selected->master->id != 434) {
            const int stance = common_stance();
            // Kept in a member because press_stance_button is also called later, from set_stance,
            // and must know which layout is on screen.
            two_stance_buttons_ = all_pair;
            struct Stance_Button {
                int slot, code, help, picture0, picture1;
            };
            // Each row is slot, code, help, plain picture and pressed picture. The codes 33, 34,
            // 22 and 35 set stances 0, 1, 2 and 3, so the slot is 4 plus the stance;
            // press_stance_button relies on that order.
            const Stance_Button four[4] = {
                {4, 33, 4933, 9, 53}, {5, 34, 4934, 10, 52}, {6, 22, 4922, 11, 51}, {7, 35, 4935, 50, 54}};
            // The short layout: the first button stands for stances 0 to 2 and the second for
            // stance 3, which moves from slot 7 to slot 5.
            const Stance_Button two[2] = {{4, 33, 4933, 9, 53}, {5, 35, 4935, 50, 54}};
            const Stance_Button* set = all_pair ? two : four;
            const int count = all_pair ? 2 : 4;
            for (int i = 0; i < count; ++i) {
                const Stance_Button& s = set[i];
                set_command_button(cmd, s.slot, s.picture0, s.code, 0, s.help, 0, s.code, nullptr, nullptr,
                                   0);
                tpnl_btn* b = buttons_[s.slot].get();
                b->look = 100;
                // set_command_button leaves a one-state push button, so the two-state mode has to
                // be set after the claim. State 1, with the second picture, marks the stance in
                // force.
                b->set_mode(pnl_btn::mode_multi);
                b->set_state_count(2);
                b->set_state_picture(1, cmd, s.picture1);
                b->set_state(0);
            }
            // A mixed selection gives -1, and then no stance is shown as pressed.
            if (stance >= 0) press_stance_button(stance);
        }
        // Builders and kind 9 units have already used the low slots for building, so the buttons
        // for slots 0 to 2 below would overwrite theirs.
        if (!builders && !kind9) {
            // Units whose current work is type 124 or 125 do not count. If all units of class 36
            // are at such work, codes 23 and 110 disappear until it ends; code 111 follows the
            // same rule for class 34.
            const bool pair36 =
                any([&](VOK_Static_Object* o) { return o->master->object_class == 36 && !work_is_setup(o); });
            const bool pair34 =
                any([&](VOK_Static_Object* o) { return o->master->object_class == 34 && !work_is_setup(o); });
            // This test ignores the work under way. A selection whose units are all at work 124 or
            // 125 still enters this branch and simply gets no button, instead of falling through
            // to the ordinary orders below.
            if (any([](VOK_Static_Object* o) {
                    return o->master->object_class == 36 || o->master->object_class == 34;
                })) {
                if (pair36) {
                    set_command_button(cmd, 2, 60, 23, 0, 4923, 0, 23, nullptr, nullptr, 0);
                    set_command_button(cmd, 1, 12, 110, 0, 41055, 0, 110, nullptr, nullptr, 0);
                }
                if (pair34) set_command_button(cmd, 0, 13, 111, 0, 41056, 0, 111, nullptr, nullptr, 0);
            } else if (selected->is_class_set_14()) {
                // Slot 0 may already hold one of the class buttons set above; the code then moves
                // to slot 1 instead of replacing it.
                set_command_button(cmd, buttons_[0]->in_use ? 1 : 0, 60, 23, 0, 4923, 0, 23, nullptr, nullptr,
                                   0);
            } else if (advanced_buttons && selected->master->id != 434) {
                set_command_button(cmd, 0, 6, 38, 0, 4938, 0, 38, nullptr, nullptr, 0);
                if (!selected->in_formation()) {
                    set_command_button(cmd, 1, 7, 36, 0, 4936, 0, 36, nullptr, nullptr, 0);
                    set_command_button(cmd, 2, 8, 37, 0, 4937, 0, 37, nullptr, nullptr, 0);
                }
            }
        }
    }
    if ((military || klass == 54) && advanced_buttons && n > 1) {
        // Counts the units with ability bit 2. The formation buttons need all or none of them to
        // have it: with 5 selected, 0 or 5 flagged units show the buttons and 3 hide them. A first
        // object of class 54 shows them in any case.
        int flagged = 0;
        for (int i = 0; i < n; ++i)
            if (p->selection[i] && p->selection[i]->master && (p->selection[i]->master->abilities & 2))
                ++flagged;
        if (klass == 54 || flagged == 0 || flagged == n) {
            // Each row is slot, code, help, plain picture and pressed picture. The codes 85, 84,
            // 86 and 87 order formations 2, 4, 7 and 8, the same pairing of slot and formation
            // that press_formation_button uses.
            const int slots[4][5] = {{8, 85, 41021, 40, 65},
                                     {9, 84, 41020, 43, 66},
                                     {10, 86, 41022, 63, 68},
                                     {11, 87, 41023, 62, 67}};
            for (const auto& s : slots) {
                set_command_button(cmd, s[0], s[3], s[1], 0, s[2], 0, s[1], nullptr, nullptr, 0);
                tpnl_btn* b = buttons_[s[0]].get();
                b->set_mode(pnl_btn::mode_multi);
                b->set_state_count(2);
                b->set_state_picture(1, cmd, s[4]);
                b->set_state(0);
            }
            // Slot 8, formation 2, starts out pressed; it is also where press_formation_button
            // falls back to.
            buttons_[8]->set_state(1);
        }
    }
    show_assigned_buttons();
}

// True only while the reported work type is 124 or 125. An object that is not a combat object has
// no such work and answers false.
bool MORAK_Screen_Game::work_is_setup(const VOK_Static_Object* o) const {
    const auto* c = dynamic_cast<const MORAK_Combat_Object*>(o);
    if (!c) return false;
    int16_t type = -1, item = -1, progress = 0;
    uint8_t flag = 0;
    c->get_work_progress(&type, &item, &progress, &flag);
    return type == 124 || type == 125;
}

// Finds the one stance to show as pressed, or -1 when the military units disagree. Units of class
// 36 and 34 give way to the others as long as neither side has stance 3: such a unit at 0 followed
// by another at 2 gives 2, and so does the reverse order. A difference that involves stance 3
// always gives -1.
int MORAK_Screen_Game::common_stance() const {
    VOK_Player* p = viewer();
    VOK_Static_Object* selected = selected_object();
    if (!p || !selected || !selected->get_unit_ai()) return -1;
    int reference = -1;
    bool from_pair = false;
    const int n = std::min(p->selection_count, int(VOK_Player::max_selection));
    for (int i = 0; i < n; ++i) {
        VOK_Static_Object* o = p->selection[i];
        if (!o || !o->master || o->master->interface_kind != kind_military || !o->get_unit_ai()) continue;
        const int s = o->get_unit_ai()->stance;
        const bool pair = o->master->object_class == 36 || o->master->object_class == 34;
        if (reference < 0) {
            reference = s;
            from_pair = pair;
            continue;
        }
        if (s == reference) continue;
        // The stance held so far came from a class 36 or 34 unit, so it is only provisional and
        // the present unit's stance replaces it.
        if (from_pair && s != 3 && reference != 3) {
            reference = s;
            from_pair = false;
        } else if (pair && s != 3 && reference != 3) {
            continue;
        } else {
            return -1;
        }
    }
    return reference;
}

// Releases all stance buttons and then presses the one for the given stance. In the full layout
// stance 2 presses slot 6; in the short one stances 0 to 2 press slot 4 and stance 3 slot 5. Any
// other value, such as -1, leaves them all released.
void MORAK_Screen_Game::press_stance_button(int stance) {
    // Slots 4 to 7 hold other commands in other sets. The test for two states keeps this method
    // from touching them, for example when a hotkey sets a stance while another set is shown.
    for (int s = 4; s <= 7; ++s)
        if (buttons_[s] && buttons_[s]->in_use && buttons_[s]->state_count == 2) buttons_[s]->set_state(0);
    int slot = -1;
    if (two_stance_buttons_)
        slot = stance == 3 ? 5 : stance >= 0 && stance <= 2 ? 4 : -1;
    else if (stance >= 0 && stance <= 3)
        slot = 4 + stance;
    if (slot >= 0 && buttons_[slot] && buttons_[slot]->in_use && buttons_[slot]->state_count == 2)
        buttons_[slot]->set_state(1);
}

void MORAK_Screen_Game::press_formation_button(int formation) {
    for (int s = 8; s <= 11; ++s)
        if (buttons_[s] && buttons_[s]->in_use && buttons_[s]->state_count == 2) buttons_[s]->set_state(0);
    // Formations 4, 7 and 8 have slots 9, 10 and 11; every other value, 2 included, presses slot
    // 8. On the formation page these slots are unclaimed, so nothing is pressed there.
    const int slot = formation == 4 ? 9 : formation == 7 ? 10 : formation == 8 ? 11 : 8;
    if (buttons_[slot]->in_use && buttons_[slot]->state_count == 2) buttons_[slot]->set_state(1);
}

// ---------------------------------------------------------------- a building's set

void MORAK_Screen_Game::show_building_buttons() {
    // Also runs on its own for code 121, so it does its own reset and checks the selection again
    // instead of relying on refresh_command_buttons. Later groups overwrite earlier ones in a
    // shared slot: the disabled unit first, then training, then research, then the fixed commands.
    reset_command_buttons();
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* b = selected_object();
    if (!p || !b || !b->master || b->owner != p || b->type_code != 80) {
        button_page = 0;
        show_assigned_buttons();
        return;
    }
    VOK_Shape* cmd = command_shape_.get();
    const int type = b->master->id;
    // Every group of buttons below asks for this state, so a building in any other state shows no
    // commands.
    const bool finished = b->state == 2;
    std::vector<MORAK_Player::Build_List_Record> list;

    // The prepaid stock.
    const VOK_Master_Static_Object* stock_type = p->get_master_type(MORAK_Player::prepaid_type);
    // Type 68 is also the only building for which buy_prepaid accepts an order, so the two tests
    // have to stay in step.
    if (finished && type == 68 && stock_type && !stock_type->disable_lock) {
        float amounts[3] = {};
        int16_t types[3] = {-1, -1, -1};
        const char* name = nullptr;
        p->get_cost_breakdown(MORAK_Player::prepaid_type, &name, types, amounts, 1.0f);
        const std::string cost = format_cost_text(4146, types, amounts);
        set_command_button(get_building_icons(), 4, stock_type->icon_id, 173, MORAK_Player::prepaid_type,
                           4946, 0, 173, nullptr, cost.c_str(), 0);
        // A plain press buys one and a press with shift, code 174, buys five; the right button
        // refunds the same amounts.
        buttons_[4]->shift_id = 174;
        buttons_[4]->shift_extra = 0;
    }
    int16_t work = -1, item = -1, progress = 0;
    uint8_t flag = 0;
    if (const auto* c = dynamic_cast<const MORAK_Combat_Object*>(b))
        c->get_work_progress(&work, &item, &progress, &flag);
    // Work that has reached 100 is over, so it no longer blocks the training and research buttons.
    if (progress == 100) work = -1;
    // Only these work types count as busy. While one runs, training, research and the disabled
    // previews are all withheld, but the gather point and unload buttons remain.
    const bool busy = work == 102 || work == 103 || work == 123 || work == 124 || work == 125;
    const auto* building = dynamic_cast<const MORAK_Building_Object*>(b);
    // A unique unit, disabled while its research is not yet available (civilizations outside 1..8
    // count as 1).
    if (finished && !busy && type == 87) {
        // Both tables are read with the same index, the civilization less one, and must keep the
        // same order. Civilization 3 gives research 36 and unit 376; an index of 12 counts as 1
        // and gives research 5 and unit 359.
        const int research_of[8] = {5, 34, 36, 35, 88, 37, 498, 499};
        const int unit_of[8] = {359, 361, 376, 370, 289, 378, 1043, 1047};
        const int civ = p->civilization_index >= 1 && p->civilization_index <= 8 ? p->civilization_index : 1;
        const VOK_Player_Research* rs = p->get_research_state();
        const VOK_Master_Static_Object* t = p->get_master_type(unit_of[civ - 1]);
        // This is only the placeholder. Once the research leaves this state nothing is drawn here,
        // and the unit gets an enabled button if the training list below contains it.
        if (rs && t && rs->get_state(research_of[civ - 1]) == VOK_Player_Research::not_available) {
            float amounts[3] = {};
            int16_t types[3] = {-1, -1, -1};
            const char* name = nullptr;
            p->get_cost_breakdown(t->id, &name, types, amounts, 1.0f);
            const std::string cost = format_cost_text(t->get_creation_string_id(0), types, amounts);
            set_command_button(get_unit_icons(), slot_of_icon(button_slot_of(t)), t->icon_id, 18, t->id,
                               t->get_creation_string_id(0) + 20000, 0, t->hotkey_id, nullptr, cost.c_str(),
                               1);
        }
    }
    if (finished && !busy && button_page == 1) {
        // Training.
        p->get_build_list_info(list, type);
        for (const auto& r : list) {
            const VOK_Master_Static_Object* t = p->get_master_type(r.index);
            // Units with a slot number of 20 or more get no button. The numbers 17 to 19 still
            // pass and share slots 0 to 2 with 1 to 3.
            if (!t || button_slot_of(t) >= 20) continue;
            const int slot = slot_of_icon(button_slot_of(t));
            const std::string cost =
                format_cost_text(t->get_creation_string_id(0), r.cost_type, r.cost_amount);
            set_command_button(get_unit_icons(), slot, r.picture, 18, r.index,
                               t->get_creation_string_id(0) + 20000, 0, t->hotkey_id, nullptr, cost.c_str(),
                               0);
            // Set after the claim, which clears all three. Code 113 trains five where 18 trains
            // one, and a right click sends the same code with a negative count.
            buttons_[slot]->shift_id = 113;
            buttons_[slot]->shift_extra = r.index;
            buttons_[slot]->right_clicks = 1;
        }
        // Research, while nothing is queued.
        if (!building || building->queue_total == 0) {
            // The list is reused: from here its indexes are research ids, no longer unit types.
            p->get_research_list_info(list, type);
            for (const auto& r : list) {
                const VOK_Player_Research* rs = p->get_research_state();
                const int slot_byte = rs ? rs->get_button_slot(r.index) : 0;
                if (slot_byte >= 20) continue;
                int16_t types[3] = {r.cost_type[0], r.cost_type[1], r.cost_type[2]};
                const std::string cost = format_cost_text(r.help_string_id, types, r.cost_amount);
                // Claimed after the training buttons, so a research that shares a slot with a unit
                // replaces it, and the claim also removes that unit's shift code and right-click
                // flag.
                set_command_button(get_technology_icons(), slot_of_icon(slot_byte), r.picture, 17, r.index,
                                   r.help_string_id > 0 ? r.help_string_id + 20000 : 0, 0, 0, nullptr,
                                   cost.c_str(), 0);
            }
        }
    }
    // The next age, shown disabled while it is not yet available.
    float age = 0.0f;
    // At age 1.0 the next one is 2, which serves as both research id and picture. The limits keep
    // it within 1 to 3, and an age that is NaN fails both comparisons and is ignored.
    if (finished && !busy && type == 109 && p->get_attribute(6, &age) && age >= 0.0f && age < 3.0f) {
        const VOK_Player_Research* rs = p->get_research_state();
        const int next = int(age) + 1;
        if (rs && rs->get_state(next) == VOK_Player_Research::not_available) {
            const int slot_byte = rs->get_button_slot(next);
            if (slot_byte < 20)
                set_command_button(get_technology_icons(), slot_of_icon(slot_byte), next, 17, next, 0, 0, 0,
                                   nullptr, nullptr, 1);
        }
    }
    if (finished) {
        // Asked again because the research list may have overwritten the training list. A building
        // that can train something or hold a garrison gets the gather point button.
        p->get_build_list_info(list, type);
        if (!list.empty() || (b->master->garrison_capacity > 0))
            set_command_button(cmd, 13, 45, 51, 0, 4944, 0, 51, nullptr, nullptr, 0);
        if (b->get_contents_count() > 0)
            set_command_button(cmd, 12, 2, 78, 0, 41014, 0, 78, nullptr, nullptr, 0);
        if (b->is_type_set_1()) {
            // The market: captions, then sell and buy buttons for resources 1, 0, 2.
            const int captions[2][3] = {{4, 20650, 20651}, {8, 20652, 20653}};
            for (const auto& cap : captions) {
                // Captions borrow the slots before each row of prices. Code 0 matches no command
                // and the button is disabled, so a caption cannot be pressed into an order.
                set_command_button(nullptr, cap[0], -1, 0, 0, 0, 0, 0, nullptr, nullptr, 1);
                // Copied into a string because the next load reuses the same shared buffer and
                // would turn both caption lines into the second text.
                const std::string first = panel::load_string_static(cap[1]);
                buttons_[cap[0]]->set_state_text_lines(0, first.c_str(), panel::load_string_static(cap[2]));
                buttons_[cap[0]]->set_draw_style(3);
            }
            const int frames[3] = {18, 19, 21};
            for (int i = 0; i < 3; ++i) {
                // With i = 1 this is slot 6, code 128 and shift code 176, which market_order reads
                // as selling resource 0; the buying button for it is slot 10 with codes 132 and
                // 180.
                set_command_button(cmd, 5 + i, frames[i], 127 + i, 0, 41072 + i, 0, 127 + i, nullptr, nullptr,
                                   0);
                buttons_[5 + i]->shift_id = 175 + i;
                set_command_button(cmd, 9 + i, frames[i], 131 + i, 0, 41076 + i, 0, 131 + i, nullptr, nullptr,
                                   0);
                buttons_[9 + i]->shift_id = 179 + i;
            }
            show_assigned_buttons();
            // refresh_market_buttons skips buttons that are not claimed, so it can only run after
            // the loop above. It adds the prices and disables what the player cannot trade.
            for (int r : {1, 0, 2})
                refresh_market_buttons(r);
            return;
        }
        // The main building's alarm.
        if (type == 109) {
            // The picture shows whether the alarm is on: a remembered level other than 0 picks
            // frame 61, otherwise 49.
            const auto* c = dynamic_cast<const MORAK_Combat_Object*>(b);
            set_command_button(cmd, 14, c && c->remembered_level ? 61 : 49, 163, 0, 41111, 0, 163, nullptr,
                               nullptr, 0);
        }
    }
    show_assigned_buttons();
}

// Updates one resource's pair of buttons without rebuilding the set. Resources 1, 0 and 2 have
// positions 1, 2 and 3, with selling in slot 4 plus the position and buying in slot 8 plus it:
// resource 2 uses slots 7 and 11. Another resource, or a selection that is not an own market,
// changes nothing.
void MORAK_Screen_Game::refresh_market_buttons(int resource) {
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* b = selected_object();
    if (!p || !b || !b->is_type_set_1() || b->owner != p) return;
    const int n = resource == 1 ? 1 : resource == 0 ? 2 : resource == 2 ? 3 : 0;
    if (!n) return;
    tpnl_btn* sell = buttons_[4 + n].get();
    tpnl_btn* buy = buttons_[8 + n].get();
    // A page or mouse mode may have replaced the market set; its slots then belong to other
    // commands and must be left alone.
    if (!sell->in_use || !buy->in_use) return;
    const int sell_price = p->get_market_price(resource, 2);
    const int buy_price = p->get_market_price(resource, 1);
    // Each button has two numbers that are set together, so the second is read back to keep it
    // while the price changes.
    sell->set_numbers(sell_price, sell->second_number);
    sell->set_disabled(p->has_attribute_100(resource, 0, 0) ? 0 : 1);
    sell->dimmed = sell->disabled;
    int lot = 0;
    buy->set_numbers(buy_price, buy->second_number);
    buy->set_disabled(p->can_buy_resource(resource, &lot, 0, 0) ? 0 : 1);
    buy->dimmed = buy->disabled;
    // The world's market value of the resource is kept as the buying button's second number.
    if (auto* w = dynamic_cast<MORAK_World*>(world_)) {
        const float value = w->get_market_price(resource);
        // The comparison with itself is false for NaN, and the bounds keep the conversion to int
        // defined. A value that fails either test is shown as 0.
        buy->set_numbers(buy_price, value == value && value > -1e9f && value < 1e9f ? int(value) : 0);
    }
    sell->shift_id = 174 + n;
    sell->shift_extra = 0;
    buy->shift_id = 178 + n;
    buy->shift_extra = 0;
    // The long help quotes the current price, so it has to be rebuilt whenever the price is.
    sell->set_long_help_text(
        morak_format_numbers(panel::load_string_static(41071 + n), &sell_price, 1).c_str());
    buy->set_long_help_text(
        morak_format_numbers(panel::load_string_static(41075 + n), &buy_price, 1).c_str());
}

// ---------------------------------------------------------------- pages

void MORAK_Screen_Game::show_build_page(int page) {
    // Page 3 lists buildings of interface kind 2, page 4 kind 10 and page 2 kind 11. The page is
    // remembered so that refresh_button_page can rebuild the same one.
    reset_command_buttons();
    MORAK_Player* p = game_viewer();
    if (!p) return;
    button_page = page;
    place_build_list(p, 118, page == 3 ? 1 : page == 4 ? 2 : 4, 1);
    VOK_Shape* cmd = command_shape_.get();
    // Code 12 leads on to the next build page, in the order 3, 4, 2 and back to 3.
    set_command_button(cmd, 13, 32, 12, 0, 4912, 0, 12, nullptr, nullptr, 0);
    show_with_back_button();
}

void MORAK_Screen_Game::show_formation_page() {
    reset_command_buttons();
    button_page = 5;
    VOK_Shape* cmd = command_shape_.get();
    // In the order of the codes 83 to 87, which set formations 0, 4, 2, 7 and 8. The pictures for
    // 84 to 87 match those of the main set, so both tables have to change together.
    const int frames[5] = {44, 43, 40, 63, 62};
    for (int i = 0; i < 5; ++i)
        set_command_button(cmd, i, frames[i], 83 + i, 0, 41019 + i, 0, 83 + i, nullptr, nullptr, 0);
    show_with_back_button();
}

void MORAK_Screen_Game::show_special_page() {
    reset_command_buttons();
    button_page = 17;
    VOK_Shape* cmd = command_shape_.get();
    set_command_button(cmd, 0, 59, 167, 0, 4930, 0, 167, nullptr, nullptr, 0);
    show_with_back_button();
}

// Shows the few buttons that make sense while a placement or gather point is being chosen.
// button_page is left as it is, so the page behind the mode is still known when the mode ends.
void MORAK_Screen_Game::show_mode_page(int mode) {
    reset_command_buttons();
    if (mode == 111)
        set_command_button(command_shape_.get(), 0, 46, 152, 0, 4949, 0, 152, nullptr, nullptr, 0);
    show_with_back_button();
}

// Every page ends here. Slot 14 is claimed last, so no build list can cover the way back, and only
// then are the unclaimed slots hidden.
void MORAK_Screen_Game::show_with_back_button() {
    set_command_button(command_shape_.get(), 14, 0, 137, 0, 4911, 0, 137, nullptr, nullptr, 0);
    show_assigned_buttons();
}

// Rebuilds whichever page is open after something has changed, without sending the player back to
// the main set. Losing the selection forces page 0, on which all command slots are hidden.
void MORAK_Screen_Game::refresh_button_page() {
    if (!selected_object()) button_page = 0;
    switch (button_page) {
    case 0:
        reset_command_buttons();
        show_assigned_buttons();
        return;
    case 2:
    case 3:
    case 4:
        show_build_page(button_page);
        return;
    case 5:
        show_formation_page();
        return;
    case 17:
        show_special_page();
        return;
    default:
        break;
    }
    // Tested before the main set is built, because refresh_command_buttons shows only the cancel
    // button in any mouse mode and would drop the button that removes the gather point.
    if (current_mouse_mode_ == 111) {
        show_mode_page(111);
        return;
    }
    refresh_command_buttons();
}

void MORAK_Screen_Game::mouse_mode_changed(int old_mode, int new_mode) {
    // Stored first, because the page builders called below read the current mode from here.
    current_mouse_mode_ = new_mode;
    forget_rollover();
    if (new_mode == 0 && messages_[0]) messages_[0]->clear_message();
    // After a placement, build pages 3 and 4 return to the main set, while page 2 stays open for
    // another choice. This has to happen before the page is rebuilt at the end.
    if ((old_mode == 7 || old_mode == 21) && (button_page == 3 || button_page == 4)) button_page = 1;
    if (new_mode == 7 || new_mode == 21 || new_mode == 111) {
        show_mode_page(new_mode);
        return;
    }
    refresh_button_page();
}

void MORAK_Screen_Game::apply_advanced_buttons() {
    // These buttons are numbered beyond the fifteen command slots. No command set resets or hides
    // them, so they need their own switch here.
    for (int e : {26, 19, 22, 23, 24, 29})
        if (buttons_[e]) buttons_[e]->set_active(advanced_buttons ? 1 : 0);
    if (tpnl_btn* b = buttons_[28].get()) {
        b->set_state_id(0, advanced_buttons ? 169 : 166);
        b->set_help(advanced_buttons ? 4129 : 4128, advanced_buttons ? 4929 : 4928);
    }
    forget_rollover();
    refresh_button_page();
}

// The view owns the mouse mode and can change it without telling the buttons. This compares the
// two and reacts only to a difference, so calling it repeatedly costs nothing.
void MORAK_Screen_Game::follow_mouse_mode() {
    const int mode = main_view_ ? main_view_->options.mouse_mode : 0;
    if (mode != current_mouse_mode_) mouse_mode_changed(current_mouse_mode_, mode);
}

// Keeps the buttons in step with the game in three stages: the mouse mode, then which objects are
// selected, then what the selected object shows. Rebuilding only on a difference keeps the help
// and the button under the pointer steady.
void MORAK_Screen_Game::follow_command_buttons() {
    follow_mouse_mode();
    VOK_Player* p = viewer();
    VOK_Static_Object* s = selected_object();
    if (!p) return;
    if ((s ? s->id : -1) != buttons_selection_id_ || p->selection_count != buttons_selection_count_) {
        refresh_selection();
        // Taken again after the rebuild; with the old value the next call would see a difference
        // and rebuild a second time.
        buttons_signature_ = selection_signature();
        return;
    }
    // What the set shows of a selected object: its state, queue, contents, and the market's prices.
    const uint64_t signature = selection_signature();
    if (signature != buttons_signature_) {
        buttons_signature_ = signature;
        refresh_button_page();
    }
}

// Folds all that the buttons depend on into one number. A button that comes to depend on another
// value needs that value mixed in here, or it will stay stale until the selection changes. No
// selection gives 0.
uint64_t MORAK_Screen_Game::selection_signature() const {
    VOK_Static_Object* s = selected_object();
    if (!s) return 0;
    uint64_t h = 1469598103934665603ull;
    // An xor followed by a multiplication, in the style of FNV-1a. The order of the values
    // matters, and unsigned overflow simply wraps.
    auto mix = [&h](int64_t v) { h = (h ^ uint64_t(v)) * 1099511628211ull; };
    mix(s->state);
    mix(s->get_contents_count());
    if (const auto* b = dynamic_cast<const MORAK_Building_Object*>(s)) mix(b->queue_total);
    if (const auto* c = dynamic_cast<const MORAK_Combat_Object*>(s)) {
        int16_t type = -1, item = -1, progress = 0;
        uint8_t flag = 0;
        c->get_work_progress(&type, &item, &progress, &flag);
        mix(type);
        // Only whether the work is complete goes in. The progress itself would change the
        // signature at every step and rebuild the buttons all the time for no visible difference.
        mix(progress == 100);
    }
    // Besides the prices, the answers on whether the player can sell or buy are included, so the
    // buttons are enabled or disabled even while prices stand still.
    if (s->is_type_set_1())
        if (MORAK_Player* p = game_viewer())
            for (int r = 0; r < 3; ++r) {
                mix(p->get_market_price(r, 1));
                mix(p->get_market_price(r, 2));
                mix(p->has_attribute_100(r, 0, 0));
                int lot = 0;
                mix(p->can_buy_resource(r, &lot, 0, 0));
            }
    if (VOK_Player* p = viewer())
        for (int i = 0; i < std::min(p->selection_count, int(VOK_Player::max_selection)); ++i)
            if (p->selection[i] && p->selection[i]->get_unit_ai())
                mix(p->selection[i]->get_unit_ai()->stance);
    return h;
}

// Tells apart a changed number of objects from a new first object. With the same first object the
// open page is kept; a new one returns to the main set and drops a mouse mode that belonged to the
// old selection.
void MORAK_Screen_Game::refresh_selection() {
    VOK_Player* p = viewer();
    const VOK_Static_Object* s = selected_object();
    const int id = s ? s->id : -1;
    const int count = p ? p->selection_count : 0;
    const bool same = id == buttons_selection_id_;
    buttons_selection_id_ = id;
    buttons_selection_count_ = count;
    forget_rollover();
    if (same) {
        refresh_button_page();
        return;
    }
    const int mode = current_mouse_mode_;
    // Modes 1 to 3, 8 to 10, 14, 18 and 20 survive a new selection; all others are ended.
    // Placement mode 7 is cancelled, for instance, while mode 9 goes on.
    if (mode != 0 && !(mode >= 1 && mode <= 3) && !(mode >= 8 && mode <= 10) && mode != 14 && mode != 18 &&
        mode != 20) {
        services_->set_mouse_mode(0, 0);
        // Read back directly, so follow_mouse_mode sees no difference later and does not rebuild
        // again; the refresh at the end covers it.
        current_mouse_mode_ = main_view_ ? main_view_->options.mouse_mode : 0;
    }
    follow_gather_point();
    refresh_command_buttons();
}

// ---------------------------------------------------------------- command codes

void MORAK_Screen_Game::show_line0(int string_id, int colour) {
    if (!messages_[0]) return;
    const char* text = panel::load_string_static(string_id);
    // In the lines' font: a line without one draws nothing.
    messages_[0]->show_message(0, text ? text : "", colour, 0, line_font_, 0, 0, 0, nullptr, -1);
    // Remembers which string the line shows, so it is set only once a message has really been put
    // there.
    line0_string_ = string_id;
}

// Asks for a target: shows the request, switches the mouse and lets the buttons follow at once
// instead of at the next update. The text survives the switch because mouse_mode_changed clears
// the line only for mode 0.
void MORAK_Screen_Game::prompt(int string_id, int mode) {
    show_line0(string_id, 243);
    services_->set_mouse_mode(mode, 0);
    follow_mouse_mode();
}

// Attributes 4 and 32 have their own sound, 36; every other shortage uses 3. The text comes from
// the same attribute number.
void MORAK_Screen_Game::report_shortage(int failing) {
    services_->play_interface_sound(failing == 4 || failing == 32 ? 36 : 3);
    show_line0(shortage_string(failing), 36);
}

// One entry for every command code. Some cases test the pause here, while others leave it to the
// method they call, such as train or set_stance; opening a page works during a pause. The value is
// a type, research or player number depending on the code, and right turns training and prepaid
// purchases into their reverse.
void MORAK_Screen_Game::command_button_pressed(int code, int value, int right) {
    const bool paused = services_->is_paused();
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* selected = selected_object();
    auto unless_paused_prompt = [&](int string_id, int mode) {
        if (!paused) prompt(string_id, mode);
    };
    switch (code) {
    case 1:
        if (!paused && selected) prompt(3041, 5);
        break;
    case 2:
        if (!paused && selected) prompt(3040, 4);
        break;
    case 3:
        if (!paused) refresh_command_buttons();
        break;
    case 5:
        if (!paused && p) p->command_stop_selection();
        break;
    case 6:
        if (!paused) clear_viewer_selection();
        break;
    case 7:
        unless_paused_prompt(3053, 105);
        break;
    case 9:
        // The selection leaves its unit groups.
        if (!paused && p) {
            p->clear_hot_groups_of_selection();
            if (main_view_) main_view_->set_redraw(1);
            refresh_command_buttons();
        }
        break;
    case 10:
        show_formation_page();
        break;
    case 11:
        if (messages_[0]) messages_[0]->clear_message();
        cancel_action();
        break;
    case 12:
        // From page 3 this goes to 4, from 4 to 2, and from anywhere else to 3.
        show_build_page(button_page == 3 ? 4 : button_page == 4 ? 2 : 3);
        break;
    case 13:
        open_chat_dialog();
        break;
    case 14:
        if (!paused) {
            set_chat_blink(0);
            services_->open_diplomacy_dialog();
        }
        break;
    case 15:
        services_->open_menu_dialog();
        break;
    case 17:
        research(value);
        break;
    case 18:
        train(value, right ? -1 : 1);
        break;
    case 19:
        start_building_placement(value);
        break;
    case 20:
        order_selected_buildings();
        break;
    case 21:
    case 162:
        // Long rollover help on (21) or off (162): game button 18 offers the other.
        long_rollover_help = code == 21 ? 1 : 0;
        if (buttons_[18]) {
            buttons_[18]->set_state_id(0, code == 21 ? 162 : 21);
            buttons_[18]->set_help(code == 21 ? 40110 : 40109, code == 21 ? 41110 : 41109);
        }
        services_->set_long_rollover_help(long_rollover_help);
        forget_rollover();
        break;
    case 22:
        set_stance(2);
        break;
    case 23:
        unless_paused_prompt(3045, 100);
        break;
    case 24:
        // Flips the display and keeps its mode, whereas codes 40 to 42 keep it shown or hidden and
        // only choose the mode.
        set_score_display(statistics_shown ? 0 : 1, statistics_mode);
        break;
    case 25:
    case 26:
    case 27:
    case 150:
        // Codes 25, 26 and 27 become settings 0, 1 and 2, and 150 becomes -1.
        if (!paused && p) p->command_unit_setting(code == 150 ? -1 : code - 25);
        break;
    case 28:
        unless_paused_prompt(3043, 102);
        break;
    case 29:
        unless_paused_prompt(3044, 101);
        break;
    case 30:
        unless_paused_prompt(3042, 103);
        break;
    case 31:
        unless_paused_prompt(3052, 104);
        break;
    case 33:
        set_stance(0);
        break;
    case 34:
        set_stance(1);
        break;
    case 35:
        set_stance(3);
        break;
    case 36:
        unless_paused_prompt(3071, 107);
        break;
    case 37:
        unless_paused_prompt(3072, 106);
        break;
    case 38:
        unless_paused_prompt(3073, 109);
        break;
    case 39:
        unless_paused_prompt(3074, 108);
        break;
    case 40:
        set_score_display(statistics_shown, 0);
        break;
    case 41:
        set_score_display(statistics_shown, 2);
        break;
    case 42:
        set_score_display(statistics_shown, 3);
        break;
    case 44:
        toggle_minimap_tiles();
        break;
    case 49:
        show_special_page();
        break;
    case 50:
        prompt(3097, 136);
        break;
    case 51:
        if (!paused && selected) {
            // The building's present gather-point target flashes while a new point is chosen.
            const auto* b = dynamic_cast<const MORAK_Building_Object*>(selected);
            if (b && b->gather_target_id >= 0 && main_view_)
                main_view_->flash_object(b->gather_target_id, 1500, 2, 1);
            prompt(3084, 111);
        }
        break;
    case 52:
        if (!paused && selected && handler()) {
            if (main_view_) main_view_->flash_object(selected->id, 1500, 2, 1);
            handler()->command_place_marker(selected->id);
        }
        break;
    case 59:
        ungroup_or_next(1);
        break;
    case 77:
    case 78:
        unload_units(code, value);
        break;
    case 79:
        if (!paused && selected) prompt(3042, 110);
        break;
    case 80:
    case 81:
    case 82:
        // The formation of the selected object turns about (80) or by 45 degrees either way.
        if (!paused && p && selected && selected->formation_id >= 0 && selected->in_formation()) {
            if (auto* a = dynamic_cast<VOK_Action_Object*>(selected)) a->play_command_sound();
            if (code == 80)
                p->command_formation_about_face(selected->formation_id);
            else
                p->command_formation_angle(selected->formation_id, code == 81 ? -45 : 45);
        }
        break;
    case 83:
        set_formation(0);
        break;
    case 84:
        set_formation(4);
        break;
    case 85:
        set_formation(2);
        break;
    case 86:
        set_formation(7);
        break;
    case 87:
        set_formation(8);
        break;
    case 88:
        ungroup_or_next(0);
        break;
    case 100:
        show_build_page(2);
        break;
    case 110:
    case 111:
        if (!paused && p && selected && handler()) {
            // The special group order: kind 1 for class 36 (else master type 109), kind 2 for class 34.
            VOK_Static_Object** list = nullptr;
            int n = 0;
            if (code == 110) {
                // The second search runs only if the first finds nothing, so selected units of
                // class 36 take precedence over objects of master type 109.
                if (p->get_selection(&list, &n, -1, 36, -1, -1, 0, 0, 0) ||
                    p->get_selection(&list, &n, -1, -1, 109, -1, 0, 0, 0))
                    handler()->command_special_group_order(list, n, 1, 0, nullptr, -1.0f, -1.0f, 0);
            } else if (p->get_selection(&list, &n, -1, 34, -1, -1, 0, 0, 0)) {
                handler()->command_special_group_order(list, n, 2, 0, nullptr, -1.0f, -1.0f, 0);
            }
        }
        break;
    case 113:
        train(value, right ? -5 : 5);
        break;
    case 115:
        show_build_page(4);
        break;
    case 116:
        show_build_page(3);
        break;
    case 121:
        show_building_buttons();
        break;
    case 123:
        unless_paused_prompt(3092, 113);
        break;
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
    case 133:
    case 134:
        market_order(code, 1);
        break;
    case 137:
        cancel_action();
        // Puts the page back to 1 while something is selected, which is how the back button leaves
        // the build, formation and special pages.
        refresh_command_buttons();
        break;
    case 149:
        services_->open_tech_tree();
        break;
    case 152:
        // Removes the gather point: the selected buildings' point set to no target and no place.
        if (p) {
            VOK_Static_Object** list = nullptr;
            int n = 0;
            if (MORAK_Command_Handler* h = handler())
                if (p->get_selection(&list, &n, 3, -1, -1, -1, 0, 0, 0))
                    h->command_set_gather_point(list, n, -1, -1.0f, -1.0f);
        }
        if (MORAK_Main_View::gather_flag && world_ && world_->particles)
            world_->particles->set_visible(MORAK_Main_View::gather_flag, false);
        services_->set_mouse_mode(0, 0);
        follow_mouse_mode();
        break;
    case 151:
        if (selected && handler()) {
            VOK_Static_Object* one[1] = {selected};
            handler()->command_special_group_order(one, 1, 4, 0, nullptr, -1.0f, -1.0f, value);
        }
        break;
    case 155:
    case 156:
        if (buttons_[21]) buttons_[21]->set_help(code == 155 ? 40103 : 40102, 0);
        forget_rollover();
        if (p && handler()) handler()->command_game_state_9(p->number, code == 155 ? 1 : 0);
        break;
    case 157:
    case 158:
        if (!paused && selected && handler()) handler()->command_toggle_gate_lock(selected->id);
        break;
    case 159:
        if (!paused && selected && handler()) handler()->command_object_order_126(selected);
        break;
    case 161:
        select_next(search_worker);
        break;
    case 164:
        if (!paused && p && selected) p->command_reveal_commanders();
        break;
    case 171:
        if (!paused && p && selected) p->command_empty_buildings();
        break;
    case 163:
        if (!paused && p && selected) p->command_toggle_alarm();
        break;
    case 166:
    case 169:
        // Advanced buttons on (166) or off (169): game button 28 then offers the other.
        advanced_buttons = code == 166 ? 1 : 0;
        apply_advanced_buttons();
        // apply_advanced_buttons has already rebuilt the open page; this goes on to the main set,
        // so switching also closes a build or formation page.
        refresh_command_buttons();
        break;
    case 167:
        order_selected_buildings();
        cancel_action();
        break;
    case 168:
        // The objectives looked at: the button stops blinking.
        set_objective_notice(0);
        services_->open_objective_dialog();
        break;
    case 172:
        if (!paused && p) p->command_unit_order_111_selection(-1.0f, -1.0f);
        break;
    case 173:
    case 174:
        if (!right) {
            buy_prepaid(code == 173 ? 1 : 5);
        } else if (!paused && p) {
            if (auto* h =
                    world_ ? dynamic_cast<MORAK_Command_Handler*>(world_->command_processor.get()) : nullptr)
                h->command_refund_prepaid_stock(p->number, code == 173 ? 1 : 5);
        }
        break;
    case 175:
    case 176:
    case 177:
    case 178:
    case 179:
    case 180:
    case 181:
    case 182:
        market_order(code, 5);
        break;
    default:
        break; // codes not listed do nothing
    }
}

// Orders n units from the selected building. A positive count is limited first by the free places
// in the queue and then by what the player can pay; a negative count, from a right click, skips
// both limits and is sent as it is.
void MORAK_Screen_Game::train(int type, int n) {
    if (services_->is_paused()) return;
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* b = selected_object();
    if (!p || !b || b->type_code != 80 || b->owner != p) return;
    const auto* building = dynamic_cast<const MORAK_Building_Object*>(b);
    const int queued = building ? building->queue_total : 0;
    if (queued >= 15) {
        services_->play_interface_sound(3);
        show_line0(3088, 36);
        return;
    }
    // The queue holds 15, so with 12 queued a request for 5 becomes 3.
    if (n > 0) n = std::min(n, 15 - queued);
    if (n > 0) {
        int failing = -1;
        if (!lower_to_affordable(p, type, &n, 0, &failing)) {
            report_shortage(failing);
            // A shortage is reported even when part of the order can go ahead. Asked for 3 with
            // means for 2, the player hears of the shortage and 2 are still ordered; only if not
            // even the lowered count can be paid does nothing go out.
            if (!p->can_afford(type, nullptr, float(n), 0, 1, 1)) return;
        }
    }
    p->command_train(type, b->id, n);
}

// A research is paid whole or not at all, so there is no lowering of the count as in train. A
// shortage gives sound 3 whatever is missing.
void MORAK_Screen_Game::research(int id) {
    if (services_->is_paused()) return;
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* b = selected_object();
    if (!p || !b || b->type_code != 80 || b->owner != p) return;
    int failing = -1;
    if (!p->can_afford_research(id, &failing, 1, 1)) {
        services_->play_interface_sound(3);
        show_line0(shortage_string(failing), 36);
        return;
    }
    p->command_research(id, b->id, 1);
}

// Checks the cost and puts the view into placement mode; no order is sent from here. The type is
// stored in the view's options before the prompt switches the mode, so the mode starts with the
// right building.
void MORAK_Screen_Game::start_building_placement(int type) {
    if (services_->is_paused()) return;
    MORAK_Player* p = game_viewer();
    if (!p || !main_view_) return;
    int failing = -1;
    if (!p->can_afford(type, &failing, 1.0f, 0, 1, 1)) {
        report_shortage(failing);
        return;
    }
    const VOK_Master_Static_Object* t = p->get_master_type(type);
    if (!t) return;
    // The facet comes from the view's own generator (the world's belongs to the lockstep).
    main_view_->options.placement_type = type;
    main_view_->options.placement_builder = 1;
    // Class 6 is placed in mode 21 and everything else in mode 7. mouse_mode_changed treats both
    // as placement, so a further mode would have to be added there too.
    const int klass = t->object_class;
    if (klass == 6)
        prompt(3096, 21);
    else
        prompt(3095, 7);
}

// The button is pressed at once, without waiting for the order to take effect. When the units'
// stances change, selection_signature differs and the set is rebuilt from the real values.
void MORAK_Screen_Game::set_stance(int stance) {
    if (services_->is_paused()) return;
    if (VOK_Player* p = viewer()) p->command_stance(stance);
    press_stance_button(stance);
}

void MORAK_Screen_Game::set_formation(int formation) {
    if (services_->is_paused()) return;
    VOK_Player* p = viewer();
    if (!p || !selected_object()) {
        // Without a selection there is nothing to form up, so the command ends whatever action is
        // under way.
        cancel_action();
        return;
    }
    p->command_formation_type(formation);
    press_formation_button(formation);
}

// Turns a button code into a resource: the first button of a row trades resource 1, the second 0
// and the third 2. The codes from 175 on repeat the same order for presses with shift, and the
// caller supplies the number of batches. Codes 130, 134, 178 and 182 order nothing.
void MORAK_Screen_Game::market_order(int code, int batches) {
    if (services_->is_paused()) return;
    MORAK_Player* p = game_viewer();
    if (!p) return;
    switch (code) {
    case 127:
    case 175:
        p->command_market_sell(1, batches);
        break;
    case 128:
    case 176:
        p->command_market_sell(0, batches);
        break;
    case 129:
    case 177:
        p->command_market_sell(2, batches);
        break;
    case 131:
    case 179:
        p->command_market_buy(1, batches);
        break;
    case 132:
    case 180:
        p->command_market_buy(0, batches);
        break;
    case 133:
    case 181:
        p->command_market_buy(2, batches);
        break;
    default:
        break;
    }
}

// Buys prepaid stock up to a limit of 40, lowering the count as train does. The cost check skips
// the population here, unlike the one for training.
void MORAK_Screen_Game::buy_prepaid(int n) {
    if (services_->is_paused()) return;
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* b = selected_object();
    if (!p || !b || !b->master || b->master->id != 68) return;
    const int held = p->get_prepaid_stock();
    if (held >= 40) {
        services_->play_interface_sound(3);
        show_line0(3039, 36);
        return;
    }
    // With 37 held, a request for 5 becomes 3. The full case has already returned above, so a
    // positive request stays at least 1.
    n = std::min(n, 40 - held);
    if (n > 0) {
        int failing = -1;
        if (!lower_to_affordable(p, MORAK_Player::prepaid_type, &n, 1, &failing)) {
            services_->play_interface_sound(3);
            show_line0(shortage_string(failing), 36);
            // The lowered count may be 1 and still too dear; this second test separates that from
            // a smaller order that can be paid.
            if (!p->can_afford(MORAK_Player::prepaid_type, nullptr, float(n), 1, 1, 1)) return;
        }
    }
    if (auto* h = world_ ? dynamic_cast<MORAK_Command_Handler*>(world_->command_processor.get()) : nullptr)
        h->command_buy_prepaid_stock(p->number, n);
}

void MORAK_Screen_Game::open_chat_dialog() {
    VOK_Player* p = viewer();
    // A player who has left the game (lost or resigned) no longer sends chat, unless the game is over.
    if (!game_over && !(p && p->game_status == 0 && !resigned)) {
        show_line0(3070, 243);
        return;
    }
    // If the service does not open a dialog, the plain entry line is used instead.
    if (!services_->open_chat_dialog()) open_chat_entry();
}

void MORAK_Screen_Game::open_quick_chat_dialog() {
    VOK_Player* p = viewer();
    // As the full dialog: only while the viewing player plays, or once the game is over.
    if (!game_over && !(p && p->game_status == 0 && !resigned)) {
        show_line0(3070, 243);
        return;
    }
    if (!services_->open_quick_chat_dialog()) open_chat_entry();
}

void MORAK_Screen_Game::toggle_minimap_tiles() {
    MORAK_Diamond_Map::terrain_off = !MORAK_Diamond_Map::terrain_off;
    // Every tile drawn anew: in the fill colour while the terrain is off.
    if (mini_map_) {
        mini_map_->full_redraw = 1;
        mini_map_->set_redraw(1);
    }
    set_redraw(1);
}

// Breaks up the formation of the first selected object and then cancels the current action. With
// flag 0 it also deals with the numbered unit groups; with flag 1 those stay as they are. The
// action is cancelled even when nothing is selected.
void MORAK_Screen_Game::ungroup_or_next(int flag) {
    if (services_->is_paused()) return;
    VOK_Player* p = viewer();
    VOK_Static_Object* s = selected_object();
    if (p && s) {
        if (auto* a = dynamic_cast<VOK_Action_Object*>(s)) a->play_command_sound();
        if (s->formation_id >= 0 && s->in_formation() && world_ && world_->command_processor)
            world_->command_processor->command_delete_formation(p->number, s->formation_id);
        if (flag == 0) {
            // The first selected object in a unit group brings the whole selection into that group;
            // with none in a group the selection leaves its groups.
            int group = -1;
            for (int i = 0; i < std::min(p->selection_count, int(VOK_Player::max_selection)) && group < 0;
                 ++i)
                if (const VOK_Static_Object* o = p->selection[i])
                    for (int g = 0; g < 10 && group < 0; ++g)
                        if (o->group_mask & (1u << g)) group = g;
            if (group >= 0)
                p->define_hot_group(group);
            else
                p->clear_hot_groups_of_selection();
        }
    }
    cancel_action();
}

// Code 78 empties the player's own buildings, with player value -1. Code 77 takes the player's
// units out of another's building, so it asks the selection search with its flag set and names the
// player whose units leave. The place -1, -1 means that no destination is given.
void MORAK_Screen_Game::unload_units(int code, int value) {
    if (services_->is_paused()) return;
    MORAK_Player* p = game_viewer();
    VOK_Static_Object* b = selected_object();
    if (!p || !b || b->type_code != 80) return;
    auto* h = world_ ? dynamic_cast<MORAK_Command_Handler*>(world_->command_processor.get()) : nullptr;
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!h || !p->get_selection(&list, &n, -1, -1, -1, -1, code == 77 ? 1 : 0, 0, 0)) return;
    h->command_unload(list, n, -1.0f, -1.0f, code == 77 ? 1 : 0, code == 77 ? value : -1);
}
