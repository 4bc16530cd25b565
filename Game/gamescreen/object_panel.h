#pragma once
// The selected-object panel: what the viewing player has selected. One object shows in detail
// (portrait, name, owner and stance, hit-point and shield bars and texts, status marks, attribute
// rows by interface kind; for a building its current work with a dial, its queue and the units
// inside); several objects show as a grid of icon items, at most three rows. The panel keeps the
// shown object's id and finds it again in the player's world at every use, so an object that is gone
// is simply dropped. A poll compares a snapshot of the shown values: a value change redraws, a layout
// change (another object, owner, master type, contents or work) also tells the parent (action code 1)
// to rebuild its buttons.
//
// build() works out everything shown (items, rows, bars, marks, texts) from the world; draw() paints
// that model, so tests and the screen's report read the same values the picture shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/panels/panel.h"

class VOK_Player;
class VOK_Shape;
class VOK_Static_Object;

// One clickable item: code -2 a selection member (value: its id), -3 a contained unit (value: its id),
// -4 the prepaid stock (value 1); any other code goes to the parent with action code 2 (value: a
// place in the queue, or 0).
struct tpnl_obj_item {
    int32_t x = 0, y = 0, w = 0, h = 0;
    VOK_Shape* shape = nullptr;
    int32_t frame = -1;
    int32_t help_id = -1;
    int32_t name_id = 0;
    int32_t code = 0;
    int32_t value = 0;
    int32_t colour = -1; // the player colour the icon is drawn in; -1 none
    uint8_t active = 0;
};

// One attribute row: icon frame of the item icons, its text and its help string id (-1 none).
struct tpnl_obj_row {
    int32_t icon = -1;
    std::string text;
    int32_t help_id = -1;
};

// A filled bar: the whole box, its filled part (fill_w 0 when empty) and the two palette indexes.
struct tpnl_obj_bar {
    std::string name;
    int32_t x = 0, y = 0, w = 0, h = 0, fill_w = 0;
    int32_t back = 36, colour = 241;
};

// One text, relative to the panel: written at (x, y), or with format flags in the box (x, y, w, h).
// A shadow colour other than -1 writes the text first one pixel right and down (or, with shadow_up,
// writes the shadow at the point and the text one pixel up and left).
struct tpnl_obj_text {
    std::string name; // what the text is: "name", "owner", "stance", "hp", "work", "number" ...
    std::string text;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0xFFFFFF;
    int32_t shadow = -1;
    int32_t shadow_up = 0;
    int32_t font = -1;   // the application's font index, -1 the panel's own font
    uint32_t format = 0; // DrawText flags with a box; 0 writes at the point
};

// The anchors of the panel's parts by width class (800, 1024, 1280), relative to its top left corner.
struct tpnl_obj_anchor {
    int16_t x[3];
    int16_t y[3];
};
extern const tpnl_obj_anchor tpnl_obj_layout[14];
// The four status marks' squares (shielded, area mark, cloaked, detector) by width class.
extern const int16_t tpnl_obj_mark_x[4][3];
extern const int16_t tpnl_obj_mark_y[3];

// Whether a language format takes exactly one argument of the conversion ('d' or 's'; flags, width
// and precision allowed, "%%" a plain sign): a replaced language table cannot make a format read an
// argument it is not given.
bool tpnl_format_takes_one(const std::string& format, char conversion);

// The text of a row format (0..6) of the numbers a, b, c, d; other formats give no text.
std::string tpnl_obj_format(int format, int a, int b, int c, int d);

// The screen's icon sheets the panel draws from; none of them is the panel's own.
struct tpnl_obj_sheets {
    VOK_Shape* unit[9] = {};     // by icon set 1..8 (0 unused)
    VOK_Shape* building[9] = {}; // by icon set 1..8
    // Frames 36 (up) and 37 (pressed) behind the items; asked at each draw, as the screen replaces
    // its frame shapes when its skin changes.
    std::function<VOK_Shape*()> button_frame;
    VOK_Shape* command = nullptr;           // the command buttons' shape: the work icons
    std::function<VOK_Shape*()> technology; // the viewing player's research icons
};

class tpnl_obj : public panel {
  public:
    static constexpr int item_count = 41;
    tpnl_obj();
    ~tpnl_obj() override;

    // ---- set-up
    // Loads the panel's own shapes (row icons, dial, halo); a shape that does not load is left out
    // and its parts stay undrawn.
    void load_shapes();
    void set_player(VOK_Player* p);
    // Takes the object (none: -1) and a new snapshot; a redraw follows.
    void set_object_id(int32_t id);
    void refresh();
    tpnl_obj_sheets sheets;
    HFONT font = nullptr;
    int32_t font_height = 14;

    // ---- the model
    // The shown object found again by id in the player's world (none when it is gone).
    VOK_Static_Object* shown_object() const;
    // Works out what the panel shows now: items, rows, bars, marks and texts.
    void build();
    // Lines "object ID", then "name", "owner", "hp", "row", "bar", "mark", "work", "text" and
    // "item K X Y W H code C value V help H" lines of what is shown.
    std::string report();

