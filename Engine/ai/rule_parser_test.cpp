/*
 * Checks the script reader by feeding it short scripts and comparing either the error record or
 * the stored rules with expected values. A small fixture registers a vocabulary, opens one rule
 * set and serves script texts from a map, so nearly all tests run without touching the disk.
 * Vocabulary must be registered before a load, because a script's words are resolved while it is
 * read. Rules, constants and strings stay in the parser after a load, so table rows each build a
 * fixture of their own.
 */
#include "Engine/ai/rule_parser.h"

#include "Engine/data/civilization.h"
#include "Engine/foundation/random.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace rule_parser_tests {

// Answers 0 for a name not in the map, which the reader turns into error 1; an entry with empty
// text would still count as opened.
struct Memory_Source : VOK_Script_Source {
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    int read(const char* name, std::string& text) override {
        opened.emplace_back(name);
        auto it = files.find(name);
        if (it == files.end()) return 0;
        text = it->second;
        return 1;
    }
};

// A null parameter pointer answers 1; otherwise the first parameter is itself the answer.
int32_t answer_fact(void*, VOK_Fact_Entry&, const int32_t* p) {
    return p ? p[0] : 1;
}
void no_action(void*, const int32_t*) {}

// A parser with a small vocabulary: the operators, facts "true" (constant), "f1" (one parameter),
// "f2" (two), actions "a0" (none), "chat" (one), "a2" (two), constants "c" 7 and "big" -2, a
// symbol "HAVE", and a unit constant of each kind.
struct Reader {
    VOK_Rule_Parser parser;
    Memory_Source source;
    VOK_Script_Error error;
    int slot = -1;

    Reader() {
        // The position in this array becomes the operator's id, and the stored-rule test relies on
        // it: "not" must stay 0 and "nand" 6. The list operators continue with 7 and 8, so a new
        // name put in the middle would shift the expected ids.
        const char* logical[] = {"not", "and", "xor", "or", "nor", "xnor", "nand"};
        for (int i = 0; i < 7; ++i)
            parser.register_logical_op(logical[i], i);
        parser.register_list_op("and-list", 7);
        parser.register_list_op("or-list", 8);
        parser.register_fact("true", VOK_Fact_Entry::constant, 0, answer_fact);
        parser.register_fact("f1", VOK_Fact_Entry::live, 1, answer_fact);
        parser.register_fact("f2", VOK_Fact_Entry::live, 2, answer_fact);
        parser.register_action("a0", 0, no_action);
        parser.register_action("chat", 1, no_action);
        parser.register_action("a2", 2, no_action);
        parser.register_constant("c", 7);
        parser.register_constant("big", -2);
        // The next three constants belong together. "ut-archer" and "plain" share the value 306,
        // so a difference after loading can only come from the name's prefix; the capitals in
        // "UNIT-worker" check that the prefix is matched whatever its case.
        parser.register_constant("ut-archer", 306);
        parser.register_constant("UNIT-worker", 83);
        parser.register_constant("plain", 306);
        parser.define_symbol("HAVE");
        slot = parser.open_rule_set(2000);
    }
    // Stores the text under "main", replacing an earlier one, and loads it as player 1. A second
    // load on the same fixture would put its rules after those already in the slot.
    int load(const std::string& main, int civ = 1) {
        source.files["main"] = main;
        return parser.load_script(1, civ, slot, "main", source, error);
    }
    // Does no range check, so i must be below rules(); tests check the count or the load result
    // first.
    const VOK_Rule& rule(int i) const { return parser.rule_set(slot)->rules[static_cast<size_t>(i)]; }
    int rules() const { return parser.rule_set(slot)->count; }
};

std::string conditions(int n, const char* fact = "(true)") {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += fact;
    return s;
}

} // namespace rule_parser_tests
using namespace rule_parser_tests;

