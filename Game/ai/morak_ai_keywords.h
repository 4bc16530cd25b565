#pragma once
// The bodies of the fact and action keywords that read and act on the game: the current computer
// player's counts, attributes, costs, market, researches and modules, and its player commands.
// The keyword callbacks (morak_ai_vocabulary.cpp) have resolved wildcards and "this-any-" values
// before calling these; a player argument is then a plain number.
#include <cstdint>

struct MORAK_AI_Script_Context;

// The fact of the keyword (table index) for the parameters: 1 true, 0 false.
int32_t ai_keyword_fact(MORAK_AI_Script_Context& context, int keyword, const int32_t* params);
// Performs the action of the keyword; draw is the action's one draw of the shared random generator
// when it makes one (taken before any test).
void ai_keyword_action(MORAK_AI_Script_Context& context, int keyword, const int32_t* params, int draw);
// Whether the action draws once from the shared random generator at its start.
bool ai_keyword_action_draws(int keyword);