    // ---- panel behaviour
    void draw() override;
    int handle_idle() override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    // The rollover help at the screen point: false outside the panel; else the string id (0 none),
    // with an item's name id as the extra value and the tag mode the long-help setting.
    int get_rollover_help(int x, int y, int* object_index, int* extra_value, int* tag_mode, int* string_id,
                          char* text, int size) override;
    // The active item under the panel-relative point, tried from the last; -1 none.
    int find_item(int px, int py) const;
    // The help string id at the panel-relative point (the portrait, bars and texts of the detail view,
    // the status marks, an item, an attribute row), plus 1000 with rollover text on; 0 none. An item's
    // name id goes to name_id. Parts without help (-1) stay without.
    int find_help_id(int px, int py, int rollover_text, int* name_id) const;
    // Compares the shown values with the snapshot: 0 none, 1 a value change, 2 a layout change.
    int poll_changes();

    // ---- what the panel asks of the screen (each may stay unset)
    // The millisecond clock of the polls (default: the platform's).
    uint32_t (*now)() = nullptr;
    std::function<int()> game_state;       // 4 running, 6 held, 7 the scenario editor
    std::function<int()> long_rollover;    // the "Rollover Text" setting
    std::function<void()> forget_rollover; // the pointer rests on the panel after a change
    std::function<void(int)> play_sound;   // an interface sound
    // The cost of the game's updates in a single-player game (-1: a network game or unknown): with
    // several objects selected a costly game polls less often.
    std::function<int()> update_cost;
    // The civilization's name of a player ("" none).
    std::function<std::string(const VOK_Player*)> civilization_text;
    // The commands of the items: let units out of the holder (unload mode 3 to 6 with the clicked
    // unit's id), and give back prepaid fields.
    std::function<void(VOK_Static_Object* holder, int mode, int32_t unit_id)> unload_unit;
    std::function<void(int count)> refund_prepaid;
    // The screen's age text, drawn again over the panel.
    std::function<void()> draw_overlay;

    // ---- state
    VOK_Player* player = nullptr;
    int32_t object_id = -1;
    int32_t width_class = 0;
    tpnl_obj_item items[item_count];
    std::vector<tpnl_obj_row> rows;
    std::vector<tpnl_obj_bar> bars;
    std::vector<tpnl_obj_text> texts;
    std::string name_text, owner_text, hp_text, shield_text;
    int32_t marks[4] = {-1, -1, -1, -1}; // item icon frame per status mark, -1 none
    VOK_Shape* portrait_shape = nullptr;
    int32_t portrait_frame = -1, portrait_colour = -1, portrait_box = 0, portrait_inset = 1;
    int32_t dial_frame = -1;
    int32_t work_shown = 0, queue_shown = 0, contents_shown = 0, unfinished = 0;
    int32_t detail_shown = 0;
    int32_t pressed_item = -1;
    int32_t pressing = 0;
    uint32_t last_poll_time = 0;
    uint32_t poll_interval = 500;
    // Frames of the panel's own shapes (0 when a shape is missing), for checks.
    int row_icon_frames() const;
    int dial_frames() const;

  private:
    struct Snapshot {
        int32_t id = -1, owner = -1, master_id = -1, contents = 0, resource_type = -1;
        int32_t selection_count = 0, hp = 0, shield = 0, amount = 0, hp_total = 0, shield_total = 0;
        int32_t work_type = -1, work_item = -1, work_progress = 0, queue_total = 0, waiting = -1;
        int32_t state = 0, construction = 0, stance = -1;
        int64_t attack = 0, armour = 0, armour2 = 0, range = 0;
        int32_t ranged = 0, locked = 0;
        int32_t field = -1; // an own field's or camp's food (-1 none)
    };
    Snapshot take() const;
    // Another player's object (not master type 45 nor a trade post) on a tile the viewer does not see
    // under fog, unless the viewer's vision shows it through its seen mask.
    bool hidden_from_viewer(const VOK_Static_Object* o) const;
    void add_row(int icon, int format, int a, int b, int c, int d, int help);
    void add_resource_row(int type, int amount, bool class58, bool type57);
    tpnl_obj_item* add_item(int index, int x, int y, int w, int h, VOK_Shape* shape, int frame, int colour,
                            int help, int name_id, int code, int value);
    void add_text(const char* name, const std::string& text, int x, int y, uint32_t colour, int font = -1);
    void build_group();
    void build_detail(VOK_Static_Object* o);
    void build_work_status(VOK_Static_Object* o, int work, int item, int percent);
    void build_queue(VOK_Static_Object* o, int percent);
    int build_contents(VOK_Static_Object* o);
    void build_dial(int percent);
    int text_height(int font_index) const;
    void draw_items();
    void draw_texts();
    void drop_stale_press();
    std::unique_ptr<VOK_Shape> item_icons_, sundial_, halo_;
    Snapshot snapshot_;
};
