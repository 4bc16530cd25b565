#pragma once
// Platform-internal: the SDL window behind an HWND. Only files in Platform/ include this.
#include "Platform/win_types.h"

#include <SDL.h>

SDL_Window* plat_sdl_window(HWND hwnd);
// Starts SDL's video subsystem once (idempotent); false when no video driver works.
bool plat_sdl_video_init();
