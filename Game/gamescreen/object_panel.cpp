// The selected-object panel: its model (what is shown), its poll and its clicks.
#include "Game/gamescreen/object_panel.h"

#include <algorithm>
#include <cstdio>

#include "Engine/data/master_static_object.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_objects.h"
#include "Platform/clock.h"

// Anchor 0 is unused; 1 name, 2 portrait, 3 hit-point bar, 4 hit-point text, 5 shield bar, 6 shield
// text, 7 owner's name, 8 owner's civilization, 9 stance, 10 attribute rows, 11 work area, 12 group
// grid, 13 dial.
const tpnl_obj_anchor tpnl_obj_layout[14] = {
    {{0, 0, 0}, {0, 0, 0}},           {{5, 60, 70}, {32, 40, 60}},      {{5, 60, 70}, {47, 55, 75}},
    {{5, 60, 70}, {89, 97, 117}},     {{48, 105, 115}, {84, 92, 112}},  {{5, 60, 70}, {99, 107, 127}},
    {{48, 105, 115}, {94, 102, 122}}, {{125, 180, 190}, {77, 85, 105}}, {{125, 180, 190}, {62, 70, 90}},
    {{125, 180, 190}, {122, 130, 150}}, {{10, 65, 75}, {107, 115, 135}}, {{100, 160, 170}, {42, 50, 70}},
    {{8, 63, 73}, {37, 45, 65}},      {{143, 203, 213}, {114, 122, 142}},
};

std::string tpnl_obj_format(int format, int a, int b, int c, int d) {
    char s[96];
    s[0] = 0;
    auto plus = [](char* out, size_t n, int p, int q) {
        if (p < q)
            std::snprintf(out, n, "%d+%d", p, q - p);
        else
            std::snprintf(out, n, "%d", p);
    };
    switch (format) {
    case 0: std::snprintf(s, sizeof s, "%d", a); break;
    case 1: plus(s, sizeof s, a, b); break;
    case 2: std::snprintf(s, sizeof s, "%d/%d", a, b); break;
    case 3: std::snprintf(s, sizeof s, "%d%%", a); break;
    case 4: {
        char l[40], r[40];
        plus(l, sizeof l, a, b);
        plus(r, sizeof r, c, d);
        std::snprintf(s, sizeof s, "%s/%s", l, r);
        break;
    }
    case 5:
        if (a < b) {
            if (c > 0)
                std::snprintf(s, sizeof s, "%d+%d (%d)", a, b - a, c);
            else
                std::snprintf(s, sizeof s, "%d+%d", a, b - a);
        } else if (c > 0) {
            std::snprintf(s, sizeof s, "%d (%d)", a, c);
        } else {
            std::snprintf(s, sizeof s, "%d", a);
        }
        break;
    case 6: std::snprintf(s, sizeof s, "%.2f", a * 0.01); break;
    default: break;
    }
    return s;
}

namespace {

int object_panel_width_class(int area_width) {
    if (area_width == 1024) return 1;
    if (area_width == 1280) return 2;
    return 0;
}

// Resource type to item icon and help id for resource rows; false when the type shows no row.
bool object_panel_resource_icon(int type, int* icon, int* help) {
    switch (type) {
    case 0: case 15: case 16: case 17: *icon = 2, *help = 42036; return true;
    case 1: *icon = 0, *help = 42037; return true;
    case 2: *icon = 1, *help = 42039; return true;
    case 3: *icon = 3, *help = 42038; return true;
    case 9: *icon = 5, *help = -1; return true;
    default: return false;
    }
}

int object_panel_round(float v) { return static_cast<int>(v + 0.5f); }

} // namespace

void tpnl_obj::set_player(VOK_Player* p) {
    player = p;
    VOK_Static_Object* o = p && p->selection_count > 0 ? p->selection[0] : nullptr;
    set_object_id(o ? o->id : -1);
}

void tpnl_obj::set_object_id(int32_t id) {
    object_id = id;
    snapshot_ = take();
    set_redraw(1);
}

VOK_Static_Object* tpnl_obj::shown_object() const {
    if (object_id < 0 || !player || !player->world) return nullptr;
    return player->world->get_object(object_id);
}

