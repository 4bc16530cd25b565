/*
 * Holds one scenario in memory and moves it to and from a binary record. The writer and the loader
 * walk the same fields in the same order with no tags between them, so a change to one needs the
 * matching change in the other. Saving first refreshes the picture and the computer-player files
 * from disk, then hands over to the plain writer. Loading starts from the defaults, stops at
 * refused input and finally lets language texts replace stored names and texts. Setters that take
 * a player or slot number ignore one outside the arrays.
 */
#include "Engine/world/scenario.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/file.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/world/game_world.h"
#include "Platform/paths.h"

#include <cstring>

namespace {

// A name field: 16-bit length without the terminator, then the bytes.
void write_name(VOK_Data_Out& out, const std::string& s) {
    // The cut matches the limit in read_name, so a name written here is not refused for its length
    // on loading: 300 bytes are stored as the first 223.
    const size_t n = s.size() > VOK_Scenario::max_name ? VOK_Scenario::max_name : s.size();
    out.i16(static_cast<int16_t>(n));
    out.write(s.data(), n);
}

std::string read_name(VOK_Data_In& in) {
    const int16_t n = in.i16();
    // Tested before the string is sized, because a negative length cast to size_t would ask for an
    // enormous allocation.
    if (n < 0 || n > VOK_Scenario::max_name) {
        in.fail("a name longer than 223 bytes");
        return {};
    }
    std::string s(static_cast<size_t>(n), '\0');
    in.read(s.data(), s.size());
    if (s.find('\0') != std::string::npos) in.fail("a name that holds a zero byte");
    return s;
}

// Null gives an empty name; a longer text keeps its first 223 bytes, the most a record's name
// field takes.
std::string cut_name(const char* text) {
    std::string s = text ? text : "";
    if (s.size() > VOK_Scenario::max_name) s.resize(VOK_Scenario::max_name);
    return s;
}

// The whole file at a Windows-style path; false when it cannot be read.
bool read_whole(const std::string& path, std::vector<uint8_t>& out) {
    // Opening creates a missing file: ask first.
    if (!VOK_File::exists(path.c_str())) return false;
    VOK_File f;
    if (!f.open(path.c_str())) return false;
    // An empty file skips the read and counts as success with no bytes. One above 16 MB is
    // refused, and out is assigned only on success, so a caller keeps its former bytes after a
    // failure.
    std::vector<uint8_t> bytes(static_cast<size_t>(f.size > 0 ? f.size : 0));
    const bool ok = bytes.size() <= static_cast<size_t>(VOK_Scenario::max_content) &&
                    (bytes.empty() || f.read(bytes.data(), static_cast<int>(bytes.size())));
    f.close();
    if (ok) out = std::move(bytes);
    return ok;
}

// Indexed by file kind: 0 build list, 1 city plan, 2 rule script.
const char* const ai_extensions[3] = {".ai", ".cty", ".per"};

} // namespace

