#include "Engine/objects/static_object.h"
