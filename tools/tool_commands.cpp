#include "tools/tool_commands.h"
#include "Game/ai/morak_wall_perimeters.h"
#include "tools/ai_check.h"
#include "tools/learn_info.h"
#include "tools/world_run_buildings.h"
#include "tools/world_run_game.h"
#include "tools/world_run_input.h"
#include "tools/world_run_net.h"
#include "tools/world_run_random_map.h"
#include "tools/world_run_record.h"
#include "tools/world_run_transfer.h"
#include "tools/world_run_triggers.h"
#include "tools/world_run_units.h"
#include "tools/world_run_view.h"

#include "Engine/map/map.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/map/zone_map.h"
#include "Engine/objects/static_object.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_lobby.h"
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/research_list.h"
#include "Engine/data/tech_tree_data.h"
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/file.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/game/seat_leaving.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/palette.h"
#include "Engine/graphics/shape.h"
#include "Engine/world/campaign_file.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_settings.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_command_handler.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "tools/content_output.h"
#include "tools/frame_render.h"
#include "tools/id_table.h"
#include "tools/map_run.h"
#include "tools/rms_run.h"
#include "tools/text_util.h"
#include "tools/world_commands.h"

#include "Platform/clock.h"
#include "Platform/file.h"
#include "Platform/lobby.h"
#include "Platform/paths.h"
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace {

const char* usage_text =
    "usage: tarnholt-tool COMMAND ...\n"
    "  stream-pack OUT [--header-hex HEX] [--chunk N] < BODY\n"
    "  stream-unpack IN [--header-size N] > BODY\n"
    "  drs-list ARCHIVE\n"
    "  drs-extract ARCHIVE TYPE NUMBER OUT\n"
    "  drs-extract ARCHIVE --all FOLDER  (every entry, as FOLDER/TYPE-NUMBER, the type's spaces dropped)\n"
    "  drs-build OUT SPEC            (SPEC: lines \"TYPE NUMBER FILE\")\n"
    "  slp-info FILE\n"
    "  slp-render FILE FRAME OUT.bmp [--palette PAL] [--player-colour V] [--mirror] [--background INDEX]\n"
    "                                (without --palette index i shows as grey i)\n"
    "  crc32 FILE\n"
    "  tile-search MAPFILE SX SY GX GY  (MAPFILE: rows of '.' open and '#' closed tiles, from y = 0)\n"
    "  map-run [--data DATAFILE] SCRIPT (one map operation per line, e.g. \"new_map 32 32 1\"; with a\n"
    "                                 data file, the game's map and its placement rules)\n"
    "  rms-parse [OPTIONS] SCRIPT      (a random map script's blocks, labels, errors and draws;\n"
    "                                 OPTIONS: --size W,H --map-size N --map-type N --game-type N\n"
    "                                 --resources N --teams-together --players N --ally P,Q\n"
    "                                 --seed N --base FILE)\n"
    "  rms-run [OPTIONS] SCRIPT        (the completed blocks, then the script's land, hill, cliff,\n"
    "                                 terrain and connection stages on a blank map: CRCs and draw\n"
    "                                 counts; OPTIONS: those of rms-parse and --avoid X,Y,R,W\n"
    "                                 --start P,X,Y --only STAGE --dump)\n"
    "  rms-run --numeric TYPE --data DATAFILE [--size W,H --players N --ally P,Q --seed N\n"
    "          --tech-level N]        (the data file's numeric map of that type)\n"

    "  data-rewrite IN OUT           (loads a main data file and writes it again)\n"
    "  learn-info FILE               (reads a computer player's learning file; prints \"learn W H\n"
    "                                events E seen S sites A B C D special N defend M\"; a bad file\n"
    "                                exits 1 with one line naming the fault)\n"
    "  ai-check SCRIPT [--data DATAFILE] [--player P] [--civ C] [--version V] [--store OUT]\n"
    "           [--load-store IN] [--vocabulary] [--every-civ]\n"
    "                                (loads a computer player's rule script as player P (1-8) of\n"
    "                                civilization C against the vocabulary of version V (0 to 0.29);\n"
    "                                prints \"rules N strings S\"; a failing script prints\n"
    "                                \"FILE:LINE: error CODE: TEXT\" and exits 1; --store writes the rule\n"
    "                                store and the script state as a saved game holds them, --load-store\n"
    "                                starts from such a file (SCRIPT may then be left out), --vocabulary\n"
    "                                lists the facts, actions, constants and symbols in their order;\n"
    "                                --every-civ loads SCRIPT, or each .per file of the folder SCRIPT,\n"
    "                                with every civilization of the data: \"NAME civ C rules N strings S\")\n"
    "  world-run DATAFILE [--seed S] [--ticks N] [--players P] [--commands SCRIPT] [--trace]\n"
    "            [--terrain FILE] [--shot K FILE] [--view X,Y,W,H] [--detail N] [--viewer P]\n"
    "            [--place T]  (the viewer places master type T under a pointer at the view's centre)\n"
    "            [--input SCRIPT [--editor]]  (a scripted mouse and keyboard on the viewer's main view:\n"
    "                        \"STEP point|press|release|click|double|key|mode|minimap_mode|wait|\n"
    "                        print_screen|map_print|print_abort ARGS\"; prints \"ui\", \"sound\" and\n"
    "                        \"file\" lines after each step with input)\n"
    "            [--screen]  (with --input: the whole game screen round the view; \"dump\" lines)\n"
    "            [--size S | --map MAPFILE] [--units N] [--unit-type T] [--wander] [--dump] "
    "[--print-terrain]\n"
    "            [--save-at K FILE | --load FILE | --scenario FILE]\n"
    "            [--records FILE]  (the units saved at the end; a twin loads them and steps on beside)\n"
    "            [--unit-ai] [--stance S]  (every unit an engine unit AI, stance 0..3, default 3;\n"
    "                                --wander then orders idle units to move as order 710)\n"
    "            [--orders]  (from step 100, every 50 steps, each player's units by 40 get one\n"
    "                        command through the processor: types 3, 0, 21, 23, 18, 1 in turn)\n"
    "            [--orders-until K]  (no more commands after step K)\n"
    "            [--summary FILE]  (what the run came out with: \"player P units START END stock START\n"
    "                        END deaths D kills K own-kills O\" (units lost, units of others killed,\n"
    "                        own units killed), \"wanderers N arrivals A failures F never-arrived\n"
    "                        K\", with --orders \"marches N arrived A closer C\", on a random map\n"
    "                        \"starts N reachable R\": players whose home tile, that of their main\n"
    "                        building, is on the map, and those of them in player 1's land zone;\n"
    "                        with --save-at \"saved K missiles M\": the missiles in flight then)\n"
    "            [--battle [--army N]]  (obstacles and N units a player, default 200: melee,\n"
    "                        archers, stone throwers; every 20 steps a unit without an attack action\n"
    "                        attacks the nearest enemy its player sees (walking up to it when out\n"
    "                        of range), else walks to the centre; not with --units)\n"
    "            [--economy N]  (N workers a player gather around the player's drop site; not with\n"
    "                        --units or --battle)\n"
    "            [--village N]  (per player a command centre, pen and market, N gatherers (1 to 10000),\n"
    "                        a herder, two builders at a foundation, a repairer at the damaged market\n"
    "                        and, with two or more players, a trader, beside nature's trees, bushes,\n"
    "                        veins and herdable animals; not with --units, --battle or --economy)\n"
    "            [--wildlife N]  (N nature animals of classes 4, 5 and 60 and N class-21 objects that\n"
    "                        join the player beside them, on free tiles; N from 1 to 10000)\n"
    "            [--census]  (\"player P units N\" lines at the end: each player's living units)\n"
    "            [--attrs LIST]  (\"player P attr A V\" lines at the end, per player from 0, for each\n"
    "                        listed attribute index: numbers and ranges A-B separated by commas)\n"
    "            [--services]  (\"services defaults: NAME, ...\" at the end: what the world asked of an\n"
    "                        application it does not have, answered by the headless defaults)\n"
    "            [--load-caches FILE] [--caches FILE]\n"
    "            [--triggers FILE]  (a trigger block as a saved game holds it, in place of the game's\n"
    "                                triggers; not with --load)\n"
    "            [--trigger-trace]  (\"trg STEP W\" per run of the triggers with W seconds, \"trg STEP T\n"
    "                                OLD NEW\" per change of trigger T's state, \"eff STEP T TYPE\" per\n"
    "                                effect)\n"
    "            [--random-map T]  (the game's new game on map type T's built-in script from the\n"
    "                                archives beside the data file, side --size or 120; prints\n"
    "                                \"random map T SCRIPT W H terrain CRC elevation CRC objects N CRC\";\n"
    "                                with --join the host's seed, taken from the session;\n"
    "                                --map-size N --resources N --game-type N --teams-together: the\n"
    "                                game setup the script reads, as rms-run takes it; with --game\n"
    "                                the game's map size too, 0..5, which the computer players read)\n"
    "            [--computer K|all]  (the last K players, 1 to players - 1, or every player are\n"
    "                                computer players: flag set on every machine, the computer player\n"
    "                                made, its script loaded (without --ai-script the standard one,\n"
    "                                written from the archives to data/load/ in the user's data folder\n"
    "                                where no file of its name is) and run on the host, on a clock that\n"
    "                                reads 1 ms later each time)\n"
    "            [--learn NAME]  (the computer players read and, at the end, write their learning\n"
    "                                files as scenario NAME, a bare name; with --ai-trace a file read\n"
    "                                prints \"ai 0 P learned E S\")\n"
    "            [--ai-trace]  (prints \"ai STEP P pass W\" per rule pass with its result word (hex),\n"
    "                                \"ai STEP P note CODE V1 V2 V3\" per notification between computer\n"
    "                                players, \"ai STEP P error CODE FILE LINE TEXT\" per failed\n"
    "                                script load, \"ai STEP P group ID TYPE ACTION UNITS\" when a\n"
    "                                group is made, changes action or is deleted (action -1),\n"
    "                                \"ai STEP P cycle\" when a computer player ends its phase cycle,\n"
    "                                followed by \"ai STEP P civ C E G idle I gather W build B explore\n"
    "                                X carry Y by F C M N wanted F C M N\" (civilians, explorers,\n"
    "                                gatherers, civilians idle, gathering, building, exploring and\n"
    "                                carrying, then gatherers and wanted gatherers per resource),\n"
    "                                \"ai STEP P answer V A N\" when an attack on V by A is answered\n"
    "                                with N orders, \"ai STEP P defend N\" when a town-defence run\n"
    "                                gives N orders and \"ai STEP P share Q\" when an attack is\n"
    "                                shared with the allied computer player Q)\n"
    "            [--step-times]  (\"step-times N wall-us mean M p99 P max X counted-ms mean M p99 P max X\n"
    "                                budget-ms B\" at the end: each step's wall time on this machine and\n"
    "                                the counting clock's readings during it, the computer players' think\n"
    "                                time as they measure it, against the world's computer-player budget)\n"
    "            [--ai-script FILE]  (every computer player loads the rule script FILE instead of its\n"
    "                                own; its loads are read beside it)\n"
    "            [--ai-plan FILE]  (every computer player loads the city plan FILE (\".cty\") and\n"
    "                                stands it on its main building)\n"
    "            [--ai-history FILE [--ai-history-player P]]  (the computer players' history file:\n"
    "                                \"P#N MODULE(U=MS): TEXT\" lines of every player, or of player P;\n"
    "                                without it no file is written)\n"
    "            [--client]  (plays seat 2 of a game another machine hosts: no computer-player calls,\n"
    "                                --commands executed as seat 2's, without the host's rights; not with\n"
    "                                --host or --join)\n"
    "            [--game KEY=N,...]  (the game's set-up: type 0..7, victory 0..11, value, resources\n"
    "                                0..3, age 0..6, map-size 0..5, cheats 0/1, difficulty 0..4 (0 the\n"
    "                                hardest; the world reads the same level), teams 1..4 (1 none; N:\n"
    "                                the seats in N equal runs, first seats first, each run a team,\n"
    "                                allied from the start); the blank map, a random map and a\n"
    "                                scenario start as the game's new game; a game that ends prints\n"
    "                                \"end R\" with its reason, then \"won P\" for each winner, and stops)\n"
    "            [--host [ADDR:]PORT | --join [ADDR:]PORT | --find [ADDR,...:]PORT]  (a network game,\n"
    "                                on loopback unless ADDR names an IPv4 address: the host seat 1,\n"
    "                                the joining instances the next seats; --find asks the addresses\n"
    "                                (the local network and loopback) for games, prints \"game N NAME\"\n"
    "                                for each and joins the first; each turn is a paced first step and\n"
    "                                N more, the host changing N and the step length for every\n"
    "                                machine; prints \"note CODE PARAM\" per notification, \"left P T\"\n"
    "                                when seat P leaves at turn T, \"speed T N G\" per new speed from\n"
    "                                turn T, and at the end \"odd P\" per player whose checks differ\n"
    "                                from the majority's after a mismatch, and on standard error\n"
    "                                \"traffic SENT DGRAMS RECV DGRAMS\", the bytes and datagrams sent\n"
    "                                and received)\n"
    "            [--lobby DIR]  (a network game of two machines launched by the test lobby in DIR:\n"
    "                                DIR/settings.bin hosts or joins a session, DIR/to_game.bin holds the\n"
    "                                lobby's messages, DIR/from_game.bin keeps what the game sent; prints\n"
    "                                \"lobby connect R\" and \"lobby launch regular|restored\"; not with\n"
    "                                --host or --join)\n"
    "            [--seats N]  (the host's game has N machines, 2 to 8, each joining one taking the\n"
    "                                next seat; every joining machine takes the host's seed)\n"
    "                                network script lines: STEP toggle_pause MS, STEP chat FLAGS TEXT\n"
    "                                (\"chat P TEXT\" on the recipients, \"taunt R F N\" everywhere),\n"
    "                                STEP kick SEAT (the host takes the seat's player out; the kicked\n"
    "                                machine stops), STEP quit (leaves before the step), STEP save_game NAME "
    "(every\n"
    "                                machine saves the game as NAME in the current folder, its\n"
    "                                multiplayer header written); with --load each machine\n"
    "                                continues its copy of a network save, seated by saved position\n"
    "            [--clock-scale K]  (the network game's clock runs K times faster, 1 to 1000)\n"
    "            [--fixed-speed]  (the network game keeps its first speed: 11 steps of 90 ms a turn)\n"
    "            [--desync-at T]  (this machine turns its fog of war off at turn T: its checks differ)\n"
    "            [--net-faults loss=P,dup=P,delay=A-B,seed=S]  (the players' messages this machine\n"
    "                                receives are lost, duplicated and delayed so; counts on stderr)\n"
    "            [--send-file PATH]  (the host gives every joining machine the file before the first\n"
    "                                turn: a scenario .scx, a saved game .ms1 or a map script .rms)\n"
    "            [--receive-folder DIR]  (a joining machine takes the host's file into DIR; prints\n"
    "                                \"received PATH\" on stderr)\n"
    "            [--transfer-faults SEED]  (the transfer's messages out of this machine are lost,\n"
    "                                repeated and reordered, drawn from SEED)\n"
    "            [--record FILE]  (records the run into a recorded game: its start saved (a new\n"
    "                                game's after its first step), then every step, command and\n"
    "                                view, totals every 500 steps and a snapshot at each pause line;\n"
    "                                with --host or --join this machine's)\n"
    "            [--replay FILE]  (plays a recorded game back as fast as it goes; script lines only\n"
    "                                STEP step_back, STEP step_forward; ends with \"replay ended CODE\n"
    "                                STEP\": 0 at the recording's end, else 9014 a wrong sequence\n"
    "                                byte, 9013 totals that differ, 9012 a bad record, exit code 1)\n"
    "                                (a blank-map world advanced N fixed steps; a line per 100;\n"
    "                                SCRIPT lines \"STEP NAME ARGS...\" send commands before their\n"
    "                                step; --trace prints \"cmd STEP SIZE HEX ok|bad|skip\" for each, HEX\n"
    "                                - for a line that made no record (a player beyond 0..255);\n"
    "                                --save-at saves the game after step K and runs on; --load goes\n"
    "                                on from a saved step with the saving run's options (less\n"
    "                                --random-map: the saved game holds the map); the command\n"
    "                                caches' saved block read before the first step, written after)\n"
    "  campaign-make OUT NAME SCENARIO...  (a campaign of scenario files of one folder)\n"
    "  research-save DATAFILE OUT      (a civilization-1 player's research state and tech tree after\n"
    "                                age 2, as a saved game holds them)\n";

// One command's part of the usage text: every block of lines that begins with "  NAME" (a block
// goes on over the lines indented further).
std::string command_usage(const std::string& name) {
    std::string out, line;
    bool in_block = false;
    for (const char* p = usage_text; *p; ++p) {
        line += *p;
        if (*p != '\n') continue;
        const bool starts_block = line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ';
        if (starts_block) {
            const size_t end = line.find_first_of(" \n", 2);
            in_block = line.compare(2, end - 2, name) == 0;
            if (in_block)
                line = (out.empty() ? "usage: tarnholt-tool " : "       tarnholt-tool ") + line.substr(2);
        } else if (line.rfind("usage:", 0) == 0) {
            in_block = false;
        }
        if (in_block) out += line;
        line.clear();
    }
    return out;
}

struct Failure {
    int code;
    std::string message;
};

// A four-character type tag from its text: "slp" and "slp " both give 'slp '.
bool parse_type(const std::string& s, uint32_t& tag) {
    if (s.empty() || s.size() > 4) return false;
    std::string t = s;
    t.resize(4, ' ');
    tag = 0;
    for (char c : t)
        tag = (tag << 8) | uint8_t(c);
    return true;
}

std::string type_text(uint32_t tag) {
    return resource_type_name(tag);
}

// "--name value" options after the positional arguments; false on an unknown or incomplete one.
bool parse_options(const std::vector<std::string>& a, size_t first,
                   const std::vector<std::string>& with_value, const std::vector<std::string>& flags,
                   std::map<std::string, std::string>& out, std::string& error) {
    for (size_t i = first; i < a.size(); ++i) {
        const bool valued = std::find(with_value.begin(), with_value.end(), a[i]) != with_value.end();
        const bool flag = std::find(flags.begin(), flags.end(), a[i]) != flags.end();
        if (valued && i + 1 < a.size()) {
            out[a[i]] = a[i + 1];
            ++i;
        } else if (flag) {
            out[a[i]] = "1";
        } else {
            error = "unexpected argument \"" + a[i] + "\"";
            return false;
        }
    }
    return true;
}

bool parse_count(const std::string& s, long long max, long long& v) {
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end && *end == 0 && v >= 0 && v <= max;
}

bool parse_hex(const std::string& s, std::vector<uint8_t>& out) {
    if (s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        const std::string pair = s.substr(i, 2);
        char* end = nullptr;
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (!end || *end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

std::vector<uint8_t> read_all(FILE* in) {
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        data.insert(data.end(), buf, buf + n);
    return data;
}

int stream_pack(const std::vector<std::string>& a, FILE* in, std::string& error) {
    std::map<std::string, std::string> opt;
    if (!parse_options(a, 1, {"--header-hex", "--chunk"}, {}, opt, error)) return 2;
    std::vector<uint8_t> header;
    long long chunk = 0;
    if (opt.count("--header-hex") && !parse_hex(opt["--header-hex"], header)) {
        error = "--header-hex needs pairs of hexadecimal digits";
        return 2;
    }
    if (opt.count("--chunk") && (!parse_count(opt["--chunk"], INT_MAX, chunk) || chunk == 0)) {
        error = "--chunk needs a number of bytes from 1";
        return 2;
    }
    const std::vector<uint8_t> body = read_all(in);
    if (std::ferror(in)) {
        error = "cannot read the body from standard input";
        return 1;
    }
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(a[0].c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) {
        error = "cannot create " + a[0];
        return 1;
    }
    if (!header.empty()) VOK_Save_Stream::write_raw(fd, header.data(), int(header.size()));
    // Without --chunk the body goes in one write (pieces of 1 GB for larger ones); an empty body
    // still makes that one write, which gives the empty final block.
    const size_t piece = chunk ? size_t(chunk) : size_t(1) << 30;
    size_t done = 0;
    do {
        const size_t n = std::min(piece, body.size() - done);
        if (n > 0 || !chunk) VOK_Save_Stream::write(fd, body.data() + done, int(n));
        done += n;
    } while (done < body.size());
    const int closed = VOK_Save_Stream::close(fd);
    if (VOK_Save_Stream::write_error || closed < 0) {
        // The stream wrote beside the old file: on failure the old one is still whole.
        error = "cannot write " + a[0];
        return 1;
    }
    return 0;
}

int stream_unpack(const std::vector<std::string>& a, FILE* out, std::string& error) {
    std::map<std::string, std::string> opt;
    if (!parse_options(a, 1, {"--header-size"}, {}, opt, error)) return 2;
    long long header = 0;
    if (opt.count("--header-size") && !parse_count(opt["--header-size"], INT_MAX, header)) {
        error = "--header-size needs a number of bytes";
        return 2;
    }
    std::vector<uint8_t> file;
    if (!read_file(a[0], file)) {
        error = "cannot read " + a[0];
        return 1;
    }
    if (size_t(header) > file.size()) {
        error = "the header is longer than the file";
        return 1;
    }
    // The engine's decoder first tells whether the body is whole: it must reach the end of its
    // final block without using a bit past the end of the file.
    std::vector<uint8_t> state(size_t(inflate_state_size()), 0);
    std::vector<uint8_t> scratch(65536);
    size_t offset = size_t(header), length = 0;
    int result = 0;
    while (result == 0) {
        int in_len = int(std::min<size_t>(file.size() - offset, INT_MAX));
        int out_len = int(scratch.size());
        result = inflate_run(file.data(), int(offset), &in_len, scratch.data(), 0, &out_len, state.data(), 1);
        offset = std::min(file.size(), offset + size_t(std::max(in_len, 0)));
        length += size_t(out_len);
        if (result == 0 && out_len == 0) result = -2; // no progress: nothing sensible follows
        if (inflate_overrun_at(state.data()) >= 0)
            break; // what follows would come from the padding, not from the file
    }
    if (inflate_overrun_at(state.data()) >= 0) {
        error = "the body is cut short";
        return 1;
    }
    if (result != -1) {
        error = "the body is damaged";
        return 1;
    }
    // Then the body is read through the save stream, as the game reads its files.
    const int fd = VOK_Save_Stream::open(a[0].c_str(), plat_o_rdonly);
    if (fd < 0) {
        error = "cannot open " + a[0];
        return 1;
    }
    std::vector<uint8_t> skip(static_cast<size_t>(header));
    if (header) VOK_Save_Stream::read_raw(fd, skip.data(), int(header));
    std::vector<uint8_t> body(length);
    for (size_t done = 0; done < length;) {
        const int n = int(std::min<size_t>(length - done, size_t(1) << 30));
        VOK_Save_Stream::read(fd, body.data() + done, n);
        done += size_t(n);
    }
    const bool failed = VOK_Save_Stream::read_error != 0;
    VOK_Save_Stream::close(fd);
    if (failed) {
        error = "the body cannot be read";
        return 1;
    }
    if (!body.empty() && std::fwrite(body.data(), 1, body.size(), out) != body.size()) {
        error = "cannot write the body to standard output";
        return 1;
    }
    return 0;
}

// Opens one archive by its path for the engine's reader; its name in the reader's list is the
// file name. Closed again by the guard.
struct Open_Archive {
    std::string name;
    bool ok = false;
    explicit Open_Archive(const std::string& path) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        VOK_Resource_File::close_all();
        VOK_Resource_File::open_archive(name.c_str(), "tkvf", folder.c_str(), 1);
        ok = VOK_Resource_File::archive_count() == 1;
    }
    ~Open_Archive() { VOK_Resource_File::close_all(); }
};

int drs_list(const std::vector<std::string>& a, FILE* out, std::string& error) {
    if (!VOK_File::exists(a[0].c_str())) {
        error = "cannot read " + a[0];
        return 1;
    }
    Open_Archive archive(a[0]);
    std::vector<VOK_Resource_Entry> entries;
    if (!archive.ok || !VOK_Resource_File::list(archive.name.c_str(), entries)) {
        error = a[0] + " is not a resource archive";
        return 1;
    }
    for (const VOK_Resource_Entry& e : entries)
        std::fprintf(out, "%s %u %d\n", type_text(e.type).c_str(), e.number, e.size);
    return 0;
}

// Every entry of an open archive into FOLDER/TYPE-NUMBER: one process for a whole archive.
int drs_extract_all(const Open_Archive& archive, const std::string& path, const std::string& folder,
                    std::string& error) {
    std::vector<VOK_Resource_Entry> entries;
    if (!VOK_Resource_File::list(archive.name.c_str(), entries)) {
        error = path + " is not a resource archive";
        return 1;
    }
    for (const VOK_Resource_Entry& e : entries) {
        std::string type = type_text(e.type);
        type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
        const std::string out = folder + "/" + type + "-" + std::to_string(e.number);
        int ownership = -1;
        int32_t size = 0;
        const uint8_t* data = VOK_Resource_File::load(e.type, e.number, &ownership, &size);
        if (!data) {
            error = "cannot read '" + type_text(e.type) + "' " + std::to_string(e.number) + " of " + path;
            return 1;
        }
        const bool written = write_file(out, data, size_t(size));
        VOK_Resource_File::free_data(data, ownership);
        if (!written) {
            error = "cannot write " + out;
            return 1;
        }
    }
    return 0;
}

int drs_extract(const std::vector<std::string>& a, std::string& error) {
    const bool all = a.size() == 3 && a[1] == "--all";
    uint32_t tag = 0, number = 0;
    if (a.size() == 3 && !all) {
        error = "expected ARCHIVE TYPE NUMBER OUT or ARCHIVE --all FOLDER";
        return 2;
    }
    if (!all && (!parse_type(a[1], tag) || !parse_u32(a[2], number))) {
        error = "expected a type of 1 to 4 characters and an unsigned number";
        return 2;
    }
    if (!VOK_File::exists(a[0].c_str())) {
        error = "cannot read " + a[0];
        return 1;
    }
    Open_Archive archive(a[0]);
    if (!archive.ok) {
        error = a[0] + " is not a resource archive";
        return 1;
    }
    if (all) return drs_extract_all(archive, a[0], a[2], error);
    int ownership = -1;
    int32_t size = 0;
    const uint8_t* data = VOK_Resource_File::load(tag, number, &ownership, &size);
    if (!data) {
        error = "'" + type_text(tag) + "' " + std::to_string(number) + " is not in " + a[0];
        return 1;
    }
    const bool written = write_file(a[3], data, size_t(size));
    VOK_Resource_File::free_data(data, ownership);
    if (!written) {
        error = "cannot write " + a[3];
        return 1;
    }
    return 0;
}

int drs_build(const std::vector<std::string>& a, std::string& error) {
    std::string spec;
    if (!read_file(a[1], spec)) {
        error = "cannot read " + a[1];
        return 1;
    }
    // Files named in the spec are found beside it unless the path is absolute.
    const size_t slash = a[1].rfind('/');
    const std::string base = slash == std::string::npos ? "" : a[1].substr(0, slash + 1);
    std::vector<Archive_Resource> resources;
    const std::vector<std::string> lines = split_lines(spec);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::vector<std::string> w = split_words(strip_comment(lines[n]));
        if (w.empty()) continue;
        const std::string where = a[1] + ":" + std::to_string(n + 1) + ": ";
        Archive_Resource r;
        if (w.size() != 3 || !parse_type(w[0], r.type) || !parse_u32(w[1], r.number)) {
            error = where + "expected: TYPE NUMBER FILE";
            return 1;
        }
        const std::string path = w[2][0] == '/' ? w[2] : base + w[2];
        if (!read_file(path, r.data)) {
            error = where + "cannot read " + path;
            return 1;
        }
        resources.push_back(std::move(r));
    }
    if (!write_archive_file(a[0], resources, error)) return 1;
    return 0;
}

int crc32(const std::vector<std::string>& a, FILE* out, std::string& error) {
    std::vector<uint8_t> probe;
    if (!VOK_File::exists(a[0].c_str()) || !read_file(a[0], probe)) {
        error = "cannot read " + a[0];
        return 1;
    }
    uint32_t crc = 0;
    // The engine's file checksum; an empty file has the start value 0.
    VOK_File file;
    if (!probe.empty() && !file.compute_crc(&crc, a[0].c_str())) {
        error = "cannot read " + a[0];
        return 1;
    }
    std::fprintf(out, "%08x\n", crc);
    return 0;
}

// The shape in a file, through the engine's loader (which checks the image).
std::unique_ptr<VOK_Shape> load_shape(const std::string& path, std::string& error) {
    std::vector<uint8_t> image;
    if (!read_file(path, image)) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::unique_ptr<VOK_Shape> shape = VOK_Shape::from_memory(image.data(), image.size());
    if (!shape || !shape->is_loaded()) {
        error = path + " is not an SLP image";
        return nullptr;
    }
    return shape;
}

int slp_info(const std::vector<std::string>& a, FILE* out, std::string& error) {
    std::unique_ptr<VOK_Shape> shape = load_shape(a[0], error);
    if (!shape) return 1;
    std::fprintf(out, "%d\n", shape->get_frame_count());
    for (int i = 0; i < shape->get_frame_count(); ++i) {
        const VOK_SLP_Frame f = read_slp_frame(shape->frame_record(i));
        std::fprintf(out, "%d %d %d %d %d\n", i, f.width, f.height, f.hot_spot_x, f.hot_spot_y);
    }
    return 0;
}

int slp_render(const std::vector<std::string>& a, std::string& error) {
    std::map<std::string, std::string> opt;
    if (!parse_options(a, 3, {"--palette", "--player-colour", "--background"}, {"--mirror"}, opt, error))
        return 2;
    long long frame = 0, player = 0, background = 0;
    if (!parse_count(a[1], INT_MAX, frame)) {
        error = "FRAME must be a frame number";
        return 2;
    }
    if (opt.count("--player-colour") && !parse_count(opt["--player-colour"], 255, player)) {
        error = "--player-colour takes a byte 0 to 255";
        return 2;
    }
    if (opt.count("--background") && !parse_count(opt["--background"], 255, background)) {
        error = "--background takes a palette index 0 to 255";
        return 2;
    }
    std::unique_ptr<VOK_Shape> shape = load_shape(a[0], error);
    if (!shape) return 1;

    // Without --palette a grey ramp (index i shows as i, i, i) keeps every index visible.
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    if (opt.count("--palette")) {
        HPALETTE palette = read_palette_file(opt["--palette"].c_str(), -1, 0);
        if (!palette) {
            error = "cannot read the palette " + opt["--palette"];
            return 1;
        }
        plat_get_palette_entries(palette, 0, plat_palette_size(palette), entries);
        plat_delete_palette(palette);
    }
    Frame_Render_Host host;
    if (!host.ok()) {
        error = "cannot set up drawing";
        return 1;
    }
    host.set_palette(entries);
    Frame_Render_Options o;
    o.player_colour = int(player);
    o.mirror = opt.count("--mirror") > 0;
    o.background = int(background);
    // Shadow runs darken what lies below them, half-way toward black in this palette.
    VOK_Color_Remap shadow(nullptr, 50, nullptr, entries);
    o.shadow_table = shadow.table;
    std::unique_ptr<VOK_Draw_Area> area = host.draw(*shape, int(frame), o, error);
    if (!area) return 1;
    if (!take_snapshot(area.get(), a[2].c_str())) {
        error = "cannot write " + a[2];
        return 1;
    }
    return 0;
}

// Runs the tile search over a text map of open ('.') and closed ('#') tiles, from the centre of one tile
// to the centre of another, and prints the result and the route's points.
int tile_search(const std::vector<std::string>& a, FILE* out, std::string& error) {
    std::vector<uint8_t> text;
    if (!VOK_File::exists(a[0].c_str()) || !read_file(a[0], text)) {
        error = "cannot read " + a[0];
        return 1;
    }
    std::vector<std::string> rows;
    size_t blank = 0;
    if (!text_map_rows(text, rows, blank)) {
        error = "empty row " + std::to_string(blank) + " in " + a[0];
        return 1;
    }
    if (rows.empty()) {
        error = a[0] + " holds no rows";
        return 1;
    }
    const size_t width = rows[0].size();
    if (width > 4096 || rows.size() > 4096) {
        error = a[0] + " is larger than 4096 tiles on a side";
        return 1;
    }
    std::vector<uint8_t> terrain;
    for (size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() != width) {
            error = "row " + std::to_string(y) + " of " + a[0] + " is not as long as the first";
            return 1;
        }
        for (char c : rows[y]) {
            if (c != '.' && c != '#') {
                error =
                    "row " + std::to_string(y) + " of " + a[0] + " holds a character other than '.' and '#'";
                return 1;
            }
            terrain.push_back(c == '#' ? 1 : 0);
        }
    }
    int32_t coords[4];
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(a[1 + i].c_str(), &end, 10);
        if (a[1 + i].empty() || *end || errno || v < -100000 || v > 100000) {
            error = "\"" + a[1 + i] + "\" is not a tile coordinate";
            return 1;
        }
        coords[i] = static_cast<int32_t>(v);
    }
    const float open_land[2] = {1.0f, 0.0f};
    VOK_Map_Terrain_View view;
    view.width = static_cast<int32_t>(width);
    view.height = static_cast<int32_t>(rows.size());
    view.terrain = terrain.data();
    VOK_Passability_Map map(nullptr, open_land, 2, view);
    VOK_Waypoint_List path;
    const int32_t result = map.find_path(&path, coords[0] + 0.5f, coords[1] + 0.5f, coords[2] + 0.5f,
                                         coords[3] + 0.5f, 0.0f, 0.0f, 0, 0, nullptr);
    std::fprintf(out, "result %d\n", result);
    for (int32_t i = 0; i < path.point_count(); ++i) {
        const XYZPoint p = path.get_point(i);
        std::fprintf(out, "%g %g\n", p.x, p.y);
    }
    return 0;
}

} // namespace

