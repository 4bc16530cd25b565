#pragma once
// Sine, cosine and arc cosine for the simulation, in double precision, built from the basic IEEE
// operations alone (add, multiply, divide, square root) in a fixed order. The C library's versions
// may differ in the last bit from one library to the next; the world must not, so everything the
// simulation turns into state goes through these. Errors stay within about one unit in the last
// place for arguments up to about 1e6 in size; beyond that the reduction loses accuracy but still
// answers the same on every machine, and past 1e15 (or for an infinity) sine and cosine answer NaN.

#include <cfloat>

// Every float and double operation must round to its own type, as on SSE. Extended-precision
// evaluation (the x87 unit of 32-bit x86) gives other results and would split a lockstep game; the
// build passes -msse2 -mfpmath=sse there.
static_assert(FLT_EVAL_METHOD == 0, "the simulation needs floats evaluated in their own precision");

double vok_sin(double x);
double vok_cos(double x);
// The angle in [0, pi] whose cosine is x; NaN for |x| > 1 or a NaN.
double vok_acos(double x);
// The angle in [-pi, pi] of the point (x, y) from the origin; NaN when either is a NaN.
double vok_atan2(double y, double x);
