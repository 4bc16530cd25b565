#pragma once
// A transport that spoils what another one delivers, for checks of the handler's delivery: each
// message of a player is lost, duplicated or held back for a while, by a random source of its own
// (never the simulation's), so that one seed gives one pattern. Held messages come out by the time
// they are due, which also reorders them. The transport's own system messages pass untouched.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Engine/comm/comm_transport.h"

struct VOK_Net_Faults {
    // Chances in parts per million; the delay is drawn evenly from delay_min..delay_max ms.
    uint32_t loss_ppm = 0;
    uint32_t duplicate_ppm = 0;
    uint32_t delay_min = 0;
    uint32_t delay_max = 0;
    uint32_t seed = 1;
    bool any() const { return loss_ppm || duplicate_ppm || delay_max; }
    // Reads "loss=P,dup=P,delay=A-B,seed=S" (any of them, in any order; P from 0 to 1, A <= B at
    // most 10000 ms). False with the reason for anything else.
    static bool parse(const std::string& text, VOK_Net_Faults& out, std::string& error);
};

class VOK_Fault_Transport : public VOK_Comm_Transport {
  public:
    // The clock gives milliseconds; null: the platform's.
    VOK_Fault_Transport(VOK_Comm_Transport* inner, const VOK_Net_Faults& faults,
                        std::function<uint32_t()> clock = nullptr);

    int32_t Send(uint32_t from, uint32_t to, const void* data, int length) override;
    int32_t GetMessageCount(uint32_t to, int* count) override;
    int32_t Receive(uint32_t to, uint32_t* from, void* buffer, int* length) override;
    int32_t GetPlayerName(uint32_t id, char* name, int* length) override;
    int32_t EnableNewPlayers(int enable) override;

    // What was done to the players' messages so far.
    struct Counts {
        uint32_t passed = 0, lost = 0, duplicated = 0, delayed = 0;
    };
    const Counts& counts() const { return counts_; }

  private:
    struct Held {
        uint32_t due = 0;
        uint64_t order = 0;
        uint32_t from = 0;
        std::vector<uint8_t> bytes;
    };
    // Takes everything the inner transport holds for the player into its held list.
    void pull(uint32_t to);
    void hold(uint32_t to, uint32_t from, std::vector<uint8_t> bytes, uint32_t delay);
    // The index of the held message due first, or -1 when none is due yet.
    int next_due(const std::vector<Held>& list) const;
    uint32_t draw();
    bool chance(uint32_t ppm);

    VOK_Comm_Transport* inner;
    VOK_Net_Faults faults;
    std::function<uint32_t()> clock;
    std::map<uint32_t, std::vector<Held>> held;
    uint64_t next_order = 0;
    uint32_t state;
    Counts counts_;
};
