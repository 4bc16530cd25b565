#pragma once
// Byte-string comparison without case: ASCII letters compare equal in either case, every other
// byte by its unsigned value. Below 0, 0 or above 0 as strcmp; a null string sorts first.
int vok_compare_no_case(const char* a, const char* b);
