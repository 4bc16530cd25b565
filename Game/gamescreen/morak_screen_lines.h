#pragma once
// The game screen's text lines worked out apart from the panels that show them: the player colours,
// the colour tags at the start of chat and trigger texts, the rows of the score lines and the contents
// of the unit and worker lines.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A player colour index 0..7 as a palette index and an RGB value (other indexes: 255, white).
struct MORAK_Player_Colour {
    int palette;
    long rgb;
};
MORAK_Player_Colour morak_player_colour(int index);

// Reads a colour tag at the start of the text: "<BLUE>" .. "<GREY>" give their palette index,
// "<WHITE>" the default; with chat set, "@#" and a digit give the palette index of the player seated
// in that communications slot (slot_colour answers a colour index, -1 for no seated player: the
// default). The colour starts as 255 and the shadow as 0. Answers the text after the tag.
const char* morak_parse_color_tag(const char* text, int* colour, int* shadow, bool chat,
                                  const std::function<int(int)>& slot_colour);

// One seated player for the score lines, and one line of the result.
struct MORAK_Score_Entry {
    int slot = 0, player = 0, score = 0;
    bool allied_victory = false;
};
struct MORAK_Score_Row {
    int slot = 0, player = 0, team = 0, score = 0, average = 0;
};
// The rows, best first: team numbers in order of first appearance (a player allied both ways with an
// earlier one, both with the allied-victory byte, takes its team), the team average over such allies
// (the own score without the byte), sorted by average, team, score and player, each descending.
std::vector<MORAK_Score_Row> morak_score_rows(const std::vector<MORAK_Score_Entry>& entries,
                                              const std::function<bool(int, int)>& mutual_ally);

// One statistics line: a language format and the numbers it takes (one or two).
struct MORAK_Stat_Line {
    int format = 0;
    int values[2] = {};
    int count = 1;
};
// The unit lines by the viewer's counts per unit class (100 entries) and of master type 1239.
std::vector<MORAK_Stat_Line> morak_unit_lines(const int16_t class_counts[100], int count_1239);
// The worker lines, bottom first: with a market the three price lines (buy, sell of resources 1, 0,
// 2), then each nonzero bucket b0..b13; never more than the fifteen lines.
std::vector<MORAK_Stat_Line> morak_worker_lines(const int buckets[14], bool market, const int buy[3],
                                                const int sell[3]);
// The bucket (0..13) of an object of the worker lines, or -1.
int morak_worker_bucket(int object_class, int master_id, bool idle);

// A language format that takes whole numbers: each "%d" takes the next value (one past the values
// given prints 0), "%%" stays one '%', any other conversion is written as it stands; at most 255
// characters.
std::string morak_format_numbers(const char* format, const int* values, int count);
