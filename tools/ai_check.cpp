/*
 * Loads rule scripts against a game data file without playing a game, and reports the first error
 * or the number of rules and strings. The command parses its options, loads the data into a world,
 * then either hands over to the per-civilization sweep or works on one rule system, created new or
 * read from a saved store. On that one system it loads the script, lists the vocabulary and writes
 * the store, in that order. A result of 2 means bad usage or a file that could not be read or
 * written, 1 a script or store that was refused, and 0 success; the reason for a failure is left
 * in the error string.
 */
#include "tools/ai_check.h"

#include "Platform/paths.h"

#include "Engine/ai/rule_parser.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Game/ai/morak_ai_shared_state.h"
#include "Game/ai/morak_ai_vocabulary.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"
#include "Platform/file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifndef TARNHOLT_BUILT_DATA_FILE
// Used when --data is not given. The path is relative, so it depends on the working directory
// unless the build defines the macro itself.
#define TARNHOLT_BUILT_DATA_FILE "game/data/kolvi_x1.dat"
#endif

namespace {

// The makers are set in the constructor so that they are in place before load_data_file runs.
struct Check_World : MORAK_World {
    Check_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

// The whole text must be a number: "7x" stops at the x and is refused. Empty text needs its own
// test, because strtol would return 0 with the end at the terminator. A number too big for long is
// clamped by strtol and then fails the range test. On failure the output keeps its old value.
bool whole_number(const std::string& text, long low, long high, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// Null marks a kind that the vocabulary listing skips.
const char* kind_word(uint8_t kind) {
    switch (kind) {
    case symbol_fact:
        return "fact";
    case symbol_action:
        return "action";
    case symbol_constant:
        return "const";
    case symbol_preprocessor:
        return "symbol";
    default:
        return nullptr;
    }
}

// With a line number the result reads like "a.per:12: error 5: text: detail"; a negative line
// leaves out ":12", and an empty detail leaves out its colon too.
std::string script_error_line(const VOK_Script_Error& record) {
    const std::string text =
        vok_script_error_text(record.code) + (record.text[0] ? std::string(": ") + record.text : std::string());
    return std::string(record.file_name) + (record.line >= 0 ? ":" + std::to_string(record.line) : "") +
           ": error " + std::to_string(record.code) + ": " + text;
}

// The script (or each ".per" file of the folder, by name) loaded by a player of each civilization of
// the data in turn, each into a rule system of its own: "NAME civ C rules N strings S" per load.
int check_every_civ(MORAK_World& world, const std::string& path, int player, float version, FILE* out,
                    std::string& error) {
    std::vector<std::string> scripts;
    if (plat_is_directory(path.c_str())) {
        // The name must be longer than the suffix, so a file called just ".per" is passed over,
        // and the comparison is case-sensitive.
        for (const plat_find_entry& e : plat_find_files((path + "/*.per").c_str()))
            if (!e.is_directory && e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".per") == 0)
                scripts.push_back(path + "/" + e.name);
        // Sorting keeps the output, and which script fails first, independent of the order in
        // which the directory is listed.
        std::sort(scripts.begin(), scripts.end());
        if (scripts.empty()) {
            error = path + ": no scripts";
            return 2;
        }
    } else {
        scripts.push_back(path);
    }
    for (const std::string& script : scripts) {
        // "ai/sub/rush.per" splits into folder "ai/sub" and name "rush"; a path without a slash
        // gets the folder ".".
        const size_t cut = script.find_last_of('/');
        const std::string folder = cut == std::string::npos ? "." : script.substr(0, cut);
        std::string name = cut == std::string::npos ? script : script.substr(cut + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".per") == 0) name.resize(name.size() - 4);
        for (int civ = 0; civ < world.civilization_count(); ++civ) {
            // A new state for each load keeps one civilization's symbols, rules and strings out of
            // the next one's counts.
            MORAK_AI_Shared_State shared;
            shared.create_rule_system(&world, version);
            VOK_Rule_Parser& parser = *shared.rules;
            const int slot = parser.open_rule_set(VOK_Rule_Store::player_rules);
            parser.define_set_constant(slot, "my-player-number", player);
            parser.define_set_constant(slot, "my-civ", civ);
            // The name is a fixed-size array that may be full with no terminator, so strnlen
            // bounds the copy.
            if (const VOK_Civilization* c = world.civilizations[static_cast<size_t>(civ)].get(); c && c->name[0])
                parser.define_set_symbol(slot, std::string(c->name, strnlen(c->name, sizeof c->name)).c_str());
            VOK_Script_Folder source(folder);
            VOK_Script_Error record;
            if (!parser.load_script(player, civ, slot, name.c_str(), source, record)) {
                // The first refused load ends the sweep; lines already printed for earlier loads
                // stay in the output.
                error = script_error_line(record) + " (civilization " + std::to_string(civ) + ")";
                return 1;
            }
            std::fprintf(out, "%s civ %d rules %d strings %d\n", name.c_str(), civ, parser.rule_set(slot)->count,
                         parser.string_count());
        }
    }
    return 0;
}

} // namespace

