// The selected-object panel: its model (what is shown), its drawing, its poll and its clicks.
#include "Game/gamescreen/object_panel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Engine/data/master_combat_object.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_list.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_renderer.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/panel_host.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_player.h"
#include "Platform/clock.h"

// Anchor 0 is unused; 1 name, 2 portrait, 3 hit-point bar, 4 hit-point text, 5 shield bar, 6 shield
// text, 7 owner's name, 8 owner's civilization, 9 stance, 10 attribute rows, 11 work area, 12 group
// grid, 13 dial.
const tpnl_obj_anchor tpnl_obj_layout[14] = {
    {{0, 0, 0}, {0, 0, 0}},           {{5, 60, 70}, {32, 40, 60}},
    {{5, 60, 70}, {47, 55, 75}},      {{5, 60, 70}, {89, 97, 117}},
    {{48, 105, 115}, {84, 92, 112}},  {{5, 60, 70}, {99, 107, 127}},
    {{48, 105, 115}, {94, 102, 122}}, {{125, 180, 190}, {77, 85, 105}},
    {{125, 180, 190}, {62, 70, 90}},  {{125, 180, 190}, {122, 130, 150}},
    {{10, 65, 75}, {107, 115, 135}},  {{100, 160, 170}, {42, 50, 70}},
    {{8, 63, 73}, {37, 45, 65}},      {{143, 203, 213}, {114, 122, 142}},
};

// Checks a printf format before it is used with a single argument. It skips "%%", then flags,
// digits and dots, and demands that what follows is the given conversion. With 's', "Locked %s
// (100%%)" passes; "%s %s" fails on the count of two, "%d" on the wrong letter, and a lone "%" at
// the end fails because nothing follows it. Length letters and "*" are not skipped, so they fail
// as well.
bool tpnl_format_takes_one(const std::string& format, char conversion) {
    int found = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (++i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]))
            ++i;
        while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.'))
            ++i;
        if (i >= format.size() || format[i] != conversion) return false;
        ++found;
    }
    return found == 1;
}

// Builds the text of an attribute row or number from up to four values. In the base-and-bonus
// layouts the second value is the total, not the bonus: format 1 with 5 and 7 gives "5+2", and
// with 7 and 7, or a total below the base, just the first number. Format 4 joins two such pairs,
// so 2, 3, 0, 0 gives "2+1/0". An unknown format gives an empty string, which is why the buffer is
// ended before the switch.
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
    case 0:
        std::snprintf(s, sizeof s, "%d", a);
        break;
    case 1:
        plus(s, sizeof s, a, b);
        break;
    case 2:
        std::snprintf(s, sizeof s, "%d/%d", a, b);
        break;
    case 3:
        std::snprintf(s, sizeof s, "%d%%", a);
        break;
    case 4: {
        char l[40], r[40];
        plus(l, sizeof l, a, b);
        plus(r, sizeof r, c, d);
        std::snprintf(s, sizeof s, "%s/%s", l, r);
        break;
    }
    case 5:
        // Base a, total b and a count c in brackets that is left out at zero: 10, 12, 3 gives
        // "10+2 (3)" and 10, 10, 0 gives "10".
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
    case 6:
        // The value comes in hundredths, so 150 is written as "1.50". Callers multiply their rate
        // by 100 before they truncate it.
        std::snprintf(s, sizeof s, "%.2f", a * 0.01);
        break;
    default:
        break;
    }
    return s;
}

// The first index is the mark's slot, the same as in marks, and the second the width class.
// Drawing and help lookup both read these two tables, so a moved mark keeps its help.
const int16_t tpnl_obj_mark_x[4][3] = {{8, 71, 78}, {29, 93, 107}, {51, 117, 136}, {71, 139, 162}};
const int16_t tpnl_obj_mark_y[3] = {5, 5, 11};

namespace {

// The second index into the layout tables. Just the exact widths 1024 and 1280 have columns of
// their own; any other width takes column 0, the narrow layout.
int object_panel_width_class(int area_width) {
    if (area_width == 1024) return 1;
    if (area_width == 1280) return 2;
    return 0;
}

// Resource type to item icon and help id for resource rows; false when the type shows no row.
bool object_panel_resource_icon(int type, int* icon, int* help) {
    // Types 0, 15, 16 and 17 share one icon and one help id. Type 9 has an icon but help -1, which
    // find_help_id later turns into 0. On a false return the outputs are left untouched, so
    // callers set them beforehand.
    switch (type) {
    case 0:
    case 15:
    case 16:
    case 17:
        *icon = 2, *help = 42036;
        return true;
    case 1:
        *icon = 0, *help = 42037;
        return true;
    case 2:
        *icon = 1, *help = 42039;
        return true;
    case 3:
        *icon = 3, *help = 42038;
        return true;
    case 9:
        *icon = 5, *help = -1;
        return true;
    default:
        return false;
    }
}

// A float amount shown as a whole number: rounded, NaN as 0, kept within 32 bits.
int object_panel_round(float v) {
    // NaN is the one value that differs from itself. The limits below are the largest float under
    // 2 to the power 31 and its negative; casting a float outside the range of int is undefined,
    // so the test has to come before the cast.
    if (!(v == v)) return 0;
    const float r = v + 0.5f;
    if (r >= 2147483520.0f) return 2147483520;
    if (r <= -2147483520.0f) return -2147483520;
    return static_cast<int>(r);
}

// Drops the fraction instead of rounding: 0.9 hit points count as 0, and so the tests for "at
// least 1" elsewhere give no bar or number for them. NaN and huge values are handled as in
// object_panel_round.
int object_panel_whole(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return static_cast<int>(v);
}

// A field's or camp's food: what its current action carries plus what it holds; false without a
// current action (an action that carries no value counts as 0).
bool object_panel_field_amount(const VOK_Static_Object* o, float* amount) {
    // Both an action object and a running action are needed. On false the amount is not written,
    // so a caller must not read it then.
    const auto* a = dynamic_cast<const VOK_Action_Object*>(o);
    if (!a || !a->has_action()) return false;
    const float carried = a->current_action_value();
    *amount = (carried == -1.0f ? 0.0f : carried) + o->resource_amount;
    return true;
}

// Returns -1 without a player or display colour. The drawing code takes a negative colour as
// "leave the renderer's player colour as it is".
int object_panel_colour(const VOK_Player* p) {
    return p && p->display_color ? p->display_color->player_colour : -1;
}

int object_panel_icon_set(const VOK_Static_Object* o) {
    const int set = o ? o->get_color() : 1;
    return set >= 1 && set <= 8 ? set : 1; // icon sets outside 1..8 count as 1
}

// The icon set of a player's own sheets: its civilization, 1 outside 1..8.
int object_panel_civilization(const VOK_Player* p) {
    return p && p->civilization_index >= 1 && p->civilization_index <= 8 ? p->civilization_index : 1;
}

// Chooses between the building and the unit icon sheets. Kind 8 gets the same attribute rows as
// kinds 2, 10 and 11 in build_detail, but its icon comes from the unit sheet.
bool object_panel_building_sheet(const VOK_Master_Static_Object* m) {
    const int kind = m ? m->interface_kind : 0;
    return kind == 2 || kind == 10 || kind == 11;
}

// The buffer starts zeroed, so an id below 1 gives an empty string without any lookup. Callers use
// the empty result as the sign to fall back on a type's own name.
std::string object_panel_string(int id) {
    char buf[256] = {};
    if (id >= 1) panel::load_string(id, buf, sizeof buf);
    return buf;
}

// May return null, also when no panel host is installed; callers then use the panel's own font or
// font height.
VOK_Font_Info* object_panel_font(int index) {
    return VOK_Panel_Host::installed ? VOK_Panel_Host::installed->get_font(index) : nullptr;
}

// Whether a frame of the shape may be drawn: a loaded shape that has it.
bool object_panel_has_frame(const VOK_Shape* s, int frame) {
    // Frame -1 stands for "nothing to show" in marks, items and the portrait. It is turned away
    // here, so callers can pass such values on without a test of their own.
    return s && s->is_loaded() && frame >= 0 && frame < s->get_frame_count();
}

MORAK_Building_Object* object_panel_building(VOK_Static_Object* o) {
    return o && o->type_code == 80 ? dynamic_cast<MORAK_Building_Object*>(o) : nullptr;
}

} // namespace

tpnl_obj::tpnl_obj() {
    opaque = 1;
}

tpnl_obj::~tpnl_obj() = default;

// A sheet that fails to load is dropped to null, and the panel then goes without those pictures.
// Until this has run, dial_frames gives 0 and build_dial shows no dial.
void tpnl_obj::load_shapes() {
    auto load = [](std::unique_ptr<VOK_Shape>& s, const char* name, int id) {
        s = std::make_unique<VOK_Shape>(name, id);
        if (!s->is_loaded()) s.reset();
    };
    load(item_icons_, "itemicon.shp", 50731);
    load(sundial_, "sundial.shp", 50764);
    load(halo_, "unithalo.shp", 53003);
}

int tpnl_obj::row_icon_frames() const {
    return item_icons_ ? item_icons_->get_frame_count() : 0;
}

int tpnl_obj::dial_frames() const {
    return sundial_ ? sundial_->get_frame_count() : 0;
}

// Points the panel at another viewer and shows the first selection slot. An empty slot or a null
// player gives id -1, the empty panel.
void tpnl_obj::set_player(VOK_Player* p) {
    player = p;
    VOK_Static_Object* o = p && p->selection_count > 0 ? p->selection[0] : nullptr;
    set_object_id(o ? o->id : -1);
}