// One row per way a script can be wrong: the code, the script and line named, and the word.
TEST(RuleParser, BrokenScriptsReportTheirFirstError) {
    struct Case {
        const char* name;
        std::string main;
        std::map<std::string, std::string> others;
        int code;
        const char* file;
        int line;
        const char* text;
    };
    // Line -1 is expected where the failure belongs to no line: a script that could not be opened,
    // or a load that ended without a rule. For an unopened script the file column holds the
    // requested name, not the script asking for it. Repeating a constant with the same value is
    // accepted, so the redefinition row fails only at its third line. A section must be closed in
    // the file that opened it: the "#end-if" in "main" does not help "inner".
    const std::vector<Case> cases = {
        {"only constants", "; nothing\n(defconst x 1)\n", {}, 18, "main", -1, ""},
        {"constant redefined", "(defconst x 1)\n(defconst x 1)\n(defconst x 2)\n", {}, 0, "main", 3, "x"},
        {"missing file", "(load \"gone\")\n", {}, 1, "gone", -1, ""},
        {"path as a name", "(defrule (true) => (a0))\n(load \"../x\")\n", {}, 1, "../x", -1, ""},
        {"drive as a name", "(load \"c:x\")\n", {}, 1, "c:x", -1, ""},
        {"unknown fact", "(defrule (nope) => (a0))", {}, 3, "main", 1, "nope"},
        {"unknown constant", "(defrule (f1 zz) => (a0))", {}, 3, "main", 1, "zz"},
        {"unknown action", "(defrule (true) => (jump))", {}, 3, "main", 1, "jump"},
        {"unknown command", "(defrul (true) => (a0))", {}, 4, "main", 1, "defrul"},
        {"top-level word", "\n\nhello", {}, 5, "main", 3, "hello"},
        {"no arrow", "(defrule (true) -> (a0))", {}, 7, "main", 1, ""},
        {"no closing parenthesis", "(defrule (f1 1 2) => (a0))", {}, 8, "main", 1, ""},
        {"quote runs to the end of the line", "(defrule (true) => (chat \"hi\n\"))", {}, 9, "main", 1, ""},
        {"section left open", "#load-if-defined HAVE\n", {}, 10, "main", 1, ""},
        {"section open in a loaded file", "(load \"inner\")\n#end-if\n", {{"inner", "#load-if-defined HAVE\n(defrule (true) => (a0))\n"}}, 10, "inner", 2, ""},
        {"load without a name", "(load x)", {}, 11, "main", 1, ""},
        {"list count no number", "(defrule (or-list x (true)) => (a0))", {}, 12, "main", 1, "x"},
        {"list count a parenthesis", "\n(defrule (or-list (true)) => (a0))", {}, 12, "main", 2, ""},
        {"defconst without a value", "(defconst x)", {}, 12, "main", 1, ""},
        {"command without a keyword", "(\"x\")", {}, 13, "main", 1, ""},
        {"rule name not a word", "(defrule 9x (true) => (a0))", {}, 14, "main", 1, "9x"},
        {"operand without parenthesis", "(defrule (not true) => (a0))", {}, 15, "main", 1, ""},
        {"stray closing parenthesis", ")", {}, 15, "main", 1, ""},
        {"directive without symbol", "#load-if-defined (", {}, 16, "main", 1, ""},
        {"rule without actions", "(defrule (true) =>)", {}, 17, "main", 1, ""},
        {"rule of 25 elements", "(defrule " + conditions(24) + " => (a0))", {}, 20, "main", 1, ""},
        {"else without section", "#else", {}, 23, "main", 1, ""},
        {"end-if without section", "#end-if", {}, 24, "main", 1, ""},
        {"end of file in a rule", "(defrule (true) =>", {}, 26, "main", 1, ""},
        {"error in a loaded file", "(defrule (true) => (a0))\n(load \"inner\")\n", {{"inner", "\n\n(defrule (bad) => (a0))\n"}}, 3, "inner", 3, "bad"},
        {"script loading itself", "(defrule (true) => (a0))\n(load \"main\")\n", {}, 19, "main", 2, "main"},
        {"load-random of nothing", "(load-random)", {}, 12, "main", 1, ""},
        {"load-random word", "(load-random abc \"x\")", {}, 12, "main", 1, "abc"},
        {"load-random percent without name", "(load-random 50 60)", {}, 12, "main", 1, ""},
        {"load-random default not last", "(load-random \"x\" 50 \"y\")", {{"x", "(defrule (true) => (a0))"}}, 8, "main", 1, ""},
    };
    for (const Case& c : cases) {
        Reader r;
        // This assignment replaces the whole map, so it has to come before load(), which adds
        // "main" to it.
        r.source.files = c.others;
        EXPECT_EQ(r.load(c.main), 0) << c.name;
        EXPECT_EQ(r.error.code, c.code) << c.name;
        EXPECT_STREQ(r.error.file_name, c.file) << c.name;
        EXPECT_EQ(r.error.line, c.line) << c.name;
        EXPECT_STREQ(r.error.text, c.text) << c.name;
    }
    // 260 + 4 + 128 + 4 bytes, with no padding between the fields.
    static_assert(sizeof(VOK_Script_Error) == 396);
}

