/*
 * Provides two lobbies behind one interface: one that reports there is no lobby, and one played
 * out through files in a folder. The folder lobby reads its settings and incoming messages once,
 * when constructed, and appends outgoing messages to a third file. Its connect turns the settings
 * into a network session and is meant to be called again until the session has an id of its own.
 */
#include "Platform/lobby.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/byte_order.h"
#include "Platform/udp_session.h"

namespace {

class lobby_absent : public plat_lobby {
  public:
    int get_connection_settings(uint8_t*, int*) override { return lobby_not_lobbied; }
    int set_connection_settings(const uint8_t*, int) override { return lobby_not_lobbied; }
    int connect(plat_udp_session**) override { return lobby_not_lobbied; }
    int receive_message(uint8_t*, int*, int*) override { return lobby_no_message; }
    int send_message(const uint8_t*, int) override { return lobby_not_lobbied; }
};

// found tells a missing file from an empty one; both give no bytes.
std::vector<uint8_t> read_whole(const std::string& path, bool* found) {
    std::vector<uint8_t> bytes;
    *found = false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    *found = true;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

class lobby_folder : public plat_lobby {
  public:
    explicit lobby_folder(const std::string& folder) : folder(folder) {
        bool found = false;
        settings = read_whole(folder + "/settings.bin", &found);
        // The settings file's presence alone decides this, so an empty one still counts as
        // lobbied, though connect then fails.
        lobbied = found;
        inbox = read_whole(folder + "/to_game.bin", &found);
    }
    int get_connection_settings(uint8_t* buffer, int* size) override {
        if (!lobbied) return lobby_not_lobbied;
        if (!size) return lobby_failed;
        // A null or short buffer gets the needed size back, so a caller can ask first, allocate,
        // and call again.
        if (!buffer || *size < static_cast<int>(settings.size())) {
            *size = static_cast<int>(settings.size());
            return lobby_buffer_too_small;
        }
        std::memcpy(buffer, settings.data(), settings.size());
        *size = static_cast<int>(settings.size());
        return lobby_ok;
    }
    int set_connection_settings(const uint8_t* data, int size) override {
        if (!lobbied) return lobby_not_lobbied;
        if (!data || size < 0) return lobby_failed;
        // Changes the copy in memory only; the file keeps its contents, and a session already
        // started is not affected.
        settings.assign(data, data + size);
        return lobby_ok;
    }
    int connect(plat_udp_session** out) override {
        if (!lobbied) return lobby_not_lobbied;
        // The fixed offsets read below rely on this length check.
        if (settings.size() < static_cast<size_t>(settings_size) || !out) return lobby_failed;
        // Later calls reuse the session and only pump it. A failed start drops it, so the next
        // call tries afresh with the current settings.
        if (!session) {
            session = std::make_unique<plat_udp_session>();
            // One byte more than the field, so a name that fills all 128 bytes still ends in a
            // zero.
            char name[129] = {};
            std::memcpy(name, settings.data() + 96, 128);
            session->set_own_name(name);
            const uint32_t address = plat_load_le32(settings.data() + 88);
            const uint16_t port = static_cast<uint16_t>(settings[92] | (settings[93] << 8));
            char dotted[32];
            std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", (address >> 24) & 255, (address >> 16) & 255,
                          (address >> 8) & 255, address & 255);
            const bool host = (plat_load_le32(settings.data() + 4) & settings_create_session) != 0;
            if (!(host ? session->host(port, dotted) : session->join(dotted, port))) {
                session.reset();
                return lobby_failed;
            }
        }
        session->pump();
        // Id 0 means the session has none yet; the caller has to call again, as pumping happens
        // here.
        if (session->own_id() == 0) return lobby_connecting;
        *out = session.get();
        return lobby_ok;
    }
    int receive_message(uint8_t* buffer, int* size, int* system) override {
        // A record is one byte for system, a 4-byte length and the data, so fewer than 5 bytes
        // left cannot hold one.
        if (!lobbied || !buffer || !size || *size < 0 || at + 5 > inbox.size()) return lobby_no_message;
        const uint32_t length = plat_load_le32(inbox.data() + at + 1);
        // The first test cannot wrap below zero, because at + 5 was checked above.
        if (length > inbox.size() - at - 5 || length > static_cast<uint32_t>(*size)) {
            at = inbox.size(); // a damaged record ends the inbox
            return lobby_no_message;
        }
        if (system) *system = inbox[at];
        std::memcpy(buffer, inbox.data() + at + 5, length);
        *size = static_cast<int>(length);
        // A 3-byte message moves at by 8, to the next record's first byte.
        at += 5 + length;
        return lobby_ok;
    }
    int send_message(const uint8_t* data, int size) override {
        if (!lobbied) return lobby_not_lobbied;
        if (!data || size < 0 || size > max_message) return lobby_failed;
        std::FILE* f = std::fopen((folder + "/from_game.bin").c_str(), "ab");
        if (!f) return lobby_failed;
        uint8_t length[4];
        plat_store_le32(length, static_cast<uint32_t>(size));
        const bool ok = std::fwrite(length, 1, 4, f) == 4 && std::fwrite(data, 1, size_t(size), f) == size_t(size);
        // fclose comes first so that the file is closed even after a failed write; it can also
        // report an error in flushing buffered bytes.
        return std::fclose(f) == 0 && ok ? lobby_ok : lobby_failed;
    }

  private:
    std::string folder;
    bool lobbied = false;
    std::vector<uint8_t> settings, inbox;
    size_t at = 0;
    std::unique_ptr<plat_udp_session> session;
};

} // namespace

std::unique_ptr<plat_lobby> plat_lobby_create() {
    return std::make_unique<lobby_absent>();
}

// The caller gets a lobby even if the folder is missing; its calls then answer as not lobbied or
// without messages.
std::unique_ptr<plat_lobby> plat_lobby_from_folder(const std::string& folder) {
    return std::make_unique<lobby_folder>(folder);
}
