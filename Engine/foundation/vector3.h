#pragma once
// A vector of three floats. Each operation computes in double precision, stores the components
// back as floats into an out vector given by the caller, and returns that vector. Results must be
// the same on every machine of a game, so the order of operations here is fixed.

struct VOK_Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    VOK_Vector3() = default;
    VOK_Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    VOK_Vector3& scale(VOK_Vector3& out, float factor) const;
    static VOK_Vector3& scaled(VOK_Vector3& out, const VOK_Vector3& v, float factor);
    VOK_Vector3& divide(VOK_Vector3& out, float divisor) const;
    VOK_Vector3& add(VOK_Vector3& out, const VOK_Vector3& other) const;
    VOK_Vector3& subtract(VOK_Vector3& out, const VOK_Vector3& other) const;
    VOK_Vector3& negate(VOK_Vector3& out) const;
    // (y*o.z - o.y*z, o.x*z - x*o.z, o.y*x - y*o.x)
    VOK_Vector3& cross(VOK_Vector3& out, const VOK_Vector3& other) const;
    // Distance of this point from the infinite line through a and b; *within (when not null) is
    // 1 when the foot of the perpendicular lies between a and b, ends included. With a == b it is
    // the distance from a.
    float distance_to_line(const VOK_Vector3& a, const VOK_Vector3& b, int* within) const;
    // Angle in radians between this and other, both taken as unit vectors: exactly 1.5707964
    // when |dot| < 1e-7, 0 when dot >= 1, 3.1415927 when dot <= -1, else acos(dot).
    float angle_to(const VOK_Vector3& other) const;

  private:
    static VOK_Vector3& store(VOK_Vector3& out, double sx, double sy, double sz) {
        out.x = static_cast<float>(sx);
        out.y = static_cast<float>(sy);
        out.z = static_cast<float>(sz);
        return out;
    }
};

// The small operations are defined here so that the movement code's many calls inline; the
// arguments are all worked out before the store, so out may be the vector itself.
inline VOK_Vector3& VOK_Vector3::scale(VOK_Vector3& out, float f) const {
    return store(out, static_cast<double>(x) * f, static_cast<double>(y) * f, static_cast<double>(z) * f);
}

inline VOK_Vector3& VOK_Vector3::scaled(VOK_Vector3& out, const VOK_Vector3& v, float f) {
    return v.scale(out, f);
}

inline VOK_Vector3& VOK_Vector3::divide(VOK_Vector3& out, float d) const {
    return store(out, static_cast<double>(x) / d, static_cast<double>(y) / d, static_cast<double>(z) / d);
}

inline VOK_Vector3& VOK_Vector3::add(VOK_Vector3& out, const VOK_Vector3& o) const {
    return store(out, static_cast<double>(x) + o.x, static_cast<double>(y) + o.y,
                 static_cast<double>(z) + o.z);
}

inline VOK_Vector3& VOK_Vector3::subtract(VOK_Vector3& out, const VOK_Vector3& o) const {
    return store(out, static_cast<double>(x) - o.x, static_cast<double>(y) - o.y,
                 static_cast<double>(z) - o.z);
}

inline VOK_Vector3& VOK_Vector3::negate(VOK_Vector3& out) const {
    return store(out, -x, -y, -z);
}

inline VOK_Vector3& VOK_Vector3::cross(VOK_Vector3& out, const VOK_Vector3& o) const {
    const double cx = static_cast<double>(y) * o.z - static_cast<double>(o.y) * z;
    const double cy = static_cast<double>(o.x) * z - static_cast<double>(x) * o.z;
    const double cz = static_cast<double>(o.y) * x - static_cast<double>(y) * o.x;
    return store(out, cx, cy, cz);
}
