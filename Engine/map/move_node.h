#pragma once
// A movement order of a unit or a formation: the shared path it follows, the waypoint it heads for,
// the target and range that end it, a wait time, a retry counter and flag bits. Nodes form a chain
// whose head is the order in force; a node owns its followers. Holding a shared path counts as one
// reference on it; the path ring of the node's world deletes a path whose count falls to 0 while a
// game runs.
#include <cstdint>
#include <memory>

class VOK_Waypoint_List;

// The world's path ring as the move nodes need it; each world keeps one (VOK_Game_World::path_ring)
// and fills it in. With no ring or empty hooks, releases count nothing down and nothing is found by
// id.
struct VOK_Path_Ring {
    // The serial the next node of this world takes: saved with the nodes, so it belongs to the world.
    int32_t next_serial = 0;
    void* data = nullptr;
    // 0 while a game runs
    int32_t (*game_state)(void* data) = nullptr;
    VOK_Waypoint_List* (*find_path)(void* data, int32_t id) = nullptr;
    // unlinks, clears and deletes the path
    void (*delete_path)(void* data, VOK_Waypoint_List* path) = nullptr;
};

class VOK_Move_Node {
  public:
    // link kinds
    static constexpr int32_t link_flag = 1, link_next_point = 2, link_current_point = 3;
    // states
    static constexpr int32_t state_following = 0, state_search = 2, state_given = 3, state_ended = 4,
                             state_ended_short = 5, state_done = 6;
    // flag bit numbers
    static constexpr int32_t bit_reached = 0, bit_place = 1, bit_target_reached = 2;
    // A saved chain of more nodes than this is refused.
    static constexpr int32_t max_saved_chain = 4096;
    static constexpr int32_t record_size = 44;

    // A new node of the ring's world takes the ring's next serial (0 without a ring).
    explicit VOK_Move_Node(VOK_Path_Ring* ring);
    // Releases the path and deletes the followers, one after another (no recursion on long chains).
    ~VOK_Move_Node();
    VOK_Move_Node(const VOK_Move_Node&) = delete;
    VOK_Move_Node& operator=(const VOK_Move_Node&) = delete;

    // chain
    // Releases the path, deletes the followers and resets every field but the serial.
    void clear_chain();
    // As clear_chain, then state 6.
    void finish();
    // Links the follower; an old follower is neither released nor deleted (its owner is the caller).
    void set_next(VOK_Move_Node* next, int32_t link_kind);
    // Deletes the chain's head alone; its follower becomes the head.
    static void drop_head(std::unique_ptr<VOK_Move_Node>& chain);
    VOK_Move_Node* get_last_node() const;
    VOK_Waypoint_List* get_last_path() const;
    int32_t get_last_path_id() const;
    // 1 when the last node of the chain heads for a point before its path's last one.
    int has_more_waypoints() const;

    // orders; a null path changes nothing
    void set_path_to_target(VOK_Waypoint_List* path, float range, int32_t target_id);
    void set_path(VOK_Waypoint_List* path);
    // on 1 sets the bit (0..31), anything else clears it; bit 2 is then set on every follower.
    void set_flag(int32_t bit, int32_t on);
    bool has_flag(int32_t bit) const { return bit >= 0 && bit < 32 && (flags & (1u << bit)) != 0; }
    int32_t get_retry_count(int32_t decrement);

    // saved records (44 bytes); load leaves the serial counter alone. A chain is the node count, then
    // the nodes from the last to the first; load_chain answers the head (its nodes belong to the
    // ring), null for an empty chain and sets ok to 0 for a refused one (count out of range, stream
    // read error).
    void save(int descriptor) const;
    void load(int descriptor);
    static void save_chain(int descriptor, const VOK_Move_Node* head);
    static VOK_Move_Node* load_chain(int descriptor, VOK_Path_Ring* ring, int* ok);

    // The ring of the node's world, which counts its path references; none for a node of no world.
    VOK_Path_Ring* ring() const { return ring_; }

    // fields
    int32_t serial;
    VOK_Move_Node* next = nullptr;
    int32_t link_kind = 0;
    int32_t mode = 0;
    VOK_Waypoint_List* path = nullptr; // not saved: linked again by id after loading
    int32_t path_id = -1;
    int32_t waypoint_index = 0;
    int32_t state = 0;
    float range = 0.0f;
    int32_t target_id = -1;
    float wait_time = 0.0f;
    int32_t retry_count = 10;
    uint32_t flags = 0;

  private:
    VOK_Path_Ring* ring_;
    void take(VOK_Waypoint_List* p);
    void release();
    void delete_followers();
    void reset_fields();
};