// A rule's elements as they are stored: prefix order, item counts, resolved parameters.
TEST(RuleParser, GoodScriptsStoreTheirRules) {
    Reader r;
    // The text also covers the lexer: a parenthesis inside a comment is ignored, a semicolon
    // inside quotes starts no comment, a tab separates like a space, and a number may carry a plus
    // sign.
    ASSERT_EQ(r.load("; a comment (defrule\n"
                     "(defconst mine -5)\n"
                     "(defrule\n  (or-list 2 (f1 c) (not (f2 mine big)))\t(nand (true) (f1 +3))\n"
                     "=>\n (chat \"hello; there\") (a2 2147483648 -2147483649) (a0))\n"
                     "(defrule (f1 mine) => (chat \"hello; there\"))\n"),
              1)
        << r.error.code << " " << r.error.line;
    ASSERT_EQ(r.rules(), 2);
    const VOK_Rule& a = r.rule(0);
    // Conditions are or-list, its count, f1, not, f2, nand, true and f1, which makes 8; the three
    // actions bring the total to 11. The arrow takes no element.
    EXPECT_EQ(a.condition_count, 8);
    EXPECT_EQ(a.total_count, 11);
    EXPECT_EQ(a.active, 1);
    // An unnamed rule belongs to no name chain, so its link stays -1.
    EXPECT_EQ(a.next, -1);
    // Kind 4 is a list operator, 5 its item count, 3 a fact, 2 a logical operator and 1 an action.
    // For the count element the id holds the number itself, so "or-list 2" is stored as (4, 8)
    // followed by (5, 2). An operator comes before its operands: "not" at index 3 applies to the
    // f2 at index 4.
    const int kinds[] = {4, 5, 3, 2, 3, 2, 3, 3, 1, 1, 1};
    const int ids[] = {8, 2, 1, 0, 2, 6, 0, 1, 1, 2, 0};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(a.elements[i].kind, kinds[i]) << i;
        EXPECT_EQ(a.elements[i].id, ids[i]) << i;
    }
    EXPECT_EQ(a.elements[2].params[0], 7);
    EXPECT_EQ(a.elements[4].params[0], -5);
    EXPECT_EQ(a.elements[4].params[1], -2);
    EXPECT_EQ(a.elements[7].params[0], 3);
    EXPECT_EQ(a.elements[8].params[0], 0); // the string id
    // Numbers outside 32 bits are clamped, not wrapped or refused: 2147483648 is one above the
    // maximum and -2147483649 one below the minimum.
    EXPECT_EQ(a.elements[9].params[0], INT32_MAX);
    EXPECT_EQ(a.elements[9].params[1], INT32_MIN);
    // The slot just after the last used element keeps kind 0.
    EXPECT_EQ(a.elements[11].kind, 0);
    EXPECT_STREQ(r.parser.get_string(0), "hello; there");
    EXPECT_EQ(r.rule(1).elements[1].params[0], 1); // each use adds the string again
    EXPECT_TRUE(VOK_Rule_Store::rule_is_well_formed(a));

    // 23 condition elements and one action fit.
    Reader full;
    // Together with the 25-element row of the error table, this fixes the limit at exactly 24
    // elements, conditions and actions counted together.
    EXPECT_EQ(full.load("(defrule " + conditions(23) + " => (a0))"), 1);
    EXPECT_EQ(full.rule(0).total_count, 24);
}

