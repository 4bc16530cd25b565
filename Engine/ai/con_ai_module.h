#pragma once
// A computer player's city plan: building positions read from a plan file (".cty"), given relative
// to the player's main building, and the positions placed buildings took. The build module asks
// whether the plan has room for a building; the player's events mark positions occupied, released
// or failing.
//
// Plan file: text lines of at most 255 characters (a CR before the LF is dropped). A line whose
// first two characters after blanks are "//" is a comment, a blank line is skipped; every other
// line holds "X Y Z SX SY SZ TYPE NAME": position and size (finite numbers; |position| at most
// 65535, sizes 0 to 255), the master type id (-1 any type of the size, else 0 to 32767) and a name
// of at most 63 characters without blanks. A line that does not read so is skipped and reported
// with its number; a plan holds at most max_items positions, and a position (x and y compared
// exactly) already held keeps its first line.
//
// Saved block: plan item count; the plan name (length, characters; at most 255); origin x, y, z
// (floats) and the map width and height; each plan item: name (length, characters; at most 255),
// type, object id, item id, position x, y, z and size x, y, z (floats), skip, reserved, occupied,
// failure count; then the placed item count and each placed item in the same form. The loader
// refuses counts above max_items or beyond the bytes left, long names, floats that are not finite,
// map sizes outside -1..65535 and failure counts below 0, leaving the module as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;

// One position of the plan, or one placed building. Free while its reserved value and its occupied
// flag are both 0.
struct VOK_Construction_Plan_Item {
    std::string name;
    int32_t type = -1;
    int32_t object_id = -1;
    int32_t item_id = -1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float size_x = 0.0f, size_y = 0.0f, size_z = 0.0f;
    int32_t skip = 0;
    int32_t reserved = 0;
    int32_t occupied = 0;
    int32_t failures = 0;
    bool is_free() const { return reserved == 0 && occupied == 0; }
};

// A plan file's reading: its positions in file order and a line per refused line ("line 4: ...").
struct VOK_City_Plan_Text {
    std::vector<VOK_Construction_Plan_Item> items;
    std::vector<std::string> problems;
};

class VOK_ConAIModule {
  public:
    static constexpr int module_id = 1002;
    static constexpr int max_items = 4096;
    static constexpr size_t plan_name_max = 63;
    static constexpr size_t line_max = 255;
    static constexpr size_t item_name_max = 63;
    static constexpr size_t saved_name_max = 255;
    static constexpr size_t file_max = 1u << 20;

    VOK_ConAIModule() = default;
    virtual ~VOK_ConAIModule() = default;

    // Reads a plan text (positions relative to the origin, duplicates of x and y dropped).
    static VOK_City_Plan_Text parse_plan(const char* text, size_t size);

    // Applies the origin to the old plan, empties both lists and keeps the path's first 63
    // characters as the plan name. "NONE" (or an empty name, kept as "NULL") loads no plan: 1. Else
    // the file at the full path is read: 0 when it cannot be (lists empty); each refused line goes
    // to the history; 1.
    int load_plan(const char* path, int map_width, int map_height, float origin_x, float origin_y,
                  float origin_z);
    // Takes a plan text's positions (each moved by the origin) into the plan, skipping positions
    // already held; each refused line goes to the history. The positions taken.
    int read_plan_text(const char* text, size_t size, float origin_x, float origin_y, float origin_z);
    // Stores the origin and map size; an origin inside the map (x and y above 0 and below the map
    // size) moves every plan item by it and drops the items that then reach outside the map; any
    // other origin empties the plan.
    void set_origin(int map_width, int map_height, float origin_x, float origin_y, float origin_z);
    // A plan was loaded and stands on an origin inside the map.
    bool is_active() const;
    // The plan name (what the player's status log shows).
    const std::string& get_plan_name() const { return plan_name_; }

    // The first plan item at exactly (x, y) gets the occupied flag; nothing when none.
    void set_occupied_at(float x, float y, int32_t flag);
    // The plan item at (x, y) becomes free and unclaimed (item id -1); with lower 1 its failure count
    // goes down by 1 (not below 0). Its former item id, or -1 when there is none.
    int32_t release_at(float x, float y, int lower);
    int32_t release_item(const VOK_Construction_Plan_Item& item, int lower);
    // The first item at (x, y), plan list first: its failure count lowered (not below 0) or raised
    // by n (saturating).
    void lower_count_at(float x, float y, int n);
    void raise_count_at(float x, float y, int n);
    VOK_Construction_Plan_Item* find_at(float x, float y);
    VOK_Construction_Plan_Item* find_placed_at(float x, float y);
    // Appends a placed building's position.
    void add_placed(const VOK_Construction_Plan_Item& item);

    const std::vector<VOK_Construction_Plan_Item>& plan_items() const { return plan_; }
    const std::vector<VOK_Construction_Plan_Item>& placed_items() const { return placed_; }
    float origin_x() const { return origin_[0]; }
    float origin_y() const { return origin_[1]; }
    int32_t placement_status = 0;

    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

  protected:
    // One line of the computer players' history file; the game layer writes it.
    virtual void history(const char* text) { (void)text; }
    std::vector<VOK_Construction_Plan_Item> plan_;
    std::vector<VOK_Construction_Plan_Item> placed_;
    std::string plan_name_;
    float origin_[3] = {-1.0f, -1.0f, -1.0f};
    int32_t map_width_ = -1, map_height_ = -1;
};
