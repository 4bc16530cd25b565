/*
 * Checks the chat line functions through tables of inputs and expected results, with no game
 * running. Seats and taunt files are built in memory, and a lambda stands in for the string
 * lookup. Recipient flags are compared as ten-character strings whose position is the player
 * number, so "NYNYNNNNNN" means players 1 and 3. Most tables print the failing input, through
 * SCOPED_TRACE or a streamed value.
 */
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
    // The refused rows cover each way out: blank text, a prefix without text, a player number
    // outside 1..8, a second digit, and a sender outside 0..8. In "/2 to myself" recipient and
    // sender are the same slot, so only one flag is set.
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
        // The old content shows that a refused line clears the body; without it, a function that
        // never touched the body would pass those rows.
        std::string body = "left over";
        const bool sent = morak_chat_recipients(c.line, c.sender, flags, &body);
        // An empty flags string marks a refused row, so its first character is the terminator and
        // the expected result is false.
        EXPECT_EQ(sent, c.flags[0] != 0);
        EXPECT_EQ(std::string(flags, 10), sent ? c.flags : "NNNNNNNNNN");
        EXPECT_EQ(body, c.body);
    }
}

TEST(Chat_Line, LongLinesAreCut) {
    char flags[10];
    std::string body;
    // The 400 letters follow a "/2 " prefix, and a full 255 of them must survive, which proves
    // that the prefix is taken off before the cut.
    ASSERT_TRUE(morak_chat_recipients("/2 " + std::string(400, 'a'), 1, flags, &body));
    EXPECT_EQ(body, std::string(255, 'a'));
}

// The groups and the ignore words, for a sender at slot 1 with slots 1..4 seated, 3 its ally and 2
// and 4 its enemies; `grouped`: the person's chat group holds slot 3 alone.
TEST(Chat_Line, GroupsAndIgnores) {
    // Slots 5 to 8 stay unseated, so a group line that reached them would show up as an extra 'Y'.
    MORAK_Chat_Seats seats;
    for (int i = 1; i <= 4; ++i)
        seats.seated[i] = true;
    // Slot 1 counts as its own ally, as the seats structure asks; in the "#" row its 'Y' therefore
    // comes from the sender's copy and not from the enemy test.
    seats.allied[1] = seats.allied[3] = true;
    MORAK_Chat_Seats grouped = seats;
    grouped.group[3] = true;
    using K = MORAK_Chat_Request;
    struct Case {
        const char* line;
        bool use_group;
        K::Kind kind;
        const char* flags; // players 0..9 for a send
        const char* body;
        int player;
    };
    // The plain line appears twice to show the group's effect: without a group all ten flags are
    // set, with slot 3 grouped only 1 and 3 are. "/2 private" runs with the group on and must
    // still reach player 2, not slot 3.
    const Case cases[] = {
        {";attack now", false, K::send, "NYNYNNNNNN", ";attack now", 0},
        {"#you are next", false, K::send, "NYYNYNNNNN", "#you are next", 0},
        {"*hello all", false, K::send, "NYYYYNNNNN", "*hello all", 0},
        {"  ;  padded ", false, K::send, "NYNYNNNNNN", ";  padded", 0},
        {";", false, K::refused, "", "", 0},
        {"#   ", false, K::refused, "", "", 0},
        {"plain", false, K::send, "YYYYYYYYYY", "plain", 0}, // no group: everyone
        {"plain", true, K::send, "NYNYNNNNNN", "plain", 0},  // the group and the sender
        {"/2 private", true, K::send, "NYYNNNNNNN", "private", 0},
        {"/ignore 2", false, K::ignore, "", "", 2},
        {"/ignore   4 ", false, K::ignore, "", "", 4},
        {"/unignore 2", false, K::unignore, "", "", 2},
        {"/ignore 1", false, K::refused, "", "", 0}, // the sender itself
        {"/ignore 9", false, K::refused, "", "", 0},
        {"/ignore", false, K::refused, "", "", 0},
        {"/ignore 2 3", false, K::refused, "", "", 0},
        {"/ignored 2", false, K::send, "YYYYYYYYYY", "/ignored 2", 0}, // not the word: text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const K r = morak_chat_request(c.line, 1, c.use_group ? grouped : seats);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.player, c.player);
        // Flags and body are compared for sends alone; the other rows leave those columns empty
        // and are judged by kind and player.
        if (c.kind == K::send) {
            EXPECT_EQ(std::string(r.flags, 10), c.flags);
            EXPECT_EQ(r.body, c.body);
        }
    }
    // A group line keeps its mark and is cut to 255 characters with it.
    EXPECT_EQ(morak_chat_request("*" + std::string(400, 'a'), 1, seats).body.size(), 255u);
    // A sender outside 0..8 is refused before the text is looked at, even with a valid group mark.
    EXPECT_EQ(morak_chat_request(";x", -1, seats).kind, K::refused);
}

} // namespace chat_line_tests