// A world that makes the game's civilizations (kind 1) beside the engine's, and carries the game's
// research part of the data file.
struct Game_Rules_World : MORAK_World {
    Game_Rules_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

int data_rewrite(const std::vector<std::string>& a, std::string& error) {
    Game_Rules_World world;
    if (!world.load_data_file(a[0].c_str(), nullptr, nullptr)) {
        error = a[0] + ": " + world.data_file_error();
        return 1;
    }
    if (!world.write_data_file(a[1].c_str())) {
        error = "cannot write " + a[1];
        return 1;
    }
    return 0;
}

// A player of civilization 1 on the data file's research list: age 2 is researched at once, then its
// research state and its tech tree copy (marked for the civilization and updated) are written to OUT,
// as a saved game holds them.
int research_save(const std::vector<std::string>& a, std::string& error) {
    Game_Rules_World world;
    if (!world.load_data_file(a[0].c_str(), nullptr, nullptr)) {
        error = a[0] + ": " + world.data_file_error();
        return 1;
    }
    if (world.civilization_count() < 2 || !world.research_list || !world.tech_tree) {
        error = a[0] + ": the data file has no playable civilization or no research list";
        return 1;
    }
    struct Research_Player : VOK_Player {
        using VOK_Player::VOK_Player;
        VOK_Player_Research* get_research_state() override { return research.get(); }
        std::unique_ptr<VOK_Player_Research> research;
    } player(&world, 1, 1);
    player.civilization_index = 1;
    player.attributes = world.civilizations[1]->attributes;
    player.attributes.resize(200, 0.0f);
    player.research = std::make_unique<VOK_Player_Research>(world.research_list.get(), &player, true);
    player.research->complete_with_prerequisites(1);
    VOK_Tech_Tree_Data tree(world.tech_tree.get(), world.tech_tree.get());
    tree.apply_player_civilization(&player);
    tree.update_from_player(&player);
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(a[1].c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) {
        error = "cannot create " + a[1];
        return 1;
    }
    VOK_Stream_Out out(fd);
    player.research->save(out);
    tree.save(out);
    if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) {
        error = "cannot write " + a[1];
        return 1;
    }
    return 0;
}

