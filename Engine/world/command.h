#pragma once
// The command record: the packed little-endian byte record in which every player action travels
// between machines and into recordings. It has no operations of its own; the command processor
// builds, checks and executes it. A record comes from the network or a recording and is trusted
// for nothing: the processor's decoder refuses it whole unless every length, count, player number,
// index and float is one the world can take.
#include <cstdint>

class VOK_Static_Object;

enum VOK_Command_Type : uint8_t {
    command_type_order = 0,
    command_type_stop = 1,
    command_type_task = 2,
    command_type_move = 3,
    command_type_create_object = 4,
    command_type_add_attribute = 5,
    command_type_task_flagged = 6,
    command_type_tribute = 7,
    command_type_unit_ai_order = 10,
    command_type_resign = 11,
    command_type_object_waypoints = 12,
    command_type_group_waypoint = 16,
    command_type_unit_ai_order_group = 17,
    command_type_stance = 18,
    command_type_order_701 = 19,
    command_type_order_712 = 20,
    command_type_patrol = 21,
    command_type_order_730 = 22,
    command_type_formation_type = 23,
    command_type_delete_formation = 24,
    command_type_formation_angle = 25,
    command_type_formation_about_face = 26,
    command_type_save_game = 27,
    command_type_player_settings = 28,
    command_type_player_setting = 29,
    command_type_formation_set = 30,
    command_type_group_waypoints = 31,
    command_type_snapshot = 32,
    command_type_patrol_flagged = 33,
};

// What the decoder made of a record.
enum VOK_Command_Verdict : int {
    command_ok = 0,   // executed
    command_bad = 1,  // refused whole
    command_skip = 2, // a type the engine ignores
};

// Little-endian fields of a record (the caller has checked the length).
inline uint16_t vok_command_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int32_t vok_command_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
float vok_command_f32(const uint8_t* p);
void vok_command_put_i16(uint8_t* p, int16_t v);
void vok_command_put_i32(uint8_t* p, int32_t v);
void vok_command_put_f32(uint8_t* p, float v);

// A record that passed the decoder, with its unit list resolved once: ids is the list the record
// names (a cached list replaced by the cache), units the objects among them that exist and that the
// sending seat may command, in list order.
struct VOK_Decoded_Command {
    const uint8_t* record = nullptr;
    int length = 0;
    uint8_t type = 0;
    int sender = 0;
    int id_count = 0;
    int32_t ids[255] = {};
    int unit_count = 0;
    VOK_Static_Object* units[255] = {};
};
