#include "Game/units/morak_unit_ai.h"

#include "Engine/objects/static_object.h"
#include "Game/units/master_types.h"

MORAK_Unit_AI_Kind morak_unit_ai_kind(int c, bool has_missile_type) {
    using K = MORAK_Unit_AI_Kind;
    switch (c) {
    case 1:
        return K::engine;
    case 4:
    case 46:
        return K::class4;
    case 5:
        return K::class5;
    case 6:
    case 7:
    case 8:
    case 18:
        return has_missile_type ? K::class9 : K::class6;
    case 9:
    case 10:
        return K::class9;
    case 11:
    case 16:
    case 40:
        return K::class11;
    case 12:
    case 45:
        return K::class12;
    case 14:
        return K::class14;
    case 17:
    case 59:
        return K::class17;
    case 21:
    case 28:
        return K::class21;
    case 50:
    case 51:
        return K::class50;
    case 54:
        return K::class54;
    case 58:
        return K::class58;
    case 60:
        return K::class60;
    case 3:
    case 20:
    case 41:
    case 42:
        return K::none;
    default:
        break;
    }
    if (c >= 32 && c <= 37) return K::class11;
    if ((c >= 22 && c <= 27) || (c >= 29 && c <= 31)) return K::none;
    return K::fallback;
}

int morak_unit_ai_capacity(int object_class) {
    return object_class == 21 || object_class == 28 ? 5 : 10;
}

std::unique_ptr<UnitAIModule> morak_make_unit_ai(VOK_Static_Object* unit) {
    if (!unit || !unit->master) return nullptr;
    const int c = unit->master->object_class;
    const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(unit->master);
    const bool missile = m && m->extra_projectile_type_id >= 0;
    const int n = morak_unit_ai_capacity(c);
    using K = MORAK_Unit_AI_Kind;
    switch (morak_unit_ai_kind(c, missile)) {
    case K::none:
        return nullptr;
    case K::engine:
        return std::make_unique<UnitAIModule>(unit, n);
    case K::class4:
        return std::make_unique<MORAK_UnitAIModule_Class4>(unit, n);
    case K::class5:
        return std::make_unique<MORAK_UnitAIModule_Class5>(unit, n);
    case K::class6:
        return std::make_unique<MORAK_UnitAIModule_Class6>(unit, n);
    case K::class9:
        return std::make_unique<MORAK_UnitAIModule_Class9>(unit, n);
    case K::class11:
        return std::make_unique<MORAK_UnitAIModule_Class11>(unit, n);
    case K::class12:
        return std::make_unique<MORAK_UnitAIModule_Class12>(unit, n);
    case K::class14:
        return std::make_unique<MORAK_UnitAIModule_Class14>(unit, n);
    case K::class17:
        return std::make_unique<MORAK_UnitAIModule_Class17>(unit, n);
    case K::class21:
        return std::make_unique<MORAK_UnitAIModule_Class21>(unit, n);
    case K::class50:
        return std::make_unique<MORAK_UnitAIModule_Class50>(unit, n);
    case K::class54:
        return std::make_unique<MORAK_UnitAIModule_Class54>(unit, n);
    case K::class58:
        return std::make_unique<MORAK_UnitAIModule_Class58>(unit, n);
    case K::class60:
        return std::make_unique<MORAK_UnitAIModule_Class60>(unit, n);
    case K::fallback:
        return std::make_unique<MORAK_UnitAIModule_Default>(unit, n);
    }
    return nullptr;
}
