/*
 * Drives a random map script parser through short scripts held in memory and compares the
 * keywords, counters, section blocks and logged messages it leaves behind. A module subclass
 * replaces the file and resource readers with two maps and owns the grid it is parsed for. The
 * early cases stop after parsing, so they see records as the commands wrote them; later ones add
 * the post pass or a complete generate run against a world of players. Random draws come from a
 * global generator, so a seed has to be set before the parse or run whose draws matter.
 */
#include "Engine/randommap/random_map_script.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Scripts from memory; the built-in keywords (no language library).
struct Script_Module : VOK_Random_Map_Script_Module {
    // Script name to script text. A name absent here makes read_script_file return false, which
    // the parser sees as a file that could not be found.
    std::map<std::string, std::string> files;
    std::map<int, std::string> resources;
    VOK_Map grid;
    // The player count includes player 0, so the default of 3 yields two player lands. The grid
    // needs its terrains enabled and its size set before it is handed over, and set_map receives
    // the address of this object's own member, so a module must stay where it was built.
    explicit Script_Module(int w = 100, int h = 100, int players = 3) : VOK_Random_Map_Script_Module("test", -1) {
        grid.terrain_count = map_terrain_count;
        for (auto& t : grid.terrains)
            t.enabled = 1;
        grid.new_map(w, h);
        set_map(&grid);
        setup.player_count = players;
        reset_parameters();
        register_commands();
    }
    bool read_script_file(const std::string& name, bool, std::string& text) override {
        auto it = files.find(name);
        if (it == files.end()) return false;
        text = it->second;
        return true;
    }
    bool read_script_resource(int number, std::string& text) override {
        auto it = resources.find(number);
        if (it == resources.end()) return false;
        text = it->second;
        return true;
    }
    // An empty text for each number leaves the parser with its built-in words, so the scripts here
    // do not depend on a language file.
    std::string language_text(int) const override { return {}; }
    // Reads the keyword table as the parse left it. The table is empty again after generate, so
    // this tells nothing about a script run that way.
    bool defined(const char* name) const { return find_keyword(name) != nullptr; }
    // Joins the log in order as "file:line: text", one message per line. Comparing with ""
    // therefore asserts that nothing at all was logged, and comparing with a full string also
    // fixes the number and order of messages.
    std::string messages() const {
        std::string all;
        for (const auto& e : errors)
            all += e.file + ":" + std::to_string(e.line) + ": " + e.text + "\n";
        return all;
    }
    bool logged(const std::string& part) const { return messages().find(part) != std::string::npos; }
};

// Runs parse_text alone, without post_pass or generate. The module is built on the heap and only
// the pointer changes hands, so the grid address given to set_map stays valid.
std::unique_ptr<Script_Module> parse(const std::string& text, int players = 3) {
    auto m = std::make_unique<Script_Module>(100, 100, players);
    m->parse_text("s.rms", text);
    return m;
}

TEST(RandomMapScript, ConditionsPickOneBranchAndStayBalanced) {
    struct Case {
        const char* script;
        const char* ran; // labels defined by the branches that ran, in order
        const char* not_ran;
    } cases[] = {
        {"if NOPE label a endif label z", "z", "a"},
        {"label A if A label a elseif A label b else label c endif", "a", "bc"},
        {"label A if NOPE label a elseif A label b else label c endif", "b", "ac"},
        {"if NOPE label a elseif NOPE label b else label c endif", "c", "ab"},
        // A nested if inside a branch not taken keeps its else and end if to itself.
        {"if NOPE if NOPE label a else label b endif label c else label d endif label e", "de", "abc"},
        {"label A if A if NOPE label a else label b endif endif", "b", "a"},
    };
    // Labels serve as probes: a branch that ran leaves its one-letter label defined. Names are
    // case-sensitive, which lets "A" steer a condition while "a" records that the branch was
    // entered.
    for (const Case& c : cases) {
        auto m = parse(c.script);
        for (const char* p = c.ran; *p; ++p)
            EXPECT_TRUE(m->defined(std::string(1, *p).c_str())) << c.script << " ran " << *p;
        for (const char* p = c.not_ran; *p; ++p)
            EXPECT_FALSE(m->defined(std::string(1, *p).c_str())) << c.script << " skipped " << *p;
        // A leftover depth would mean that an else or endif was matched to the wrong if, even
        // where the right labels happen to be defined.
        EXPECT_EQ(m->condition_depth, 0) << c.script;
        EXPECT_EQ(m->messages(), "") << c.script;
    }
}

