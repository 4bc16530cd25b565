#include "Game/screens/mission_screen.h"

#include <gtest/gtest.h>

TEST(Mission_Texts, FirstTextAndButtonsFromTheSlotsPresent) {
    using T = MORAK_Mission_Texts;
    struct Case {
        bool instructions, history, hints;
        int first, pressed;
        bool shown[3]; // history, instructions, hints
    };
    const Case cases[] = {
        // Only the history: shown without any button.
        {false, true, false, 4, T::history, {false, false, false}},
        // Instructions and hints: the instructions first, their two buttons, no history button.
        {true, false, true, 0, T::instructions, {false, true, true}},
        {true, true, true, 0, T::instructions, {true, true, true}},
        {false, true, true, 4, T::history, {true, false, true}},
        {false, false, true, 1, T::hints, {false, false, false}},
        {true, false, false, 0, T::instructions, {false, false, false}},
        // No text at all: no text panel, no buttons.
        {false, false, false, -1, -1, {false, false, false}},
    };
    for (const Case& c : cases) {
        const T t = morak_mission_texts(c.instructions, c.history, c.hints);
        const std::string what =
            std::to_string(c.instructions) + std::to_string(c.history) + std::to_string(c.hints);
        EXPECT_EQ(t.first_slot, c.first) << what;
        EXPECT_EQ(t.pressed, c.pressed) << what;
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(t.shown[b], c.shown[b]) << what << " button " << b;
    }
}
