/*
 * Turns a folder of text sources into a game folder. Sources are loaded into one Content_Sources,
 * the strings are checked across tables, and the manifest entries become archive resources in
 * memory; terrain shapes join them. Up to that point any error ends the build before output is
 * written. After it, errors are collected while the remaining files are still attempted, so a
 * failed build can leave a partly filled folder. All stages append to one shared error list.
 */
#include "tools/content_builder.h"

#include "Engine/ai/con_ai_module.h"
#include "Engine/view/terrain_data.h"
#include "Engine/view/terrain_data_build.h"
#include "tools/terrain_content.h"

#include "Engine/world/game_world.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_world.h"

#include "tools/content_output.h"
#include "tools/game_data.h"
#include "tools/pictures.h"
#include "tools/scenario_content.h"
#include "tools/text_util.h"

#include <set>
#include <sstream>

// The first name of each pair is both the key in Content_Sources::tables and the name of the file
// written. The extern declaration in the header is what gives this const object external linkage.
const std::vector<std::pair<std::string, std::string>> content_string_tables = {
    {"language.dll", "strings/language"},
    {"language_x1.dll", "strings/language_x1"},
};

namespace {

// Parses the manifest line by line, with the latest archive line deciding where the following
// resources go. Unlike the other checks it stops at its first error, leaving the entries before it
// in out.
bool load_manifest(const std::string& text, const std::string& file, Content_Sources& out,
                   std::vector<std::string>& errors) {
    const std::vector<std::string> lines = split_lines(text);
    std::string archive;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string where = file + ":" + std::to_string(n + 1);
        const std::vector<std::string> w = split_words(strip_comment(lines[n]));
        if (w.empty()) continue;
        if (w[0] == "archive") {
            if (w.size() != 2) {
                errors.push_back(where + ": expected: archive NAME");
                return false;
            }
            for (const std::string& a : out.archives)
                if (a == w[1]) {
                    errors.push_back(where + ": archive " + w[1] + " is declared twice");
                    return false;
                }
            archive = w[1];
            out.archives.push_back(archive);
            continue;
        }
        Manifest_Entry e;
        // The type tag is assigned inside the condition, and a tag of 0 means the word is no known
        // type. At least four words are required, so every accepted entry has a source kind as
        // source[0], which make_archive_resources reads without a check.
        if (w.size() < 4 || !(e.type = resource_type_tag(w[0])) || !parse_u32(w[1], e.number)) {
            errors.push_back(where + ": expected: TYPE NUMBER NAME SOURCE [ARGS...]");
            return false;
        }
        if (archive.empty()) {
            errors.push_back(where + ": resource before the first archive line");
            return false;
        }
        e.archive = archive;
        e.name = w[2];
        e.source.assign(w.begin() + 3, w.end());
        e.where = where;
        out.entries.push_back(e);
    }
    return true;
}

} // namespace

bool load_content_sources(const std::string& dir, Content_Sources& out, std::vector<std::string>& errors) {
    // Success is judged by errors added here, so messages already in the caller's list do not
    // count as a failure. Each source is tried even after another failed, to report as much as
    // possible in one run.
    const size_t errors_before = errors.size();
    std::string text, error;
    out.dir = dir;

    const std::string ids = dir + "/ids.txt";
    if (!read_file(ids, text))
        errors.push_back("cannot read " + ids);
    else if (!parse_id_table(text, ids, out.ids, error))
        errors.push_back(error);

    const std::string pal = dir + "/palette/palette.pal";
    // The raw text is kept beside the parsed palette because palette resources and palette.pal are
    // made from the text, while pictures, the shadow table and the terrain data use the parsed
    // colours.
    if (!read_file(pal, out.palette_text))
        errors.push_back("cannot read " + pal);
    else if (!parse_text_palette(out.palette_text, out.palette, error))
        errors.push_back(pal + ": " + error);

    for (const auto& [table, folder] : content_string_tables) {
        auto& strings = out.tables[table];
        const std::vector<std::string> files = list_files(dir + "/" + folder, ".txt");
        if (files.empty()) errors.push_back("no string sources in " + dir + "/" + folder);
        for (const std::string& name : files) {
            const std::string path = dir + "/" + folder + "/" + name;
            if (!read_file(path, text))
                errors.push_back("cannot read " + path);
            else if (!parse_string_source(text, path, strings, error))
                errors.push_back(error);
        }
    }

    for (const std::string& name : list_files(dir + "/sounds", ".txt")) {
        const std::string path = dir + "/sounds/" + name;
        if (!read_file(path, text))
            errors.push_back("cannot read " + path);
        else if (!parse_sound_recipes(text, path, out.sounds, error))
            errors.push_back(error);
    }

    const std::string manifest = dir + "/archives.txt";
    if (!read_file(manifest, text))
        errors.push_back("cannot read " + manifest);
    else
        load_manifest(text, manifest, out, errors);
    return errors.size() == errors_before;
}

