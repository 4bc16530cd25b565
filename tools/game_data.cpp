/*
 * Moves one Game_Data between three forms: a folder of text tables, section bytes in memory, and a
 * save stream file. load_game_data fills it from text, game_data_sections and write_game_data both
 * put it out through write_sections, and read_game_data brings it back through read_sections. The
 * two section functions have to keep the same order, since each reader starts where the one before
 * it stopped. The order also follows the references: sounds come before sprites, and both before
 * the task lists and master types that look them up through tables().
 */
#include "tools/game_data.h"

#include "Engine/data/data_io.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/sound/sound.h"
#include "Game/units/morak_civilization.h"
#include "Game/units/morak_task_list.h"
#include "Game/world/morak_effect_table.h"
#include "Platform/file.h"

namespace {
// A development table read whole through the platform's file layer.
struct File {
    // text has to stay declared before ok: members are initialised in this order, and the
    // initialiser of ok fills text.
    std::string text;
    bool ok;
    explicit File(const std::string& path) : ok(plat_read_whole_file(path.c_str(), &text, 64u << 20)) {}
    VOK_Text_In reader() const { return VOK_Text_In(text.data(), text.size()); }
};

// The sound groups as the main data file holds them: a count, then each group's record.
void write_sounds(const Game_Data& data, VOK_Data_Out& out) {
    out.i16(static_cast<int16_t>(data.world.sounds.size()));
    for (const auto& s : data.world.sounds) {
        Byte_Writer w;
        s->save(w);
        out.write(w.data().data(), w.data().size());
    }
}

// Takes each record in two reads, because its length is known only once the header has given the
// item count.
bool read_sounds(Game_Data& data, VOK_Data_In& in, std::string& error) {
    const int16_t count = in.i16();
    // The count is held against what the section can still hold before anything is built from it;
    // after a failure the loop below does not run.
    if (!in.failed() && (count < 0 || !in.can_hold(count, VOK_Sound::record_header_size)))
        in.fail("a sound group count the section cannot hold");
    data.world.sounds.clear();
    for (int i = 0; i < count && !in.failed(); ++i) {
        std::vector<uint8_t> record(VOK_Sound::record_header_size);
        in.read(record.data(), record.size());
        // The item count is little-endian in bytes 4 and 5: 02 01 gives 0x0102, or 258, and FF FF
        // gives -1, which the next test refuses.
        const int16_t items = static_cast<int16_t>(record[4] | record[5] << 8);
        if (in.failed() || items < 0 || !in.can_hold(items, VOK_Sound::record_item_size)) {
            in.fail("a sound group with more items than the section holds");
            break;
        }
        record.resize(record.size() + static_cast<size_t>(items) * VOK_Sound::record_item_size);
        in.read(record.data() + VOK_Sound::record_header_size, record.size() - VOK_Sound::record_header_size);
        Byte_Reader r(record.data(), record.size());
        data.world.sounds.push_back(std::make_unique<VOK_Sound>(r, nullptr));
        // A group's id must equal its position: the first record carries 0, the next 1. A gap, a
        // repeat or a swap is refused.
        if (!r.ok() || data.world.sounds.back()->get_id() != i) in.fail("a sound group out of its place");
    }
    if (in.failed()) {
        error = "sound groups: " + (in.message().empty() ? std::string("cut short") : in.message());
        return false;
    }
    return true;
}

void write_sections(const Game_Data& data, VOK_Data_Out& out) {
    write_sounds(data, out);
    data.sprites.save(out);
    // The reader expects an effect table at this place, so a world without one writes a
    // default-made table to keep the sections in step.
    if (data.world.effects)
        data.world.effects->save(out);
    else
        VOK_Effect_Table().save(out);
    data.task_lists.save(out);
    out.i16(static_cast<int16_t>(data.world.civilizations.size()));
    for (const auto& civ : data.world.civilizations)
        civ->save(out);
    data.world.save_research_data(out);
    data.world.save_building_overlays(out);
}

bool read_sections(Game_Data& data, VOK_Data_In& in, std::string& error) {
    if (!read_sounds(data, in, error)) return false;
    if (!data.sprites.load(in, data.tables().sounds, nullptr)) {
        error = "sprite section: " + data.sprites.error;
        return false;
    }
    {
        // The table is built aside and moved in only after the stream check, so a refused one does
        // not replace the table already held.
        auto effects = std::make_unique<MORAK_Effect_Table>(in);
        if (in.failed()) {
            error = "effect table: " + (in.message().empty() ? std::string("cut short") : in.message());
            return false;
        }
        data.world.effects = std::move(effects);
    }
    if (!data.task_lists.load(in, data.tables())) {
        error = "task list section: " + data.task_lists.error;
        return false;
    }
    const int16_t count = in.i16();
    if (count < 0) in.fail("a negative civilization count");
    data.world.civilizations.clear();
    for (int i = 0; i < count && !in.failed(); ++i) {
        // The kind picks the class before the rest of the record is read: 1 makes a
        // MORAK_Civilization and 0 a VOK_Civilization.
        const uint8_t kind = in.u8();
        std::unique_ptr<VOK_Civilization> civ;
        if (kind == 1)
            civ = std::make_unique<MORAK_Civilization>(in);
        else if (kind == 0)
            civ = std::make_unique<VOK_Civilization>(in);
        else
            in.fail("a civilization of an unknown kind");
        if (civ && !in.failed()) civ->load_master_types(in, data.tables());
        if (civ) data.world.civilizations.push_back(std::move(civ));
    }
    if (in.failed()) {
        error = "civilization " + std::to_string(data.world.civilizations.size() - 1) + ": " +
                (in.message().empty() ? "cut short" : in.message());
        return false;
    }
    data.world.load_research_data(in);
    if (in.failed()) {
        error =
            "research list or tech tree: " + (in.message().empty() ? std::string("cut short") : in.message());
        return false;
    }
    // The overlay section may be absent: a file that ends after the research data is complete and
    // loads without it.
    if (!in.at_end()) data.world.load_building_overlays(in, data.tables().sprites);
    if (in.failed()) {
        error = "building overlays: " + in.message();
        return false;
    }
    return true;
}
} // namespace

