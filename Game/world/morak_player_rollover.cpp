// The selection's command mask: what the player's own selected objects can carry out, folded into
// one mask for the pointer's cursor and rollover text.
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Game/units/morak_building.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <array>
#include <initializer_list>

// Each bit is something an object of the class can do, tested later by get_rollover_info. For
// example 0x10187 sets bits 0, 1, 2, 7, 8 and 16. A class not listed adds nothing.
uint32_t MORAK_Player::selection_class_mask(int object_class) {
    switch (object_class) {
    case 1: return 0x40002;
    case 9: case 10: case 11: case 13: case 15: case 16: case 36: case 37: case 38: case 39: case 40:
    case 43: case 48: case 62: case 63: case 64: return 0x1;
    case 14: return 0x60;
    case 32: case 33: case 34: case 35: return 0x3;
    case 44: case 47: case 49: case 52: case 55: case 56: return 0x10103;
    case 46: case 51: return 0x10102;
    case 50: return 0x10187;
    case 53: return 0x103;
    case 54: return 0x10112;
    case 57: case 61: return 0x102;
    case 58: return 0x10163;
    default: return 0;
    }
}

// Joins the bits of the selected objects by OR, so one capable object is enough for the whole
// selection. The result replaces the old mask, and an empty selection leaves 0.
void MORAK_Player::update_selection_command_mask() {
    uint32_t mask = 0;
    int seen = 0;
    // The slots may have gaps, so the loop ends once selection_count filled slots were seen, not
    // at the first empty one.
    for (int i = 0; i < max_selection && seen < selection_count; ++i) {
        const VOK_Static_Object* o = selection[i];
        if (!o) continue;
        ++seen;
        // Objects of other players count as seen but add no bits.
        if (!o->owner || o->owner->number != number || !o->master) continue;
        const int cls = o->master->object_class;
        const int id = o->master->id;
        mask |= selection_class_mask(cls);
        const bool carries = o->resource_amount > 0.0f;
        // The cargo bits 11, 12, 13 and 17 are matched against the buildings that take that
        // resource in the drop-off check of get_rollover_info. Resource types 0, 15, 16 and 17
        // share bit 11.
        if (cls == 58 && carries) {
            switch (o->resource_type) {
            case 0: case 15: case 16: case 17: mask |= 1u << 11; break;
            case 1: mask |= 1u << 12; break;
            case 2: mask |= 1u << 13; break;
            case 3: mask |= 1u << 17; break;
            default: break;
            }
        } else if (id == 13 && carries) {
            // Bit 14 pairs with master id 45 in the drop-off check.
            mask |= 1u << 14;
        } else if (cls == 51) {
            // Bit 15 pairs with master id 104 there, whether or not the object carries anything.
            mask |= 1u << 15;
        }
        // These ids gain bit 0 on top of whatever their class gives.
        if (id == 79 || id == 196 || (id >= 234 && id <= 236)) mask |= 1u;
    }
    selection_command_mask = mask;
}

// ---- the rollover cursor and help string ----

