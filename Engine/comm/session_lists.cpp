/*
 * Holds the lists a player chooses from when joining a network game: service providers, sessions
 * found, recently used addresses and this machine's own addresses. A search takes its targets from
 * the comm handler, collects answers through a session finder and turns them into entries, each
 * with an id that encodes the host's address and port and can be decoded again later. Names
 * received from the network are cut and cleaned before they are stored. Recent pairs travel
 * between memory and the registry, and are checked again when they are read back.
 */
#include "Engine/comm/session_lists.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/foundation/registry.h"
#include "Platform/udp_session.h"

// {36E95EE0-8577-11CF-960C-0080C7534E82}
const uint8_t VOK_Provider_Guids::tcpip[16] = {0xE0, 0x5E, 0xE9, 0x36, 0x77, 0x85, 0xCF, 0x11,
                                               0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82};
// {685BC400-9D2C-11CF-A9CD-00AA006886E3}
const uint8_t VOK_Provider_Guids::ipx[16] = {0x00, 0xC4, 0x5B, 0x68, 0x2C, 0x9D, 0xCF, 0x11,
                                             0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3};
// {44EAA760-CB68-11CF-9C4E-00A0C905425E}
const uint8_t VOK_Provider_Guids::modem[16] = {0x60, 0xA7, 0xEA, 0x44, 0x68, 0xCB, 0xCF, 0x11,
                                               0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E};

// A null on either side counts as unequal, even when both are null.
int VOK_Provider_Guids::equal(const uint8_t* a, const uint8_t* b) {
    return a && b && std::memcmp(a, b, 16) == 0 ? 1 : 0;
}

// Builds each word with its lowest byte first, whatever the machine's byte order. The tcpip id
// starts E0 5E E9 36, so its first word is 0x36E95EE0, the same as the first group of its written
// form.
void VOK_Provider_Guids::words(const uint8_t* id, uint32_t out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint32_t(id[i * 4]) | uint32_t(id[i * 4 + 1]) << 8 | uint32_t(id[i * 4 + 2]) << 16 |
                 uint32_t(id[i * 4 + 3]) << 24;
}

// ---- providers

VOK_Service_List::VOK_Service_List() {
    add("TCP/IP (UDP)", VOK_Provider_Guids::tcpip, 1);
}

// Refuses an entry when the list is full or the id is null. A null name is stored as an empty one,
// and any nonzero availability becomes 1.
int VOK_Service_List::add(const char* name, const uint8_t id[16], int available) {
    if (get_count() >= max_entries || !id) return 0;
    Entry e;
    e.name = vok_display_session_name(name ? name : "", max_name);
    std::memcpy(e.id, id, 16);
    e.available = available ? 1 : 0;
    entries.push_back(std::move(e));
    return 1;
}

const char* VOK_Service_List::get_entry(int index) const {
    return index >= 0 && index < get_count() ? entries[size_t(index)].name.c_str() : nullptr;
}

// Unlike get_entry, an index out of range is answered with the first entry's id, so the caller
// gets a real provider whenever the list has one.
void VOK_Service_List::get_guid(uint8_t out[16], int index) const {
    if (entries.empty()) {
        std::memset(out, 0, 16);
        return;
    }
    const Entry& e = entries[index >= 0 && index < get_count() ? size_t(index) : 0];
    std::memcpy(out, e.id, 16);
}

int VOK_Service_List::is_available(int index) const {
    return index >= 0 && index < get_count() ? entries[size_t(index)].available : 0;
}

// ---- names

std::string vok_display_session_name(const std::string& raw, size_t limit) {
    // Without a zero byte, find returns the largest size_t, and the smaller limit then decides the
    // cut. The cast to unsigned char below keeps bytes from 128 up as they are; as negative chars
    // they would count as below 32 and turn into '?'.
    std::string out = raw.substr(0, std::min(raw.find('\0'), limit));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

// Reads the form that vok_make_restored_session_name writes: bytes 3 and 2, then three commas
// around the key text and the number. With key "12" and number 43 before "Game", the outputs are
// "12", 43 and "Game". Only the first three commas divide the text, so the name may contain more.
// On a return of 0 no output has been touched, and any of them may be null.
int vok_parse_session_name(const std::string& raw, std::string* key_text, int* number, std::string* name) {
    const std::string text = raw.substr(0, raw.find('\0'));
    if (text.size() < 2 || text[0] != 3 || text[1] != 2) return 0;
    const size_t first = text.find(',');
    if (first == std::string::npos) return 0;
    const size_t second = text.find(',', first + 1);
    if (second == std::string::npos) return 0;
    const size_t third = text.find(',', second + 1);
    if (third == std::string::npos) return 0;
    const std::string key = text.substr(first + 1, second - first - 1);
    const std::string digits = text.substr(second + 1, third - second - 1);
    // The number: an optional sign and decimal digits, held at the int range.
    long long value = 0;
    // Reading stops at the first character that is not a digit, so "12x" gives 12 and an empty
    // field 0. The running value is held at 2147483648, which prevents overflow however many
    // digits arrive and still lets a minus sign reach the lowest int; the clamp then brings a
    // positive 2147483648 down to 2147483647.
    size_t i = 0;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) i = 1;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (digits[i] - '0'), 2147483648LL);
    if (negative) value = -value;
    value = std::clamp<long long>(value, -2147483647LL - 1, 2147483647LL);
    if (key_text) *key_text = vok_display_session_name(key, VOK_Session_List::max_tagged_text);
    if (number) *number = static_cast<int>(value);
    if (name) *name = vok_display_session_name(text.substr(third + 1), VOK_Session_List::max_name);
    return 1;
}

