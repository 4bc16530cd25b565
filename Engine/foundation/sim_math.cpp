#include "Engine/foundation/sim_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Minimax polynomials on [-pi/4, pi/4] (sine and cosine) and a rational one on [0, 0.5] (arc sine
// of the square root), with the two-part constants that keep the reduction exact.
constexpr double s1 = -1.66666666666666324348e-01;
constexpr double s2 = 8.33333333332248946124e-03;
constexpr double s3 = -1.98412698298579493134e-04;
constexpr double s4 = 2.75573137070700676789e-06;
constexpr double s5 = -2.50507602534068634195e-08;
constexpr double s6 = 1.58969099521155010221e-10;

constexpr double c1 = 4.16666666666666019037e-02;
constexpr double c2 = -1.38888888888741095749e-03;
constexpr double c3 = 2.48015872894767294178e-05;
constexpr double c4 = -2.75573143513906633035e-07;
constexpr double c5 = 2.08757232129817482790e-09;
constexpr double c6 = -1.13596475577881948265e-11;

constexpr double p0 = 1.66666666666666657415e-01;
constexpr double p1 = -3.25565818622400915405e-01;
constexpr double p2 = 2.01212532134862925881e-01;
constexpr double p3 = -4.00555345006794114027e-02;
constexpr double p4 = 7.91534994289814532176e-04;
constexpr double p5 = 3.47933107596021167570e-05;
constexpr double q1 = -2.40339491173441421878e+00;
constexpr double q2 = 2.02094576023350569471e+00;
constexpr double q3 = -6.88283971605453293030e-01;
constexpr double q4 = 7.70381505559019352791e-02;

constexpr double pi = 3.14159265358979311600e+00;
constexpr double half_pi_hi = 1.57079632679489655800e+00;
constexpr double half_pi_lo = 6.12323399573676603587e-17;

// pi/2 in three parts of 33 bits each, and the tails they leave.
constexpr double two_over_pi = 6.36619772367581382433e-01;
constexpr double half_pi_1 = 1.57079632673412561417e+00;
constexpr double half_pi_2 = 6.07710050630396597660e-11;
constexpr double half_pi_2t = 2.02226624879595063154e-21;
constexpr double half_pi_3 = 2.02226624871116645580e-21;
constexpr double half_pi_3t = 8.47842766036889956997e-32;
// Past this size the reduction's whole number no longer fits: such arguments answer NaN.
constexpr double huge = 1.0e15;

