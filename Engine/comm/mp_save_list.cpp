/*
 * Keeps a catalogue of the save files in one folder and uses it to read, write, find and delete
 * them. A scan stores the first 16 bytes of each file with its entry, so a game's files can be
 * picked out before their headers are read in full. Lookups go through read_header, which checks a
 * header before handing it out. The entries are a snapshot: a successful write and both kinds of
 * deletion scan again, while files put there by other code wait for the next scan.
 */
#include "Engine/comm/mp_save_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/byte_order.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace {

// The largest multiplayer save whose header is rewritten (the file is copied whole).
constexpr size_t max_save_bytes = size_t{256} << 20;

// Folds only A to Z, whatever the locale. The equal lengths checked first let the loop index both
// texts without looking for an end.
bool same_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

// The offset is not checked, so at + 4 must stay within size. A slot of -1 is stored as FF FF FF
// FF and comes back as -1, which read_header can then refuse as below 0.
int32_t VOK_MP_Save_Header::get(int at) const { return static_cast<int32_t>(plat_load_le32(bytes + at)); }

void VOK_MP_Save_Header::set(int at, int32_t value) { plat_store_le32(bytes + at, static_cast<uint32_t>(value)); }

// The search stops at the field's width, so a text without an end cannot run on into the next
// field. Such a field and an empty one both give "".
std::string VOK_MP_Save_Header::text(int at, int width) const {
    const void* end = std::memchr(bytes + at, 0, static_cast<size_t>(width));
    if (!end) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes + at));
}

// Clearing the whole field first removes the tail of a longer old text, and copying at most width
// - 1 bytes keeps the last one zero: a field of 260 takes 259 characters. The value must not point
// into the field, which is cleared before it is read.
void VOK_MP_Save_Header::set_text(int at, int width, const char* value) {
    std::memset(bytes + at, 0, static_cast<size_t>(width));
    if (value) std::memcpy(bytes + at, value, std::min<size_t>(std::strlen(value), static_cast<size_t>(width - 1)));
}

VOK_MP_Save_List::VOK_MP_Save_List(std::string folder) : folder_(std::move(folder)) { scan(); }

void VOK_MP_Save_List::scan() {
    entries.clear();
    for (const char* pattern : {"*.ms1", "*.msx"})
        for (const plat_find_entry& f : plat_find_files((folder_ + pattern).c_str())) {
            if (f.is_directory) continue;
            Entry e;
            e.name = f.name;
            e.write_time = f.write_time;
            const std::string path = plat_path_contained(folder_.c_str(), f.name.c_str());
            const int h = path.empty() ? -1 : plat_open_regular(path.c_str(), plat_o_rdonly);
            if (h >= 0) {
                // A failed read may have filled part of the key, so it is cleared; the file stays
                // listed either way.
                if (!plat_file_read(h, e.key, 16)) std::memset(e.key, 0, 16);
                plat_file_close(h);
            }
            entries.push_back(e);
        }
    // Oldest first; of equal times the one listed first stays first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.write_time < b.write_time; });
}

int VOK_MP_Save_List::get_name(int index, std::string* name) const {
    if (name) name->clear();
    if (index < 0 || index >= count()) return index;
    if (name) *name = entries[static_cast<size_t>(index)].name;
    return 0;
}

// Fields not set here, such as the checksum, the seed and the settings, keep what the caller's
// header held, so after a read_header that returned 0 they mean nothing. The last slot record
// touched starts at 1476 + 160 * 9 = 2916.
void VOK_MP_Save_List::reset_header(VOK_MP_Save_Header& h) {
    std::memset(h.bytes, 0, 16);
    h.set(VOK_MP_Save_Header::at_version, VOK_MP_Save_Header::header_version);
    h.set(VOK_MP_Save_Header::at_valid, 0);
    h.set(VOK_MP_Save_Header::at_named, 0);
    h.set_text(VOK_MP_Save_Header::at_name, VOK_MP_Save_Header::name_width, "");
    for (int slot = 0; slot < 10; ++slot)
        h.set(VOK_MP_Save_Header::at_slots + VOK_MP_Save_Header::slot_record * slot, 0);
}

bool VOK_MP_Save_List::catalogued(const char* name) const {
    if (!name) return false;
    for (const Entry& e : entries)
        if (e.name == name) return true;
    return false;
}

int VOK_MP_Save_List::read_header(VOK_MP_Save_Header& h, const char* name) const {
    reset_header(h);
    if (entries.empty() || !name || !plat_is_bare_name(name)) return 0;
    const std::string path = plat_path_contained(folder_.c_str(), name);
    const int fd = path.empty() ? -1 : plat_open_regular(path.c_str(), plat_o_rdonly);
    if (fd < 0) return 0;
    VOK_MP_Save_Header read;
    const bool whole = plat_file_read(fd, read.bytes, VOK_MP_Save_Header::size);
    plat_file_close(fd);
    using H = VOK_MP_Save_Header;
    const std::string saved_name = read.text(H::at_name, H::name_width);
    const int32_t slot = read.get(H::at_slot), player = read.get(H::at_player);
    // The end of the name is looked for again because text() gives "" for an unended name too, and
    // an empty name is allowed. The caller's header is replaced only after every check has passed.
    if (!whole || read.get(H::at_version) != H::header_version ||
        !std::memchr(read.bytes + H::at_name, 0, H::name_width) ||
        (!saved_name.empty() && !plat_is_bare_name(saved_name.c_str())) || slot < 0 || slot > 9 || player < 0 ||
        player > 8)
        return 0;
    h = read;
    return 1;
}

