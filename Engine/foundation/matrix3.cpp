/*
 * Sets up identity and axis-angle rotations, computing in double and rounding each entry to float
 * once.
 */
#include "Engine/foundation/matrix3.h"

#include "Engine/foundation/sim_math.h"

#include <cmath>

VOK_Matrix3::VOK_Matrix3() {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = (r == c) ? 1.0f : 0.0f;
}

void VOK_Matrix3::set_rotation(float angle, const VOK_Vector3& axis) {
    const double c = vok_cos(static_cast<double>(angle));
    const double s = vok_sin(static_cast<double>(angle));
    const double t = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    // Rodrigues' formula. A quarter turn about z has c = 0, s = 1, t = 1, so the first column is
    // (0, 1, 0): x turns into y.
    const double v[3][3] = {
        {x * x * t + c, x * y * t - z * s, x * z * t + y * s},
        {x * y * t + z * s, y * y * t + c, y * z * t - x * s},
        {x * z * t - y * s, y * z * t + x * s, z * z * t + c},
    };
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col)
            m[r][col] = static_cast<float>(v[r][col]);
        m[r][3] = 0.0f;
    }
}
