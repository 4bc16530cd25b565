// A player lost without announcing its quit. Its last messages may have reached some machines and
// not others: a machine that executed its turn-done report, a command or a speed change acts on it,
// and one that did not would compute another world. So the machines still in the game agree on it:
// each stops executing the lost player's messages and reports ('L') the last serial it executed; the
// machines that executed more relay those messages ('L' with a copy), so that every machine executes
// them up to the last any machine acted on and none after; the coordinator (the host, or the next in
// line when the host was lost) then names ('F') that last serial, the turn the seat empties and the
// new host. Every machine empties the seat, and hands over the host's role, at that same turn.
#include <algorithm>
#include <cstring>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_notes.h"
#include "Engine/comm/comm_transport.h"
#include "Platform/byte_order.h"

namespace {

constexpr uint8_t loss_kind_report = 0;
constexpr uint8_t loss_kind_relay = 1;

} // namespace

void VOK_Comm_Handler::remember_executed(int n, uint32_t serial, const uint8_t* message, int size) {
    if (n < 1 || n > max_players) return;
    executed_serial[n] = serial;
    auto& kept = history[n];
    kept.emplace_back(serial, std::vector<uint8_t>(message, message + size));
    while (kept.size() > relay_history)
        kept.pop_front();
}

int VOK_Comm_Handler::loss_coordinator(int k) const {
    if (host_number >= 1 && host_number <= max_players && host_number != k && is_player_human(host_number) &&
        loss[host_number].state == 0)
        return host_number;
    int best = 0;
    for (int n = 1; n <= max_players; ++n)
        if (n != k && is_player_human(n) && loss[n].state == 0 && player_id[n] != 0 &&
            (best == 0 || player_id[n] < player_id[best]))
            best = n;
    return best;
}

bool VOK_Comm_Handler::speaks_as_host(int n) const {
    if (n == host_number) return true;
    // The seat named to take over from a lost host steers from the moment the verdict is applied: its
    // messages may reach a machine that has not yet reached the turn the old host's seat empties.
    return host_number >= 1 && host_number <= max_players && loss[host_number].state == 2 &&
           loss[host_number].new_host == n;
}

void VOK_Comm_Handler::send_loss_report(int k, uint32_t serial, int kind, const std::vector<uint8_t>* copy) {
    std::vector<uint8_t> payload(loss_report_size, 0);
    plat_store_le32(&payload[0], static_cast<uint32_t>(k));
    plat_store_le32(&payload[4], loss[k].id);
    plat_store_le32(&payload[8], serial);
    payload[12] = static_cast<uint8_t>(kind);
    if (copy) payload.insert(payload.end(), copy->begin(), copy->end());
    report(send_sequenced('L', payload.data(), static_cast<int>(payload.size())), "TX Lost");
}

void VOK_Comm_Handler::begin_loss(int k, uint32_t kick_turn) {
    if (!multiplayer || k < 1 || k > max_players || k == my_number) return;
    if (loss[k].state != 0) {
        // A kick of a player already being agreed on: its seat empties no sooner than the kick says.
        if (loss[k].state == 1 && kick_turn > loss[k].kick_turn) {
            loss[k].kick_turn = kick_turn;
            try_verdict(k);
        }
        return;
    }
    // Only a seat that took part in the game: a human, or one that left at its quit turn already.
    if (!is_player_human(k) && player_state[k] != 3) return;
    Loss& l = loss[k];
    l = Loss{};
    l.state = 1;
    l.id = player_id[k] ? player_id[k] : former_id[k];
    l.kick_turn = kick_turn;
    // Nothing more goes to k, nor waits for its acknowledgement; what it sent ahead of a gap is
    // forgotten (a machine that executed it relays it).
    for (Sent_Record& r : sent_store)
        r.left[k] = 0;
    release_acknowledged();
    for (auto it = out_of_order.begin(); it != out_of_order.end();)
        it = it->first.first == k ? out_of_order.erase(it) : std::next(it);
    l.reported[my_number] = executed_serial[k];
    l.has_report[my_number] = 1;
    send_loss_report(k, executed_serial[k], loss_kind_report, nullptr);
    try_verdict(k);
}

