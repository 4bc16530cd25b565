/*
 * Checks that a message box never waits when nobody can see or answer it. The first test calls
 * MessageBox without a display and compares the answers and the stderr text; the second runs
 * plat_unattended over a table of environment values. Both rely on the environment the test
 * program starts with, so the second puts back what it changed.
 */
#include "Platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

TEST(MessageBox, HeadlessAnswersTheDefaultAndPrints) {
    // Tests run under the dummy video driver: nothing can be shown.
    ASSERT_FALSE(plat_display_available());
    // Capture starts before the first call and ends after the last, so one string holds the output
    // of all five boxes.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Could not start.", "Start-up error", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "Question", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OKCANCEL | MB_DEFBUTTON3), IDOK); // no third button
    // Null text and caption must be replaced before they reach the printing code.
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Start-up error: Could not start.\n"), std::string::npos);
    EXPECT_NE(err.find("Question: Quit?\n"), std::string::npos);
}

TEST(MessageBox, NobodyAnswersUnderTestsOrCi) {
    // Each row: the two variables as set (null: unset) and whether a box would wait for nobody.
    struct Case {
        const char* unattended;
        const char* ci;
        bool expected;
    };
    // The last row shows that "0" in the first variable does not overrule CI.
    const Case cases[] = {
        {nullptr, nullptr, false}, {"1", nullptr, true},      {"yes", nullptr, true},
        {"0", nullptr, false},     {"", nullptr, false},      {nullptr, "true", true},
        {nullptr, "1", true},      {nullptr, "false", false}, {"0", "true", true},
    };
    // Copies the value, because the pointer from getenv may not survive a later setenv or
    // unsetenv.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const std::optional<std::string> old_unattended = saved("TARNHOLT_UNATTENDED"), old_ci = saved("CI");
    const auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        put("TARNHOLT_UNATTENDED", c.unattended);
        put("CI", c.ci);
        // EXPECT rather than ASSERT: a failing row must not leave the test before the variables
        // are restored.
        EXPECT_EQ(plat_unattended(), c.expected)
            << (c.unattended ? c.unattended : "unset") << " / " << (c.ci ? c.ci : "unset");
    }
    // Restoring comes before the last check, which is about the real environment and not the last
    // row.
    put("TARNHOLT_UNATTENDED", old_unattended ? old_unattended->c_str() : nullptr);
    put("CI", old_ci ? old_ci->c_str() : nullptr);
    // The test programs themselves say so, for every program they start.
    EXPECT_TRUE(plat_unattended());
}