TEST(RandomMapScript, RandomBlocksRunAtMostOneBranchAndAlwaysDraw) {
    int none = 0;
    for (uint32_t i = 1; i <= 400; ++i) {
        // The product wraps at 32 bits, and since the multiplier is odd the 400 seeds stay
        // distinct while being spread over the whole range.
        const uint32_t seed = i * 2654435761u;
        VOK_Random::set_state(seed);
        auto full = parse("random chance 30 label a chance 30 label b chance 40 label c endrandom");
        // The chances add up to 100, so one branch must run whatever is drawn. The three bools are
        // added as integers to count the branches.
        EXPECT_EQ(full->defined("a") + full->defined("b") + full->defined("c"), 1);
        // The draw belongs to the block, not to its chance commands: three chances still cost one
        // draw.
        EXPECT_EQ(full->parse_draws, 1);
        // Restoring the seed gives the shorter block the same draw as the full one.
        VOK_Random::set_state(seed);
        auto part = parse("random chance 30 label a chance 30 label b endrandom");
        EXPECT_LE(part->defined("a") + part->defined("b"), 1);
        // Here the chances cover 60 of 100, and a draw in the remaining 40 runs no branch. Those
        // runs are counted for the check after the loop.
        none += !part->defined("a") && !part->defined("b");
        EXPECT_EQ(part->parse_draws, 1);
        // An inner block draws even when its enclosing branch was not chosen; none draws inside an
        // if that does not hold.
        auto nested = parse("random random chance 100 label x endrandom endrandom "
                            "if NOPE random endrandom endif");
        // The outer and the inner block draw once each, and the block under the false if adds
        // nothing. An extra or missing draw here would shift all later random results of the same
        // seed.
        EXPECT_EQ(nested->parse_draws, 2);
        // The chance of 100 cannot help, because the outer block offers no branch that could be
        // chosen around it.
        EXPECT_FALSE(nested->defined("x"));
        EXPECT_EQ(nested->random_depth, 0);
    }
    // The expected count is 160, and the window leaves 40 on either side for chance.
    EXPECT_GT(none, 120); // about 40 percent of 400
    EXPECT_LT(none, 200);
}

TEST(RandomMapScript, PendingCommandsRemarksAndQuotedTexts) {
    // A keyword where a number is expected drops the command and runs next in its own place.
    auto m = parse("constant label B");
    ASSERT_TRUE(m->defined("B"));
    // The kind shows which command made B: it is a label, so the dropped constant did not define
    // it.
    EXPECT_EQ(m->find_keyword("B")->kind, keyword_label);
    EXPECT_EQ(m->messages(), "");
    // Remarks nest, hide unknown words, yet a command inside still takes its argument words.
    m = parse("/* junk /* more */ label hidden */ label seen /* constant X 5 */ stray");
    EXPECT_FALSE(m->defined("hidden"));
    EXPECT_TRUE(m->defined("seen"));
    EXPECT_EQ(m->messages(), "s.rms:1: ERROR: stray, unrecognized command ignored\n");
    m = parse("/* never closed");
    EXPECT_TRUE(m->logged("unclosed remark"));
    // Reaching the end of the text resets the depth, so an unclosed remark does not swallow a
    // script parsed later.
    EXPECT_EQ(m->remark_depth, 0);
    m = parse("*/");
    EXPECT_TRUE(m->logged("end remark without begining remark"));
    // A quoted text of three words arrives joined by single blanks.
    m = parse("include \"one two three\"");
    // The text is stored without its quotes and looked up as one name, as the message on the next
    // line shows.
    EXPECT_STREQ(m->texts[0], "one two three");
    EXPECT_TRUE(m->logged("Could not Find script (one two three)"));
    m = parse("include \"single\"");
    EXPECT_STREQ(m->texts[0], "single");
}