int VOK_Comm_Handler::evaluate_loss_report(int n, const uint8_t* payload, int length) {
    if (length < loss_report_size) return 0;
    const uint32_t seat = plat_load_le32(payload);
    if (seat < 1 || seat > max_players) return 0;
    const int k = static_cast<int>(seat);
    const uint32_t id = plat_load_le32(payload + 4);
    const uint32_t serial = plat_load_le32(payload + 8);
    const uint8_t kind = payload[12];
    // A machine reports on another seat, never on its own; a report on this machine changes
    // nothing here (the verdict that drops it does).
    if (k == n || kind > loss_kind_relay) return 0;
    if (k == my_number) return 1;
    if (loss[k].state == 0) {
        if (id == 0 || (id != player_id[k] && id != former_id[k])) return 0;
        begin_loss(k);
        if (loss[k].state == 0) return 0;
    }
    if (id != loss[k].id) return 0;
    if (kind == loss_kind_report) {
        if (length != loss_report_size) return 0;
        loss[k].reported[n] = serial;
        loss[k].has_report[n] = 1;
        // What this machine executed beyond the report goes to every machine.
        if (executed_serial[k] > serial)
            for (const auto& [s, copy] : history[k])
                if (s > serial && s <= executed_serial[k] &&
                    static_cast<int>(copy.size()) + loss_report_size + sequenced_header < max_message)
                    send_loss_report(k, s, loss_kind_relay, &copy);
        try_verdict(k);
        return 1;
    }
    // A relayed copy: the lost player's whole message, its serial the one named.
    const int copy_size = length - loss_report_size;
    const uint8_t* copy = payload + loss_report_size;
    if (copy_size < sequenced_header || plat_load_le32(copy + 8) != serial) return 0;
    // Relays wait for their place at most as many as a sender's kept messages.
    if (serial > executed_serial[k] && loss[k].state == 1 && serial - executed_serial[k] <= relay_history)
        relayed.emplace(std::make_pair(k, serial), std::vector<uint8_t>(copy, copy + copy_size));
    run_relayed(k);
    try_verdict(k);
    return 1;
}

void VOK_Comm_Handler::run_relayed(int k) {
    for (;;) {
        const auto it = relayed.find(std::make_pair(k, executed_serial[k] + 1));
        if (it == relayed.end()) break;
        const std::vector<uint8_t> message = std::move(it->second);
        relayed.erase(it);
        const uint32_t serial = plat_load_le32(message.data() + 8);
        last_serial[k] = serial;
        remember_executed(k, serial, message.data(), static_cast<int>(message.size()));
        if (!shutting_down)
            EvaluatePlayerMessage(k, plat_load_le32(message.data() + 4), message[0], message[1],
                                  message.data() + sequenced_header,
                                  static_cast<int>(message.size()) - sequenced_header);
    }
    for (auto it = relayed.begin(); it != relayed.end();)
        it = it->first.first == k && it->first.second <= executed_serial[k] ? relayed.erase(it)
                                                                            : std::next(it);
}

void VOK_Comm_Handler::try_verdict(int k) {
    Loss& l = loss[k];
    if (l.state != 1 || l.verdict_sent || loss_coordinator(k) != my_number) return;
    uint32_t last = 0;
    for (int n = 1; n <= max_players; ++n) {
        if (n == k || !is_player_human(n) || loss[n].state != 0) continue;
        if (!l.has_report[n]) return; // a machine still in the game has not reported yet
        last = std::max(last, l.reported[n]);
    }
    if (executed_serial[k] < last) return; // the relays of what others executed are on their way
    // Every machine waits at most one turn past the last turn k reported: its seat empties the turn
    // after, before any machine can have stepped it. A seat that announced its quit leaves then.
    uint32_t drop = 0;
    // A kicked seat empties at the kick's turn unless a machine may have stepped past it already.
    if (quit_turn[k] == 0 && is_player_human(k))
        drop = std::max({turn_reached[k] + 2, static_cast<uint32_t>(current_turn) + 1, l.kick_turn});
    const int new_host = k == host_number ? my_number : 0;
    uint8_t verdict[loss_verdict_size];
    plat_store_le32(verdict, static_cast<uint32_t>(k));
    plat_store_le32(verdict + 4, l.id);
    plat_store_le32(verdict + 8, last);
    plat_store_le32(verdict + 12, drop);
    plat_store_le32(verdict + 16, static_cast<uint32_t>(new_host));
    l.verdict_sent = 1;
    report(send_sequenced('F', verdict, sizeof verdict), "TX Verdict");
    apply_verdict(my_number, verdict, sizeof verdict);
}

