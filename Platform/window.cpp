#include "Platform/window.h"

#include "Platform/sdl_window.h"

struct Platform_Window {
    SDL_Window* sdl = nullptr;
};

namespace {
Platform_Window* g_main = nullptr;
}

bool plat_sdl_video_init() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

HWND plat_create_window(const char* title, int width, int height, bool fullscreen) {
    if (!plat_sdl_video_init())
        return nullptr;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, flags);
    if (!w)
        return nullptr;
    auto* hwnd = new Platform_Window{w};
    if (!g_main)
        g_main = hwnd;
    return hwnd;
}

void plat_destroy_window(HWND hwnd) {
    if (!hwnd)
        return;
    if (hwnd->sdl)
        SDL_DestroyWindow(hwnd->sdl);
    if (g_main == hwnd)
        g_main = nullptr;
    delete hwnd;
}

HWND plat_main_window() { return g_main; }

SDL_Window* plat_sdl_window(HWND hwnd) { return hwnd ? hwnd->sdl : nullptr; }

void plat_set_window_size(HWND hwnd, int width, int height) {
    if (hwnd && hwnd->sdl)
        SDL_SetWindowSize(hwnd->sdl, width, height);
}

void plat_get_window_size(HWND hwnd, int* width, int* height) {
    int w = 0, h = 0;
    if (hwnd && hwnd->sdl)
        SDL_GetWindowSize(hwnd->sdl, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}
