/*
 * Moves one file at a time between the machines of a session, in small numbered packets over a
 * link that may lose or reorder them. The sender announces the file and repeats the announcement
 * until the player answers ready, then sends packets and watches the positions acknowledged. The
 * receiver, which listens only to the host, writes bytes strictly in order and parks early packets
 * in a small window until the gap before them is filled. A machine doesn't send and receive at
 * once. check_file_transfers must be called regularly, since it sends the packets and handles
 * resends and timeouts.
 */
#include "Engine/comm/file_transfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/byte_order.h"
#include "Platform/file.h"
#include "Platform/paths.h"

namespace {

int32_t i32_at(const uint8_t* p) {
    return static_cast<int32_t>(plat_load_le32(p));
}
void put_i32(uint8_t* p, int32_t v) {
    plat_store_le32(p, static_cast<uint32_t>(v));
}

// Compares without regard to ASCII case, so tail must be given in lower case. Something must stand
// before the tail: "Map.SC1" ends with ".sc1", but ".sc1" alone does not.
bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

} // namespace

VOK_File_Transfer::VOK_File_Transfer(VOK_File_Transfer_Link* l) : link(l) {}

// A file still being received is abandoned, not committed.
VOK_File_Transfer::~VOK_File_Transfer() {
    if (receive_handle >= 0) plat_replace_abort(receive_handle);
    if (send_handle >= 0) plat_file_close(send_handle);
}

// The folder is joined to file names as it stands, with no separator added, so it must end in one.
// Other types are ignored and count as having no folder.
void VOK_File_Transfer::set_folder(int type, const std::string& folder) {
    if (type == 1 || type == 2 || type == 4) folders[type] = folder;
}

std::string VOK_File_Transfer::folder_of(int type) const {
    return type == 1 || type == 2 || type == 4 ? folders[type] : std::string();
}

// Each limit fits in 32 bits, which the int32_t sizes and positions of the messages rely on. An
// unknown type gets 0, so no size passes for it.
int64_t VOK_File_Transfer::size_limit(int type) {
    switch (type) {
    case 1:
        return 32 << 20;
    case 2:
        return 64 << 20;
    case 4:
        return 4 << 20;
    default:
        return 0;
    }
}

// Used by the sending and the receiving side alike. The name arrives over the network and is
// appended to a folder, so it must be a bare file name with an ending that belongs to its type.
bool VOK_File_Transfer::name_fits(const char* name, int type) {
    if (!name || !plat_is_bare_name(name)) return false;
    const std::string n = name;
    switch (type) {
    case 1:
        return ends_with(n, ".sc1") || ends_with(n, ".scx") || ends_with(n, ".scn");
    case 2:
        return ends_with(n, ".ms1");
    case 4:
        return ends_with(n, ".rms");
    default:
        return false;
    }
}

// ---------------------------------------------------------------- messages

int VOK_File_Transfer::handle_file_message(const uint8_t* m, int size, int sender) {
    if (!m || size < 1) return 0;
    const uint8_t code = m[0];
    if (code != '#' && code != '$' && code != '^' && code != '%') return 0;
    // A sender that is no player of the session is ignored.
    if (sender < 1 || sender > link->player_count()) return 1;
    if (code == '#') start_receiving_file(m, size, sender);
    if (code == '$') receive_file_packet(m, size, sender);
    if (code == '^') handle_file_ack(m, size, sender);
    return 1;
}

void VOK_File_Transfer::send_ack(int player, uint8_t code, int32_t at) {
    uint8_t m[ack_size] = {'^', code};
    put_i32(m + 4, at);
    link->send_file_message(player, m, ack_size);
}

// ---------------------------------------------------------------- send side

void VOK_File_Transfer::reset_player(int p) {
    timestamp[p] = 0;
    stalls[p] = 0;
    position[p] = 0;
    acknowledged[p] = 0;
    state[p] = send_announced;
}

void VOK_File_Transfer::send_announce(int p) {
    uint8_t m[announce_size] = {'#', 1};
    // At most 401 of the 402 name bytes are copied into the zeroed message, so the name always
    // ends in a zero, which the receiver insists on.
    std::memcpy(m + 2, send_name.c_str(), std::min<size_t>(send_name.size(), 401));
    put_i32(m + 404, send_type);
    put_i32(m + 408, send_value);
    put_i32(m + 412, send_size);
    link->send_file_message(p, m, announce_size);
    last_announce = link->now();
}

