/*
 * Turns a transport result into a numeric notification and delivers it first to the posted
 * callback, then to the window. A success returns before last_result is written, so that field
 * keeps the latest failure. A result whose code is 0 is still stored, but nobody is notified.
 */
#include "Engine/comm/comm_error_reporter.h"

#include "Engine/comm/comm_transport.h"

#include "Platform/window.h"

int VOK_Comm_Error_Reporter::notification_of(int32_t result) {
    switch (result) {
    case comm_e_nointerface:
    case comm_e_fail:
        return 6070;
    case comm_e_accessdenied:
    case comm_err_accessdenied:
    case comm_err_usercancel:
    case comm_err_uninitialized:
        return 6072;
    case comm_err_cantaddplayer:
    case comm_err_unavailable:
    case comm_err_nonewplayers:
        return 6069;
    case comm_err_timeout:
        return 6083;
    case comm_err_sessionlost:
        return 6066;
    default:
        return 0;
    }
}

void VOK_Comm_Error_Reporter::report(int32_t result, const char*) {
    if (result == comm_ok) return;
    last_result = result;
    const int code = notification_of(result);
    if (code == 0) return;
    if (posted) posted(code, 0);
    if (window) PostMessage(window, WM_USER, static_cast<WPARAM>(code), 0);
}
