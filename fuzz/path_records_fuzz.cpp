// Reads arbitrary bytes as a saved path ring and a move node chain, uncompressed so that the fuzzer
// steers the fields directly; then exercises what was loaded.
#include "Engine/foundation/save_stream.h"
#include "Engine/map/move_node.h"
#include "Engine/map/waypoint_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    VOK_Save_Stream::compressed = 0;
    const int fd = VOK_Save_Stream::open_memory(data, static_cast<int>(size));
    if (fd < 0) return 0;
    for (int i = 0; i < 4; ++i) {
        VOK_Waypoint_List l;
        if (!l.load(fd)) break;
        l.compute_length();
        for (int32_t k = -1; k <= l.point_count(); ++k) {
            const int32_t n = l.next_index(k);
            if (n < -1 || n >= l.point_count()) __builtin_trap();
        }
        (void)l.distance_to(XYZPoint{1.0f, 0.0f, 1.0f});
    }
    int ok = 0;
    VOK_Path_Ring ring;
    std::unique_ptr<VOK_Move_Node> chain(VOK_Move_Node::load_chain(fd, &ring, &ok));
    if (chain) {
        (void)chain->get_last_path_id();
        (void)chain->has_more_waypoints();
        chain->set_flag(2, 0);
    }
    VOK_Save_Stream::close(fd);
    VOK_Save_Stream::compressed = 1;
    return 0;
}
