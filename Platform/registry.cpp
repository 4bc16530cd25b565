#include "Platform/registry.h"

#include "Platform/file.h"
#include "Platform/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A store file looks like this (the layout of exported registry files):
//
//   ; Tarnholt settings (current user)
//   [Software\Company\Product\1.0]
//   "Screen Size"=dword:00000320
//   "CDPath"="/media/cdrom"
//   "Blob"=hex(3):01,02,ff
//
// Strings are written between quotes with \\, \" and \xHH escapes for every byte outside printable
// ASCII; a REG_SZ holds its text without the terminating zero, which reads add back. Comment lines
// (';') stay with the key or value they stand above; a key or value named twice is one, with the last
// value read. Lines that cannot be understood are skipped when reading; before such a file is first
// written over, it is kept whole beside the store (see keep_aside).

struct plat_registry_key {
    plat_registry_store store;
    std::string path;
};

namespace {
constexpr size_t max_store_file = 4u << 20;

struct Value {
    std::string name;
    uint32_t type = REG_SZ;
    std::string data;                  // REG_SZ: the text without terminator
    std::vector<std::string> comments; // the comment lines above it
};

struct Key {
    std::string path;
    std::vector<Value> values;
    std::vector<std::string> comments; // the comment lines above its header
    std::vector<std::string> tail;     // comment lines after its values, at the end of the file
};

// A write or deletion held back by a change set.
struct Change {
    plat_registry_store store;
    std::string key;
    Value value;
    bool erase = false;
};

std::mutex g_registry_mutex;
int g_change_depth = 0;                       // open change sets (guarded by g_registry_mutex)
std::vector<Change> g_changes;                // what they hold back, in order
std::vector<std::string> g_leftovers_checked; // store files whose killed writes' leftovers are gone

const char* header_line(plat_registry_store store) {
    return store == plat_registry_store::current_user ? "; Tarnholt settings (current user)"
                                                      : "; Tarnholt settings (local machine)";
}

bool same_name(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool has_control_chars(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) < 0x20) return true;
    return false;
}

