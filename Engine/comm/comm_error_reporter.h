#pragma once
// Turns the results of the transport's operations into the few notifications the user sees. Every
// call site passes its result with a short text naming the call; the text is for diagnostics only.
#include <cstdint>
#include <functional>

#include "Platform/win_types.h"

class VOK_Comm_Error_Reporter {
  public:
    explicit VOK_Comm_Error_Reporter(HWND window) : window(window) {}

    // Records the result as the last one and posts its notification, if it has one (parameter 0).
    // A result of 0 (success) is ignored.
    void report(int32_t result, const char* context);
    // The notification a result posts: 6070 interface error, 6072 no link, 6069 session error,
    // 6083 host busy, 6066 game cancelled; 0 for every other result.
    static int notification_of(int32_t result);
    int32_t get_last_result() const { return last_result; }

    // Sees each posted notification (code, parameter) before it goes to the window.
    std::function<void(int code, int param)> posted;

  private:
    HWND window;
    int32_t last_result = 0;
};
