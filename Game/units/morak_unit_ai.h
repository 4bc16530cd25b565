#pragma once
// The game's unit AI classes, one per family of unit classes, and the choice among them. Each sets
// what its units notice and how they stand, and reacts to what befalls them in its own way; what a
// class leaves alone is the engine's unit AI. Only the wild animals' class adds to the engine's saved
// record: their home point, in files from sub-version 2.4.
#include "Engine/behaviour/unit_ai_module.h"

#include <cstdint>
#include <memory>
#include <vector>

class VOK_Static_Object;
class VOK_Master_Static_Object;

// The family's common base: the construction values every member sets (the classes it notices, its
// stance and idle interval) and the small rules several members share.
class MORAK_UnitAIModule : public UnitAIModule {
  public:
    MORAK_UnitAIModule(VOK_Static_Object* unit, int32_t record_capacity, const std::vector<int32_t>& classes,
                       uint8_t stance, uint32_t idle_interval);

    // The edge distance from (x, y) to the object (per axis the centre distance less its size).
    static float edge_distance(float x, float y, const VOK_Static_Object* object);

  protected:
    // The owner's AI setting byte (0 or 1); 0 for an owner without them.
    int ai_setting(int index) const;
    bool owner_is_human() const;
    // The unit's own id, -1 without a unit.
    int32_t self_id() const;
    // Remembers the attacker among the pursuers and marks the unit for its unit AI.
    void remember_attacker(int32_t attacker);
    // Clears the target, ends the activity (flag 1) and passes the notice to the owner.
    void finish(const VOK_Notification_Record& record);
    // Queues the current order again in front, so it resumes after the reaction.
    void reissue_current_order();
    // A move to the point clamped to the map; 1 when it started.
    int move_within_map(float x, float y, float range);
    // Away from the nearest threat by steps x the unit's speed: 6 when the move starts, else 5.
    int flee_nearest_threat(float steps);
    // The worker's new building site after its own went: the nearest of classes 18, 6, 8, 10, 9, 7
    // it can reach; when none, a walk toward the old site. 3 when it builds there, else 2.
    int next_building_site();
    // The distance a defending unit measures to an object: from its path while it follows one, else d
    // (from its anchor).
    float defend_distance(const VOK_Static_Object* o, float d) const;
    // The stance rules of the soldiers' attack test; the nature-owner rules only with nature_rules.
    int stance_allows(const VOK_Static_Object* object, bool nature_rules) const;
    // The retreat rules of codes 510, 512 and 527 (527 when dodge is set): -1 when they do not apply.
    int retreat_rules(const VOK_Notification_Record& record, bool dodge);
};

// Wild animals of classes 4 and 46: flee, wander about a home point; class 46 follows its owner's
// herds.
class MORAK_UnitAIModule_Class4 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class4(VOK_Static_Object* unit, int32_t record_capacity);
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int check, int ignored) override;
    int think() override;
    // The engine's record, then (sub-version 2.4 on) the home point as three floats: a loaded animal
    // wanders about the same point as the one that was saved. An older file's animal takes the point
    // where it was loaded.
    void save(VOK_Data_Out& out) const override;
    void load(VOK_Data_In& in) override;
    // The point it wanders about: where it was made.
    float home_x = 0.0f, home_y = 0.0f, home_z = 0.0f;

  protected:
    // 1 in 7: back home when more than 2 tiles away, else a step about; 6 when it moved.
    int wander(int& result);
};

// Neutral objects that strike back at their attackers and wander about home.
class MORAK_UnitAIModule_Class60 : public MORAK_UnitAIModule_Class4 {
  public:
    MORAK_UnitAIModule_Class60(VOK_Static_Object* unit, int32_t record_capacity);
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int check, int ignored) override;
    int think() override { return UnitAIModule::think(); }
};

// Predators: hunt workers nearby, nearer at the easier difficulties.
class MORAK_UnitAIModule_Class5 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class5(VOK_Static_Object* unit, int32_t record_capacity);
    int can_attack(const VOK_Static_Object* target) const override;
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int check, int ignored) override;
    int32_t hunt_value = 0; // not saved
};

// Civilians that run from attacks: class 12 and 45 traders, class 14 carriers, class 17 and 59
// boats.
class MORAK_UnitAIModule_Civilian : public MORAK_UnitAIModule {
  public:
    using MORAK_UnitAIModule::MORAK_UnitAIModule;
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;

  protected:
    // 0 class 12, 1 class 14, 2 class 17.
    virtual int civilian_kind() const = 0;
    int handle_attacked(const VOK_Notification_Record& record, int32_t elapsed);
    int handle_no_path(const VOK_Notification_Record& record);
};

class MORAK_UnitAIModule_Class12 : public MORAK_UnitAIModule_Civilian {
  public:
    MORAK_UnitAIModule_Class12(VOK_Static_Object* unit, int32_t record_capacity);
    int search_and_attack(int check, int ignored) override;

  protected:
    int civilian_kind() const override { return 0; }
};

class MORAK_UnitAIModule_Class14 : public MORAK_UnitAIModule_Civilian {
  public:
    MORAK_UnitAIModule_Class14(VOK_Static_Object* unit, int32_t record_capacity);
    int is_listed_class(int object_class) const override;
    int32_t target_type_for_kind(int object_class) const override;
    // The nearest listed entry of the kind it can reach: around the reference object (when it stands
    // in the unit's zone), then around the unit, each first within the limit of workers on it; an
    // entry of class 25 is only a fallback, taken once a later entry lies 14 tiles farther.
    int32_t find_target(int list_kind, int32_t near_id, int limit, int32_t* out_value) override;
    int search_and_attack(int check, int ignored) override;

