#include "Platform/shell.h"

#include <gtest/gtest.h>

namespace shell_tests {

TEST(Shell, OnlyPlainWebAddressesAreOpened) {
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"https://example.org/tarnholt", true},
        {"http://example.org", true},
        {nullptr, false},
        {"", false},
        {"Tarnholt Online", false},            // the language string when no address is set
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},                    // never an option of the opener
        {"https://a b", false},               // blanks would split nothing here, but no address has them
        {"https://a\nb", false},
        {"HTTPS://example.org", false},
        {"ftp://example.org", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat_is_web_address(c.url), c.web) << (c.url ? c.url : "(null)");
        if (!c.web) {
            EXPECT_FALSE(plat_open_url(c.url)) << (c.url ? c.url : "(null)");
        }
    }
    EXPECT_FALSE(plat_is_web_address(("https://" + std::string(3000, 'a')).c_str()));
}

} // namespace shell_tests
