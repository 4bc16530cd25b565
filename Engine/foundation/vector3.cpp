/*
 * Finds point-to-line distances and angles from dot products in double, with early returns for the
 * degenerate cases.
 */
#include "Engine/foundation/vector3.h"

#include "Engine/foundation/sim_math.h"

#include <cmath>

namespace {
double dot(const VOK_Vector3& a, const VOK_Vector3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
} // namespace

float VOK_Vector3::distance_to_line(const VOK_Vector3& a, const VOK_Vector3& b, int* within) const {
    VOK_Vector3 d, e, pb, nd, c;
    b.subtract(d, a);
    subtract(e, a);
    subtract(pb, b);
    d.negate(nd);
    // The foot lies in the segment when e does not point back past a and pb does not point on past
    // b.
    if (within) *within = (dot(d, e) >= 0.0 && dot(pb, nd) >= 0.0) ? 1 : 0;
    const double dd = dot(d, d);
    if (dd == 0.0) return static_cast<float>(std::sqrt(dot(e, e)));
    d.cross(c, e);
    // For a (0,0,0), b (2,0,0) and point (1,3,0), c is (0,0,6), so sqrt(36 / 4) gives 3.
    return static_cast<float>(std::sqrt(dot(c, c) / dd));
}

float VOK_Vector3::angle_to(const VOK_Vector3& other) const {
    const double d = dot(*this, other);
    if (std::fabs(d) < 0.0000001) return 1.5707964f;
    // Narrowed before the limit tests, so a double just under 1 that rounds to 1.0f gives angle 0.
    const float df = static_cast<float>(d);
    if (df >= 1.0f) return 0.0f;
    if (df <= -1.0f) return 3.1415927f;
    return static_cast<float>(vok_acos(static_cast<double>(df)));
}
