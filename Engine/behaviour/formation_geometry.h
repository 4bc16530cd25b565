#pragma once
// Distances and positions the formations and the unit group measure with: the ground plane is x and z,
// height is y, as in their frames; objects keep (x, y) on the ground and z as height.
#include "Engine/foundation/vector3.h"
#include "Engine/objects/static_object.h"

#include <cmath>

namespace formation_geometry {

// The distance in the ground plane.
inline float planar(const VOK_Vector3& a, const VOK_Vector3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

inline float distance3(const VOK_Vector3& a, const VOK_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// An object's position in the formations' frame.
inline VOK_Vector3 position_of(const VOK_Static_Object* o) {
    return VOK_Vector3(o->x, o->z, o->y);
}

} // namespace formation_geometry
