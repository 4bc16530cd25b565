#pragma once
// Unit tasks: what a unit of some master type can do to a kind of target (the action it starts, which
// objects, types or terrain it applies to, whose objects it accepts, rates, range, sprites, sounds),
// and the task list of one master type id with its lookup. The world owns the lists in one table by
// master type id (VOK_Task_List_Set); every master type of the action level and above takes the list
// of its own id.
//
// Data file: a 59-byte record per task (its 16-bit kind first); the section is a 32-bit slot count,
// one presence byte per slot and per list a 16-bit task count and its records. Readers refuse counts
// the input cannot hold, a kind other than 1 and sprite or sound ids past the tables.
#include "Engine/data/data_tables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;
class VOK_Static_Object;
class VOK_Master_Static_Object;

class VOK_Task {
  public:
    static constexpr size_t record_size = 59; // the kind and the 57 bytes behind it

    explicit VOK_Task(int16_t index) : id(index) {}

    // The 57 bytes behind the kind; ids past the tables fail the input.
    void load(VOK_Data_In& in, const VOK_Data_Tables& tables);
    // The 28 values behind the kind.
    void load_text(VOK_Text_In& in, const VOK_Data_Tables& tables);
    // The kind and the 57 bytes.
    void save(VOK_Data_Out& out) const;

    int16_t task_kind = 1;
    int16_t id = 0;
    uint8_t is_default = 0;
    int16_t task_type = 0;
    int16_t target_class = 0;
    int16_t target_type_id = 0;
    uint8_t special_target = 0;
    uint8_t aux_flag = 0;
    int16_t terrain = -1;
    uint8_t owner_rule = 0;
    uint8_t needs_resource = 0;
    uint8_t aux_byte = 0;
    int16_t resource_in = -1;
    int16_t rate_attribute = -1;
    int16_t resource_out = -1;
    int16_t extra_resource = -1;
    float work_rate = 0.0f;
    float work_value_2 = 0.0f;
    float work_range = 0.0f;
    uint8_t work_flag = 0;
    float work_value_3 = 0.0f;
    int16_t param_a = 0;
    int16_t param_b = 0;
    VOK_Sprite* move_sprite = nullptr;
    VOK_Sprite* work_sprite = nullptr;
    VOK_Sprite* work_sprite_2 = nullptr;
    VOK_Sprite* carry_sprite = nullptr;
    VOK_Sound* work_sound = nullptr;
    VOK_Sound* finish_sound = nullptr;
};

class VOK_Task_List {
  public:
    VOK_Task_List() = default;
    virtual ~VOK_Task_List();
    VOK_Task_List(const VOK_Task_List&) = delete;
    VOK_Task_List& operator=(const VOK_Task_List&) = delete;

    // virtual operations
    // A new task with that index as id when kind is 1, else none.
    virtual std::unique_ptr<VOK_Task> create_task(int16_t kind, int16_t index);
    // The task that applies to the target (or to the point's terrain without one), or none.
    virtual VOK_Task* find_task_for_target(const VOK_Static_Object* actor,
                                           const VOK_Master_Static_Object* actor_master,
                                           const VOK_Static_Object* target, float x, float y, float z,
                                           int filter, int mode);
    virtual bool is_type_7(const VOK_Task* task) const;
    // Whether this actor may use the task on the target (resource, task type and owner rules).
    virtual bool matches(const VOK_Task* task, const VOK_Static_Object* actor,
                         const VOK_Static_Object* target);

    // files
    bool load(VOK_Data_In& in, const VOK_Data_Tables& tables);
    bool load_text(VOK_Text_In& in, const VOK_Data_Tables& tables);
    void save(VOK_Data_Out& out) const;

    // tasks
    int16_t task_count() const { return static_cast<int16_t>(tasks.size()); }
    VOK_Task* get_task(int index) const;
    // The index of the first task with is_default set, -1 when none has it.
    int16_t default_task_index() const;
    void clear() { tasks.clear(); }

    // The terrain type of a map tile for the actor's world, -1 outside the map. The map installs it;
    // without it point orders find no terrain task.
    static int (*terrain_at)(const VOK_Static_Object* actor, int tile_x, int tile_y);

    std::vector<std::unique_ptr<VOK_Task>> tasks;

  protected:
    // Whether a task fits the action filter (-1 any).
    static bool fits(const VOK_Task* task, int filter) { return filter == -1 || task->task_type == filter; }
};

// The world's table of task lists by master type id.
class VOK_Task_List_Set {
  public:
    using List_Maker = std::unique_ptr<VOK_Task_List> (*)();

    // The lists read are made by the maker (the game layer makes its own list class).
    explicit VOK_Task_List_Set(List_Maker maker = nullptr) : maker_(maker) {}
    VOK_Task_List_Set(const VOK_Task_List_Set&) = delete;
    VOK_Task_List_Set& operator=(const VOK_Task_List_Set&) = delete;

    // The data-file section; false (the table emptied) when refused.
    bool load(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void save(VOK_Data_Out& out) const;
    // The development text form; false with a message when refused (the table keeps what was read).
    bool load_text(VOK_Text_In& in, const VOK_Data_Tables& tables);

    VOK_Task_List_Table table() const { return {ptrs_.data(), static_cast<int32_t>(ptrs_.size())}; }
    VOK_Task_List* get(int id) const { return table().get(id); }
    int32_t slot_count() const { return static_cast<int32_t>(lists_.size()); }
    void set_slot_count(int32_t count);
    void set(int32_t slot, std::unique_ptr<VOK_Task_List> list);
    std::string error;

  private:
    std::unique_ptr<VOK_Task_List> make() const;
    List_Maker maker_;
    std::vector<std::unique_ptr<VOK_Task_List>> lists_;
    std::vector<VOK_Task_List*> ptrs_;
};
