#pragma once
// The handler's transport over a UDP session of the platform (host or joined machine). The
// session's player ids are the transport's; its system messages (a player created or destroyed)
// arrive with sender 0. One machine, one player: sending from any id but the session's own is
// refused.
#include "Engine/comm/comm_transport.h"

class plat_udp_session;

class VOK_Udp_Transport : public VOK_Comm_Transport {
  public:
    explicit VOK_Udp_Transport(plat_udp_session* session) : session(session) {}

    int32_t Send(uint32_t from, uint32_t to, const void* data, int length) override;
    // Reads what has arrived first.
    int32_t GetMessageCount(uint32_t to, int* count) override;
    int32_t Receive(uint32_t to, uint32_t* from, void* buffer, int* length) override;
    int32_t GetPlayerName(uint32_t id, char* name, int* length) override;
    int32_t GetPlayerLongName(uint32_t id, char* name, int* length) override;

  private:
    plat_udp_session* session;
};
