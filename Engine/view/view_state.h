#pragma once
// The view's small pieces of state that need no drawing: timed object flashes, the highlighted
// tile rectangle, and the rank by which a click prefers one of several objects under it.
#include <cstdint>
#include <functional>

// ---- flashes

struct VOK_View_Flash {
    int32_t in_use = 0;
    int32_t object_id = 0;
    int32_t start = 0;    // ms
    int32_t duration = 0; // ms
    int32_t kind = 0;     // the flash bits set in the object's flash byte while lit
};

class VOK_View_Flashes {
  public:
    static constexpr int slot_count = 8;

    // Ends (at the next update) every running flash of a non-zero end_kind, then takes the last
    // free slot; with none free the flash is dropped. False when dropped.
    bool flash_object(int32_t object_id, int32_t duration, int32_t kind, int32_t end_kind, int32_t now);

    // Before each terrain pass: a slot whose object is gone is freed; one past its duration is freed
    // and its bits cleared; otherwise the bits are cleared while bit 8 of the elapsed time is set and
    // set while it is clear (a 512 ms blink). exists(id) and set_bits(id, kind, on) reach the objects.
    void update(int32_t now, const std::function<bool(int32_t)>& exists,
                const std::function<void(int32_t, int32_t, bool)>& set_bits);

    int in_use() const { return used_; }
    const VOK_View_Flash& slot(int i) const { return slots_[i]; }

  private:
    VOK_View_Flash slots_[slot_count];
    int used_ = 0;
};

// ---- selection area

struct VOK_View_Selection_Area {
    int32_t column1 = -1, row1 = -1, column2 = -1, row2 = -1;
    bool none() const { return column1 == -1 && row1 == -1 && column2 == -1 && row2 == -1; }
    // False (and -1 x 4) when none; else the corners clamped to a width x height map and, when asked,
    // ordered so that column1 <= column2 and row1 <= row2.
    bool get(int width, int height, bool normalise, int32_t& c1, int32_t& r1, int32_t& c2, int32_t& r2) const;
};

// ---- picking

// How strongly a click that hits an object (hit class 1 drawn pixel .. 4 near) prefers it, by the
// object's selection level; the object hovered in the last frame gets 5 in levels 2, 3 and 4.
int view_pick_rank(int selection_level, int hit_class, bool hovered);