TEST(RandomMapScript, IncludesReadOnceRefuseOddNamesAndSkipForCustomMaps) {
    auto m = std::make_unique<Script_Module>();
    m->files["a.rms"] = "label inA include b.rms";
    m->files["b.rms"] = "label inB include a.rms";
    // a.rms opens b.rms, whose include of a.rms is refused because that file is still open.
    // Without the refusal the two would include each other without end.
    m->parse_file("a.rms", 0);
    EXPECT_TRUE(m->defined("inA"));
    EXPECT_TRUE(m->defined("inB"));
    EXPECT_TRUE(m->logged("b.rms:1: ERROR: Script allready loaded: (a.rms)."));
    // The depth is the index of the open file, so -1 means that none is open.
    EXPECT_EQ(m->file_depth, -1);
    // A missing file and an already-open name leave the stack balanced for later includes.
    m->errors.clear();
    m->files["c.rms"] = "include nope.rms include c.rms include d.rms";
    m->files["d.rms"] = "label inD";
    m->parse_file("c.rms", 0);
    EXPECT_TRUE(m->defined("inD"));
    // One message is for the missing nope.rms and one for c.rms including itself. The include of
    // d.rms after both still works.
    EXPECT_EQ(m->errors.size(), 2u);
    for (const char* bad : {"include ../x.rms", "include sub/x.rms", "include a..b", "builtin ../x -1"}) {
        auto p = parse(bad);
        EXPECT_TRUE(p->logged("is not a plain file name")) << bad;
    }
    auto custom = std::make_unique<Script_Module>();
    // With this map type include and builtin are both passed over without a message, so a file
    // that is present still leaves inX undefined.
    custom->setup.map_type = VOK_Random_Map_Setup::custom_map_type;
    custom->files["x.rms"] = "label inX";
    custom->parse_text("s.rms", "include x.rms builtin x.rms -1");
    EXPECT_FALSE(custom->defined("inX"));
    EXPECT_EQ(custom->messages(), "");
    auto builtin = std::make_unique<Script_Module>();
    // The script below does not name this number, yet WATER must be defined afterwards: parse_text
    // reads this resource by itself.
    builtin->resources[54000] = "constant WATER 1";
    builtin->resources[777] = "label inRes";
    builtin->files["x.rms"] = "label inX";
    // x.rms with -1 is served from the files, 777 from the resources, and 778 exists in neither.
    builtin->parse_text("s.rms", "builtin x.rms -1 builtin - 777 builtin - 778");
    EXPECT_TRUE(builtin->defined("WATER"));
    EXPECT_TRUE(builtin->defined("inX"));
    EXPECT_TRUE(builtin->defined("inRes"));
    EXPECT_EQ(builtin->messages(), ""); // a missing resource is skipped silently
}

TEST(RandomMapScript, BadInputIsCutRefusedAndLogged) {
    // Long words are cut to 99 bytes.
    auto m = parse("label " + std::string(150, 'w'));
    EXPECT_TRUE(m->defined(std::string(99, 'w').c_str()));
    EXPECT_TRUE(m->logged("cut"));
    // The limit holds for the joined text too: 80 + 1 + 80 = 161 characters come in and 99 stay.
    m = parse("include \"" + std::string(80, 'a') + " " + std::string(80, 'b') + "\"");
    EXPECT_EQ(std::strlen(m->texts[0]), 99u);
    // Nesting beyond 99 levels is refused and stays balanced; the mistake is told once, at the
    // line of the first level too deep, however deep it goes, and again where it is made again.
    auto deep = [](const std::string& name) {
        std::string out;
        // Each level defines its own label and then tests it, so each if would hold on its own.
        // Whatever is skipped inside is skipped because of the depth. The name prefix keeps the
        // labels of two calls apart.
        for (int i = 0; i < 120; ++i)
            out += "label " + name + std::to_string(i) + " if " + name + std::to_string(i) + "\n";
        out += "label inner" + name + "\n";
        for (int i = 0; i < 120; ++i)
            out += "endif\n";
        return out;
    };
    m = parse(deep("L") + deep("M") + "label after");
    EXPECT_EQ(m->messages(), "s.rms:100: ERROR: if commands nested deeper than 99 levels.\n"
                             "s.rms:341: ERROR: if commands nested deeper than 99 levels.\n");
    // An if beyond the limit counts as not holding, so its body is skipped, but its endif is still
    // matched. That is why "after" runs at depth zero.
    EXPECT_FALSE(m->defined("innerL"));
    EXPECT_TRUE(m->defined("after"));
    EXPECT_EQ(m->condition_depth, 0);
    std::string randoms;
    for (int i = 0; i < 300; ++i)
        randoms += "random chance 100\n";
    for (int i = 0; i < 300; ++i)
        randoms += "endrandom\n";
    m = parse(randoms + "label after");
    EXPECT_EQ(m->messages(), "s.rms:100: ERROR: random blocks nested deeper than 99 levels.\n");
    EXPECT_TRUE(m->defined("after"));
    EXPECT_EQ(m->random_depth, 0);
    // A label or constant where a command is expected is not run.
    m = parse("include x.rms constant C 5 C");
    EXPECT_TRUE(m->logged("ERROR: C, unrecognized command ignored"));
    // Exactly one failed lookup: the include at the start ran once, and the C in command position
    // did not run it again.
    EXPECT_EQ(std::count_if(m->errors.begin(), m->errors.end(),
                            [](const auto& e) { return e.text.find("Could not Find") != std::string::npos; }),
              1);
    // Numbers saturate; duplicate labels keep the first definition.
    m = parse("constant BIG 99999999999 constant SMALL -99999999999 constant BIG 3");
    EXPECT_EQ(m->find_keyword("BIG")->value, INT32_MAX);
    EXPECT_EQ(m->find_keyword("SMALL")->value, INT32_MIN);
    EXPECT_TRUE(m->logged("label (BIG) allready defined."));
    // Messages carry the file and the line of the word.
    m = parse("\n\n  bogus\n");
    EXPECT_EQ(m->messages(), "s.rms:3: ERROR: bogus, unrecognized command ignored\n");
}