// The key text must not contain a comma, because the parser would end the key there and read the
// rest as the number. The game name comes last and is free of that limit.
std::string vok_make_restored_session_name(const char* game_name, const std::string& key_text, int number) {
    std::string s;
    s += char(3);
    s += char(2);
    s += ',';
    s += key_text;
    s += ',';
    s += std::to_string(number);
    s += ',';
    s += game_name ? game_name : "";
    return s;
}

// ---- sessions

VOK_Session_List::VOK_Session_List(VOK_Comm_Handler* h) : handler(h) {}

VOK_Session_List::~VOK_Session_List() = default;

// The address is a number with its first octet in the top byte. Address 0x7F000001 and port 2300
// give 7F 00 00 01 08 FC 5E, followed by nine zeros. address_of depends on exactly this layout, so
// the two must change together.
void VOK_Session_List::make_id(uint32_t address, uint16_t port, uint8_t out[16]) {
    std::memset(out, 0, 16);
    out[0] = uint8_t(address >> 24);
    out[1] = uint8_t(address >> 16);
    out[2] = uint8_t(address >> 8);
    out[3] = uint8_t(address);
    out[4] = uint8_t(port >> 8);
    out[5] = uint8_t(port);
    out[6] = 0x5E; // marks an id this list made
}

// Accepts only ids of make_id's form: the mark at byte 6, zeros after it and a port other than 0.
// An id from elsewhere gives 0 and leaves the outputs untouched.
int VOK_Session_List::address_of(const uint8_t id[16], uint32_t* address, uint16_t* port) {
    if (!id || id[6] != 0x5E) return 0;
    for (int i = 7; i < 16; ++i)
        if (id[i]) return 0;
    const uint32_t a = uint32_t(id[0]) << 24 | uint32_t(id[1]) << 16 | uint32_t(id[2]) << 8 | id[3];
    const uint16_t p = uint16_t(id[4] << 8 | id[5]);
    if (p == 0) return 0;
    if (address) *address = a;
    if (port) *port = p;
    return 1;
}

// Replaces the whole list, so pointers returned earlier by get_name, get_guid and get_tagged_text
// no longer hold after a search.
void VOK_Session_List::take(const std::vector<Found>& found) {
    entries.clear();
    auto loopback = [](uint32_t a) { return (a >> 24) == 127; };
    for (size_t k = 0; k < found.size(); ++k) {
        const Found& f = found[k];
        if (get_count() >= max_entries) break;
        // A session of this machine answers both the local network's request and this machine's:
        // its answer from the loopback address is dropped when the same port and name answered
        // from another address too.
        bool twice = false;
        // Compares with all the answers, not only the earlier ones, so the loopback answer is
        // dropped whichever of the two came first. A session heard only on loopback stays.
        for (size_t j = 0; j < found.size() && !twice; ++j)
            twice = j != k && loopback(f.address) && !loopback(found[j].address) && found[j].port == f.port &&
                    found[j].name == f.name;
        if (twice) continue;
        Entry e;
        make_id(f.address, f.port, e.id);
        std::string key, name;
        int number = 0;
        if (vok_parse_session_name(f.name, &key, &number, &name)) {
            e.tagged = 1;
            e.tagged_text = key;
            e.tagged_number = number;
            e.name = name;
        } else {
            e.name = vok_display_session_name(f.name, max_name);
        }
        entries.push_back(std::move(e));
    }
}