// Empty when no lookup is installed or it answers 0 or less; callers take that as "keep what you
// have".
std::string VOK_Scenario::language_text(int id) {
    char buffer[4097] = {};
    if (!language_string || language_string(id, buffer, sizeof buffer) <= 0) return {};
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

VOK_Scenario::VOK_Scenario(VOK_Game_World* world_) : events(world_), world(world_) {
    // set_defaults leaves name_ids alone, so they get their "no language text" value of -1
    // separately below.
    set_defaults();
    for (int i = 0; i < player_slots; ++i)
        name_ids[i] = -1;
}

// Defined here because the header only forward-declares VOK_Bitmap, and destroying the unique_ptr
// needs the complete type.
VOK_Scenario::~VOK_Scenario() = default;

void VOK_Scenario::set_defaults() {
    std::string t4014 = language_text(4014), t4015 = language_text(4015);
    // write_ai_file cuts both texts to the same 30 bytes before comparing names with them. The two
    // limits must stay equal, or a long default text would no longer be recognised.
    if (t4014.size() > 30) t4014.resize(30);
    if (t4015.size() > 30) t4015.resize(30);
    for (int i = 0; i < text_slots; ++i) {
        texts[i].reset();
        text_ids[i] = -1;
    }
    description.clear();
    for (int i = 0; i < 4; ++i)
        file_names[i] = t4014;
    for (int i = 0; i < player_slots; ++i) {
        player_types[i] = human_values[i] = civilizations[i] = active_values[i] = 0;
        player_names[i].clear();
        ai_files[i][0] = {t4015, {}};
        ai_files[i][1] = {t4014, {}};
        ai_files[i][2] = {"RandomGame", {}};
        ai_types[i] = 1;
    }
}

// ---- record ----

void VOK_Scenario::save(VOK_Data_Out& out) {
    if (plat_is_bare_name(file_names[3].c_str())) {
        const std::string path = picture_folder + file_names[3] + ".bmp";
        if (VOK_File::exists(path.c_str())) {
            auto p = std::make_unique<VOK_Bitmap>(path.c_str(), -1, 0, nullptr, 0);
            // A bitmap that comes out empty does not replace the picture already held.
            if (p->kind != VOK_Bitmap::kind_empty) picture = std::move(p);
        }
    }
    // The result of read_whole is ignored on purpose: where a file cannot be read, the contents
    // embedded earlier stay and are written again.
    for (auto& player : ai_files)
        for (int k = 0; k < 3; ++k)
            if (!player[k].name.empty() && plat_is_bare_name(player[k].name.c_str()))
                read_whole(ai_folder + player[k].name + ai_extensions[k], player[k].contents);
    write(out);
}

const char* VOK_Scenario::write_ai_file(int n, int kind, int flag) {
    static const char* const temp_names[3] = {"temp_buildlist", "temp_CityPlan", "temp_AiRules"};
    if (kind < 0 || kind > 2) kind = 0;
    // The returned pointer refers to this per-kind string, so it holds only until the next call
    // for the same kind, even for another player.
    std::string& result = ai_file_results[kind];
    result.clear();
    if (!in_range(n)) return result.c_str();
    const Ai_File& file = ai_files[n][kind];
    const bool bare = plat_is_bare_name(file.name.c_str());
    if (world && world->get_services().in_editor()) {
        if (bare) result = file.name;
        return result.c_str();
    }
    std::string t4015 = language_text(4015), t4014 = language_text(4014);
    if (t4015.size() > 30) t4015.resize(30);
    if (t4014.size() > 30) t4014.resize(30);
    if (flag == 1) {
        // A private folder and a fresh file: never a fixed name in the shared temporary folder.
        const std::string folder = plat_private_temp_dir();
        // With embedded contents, player 3's city plan goes to "temp_CityPlan3.tmp" in the private
        // folder. If there is no folder or the write fails, control falls through to the names
        // below.
        if (!file.contents.empty() && !folder.empty()) {
            const std::string path = folder + temp_names[kind] + std::to_string(n) + ".tmp";
            if (plat_write_new_file(path, file.contents.data(), file.contents.size())) {
                result = path;
                return result.c_str();
            }
        }
    }
    // The build list name decides for all three kinds. While it is still a default text, a city
    // plan or rule script is also answered by its plain name, without folder or extension.
    const std::string& build_list = ai_files[n][0].name;
    // Tested only now because embedded contents need no lookup by name: a name that is not bare
    // can still have been answered with a temporary file above.
    if (!bare) return result.c_str();
    if (build_list != t4014 && build_list != t4015)
        result = ai_folder + file.name + ai_extensions[kind];
    else
        result = file.name;
    return result.c_str();
}

void VOK_Scenario::write(VOK_Data_Out& out) const {
    out.f32(written_version());
    for (const std::string& name : player_names) {
        char buffer[256] = {};
        // At most 255 bytes are copied into the zeroed 256-byte field, so a terminator always
        // remains.
        std::memcpy(buffer, name.data(), name.size() < 255 ? name.size() : 255);
        out.write(buffer, 256);
    }
    for (int32_t id : name_ids)
        out.i32(id);
    for (int i = 0; i < player_slots; ++i) {
        out.i32(active_values[i]);
        out.i32(human_values[i]);
        out.i32(civilizations[i]);
        out.i32(player_types[i]);
    }
    out.u8(static_cast<uint8_t>(end_flag));
    events.save(out);
    write_name(out, description);
    for (int32_t id : text_ids)
        out.i32(id);
    for (const auto& t : texts) {
        if (!t) {
            out.i16(0);
            continue;
        }
        // The count includes the terminator: "abc" is written as 4, three bytes and a zero. An
        // empty but present text gives 1, which keeps it distinct from an absent one, written as
        // 0. The cap keeps the count within int16_t, leaving room for 32766 bytes of text.
        const size_t n = t->size() + 1 > 32767 ? 32767 : t->size() + 1;
        out.i16(static_cast<int16_t>(n));
        out.write(t->data(), n - 1);
        out.u8(0);
    }
    for (const std::string& f : file_names)
        write_name(out, f);
    auto sink = [&out](const void* data, size_t n) { out.write(data, n); };
    if (picture) {
        picture->write_record(sink);
    } else {
        // An empty picture: kind 0, no size, rows top-down.
        out.i32(0);
        out.i32(0);
        out.i32(0);
        out.i16(1);
    }
    // Names are grouped by kind across the players, while the sizes and contents that follow are
    // grouped by player; load mirrors both orders.
    for (int k = 0; k < 3; ++k)
        for (const auto& player : ai_files)
            write_name(out, player[k].name);
    for (const auto& player : ai_files) {
        for (const Ai_File& f : player)
            out.i32(static_cast<int32_t>(f.contents.size()));
        for (const Ai_File& f : player)
            out.write(f.contents.data(), f.contents.size());
    }
    for (uint8_t t : ai_types)
        out.u8(t);
    out.i32(-99);
}

// Fields are filled as they are read, so a false return leaves the record partly overwritten.
bool VOK_Scenario::load(VOK_Data_In& in) {
    set_defaults();
    version = in.f32();
    for (std::string& name : player_names) {
        // One byte more than is read, so a field without any zero still ends in a terminator.
        char buffer[257] = {};
        in.read(buffer, 256);
        name = buffer;
    }
    for (int32_t& id : name_ids)
        id = in.i32();
    for (int i = 0; i < player_slots; ++i) {
        active_values[i] = in.i32();
        human_values[i] = in.i32();
        civilizations[i] = in.i32();
        player_types[i] = in.i32();
    }
    end_flag = in.u8();
    if (in.failed()) return false;
    if (!events.load(in, world)) return false;
    description = read_name(in);
    for (int32_t& id : text_ids)
        id = in.i32();
    for (auto& t : texts) {
        const int16_t n = in.i16();
        // Checked before allocating, so a false length cannot reserve memory for bytes the input
        // does not have.
        if (n < 0 || !in.can_hold(n, 1)) in.fail("a text length the input cannot hold");
        if (in.failed()) return false;
        if (n == 0) continue;
        std::string s(static_cast<size_t>(n), '\0');
        in.read(s.data(), s.size());
        // Cuts at the first zero, which also drops the stored terminator: a count of 4 for "abc"
        // becomes a string of 3.
        s.resize(std::strlen(s.c_str()));
        t = std::move(s);
    }
    for (std::string& f : file_names)
        f = read_name(in);
    if (in.failed()) return false;
    // Tells input that ran out, which has already failed, from a picture whose bytes were there
    // but made no bitmap, which is failed separately below.
    bool short_read = false;
    auto source = [&in, &short_read](void* data, size_t n) {
        in.read(data, n);
        short_read = short_read || in.failed();
        return !in.failed();
    };
    // The record's own first words tell an empty picture from a malformed one.
    std::unique_ptr<VOK_Bitmap> p = VOK_Bitmap::read_record(source, 0);
    if (short_read) return false;
    if (p->width > 0 && p->height > 0 && p->kind == VOK_Bitmap::kind_empty) {
        in.fail("a scenario picture that cannot be read");
        return false;
    }
    // A picture without a positive width and height is the empty one from write and becomes null.
    picture = p->width > 0 && p->height > 0 ? std::move(p) : nullptr;
    for (int k = 0; k < 3; ++k)
        for (auto& player : ai_files)
            player[k].name = read_name(in);
    if (in.failed()) return false;
    for (auto& player : ai_files) {
        int32_t sizes[3];
        for (int32_t& s : sizes)
            s = in.i32();
        for (int k = 0; k < 3; ++k) {
            // Each size is tested just before its own allocation, when the earlier contents have
            // been consumed and can_hold sees what is left.
            if (sizes[k] < 0 || sizes[k] > max_content || !in.can_hold(sizes[k], 1)) {
                in.fail("an embedded file size the input cannot hold");
                return false;
            }
            player[k].contents.assign(static_cast<size_t>(sizes[k]), 0);
            if (sizes[k] > 0) in.read(player[k].contents.data(), player[k].contents.size());
            if (in.failed()) return false;
        }
    }
    for (uint8_t& t : ai_types)
        t = in.u8();
    in.i32(); // the end value, read and not tested
    if (in.failed()) return false;
    // A language text found by id takes precedence over the stored name or text, which remains as
    // the fallback when the lookup answers nothing.
    for (int i = 0; i < player_slots; ++i)
        if (name_ids[i] >= 0)
            if (std::string s = language_text(name_ids[i]); !s.empty()) player_names[i] = s.substr(0, 255);
    for (int i = 0; i < text_slots; ++i)
        if (text_ids[i] >= 0)
            if (std::string s = language_text(text_ids[i]); !s.empty()) texts[i] = s;
    return true;
}

// ---- accessors ----

void VOK_Scenario::set_description(const char* text) {
    description = cut_name(text);
}

// Extends text slot 0, the instructions, and not the description field. The text is joined without
// a separator.
void VOK_Scenario::append_description(const char* text) {
    if (!text) return;
    if (texts[0] && !texts[0]->empty())
        *texts[0] += text;
    else
        texts[0] = std::string(text);
}

// Null makes the slot absent, so get_text answers null. The slot's language id stays, and a later
// load prefers that id's text where one is found.
void VOK_Scenario::set_text(const char* text, int slot) {
    if (slot < 0 || slot >= text_slots) return;
    if (text)
        texts[slot] = std::string(text);
    else
        texts[slot].reset();
}

// The id is stored even when no text is found for it, and the slot's current text then stays. A
// negative id unlinks the slot without changing its text.
void VOK_Scenario::set_text_string(int id, int slot) {
    if (slot < 0 || slot >= text_slots) return;
    text_ids[slot] = id;
    if (id >= 0)
        if (std::string s = language_text(id); !s.empty()) set_text(s.c_str(), slot);
}

const char* VOK_Scenario::get_text(int slot) const {
    return slot >= 0 && slot < text_slots && texts[slot] ? texts[slot]->c_str() : nullptr;
}

void VOK_Scenario::set_player_name(int n, const char* text) {
    if (!in_range(n)) return;
    player_names[n] = text ? std::string(text).substr(0, 255) : std::string();
}

void VOK_Scenario::set_player_name_string(int n, int id) {
    if (!in_range(n)) return;
    name_ids[n] = id;
    if (id >= 0)
        if (std::string s = language_text(id); !s.empty()) player_names[n] = s.substr(0, 255);
}

const char* VOK_Scenario::get_player_name(int n) const {
    return in_range(n) ? player_names[n].c_str() : nullptr;
}

void VOK_Scenario::set_file_name(int which, const char* name) {
    if (which >= 0 && which < 4) file_names[which] = cut_name(name);
}

const char* VOK_Scenario::get_file_name(int which) const {
    return which >= 0 && which < 4 ? file_names[which].c_str() : nullptr;
}

void VOK_Scenario::set_player_ai_type(int n, uint8_t type) {
    if (in_range(n)) ai_types[n] = type;
}

void VOK_Scenario::set_player_ai_file(int n, const char* name, int cut) {
    if (!in_range(n)) return;
    std::string s = cut_name(name);
    // Drops four characters whatever they are: "Rush.per" becomes "Rush", and a name of four or
    // fewer becomes empty.
    if (cut == 1) s.resize(s.size() > 4 ? s.size() - 4 : 0);
    ai_files[n][2].name = s;
}

void VOK_Scenario::set_ai_file_contents(int n, int kind, std::vector<uint8_t> contents) {
    // Contents beyond 16 MB are ignored and the old ones kept, since load would refuse a record
    // holding them.
    if (in_range(n) && kind >= 0 && kind < 3 && contents.size() <= static_cast<size_t>(max_content))
        ai_files[n][kind].contents = std::move(contents);
}

void VOK_Scenario::set_ai_file_name(int n, int kind, const char* name) {
    if (in_range(n) && kind >= 0 && kind < 3) ai_files[n][kind].name = cut_name(name);
}

void VOK_Scenario::set_player_value_a(int n, int32_t v) {
    if (in_range(n)) human_values[n] = v;
}

void VOK_Scenario::set_player_civilization(int n, int32_t v) {
    if (in_range(n)) civilizations[n] = v;
}

void VOK_Scenario::set_player_active(int n, int32_t v) {
    if (in_range(n)) active_values[n] = v;
}

void VOK_Scenario::set_player_type(int n, int32_t v) {
    if (in_range(n)) player_types[n] = v;
}

int VOK_Scenario::get_player_type(int n) const {
    // Narrower than the 16 stored slots: players 9 to 15 answer 0 whatever their stored type.
    if (n < 0 || n > 8) return 0;
    return player_types[n] >= 1 && player_types[n] <= 5 ? player_types[n] : 0;
}

int VOK_Scenario::count_active_players() const {
    int n = 0;
    for (int32_t v : active_values)
        n += v != 0;
    return n;
}

int VOK_Scenario::count_active_players_of_kind_1() const {
    int n = 0;
    for (int i = 0; i < player_slots; ++i)
        n += active_values[i] != 0 && human_values[i] == 1;
    return n;
}
