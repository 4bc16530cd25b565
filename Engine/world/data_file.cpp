// The main data file: its frame and the order of its sections. Each section's layout belongs to the
// class that reads it; this file checks the counts the frame itself carries.
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/map/map.h"
#include "Engine/sound/sound.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Platform/file.h"

#include <cstring>

namespace {

// Eight bytes with the closing zero included; the loader compares the full eight with memcmp and
// save_data_body writes the same eight.
constexpr char data_file_tag[8] = {'V', 'E', 'R', ' ', '5', '.', '9', '\0'};
// The terrain tables are small (terrain restrictions by terrain); larger counts are refused so that a
// damaged file cannot ask for gigabytes.
constexpr int16_t terrain_table_limit = 1024;

// Everything a data file defines, read aside so that a refused file leaves the world as it was.
struct Definitions {
    int32_t values[4] = {};
    int16_t rows = 0, columns = 0;
    // One row per terrain restriction. A row stays empty when its marker in the file is zero, and
    // save_data_body turns an empty row back into a zero marker.
    std::vector<std::vector<float>> factors;
    std::vector<std::vector<VOK_Terrain_Record>> records;
    std::vector<std::unique_ptr<VOK_Color_Remap>> colors;
    std::vector<std::unique_ptr<VOK_Sound>> sounds;
    // Entry i is sounds[i].get(). The sound table and the map reader get this vector's storage, so
    // it must not grow after section 6.
    std::vector<VOK_Sound*> sound_ptrs;
    std::unique_ptr<VOK_Sprite_List> sprites = std::make_unique<VOK_Sprite_List>();
    std::unique_ptr<VOK_Map> map;
    std::unique_ptr<VOK_Effect_Table> effects;
    std::vector<VOK_Object_Group> groups;
    std::unique_ptr<VOK_Task_List_Set> task_lists = std::make_unique<VOK_Task_List_Set>();
    std::vector<std::unique_ptr<VOK_Civilization>> civilizations;
};

// Two flags are needed because some sections read through the VOK_Data_In and others, such as
// colours, sounds and the map, read the stream handle directly.
bool stream_failed(const VOK_Data_In& in) {
    return in.failed() || VOK_Save_Stream::read_error;
}

} // namespace

// Returns 1 or 0, with the reason for a 0 left in data_error_. Once the stream is open,
// load_data_stream takes over fd and closes it.
int VOK_Game_World::load_data_file(const char* file_name, VOK_Sound_System* system,
                                   VOK_Comm_Handler* handler) {
    VOK_Sim_Scope scope(context_);
    data_error_.clear();
    next_object_id = 0;
    const int fd = VOK_Save_Stream::open(file_name, plat_o_rdonly);
    if (fd < 0) {
        data_error_ = std::string("cannot open ") + file_name;
        return 0;
    }
    return load_data_stream(fd, system, handler);
}

// Works like load_data_file but on bytes in memory; both meet in load_data_stream, so a file and
// its bytes go through the same checks.
int VOK_Game_World::load_data_memory(const void* data, int size, VOK_Sound_System* system,
                                     VOK_Comm_Handler* handler) {
    VOK_Sim_Scope scope(context_);
    data_error_.clear();
    next_object_id = 0;
    const int fd = VOK_Save_Stream::open_memory(data, size);
    if (fd < 0) {
        data_error_ = "cannot read the data file's bytes";
        return 0;
    }
    return load_data_stream(fd, system, handler);
}

// Takes over fd: it is closed here both when the tag is wrong and after the body has been read, so
// callers must not close it again.
int VOK_Game_World::load_data_stream(int fd, VOK_Sound_System* system, VOK_Comm_Handler* handler) {
    VOK_Stream_In in(fd);
    char tag[8] = {};
    in.read(tag, 8);
    if (stream_failed(in) || std::memcmp(tag, data_file_tag, 8) != 0) {
        VOK_Save_Stream::close(fd);
        data_error_ = "not a main data file: the tag is not \"VER 5.9\"";
        return 0;
    }
    const bool ok = load_data_body(in, fd, system, handler);
    VOK_Save_Stream::close(fd);
    return ok ? 1 : 0;
}