int ai_check_command(const std::vector<std::string>& args, FILE* out, std::string& error) {
    std::string script, data = TARNHOLT_BUILT_DATA_FILE, store_out, store_in;
    int player = 1, civ = 1;
    float version = MORAK_AI_Shared_State::new_vocabulary_version;
    bool vocabulary = false, every_civ = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--vocabulary") {
            vocabulary = true;
        } else if (a == "--every-civ") {
            every_civ = true;
        } else if (a == "--data" || a == "--store" || a == "--load-store" || a == "--player" || a == "--civ" ||
                   a == "--version") {
            if (!has_value) {
                error = a + " needs a value";
                return 2;
            }
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with a dash.
            const std::string& v = args[++i];
            if (a == "--data") {
                data = v;
            } else if (a == "--store") {
                store_out = v;
            } else if (a == "--load-store") {
                store_in = v;
            } else if (a == "--player") {
                if (!whole_number(v, 1, 8, player)) {
                    error = "--player needs a number from 1 to 8";
                    return 2;
                }
            } else if (a == "--civ") {
                if (!whole_number(v, 0, 255, civ)) {
                    error = "--civ needs a number from 0 to 255";
                    return 2;
                }
            } else {
                char* end = nullptr;
                const float f = std::strtof(v.c_str(), &end);
                // strtof also accepts "nan" and "inf". A NaN would pass both range comparisons, so
                // the finite test is needed.
                if (v.empty() || *end || !std::isfinite(f) || f < 0.0f || f > MORAK_AI_Shared_State::new_vocabulary_version) {
                    error = "--version needs a number from 0 to 0.29";
                    return 2;
                }
                version = f;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return 2;
        } else if (script.empty()) {
            script = a;
        } else {
            error = "one script only";
            return 2;
        }
    }
    // A loaded store is enough on its own: it can be checked, listed or written again without a
    // script.
    if (script.empty() && store_in.empty()) {
        error = "no script given";
        return 2;
    }
    if (every_civ && (!store_in.empty() || !store_out.empty() || vocabulary || script.empty())) {
        error = "--every-civ takes a script or a folder of scripts alone";
        return 2;
    }
    Check_World world;
    if (!world.load_data_file(data.c_str(), nullptr, nullptr)) {
        error = data + ": " + world.data_file_error();
        return 2;
    }
    if (every_civ) return check_every_civ(world, script, player, version, out, error);
    MORAK_AI_Shared_State shared;
    if (!store_in.empty()) {
        // A store and a script state as a saved game holds them, and nothing after them.
        std::string bytes;
        if (!plat_read_whole_file(store_in.c_str(), &bytes, 64u << 20)) {
            error = "cannot read " + store_in;
            return 2;
        }
        Byte_Reader reader(bytes.data(), bytes.size());
        VOK_Memory_In in(reader);
        // Bytes left over after a successful load also count as a failure. The reader has no
        // message in that case, so the fixed text is used.
        if (!shared.load_rule_system(in, &world) || in.remaining() != 0) {
            error = store_in + ": " + (in.message().empty() ? std::string("not a whole store and state") : in.message());
            return 1;
        }
    } else {
        // The version matters on this branch; a loaded store is read without it.
        shared.create_rule_system(&world, version);
    }
    VOK_Rule_Parser& parser = *shared.rules;
    if (!script.empty()) {
        const size_t cut = script.find_last_of('/');
        const std::string folder = cut == std::string::npos ? "." : script.substr(0, cut);
        std::string name = cut == std::string::npos ? script : script.substr(cut + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".per") == 0) name.resize(name.size() - 4);
        const int slot = parser.open_rule_set(VOK_Rule_Store::player_rules);
        // A loaded store may already have its rule sets taken, so opening another can fail.
        if (slot < 0) {
            error = "every rule set of the store is in use";
            return 1;
        }
        // The constants and the civilization symbol go in before the load, so that the script can
        // refer to them while it is parsed.
        parser.define_set_constant(slot, "my-player-number", player);
        parser.define_set_constant(slot, "my-civ", civ);
        // --civ accepts up to 255 whatever the data holds. A number past the last civilization
        // still defines my-civ but gets no name symbol.
        if (civ < world.civilization_count() && world.civilizations[static_cast<size_t>(civ)]) {
            const VOK_Civilization& c = *world.civilizations[static_cast<size_t>(civ)];
            if (c.name[0]) parser.define_set_symbol(slot, std::string(c.name, strnlen(c.name, sizeof c.name)).c_str());
        }
        VOK_Script_Folder source(folder);
        VOK_Script_Error record;
        if (!parser.load_script(player, civ, slot, name.c_str(), source, record)) {
            error = script_error_line(record);
            return 1;
        }
        std::fprintf(out, "rules %d strings %d\n", parser.rule_set(slot)->count, parser.string_count());
    }
    if (vocabulary)
        for (const VOK_Rule_Parser::Registered& r : parser.registrations()) {
            const char* word = kind_word(r.kind);
            if (!word) continue;
            if (r.kind == symbol_fact)
                std::fprintf(out, "fact %d %s %d\n", r.value, r.name.c_str(), parser.fact(r.value)->param_count);
            else if (r.kind == symbol_action)
                std::fprintf(out, "action %d %s %d\n", r.value, r.name.c_str(), parser.action(r.value)->param_count);
            else if (r.kind == symbol_constant)
                std::fprintf(out, "const %s %d\n", r.name.c_str(), r.value);
            else
                std::fprintf(out, "symbol %s\n", r.name.c_str());
        }
    // Saving comes last so that the store includes the script just loaded. The bytes are built in
    // memory first, so the file is touched once they are complete, and --load-store reads the same
    // layout back.
    if (!store_out.empty()) {
        Byte_Writer writer;
        VOK_Memory_Out mem(writer);
        shared.save_rule_system(mem);
        const std::vector<uint8_t>& bytes = writer.data();
        if (!plat_write_file_replacing(store_out.c_str(), bytes.data(), bytes.size())) {
            error = "cannot write " + store_out;
            return 2;
        }
    }
    return 0;
}