// With sync set, the call blocks while it asks and collects, for up to 500 or 4000 ms. Otherwise
// it lists what has arrived since the previous call and sends a new request, so repeated calls
// keep the list fresh without a long wait. The return value is comm_ok or an error code.
int VOK_Session_List::enumerate(int sync, int short_wait) {
    const std::vector<std::pair<std::string, uint16_t>> targets =
        handler ? handler->get_search_targets() : std::vector<std::pair<std::string, uint16_t>>{};
    if (targets.empty()) {
        entries.clear();
        return comm_err_uninitialized;
    }
    const uint32_t wait = short_wait ? 500 : 4000;
    auto to_found = [](const std::vector<plat_udp_session::found_session>& in) {
        std::vector<Found> out;
        for (const auto& s : in)
            out.push_back({s.name, s.address, s.port});
        return out;
    };
    if (sync) {
        // Ends any asynchronous search, so the next asynchronous call starts from nothing and
        // waits for its first answers again.
        finder.reset();
        // Asks and collects for the time-out; a search at one address ends at its host's answer.
        plat_session_finder once;
        if (!once.start(targets)) {
            entries.clear();
            return comm_e_fail;
        }
        // A broadcast can be answered by many hosts, so it uses the full time; a single named
        // address has nothing more to wait for after its first answer.
        const bool one_host = targets.size() == 1 && targets[0].first != "255.255.255.255";
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
        while (std::chrono::steady_clock::now() < until) {
            if (once.collect() > 0 && one_host) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Picks up answers that came in during the last sleep, after the loop's final collect.
        once.collect();
        take(to_found(once.found()));
        return comm_ok;
    }
    if (!finder) {
        // The first asynchronous search waits the short time-out for its first answers.
        finder = std::make_unique<plat_session_finder>();
        if (!finder->start(targets)) {
            finder.reset();
            return comm_e_fail;
        }
        // This wait is 500 ms whatever short_wait says, and only a call without a running finder
        // pays it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < until) {
            finder->collect();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    finder->collect();
    // The answers are copied into the entries before the finder is started again. If that start
    // fails, the call reports an error but the list already holds the new answers, and the dropped
    // finder makes the next call begin afresh.
    take(to_found(finder->found()));
    // The next call reads the answers to a fresh request.
    if (!finder->start(targets)) {
        finder.reset();
        return comm_e_fail;
    }
    return comm_ok;
}

const char* VOK_Session_List::get_name(int index) const {
    return index >= 0 && index < get_count() ? entries[size_t(index)].name.c_str() : nullptr;
}

const uint8_t* VOK_Session_List::get_guid(int index) const {
    return index >= 0 && index < get_count() ? entries[size_t(index)].id : nullptr;
}

int VOK_Session_List::is_tagged_name(int index) const {
    return index >= 0 && index < get_count() ? entries[size_t(index)].tagged : 0;
}

int VOK_Session_List::get_tagged_number(int index) const {
    return index >= 0 && index < get_count() ? entries[size_t(index)].tagged_number : 0;
}

// Gives "" rather than null for a bad index, unlike get_name, so the result can be used as text
// unchecked.
const char* VOK_Session_List::get_tagged_text(int index) const {
    return index >= 0 && index < get_count() ? entries[size_t(index)].tagged_text.c_str() : "";
}

// The tag is put in front only for a tagged session. A line longer than 599 characters is cut to
// fit the buffer.
std::string vok_session_line(const char* tag, const char* name, int tagged) {
    char line[600];
    if (tagged)
        std::snprintf(line, sizeof line, "%s %s", tag ? tag : "", name ? name : "");
    else
        std::snprintf(line, sizeof line, "%s", name ? name : "");
    return line;
}

// Slot 9 holds the newest pair. A new address moves the filled pairs one slot down and drops the
// one in slot 0; the address already in slot 9 only gets its name replaced. Going upwards, each
// pair is copied before it is overwritten: with 8 and 9 filled, 8 moves to 7, then 9 to 8. Empty
// slots are not copied down.
void vok_update_recent_pairs(VOK_Recent_Pairs& p, const char* name, const char* address) {
    auto cut = [](const char* t) {
        return t ? std::string(t, strnlen(t, VOK_Recent_Pairs::max_text)) : std::string();
    };
    const std::string new_address = cut(address);
    if (p.counts[9] && p.addresses[9] != new_address)
        for (int d = 0; d <= 8; ++d)
            if (p.counts[d + 1]) {
                p.names[d] = p.names[d + 1];
                p.addresses[d] = p.addresses[d + 1];
                p.counts[d] = true;
            }
    p.names[9] = cut(name);
    p.addresses[9] = new_address;
    p.counts[9] = true;
}

bool vok_parse_session_address(const char* text, std::string* dotted, uint16_t* port) {
    if (!text) return false;
    const std::string s(text, strnlen(text, 255));
    const size_t colon = s.find(':');
    const std::string host = s.substr(0, colon);
    unsigned parts[4] = {};
    int part = 0;
    size_t digits = 0;
    for (const char c : host) {
        if (c == '.') {
            // An empty part is refused, and so is a fourth dot, before part could index past the
            // array of four.
            if (digits == 0 || ++part > 3) return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3) return false;
            parts[part] = parts[part] * 10 + unsigned(c - '0');
            if (parts[part] > 255) return false;
        } else {
            return false;
        }
    }
    if (part != 3 || digits == 0) return false;
    if (colon != std::string::npos) {
        const std::string p = s.substr(colon + 1);
        // Five digits make at most 99999, so the sum below cannot overflow before its range is
        // checked.
        if (p.empty() || p.size() > 5) return false;
        unsigned value = 0;
        for (const char c : p) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + unsigned(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        *port = uint16_t(value);
    }
    *dotted = host;
    return true;
}

namespace {

// Refuses the same characters that vok_display_session_name would replace with '?'.
bool plain_text(const std::string& s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

} // namespace

// Starts from an empty set and fills a slot only when both values exist, are plain text and the
// address parses. A slot that fails stays empty and the others keep their positions.
void vok_read_recent_pairs(VOK_Registry& r, VOK_Recent_Pairs* p) {
    *p = VOK_Recent_Pairs{};
    for (int d = 0; d < VOK_Recent_Pairs::count; ++d) {
        char key[32];
        std::snprintf(key, sizeof key, "RecentGameName%d", d);
        const char* n = r.read_string(1, key);
        if (!n) continue;
        // Copied before the next read_string call, so the name does not depend on the registry's
        // pointer staying valid.
        const std::string name(n, strnlen(n, VOK_Recent_Pairs::max_text));
        std::snprintf(key, sizeof key, "RecentGameAddr%d", d);
        const char* a = r.read_string(1, key);
        if (!a) continue;
        const std::string address(a, strnlen(a, VOK_Recent_Pairs::max_text));
        // Both serve only to check the address; the pair keeps the text as it was stored, port
        // included.
        std::string dotted;
        uint16_t port = 0;
        if (!plain_text(name) || !plain_text(address) ||
            !vok_parse_session_address(address.c_str(), &dotted, &port))
            continue;
        p->names[d] = name;
        p->addresses[d] = address;
        p->counts[d] = true;
    }
}

// Empty slots are skipped, so what the registry already holds under their keys stays there. The
// size passed includes the ending zero.
void vok_write_recent_pairs(VOK_Registry& r, const VOK_Recent_Pairs& p) {
    for (int d = 0; d < VOK_Recent_Pairs::count; ++d) {
        if (!p.counts[d]) continue;
        char key[32];
        std::snprintf(key, sizeof key, "RecentGameName%d", d);
        r.write_string(1, key, p.names[d].c_str(), int(p.names[d].size()) + 1);
        std::snprintf(key, sizeof key, "RecentGameAddr%d", d);
        r.write_string(1, key, p.addresses[d].c_str(), int(p.addresses[d].size()) + 1);
    }
}

// ---- host addresses

VOK_Host_Address_List::VOK_Host_Address_List(VOK_Comm_Handler* h) : handler(h) {
    refresh_addresses(nullptr);
}

int VOK_Host_Address_List::refresh_addresses(std::string* text) {
    std::vector<uint32_t> found;
    plat_host_addresses(nullptr, &found, max_records);
    if (text) text->clear();
    address_count = 0;
    for (std::string& a : addresses)
        a.clear();
    for (const uint32_t a : found) {
        char line[32];
        std::snprintf(line, sizeof line, "%u.%u.%u.%u\n", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
        addresses[address_count++] = line;
        if (text) *text += line;
    }
    return address_count;
}

std::string VOK_Host_Address_List::get_host_name() const {
    std::string name;
    plat_host_addresses(&name, nullptr, 0);
    return name;
}

const char* VOK_Host_Address_List::get_address(int index) const {
    if (index < 0 || index >= max_records || index > address_count) return " ";
    return addresses[index].c_str();
}

const char* VOK_Host_Address_List::get_alias(int index) const {
    return index == 0 ? "" : " ";
}

// The handler is only forgotten, not deleted, since this list does not own it.
void VOK_Host_Address_List::close() {
    address_count = 0;
    for (std::string& a : addresses)
        a.clear();
    handler = nullptr;
}