// Opens the file for the first player and only adds further players while it is open. Answers 1
// once the announcement has been handed to the link, which says nothing yet about the player
// accepting it. A machine that is receiving, or a player whose transfer is already running, gets
// 0.
int VOK_File_Transfer::send_file(int p, const char* name, int type, int32_t value) {
    if (p < 1 || p > link->player_count() || p > 9 || p == link->local_player()) return 0;
    const int s = link->player_state(p);
    if ((s != 2 && s != 5) || receive_handle >= 0 || state[p] != send_idle) return 0;
    if (send_handle < 0) {
        if (!name_fits(name, type) || folder_of(type).empty()) return 0;
        const std::string path = folder_of(type) + name;
        const int h = plat_file_open(path.c_str(), plat_open_mode::read_only);
        if (h < 0) return 0;
        const int64_t n = plat_file_size(h);
        // An empty file is refused as well, since the receiver accepts no size below 1.
        if (n < 1 || n > size_limit(type)) {
            plat_file_close(h);
            return 0;
        }
        send_handle = h;
        send_name = name;
        send_size = static_cast<int32_t>(n);
        send_value = value;
        send_type = type;
    } else if (!name || send_name != name || type != send_type) {
        // One file at a time: the open one goes to every player that asks, under its own name and type.
        return 0;
    }
    reset_player(p);
    send_announce(p);
    return 1;
}

// Reads straight from the given position, so players at different places in the file don't disturb
// each other. The message always has its full length and carries the real count: with packets of
// 512 and a file of 1000 bytes, position 512 gives a count of 488. Returns the bytes sent, or 0
// when the position is outside the file or the read falls short.
int VOK_File_Transfer::send_packet_at(int p, int32_t at) {
    if (at < 0 || at >= send_size) return 0;
    const int n = static_cast<int>(std::min<int32_t>(packet_bytes, send_size - at));
    uint8_t m[data_size] = {'$'};
    put_i32(m + 4, n);
    put_i32(m + 8, at);
    if (plat_file_read_at(send_handle, m + 12, static_cast<size_t>(n), static_cast<uint64_t>(at)) != n)
        return 0;
    link->send_file_message(p, m, data_size);
    return n;
}

void VOK_File_Transfer::send_file_packet(int p) {
    // Everything has been sent once; what is left is to wait for the player to confirm, timed from
    // now.
    if (position[p] >= send_size) {
        state[p] = send_waiting_done;
        timestamp[p] = link->now();
        return;
    }
    // A failed read adds 0, so the next step tries the same position again.
    position[p] += send_packet_at(p, position[p]);
}

void VOK_File_Transfer::handle_file_ack(const uint8_t* m, int size, int p) {
    // Acknowledgements come from a player this machine is sending to, about positions in the file.
    if (size < ack_size || send_handle < 0 || p > 9 || state[p] == send_idle) return;
    const int32_t at = i32_at(m + 4);
    const uint8_t code = m[1];
    // Only these two codes carry a position. The end of the file itself is allowed, as a player
    // may hold all of it.
    if ((code == fileack_pos || code == fileack_restart_at_pos) && (at < 0 || at > send_size)) return;
    // A position the player holds everything before: progress, whatever else the message asks. The
    // sender never sends below it again.
    const auto take_position = [&] {
        if (at <= acknowledged[p]) return false;
        total_acknowledged += at - acknowledged[p];
        acknowledged[p] = at;
        // The player may hold more than was last sent from here, after position was set back for a
        // resend, so position only moves forward.
        position[p] = std::max(position[p], at);
        stalls[p] = 0;
        return true;
    };
    switch (code) {
    case fileack_pos:
        // Only real progress brings a stalled player back to sending; a late acknowledgement of an
        // old position changes nothing.
        if (take_position()) state[p] = send_sending;
        break;
    // The receiver also answers "exists" when it refuses the file or fails to write it, so both
    // codes end the transfer for this player and count the whole file as acknowledged.
    case fileack_exists:
    case fileack_done:
        total_acknowledged += send_size - acknowledged[p];
        acknowledged[p] = send_size;
        state[p] = send_idle;
        if (send_type == 1 || send_type == 2) link->needs_file_done(p);
        break;
    case fileack_ready_to_start:
        timestamp[p] = 0;
        stalls[p] = 0;
        position[p] = 0;
        acknowledged[p] = 0;
        state[p] = send_sending;
        break;
    case fileack_restart_at_pos:
        take_position();
        // Sends the missing packet at once but holds back new ones: the player counts as stalled
        // until it acknowledges a position beyond the one known here.
        send_packet_at(p, at);
        state[p] = send_stalled;
        break;
    default:
        break;
    }
}