// Switches to another object id without checking that the object exists; shown_object does that
// later. The snapshot is taken at once, so the next poll compares against the new object and does
// not report the switch a second time. The parent is not told here; handle_idle does that itself
// after its call.
void tpnl_obj::set_object_id(int32_t id) {
    object_id = id;
    // The rollover text belongs to what was shown before, so it is dropped, except in game state
    // 7. Without a game_state callback it is dropped too.
    if (forget_rollover && (!game_state || game_state() != 7)) forget_rollover();
    snapshot_ = take();
    set_redraw(1);
}

// Takes the present values as the new baseline and redraws. Unlike set_object_id it keeps the
// rollover text and the object id.
void tpnl_obj::refresh() {
    snapshot_ = take();
    set_redraw(1);
}

// The object is looked up by id on each call instead of being held by pointer, so one that has
// left the world does not leave a dangling pointer here. Callers must be ready for null at any
// time.
VOK_Static_Object* tpnl_obj::shown_object() const {
    if (object_id < 0 || !player || !player->world) return nullptr;
    return player->world->get_object(object_id);
}

// Adds an attribute row, or silently drops it when the panel is full. The order of the calls in
// build_detail is therefore a ranking: what is added last is lost first.
void tpnl_obj::add_row(int icon, int format, int a, int b, int c, int d, int help) {
    // Three rows fit the narrow panel, four the others.
    if (static_cast<int>(rows.size()) > (width_class == 0 ? 2 : 3)) return;
    rows.push_back({icon, tpnl_obj_format(format, a, b, c, d), help});
}

// The resource row rule: the icon and help of the resource type (type 57 the housing icon without
// help where the caller allows it; class-58 workers their own help ids).
void tpnl_obj::add_resource_row(int type, int amount, bool class58, bool type57) {
    // Looks up icon and help first, lets class-58 workers replace the help, then adds a plain
    // number row. A type without an icon leaves before add_row and uses up no row.
    int icon = -1, help = -1;
    if (type57 && type == 57) {
        // Type 57 has to be caught before the general lookup, which knows no row for it and would
        // end the method.
        icon = 4, help = -1;
    } else if (!object_panel_resource_icon(type, &icon, &help)) {
        return;
    }
    // Replaces the help id and leaves the icon alone. Types outside this switch, such as 9 and 57,
    // keep the help they already have.
    if (class58) {
        switch (type) {
        case 0:
        case 15:
        case 16:
        case 17:
            help = 42032;
            break;
        case 1:
            help = 42033;
            break;
        case 2:
            help = 42035;
            break;
        case 3:
            help = 42034;
            break;
        default:
            break;
        }
    }
    add_row(icon, 0, amount, 0, 0, 0, help);
}

// Fills one button slot in panel coordinates and marks it active; an index out of range is ignored
// and gives null. The code decides what a click does in left_up_action: -2 a selection member, -3
// a unit inside, -4 a prepaid entry, anything else goes to the parent together with the value. The
// slot number is also the stacking order, since draw_items paints from 0 upwards.
tpnl_obj_item* tpnl_obj::add_item(int index, int ix, int iy, int w, int h, VOK_Shape* shape, int frame,
                                  int colour, int help, int name_id, int code, int value) {
    if (index < 0 || index >= item_count) return nullptr;
    tpnl_obj_item& it = items[index];
    it = tpnl_obj_item{ix, iy, w, h, shape, frame, help, name_id, code, value, colour, 1};
    return &it;
}

// Queues a single-line text at a panel position; nothing is drawn until draw_texts. Texts that
// need a box, word wrap or no shadow fill a tpnl_obj_text themselves instead.
void tpnl_obj::add_text(const char* name, const std::string& text, int tx, int ty, uint32_t colour,
                        int font_index) {
    tpnl_obj_text t;
    t.name = name;
    t.text = text;
    t.x = tx, t.y = ty;
    t.colour = colour;
    t.font = font_index;
    texts.push_back(std::move(t));
}

// The line height used to put a second text line under the first. It falls back to the panel's own
// font height for index -1, for a missing font and for a font that reports no height.
int tpnl_obj::text_height(int font_index) const {
    if (font_index >= 0)
        if (VOK_Font_Info* f = object_panel_font(font_index); f && f->line_height > 0) return f->line_height;
    return font_height;
}

// Rebuilds everything the panel shows from the current game state. draw and report both start with
// it, so the builders may simply add and need not remove what an earlier object left behind. The
// width class is set first because the builders index the layout tables with it; without a render
// area the last class stays.
void tpnl_obj::build() {
    if (render_area) width_class = object_panel_width_class(render_area->width);
    for (auto& it : items)
        it = tpnl_obj_item{};
    rows.clear();
    bars.clear();
    texts.clear();
    name_text.clear(), owner_text.clear(), hp_text.clear(), shield_text.clear();
    for (int& m : marks)
        m = -1;
    portrait_shape = nullptr;
    portrait_frame = portrait_colour = -1;
    portrait_box = 0;
    dial_frame = -1;
    work_shown = queue_shown = contents_shown = unfinished = 0;
    detail_shown = 0;
    VOK_Static_Object* o = shown_object();
    // The object has left the world. Forgetting its id lets the next poll in handle_idle see a
    // difference from the selection and follow it.
    if (!o) object_id = -1;
    if (!o || !player || player->selection_count <= 0) return;
    // Several selected objects give the grid of icons, a single one the detail view. The two are
    // exclusive, and only the detail view sets detail_shown.
    if (player->selection_count > 1)
        build_group();
    else
        build_detail(o);
}

// Works in two passes over the selection slots. The first counts the members and finds out what
// holds for all of them, which the marks, the column step and the help ids need; the second places
// one button with its small bars for each member.
void tpnl_obj::build_group() {
    // The group grid: 40 x 40 items from anchor 12, d per row; a selection that three rows of d do
    // not hold gets e columns squeezed into the room of d. Too few columns for a squeeze keep the
    // plain step, and every row holds at least one item.
    const int wc = width_class;
    const int gx = tpnl_obj_layout[12].x[wc], gy = tpnl_obj_layout[12].y[wc];
    int c = 0, first = -1;
    bool one_kind = true;
    bool all_shielded = true, all_cloaked = true, all_detectors = true, all_area_class = true,
         all_in_area = true;
    // Goes over all slots and skips null ones instead of trusting selection_count, so gaps in the
    // selection do no harm.
    for (int i = 0; i < VOK_Player::max_selection; ++i) {
        VOK_Static_Object* m = player->selection[i];
        if (!m) continue;
        ++c;
        const int kind = m->master ? m->master->interface_kind : 0;
        if (first < 0) {
            first = i;
        } else if (const VOK_Static_Object* f = player->selection[first];
                   f->get_master_id() != m->get_master_id() &&
                   !(kind == 3 && f->master && f->master->interface_kind == 3)) {
            // Compared with the first member only. Two members of interface kind 3 pass as one
            // kind even when their master types differ; the same rule applies to shift and ctrl
            // clicks in left_up_action.
            one_kind = false;
        }
        const int cls = m->master ? m->master->object_class : -1;
        all_shielded = all_shielded && m->is_shield_covered();
        all_cloaked = all_cloaked && m->is_cloaked_from(player->number);
        all_detectors = all_detectors && m->is_detector();
        all_area_class = all_area_class && (cls == 9 || cls == 10 || cls == 18);
        all_in_area = all_in_area && m->is_in_owner_area(1);
    }
    // The "all" flags start as true, so without this return a selection of empty slots would light
    // up the marks.
    if (c == 0) return;
    if (all_shielded) marks[0] = 11;
    // This mark appears just when all members are of class 9, 10 or 18. Frame 12 means that all of
    // them are in the owner's area; a single one outside turns it into frame 15.
    if (all_area_class) marks[1] = all_in_area ? 12 : 15;
    if (all_cloaked) marks[2] = 13;
    if (all_detectors) marks[3] = 14;
    // A 40-pixel item plus a gap of one pixel gives the step of 41. At least one column is kept,
    // so the divisions by d below cannot fail.
    int d = std::max(1, (width - gx) / 41);
    // The column step as a fraction, so that positions truncate alike on every build.
    int step_num = 41, step_den = 1;
    // Squeezes the columns when three rows of d are too few. Example: d = 5 and c = 20 give e = 7;
    // 3 * 7 holds 20, so the divisor is 6, the step 164 / 6 and d becomes 7. The seventh column
    // then starts at 6 * 164 / 6 = 164, just where the fifth one stood. With c = 22, e is still 7
    // but 21 is too few, so there are 8 columns and 7 steps.
    if (3 * d < c) {
        const int e = (2 * c + 3) / 6; // c / 3 rounded
        const int divisor = 3 * e >= c ? e - 1 : e;
        if (divisor > 0) step_num = 41 * std::max(0, d - 1), step_den = divisor;
        d = std::max(1, 3 * e < c ? e + 1 : e);
    }
    // The slots are walked from the last; member k (in selection order) stands at column k mod d
    // and row k div d.
    int item = 0, k = c;
    // Slot numbers run against the selection order: with 20 members, slot 0 holds the last one.
    // Squeezed items overlap, and as draw_items paints higher slots later, earlier members lie on
    // top. find_item searches from the highest slot down and so agrees with the picture.
    for (int i = VOK_Player::max_selection - 1; i >= 0 && item < item_count; --i) {
        VOK_Static_Object* m = player->selection[i];
        if (!m) continue;
        --k;
        // Multiplies before dividing, so the fraction is lost once per position and does not add
        // up: with a step of 164 / 6 the columns start at 0, 27, 54, 82 and so on.
        const int ix = gx + (k % d) * step_num / step_den, iy = gy + 41 * (k / d);
        VOK_Shape* sheet = object_panel_building_sheet(m->master) ? sheets.building[object_panel_icon_set(m)]
                                                                  : sheets.unit[object_panel_icon_set(m)];
        // The value holds the member's id, not its slot, because the selection may change between
        // drawing and click.
        add_item(item++, ix, iy, 40, 40, sheet, m->master ? m->master->icon_id : -1,
                 object_panel_colour(m->owner), one_kind ? 42121 : 42122,
                 m->master ? m->master->name_string_id : 0, -2, m->id);
        // The small bars under the item: the shield above the hit points when there is one.
        if (m->master && (m->master->selection_flags & 2) == 0) {
            // The shield is measured against the type's hit points, as there is no separate
            // maximum, and the clamp holds a larger shield at a full bar. The fill is in 36ths
            // less one pixel: 50 of 100 gives 18 - 1 = 17 of 35 pixels.
            const int max_hp = m->master->hit_points;
            const int shield = object_panel_whole(m->shield_points), hp = object_panel_whole(m->hit_points);
            if (shield > 0 && max_hp > 0)
                bars.push_back({"member_shield", ix + 2, iy + 36, 35, 2,
                                std::clamp(shield * 36 / max_hp - 1, 0, 35), 36, 243});
            if (hp >= 1 && max_hp > 0)
                bars.push_back({"member_hp", ix + 2, shield > 0 ? iy + 34 : iy + 36, 35, 2,
                                std::clamp(hp * 36 / max_hp - 1, 0, 35), 36, 241});
        }
    }
}

