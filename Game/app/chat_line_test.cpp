#include "Game/app/chat_line.h"

#include <gtest/gtest.h>

namespace chat_line_tests {

// Each typed line, the sender, and whom it reaches ("" when nothing is sent), with the text sent.
TEST(Chat_Line, RecipientsOfTypedLines) {
    struct Case {
        const char* line;
        int sender;
        const char* flags; // players 0..9
        const char* body;
    };
    const Case cases[] = {
        {"hello", 2, "YYYYYYYYYY", "hello"},
        {"  hello all \t", 1, "YYYYYYYYYY", "hello all"},
        {"/1 just for Ada", 2, "NYYNNNNNNN", "just for Ada"},
        {"/3   to three ", 1, "NYNYNNNNNN", "to three"},
        {"/2 to myself", 2, "NNYNNNNNNN", "to myself"},
        {"/8 x", 0, "NNNNNNNNYN", "x"}, // a sender without a seat gets no copy
        {"/x is text", 1, "YYYYYYYYYY", "/x is text"},
        {"/ spaced", 1, "YYYYYYYYYY", "/ spaced"},
        {"", 1, "", ""},
        {"   ", 1, "", ""},
        {"/2", 1, "", ""},
        {"/2   ", 1, "", ""},
        {"/0 nobody", 1, "", ""},
        {"/9 nobody", 1, "", ""},
        {"/12 two digits", 1, "", ""},
        {"hello", -1, "", ""},
        {"hello", 9, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        char flags[10];
        std::string body = "left over";
        const bool sent = morak_chat_recipients(c.line, c.sender, flags, &body);
        EXPECT_EQ(sent, c.flags[0] != 0);
        EXPECT_EQ(std::string(flags, 10), sent ? c.flags : "NNNNNNNNNN");
        EXPECT_EQ(body, c.body);
    }
}

TEST(Chat_Line, LongLinesAreCut) {
    char flags[10];
    std::string body;
    ASSERT_TRUE(morak_chat_recipients("/2 " + std::string(400, 'a'), 1, flags, &body));
    EXPECT_EQ(body, std::string(255, 'a'));
}

} // namespace chat_line_tests