TEST(RandomMapScript, SectionCommandsFillTheirBlocks) {
    // Three players mean two player lands at indices 0 and 1, so one_land fills index 2.
    // Attributes in braces go to all the records their create command made.
    auto m = parse("constant GRASS 0 constant WATER 1 constant SAND 5 constant FOREST 10 "
                   "<lands> base_terrain WATER player_lands { land_terrain GRASS area_percent 20 start_size 4 "
                   "margin_left 10 margin_right 10 margin_top 5 margin_bottom 5 edge_fuzz 30 land_spacing 3 "
                   "clumping 12 land_group 2 } one_land { land_terrain SAND tiles 500 land_at 50 25 land_mark 3 } "
                   "<hills> hills 3 { base_terrain GRASS clumps 4 tiles 300 hill_spacing 3 } "
                   "<cliffs> cliffs_min 1 cliffs_max 2 cliff_length_min 4 cliff_length_max 6 cliff_turns 10 "
                   "cliff_spacing 3 cliff_water_gap 1 "
                   "<terrain> patch FOREST { area_percent 10 base_terrain GRASS clumps 5 patch_spacing 2 clumping 30 "
                   "avoid_players flat_only height_range 0 2 map_scale }",
                   3);
    EXPECT_EQ(m->messages(), "");
    const auto& lb = m->land_block;
    EXPECT_EQ(lb.base_terrain, 1);
    ASSERT_EQ(lb.land_count, 3);
    for (int i = 0; i < 2; ++i) {
        const auto& l = lb.lands[i];
        // Twenty percent of 10000 tiles is 2000, shared by the two player lands: 1000 each.
        EXPECT_EQ(l.tiles, 100 * 100 * 20 / 200);
        EXPECT_EQ(l.base_size, 4);
        EXPECT_EQ(l.left, 10);
        // Right and bottom are stored as positions, not distances: 100 - 10 = 90 here and 100 - 5
        // = 95 for the bottom.
        EXPECT_EQ(l.right, 90);
        EXPECT_EQ(l.top, 5);
        EXPECT_EQ(l.bottom, 95);
        EXPECT_EQ(l.fuzziness, 30);
        EXPECT_EQ(l.spacing, 3);
        EXPECT_EQ(l.clumping, 12);
        EXPECT_EQ(l.mark, i + 1);
        EXPECT_EQ(m->land_points[i].player, i + 1);
        // Numbers given by a script are stored with 10 added: land_group 2 becomes 12 here, and
        // land_mark 3 becomes mark 13 below. Marks given by default to player lands start at 1.
        EXPECT_EQ(m->land_points[i].land_id, 12);
    }
    EXPECT_EQ(lb.lands[2].x, 50);
    EXPECT_EQ(lb.lands[2].y, 25);
    EXPECT_EQ(lb.lands[2].tiles, 500);
    EXPECT_EQ(lb.lands[2].mark, 13);
    EXPECT_EQ(lb.lands[2].terrain, 5);
    const auto& eb = m->elevation_block;
    // "hills 3" makes one record per level, each standing on the level below it, and the
    // attributes are copied to all three.
    ASSERT_EQ(eb.record_count, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(eb.records[k].height, k + 1);
        EXPECT_EQ(eb.records[k].base_elevation, k);
        // hill_spacing reaches the upper levels only; the lowest record keeps its 2.
        EXPECT_EQ(eb.records[k].spacing, k == 0 ? 2 : 3);
        EXPECT_EQ(eb.records[k].clumps, 4);
        EXPECT_EQ(eb.records[k].tiles, 300);
    }
    const auto& cb = m->cliff_block;
    EXPECT_EQ(cb.min_cliffs, 1);
    EXPECT_EQ(cb.max_cliffs, 2);
    EXPECT_EQ(cb.min_length, 4);
    EXPECT_EQ(cb.max_length, 6);
    EXPECT_EQ(cb.curliness, 10);
    EXPECT_EQ(cb.cliff_distance, 3);
    EXPECT_EQ(cb.terrain_distance, 1);
    const auto& tb = m->terrain_block;
    ASSERT_EQ(tb.record_count, 1);
    const auto& t = tb.records[0];
    EXPECT_EQ(t.terrain, 10);
    // A percentage is held as a negative tile count until the map size is applied, so code reading
    // tiles before scale_records must expect values below zero.
    EXPECT_EQ(t.tiles, -10);
    EXPECT_EQ(t.clumps, 5);
    EXPECT_EQ(t.spacing, 2);
    EXPECT_EQ(t.clumping, 30);
    EXPECT_EQ(t.avoid_mode, 1);
    EXPECT_EQ(t.flat_only, 1);
    EXPECT_EQ(t.highest_elevation, 2);
    EXPECT_EQ(m->terrain_scale[0], 2);
    EXPECT_TRUE(m->land_used && m->elevation_used && m->cliff_used && m->terrain_used);
    // Parsing does not convert percentages, so the step is called by hand here; a run of post_pass
    // includes it.
    m->scale_records();
    EXPECT_EQ(m->terrain_block.records[0].tiles, 1000); // ten percent of 100 x 100
    // Nine hill levels cap the height at 7 while the base keeps rising.
    m = parse("<hills> hills 9");
    EXPECT_EQ(m->elevation_block.records[8].height, 7);
    EXPECT_EQ(m->elevation_block.records[8].base_elevation, 8);
}

