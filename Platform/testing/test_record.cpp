/*
 * Writes a test's bytes to one file named after the running test, and turns a failed write into a
 * test failure.
 */
#include "Platform/testing/test_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

void test_record(const char* what, const void* data, size_t size) {
    const char* dir = std::getenv("TARNHOLT_RECORD_DIR");
    if (!dir || !*dir) return;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string(dir) + "/";
    if (info) path += std::string(info->test_suite_name()) + "." + info->name() + ".";
    path += what;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(data, 1, size, f) == size;
    // Buffered bytes may be written only at fclose, so its result counts as well.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) ADD_FAILURE() << "cannot write " << path;
}
