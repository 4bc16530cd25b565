#pragma once
// The message box. The text always goes to stderr as "caption: text"; when a display exists it
// is also shown in a modal SDL message box. Without a display the default button's answer comes
// back (the first button, or the one MB_DEFBUTTONn names).
#include "Platform/win_messages.h"
#include "Platform/win_types.h"

// type: MB_OK, MB_OKCANCEL, MB_YESNO, ... with an MB_ICON* and MB_DEFBUTTONn. Returns IDOK,
// IDCANCEL, IDYES, IDNO, ...
int MessageBox(HWND hwnd, const char* text, const char* caption, UINT type);

// 1 when a message box can be shown on a real display (not under the dummy video driver).
bool plat_display_available();