// Builds the view of a single object. The order matters: the work state is settled first, because
// it decides which slots build_contents may use, whether the owner lines have room and whether a
// stored resource is shown. The attribute rows come last and are ranked by their order, as add_row
// drops what no longer fits.
void tpnl_obj::build_detail(VOK_Static_Object* o) {
    const int wc = width_class;
    auto ax = [wc](int anchor) { return static_cast<int>(tpnl_obj_layout[anchor].x[wc]); };
    auto ay = [wc](int anchor) { return static_cast<int>(tpnl_obj_layout[anchor].y[wc]); };
    detail_shown = 1;
    const VOK_Master_Static_Object* m = o->master;
    const bool own = o->owner == player;
    MORAK_Building_Object* building = object_panel_building(o);
    auto* game = dynamic_cast<MORAK_Combat_Object*>(o);

    // The building's work: research, training (the queue view), transformation or deployment.
    int work = -1, work_item = -1, percent = 0;
    if (own && building) {
        int type = -1, item = -1, p = 0;
        // Work is reported for the viewer's own buildings only. A running work of a known type
        // wins; otherwise a queue that is not empty counts as training, type 102, with the
        // progress of the production.
        building->get_work_report(&type, &item, &p, nullptr);
        if (type == 102 || type == 103 || type == 123 || type == 124 || type == 125) {
            work = type, work_item = item, percent = p;
        } else if (building->queue_total > 0) {
            int t = -1;
            building->get_production_info(&t, &p);
            work = 102, percent = p;
        }
        work_shown = work >= 0;
        queue_shown = work == 102;
        // Set for an own building in state 0 with no work to show. It leads to the construction
        // status further down and hides the owner lines.
        unfinished = !work_shown && o->state == 0;
    }
    MORAK_Player* viewer = dynamic_cast<MORAK_Player*>(player);
    const bool prepaid =
        own && o->state == 2 && m && m->id == 68 && viewer && viewer->get_prepaid_stock() >= 1;
    // True as soon as the object holds something or prepaid stock is waiting. It also takes the
    // owner lines away, because the contents grid starts in the same part of the panel.
    const bool contents_view = o->get_contents_count() >= 1 || prepaid;

    // Training sets both flags, so the queue has to be tested first; otherwise it would end up in
    // build_work_status, which has no case for 102.
    if (queue_shown)
        build_queue(o, percent);
    else if (work_shown)
        build_work_status(o, work, work_item, percent);
    if (contents_view) contents_shown = build_contents(o);

    // The portrait: the icon in the owner's colour inside a black box; none without an icon.
    const int icon = m ? m->icon_id : -1;
    // The black box is wanted even without an icon, so that the portrait's place does not stay
    // empty.
    portrait_box = 1;
    if (icon >= 0) {
        const bool building_sheet = object_panel_building_sheet(m);
        portrait_inset = building_sheet ? 2 : 1;
        portrait_shape = building_sheet ? sheets.building[object_panel_icon_set(o)]
                                        : sheets.unit[object_panel_icon_set(o)];
        portrait_frame = icon;
        portrait_colour = object_panel_colour(o->owner);
    } else {
        portrait_inset = 0;
    }

    // Name, in green; a locked gate's through its format.
    std::string name;
    // The string table comes first, then the type's own name. The cut to 100 characters leaves the
    // gate format below ample room in its 300-byte buffer.
    if (m && m->name_string_id >= 1) name = object_panel_string(m->name_string_id).substr(0, 100);
    if (name.empty() && m && m->name) name = *m->name;
    if (building && m && m->object_class == 8 && building->is_locked()) {
        const std::string format = object_panel_string(20609);
        // The format comes from the string table and goes straight into snprintf. A text that
        // takes anything other than one string would read arguments that are not there, so the
        // plain name is kept in that case.
        if (tpnl_format_takes_one(format, 's')) {
            char buf[300];
            std::snprintf(buf, sizeof buf, format.c_str(), name.c_str());
            name = buf;
        }
    }
    name_text = name;
    add_text("name", name, ax(1), ay(1), 0x0BFE22);

    // Owner, civilization and stance.
    VOK_Player* owner = o->owner;
    if (owner && owner->number != 0) owner_text = owner->name;
    // The owner lines share their room with the work display and the contents. They give way to
    // contents for any owner, and to work or construction on the viewer's own objects.
    if (owner && owner->number != 0 && !contents_view && (!own || (!work_shown && !unfinished))) {
        if (civilization_text) add_text("civilization", civilization_text(owner), ax(8), ay(8), 0xFFFFFF);
        add_text("owner", owner->name, ax(7), ay(7), 0xFFFFFF);
        if (!own) {
            // The stance is the viewer's towards the owner, not the other way round. An ally is
            // written in white; neutral and enemy both in red without a shadow, told apart by the
            // string alone.
            if (player->is_ally(owner->number)) {
                add_text("stance", object_panel_string(9853), ax(9), ay(9), 0xFFFFFF);
            } else {
                tpnl_obj_text t;
                t.name = "stance";
                t.text = object_panel_string(player->is_neutral(owner->number) ? 9854 : 9855);
                t.x = ax(9), t.y = ay(9);
                t.colour = 0x0000FF; // pure red (COLORREF is blue, green, red from the top)
                t.shadow = 0;
                texts.push_back(std::move(t));
            }
        }
    }

    // Hit points and shield: bars unless the type hides them, and the numbers.
    const int max_hp = m ? m->hit_points : 0;
    const int hp = object_panel_whole(o->hit_points);
    const int shield = object_panel_whole(o->shield_points);
    // Flag 2 of the type hides the bars, while the numbers below are still written. The fill is in
    // 40ths: 30 of 120 hit points give 10 pixels. Very low hit points can give 0, and then draw
    // paints just the background.
    if (!m || (m->selection_flags & 2) == 0) {
        if (hp >= 1 && max_hp >= 1)
            bars.push_back({"hp", ax(3), ay(3), 40, 4, std::clamp(hp * 40 / max_hp, 0, 40), 36, 241});
        if (shield > 0 && max_hp >= 1)
            bars.push_back({"shield", ax(5), ay(5), 40, 4, std::clamp(shield * 40 / max_hp, 0, 40), 36, 243});
    }
    if (hp > 0) {
        hp_text = tpnl_obj_format(2, hp, max_hp, 0, 0);
        add_text("hp", hp_text, ax(4), ay(4), 0xFFFFFF, 6);
    }
    // The shield is written against the maximum hit points, as with its bar, so 50 on a type with
    // 120 reads "50/120".
    if (shield > 0) {
        shield_text = tpnl_obj_format(2, shield, max_hp, 0, 0);
        add_text("shield", shield_text, ax(6), ay(6), 0xFFFFFF, 6);
    }

    // Status marks.
    const int cls = m ? m->object_class : -1;
    // The same slots and frames as in build_group, here for one object. Slot 1 stays empty for
    // classes other than 9, 10 and 18.
    if (o->is_shield_covered()) marks[0] = 11;
    if (cls == 18 || cls == 9 || cls == 10) marks[1] = o->is_in_owner_area(1) ? 12 : 15;
    if (o->is_cloaked_from(player->number)) marks[2] = 13;
    if (o->is_detector()) marks[3] = 14;

    // The attribute rows by interface kind.
    const int kind = m ? m->interface_kind : 0;
    // The values start at zero, so for an object that is no combat object the tests below fail or
    // are skipped, and no combat row appears.
    auto* combat = dynamic_cast<VOK_Combat_Object*>(o);
    int attack = 0, attack_base = 0, armour = 0, armour_base = 0, armour2 = 0, armour2_base = 0;
    float range = 0.0f, range_base = 0.0f;
    if (combat) {
        combat->get_attack_values(&attack, &attack_base);
        combat->get_armor_values(&armour, &armour_base);
        combat->get_range_values(&range, &range_base);
    }
    // The second armour pair comes from the game's own combat class. For other combat objects it
    // stays 0 and the row reads, for example, "2+1/0".
    if (game) game->get_armor_values_kind3(&armour2, &armour2_base);
    const int amount = object_panel_round(o->resource_amount);
    const bool hold_flag = m && (m->selection_flags & 1) != 0;
    // Adds the rows by interface kind, most important first. In the narrow panel a kind 4 object
    // with attack, armour and range has already used its three rows, so its garrison or resource
    // row is dropped.
    switch (kind) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9: {
        if (game && (cls == 36 || cls == 34)) {
            int16_t type = 0, item = 0, progress = 0;
            game->get_work_progress(&type, &item, &progress, nullptr);
            if (type == 124 || type == 125) add_row(9, 3, progress, 0, 0, 0, type == 124 ? 42022 : 42023);
        }
        // The base goes in first and the current value second, as format 1 expects: a base of 5
        // and a current attack of 7 show "5+2".
        if (combat && (kind == 3 || kind == 4 || kind == 7)) add_row(7, 1, attack_base, attack, 0, 0, 42024);
        if (combat && (armour >= 1 || armour2 >= 1 || kind == 4 || kind == 6 || kind == 7))
            add_row(8, 4, armour_base, armour, armour2_base, armour2, 42025);
        // The threshold of just under 1 lets a range stored a little below 1 pass, but the number
        // is truncated, so such a value is written as 0.
        if (combat && (kind == 4 || kind == 6 || kind == 7) && range > 0.99f)
            add_row(6, 1, object_panel_whole(range_base), object_panel_whole(range), 0, 0, 42026);
        if (cls == 50 && !o->is_type_set_5()) add_row(10, 3, amount, 0, 0, 0, 42027);
        // What a unit carries is shown to its owner only. A type with the holding flag shows its
        // contents against its capacity instead of a resource.
        if (own) {
            int icon_frame = -1, help = -1;
            if (hold_flag) {
                add_row(4, 2, o->get_contents_count(), m->garrison_capacity, 0, 0, 42028);
            } else if (kind == 9) {
                // Kind 9 always gets this row. Types other than 0 and 17 show 0 rather than their
                // amount.
                add_row(2, 0, o->resource_type == 0 || o->resource_type == 17 ? amount : 0, 0, 0, 0, 42029);
            } else if (kind == 5) {
                // For kind 5 any positive amount uses icon 3, whatever the type. The resource type
                // matters only for an empty carrier, which still shows a row, with the icon of
                // what it last had to do with.
                if (amount > 0) {
                    add_row(3, 0, amount, 0, 0, 0, 42030);
                } else if (o->resource_type == 3) {
                    add_row(3, 0, amount, 0, 0, 0, 42030);
                } else if (o->resource_type == 9) {
                    add_row(5, 0, amount, 0, 0, 0, 42031);
                } else if (object_panel_resource_icon(o->resource_type, &icon_frame, &help)) {
                    add_row(icon_frame, 0, amount, 0, 0, 0, -1);
                }
            } else if (amount >= 1) {
                add_resource_row(o->resource_type, amount, cls == 58, true);
            }
        }
        break;
    }
    case 1:
        add_resource_row(o->resource_type, amount, false, false);
        break;
    case 2:
    case 8:
    case 10:
    case 11: {
        // Construction is not part of work_shown: it passes the made-up work number 101 here, with
        // the type's id as the item, and so reuses the button, dial and text of the work display.
        if (building && own && unfinished)
            build_work_status(o, 101, m ? m->id : -1, building->get_construction_percent());
        // State 2 is enough for any object. A building also counts as finished in a state above 0
        // once its construction has reached 100 percent.
        const bool finished =
            o->state == 2 || (building && o->state > 0 && building->get_construction_percent() >= 100);
        if (own && finished && m && m->garrison_capacity > 0)
            add_row(4, 2, o->get_contents_count(), m->garrison_capacity, 0, 0, 42028);
        if (own && finished && building && m && m->id == 104) {
            // Nova made per minute from the building's two counters.
            float rate = 0.0f;
            player->get_attribute(191, &rate);
            // Units of spare_count weigh double. With one unit in each counter a is 3; at a rate
            // of 0.5 the row gets 3 * 100 * 0.5 = 150, which format 6 writes as "1.50".
            const float a = static_cast<float>(building->class28_count) +
                            2.0f * static_cast<float>(building->spare_count);
            add_row(3, 6, object_panel_whole(a * 100.0f * rate), 0, 0, 0, 42002);
        }
        if (own && finished && m && m->id == 319) {
            // Food made per minute by the workers inside.
            int k = 0;
            // The qualified call takes the base class's count and not an override's, the same way
            // build_contents walks the list with content_at.
            for (int i = 0; i < o->VOK_Static_Object::get_contents_count(); ++i)
                if (const VOK_Static_Object* u = o->content_at(i);
                    u && u->master && u->master->object_class == 1)
                    ++k;
            const auto* action = dynamic_cast<const VOK_Master_Action_Object*>(m);
            // The work rate is per second, hence the factor 60, and the factor 100 serves format
            // 6. Two workers at a rate of 0.125 give 0.125 * 60 * 2 * 100 = 1500, written as
            // "15.00".
            if (k >= 1 && action)
                add_row(2, 6, object_panel_whole(action->work_rate * 60.0f * static_cast<float>(k) * 100.0f),
                        0, 0, 0, 42001);
        }
        if (finished) {
            if (combat && attack >= 1)
                add_row(7, 5, attack_base, attack, building ? building->ranged_count : 0, 0, 42041);
            if (combat && object_panel_whole(range) >= 1)
                add_row(6, 1, object_panel_whole(range_base), object_panel_whole(range), 0, 0, 42026);
            // Types 50 and 199 show their food through this row, for any owner, and are left out
            // of the general resource row below so that it does not appear twice.
            float field = 0.0f;
            if (m && (m->id == 50 || m->id == 199) && object_panel_field_amount(o, &field))
                add_row(2, 0, object_panel_round(field), 0, 0, 0, 42036);
        }
        if (o->state == 2) {
            const int mid = m ? m->id : -1;
            // The test truncates while the displayed amount is rounded: 0.6 gives no row at all,
            // and 1.6 is shown as 2. Running work hides the row.
            if (own && !work_shown && mid != 45 && mid != 50 && mid != 199 && o->resource_type >= 0 &&
                object_panel_whole(o->resource_amount) >= 1) {
                add_resource_row(o->resource_type, amount, false, false);
            } else if (!own && o->is_type_set_1() && viewer) {
                add_row(3, 0, viewer->get_trade_estimate(o), 0, 0, 0, 42040);
            }
        }
        break;
    }
    default:
        break;
    }
}