// Closes the file and sets every player to idle, which also lets send_file open a different file
// next.
void VOK_File_Transfer::cancel_file_send() {
    if (send_handle >= 0) plat_file_close(send_handle);
    send_handle = -1;
    for (int p = 0; p < 10; ++p) {
        position[p] = acknowledged[p] = 0;
        timestamp[p] = 0;
        stalls[p] = 0;
        state[p] = send_idle;
    }
    total_acknowledged = 0;
}

// ---------------------------------------------------------------- receive side

void VOK_File_Transfer::refuse_announce(int sender) {
    send_ack(sender, fileack_exists, 0);
    link->notify(6090, link->local_player());
    clear_receive_window();
    received = 0;
    any_receive_errors = 1;
    receive_failed = 1;
}

// Accepts an announcement only from the host. A repeated announcement of the file already being
// received is answered with ready again while no bytes have come, because the first answer may
// have been lost.
void VOK_File_Transfer::start_receiving_file(const uint8_t* m, int size, int sender) {
    if (!transfers_accepted || sender != link->host_player() || size < announce_size) return;
    const uint8_t* name_bytes = m + 2;
    // The zero must lie within the 402 name bytes, or building the string would read on into the
    // fields behind it.
    const void* end = std::memchr(name_bytes, 0, 402);
    const std::string name = end ? std::string(reinterpret_cast<const char*>(name_bytes)) : std::string();
    const int type = i32_at(m + 404);
    const int32_t value = i32_at(m + 408);
    const int32_t bytes = i32_at(m + 412);
    if (receive_handle < 0 && send_handle < 0) {
        // A name that is no bare name of the type, a type without a folder, or a size the type
        // cannot have: nothing is made.
        const int64_t lowest = type == 2 ? saved_game_header + 1 : 1;
        if (!end || !name_fits(name.c_str(), type) || folder_of(type).empty() || bytes < lowest ||
            bytes > size_limit(type) || !link->takes_file(type, name)) {
            refuse_announce(sender);
            return;
        }
        link->discard_partial_file();
        last_activity = link->now();
        std::string target = folder_of(type) + name;
        if (type == 2) {
            // A saved game of a taken name takes the first free variant, "name-2.ms1" and on.
            const std::string stem = name.substr(0, name.size() - 4), ext = name.substr(name.size() - 4);
            for (int k = 2; plat_file_exists(target.c_str()) && k < 1000; ++k)
                target = folder_of(type) + stem + "-" + std::to_string(k) + ext;
        }
        const int h =
            plat_file_exists(target.c_str()) ? -1 : plat_replace_begin(plat_path(target.c_str()).c_str());
        if (h < 0) {
            refuse_announce(sender);
            return;
        }
        receive_handle = h;
        receive_from = sender;
        receive_name = name;
        receive_target = target;
        receive_type = type;
        receive_size = bytes;
        receive_value = value;
        received = last_acknowledged = 0;
        add_failures = 0;
        receive_failed = 0;
        clear_receive_window();
        link->set_receiving_file(target.c_str());
    } else if (receive_handle < 0) {
        // A machine that sends takes nothing meanwhile.
        send_ack(sender, fileack_already_receiving, 0);
        return;
    } else if (received > 0 || bytes != receive_size || type != receive_type || name != receive_name) {
        send_ack(sender, fileack_already_receiving, 0);
        return;
    }
    send_ack(sender, fileack_ready_to_start, 0);
    link->notify(6056, link->local_player());
}

// Sorts a packet by its position: the next bytes are written, later ones wait in the window, and
// earlier ones are repeats that only need an answer.
void VOK_File_Transfer::receive_file_packet(const uint8_t* m, int size, int sender) {
    if (sender != link->host_player()) return;
    if (receive_handle < 0) {
        // Nothing is being received, so the sender may have missed the final answer; saying done
        // again lets it finish.
        send_ack(sender, fileack_done, 0);
        return;
    }
    if (sender != receive_from || size < 12) return;
    const int32_t count = i32_at(m + 4);
    const int32_t at = i32_at(m + 8);
    // A count outside 1..512 or beyond the message, or bytes outside the file: dropped.
    if (count < 1 || count > packet_bytes || size < 12 + count || at < 0 || at > receive_size - count) return;
    last_activity = link->now();
    if (at == received) {
        finish_received_file(at, m + 12, count);
        drain_window();
        // Writing may have completed or ended the transfer, which closes the handle; the final
        // answer has then been sent already.
        if (receive_handle >= 0) acknowledge(false);
    } else if (at > received) {
        add_to_window(at, m + 12, count);
        drain_window();
    } else {
        // A repeat suggests that an acknowledgement was lost, so the current position is sent
        // without waiting for the usual amount.
        acknowledge(true);
    }
}

