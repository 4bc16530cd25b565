// The development route to the main data file: a listing of text tables, read by the world's text
// readers and the definitions' own, then written as the data file.
#include "Engine/data/civilization.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/data/text_in.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/map/map.h"
#include "Engine/randommap/random_map_generator.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"
#include "Platform/file.h"

#include <algorithm>

namespace {

constexpr size_t path_size = 260;

// A text table opened for reading, closed when it goes; null file when it does not exist.
struct Text_File {
    std::FILE* f = nullptr;
    explicit Text_File(const char* path) {
        const int h = path && *path ? plat_file_open(path, plat_open_mode::read_only) : -1;
        if (h < 0) return;
        f = plat_file_stream(h, "r");
        // Once the stream is made, fclose closes the handle with it; the handle is closed here
        // only when there is no stream to do so.
        if (!f) plat_file_close(h);
    }
    ~Text_File() {
        if (f) std::fclose(f);
    }
    // A copy would close the same stream a second time in its destructor.
    Text_File(const Text_File&) = delete;
    Text_File& operator=(const Text_File&) = delete;
};

std::string in_folder(const std::string& folder, const char* name) {
    // Names that start at a root or with a drive letter are used as given, and so is an empty one.
    // With the folder data/ the name sounds.txt becomes data/sounds.txt.
    if (!*name || name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return name;
    return folder + name;
}

} // namespace

VOK_Data_Tables VOK_Game_World::data_tables() {
    return {sprites->table(), VOK_Sound_Table::over(sounds), task_lists->table()};
}

// Always returns false, so a loader can report and refuse in one return statement. The first
// message stays until data_error_ is cleared; later faults do not replace it.
bool VOK_Game_World::text_failed(const char* file_name, const std::string& message) {
    // A reader that stopped on a short read gives no message of its own; the refusal still says why.
    if (data_error_.empty())
        data_error_ = std::string(file_name) + ": " +
                      (message.empty() ? std::string("the file ends, or is damaged, before this section does")
                                       : message);
    return false;
}

// Returns 1 when the data file was written; on 0 data_error_ holds the reason. Nothing is written
// unless init_from_text_listing succeeded.
int VOK_Game_World::init_and_write_data_file(const char* data_file_name, const char* listing_name) {
    VOK_Sim_Scope scope(context_);
    data_error_.clear();
    Text_File listing(listing_name);
    if (!listing.f) {
        data_error_ = std::string("cannot open ") + listing_name;
        return 0;
    }
    std::string folder = listing_name;
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
    if (!init_from_text_listing(listing.f, folder)) return 0;
    if (!write_data_file(data_file_name)) {
        data_error_ = std::string("cannot write ") + data_file_name;
        return 0;
    }
    return 1;
}

// Reads 18 file names, three 16-bit sizes and four 32-bit values, in that order, and then loads
// the tables. The position of a name in the listing decides which table it feeds.
bool VOK_Game_World::init_from_text_listing(std::FILE* file, const std::string& folder) {
    VOK_Text_In in(file);
    char names[18][path_size];
    std::string paths[18];
    for (int i = 0; i < 18; ++i) {
        // Width-limited: a name longer than a path is refused, never copied past its buffer.
        if (!in.word(names[i], path_size, "file name")) return text_failed("the text listing", in.message());
        paths[i] = in_folder(folder, names[i]);
    }
    const int16_t tile_width = in.i16("tile width"), tile_height = in.i16("tile height");
    const int16_t elevation_height = in.i16("elevation height");
    int32_t values[4];
    for (auto& v : values)
        v = in.i32("data file value");
    if (in.failed()) return text_failed("the text listing", in.message());

    // The listing has been read in full by now, so a damaged one leaves the old definitions in
    // place. A fault in a table after this point does not bring them back.
    delete_definitions();
    for (int i = 0; i < 4; ++i)
        data_file_values[i] = values[i];
    const char* map_files[4] = {paths[13].c_str(), paths[14].c_str(), paths[15].c_str(), paths[16].c_str()};
    // The order matters, and the first failure ends the chain. Sprites are read with the sounds,
    // task lists with the sprites and sounds, the additions need the civilization file's name, the
    // map takes the sounds, and the object groups look into civilization 0.
    return load_terrain_tables_text(paths[0].c_str()) && load_colors_text(paths[1].c_str()) &&
           load_sounds_text(paths[2].c_str()) && load_sprites_text(paths[7].c_str()) &&
           load_civilizations_text(paths[8].c_str()) && load_task_lists_text(paths[9].c_str()) &&
           load_civilization_additions_text(paths[10].c_str()) && load_effects_text(paths[11].c_str()) &&
           create_map(paths[3].c_str(), paths[5].c_str(), paths[12].c_str(), tile_width, tile_height,
                      elevation_height) &&
           load_map_text(map_files) && load_object_groups_text(paths[17].c_str());
}

bool VOK_Game_World::load_terrain_tables_text(const char* name) {
    Text_File t(name);
    // A missing file is no fault: the table stays as it was.
    if (!t.f) return true;
    VOK_Text_In in(t.f);
    const int16_t rows = in.i16("row count"), columns = in.i16("column count");
    if (in.failed() || rows < 0 || columns < 0 || rows > 1024 || columns > 1024)
        return text_failed(name, in.failed() ? in.message() : "table sizes outside 0..1024");
    terrain_rows = rows;
    terrain_columns = columns;
    // Rows start empty and get their full width only when the file names them, so a row it leaves
    // out has no columns at all.
    terrain_restrictions.assign(static_cast<size_t>(rows), {});
    terrain_records.assign(static_cast<size_t>(rows), {});
    // Rows are read until the file ends, not up to a stated number. A row given twice starts
    // afresh, so the later one wins.
    while (!in.at_end() && !in.failed()) {
        const int16_t row = in.i16("row index"), entries = in.i16("entry count");
        if (in.failed()) break;
        if (row < 0 || row >= rows) return text_failed(name, "a row index outside the table");
        auto& f = terrain_restrictions[static_cast<size_t>(row)];
        auto& r = terrain_records[static_cast<size_t>(row)];
        // Columns that the row does not list keep factor 0 and a default record.
        f.assign(static_cast<size_t>(columns), 0.0f);
        r.assign(static_cast<size_t>(columns), {});
        for (int e = 0; e < entries && !in.failed(); ++e) {
            const int16_t column = in.i16("column");
            const float factor = in.f32("factor");
            VOK_Terrain_Record rec;
            rec.enter_sprite = in.i32(); // the text gives the second integer first
            rec.leave_sprite = in.i32();
            rec.step_sprite = in.i32();
            rec.step_density = in.f32();
            // A short read must stop here, before the column is used as an index.
            if (in.failed()) break;
            if (column < 0 || column >= columns) return text_failed(name, "a column outside the table");
            f[static_cast<size_t>(column)] = factor;
            r[static_cast<size_t>(column)] = rec;
        }
    }
    return in.failed() ? text_failed(name, in.message()) : true;
}

namespace {
// A table given as its size, a line count and that many "index, record" lines; each entry must
// appear. A missing file leaves the table as it is. Returns the fault, empty when there is none.
template <class T>
std::string load_indexed_table(const char* name, const char* what, std::vector<std::unique_ptr<T>>& table) {
    Text_File t(name);
    if (!t.f) return {};
    VOK_Text_In in(t.f);
    const int16_t size = in.i16("table size"), lines = in.i16("line count");
    if (in.failed() || size < 0) return in.failed() ? in.message() : "a negative table size";
    // The old table goes only after a good size was read. A later fault leaves the new one part
    // filled and is returned to the caller.
    table.clear();
    table.resize(static_cast<size_t>(size));
    const std::string index_name = std::string(what) + " index";
    for (int i = 0; i < lines && !in.failed(); ++i) {
        const int16_t index = in.i16(index_name.c_str());
        if (in.failed()) break;
        if (index < 0 || index >= size) return "a " + index_name + " outside the table";
        // The record is read from the same FILE the index came from, so in must not read ahead
        // past the index. A repeated index replaces the earlier record.
        table[static_cast<size_t>(index)] = std::make_unique<T>(t.f, index);
    }
    if (in.failed()) return in.message();
    // The line count does not prove the table complete: size 3 with the indices 0, 1 and 1 passes
    // the loop, and entry 2 is found missing here.
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) return std::string(what) + " " + std::to_string(i) + " is missing";
    return {};
}
} // namespace