void tpnl_obj::add_row(int icon, int format, int a, int b, int c, int d, int help) {
    // Two rows fit the narrow panel, four the others.
    if (static_cast<int>(rows.size()) > (width_class == 0 ? 2 : 3)) return;
    rows.push_back({icon, tpnl_obj_format(format, a, b, c, d), help});
}

void tpnl_obj::build() {
    if (render_area) width_class = object_panel_width_class(render_area->width);
    const int wc = width_class;
    for (auto& it : items) it = tpnl_obj_item{};
    rows.clear();
    bars.clear();
    name_text.clear(), owner_text.clear(), hp_text.clear(), shield_text.clear();
    detail_shown = 0;
    VOK_Static_Object* o = shown_object();
    if (!o) object_id = -1;
    if (!o || !player || player->selection_count <= 0) return;

    if (player->selection_count > 1) {
        // The group grid: 40 x 40 items from anchor 12, d per row; a selection that three rows of d do
        // not hold gets e columns squeezed into the room of d. Too few columns for a squeeze keep the
        // plain step, and every row holds at least one item.
        const int gx = tpnl_obj_layout[12].x[wc], gy = tpnl_obj_layout[12].y[wc];
        int c = 0, first_kind = -1;
        bool one_kind = true;
        for (int i = 0; i < VOK_Player::max_selection; ++i) {
            const VOK_Static_Object* m = player->selection[i];
            if (!m) continue;
            ++c;
            const int kind = m->master ? m->master->interface_kind : 0;
            if (first_kind < 0) {
                first_kind = i;
            } else if (const VOK_Static_Object* f = player->selection[first_kind];
                       f->get_master_id() != m->get_master_id() && !(kind == 3 && f->master &&
                                                                     f->master->interface_kind == 3)) {
                one_kind = false;
            }
        }
        int d = std::max(1, (width - gx) / 41);
        // The column step as a fraction, so that positions truncate alike on every build.
        int step_num = 41, step_den = 1;
        if (3 * d < c) {
            const int e = (2 * c + 3) / 6; // c / 3 rounded
            const int divisor = 3 * e >= c ? e - 1 : e;
            if (divisor > 0) step_num = 41 * std::max(0, d - 1), step_den = divisor;
            d = std::max(1, 3 * e < c ? e + 1 : e);
        }
        // The slots are walked from the last; member k (in selection order) stands at column k mod d
        // and row k div d.
        int item = 0, k = c;
        for (int i = VOK_Player::max_selection - 1; i >= 0 && item < item_count; --i) {
            const VOK_Static_Object* m = player->selection[i];
            if (!m) continue;
            --k;
            tpnl_obj_item& it = items[item++];
            it.x = gx + (k % d) * step_num / step_den;
            it.y = gy + 41 * (k / d);
            it.w = it.h = 40;
            it.frame = m->master ? m->master->icon_id : -1;
            it.help_id = one_kind ? 42121 : 42122;
            it.name_id = m->master ? m->master->name_string_id : 0;
            it.code = -2;
            it.value = m->id;
            it.active = 1;
        }
        return;
    }

    detail_shown = 1;
    const VOK_Master_Static_Object* m = o->master;
    if (m && m->name) name_text = *m->name;
    const bool own = o->owner == player;
    if (o->owner && o->owner->number != 0) owner_text = o->owner->name;
    const int max_hp = m ? m->hit_points : 0;
    const int hp = static_cast<int>(o->hit_points);
    if (hp > 0) hp_text = tpnl_obj_format(2, hp, max_hp, 0, 0);
    const int shield = static_cast<int>(o->shield_points);
    if (shield > 0) shield_text = tpnl_obj_format(2, shield, max_hp, 0, 0);
    if (hp >= 1 && max_hp >= 1) {
        const int fill = std::clamp(hp * 40 / max_hp, 0, 40);
        bars.push_back({"hp", tpnl_obj_layout[3].x[wc], tpnl_obj_layout[3].y[wc], 40, 4, fill});
    }
    if (shield > 0 && max_hp >= 1) {
        const int fill = std::clamp(shield * 40 / max_hp, 0, 40);
        bars.push_back({"shield", tpnl_obj_layout[5].x[wc], tpnl_obj_layout[5].y[wc], 40, 4, fill});
    }

    // The attribute rows by interface kind.
    const int kind = m ? m->interface_kind : 0;
    auto* combat = dynamic_cast<VOK_Combat_Object*>(o);
    auto* game = dynamic_cast<MORAK_Combat_Object*>(o);
    int attack = 0, attack_base = 0, armour = 0, armour_base = 0, armour2 = 0, armour2_base = 0;
    float range = 0.0f, range_base = 0.0f;
    if (combat) {
        combat->get_attack_values(&attack, &attack_base);
        combat->get_armor_values(&armour, &armour_base);
        combat->get_range_values(&range, &range_base);
    }
    if (game) game->get_armor_values_kind3(&armour2, &armour2_base);
    const int amount = object_panel_round(o->resource_amount);
    int icon = -1, help = -1;
    switch (kind) {
    case 3: case 4: case 5: case 6: case 7: case 9:
        if (combat && (kind == 3 || kind == 4 || kind == 7)) add_row(7, 1, attack_base, attack, 0, 0, 42024);
        if (combat && (armour >= 1 || armour2 >= 1 || kind == 4 || kind == 6 || kind == 7))
            add_row(8, 4, armour_base, armour, armour2_base, armour2, 42025);
        if (combat && (kind == 4 || kind == 6 || kind == 7) && range > 0.99f)
            add_row(6, 1, static_cast<int>(range_base), static_cast<int>(range), 0, 0, 42026);
        if (own && m && (m->selection_flags & 1) == 0 && m->garrison_capacity > 0)
            add_row(4, 2, o->get_contents_count(), m->garrison_capacity, 0, 0, 42028);
        else if (own && amount >= 1 && object_panel_resource_icon(o->resource_type, &icon, &help))
            add_row(icon, 0, amount, 0, 0, 0, help);
        break;
    case 1:
        if (object_panel_resource_icon(o->resource_type, &icon, &help)) add_row(icon, 0, amount, 0, 0, 0, help);
        break;
    case 2: case 8: case 10: case 11:
        if (own && m && m->garrison_capacity > 0)
            add_row(4, 2, o->get_contents_count(), m->garrison_capacity, 0, 0, 42028);
        if (combat && attack >= 1) add_row(7, 5, attack_base, attack, 0, 0, 42041);
        if (combat && static_cast<int>(range) >= 1)
            add_row(6, 1, static_cast<int>(range_base), static_cast<int>(range), 0, 0, 42026);
        break;
    default: break;
    }
}

