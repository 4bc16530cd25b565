#pragma once
#include "Platform/win_types.h"

// The one main window. Created hidden-free: SDL decides the look; under the dummy video driver it
// exists without a display. Returns null on failure.
HWND plat_create_window(const char* title, int width, int height, bool fullscreen);
void plat_destroy_window(HWND hwnd);
// The main window, or null before it is created.
HWND plat_main_window();
// Resizes the client area (a display mode change).
void plat_set_window_size(HWND hwnd, int width, int height);
void plat_get_window_size(HWND hwnd, int* width, int* height);
