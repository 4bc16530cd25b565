#include "Game/screens/front_end_host.h"

#include <gtest/gtest.h>

#include <string>

namespace front_end_host_tests {

// A language format fills its first "%s" only; every other directive stays as written, so a
// format from the content never reads an argument it was not given.
TEST(FormatWithText, OnlyTheFirstTextDirectiveTakesTheText) {
    const struct {
        const char* format;
        const char* text;
        const char* want;
    } cases[] = {
        {"Delete \"%s\"?", "x", "Delete \"x\"?"},
        {"%s and %s", "a", "a and %s"},
        {"%d %n %x %s", "a", "%d %n %x a"},
        {"100%% %s", "done", "100% done"},
        {"%s", "%s%n", "%s%n"}, // the text itself is not read as a format
        {"end %", "a", "end %"},
        {"", "a", ""},
        {nullptr, "a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(morak_format_with_text(c.format, c.text), c.want) << (c.format ? c.format : "(null)");
    EXPECT_EQ(morak_format_with_text("[%s]", std::string(300, 'n')), "[" + std::string(254, 'n') + "]");
}

} // namespace front_end_host_tests