void tpnl_obj::draw() {
    build();
    if (!render_area || !visible || !active) {
        redraw_level = 0;
        return;
    }
    if (parent) {
        RECT r{x, y, x + width - 1, y + height - 1};
        parent->draw_rect_for_child(&r);
    }
    if (!render_area->lock("tpnl_obj::draw", 1)) return;
    if (detail_shown) {
        const tpnl_obj_anchor& p = tpnl_obj_layout[2];
        render_area->fill_rect(x + p.x[width_class], y + p.y[width_class], x + p.x[width_class] + 35,
                               y + p.y[width_class] + 35, 0);
        for (const tpnl_obj_bar& b : bars) {
            render_area->fill_rect(x + b.x, y + b.y, x + b.x + b.w - 1, y + b.y + b.h - 1, 36);
            if (b.fill_w > 0)
                render_area->fill_rect(x + b.x, y + b.y, x + b.x + b.fill_w - 1, y + b.y + b.h - 1,
                                       b.name == "hp" ? 241 : 243);
        }
    }
    for (const tpnl_obj_item& it : items)
        if (it.active) render_area->fill_rect(x + it.x, y + it.y, x + it.x + it.w - 1, y + it.y + it.h - 1, 0);
    render_area->unlock("tpnl_obj::draw");
    redraw_level = 0;
}