// Merges the tables into one map, since a string number must be unique across all of them, then
// hands the merged set to the id table's rules.
std::vector<std::string> check_content_strings(const Content_Sources& sources) {
    std::vector<std::string> errors;
    std::map<uint32_t, std::pair<std::string, std::string>> all;
    for (const auto& [table, strings] : sources.tables)
        for (const auto& [number, s] : strings) {
            const std::string where = s.file + ":" + std::to_string(s.line);
            // emplace keeps the first definition. Tables are visited in name order, so a number in
            // both is reported at its place in language_x1.dll, pointing back to language.dll.
            auto [at, added] = all.emplace(number, std::make_pair(s.text, where));
            if (!added)
                errors.push_back(where + ": string " + std::to_string(number) + " is also defined at " +
                                 at->second.second + " (a number belongs to one table)");
        }
    const std::vector<std::string> rule_errors = check_strings(sources.ids, all);
    errors.insert(errors.end(), rule_errors.begin(), rule_errors.end());
    return errors;
}

// Goes through the manifest entries in order, making each one's bytes from its source kind, then
// compares the manifest with the id table. A bad entry is reported and skipped so that the rest
// are still checked, which means out can be incomplete when the result is false.
bool make_archive_resources(const Content_Sources& sources,
                            std::map<std::string, std::vector<Archive_Resource>>& out,
                            std::vector<std::string>& errors) {
    const size_t errors_before = errors.size();
    std::map<std::string, std::set<std::pair<uint32_t, uint32_t>>> seen;
    std::map<std::pair<std::string, std::vector<std::string>>, std::vector<uint8_t>>
        made; // reuse equal sources
    // Creates an entry for every declared archive, so one without resources is still written.
    for (const std::string& a : sources.archives)
        out[a];
    for (const Manifest_Entry& e : sources.entries) {
        // The key is recorded before the resource is made, so a second entry with the same type
        // and number is reported even when the first one failed.
        if (!seen[e.archive].emplace(e.type, e.number).second) {
            errors.push_back(e.where + ": '" + resource_type_name(e.type) + "' " + std::to_string(e.number) +
                             " is already in " + e.archive + " (one resource per type and number)");
            continue;
        }
        const std::string& kind = e.source[0];
        const std::vector<std::string> args(e.source.begin() + 1, e.source.end());
        Archive_Resource r;
        r.type = e.type;
        r.number = e.number;
        std::string error;
        // Kind and arguments together identify the bytes: two entries with the same generator and
        // arguments share one result even under different numbers or archives. Only sources that
        // succeeded are remembered.
        const auto key = std::make_pair(kind, args);
        if (made.count(key)) {
            r.data = made[key];
        } else if (kind == "palette" && args.empty()) {
            r.data.assign(sources.palette_text.begin(), sources.palette_text.end());
        } else if (kind == "sound" && args.size() == 1) {
            const Sound_Recipe* recipe = nullptr;
            // The search does not stop at a match, so the last recipe of a given name is used.
            for (const Sound_Recipe& s : sources.sounds)
                if (s.name == args[0]) recipe = &s;
            if (!recipe)
                error = "no sound recipe named \"" + args[0] + "\"";
            else
                r.data = wav_encode(synthesise(*recipe), recipe->rate);
        } else if (kind == "file" && args.size() == 1) {
            // The test looks for two dots anywhere, so a file name such as a..b is refused as well
            // as a step to the parent folder.
            if (args[0].find("..") != std::string::npos || args[0][0] == '/')
                error = "file sources are paths inside the content folder";
            else if (!read_file(sources.dir + "/" + args[0], r.data))
                error = "cannot read " + sources.dir + "/" + args[0];
        } else if ((kind == "slp" || kind == "bmp") && !args.empty()) {
            const std::vector<std::string> generator_args(args.begin() + 1, args.end());
            make_picture(args[0], generator_args, sources.palette, r.data, error);
        } else {
            error = "unknown source \"" + kind + "\" (palette, sound, slp, bmp, file)";
        }
        if (!error.empty()) {
            errors.push_back(e.where + ": " + error);
            continue;
        }
        // The pairing holds both ways: an slp source must make an slp resource and an slp resource
        // needs an slp source, and likewise for sound and wav. A wav entry with a file source is
        // therefore rejected. Reused bytes pass through this test too.
        if ((kind == "slp") != (e.type == resource_type_tag("slp")) ||
            (kind == "sound") != (e.type == resource_type_tag("wav"))) {
            errors.push_back(e.where + ": a " + kind + " source does not make a '" +
                             resource_type_name(e.type) + "' resource");
            continue;
        }
        // The copy for reuse must be taken before the next line moves the resource away.
        made[key] = r.data;
        out[e.archive].push_back(std::move(r));
    }

    // Every resource of the id table must be where the table says.
    for (const Id_Resource& id : sources.ids.resources) {
        // Matching is by type, number and archive; the name is compared afterwards, so a wrong
        // name gets its own message. Manifest entries that the id table does not list are not
        // reported here.
        const Manifest_Entry* found = nullptr;
        for (const Manifest_Entry& e : sources.entries)
            if (e.type == id.type && e.number == id.number && e.archive == id.archive) found = &e;
        const std::string where = sources.ids.file + ":" + std::to_string(id.line) + ": ";
        if (!found)
            errors.push_back(where + "'" + resource_type_name(id.type) + "' " + std::to_string(id.number) +
                             " (" + id.name + ") is not made in " + id.archive);
        else if (found->name != id.name)
            errors.push_back(found->where + ": named \"" + found->name + "\" but the id table calls it \"" +
                             id.name + "\"");
    }
    return errors.size() == errors_before;
}

