#pragma once
// A 3x3 rotation matrix. Each row holds four floats; the fourth is always 0 and takes no part.
#include "Engine/foundation/vector3.h"

struct VOK_Matrix3 {
    float m[3][4];

    // The identity.
    VOK_Matrix3();
    // The rotation by angle (radians) about a unit-length axis.
    void set_rotation(float angle, const VOK_Vector3& axis);
    // out = this matrix times the point as a column vector.
    VOK_Vector3& transform(VOK_Vector3& out, const VOK_Vector3& point) const;
};
