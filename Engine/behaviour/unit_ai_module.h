#pragma once
// The unit AI as far as the task lists ask it today: whether it accepts a target for an attack.
// The unit behaviour issue completes it.
class VOK_Static_Object;

class UnitAIModule {
  public:
    virtual ~UnitAIModule() = default;
    virtual bool can_attack(const VOK_Static_Object* target) const { return target != nullptr; }
};
