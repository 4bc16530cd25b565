#pragma once
// The selected-object panel: what the viewing player has selected. One object shows in detail (name,
// portrait box, owner, hit-point and shield bars and texts, attribute rows by interface kind); several
// objects show as a grid of icon items, at most three rows. The panel keeps the shown object's id and
// finds it again in the player's world at every use, so an object that is gone is simply dropped.
// A poll compares a snapshot of the shown values: a value change redraws, a layout change (another
// object, owner, master type or contents) also tells the parent (action code 1) to rebuild its buttons.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/panels/panel.h"

class VOK_Player;
class VOK_Static_Object;

// One clickable item: code -2 a selection member (value: its id), -3 a contained unit (value: its id),
// any other code goes to the parent with action code 2.
struct tpnl_obj_item {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t frame = -1;
    int32_t help_id = -1;
    int32_t name_id = 0;
    int32_t code = 0;
    int32_t value = 0;
    uint8_t active = 0;
};

// One attribute row: icon frame of the item icons, its text and its help string id (-1 none).
struct tpnl_obj_row {
    int32_t icon = -1;
    std::string text;
    int32_t help_id = -1;
};

// A filled bar: the whole box and the filled part (fill_w 0 when empty).
struct tpnl_obj_bar {
    std::string name;
    int32_t x = 0, y = 0, w = 0, h = 0, fill_w = 0;
};

// The anchors of the panel's parts by width class (800, 1024, 1280), relative to its top left corner.
struct tpnl_obj_anchor {
    int16_t x[3];
    int16_t y[3];
};
extern const tpnl_obj_anchor tpnl_obj_layout[14];

// The text of a row format (0..6) of the numbers a, b, c, d; other formats give no text.
std::string tpnl_obj_format(int format, int a, int b, int c, int d);

class tpnl_obj : public panel {
  public:
    static constexpr int item_count = 41;
    tpnl_obj() { opaque = 1; }

    void set_player(VOK_Player* p);
    // Takes the object (none: -1) and a new snapshot; a redraw follows.
    void set_object_id(int32_t id);
    // The shown object found again by id in the player's world (none when it is gone).
    VOK_Static_Object* shown_object() const;
    // Works out what the panel shows now: items, rows, bars and texts.
    void build();
    void draw() override;
    int handle_idle() override;
    int left_down_action(int x, int y, int ctrl, int shift) override;
    int left_drag_action(int x, int y, int ctrl, int shift) override;
    int left_up_action(int x, int y, int ctrl, int shift) override;
    // The active item under the panel-relative point, tried from the last; -1 none.
    int find_item(int px, int py) const;
    // The help string id at the panel-relative point (the portrait, bars and texts of the detail view,
    // the status marks, an item, an attribute row), plus 1000 with rollover text on; 0 none. An item's
    // name id goes to name_id. Parts without help (-1) stay without.
    int find_help_id(int px, int py, int rollover_text, int* name_id) const;
    // Lines "object ID", then "name", "owner", "hp", "row", "bar" and "item" lines of what is shown.
    std::string report();
    // Compares the shown values with the snapshot: 0 none, 1 a value change, 2 a layout change.
    int poll_changes();

    VOK_Player* player = nullptr;
    int32_t object_id = -1;
    int32_t width_class = 0;
    tpnl_obj_item items[item_count];
    std::vector<tpnl_obj_row> rows;
    std::vector<tpnl_obj_bar> bars;
    std::string name_text, owner_text, hp_text, shield_text;
    int32_t detail_shown = 0;
    int32_t pressed_item = -1;
    int32_t pressing = 0;
    uint32_t last_poll_time = 0;
    uint32_t poll_interval = 500;
    // The time the polls read; the screen's clock by default, a test's own otherwise.
    uint32_t (*now)() = nullptr;

  private:
    struct Snapshot {
        int32_t id = -1, owner = -1, master_id = -1, contents = 0, resource_type = -1;
        int32_t selection_count = 0, hp = 0, shield = 0, amount = 0, hp_total = 0;
    };
    Snapshot take() const;
    // Another player's object (not master type 45 nor a trade post) on a tile the viewer does not see
    // under fog, unless the viewer's vision shows it through its seen mask.
    bool hidden_from_viewer(const VOK_Static_Object* o) const;
    void add_row(int icon, int format, int a, int b, int c, int d, int help);
    Snapshot snapshot_;
};
