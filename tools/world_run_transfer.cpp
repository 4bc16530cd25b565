/*
 * Sends a file from the host to the other seats, or receives one, before the game's first turn,
 * optionally over a transport that disturbs the transfer on purpose. parse checks the options
 * against the machine's role. carrier chooses the transport the caller gives to the handler, so it
 * has to be called before run for the faults to act. run then drives the handler's file transfer
 * by polling until it ends, fails or exceeds the time limit.
 */
#include "tools/world_run_transfer.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/comm/file_transfer.h"

#include "Platform/clock.h"

namespace {

// One limit for the whole transfer, not for each player: run takes its start time once.
constexpr uint32_t transfer_limit_ms = 60000;

// Forwards to the session, disturbing the file transfer's messages only (the game's own messages
// have their own delivery): some are lost, some sent twice, some held back behind the next one.
class Faulty_Transport : public VOK_Comm_Transport {
  public:
    Faulty_Transport(VOK_Comm_Transport* inner, uint32_t seed) : inner(inner), state(seed) {}
    int32_t Send(uint32_t from, uint32_t to, const void* data, int length) override {
        const auto* b = static_cast<const uint8_t*>(data);
        // The length test guards the read of b[0]. Other messages pass without a draw, so game
        // traffic does not shift the sequence of faults a seed gives.
        if (length < 1 || (b[0] != '#' && b[0] != '$' && b[0] != '^')) return inner->Send(from, to, data, length);
        // A lost message is reported as sent, as on a real network: the sender has to notice the
        // missing acknowledgement by itself.
        if (draw() % 25 == 0) return comm_ok;
        // Each draw is made only for messages the earlier ones let through, so the real shares are
        // slightly smaller: 24/25 * 1/12 is 8 in 100 held back, and about 5.5 in 100 sent twice.
        if (draw() % 12 == 0) {
            // The bytes are copied because the caller's buffer need not outlive this call.
            held.push_back({from, to, std::vector<uint8_t>(b, b + length)});
            return comm_ok;
        }
        const int32_t r = inner->Send(from, to, data, length);
        if (draw() % 16 == 0) inner->Send(from, to, data, length);
        // Held messages follow the newer one in their own order: with A and B held, sending C
        // delivers C, A, B. They wait until a later transfer message gets through, and their
        // results are dropped, as r answers for the current message.
        while (!held.empty()) {
            const Held& h = held.front();
            inner->Send(h.from, h.to, h.bytes.data(), static_cast<int>(h.bytes.size()));
            held.pop_front();
        }
        return r;
    }
    int32_t GetMessageCount(uint32_t to, int* count) override { return inner->GetMessageCount(to, count); }
    int32_t Receive(uint32_t to, uint32_t* from, void* buffer, int* length) override {
        return inner->Receive(to, from, buffer, length);
    }
    int32_t GetPlayerName(uint32_t id, char* name, int* length) override {
        return inner->GetPlayerName(id, name, length);
    }

  private:
    struct Held {
        uint32_t from, to;
        std::vector<uint8_t> bytes;
    };
    // A linear congruential generator on wrapping 32-bit arithmetic, so a seed gives the same
    // faults on any machine. It takes the upper bits because the low ones repeat after short
    // periods. Seed 0 makes the state 2531011 and the first draw 38; 38 % 25 is 13, so the first
    // message is not lost.
    uint32_t draw() {
        state = state * 214013 + 2531011;
        return (state >> 16) & 0x7FFF;
    }
    VOK_Comm_Transport* inner;
    uint32_t state;
    std::deque<Held> held;
};

// These numbers go to the transfer as file types, and the receiving side of run lists the same
// ones; a new ending needs both places. 0 means the file cannot be sent.
int type_of(const std::string& name) {
    const auto ends = [&](const char* tail) {
        const std::string t = tail;
        // The name must be longer than the ending, so a bare ".scx" is refused. The comparison is
        // case-sensitive.
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    if (ends(".scx") || ends(".scn")) return 1;
    if (ends(".ms1")) return 2;
    if (ends(".rms")) return 4;
    return 0;
}

} // namespace

World_Run_Transfer::~World_Run_Transfer() = default;

bool World_Run_Transfer::parse(std::map<std::string, std::string>& opt, bool hosting, bool joining,
                               std::string& error) {
    if (opt.count("--send-file")) send_path = opt["--send-file"];
    if (opt.count("--receive-folder")) receive_folder = opt["--receive-folder"];
    if (opt.count("--transfer-faults")) {
        const std::string& v = opt["--transfer-faults"];
        // Nine digits fit both stoll and the later cast to uint32_t. Seed 0 is valid, since -1
        // stands for no faults.
        if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
            error = "--transfer-faults needs a seed from 0";
            return false;
        }
        fault_seed = std::stoll(v);
    }
    if (!send_path.empty() && !hosting) {
        error = "--send-file goes with --host";
        return false;
    }
    if (!receive_folder.empty() && !joining) {
        error = "--receive-folder goes with --join";
        return false;
    }
    if (fault_seed >= 0 && !hosting && !joining) {
        error = "--transfer-faults goes with --host or --join";
        return false;
    }
    if (!send_path.empty()) {
        const size_t slash = send_path.find_last_of('/');
        const std::string name = slash == std::string::npos ? send_path : send_path.substr(slash + 1);
        if (type_of(name) == 0) {
            error = "--send-file takes a scenario (.scx), a saved game (.ms1) or a map script (.rms)";
            return false;
        }
    }
    // Gives the folder the trailing slash that the host's folder also keeps when run splits
    // send_path.
    if (!receive_folder.empty() && receive_folder.back() != '/') receive_folder += '/';
    return true;
}