TEST(RandomMapScript, SectionErrorsAndLimits) {
    // Each script is parsed in a module of its own and has to log a message containing the given
    // part. For land_mark the stored value is the number plus 10, so 244 and -11 would give 254
    // and -1.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"tiles 5", "not valid in this frame"},
        {"<lands> { tiles 5 }", "Must use a create command before braces."},
        {"<lands> { {", "Braces can not be nested."},
        {"}", "Close Brace with no matching open brace."},
        {"<lands> tiles 5", "not valid in this frame"},
        {"<lands> player_lands { land_owner 1 }", "Cannot set land to a certain player."},
        {"<lands> player_lands { land_at 5 5 }", "Cannot set player land start location."},
        {"<lands> one_land { land_owner 12 }", "12 invalid player number."},
        {"<lands> one_land { land_owner 3 }", "NOTE: 3 player does not exist, removing land."},
        {"<lands> one_land { land_mark 244 }", "land mark 244 out of range"},
        {"<lands> one_land { land_mark -11 }", "land mark -11 out of range"},
        {"constant T 60 <lands> base_terrain T", "not in the map's terrain table"},
        {"constant T -1 <lands> one_land { land_terrain T }", "not in the map's terrain table"},
        {"constant T 99 <terrain> patch T", "not in the map's terrain table"},
        {"<terrain> patch NOPE", "NOPE is not a label or constant"},
        {"<terrain> { clumps 3 }", "Must use a create command before braces."},
        {"<hills> { clumps 3 }", "Must use a create command before braces."},
        {"<cliffs> tiles 3", "not valid in this frame"},
        {"constant X 1 <setup> setup_flag_a base_terrain X", "not valid in this frame"},
        {"constant X 1 <objects> place X { tiles 5 }", "not valid in this frame"},
        {"<objects> { count 5 }", "Must use a create command before braces."},
        {"<paths> tiles 5", "not valid in this frame"},
        {"constant G 0 <paths> { path_cost G 1 }", "Must use a create command before braces."},
        {"constant T 99 <paths> path_all { path_terrain T }", "terrain 99 is outside 0 to 98"},
        {"constant T -3 <paths> path_all { path_replace T T }", "terrain -3 is outside 0 to 98"},
        {"constant T 99 <paths> path_all { path_width T 1 1 }", "terrain 99 is outside 0 to 98"},
        {"chance 5", "no matching start_random command"},
        {"else", "no matching if command"},
    };
    // The script and its whole log are printed on failure, because the message part alone does not
    // tell which case broke.
    for (const Case& c : cases) {
        auto m = parse(c.script);
        EXPECT_TRUE(m->logged(c.message)) << c.script << "\n" << m->messages();
    }
    // With a player count of 3 the owners 1 and 2 exist. Owner 3 removes the land that one_land
    // had already created, while owner 2 keeps it and is copied to the land point.
    auto m = parse("<lands> one_land { land_owner 3 }");
    EXPECT_EQ(m->land_block.land_count, 0);
    m = parse("<lands> one_land { land_owner 2 }");
    EXPECT_EQ(m->land_points[0].player, 2);
    EXPECT_EQ(m->land_points[0].land_id, 1);
    // Creates stop at 99 records.
    std::string many = "<lands>";
    // Each create command is repeated 120 times, 21 more than fit. The surplus ones are refused
    // with a message and must not write past the end of the records.
    for (int i = 0; i < 120; ++i)
        many += " one_land";
    many += " <terrain> constant F 10";
    for (int i = 0; i < 120; ++i)
        many += " patch F";
    many += " <hills> hills 150 <paths>";
    for (int i = 0; i < 120; ++i)
        many += " path_all";
    m = parse(many);
    EXPECT_EQ(m->connection_block.record_count, 99);
    EXPECT_TRUE(m->logged("more than 99 connection records"));
    EXPECT_EQ(m->land_block.land_count, 99);
    EXPECT_EQ(m->terrain_block.record_count, 99);
    EXPECT_EQ(m->elevation_block.record_count, 99);
    EXPECT_TRUE(m->logged("more than 99 lands"));
    EXPECT_TRUE(m->logged("more than 99 terrain records"));
    EXPECT_TRUE(m->logged("more than 99 hill records"));
}

