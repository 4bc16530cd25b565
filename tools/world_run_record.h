#pragma once
// world-run's recorded games. --record FILE saves the run's start as a recorded game (a saved game
// with the command log of the run appended: every step, command, view, the totals every 500 steps
// and a snapshot at each "pause" line; alone, its records numbered by sequence bytes) and closes it
// at the end; --replay FILE loads one and plays it
// back as fast as it can, the world fed only by the recording, until the recording ends. A replay's
// script holds only "STEP step_back" (to the snapshot before the current one, or the start) and "STEP
// step_forward" (to the next snapshot), each run once; after a jump the steps count on from the
// world's time. The replay's last line is "replay ended CODE STEP": CODE 0 at the recording's end,
// else the language string of the failure (9014 a wrong sequence byte, 9013 totals that differ,
// 9012 a record or snapshot that cannot be read), STEP the steps played whole.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VOK_Comm_Handler;
class VOK_Comm_Services;
class VOK_Game_World;

struct World_Run_Record {
    std::string record_file, replay_file;
    bool recording() const { return !record_file.empty(); }
    bool replaying() const { return !replay_file.empty(); }
    // Takes --record and --replay; false with the reason for one given with an option it cannot
    // go with (named in conflicting, present in opt).
    bool parse(std::map<std::string, std::string>& opt, const std::vector<std::string>& conflicting,
               std::string& error);
    // The replay's script: false with "FILE:LINE: reason" for a line of another verb.
    bool load_script(const std::string& path, std::string& error);
    // Saves the world as a recorded game and opens its log; false with the reason.
    bool start_recording(VOK_Game_World& world, std::string& error);
    // Loads the recorded game into the world and opens its log for replay; false with the reason.
    bool start_replay(VOK_Game_World& world, VOK_Comm_Handler& comm, std::string& error);
    // Before a replayed step: its script lines. True when the world jumped.
    bool jump(long long step, VOK_Comm_Handler& comm);
    // After a replayed step: true while the replay goes on.
    bool going(VOK_Comm_Handler& comm) const;
    // Whether the step in which the replay ended was played whole: it ended at the recording's end
    // after the step's time had passed.
    bool played_whole(VOK_Comm_Handler& comm, bool time_passed) const;
    // At the replay's end: prints "replay ended CODE STEP" (STEP the last step played whole) and gives
    // the run's exit code (1 for a failure).
    int end(VOK_Comm_Handler& comm, long long played, std::FILE* out) const;
    // Ends a recording: its log header's position is written.
    void finish(VOK_Comm_Handler& comm) const;

    struct Line {
        long long step;
        bool back;
        bool done;
    };
    std::vector<Line> lines;
    // A single-player recording numbers its records (the sequence bytes a replay checks).
    std::unique_ptr<VOK_Comm_Services> services;
    ~World_Run_Record();
};
