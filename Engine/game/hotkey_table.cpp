/*
 * Keeps hotkeys as groups of entries, each a key, a string id for its name and three modifier
 * flags, and stores them in one file per person. Loading decodes the whole file before merging it
 * over the table; saving writes the table out in the same layout. A person must have been set, by
 * load or set_person, before save will write anything. Lookups and setters check their indices
 * against the current sizes, so the ensure methods have to make room first.
 */
#include "Engine/game/hotkey_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/game/user_files.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace {
constexpr float file_version = 1.0f;
// Two 4-byte integers, three flag bytes and a filler byte. read sizes its buffer by this, so it
// must match what save writes per entry.
constexpr int entry_size = 12;

// The person's hotkey file lives in the user's data folder; the prefix is a folder inside it.
std::string file_name(const char* prefix, const std::string& stem) {
    // The prefix is joined as it stands and must bring its own separator: "a/" with "player3"
    // gives "a/player3.hki".
    return std::string(prefix ? prefix : "") + stem + ".hki";
}

int32_t read_i32(int fd) {
    // Zeroed so that a failed read still yields defined bytes; read_error tells that case from a
    // stored 0.
    uint8_t b[4] = {};
    VOK_Save_Stream::read(fd, b, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// A negative id, or no application object, leaves the text empty; callers pass -1 just to clear
// the buffer.
void name_text(int string_id, char* text, int size) {
    if (!text || size <= 0) return;
    text[0] = 0;
    if (string_id >= 0 && vok_game) vok_game->load_string(string_id, text, size);
}
} // namespace

VOK_Hotkey_Table::VOK_Hotkey_Table(const char* prefix) {
    load(prefix);
}

VOK_Hotkey_Table::~VOK_Hotkey_Table() = default;

// With stem empty, save returns 0 until a person is set again; resetting the flag lets
// init_group_names run anew.
void VOK_Hotkey_Table::free() {
    groups.clear();
    stem.clear();
    group_names.clear();
    group_names_made = false;
}

void VOK_Hotkey_Table::set_person(int person_id) {
    char s[32];
    std::snprintf(s, sizeof s, "player%d", person_id);
    stem = s;
}

int VOK_Hotkey_Table::load(const char* prefix) {
    const VOK_Game_Info* profile = vok_game ? vok_game->profile.get() : nullptr;
    const int id = profile ? profile->get_person_id() : -1;
    if (id <= 0) return 0;
    // Done before the file is opened, so a person who has no file yet can still save one.
    set_person(id);
    // One an earlier version kept beside the content is carried over on the first load.
    const std::string path = vok_user_file_path(file_name(prefix, stem).c_str());
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) return 0;
    const bool ok = read(fd);
    VOK_Save_Stream::close(fd);
    return ok ? 1 : 0;
}

bool VOK_Hotkey_Table::read(int fd) {
    // Read all the same, to move past its four bytes to the group count.
    read_i32(fd); // the version is not examined
    const int32_t group_count = read_i32(fd);
    if (VOK_Save_Stream::read_error || group_count < 0 || group_count > max_groups) return false;
    // Groups are collected here first, so a bad count or read error further on returns with the
    // table unchanged.
    std::vector<std::vector<VOK_Hotkey_Entry>> read_groups(static_cast<size_t>(group_count));
    for (auto& g : read_groups) {
        const int32_t count = read_i32(fd);
        if (VOK_Save_Stream::read_error || count < 0 || count > max_entries) return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(count) * entry_size);
        if (count) VOK_Save_Stream::read(fd, bytes.data(), static_cast<int>(bytes.size()));
        if (VOK_Save_Stream::read_error) return false;
        Byte_Reader r(bytes.data(), bytes.size());
        g.resize(static_cast<size_t>(count));
        for (VOK_Hotkey_Entry& e : g) {
            e.key = r.i32();
            e.name = r.i32();
            e.ctrl = r.u8();
            e.alt = r.u8();
            e.shift = r.u8();
            r.u8();
        }
    }
    // Whole and sound: lay it over the table. Groups and entries the file lacks keep their values.
    if (group_count > 0) ensure_group(group_count - 1, 0);
    if (!group_names_made) init_group_names(group_count);
    for (int g = 0; g < group_count; ++g) {
        const auto& src = read_groups[static_cast<size_t>(g)];
        // This only grows a group: three entries from the file laid over a group of five replace 0
        // to 2 and leave 3 and 4.
        ensure_entries(g, static_cast<int>(src.size()));
        for (size_t i = 0; i < src.size(); ++i)
            groups[static_cast<size_t>(g)][i] = src[i];
    }
    return true;
}

int VOK_Hotkey_Table::save(const char* prefix) {
    if (stem.empty()) return 0;
    Byte_Writer w;
    w.f32(file_version);
    w.i32(get_group_count());
    for (const auto& g : groups) {
        w.i32(static_cast<int32_t>(g.size()));
        for (const VOK_Hotkey_Entry& e : g) {
            w.i32(e.key);
            w.i32(e.name);
            w.u8(e.ctrl);
            w.u8(e.alt);
            w.u8(e.shift);
            w.u8(0);
        }
    }
    const std::string path = plat_user_path(file_name(prefix, stem).c_str());
    // The flag is shared by all streams, so an earlier failure left in it would make this save
    // report 0.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return 0;
    VOK_Save_Stream::write(fd, w.data().data(), static_cast<int>(w.size()));
    // The close comes first in the test so that it runs even after a failed write; its own failure
    // counts too.
    if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) return 0;
    return 1;
}

