#include "Platform/message_box.h"

#include <gtest/gtest.h>

TEST(MessageBox, HeadlessAnswersTheDefaultAndPrints) {
    // Tests run under the dummy video driver: nothing can be shown.
    ASSERT_FALSE(plat_display_available());
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Could not start.", "Start-up error", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "Question", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OKCANCEL | MB_DEFBUTTON3), IDOK); // no third button
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Start-up error: Could not start.\n"), std::string::npos);
    EXPECT_NE(err.find("Question: Quit?\n"), std::string::npos);
}