void tpnl_obj::build_dial(int percent) {
    const int frames = dial_frames();
    // A frameless dial or a negative percent draws nothing.
    if (frames < 1 || percent < 0) return;
    // Maps the percentage to a frame. With 16 frames, 50 percent gives frame 8; 100 percent would
    // give 16, so it is held at the last frame, 15. The 64-bit product keeps a very large
    // percentage from overflowing.
    dial_frame = std::min(static_cast<int>(static_cast<int64_t>(percent) * frames / 100), frames - 1);
}

// Shows one running work: a button in slot 0, the dial and two lines of text. The meaning of item
// depends on the work: a master type id for 101, a technology id for 103, unused for 124 and 125,
// which name the object itself. Any other work returns before the dial and shows nothing.
void tpnl_obj::build_work_status(VOK_Static_Object* o, int work, int item, int percent) {
    const int wc = width_class;
    const int x11 = tpnl_obj_layout[11].x[wc], y11 = tpnl_obj_layout[11].y[wc];
    const VOK_Master_Static_Object* m = o->master;
    VOK_Shape* sheet = nullptr;
    int frame = -1, help = 0, status = 0, code = 0;
    std::string name;
    auto type_name = [&](const VOK_Master_Static_Object* t) {
        std::string n = t && t->name_string_id >= 1 ? object_panel_string(t->name_string_id) : std::string();
        if (n.empty() && t && t->name) n = *t->name;
        return n;
    };
    switch (work) {
    case 101: {
        sheet = sheets.command;
        frame = m && m->interface_kind == 2 ? 30 : 31;
        name = type_name(player->get_master_type(item));
        help = 42103, status = 20603, code = 167;
        break;
    }
    case 103: {
        sheet = sheets.technology ? sheets.technology() : nullptr;
        // Without a research state the frame is -1 and the name empty. The button is then left
        // out, while the status line and dial still appear.
        const VOK_Player_Research* r = player->get_research_state();
        frame = r ? r->get_icon(item) : -1;
        if (r) {
            name = object_panel_string(r->get_name_string_id(item));
            if (name.empty() && r->get_name(item)) name = r->get_name(item);
        }
        help = 42100, status = 20600, code = 5;
        break;
    }
    case 124:
    case 125:
        sheet = sheets.command;
        frame = work == 124 ? 12 : 13;
        name = type_name(m);
        help = work == 124 ? 42101 : 42102, status = work == 124 ? 20601 : 20602, code = 5;
        break;
    default:
        return;
    }
    if (sheet && frame != -1) add_item(0, x11, y11 + 41, 40, 40, sheet, frame, -1, help, 0, code, 0);
    build_dial(percent);
    // The narrow panel uses font 10; -1 selects the panel's own font. The second line is placed by
    // the height of the same font.
    const int font_index = wc == 0 ? 10 : -1;
    char line[300];
    std::snprintf(line, sizeof line, "%s - %d%%", object_panel_string(status).c_str(), percent);
    add_text("work", line, x11 + 40, y11 + 41, 0xFFFFFF, font_index);
    add_text("work_name", name, x11 + 40, y11 + 41 + text_height(font_index), 0xFFFFFF, font_index);
}