TEST(RuleParser, SectionsTakeOrDropText) {
    struct Case {
        const char* name;
        const char* script;
        int result;
        int rules;
    };
    // The "not defined" row expects success with no rule stored, unlike a script holding only
    // constants, which fails with error 18. In the nested row HAVE is defined, so a plain
    // inversion at "#else" would not be enough to go by: the outer section is dropped, and only
    // the rule after both "#end-if" lines may count.
    const Case cases[] = {
        {"defined", "#load-if-defined HAVE\n(defrule (true) => (a0))\n#end-if\n", 1, 1},
        {"not defined", "#load-if-defined NONE\n(defrule (true) => (a0))\n#end-if\n", 1, 0},
        {"else of an inactive outer section stays inactive",
         "#load-if-defined NONE\n#load-if-defined HAVE\n#else\n(defrule (true) => (a0))\n#end-if\n#end-if\n"
         "(defrule (true) => (a0))",
         1, 1},
        {"else inverts", "#load-if-not-defined HAVE\n(defrule (true) => (a0))\n#else\n(defrule (true) => (a0))\n"
                         "(defrule (true) => (a0))\n#end-if\n",
         1, 2},
        {"set symbol", "#load-if-defined MINE\n(defrule (true) => (a0))\n#end-if\n", 1, 1},
    };
    for (const Case& c : cases) {
        Reader r;
        // This symbol belongs to the slot, not to the global table, and must be defined before the
        // load. The other rows do not name it, so they are unaffected.
        r.parser.define_set_symbol(r.slot, "MINE");
        EXPECT_EQ(r.load(c.script), c.result) << c.name;
        EXPECT_EQ(r.rules(), c.rules) << c.name;
    }
    // Fifty open sections are fine, a fifty-first is too deep.
    std::string fifty, ends;
    // Fifty matches max_sections, the size of the parser's array of saved section states.
    for (int i = 0; i < 50; ++i) {
        fifty += "#load-if-defined HAVE\n";
        ends += "#end-if\n";
    }
    Reader ok;
    EXPECT_EQ(ok.load(fifty + "(defrule (true) => (a0))\n" + ends), 1);
    Reader deep;
    EXPECT_EQ(deep.load(fifty + "#load-if-defined HAVE\n"), 0);
    EXPECT_EQ(deep.error.code, 19);
    EXPECT_EQ(deep.error.line, 51);
    // A constant defined in an inactive section is not defined.
    Reader dropped;
    // Since the definition of k was dropped, its use in the rule is an unknown identifier, error
    // 3.
    EXPECT_EQ(dropped.load("#load-if-defined NONE\n(defconst k 1)\n#end-if\n(defrule (f1 k) => (a0))"), 0);
    EXPECT_EQ(dropped.error.code, 3);
}

TEST(RuleParser, NamedRulesChainAndUnitNamesFollowTheCivilization) {
    Reader r;
    ASSERT_EQ(r.load("(defrule early (true) => (a0))\n(defrule late (true) => (a0))\n(defrule early (true) => (a0))\n"
                     "(defrule (f2 ut-archer UNIT-worker) (f1 plain) => (a0))\n",
                     3),
              1);
    // Rules of the same name are linked from newest to oldest. Name ids follow first appearance,
    // so "early" is 0; its head is rule 2, whose link leads to rule 0, while "late" stands alone.
    EXPECT_EQ(r.rule(2).next, 0);
    EXPECT_EQ(r.rule(1).next, -1);
    EXPECT_EQ(r.parser.name_index(r.slot)->count, 2);
    EXPECT_EQ(r.parser.name_index(r.slot)->heads[0], 2);
    // The variant is not the value plus the civilization's number: 306 becomes 309 for
    // civilization 3, but 552 for civilization 7 and stays 306 for civilization 0.
    EXPECT_EQ(r.rule(3).elements[0].params[0], 309);
    // The expected value comes from the game's own lookup, so this line checks that the parser
    // applies it, not what the lookup answers.
    EXPECT_EQ(r.rule(3).elements[0].params[1], get_civ_unit_type(83, 3));
    EXPECT_EQ(r.rule(3).elements[1].params[0], 306); // no unit prefix: unchanged
    Reader other;
    ASSERT_EQ(other.load("(defrule (f2 ut-archer 0) => (a0))", 7), 1);
    EXPECT_EQ(other.rule(0).elements[0].params[0], 552);
    Reader none;
    ASSERT_EQ(none.load("(defrule (f2 ut-archer 0) => (a0))", 0), 1);
    EXPECT_EQ(none.rule(0).elements[0].params[0], 306);
}

// Lines: CR before LF is dropped, a line longer than 255 characters reads as two, and errors name
// the line where they are found.
TEST(RuleParser, LinesAndLineNumbers) {
    Reader crlf;
    EXPECT_EQ(crlf.load("(defrule (true)\r\n=> (a0))\r\n(defrule\r\n(nope) => (a0))\r\n"), 0);
    EXPECT_EQ(crlf.error.line, 4);
    EXPECT_STREQ(crlf.error.text, "nope");
    Reader lone;
    EXPECT_EQ(lone.load("(defrule (true) =>\r (a0))"), 0); // a lone CR is part of a word: no arrow
    EXPECT_EQ(lone.error.code, 7);
    Reader longline;
    EXPECT_EQ(longline.load(std::string(260, ' ') + "(nope)"), 0);
    EXPECT_EQ(longline.error.line, 2);
    Reader text;
    EXPECT_EQ(text.load("(defrule (" + std::string(200, 'q') + ") => (a0))"), 0);
    // The word of 200 characters is cut to the 127 that fit in the 128-byte text field with its
    // terminator.
    EXPECT_EQ(std::string(text.error.text), std::string(127, 'q'));
}

