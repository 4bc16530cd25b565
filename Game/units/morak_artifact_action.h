#pragma once
// The artifact action (type 107): the standing behaviour of an object that belongs to whoever
// reaches it. Every half second (nature's object) or second (a player's) it looks at the game's
// combat units around it and passes to the player whose units stand there, unless its owner's stand
// there too. An animal (class 1) passes on with the ownerless animals around it that the new owner
// sees, and a player with the animal bonus (attribute 97) counts 101 a unit and takes animals even
// from their owner. A computer player's idle object walks into its nearest nursery (master id 319)
// with room, or to its nearest comm ctr (109 or 68). Moves ordered meanwhile run as sub-actions.
//
// States: 6 Work (one look), 10 Delay, 1 Done (ends). Saved record: the base record alone.
#include "Game/units/morak_econ_action.h"

class MORAK_Action_Artifact : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 107;

    MORAK_Action_Artifact(VOK_Static_Object* unit, VOK_Task* task, VOK_Static_Object* target);
    MORAK_Action_Artifact(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    MORAK_Action_Artifact(VOK_Data_In& in, VOK_Static_Object* unit);

    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    // The player whose units would capture the object now; -1 none.
    int capturing_player() const;
    // Gives the object to the player: stops it, tells the viewer, brings the animals around along.
    void hand_over(VOK_Static_Object* object, VOK_Player* new_owner, bool announce);

  private:
    void forget_move();
    void go_home();
};
