#include "Engine/map/obstruction_grid.h"

VOK_Obstruction_Grid* vok_obstruction_grid = nullptr;
VOK_Second_Obstruction_Grid* vok_second_obstruction_grid = nullptr;
