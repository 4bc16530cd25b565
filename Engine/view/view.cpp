#include "Engine/view/view.h"
