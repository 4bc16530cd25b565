#pragma once
// The message box. The text always goes to stderr as "caption: text"; when a display exists and
// someone may be there to answer, it is also shown in a modal SDL message box. Otherwise the default
// button's answer comes back at once (the first button, or the one MB_DEFBUTTONn names): a box that
// nobody can click would hang the program.
#include "Platform/win_messages.h"
#include "Platform/win_types.h"

// type: MB_OK, MB_OKCANCEL, MB_YESNO, ... with an MB_ICON* and MB_DEFBUTTONn. Returns IDOK,
// IDCANCEL, IDYES, IDNO, ...
int MessageBox(HWND hwnd, const char* text, const char* caption, UINT type);

// 1 when a message box can be shown on a real display (not under the dummy video driver).
bool plat_display_available();

// True when nobody can answer a box although a display may exist: the environment says so
// (TARNHOLT_UNATTENDED set to anything but "" or "0", which the tests set, or CI=true / CI=1).
bool plat_unattended();
