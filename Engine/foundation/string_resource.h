#pragma once
// Texts from the language libraries. Every user-visible text is a number, looked up in the
// game's library first and the engine's library second; the application sets both handles.
#include "Platform/language.h"

#include <cstdint>

// The function that fetches text `id` of a library into buf (at most size - 1 bytes and a
// terminator) and returns the bytes copied, 0 when absent: plat_load_string, or a test's own.
using String_Lookup = int (*)(HLANGUAGE lib, uint32_t id, char* buf, int size);

// Text `id` of a library into buffer, at most length - 1 bytes and a terminator, never cutting a
// double-byte character in half. Returns the length of the text delivered; 0 when the string
// is missing, the library is null or length < 2 (the buffer then holds "" when length > 0).
int load_string_resource(HLANGUAGE module, uint32_t id, char* buffer, int length);
int load_string_resource_using(String_Lookup lookup, HLANGUAGE module, uint32_t id, char* buffer, int length);
// Frees the scratch buffer of load_string_resource (the program entry calls it at exit).
void free_string_resource_buffer();

// The system code page whose double-byte lead bytes load_string_resource respects: 0 (the
// default) for single-byte text, 932, 936, 949 or 950.
void set_string_code_page(int code_page);
int string_code_page();

// The process-wide language libraries (null until the application loads them).
void set_language_libraries(HLANGUAGE game, HLANGUAGE engine);
HLANGUAGE game_language_library();
HLANGUAGE engine_language_library();
// Text `id` from the game library when it holds it, else from the engine library; "" when
// neither does. The buffer is always terminated at length - 1.
int load_language_string(uint32_t id, char* buffer, int length);
int load_language_string_using(String_Lookup lookup, uint32_t id, char* buffer, int length);