bool VOK_Game_World::load_colors_text(const char* name) {
    const std::string fault = load_indexed_table(name, "colour", colors);
    return fault.empty() || text_failed(name, fault);
}

bool VOK_Game_World::load_sounds_text(const char* name) {
    const std::string fault = load_indexed_table(name, "sound", sounds);
    return fault.empty() || text_failed(name, fault);
}

bool VOK_Game_World::load_sprites_text(const char* name) {
    Text_File t(name);
    if (!t.f) return true;
    VOK_Text_In in(t.f);
    // The sounds must have been loaded before, since their table is handed to the sprite reader.
    if (!sprites->load_text(in, data_tables().sounds)) return text_failed(name, sprites->error);
    // Linked as after a data-file load, so that the file written now reads back to the same sprites.
    const VOK_Sprite_Table table = sprites->table();
    for (int32_t i = 0; i < table.count; ++i)
        if (VOK_Sprite* s = table.get(i)) s->resolve_deltas(table);
    return true;
}

bool VOK_Game_World::load_civilizations_text(const char* name) {
    // The definitions read the civilizations together with their master types (the additions table).
    civilization_text_file_ = name;
    // Cleared here already, so the list stays empty when load_civilization_additions_text cannot
    // open the file.
    civilizations.clear();
    return true;
}

