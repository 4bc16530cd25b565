#pragma once
// Opens a web address in the user's browser (the desktop's "xdg-open"), without a shell: the
// address is one argument of the program, never a command line. Only http:// and https://
// addresses of printable characters are opened; false for anything else or when the program
// cannot be started. Returns at once; the opener runs on its own.
bool plat_open_url(const char* url);
// Whether plat_open_url would open the address.
bool plat_is_web_address(const char* url);
