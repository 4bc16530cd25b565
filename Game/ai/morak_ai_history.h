#pragma once
// The computer players' history file: a developer's log of what their modules decide, off unless a
// developer asks for it (world-run --ai-history). One file per world, shared by every computer
// player of it. Each line is "P#N MODULE(U=MS): TEXT" with the player number, the module's display
// name and the world time in milliseconds ("P#N" alone for an empty text), at most 1023 characters
// of text, flushed at once. A player filter keeps the lines of one player.
#include <cstdint>
#include <cstdio>
#include <string>

class MORAK_AI_History {
  public:
    MORAK_AI_History() = default;
    ~MORAK_AI_History() { close(); }
    MORAK_AI_History(const MORAK_AI_History&) = delete;
    MORAK_AI_History& operator=(const MORAK_AI_History&) = delete;

    // The display name of a module id (1000 to 1010), "" for another.
    static const char* module_name(int module_id);

    // Computer players made while the switch is on open the file on first use.
    bool switch_on = false;
    // -1: every player's lines; else only this player's.
    int32_t player_filter = -1;
    // Where the file goes; empty: "genai.txt" in the user's state folder.
    std::string path;

    // Opens (truncating) the file and writes its start line, with the local date and time, and an
    // empty line for the player. False when the file cannot be made (it then stays closed and every
    // line is dropped).
    bool open(int player, uint32_t world_ms);
    bool is_open() const { return file_ != nullptr; }
    void close();
    // One line of the player's module; nothing when closed or filtered out.
    void write(int player, int module_id, uint32_t world_ms, const char* text);

  private:
    FILE* file_ = nullptr;
};
