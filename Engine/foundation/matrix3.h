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

inline VOK_Vector3& VOK_Matrix3::transform(VOK_Vector3& out, const VOK_Vector3& p) const {
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = static_cast<double>(m[i][0]) * p.x + static_cast<double>(m[i][1]) * p.y +
               static_cast<double>(m[i][2]) * p.z;
    out.x = static_cast<float>(r[0]);
    out.y = static_cast<float>(r[1]);
    out.z = static_cast<float>(r[2]);
    return out;
}