// Shows the training queue: the entry in training alone in the first row, the waiting ones in a
// second row below, then the status text and the dial. Slot t holds queue entry t, so a click can
// pass its place on directly.
void tpnl_obj::build_queue(VOK_Static_Object* o, int percent) {
    MORAK_Building_Object* b = object_panel_building(o);
    if (!b) return;
    const int wc = width_class;
    const int x11 = tpnl_obj_layout[11].x[wc], y11 = tpnl_obj_layout[11].y[wc];
    const int n = std::clamp<int>(b->queue_total, 0, MORAK_Building_Object::queue_limit);
    // The second row squeezes its entries into the room left when they do not fit; with no room for
    // a squeeze (k <= 1 or two entries) the plain step stays.
    int step_num = 38, step_den = 1;
    const int k = (width - x11) / 38;
    // The second row holds n - 1 entries with n - 2 steps between them. With 200 pixels k is 5;
    // ten entries give a step of 38 * 4 / 8 = 19, and entry 9 stands at 8 * 19 = 152, where the
    // fifth unsqueezed cell begins.
    if (n >= k + 1 && n - 2 > 0 && k - 1 > 0) step_num = 38 * (k - 1), step_den = n - 2;
    // When the building also holds units, build_contents uses the slots from 20 on, so the queue
    // keeps to slots 0 to 18. Otherwise up to 40 entries may show.
    const int shown = std::min(n, o->owner == player && o->get_contents_count() >= 1 ? 19 : 40);
    // The viewing player's unit icons.
    VOK_Shape* sheet = sheets.unit[object_panel_civilization(player)];
    int status = 20604;
    std::string first_name;
    for (int t = shown - 1; t >= 0; --t) {
        // Types are looked up through the owner, since the ids belong to that player's type list.
        // An entry without a type is skipped and leaves its slot inactive; the others keep their
        // places.
        const VOK_Master_Static_Object* type = b->get_queued_type(t) >= 0 && o->owner
                                                   ? o->owner->get_master_type(b->get_queued_type(t))
                                                   : nullptr;
        if (!type) continue;
        int help = 42107, entry_status = 20604;
        switch (type->object_class) {
        case 12:
        case 14:
        case 15:
        case 17:
            help = 42106, entry_status = 20606;
            break;
        case 32:
        case 33:
        case 34:
        case 36:
        case 58:
            help = 42105, entry_status = 20605;
            break;
        default:
            break;
        }
        // Entry 0 is the one in training, so it alone supplies the status line and the name. The
        // waiting entries share one help id.
        if (t == 0) {
            status = entry_status;
            first_name =
                type->name_string_id >= 1 ? object_panel_string(type->name_string_id) : std::string();
            if (first_name.empty() && type->name) first_name = *type->name;
        } else {
            help = 42104;
        }
        const int ix = t == 0 ? x11 : t == 1 ? x11 : x11 + (t - 1) * step_num / step_den;
        const int iy = t == 0 ? y11 + 41 : y11 + 82;
        // Code 151 is passed to the parent on a click, with the place in the queue, counted from
        // 0, as its value.
        add_item(t, ix, iy, 40, 40, sheet, type->icon_id, object_panel_colour(o->owner), help,
                 type->name_string_id, 151, t);
        // The place in the queue, right and bottom in the item.
        const int p = pressed_item == t && pressing ? 1 : 0;
        tpnl_obj_text number;
        number.name = "number";
        number.text = std::to_string(t + 1);
        // p is 1 while this very button is held down, so the number moves along with the icon that
        // draw_items shifts by the same pixel.
        number.x = ix + p, number.y = iy + p, number.w = 38, number.h = 41;
        number.font = 6;
        number.format = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE;
        texts.push_back(std::move(number));
    }
    // -1 means that nothing holds the queue. Reasons 4 and 32 end the method with a notice; with
    // any other reason the status line reads 0%.
    const int waiting = b->blocked_reason;
    const int font_index = wc == 0 ? 10 : -1;
    if (waiting == 4 || waiting == 32) {
        // Housing or the population cap holds the queue: a red notice and no dial.
        tpnl_obj_text t;
        t.name = "waiting";
        t.text = object_panel_string(waiting == 4 ? 20607 : 20608);
        t.x = x11 + 38 + 6, t.y = y11 + 42, t.w = 120, t.h = 30;
        t.colour = 0x0000FF;
        t.shadow = 0;
        t.shadow_up = 1;
        t.format = DT_WORDBREAK;
        texts.push_back(std::move(t));
        return;
    }
    build_dial(percent);
    char line[300];
    std::snprintf(line, sizeof line, "%s - %d%%", object_panel_string(status).c_str(),
                  waiting == -1 ? percent : 0);
    add_text("work", line, x11 + 40, y11 + 41, 0xFFFFFF, font_index);
    add_text("work_name", first_name, x11 + 40, y11 + 41 + text_height(font_index), 0xFFFFFF, font_index);
}

// Shows the units inside an object, or the prepaid stock in their place, and returns 1 if at least
// one entry was shown. It counts first, because the grid step and the help id depend on how many
// units the viewer may see.
int tpnl_obj::build_contents(VOK_Static_Object* o) {
    const int wc = width_class;
    const int x11 = tpnl_obj_layout[11].x[wc], y11 = tpnl_obj_layout[11].y[wc];
    const bool own = o->owner == player;
    MORAK_Player* viewer = dynamic_cast<MORAK_Player*>(player);
    const bool prepaid = own && o->master && o->master->id == 68 && o->state == 2 && viewer &&
                         viewer->get_prepaid_stock() >= 1;
    // Which units show: all of one's own object's; of another's, the viewer's own and, between allies
    // both ways, master type 285. Units counted as hidden never show.
    const bool allied = o->owner && player->is_ally(o->owner->number) && o->owner->is_ally(player->number);
    auto shows = [&](const VOK_Static_Object* u) {
        if (!u) return false;
        if (const auto* g = dynamic_cast<const MORAK_Combat_Object*>(u); g && g->garrison_countdown > 0)
            return false;
        return own || u->owner == player || (allied && u->get_master_id() == 285);
    };
    const int entries = o->VOK_Static_Object::get_contents_count();
    int n = 0;
    if (prepaid) {
        n = viewer->get_prepaid_stock();
    } else {
        for (int i = 0; i < entries; ++i)
            n += shows(o->content_at(i)) ? 1 : 0;
    }
    // The object may hold units and still show none, for instance when they all belong to a player
    // who is not allied with the viewer.
    if (n <= 0) return 0;
    // Beside a work display the contents get one row and at most 19 cells in the slots from 20 on;
    // otherwise three rows and 40 cells from slot 0. The two ranges must not overlap, since
    // add_item overwrites a slot without notice.
    const int limit = work_shown ? 19 : 40;
    const int f = std::min(n, limit);
    const int rows_n = work_shown ? 1 : 3;
    int h = std::max(1, (width - x11) / 38);
    int step_num = 38, step_den = 1;
    // The same squeeze as in build_group, with a variable number of rows. One row with h = 5 and f
    // = 10 gives mm = 10 and a divisor of 9; the tenth cell stands at 9 * 152 / 9 = 152, where the
    // fifth stood.
    if (h * rows_n < f) {
        const int mm = (2 * f + rows_n) / (2 * rows_n); // f / rows rounded
        const int divisor = rows_n * mm >= f ? mm - 1 : mm;
        if (divisor > 0) step_num = 38 * std::max(0, h - 1), step_den = divisor;
        h = std::max(1, rows_n * mm < f ? mm + 1 : mm);
    }
    auto cell = [&](int i, int* cx, int* cy) {
        *cx = x11 + (i % h) * step_num / step_den;
        *cy = y11 + 41 * (i / h);
    };
    const int first_item = work_shown ? 20 : 0;
    if (prepaid) {
        VOK_Shape* sheet = sheets.building[object_panel_civilization(player)];
        // Without the type the frame is -1: the button is still there and can be clicked, but has
        // no icon.
        const VOK_Master_Static_Object* field = player->get_master_type(MORAK_Player::prepaid_type);
        for (int i = 0; i < f; ++i) {
            int cx = 0, cy = 0;
            cell(i, &cx, &cy);
            add_item(first_item + i, cx, cy, 40, 40, sheet, field ? field->icon_id : -1, -1, 42123,
                     field ? field->name_string_id : 0, -4, 1);
        }
        return 1;
    }
    // The help by what is inside: one unit, one kind, or mixed.
    int kind = -1;
    bool one_kind = true;
    for (int i = 0; i < entries; ++i) {
        const VOK_Static_Object* u = o->content_at(i);
        if (!shows(u)) continue;
        if (kind < 0)
            kind = u->get_master_id();
        else if (u->get_master_id() != kind)
            one_kind = false;
    }
    const bool flag = o->master && (o->master->selection_flags & 1) != 0;
    // The help text depends on whether there is one unit, several of one kind or a mixture, and in
    // each case on the holding flag of the object's type.
    const int help = n == 1     ? (flag ? 42130 : 42131)
                     : one_kind ? (flag ? 42132 : 42133)
                                : (flag ? 42134 : 42135);
    // With more units than cells the first ones are passed over; the first unit shown takes the last
    // cell and each next one the cell before it, and the walk stops once every cell is filled.
    int skip = n - limit, c = f - 1;
    for (int i = 0; i < entries && c >= 0; ++i) {
        VOK_Static_Object* u = o->content_at(i);
        if (!shows(u)) continue;
        // With 45 visible units and 40 cells, the first 5 are passed over and c runs from 39 down
        // to 0. With fewer units than cells skip starts negative and has no effect.
        if (skip > 0) {
            --skip;
            continue;
        }
        int cx = 0, cy = 0;
        cell(c, &cx, &cy);
        // The viewer may let out units of an own object, and own units inside another's. Any other
        // unit is for show: no help, and code 0 instead of -3.
        const bool commands = own || u->owner == player;
        add_item(first_item + c, cx, cy, 40, 40,
                 object_panel_building_sheet(u->master) ? sheets.building[object_panel_icon_set(u)]
                                                        : sheets.unit[object_panel_icon_set(u)],
                 u->master ? u->master->icon_id : -1, object_panel_colour(u->owner), commands ? help : -1,
                 u->master ? u->master->name_string_id : 0, commands ? -3 : 0, u->id);
        if (u->master && (u->master->selection_flags & 2) == 0) {
            const int max_hp = u->master->hit_points;
            const int shield = object_panel_whole(u->shield_points), hp = object_panel_whole(u->hit_points);
            if (shield > 0 && max_hp > 0)
                bars.push_back({"member_shield", cx + 2, cy + 36, 35, 2,
                                std::clamp(shield * 36 / max_hp - 1, 0, 35), 36, 243});
            if (hp >= 1 && max_hp > 0)
                bars.push_back({"member_hp", cx + 2, shield > 0 ? cy + 34 : cy + 36, 35, 2,
                                std::clamp(hp * 36 / max_hp - 1, 0, 35), 36, 241});
        }
        --c;
    }
    return 1;
}

