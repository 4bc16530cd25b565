// Feeds arbitrary transfer messages to both sides of a file transfer: a receiving machine that
// accepts files, and a host sending a small file to players 2 and 3. Input: records of a byte (its
// low bits pick the side and the sender, its top bit lets 6 s pass), a byte of length / 4 and that
// many bytes; each side runs its periodic step after every record. Received files land in a private
// folder; nothing may be written outside it or read outside the sent file.
#include "Engine/comm/file_transfer.h"

#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Link : VOK_File_Transfer_Link {
    uint32_t* clock = nullptr;
    int me = 1;
    size_t sent = 0;
    void send_file_message(int p, const uint8_t* m, int size) override {
        if (p < 1 || p > 3 || !m || size < 1 || size > 524) std::abort();
        ++sent;
    }
    int player_count() const override { return 3; }
    int player_state(int p) const override { return p >= 1 && p <= 3 ? 2 : 0; }
    int local_player() const override { return me; }
    int host_player() const override { return 1; }
    uint32_t now() const override { return *clock; }
    void notify(int, int) override {}
    void set_receiving_file(const char*) override {}
    void discard_partial_file() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const std::string f = plat_private_temp_dir() + "file_transfer_fuzz/";
        plat_create_directories(f.c_str());
        std::vector<uint8_t> bytes(3000);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        plat_delete_file((f + "sent.rms").c_str());
        plat_write_new_file(f + "sent.rms", bytes.data(), bytes.size());
        return f;
    }();
    uint32_t now = 1000;
    Link host_link, guest_link;
    host_link.clock = guest_link.clock = &now;
    guest_link.me = 2;
    VOK_File_Transfer host(&host_link), guest(&guest_link);
    for (int type : {1, 2, 4}) {
        host.set_folder(type, folder);
        guest.set_folder(type, folder + "in/");
    }
    plat_create_directories((folder + "in/").c_str());
    guest.transfers_accepted = 1;
    host.send_file(2, "sent.rms", 4);
    host.send_file(3, "sent.rms", 4);
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t head = data[at];
        const size_t length = static_cast<size_t>(data[at + 1]) * 4;
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        const int sender = (head >> 1) & 3;
        if (head & 1)
            host.handle_file_message(data + at, static_cast<int>(n), sender);
        else
            guest.handle_file_message(data + at, static_cast<int>(n), sender);
        at += n;
        now += head & 0x80 ? 6000 : 10;
        host.check_file_transfers();
        guest.check_file_transfers();
        const int progress = guest.get_receive_progress();
        if (progress < -1 || progress > 100) std::abort();
        for (int p = 1; p <= 3; ++p)
            if (host.send_position(p) < 0 || host.send_position(p) > 3000 || host.acknowledged_by(p) > 3000)
                std::abort();
    }
    guest.cancel_file_transfers();
    if (!guest.last_received.empty()) plat_delete_file(guest.last_received.c_str());
    return 0;
}
