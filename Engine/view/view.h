#pragma once
// The engine's map view. So far it is the part the map reads (VOK_Map_View, declared beside the
// map, below this layer): the view renders the sprite draw list the map and its objects record into.
#include "Engine/map/map_view.h"

class view : public VOK_Map_View {};