// sin(x + y) for |x| <= pi/4, y a small tail of x.
double kernel_sin(double x, double y) {
    const double z = x * x;
    const double v = z * x;
    const double r = s2 + z * (s3 + z * (s4 + z * (s5 + z * s6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * s1);
}

// cos(x + y) for |x| <= pi/4.
double kernel_cos(double x, double y) {
    const double z = x * x;
    const double r = z * (c1 + z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * c6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// x = n * pi/2 + (head + tail) with |head + tail| <= about pi/4; returns n modulo 4. Exact enough
// while n stays below 2^20; larger arguments still reduce the same way on every machine.
int reduce(double x, double* head, double* tail) {
    // Round to nearest whole number without the library: add and remove 1.5 * 2^52.
    constexpr double shifter = 6755399441055744.0;
    const double n = (x * two_over_pi + shifter) - shifter;
    double r = x - n * half_pi_1;
    // The tail of pi/2 in two more parts, each step carrying what the last one cancelled.
    double t = r;
    double w = n * half_pi_2;
    r = t - w;
    w = n * half_pi_2t - ((t - r) - w);
    t = r;
    w = n * half_pi_3;
    r = t - w;
    w = n * half_pi_3t - ((t - r) - w);
    const double y0 = r - w;
    *head = y0;
    *tail = (r - y0) - w;
    return static_cast<int>(static_cast<int64_t>(n) & 3);
}

double high_word_only(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= 0xFFFFFFFF00000000ull;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double asin_ratio(double z) {
    const double p = z * (p0 + z * (p1 + z * (p2 + z * (p3 + z * (p4 + z * p5)))));
    const double q = 1.0 + z * (q1 + z * (q2 + z * (q3 + z * q4)));
    return p / q;
}

} // namespace

double vok_sin(double x) {
    if (x != x || x - x != 0.0 || x > huge || x < -huge) return std::numeric_limits<double>::quiet_NaN();
    if (x <= 0.7853981633974483 && x >= -0.7853981633974483) return kernel_sin(x, 0.0);
    double h, t;
    switch (reduce(x, &h, &t)) {
    case 0:
        return kernel_sin(h, t);
    case 1:
        return kernel_cos(h, t);
    case 2:
        return -kernel_sin(h, t);
    default:
        return -kernel_cos(h, t);
    }
}

double vok_cos(double x) {
    if (x != x || x - x != 0.0 || x > huge || x < -huge) return std::numeric_limits<double>::quiet_NaN();
    if (x <= 0.7853981633974483 && x >= -0.7853981633974483) return kernel_cos(x, 0.0);
    double h, t;
    switch (reduce(x, &h, &t)) {
    case 0:
        return kernel_cos(h, t);
    case 1:
        return -kernel_sin(h, t);
    case 2:
        return -kernel_cos(h, t);
    default:
        return kernel_sin(h, t);
    }
}

double vok_acos(double x) {
    if (x != x || x > 1.0 || x < -1.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 1.0) return 0.0;
    if (x == -1.0) return pi;
    if (x < 0.5 && x > -0.5) {
        if (x < 1.0e-17 && x > -1.0e-17) return half_pi_hi + half_pi_lo;
        const double r = asin_ratio(x * x);
        return half_pi_hi - (x - (half_pi_lo - x * r));
    }
    if (x < 0.0) {
        const double z = (1.0 + x) * 0.5;
        const double s = std::sqrt(z);
        const double w = asin_ratio(z) * s - half_pi_lo;
        return pi - 2.0 * (s + w);
    }
    const double z = (1.0 - x) * 0.5;
    const double s = std::sqrt(z);
    const double df = high_word_only(s);
    const double c = (z - df * df) / (s + df);
    const double w = asin_ratio(z) * s + c;
    return 2.0 * (df + w);
}

namespace {

// Arc tangent on [0, inf) after the classic reduction to |t| <= 7/16 about the points 0.5, 1, 1.5
// and infinity, with a minimax polynomial in t^2 split into odd and even parts.
constexpr double atan_hi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                              9.82793723247329054082e-01, 1.57079632679489655800e+00};
constexpr double atan_lo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                              1.39033110312309984516e-17, 6.12323399573676603587e-17};
constexpr double at[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
                         -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                         6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
                         -3.65315727442169155270e-02, 1.62858201153657823623e-02};

double atan_positive(double x) {
    int id = -1;
    if (x < 0.4375) {
        if (x < 1.0e-29) return x;
    } else if (x < 1.1875) {
        if (x < 0.6875) {
            id = 0;
            x = (2.0 * x - 1.0) / (2.0 + x);
        } else {
            id = 1;
            x = (x - 1.0) / (x + 1.0);
        }
    } else if (x < 2.4375) {
        id = 2;
        x = (x - 1.5) / (1.0 + 1.5 * x);
    } else {
        if (x > 1.0e66) return atan_hi[3] + atan_lo[3];
        id = 3;
        x = -1.0 / x;
    }
    const double z = x * x;
    const double w = z * z;
    const double s1 = z * (at[0] + w * (at[2] + w * (at[4] + w * (at[6] + w * (at[8] + w * at[10])))));
    const double s2 = w * (at[1] + w * (at[3] + w * (at[5] + w * (at[7] + w * at[9]))));
    if (id < 0) return x - x * (s1 + s2);
    return atan_hi[id] - ((x * (s1 + s2) - atan_lo[id]) - x);
}

} // namespace

double vok_atan2(double y, double x) {
    if (x != x || y != y) return std::numeric_limits<double>::quiet_NaN();
    if (y == 0.0) {
        if (x > 0.0 || (x == 0.0 && !std::signbit(x))) return y;
        return std::signbit(y) ? -pi : pi;
    }
    if (x == 0.0) return y > 0.0 ? half_pi_hi + half_pi_lo : -(half_pi_hi + half_pi_lo);
    const bool xi = x == std::numeric_limits<double>::infinity() || x == -std::numeric_limits<double>::infinity();
    const bool yi = y == std::numeric_limits<double>::infinity() || y == -std::numeric_limits<double>::infinity();
    double a;
    if (xi && yi)
        a = x > 0.0 ? pi / 4.0 : 3.0 * pi / 4.0;
    else if (yi)
        a = half_pi_hi;
    else if (xi)
        a = x > 0.0 ? 0.0 : pi;
    else {
        const double r = (y < 0.0 ? -y : y) / (x < 0.0 ? -x : x);
        const double t = atan_positive(r);
        a = x > 0.0 ? t : pi - t;
    }
    return y < 0.0 ? -a : a;
}
