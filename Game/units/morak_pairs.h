#pragma once
// The paired master types of the game: 49 pairs of master ids (a unit and what it turns into),
// looked up in both directions.
#include <cstdint>

// The second id of the pair whose first id is id, or id itself when it is in none.
int morak_paired_type(int id);
// The first id of the pair whose second id is id, or id itself when it is in none.
int morak_paired_type_reverse(int id);
