#pragma once
// The game's unit AI classes, one per family of unit classes, and the choice among them. Until the
// game's own decisions land they decide as the engine's unit AI does; each keeps its own class so
// that saved games and the choice by class stay as they will be.
#include "Engine/behaviour/unit_ai_module.h"

#include <memory>

class VOK_Static_Object;
class VOK_Master_Static_Object;

#define MORAK_UNIT_AI_CLASS(NAME)                                                                            \
    class NAME : public UnitAIModule {                                                                       \
      public:                                                                                                \
        using UnitAIModule::UnitAIModule;                                                                    \
    };

MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class4)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class5)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class6)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class9)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class11)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class12)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class14)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class17)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class21)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class50)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class54)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class58)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Class60)
MORAK_UNIT_AI_CLASS(MORAK_UnitAIModule_Default)

#undef MORAK_UNIT_AI_CLASS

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
