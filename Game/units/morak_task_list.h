#pragma once
// The game layer's task list: the engine list with the game's targeting rules (holding, drop-off,
// build, enter, take-over, repair, conversion, healing and friendly-task rules) ahead of the engine
// lookup.
#include "Engine/data/task_list.h"

class MORAK_Task_List : public VOK_Task_List {
  public:
    VOK_Task* find_task_for_target(const VOK_Static_Object* actor,
                                   const VOK_Master_Static_Object* actor_master,
                                   const VOK_Static_Object* target, float x, float y, float z, int filter,
                                   int mode) override;
    bool is_type_7(const VOK_Task* task) const override { return VOK_Task_List::is_type_7(task); }

    // The maker for the world's table: the lists of the data file and the text file are of this class.
    static std::unique_ptr<VOK_Task_List> make();

  private:
    // The first task of the type that fits the filter and passes the extra test (none when absent).
    template <typename Test> VOK_Task* first_of_type(int type, int filter, Test test) const;
};