// load-random draws r = next % 100 + 1 and loads the entry whose running sum first reaches it.
TEST(RuleParser, LoadRandomPicksByTheDraw) {
    struct Case {
        const char* list;
        std::vector<std::pair<int, const char*>> draws; // r, file loaded ("" none)
    };
    // With "30 a 70 b" a draw of 30 reaches the first sum, while 31 needs the second, 100. With
    // two entries of 30 the sums end at 60, so 61 loads nothing and is no error. A name without a
    // percentage takes whatever is left. In the last row, adding 5 to the first percentage would
    // exceed the 32-bit range; a draw of 100 must still pick "a".
    const std::vector<Case> cases = {
        {"30 \"a\" 70 \"b\"", {{1, "a"}, {30, "a"}, {31, "b"}, {100, "b"}}},
        {"30 \"a\" 30 \"b\"", {{60, "b"}, {61, ""}, {100, ""}}},
        {"30 \"a\" \"d\"", {{30, "a"}, {31, "d"}}},
        {"\"d\"", {{50, "d"}}},
        {"+2147483647 \"a\" 5 \"b\"", {{100, "a"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [r, file] : c.draws) {
            Reader reader;
            // Every file holds one rule whose f1 parameter is 1, 2 or 3, which later tells which
            // file was loaded.
            for (const char* f : {"a", "b", "d"})
                reader.source.files[f] = std::string("(defrule (f1 ") + (f[0] == 'a' ? "1" : f[0] == 'b' ? "2" : "3") +
                                         ") => (a0))";
            // Find a seed whose next draw gives r.
            uint32_t seed = 0;
            for (;; ++seed) {
                VOK_Random::set_state(seed);
                if (VOK_Random::next() % 100 + 1 == r) break;
            }
            // The search has already consumed the wanted number, so the state is set again. The
            // draw of load-random must be the first one after this point, or r would not be the
            // number it sees.
            VOK_Random::set_state(seed);
            // The rule in front keeps the load valid when no file is picked, and puts a loaded
            // rule at index 1.
            const int ok = reader.load(std::string("(defrule (true) => (a0))\n(load-random ") + c.list + ")");
            ASSERT_EQ(ok, 1) << c.list << " " << r << " " << reader.error.code;
            const std::string expect = file;
            ASSERT_EQ(reader.rules(), expect.empty() ? 1 : 2) << c.list << " " << r;
            if (!expect.empty()) {
                EXPECT_EQ(reader.rule(1).elements[0].params[0], expect == "a" ? 1 : expect == "b" ? 2 : 3)
                    << c.list << " " << r;
            }
        }
    }
}

// Scripts from a folder, with a script that has no rules of its own but loads one that has.
TEST(RuleParser, FolderSourceReadsPerFiles) {
    // Each test executable runs in a working folder of its own.
    const std::string top = "(load \"rp_sub\")\r\n", sub = "(defrule (true) => (a0))\r\n";
    // The folder source adds ".per" itself, so the files carry the extension while the load
    // command and load_script use bare names.
    ASSERT_TRUE(plat_write_file_replacing("rp_top.per", top.data(), top.size()));
    ASSERT_TRUE(plat_write_file_replacing("rp_sub.per", sub.data(), sub.size()));
    VOK_Script_Folder folder(".");
    Reader r;
    // Succeeds although "rp_top" has no rule of its own: one read from a loaded script is enough
    // to avoid error 18.
    EXPECT_EQ(r.parser.load_script(1, 1, r.slot, "rp_top", folder, r.error), 1);
    EXPECT_EQ(r.rules(), 1);
    // Reuses the error record of the successful load, so the code checked next must have been
    // written by this call.
    EXPECT_EQ(r.parser.load_script(1, 1, r.slot, "missing", folder, r.error), 0);
    EXPECT_EQ(r.error.code, 1);
    EXPECT_EQ(r.parser.load_script(1, 1, 5, "rp_top", folder, r.error), 0); // no such slot
}
