#pragma once
// The content builder: reads the text sources of content/ and writes the game's data folder.
//
// Sources:
//   ids.txt                      the id table (tools/id_table.h)
//   palette/palette.pal          the game palette (text palette)
//   strings/language/*.txt       texts of "language.dll" (tools/string_table.h)
//   strings/language_x1/*.txt    texts of "language_x1.dll"
//   sounds/*.txt                 sound recipes (tools/wav_synth.h)
//   definitions/tr_wrld.txt      the listing of the definitions' text tables (main data file)
//   archives.txt                 what goes into each archive:
//     archive NAME                        starts an archive (written even when empty)
//     TYPE NUMBER NAME SOURCE [ARGS...]   one resource; TYPE bina, slp or wav; SOURCE is
//        palette | sound RECIPE | slp GENERATOR [ARGS] | bmp GENERATOR [ARGS] | file PATH
// Output (in the game folder): data/*.drs, data/shadow.col, data/kolvi_x1.dat, palette.pal,
// language.dll, language_x1.dll, and the sample scenarios and campaign (tools/scenario_content.h).
#include "tools/id_table.h"
#include "tools/palette_text.h"
#include "tools/string_table.h"
#include "tools/wav_synth.h"

#include <map>
#include <string>
#include <vector>

struct Manifest_Entry {
    std::string archive;
    uint32_t type = 0;
    uint32_t number = 0;
    std::string name;
    std::vector<std::string> source;
    std::string where; // file:line
};

struct Content_Sources {
    std::string dir;
    Id_Table ids;
    Palette palette;
    std::string palette_text;
    // table file name ("language.dll", "language_x1.dll") -> its strings
    std::map<std::string, std::map<uint32_t, Source_String>> tables;
    std::vector<Sound_Recipe> sounds;
    std::vector<std::string> archives;
    std::vector<Manifest_Entry> entries;
};

// The string tables and the folders their sources live in.
extern const std::vector<std::pair<std::string, std::string>> content_string_tables;

// Reads and checks every source; false with the errors found.
bool load_content_sources(const std::string& source_dir, Content_Sources& out,
                          std::vector<std::string>& errors);

// Checks the strings of all tables against the id table (every error, not just the first).
std::vector<std::string> check_content_strings(const Content_Sources& sources);

// Makes the bytes of every archive resource; false with the errors found.
bool make_archive_resources(const Content_Sources& sources,
                            std::map<std::string, std::vector<struct Archive_Resource>>& archives,
                            std::vector<std::string>& errors);

// Reads the sources, checks them and writes the game folder; false with the errors found.
bool build_content(const std::string& source_dir, const std::string& out_dir,
                   std::vector<std::string>& errors);
