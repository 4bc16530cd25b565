#pragma once
// world-run's command script: lines "STEP NAME ARGS..." ('#' starts a comment) that send commands
// through the world's command processor before the update of their step. NAME is a builder of the
// processor (the game's handler's too: train, build, tribute_with_fee, cheat, ...) without "command_", or
// queue_unit_ai_order, flush_unit_ai_orders, or "raw HEX [ROW]"
// (submitted as it stands). Arguments follow the builder's order; a count is implied by its comma
// list, and objects are named by id (an id no object has is a unit that is gone).
#include <cstdint>
#include <string>
#include <vector>

class VOK_Game_World;

struct World_Command_Line {
    long long step = 0;
    int line = 0;
    std::string name;
    std::vector<std::string> args;
};

class World_Command_Script {
  public:
    // Reads and checks every line; false with "FILE:LINE: reason" in error for the first bad one.
    bool load(const std::string& path, long long steps, std::string& error);
    // Runs the lines of the step in order.
    void run_step(long long step, VOK_Game_World& world) const;
    const std::vector<World_Command_Line>& lines() const { return lines_; }
    // Names another part of the run reads from the same script: load passes over their lines.
    std::vector<std::string> other_verbs;

  private:
    std::vector<World_Command_Line> lines_;
};
