#pragma once
// The communications handler, as far as it exists yet: a handler without a session. It answers
// the calls that the rest of the program already makes, and until the handler is complete they do
// nothing: no session means no turns, and the pointer's keep-alive starts working only on turn 7.
#include <cstdint>

class VOK_Comm_Handler {
  public:
    VOK_Comm_Handler();
    ~VOK_Comm_Handler();
    VOK_Comm_Handler(const VOK_Comm_Handler&) = delete;
    VOK_Comm_Handler& operator=(const VOK_Comm_Handler&) = delete;

    // The handler most recently made (null once it is deleted): the mouse pointer's poll drives it.
    static VOK_Comm_Handler* current();

    // The light receive step that the mouse pointer's poll runs at most every 50 ms to keep the
    // session alive during long loops. Does nothing before turn 7, and without a session there
    // is never a turn 7.
    void pointer_poll();

    int32_t get_current_turn() const { return current_turn; }
    // The world's turn step: 0 no step now, -1 advance by real time (single player), else the
    // milliseconds of a lockstep step. Without a session every step is a real-time one.
    int32_t do_turn(uint32_t world_time) { return (void)world_time, -1; }
    // Times pointer_poll was called (statistics; the tests read it).
    int32_t pointer_polls = 0;

  private:
    int32_t current_turn = 0;
};
