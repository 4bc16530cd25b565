// A saved formation record loaded into a small world whose player 1 has seven units, then updated
// and saved again: a record that loads must run its ticks without a crash. The input is the record
// itself; it is packed into a stream file first.
#include "fuzz/world_target.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/behaviour/formation.h"
#include "Engine/foundation/save_stream.h"

#include <cstddef>
#include <cstdint>

namespace {

std::unique_ptr<VOK_Game_World> make_world() {
    return behaviour_test::unit_world();
}

void run(VOK_Game_World& world, const uint8_t* data, size_t size) {
    auto* w = static_cast<behaviour_test::Hiding_World*>(&world);
    // The reset comes first, whatever the input.
    if (!behaviour_test::start_unit_game(*w) || size > (1u << 20)) return;
    VOK_Sim_Scope scope(w->sim_context());
    w->get_player(1)->get_master_type(behaviour_test::walker_type)->object_class = 13;
    for (int i = 0; i < 7; ++i) {
        behaviour_test::Test_Unit* u = behaviour_test::unit(*w, 1, 6.5f + static_cast<float>(i), 7.5f);
        u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
    }
    int fd = VOK_Save_Stream::create_memory();
    VOK_Save_Stream::write(fd, data, static_cast<int>(size));
    VOK_Save_Stream::close(fd);
    const std::vector<uint8_t> file = VOK_Save_Stream::memory_written();
    VOK_Save_Stream::read_error = 0;
    fd = VOK_Save_Stream::open_memory(file.data(), static_cast<int>(file.size()));
    VOK_Formation* f = w->create_formation(1);
    const int ok = f->load(fd);
    VOK_Save_Stream::close(fd);
    if (!ok) return;
    for (int t = 0; t < 4 && f->update(); ++t) {
        f->end_tick();
        w->world_time += 100;
    }
    fd = VOK_Save_Stream::create_memory();
    f->save(fd);
    VOK_Save_Stream::close(fd);
    return;
}

} // namespace

FUZZ_WORLD_TARGET(formation_record_fuzz, make_world, run)
