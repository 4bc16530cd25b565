#pragma once
// Comparing names ignoring case, the way the game's data expects: ASCII letters only, whatever the
// locale, so that two machines order and match names alike.

// <0, 0 or >0 as a sorts before, equals or after b ignoring the case of A..Z.
inline int vok_stricmp(const char* a, const char* b) {
    auto lower = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return static_cast<int>(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    };
    for (;; ++a, ++b) {
        const int d = lower(*a) - lower(*b);
        if (d != 0 || *a == 0) return d;
    }
}