// A key path as stored: backslashes only, no leading, trailing or doubled ones.
std::string normalise_key(const char* sub_key) {
    std::string out;
    for (const char* p = sub_key; *p; ++p) {
        const char c = *p == '/' ? '\\' : *p;
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

void quote(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string at line[pos]; pos ends after the closing quote. False when malformed.
bool unquote(const std::string& line, size_t* pos, std::string* out) {
    size_t i = *pos;
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    out->clear();
    while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
            *pos = i;
            return true;
        }
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (i >= line.size()) return false;
        const char e = line[i++];
        if (e == 'x') {
            if (i + 2 > line.size()) return false;
            const int hi = hex_digit(line[i]);
            const int lo = hex_digit(line[i + 1]);
            if (hi < 0 || lo < 0) return false;
            *out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            *out += e;
        }
    }
    return false;
}

bool parse_value_line(const std::string& line, Value* v) {
    size_t pos = 0;
    if (!unquote(line, &pos, &v->name) || pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    const std::string rest = line.substr(pos);
    if (!rest.empty() && rest[0] == '"') {
        size_t p = 0;
        v->type = REG_SZ;
        return unquote(rest, &p, &v->data) && p == rest.size();
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        const std::string digits = rest.substr(6);
        if (digits.size() != 8) return false;
        uint32_t x = 0;
        for (const char c : digits) {
            const int d = hex_digit(c);
            if (d < 0) return false;
            x = (x << 4) | static_cast<uint32_t>(d);
        }
        v->type = REG_DWORD;
        v->data.assign(4, '\0');
        for (int i = 0; i < 4; ++i)
            v->data[i] = static_cast<char>((x >> (8 * i)) & 0xFF);
        return true;
    }
    if (rest.compare(0, 4, "hex(") == 0) {
        const size_t close = rest.find("):");
        // At most eight digits: a longer type would not fit its 32 bits.
        if (close == std::string::npos || close <= 4 || close > 12) return false;
        uint32_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            const int d = hex_digit(rest[i]);
            if (d < 0) return false;
            type = (type << 4) | static_cast<uint32_t>(d);
        }
        v->type = type;
        v->data.clear();
        size_t i = close + 2;
        while (i < rest.size()) {
            if (i + 2 > rest.size()) return false;
            const int hi = hex_digit(rest[i]);
            const int lo = hex_digit(rest[i + 1]);
            if (hi < 0 || lo < 0) return false;
            v->data += static_cast<char>(hi * 16 + lo);
            i += 2;
            if (i < rest.size()) {
                if (rest[i] != ',') return false;
                ++i;
            }
        }
        return true;
    }
    return false;
}

// What reading a store found. Only a missing file is an empty store; the bytes of any other file
// are never lost: a damaged or oversized file is kept aside before the first write replaces it, and
// a file that cannot be read at all is never replaced.
enum class Store_State { ok, missing, damaged, oversized, unreadable };

struct Store {
    std::vector<Key> keys;
    Store_State state = Store_State::missing;
    std::string bytes; // the file as read (damaged stores: kept aside before a write)
};

// Parses a store's text; false when some line could not be understood (those lines are skipped).
// Comments go with the next key or value (those at the end after the last key); the store's own header
// line is left out, as every write puts it back.
bool parse_store(const std::string& text, std::vector<Key>* keys) {
    bool clean = true;
    Key* current = nullptr;
    std::vector<std::string> comments;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == ';') {
            // (Written back with one line end: extra carriage returns would not read back alike.)
            while (line.back() == '\r')
                line.pop_back();
            if (line != header_line(plat_registry_store::current_user) &&
                line != header_line(plat_registry_store::local_machine))
                comments.push_back(line);
            continue;
        }
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            current = nullptr;
            if (close == std::string::npos || close < 2 || close + 1 != line.size()) {
                clean = false;
                continue;
            }
            const std::string path = normalise_key(line.substr(1, close - 1).c_str());
            if (path.empty()) {
                clean = false;
                continue;
            }
            for (Key& k : *keys)
                if (same_name(k.path, path.c_str())) current = &k;
            if (!current) {
                keys->push_back(Key{path, {}, std::move(comments), {}});
                comments.clear();
                current = &keys->back();
            }
            continue;
        }
        Value v;
        if (!current || !parse_value_line(line, &v)) {
            clean = false;
            continue;
        }
        v.comments = std::move(comments);
        comments.clear();
        bool replaced = false;
        for (Value& old : current->values)
            if (same_name(old.name, v.name.c_str())) {
                // Named twice: one value, the last one read, with the comments of both.
                old.name = v.name;
                old.type = v.type;
                old.data = v.data;
                old.comments.insert(old.comments.end(), v.comments.begin(), v.comments.end());
                replaced = true;
            }
        if (!replaced) current->values.push_back(std::move(v));
    }
    if (!comments.empty()) {
        if (keys->empty()) keys->push_back(Key{});
        keys->back().tail = std::move(comments);
    }
    return clean;
}

Store load_store(plat_registry_store store) {
    Store s;
    const std::string path = plat_reg_store_path(store);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        s.state = errno == ENOENT ? Store_State::missing : Store_State::unreadable;
        return s;
    }
    if (!S_ISREG(st.st_mode)) {
        s.state = Store_State::unreadable;
        return s;
    }
    if (static_cast<uint64_t>(st.st_size) > max_store_file) {
        s.state = Store_State::oversized;
        return s;
    }
    if (!plat_read_whole_file(path.c_str(), &s.bytes, max_store_file)) {
        s.state = Store_State::unreadable;
        return s;
    }
    s.state = parse_store(s.bytes, &s.keys) ? Store_State::ok : Store_State::damaged;
    return s;
}