Game_Data::Game_Data() : task_lists(MORAK_Task_List::make) {}

// Built afresh from the present contents at each call; the loaders ask again at each step so that
// it covers what the earlier steps brought in.
VOK_Data_Tables Game_Data::tables() const {
    VOK_Data_Tables t;
    t.sprites = sprites.table();
    t.sounds = VOK_Sound_Table::over(world.sounds);
    t.task_lists = task_lists.table();
    return t;
}

// For dir "content/data" the sound listing is content/data/../definitions/sounds.txt, that is
// content/definitions/sounds.txt. The first failure ends the load, with the parts read before it
// still in out.
bool load_game_data(const std::string& dir, Game_Data& out, std::string& error) {
    // The sound groups' listing is the main data file's, beside this folder.
    if (!out.world.load_sounds_text((dir + "/../definitions/sounds.txt").c_str())) {
        error = out.world.data_file_error();
        return false;
    }
    {
        File f(dir + "/sprites.txt");
        VOK_Text_In in = f.reader();
        if (!f.ok || !out.sprites.load_text(in, out.tables().sounds)) {
            error = "sprites.txt: " + (f.ok ? out.sprites.error : std::string("cannot be read"));
            return false;
        }
    }
    {
        File f(dir + "/tasks.txt");
        VOK_Text_In in = f.reader();
        if (!f.ok || !out.task_lists.load_text(in, out.tables())) {
            error = "tasks.txt: " + (f.ok ? out.task_lists.error : std::string("cannot be read"));
            return false;
        }
    }
    {
        File f(dir + "/effects.txt");
        VOK_Text_In in = f.reader();
        auto effects = std::make_unique<MORAK_Effect_Table>(in);
        if (!f.ok || in.failed()) {
            error = "effects.txt: " + (f.ok ? in.message() : std::string("cannot be read"));
            return false;
        }
        out.world.effects = std::move(effects);
    }
    File civs(dir + "/civilizations.txt");
    File types(dir + "/master_types.txt");
    if (!civs.ok || !types.ok) {
        error = "civilizations.txt or master_types.txt cannot be read";
        return false;
    }
    VOK_Text_In civ_in = civs.reader(), type_in = types.reader();
    if (!vok_load_civilizations_text(civ_in, type_in, out.tables(), morak_make_civilization_text,
                                     out.world.civilizations, error)) {
        error = "civilizations.txt, master_types.txt: " + error;
        return false;
    }
    // A null entry has to be refused here, because write_sections calls save through every pointer
    // in this list.
    for (size_t i = 0; i < out.world.civilizations.size(); ++i)
        if (!out.world.civilizations[i]) {
            error = "civilizations.txt: civilization " + std::to_string(i) + " is missing";
            return false;
        }
    // The research table's name and the seven data-file settings, as the text listing gives them.
    const std::string listing = "researches.txt 25 3 6 300 600 3 6";
    VOK_Text_In listing_in(listing.data(), listing.size());
    if (!out.world.init_research_from_text(listing_in, dir, error)) return false;
    // The building types' overlays resolve through this data's sprites, which the world does not hold.
    File overlays(dir + "/building_overlays.txt");
    VOK_Text_In overlay_in = overlays.reader();
    if (!overlays.ok || !out.world.load_building_overlays_text(overlay_in, out.tables().sprites, error)) {
        error = "building_overlays.txt: " + (overlays.ok ? error : std::string("cannot be read"));
        return false;
    }
    return true;
}

std::vector<uint8_t> game_data_sections(const Game_Data& data) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    write_sections(data, out);
    return w.take();
}

bool write_game_data(const std::string& path, const Game_Data& data, std::string& error) {
    // write_error is static and may still hold an earlier failure, so it is cleared before this
    // file is begun.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) {
        error = "cannot create " + path;
        return false;
    }
    VOK_Stream_Out out(fd);
    write_sections(data, out);
    // write_sections returns no result; a failed write is seen through write_error, which is read
    // after the close, whose own result counts as well.
    const int closed = VOK_Save_Stream::close(fd);
    if (VOK_Save_Stream::write_error || closed < 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool read_game_data(const std::string& path, Game_Data& out, std::string& error) {
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) {
        error = "cannot open " + path;
        return false;
    }
    VOK_Stream_In in(fd);
    // The result is kept until the stream is closed, so a refused file does not leave its
    // descriptor open. After a refusal out may be partly filled.
    const bool ok = read_sections(out, in, error);
    VOK_Save_Stream::close(fd);
    return ok;
}
