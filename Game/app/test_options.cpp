/*
 * Reads the leading test options into a struct, checking numbers for form and range, and returns
 * the index where the program's own words begin; morak_test_options hands out one struct shared by
 * the whole run.
 */
#include "Game/app/test_options.h"

#include <cstdlib>

namespace {
bool to_int(const char* s, long long lo, long long hi, long long& v) {
    if (!s || !*s) return false;
    char* end = nullptr;
    // The number must fill the whole word, so "12x" is refused because end stops at the x. On
    // overflow strtoll answers the nearest long long limit, which lies outside the ranges asked
    // for below.
    v = std::strtoll(s, &end, 10);
    return end && *end == 0 && v >= lo && v <= hi;
}
} // namespace

int morak_take_test_options(int argc, const char* const* argv, MORAK_Test_Options& out, std::string& error) {
    int i = 1;
    while (i < argc && argv[i]) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        long long v = 0;
        if (a == "--trace") {
            out.trace = true;
            ++i;
        } else if (a == "--input") {
            if (!next || !*next) {
                error = "--input takes a script file";
                return -1;
            }
            out.input = next;
            i += 2;
        } else if (a == "--seed") {
            if (!to_int(next, 0, 0xFFFFFFFFLL, v)) {
                error = "--seed takes a number from 0 to 4294967295";
                return -1;
            }
            out.seed = uint32_t(v);
            out.has_seed = true;
            i += 2;
        } else if (a == "--port") {
            if (!to_int(next, 1, 65535, v)) {
                error = "--port takes a number from 1 to 65535";
                return -1;
            }
            out.port = int(v);
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

MORAK_Test_Options& morak_test_options() {
    static MORAK_Test_Options options;
    return options;
}