// ---------------------------------------------------------------- drawing

void tpnl_obj::drop_stale_press() {
    // The rebuild may have removed the button that is being held. The press has to be given up
    // together with the mouse capture, or the panel would go on holding the mouse for a button
    // that no longer exists.
    if (pressed_item >= 0 && !items[pressed_item].active) {
        pressed_item = -1;
        pressing = 0;
        release_mouse();
    }
}

// Rebuilds the model and then paints it from back to front: the parent's background, portrait,
// bars, marks, rows, dial and buttons under the surface lock, then the texts through a device
// context. Each way out clears redraw_level and calls drop_stale_press, because build has run in
// any case.
void tpnl_obj::draw() {
    build();
    if (!render_area || !visible || !active) {
        redraw_level = 0;
        drop_stale_press();
        return;
    }
    if (parent) {
        RECT r{x, y, x + width - 1, y + height - 1};
        parent->draw_rect_for_child(&r);
    }
    // Nothing to show. The background has been painted by now, so the previous object's picture is
    // gone. In the group view slot 0 is active as soon as there is a member, which makes it a
    // sufficient test.
    if (!detail_shown && items[0].active == 0) {
        redraw_level = 0;
        drop_stale_press();
        return;
    }
    begin_clip(0);
    // Clips a draw to a box inside the panel; false when nothing of it is left.
    auto clip_to = [this](int l, int t, int r, int b) {
        // Cuts the box down to the panel's own clip area, so that a partly covered panel does not
        // paint outside it. The coordinates include the right and bottom edge, hence the "- 1" in
        // the callers.
        l = std::max<int>(l, clipped.left), t = std::max<int>(t, clipped.top);
        r = std::min<int>(r, clipped.right), b = std::min<int>(b, clipped.bottom);
        if (l > r || t > b) return false;
        render_area->set_clip(l, t, r, b);
        return true;
    };
    // clip_to leaves its narrow box set, so this must run before anything that draws without a
    // clip_to of its own, such as the halo, the row icons and the dial.
    auto restore_clip = [this] {
        render_area->set_clip(clipped.left, clipped.top, clipped.right, clipped.bottom);
    };
    if (render_area->lock("tpnl_obj::draw", 1)) {
        const int wc = width_class;
        if (detail_shown && portrait_box) {
            const int px = x + tpnl_obj_layout[2].x[wc] + portrait_inset,
                      py = y + tpnl_obj_layout[2].y[wc] + portrait_inset;
            if (clip_to(px, py, px + 35, py + 35)) {
                render_area->fill_rect(px, py, px + 35, py + 35, 0);
                if (object_panel_has_frame(portrait_shape, portrait_frame)) {
                    // The player colour is set on the renderer as a whole and not passed to draw,
                    // so it has to be set directly before the picture that needs it.
                    if (portrait_colour >= 0) VOK_SLP_Renderer::set_player_colour(portrait_colour);
                    portrait_shape->draw(render_area, px, py, portrait_frame, nullptr);
                }
            }
            restore_clip();
            // Drawn after the portrait and without its inset, so that it lies over the portrait's
            // edge.
            if (object_panel_has_frame(halo_.get(), 0))
                halo_->draw(render_area, x + tpnl_obj_layout[2].x[wc], y + tpnl_obj_layout[2].y[wc], 0,
                            nullptr);
        }
        for (const tpnl_obj_bar& b : bars) {
            if (!clip_to(x + b.x, y + b.y, x + b.x + b.w - 1, y + b.y + b.h - 1)) continue;
            render_area->fill_rect(x + b.x, y + b.y, x + b.x + b.w - 1, y + b.y + b.h - 1, b.back);
            if (b.fill_w > 0)
                render_area->fill_rect(x + b.x, y + b.y, x + b.x + b.fill_w - 1, y + b.y + b.h - 1, b.colour);
        }
        restore_clip();
        for (int i = 0; i < 4; ++i) {
            if (!object_panel_has_frame(item_icons_.get(), marks[i])) continue;
            const int mx = x + tpnl_obj_mark_x[i][wc], my = y + tpnl_obj_mark_y[wc];
            if (clip_to(mx, my, mx + 17, my + 17)) item_icons_->draw(render_area, mx, my, marks[i], nullptr);
        }
        restore_clip();
        // The rows are 18 pixels apart. draw_texts and find_help_id use the same step for the
        // numbers and the help areas, so the three must change together.
        for (size_t i = 0; i < rows.size(); ++i)
            if (object_panel_has_frame(item_icons_.get(), rows[i].icon))
                item_icons_->draw(render_area, x + tpnl_obj_layout[10].x[wc],
                                  y + tpnl_obj_layout[10].y[wc] + 18 * static_cast<int>(i), rows[i].icon,
                                  nullptr);
        if (dial_frame >= 0 && sundial_) {
            int w = 0, h = 0;
            // The box behind the dial takes its size from the last frame, whichever frame is
            // shown, so the black area stays the same while the dial advances.
            sundial_->get_frame_size(sundial_->get_frame_count() - 1, &w, &h);
            const int dx = x + tpnl_obj_layout[13].x[wc], dy = y + tpnl_obj_layout[13].y[wc];
            if (w > 0 && h > 0) render_area->fill_rect(dx, dy, dx + w - 1, dy + h - 1, 0);
            if (object_panel_has_frame(sundial_.get(), dial_frame))
                sundial_->draw(render_area, dx, dy, dial_frame, nullptr);
        }
        draw_items();
        render_area->unlock("tpnl_obj::draw");
    }
    draw_texts();
    // Runs while the panel's clip is still in place and after the texts, so an overlay lies on top
    // of everything else.
    if (draw_overlay) draw_overlay();
    end_clip();
    redraw_level = 0;
    drop_stale_press();
}

// The item buttons: the frame picture twice (its 54 x 54 picture ending at the bottom right, then
// from the top left two pixels short), then the icon inset by a pixel more while pressed.
void tpnl_obj::draw_items() {
    VOK_Shape* button = sheets.button_frame ? sheets.button_frame() : nullptr;
    // Painted in ascending slot order, so where squeezed items overlap the higher slot is on top;
    // find_item relies on this order.
    for (int i = 0; i < item_count; ++i) {
        const tpnl_obj_item& it = items[i];
        if (!it.active) continue;
        const int ix = x + it.x, iy = y + it.y;
        const bool down = i == pressed_item && pressing;
        const int p = down ? 1 : 0;
        auto clip = [this](int l, int t, int r, int b) {
            l = std::max<int>(l, clipped.left), t = std::max<int>(t, clipped.top);
            r = std::min<int>(r, clipped.right), b = std::min<int>(b, clipped.bottom);
            if (l > r || t > b) return false;
            render_area->set_clip(l, t, r, b);
            return true;
        };
        const int frame = down ? 37 : 36;
        if (object_panel_has_frame(button, frame)) {
            // A 40 x 40 item is smaller than the 54 x 54 picture, so the first draw starts 14
            // pixels to the left and above: its right and bottom border show. The second draw
            // starts at the item's corner and is clipped to 38 x 38, which adds the left and top
            // border without covering the first two.
            if (clip(ix, iy, ix + it.w - 1, iy + it.h - 1))
                button->draw(render_area, ix + it.w - 54, iy + it.h - 54, frame, nullptr);
            if (clip(ix, iy, ix + it.w - 3, iy + it.h - 3)) button->draw(render_area, ix, iy, frame, nullptr);
        } else if (clip(ix, iy, ix + it.w - 1, iy + it.h - 1)) {
            // Without the frame picture the item is a black box, so it still reads as a button.
            render_area->fill_rect(ix, iy, ix + it.w - 1, iy + it.h - 1, 0);
        }
        if (object_panel_has_frame(it.shape, it.frame) &&
            clip(ix + 2 + p, iy + 2 + p, ix + it.w - 3, iy + it.h - 3)) {
            // The icon is clipped two pixels inside the button, so the border stays visible. The
            // colour is set for each icon, because members of several owners can stand side by
            // side.
            if (it.colour >= 0) VOK_SLP_Renderer::set_player_colour(it.colour);
            it.shape->draw(render_area, ix + 1 + p, iy + 1 + p, it.frame, nullptr);
        }
    }
    // Each item leaves its own clip box behind, so the panel's clip is put back for whatever is
    // drawn next.
    render_area->set_clip(clipped.left, clipped.top, clipped.right, clipped.bottom);
}

