#pragma once
// What the game's economy actions (gather, build, repair, trade, herd and harvest) share: the
// tick's seconds, the owner's kind, the instant-work switch, coloured task sprites, reports to the
// unit's own unit AI, move sub-actions and the transport waits of a computer player's unit whose
// target lies in another zone.
//
// Transport waits: 244 (247 on the way home) waits until an enter sub-action has been placed among
// the sub-actions (the enter order does that), 245 (248) runs it, 246 (249) rides in the container
// and goes on to Goto (Return) once set down. While the unit rides, the contained update makes the
// 245->246 and 248->249 steps.
#include "Engine/behaviour/action.h"

#include <cstdint>

class MORAK_Combat_Object;
class VOK_Moving_Object;
class VOK_Player;
class VOK_Sound;

class MORAK_Econ_Action : public VOK_Action {
  public:
    static constexpr uint8_t state_wait_enter = 244;
    static constexpr uint8_t state_entering = 245;
    static constexpr uint8_t state_riding = 246;
    static constexpr uint8_t state_wait_enter_home = 247;
    static constexpr uint8_t state_entering_home = 248;
    static constexpr uint8_t state_riding_home = 249;

    MORAK_Econ_Action(VOK_Static_Object* unit, int16_t action_type, VOK_Task* task, float to_x, float to_y,
                      float to_z);
    MORAK_Econ_Action(VOK_Data_In& in, VOK_Static_Object* unit, int16_t action_type);

  protected:
    float tick_seconds() const;
    VOK_Player* owner() const;
    bool is_computer() const;
    // A computer player owning an object of class 17 or 59 (its transports).
    bool computer_with_transports() const;
    // A computer player with transports whose unit stands in another zone than the tile of (px, py).
    bool needs_transport_to(float px, float py) const;
    int instant_work() const;
    VOK_Moving_Object* mover() const;
    // The unit master type's work rate, or 0.
    float unit_work_rate() const;
    // A building's production work of one tick (training, research): seconds x its work rate, three
    // quarters of that for a computer player at difficulty 3 and half at 4; 1000 with instant work.
    float production_rate() const;
    // The unit master type's carrying capacity, or 0.
    float capacity() const;
    // The task's sprite; for the unit classes given (-1 none) the world sprite of its id plus the
    // unit's colour number, none when that is past the table.
    VOK_Sprite* coloured(VOK_Sprite* shown, int class_a, int class_b) const;
    void show(VOK_Sprite* shown) const;
    void play(VOK_Sound* sound) const;
    // A report to the unit's own unit AI: (unit, unit, code, activity, value1, value2).
    void notify_unit(int32_t code, int32_t activity, int32_t value1, int32_t value2) const;
    // Pushes a move sub-action (toward the object, or the point without one); false when none could
    // be made (the caller decides the state).
    bool push_move(VOK_Static_Object* object, float to_x, float to_y, float to_z, float range,
                   VOK_Sprite* shown, uint8_t second_flag = 0);
    // Clears the movement step a failed walk left (the moving object's first reserved value).
    void reset_move_state() const;
    // A wait timer: grows by the tick while negative; true once it has reached 0.
    bool wait_over();
    // Drops a target or second target whose id no longer names it or whose object is dead (7+).
    void drop_gone_targets();
    void drop_target();
    void drop_target2();
    void clear_point() { x = y = z = -1.0f; }
    // Walks to a point with no target: the point kept, the target dropped, the given moving state.
    void go_to_point(float to_x, float to_y, float to_z, uint8_t move_state) {
        x = to_x;
        y = to_y;
        z = to_z;
        drop_target();
        set_state(move_state);
    }
    // Turns the unit toward the target; once it faces it, or when it cannot turn, the work's second
    // state follows.
    void face_target(VOK_Static_Object* target);
    // Steps of the transport waits in update; goto_state and return_state are where riding ends.
    uint8_t transport_step(uint8_t goto_state, uint8_t return_state);
    // The contained update's steps of the waits (245 -> 246, 248 -> 249).
    void transport_contained_step();
    // The game-layer object whose builder count work on the object joins: an annex's head building,
    // else the object itself; none for an engine object.
    static MORAK_Combat_Object* counted_object(VOK_Static_Object* object);
    static bool is_transport_state(uint8_t s) { return s >= state_wait_enter && s <= state_riding_home; }
};