  protected:
    int civilian_kind() const override { return 1; }
};

class MORAK_UnitAIModule_Class17 : public MORAK_UnitAIModule_Civilian {
  public:
    MORAK_UnitAIModule_Class17(VOK_Static_Object* unit, int32_t record_capacity);
    int search_and_attack(int, int) override { return 5; }

  protected:
    int civilian_kind() const override { return 2; }
};

// Soldiers without a class of their own.
class MORAK_UnitAIModule_Default : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Default(VOK_Static_Object* unit, int32_t record_capacity);
    int can_attack(const VOK_Static_Object* target) const override;
    int accepts_neutral_class(int object_class) const override;
    int32_t sighting_value() const override { return -1; }
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int check, int extra) override { return idle_search(check, extra); }
};

// Healers.
class MORAK_UnitAIModule_Class54 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class54(VOK_Static_Object* unit, int32_t record_capacity);
    int can_resume_order(int32_t code) const override { return code == 703; }
    int can_attack(const VOK_Static_Object*) const override { return 0; }
    int accepts_neutral_class(int) const override { return 0; }
    int attack(int32_t, int) override { return 0; }
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int check, int ignored) override;
    int think() override;
    // The best patient in the scan (flag: beyond 5 tiles too), -1 without a limit or a patient.
    virtual int32_t special_target(int flag, float limit);
};

// Converters.
class MORAK_UnitAIModule_Class50 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class50(VOK_Static_Object* unit, int32_t record_capacity);
    int can_resume_order(int32_t code) const override { return code == 700; }
    int can_attack(const VOK_Static_Object* target) const override;
    int accepts_neutral_class(int object_class) const override;
    // Whether the object may be converted (force: even with less than 100 faith).
    int threatens(int32_t object, int force) const override;
    // The nearest armed object of the last scan, -1 none.
    int32_t sighting_value() const override;
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int check, int ignored) override;
    // The best enemy to convert in the scan (hit points by distance), -1 none; its distance out.
    virtual int32_t special_target(int32_t* out_distance);
};

// Towers and walls' guns (classes 9, 10, and shooting buildings).
class MORAK_UnitAIModule_Class9 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class9(VOK_Static_Object* unit, int32_t record_capacity);
    int can_attack(const VOK_Static_Object* target) const override;
    int accepts_neutral_class(int object_class) const override;
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
};

// Soldiers and siege by stance.
class MORAK_UnitAIModule_Class11 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class11(VOK_Static_Object* unit, int32_t record_capacity);
    int can_attack(const VOK_Static_Object* target) const override;
    int accepts_neutral_class(int object_class) const override;
    int flee(int force, int32_t object) override;
    void set_stance(uint8_t new_stance) override;
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
};

// Buildings that do not shoot: they call for help and keep their attackers.
class MORAK_UnitAIModule_Class6 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class6(VOK_Static_Object* unit, int32_t record_capacity);
    int accepts_neutral_class(int) const override { return 0; }
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int, int) override { return 5; }
};

// Objects that join whoever stands by them alone (classes 21 and 28).
class MORAK_UnitAIModule_Class21 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class21(VOK_Static_Object* unit, int32_t record_capacity);
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int check, int ignored) override;
    int think() override;
};

// The working civilians (class 58): gather, build, repair, herd and go on to the next resource.
class MORAK_UnitAIModule_Class58 : public MORAK_UnitAIModule {
  public:
    MORAK_UnitAIModule_Class58(VOK_Static_Object* unit, int32_t record_capacity);
    int is_listed_class(int object_class) const override;
    int can_resume_order(int32_t code) const override { return code == 705 || code == 709 || code == 713; }
    int can_attack(const VOK_Static_Object* target) const override;
    int accepts_neutral_class(int) const override { return 0; }
    int attack(int32_t target, int force) override;
    int32_t target_type_for_kind(int object_class) const override;
    int process_notification(const VOK_Notification_Record& record, int32_t elapsed) override;
    int search_and_attack(int, int) override { return 5; }
    int think() override;
    // The herding order on the target: 1 when it runs.
    virtual int special_target(int32_t target, int force);

  protected:
    int handle_target_gone(const VOK_Notification_Record& record);
    int handle_attacked(const VOK_Notification_Record& record, int32_t elapsed);
    int step_back(const VOK_Notification_Record& record);
};

// The target-class tables of the family, in the order the scans visit them.
namespace morak_unit_ai_tables {
const std::vector<int32_t>& t43();
const std::vector<int32_t>& t42a();
const std::vector<int32_t>& t56();
const std::vector<int32_t>& t44();
const std::vector<int32_t>& t45();
const std::vector<int32_t>& t39();
const std::vector<int32_t>& t41();
const std::vector<int32_t>& t42b();
const std::vector<int32_t>& t30();
const std::vector<int32_t>& t54();
} // namespace morak_unit_ai_tables

// Which unit AI a unit of the class gets: the families below, 0 for none.
enum class MORAK_Unit_AI_Kind {
    none,
    engine,
    class4,
    class5,
    class6,
    class9,
    class11,
    class12,
    class14,
    class17,
    class21,
    class50,
    class54,
    class58,
    class60,
    fallback,
};

// The family of a unit class; classes 6, 7, 8 and 18 take class 9's with a game-layer missile type.
MORAK_Unit_AI_Kind morak_unit_ai_kind(int object_class, bool has_missile_type);
// Its two record queues' capacity (5 for classes 21 and 28, else 10).
int morak_unit_ai_capacity(int object_class);
// A new unit AI for the unit by its master's class; none for the classes that get none.
std::unique_ptr<UnitAIModule> morak_make_unit_ai(VOK_Static_Object* unit);
