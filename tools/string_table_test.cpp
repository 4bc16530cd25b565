/*
 * Pins down how string texts are read, how their printf conversions are found, and how an id table
 * accepts or refuses them. Sources and id tables are given as literals under made-up file names,
 * so no file is read. Parser refusals and check_strings errors are compared by their whole
 * message, place included, which makes wording and line counting part of what is tested. Each test
 * builds its own maps and tables and shares nothing with the others.
 */
#include "tools/id_table.h"
#include "tools/string_table.h"

#include <gtest/gtest.h>

// Widths, precision and flags fall away and %i counts as %d, so "%i and %5.2f and %-3s" must come
// out as "%d %f %s". An empty list joins to "(none)".
TEST(Printf_Specs, finds_the_conversions_a_caller_must_pass) {
    struct Case {
        const char* text;
        bool valid;
        std::string specs;
    };
    const Case cases[] = {
        {"plain text", true, "(none)"},
        {"%s has %d", true, "%s %d"},
        {"%i and %5.2f and %-3s", true, "%d %f %s"},
        {"100%% sure %ld", true, "%ld"},
        {"%hd %lld %c %u %x", true, "%hd %lld %c %u %x"},
        {"50% more", false, ""}, // a stray percent sign
        {"%*d", false, ""},      // a star width takes an argument no signature names
        {"%1$s", false, ""},     // positional arguments
        {"%n", false, ""},       // writes through a pointer
        {"ends with %", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> specs;
        EXPECT_EQ(printf_specs(c.text, specs), c.valid) << c.text;
        // After a refusal the contents of specs are left open; only the verdict is compared.
        if (c.valid) {
            EXPECT_EQ(join_specs(specs), c.specs) << c.text;
        }
    }
}

TEST(String_Source, reads_numbers_texts_quotes_and_escapes) {
    std::map<uint32_t, Source_String> out;
    std::string error;
    ASSERT_TRUE(parse_string_source("# comment\n"
                                    "\n"
                                    "10 Plain text  \r\n"
                                    "11 \"  kept blanks \"\n"
                                    "12 \"\"\n"
                                    "13 two\\nlines \\\\ and a \\\"quote\\\"\n"
                                    "14\n",
                                    "s.txt", out, error))
        << error;
    // The two trailing blanks and the CR both go, while the quoted text of 11 keeps its blanks on
    // both sides.
    EXPECT_EQ(out[10].text, "Plain text");
    EXPECT_EQ(out[11].text, "  kept blanks ");
    EXPECT_EQ(out[12].text, "");
    EXPECT_EQ(out[13].text, "two\nlines \\ and a \"quote\"");
    // A number alone on its line is a string too, with the same empty text as the quoted one of
    // 12.
    EXPECT_EQ(out[14].text, "");
    EXPECT_EQ(out[13].line, 6);

    // 5000000000 is above the 32-bit limit of 4294967295 and gets the same message as a line with
    // no number.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"x1 text\n", "s.txt:1: expected a string number at the start of the line"},
        {"5000000000 text\n", "s.txt:1: expected a string number at the start of the line"},
        {"1 a\n1 b\n", "s.txt:2: string 1 is already defined at s.txt:1"},
        {"1 bad \\q escape\n", "s.txt:1: unknown escape \\q"},
        {"1 caf\xc3\xa9\n", "s.txt:1: texts are plain ASCII (use \\n and \\t for line breaks and tabs)"},
    };
    for (const auto& [text, message] : bad) {
        // A new map for each case, because number 1 comes up in several of them and could clash
        // with an earlier one. The error string is carried over, so a refusal has to replace it
        // rather than add to it.
        std::map<uint32_t, Source_String> m;
        EXPECT_FALSE(parse_string_source(text, "s.txt", m, error)) << text;
        EXPECT_EQ(error, message);
    }
}

