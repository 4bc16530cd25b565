#pragma once
// The research action (type 103, unit AI activity 620): one research carried out at a building, in
// the building's research list. The player's research state starts it (paying its costs) and counts
// its progress in seconds: the tick's seconds times the building type's work rate, at 0.75 and 0.5
// for computer players on difficulty 3 and 4, 1000 with the instant-work switch. A stop, or the
// action deleted while the game runs, cancels the research and refunds it (game event 101); a
// completed research gives game event 100. For the local player the game screen's research bar
// follows researches 0..3 and those whose interface flags have bit 2.
//
// Record after the base record: research index (i16), target id (i32). Loading refuses an index
// the owner's research state does not hold.
#include "Game/units/morak_econ_action.h"

class VOK_Player_Research;

class MORAK_Action_Research : public MORAK_Econ_Action {
  public:
    static constexpr int16_t action_type = 103;
    static constexpr int32_t activity = 620;

    MORAK_Action_Research(VOK_Static_Object* building, int16_t research, int32_t target_id);
    MORAK_Action_Research(VOK_Data_In& in, VOK_Static_Object* building);
    ~MORAK_Action_Research() override;

    void save(VOK_Data_Out& out) const override;
    void activate(int flag) override;
    uint8_t update() override;
    int handle_stop() override;

    // 100 when done, else the research state's percent.
    int progress() const;
    // The research bar's value for the progress: progress / (research time + adjustment) x 110; 0
    // when that time is not above 0.
    int bar_value() const;

    int16_t research = -1;
    int32_t research_target = -1;

  private:
    VOK_Player_Research* research_state() const;
    bool shows_bar() const;
    void show_bar();
    void hide_bar();
    void cancel();
    int last_bar_ = -1;
};