// Sections are read strictly in file order because later ones need earlier ones: sprites and the
// map take the sounds, task lists take sprites and sounds, and civilizations take those three
// tables. Results gather in d and move into the world after the last check.
bool VOK_Game_World::load_data_body(VOK_Data_In& in, int stream, VOK_Sound_System* system,
                                    VOK_Comm_Handler* handler) {
    Definitions d;
    // Replaces the plain set that Definitions made, so that the lists are built with this world's
    // task_list_maker.
    d.task_lists = std::make_unique<VOK_Task_List_Set>(task_list_maker);
    // Keeps the first reason, since data_error_ was emptied before the load began, and adds the
    // reader's own message after a colon. It returns false so that a check can refuse and leave in
    // one statement.
    auto refuse = [&](const char* what) {
        if (data_error_.empty()) {
            data_error_ = what;
            if (!in.message().empty()) data_error_ += std::string(": ") + in.message();
        }
        return false;
    };

    // 2, 3: the civilization count (checked against section 12) and the four values.
    const int16_t civ_count = in.i16();
    for (auto& v : d.values)
        v = in.i32();
    if (stream_failed(in)) return refuse("the file header is cut short");

    // 4: terrain tables.
    d.rows = in.i16();
    d.columns = in.i16();
    // Tested before the casts to size_t, where a negative count would turn into a huge one. 1024
    // still passes and 1025 is refused, so a table has at most 1024 * 1024 = 1,048,576 cells.
    if (d.rows < 0 || d.columns < 0 || d.rows > terrain_table_limit || d.columns > terrain_table_limit)
        return refuse("terrain table sizes out of range");
    // Markers and rows are in the file when both counts are above zero, the same test
    // save_data_body makes. With 5 rows and 0 columns nothing more is read here.
    if (d.rows > 0 && d.columns > 0) {
        // The file holds the factor markers of the whole table, then the record markers. The
        // second array is read to keep the position in the stream; the first decides which rows
        // follow.
        std::vector<int32_t> factor_markers(static_cast<size_t>(d.rows)),
            record_markers(static_cast<size_t>(d.rows));
        for (auto& m : factor_markers)
            m = in.i32();
        for (auto& m : record_markers)
            m = in.i32();
        d.factors.resize(static_cast<size_t>(d.rows));
        d.records.resize(static_cast<size_t>(d.rows));
        for (int r = 0; r < d.rows && !stream_failed(in); ++r) {
            // A row with a zero marker has no data in the file. With markers 1, 0, 1 the next
            // bytes after row 0 belong to row 2, and row 1 stays empty.
            if (!factor_markers[static_cast<size_t>(r)]) continue;
            auto& f = d.factors[static_cast<size_t>(r)];
            auto& rec = d.records[static_cast<size_t>(r)];
            f.resize(static_cast<size_t>(d.columns));
            rec.resize(static_cast<size_t>(d.columns));
            // Within a row the factors of every column come first, then the records of every
            // column.
            for (auto& v : f)
                v = in.f32();
            for (auto& v : rec) {
                v.leave_sprite = in.i32();
                v.enter_sprite = in.i32();
                v.step_sprite = in.i32();
                v.step_density = in.f32();
            }
        }
    }
    if (stream_failed(in)) return refuse("the terrain tables are cut short");

    // 5: colours.
    const int16_t colours = in.i16();
    if (colours < 0) return refuse("a negative colour count");
    // Stops at the first failed read, so a large count in a short file does not build thousands of
    // entries. Each colour reads from the raw handle, which has to stand at the same position as
    // the reader.
    for (int i = 0; i < colours && !stream_failed(in); ++i)
        d.colors.push_back(std::make_unique<VOK_Color_Remap>(stream));
    if (stream_failed(in)) return refuse("the colours are cut short");

    // 6: sound groups, built on the sound system.
    const int16_t sound_count = in.i16();
    if (sound_count < 0) return refuse("a negative sound count");
    for (int i = 0; i < sound_count && !stream_failed(in); ++i) {
        d.sounds.push_back(std::make_unique<VOK_Sound>(stream, system));
        d.sound_ptrs.push_back(d.sounds.back().get());
    }
    if (stream_failed(in)) return refuse("the sound groups are cut short");
    // Made after the loop, because push_back can move the vector's storage and leave an earlier
    // pointer stale.
    const VOK_Sound_Table sound_table{d.sound_ptrs.data(), static_cast<int32_t>(d.sound_ptrs.size())};

    // 7: sprites (the list reads its presence markers and links the deltas).
    if (!d.sprites->load(in, sound_table, &color_table_) || stream_failed(in)) {
        // The list's own error text is used here in place of refuse, since it knows which part of
        // the sprites went wrong.
        data_error_ = "the sprites are refused: " + d.sprites->error;
        return false;
    }
    const VOK_Sprite_Table sprite_table = d.sprites->table();

    // 8: the map block.
    d.map = VOK_Map::VOK_Map_from_stream(stream, d.sound_ptrs.data(), static_cast<int>(d.sound_ptrs.size()),
                                         1, this);
    if (!d.map || stream_failed(in)) return refuse("the map block is refused");

    // 9: effects.
    d.effects = std::make_unique<VOK_Effect_Table>(in);
    if (stream_failed(in)) return refuse("the effect table is refused");

    // 10: object groups.
    const int16_t group_count = in.i16();
    if (group_count < 0) return refuse("a negative object group count");
    d.groups.resize(static_cast<size_t>(group_count));
    for (auto& g : d.groups) {
        g.id = in.i16();
        // A length of 0 means the group has no name, and has_name is then not set. The length has
        // 16 bits, so a name takes at most 32767 bytes.
        const int16_t l = in.i16();
        if (l < 0) return refuse("a negative object group name length");
        if (l > 0) {
            g.name.assign(static_cast<size_t>(l), '\0');
            in.read(g.name.data(), g.name.size());
            g.has_name = true;
        }
        const int16_t k = in.i16();
        if (k < 0) return refuse("a negative object group member count");
        g.members.resize(static_cast<size_t>(k));
        for (auto& m : g.members)
            m = in.i16();
        // Tested inside the loop, so that a cut file stops at the group where it ends instead of
        // sizing the remaining ones.
        if (stream_failed(in)) return refuse("the object groups are cut short");
    }

    // 11: task lists.
    VOK_Data_Tables tables{sprite_table, sound_table, {}};
    // The task list member of the tables is still empty during this load; it is filled just below,
    // before a civilization asks for it.
    if (!d.task_lists->load(in, tables) || stream_failed(in)) {
        data_error_ = "the task lists are refused: " + d.task_lists->error;
        return false;
    }
    tables.task_lists = d.task_lists->table();

    // 12: civilizations; the count must repeat section 2's.
    const int16_t civs = in.i16();
    if (civs != civ_count || civs < 0) return refuse("the civilization counts differ");
    for (int i = 0; i < civs && !stream_failed(in); ++i) {
        // The kind byte is read here, ahead of the civilization's own data, because it decides
        // which maker builds the object.
        const uint8_t kind = in.u8();
        std::unique_ptr<VOK_Civilization> civ;
        // When a maker is set it is asked for every kind, 0 included. Without one, kind 0 gives a
        // plain VOK_Civilization and other kinds are refused through the null pointer.
        if (civilization_stream_maker)
            civ = civilization_stream_maker(in, kind);
        else if (kind == 0)
            civ = std::make_unique<VOK_Civilization>(in);
        if (!civ) return refuse("a civilization of a kind this world cannot make");
        civ->kind = kind;
        civ->load_master_types(in, tables);
        d.civilizations.push_back(std::move(civ));
    }
    if (stream_failed(in)) return refuse("the civilizations are refused");
    // A file is rewritten from what was read: bytes after the last section would be lost.
    if (!data_file_continues() && !in.at_end()) return refuse("bytes follow the last section");

    // Accepted whole: the definitions replace the world's.
    clear();
    // clear() has to come before these moves: it ends the old players and objects while the
    // civilizations, sounds and map they were made with still exist.
    for (int i = 0; i < 4; ++i)
        data_file_values[i] = d.values[i];
    terrain_rows = d.rows;
    terrain_columns = d.columns;
    terrain_restrictions = std::move(d.factors);
    terrain_records = std::move(d.records);
    colors = std::move(d.colors);
    // Built over the world's own vector after the move, because d.colors goes away with d.
    color_table_ = VOK_Id_Table<VOK_Color_Remap>::over(colors);
    // The move hands over the owning pointers and leaves the sounds at their addresses, so
    // pointers taken from sound_ptrs during the load still point at them.
    sounds = std::move(d.sounds);
    sprites = std::move(d.sprites);
    map = std::move(d.map);
    effects = std::move(d.effects);
    object_groups = std::move(d.groups);
    task_lists = std::move(d.task_lists);
    civilizations = std::move(d.civilizations);
    sound_system = system;
    comm = handler;
    command_processor = make_command_processor(handler);
    return true;
}