TEST(Chat_Line, HistoryTextsLoseTheirColourTagOrPlayerMark) {
    // Near misses must come back unchanged: an unlisted colour, a tag cut short, and a player mark
    // without its digit.
    const std::pair<const char*, const char*> cases[] = {
        {"<BLUE>Wood is low", "Wood is low"},
        {"<WHITE>text", "text"},
        {"<RED>x", "x"},
        {"<AQUA>x", "x"},
        {"<PINK>not a tag", "<PINK>not a tag"},
        {"<RE", "<RE"},
        {"@#3Hanna: hello", "Hanna: hello"},
        {"@#x no mark", "@#x no mark"},
        {"@#", "@#"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(morak_chat_history_text(in), out) << in;
    // A null pointer gives an empty string, so callers need no check of their own.
    EXPECT_EQ(morak_chat_history_text(nullptr), "");
}

TEST(Chat_Line, TauntListFromTheFolderNames) {
    // "5.mp3" is too short, "ab_cdef.mp3" has no digits, "000_zero.mp3" gives zero, and
    // "12_again.mp3" repeats the number of "12_attack.mp3", which comes first and is kept.
    const std::vector<std::string> files = {"01_yes.mp3",   "03_food.mp3",   "12_attack.mp3", "14_ready.mp3",
                                            "31_start.mp3", "42_wonder.mp3", "5.mp3",         "ab_cdef.mp3",
                                            "12_again.mp3", "000_zero.mp3"};
    // Strings exist for 1, 3 and 12 only; the others show their names.
    const auto text_of = [](int id) {
        // The ids are 7109 plus the taunt number: 7110 for 1, 7112 for 3 and 7121 for 12.
        switch (id) {
        case 7110:
            return std::string("Yes.");
        case 7112:
            return std::string("Food, please.");
        case 7121:
            return std::string("Attack now!");
        default:
            return std::string();
        }
    };
    // Number and text are joined as "1=  1) Yes.", so one comparison covers both fields and the
    // order of the list.
    const auto lines = [&](bool campaign, bool special) {
        std::vector<std::string> out;
        for (const MORAK_Taunt_Line& l : morak_taunt_lines(files, campaign, special, text_of))
            out.push_back(std::to_string(l.number) + "=" + l.text);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(lines(false, false), (V{"1=  1) Yes.", "3=  3) Food, please.", "12= 12) Attack now!",
                                      "14= 14) ready", "31= 31) start", "42= 42) wonder"}))
        << "short names, names without a number and repeated numbers are left out";
    EXPECT_EQ(lines(false, true), (V{"3=  3) Food, please.", "31= 31) start", "42= 42) wonder"}));
    EXPECT_EQ(lines(true, false), (V{"1=  1) Yes.", "12= 12) Attack now!", "14= 14) ready"}))
        << "a campaign never offers the special numbers";
    // A campaign drops the special numbers and the filter drops the rest, so nothing is left.
    EXPECT_TRUE(lines(true, true).empty());
    // These are the edges of the special ranges; the next loop takes their neighbours just
    // outside.
    for (int n : {3, 6, 31, 38, 42})
        EXPECT_TRUE(morak_taunt_is_special(n)) << n;
    for (int n : {2, 7, 30, 39, 41, 43})
        EXPECT_FALSE(morak_taunt_is_special(n)) << n;
}

TEST(Chat_Line, DialogHistoryHeightAndBarFrames) {
    // Two seated players give 156 pixels, eight 80; out-of-range counts are held to 0..8.
    const std::pair<int, int> heights[] = {{0, 216}, {2, 156},  {4, 96}, {5, 170},
                                           {8, 80},  {-1, 216}, {12, 80}};
    for (const auto& [s, h] : heights)
        EXPECT_EQ(morak_chat_history_height(s), h) << s;
    EXPECT_EQ(morak_chat_bar_frame(0), 8);
    EXPECT_EQ(morak_chat_bar_frame(7), 15);
    // Ids just outside 0..7 fall back to frame 8, the same frame as id 0.
    EXPECT_EQ(morak_chat_bar_frame(8), 8);
    EXPECT_EQ(morak_chat_bar_frame(-1), 8);
}
