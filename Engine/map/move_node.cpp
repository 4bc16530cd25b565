/*
 * Keeps a chain of orders in which a node owns the nodes behind it and holds one counted reference
 * on a shared path. The set methods put a path in place through take, which counts it up and lets
 * release count the old one down; clear_chain, finish and the destructor give the reference back
 * and delete the followers. The ring supplies the serials, the lookup of paths by id and their
 * deletion. Saving writes ids instead of pointers, so after load the paths must be linked again.
 */
#include "Engine/map/move_node.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/waypoint_list.h"

#include <new>
#include <vector>

VOK_Move_Node::VOK_Move_Node(VOK_Path_Ring* ring) : serial(ring ? ring->next_serial : 0), ring_(ring) {
    // The counter wraps by hand: nothing depends on serials but their being saved as they are.
    if (ring) ring->next_serial = ring->next_serial == INT32_MAX ? 0 : ring->next_serial + 1;
}

VOK_Move_Node::~VOK_Move_Node() {
    release();
    delete_followers();
}

void VOK_Move_Node::delete_followers() {
    // Walks the chain in a loop and cuts each node off before its delete; left linked, the
    // destructor would come back here for the rest, one nested call deeper per node.
    VOK_Move_Node* n = next;
    next = nullptr;
    while (n) {
        VOK_Move_Node* after = n->next;
        n->next = nullptr; // so its destructor deletes only itself
        delete n;
        n = after;
    }
}

void VOK_Move_Node::reset_fields() {
    next = nullptr;
    link_kind = 0;
    mode = 0;
    path = nullptr;
    path_id = -1;
    waypoint_index = 0;
    state = 0;
    range = 0.0f;
    target_id = -1;
    wait_time = 0.0f;
    retry_count = 10;
    flags = 0;
}

// The new path's reference is counted before the old one is released, so that setting the path a
// node already holds never lets the world delete it in between.
void VOK_Move_Node::take(VOK_Waypoint_List* p) {
    ++p->reference_count;
    release();
    path = p;
    path_id = p->id();
}

void VOK_Move_Node::release() {
    if (path_id == -1 || !path || !ring_) return;
    const VOK_Path_Ring& ring = *ring_;
    if (!ring.game_state || ring.game_state(ring.data) != 0) return;
    // Counts come from saved games: only a list the ring still holds under this id is counted down,
    // so a stale or foreign pointer is never touched.
    if (!ring.find_path || ring.find_path(ring.data, path_id) != path) return;
    // While other holders remain, path and path_id stay set after the count drops, so callers must
    // overwrite them or let the node die; a second call would count the same reference down twice.
    if (--path->reference_count <= 0) {
        if (ring.delete_path) ring.delete_path(ring.data, path);
        path = nullptr;
        path_id = -1;
    }
}

void VOK_Move_Node::clear_chain() {
    release();
    delete_followers();
    reset_fields();
}

void VOK_Move_Node::finish() {
    clear_chain();
    // Set last, because clear_chain puts the state back to 0.
    state = state_done;
}

void VOK_Move_Node::set_next(VOK_Move_Node* n, int32_t kind) {
    next = n;
    link_kind = kind;
}

void VOK_Move_Node::drop_head(std::unique_ptr<VOK_Move_Node>& chain) {
    // The pointer must hold a node, as old is read without a test. The follower is cut off first,
    // since the destructor would delete it too.
    VOK_Move_Node* old = chain.release();
    VOK_Move_Node* next = old->next;
    old->next = nullptr;
    delete old;
    chain.reset(next);
}

VOK_Move_Node* VOK_Move_Node::get_last_node() const {
    // Null for a node without a follower, so callers treat a lone node as a case of their own.
    VOK_Move_Node* n = next;
    while (n && n->next)
        n = n->next;
    return n;
}

VOK_Waypoint_List* VOK_Move_Node::get_last_path() const {
    const VOK_Move_Node* last = get_last_node();
    return last ? last->path : path;
}

int32_t VOK_Move_Node::get_last_path_id() const {
    const VOK_Move_Node* last = get_last_node();
    return last ? last->path_id : -1;
}

int VOK_Move_Node::has_more_waypoints() const {
    const VOK_Move_Node* last = get_last_node();
    if (!last) last = this;
    VOK_Waypoint_List* p = last->path;
    if (!p && ring_ && ring_->find_path) p = ring_->find_path(ring_->data, last->path_id);
    if (!p) return 0;
    // With 5 points the last index is 4: a node heading for 3 answers 1, one heading for 4 answers
    // 0.
    return last->waypoint_index < p->point_count() - 1 ? 1 : 0;
}