bool VOK_File_Transfer::window_used() const {
    for (const Slot& s : window)
        if (s.used) return true;
    return false;
}

void VOK_File_Transfer::clear_receive_window() {
    for (Slot& s : window)
        s.used = false;
}

// Keeps a packet that came too early. With 1024 bytes received, one at 1536 waits here and, as the
// first in the window, makes acknowledge ask for a restart at 1024 at once. When the window is
// full the packet is dropped; its bytes were never acknowledged, so they can still be sent again.
void VOK_File_Transfer::add_to_window(int32_t at, const uint8_t* data, int count) {
    const bool was_empty = !window_used();
    Slot* free_slot = nullptr;
    for (Slot& s : window) {
        if (s.used && s.position == at) return; // already waiting
        if (!s.used && !free_slot) free_slot = &s;
    }
    if (!free_slot) {
        ++add_failures;
        return;
    }
    free_slot->used = true;
    free_slot->position = at;
    free_slot->count = count;
    std::memcpy(free_slot->data, data, static_cast<size_t>(count));
    if (was_empty) {
        any_receive_errors = 1;
        acknowledge(true);
    }
}

// Writes every waiting packet that now joins on. The slots are in no order, so the search starts
// over after each write: at 512, slots holding 1024 and 512 are written as 512, then 1024. The
// handle is tested each round because a write may complete or end the transfer.
void VOK_File_Transfer::drain_window() {
    for (bool again = true; again && receive_handle >= 0;) {
        again = false;
        for (Slot& s : window)
            if (s.used && s.position < received) s.used = false;
        for (Slot& s : window)
            if (s.used && s.position == received) {
                s.used = false;
                finish_received_file(s.position, s.data, s.count);
                again = true;
                break;
            }
    }
}

// Reports the position up to which all bytes are held. With packets waiting behind a gap it asks
// for a restart there, unforced only after more than a second without activity. Otherwise it
// confirms progress after more than 2048 bytes: four packets of 512 don't trigger it, the fifth
// does.
void VOK_File_Transfer::acknowledge(bool force) {
    const uint32_t t = link->now();
    const int host = link->host_player();
    if (window_used()) {
        if (!force && t - last_activity <= 1000) return;
        send_ack(host, fileack_restart_at_pos, received);
        any_receive_errors = 1;
        last_activity = t;
        return;
    }
    if (!force && received - last_acknowledged <= 2048) return;
    send_ack(host, fileack_pos, received);
    any_receive_errors = 0;
    add_failures = 0;
    last_acknowledged = received;
    last_activity = t;
}

// Abandons the partial file and empties the window. It tells nobody, so callers send the sender
// its answer and notify the link themselves.
void VOK_File_Transfer::end_receive(bool) {
    if (receive_handle >= 0) plat_replace_abort(receive_handle);
    receive_handle = -1;
    clear_receive_window();
    received = 0;
    any_receive_errors = 1;
}

// Appends bytes at exactly the current position and completes the file with the last of them. If
// the write fails, the partial file is dropped and the sender is told to stop.
void VOK_File_Transfer::finish_received_file(int32_t at, const uint8_t* data, int count) {
    if (receive_failed) {
        end_receive(true);
        link->discard_partial_file();
        return;
    }
    add_failures = 0;
    if (at != received || !plat_file_write(receive_handle, data, static_cast<size_t>(count))) {
        end_receive(true);
        send_ack(link->host_player(), fileack_exists, 0);
        link->discard_partial_file();
        link->notify(6090, link->local_player());
        receive_failed = 1;
        return;
    }
    received += count;
    link->notify(6056, link->local_player());
    if (received >= receive_size) complete_receive();
}