TEST(RandomMapScript, TeamAndRandomMarks) {
    // Five players counting player 0, so player_lands makes four lands, land i belonging to player
    // i + 1. Alliances are read while parsing and must be set before parse_text.
    auto m = std::make_unique<Script_Module>(60, 60, 5);
    // Players 1 and 3 are allies, as are 2 and 4.
    m->setup.ally[1][3] = m->setup.ally[3][1] = 1;
    m->setup.ally[2][4] = m->setup.ally[4][2] = 1;
    m->parse_text("s.rms", "<lands> player_lands { team_marks }");
    ASSERT_EQ(m->land_block.land_count, 4);
    // Allies share a mark: lands 0 and 2 belong to players 1 and 3 and get 2, lands 1 and 3 belong
    // to players 2 and 4 and get 3.
    EXPECT_EQ(m->land_block.lands[0].mark, 2);
    EXPECT_EQ(m->land_block.lands[1].mark, 3);
    EXPECT_EQ(m->land_block.lands[2].mark, 2);
    EXPECT_EQ(m->land_block.lands[3].mark, 3);
    VOK_Random::set_state(5);
    m = std::make_unique<Script_Module>(60, 60, 5);
    m->parse_text("s.rms", "<lands> player_lands { random_marks }");
    // One draw per player land, made during the parse, so the seed is set first.
    EXPECT_EQ(m->parse_draws, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(m->land_block.lands[i].mark, 2);
        EXPECT_LE(m->land_block.lands[i].mark, 6);
    }
}

} // namespace

