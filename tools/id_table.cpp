/*
 * Reads a table of resource and string numbers and checks the texts of the string tables against
 * it. parse_id_table splits each line into words, turns a str line into one rule for each number
 * it covers, and stops at the first bad line. check_strings then runs check_string_rule on the
 * texts and gathers all problems instead of stopping. The kind, length limit, conversions and
 * optional mark that parse_rule sets are what connects the two halves.
 */
#include "tools/id_table.h"

#include "tools/string_table.h"
#include "tools/text_util.h"

// The tag is the name's ASCII letters with the first in the top byte, padded with a space: "slp"
// is 73 6C 70 20. An unknown name gives 0, which parse_id_table takes as a refusal.
uint32_t resource_type_tag(const std::string& name) {
    if (name == "bina") return 0x62696E61u;
    if (name == "slp") return 0x736C7020u;
    if (name == "wav") return 0x77617620u;
    return 0;
}

// Goes from the top byte down and keeps the padding, so 0x736C7020 becomes "slp " with its space,
// which resource_type_tag would not recognise.
std::string resource_type_name(uint32_t tag) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((tag >> shift) & 0xFF);
    return s;
}

namespace {

std::string rest_of(const std::vector<std::string>& words, size_t from) {
    std::string s;
    for (size_t i = from; i < words.size(); ++i)
        s += (s.empty() ? "" : " ") + words[i];
    return s;
}

// "N", "N-M" or "N-M/STEP".
bool parse_range(const std::string& text, uint32_t& first, uint32_t& last, uint32_t& step) {
    // "10-20/5" stands for 10, 15 and 20. "10-20/3" is refused, because steps of 3 from 10 miss
    // 20, and the loop over a str range ends only on meeting last exactly.
    std::string s = text;
    step = 1;
    const size_t slash = s.find('/');
    if (slash != std::string::npos) {
        if (!parse_u32(s.substr(slash + 1), step) || step == 0) return false;
        s = s.substr(0, slash);
    }
    const size_t dash = s.find('-');
    if (dash == std::string::npos) return step == 1 && parse_u32(s, first) && (last = first, true);
    // first <= last is tested before the subtraction, which could wrap otherwise. The limit lets a
    // range span at most 100000 numbers.
    return parse_u32(s.substr(0, dash), first) && parse_u32(s.substr(dash + 1), last) && first <= last &&
           last - first < 100000 && (last - first) % step == 0;
}

// Peels the rule from its end: "fmt=%d:40?" loses the "?", then ":40", and leaves the kind "fmt"
// with the conversions "%d". The length limit therefore has to follow the conversions.
bool parse_rule(std::string s, Id_String_Rule& r, std::string& error) {
    if (!s.empty() && s.back() == '?') {
        r.optional = true;
        s.pop_back();
    }
    const size_t colon = s.find(':');
    if (colon != std::string::npos) {
        uint32_t max = 0;
        if (!parse_u32(s.substr(colon + 1), max) || max == 0) {
            error = "bad length limit in \"" + s + "\"";
            return false;
        }
        r.max_length = int(max);
        s = s.substr(0, colon);
    }
    std::string kind = s, specs;
    const size_t eq = s.find('=');
    if (eq != std::string::npos) {
        kind = s.substr(0, eq);
        specs = s.substr(eq + 1);
    }
    using K = Id_String_Rule::Kind;
    static const std::map<std::string, K> kinds = {
        {"plain", K::plain}, {"fmt", K::fmt},     {"either", K::either}, {"key", K::key},  {"num", K::num},
        {"face", K::face},   {"style", K::style}, {"file", K::file},     {"atom", K::atom}};
    const auto k = kinds.find(kind);
    if (k == kinds.end()) {
        error = "unknown string rule \"" + kind + "\"";
        return false;
    }
    r.kind = k->second;
    // The two sides must agree: fmt and either need conversions and the other kinds may have none,
    // so both "fmt" and "num=%d" are refused.
    if ((r.kind == K::fmt || r.kind == K::either) != !specs.empty()) {
        error = "rule \"" + kind + "\" " + (specs.empty() ? "needs" : "takes no") + " conversions";
        return false;
    }
    if (!specs.empty() && (!printf_specs(specs, r.specs) || r.specs.empty())) {
        error = "bad conversions \"" + specs + "\"";
        return false;
    }
    // A face rule ends with a limit from 1 to 31: none or 40 becomes 31, while 20 stays.
    if (r.kind == K::face && (r.max_length == 0 || r.max_length > 31)) r.max_length = 31;
    return true;
}

} // namespace