int VOK_MP_Save_List::write_header(VOK_MP_Save_Header& h) {
    using H = VOK_MP_Save_Header;
    std::string name;
    if (h.get(H::at_named)) {
        name = h.text(H::at_name, H::name_width);
    } else {
        // This game's placeholder, when it has one.
        for (const Entry& e : entries) {
            // The key from the scan rules out other games without opening their files. The header
            // then has to be unnamed, so that a real save of the same game is not taken for the
            // placeholder.
            if (!keys_equal(e.key, h.key())) continue;
            VOK_MP_Save_Header other;
            if (read_header(other, e.name.c_str()) && other.get(H::at_named) == 0) {
                name = e.name;
                break;
            }
        }
        if (name.empty()) name = choose_temp_name();
        h.set_text(H::at_name, H::name_width, name.c_str());
        h.set(H::at_named, 0);
    }
    h.set(H::at_version, H::header_version);
    const std::string path = plat_path_contained(folder_.c_str(), name.c_str());
    if (path.empty()) return 0;
    // The file keeps what follows its header; a new one is the header alone.
    std::string bytes;
    // An existing file that cannot be read, or is over the limit, ends the call here; going on
    // would replace it with a bare header and lose its body.
    if (plat_file_exists(path.c_str()) && !plat_read_whole_file(path.c_str(), &bytes, max_save_bytes)) return 0;
    // A file shorter than a header is padded with zeros to 3656 bytes, so the copy below stays
    // inside the buffer.
    if (bytes.size() < static_cast<size_t>(H::size)) bytes.resize(H::size, '\0');
    std::memcpy(bytes.data(), h.bytes, H::size);
    if (!plat_write_file_replacing(path.c_str(), bytes.data(), bytes.size())) return 0;
    scan();
    return 1;
}

std::string VOK_MP_Save_List::format_key(const uint8_t key[16]) {
    char text[128];
    std::snprintf(text, sizeof text, "%lu%u%u%d%d%d%d%d%d%d%d", static_cast<unsigned long>(plat_load_le32(key)),
                  static_cast<unsigned>(plat_load_le16(key + 4)), static_cast<unsigned>(plat_load_le16(key + 6)),
                  key[8], key[9], key[10], key[11], key[12], key[13], key[14], key[15]);
    return text;
}

int VOK_MP_Save_List::keys_equal(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0 ? 1 : 0; }

// Entries run from oldest to newest and each match overwrites the name, so without an equal
// checksum the newest match remains. The break keeps the first exact one. When nothing matches,
// the name is left untouched.
template <class Match> int VOK_MP_Save_List::find(Match match, int32_t checksum, std::string* name) const {
    int found = 0;
    for (const Entry& e : entries) {
        VOK_MP_Save_Header h;
        if (!read_header(h, e.name.c_str()) || !match(h)) continue;
        found = 1;
        if (name) *name = e.name;
        if (h.get(VOK_MP_Save_Header::at_checksum) == checksum) break;
    }
    return found;
}

int VOK_MP_Save_List::find_by_options(const uint8_t key[16], int32_t checksum, std::string* name) const {
    return find([&](const VOK_MP_Save_Header& h) { return keys_equal(h.key(), key) != 0; }, checksum, name);
}

int VOK_MP_Save_List::find_by_key(const char* key_text, int32_t checksum, std::string* name) const {
    if (!key_text) return 0;
    return find([&](const VOK_MP_Save_Header& h) { return same_ignoring_case(format_key(h.key()), key_text); },
                checksum, name);
}

// Asks the folder itself rather than the entries, so files made since the last scan count as
// taken. The strict comparison lets the lowest number win between equal times.
std::string VOK_MP_Save_List::choose_temp_name() const {
    int oldest = 0;
    uint64_t oldest_time = UINT64_MAX;
    for (int n = 0; n < 30; ++n) {
        const std::string name = "tempsave" + std::to_string(n) + ".ms1";
        const std::vector<plat_find_entry> found = plat_find_files((folder_ + name).c_str());
        if (found.empty()) return name;
        if (found[0].write_time < oldest_time) {
            oldest_time = found[0].write_time;
            oldest = n;
        }
    }
    return "tempsave" + std::to_string(oldest) + ".ms1";
}

void VOK_MP_Save_List::delete_save(const char* name) {
    if (catalogued(name)) {
        const std::string path = plat_path_contained(folder_.c_str(), name);
        if (!path.empty()) plat_delete_file(path.c_str());
    }
    scan();
}

int VOK_MP_Save_List::delete_temp_duplicates(const VOK_MP_Save_Header& h) {
    int deleted = 0;
    for (const Entry& e : entries) {
        // Three things must agree before a file is deleted: the key, the "tempsave" name and a
        // valid header that says unnamed. A real save that a player called "tempsave" is therefore
        // kept. The entries stay unchanged until the scan after the loop.
        if (!keys_equal(e.key, h.key()) || e.name.find("tempsave") == std::string::npos) continue;
        VOK_MP_Save_Header other;
        if (!read_header(other, e.name.c_str()) || other.get(VOK_MP_Save_Header::at_named) != 0) continue;
        const std::string path = plat_path_contained(folder_.c_str(), e.name.c_str());
        if (!path.empty() && plat_delete_file(path.c_str())) ++deleted;
    }
    scan();
    return deleted;
}