// check_string_rule gives an empty answer for an accepted text. The fmt rule wants its conversions
// exactly and in order, while either also takes a text with none. "%s gave you %d%% of %d" fails
// on its third conversion, not on the doubled percent sign. plain:5 limits the length: five
// characters pass, six do not.
TEST(Id_Table, string_rules_accept_and_refuse_texts) {
    Id_Table ids;
    std::string error;
    ASSERT_TRUE(parse_id_table("str 1 fmt=%s%d   tribute line\n"
                               "str 2 either=%s  a label some callers format\n"
                               "str 3 plain\n"
                               "str 4 key\n"
                               "str 5 num\n"
                               "str 6 face\n"
                               "str 7 style\n"
                               "str 8 file\n"
                               "str 9 atom\n"
                               "str 10 plain:5\n",
                               "ids.txt", ids, error))
        << error;
    struct Case {
        uint32_t id;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {1, "%s gave you %d carbon.", true},
        {1, "%d carbon from %s.", false},
        {1, "%s gave you carbon.", false},
        {1, "%s gave you %d%% of %d", false},
        {2, "Host", true},
        {2, "Host: %s", true},
        {2, "Host: %d", false},
        {3, "Fine", true},
        {3, "100%", false},
        {4, "Build", true},
        {4, "65", true},
        {4, "300", false},
        {5, "12", true},
        {5, "twelve", false},
        {6, "DejaVu Sans", true},
        {6, "", false},
        {6, "A face name that is much longer than thirty-one", false},
        {7, "Bi", true},
        {7, "bold", false},
        {8, "Recorded Game", true},
        {8, "a/b", false},
        {9, "Aldren", true},
        {9, "Two Words", false},
        {10, "12345", true},
        {10, "123456", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_string_rule(ids.strings.at(c.id), c.text).empty(), c.ok)
            << c.id << " \"" << c.text << "\"";
}

TEST(Id_Table, check_strings_reports_missing_mismatched_and_undeclared_formats) {
    Id_Table ids;
    std::string error;
    ASSERT_TRUE(parse_id_table("str 100-104/2 fmt=%d   every other one\n"
                               "str 200 plain?\n",
                               "ids.txt", ids, error))
        << error;
    // 100-104/2 declares 100, 102 and 104, so 101 has no rule.
    EXPECT_EQ(ids.strings.count(101), 0u);
    // Each text comes with its place, which the errors about it start with. 104 is left out to be
    // missed; 200 is absent as well, but its "plain?" rule brings no error.
    std::map<uint32_t, std::pair<std::string, std::string>> strings = {
        {100, {"Age %d", "a.txt:1"}},
        {102, {"Age %s", "a.txt:2"}},
        {300, {"Loose %s", "a.txt:3"}},
    };
    const std::vector<std::string> errors = check_strings(ids, strings);
    // Stops here on a wrong count, since the lines below index three errors.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "a.txt:2: string 102 carries %s but its callers pass %d");
    EXPECT_EQ(errors[1], "ids.txt:1: string 104 is missing from the string tables (every other one)");
    EXPECT_EQ(errors[2],
              "a.txt:3: string 300 is a plain text but holds '%' (declare its format in the id table)");
}

// A clash is reported at the later line and names the earlier one; the two slp 7 entries clash
// though their archives differ. 1-10/4 steps through 1, 5 and 9 and never lands on its last
// number, unlike 100-104/2 above, and is refused.
TEST(Id_Table, refuses_numbers_declared_twice_and_malformed_lines) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"str 5 plain\nstr 1-9 plain\n", "ids.txt:2: string 5 is already declared on line 1"},
        {"res a.drs slp 7 x\nres b.drs slp 7 y\n", "ids.txt:2: slp 7 is already listed on line 1"},
        {"res a.drs png 7 x\n", "ids.txt:1: expected: res ARCHIVE TYPE NUMBER NAME note"},
        {"str 1 fmt\n", "ids.txt:1: rule \"fmt\" needs conversions"},
        {"str 1 plain=%s\n", "ids.txt:1: rule \"plain\" takes no conversions"},
        {"str 1 loud\n", "ids.txt:1: unknown string rule \"loud\""},
        {"str 1-10/4 plain\n", "ids.txt:1: expected: str NUMBER[-LAST[/STEP]] RULE note"},
        {"thing 1\n", "ids.txt:1: unknown line kind \"thing\""},
    };
    for (const auto& [text, message] : bad) {
        Id_Table ids;
        std::string error;
        EXPECT_FALSE(parse_id_table(text, "ids.txt", ids, error)) << text;
        EXPECT_EQ(error, message);
    }
}