bool VOK_Game_World::load_task_lists_text(const char* name) {
    Text_File t(name);
    if (!t.f) return true;
    VOK_Text_In in(t.f);
    if (!task_lists->load_text(in, data_tables())) return text_failed(name, task_lists->error);
    return true;
}

bool VOK_Game_World::load_civilization_additions_text(const char* name) {
    // This is the name load_civilizations_text left behind, so that call must come first; the
    // parameter names only the additions table.
    Text_File civ_file(civilization_text_file_.c_str());
    if (!civ_file.f) return true;
    Text_File type_file(name);
    // Without an additions table the civilizations have no master types: an empty table stands in.
    static const char empty_table[] = "0\n";
    VOK_Text_In civ_in(civ_file.f);
    // The length leaves out the terminating zero, so the reader gets just the digit and the
    // newline.
    VOK_Text_In type_in =
        type_file.f ? VOK_Text_In(type_file.f) : VOK_Text_In(empty_table, sizeof empty_table - 1);
    std::string error;
    const bool ok = vok_load_civilizations_text(
        civ_in, type_in, data_tables(),
        civilization_text_maker ? civilization_text_maker : vok_make_civilization_text, civilizations, error);
    if (!ok) return text_failed(civilization_text_file_.c_str(), error);
    for (size_t i = 0; i < civilizations.size(); ++i)
        if (!civilizations[i])
            return text_failed(civilization_text_file_.c_str(),
                               "civilization " + std::to_string(i) + " is missing");
    return true;
}

bool VOK_Game_World::load_effects_text(const char* name) {
    // A file that cannot be opened gives an empty table.
    Text_File t(name);
    if (!t.f) {
        effects = std::make_unique<VOK_Effect_Table>();
        return true;
    }
    VOK_Text_In in(t.f);
    // The constructor does the reading, so a fault shows only afterwards in the reader's state,
    // when effects already holds the new table.
    effects = std::make_unique<VOK_Effect_Table>(in);
    if (in.failed()) return text_failed(name, in.message());
    return true;
}

bool VOK_Game_World::create_map(const char* terrain_file, const char* border_file, const char* object_file,
                                int tile_width, int tile_height, int elevation_height) {
    // The map reads the sound groups while it builds its tables only.
    std::vector<VOK_Sound*> sound_list;
    for (const auto& s : sounds)
        sound_list.push_back(s.get());
    // The border file goes before the terrain file here, the other way round from this method's
    // own parameters. Both are plain strings, so a swap would still compile.
    map =
        VOK_Map::VOK_Map_from_text(border_file, terrain_file, nullptr, tile_width, tile_height,
                                   elevation_height, sound_list.data(), static_cast<int>(sound_list.size()));
    if (!map) return text_failed(terrain_file, "the map's tables are refused");
    map->world = this;
    // Opened only to see whether it exists; the map is given the name, not this stream.
    Text_File objects_table(object_file);
    if (objects_table.f) map->read_terrain_object_table(object_file);
    return true;
}

bool VOK_Game_World::load_map_text(const char* const files[4]) {
    // The numeric map definitions: land, terrain, object and map list files, handed to the map.
    if (!map || map->make_generator(files[0], files[1], files[2], files[3])) return true;
    std::string error = "refused";
    // The failed make_generator call hands back no reason, so the generator is built once more
    // just to fill in the error text.
    VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_text(files[0], files[1], files[2], files[3],
                                                                 &error);
    return text_failed("the numeric map definitions", error);
}

bool VOK_Game_World::load_object_groups_text(const char* name) {
    Text_File t(name);
    if (!t.f) return true;
    VOK_Text_In in(t.f);
    const int16_t lines = in.i16("line count"), count = in.i16("group count");
    if (in.failed() || count < 0)
        return text_failed(name, in.failed() ? in.message() : "a negative group count");
    object_groups.assign(static_cast<size_t>(count), {});
    for (int i = 0; i < lines; ++i) {
        if (in.at_end()) break;
        const int16_t index = in.i16("group index");
        char group_name[64];
        // A short or bad line ends the reading of names without refusing the table; groups not
        // reached stay as assign made them.
        if (in.failed() || index < 0 || index >= count) break;
        if (!in.word(group_name, sizeof group_name, "group name")) break;
        VOK_Object_Group& g = object_groups[static_cast<size_t>(index)];
        g.id = index;
        g.name = group_name;
        g.has_name = true;
    }
    // The members are civilization 0's master types of each group, in type order, at most 50.
    if (!civilizations.empty() && civilizations[0]) {
        for (const auto& type : civilizations[0]->master_types) {
            // A type whose group number lies beyond the table joins no group.
            if (!type || type->object_group >= object_groups.size()) continue;
            auto& members = object_groups[type->object_group].members;
            if (members.size() < 50) members.push_back(type->id);
        }
    }
    return true;
}
