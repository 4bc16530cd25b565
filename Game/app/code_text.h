#pragma once
// The language string behind a game code: player attribute and command names, shortage messages,
// civilization names. The application's code texts read it; 0 means no entry.

// The string id of (kind, code, value) for the kinds 1 and 100 to 105; civilizations is the number
// of selectable civilizations. *format is set when the string is a format taking the value.
int morak_code_text_id(int kind, int code, int value, int civilizations, bool* format);
