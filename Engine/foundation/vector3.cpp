#include "Engine/foundation/vector3.h"

#include "Engine/foundation/sim_math.h"

#include <cmath>

namespace {
VOK_Vector3& store(VOK_Vector3& out, double x, double y, double z) {
    out.x = static_cast<float>(x);
    out.y = static_cast<float>(y);
    out.z = static_cast<float>(z);
    return out;
}
double dot(const VOK_Vector3& a, const VOK_Vector3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
} // namespace

VOK_Vector3& VOK_Vector3::scale(VOK_Vector3& out, float f) const {
    return store(out, static_cast<double>(x) * f, static_cast<double>(y) * f, static_cast<double>(z) * f);
}

VOK_Vector3& VOK_Vector3::scaled(VOK_Vector3& out, const VOK_Vector3& v, float f) {
    return v.scale(out, f);
}

VOK_Vector3& VOK_Vector3::divide(VOK_Vector3& out, float d) const {
    return store(out, static_cast<double>(x) / d, static_cast<double>(y) / d, static_cast<double>(z) / d);
}

VOK_Vector3& VOK_Vector3::add(VOK_Vector3& out, const VOK_Vector3& o) const {
    return store(out, static_cast<double>(x) + o.x, static_cast<double>(y) + o.y,
                 static_cast<double>(z) + o.z);
}

VOK_Vector3& VOK_Vector3::subtract(VOK_Vector3& out, const VOK_Vector3& o) const {
    return store(out, static_cast<double>(x) - o.x, static_cast<double>(y) - o.y,
                 static_cast<double>(z) - o.z);
}

VOK_Vector3& VOK_Vector3::negate(VOK_Vector3& out) const {
    return store(out, -x, -y, -z);
}

VOK_Vector3& VOK_Vector3::cross(VOK_Vector3& out, const VOK_Vector3& o) const {
    const double cx = static_cast<double>(y) * o.z - static_cast<double>(o.y) * z;
    const double cy = static_cast<double>(o.x) * z - static_cast<double>(x) * o.z;
    const double cz = static_cast<double>(o.y) * x - static_cast<double>(y) * o.x;
    return store(out, cx, cy, cz);
}

float VOK_Vector3::distance_to_line(const VOK_Vector3& a, const VOK_Vector3& b, int* within) const {
    VOK_Vector3 d, e, pb, nd, c;
    b.subtract(d, a);
    subtract(e, a);
    subtract(pb, b);
    d.negate(nd);
    if (within) *within = (dot(d, e) >= 0.0 && dot(pb, nd) >= 0.0) ? 1 : 0;
    const double dd = dot(d, d);
    if (dd == 0.0) return static_cast<float>(std::sqrt(dot(e, e)));
    d.cross(c, e);
    return static_cast<float>(std::sqrt(dot(c, c) / dd));
}

float VOK_Vector3::angle_to(const VOK_Vector3& other) const {
    const double d = dot(*this, other);
    if (std::fabs(d) < 0.0000001) return 1.5707964f;
    const float df = static_cast<float>(d);
    if (df >= 1.0f) return 0.0f;
    if (df <= -1.0f) return 3.1415927f;
    return static_cast<float>(vok_acos(static_cast<double>(df)));
}
