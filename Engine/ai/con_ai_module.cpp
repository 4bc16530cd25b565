/*
 * Reads a city plan from text, moves its positions onto a map origin and tracks which of them are
 * taken or failing. parse_plan() turns text into relative positions and a list of refused lines,
 * read_plan_text() adds the origin and merges them into the plan, and load_plan() wraps both
 * around a file. Items have no key but their exact x and y, so the marking, releasing and counting
 * methods find them by position. The saved block is read by helpers that mirror the writing ones
 * field by field.
 */
#include "Engine/ai/con_ai_module.h"

#include "Engine/data/data_io.h"
#include "Platform/file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The line feed is absent because parse_plan() has already split the text at it.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The line's next word, or an empty one at its end.
std::string next_word(const std::string& line, size_t& at) {
    while (at < line.size() && blank(line[at]))
        ++at;
    const size_t start = at;
    while (at < line.size() && !blank(line[at]))
        ++at;
    // The cursor is left just past the word, so repeated calls walk along the line.
    return line.substr(start, at - start);
}

// A whole word as a finite float.
bool read_float(const std::string& word, float& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(word.c_str(), &end);
    // The whole word must be used up, so "1.5x" is refused. strtof also accepts "nan" and turns
    // "1e50" into infinity, which is why the result is tested as well.
    if (end != word.c_str() + word.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool read_int(const std::string& word, int32_t& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    // A long may be wider than 32 bits, so 2147483648 can parse without ERANGE and has to be
    // caught by the range test.
    if (end != word.c_str() + word.size() || errno == ERANGE || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

std::string problem(size_t line, const char* what) {
    return "line " + std::to_string(line) + ": " + what;
}

void write_text(VOK_Data_Out& out, const std::string& text) {
    write_sized_text(out, text);
}

bool read_text(VOK_Data_In& in, size_t max, std::string& text) {
    return read_sized_text(in, max, text, "a city plan name longer than its field");
}

// The field order here must stay the same as in read_item_list(); a new field also changes the
// minimum size that count_fits() uses.
void write_item(VOK_Data_Out& out, const VOK_Construction_Plan_Item& item) {
    write_text(out, item.name);
    out.i32(item.type);
    out.i32(item.object_id);
    out.i32(item.item_id);
    for (float v : {item.x, item.y, item.z, item.size_x, item.size_y, item.size_z})
        out.f32(v);
    out.i32(item.skip);
    out.i32(item.reserved);
    out.i32(item.occupied);
    out.i32(item.failures);
}

// Each item takes at least 56 bytes: an empty name's length and the 13 numbers.
bool count_fits(VOK_Data_In& in, int32_t count) {
    if (count < 0 || count > VOK_ConAIModule::max_items || !in.can_hold(count, 56)) {
        in.fail("a city plan of a bad item count");
        return false;
    }
    return true;
}

// Items are appended as they are read, so after a failure the list holds a partial result. load()
// therefore passes in local lists.
bool read_item_list(VOK_Data_In& in, int32_t count, std::vector<VOK_Construction_Plan_Item>& items) {
    if (!count_fits(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        VOK_Construction_Plan_Item item;
        if (!read_text(in, VOK_ConAIModule::saved_name_max, item.name)) return false;
        item.type = in.i32();
        item.object_id = in.i32();
        item.item_id = in.i32();
        for (float* v : {&item.x, &item.y, &item.z, &item.size_x, &item.size_y, &item.size_z})
            *v = in.f32();
        item.skip = in.i32();
        item.reserved = in.i32();
        item.occupied = in.i32();
        item.failures = in.i32();
        // One test after the last field covers all the reads of this item, before its values are
        // judged or kept.
        if (in.failed()) return false;
        for (float v : {item.x, item.y, item.z, item.size_x, item.size_y, item.size_z})
            if (!std::isfinite(v)) {
                in.fail("a city plan position that is not a finite number");
                return false;
            }
        if (item.failures < 0) {
            in.fail("a city plan failure count below 0");
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

// For a list whose count stands directly before it, as with the placed items. The plan's count is
// stored ahead of the name, so load() hands that one to read_item_list() itself.
bool read_items(VOK_Data_In& in, std::vector<VOK_Construction_Plan_Item>& items) {
    const int32_t count = in.i32();
    return !in.failed() && read_item_list(in, count, items);
}

// There is no tolerance: a caller must pass the very same float values that the item holds, not
// recomputed ones that may differ in the last bit.
bool same_place(const VOK_Construction_Plan_Item& item, float x, float y) {
    return item.x == x && item.y == y;
}

} // namespace

// Each line passes a chain of checks and is dropped at the first one it fails, so it adds at most
// one problem. Positions come back as written, without any origin. A null text gives an empty
// result.
VOK_City_Plan_Text VOK_ConAIModule::parse_plan(const char* text, size_t size) {
    VOK_City_Plan_Text plan;
    if (!text) return plan;
    size_t at = 0, number = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        std::string line(text + at, end - at);
        // Steps over the line feed. A last line without one leaves the index at size + 1, which
        // ends the loop too.
        at = end + 1;
        ++number;
        // Dropped before the length is measured, so 255 characters followed by CR LF still fit.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > line_max) {
            plan.problems.push_back(problem(number, "a line over 255 characters"));
            continue;
        }
        // A NUL is not a blank, so it would otherwise become part of a name.
        if (line.find('\0') != std::string::npos) {
            plan.problems.push_back(problem(number, "a character that is not text"));
            continue;
        }
        size_t first = 0;
        while (first < line.size() && blank(line[first]))
            ++first;
        if (first == line.size() || line.compare(first, 2, "//") == 0) continue;
        size_t cursor = 0;
        std::string words[8];
        for (std::string& w : words)
            w = next_word(line, cursor);
        const bool more = !next_word(line, cursor).empty();
        // Words past the end of the line are empty, so testing the eighth finds any shorter line;
        // a ninth word is refused as well.
        if (words[7].empty() || more) {
            plan.problems.push_back(problem(number, "not \"X Y Z SIZE-X SIZE-Y SIZE-Z TYPE NAME\""));
            continue;
        }
        VOK_Construction_Plan_Item item;
        float v[6];
        bool numbers = true;
        for (int i = 0; i < 6; ++i)
            numbers = numbers && read_float(words[i], v[i]);
        // Reading stops at the first bad number and leaves the rest of the array unset, so the
        // values may be used only after this test.
        if (!numbers) {
            plan.problems.push_back(problem(number, "a position or size that is not a finite number"));
            continue;
        }
        if (std::fabs(v[0]) > 65535.0f || std::fabs(v[1]) > 65535.0f || std::fabs(v[2]) > 65535.0f ||
            v[3] < 0.0f || v[4] < 0.0f || v[5] < 0.0f || v[3] > 255.0f || v[4] > 255.0f || v[5] > 255.0f) {
            plan.problems.push_back(problem(number, "a position or size out of range"));
            continue;
        }
        if (!read_int(words[6], item.type) || item.type < -1 || item.type > 32767) {
            plan.problems.push_back(problem(number, "a type that is not -1 to 32767"));
            continue;
        }
        if (words[7].size() > item_name_max) {
            plan.problems.push_back(problem(number, "a name over 63 characters"));
            continue;
        }
        item.name = words[7];
        item.x = v[0], item.y = v[1], item.z = v[2];
        item.size_x = v[3], item.size_y = v[4], item.size_z = v[5];
        bool held = false;
        for (const VOK_Construction_Plan_Item& other : plan.items)
            held = held || same_place(other, item.x, item.y);
        // A repeated position is dropped without a problem line, and before the count is tested,
        // so it is not reported as one too many.
        if (held) continue;
        if (plan.items.size() >= static_cast<size_t>(max_items)) {
            plan.problems.push_back(problem(number, "more than 4096 positions"));
            // Ends the reading altogether: later lines are neither taken nor checked.
            break;
        }
        plan.items.push_back(std::move(item));
    }
    return plan;
}

int VOK_ConAIModule::load_plan(const char* path, int map_width, int map_height, float origin_x,
                               float origin_y, float origin_z) {
    // Must come before the lists are cleared: it also shifts whatever plan is still held, and only
    // the stored origin and map size are meant to last. The new positions get the origin from
    // read_plan_text().
    set_origin(map_width, map_height, origin_x, origin_y, origin_z);
    plan_.clear();
    placed_.clear();
    const std::string full = path ? path : "";
    plan_name_ = full.substr(0, plan_name_max);
    if (plan_name_.empty()) plan_name_ = "NULL";
    if (plan_name_ == "NONE" || plan_name_ == "NULL") {
        history("There is no construction plan to load.");
        return 1;
    }
    char line[320];
    // The precision bounds the message: 37 fixed characters and at most 255 of the path fit into
    // the 320 bytes.
    std::snprintf(line, sizeof line, "Loading construction plan in file '%.255s'.", full.c_str());
    history(line);
    std::string text;
    if (!plat_read_whole_file(full.c_str(), &text, file_max)) {
        std::snprintf(line, sizeof line, "Cannot read the construction plan '%.255s'.", full.c_str());
        history(line);
        return 0;
    }
    read_plan_text(text.data(), text.size(), origin_x, origin_y, origin_z);
    return 1;
}

int VOK_ConAIModule::read_plan_text(const char* text, size_t size, float origin_x, float origin_y,
                                    float origin_z) {
    VOK_City_Plan_Text read = parse_plan(text, size);
    char line[320];
    for (const std::string& p : read.problems) {
        std::snprintf(line, sizeof line, "Construction plan '%.63s', %.200s: skipped.", plan_name_.c_str(),
                      p.c_str());
        history(line);
    }
    int taken = 0;
    for (VOK_Construction_Plan_Item& item : read.items) {
        // The cap counts what the plan already held, since a text can be read into a plan that is
        // not empty.
        if (plan_.size() >= static_cast<size_t>(max_items)) break;
        item.x += origin_x;
        item.y += origin_y;
        item.z += origin_z;
        // Looked up after the move because held items are in map coordinates. find_at() also
        // searches the placed list, so a position taken by a placed building is skipped too.
        if (find_at(item.x, item.y)) continue;
        plan_.push_back(std::move(item));
        ++taken;
    }
    return taken;
}

// The origin is added to the positions as they now stand, so a second call moves them again: an
// item at 2 with origin 40 goes to 42, then to 82. Placed items are not moved.
void VOK_ConAIModule::set_origin(int map_width, int map_height, float origin_x, float origin_y,
                                 float origin_z) {
    origin_[0] = origin_x;
    origin_[1] = origin_y;
    origin_[2] = origin_z;
    map_width_ = map_width;
    map_height_ = map_height;
    // Written as a negation so that a NaN origin, which fails every comparison, also empties the
    // plan.
    if (!(origin_x > 0.0f && origin_y > 0.0f && origin_x < static_cast<float>(map_width) &&
          origin_y < static_cast<float>(map_height))) {
        plan_.clear();
        return;
    }
    // The last tile index is the far edge: on a map 100 wide, an item of size 3 is kept up to x =
    // 97.5, where its right side reaches 99.
    const float right = static_cast<float>(map_width - 1), bottom = static_cast<float>(map_height - 1);
    std::vector<VOK_Construction_Plan_Item> kept;
    for (VOK_Construction_Plan_Item& item : plan_) {
        item.x += origin_x;
        item.y += origin_y;
        item.z += origin_z;
        const float hx = item.size_x / 2.0f, hy = item.size_y / 2.0f;
        if (item.x - hx < 0.0f || item.y - hy < 0.0f || item.x + hx > right || item.y + hy > bottom) continue;
        kept.push_back(std::move(item));
    }
    plan_ = std::move(kept);
}

// The origin starts at -1, so a module is inactive until an origin inside the map is set, whatever
// its plan name.
bool VOK_ConAIModule::is_active() const {
    return plan_name_ != "NONE" && plan_name_ != "NULL" && !plan_name_.empty() && origin_[0] > 0.0f &&
           origin_[1] > 0.0f && origin_[0] < static_cast<float>(map_width_) &&
           origin_[1] < static_cast<float>(map_height_);
}

// Searches the plan list only and leaves the reserved value alone, so clearing the flag does not
// by itself make a reserved position free.
void VOK_ConAIModule::set_occupied_at(float x, float y, int32_t flag) {
    for (VOK_Construction_Plan_Item& item : plan_)
        if (same_place(item, x, y)) {
            item.occupied = flag;
            return;
        }
}

int32_t VOK_ConAIModule::release_at(float x, float y, int lower) {
    for (VOK_Construction_Plan_Item& item : plan_) {
        if (!same_place(item, x, y)) continue;
        // Taken before the reset below. The result is -1 both for an unclaimed item and for no
        // item, so a caller cannot tell these apart.
        const int32_t id = item.item_id;
        item.reserved = 0;
        item.occupied = 0;
        item.item_id = -1;
        if (lower == 1 && item.failures > 0) --item.failures;
        return id;
    }
    return -1;
}

// Only the position of the argument is used, so a copy of a plan item releases the original in the
// list.
int32_t VOK_ConAIModule::release_item(const VOK_Construction_Plan_Item& item, int lower) {
    return release_at(item.x, item.y, lower);
}

void VOK_ConAIModule::lower_count_at(float x, float y, int n) {
    // Comparing before subtracting keeps the count from going below 0: 9 lowered by 20 gives 0. An
    // n of 0 or less changes nothing.
    if (VOK_Construction_Plan_Item* item = find_at(x, y))
        item->failures = n <= 0 ? item->failures : item->failures > n ? item->failures - n : 0;
}

void VOK_ConAIModule::raise_count_at(float x, float y, int n) {
    // The room left is compared before adding, as a signed overflow would be undefined. Requiring
    // n above 0 keeps that subtraction itself in range.
    if (VOK_Construction_Plan_Item* item = find_at(x, y); item && n > 0)
        item->failures = item->failures > std::numeric_limits<int32_t>::max() - n
                             ? std::numeric_limits<int32_t>::max()
                             : item->failures + n;
}

// The pointer leads into a vector, so it must not be kept across a call that adds, drops or
// reloads items.
VOK_Construction_Plan_Item* VOK_ConAIModule::find_at(float x, float y) {
    for (VOK_Construction_Plan_Item& item : plan_)
        if (same_place(item, x, y)) return &item;
    return find_placed_at(x, y);
}

VOK_Construction_Plan_Item* VOK_ConAIModule::find_placed_at(float x, float y) {
    for (VOK_Construction_Plan_Item& item : placed_)
        if (same_place(item, x, y)) return &item;
    return nullptr;
}

// A full list ignores the item, which keeps the saved count within what load() accepts. Repeated
// positions are not filtered, and find_placed_at() then answers with the oldest.
void VOK_ConAIModule::add_placed(const VOK_Construction_Plan_Item& item) {
    if (placed_.size() < static_cast<size_t>(max_items)) placed_.push_back(item);
}

void VOK_ConAIModule::save(VOK_Data_Out& out) const {
    out.i32(static_cast<int32_t>(plan_.size()));
    write_text(out, plan_name_);
    for (float v : origin_)
        out.f32(v);
    out.i32(map_width_);
    out.i32(map_height_);
    for (const VOK_Construction_Plan_Item& item : plan_)
        write_item(out, item);
    out.i32(static_cast<int32_t>(placed_.size()));
    for (const VOK_Construction_Plan_Item& item : placed_)
        write_item(out, item);
}

// Everything is read into locals and stored only after the last check, so a refused block changes
// nothing. The reads must follow the order in save().
bool VOK_ConAIModule::load(VOK_Data_In& in) {
    const int32_t count = in.i32();
    std::string name;
    if (in.failed() || !read_text(in, saved_name_max, name)) return false;
    float origin[3];
    for (float& v : origin)
        v = in.f32();
    const int32_t width = in.i32(), height = in.i32();
    if (in.failed()) return false;
    // A size of -1 is allowed because a module that never got a map saves that value.
    if (!std::isfinite(origin[0]) || !std::isfinite(origin[1]) || !std::isfinite(origin[2]) || width < -1 ||
        width > 65535 || height < -1 || height > 65535) {
        in.fail("a city plan origin or map size out of range");
        return false;
    }
    // The plan's item count comes first; its items follow the map size.
    std::vector<VOK_Construction_Plan_Item> plan, placed;
    if (!read_item_list(in, count, plan) || !read_items(in, placed)) return false;
    plan_ = std::move(plan);
    placed_ = std::move(placed);
    plan_name_ = name;
    for (int i = 0; i < 3; ++i)
        origin_[i] = origin[i];
    map_width_ = width;
    map_height_ = height;
    return true;
}