int VOK_Comm_Handler::verdict_ready(int n, const uint8_t* payload, int length) const {
    if (length != loss_verdict_size) return -1;
    const uint32_t seat = plat_load_le32(payload);
    if (seat < 1 || seat > max_players) return -1;
    const int k = static_cast<int>(seat);
    if (k == n) return -1;
    // Only the machine whose turn it is to decide, and only on a loss this machine reported on (the
    // decider waits for every report).
    if (loss[k].state == 0 && k != my_number) return -1;
    if (n != loss_coordinator(k) && n != host_number) return -1;
    const uint32_t id = plat_load_le32(payload + 4);
    if (id == 0 || (id != player_id[k] && id != loss[k].id && id != former_id[k])) return -1;
    const uint32_t new_host = plat_load_le32(payload + 16);
    if (new_host != 0 && (new_host != static_cast<uint32_t>(n) || k != host_number)) return -1;
    if (k == my_number) return 1;
    return executed_serial[k] >= plat_load_le32(payload + 8) ? 1 : 0;
}

int VOK_Comm_Handler::apply_verdict(int n, const uint8_t* payload, int length) {
    if (verdict_ready(n, payload, length) != 1) return 0;
    const int k = static_cast<int>(plat_load_le32(payload));
    if (k == my_number) {
        // The others no longer hear this machine: it is out of their game.
        DropDeadPlayer(my_number, own_id);
        return 1;
    }
    // Everything of k beyond the last that counts is forgotten.
    for (auto it = relayed.begin(); it != relayed.end();)
        it = it->first.first == k ? relayed.erase(it) : std::next(it);
    const uint32_t drop = plat_load_le32(payload + 12);
    if (drop == 0 || quit_turn[k] != 0 || !is_player_human(k)) {
        // The seat leaves at its announced quit turn, or has left already.
        loss[k] = Loss{};
        return 1;
    }
    Loss& l = loss[k];
    l.state = 2;
    l.drop_turn = drop;
    l.new_host = static_cast<int>(plat_load_le32(payload + 16));
    // The turn gate no longer waits for k up to the turn its seat empties.
    turn_reached[k] = std::max(turn_reached[k], drop);
    return 1;
}

void VOK_Comm_Handler::empty_lost_seat(int k) {
    const int new_host = loss[k].new_host;
    dropped[k] = 1;
    if (game_status[k] == 5) game_status[k] = 3;
    // The commands k sent for this turn and later go with the seat, on every machine alike.
    reset_player(k, 0);
    player_state[k] = 0;
    loss[k] = Loss{};
    recompute_active_range();
    notify(comm_note::update_players, 0);
    notify(comm_note::other_player_dropped, k);
    if (k == host_number && new_host >= 1 && new_host <= max_players) {
        host_number = new_host;
        host_flag = new_host == my_number ? 1 : 0;
        if (host_flag) {
            ping_due_players(1);
            notify(comm_note::became_host, my_number);
            SendSharedData(0, 0);
        }
    }
}

int32_t VOK_Comm_Handler::send_quick_message(const char* text) {
    if (!multiplayer || !transport || host_flag || !text || own_id == 0) return comm_ok;
    if (host_number < 1 || host_number > max_players || player_id[host_number] == 0) return comm_e_fail;
    const size_t length = std::min<size_t>(std::strlen(text), 255);
    std::vector<uint8_t> message(length + 22, 0);
    message[0] = '{';
    plat_store_le32(&message[12], static_cast<uint32_t>(length));
    std::memcpy(&message[17], text, length);
    const int32_t r =
        transport->Send(own_id, player_id[host_number], message.data(), static_cast<int>(message.size()));
    report(r, "TX Quick");
    return r;
}

int32_t VOK_Comm_Handler::send_debug_ping(int n) {
    if (!multiplayer || !transport || n < 1 || n > max_players || n == my_number || player_id[n] == 0 ||
        own_id == 0)
        return comm_e_fail;
    uint8_t ping[8] = {'3'};
    plat_store_le32(ping + 4, now());
    const int32_t r = transport->Send(own_id, player_id[n], ping, sizeof ping);
    report(r, "TX Debug Ping");
    return r;
}
