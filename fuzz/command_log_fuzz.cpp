// Replays an arbitrary file as a recorded game: the log header and snapshot chain are read, then the
// records in the world update's order (step, view, commands, chat), the snapshots met on the way
// loaded and, as the input's last byte asks, jumps back and forth. The world is a stand-in whose
// totals and time follow the records. Nothing may be read outside the file.
#include "Engine/comm/command_log_file.h"

#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Stand_In : VOK_Command_Log_World {
    uint32_t time = 0;
    void totals(int32_t* a, int32_t* b, int32_t* c) const override { *a = *b = *c = 0; }
    uint32_t world_time() const override { return time; }
    int is_multiplayer() const override { return 0; }
    int viewing_player() const override { return 1; }
    int reveal_map() const override { return 0; }
    int check_command_line(const char*) const override { return 0; }
    int save_world(std::vector<uint8_t>* b) override {
        b->assign(4, 1);
        return 1;
    }
    int load_world(const uint8_t* b, size_t n) override { return n > 0 && b[0] != 0xFF; }
    void get_view(int* p, float* x, float* y) const override {
        *p = 1;
        *x = *y = 0.0f;
    }
    void set_view(int, float, float) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = plat_private_temp_dir() + "command_log_fuzz.mg1";
    plat_delete_file(path.c_str());
    if (!plat_write_new_file(path, data, size)) return 0;
    Stand_In world;
    VOK_Command_Log_File log;
    log.set_world(&world);
    const int opened = log.open_for_replay(path.c_str());
    if (opened != 1) {
        if (log.is_replaying()) std::abort();
        return 0;
    }
    const uint8_t jumps = size ? data[size - 1] : 0;
    for (int step = 0; step < 5000 && log.is_replaying(); ++step) {
        uint32_t a = 0, b = 0, c = 0;
        if (log.read_time(&a, &b, &c) != 1) break;
        if (a > VOK_Command_Log_File::max_tick) std::abort();
        world.time += a;
        int32_t x = 0, y = 0;
        int p = 0;
        if (log.read_view(&x, &y, &p) != 1) break;
        std::vector<uint8_t> command;
        uint32_t t = 0;
        while (log.read_command(&command, &t) == 1)
            if (command.empty() || command.size() > VOK_Command_Log_File::max_command_size) std::abort();
        std::string text;
        while (log.read_chat(&text, &p) == 1)
            if (text.size() >= VOK_Command_Log_File::max_chat_size) std::abort();
        if (log.has_next_snapshot() && (step & 3) == 0) log.load_snapshot(0);
        if ((jumps & 1) && step == 3) log.step_back();
        if ((jumps & 2) && step == 5) log.step_forward();
    }
    log.stop_replay();
    return 0;
}
