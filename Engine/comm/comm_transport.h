#pragma once
// The network under the communications handler: the few operations its logic uses, whatever
// carries the bytes. Players are known by the transport's ids (never 0); id 0 as a destination
// means every other player, and as a sender it marks a system message of the transport itself.
// Nothing here blocks: the handler asks how many messages wait and receives only those.
#include <cstdint>

// Results of the transport's operations (0 is success).
enum VOK_Comm_Result : int32_t {
    comm_ok = 0,
    comm_e_fail = -1,             // the generic failure
    comm_err_nomessages = -2,     // nothing waits
    comm_err_invalidplayer = -3,  // no such player in the session
    comm_err_busy = -4,           // the sequence numbers of this turn are used up
    comm_err_buffertoosmall = -5, // the waiting message is longer than the buffer (its size is given)
    comm_err_sessionlost = -6,
    comm_e_nointerface = -7, // the transport lacks what was asked of it
    comm_e_accessdenied = -8,
    comm_err_accessdenied = -9, // the session refused the player
    comm_err_usercancel = -10,
    comm_err_uninitialized = -11, // no network chosen yet
    comm_err_cantaddplayer = -12,
    comm_err_unavailable = -13,  // no session to join
    comm_err_nonewplayers = -14, // the session takes nobody more
    comm_err_timeout = -15,      // the host did not answer
};

// System messages (sender id 0): a 32-bit type first, then the player's id where one is named.
enum VOK_Comm_System_Message : uint32_t {
    comm_sys_createplayerorgroup = 3,
    comm_sys_destroyplayerorgroup = 5,
    comm_sys_sessionlost = 0x31,
    comm_sys_host = 0x101,
};

class VOK_Comm_Transport {
  public:
    virtual ~VOK_Comm_Transport() = default;
    // Sends the bytes from player from to player to (0: every player but the sender).
    virtual int32_t Send(uint32_t from, uint32_t to, const void* data, int length) = 0;
    // How many messages wait for player to.
    virtual int32_t GetMessageCount(uint32_t to, int* count) = 0;
    // Takes the next message waiting for player to: *from is its sender (0 for a system message)
    // and *length its size. With a buffer too small nothing is taken: the result is
    // comm_err_buffertoosmall and *length the size needed.
    virtual int32_t Receive(uint32_t to, uint32_t* from, void* buffer, int* length) = 0;
    // comm_ok while the player is in the session (its name copied when name is not null),
    // comm_err_invalidplayer once it is gone.
    virtual int32_t GetPlayerName(uint32_t id, char* name, int* length) = 0;
    // The player's second name as it joined (copied, ended, cut to *length - 1 bytes; *length becomes
    // the whole size): a report the host reads, never trusted. A transport without second names
    // answers comm_e_nointerface.
    virtual int32_t GetPlayerLongName(uint32_t /*id*/, char* /*name*/, int* /*length*/) {
        return comm_e_nointerface;
    }
    // Whether the session takes new players (a transport that cannot refuse them ignores it).
    virtual int32_t EnableNewPlayers(int /*enable*/) { return comm_e_nointerface; }
};
