/*
 * Sits between a caller and another transport and spoils only what is received; sending and the
 * other calls go straight through. Asking for a count or a message first pulls everything the
 * inner transport has, decides the fate of each message and stores the survivors with a due time.
 * The caller then sees only those whose time has come. The random draws happen in a fixed order
 * per message (loss, duplicate, then the delay of each copy), so the same seed and the same
 * messages give the same faults.
 */
#include "Engine/comm/fault_transport.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/clock.h"

namespace {

constexpr uint32_t longest_delay = 10000;

// Reads a chance from 0 to 1 as parts per million, so "0.2" gives 200000. The whole text must be a
// number: strtod stops at the first character it can't use, and anything left there refuses the
// value.
bool read_chance(const std::string& value, uint32_t& ppm) {
    if (value.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double p = std::strtod(value.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(p) || p < 0.0 || p > 1.0) return false;
    ppm = static_cast<uint32_t>(std::lround(p * 1000000.0));
    return true;
}

bool read_whole(const std::string& value, uint32_t limit, uint32_t& out) {
    // Ten digits are enough for any 32-bit value and keep the sum far below the 64-bit range, so
    // the limit test sees the true number.
    if (value.empty() || value.size() > 10) return false;
    uint64_t v = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > limit) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

bool VOK_Net_Faults::parse(const std::string& text, VOK_Net_Faults& out, std::string& error) {
    // Filled in separately, so out keeps its old contents when any item is refused.
    VOK_Net_Faults f;
    size_t at = 0;
    // The <= lets an empty item through to be refused: in "loss=0.1," the last round starts at 9,
    // the text's length. Without a trailing comma, at ends one past the length and the loop stops.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(at, comma - at);
        const size_t eq = item.find('=');
        const std::string key = eq == std::string::npos ? item : item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        bool ok = eq != std::string::npos;
        if (ok && key == "loss") {
            ok = read_chance(value, f.loss_ppm);
        } else if (ok && key == "dup") {
            ok = read_chance(value, f.duplicate_ppm);
        } else if (ok && key == "seed") {
            ok = read_whole(value, 0xFFFFFFFFu, f.seed);
        } else if (ok && key == "delay") {
            const size_t dash = value.find('-');
            ok = dash != std::string::npos && read_whole(value.substr(0, dash), longest_delay, f.delay_min) &&
                 read_whole(value.substr(dash + 1), longest_delay, f.delay_max) && f.delay_min <= f.delay_max;
        } else {
            ok = false;
        }
        if (!ok) {
            error = "bad network fault '" + item +
                    "' (loss=P,dup=P,delay=A-B,seed=S; P 0..1, A <= B <= " + std::to_string(longest_delay) +
                    " ms)";
            return false;
        }
        at = comma + 1;
    }
    out = f;
    return true;
}

VOK_Fault_Transport::VOK_Fault_Transport(VOK_Comm_Transport* t, const VOK_Net_Faults& f,
                                         std::function<uint32_t()> c)
    : inner(t), faults(f), clock(c ? std::move(c) : [] { return timeGetTime(); }),
      state(f.seed ? f.seed : 1) {}

// The state must never be 0, because xorshift would then give 0 forever; the constructor turns a
// seed of 0 into 1 for that reason.
uint32_t VOK_Fault_Transport::draw() {
    // xorshift32: the faults' own sequence.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A chance of 0 uses up no draw, so switching a fault off also shifts the draws of the others. At
// 1000000 the answer is always true, as the remainder is at most 999999.
bool VOK_Fault_Transport::chance(uint32_t ppm) {
    return ppm != 0 && draw() % 1000000u < ppm;
}

void VOK_Fault_Transport::hold(uint32_t to, uint32_t from, std::vector<uint8_t> bytes, uint32_t delay) {
    Held h;
    h.due = clock() + delay;
    // Breaks ties between messages due at the same millisecond, so they keep the order in which
    // they were pulled.
    h.order = next_order++;
    h.from = from;
    h.bytes = std::move(bytes);
    held[to].push_back(std::move(h));
}

void VOK_Fault_Transport::pull(uint32_t to) {
    std::vector<uint8_t> buffer(4096);
    for (;;) {
        int count = 0;
        if (inner->GetMessageCount(to, &count) != comm_ok || count <= 0) return;
        uint32_t from = 0;
        int length = static_cast<int>(buffer.size());
        int32_t r = inner->Receive(to, &from, buffer.data(), &length);
        // The inner transport has put the needed length in length, so the buffer grows and the
        // same message is asked for again.
        if (r == comm_err_buffertoosmall && length > 0) {
            buffer.resize(static_cast<size_t>(length));
            r = inner->Receive(to, &from, buffer.data(), &length);
        }
        if (r != comm_ok || length < 0) return;
        std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + length);
        // Sender 0 marks the transport's own messages. They are due at once and use no draw, so
        // they don't disturb the pattern of the players' messages.
        if (from == 0) {
            hold(to, 0, std::move(bytes), 0);
            continue;
        }
        if (chance(faults.loss_ppm)) {
            ++counts_.lost;
            continue;
        }
        const int copies = chance(faults.duplicate_ppm) ? 2 : 1;
        if (copies == 2) ++counts_.duplicated;
        for (int i = 0; i < copies; ++i) {
            const uint32_t span = faults.delay_max - faults.delay_min;
            // Each copy draws its own delay, so a duplicate may overtake the first copy. For 0-300
            // the span is 300 and the remainder of 301 gives 0 to 300; equal bounds need no draw.
            const uint32_t delay = faults.delay_min + (span ? draw() % (span + 1) : 0);
            if (delay) ++counts_.delayed;
            ++counts_.passed;
            hold(to, from, i + 1 < copies ? bytes : std::move(bytes), delay);
        }
    }
}

int VOK_Fault_Transport::next_due(const std::vector<Held>& list) const {
    const uint32_t now = clock();
    int best = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const Held& h = list[i];
        // The signed difference keeps the order right when the millisecond clock wraps: due at
        // 0xFFFFFFFB and now 5 gives 10, which counts as due.
        if (static_cast<int32_t>(now - h.due) < 0) continue;
        const Held* b = best < 0 ? nullptr : &list[static_cast<size_t>(best)];
        if (!b || static_cast<int32_t>(h.due - b->due) < 0 || (h.due == b->due && h.order < b->order))
            best = static_cast<int>(i);
    }
    return best;
}