// Runs the whole build. The error list should be empty on entry, because the checks below and the
// final result test the whole list, not just what was added here.
bool build_content(const std::string& source_dir, const std::string& out_dir,
                   std::vector<std::string>& errors) {
    Content_Sources sources;
    if (!load_content_sources(source_dir, sources, errors)) return false;
    const std::vector<std::string> string_errors = check_content_strings(sources);
    errors.insert(errors.end(), string_errors.begin(), string_errors.end());
    std::map<std::string, std::vector<Archive_Resource>> archives;
    // The resources are made first even when the strings had errors, so one run reports both; the
    // second half of the condition then stops the build for the string errors.
    if (!make_archive_resources(sources, archives, errors) || !errors.empty()) return false;
    // The map's tables and the terrain and border shapes they name.
    std::vector<Archive_Resource> terrain_shapes;
    std::map<std::string, std::string> map_files;
    if (!make_terrain_content(source_dir, sources.palette, terrain_shapes, map_files, errors)) return false;
    // Indexing creates terrain.drs when the manifest does not declare it. The reference stays
    // valid because nothing is added to archives while it is used.
    std::vector<Archive_Resource>& terrain_archive = archives["terrain.drs"];
    for (Archive_Resource& r : terrain_shapes) {
        for (const Archive_Resource& other : terrain_archive)
            if (other.type == r.type && other.number == r.number)
                errors.push_back("terrain.drs: 'slp ' " + std::to_string(r.number) +
                                 " of the map tables is already made by archives.txt");
        terrain_archive.push_back(std::move(r));
    }
    // Last stop before writing: from here on, problems are recorded and the build goes on.
    if (!errors.empty()) return false;

    if (!make_dirs(out_dir + "/data")) {
        errors.push_back("cannot create " + out_dir + "/data");
        return false;
    }
    std::string error;
    for (const auto& [name, resources] : archives)
        if (!write_archive_file(out_dir + "/data/" + name, resources, error))
            errors.push_back(name + ": " + error);
    for (const auto& [table, strings] : sources.tables) {
        std::map<uint32_t, std::string> texts;
        for (const auto& [number, s] : strings)
            texts[number] = s.text;
        if (!write_language_file(out_dir + "/" + table, texts, error)) errors.push_back(error);
    }
    // The palette file keeps CR LF line ends, as every text data file of the game does.
    std::string palette;
    for (const std::string& line : split_lines(sources.palette_text))
        palette += line + "\r\n";
    if (!write_file(out_dir + "/palette.pal", palette))
        errors.push_back("cannot write " + out_dir + "/palette.pal");
    if (!write_file(out_dir + "/data/shadow.col", shadow_table_text(make_shadow_table(sources.palette))))
        errors.push_back("cannot write " + out_dir + "/data/shadow.col");
    // The terrain view's drawing data, made for the content's 96 x 48 tiles and its palette.
    {
        // Three bytes per colour, so colour 5 fills bytes 15 to 17. The array starts zeroed, and a
        // palette with fewer than 256 colours leaves the rest at zero.
        uint8_t rgb[768] = {};
        for (size_t i = 0; i < 256 && i < sources.palette.colours.size(); ++i)
            for (size_t k = 0; k < 3; ++k)
                rgb[3 * i + k] = sources.palette.colours[i][k];
        const VOK_Terrain_Data_Files terrain = build_terrain_data_files(rgb);
        for (int i = 0; i < 9; ++i) {
            // Names and contents are matched by position, so both arrays must keep the same order.
            const std::string path = out_dir + "/data/" + VOK_Terrain_Data::file_names[i];
            if (!write_file(path, terrain.files[i])) errors.push_back("cannot write " + path);
        }
    }
    for (const auto& [name, text] : map_files)
        if (!write_file(out_dir + "/" + name, text)) errors.push_back("cannot write " + out_dir + "/" + name);
    // The music streams: WAV files under the names the game asks for (the stream reader takes WAV
    // under an .mp3 name), each synthesised from a sound recipe; streams.txt lists them as
    // "PATH RECIPE" with PATH inside the game folder.
    {
        std::string list;
        // The stream list is optional: without it no streams are made and no error is added.
        if (read_file(source_dir + "/streams.txt", list))
            for (const std::string& raw : split_lines(list)) {
                // Everything from # on is dropped; without one, find gives npos and substr keeps
                // the whole line. Blank and comment lines then yield no words and are skipped.
                std::istringstream words(raw.substr(0, raw.find('#')));
                std::string path, recipe_name;
                if (!(words >> path >> recipe_name)) continue;
                const Sound_Recipe* recipe = nullptr;
                for (const Sound_Recipe& r : sources.sounds)
                    if (r.name == recipe_name) recipe = &r;
                const size_t slash = path.rfind('/');
                // A slash is required because the part before it names the folder to create: for
                // a/b.mp3 that is a. The path cannot be empty here, as the extraction above
                // succeeded, so path[0] can be read.
                if (!recipe || path.find("..") != std::string::npos || path[0] == '/' || slash == std::string::npos) {
                    errors.push_back("streams.txt: bad line \"" + raw + "\"");
                    continue;
                }
                if (!make_dirs(out_dir + "/" + path.substr(0, slash)) ||
                    !write_file(out_dir + "/" + path, wav_encode(synthesise(*recipe), recipe->rate)))
                    errors.push_back("cannot write " + out_dir + "/" + path);
            }
    }
    // The sample city plans go beside the sample scenarios, in the folder where a scenario's computer
    // players look for them: CR LF text that the plan reader takes whole.
    for (const char* name : {"town"}) {
        const std::string from = source_dir + "/ai/" + name + ".cty";
        std::string text;
        if (!read_file(from, text)) {
            errors.push_back("cannot read " + from);
            continue;
        }
        const VOK_City_Plan_Text plan = VOK_ConAIModule::parse_plan(text.data(), text.size());
        for (const std::string& problem : plan.problems)
            errors.push_back(from + ": " + problem);
        // Looks at each line feed for a carriage return just before it, testing at == 0 first to
        // avoid reading before the text. One message per file is enough, hence the break.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            if (at == 0 || text[at - 1] != '\r') {
                errors.push_back(from + ": a line that does not end with CR LF");
                break;
            }
        if (plan.items.empty()) errors.push_back(from + ": no plan positions");
        // The text is copied unchanged even when problems were found; the errors still make the
        // build fail.
        const std::string to = out_dir + "/scenario/" + name + ".cty";
        if (!make_dirs(out_dir + "/scenario") || !write_file(to, text))
            errors.push_back("cannot write " + to);
    }
    // The game's definitions go through the engine's text readers and out through its section writers.
    Game_Data game_data;
    // The order matters: a failed load skips the write, so no definitions file is made from
    // half-read data, and error holds the reason of the step that failed.
    if (!load_game_data(source_dir + "/data", game_data, error) ||
        !write_game_data(out_dir + "/data/definitions.dat", game_data, error))
        errors.push_back("content/data: " + error);
    // The main data file is written by the engine's own writer from the development tables.
    MORAK_World world;
    world.civilization_stream_maker = morak_make_civilization_stream;
    world.civilization_text_maker = morak_make_civilization_text;
    // The joined paths are temporaries that live until the call returns, so their c_str pointers
    // hold for the duration of the call.
    if (!world.init_and_write_data_file((out_dir + "/data/kolvi_x1.dat").c_str(),
                                        (source_dir + "/definitions/tr_wrld.txt").c_str()))
        errors.push_back("definitions: " + world.data_file_error());
    else
        write_sample_scenarios(out_dir, errors);
    return errors.empty();
}