std::string store_text(plat_registry_store store, const std::vector<Key>& keys) {
    static const char hex[] = "0123456789abcdef";
    std::string out = std::string(header_line(store)) + "\n";
    for (const Key& k : keys) {
        out += "\n";
        for (const std::string& c : k.comments)
            out += c + "\n";
        // A file of comments alone keeps them in a key without a name, which writes no header.
        if (!k.path.empty()) out += "[" + k.path + "]\n";
        for (const Value& v : k.values) {
            for (const std::string& c : v.comments)
                out += c + "\n";
            quote(out, v.name);
            out += '=';
            if (v.type == REG_SZ) {
                quote(out, v.data);
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                uint32_t x = 0;
                for (int i = 3; i >= 0; --i)
                    x = (x << 8) | static_cast<unsigned char>(v.data[i]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", x);
                out += buf;
            } else {
                char buf[24];
                std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
                out += buf;
                for (size_t i = 0; i < v.data.size(); ++i) {
                    if (i) out += ',';
                    const unsigned char c = static_cast<unsigned char>(v.data[i]);
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
            }
            out += '\n';
        }
        for (const std::string& c : k.tail)
            out += c + "\n";
    }
    return out;
}

void say(const std::string& text) {
    std::fprintf(stderr, "Tarnholt settings: %s\n", text.c_str());
    std::fflush(stderr);
}

// A name beside the store that no file has yet: "<store>.damaged", then ".damaged-2" and so on.
std::string aside_name(const std::string& path) {
    for (int i = 1; i < 1000; ++i) {
        const std::string name = path + ".damaged" + (i == 1 ? std::string() : "-" + std::to_string(i));
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return std::string();
}

// Before a damaged or oversized store is replaced, its bytes are kept beside it.
bool keep_aside(plat_registry_store store, const Store& s) {
    const std::string path = plat_reg_store_path(store);
    const std::string aside = aside_name(path);
    if (aside.empty()) return false;
    const bool kept = s.state == Store_State::oversized
                          ? std::rename(path.c_str(), aside.c_str()) == 0
                          : plat_write_file_replacing(aside.c_str(), s.bytes.data(), s.bytes.size());
    if (!kept) return false;
    say(s.state == Store_State::oversized
            ? path + " was too large to read; it is kept as " + aside + " and the settings start afresh"
            : path +
                  " had lines that could not be read; the file as it was is "
                  "kept as " +
                  aside);
    return true;
}

// Writes the store. Refused (false) when the file could not be read, when its damaged bytes could not
// be kept aside, or when the text would be too large to be read back.
bool save_store(plat_registry_store store, Store& s) {
    const std::string path = plat_reg_store_path(store);
    if (s.state == Store_State::unreadable) {
        say(path + " cannot be read; settings are not saved over it");
        return false;
    }
    const std::string out = store_text(store, s.keys);
    if (out.size() > max_store_file) return false;
    if (s.state == Store_State::damaged || s.state == Store_State::oversized) {
        if (!keep_aside(store, s)) {
            say(path + " is damaged and could not be kept aside; settings are not saved over it");
            return false;
        }
    }
    if (!plat_write_file_replacing(path.c_str(), out.data(), out.size())) return false;
    s.state = Store_State::ok;
    s.bytes = out;
    return true;
}

Key* find_key(std::vector<Key>& keys, const std::string& path) {
    for (Key& k : keys)
        if (same_name(k.path, path.c_str())) return &k;
    return nullptr;
}

// Sets or removes one value; true when the store changed.
bool apply_change(std::vector<Key>& keys, const Change& c) {
    Key* k = find_key(keys, c.key);
    if (c.erase) {
        if (!k) return false;
        for (size_t i = 0; i < k->values.size(); ++i)
            if (same_name(k->values[i].name, c.value.name.c_str())) {
                k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        return false;
    }
    if (!k) {
        keys.push_back(Key{c.key, {}, {}, {}});
        k = &keys.back();
    }
    for (Value& v : k->values)
        if (same_name(v.name, c.value.name.c_str())) {
            v.type = c.value.type;
            v.data = c.value.data;
            return true;
        }
    k->values.push_back(c.value);
    return true;
}

// The store as the open change sets see it (g_registry_mutex held).
void apply_held_changes(plat_registry_store store, Store& s) {
    for (const Change& c : g_changes)
        if (c.store == store) apply_change(s.keys, c);
}

// Serialises changes to the stores between threads and between processes.
class Store_Lock {
  public:
    Store_Lock() : guard_(g_registry_mutex) {
        fd_ = open((plat_config_dir() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~Store_Lock() {
        if (fd_ >= 0) close(fd_); // also drops the lock
    }
    Store_Lock(const Store_Lock&) = delete;
    Store_Lock& operator=(const Store_Lock&) = delete;

  private:
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};
} // namespace

void plat_reg_begin_changes() {
    std::lock_guard<std::mutex> guard(g_registry_mutex);
    ++g_change_depth;
}

bool plat_reg_end_changes() {
    std::vector<Change> changes;
    {
        std::lock_guard<std::mutex> guard(g_registry_mutex);
        if (g_change_depth == 0 || --g_change_depth > 0) return true;
        changes.swap(g_changes);
    }
    bool ok = true;
    for (const plat_registry_store store :
         {plat_registry_store::current_user, plat_registry_store::local_machine}) {
        bool any = false;
        for (const Change& c : changes)
            any = any || c.store == store;
        if (!any) continue;
        // Taken afresh under the lock: what another process wrote meanwhile stays.
        Store_Lock lock;
        Store s = load_store(store);
        bool changed = false;
        for (const Change& c : changes)
            if (c.store == store) changed = apply_change(s.keys, c) || changed;
        if (changed && !save_store(store, s)) ok = false;
    }
    return ok;
}

bool plat_reg_rewrite_store(plat_registry_store store, const std::string& text, std::string* rewritten) {
    std::vector<Key> keys;
    const bool clean = parse_store(text, &keys);
    if (rewritten) *rewritten = store_text(store, keys);
    return clean;
}

std::string plat_reg_store_path(plat_registry_store store) {
    return plat_config_dir() +
           (store == plat_registry_store::current_user ? "/registry-user.txt" : "/registry-machine.txt");
}

plat_registry_key* plat_reg_open_key(plat_registry_store store, const char* sub_key) {
    if (!sub_key || has_control_chars(sub_key) || std::strchr(sub_key, ']')) return nullptr;
    const std::string path = normalise_key(sub_key);
    if (path.empty()) return nullptr;
    Store_Lock lock;
    // A write killed before its rename leaves its temporary file beside the store; the first
    // opening of the store removes it (under the lock, so no running write loses its file).
    const std::string file = plat_reg_store_path(store);
    bool checked = false;
    for (const std::string& f : g_leftovers_checked)
        checked = checked || f == file;
    if (!checked) {
        g_leftovers_checked.push_back(file);
        plat_replace_remove_leftovers(file.c_str());
    }
    Store s = load_store(store);
    if (!find_key(s.keys, path)) {
        s.keys.push_back(Key{path, {}, {}, {}});
        if (!save_store(store, s)) return nullptr;
    }
    return new plat_registry_key{store, path};
}

void plat_reg_close_key(plat_registry_key* key) {
    delete key;
}

bool plat_reg_query_value(plat_registry_key* key, const char* name, uint32_t* type, std::string* data) {
    if (!key || !name) return false;
    std::lock_guard<std::mutex> guard(g_registry_mutex);
    Store s = load_store(key->store);
    apply_held_changes(key->store, s);
    const Key* k = find_key(s.keys, key->path);
    if (!k) return false;
    for (const Value& v : k->values) {
        if (!same_name(v.name, name)) continue;
        if (type) *type = v.type;
        if (data) {
            *data = v.data;
            if (v.type == REG_SZ) data->push_back('\0');
        }
        return true;
    }
    return false;
}

bool plat_reg_set_value(plat_registry_key* key, const char* name, uint32_t type, const void* data,
                        size_t size) {
    if (!key || !name || (!data && size)) return false;
    Value nv;
    nv.name = name;
    nv.type = type;
    if (size) nv.data.assign(static_cast<const char*>(data), size);
    if (type == REG_SZ) {
        // The text ends at its first terminator.
        const size_t z = nv.data.find('\0');
        if (z != std::string::npos) nv.data.resize(z);
    }
    Change change{key->store, key->path, std::move(nv), false};
    {
        std::lock_guard<std::mutex> guard(g_registry_mutex);
        if (g_change_depth > 0) {
            g_changes.push_back(std::move(change));
            return true;
        }
    }
    Store_Lock lock;
    Store s = load_store(key->store);
    apply_change(s.keys, change);
    return save_store(key->store, s);
}

bool plat_reg_delete_value(plat_registry_key* key, const char* name) {
    if (!key || !name) return false;
    Change change{key->store, key->path, Value{}, true};
    change.value.name = name;
    {
        std::lock_guard<std::mutex> guard(g_registry_mutex);
        if (g_change_depth > 0) {
            Store s = load_store(key->store);
            apply_held_changes(key->store, s);
            if (!apply_change(s.keys, change)) return false;
            g_changes.push_back(std::move(change));
            return true;
        }
    }
    Store_Lock lock;
    Store s = load_store(key->store);
    return apply_change(s.keys, change) && save_store(key->store, s);
}