int32_t VOK_Fault_Transport::Send(uint32_t from, uint32_t to, const void* data, int length) {
    return inner->Send(from, to, data, length);
}

int32_t VOK_Fault_Transport::GetMessageCount(uint32_t to, int* count) {
    if (!count) return comm_e_fail;
    pull(to);
    const uint32_t now = clock();
    int due = 0;
    for (const Held& h : held[to])
        if (static_cast<int32_t>(now - h.due) >= 0) ++due;
    *count = due;
    return comm_ok;
}

int32_t VOK_Fault_Transport::Receive(uint32_t to, uint32_t* from, void* buffer, int* length) {
    if (!from || !length) return comm_e_fail;
    // Pulling comes before the list is searched, since it may add to the list and move its
    // elements.
    pull(to);
    std::vector<Held>& list = held[to];
    const int i = next_due(list);
    if (i < 0) return comm_err_nomessages;
    Held& h = list[static_cast<size_t>(i)];
    const int size = static_cast<int>(h.bytes.size());
    // The message stays in the list, so the caller can come back with a buffer of the size
    // reported.
    if (!buffer || size > *length) {
        *length = size;
        return comm_err_buffertoosmall;
    }
    *from = h.from;
    *length = size;
    if (size > 0) std::memcpy(buffer, h.bytes.data(), h.bytes.size());
    list.erase(list.begin() + i);
    return comm_ok;
}

int32_t VOK_Fault_Transport::GetPlayerName(uint32_t id, char* name, int* length) {
    return inner->GetPlayerName(id, name, length);
}

int32_t VOK_Fault_Transport::EnableNewPlayers(int enable) {
    return inner->EnableNewPlayers(enable);
}