void VOK_Move_Node::set_path_to_target(VOK_Waypoint_List* p, float r, int32_t target) {
    if (!p) return;
    take(p);
    waypoint_index = 1;
    state = state_search;
    range = r;
    target_id = target;
    retry_count = 10;
}

void VOK_Move_Node::set_path(VOK_Waypoint_List* p) {
    // Range, target and retry count keep their values here, while set_path_to_target replaces
    // them.
    if (!p) return;
    take(p);
    waypoint_index = 1;
    state = state_given;
}

void VOK_Move_Node::set_flag(int32_t bit, int32_t on) {
    if (bit < 0 || bit > 31) return;
    const uint32_t mask = 1u << bit;
    if (on == 1)
        flags |= mask;
    else
        flags &= ~mask;
    if (bit == bit_target_reached)
        for (VOK_Move_Node* n = next; n; n = n->next)
            n->flags |= mask;
}

int32_t VOK_Move_Node::get_retry_count(int32_t decrement) {
    // Hands out the value before the step: a count of 10 returns 10 and leaves 9. The INT32_MIN
    // test keeps the subtraction from overflowing.
    const int32_t count = retry_count;
    if (decrement == 1 && retry_count > INT32_MIN) --retry_count;
    return count;
}

void VOK_Move_Node::save(int descriptor) const {
    // Eleven fields of 4 bytes make up the 44 of record_size; load must read them in the same
    // order.
    Byte_Writer out;
    out.i32(serial);
    out.i32(link_kind);
    out.i32(mode);
    out.i32(path_id);
    out.i32(waypoint_index);
    out.i32(state);
    out.f32(range);
    out.i32(target_id);
    out.f32(wait_time);
    out.i32(retry_count);
    out.u32(flags);
    VOK_Save_Stream::write(descriptor, out.data().data(), static_cast<int>(out.size()));
}

void VOK_Move_Node::load(int descriptor) {
    uint8_t b[record_size];
    VOK_Save_Stream::read(descriptor, b, record_size);
    Byte_Reader in(b, record_size);
    serial = in.i32();
    link_kind = in.i32();
    mode = in.i32();
    path_id = in.i32();
    waypoint_index = in.i32();
    state = in.i32();
    range = in.f32();
    target_id = in.i32();
    wait_time = in.f32();
    retry_count = in.i32();
    flags = in.u32();
    path = nullptr;
}

void VOK_Move_Node::save_chain(int descriptor, const VOK_Move_Node* head) {
    int32_t count = 0;
    for (const VOK_Move_Node* n = head; n; n = n->next)
        ++count;
    Byte_Writer out;
    out.i32(count);
    VOK_Save_Stream::write(descriptor, out.data().data(), static_cast<int>(out.size()));
    // Last to first: the loader puts each node in front of those already read.
    std::vector<const VOK_Move_Node*> nodes;
    for (const VOK_Move_Node* n = head; n; n = n->next)
        nodes.push_back(n);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        (*it)->save(descriptor);
}

VOK_Move_Node* VOK_Move_Node::load_chain(int descriptor, VOK_Path_Ring* ring, int* ok) {
    uint8_t b[4];
    VOK_Save_Stream::read(descriptor, b, 4);
    const int32_t count = Byte_Reader(b, 4).i32();
    *ok = 0;
    if (VOK_Save_Stream::read_error || count < 0 || count > max_saved_chain) return nullptr;
    VOK_Move_Node* head = nullptr;
    const int32_t serial_before = ring ? ring->next_serial : 0;
    for (int32_t i = 0; i < count; ++i) {
        VOK_Move_Node* n = new (std::nothrow) VOK_Move_Node(ring);
        if (!n) break;
        n->load(descriptor);
        n->next = head;
        head = n;
        if (VOK_Save_Stream::read_error) break;
    }
    // Each constructor took a serial from the ring and load then replaced it with the saved one,
    // so the counter goes back to where it stood.
    if (ring) ring->next_serial = serial_before;
    if (VOK_Save_Stream::read_error || (count > 0 && !head) || [&] {
            int32_t k = 0;
            for (VOK_Move_Node* n = head; n; n = n->next)
                ++k;
            return k != count;
        }()) {
        // Loaded nodes have a null path, so deleting them counts no reference down.
        delete head;
        return nullptr;
    }
    *ok = 1;
    return head;
}
