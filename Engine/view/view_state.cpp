/*
 * Keeps timed object flashes, clamps the highlighted tile rectangle and ranks the objects under a
 * click. flash_object() only records a flash; update() does the blinking, ending and freeing of
 * slots, so it has to be called regularly. The other two functions change no stored state.
 */
#include "Engine/view/view_state.h"

#include <algorithm>

bool VOK_View_Flashes::flash_object(int32_t object_id, int32_t duration, int32_t kind, int32_t end_kind,
                                    int32_t now) {
    int free_slot = -1;
    for (int i = 0; i < slot_count; ++i) {
        VOK_View_Flash& s = slots_[i];
        if (s.in_use) {
            // Ages the flash instead of freeing it, so update() still clears its bits. Started at
            // 0 for 1000 ms, it gets start -1000, and at time 20 its elapsed 1020 is past the
            // duration.
            if (end_kind && s.kind == end_kind) s.start -= s.duration;
        } else {
            free_slot = i; // the last free one
        }
    }
    if (free_slot < 0) return false;
    VOK_View_Flash& s = slots_[free_slot];
    s.in_use = 1;
    s.object_id = object_id;
    s.start = now;
    s.duration = duration;
    s.kind = kind;
    ++used_;
    return true;
}

void VOK_View_Flashes::update(int32_t now, const std::function<bool(int32_t)>& exists,
                              const std::function<void(int32_t, int32_t, bool)>& set_bits) {
    if (!used_) return;
    for (VOK_View_Flash& s : slots_) {
        if (!s.in_use) continue;
        if (!exists(s.object_id)) {
            // The object is gone, so set_bits is not called for it.
            s = VOK_View_Flash{};
            --used_;
            continue;
        }
        // Elapsed time in 64 bits: a start moved back by a long duration must not overflow.
        const int64_t elapsed = int64_t(now) - int64_t(s.start);
        if (elapsed > s.duration) {
            set_bits(s.object_id, s.kind, false);
            s = VOK_View_Flash{};
            --used_;
            continue;
        }
        set_bits(s.object_id, s.kind, (elapsed & 256) == 0);
    }
}

bool VOK_View_Selection_Area::get(int width, int height, bool normalise, int32_t& c1, int32_t& r1, int32_t& c2,
                                  int32_t& r2) const {
    if (none()) {
        c1 = r1 = c2 = r2 = -1;
        return false;
    }
    // std::clamp needs an upper bound not below the lower one, so an empty map gives 0 here, not
    // -1.
    const int max_c = std::max(width - 1, 0), max_r = std::max(height - 1, 0);
    c1 = std::clamp(column1, 0, max_c);
    c2 = std::clamp(column2, 0, max_c);
    r1 = std::clamp(row1, 0, max_r);
    r2 = std::clamp(row2, 0, max_r);
    if (normalise) {
        if (c1 > c2) std::swap(c1, c2);
        if (r1 > r2) std::swap(r1, r2);
    }
    return true;
}

int view_pick_rank(int selection_level, int hit_class, bool hovered) {
    static const int table[3][4] = {{3, 3, 2, 0}, {3, 0, 0, 0}, {4, 4, 3, 2}};
    // Levels outside 2 to 4 rank 1 even when hovered. Level 4 with hit class 3 reads table[2][2],
    // which is 3.
    if (selection_level >= 2 && selection_level <= 4) {
        if (hovered) return 5;
        if (hit_class >= 1 && hit_class <= 4) return table[selection_level - 2][hit_class - 1];
        return 0;
    }
    return 1;
}
