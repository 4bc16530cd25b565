/*
 * Runs the launch-word parser over a table of command lines and compares kind, name, address and
 * the presence of an error with each row.
 */
#include "Game/app/launch_words.h"

#include <gtest/gtest.h>

TEST(Launch_Words, HostAndClientWordsWithTheirValues) {
    struct Case {
        const char* line;
        MORAK_Launch_Words::Kind kind;
        const char* name;
        const char* address;
        // Tells a line without a launch word ("NoSound": none, no error) from a launch word with
        // bad values (none, with error).
        bool error;
    } cases[] = {
        {"NoSound", MORAK_Launch_Words::none, "", "", false},
        {"HOST_IP_LAUNCH \"Hanna Berg\"", MORAK_Launch_Words::host, "Hanna Berg", "", false},
        {"x host_ip_launch Hanna", MORAK_Launch_Words::host, "Hanna", "", false},
        {"CLIENT_IP_LAUNCH \"Gus\" \"127.0.0.1\"", MORAK_Launch_Words::client, "Gus", "127.0.0.1", false},
        {"CLIENT_IP_LAUNCH Gus 10.0.0.7", MORAK_Launch_Words::client, "Gus", "10.0.0.7", false},
        {"HOST_IP_LAUNCH", MORAK_Launch_Words::none, "", "", true},
        {"HOST_IP_LAUNCH \"unterminated", MORAK_Launch_Words::none, "", "", true},
        {"HOST_IP_LAUNCH \"a name far longer than thirty characters\"", MORAK_Launch_Words::none, "", "", true},
        {"CLIENT_IP_LAUNCH Gus", MORAK_Launch_Words::none, "", "", true},
        {"CLIENT_IP_LAUNCH Gus 300.1.1.1", MORAK_Launch_Words::none, "", "", true},
        {"CLIENT_IP_LAUNCH Gus host.example", MORAK_Launch_Words::none, "", "", true},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a message left by one failing line cannot count for the next.
        std::string error;
        const MORAK_Launch_Words w = morak_parse_launch_words(c.line, &error);
        EXPECT_EQ(w.kind, c.kind) << c.line;
        // A failed parse must leave no partial result: "CLIENT_IP_LAUNCH Gus" expects an empty
        // name although Gus itself is valid.
        EXPECT_EQ(w.name, c.name) << c.line;
        EXPECT_EQ(w.address, c.address) << c.line;
        EXPECT_EQ(!error.empty(), c.error) << c.line;
    }
}