// Turns the finished partial file into the real one and only then answers done, so the sender
// never hears of success before the commit. A failed commit is answered like a refusal.
void VOK_File_Transfer::complete_receive() {
    bool ok = true;
    if (receive_type == 2) {
        // A received saved game carries an empty header until this machine records it as its own.
        const std::vector<uint8_t> empty(saved_game_header, 0);
        ok = plat_file_seek(receive_handle, 0, 0) == 0 &&
             plat_file_write(receive_handle, empty.data(), empty.size());
    }
    const int h = receive_handle;
    // Cleared before the commit or abort takes the handle over, so neither the destructor nor a
    // later cancel uses it a second time.
    receive_handle = -1;
    clear_receive_window();
    if (ok) {
        ok = plat_replace_commit_new(h);
    } else {
        plat_replace_abort(h);
    }
    link->set_receiving_file("*");
    if (!ok) {
        received = 0;
        any_receive_errors = 1;
        send_ack(link->host_player(), fileack_exists, 0);
        link->notify(6090, link->local_player());
        receive_failed = 1;
        return;
    }
    last_received = receive_target;
    send_ack(link->host_player(), fileack_done, 0);
    // Set, like last_received, before file_received is called, so the link finds both up to date.
    if (receive_type == 2) save_sequence = receive_value;
    link->file_received(receive_type, receive_value);
    if (receive_type == 1) link->notify(6088, 0);
    link->notify(6058, link->local_player());
}

void VOK_File_Transfer::cancel_file_receive() {
    if (receive_handle < 0) return;
    end_receive(true);
    link->set_receiving_file("*");
    // The sender takes done as the end of the transfer and stops sending to this machine.
    send_ack(link->host_player(), fileack_done, 0);
    if (link->local_player() != 0) link->notify(6058, link->local_player());
}

void VOK_File_Transfer::cancel_file_transfers() {
    cancel_file_receive();
    cancel_file_send();
}

int VOK_File_Transfer::get_receive_progress() const {
    if (receive_handle < 0 || receive_size <= 0) return -1;
    // Multiplied in 64 bits, since 100 times a file of 32 MB no longer fits in 32. The answer is
    // -1 whenever nothing is being received.
    return static_cast<int>(static_cast<int64_t>(received) * 100 / receive_size);
}

// ---------------------------------------------------------------- the periodic step

void VOK_File_Transfer::check_file_transfers() {
    const uint32_t t = link->now();
    if (receive_handle >= 0) {
        if (t - last_activity > receive_timeout_ms) {
            end_receive(true);
            link->set_receiving_file("*");
            send_ack(link->host_player(), fileack_done, 0);
            link->notify(6058, link->local_player());
        } else {
            acknowledge(false);
        }
    }
    if (send_handle < 0) return;
    // Worked out once before the loop: send_announce moves last_announce, and testing it per
    // player would let only the first waiting one be announced to.
    const bool due = t - last_announce > 500;
    // The per-player arrays end at index 9.
    const int count = std::min(link->player_count(), 9);
    for (int p = 1; p <= count; ++p) {
        if (link->player_state(p) != 2) {
            state[p] = send_idle;
            continue;
        }
        if (state[p] == send_stalled) {
            // A stalled player is sent the first packet it has not acknowledged: the one it waits for,
            // or, when its acknowledgement was lost, one it answers with where it stands.
            if (t - timestamp[p] > 5000 && stalls[p] <= 10) {
                timestamp[p] = t;
                ++stalls[p];
                send_packet_at(p, acknowledged[p]);
            }
        } else if (state[p] == send_announced) {
            if (due) {
                acknowledged[p] = 0;
                send_announce(p);
            }
        } else if (state[p] == send_waiting_done) {
            if (t - timestamp[p] > 5000) {
                timestamp[p] = t;
                // The confirmation is overdue, so sending goes back to the first byte not
                // acknowledged. If the player has the whole file by now, it answers the repeated
                // packet with done.
                position[p] = acknowledged[p];
                ++stalls[p];
                state[p] = send_sending;
            }
        } else if (state[p] == send_sending) {
            // One packet per step and player, until too much is on its way unconfirmed; the player
            // then counts as stalled until it acknowledges more.
            if (position[p] - acknowledged[p] < max_unacknowledged) {
                send_file_packet(p);
            } else {
                state[p] = send_stalled;
                timestamp[p] = t;
                ++stalls[p];
            }
        }
    }
    // The file stays open while at least one player is still active and not given up. When the
    // last one has finished, left or stalled too often, the send is closed for all.
    for (int p = 1; p <= count; ++p)
        if (state[p] != send_idle && stalls[p] <= 10) return;
    cancel_file_send();
    link->notify(6058, -1);
}