// The command processor's unit-list caches as a stream file of their own (the compressed block a
// saved game holds): written after the run, or loaded before its first step.
bool world_run_caches(Game_Rules_World& world, const std::string& path, bool write, std::string& error) {
    VOK_Command_Processor* c = world.command_processor.get();
    if (!c) {
        error = "the world has no command processor";
        return false;
    }
    if (write) {
        VOK_Save_Stream::write_error = 0;
        const int fd =
            VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
        if (fd < 0) {
            error = "cannot create " + path;
            return false;
        }
        VOK_Stream_Out cache_out(fd);
        c->save(cache_out);
        if (VOK_Save_Stream::close(fd) != 0 || VOK_Save_Stream::write_error) {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
    const int fd = VOK_Save_Stream::open(path.c_str(), plat_o_rdonly);
    if (fd < 0) {
        error = "cannot open " + path;
        return false;
    }
    VOK_Stream_In cache_in(fd);
    const int loaded = c->load(cache_in);
    const bool whole = VOK_Save_Stream::at_end(fd);
    VOK_Save_Stream::close(fd);
    if (!loaded || !whole) {
        error = path + ": not a cache block" +
                (cache_in.failed() && !cache_in.message().empty() ? " (" + cache_in.message() + ")"
                                                                  : std::string());
        return false;
    }
    return true;
}

// The indices of --attrs: numbers and ranges A-B, comma-separated, each within every player's table.
static bool world_run_attrs(const std::string& list, const VOK_Game_World& world, std::vector<int>& out,
                            std::string& error) {
    int table = INT32_MAX;
    for (int pn = 0; pn < world.player_count(); ++pn)
        if (const VOK_Player* p = world.get_player(pn))
            table = std::min(table, static_cast<int>(p->attributes.size()));
    if (world.player_count() == 0) table = 0;
    auto number = [](const std::string& t, long long& v) {
        if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        v = std::stoll(t);
        return true;
    };
    size_t at = 0;
    while (true) {
        const size_t comma = list.find(',', at);
        const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dash = item.find('-');
        long long lo = 0, hi = 0;
        const bool ok = dash == std::string::npos ? number(item, lo) && number(item, hi)
                                                  : number(item.substr(0, dash), lo) &&
                                                        number(item.substr(dash + 1), hi) && lo <= hi;
        if (!ok) {
            error = "--attrs needs indices and ranges A-B separated by commas, not \"" + list + "\"";
            return false;
        }
        if (hi >= table) {
            error = "--attrs: index " + std::to_string(hi) + " is outside the players' attribute table of " +
                    std::to_string(table);
            return false;
        }
        for (long long i = lo; i <= hi; ++i)
            out.push_back(static_cast<int>(i));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

// world-run's world: its units load as the tool's units again, and its saved games end with the
// units' counts after the body.
// A player that counts for --summary the units it lost in fights, those of other players its units
// killed, and those its own units killed (area damage hits a side's own units too). Missiles and
// other objects that are no units count nothing. Counting changes nothing in the world.
struct World_Run_Counts {
    virtual ~World_Run_Counts() = default;
    long long deaths = 0, kills = 0, own_kills = 0;
};

template <class Base> struct World_Run_Counting : Base, World_Run_Counts {
    using Base::Base;
    void notify_object_killed(int32_t object_id, int32_t, int attacker_player) override {
        VOK_Game_World* w = this->world;
        if (!w || !world_run_is_unit(w->get_object(object_id))) return;
        ++deaths;
        // The attacking player rather than the attacker: a missile may land after its launcher is gone.
        if (attacker_player == this->number)
            ++own_kills;
        else if (auto* killer = dynamic_cast<World_Run_Counts*>(w->get_player(attacker_player)))
            ++killer->kills;
    }
};
// The game's player (a scenario's players hold the game's data; computer players need it too).
using World_Run_Player = World_Run_Counting<MORAK_Player>;
using World_Run_Game_Player = World_Run_Counting<MORAK_Player>;

// With --client the run plays seat 2 of a game another machine hosts: commands execute as sent by
// seat 2, without the host's rights over other players' units.
struct World_Run_Client_Commands : MORAK_Command_Handler {
    using MORAK_Command_Handler::MORAK_Command_Handler;
    static constexpr int seat = 2;
    int process_command(const uint8_t* record, int length, int) override {
        return MORAK_Command_Handler::process_command(record, length, seat);
    }
};

struct World_Run_World : Game_Rules_World {
    // The players of a new game, as counting players.
    std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                            uint8_t civilization_index) override {
        if (game_players)
            return std::make_unique<World_Run_Game_Player>(this, civilization, number, name,
                                                           civilization_index, true);
        return std::make_unique<World_Run_Player>(this, civilization, number, name, civilization_index, true);
    }
    // A loaded game's seats come back as the run made them: the game's players with --computer, else
    // the engine's (type byte 3 a computer player, made again on the host).
    std::unique_ptr<VOK_Player> create_player_from_stream(VOK_Data_In& in, uint8_t type, int index) override {
        if (index < 1 || type == 0 || type == 2)
            return Game_Rules_World::create_player_from_stream(in, type, index);
        if (type > MORAK_Player::player_type_computer)
            return Game_Rules_World::create_player_from_stream(in, type, index);
        auto p = std::make_unique<World_Run_Game_Player>(this, index, uint8_t(0));
        if (!p->load_saved_player(in, type)) return nullptr;
        return p;
    }
    // --computer: the seats are the game's players; --client: this machine runs no computer player.
    bool game_players = false;
    bool client = false;
    bool hosts_computer_players() const override {
        return !client && Game_Rules_World::hosts_computer_players();
    }
    VOK_Static_Object* load_object(int type_code, VOK_Data_In& in) override {
        if (type_code == 70 || type_code == 80) return Game_Rules_World::load_object(type_code, in);
        return world_run_load_object(type_code, in, this);
    }
    void save_game_body(int stream, int multiplayer) override {
        Game_Rules_World::save_game_body(stream, multiplayer);
        VOK_Stream_Out out(stream);
        world_run_save_counts(*this, out);
    }
    // Set by every load, snapshots too: the run's harness takes the loaded units.
    bool reloaded = false;
    int load_game_body(int stream, int multiplayer) override {
        reloaded = true;
        if (!Game_Rules_World::load_game_body(stream, multiplayer)) return 0;
        // A file of the engine alone ends with its body: the counts start from 0.
        if (VOK_Save_Stream::at_end(stream)) return 1;
        VOK_Stream_In in(stream);
        return world_run_load_counts(*this, in) && !in.failed() ? 1 : 0;
    }
    // With --random-map the new game's map is the map type's script map.
    World_Run_Random_Map* random_map = nullptr;
    int new_random_map_game(const VOK_World_Settings& settings) override {
        return random_map ? random_map->generate(*this, settings)
                          : Game_Rules_World::new_random_map_game(settings);
    }
};

// --learn NAME: the computer players play a scenario named NAME whose scripts keep what they learn
// (world-run's person name is empty). At the start each reads its learning file (traced as "learned
// E S": events and seen records taken; a missing, damaged or other-sized file is ignored); at the end
// each writes it.
void world_run_learning(World_Run_World& world, const std::string& name, bool write) {
    for (int n = 1; n < world.player_count(); ++n) {
        auto* p = dynamic_cast<MORAK_Player*>(world.get_player(n));
        if (!p || !p->playerAI) continue;
        MORAK_InfAIModule& information = p->playerAI->information;
        if (write) {
            information.set_learning_flag(1);
            information.write_learning_file();
            information.set_learning_flag(0); // written once, not again when the player goes
        } else if (information.load_learning_file(name.c_str(), "") && world.ai_shared.trace) {
            const std::string line = "learned " + std::to_string(information.learned_events()) + " " +
                                     std::to_string(information.learned_seen());
            world.ai_shared.trace(n, line.c_str());
        }
    }
}

// --computer K: every seat takes its construction step (the last K as computer players, which only
// the host makes) and is set up for the default script, as a new game does on every machine.
bool world_run_seat_computers(World_Run_World& world, int computers, std::string& error) {
    const int seats = world.player_count() - 1;
    const std::string script = VOK_Scenario::language_text(10107);
    for (int n = 1; n <= seats; ++n) {
        auto* p = dynamic_cast<MORAK_Player*>(world.get_player(n));
        if (!p) {
            error = "seat " + std::to_string(n) + " is not a game player";
            return false;
        }
        p->start_computer_player(n > seats - computers, script.c_str(), script.c_str(), script.c_str());
    }
    for (int n = 1; n <= seats; ++n)
        dynamic_cast<MORAK_Player*>(world.get_player(n))
            ->setup_ai(script.c_str(), script.c_str(), script.c_str(), 0, 0);
    return true;
}

// The --summary file: what came out of the run, for the checks of the determinism scenes' outcomes
// (the units' lines, each player's losses in fights and kills; on a random map, how many players'
// starts a unit of the run's type reaches from player 1's by land).
bool world_run_summary(World_Run_World& world, World_Run_Units& units, bool random_map, int unit_type,
                       long long saved_at, int missiles_at_save, const std::string& path,
                       std::string& error) {
    std::string text = units.summary([&world](int pn) {
        const auto* p = dynamic_cast<const World_Run_Counts*>(world.get_player(pn));
        return p ? " deaths " + std::to_string(p->deaths) + " kills " + std::to_string(p->kills) +
                       " own-kills " + std::to_string(p->own_kills)
                 : std::string();
    });
    if (random_map && world.map && world.map->zone_maps) {
        const VOK_Player* nature = world.get_player(0);
        const VOK_Master_Static_Object* t =
            nature ? nature->get_master_type(static_cast<int16_t>(unit_type)) : nullptr;
        const std::vector<float>* table = t ? world.terrain_table(t->terrain_restriction) : nullptr;
        VOK_Zone_Map* zones = table ? world.map->zone_maps->get_map(world.map->zone_maps->get_zone_map_index(
                                          table->data(), static_cast<int>(table->size())))
                                    : nullptr;
        // Each player's start is its home tile, as the wall rings take it: the tile of its main
        // building, which the random map stands on the player's land (the player's start position
        // stays unset on a random map).
        int starts = 0, reached = 0, first = -1;
        for (int pn = 1; zones && pn < world.player_count(); ++pn) {
            VOK_Player* p = world.get_player(pn);
            if (!p) continue;
            const int32_t hx = p->home_tile_x(), hy = p->home_tile_y();
            if (hx < 0 || hy < 0 || hx >= world.map->width || hy >= world.map->height) continue;
            const int zone = zones->get_zone(hx, hy);
            if (first < 0) first = zone;
            ++starts;
            if (zone == first) ++reached;
        }
        appendf(text, "starts %d reachable %d\n", starts, reached);
    }
    if (missiles_at_save >= 0) appendf(text, "saved %lld missiles %d\n", saved_at, missiles_at_save);
    const bool ok = write_file(path, text);
    if (!ok) error = "cannot write " + path;
    return ok;
}

// The process clock read by the computer players' pass timing: each read 1 ms after the last, from 0,
// while the guard lives.
uint32_t world_run_counted_ms = 0;
uint32_t world_run_counting_clock() {
    return ++world_run_counted_ms;
}
struct World_Run_Counting_Clock {
    explicit World_Run_Counting_Clock(bool on) : on_(on) {
        if (!on_) return;
        world_run_counted_ms = 0;
        plat_set_clock(world_run_counting_clock);
    }
    ~World_Run_Counting_Clock() {
        if (on_) plat_set_clock(nullptr);
    }
    World_Run_Counting_Clock(const World_Run_Counting_Clock&) = delete;
    World_Run_Counting_Clock& operator=(const World_Run_Counting_Clock&) = delete;

  private:
    bool on_;
};

// --step-times: what each step cost, the wall time (on this machine's steady clock) and the counting
// clock's readings (the computer players' think time as they measure it), printed at the end as
// "step-times N wall-us mean M p99 P max X counted-ms mean M p99 P max X budget-ms B".
struct World_Run_Step_Times {
    std::vector<double> wall_us;
    std::vector<uint32_t> counted;
    void print(FILE* out, int32_t budget) const {
        if (wall_us.empty()) return;
        auto stats = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            double sum = 0.0;
            for (double x : v)
                sum += x;
            const size_t p99 = (v.size() * 99 + 99) / 100 - 1;
            return std::array<double, 3>{sum / static_cast<double>(v.size()), v[std::min(p99, v.size() - 1)],
                                         v.back()};
        };
        const auto w = stats(wall_us);
        const auto c = stats(std::vector<double>(counted.begin(), counted.end()));
        std::fprintf(
            out,
            "step-times %zu wall-us mean %.1f p99 %.1f max %.1f counted-ms mean %.2f p99 %.0f max %.0f "
            "budget-ms %d\n",
            wall_us.size(), w[0], w[1], w[2], c[0], c[1], c[2], budget);
    }
};

// The run's clock: 100 ms per step, so that equal runs write equal saved games.
long long world_run_step = 0;
uint32_t world_run_clock() {
    return static_cast<uint32_t>(world_run_step * 100);
}

// A file path as a saved-games folder and a bare name within it.
// world-run's lobby launch through the test lobby in the folder: the handler connects as the lobby's
// settings say and prints "lobby connect R"; the launch prints "lobby launch regular|restored".
bool world_run_lobby_launch(VOK_Comm_Handler& comm, const std::string& folder, long long clock_scale,
                            FILE* out, VOK_Comm_Lobby** lobby, std::string& error) {
    auto made = std::make_unique<VOK_Comm_Lobby>(plat_lobby_from_folder(folder));
    const uint32_t k = static_cast<uint32_t>(clock_scale > 1 ? clock_scale : 1);
    made->clock = [k] { return timeGetTime() * k; };
    made->continue_launch = [out](int restored) {
        std::fprintf(out, "lobby launch %s\n", restored ? "restored" : "regular");
    };
    *lobby = made.get();
    comm.set_lobby(std::move(made));
    const int r = comm.connect_from_lobby();
    std::fprintf(out, "lobby connect %d\n", r);
    if (r == 1 && (*lobby)->get_session()) return true;
    error = r == 0 ? "not launched by a lobby" : "the lobby's session could not be made";
    return false;
}

bool world_run_lobby_continue(VOK_Comm_Lobby& lobby, std::string& error) {
    lobby.satisfyLobbyLaunchCriteria(1); // this machine has its seat
    const uint32_t began = timeGetTime();
    while (!lobby.is_launch_done()) {
        if (timeGetTime() - began > 20000) {
            error = "the lobby never sent its presets";
            return false;
        }
        lobby.receive_messages();
        plat_sleep(1);
    }
    return true;
}

void split_path(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int world_run_game(const std::vector<std::string>& args, FILE* out, std::string& error) {
    // --save-at takes two values: the step and the file.
    std::vector<std::string> a;
    long long save_at = -1;
    std::string save_file;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--save-at") {
            a.push_back(args[i]);
            continue;
        }
        // Step 0 saves a new game before its first step.
        if (i + 2 >= args.size() || !parse_count(args[i + 1], 100000000, save_at) || save_at < 0) {
            error = "--save-at needs a step from 0 and a file";
            return 2;
        }
        save_file = args[i + 2];
        i += 2;
    }
    World_Run_View_Options view_options;
    if (!world_run_take_shot(a, view_options, error)) return 2;
    std::map<std::string, std::string> opt;
    if (!parse_options(a, 1,
                       {"--seed",
                        "--ticks",
                        "--players",
                        "--commands",
                        "--size",
                        "--map",
                        "--units",
                        "--unit-type",
                        "--records",
                        "--stance",
                        "--load",
                        "--scenario",
                        "--load-caches",
                        "--caches",
                        "--view",
                        "--detail",
                        "--viewer",
                        "--terrain",
                        "--host",
                        "--join",
                        "--place",
                        "--army",
                        "--economy",
                        "--random-map",
                        "--map-size",
                        "--resources",
                        "--game-type",
                        "--summary",
                        "--orders-until",
                        "--computer",
                        "--attrs",
                        "--game",
                        "--triggers",
                        "--clock-scale",
                        "--desync-at",
                        "--net-faults",
                        "--seats",
                        "--input",
                        "--record",
                        "--replay",
                        "--send-file",
                        "--receive-folder",
                        "--transfer-faults",
                        "--wildlife",
                        "--lobby",
                        "--ai-script",
                        "--learn",
                        "--village",
                        "--find",
                        "--ai-history",
                        "--ai-history-player",
                        "--ai-plan"},
                       {"--trace", "--wander", "--dump", "--unit-ai", "--orders", "--battle", "--census",
                        "--teams-together", "--services", "--client", "--trigger-trace", "--fixed-speed",
                        "--editor", "--print-terrain", "--screen", "--ai-trace", "--step-times"},
                       opt, error))
        return 2;
    if (!world_run_view_options(opt, view_options, error)) return 2;
    // A recorded game, or its replay (which takes the whole game from the recording).
    World_Run_Record record;
    if (!record.parse(opt, {"--load",    "--scenario", "--random-map", "--host",    "--join",   "--find",
                            "--game",    "--triggers", "--terrain",    "--map",     "--size",   "--players",
                            "--seed",    "--computer", "--client",     "--records", "--units",  "--battle",
                            "--economy", "--wander",   "--orders",     "--record",  "--village"},
                      error))
        return 2;
    if (record.replaying() && save_at >= 0) {
        error = "--replay goes not with --save-at";
        return 2;
    }
    World_Run_Units_Options unit_options;
    if (!world_run_units_options(opt, unit_options, error)) return 2;
    long long seed = 1, ticks = 1000, players = 2;
    if (opt.count("--seed") && !parse_count(opt["--seed"], UINT32_MAX, seed)) {
        error = "--seed needs a number from 0 to 4294967295";
        return 2;
    }
    if (opt.count("--ticks") && !parse_count(opt["--ticks"], 100000000, ticks)) {
        error = "--ticks needs a number of steps";
        return 2;
    }
    if (opt.count("--players") && (!parse_count(opt["--players"], 8, players) || players < 1)) {
        error = "--players needs a number from 1 to 8";
        return 2;
    }
    // The last K seats are computer players, made and run on the host only.
    // "all": every seat, none left to a person.
    long long computers = 0;
    if (opt.count("--computer") && opt["--computer"] == "all") {
        computers = players;
    } else if (opt.count("--computer") &&
               (!parse_count(opt["--computer"], 7, computers) || computers < 1 || computers > players - 1)) {
        error =
            "--computer needs all or a number from 1 to " + std::to_string(players - 1) + " (players - 1)";
        return 2;
    }
    if (opt.count("--learn") && (!plat_is_bare_name(opt["--learn"].c_str()) || computers < 1)) {
        error = "--learn needs a bare scenario name and --computer";
        return 2;
    }
    for (const char* file_option : {"--ai-script", "--ai-plan"}) {
        if (!opt.count(file_option)) continue;
        const std::string problem = plat_regular_file_problem(opt[file_option].c_str(), nullptr);
        if (!problem.empty()) {
            error = std::string(file_option) + ": cannot read " + opt[file_option] + ": " + problem;
            return 2;
        }
    }
    long long history_player = -1;
    if (opt.count("--ai-history-player") &&
        (!opt.count("--ai-history") || !parse_count(opt["--ai-history-player"], 8, history_player) ||
         history_player < 1 || history_player >= players + 1)) {
        error = "--ai-history-player needs --ai-history and a player from 1 to " + std::to_string(players);
        return 2;
    }
    if (opt.count("--ai-history")) {
        // Made (empty) at once, so that a path that cannot be written stops the run here.
        const int probe =
            plat_open_regular(opt["--ai-history"].c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc);
        if (probe < 0) {
            error = "--ai-history: cannot write " + opt["--ai-history"];
            return 2;
        }
        plat_file_close(probe);
    }
    const bool client = opt.count("--client") > 0;
    if (client && (opt.count("--host") || opt.count("--join") || opt.count("--find"))) {
        error = "--client goes with neither --host, --join nor --find";
        return 2;
    }
    if (client && (players < 2 || players - computers < 2)) {
        error = "--client plays seat 2, which needs a human seat 2 (--players at least 2 and 2 more than "
                "--computer)";
        return 2;
    }
    const bool loading = opt.count("--load") > 0;
    if (opt.count("--scenario") && (opt.count("--size") || opt.count("--map") || loading)) {
        error = "--scenario cannot be given with --size, --map or --load";
        return 2;
    }
    // A saved game brings its own triggers.
    if (opt.count("--triggers") && loading) {
        error = "--triggers cannot be given with --load, whose saved game brings its own";
        return 2;
    }
    if (opt.count("--terrain") && (loading || opt.count("--scenario"))) {
        error = "--terrain cannot be given with --load or --scenario";
        return 2;
    }
    // The game's set-up: with it a blank map is a new game of the game's rules too.
    World_Run_Game game;
    if (opt.count("--game") && !game.parse(opt["--game"], error)) return 2;
    if (game.teams > players) {
        error = "--game: teams needs a number from 1 to " + std::to_string(players) + " (--players)";
        return 2;
    }
    unit_options.game = game.wanted;
    World_Run_Random_Map random_map;
    if (opt.count("--random-map")) {
        if (!random_map.parse(opt["--random-map"], error)) return 2;
        // It may save (--save-at): the saved game holds the map, and its load names no random map.
        if (loading || opt.count("--scenario") || opt.count("--map") || opt.count("--terrain") ||
            !unit_options.records.empty() || unit_options.battle || unit_options.economy > 0 ||
            unit_options.village > 0) {
            error = "--random-map goes with neither a loaded game, a scenario, --map, --terrain, --records, "
                    "--battle, --economy nor --village";
            return 2;
        }
        // The sample scripts' smallest map unless --size says otherwise.
        if (!opt.count("--size")) unit_options.size = 120;
        // The game's set-up names the map's type: the computer players read it (water maps want docks).
        game.map_type = random_map.type();
    }
    // The game setup the random map script reads, as rms-run takes it.
    for (const char* name : {"--map-size", "--resources", "--game-type", "--teams-together"}) {
        if (!opt.count(name)) continue;
        if (!random_map.wanted()) {
            error = std::string(name) + " needs --random-map";
            return 2;
        }
        if (!random_map.set_setup(name, opt[name], error)) return 2;
    }
    // The game's set-up takes the random map's size as well: the computer players read it as they read
    // the map's type (their town size, for one). Without --game there is no set-up to take it.
    if (game.wanted && opt.count("--map-size")) {
        const int size = random_map.size();
        if (size > 5) {
            error = "--map-size with --game needs a number from 0 to 5 (the game's map sizes)";
            return 2;
        }
        if (game.map_size_named && game.map_size != size) {
            error = "--map-size " + std::to_string(size) +
                    " and --game map-size=" + std::to_string(game.map_size) + " differ";
            return 2;
        }
        game.map_size = size;
    }
    long long net_port = -1;
    bool hosting = opt.count("--host") > 0;
    const bool finding = opt.count("--find") > 0;
    std::vector<std::string> net_addresses;
    const bool lobby_launch = opt.count("--lobby") > 0;
    if (lobby_launch &&
        (hosting || opt.count("--join") || finding || opt.count("--seats") || opt.count("--send-file") ||
         opt.count("--receive-folder") || opt.count("--transfer-faults"))) {
        error =
            "--lobby takes the session from its lobby: not with --host, --join, --seats or a file transfer";
        return 2;
    }
    if (hosting || opt.count("--join") || finding) {
        if (int(hosting) + int(opt.count("--join") > 0) + int(finding) > 1 || save_at >= 0 ||
            !unit_options.records.empty()) {
            error = "--host, --join and --find go with neither each other nor --save-at or --records";
            return 2;
        }
        // [ADDR:]PORT; a search may name several addresses, joined by commas.
        uint16_t port = 0;
        if (!World_Run_Net::parse_target(opt[hosting   ? "--host"
                                             : finding ? "--find"
                                                       : "--join"],
                                         net_addresses, port, finding, error))
            return 2;
        net_port = port;
    }
    World_Run_Net_Options net_options;
    if (!net_options.parse(opt, net_port > 0 || lobby_launch, error)) return 2;
    World_Run_Transfer transfer;
    if (!transfer.parse(opt, net_port > 0 && hosting, net_port > 0 && !hosting, error)) return 2;
    // A bad script line stops the run before any step.
    World_Command_Script script;
    World_Run_Net net;
    net.seats = static_cast<int>(net_options.seats);
    if (!finding && !net_addresses.empty()) net.address = net_addresses[0];
    if (transfer.wanted() || transfer.fault_seed >= 0) {
        unit_options.game = true;
        net.carrier = transfer.carrier(&net.transport);
        net.before_load = [&](VOK_Comm_Handler& c, std::string& why) {
            return transfer.run(c, hosting, net.seats, why);
        };
    }
    if (net_port > 0) {
        script.other_verbs = World_Run_Net::verbs();
        if (opt.count("--commands") && !net.load_script(opt["--commands"], ticks, error)) return 2;
    }
    if (record.replaying()) {
        if (opt.count("--commands") && !record.load_script(opt["--commands"], error)) return 1;
    } else if (opt.count("--commands") && !script.load(opt["--commands"], ticks, error)) {
        return 1;
    }
    // Commands travel as in a single-player game: queued by the handler, executed at the next step.
    VOK_Comm_Handler comm;
    // A lobby launch: the lobby's settings say whether this machine hosts and where the session is.
    VOK_Comm_Lobby* lobby = nullptr;
    if (lobby_launch) {
        net.seats = 2;
        if (!world_run_lobby_launch(comm, opt["--lobby"], net_options.clock_scale, out, &lobby, error))
            return 1;
        hosting = lobby->is_session_host() != 0;
        net.use_lobby_session(lobby->get_session());
        net_port = lobby->get_session()->port();
    }
    // A random map is made from the game's seed: in a network game the host's, which the joining
    // machine takes from the session before its world is made.
    // A search joins the first game it finds.
    if (finding) {
        uint16_t port = static_cast<uint16_t>(net_port);
        if (!net.find(net_addresses, port, out, error)) return 1;
        net_port = port;
    }
    if (net_port > 0) {
        uint32_t shared = static_cast<uint32_t>(seed);
        if (!net.connect(hosting, static_cast<uint16_t>(net_port), shared, error)) return 1;
        seed = shared;
    }
    // The launch goes on once this machine has its seat and the lobby's presets came.
    if (lobby && !world_run_lobby_continue(*lobby, error)) return 1;
    world_run_step = 0;
    // A scene's terrain pictures come from the archives beside the data file.
    // So do the built-in random map scripts.
    // And the computer players' standard scripts.
    World_Run_Archives archives(view_options.wanted() || random_map.wanted() || computers > 0, a[0]);
    // Declared before the world, which may still ask its services while it ends.
    World_Run_Difficulty_Services difficulty_services;
    World_Run_World world;
    world.clock = world_run_clock;
    world.game_players = computers > 0;
    world.client = client;
    if (opt.count("--ai-script")) world.ai_shared.script_file = opt["--ai-script"];
    if (opt.count("--ai-plan")) world.ai_shared.plan_file = opt["--ai-plan"];
    if (opt.count("--ai-history")) {
        world.ai_shared.history->path = opt["--ai-history"];
        world.ai_shared.history->player_filter = static_cast<int32_t>(history_player);
        world.ai_shared.history->switch_on = true;
    }
    if (opt.count("--ai-trace"))
        world.ai_shared.trace = [out](int player, const char* line) {
            std::fprintf(out, "ai %lld %d %s\n", world_run_step, player, line);
        };
    // Alone, the computer players time their passes on a clock that reads 1 ms later each time, so
    // that reruns agree; a network game keeps the real clock its turns run on.
    World_Run_Counting_Clock counting_clock(computers > 0 && net_port <= 0);
    if (game.wanted) world.set_game_services(&game);
    if (game.difficulty >= 0 || game.teams > 1) {
        difficulty_services.level = game.difficulty;
        difficulty_services.game = &game;
        difficulty_services.players = static_cast<int>(players);
        world.services = &difficulty_services;
    }
    if (!world.load_data_file(a[0].c_str(), nullptr, nullptr)) {
        error = a[0] + ": " + world.data_file_error();
        return 1;
    }
    if (world.civilization_count() < 1) {
        error = a[0] + ": the data file has no civilization";
        return 1;
    }
    // A village's units take tasks the data file lacks (before a saved game names them).
    if (unit_options.village > 0 && !world_run_village_tasks(world, error)) return 1;
    const int civ = world.civilization_count() > 1 ? 1 : 0;
    world.set_game_speed(1.0f);
    int map_width = unit_options.size, map_height = unit_options.size;
    std::vector<uint8_t> closed;
    if (!unit_options.map_file.empty() &&
        !read_text_map(unit_options.map_file, map_width, map_height, closed, error))
        return 1;
    // Computer players act through commands as well.
    if (opt.count("--commands") || opt.count("--trace") || net_port > 0 || record.recording() ||
        record.replaying() || opt.count("--input") || opt.count("--computer") || game.teams > 1)
        world.set_communications(&comm);
    // A game alone seats its computer players (4) as the game's set-up does, so that the starting
    // alliances see them; with teams the other seats are people's (2), else only seat 1 is, and the
    // harness's orders for the others keep the host's rights.
    if (game.wanted && net_port <= 0 && !lobby_launch && !client && !record.replaying())
        for (long long n = 1; n <= players; ++n)
            if (n > players - computers || game.teams > 1)
                comm.set_player_state(static_cast<int>(n), n > players - computers ? 4 : 2);
    if (net_port > 0) net.configure(comm, world, net_options, out);
    World_Run_View shots(world, view_options, a[0]);
    // The scripted player's lines are checked before any step.
    World_Run_Input input(world, shots, out, view_options.editor, view_options.screen);
    if (!view_options.input_file.empty() && !input.load(view_options.input_file, ticks, error)) return 1;
    World_Run_Units units(world, unit_options, static_cast<uint32_t>(seed));
    // The harness's orders between the steps run in the world's simulation context, as commands do in
    // play: what they draw or note is the world's, never a previous run's in this process.
    VOK_Sim_Scope world_scope(world.sim_context());
    long long first_step = 1;
    if (record.replaying()) {
        if (!record.start_replay(world, comm, error)) return 1;
        first_step = static_cast<long long>(world.world_time / 100) + 1;
        units.adopt_loaded(closed);
    } else if (loading) {
        // A network game begins before the load: a machine without its copy receives the host's.
        comm.set_restored_game(net_port > 0 ? 1 : 0);
        if (net_port > 0 &&
            !net.start(comm, hosting, static_cast<uint16_t>(net_port), static_cast<uint32_t>(seed), error))
            return 1;
        std::string folder, name;
        split_path(opt["--load"], folder, name);
        world.saved_games_folder = folder;
        // A network save (".ms1") opens with its 3656-byte header.
        const bool network_save = name.size() > 4 && name.compare(name.size() - 4, 4, ".ms1") == 0;
        if (network_save) world.multiplayer_saves_folder = folder;
        if (!world.load_game(name.c_str(), network_save ? 5 : 0)) {
            error = "cannot load " + opt["--load"] + ": " + world.load_error();
            return 1;
        }
        if (net_port > 0 && !net.seat_restored(comm, world, folder, name, error)) return 1;
        first_step = static_cast<long long>(world.world_time / 100) + 1;
        // The run's clock reads the step: the loaded world's last update stood at its saved step, as
        // the unbroken run's did (the load read the clock before the step was known, and took 0).
        world_run_step = first_step - 1;
        if (world.world_time > 0) world.last_real_time = world_run_clock();
        // The battle's obstacles are in the loaded map: the same draws name them again.
        if (closed.empty() && world.map) closed = units.battle_obstacles(world.map->width, world.map->height);
        units.adopt_loaded(closed);
    } else if (opt.count("--scenario")) {
        VOK_World_Settings settings;
        settings.player_count = static_cast<int16_t>(players);
        for (int i = 0; i < VOK_World_Settings::max_players; ++i)
            settings.civilization[i] = static_cast<int8_t>(civ);
        split_path(opt["--scenario"], world.scenario_folder, settings.scenario_name);
        world.seed_setting = static_cast<int32_t>(seed & 0x7FFFFFFF);
        if (!world.new_game(settings, 1)) {
            error = "cannot load the scenario " + opt["--scenario"];
            return 1;
        }
        if (!units.place(error)) return 1;
    } else if (random_map.wanted()) {
        if (!random_map.install(world, error)) return 1;
        world.random_map = &random_map;
        // A network game begins before the new game, which takes the session's seed.
        if (net_port > 0 &&
            !net.start(comm, hosting, static_cast<uint16_t>(net_port), static_cast<uint32_t>(seed), error))
            return 1;
        VOK_World_Settings settings;
        settings.player_count = static_cast<int16_t>(players);
        for (int i = 0; i < VOK_World_Settings::max_players; ++i)
            settings.civilization[i] = static_cast<int8_t>(civ);
        settings.map_width = settings.map_height = static_cast<int16_t>(map_width);
        world.seed_setting = static_cast<int32_t>(seed & 0x7FFFFFFF);
        if (!world.new_game(settings, net_port > 0 && !hosting ? 2 : 1)) {
            error = "cannot start a game on the random map";
            return 1;
        }
        random_map.print(world, out);
        if (!units.place(error)) return 1;
    } else if (game.wanted) {
        VOK_World_Settings settings;
        settings.player_count = static_cast<int16_t>(players);
        for (int i = 0; i < VOK_World_Settings::max_players; ++i)
            settings.civilization[i] = static_cast<int8_t>(civ);
        settings.map_width = static_cast<int16_t>(map_width);
        settings.map_height = static_cast<int16_t>(map_height);
        // --computer's seats are the last ones, computer players (type 4) of the set-up.
        for (long long i = players - computers; i < players; ++i)
            settings.player_type[i] = 4;
        world.seed_setting = static_cast<int32_t>(seed & 0x7FFFFFFF);
        if (!world.new_game(settings, 1)) {
            error = "cannot start a game of these settings on a blank map";
            return 1;
        }
        if (!shots.apply_terrain(error)) return 1;
        if (closed.empty()) closed = units.battle_obstacles(map_width, map_height);
        if (!closed.empty() && !units.apply_map(closed, error)) return 1;
        if (!units.place(error)) return 1;
    } else {
        if (!world.new_blank_map_game(static_cast<int>(players), map_width, map_height,
                                      static_cast<uint32_t>(seed), civ)) {
            error = "cannot start a game on a blank map";
            return 1;
        }
        if (!shots.apply_terrain(error)) return 1;
        if (closed.empty()) closed = units.battle_obstacles(map_width, map_height);
        if (!closed.empty() && !units.apply_map(closed, error)) return 1;
        if (!units.place(error)) return 1;
    }
    if (!shots.prepare(error)) return 1;
    if (!input.attach(error)) return 1;
    if (opt.count("--triggers") && !world_run_load_triggers(world, opt["--triggers"], error)) return 1;
    World_Run_Trigger_Trace trigger_trace{out, &world_run_step};
    if (opt.count("--trigger-trace")) world_run_trace_triggers(world, trigger_trace);
    if (computers > 0 && !loading && !world_run_seat_computers(world, static_cast<int>(computers), error))
        return 1;
    // Each computer player loads its script once the game is set up (a loaded game keeps its rules):
    // without --ai-script the standard ones, put in the user's folder from the archives.
    if (computers > 0 && !loading) world.start_ai_scripts();
    // The seats became computer players after the new game: their wall rings now.
    if (computers > 0 && !loading && world.ai_shared.has_rule_system()) ai_setup_wall_perimeters(world);
    if (opt.count("--learn")) world_run_learning(world, opt["--learn"], false);
    if (client) {
        // The game made (or loaded) its own processor: the client's takes its place before the first step.
        world.command_processor = std::make_unique<World_Run_Client_Commands>(world.comm, &world);
        world.viewed_player = World_Run_Client_Commands::seat;
    }
    units.note_start();
    // Alone the world takes fixed 100 ms steps; in a network game the turns the handler grants.
    if (net_port > 0 && !net.started &&
        !net.start(comm, hosting, static_cast<uint16_t>(net_port), static_cast<uint32_t>(seed), error))
        return 1;
    // A single-player recorder goes on from the world its saved start gives back. Before the world's
    // first step the players still hold what their start showed them (the tiles their first objects
    // explored, which the first update hands to the discovered lists and the computer players), and a
    // saved game does not keep that: the recording starts once the first step has run, as the game's
    // does. A network recorder, or one of a game already under way, starts at once.
    bool record_after_first_step = record.recording() && net_port <= 0 && world.world_time == 0;
    const auto start_recording = [&]() {
        if (!record.start_recording(world, error)) return false;
        units.adopt_loaded(closed); // a single-player recorder goes on from the world it saved
        return true;
    };
    if (record.recording() && !record_after_first_step && !start_recording()) return 1;
    world.forced_step = net_port > 0 ? 0 : 1;
    world.forced_step_length = 100;
    long long& current_step = world_run_step;
    if (VOK_Command_Processor* c = world.command_processor.get(); c && world.comm) {
        c->clock = [&current_step] { return static_cast<uint32_t>(current_step * 100); };
        if (opt.count("--trace"))
            c->trace = [&current_step, out](const uint8_t* r, int length, int verdict) {
                std::fprintf(out, "cmd %lld %d ", current_step, length);
                for (int i = 0; i < length; ++i)
                    std::fprintf(out, "%02x", r[i]);
                if (length == 0) std::fputc('-', out); // no record was made
                std::fprintf(out, " %s\n",
                             verdict == command_ok    ? "ok"
                             : verdict == command_bad ? "bad"
                                                      : "skip");
            };
    }
    // The missiles in flight when the game was saved, for the summary.
    int missiles_at_save = -1;
    auto save = [&]() {
        missiles_at_save = units.missiles_in_flight();
        std::string folder, name;
        split_path(save_file, folder, name);
        world.saved_games_folder = folder;
        if (world.save_game(name.c_str(), 0, 0)) return true;
        error = "cannot save " + save_file;
        return false;
    };
    // A loaded game saved again before its next step.
    if (save_at == first_step - 1 && !save()) return 1;
    if (opt.count("--load-caches") && !world_run_caches(world, opt["--load-caches"], false, error)) return 1;
    // A network game's step is the next turn every machine reached: the world updates until it comes
    // (the world's last result), or -1 when it does not come within 20 s.
    bool net_stalled = false;
    const auto net_turn = [&]() -> int {
        const uint32_t before = world.world_time, began = timeGetTime();
        int result = world.update();
        for (; world.world_time == before && !net.left_game; result = world.update()) {
            net.while_waiting(comm);
            if (timeGetTime() - began > 20000) {
                net_stalled = true;
                return -1;
            }
            plat_sleep(1);
        }
        return result;
    };
    if (net_port > 0) {
        input.set_network([&] { return net_stalled ? 0 : std::max(net_turn(), 0); });
        // A seat that empties: with the game screen, as in the game, its player resigns (the drop's
        // flag when it left unannounced), and the people left may be unable to play on.
        net.seat_emptied = [&](int seat, bool dropped) {
            if (!input.screen_drives()) return;
            vok_resign_emptied_seat(world.get_player(seat), seat, dropped);
            std::vector<int> remaining;
            for (int n = 1; n <= comm.get_max_players(); ++n)
                if (n != seat && comm.is_player_human(n) && comm.get_player_state(n) == 2)
                    remaining.push_back(n);
            input.seat_left(remaining);
        };
    }
    std::vector<int> attrs;
    if (opt.count("--attrs") && !world_run_attrs(opt["--attrs"], world, attrs, error)) return 2;
    world.reloaded = false;
    uint32_t step_began = 0;
    const auto end_replay = [&](long long played) {
        const int code = record.end(comm, played, out);
        if (code != 0) error = "the replay failed";
        return code;
    };
    // A replay runs until its recording ends.
    const long long last_step = record.replaying() ? 100000000 : ticks;
    bool game_end_told = false;
    World_Run_Step_Times step_times;
    for (long long step = first_step; step <= last_step; ++step) {
        current_step = step;
        if (net_port > 0 && !net.run_step(step, comm)) break;
        if (record.replaying()) {
            // A jump goes on from the snapshot's step.
            if (record.jump(step, comm)) {
                units.adopt_loaded(closed);
                world.reloaded = false;
                step = current_step = static_cast<long long>(world.world_time / 100) + 1;
            }
            step_began = world.world_time;
        } else {
            script.run_step(step, world);
            input.before_step(step);
            units.before_step(step);
        }
        const auto step_start = std::chrono::steady_clock::now();
        const uint32_t counted_before = world_run_counted_ms;
        if (net_port > 0 && input.screen_drives()) {
            // The game screen runs the network game's turns as the game does, and on after its end.
            if (!input.screen_update(step)) break;
            if (net_stalled) {
                error = "the network game stalled at step " + std::to_string(step);
                return 1;
            }
            if (net.left_game) break;
        } else if (net_port > 0) {
            if (net_turn() < 0) {
                error = "the network game stalled at step " + std::to_string(step);
                return 1;
            }
            // A kicked machine's game ends where it stands.
            if (net.left_game) break;
        } else if (input.screen_drives()) {
            // The game screen runs the world as the game does, and on after the end until it leaves.
            if (!input.screen_update(step)) break;
        } else {
            world.update();
        }
        if (opt.count("--step-times")) {
            step_times.wall_us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - step_start)
                    .count());
            step_times.counted.push_back(world_run_counted_ms - counted_before);
        }
        if (net_port > 0) net.after_step(comm, world);
        // A replay ends in a step it played whole (its last), or before the step.
        const bool replay_over = record.replaying() && !record.going(comm);
        if (replay_over && !record.played_whole(comm, world.world_time != step_began))
            return end_replay(step - 1);
        // A snapshot passed the world through a saved game: the harness takes its units again.
        if (world.reloaded) {
            world.reloaded = false;
            units.adopt_loaded(closed);
        }
        if (!shots.after_step(step, error)) return 1;
        input.after_step(step);
        if (std::string where; !units.positions_sound(&where)) {
            error = "after step " + std::to_string(step) +
                    " a unit stands off the map or on a closed tile: " + where;
            return 1;
        }
        if (step % 100 == 0) {
            int32_t t1, t2, t3;
            world.sum_player_totals(&t1, &t2, &t3);
            std::fprintf(out, "%lld %u %d %d %d %d\n", step, world.world_time, world.random_seed, t1, t2, t3);
            // A network game's lines are read as they come (a check may stop a machine mid-game).
            if (net_port > 0) std::fflush(out);
        }
        if (step == save_at && !save()) return 1;
        if (record_after_first_step) {
            record_after_first_step = false;
            if (!start_recording()) return 1;
        }
        // A game of the game's rules that ends says why and who won, and stops; its replay says the
        // same and plays on to the recording's end.
        if ((game.wanted || record.replaying()) && world.get_game_state() != 0 && !game_end_told) {
            std::fprintf(out, "end %d\n", world.end_reason);
            for (int pn = 1; pn < world.player_count(); ++pn)
                if (const VOK_Player* p = world.get_player(pn); p && p->game_status == 1)
                    std::fprintf(out, "won %d\n", pn);
            game_end_told = true;
            if (!input.screen_drives() && !record.replaying()) break;
        }
        if (replay_over) return end_replay(step);
    }
    if (net_port > 0) {
        // A lobby's service hears how the game ended: the last step and the world time.
        if (lobby) {
            const std::string end =
                "end " + std::to_string(current_step) + " " + std::to_string(world.world_time);
            comm.SendGameOptions(reinterpret_cast<const uint8_t*>(end.data()), static_cast<int>(end.size()));
        }
        net.finish(comm);
        net.report(comm, out);
    }
    // A run that took no step records the world as it was set up.
    if (record_after_first_step && !start_recording()) return 1;
    record.finish(comm);
    if (opt.count("--learn")) world_run_learning(world, opt["--learn"], true);
    if (opt.count("--summary") &&
        !world_run_summary(world, units, random_map.wanted(), unit_options.unit_type, save_at,
                           missiles_at_save, opt["--summary"], error))
        return 1;
    if (unit_options.dump) units.dump(out);
    if (unit_options.dump) world_run_dump_buildings(world, out);
    if (unit_options.dump) world_run_dump_copies(world, out);
    if (unit_options.census) units.census(out);
    for (int pn = 0; pn < world.player_count(); ++pn)
        if (const VOK_Player* p = world.get_player(pn))
            for (int index : attrs) {
                float v = 0.0f;
                p->get_attribute(index, &v);
                std::fprintf(out, "player %d attr %d %.9g\n", pn, index, static_cast<double>(v));
            }
    step_times.print(out, world.ai_budget_base);
    // The run has no application: name what its world answered with the headless defaults.
    if (opt.count("--services"))
        std::fprintf(out, "services defaults: %s\n", world.get_services().defaults_used_list().c_str());
    if (opt.count("--print-terrain")) world_run_print_terrain(world, out);
    if (opt.count("--caches") && !world_run_caches(world, opt["--caches"], true, error)) return 1;
    if (!units.positions_sound()) {
        error = "a unit ended off the map or on a closed tile";
        return 1;
    }
    if (unit_options.records.empty()) return 0;
    // The units saved mid-run; a twin world set up alike takes them, saves them again and steps on
    // beside the first for 100 steps, each world printing a digest of its units per step.
    if (!units.save_records(unit_options.records, error)) return 1;
    Game_Rules_World twin;
    if (!twin.load_data_file(a[0].c_str(), nullptr, nullptr) ||
        !twin.new_blank_map_game(static_cast<int>(players), map_width, map_height,
                                 static_cast<uint32_t>(seed), civ)) {
        error = "cannot set up the twin world";
        return 1;
    }
    twin.set_game_speed(1.0f);
    World_Run_Units_Options twin_options = unit_options;
    twin_options.units = 0;
    World_Run_Units twin_units(twin, twin_options, static_cast<uint32_t>(seed));
    if (!closed.empty() && !twin_units.apply_map(closed, error)) return 1;
    // What a saved game carries of the world itself.
    twin.world_time = world.world_time;
    twin.previous_world_time = world.previous_world_time;
    twin.random_seed = world.random_seed;
    twin.player_turn = world.player_turn;
    for (int i = 0; i < 9; ++i)
        twin.player_turn_time[i] = world.player_turn_time[i];
    if (!twin_units.load_records(unit_options.records, error) ||
        !twin_units.save_records(unit_options.records + ".again", error))
        return 1;
    twin.forced_step = 1;
    twin.forced_step_length = 100;
    for (long long step = ticks + 1; step <= ticks + 100; ++step) {
        units.before_step(step);
        world.update();
        units.digest_line(out, "first", step);
        twin_units.before_step(step);
        twin.update();
        twin_units.digest_line(out, "twin", step);
    }
    return 0;
}