TEST(RandomMapScript, PostPassPlacesLandsAndFillsPaths) {
    {
        // Eight players' lands without positions go on the outline of the common box; team
        // connections become one record per team.
        auto m = std::make_unique<Script_Module>(100, 100, 9);
        // Two pairs among eight players leave 8 - 2 = 6 teams. They are numbered by their lowest
        // player, so 5 joins team 1, 6 joins team 2, and 3 opens team 3.
        m->setup.ally[1][5] = m->setup.ally[5][1] = 1;
        m->setup.ally[2][6] = m->setup.ally[6][2] = 1;
        m->parse_text(
            "s.rms",
            "<lands> player_lands { start_size 5 } constant W 1 <paths> path_teams { path_cost W 2 }");
        m->post_pass();
        EXPECT_EQ(m->team_count, 6);
        EXPECT_EQ(m->team_of[5], 1);
        EXPECT_EQ(m->team_of[6], 2);
        EXPECT_EQ(m->team_of[3], 3);
        std::set<std::pair<int, int>> spots;
        for (int i = 0; i < 8; ++i) {
            const auto& l = m->land_block.lands[i];
            // Collecting the pairs in a set makes two lands on one spot show up as a size below
            // eight.
            spots.insert({l.x, l.y});
            // W = H = 90, A = B = 5: d = e = 54, h = 18; the sides lie at h / 2 + A and
            // h / 2 + d + A (x), h / 2 + B and h / 2 + e + B (y).
            const bool on_x = l.x == 14 || l.x == 68;
            const bool on_y = l.y == 14 || l.y == 68;
            EXPECT_TRUE(on_x || on_y) << l.x << "," << l.y;
            // Positions are chosen in the post pass, so the land points have to be updated
            // together with the lands; later stages would otherwise aim at old coordinates.
            EXPECT_EQ(m->land_points[i].x, l.x);
        }
        EXPECT_EQ(spots.size(), 8u);
        // The script's single path_teams record grows to six, one per team. Record 0 links players
        // 1 and 5, and the added records must carry over the cost the script gave for terrain 1.
        ASSERT_EQ(m->connection_block.record_count, 6);
        EXPECT_EQ(m->connection_block.records[0].point_count, 2);
        EXPECT_EQ(m->connection_kinds[5], -1);
        for (int i = 1; i < 6; ++i)
            EXPECT_EQ(m->connection_block.records[i].costs[1], 2.0f) << i;
        // Each of the eight lands also becomes an avoid entry for the terrain and the cliff stage.
        EXPECT_EQ(m->terrain_block.avoid_count, 8);
        EXPECT_EQ(m->cliff_block.avoid[3].radius, 15);
    }
    {
        // A land that finds no room ends in the centre after its tries; a box smaller than its
        // base (no middle third) ends there too instead of drawing for ever.
        auto m = std::make_unique<Script_Module>(60, 60, 2);
        m->parse_text("s.rms", "<lands> one_land { land_at 50 50 start_size 20 } one_land { start_size 20 } "
                               "one_land { start_size 40 }");
        // Taken after parsing, so that a changed state below can only come from the draws of the
        // placing tries.
        const uint32_t before = VOK_Random::get_state();
        m->post_pass();
        // The centre of a 60 x 60 map is (30, 30), even though the first land may already lie
        // there: the fallback does not ask for free room.
        EXPECT_EQ(m->land_block.lands[1].x, 30);
        EXPECT_EQ(m->land_block.lands[1].y, 30);
        EXPECT_EQ(m->land_block.lands[2].x, 30);
        EXPECT_NE(VOK_Random::get_state(), before);
    }
    {
        // No lands: the land points come from the start positions.
        auto m = std::make_unique<Script_Module>(60, 60, 4);
        // Players 1 and 3 get a start position and player 2 gets none, so two points are expected
        // and point 1 belongs to player 3. The index of a point is not a player number.
        m->setup.start_x[1] = 10, m->setup.start_y[1] = 12;
        m->setup.start_x[3] = 40, m->setup.start_y[3] = 44;
        m->parse_text("s.rms", "constant WATER 1 <terrain> patch WATER { area_percent 10 }");
        m->post_pass();
        ASSERT_EQ(m->land_point_count, 2);
        EXPECT_EQ(m->land_points[1].player, 3);
        EXPECT_EQ(m->land_points[1].x, 40);
        EXPECT_EQ(m->terrain_block.avoid_count, 2);
        // Ten percent of 60 x 60 = 3600 tiles, converted by the post pass itself.
        EXPECT_EQ(m->terrain_block.records[0].tiles, 360);
    }
}

TEST(RandomMapScript, ObjectCommandsShapeTheirRecords) {
    // Seven place commands fill records 0 to 6 in order. Commands in braces change just the newest
    // record, and their order matters where count meets a grouping command.
    auto m = parse("constant T 7 <objects> place T { count 4 groups 3 } place T { grouped count 5 } "
                   "place T { clumped group_variance 2 group_radius 900 } place T { land_distance_min 20 } "
                   "place T { in_land 2 land_distance_max -50 own_spacing 99999 zone_radius -4 } "
                   "place T { count 2000000000 scale_to_players civ_variant nature_owned on_terrain T } "
                   "place T { tiles 5 }");
    const auto& r = m->object_block.records;
    ASSERT_EQ(m->object_block.record_count, 7);
    // groups after count: the count becomes the group size
    EXPECT_EQ(r[0].mode, 1);
    // count 4 first sets the number; groups 3 then moves that 4 to the group size and takes the
    // number for itself.
    EXPECT_EQ(r[0].group_size, 4);
    EXPECT_EQ(r[0].number, 3);
    // count after grouped sets the group size
    EXPECT_EQ(r[1].group_size, 5);
    EXPECT_EQ(r[1].number, 1);
    EXPECT_EQ(r[2].mode, 2);
    EXPECT_EQ(r[2].group_variance, 2);
    // Out-of-range values are pulled to a limit without being refused: 900 becomes 255, and
    // further down -50 becomes -1, 99999 becomes 255 and -4 becomes 0.
    EXPECT_EQ(r[2].group_radius, 255);
    // a distance turns "anywhere" into scattered
    EXPECT_EQ(r[3].land_id, -2);
    EXPECT_EQ(r[3].min_distance, 20);
    // As with land marks, 10 is added to the number from the script.
    EXPECT_EQ(r[4].land_id, 12);
    EXPECT_EQ(r[4].max_distance, -1);
    EXPECT_EQ(r[4].own_spacing, 255);
    EXPECT_EQ(r[4].zone_radius, 0);
    // Two thousand million is cut to 65025.
    EXPECT_EQ(r[5].number, 255 * 255);
    EXPECT_EQ(r[5].scaling, 2);
    EXPECT_EQ(r[5].civ_variant, 1);
    EXPECT_EQ(r[5].owner, 0);
    EXPECT_EQ(r[5].terrain, 7);
    EXPECT_TRUE(m->logged("not valid in this frame"));
    auto full = std::string("constant T 7 <objects>");
    for (int i = 0; i < 120; ++i)
        full += " place T";
    m = parse(full + " { count 2 }");
    EXPECT_EQ(m->object_block.record_count, 99);
    EXPECT_TRUE(m->logged("more than 99 object records"));
    // The braces follow a refused place, so their count 2 must not leak into the last record that
    // was accepted.
    EXPECT_EQ(m->object_block.records[98].number, 1);
}