void tpnl_obj::draw_texts() {
    std::vector<const tpnl_obj_text*> list;
    for (const tpnl_obj_text& t : texts)
        list.push_back(&t);
    // The attribute rows' numbers, white in font 6.
    std::vector<tpnl_obj_text> row_texts;
    const int wc = width_class;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text.empty()) continue;
        tpnl_obj_text t;
        t.name = "row";
        t.text = rows[i].text;
        t.x = tpnl_obj_layout[10].x[wc] + 20, t.y = tpnl_obj_layout[10].y[wc] + 18 * static_cast<int>(i);
        t.font = 6;
        row_texts.push_back(std::move(t));
    }
    // The pointers are taken only after row_texts is complete. Taken during the loop above, they
    // would be left dangling when push_back moves the elements to a larger buffer.
    for (const tpnl_obj_text& t : row_texts)
        list.push_back(&t);
    if (list.empty()) return;
    HDC dc = render_area->get_dc("tpnl_obj::draw");
    if (!dc) return;
    SelectClipRgn(dc, clip_region);
    SetBkMode(dc, TRANSPARENT);
    HFONT old = nullptr;
    bool selected = false;
    for (const tpnl_obj_text* t : list) {
        if (t->text.empty()) continue;
        HFONT f = font;
        if (t->font >= 0)
            if (VOK_Font_Info* info = object_panel_font(t->font); info && info->font) f = info->font;
        if (f) {
            HFONT previous = SelectObject(dc, f);
            // Keeps the font that was in the device context at the start; later calls return fonts
            // selected by this loop. The separate flag is needed because SelectObject itself can
            // return null.
            if (!selected) old = previous, selected = true;
        }
        auto write = [&](int dx, int dy, uint32_t colour) {
            SetTextColor(dc, colour);
            const int n = static_cast<int>(t->text.size());
            // A text with format flags is laid out in its w x h box, which right alignment and
            // word wrap need. DT_NOPREFIX keeps an "&" in a name from turning into an underline.
            if (t->format) {
                RECT r{x + t->x + dx, y + t->y + dy, x + t->x + t->w + dx, y + t->y + t->h + dy};
                DrawText(dc, t->text.c_str(), n, &r, t->format | DT_NOPREFIX);
            } else {
                TextOut(dc, x + t->x + dx, y + t->y + dy, t->text.c_str(), n);
            }
        };
        // A shadow one pixel right and down of the text; shadow_up keeps the shadow at the point and
        // moves the text one pixel up and left.
        if (t->shadow >= 0)
            write(t->shadow_up ? 0 : 1, t->shadow_up ? 0 : 1, static_cast<uint32_t>(t->shadow));
        write(t->shadow >= 0 && t->shadow_up ? -1 : 0, t->shadow >= 0 && t->shadow_up ? -1 : 0, t->colour);
    }
    // The original font goes back in before the device context is released, so none of the panel's
    // fonts stays selected in it.
    if (selected && old) SelectObject(dc, old);
    SelectClipRgn(dc, nullptr);
    render_area->release_dc("tpnl_obj::draw");
}

// ---------------------------------------------------------------- polling

tpnl_obj::Snapshot tpnl_obj::take() const {
    // Collects the values the display depends on, so that a poll can compare them instead of
    // rebuilding the panel. A newly displayed value has to be added here and in poll_changes, or
    // the panel will not follow it.
    Snapshot s;
    const VOK_Static_Object* o = shown_object();
    s.id = o ? o->id : -1;
    s.selection_count = player ? player->selection_count : 0;
    for (int i = 0; player && i < VOK_Player::max_selection; ++i)
        if (const VOK_Static_Object* m = player->selection[i]) {
            // Sums over the whole selection, for the small bars in the group grid. Opposite
            // changes of equal size within one interval cancel out and are noticed with the next
            // change.
            s.hp_total += object_panel_whole(m->hit_points);
            s.shield_total += object_panel_whole(m->shield_points);
        }
    if (!o) return s;
    s.owner = o->owner ? o->owner->number : -1;
    s.master_id = o->get_master_id();
    s.contents = o->get_contents_count();
    s.resource_type = o->resource_type;
    s.amount = object_panel_round(o->resource_amount);
    s.hp = object_panel_whole(o->hit_points);
    s.shield = object_panel_whole(o->shield_points);
    s.state = o->state;
    if (player && o->owner && o->owner != player)
        s.stance = player->is_ally(o->owner->number) ? 0 : player->is_neutral(o->owner->number) ? 1 : 3;
    // The combat values the rows show: another value redraws.
    if (auto* c = dynamic_cast<const VOK_Combat_Object*>(o)) {
        int a = 0, base = 0;
        float r = 0.0f, r_base = 0.0f;
        c->get_attack_values(&a, &base);
        // Packs current value and base into one number, so that a single comparison covers both: 7
        // and 5 give 7 * 65536 + 5 = 458757. The 64-bit type leaves room for the product.
        s.attack = int64_t{a} * 65536 + base;
        c->get_armor_values(&a, &base);
        s.armour = int64_t{a} * 65536 + base;
        c->get_range_values(&r, &r_base);
        s.range = int64_t{object_panel_whole(r)} * 65536 + object_panel_whole(r_base);
    }
    if (auto* g = dynamic_cast<const MORAK_Combat_Object*>(o)) {
        int a = 0, base = 0;
        g->get_armor_values_kind3(&a, &base);
        s.armour2 = int64_t{a} * 65536 + base;
    }
    if (auto* b = object_panel_building(const_cast<VOK_Static_Object*>(o))) {
        s.ranged = b->ranged_count;
        s.locked = b->is_locked();
        int type = -1, item = -1, progress = 0;
        b->get_work_report(&type, &item, &progress, nullptr);
        // A building without a running work but with a queue counts as training.
        if (type != 102 && type != 103 && type != 123 && type != 124 && type != 125 && b->queue_total > 0) {
            // The same rule as in build_detail, except that the type in production is kept as the
            // item here, so a change of the trained type is noticed as well.
            type = 102, item = -1;
            b->get_production_info(&item, &progress);
        }
        s.work_type = type, s.work_item = item, s.work_progress = progress;
        s.queue_total = b->queue_total;
        s.waiting = b->blocked_reason;
        s.construction = b->get_construction_percent();
        float field = 0.0f;
        if (player && o->owner == player && (s.master_id == 50 || s.master_id == 199) &&
            object_panel_field_amount(o, &field))
            s.field = object_panel_round(field);
    }
    return s;
}

// Compares the current values with the last snapshot. It returns 2 when the layout may change,
// which is also reported to the parent, 1 when just numbers or bars move, and 0 when nothing does.
int tpnl_obj::poll_changes() {
    const Snapshot now_values = take();
    const Snapshot& old = snapshot_;
    int change = 0;
    // A change from or to zero can make a row appear or vanish, so it counts as a layout change; 5
    // to 6 is only a new number.
    const bool amount_layout = now_values.amount != old.amount && (now_values.amount == 0 || old.amount == 0);
    if (now_values.id != old.id || now_values.selection_count != old.selection_count ||
        now_values.owner != old.owner || now_values.master_id != old.master_id ||
        now_values.contents != old.contents || now_values.resource_type != old.resource_type ||
        amount_layout || now_values.work_type != old.work_type || now_values.work_item != old.work_item ||
        now_values.queue_total != old.queue_total || now_values.waiting != old.waiting ||
        now_values.state != old.state || now_values.stance != old.stance || now_values.locked != old.locked ||
        (now_values.construction != old.construction && now_values.construction > 99))
        change = 2;
    else if (now_values.amount != old.amount || now_values.hp != old.hp || now_values.shield != old.shield ||
             now_values.hp_total != old.hp_total || now_values.shield_total != old.shield_total ||
             now_values.work_progress != old.work_progress || now_values.construction != old.construction ||
             now_values.attack != old.attack || now_values.armour != old.armour ||
             now_values.armour2 != old.armour2 || now_values.range != old.range ||
             now_values.ranged != old.ranged || now_values.field != old.field)
        change = 1;
    if (change) {
        // old refers to snapshot_ itself, so all comparisons must be done before this assignment.
        // Storing the new values makes sure that a change is reported once.
        snapshot_ = now_values;
        set_redraw(1);
        if (forget_rollover && (!game_state || game_state() != 7)) forget_rollover();
        if (change == 2 && parent) parent->action(this, 1, 0, 0);
    }
    return change;
}

// Polls the shown object at an interval. In order: follow a changed selection, drop an object the
// viewer can no longer see, then look for changed values. The first of these that applies ends the
// step.
int tpnl_obj::handle_idle() {
    panel::handle_idle();
    if (!active) return 0;
    const uint32_t t = now ? now() : timeGetTime();
    // The unsigned difference stays right when the millisecond clock wraps around: from 0xFFFFFFF0
    // to 5 it gives 21.
    if (t - last_poll_time < poll_interval) return 0;
    last_poll_time = t;
    // Several objects in a single-player game: the interval stretches with the cost of the updates.
    const int r = update_cost && player && player->selection_count > 1 ? update_cost() : -1;
    // A cost up to 40 keeps 500 ms, 41 to 80 gives 1500 and more gives 2000. A single selection or
    // a missing callback yields -1 and so the short interval.
    poll_interval = r < 0 || r <= 40 ? 500 : r <= 80 ? 1500 : 2000;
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
        // Only the selection changes here. The panel still has the old id, and the next poll finds
        // the difference and switches over.
        player->unselect_object(o);
        return 1;
    }
    return poll_changes() != 0;
}

// Own objects, master type 45, type set 1 and games without fog are never treated as hidden. For
// the rest, objects with a type code of 50 or more count as seen when their seen mask shares a bit
// with the viewer's visible mask; after that the visibility of the map cell decides.
bool tpnl_obj::hidden_from_viewer(const VOK_Static_Object* o) const {
    if (!player || !player->world || o->owner == player || o->get_master_id() == 45 || o->is_type_set_1() ||
        !player->world->get_fog_of_war())
        return false;
    if (o->type_code >= 50 && (o->get_seen_mask() & player->visible_mask) != 0) return false;
    const int visibility = player->visible_map ? player->visible_map->get_visibility(static_cast<int>(o->x),
                                                                                     static_cast<int>(o->y))
                                               : 0;
    // Anything short of full visibility counts as hidden, and so does a viewer without a
    // visibility map when 0 is not the visible value.
    return visibility != visibility_visible;
}