// Adds to out without clearing it, so entries from before a refused line stay, and a second table
// read into the same out may clash with the first one's strings.
bool parse_id_table(const std::string& text, const std::string& file, Id_Table& out, std::string& error) {
    out.file = file;
    const std::vector<std::string> lines = split_lines(text);
    // Keyed by type and number without the archive, so a number cannot serve twice for one type
    // even in two archives.
    std::map<std::pair<uint32_t, uint32_t>, int> seen_resources;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string where = file + ":" + std::to_string(n + 1) + ": ";
        const std::vector<std::string> w = split_words(strip_comment(lines[n]));
        if (w.empty()) continue;
        if (w[0] == "res") {
            Id_Resource r;
            if (w.size() < 5 || !(r.type = resource_type_tag(w[2])) || !parse_u32(w[3], r.number)) {
                error = where + "expected: res ARCHIVE TYPE NUMBER NAME note";
                return false;
            }
            r.archive = w[1];
            r.name = w[4];
            r.note = rest_of(w, 5);
            r.line = int(n + 1);
            auto [at, added] = seen_resources.emplace(std::make_pair(r.type, r.number), r.line);
            if (!added) {
                error =
                    where + w[2] + " " + w[3] + " is already listed on line " + std::to_string(at->second);
                return false;
            }
            out.resources.push_back(r);
        } else if (w[0] == "str") {
            uint32_t first = 0, last = 0, step = 1;
            Id_String_Rule rule;
            if (w.size() < 3 || !parse_range(w[1], first, last, step)) {
                error = where + "expected: str NUMBER[-LAST[/STEP]] RULE note";
                return false;
            }
            if (!parse_rule(w[2], rule, error)) {
                error = where + error;
                return false;
            }
            rule.note = rest_of(w, 3);
            rule.line = int(n + 1);
            // The test for last sits before the step, so a range ending at 4294967295 does not
            // wrap. With step 5 from 100, adding 4 and then the loop's 1 gives 105.
            for (uint32_t id = first;; ++id) {
                auto [at, added] = out.strings.emplace(id, rule);
                if (!added) {
                    error = where + "string " + std::to_string(id) + " is already declared on line " +
                            std::to_string(at->second.line);
                    return false;
                }
                if (id == last) break;
                id += step - 1;
            }
        } else if (w[0] == "pal") {
            uint32_t first = 0, last = 0, step = 1;
            if (w.size() < 2 || !parse_range(w[1], first, last, step) || last > 255) {
                error = where + "expected: pal INDEX[-LAST] note";
                return false;
            }
        } else if (w[0] == "num") {
            if (w.size() < 3) {
                error = where + "expected: num NAME VALUE note";
                return false;
            }
        } else {
            error = where + "unknown line kind \"" + w[0] + "\"";
            return false;
        }
    }
    return true;
}

// Returns an empty string when the text passes; otherwise the words complete a sentence that
// check_strings begins with the string's number.
std::string check_string_rule(const Id_String_Rule& rule, const std::string& text) {
    using K = Id_String_Rule::Kind;
    if (rule.max_length && int(text.size()) > rule.max_length)
        return "is longer than " + std::to_string(rule.max_length) + " characters";
    std::vector<std::string> specs;
    const bool valid = printf_specs(text, specs);
    if (rule.kind == K::fmt || rule.kind == K::either) {
        if (!valid) return "holds a '%' that begins no valid conversion";
        // The conversions must match in number and order; only either also accepts a text with
        // none.
        if (specs == rule.specs || (rule.kind == K::either && specs.empty())) return "";
        return "carries " + join_specs(specs) + " but its callers pass " + join_specs(rule.specs) +
               (rule.kind == K::either ? " (or nothing)" : "");
    }
    // From here on no '%' is allowed at all, not even a doubled one.
    if (text.find('%') != std::string::npos) return "is a plain text but holds '%'";
    switch (rule.kind) {
    case K::key: {
        uint32_t code = 0;
        // Only a text that begins with a digit is taken for a code: "300" is refused, while an
        // empty text or one starting with a letter passes.
        if (!text.empty() && text[0] >= '0' && text[0] <= '9' && (!parse_u32(text, code) || code > 255))
            return "is a key text that starts with a digit but is no key code 1..255";
        return "";
    }
    case K::num: {
        uint32_t v = 0;
        return parse_u32(text, v) ? "" : "must be a decimal number";
    }
    case K::face:
        return text.empty() ? "must name a font face" : "";
    case K::style:
        return text.find_first_not_of("BbIi") == std::string::npos ? ""
                                                                   : "may hold only the letters B, b, I, i";
    case K::file:
        // Windows file names may not contain these characters. An empty text passes here, unlike
        // in the face and atom cases.
        return text.find_first_of("\\/:*?\"<>|") == std::string::npos ? ""
                                                                      : "must be safe inside a file name";
    case K::atom:
        return text.empty() || text.find_first_of(" \t();") != std::string::npos
                   ? "must be one rule-script word (no blanks, parentheses or ';')"
                   : "";
    default:
        return "";
    }
}

std::vector<std::string>
check_strings(const Id_Table& ids, const std::map<uint32_t, std::pair<std::string, std::string>>& strings) {
    std::vector<std::string> errors;
    for (const auto& [number, rule] : ids.strings) {
        const auto s = strings.find(number);
        if (s == strings.end()) {
            // A missing string is reported at its line in the id table, a wrong text at the place
            // that came with the string.
            if (!rule.optional)
                errors.push_back(ids.file + ":" + std::to_string(rule.line) + ": string " +
                                 std::to_string(number) + " is missing from the string tables (" + rule.note +
                                 ")");
            continue;
        }
        const std::string problem = check_string_rule(rule, s->second.first);
        if (!problem.empty())
            errors.push_back(s->second.second + ": string " + std::to_string(number) + " " + problem);
    }
    static const Id_String_Rule plain;
    for (const auto& [number, s] : strings) {
        // Declared strings were checked in the first loop; skipping them keeps a problem from
        // being reported twice.
        if (ids.strings.count(number)) continue;
        const std::string problem = check_string_rule(plain, s.first);
        if (!problem.empty())
            errors.push_back(s.second + ": string " + std::to_string(number) + " " + problem +
                             " (declare its format in the id table)");
    }
    return errors;
}