// The handler gets a plain pointer to the wrapper, which this object owns and which forwards to
// session, so both must outlive the handler's use of it.
VOK_Comm_Transport* World_Run_Transfer::carrier(VOK_Comm_Transport* session) {
    if (fault_seed < 0) return session;
    faulty = std::make_unique<Faulty_Transport>(session, static_cast<uint32_t>(fault_seed));
    return faulty.get();
}

bool World_Run_Transfer::run(VOK_Comm_Handler& comm, bool hosting, int seats, std::string& error) {
    if (!wanted()) return true;
    VOK_File_Transfer* ft = comm.get_file_transfer();
    // Unsigned subtraction from this value stays right when the millisecond clock wraps to 0.
    const uint32_t began = timeGetTime();
    if (hosting) {
        const size_t slash = send_path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : send_path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? send_path : send_path.substr(slash + 1);
        const int type = type_of(name);
        ft->set_folder(type, folder);
        // Player 1 is the host itself: with 4 seats the file goes to players 2, 3 and 4.
        for (int p = 2; p <= seats; ++p)
            if (!ft->send_file(p, name.c_str(), type)) {
                error = "cannot send " + send_path + " to player " + std::to_string(p);
                return false;
            }
        // What each receiver had acknowledged, its stalls and its state as the transfer last stood: a
        // transfer that ends without a receiver's whole file gave that receiver up.
        std::vector<int32_t> acked(static_cast<size_t>(seats) + 1, 0);
        // Indexed by player number, hence seats + 1 entries; 0 and 1 stay unused.
        std::vector<int> stalls(acked.size(), 0), states(acked.size(), 0);
        int32_t size = 0;
        while (ft->is_sending_file()) {
            if (timeGetTime() - began > transfer_limit_ms) {
                error = "the transfer of " + send_path + " did not end";
                return false;
            }
            comm.receive_all();
            // Copied after new messages are taken in and before check_file_transfers. The loop
            // test follows that call, so when sending ends these copies still hold the last
            // round's figures for the check below.
            for (int p = 2; p <= seats; ++p) {
                acked[p] = ft->acknowledged_by(p);
                stalls[p] = ft->stalls_of(p);
                states[p] = ft->send_state(p);
            }
            size = ft->send_size_of();
            ft->check_file_transfers();
            plat_sleep(1);
        }
        for (int p = 2; p <= seats; ++p)
            if (acked[p] != size) {
                error = "the transfer of " + send_path + " gave player " + std::to_string(p) + " up at byte " +
                        std::to_string(acked[p]) + " of " + std::to_string(size) + " (state " +
                        std::to_string(states[p]) + ", " + std::to_string(stalls[p]) + " stalls)";
                return false;
            }
        return true;
    }
    // The receiver does not know beforehand which kind of file comes, so each type gets the same
    // folder.
    for (int type : {1, 2, 4})
        ft->set_folder(type, receive_folder);
    ft->transfers_accepted = 1;
    // Waits for the name of a finished file, so last_received must be empty on entry; a name left
    // from before would end the wait at once.
    while (ft->last_received.empty()) {
        if (ft->receive_failed || timeGetTime() - began > transfer_limit_ms) {
            // A write failure is named first, even if the time has run out too; otherwise the text
            // tells a transfer that stalled midway from one that never began.
            error = ft->receive_failed ? "the received file could not be written"
                    : ft->is_receiving_file()
                        ? "the file stopped arriving at byte " + std::to_string(ft->receive_position())
                        : "no file arrived";
            return false;
        }
        comm.receive_all();
        ft->check_file_transfers();
        plat_sleep(1);
    }
    ft->transfers_accepted = 0;
    std::fprintf(stderr, "received %s\n", ft->last_received.c_str());
    return true;
}