// The run fails when, its game started, anything drew from the thread's default context rather
// than the world's: a scope missed in the simulation.
int world_run(const std::vector<std::string>& args, FILE* out, std::string& error) {
    const int64_t before = VOK_Sim_Context::default_draws_in_game();
    const int code = world_run_game(args, out, error);
    const int64_t draws = VOK_Sim_Context::default_draws_in_game() - before;
    if (code != 0 || draws == 0) return code;
    error = std::to_string(draws) + " draws from the thread's default context after the game started";
    return 1;
}

// campaign-make OUT NAME SCENARIO...: a campaign of the scenario files (of one folder), each shown
// under its file name without the extension.
int campaign_make(const std::vector<std::string>& a, std::string& error) {
    std::string folder, ignored;
    split_path(a[2], folder, ignored);
    std::vector<std::string> files, names;
    for (size_t i = 2; i < a.size(); ++i) {
        std::string f, n;
        split_path(a[i], f, n);
        if (f != folder) {
            error = "the scenarios must lie in one folder";
            return 2;
        }
        // Only a readable regular file is a scenario: a pipe, a device, a folder or a broken link
        // would become an empty or endless entry.
        const std::string problem = plat_regular_file_problem(plat_path(a[i].c_str()).c_str(), nullptr);
        if (!problem.empty()) {
            error = "cannot read " + a[i] + ": " + problem;
            return 1;
        }
        files.push_back(n);
        names.push_back(n.substr(0, n.find_last_of('.')));
    }
    std::vector<const char*> file_ptrs, name_ptrs;
    for (size_t i = 0; i < files.size(); ++i) {
        file_ptrs.push_back(files[i].c_str());
        name_ptrs.push_back(names[i].c_str());
    }
    std::string why;
    if (!VOK_Campaign_File::create(a[0].c_str(), a[1].c_str(), static_cast<int>(files.size()),
                                   file_ptrs.data(), name_ptrs.data(), folder, &why)) {
        error = why.empty() ? "cannot write " + a[0] : "cannot read " + why;
        return 1;
    }
    return 0;
}