tpnl_obj::Snapshot tpnl_obj::take() const {
    Snapshot s;
    const VOK_Static_Object* o = shown_object();
    s.id = o ? o->id : -1;
    s.selection_count = player ? player->selection_count : 0;
    if (!o) return s;
    s.owner = o->owner ? o->owner->number : -1;
    s.master_id = o->get_master_id();
    s.contents = o->get_contents_count();
    s.resource_type = o->resource_type;
    s.amount = object_panel_round(o->resource_amount);
    s.hp = static_cast<int>(o->hit_points);
    s.shield = static_cast<int>(o->shield_points);
    for (int i = 0; player && i < VOK_Player::max_selection; ++i)
        if (player->selection[i]) s.hp_total += static_cast<int>(player->selection[i]->hit_points);
    return s;
}

int tpnl_obj::poll_changes() {
    const Snapshot now_values = take();
    const Snapshot& old = snapshot_;
    int change = 0;
    if (now_values.id != old.id || now_values.selection_count != old.selection_count ||
        now_values.owner != old.owner || now_values.master_id != old.master_id ||
        now_values.contents != old.contents || now_values.resource_type != old.resource_type ||
        (now_values.amount != old.amount && (now_values.amount == 0 || old.amount == 0)))
        change = 2;
    else if (now_values.amount != old.amount || now_values.hp != old.hp || now_values.shield != old.shield ||
             now_values.hp_total != old.hp_total)
        change = 1;
    if (change) {
        snapshot_ = now_values;
        set_redraw(1);
        if (change == 2 && parent) parent->action(this, 1, 0, 0);
    }
    return change;
}

int tpnl_obj::handle_idle() {
    panel::handle_idle();
    if (!active) return 0;
    const uint32_t t = now ? now() : timeGetTime();
    if (t - last_poll_time < poll_interval) return 0;
    last_poll_time = t;
    // The selection moved on: the panel follows it.
    VOK_Static_Object* first = player && player->selection_count > 0 ? player->selection[0] : nullptr;
    const int32_t id = first ? first->id : -1;
    if (id != object_id) {
        set_object_id(id);
        if (parent) parent->action(this, 1, 0, 0);
        return 1;
    }
    // Another player's object out of the viewer's sight under fog leaves the selection.
    if (VOK_Static_Object* o = shown_object(); o && hidden_from_viewer(o)) {
        player->unselect_object(o);
        return 1;
    }
    return poll_changes() != 0;
}

bool tpnl_obj::hidden_from_viewer(const VOK_Static_Object* o) const {
    if (!player || !player->world || o->owner == player || o->get_master_id() == 45 || o->is_type_set_1() ||
        !player->world->get_fog_of_war())
        return false;
    if (o->type_code >= 50 && (o->get_seen_mask() & player->visible_mask) != 0) return false;
    const int visibility = player->visible_map
                               ? player->visible_map->get_visibility(static_cast<int>(o->x), static_cast<int>(o->y))
                               : 0;
    return visibility != visibility_visible;
}

int tpnl_obj::find_item(int px, int py) const {
    for (int i = item_count - 1; i >= 0; --i) {
        const tpnl_obj_item& it = items[i];
        if (it.active && px >= it.x && px <= it.x + it.w - 1 && py >= it.y && py <= it.y + it.h - 1) return i;
    }
    return -1;
}

int tpnl_obj::left_down_action(int px, int py, int, int) {
    pressed_item = find_item(px - x, py - y);
    if (pressed_item < 0) return 0;
    pressing = 1;
    set_redraw(1);
    capture_mouse();
    return 1;
}

int tpnl_obj::left_drag_action(int px, int py, int, int) {
    if (pressed_item < 0) return 0;
    const int over = find_item(px - x, py - y) == pressed_item;
    if (over != pressing) pressing = over, set_redraw(1);
    return 1;
}

