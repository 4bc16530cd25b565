#pragma once
// Actions that change what a unit is or count down toward a victory (unit AI activity 631 where
// they report):
//
//   124 transform: works for the unit type's train time, then turns the unit into its paired type.
//   125 deploy: walks within the paired type's range of a target or point, transforms as 124, then
//       orders the attack on the target (unit AI order 700).
//   132 absorb: walks to an object of class 28, kills it and turns into the partner of its master id.
//   136 plant: walks to an object of master id 104, places nature's object of master type 285 in it
//       and turns into the reverse partner of its master id.
//   134 enter and change: walks into the nearest own object of master id 109 and becomes a given type.
//   120 monument: a monument's countdown toward victory (standard victory mode only).
//   131 expedition: holds an expedition slot for a unit.
//
// Records after the base record: 124 value (i32), phase (u8), timer (f32); 125 value, phase,
// range (f32), timer; 134 new type (i32); 120 countdown (f32), bonus applied (u8); 131 slot, taken
// slot (i32); 132 and 136 none. Loaders refuse a phase over 2, flags other than 0 and 1, floats
// that are not finite, a new type the owner lacks and slots outside -1..19.
#include "Game/units/morak_econ_action.h"

class VOK_Master_Static_Object;

// What 124 and 125 share: the timed change into the paired type.
class MORAK_Action_Change_Base : public MORAK_Econ_Action {
  public:
    static constexpr int32_t activity = 631;

    MORAK_Action_Change_Base(VOK_Static_Object* unit, int16_t action_type, VOK_Task* task, float to_x,
                             float to_y, float to_z);
    MORAK_Action_Change_Base(VOK_Data_In& in, VOK_Static_Object* unit, int16_t action_type);
    ~MORAK_Action_Change_Base() override;

    // 100 when done; else the share of the train time worked, in percent (100 for a type without
    // train time).
    int progress() const;

    int32_t value = 0;
    uint8_t phase = 0;

  protected:
    // The owner's master type of the unit type's paired index; none when unset or missing.
    VOK_Master_Static_Object* paired_master() const;
    void start_work();
    // One step of the work; true once the train time is reached (the unit then changed when it could).
    bool work_step();
    void tell_unit_ai_order() const;
};

class MORAK_Action_Transform : public MORAK_Action_Change_Base {
  public:
    static constexpr int16_t action_type = 124;

    MORAK_Action_Transform(VOK_Static_Object* unit, int32_t value);
    MORAK_Action_Transform(VOK_Data_In& in, VOK_Static_Object* unit);

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    void set_state(uint8_t new_state) override;
};

class MORAK_Action_Deploy : public MORAK_Action_Change_Base {
  public:
    static constexpr int16_t action_type = 125;

    MORAK_Action_Deploy(VOK_Static_Object* unit, VOK_Static_Object* target, float to_x, float to_y,
                        int32_t value);
    MORAK_Action_Deploy(VOK_Data_In& in, VOK_Static_Object* unit);

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    void set_state(uint8_t new_state) override;

    float range = 0.0f;
};

// Absorb (132) and plant (136): walk to an object of the required kind and change there.
class MORAK_Action_Absorb_Plant : public MORAK_Econ_Action {
  public:
    static constexpr int32_t activity = 631;

    MORAK_Action_Absorb_Plant(VOK_Static_Object* unit, int16_t action_type, VOK_Task* task,
                              VOK_Static_Object* target);
    MORAK_Action_Absorb_Plant(VOK_Data_In& in, VOK_Static_Object* unit, int16_t action_type);
    ~MORAK_Action_Absorb_Plant() override;

    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    bool is_required_kind(const VOK_Static_Object* o) const;

  private:
    void change_into(int master_id);
    void absorb(VOK_Static_Object* t);
    void plant(VOK_Static_Object* t);
};

class MORAK_Action_Absorb : public MORAK_Action_Absorb_Plant {
  public:
    static constexpr int16_t action_type = 132;
    MORAK_Action_Absorb(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target)
        : MORAK_Action_Absorb_Plant(unit, action_type, task, target) {}
    MORAK_Action_Absorb(VOK_Data_In& in, VOK_Static_Object* unit)
        : MORAK_Action_Absorb_Plant(in, unit, action_type) {}
};

class MORAK_Action_Plant : public MORAK_Action_Absorb_Plant {
  public:
    static constexpr int16_t action_type = 136;
    static constexpr int planted_type = 285;
    MORAK_Action_Plant(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target)
        : MORAK_Action_Absorb_Plant(unit, action_type, task, target) {}
    MORAK_Action_Plant(VOK_Data_In& in, VOK_Static_Object* unit)
        : MORAK_Action_Absorb_Plant(in, unit, action_type) {}
};

class MORAK_Action_Enter_Change : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 134;
    static constexpr int32_t activity = 631;

    MORAK_Action_Enter_Change(VOK_Static_Object* unit, int32_t new_type);
    MORAK_Action_Enter_Change(VOK_Data_In& in, VOK_Static_Object* unit);
    ~MORAK_Action_Enter_Change() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    void set_state(uint8_t new_state) override;

    int32_t new_type = -1;

  private:
    VOK_Static_Object* nearest_comm_ctr() const;
};

class MORAK_Action_Monument : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 120;
    static constexpr int monument_id = 276;

    explicit MORAK_Action_Monument(VOK_Static_Object* unit);
    MORAK_Action_Monument(VOK_Data_In& in, VOK_Static_Object* unit);
    ~MORAK_Action_Monument() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    void set_state(uint8_t new_state) override;

    // The countdown a new monument starts with: by the map size (0..2 2000, 3 3000, 4 3500,
    // 5 4000, others 3000), plus 500 in game type 7, 1 in game type 6.
    static float start_countdown(int map_size, int game_type);

    float countdown = 0.0f;
    uint8_t warned_1000 = 0;
    uint8_t warned_500 = 0;
    uint8_t bonus_applied = 0;

  private:
    int victory_mode() const;
    int game_type() const;
    void show_countdown() const;
    void report(int event, int value) const;
    void sight_for_others(bool give, int footprint) const;
};

class MORAK_Action_Expedition : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 131;

    MORAK_Action_Expedition(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    MORAK_Action_Expedition(VOK_Data_In& in, VOK_Static_Object* unit);

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override { return 0; }
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    int32_t slot = -1;
    int32_t taken_slot = -1;

  private:
    bool is_home_market(const VOK_Static_Object* o) const;
    VOK_Sprite* shown_sprite(bool moving) const;
};