// map-run [--data DATAFILE] SCRIPT
int map_run_command(const std::vector<std::string>& a, FILE* out, std::string& error) {
    if (a.size() == 1 && a[0] != "--data") return map_run(a[0], out, error);
    if (a.size() == 3 && a[0] == "--data") return map_run(a[2], out, error, a[1]);
    error = "usage: map-run [--data DATAFILE] SCRIPT";
    return 2;
}

int run_tool(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err) {
    struct Command {
        size_t min_args, max_args;
    };
    static const std::map<std::string, Command> commands = {
        {"stream-pack", {1, 5}},    {"stream-unpack", {1, 3}}, {"drs-list", {1, 1}},
        {"drs-extract", {3, 4}},    {"drs-build", {2, 2}},     {"slp-info", {1, 1}},
        {"slp-render", {3, 10}},    {"crc32", {1, 1}},         {"tile-search", {5, 5}},
        {"data-rewrite", {2, 2}},   {"world-run", {1, 62}},    {"research-save", {2, 2}},
        {"map-run", {1, 3}},        {"rms-parse", {1, 40}},    {"rms-run", {1, 40}},
        {"campaign-make", {3, 66}}, {"ai-check", {1, 16}},     {"learn-info", {1, 1}},
    };
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::fputs(usage_text, out);
        return 0;
    }
    if (args.empty() || !commands.count(args[0])) {
        std::fprintf(
            err,
            "tarnholt-tool: %s; commands: stream-pack, stream-unpack, drs-list, drs-extract, drs-build, "
            "slp-info, slp-render, crc32, tile-search, map-run, rms-parse, rms-run, data-rewrite, world-run, "
            "research-save, "
            "campaign-make, ai-check, learn-info "
            "(--help shows "
            "their arguments)\n",
            args.empty() ? "no command given" : ("unknown command \"" + args[0] + "\"").c_str());
        return 2;
    }
    const std::string& name = args[0];
    const std::vector<std::string> a(args.begin() + 1, args.end());
    if (std::find(a.begin(), a.end(), "--help") != a.end()) {
        std::fputs(command_usage(name).c_str(), out);
        return 0;
    }
    const Command& c = commands.at(name);
    if (a.size() < c.min_args || a.size() > c.max_args) {
        std::fprintf(err, "tarnholt-tool %s: wrong number of arguments\n", name.c_str());
        return 2;
    }
    std::string error;
    int code = 2;
    if (name == "stream-pack")
        code = stream_pack(a, in, error);
    else if (name == "stream-unpack")
        code = stream_unpack(a, out, error);
    else if (name == "drs-list")
        code = drs_list(a, out, error);
    else if (name == "drs-extract")
        code = drs_extract(a, error);
    else if (name == "drs-build")
        code = drs_build(a, error);
    else if (name == "slp-info")
        code = slp_info(a, out, error);
    else if (name == "slp-render")
        code = slp_render(a, error);
    else if (name == "crc32")
        code = crc32(a, out, error);
    else if (name == "data-rewrite")
        code = data_rewrite(a, error);
    else if (name == "world-run")
        code = world_run(a, out, error);
    else if (name == "research-save")
        code = research_save(a, error);
    else if (name == "tile-search")
        code = tile_search(a, out, error);
    else if (name == "map-run")
        code = map_run_command(a, out, error);
    else if (name == "rms-parse" || name == "rms-run")
        code = rms_command(name == "rms-run", a, out, error);
    else if (name == "campaign-make")
        code = campaign_make(a, error);
    else if (name == "ai-check")
        code = ai_check_command(a, out, error);
    else if (name == "learn-info")
        code = learn_info_command(a, out, error);
    else
        error = "unknown command";
    // A script's error is one line of its own form.
    if (code == 1 && name == "ai-check")
        std::fprintf(err, "%s\n", error.c_str());
    else if (code != 0)
        std::fprintf(err, "tarnholt-tool %s: %s\n", name.c_str(), error.c_str());
    return code;
}
