// The handler's network game: sequenced messages delivered for sure and in each sender's serial
// order, the turn gate with its turn-done reports, quit turns and the automatic save.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/comm_transport.h"
#include "Engine/comm/vote_dialog.h"
#include "Platform/byte_order.h"

namespace {

constexpr int COMM_UPDATE_PARAMS = 6063;
constexpr int COMM_UPDATE_PLAYERS = 6061;
constexpr int COMM_PLAYER_KICKED = 6068;
constexpr int COMM_PLAYER_DROPPED = 6076;
constexpr int COMM_OTHER_PLAYER_DROPPED = 6077;
constexpr int COMM_PLAYER_RESIGNED = 6078;
constexpr int COMM_PLAYER_DEFEATED = 6079;
constexpr int COMM_NO_OPPONENTS = 6086;
constexpr int COMM_HOST_EXITED = 6067;
constexpr int COMM_BECAME_HOST = 6075;
// The stall timers (ms): pings and a noted stall after 40 s of silence, the vote after a minute
// without progress, the kick of a player silent for two minutes while the game starts.
constexpr uint32_t stall_silence = 40000;
constexpr uint32_t vote_after = 60000;
constexpr uint32_t pregame_kick_silence = 120000;
constexpr uint32_t ping_interval = 8000;
// Messages that wait for a gap in their sender's serials (as many as the design's store holds).
// A message that finds the store full is not acknowledged, so that its sender sends it again.
constexpr size_t out_of_order_limit = 501;
// Requests for one missing serial, and answers to one request, at most every 500 ms.
constexpr uint32_t request_interval = 500;
// Resends: an unacknowledged message waits 2 s while the game starts, 250 ms while it is being
// left, else 500 ms or twice the highest latency; at most 400 bytes a second are resent.
constexpr uint32_t resend_wait_pregame = 2000;
constexpr uint32_t resend_wait_leaving = 250;
constexpr uint32_t resend_wait_running = 500;

void put_u32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

void VOK_Comm_Handler::begin_network_game(VOK_Comm_Transport* t, const uint32_t* ids, int my, int host,
                                          uint32_t shared_seed) {
    transport = t;
    multiplayer = 1;
    my_number = my;
    host_number = host;
    host_flag = my == host ? 1 : 0;
    program_state = 5;
    shutting_down = 0;
    current_turn = host_flag ? static_cast<int32_t>(turn_buffer) + 1 : 4;
    if (queue) queue->flush_all();
    clear_stores();
    const uint32_t t_now = now();
    for (int n = 0; n < seats; ++n) {
        player_id[n] = n >= 1 && n <= max_players && ids ? ids[n] : 0;
        player_state[n] = player_id[n] ? 2 : 0;
        turn_reached[n] = 0;
        quit_turn[n] = 0;
        game_status[n] = 5;
        contact_time[n] = t_now;
        join_time[n] = t_now;
        last_serial[n] = player_id[n] ? static_cast<uint32_t>(n) * 2000 : 0;
    }
    own_id = my >= 1 && my <= max_players ? player_id[my] : 0;
    // The session and the network it runs over are known from here on (the link levels read them).
    session_id[0] = 1;
    service_provider[0] = 1;
    options_set = 1;
    launched = 1;
    random_seed = shared_seed;
    recompute_active_range();
    std::fill(std::begin(last_ping), std::end(last_ping), t_now);
    std::fill(std::begin(dropped), std::end(dropped), 0);
    last_stall_ping = 0;
    vote_round = 0;
    vote_turn = 0;
    replace_speed_and_sync();
    link_level = get_current_link_level();
    next_serial = static_cast<uint32_t>(my) * 2000 + 1;
    sequence_turn = 0;
    sequence_last = 0;
    turn_wait_start = 0;
    turn_wait_index = 0;
    std::fill(std::begin(turn_waits), std::end(turn_waits), 0u);
    last_all_done = 0;
    next_auto_save_time = 0;
    save_turn = 0;
    save_number_counted = 0;
    for (int n = 0; n < seats; ++n) {
        loss[n] = Loss{};
        history[n].clear();
        executed_serial[n] = last_serial[n];
        former_id[n] = 0;
    }
    relayed.clear();
    quick_messages.clear();
    note_game_started();
}

int VOK_Comm_Handler::player_of_id(uint32_t id) const {
    if (id == 0) return 0;
    for (int n = 1; n <= max_players; ++n)
        if (player_id[n] == id) return n;
    return 0;
}

void VOK_Comm_Handler::reset_player(int n, uint32_t id) {
    if (n < 1 || n > max_players) return;
    turn_reached[n] = 0;
    player_state[n] = 0;
    player_id[n] = id;
    last_serial[n] = 0;
    readiness[n] = 0;
    requested_serial[n] = requested_time[n] = 0;
    answered_serial[n] = answered_time[n] = 0;
    for (Sent_Record& r : sent_store)
        r.left[n] = 0;
    if (queue) queue->flush_player(n, keep_commands_before);
}

// ---------------------------------------------------------------- guaranteed delivery

void VOK_Comm_Handler::clear_stores() {
    out_of_order.clear();
    sent_store.clear();
    resend_pass_set = 0;
    resent_bytes = 0;
    for (int n = 0; n < seats; ++n)
        requested_serial[n] = requested_time[n] = answered_serial[n] = answered_time[n] = 0;
}

int VOK_Comm_Handler::count_pending_deliveries() const {
    int count = 0;
    for (const Sent_Record& r : sent_store)
        for (int n = 1; n <= max_players; ++n)
            if (r.left[n] != 0 && n != my_number && is_recipient(n)) {
                ++count;
                break;
            }
    return count;
}

void VOK_Comm_Handler::send_direct(uint32_t to, uint8_t code, uint32_t value) {
    if (!transport || own_id == 0) return;
    uint8_t message[8] = {code};
    put_u32(message + 4, value);
    report(transport->Send(own_id, to, message, sizeof message), "GTD");
}

void VOK_Comm_Handler::send_ack(uint32_t serial, int n) {
    if (player_id[n] == 0) return;
    ++delivery.acks;
    send_direct(player_id[n], 'A', serial);
}

void VOK_Comm_Handler::request_missing(uint32_t serial, int n) {
    const uint32_t t_now = now();
    if (requested_serial[n] == serial && t_now - requested_time[n] < request_interval) return;
    requested_serial[n] = serial;
    requested_time[n] = t_now;
    ++delivery.requests;
    send_direct(player_id[n], 'X', serial);
}

void VOK_Comm_Handler::answer_resend_request(uint32_t serial, int n) {
    if (!transport || player_id[n] == 0 || own_id == 0) return;
    const uint32_t t_now = now();
    if (answered_serial[n] == serial && t_now - answered_time[n] < request_interval) return;
    answered_serial[n] = serial;
    answered_time[n] = t_now;
    for (Sent_Record& r : sent_store) {
        if (r.serial != serial) continue;
        if (r.left[n] > 0) --r.left[n];
        ++delivery.resends;
        report(transport->Send(own_id, player_id[n], r.message.data(), static_cast<int>(r.message.size())),
               "Resend TX");
    }
    release_acknowledged();
}

void VOK_Comm_Handler::release_acknowledged() {
    const auto done = [this](const Sent_Record& r) {
        for (int n = 1; n <= max_players; ++n)
            if (r.left[n] != 0 && n != my_number && is_recipient(n)) return false;
        return true;
    };
    sent_store.erase(std::remove_if(sent_store.begin(), sent_store.end(), done), sent_store.end());
}

void VOK_Comm_Handler::resend_unacknowledged() {
    if (!multiplayer || !transport) return;
    const uint32_t t_now = now();
    if (!resend_pass_set) {
        resend_pass_set = 1;
        last_resend_pass = t_now;
    }
    const uint32_t elapsed = t_now - last_resend_pass;
    if (elapsed == 0) return;
    if (static_cast<uint64_t>(resent_bytes) * 5 > static_cast<uint64_t>(elapsed) * 2) return;
    resent_bytes = 0;
    last_resend_pass = t_now;
    release_acknowledged();
    if (sent_store.empty()) return;
    // The oldest record (the first among equals).
    auto oldest = sent_store.begin();
    for (auto it = sent_store.begin(); it != sent_store.end(); ++it)
        if (t_now - it->time > t_now - oldest->time) oldest = it;
    uint32_t wait = resend_wait_running + resend_extra_1;
    if (current_turn <= 6)
        wait = resend_wait_pregame;
    else if (shutting_down)
        wait = resend_wait_leaving;
    else if (speed_control)
        wait = std::max(wait, resend_extra_2 + 2 * speed_control->get_highest_latency());
    if (t_now - oldest->time < wait) return;
    oldest->time = t_now;
    for (int n = 1; n <= max_players; ++n) {
        if (oldest->left[n] == 0 || n == my_number || !is_recipient(n) || player_id[n] == 0) continue;
        if (own_id == 0) return;
        --oldest->left[n];
        const int32_t r = transport->Send(own_id, player_id[n], oldest->message.data(),
                                          static_cast<int>(oldest->message.size()));
        report(r, "RESEND Transmit");
        if (r == comm_ok) {
            ++delivery.resends;
            resent_bytes += static_cast<uint32_t>(oldest->message.size());
        }
        if (oldest->left[n] == 0) {
            // Given up for this player: a client tells everybody it is missing.
            ++delivery.given_up;
            if (!host_flag) send_direct(0, '?', player_id[n]);
        }
    }
}

void VOK_Comm_Handler::replay_stored() {
    // Messages held back for a gap that is now filled, in each sender's serial order.
    for (auto it = out_of_order.begin(); it != out_of_order.end();) {
        const int n = it->first.first;
        const uint32_t serial = it->first.second;
        if (player_id[n] == 0 || serial <= last_serial[n]) {
            it = out_of_order.erase(it);
        } else if (serial == last_serial[n] + 1) {
            const std::vector<uint8_t> message = std::move(it->second);
            it = out_of_order.erase(it);
            handle_message(message.data(), static_cast<int>(message.size()), player_id[n], 1);
        } else {
            ++it;
        }
    }
}

void VOK_Comm_Handler::poll() {
    if (!multiplayer || !transport) return;
    receive_all();
    resend_unacknowledged();
    ping_due_players(0);
}

void VOK_Comm_Handler::poll_shutting_down() {
    shutting_down = 1;
    poll();
}

// ---------------------------------------------------------------- sequenced messages

int32_t VOK_Comm_Handler::send_sequenced(uint8_t code, const void* payload, int length) {
    if (!multiplayer || !transport || next_serial == 0) return comm_ok;
    // Receivers drop a message of max_message bytes or more.
    if (length < 0 || (length > 0 && !payload) || length >= max_message - sequenced_header)
        return comm_e_fail;
    const uint32_t serial = next_serial++;
    const uint32_t turn = static_cast<uint32_t>(current_turn) + turn_buffer;
    uint8_t sequence;
    if (turn != sequence_turn) {
        sequence_turn = turn;
        sequence_last = 1;
        sequence = 1;
    } else {
        ++sequence_last; // 254 -> 255 and 255 -> 0 both give 0, then the numbering restarts at 1
        sequence = sequence_last == 255 ? 0 : sequence_last;
        if (program_state == 4 && sequence > 100) sequence = sequence_last = 100;
    }
    if (sequence == 0 && program_state != 5) {
        // Give the serial back: the receivers must see no gap in it.
        --next_serial;
        return comm_err_busy;
    }
    std::vector<uint8_t> message(static_cast<size_t>(sequenced_header + length), 0);
    message[0] = code;
    message[1] = sequence;
    put_u32(&message[4], turn);
    put_u32(&message[8], serial);
    if (length > 0) std::memcpy(message.data() + sequenced_header, payload, static_cast<size_t>(length));

    Sent_Record record;
    int recipients = 0;
    for (int n = 1; n <= max_players; ++n)
        if (n != my_number && is_recipient(n)) {
            record.left[n] = resend_limit;
            ++recipients;
        }
    if (recipients > 0) {
        const int32_t r = own_id
                              ? transport->Send(own_id, 0, message.data(), static_cast<int>(message.size()))
                              : comm_e_fail;
        if (r != comm_ok) {
            --next_serial;
            return r;
        }
        // Kept until every recipient has acknowledged it.
        record.serial = serial;
        record.time = now();
        record.message = std::move(message);
        sent_store.push_back(std::move(record));
    }
    last_serial[my_number] = serial;
    if (code == '>' && queue && length > 0) queue->add(turn, payload, length, my_number, sequence, -1);
    return comm_ok;
}

void VOK_Comm_Handler::receive_all() {
    if (!multiplayer || !transport) return;
    // In setup a client has no seat yet: its own id is the session's.
    const uint32_t me = player_id[my_number] ? player_id[my_number] : own_id;
    std::vector<uint8_t> buffer(max_message);
    for (;;) {
        int count = 0;
        if (transport->GetMessageCount(me, &count) != comm_ok || count <= 0) break;
        uint32_t from = 0;
        int length = max_message;
        int32_t r = transport->Receive(me, &from, buffer.data(), &length);
        if (r == comm_err_buffertoosmall) {
            // Longer than any message of the game: take it off the line and drop it, so that it
            // cannot hold up every message behind it.
            std::vector<uint8_t> big(static_cast<size_t>(std::max(length, 1)));
            int big_length = static_cast<int>(big.size());
            if (transport->Receive(me, &from, big.data(), &big_length) != comm_ok) break;
            continue;
        }
        if (r != comm_ok || length <= 0) break;
        if (from == 0)
            handle_system_message(buffer.data(), length);
        else
            handle_message(buffer.data(), length, from, 0);
    }
    replay_stored();
}

int VOK_Comm_Handler::handle_message(const uint8_t* message, int size, uint32_t sender_id, int replay) {
    // A message of max_message bytes or more is longer than any the game sends.
    if (!message || size < 1 || size >= max_message) return 0;
    const uint8_t code = message[0];
    if (code == '@') return 1;
    if (code == 'Z') {
        // The settings come from the host the session names, and from nobody else.
        const uint32_t host_id = host_number >= 1 && host_number <= max_players && player_id[host_number]
                                     ? player_id[host_number]
                                     : setup_host_id;
        if (sender_id == 0 || sender_id != host_id) return 0;
        return receive_shared_data(message, size);
    }
    if (code == 'I') {
        // The host refused this machine: only the host the session names may say so.
        const uint32_t host_id = host_number >= 1 && host_number <= max_players && player_id[host_number]
                                     ? player_id[host_number]
                                     : setup_host_id;
        if (sender_id == 0 || sender_id != host_id || size != 1) return 0;
        unlink_to_level(link_service_available);
        notify(COMM_UPDATE_PLAYERS, 0);
        notify(COMM_PLAYER_KICKED, 0);
        return 1;
    }
    const int n = player_of_id(sender_id);
    if (n == 0) return 0;
    contact_time[n] = now();
    switch (code) {
    case '5':
        return handle_pregame_message(message, size, sender_id);
    case '#':
    case '$':
    case '^':
    case '%':
        return file_transfer ? file_transfer->handle_file_message(message, size, n) : 0;
    case '1':
    case '2':
        if (size < 8) return 0;
        // Outside setup a ping also carries the turn-done report the sender may be waiting for.
        if (program_state != 3) send_turn_done_if_due();
        if (code == '1') {
            uint8_t reply[8] = {'2'};
            std::memcpy(reply + 4, message + 4, 4);
            if (transport) report(transport->Send(own_id, player_id[n], reply, sizeof reply), "TX Ping");
        } else if (save_turn == 0 && speed_control) {
            speed_control->add_latency_sample(n, now() - plat_load_le32(message + 4));
        }
        return 1;
    case 'A': {
        if (size < 8) return 0;
        const uint32_t serial = plat_load_le32(message + 4);
        if (serial != 0)
            for (Sent_Record& r : sent_store)
                if (r.serial == serial) r.left[n] = 0;
        release_acknowledged();
        return 1;
    }
    case 'X':
        // Requests are answered once the game runs, never during setup.
        if (size < 8 || program_state < 4) return 0;
        answer_resend_request(plat_load_le32(message + 4), n);
        return 1;
    case '?':
        if (size < 8) return 0;
        return 1; // a lost player is found by the session's keep-alive and agreed on with 'L'
    case 'R':
        return receive_readiness(n, message, size);
    case '3':
    case '4': {
        if (size != 8) return 0;
        const char* name = get_player_name(n);
        char line[300];
        if (code == '3') {
            uint8_t reply[8] = {'4'};
            std::memcpy(reply + 4, message + 4, 4);
            if (transport)
                report(transport->Send(own_id, player_id[n], reply, sizeof reply), "TX Debug Ping");
            std::snprintf(line, sizeof line, "Received debug ping from %s (#%d)", name ? name : "", n);
        } else {
            std::snprintf(line, sizeof line, "%s #%d Debug ping - elapsed=%d", name ? name : "", n,
                          static_cast<int>(now() - plat_load_le32(message + 4)));
        }
        if (services) services->add_chat_line("DEBUG", line, -1);
        return 1;
    }
    case '{': {
        // A client's text for the host's trace: its length at 12, the text from 17 with its zero.
        if (!host_flag || size < 22) return 0;
        const uint32_t text_length = plat_load_le32(message + 12);
        if (text_length > 255 || static_cast<uint32_t>(size) != text_length + 22 ||
            message[17 + text_length] != 0)
            return 0;
        if (quick_messages.size() >= 64) quick_messages.erase(quick_messages.begin());
        quick_messages.emplace_back(reinterpret_cast<const char*>(message + 17), text_length);
        return 1;
    }
    case 'Y':
        return 1; // never sent by this game
    default:
        break;
    }
    if (program_state < 4)
        return program_state == 3 && !launched ? receive_setup_message(message, size, n) : 0;
    if (size < sequenced_header) return 0; // too short for its header
    // A lost player's messages count only as the machines agree, relayed by them.
    if (loss[n].state != 0) return 0;
    const uint32_t serial = plat_load_le32(message + 8);
    if (last_serial[n] == 0) last_serial[n] = serial - 1;
    const uint32_t expected = last_serial[n] + 1;
    if (serial < expected) {
        // A duplicate: its acknowledgement may have been lost.
        if (!replay) send_ack(serial, n);
        return 0;
    }
    if (serial > expected) {
        if (replay) return 0;
        ++delivery.out_of_order;
        const auto key = std::make_pair(n, serial);
        if (out_of_order.count(key) || out_of_order.size() < out_of_order_limit) {
            out_of_order.emplace(key, std::vector<uint8_t>(message, message + size));
            send_ack(serial, n);
        }
        request_missing(expected, n);
        return 0;
    }
    if (code == 'F' && !shutting_down) {
        const int ready = verdict_ready(n, message + sequenced_header, size - sequenced_header);
        if (ready == 0) {
            // A verdict on a lost player waits for the relayed messages it counts, and the sender's
            // later messages wait behind it (its next host's steering among them).
            out_of_order.emplace(std::make_pair(n, serial), std::vector<uint8_t>(message, message + size));
            if (!replay) send_ack(serial, n);
            return 0;
        }
    }
    if (!replay) send_ack(serial, n);
    last_serial[n] = serial;
    remember_executed(n, serial, message, size);
    if (shutting_down) return 1;
    return EvaluatePlayerMessage(n, plat_load_le32(message + 4), code, message[1], message + sequenced_header,
                                 size - sequenced_header);
}

int VOK_Comm_Handler::receive_setup_message(const uint8_t* message, int size, int n) {
    // Before the launch the turns and the serial order mean nothing yet: of the sequenced messages only
    // the host's kick counts, and it is taken as it comes. Acknowledged, so that the host's resends stop;
    // a repeat changes nothing.
    if (message[0] != 'K' || n != host_number || size < sequenced_header + 16) return 0;
    send_ack(plat_load_le32(message + 8), n);
    const uint32_t id = plat_load_le32(message + sequenced_header + 4);
    if (id == 0 || id != own_id || kicked_in_setup) return 1;
    kicked_in_setup = 1;
    if (my_number >= 1 && my_number <= max_players) player_state[my_number] = 0;
    notify(COMM_PLAYER_KICKED, 0);
    return 1;
}

int VOK_Comm_Handler::EvaluatePlayerMessage(int n, uint32_t turn, uint8_t code, uint8_t sequence,
                                            const uint8_t* payload, int length) {
    if (!multiplayer || n < 1 || n > max_players) return 0;
    switch (code) {
    case 'I':
    case 'Z':
    case 'P':
    case 'U':
    case 'S':
        // Messages that steer the session come from its host alone.
        if (!speaks_as_host(n)) return 0;
        break;
    case 'K':
        // A kick also from the machine that takes over when the host is lost: its kick of the lost
        // host may arrive before this machine has noticed the loss.
        if (n != host_number && n != host_candidate()) return 0;
        break;
    default:
        break;
    }
    switch (code) {
    case '>':
        // A command for a turn this machine has already taken the commands of would never run.
        if (length < 1 || !queue || static_cast<int64_t>(turn) <= static_cast<int64_t>(current_turn))
            return 0;
        queue->add(turn, payload, length, n, sequence, -1);
        return 1;
    case 'D':
        // A report shorter than its 12 bytes, or naming a turn below the buffer, is refused: the
        // subtraction below would wrap and free that player from the turn gate.
        if (length < 12) return 0;
        {
            const uint32_t reported = plat_load_le32(payload + 4);
            if (reported < turn_buffer) return 0;
            if (save_turn == 0 && speed_control) speed_control->set_player_figures(n, payload[9], payload[8]);
            if (!((program_state >= 5 && current_turn >= 6) ||
                  reported >= static_cast<uint32_t>(current_turn)))
                return 0; // a late report from setup
            turn_reached[n] = std::max(turn_reached[n], reported - turn_buffer);
        }
        return 1;
    case 'Q':
        if (length < 4) return 0;
        if (vote_dialog) vote_dialog->update_status(n, 4);
        quit_turn[n] = plat_load_le32(payload);
        return 1;
    case 'K': {
        if (length < 16) return 0;
        const uint32_t id = plat_load_le32(payload + 4);
        if (id == 0) return 1;
        const int k = player_of_id(id);
        if (k == 0 || get_player_state(k) == 0) return 1;
        const bool quitting = quit_turn[k] != 0;
        if (k != my_number && seats_change_on_turns()) {
            // In a running game the seat empties at the kick's turn on every machine alike: the
            // machines first agree on the player's last messages (those of a player still sending
            // reach some machines and not others), as for a player lost. A player that announced its
            // quit leaves at its quit turn.
            // A kick's turn is its sender's turn plus the buffer: one far ahead is no kick of the host's.
            if (static_cast<int64_t>(turn) >
                static_cast<int64_t>(current_turn) + VOK_Speed_Control::speed_turn_lead)
                return 0;
            if (!quitting && is_player_human(k)) begin_loss(k, turn);
            return 1;
        }
        dropped[k] = 1;
        // The player's commands stamped before the kick's turn stay; later ones go.
        keep_commands_before = turn;
        if (!quitting) DropDeadPlayer(k, id);
        keep_commands_before = 0;
        if (k == my_number)
            notify(COMM_PLAYER_KICKED, 0);
        else if (!quitting)
            notify(COMM_OTHER_PLAYER_DROPPED, k);
        return 1;
    }
    case '}':
        if (length >= 1 && payload[0] == '0' && services && services->viewer_is_playing())
            services->show_player_status(n);
        return 1;
    case 'P':
    case 'U': {
        if (length < 4) return 0;
        // The parameter is the player who asked; a number outside the seats names the host.
        const uint32_t asked = plat_load_le32(payload);
        const int who = asked >= 1 && asked <= max_players ? static_cast<int>(asked) : n;
        program_state = code == 'P' ? 4 : 5;
        notify(code == 'P' ? 6050 : 6051, who);
        return 1;
    }
    case 'W':
    case '+': {
        // Requests to the host; every other machine waits for the host's answer.
        if (!host_flag) return 1;
        const uint8_t who[4] = {static_cast<uint8_t>(n), 0, 0, 0};
        report(send_sequenced(code == 'W' ? 'P' : 'U', who, sizeof who), "toggle_pause");
        program_state = code == 'W' ? 4 : 5;
        notify(code == 'W' ? 6050 : 6051, n);
        return 1;
    }
    case 'S':
        if (length < 6 || !speed_control) return 0;
        return speed_control->receive_speed(plat_load_le16(payload), plat_load_le16(payload + 2),
                                            plat_load_le16(payload + 4));
    case 'M': {
        if (length < 36 || !sync_check) return 0;
        VOK_Sync_Entry set;
        set.player = static_cast<uint32_t>(n);
        set.world_time = plat_load_le32(payload);
        set.turn = plat_load_le32(payload + 4);
        set.random_value = plat_load_le32(payload + 8);
        set.world_time_2 = plat_load_le32(payload + 12);
        set.total_1 = plat_load_le32(payload + 16);
        set.total_2 = plat_load_le32(payload + 20);
        set.total_3 = plat_load_le32(payload + 24);
        set.state_word = plat_load_le32(payload + 28);
        sync_check->record(set);
        return 1;
    }
    case 'C':
        return evaluate_chat(n, payload, length);
    case 'L':
        return evaluate_loss_report(n, payload, length);
    case 'F':
        return apply_verdict(n, payload, length);
    case '8':
        return evaluate_vote(n, payload, length);
    default:
        return 1;
    }
}

int VOK_Comm_Handler::evaluate_vote(int n, const uint8_t* payload, int length) {
    // The whole 16-byte vote rides as the payload: round at 4, the sender's status at 8, the open flag
    // at 12. A status the dialog has no meaning for is refused.
    if (length < 16) return 0;
    const int32_t round = static_cast<int32_t>(plat_load_le32(payload + 4));
    const uint32_t status = plat_load_le32(payload + 8);
    if (status > max_vote_status) return 0;
    if (round < vote_round) return 1; // a vote of an earlier round
    const bool past_start = current_turn > 7;
    if (payload[12] != 0) {
        if (!vote_dialog && past_start) {
            open_vote_dialog();
            if (vote_dialog) vote_turn = static_cast<uint32_t>(current_turn);
        }
    } else if (!vote_dialog && past_start) {
        pending_vote[n] = static_cast<int>(status);
    }
    if (vote_dialog) vote_dialog->update_status(n, static_cast<int>(status));
    return 1;
}

int VOK_Comm_Handler::evaluate_chat(int n, const uint8_t* payload, int length) {
    // The text must lie whole in the message and end with its zero.
    if (length < 22) return 0;
    const uint32_t text_length = plat_load_le32(payload + 12);
    if (text_length > 255 || static_cast<uint32_t>(length) < text_length + 22 ||
        payload[17 + text_length] != 0)
        return 0;
    // A line speaks for the sender's own seat, or for a computer player's when the host sends it.
    const int from = payload[0];
    if (from != n && !(n == host_number && from >= 1 && from <= max_players && is_computer_slot(from)))
        return 0;
    if (payload[16] != 0 && program_state != 3) return 0; // a line of the setup screen, arriving late
    const std::string text(reinterpret_cast<const char*>(payload + 17), text_length);
    const auto flag = [payload](int i) { return i >= 1 && i <= 8 && payload[1 + i] == 'Y'; };
    if (flag(my_number) && services) {
        const char* name = get_player_name(from);
        services->add_chat_line(name ? name : "", text.c_str(), from);
    }
    const int taunt = taunt_number(text.c_str());
    if (taunt != 0 && services)
        for (int i = 1; i <= max_players && i <= 8; ++i) {
            const int s = get_player_state(i);
            if ((s == 2 || s == 4 || s == 5) && flag(i)) services->record_taunt(i, from, taunt);
        }
    return 1;
}

int32_t VOK_Comm_Handler::send_speed(int count, int32_t length, uint32_t turn) {
    if (!multiplayer || !host_flag) return comm_ok;
    if (turn == 0) turn = static_cast<uint32_t>(current_turn) + turn_buffer;
    uint8_t payload[6];
    const uint32_t values[3] = {static_cast<uint32_t>(count), static_cast<uint32_t>(length), turn};
    for (int i = 0; i < 3; ++i) {
        payload[2 * i] = static_cast<uint8_t>(values[i]);
        payload[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
    }
    return send_sequenced('S', payload, sizeof payload);
}

int32_t VOK_Comm_Handler::SendChecksum(const VOK_Sync_Entry& set) {
    if (!multiplayer) return comm_ok;
    uint8_t payload[36];
    const uint32_t fields[9] = {set.world_time,   set.turn,       set.random_value,
                                set.world_time_2, set.total_1,    set.total_2,
                                set.total_3,      set.state_word, now()};
    for (int i = 0; i < 9; ++i)
        put_u32(payload + 4 * i, fields[i]);
    const int32_t r = send_sequenced('M', payload, sizeof payload);
    report(r, "SendChecksum");
    return r;
}

int VOK_Comm_Handler::host_candidate() const {
    // The session's rule: the player with the lowest id after the host's takes over.
    int best = 0;
    for (int k = 1; k <= max_players; ++k)
        if (k != host_number && is_player_human(k) && player_id[k] != 0 &&
            (best == 0 || player_id[k] < player_id[best]))
            best = k;
    return best;
}

int VOK_Comm_Handler::IAmHostOrHostCanidate() const {
    return host_flag || (multiplayer && my_number == host_candidate()) ? 1 : 0;
}

void VOK_Comm_Handler::handle_system_message(const uint8_t* message, int size) {
    if (!multiplayer || !message || size < 4) return;
    const uint32_t type = plat_load_le32(message);
    const uint32_t id = size >= 8 ? plat_load_le32(message + 4) : 0;
    if (setup_system_message(type, id)) return;
    switch (type) {
    case comm_sys_destroyplayerorgroup: {
        if (size < 8) return;
        const int k = player_of_id(id);
        const uint32_t T = static_cast<uint32_t>(current_turn);
        if (program_state >= 4 && T >= 6 && k != 0 && k != my_number) {
            // In a running game the machines agree on the lost player's last messages and on the turn
            // its seat empties; a player that announced its quit leaves at its quit turn.
            if (is_player_human(k) && quit_turn[k] == 0) begin_loss(k);
            return;
        }
        if (k != 0 && get_player_state(k) == 2 && quit_turn[k] == 0 && !vote_dialog && T > 7)
            open_vote_dialog();
        if (vote_dialog && k != 0) vote_dialog->update_status(k, 4);
        if (k != 0 && is_player_human(k) && quit_turn[k] == 0) {
            dropped[k] = 1;
            if (k == my_number) {
                notify(COMM_PLAYER_DROPPED, 0);
                std::fill(std::begin(dropped), std::end(dropped), 1);
            } else {
                notify(COMM_OTHER_PLAYER_DROPPED, k);
            }
        }
        // The host tells every machine, which frees the seat at the kick's turn.
        if (host_flag && k != 0 && k != my_number && is_player_human(k)) send_kick(k, id);
        return;
    }
    case comm_sys_sessionlost:
        options_set = 1;
        notify(COMM_UPDATE_PLAYERS, 0);
        notify(COMM_HOST_EXITED, 0);
        return;
    case comm_sys_host: {
        if (size < 8) return;
        const int k = player_of_id(id);
        if (k == 0) return;
        // In a running game the host changes at the turn the lost host's seat empties (or at its quit
        // turn), on every machine alike.
        if (program_state >= 4 && current_turn >= 6) return;
        if (k != my_number) {
            // Another machine took over: its steering counts from now on.
            host_number = k;
            host_flag = 0;
            return;
        }
        if (host_flag) return;
        if (program_state == 3 || current_turn < 6) {
            notify(COMM_HOST_EXITED, 0);
            return;
        }
        const int old_host = host_number;
        if (old_host >= 1 && old_host <= max_players && is_player_human(old_host) &&
            quit_turn[old_host] == 0 && !vote_dialog && current_turn > 7)
            open_vote_dialog();
        if (vote_dialog && old_host >= 1 && old_host <= max_players) vote_dialog->update_status(old_host, 4);
        host_flag = 1;
        host_number = my_number;
        ping_due_players(1);
        notify(COMM_UPDATE_PLAYERS, 0);
        recompute_active_range();
        notify(COMM_BECAME_HOST, my_number);
        KillAnyMissingPlayers();
        SendSharedData(0, 0);
        return;
    }
    default:
        return; // a player created: nobody joins a running game
    }
}

// ---------------------------------------------------------------- the turn

void VOK_Comm_Handler::report_turn_done(uint32_t turn, uint8_t latency, uint8_t frame) {
    uint8_t payload[12] = {'D'};
    put_u32(payload + 4, turn);
    payload[8] = latency;
    payload[9] = frame;
    send_sequenced('D', payload, sizeof payload);
}

int VOK_Comm_Handler::all_turns_received() const {
    if (!multiplayer || shutting_down || program_state == 4) return 0;
    for (int n = lowest_active; n <= highest_active; ++n)
        if (is_player_human(n) && turn_reached[n] < static_cast<uint32_t>(current_turn)) return 0;
    return 1;
}

void VOK_Comm_Handler::send_turn_done_if_due() {
    if (!multiplayer || program_state == 3 || my_number < 1 || my_number > max_players) return;
    const uint32_t T = static_cast<uint32_t>(current_turn);
    if (turn_reached[my_number] == T) return;
    turn_reached[my_number] = T;
    uint8_t latency = 0, frame = 0;
    if (T > 6 && speed_control) {
        const uint32_t wait = std::min(*std::max_element(std::begin(turn_waits), std::end(turn_waits)), 200u);
        latency = static_cast<uint8_t>(
            std::min<uint32_t>(speed_control->max_latency_figure() + (wait + 5) / 10, 255));
        frame = speed_control->average_frame_time();
        if (save_turn == 0) speed_control->set_player_figures(my_number, frame, latency);
    }
    report_turn_done(T + turn_buffer, latency, frame);
}

int32_t VOK_Comm_Handler::do_turn(uint32_t world_time) {
    if (vote_dialog) vote_dialog->step();
    if (!multiplayer) return program_state == 4 ? 0 : -1;
    if (my_number < 1 || my_number > max_players) return 0;
    receive_all();
    resend_unacknowledged();
    ping_due_players(0);
    // A loss whose coordinator changed meanwhile (the host lost too) is decided by the new one.
    for (int k = 1; k <= max_players; ++k)
        if (loss[k].state == 1) try_verdict(k);
    const uint32_t t_now = now();
    contact_time[my_number] = t_now;
    const uint32_t T = static_cast<uint32_t>(current_turn);
    if (T < 6) {
        last_all_done = 0;
        vote_round = 0;
        save_number_counted = 0;
    }
    if (T == 7 && !save_number_counted) {
        save_number_counted = 1;
        ++SaveGameChecksum;
    }
    send_turn_done_if_due();
    if (sync_check) sync_check->check_turn(T);
    if (replay_stop_mode == 1 && world_time >= replay_stop_time) return 0;
    if (speed_control && speed_control->get_adjust_count() > 0 && T > 6) return speed_control->next_step(T);
    if (turn_wait_start == 0) turn_wait_start = t_now ? t_now : 1;

    if (!all_turns_received()) {
        if (program_state < 5)
            settle_vote(T);
        else
            stall_checks(t_now);
        return 0;
    }
    last_all_done = t_now ? t_now : 1;
    if (!settle_vote(T)) return 0;
    if (program_state != 5) return 0;

    if (speed_control) {
        speed_control->begin_turn();
        if (host_flag) {
            int32_t length = 0;
            int count = 0;
            speed_control->adjust_speed(&length, &count, 1);
        }
    }
    current_turn = static_cast<int32_t>(T + 1);
    turn_waits[turn_wait_index] = t_now - turn_wait_start;
    turn_wait_index = (turn_wait_index + 1) % 20;
    turn_wait_start = 0;
    auto_save(t_now);
    if (save_turn != 0 && static_cast<uint32_t>(current_turn) >= save_turn + 2) {
        if (services) services->show_player_status(0);
        save_turn = 0;
        if (host_flag && speed_control) speed_control->set_adjust_enabled(1);
    }
    CheckPlayerStopTurn(static_cast<uint32_t>(current_turn));
    return speed_control ? speed_control->start_turn_step() : VOK_Speed_Control::initial_step_length;
}

int VOK_Comm_Handler::pregame_pump() {
    if (multiplayer && current_turn <= 6) {
        // The host repeats its settings (at most every 4000 ms); the turn step keeps the game alive.
        if (host_flag) SendSharedData(0, 1);
        do_turn(0);
        return 0;
    }
    return 1;
}

int VOK_Comm_Handler::settle_vote(uint32_t turn) {
    if (!vote_dialog) return 1;
    if (vote_dialog->game_can_continue()) {
        VOK_Vote_Dialog* d = vote_dialog;
        d->close();
        vote_dialog = nullptr;
        KillAnyMissingPlayers();
        return 1;
    }
    std::string name;
    int number = 0;
    if (vote_dialog->game_can_save_and_exit(&name, &number)) {
        if (number == 0) number = SaveGameChecksum + static_cast<int32_t>(turn);
        save_and_exit(name.c_str(), number);
    }
    return 0;
}

void VOK_Comm_Handler::stall_checks(uint32_t t_now) {
    const uint32_t T = static_cast<uint32_t>(current_turn);
    if (speed_control) speed_control->note_waiting();
    bool stall = false;
    bool any_contact = false;
    uint32_t latest_contact = 0;
    for (int n = 1; n <= max_players; ++n) {
        if (n == my_number || !is_recipient(n)) continue;
        if (!any_contact || static_cast<int32_t>(contact_time[n] - latest_contact) > 0)
            latest_contact = contact_time[n];
        any_contact = true;
        const uint32_t silence = t_now - contact_time[n];
        if (silence > stall_silence && T > 7) stall = true;
        if (T <= 7 && silence > pregame_kick_silence && host_flag)
            Kick(n);
        else if (vote_dialog && vote_dialog->drop_recommended(n) && vote_dialog->is_host_or_candidate())
            Kick(n);
    }
    uint32_t since = last_stall_ping;
    if (any_contact && static_cast<int32_t>(latest_contact - since) > 0) since = latest_contact;
    if (t_now - since > stall_silence) {
        ping_due_players(1);
        last_stall_ping = t_now;
    }
    if (speed_control) speed_control->reset_step_timer();
    if (last_all_done != 0 && !vote_dialog && T > 7 && (t_now - last_all_done > vote_after || stall))
        open_vote_dialog();
}

void VOK_Comm_Handler::open_vote_dialog() {
    if (!services || vote_guard || vote_dialog) return;
    if (services->is_leaving_game() || services->local_player_resigned() || !services->world_is_running() ||
        !services->has_game_screen())
        return;
    vote_guard = 1;
    vote_dialog = services->open_vote_dialog();
    vote_guard = 0;
}

void VOK_Comm_Handler::ping_due_players(int force) {
    if (!multiplayer || !transport) return;
    const uint32_t t_now = now();
    for (int n = 1; n <= max_players; ++n) {
        if (n == my_number || !is_player_human(n)) continue;
        if (!force && t_now - last_ping[n] <= ping_interval) continue;
        last_ping[n] = t_now;
        uint8_t ping[8] = {'1'};
        put_u32(ping + 4, t_now);
        report(transport->Send(own_id, player_id[n], ping, sizeof ping), "TX Ping");
    }
}

void VOK_Comm_Handler::KillAnyMissingPlayers() {
    if (!transport) return;
    for (int n = 1; n <= max_players; ++n) {
        if (!is_recipient(n)) continue;
        int length = 0;
        if (transport->GetPlayerName(player_id[n], nullptr, &length) == comm_ok) continue;
        send_kick(n, player_id[n]);
    }
}

void VOK_Comm_Handler::send_kick(int n, uint32_t id) {
    uint8_t payload[16] = {};
    put_u32(payload, static_cast<uint32_t>(n));
    put_u32(payload + 4, id);
    put_u32(payload + 12, static_cast<uint32_t>(current_turn));
    send_sequenced('K', payload, sizeof payload);
    if (n != my_number && seats_change_on_turns()) {
        // As on the receivers: the seat empties at the kick's turn, once the machines agree.
        if (quit_turn[n] == 0 && is_player_human(n))
            begin_loss(n, static_cast<uint32_t>(current_turn) + turn_buffer);
        return;
    }
    // As on the receivers: the player's commands stamped before the kick's turn stay.
    keep_commands_before = static_cast<uint32_t>(current_turn) + turn_buffer;
    if (quit_turn[n] == 0) DropDeadPlayer(n, id);
    keep_commands_before = 0;
}

int VOK_Comm_Handler::Kick(int n) {
    // A machine never kicks itself: the others would take its own seat for lost.
    if (n < 1 || n > max_players || !transport || !is_player_human(n) || n == my_number) return 0;
    if (const uint32_t id = player_id[n]) send_kick(n, id);
    notify(COMM_UPDATE_PLAYERS, 0);
    return 1;
}

void VOK_Comm_Handler::DropDeadPlayer(int n, uint32_t) {
    if (n >= 0 && n < seats) dropped[n] = 1;
    if (n == 0) {
        notify(COMM_UPDATE_PLAYERS, 0);
        return;
    }
    if (n == my_number) {
        notify(COMM_PLAYER_DROPPED, my_number);
        std::fill(std::begin(dropped), std::end(dropped), 1);
        if (services) services->leave_game();
        return;
    }
    if (is_player_human(n)) {
        const bool quitting = quit_turn[n] != 0;
        if (program_state >= 5 && current_turn >= 6) {
            // The language text is a line to show, never a format: the number and name follow it.
            const char* name = get_player_name(n);
            std::snprintf(status_text, sizeof status_text, "%s [%d] %s",
                          services ? services->language_string(1213) : "", n, name ? name : "");
            reset_player(n, 0);
            recompute_active_range();
            if (!quitting) notify(COMM_OTHER_PLAYER_DROPPED, n);
        } else {
            reset_player(n, 0);
            notify(COMM_UPDATE_PARAMS, 0);
            notify(COMM_UPDATE_PLAYERS, 0);
            recompute_active_range();
            notify(COMM_OTHER_PLAYER_DROPPED, n);
        }
        return;
    }
    notify(COMM_PLAYER_DEFEATED, n);
    reset_player(n, 0);
    notify(COMM_UPDATE_PLAYERS, 0);
    recompute_active_range();
}

void VOK_Comm_Handler::auto_save(uint32_t t_now) {
    if (static_cast<uint32_t>(current_turn) <= 7) return;
    if (next_auto_save_time != 0 && static_cast<int32_t>(t_now - next_auto_save_time) < 0) return;
    if (next_auto_save_time != 0 && host_flag && replay_stop_mode == 0 && services &&
        services->check_command_line("AUTOMPSAVE") && services->viewer_is_playing()) {
        const std::string name = !saved_game_name.empty()
                                     ? saved_game_name
                                     : make_save_name(nullptr, 1, services->language_string(9953));
        services->show_player_status(my_number);
        const uint8_t notice = '0';
        send_sequenced('}', &notice, 1);
        services->redraw_now();
        ++SaveGameChecksum;
        uint8_t record[268] = {27, 0, static_cast<uint8_t>(my_number)};
        std::snprintf(reinterpret_cast<char*>(record + 3), 261, "%s", name.c_str());
        put_u32(record + 264, static_cast<uint32_t>(SaveGameChecksum));
        report(send_sequenced('>', record, sizeof record), "NewCmnd");
    }
    next_auto_save_time = t_now + auto_save_interval;
    if (next_auto_save_time == 0) next_auto_save_time = 1; // 0 means "not scheduled"
}

std::string VOK_Comm_Handler::make_save_name(const char* title, int extension, const char* default_title) {
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (const std::tm* l = std::localtime(&t)) local = *l; // one thread: the shared result is safe
    char when[64];
    std::snprintf(when, sizeof when, "%02d-%s-%04d %02d`%02d`%02d", local.tm_mday, months[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    char name[400];
    std::snprintf(name, sizeof name, "%s - %s %s%s", title ? title : (default_title ? default_title : ""), "",
                  when, extension ? ".ms1" : "");
    return name;
}

void VOK_Comm_Handler::announce_quit() {
    if (!multiplayer) return;
    if (game_status[my_number] == 5) game_status[my_number] = 2;
    const uint32_t last = static_cast<uint32_t>(current_turn) + turn_buffer;
    uint8_t payload[4];
    put_u32(payload, last);
    send_sequenced('Q', payload, sizeof payload);
    for (uint32_t k = 1; k <= 3; ++k)
        report_turn_done(last + k, 0, 0);
}

void VOK_Comm_Handler::CheckPlayerStopTurn(uint32_t turn) {
    bool any_quit = false;
    for (int n = 1; n <= max_players; ++n)
        if (quit_turn[n] != 0) any_quit = true;
    for (int n = 1; n <= max_players; ++n) {
        if (quit_turn[n] == 0 || quit_turn[n] != turn) continue;
        former_id[n] = player_id[n];
        reset_player(n, 0);
        player_state[n] = 3;
        notify(COMM_UPDATE_PARAMS, 0);
        if (game_status[n] == 5) game_status[n] = 2;
        notify(COMM_PLAYER_RESIGNED, n);
        quit_turn[n] = 0;
        if (n == host_number && n != my_number) {
            // The host left: the player with the lowest id takes over on every machine at this turn.
            recompute_active_range();
            host_number = loss_coordinator(n);
            host_flag = host_number == my_number ? 1 : 0;
            if (host_flag) {
                ping_due_players(1);
                notify(COMM_BECAME_HOST, my_number);
            }
        }
    }
    for (int k = 1; k <= max_players; ++k)
        if (loss[k].state == 2 && loss[k].drop_turn == turn) empty_lost_seat(k);
    if (any_quit || turn <= 6) return;
    for (int n = 1; n <= max_players; ++n) {
        const int s = get_player_state(n);
        if (n != my_number && (s == 2 || s == 4 || s == 5)) return;
    }
    notify(COMM_NO_OPPONENTS, 0);
}
