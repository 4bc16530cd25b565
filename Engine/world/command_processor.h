#pragma once
// The command processor as far as the world update drives it: the commands due in a turn, the unit
// AI orders queued and flushed around each player's update. The command issue completes it; until
// then no command is ever due.
class VOK_Comm_Handler;

class VOK_Command_Processor {
  public:
    explicit VOK_Command_Processor(VOK_Comm_Handler* handler) : comm(handler) {}
    virtual ~VOK_Command_Processor() = default;
    virtual void do_commands() {}
    void clear_pending() {}
    void flush_unit_ai_orders() {}
    void reset() {}
    void set_communications(VOK_Comm_Handler* handler) { comm = handler; }
    VOK_Comm_Handler* comm = nullptr;
};
