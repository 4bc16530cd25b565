#pragma once
// The engine's part of a computer player's tactical module: its name and module id. The game's
// module (unit categories, gatherers, groups, strategic numbers, the phase cycle) derives from it.
class VOK_TacAIModule {
  public:
    static constexpr int module_id = 1009;
    virtual ~VOK_TacAIModule() = default;
    const char* module_name() const { return "TacAI"; }
    int id() const { return module_id; }
};