namespace {

// One class's (kind, string) pairs by relation: self, nature, ally, neutral, enemy.
struct Rollover_Entry {
    // Both arrays start at zero, so a class without a row has no action and no string.
    int16_t kind[5] = {};
    int16_t text[5] = {};
};

// The ten numbers alternate kind and string, relation by relation. The class list is only
// borrowed, so a row must not be kept beyond the fill_rows call it is written in.
struct Rollover_Row {
    std::initializer_list<int> classes;
    int16_t pairs[10];
};

using Rollover_Table = std::array<Rollover_Entry, 65>;

// A row overwrites all five pairs of its classes, zeros included, so a later row replaces an
// earlier one completely. Classes index the table unchecked and must lie within 0 to 64.
void fill_rows(Rollover_Table& table, std::initializer_list<Rollover_Row> rows) {
    for (const Rollover_Row& row : rows)
        for (const int cls : row.classes)
            for (int k = 0; k < 5; ++k) {
                table[static_cast<size_t>(cls)].kind[k] = row.pairs[2 * k];
                table[static_cast<size_t>(cls)].text[k] = row.pairs[2 * k + 1];
            }
}

// The selection table of the one-button mouse; "0, 0" is no action.
Rollover_Table one_button_selection_table() {
    Rollover_Table t{};
    const std::initializer_list<int> classes_11 = {11, 16, 32, 33, 34, 35, 36, 37, 38, 39, 47, 48, 63, 64};
    fill_rows(t, {
        {{0}, {0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
        {{1}, {9, 3729, 9, 3729, 9, 3729, 0, 0, 0, 0}},
        {{2, 44, 50, 51, 52, 54, 55, 56, 57}, {4, 3700, 3, 0, 4, 3700, 8, 3701, 8, 3701}},
        {{3, 4, 5, 60}, {0, 0, 9, 3710, 0, 0, 0, 0, 0, 0}},
        {{6}, {5, 3713, 3, 0, 5, 3713, 1, 3703, 1, 3703}},
        {{7}, {6, 3727, 0, 0, 6, 3727, 1, 3702, 1, 3702}},
        {{8}, {5, 3735, 3, 0, 5, 3735, 8, 3702, 8, 3702}},
        {{9, 10}, {11, 3714, 3, 0, 11, 3714, 8, 3701, 8, 3701}},
        {classes_11, {5, 3735, 3, 0, 5, 3735, 8, 3701, 8, 3701}},
        {{12, 40, 45}, {5, 3735, 0, 0, 5, 3735, 0, 0, 0, 0}},
        {{13, 43, 62}, {5, 3735, 6, 0, 5, 3735, 0, 0, 0, 0}},
        {{14, 15}, {5, 3735, 3, 0, 5, 3735, 8, 3704, 8, 3704}},
        {{17}, {2, 3706, 3, 0, 2, 3706, 8, 3704, 8, 3704}},
        {{18}, {11, 3714, 3, 0, 11, 3714, 8, 3702, 8, 3702}},
        {{21}, {0, 0, 3, 0, 0, 0, 3, 0, 3, 0}},
        {{23, 24, 25}, {0, 0, 6, 3707, 0, 0, 0, 0, 0, 0}},
        {{27}, {0, 0, 6, 3709, 0, 0, 0, 0, 0, 0}},
        {{28}, {0, 0, 3, 3722, 0, 0, 0, 0, 0, 0}},
        {{29}, {0, 0, 6, 3712, 0, 0, 0, 0, 0, 0}},
        {{30}, {0, 0, 6, 3711, 0, 0, 0, 0, 0, 0}},
        {{31}, {0, 0, 6, 3708, 0, 0, 0, 0, 0, 0}},
        {{46}, {4, 3700, 3, 0, 4, 3700, 1, 3701, 1, 3701}},
        {{49}, {4, 3735, 6, 0, 4, 3735, 0, 0, 0, 0}},
        {{53}, {12, 3706, 3, 0, 12, 3706, 8, 3701, 8, 3701}},
        {{58, 61}, {5, 3700, 3, 0, 5, 3700, 8, 3701, 8, 3701}},
        {{59}, {2, 3706, 3, 0, 2, 3706, 8, 3701, 8, 3701}},
    });
    return t;
}

// The selection table of the other mouse styles: the one-button table's strings raised by 200, with
// rows of its own.
Rollover_Table two_button_selection_table() {
    // The copied strings are raised before the rows below are written, because those already
    // contain the 200: 3729 becomes 3929 in the copy, and class 1 is written with 3929 directly.
    // Zero stays zero, since it means no string.
    Rollover_Table t = one_button_selection_table();
    for (Rollover_Entry& e : t)
        for (int16_t& s : e.text)
            if (s != 0) s = static_cast<int16_t>(s + 200);
    // A row here can change the kind as well: against an enemy, class 8 goes from kind 8 to kind 1
    // and so loses the fallback to kind 7.
    fill_rows(t, {
        {{0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1}, {9, 3929, 9, 3929, 9, 3929, 9, 3929, 9, 3929}},
        {{8}, {5, 3935, 3, 0, 5, 3935, 1, 3902, 1, 3902}},
        {{9, 10}, {11, 3914, 3, 0, 11, 3914, 8, 3902, 8, 3902}},
        {{11, 12, 13, 16, 37, 38, 39, 40}, {5, 3935, 3, 0, 5, 3935, 8, 3904, 8, 3904}},
        {{43, 45, 62}, {5, 3935, 3, 0, 5, 3935, 8, 3901, 8, 3901}},
        {{49}, {4, 3935, 3, 0, 4, 3935, 8, 3901, 8, 3901}},
    });
    return t;
}

// The table without a selection: no actions, strings for own objects and nature's alone.
Rollover_Table no_selection_table(bool one_button) {
    // All kinds stay 0, so look_up takes its first case and yields a string, with the other
    // relations left empty.
    Rollover_Table t{};
    auto set = [&](std::initializer_list<int> classes, int self, int nature) {
        for (const int cls : classes) {
            t[static_cast<size_t>(cls)].text[0] = static_cast<int16_t>(self);
            t[static_cast<size_t>(cls)].text[1] = static_cast<int16_t>(nature);
        }
    };
    set({1, 4, 27, 60}, 3829, 3829);
    set({6, 18}, 3801, 0);
    set({7}, 3827, 0);
    set({8}, 3810, 0);
    set({9, 10}, 3808, 0);
    set({11, 12, 13, 14, 15, 16, 17, 37, 38, 39, 40}, 3804, 0);
    set({23, 24, 25}, 0, 3821);
    set({28}, 3820, 3820);
    set({29}, 3825, 3825);
    set({30}, 3824, 3824);
    set({31}, 3822, 3822);
    set({32, 33, 35, 36}, 3805, 0);
    set({34}, 3809, 0);
    set({43, 44, 45, 46, 47, 48, 49, 52, 53, 54, 55, 56, 57, 59, 61, 62, 63, 64}, 3803, 0);
    set({50, 51}, 3806, 0);
    set({58}, 3800, 0);
    // Must follow the long list above, which gives class 62 the string 3803; with the other mouse
    // styles this replaces it.
    if (!one_button) set({62}, 3805, 0);
    return t;
}

const Rollover_Table& rollover_table(bool one_button, bool with_selection) {
    // Built once, on the first call. The order must match the index below: one-button with and
    // without a selection at 0 and 1, the other styles at 2 and 3.
    static const Rollover_Table tables[4] = {one_button_selection_table(), no_selection_table(true),
                                             two_button_selection_table(), no_selection_table(false)};
    return tables[(one_button ? 0 : 2) + (with_selection ? 0 : 1)];
}

} // namespace

// Returns 1 when there is an answer and 0 when not, writing cursor and string in both cases where
// the pointers are given. The mouse mode is asked first, then the object under the mouse with the
// selection's mask, and last the table without a selection.
int MORAK_Player::get_rollover_info(int over_object, int32_t object_id, int, int, int, int* cursor_out,
                                    int* string_out) {
    int cursor = 0, text = 0;
    // Captures by reference, so it hands out whatever cursor and text hold at the moment of the
    // call.
    auto answer = [&](int result) {
        if (cursor_out) *cursor_out = cursor;
        if (string_out) *string_out = text;
        return result;
    };
    // In a world of another type there are no services: the mouse mode counts as 0 and the strings
    // are those of the other mouse styles.
    auto* w = dynamic_cast<MORAK_World*>(world);
    MORAK_Game_Services* app = w ? &w->game_services() : nullptr;
    const bool one_button = app && app->get_mouse_style() == 1;
    // Added to the one-button string numbers, so 3715 becomes 3915 with the other mouse styles.
    const int e = one_button ? 0 : 200;
    // The mouse mode decides first, whatever lies under the mouse.
    int mode_value = 0;
    switch (app ? app->get_mouse_mode(&mode_value) : 0) {
    case 7: case 104: cursor = 7; return answer(1);
    case 100: cursor = 8; return answer(1);
    case 105: cursor = 15, text = 3715 + e; return answer(1);
    case 106: cursor = 11, text = 3719 + e; return answer(1);
    case 107: cursor = 9, text = 3718 + e; return answer(1);
    case 109: case 125: cursor = 18, text = 3721 + e; return answer(1);
    case 111: cursor = 18, text = 3720 + e; return answer(1);
    case 113: cursor = 14; return answer(1);
    case 136: cursor = 10, text = 3717 + e; return answer(1);
    default: break;
    }
    // Tested after the modes, which answer even with nothing under the mouse.
    if (!over_object || !world) return answer(0);
    VOK_Static_Object* o = world->get_object(object_id);
    if (!o) return answer(0);
    // An annex stands for its head building.
    if (const auto* b = dynamic_cast<const MORAK_Building_Object*>(o); b && b->type_code == 80 && b->proxy_id >= 0)
        if (VOK_Static_Object* head = world->get_object(b->proxy_id)) o = head;
    // A copy under fog shows the type and owner it copied; the rest comes from the object when it
    // still stands.
    const VOK_Master_Static_Object* master = o->master;
    const VOK_Player* owner = o->owner;
    VOK_Static_Object* subject = o;
    if (o->type_code == 25) {
        const auto* copy = dynamic_cast<const VOK_Doppleganger_Object*>(o);
        // If the cast fails, master and owner become null and the check below ends the call with
        // 0.
        master = copy ? copy->source_master : nullptr;
        owner = copy ? copy->source_owner : nullptr;
        if (copy && copy->get_source()) subject = copy->get_source();
    }
    if (!master || !owner) return answer(0);
    const int owner_number = owner->number;
    if (owner_number < 0 || owner_number >= world->player_count() || owner_number >= max_players) return answer(0);
    const int master_id = master->id, cls = master->object_class;
    const float max_hp = master->hit_points;
    const int capacity = master->garrison_capacity;
    const int state = subject->state;
    const float hp = subject->hit_points;
    const int held = subject->get_contents_count();
    // An object with less than one whole hit point does not count as damaged, so neither repair
    // nor kind 4 is offered for it.
    const bool damaged = vok_trunc(hp) >= 1 && hp < max_hp;

    // Computed anew on each call, because cargo and ownership can change while the selection stays
    // the same.
    update_selection_command_mask();
    // A working copy: kind 11 clears a bit for the object under the mouse without touching the
    // stored mask.
    uint32_t mask = selection_command_mask;
    // A selection that can do nothing is treated like no selection.
    bool with_selection = selection_count != 0 && mask != 0;
    // Picks the column of the table. Ownership is tested first, so player 0 sees its own objects
    // as its own and not as nature's; a relation outside 2 to 4 gives -1.
    const int relation = owner_number == number ? 0 : owner_number == 0 ? 1 : [&] {
        switch (get_relation(owner_number)) {
        case 2: return 2;
        case 3: return 3;
        case 4: return 4;
        default: return -1;
        }
    }();
    auto bit = [&](int b) { return (mask >> b & 1u) != 0; };
    // Looks up the action and sets cursor and text. It returns 1 even if the action's conditions
    // fail and both stay 0, which the second pass at the end relies on; 0 means that the class or
    // relation has no entry.
    auto look_up = [&]() -> int {
        if (cls < 0 || cls > 64) return 0;
        const Rollover_Entry& entry = rollover_table(one_button, with_selection)[static_cast<size_t>(cls)];
        // The repair check comes before the table's action.
        if (bit(5) && subject->can_be_repaired_by(number) && (!(master->flag_byte() & 1) || !bit(1))) {
            cursor = 3, text = 3733 + e;
            return 1;
        }
        // Comes after the repair check, which needs no relation.
        if (relation < 0) return 0;
        // Not constant, since three kinds pass on to another one below.
        int kind = entry.kind[relation];
        const int t = entry.text[relation];
        int r = 0;
        if (kind >= 13) return 1;
        // There must be room for at least one more: 9 of 10 held passes, 10 of 10 does not.
        auto garrison_test = [&](int with_cursor) {
            if (capacity > 0 && held < capacity) cursor = with_cursor, text = t + r;
        };
        // Runs again only when a kind hands over: 8 to 7, 9 to 1, 11 to 10. Those three targets
        // return, so the loop ends after two rounds at most.
        for (;;) {
            switch (kind) {
            case 0:
                if (owner_number != number) {
                    text = t + r;
                } else if (master_id == 357) {
                    // Without a selection no bit is set, so the plain string 3830 is the answer.
                    // It carries no e and is the same for all mouse styles.
                    if (bit(6) && bit(0)) cursor = 3, text = 3730 + e;
                    else text = 3830;
                } else if (master_id == 278) {
                    // Here bit 0 must be missing, the opposite of id 357.
                    if (bit(6) && !bit(0)) cursor = 3, text = 3731 + e;
                    else text = 3831;
                } else {
                    text = t + r + (master_id == 199 ? 1 : 0);
                }
                return 1;
            case 1:
            case 8:
                // Objects in state 3 or above are no target.
                if (bit(0) && state < 3) {
                    cursor = 4, text = t + r;
                    return 1;
                }
                if (kind == 8) {
                    // Without bit 0 or a valid target, kind 7 is tried with strings 50 higher, so
                    // 3701 becomes 3751.
                    kind = 7, r = 50;
                    continue;
                }
                return 1;
            case 2:
                if (bit(1)) garrison_test(16);
                return 1;
            case 3:
                if (bit(2)) cursor = 5, text = t + r;
                return 1;
            case 4:
                if (bit(4) && damaged) cursor = 5, text = t + r;
                return 1;
            case 5:
                if (bit(5)) {
                    // An object in state 0 has its own string, 50 higher, but still shows it only
                    // when damaged.
                    if (state == 0) r = 50;
                    if (damaged) cursor = 3, text = t + r;
                }
                return 1;
            case 6:
            case 9:
                if (bit(6)) {
                    // With bit 6 set, bit 0 decides which objects qualify: without it only id 199
                    // and classes 23 to 25 do.
                    if (bit(0)) {
                        if (master_id == 50 && state == 0) cursor = 3, text = 3755 + e;
                        else if (master_id != 199) cursor = 3, text = t + r;
                    } else if (master_id == 199) {
                        cursor = 3, text = (state == 0 ? 3724 : 3728) + e;
                    } else if (cls == 23 || cls == 24 || cls == 25) {
                        cursor = 3, text = t + r;
                    }
                    return 1;
                }
                if (kind == 9) {
                    // Reached only without bit 6. Class 1 then shows 3779 in place of 3729, if bit
                    // 0 and the state allow it.
                    kind = 1, r = 50;
                    continue;
                }
                return 1;
            case 7:
                if (bit(7)) {
                    // Classes 50 and 64 need attribute 27 above zero. Class 18 needs attribute 87,
                    // and its ids 109 and 276 are barred in any case.
                    const bool barred = ((cls == 50 || cls == 64) && !(attribute(27) > 0.0f)) ||
                                        (cls == 18 && (!(attribute(87) > 0.0f) || master_id == 109 || master_id == 276));
                    if (!barred) cursor = 5, text = t + r;
                }
                return 1;
            case 10:
                if (bit(18) && state == 2 && capacity > 0 && held < capacity) cursor = 14, text = 3725 + e;
                return 1;
            case 11: {
                // Asks the owner's relation towards this player, while the table column came from
                // this player's relation towards the owner. Both must be 2 for another player's
                // building.
                if (owner_number != number && owner->get_relation(number) != 2) return 1;
                if (master_id == 319) {
                    kind = 10;
                    continue;
                }
                // Takes away bit 8, so the garrison check below fails for this id while the
                // drop-off with bit 15 remains possible.
                if (master_id == 104) mask &= ~(1u << 8);
                const bool one_click = app && app->get_one_click_garrison() != 0;
                // Each check answers 1 when it chose something.
                auto drop_off = [&] {
                    if (state == 2) {
                        // Id 109 accepts the resources of bits 11, 12, 13 and 17; the other ids
                        // accept one each. Bit 14 goes to id 45 alone.
                        const bool main = master_id == 109;
                        if ((bit(11) && (main || master_id == 68)) || (bit(12) && (main || master_id == 562)) ||
                            (bit(13) && (main || master_id == 584)) || (bit(17) && (main || master_id == 323)) ||
                            (bit(14) && master_id == 45)) {
                            cursor = 3, text = 3723 + e;
                            return true;
                        }
                        if (bit(15) && master_id == 104) {
                            cursor = 3, text = 3732 + e;
                            return true;
                        }
                    }
                    if (bit(5)) {
                        // State 0 is answered before the damage check, so such a building shows
                        // 3755 whatever its hit points.
                        if (state == 0 && master_id != 199) {
                            cursor = 3, text = 3755 + e;
                            return true;
                        }
                        if (damaged) {
                            cursor = 3, text = 3705 + e;
                            return true;
                        }
                    }
                    return false;
                };
                auto garrison = [&] {
                    // Needs state 2, bit 8 and a free place.
                    if (state != 2 || capacity <= 0 || !bit(8) || held >= capacity) return false;
                    if (one_click) {
                        cursor = 14, text = 3734 + e;
                    } else {
                        text = t + r;
                        // Without one-click garrison the string alone is shown, and the cursor
                        // changes only while Alt is held.
                        if (app && app->alt_held()) cursor = 14;
                    }
                    return true;
                };
                // The setting swaps the order: with one click the garrison wins over drop-off and
                // repair, otherwise it is tried only when those choose nothing.
                if (one_click) {
                    if (!garrison()) drop_off();
                } else if (!drop_off()) {
                    garrison();
                }
                return 1;
            }
            case 12:
                if (bit(16) && cls == 53) garrison_test(16);
                return 1;
            default: return 1;
            }
        }
    };
    if (!look_up()) return answer(0);
    if (with_selection && cursor == 0 && text == 0) {
        // Nothing the selection can do here: the mask is cleared and the table without a selection
        // answers.
        selection_command_mask = 0;
        // With the working mask empty, neither the repair check nor any action can answer in the
        // second pass, and the flag below switches look_up to the other table. Both are seen there
        // because the lambda captures by reference.
        mask = 0;
        with_selection = false;
        if (!look_up()) return answer(0);
    }
    return answer(1);
}
