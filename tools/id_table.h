#pragma once
// The id table of the content: every bare number the engine and the game rely on, with the
// behaviour that uses it. The builder checks its output against it.
//
// Lines (words separated by blanks; '#' begins a comment; the rest of a line is its note):
//   res ARCHIVE TYPE NUMBER NAME note   a resource that must be in that archive (TYPE bina, slp, wav)
//   str NUMBERS RULE note               language strings N, N-M or N-M/STEP and what their texts must be
//   pal INDEXES note                    palette indexes the code draws with (documentation)
//   num NAME VALUE note                 another bare number (documentation)
// RULE is a kind, an optional ":MAX" length limit and an optional "?" (the string may be absent):
//   plain           no printf conversion and no '%' at all
//   fmt=SPECS       exactly these conversions in this order, e.g. fmt=%s%d
//   either=SPECS    plain, or exactly these conversions (two callers read the number differently)
//   key             a hotkey key text: a decimal key code, or a text whose first character is the key
//   num             a decimal number
//   face            a font face name (at most 31 characters)
//   style           font style letters: only B, b, I, i
//   file            safe inside a file name: no \ / : * ? " < > |
//   atom            a rule-script word: no blanks, parentheses or ';'
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Id_Resource {
    std::string archive;
    uint32_t type = 0; // four-character tag, first character most significant
    uint32_t number = 0;
    std::string name;
    std::string note;
    int line = 0;
};

struct Id_String_Rule {
    enum class Kind { plain, fmt, either, key, num, face, style, file, atom } kind = Kind::plain;
    std::vector<std::string> specs;
    int max_length = 0; // 0: no limit
    bool optional = false;
    std::string note;
    int line = 0;
};

struct Id_Table {
    std::vector<Id_Resource> resources;
    std::map<uint32_t, Id_String_Rule> strings;
    std::string file;
};

uint32_t resource_type_tag(const std::string& name); // "bina" -> 'bina', "slp" -> 'slp ', 0 unknown
std::string resource_type_name(uint32_t tag);        // 'slp ' -> "slp "

// Parses the table; false with "file:line: message" on a malformed line or a number declared twice.
bool parse_id_table(const std::string& text, const std::string& file, Id_Table& out, std::string& error);

// Checks one text against a rule; an empty result means it passes.
std::string check_string_rule(const Id_String_Rule& rule, const std::string& text);

// Checks every string: each declared one is present (unless optional) and passes its rule, and
// every undeclared one is plain. strings maps a number to its text and a "file:line" for messages.
std::vector<std::string>
check_strings(const Id_Table& ids, const std::map<uint32_t, std::pair<std::string, std::string>>& strings);