int tpnl_obj::left_up_action(int px, int py, int ctrl, int shift) {
    release_mouse();
    const int pressed = pressed_item;
    pressed_item = -1;
    if (pressed < 0) return 0;
    const bool over = find_item(px - x, py - y) == pressed;
    pressing = 0;
    if (!over) return 1;
    const tpnl_obj_item it = items[pressed];
    set_redraw(1);
    if (it.code == -2) {
        // A selection member, found again by id: a member that is gone does nothing.
        VOK_Static_Object* member = player && player->world ? player->world->get_object(it.value) : nullptr;
        if (!member) return 1;
        if (!ctrl && !shift) {
            player->clear_selection();
            player->select_object(member, 0);
            return 1;
        }
        // ctrl alone drops the member; shift keeps only its kind; ctrl with shift drops its kind.
        const int kind = member->get_master_id();
        std::vector<VOK_Static_Object*> drop;
        for (int i = 0; i < VOK_Player::max_selection; ++i) {
            VOK_Static_Object* s = player->selection[i];
            if (!s) continue;
            const bool same = s->get_master_id() == kind;
            if ((ctrl && !shift && s == member) || (shift && !ctrl && !same) || (ctrl && shift && same))
                drop.push_back(s);
        }
        for (VOK_Static_Object* s : drop) player->unselect_object(s);
        return 1;
    }
    if (it.code != -3 && it.code != -4 && parent) parent->action(this, 2, it.code, it.value);
    return 1;
}

int tpnl_obj::find_help_id(int px, int py, int rollover_text, int* name_id) const {
    const int k = rollover_text ? 1000 : 0;
    const int wc = width_class;
    if (name_id) *name_id = 0;
    auto within = [&](int ax, int ay, int w, int h) { return px >= ax && px <= ax + w && py >= ay && py <= ay + h; };
    auto at = [&](int anchor, int w, int h) {
        return within(tpnl_obj_layout[anchor].x[wc], tpnl_obj_layout[anchor].y[wc], w, h);
    };
    auto with = [&](int id) { return id < 0 ? 0 : id + k; };
    if (detail_shown) {
        if (at(2, 40, 40)) return with(42020);
        if (at(3, 40, 4) || at(4, 50, 10)) return with(42021);
        if (at(5, 40, 4) || at(6, 50, 10)) return with(42206);
    }
    // The status marks: shielded, area mark, cloaked, detector.
    static const int16_t mark_x[4][3] = {{8, 71, 78}, {29, 93, 107}, {51, 117, 136}, {71, 139, 162}};
    const int mark_y = wc == 2 ? 11 : 5;
    for (int i = 0; i < 4; ++i)
        if (within(mark_x[i][wc], mark_y, 18, 18)) return with(42207 + i);
    const int item = find_item(px, py);
    if (item >= 0) {
        if (name_id) *name_id = items[item].name_id;
        return with(items[item].help_id);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (within(tpnl_obj_layout[10].x[wc], tpnl_obj_layout[10].y[wc] + 18 * static_cast<int>(i), 100, 20))
            return with(rows[i].help_id);
    return 0;
}

std::string tpnl_obj::report() {
    build();
    char line[256];
    std::string out = "object " + std::to_string(object_id) + "\n";
    if (detail_shown) {
        const VOK_Static_Object* o = shown_object();
        out += "kind " + std::to_string(o && o->master ? o->master->interface_kind : 0) + "\n";
        out += "name " + name_text + "\n";
        out += "owner " + (owner_text.empty() ? std::string("-") : owner_text) + "\n";
        out += "hp " + (hp_text.empty() ? std::string("-") : hp_text) + "\n";
        if (!shield_text.empty()) out += "shield " + shield_text + "\n";
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        std::snprintf(line, sizeof line, "row %zu icon %d help %d text %s\n", i, rows[i].icon, rows[i].help_id,
                      rows[i].text.c_str());
        out += line;
    }
    for (const tpnl_obj_bar& b : bars) {
        std::snprintf(line, sizeof line, "bar %s %d %d %d %d fill %d\n", b.name.c_str(), b.x, b.y, b.w, b.h,
                      b.fill_w);
        out += line;
    }
    for (int i = 0; i < item_count; ++i) {
        const tpnl_obj_item& it = items[i];
        if (!it.active) continue;
        std::snprintf(line, sizeof line, "item %d %d %d %d %d code %d value %d help %d\n", i, it.x, it.y, it.w,
                      it.h, it.code, it.value, it.help_id);
        out += line;
    }
    return out;
}