// Errors while writing gather in write_error, which is therefore zeroed first. save_data_body
// itself returns nothing.
int VOK_Game_World::write_data_file(const char* file_name) {
    VOK_Sim_Scope scope(context_);
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(file_name, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return 0;
    VOK_Stream_Out out(fd);
    save_data_body(out, fd);
    // Closed before write_error is judged, so that a failure in the close itself also makes the
    // result 0.
    const int closed = VOK_Save_Stream::close(fd);
    return closed == 0 && !VOK_Save_Stream::write_error ? 1 : 0;
}

int VOK_Game_World::write_data_memory(std::vector<uint8_t>* bytes) {
    VOK_Sim_Scope scope(context_);
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create_memory();
    VOK_Stream_Out out(fd);
    save_data_body(out, fd);
    const int closed = VOK_Save_Stream::close(fd);
    if (closed != 0 || VOK_Save_Stream::write_error) return 0;
    // Reached after success alone, so the caller's vector is untouched on failure. Null is allowed
    // when just the result matters.
    if (bytes) *bytes = VOK_Save_Stream::memory_written();
    return 1;
}

// Must write the sections in the order load_data_body reads them. Counts are stored in 16 bits, so
// a list may hold at most 32767 entries for the loader to accept it.
void VOK_Game_World::save_data_body(VOK_Data_Out& out, int stream) const {
    out.write(data_file_tag, 8);
    // Written again just before the civilizations; the loader refuses a file whose two counts
    // differ.
    out.i16(static_cast<int16_t>(civilizations.size()));
    for (int32_t v : data_file_values)
        out.i32(v);
    out.i16(terrain_rows);
    out.i16(terrain_columns);
    if (terrain_rows > 0 && terrain_columns > 0) {
        // Markers come from the tables themselves: 1 for a row that holds values, 0 for an empty
        // row or one past the table's end.
        for (int r = 0; r < terrain_rows; ++r)
            out.i32(r < static_cast<int>(terrain_restrictions.size()) &&
                    !terrain_restrictions[static_cast<size_t>(r)].empty());
        for (int r = 0; r < terrain_rows; ++r)
            out.i32(r < static_cast<int>(terrain_records.size()) &&
                    !terrain_records[static_cast<size_t>(r)].empty());
        for (int r = 0; r < terrain_rows && r < static_cast<int>(terrain_restrictions.size()); ++r) {
            const auto& f = terrain_restrictions[static_cast<size_t>(r)];
            if (f.empty()) continue;
            for (float v : f)
                out.f32(v);
            // Needs a records row wherever a factor row is filled. The loader keeps this by sizing
            // both tables together.
            for (const auto& rec : terrain_records[static_cast<size_t>(r)]) {
                out.i32(rec.leave_sprite);
                out.i32(rec.enter_sprite);
                out.i32(rec.step_sprite);
                out.f32(rec.step_density);
            }
        }
    }
    out.i16(static_cast<int16_t>(colors.size()));
    for (const auto& c : colors)
        c->save(stream);
    out.i16(static_cast<int16_t>(sounds.size()));
    for (const auto& s : sounds)
        s->save(stream);
    sprites->save(out);
    if (map) {
        map->save(stream);
    } else {
        // The loader reads a map block without a marker, so a world without a map still has to
        // write one. The effects below follow the same rule.
        VOK_Map blank;
        blank.save(stream);
    }
    if (effects)
        effects->save(out);
    else
        VOK_Effect_Table().save(out);
    out.i16(static_cast<int16_t>(object_groups.size()));
    for (const auto& g : object_groups) {
        out.i16(g.id);
        out.i16(static_cast<int16_t>(g.has_name ? g.name.size() : 0));
        if (g.has_name) out.write(g.name.data(), g.name.size());
        out.i16(static_cast<int16_t>(g.members.size()));
        for (int16_t m : g.members)
            out.i16(m);
    }
    task_lists->save(out);
    out.i16(static_cast<int16_t>(civilizations.size()));
    // No kind byte is written here, so the civilization's own save has to begin with it for the
    // loader to read it back.
    for (const auto& c : civilizations)
        c->save(out);
}
