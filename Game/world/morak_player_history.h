#pragma once
// One player's course of the game for the timeline and the end-of-game statistics: a sample point
// every N game seconds (civilian and military population; N is the world's first data-file setting)
// and a list of events stamped with the game time and the point index at which they happened (age
// advances, key buildings built or destroyed, battles, defeat). The player drives sample() once a
// game second; other parts of the game add events.
//
// Battles: a sample whose kill ratio (deaths of both sides since the last sample over the living
// population, attributes 170 + 172 over 164 + 165) is at least 0.12 starts or continues a battle;
// the first sample below it ends the battle with an event 11 naming the leading player. Only three
// battle events stay: a newer one replaces the weaker of the two before it, or is dropped.
//
// Saved block (save / load): markers 11, 22 and 33 between the parts, read back and not checked. The
// loader refuses (false, the input failed) a point count above the capacity, point and event counts
// the input cannot hold, and non-finite event values or battle sum; the history is then left as it
// was before the load.
#include <cstdint>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Player;

class MORAK_Player_History {
  public:
    // Event types and who adds them.
    enum Event_Type : uint8_t {
        event_age_1 = 0, // research 1, 2 or 3 completed: the age advances
        event_age_2 = 1,
        event_age_3 = 2,
        event_hall_built = 4,       // a building of master id 276 completed (value 1: own number)
        event_hall_destroyed = 5,   // ... destroyed, in the destroyer's history (value 1: the owner)
        event_wonder_built = 6,     // a building of master id 82 completed
        event_wonder_destroyed = 7, // ... destroyed, in the destroyer's history
        event_battle = 11,          // a battle ended (value 1: leading player, value 2: battle sum)
        event_defeat = 20,          // the player lost (value 1: leading player, value 2: its value)
    };

    struct Point {
        int16_t civilians = 0;
        int16_t military = 0;
    };

    struct Event {
        uint8_t type = 0;
        int32_t point_index = 0; // the point count when the event was added
        uint32_t time = 0;       // the world's game time in ms
        float value_1 = 0.0f;
        float value_2 = 0.0f;
        float flag = 0.0f; // 1.0 marks a battle event that the trimming kept
    };

    static constexpr int capacity_step = 60;
    static constexpr float battle_ratio = 0.12f;
    static constexpr float battle_event_sum = 0.15f;
    static constexpr int battles_kept = 3;

    // A new history of the player (which may be null in tests: every attribute then reads 0).
    explicit MORAK_Player_History(VOK_Player* player);

    // saved form
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

    // sampling
    // Once a game second: every N-th call adds a point and follows the battles.
    void sample();
    // Kind 0 stores the two values (truncated to 16 bits); another kind only reserves the slot.
    void add_point(int kind, int32_t civilians, int32_t military);
    // 1 with the point's values (kind 0) in the outputs, 0 for an index outside 0..count - 1.
    int get_point(int kind, int index, int16_t* civilians, int16_t* military) const;
    int point_count() const { return point_count_; }
    int point_capacity() const { return point_capacity_; }

    // events (positions count from 1, newest first)
    // Nothing while no point exists; a battle event trims the battle events.
    void add_event(int type, float value_1, float value_2, uint8_t flag);
    const Event* find_event(int type) const;
    bool get_event_at(int position, const Event** out) const;
    const Event* find_event_at_point(int point_index, const Event** out) const;
    // True with the 1-based position of the newest event at that point and how many there are; else
    // false with -1 and 255.
    bool find_events_at_point(int point_index, int* first_position, uint8_t* count) const;
    const std::vector<Event>& events() const { return events_; }

    // what the battle tracking holds (tests, the statistics screens)
    bool battle_running() const { return battle_flag_ != 0; }
    float battle_sum() const { return battle_sum_; }
    // The seconds between two samples (the data's setting, at least 1; 25 without a game world).
    int history_interval() const;

  private:
    int32_t attribute(int index) const;
    uint32_t world_time() const;
    void take_last_values();
    void take_player_values();
    int leading_player(int64_t population) const;
    void trim_battles();

    VOK_Player* player_;
    std::vector<Point> points_; // point_count_ entries; the capacity is the saved figure
    std::vector<Event> events_; // newest first
    int32_t reserved_ = 0;
    int32_t point_count_ = 0;
    int32_t point_capacity_ = 0;
    int32_t second_counter_ = 0;
    int32_t last_values_[8] = {}; // attributes 43, 172, 155, 153, 20, 170, 154, 152
    int32_t reserved_words_[4] = {};
    int32_t reserved_word_ = 0;
    int32_t battle_flag_ = 0;
    int32_t last_164_ = 0, last_165_ = 0;
    int16_t reserved_shorts_a_[8] = {};
    int32_t values_a_[8] = {}; // attributes 110..117 at the last battle-free sample
    int16_t reserved_shorts_b_[8] = {};
    int32_t values_b_[8] = {}; // attributes 126..133 at the same moment
    float battle_sum_ = 0.0f;
    int32_t total_1_ = 0, total_2_ = 0;
    int16_t total_3_ = 0, total_4_ = 0;
};
