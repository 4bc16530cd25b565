#pragma once
// Heap strings owned through a pointer the caller keeps (names in data records, scenarios and
// profiles). They are allocated with std::calloc; set_string(&s, nullptr) frees one.

// Turns every '_' into a blank, in place (names read from text data files). Null is ignored.
void replace_underscores(char* text);
// Frees *owned and sets it to null; a text is then copied into a new zero-filled allocation of
// its length + 1. The text may be *owned itself.
void set_string(char** owned, const char* text);
// Replaces *owned by first followed by second (null counts as empty). Either may be *owned.
void set_string_concat(char** owned, const char* first, const char* second);
