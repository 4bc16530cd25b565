#pragma once
// The candidate table of the unit AI's target choice: at most 128 candidates with their kill value
// (hit points / damage per strike / reload time), distance and target category, the ranges over all
// and over the mobile candidates, the scores and the ranked order. One table is shared by every unit
// AI and holds the last choice only (UnitAIModule::last_choice).
//
// Scores (per entry, over the mobile candidates for a mobile entry, else over all): kill 10 (best) to
// 0, distance 75 (nearest) to 0, category 10 x the category's weight from the recent orders, 15 for
// the current target. Ranking passes: mobile entries (mobile-first mode), for a computer player armed
// immobile entries, immobile entries not of class 7, immobile entries of class 7, then (immobile-first
// mode) the mobile entries. Each pass takes the highest total first, the earlier entry on equal totals;
// a total that is not a number (a kill value over a reload time of 0) comes after every number.
#include <cstdint>

struct VOK_Target_Candidate {
    int32_t id = -1;
    uint8_t mobile = 0;
    uint8_t armed = 0; // the object's maximum range is at least 1e-7
    int16_t object_class = -1;
    float kill_value = 0.0f;
    float distance = 0.0f;
    int32_t category = -1;
    float kill_score = 0.0f;
    float distance_score = 0.0f;
    float category_score = 0.0f;
    float current_bonus = 0.0f;
    float total = 0.0f;
};

struct VOK_Target_Table {
    static constexpr int capacity = 128;
    static constexpr float no_value = 3.4028235e38f;

    int32_t count = 0;
    float min_distance = no_value, max_distance = -1.0f;
    float min_kill = no_value, max_kill = -1.0f;
    float min_mobile_distance = no_value, max_mobile_distance = -1.0f;
    float min_mobile_kill = no_value, max_mobile_kill = -1.0f;
    int32_t mobile_count = 0;
    int32_t threat_count = 0;
    float nearest_mobile_distance = no_value;
    int32_t nearest_mobile_id = -1;
    VOK_Target_Candidate entries[capacity];
    int32_t ranked[capacity] = {};
    int32_t ranked_count = 0;

    void reset();
    // Enters a candidate and widens the ranges; -1 when the table is full, else its index.
    int add(const VOK_Target_Candidate& candidate, int threat);
    // The scores of every entry from the twelve category weights.
    void score(const float weights[12]);
    // The ranked order of the entries (mobile_first: the first mode above).
    void rank(int mobile_first, int computer);
    int index_of(int32_t id) const;
};
