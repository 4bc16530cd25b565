#pragma once
// The convert and heal actions: a unit working on another unit at a short range.
//
// Convert (type 104, unit AI activity 604) walks up to another player's unit and, every reload
// period, rolls to win it over: r = random x 100 / 32767 (integer), times the target's resistance
// when it has any, against the converter type's chance (or the owner's attributes 180..182 for
// classes 9, 10 and 18), with a least and a most time of work after which success is impossible or
// certain. Activation checks the target's kind and the attributes it needs first; each refusal is
// a game event for the converter's player (computer players' converters walk on instead of failing).
// Update results: 0 on, 1 done, 3 failed, 4 on the update that finds the target has become an ally.
//
// Heal (type 105, activity 603) walks up to an allied unit and restores hit points at the task's
// rate; healers on one target help each other (each at ((n - 1) x 0.5 + 1) times the rate), counted
// in the target's healers_working while an action holds it.
//
// Convert record after the base record: same-owner flag (u8), range (f32), work time (f32), two
// reserved bytes, a reserved i32, last seen x, y (f32), lost target id (i32): 27 bytes. Loading
// refuses a flag other than 0 or 1, floats that are not finite and reserved fields other than 0.
// Heal's record is the base record.
#include "Game/units/morak_econ_action.h"

class MORAK_Master_Combat_Object;

class MORAK_Action_Convert : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 104;
    static constexpr int32_t activity = 604;
    static constexpr size_t record_size = 27;
    // The master type each conversion step gives the target's owner, and the resource that holds
    // the converter's power.
    static constexpr int marker_type = 112;
    static constexpr int16_t power_resource = 34;

    MORAK_Action_Convert(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Convert(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    MORAK_Action_Convert(VOK_Data_In& in, VOK_Static_Object* unit);

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    // The roll of one attempt on the target after work_time seconds, with the random value drawn:
    // true on success. Reads the target's type, class and owner and both owners' attributes.
    bool roll_succeeds(const VOK_Static_Object* t, int random_value) const;

    uint8_t same_owner = 0;
    float range = 1.0f;
    float work_time = -1.0f;
    uint8_t reserved_byte_1 = 0;
    uint8_t reserved_byte_2 = 0;
    int32_t reserved_int = 0;
    float last_x = -1.0f, last_y = -1.0f;
    int32_t lost_id = -1;

  private:
    // Refuses the target: Move for a computer player's converter, else Failed; game event with
    // (owner, value, 0, 0).
    void refuse(int event, int value);
    void report(int event, int v1, int v2, int v3) const;
    void gift_marker(const VOK_Static_Object* t) const;
    void tell_target(VOK_Static_Object* t) const;
    void follow_target();
    void spend_power();
    float reload_time() const;
    uint8_t work2_step();
    void succeed(VOK_Static_Object* t);
};

class MORAK_Action_Heal : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 105;
    static constexpr int32_t activity = 603;

    MORAK_Action_Heal(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Heal(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    MORAK_Action_Heal(VOK_Data_In& in, VOK_Static_Object* unit);
    ~MORAK_Action_Heal() override;

    void activate(int flag) override;
    uint8_t update() override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_target(VOK_Static_Object* object) override;
    void set_state(uint8_t new_state) override;

    // The healing of one tick before the owner's attribute 89: seconds x the unit's and the task's
    // work rates, shared among n healers.
    float amount_for(int healers) const;

  private:
    float reach() const;
    void step_healers(VOK_Static_Object* object, int delta) const;
    uint8_t heal_step();
};
