#include "Engine/game/program_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(ProgramEntry, CommandLineFromArguments) {
    const char* none[] = {"tarnholt"};
    EXPECT_EQ(vok_build_command_line(1, none), "");
    const char* some[] = {"tarnholt", "NoSound", "RESEND1=5", "", "1024"};
    EXPECT_EQ(vok_build_command_line(5, some), "NoSound RESEND1=5  1024");
    const std::string long_word(200, 'a');
    const char* many[] = {"tarnholt", long_word.c_str(), long_word.c_str(), "x"};
    const std::string line = vok_build_command_line(4, many);
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(0, 201), long_word + " ");
}
} // namespace