// ---------------------------------------------------------------- input

int tpnl_obj::find_item(int px, int py) const {
    // Takes panel coordinates and searches from the highest slot down, the reverse of the painting
    // order, so the item on top wins where squeezed items overlap. -1 means no item.
    for (int i = item_count - 1; i >= 0; --i) {
        const tpnl_obj_item& it = items[i];
        if (it.active && px >= it.x && px <= it.x + it.w - 1 && py >= it.y && py <= it.y + it.h - 1) return i;
    }
    return -1;
}

namespace {

// Mouse clicks count while a game runs (4), is held by a dialog (6) or in the scenario editor (7).
bool object_panel_takes_clicks(const std::function<int()>& game_state) {
    // Without a callback the state counts as 4, so the panel takes clicks.
    const int s = game_state ? game_state() : 4;
    return s == 4 || s == 6 || s == 7;
}

} // namespace

// Presses the button under the mouse. Nothing is carried out yet; that waits for left_up_action.
// The capture keeps drag and release coming here when the mouse leaves the panel, and is given
// back there or in drop_stale_press.
int tpnl_obj::left_down_action(int px, int py, int, int) {
    if (!object_panel_takes_clicks(game_state)) return 0;
    pressed_item = find_item(px - x, py - y);
    if (pressed_item < 0) return 0;
    pressing = 1;
    set_redraw(1);
    if (play_sound) play_sound(1);
    capture_mouse();
    return 1;
}

int tpnl_obj::left_drag_action(int px, int py, int, int) {
    if (pressed_item < 0) return 0;
    // Moving off the pressed button raises it again and coming back lowers it, while pressed_item
    // stays the same. A redraw is asked for only when this state flips.
    const int over = find_item(px - x, py - y) == pressed_item;
    if (over != pressing) pressing = over, set_redraw(1);
    return 1;
}

// Ends a press and carries out the button's code, provided the mouse is still over the same
// button. The mouse is released first, so that no later return can leave it captured.
int tpnl_obj::left_up_action(int px, int py, int ctrl, int shift) {
    release_mouse();
    const int pressed = pressed_item;
    pressed_item = -1;
    if (pressed < 0) return 0;
    const bool over = find_item(px - x, py - y) == pressed;
    pressing = 0;
    if (!over) return 1;
    // A copy, because the calls below can change the selection or the world, and a build in
    // between resets the items array.
    const tpnl_obj_item it = items[pressed];
    set_redraw(1);
    if (it.code == -4) {
        // One prepaid field back to the stock's cost.
        if (refund_prepaid) refund_prepaid(1);
        return 1;
    }
    if (it.code == -3) {
        // Let the unit out (mode 3), every other unit (ctrl: 5), its kind (shift: 4) or the others'
        // kinds (both: 6). A holder or unit gone by the click: nothing.
        VOK_Static_Object* holder = shown_object();
        VOK_Static_Object* unit = player && player->world ? player->world->get_object(it.value) : nullptr;
        if (!unload_unit || !holder || !unit) return 1;
        unload_unit(holder, ctrl && shift ? 6 : ctrl ? 5 : shift ? 4 : 3, it.value);
        return 1;
    }
    if (it.code == -2) {
        // A selection member, found again by id: a member that is gone does nothing.
        VOK_Static_Object* member = player && player->world ? player->world->get_object(it.value) : nullptr;
        if (!member) return 1;
        if (!ctrl && !shift) {
            // A plain click narrows the selection to this one member.
            player->clear_selection();
            player->select_object(member, 0);
            return 1;
        }
        // ctrl alone drops the member; shift keeps only its kind; ctrl with shift drops its kind. Two
        // members of interface kind 3 count as one kind.
        auto same_kind = [member](const VOK_Static_Object* s) {
            if (s->get_master_id() == member->get_master_id()) return true;
            return s->master && member->master && s->master->interface_kind == 3 &&
                   member->master->interface_kind == 3;
        };
        // The members to drop are collected first and removed afterwards, so the walk over the
        // slots is not upset by unselect_object changing them.
        std::vector<VOK_Static_Object*> drop;
        for (int i = 0; i < VOK_Player::max_selection; ++i) {
            VOK_Static_Object* s = player->selection[i];
            if (!s) continue;
            const bool same = same_kind(s);
            if ((ctrl && !shift && s == member) || (shift && !ctrl && !same) || (ctrl && shift && same))
                drop.push_back(s);
        }
        for (VOK_Static_Object* s : drop)
            player->unselect_object(s);
        return 1;
    }
    // The remaining codes, such as 5, 151 and 167, mean nothing to the panel itself; the parent
    // gets them as action 2 with the item's value.
    if (parent) parent->action(this, 2, it.code, it.value);
    return 1;
}

// Finds the help id for a point in panel coordinates, testing portrait, bars and numbers, marks,
// buttons and rows in that order. With rollover_text set, ids are raised by 1000 to reach the long
// texts. name_id is set for a button only and is 0 elsewhere.
int tpnl_obj::find_help_id(int px, int py, int rollover_text, int* name_id) const {
    const int k = rollover_text ? 1000 : 0;
    const int wc = width_class;
    if (name_id) *name_id = 0;
    auto within = [&](int ax, int ay, int w, int h) {
        return px >= ax && px <= ax + w && py >= ay && py <= ay + h;
    };
    auto at = [&](int anchor, int w, int h) {
        return within(tpnl_obj_layout[anchor].x[wc], tpnl_obj_layout[anchor].y[wc], w, h);
    };
    // -1 stands for "no help" and must become 0 before the offset is added; otherwise the long
    // texts would be asked for id 999.
    auto with = [&](int id) { return id < 0 ? 0 : id + k; };
    if (detail_shown) {
        if (at(2, 40, 40)) return with(42020);
        if (at(3, 40, 4) || at(4, 50, 10)) return with(42021);
        if (at(5, 40, 4) || at(6, 50, 10)) return with(42206);
    }
    for (int i = 0; i < 4; ++i)
        if (within(tpnl_obj_mark_x[i][wc], tpnl_obj_mark_y[wc], 18, 18)) return with(42207 + i);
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

int tpnl_obj::get_rollover_help(int px, int py, int* object_index, int* extra_value, int* tag_mode,
                                int* string_id, char* text, int size) {
    // Returns 0 just for a point outside the panel. Inside it returns 1 even when there is no help
    // there, with an id of 0. The id is written to both string_id and object_index, and the text
    // is emptied, so the caller has to load it by id.
    if (!is_inside(px, py)) return 0;
    const int long_help = long_rollover ? long_rollover() : 0;
    if (tag_mode) *tag_mode = long_help;
    int name_id = 0;
    const int id = find_help_id(px - x, py - y, long_help, &name_id);
    if (string_id) *string_id = id;
    if (object_index) *object_index = id;
    if (extra_value) *extra_value = name_id;
    if (text && size > 0) text[0] = 0;
    return 1;
}

// ---------------------------------------------------------------- report

std::string tpnl_obj::report() {
    // Rebuilds first, so the report gives the current state without a draw before it. It lists the
    // model line by line in a fixed order, which makes two reports comparable as text.
    build();
    char line[400];
    std::string out = "object " + std::to_string(object_id) + "\n";
    if (detail_shown) {
        const VOK_Static_Object* o = shown_object();
        out += "kind " + std::to_string(o && o->master ? o->master->interface_kind : 0) + "\n";
        out += "name " + name_text + "\n";
        out += "owner " + (owner_text.empty() ? std::string("-") : owner_text) + "\n";
        out += "hp " + (hp_text.empty() ? std::string("-") : hp_text) + "\n";
        if (!shield_text.empty()) out += "shield " + shield_text + "\n";
        std::snprintf(line, sizeof line, "portrait frame %d inset %d\n", portrait_frame, portrait_inset);
        out += line;
        if (work_shown || unfinished) {
            std::snprintf(line, sizeof line, "work shown %d queue %d unfinished %d dial %d\n", work_shown,
                          queue_shown, unfinished, dial_frame);
            out += line;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        std::snprintf(line, sizeof line, "row %zu icon %d help %d text %s\n", i, rows[i].icon,
                      rows[i].help_id, rows[i].text.c_str());
        out += line;
    }
    for (int i = 0; i < 4; ++i)
        if (marks[i] >= 0) {
            std::snprintf(line, sizeof line, "mark %d frame %d\n", i, marks[i]);
            out += line;
        }
    for (const tpnl_obj_bar& b : bars) {
        std::snprintf(line, sizeof line, "bar %s %d %d %d %d fill %d\n", b.name.c_str(), b.x, b.y, b.w, b.h,
                      b.fill_w);
        out += line;
    }
    for (const tpnl_obj_text& t : texts) {
        // These four have their own lines at the top of the report, so they are left out here.
        if (t.name == "name" || t.name == "hp" || t.name == "shield" || t.name == "owner") continue;
        std::snprintf(line, sizeof line, "text %s %d %d %s\n", t.name.c_str(), t.x, t.y, t.text.c_str());
        out += line;
    }
    for (int i = 0; i < item_count; ++i) {
        const tpnl_obj_item& it = items[i];
        // Inactive slots are skipped but the slot number is printed, so gaps, such as the one
        // before the contents at slot 20, remain visible.
        if (!it.active) continue;
        std::snprintf(line, sizeof line, "item %d %d %d %d %d code %d value %d help %d\n", i, it.x, it.y,
                      it.w, it.h, it.code, it.value, it.help_id);
        out += line;
    }
    return out;
}