// The setters use this as their bounds check. The pointer leads into the vectors, so growing the
// table or calling free can invalidate it.
const VOK_Hotkey_Entry* VOK_Hotkey_Table::get_entry(int group, int entry) const {
    if (group < 0 || group >= get_group_count()) return nullptr;
    const auto& g = groups[static_cast<size_t>(group)];
    if (entry < 0 || entry >= static_cast<int>(g.size())) return nullptr;
    return &g[static_cast<size_t>(entry)];
}

// Returns the key with its modifier bits combined in. For a missing entry it returns 0 and leaves
// the outputs unwritten.
int32_t VOK_Hotkey_Table::get_key(int group, int entry, int* ctrl, int* alt, int* shift) const {
    const VOK_Hotkey_Entry* e = get_entry(group, entry);
    if (!e) return 0;
    if (ctrl) *ctrl = e->ctrl;
    if (alt) *alt = e->alt;
    if (shift) *shift = e->shift;
    return e->key | (e->ctrl ? ctrl_bit : 0) | (e->alt ? alt_bit : 0) | (e->shift ? shift_bit : 0);
}

// Lets the language table override a key. Text that parses to a nonzero number is the key code
// itself, otherwise the first character is: "65" and "A" both give 65, while "0" gives 48.
int32_t VOK_Hotkey_Table::key_from_text(int key_text, int32_t fallback) {
    if (key_text < 0 || !vok_game) return fallback;
    char text[64] = {};
    vok_game->load_string(key_text, text, sizeof text);
    if (!text[0]) return fallback;
    const long number = std::strtol(text, nullptr, 10);
    if (number != 0) return static_cast<int32_t>(number);
    return static_cast<unsigned char>(text[0]);
}

void VOK_Hotkey_Table::set_key(int group, int entry, int32_t key, int ctrl, int alt, int shift,
                               int key_text) {
    if (!get_entry(group, entry)) return;
    VOK_Hotkey_Entry& e = groups[static_cast<size_t>(group)][static_cast<size_t>(entry)];
    e.key = key_from_text(key_text, key);
    e.ctrl = ctrl ? 1 : 0;
    e.alt = alt ? 1 : 0;
    e.shift = shift ? 1 : 0;
}

// Returns the first match in the group, or -1. The modifiers are compared separately, so key is
// the bare code without the bits get_key adds.
int VOK_Hotkey_Table::find_key(int group, int32_t key, int ctrl, int alt, int shift) const {
    if (group < 0 || group >= get_group_count()) return -1;
    const auto& g = groups[static_cast<size_t>(group)];
    for (size_t i = 0; i < g.size(); ++i)
        if (g[i].key == key && g[i].ctrl == (ctrl ? 1 : 0) && g[i].alt == (alt ? 1 : 0) &&
            g[i].shift == (shift ? 1 : 0))
            return static_cast<int>(i);
    return -1;
}

int VOK_Hotkey_Table::get_entry_name(int group, int entry, char* text, int size) const {
    // Clears the buffer first, so the caller gets empty text even when 0 is returned.
    name_text(-1, text, size);
    const VOK_Hotkey_Entry* e = get_entry(group, entry);
    if (!e || e->name < 0) return 0;
    name_text(e->name, text, size);
    return 1;
}

int VOK_Hotkey_Table::get_group_name(int group, char* text, int size) const {
    name_text(-1, text, size);
    // Here 0 means unnamed, because init_group_names fills the list with it; for an entry, 0
    // counts as a name and only a negative id does not.
    if (group < 0 || group >= static_cast<int>(group_names.size()) ||
        group_names[static_cast<size_t>(group)] <= 0)
        return 0;
    name_text(group_names[static_cast<size_t>(group)], text, size);
    return 1;
}

int VOK_Hotkey_Table::set_entry_name(int group, int entry, int string_id) {
    if (!get_entry(group, entry)) return 0;
    groups[static_cast<size_t>(group)][static_cast<size_t>(entry)].name = string_id;
    return 1;
}

int VOK_Hotkey_Table::set_group_name(int group, int string_id) {
    if (group < 0 || group >= static_cast<int>(group_names.size())) return 0;
    group_names[static_cast<size_t>(group)] = string_id;
    return 1;
}

int VOK_Hotkey_Table::get_entry_count(int group) const {
    return group >= 0 && group < get_group_count()
               ? static_cast<int>(groups[static_cast<size_t>(group)].size())
               : 0;
}

// Also creates the groups in between, empty: asking for group 4 in a table of two adds 2, 3 and 4.
int VOK_Hotkey_Table::ensure_group(int group, int entry_count) {
    if (group < 0 || group >= max_groups) return 0;
    if (group >= get_group_count()) groups.resize(static_cast<size_t>(group) + 1);
    return ensure_entries(group, entry_count);
}

// Never drops entries; a count at or below the present size succeeds and changes nothing.
int VOK_Hotkey_Table::ensure_entries(int group, int entry_count) {
    if (group < 0 || group >= get_group_count() || entry_count > max_entries) return 0;
    auto& g = groups[static_cast<size_t>(group)];
    if (static_cast<int>(g.size()) < entry_count) g.resize(static_cast<size_t>(entry_count));
    return 1;
}

// Works once until free is called, so a later load does not wipe names already set. set_group_name
// accepts only indices inside this list, so it has to run first.
void VOK_Hotkey_Table::init_group_names(int count) {
    if (group_names_made || count < 0) return;
    group_names.assign(static_cast<size_t>(count) + 1, 0);
    group_names_made = true;
}
