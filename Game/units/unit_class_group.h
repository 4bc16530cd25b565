#pragma once
// The game's grouping of object classes (groups 0 to 10), which the scenario editor's object lists
// and the master type's category test use.
int morak_unit_class_group(int object_class);
