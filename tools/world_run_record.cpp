/*
 * Records a run as a saved game with a command log, or plays one back with scripted jumps. parse
 * chooses the mode by filling record_file or replay_file, and the other calls rely on that choice.
 * A recording goes through start_recording and, at the end of the run, finish. A replay goes
 * through start_replay, then jump before a step and going after it, and last end, which turns the
 * log's end code into the exit code. The script's lines carry a done mark that lasts for the whole
 * replay.
 */
#include "tools/world_run_record.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"
#include "Engine/comm/command_log_file.h"
#include "Engine/world/game_world.h"

#include "tools/text_util.h"

#include <cstring>

namespace {

// The folder keeps its slash, so folder + name gives the path back: "a/b/run" splits into "a/b/"
// and "run". A path without a slash gets an empty folder.
void split(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Outside a network game the run's command line asks for numbered records.
class Sequence_Services : public VOK_Comm_Services {
  public:
    int check_command_line(const char* word) const override { return std::strcmp(word, "LC_SEQUENCE") == 0; }
};

} // namespace

// Defined here, where VOK_Comm_Services is complete, because the services pointer deletes through
// that type.
World_Run_Record::~World_Run_Record() = default;

bool World_Run_Record::parse(std::map<std::string, std::string>& opt, const std::vector<std::string>& conflicting,
                             std::string& error) {
    // count is asked first because opt[...] would insert an empty entry for an absent option, and
    // later count tests would then take it as given. An empty file name leaves the mode off.
    if (opt.count("--record")) record_file = opt["--record"];
    if (opt.count("--replay")) replay_file = opt["--replay"];
    if (recording() && replaying()) {
        error = "--record and --replay go not together";
        return false;
    }
    if (!replaying()) return true;
    for (const std::string& o : conflicting)
        if (opt.count(o)) {
            error = "--replay takes its game from the recording: not with " + o;
            return false;
        }
    return true;
}

bool World_Run_Record::load_script(const std::string& path, std::string& error) {
    std::string content;
    if (!read_file(path, content)) {
        error = "cannot read " + path;
        return false;
    }
    int number = 0;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        // A last line without a newline runs to the end of the content; at then passes the size
        // and the loop ends.
        if (end == std::string::npos) end = content.size();
        std::string text = content.substr(at, end - at);
        at = end + 1;
        // Counted before blank and comment lines are skipped, so an error names the line as an
        // editor shows it.
        ++number;
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::vector<std::string> words;
        for (size_t p = 0; p < text.size();) {
            // '\r' counts as a blank, so files with CRLF line ends parse the same.
            while (p < text.size() && (text[p] == ' ' || text[p] == '\r' || text[p] == '\t'))
                ++p;
            size_t q = p;
            while (q < text.size() && text[q] != ' ' && text[q] != '\r' && text[q] != '\t')
                ++q;
            if (q > p) words.push_back(text.substr(p, q - p));
            p = q;
        }
        if (words.empty()) continue;
        long long step = 0;
        // The digit and length tests run before stoll, which would throw on a word without digits
        // or a number too large. Nine digits always fit; "0" and "-5" are refused.
        const bool number_ok = words[0].size() <= 9 && words[0].find_first_not_of("0123456789") == std::string::npos &&
                               (step = std::stoll(words[0])) >= 1;
        if (words.size() != 2 || !number_ok || (words[1] != "step_back" && words[1] != "step_forward")) {
            error = path + ":" + std::to_string(number) + ": a replay's line is STEP step_back or STEP step_forward";
            return false;
        }
        lines.push_back({step, words[1] == "step_back", false});
    }
    return true;
}

bool World_Run_Record::start_recording(VOK_Game_World& world, std::string& error) {
    std::string folder, name;
    split(record_file, folder, name);
    // Services that are already set stay in place. The handler gets a plain pointer to the new
    // ones, so this object must outlive its use of them.
    if (world.comm && !world.comm->get_services()) {
        services = std::make_unique<Sequence_Services>();
        world.comm->set_services(services.get());
    }
    // save_game takes its folder from the world, so the recording's folder is swapped in for the
    // call and the old one restored whether or not the save worked.
    const std::string keep = world.saved_games_folder;
    world.saved_games_folder = folder;
    const int ok = world.save_game(name.c_str(), 1, 0);
    world.saved_games_folder = keep;
    if (ok) return true;
    error = "cannot record into " + record_file;
    return false;
}

bool World_Run_Record::start_replay(VOK_Game_World& world, VOK_Comm_Handler& comm, std::string& error) {
    std::string folder, name;
    split(replay_file, folder, name);
    world.saved_games_folder = folder;
    if (!world.load_game(name.c_str(), 3)) {
        error = "cannot replay " + replay_file + ": " + world.load_error();
        return false;
    }
    // As fast as it goes: a replay here is not paced by the clock.
    if (VOK_Command_Log* log = comm.get_command_log()) log->replay_speed = 2;
    return true;
}

bool World_Run_Record::jump(long long step, VOK_Comm_Handler& comm) {
    VOK_Command_Log* log = comm.get_command_log();
    bool jumped = false;
    for (Line& l : lines) {
        if (l.done || l.step != step || !log || !log->is_replaying()) continue;
        // Marked before the jump is tried, so a line runs once even if it fails. Without the mark,
        // "500 step_back" would jump again each time the replay came back to step 500.
        l.done = true;
        // The jump stands left of ||, so a second line for the same step still runs after the
        // first has jumped; the other way round it would be skipped.
        jumped = (l.back ? log->step_back() : log->step_forward()) || jumped;
    }
    return jumped;
}

bool World_Run_Record::going(VOK_Comm_Handler& comm) const {
    const VOK_Command_Log* log = comm.get_command_log();
    return log && log->is_replaying();
}

bool World_Run_Record::played_whole(VOK_Comm_Handler& comm, bool time_passed) const {
    // The end code belongs to the file log, so another kind of log, or none, gives null here and
    // counts as not played whole.
    const auto* file = dynamic_cast<const VOK_Command_Log_File*>(comm.get_command_log());
    return time_passed && file && file->end_code() == 0;
}

int World_Run_Record::end(VOK_Comm_Handler& comm, long long played, std::FILE* out) const {
    const auto* file = dynamic_cast<const VOK_Command_Log_File*>(comm.get_command_log());
    // Without a file log there is no end code to read; 9012 makes the run report a failure instead
    // of success.
    const int code = file ? file->end_code() : 9012;
    std::fprintf(out, "replay ended %d %lld\n", code, played);
    return code == 0 ? 0 : 1;
}

void World_Run_Record::finish(VOK_Comm_Handler& comm) const {
    if (VOK_Command_Log* log = comm.get_command_log(); log && recording()) log->close();
}
