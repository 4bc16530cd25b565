#pragma once
// What a test computed, kept for comparison between builds. With TARNHOLT_RECORD_DIR set, the bytes go
// to the file <dir>/<suite>.<test>.<what>, written whole; scripts/check-determinism.sh runs the same
// tests in the GCC and the clang trees and compares the two folders byte for byte. Without the
// variable nothing is written. A test calls it for results that must not depend on the compiler (route
// digests, saved records), in addition to its own checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void test_record(const char* what, const void* data, size_t size);

inline void test_record(const char* what, const std::vector<uint8_t>& bytes) {
    test_record(what, bytes.data(), bytes.size());
}

inline void test_record(const char* what, const std::string& text) {
    test_record(what, text.data(), text.size());
}
