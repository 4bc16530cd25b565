/*
 * Carries the handler's messages over a UDP session and turns the session's answers into transport
 * result codes. GetMessageCount pumps the session before it counts, while Receive only peeks at
 * the queue and takes from it. Both serve the session's own id alone.
 */
#include "Engine/comm/udp_transport.h"

#include <algorithm>
#include <cstring>

#include "Platform/udp_session.h"

int32_t VOK_Udp_Transport::Send(uint32_t from, uint32_t to, const void* data, int length) {
    if (!session || session->own_id() == 0) return comm_err_uninitialized;
    if (from != session->own_id()) return comm_err_invalidplayer;
    if (to != 0 && !session->has_player(to)) return comm_err_invalidplayer;
    return session->send(to, data, length) ? comm_ok : comm_e_fail;
}

int32_t VOK_Udp_Transport::GetMessageCount(uint32_t to, int* count) {
    // Set before the checks, so a refused call leaves 0 rather than an old count.
    if (count) *count = 0;
    if (!session || !count) return comm_e_fail;
    if (to != session->own_id()) return comm_err_invalidplayer;
    session->pump();
    *count = session->message_count();
    return comm_ok;
}

int32_t VOK_Udp_Transport::Receive(uint32_t to, uint32_t* from, void* buffer, int* length) {
    if (!session || !from || !length) return comm_e_fail;
    if (to != session->own_id()) return comm_err_invalidplayer;
    // Peeked first, so a message too large for the buffer stays queued and the caller can come
    // back with the size given in length.
    const plat_udp_session::message* m = session->peek();
    if (!m) return comm_err_nomessages;
    const int size = static_cast<int>(m->bytes.size());
    if (size > *length || (size > 0 && !buffer)) {
        *length = size;
        return comm_err_buffertoosmall;
    }
    *from = m->from;
    *length = size;
    if (size > 0) std::memcpy(buffer, m->bytes.data(), static_cast<size_t>(size));
    plat_udp_session::message taken;
    session->receive(&taken);
    return comm_ok;
}

namespace {
int32_t copy_name(const char* known, char* name, int* length) {
    if (!known) return comm_err_invalidplayer;
    const int size = static_cast<int>(std::strlen(known)) + 1;
    if (name && length && *length > 0) {
        // Cut to the buffer, always ended.
        const int copied = std::min(size, *length) - 1;
        std::memcpy(name, known, static_cast<size_t>(copied));
        name[copied] = '\0';
    }
    // The full size with its terminator, even when the copy was cut: a 7-letter name in a 3-byte
    // buffer gives 2 letters and a length of 8.
    if (length) *length = size;
    return comm_ok;
}
} // namespace

int32_t VOK_Udp_Transport::GetPlayerName(uint32_t id, char* name, int* length) {
    return copy_name(session ? session->player_name(id) : nullptr, name, length);
}

int32_t VOK_Udp_Transport::GetPlayerLongName(uint32_t id, char* name, int* length) {
    return copy_name(session ? session->player_long_name(id) : nullptr, name, length);
}