TEST(RandomMapScript, GenerateRunsTheWholeScriptForTheMapsWorld) {
    VOK_Game_World world;
    for (int p = 0; p < 3; ++p)
        world.players.push_back(std::make_unique<VOK_Player>(&world, p, 1));
    // Players 1 and 2 get start positions. Player 0 has none and serves as nature, so the world
    // offers two places for lands.
    world.players[1]->start_x = 10, world.players[1]->start_y = 10;
    world.players[2]->start_x = 50, world.players[2]->start_y = 50;
    auto make = [](const char* name) {
        auto m = std::make_unique<Script_Module>(60, 60, 3);
        m->script_name = name;
        m->files["s.rms"] =
            "<lands> player_lands { tiles 100 } <terrain> patch BASE_SAND { tiles 300 clumps 3 "
            "avoid_players } <paths> path_players { path_replace G D path_replace BASE_SAND D }";
        // The script uses BASE_SAND, G and D without defining them; generate has to read this
        // resource before the script for them to be known.
        m->resources[VOK_Random_Map_Script_Module::base_definitions] = "constant BASE_SAND 14 constant G 0 "
                                                                       "constant D 3";
        return m;
    };
    auto m = make("s.rms");
    // generate returns 0 when it refuses to run and 1 on success. The refusals are checked before
    // the seed is set, so they cannot disturb the run below.
    EXPECT_EQ(m->generate(&m->grid), 0); // no world
    VOK_Game_World playerless;
    m->grid.world = &playerless;
    EXPECT_EQ(m->generate(&m->grid), 0); // a world without players, not even nature
    m->grid.world = &world;
    // The world is complete by now, so the name is what makes these two calls fail: one is 260
    // characters long, the other empty.
    EXPECT_EQ(make(std::string(260, 'a').c_str())->generate(&m->grid), 0);
    EXPECT_EQ(make("")->generate(&m->grid), 0);
    VOK_Random::set_state(3);
    ASSERT_EQ(m->generate(&m->grid), 1) << m->messages();
    // The keywords are released at the end of a run, while the records and land points stay
    // readable.
    EXPECT_TRUE(m->keywords().empty());
    // Both players' lands are placed and joined by the road, which starts on the first land.
    ASSERT_EQ(m->land_point_count, 2);
    EXPECT_EQ(m->land_points[1].player, 2);
    EXPECT_EQ(m->connection_block.records[0].point_count, 2);
    EXPECT_EQ(m->grid.tile_at(m->land_points[0].x, m->land_points[0].y)->terrain, 3);
    int road = 0, sand = 0;
    for (const VOK_Tile& t : m->grid.tiles)
        road += t.terrain == 3, sand += t.terrain == 14;
    // A path step moves by at most one column, so the road needs about as many tiles as there are
    // columns between the lands, and its width adds more.
    EXPECT_GT(road, std::abs(m->land_points[0].x - m->land_points[1].x));
    EXPECT_GT(sand, 0);
    // Without lands the players' start positions are the land points.
    auto bare = make("t.rms");
    bare->files["t.rms"] = "<terrain> patch BASE_SAND { tiles 50 }";
    ASSERT_EQ(bare->generate(&m->grid), 1);
    ASSERT_EQ(bare->land_point_count, 2);
    EXPECT_EQ(bare->land_points[1].x, 50);
    // The launch's player-count override: only the first players get lands, never more than the
    // world holds.
    for (auto [count, lands] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{7, 2}, std::pair{-1, 2}}) {
        // -1 means no override and gives both lands, 0 gives none, and 7 is cut to the two players
        // the world holds.
        world.option_player_count = count;
        auto o = make("s.rms");
        ASSERT_EQ(o->generate(&m->grid), 1);
        // The stored count includes player 0, hence one more than the lands. With an override of 0
        // no land points may come from the start positions either.
        EXPECT_EQ(o->setup.player_count, lands + 1) << count;
        EXPECT_EQ(o->land_point_count, lands) << count;
    }
}
