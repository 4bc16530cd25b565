#pragma once
// The engine's part of a computer player's information module: its name and module id. The game's
// module (memory of the world, sites, wall lines, targets, goals) derives from it.
class VOK_InfAIModule {
  public:
    static constexpr int module_id = 1005;
    virtual ~VOK_InfAIModule() = default;
    const char* module_name() const { return "InfAI"; }
    int id() const { return module_id; }
};
