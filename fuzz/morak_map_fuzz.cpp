// A small game map driven through arbitrary edit sequences (cliff brush and pieces, flat-only
// rules, terrain and elevation strokes, copy, turn, mirror and paste, deleting by level, launches)
// with coordinates far off the map, and the game's placement tests with arbitrary floats. Each step
// is one operation byte followed by its arguments; a short input ends the run.
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_world.h"

#include <cstddef>
#include <cstdint>

namespace {

// Builds a master type by loading T from zero bytes, then overwrites the fields that the map and
// placement code needs to tell types apart and give them a size.
template <class T> std::unique_ptr<T> zero_type(int16_t id, uint8_t code) {
    static const std::vector<uint8_t> zeros(8192, 0);
    Byte_Reader r(zeros.data(), zeros.size());
    VOK_Memory_In in(r);
    auto t = std::make_unique<T>(in, VOK_Data_Tables{});
    t->id = t->base_id = t->current_id = id;
    t->type_code = code;
    t->size_x = t->size_y = 1.0f;
    t->size_z = 1.0f;
    // Index 0 is the one restriction table that the target installs in the world.
    t->terrain_restriction = 0;
    // Zero would be a terrain index, so -1 is set to name none.
    t->side_terrain_1 = t->side_terrain_2 = t->centre_terrain_1 = t->centre_terrain_2 = -1;
    return t;
}

// Coordinates reach far past the 15 x 15 map on both sides, but keep line walks short.
int coord(Byte_Reader& r) {
    // The signed byte gives -128 to 127, so results run from -384 to 381 in steps of 3: byte 200
    // becomes -56, then -168.
    return static_cast<int8_t>(r.u8()) * 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MORAK_World world;
    world_test::fill_definitions(world);
    auto owned = std::make_unique<MORAK_Map>();
    // Moving the unique_ptr into the world hands over ownership without moving the map itself, so
    // this reference survives the move.
    MORAK_Map& map = *owned;
    map.terrain_count = map_terrain_count;
    for (auto& t : map.terrains)
        t.enabled = 1;
    world.map = std::move(owned);
    if (!world.new_blank_map_game(2, 15, 15, 1, 1)) return 0;
    // A single table with 1.0 for each terrain, matching the terrain_restriction of 0 in the types
    // made below.
    world.terrain_restrictions = {std::vector<float>(map_terrain_count, 1.0f)};
    // Players 0 to 2 each get their own type objects. The resize to 300 makes room for the highest
    // id used, 273, and ids 70 and 80 are the ones that the delete, create and placement steps ask
    // for.
    for (int p = 0; p <= 2; ++p) {
        VOK_Player* player = world.get_player(p);
        player->master_types.resize(300);
        for (int id = 264; id <= 273; ++id)
            player->master_types[size_t(id)] = zero_type<MORAK_Master_Static_Object>(static_cast<int16_t>(id), 15);
        player->master_types[70] = zero_type<MORAK_Master_Combat_Object>(70, 70);
        player->master_types[80] = zero_type<MORAK_Master_Building_Object>(80, 80);
    }
    // A fixed random state makes the same input replay the same run, which a crash needs to be
    // reproduced.
    VOK_Random::set_state(1);

    Byte_Reader r(data, size);
    // Remaining input is checked only between steps, so an operation can start with fewer bytes
    // left than its arguments take.
    for (int step = 0; step < 64 && r.remaining() > 0; ++step) {
        const uint8_t op = r.u8();
        switch (op % 16) {
        case 0: {
            const int x0 = coord(r), y0 = coord(r), x1 = coord(r), y1 = coord(r);
            map.paint_cliff_line(x0, y0, x1, y1, 0, r.u8() & 1);
            break;
        }
        case 1: {
            const int x = coord(r), y = coord(r);
            map.paint_cliff(x, y, 0, r.u8() & 1);
            break;
        }
        case 2: {
            // Dividing by 3 undoes the scaling in coord, so cell positions run from -128 to 127.
            const int cx = coord(r) / 3, cy = coord(r) / 3;
            // Each edge value is -1, 0 or 1.
            const int e0 = r.u8() % 3 - 1, e1 = r.u8() % 3 - 1, e2 = r.u8() % 3 - 1, e3 = r.u8() % 3 - 1;
            map.make_cliff_piece(cx, cy, e0, e1, e2, e3);
            break;
        }
        case 3: {
            // Here d is 0 to 4, v is -1 to 1 and k is -1 to 4, so k also takes a negative value.
            const int cx = coord(r) / 3, cy = coord(r) / 3, d = r.u8() % 5, v = r.u8() % 3 - 1, k = r.u8() % 6 - 1;
            map.connect_cliff_cell(cx, cy, d, v, k);
            map.cut_cliff_link(cx, cy, k);
            map.remove_cliff(cy, cx);
            break;
        }
        case 4: {
            const int x0 = coord(r), y0 = coord(r), x1 = coord(r), y1 = coord(r);
            map.paint_terrain_line(x0, y0, x1, y1, r.u8() % 4, r.u8() % 60);
            break;
        }
        case 5: {
            const int x0 = coord(r), y0 = coord(r), x1 = coord(r), y1 = coord(r);
            map.paint_elevation_line(x0, y0, x1, y1, r.u8() % 4, r.u8() % 10);
            break;
        }
        case 6: {
            const int x0 = coord(r), y0 = coord(r), x1 = coord(r), y1 = coord(r), t = r.u8() % 60;
            // The corners are unordered, so x0 may exceed x1. The three calls also arrange them
            // differently, which gives one input several rectangles.
            map.smooth_flat_only_rect(x0, y0, x1, y1, 0, t);
            map.fix_flat_only_edges(y0, x0, y1, x1, t);
            map.clear_sloped_flat_only(x0, y1, x1, y0);
            break;
        }
        case 7: {
            const int x0 = coord(r), y0 = coord(r), x1 = coord(r), y1 = coord(r);
            // The copied area is kept by the map between steps. Turning, mirroring and pasting
            // work on it, and the input may ask for them before anything was copied.
            map.copy_area(x0, y0, x1, y1);
            break;
        }
        case 8: {
            const uint8_t v = r.u8();
            map.rotate_copy(v & 1);
            // The mask passes 0 or 2, not 0 or 1: v of 3 turns with 1 and mirrors with 2.
            map.mirror_copy(v & 2);
            int w, h;
            map.get_copy_size(&w, &h);
            break;
        }
        case 9: {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            const int x = coord(r), y = coord(r);
            map.paste_area(x, y, &x0, &y0, &x1, &y1);
            break;
        }
        case 10: {
            const int x0 = coord(r), y0 = coord(r), x1 = coord(r), y1 = coord(r);
            map.paste_area_line(x0, y0, x1, y1);
            break;
        }
        case 11: {
            const int x0 = coord(r), y0 = coord(r), x1 = coord(r), y1 = coord(r);
            // The types are limited to the two codes given to the creatable types above, so
            // objects made by the creation step can match.
            const int code = r.u8() & 1 ? 70 : 80;
            if (r.u8() & 1)
                map.delete_level_objects(x0, y0, x1, y1, code);
            else
                map.delete_level_objects_clamped(x0, y0, x1, y1, code);
            break;
        }
        case 12: {
            // Only players 1 and 2 create objects here, while the placement step below also uses
            // player 0.
            VOK_Player* p = world.get_player(1 + r.u8() % 2);
            const float x = r.f32(), y = r.f32();
            p->make_object(r.u8() & 1 ? 70 : 80, x, y, 0.0f);
            break;
        }
        case 13: {
            VOK_Player* p = world.get_player(r.u8() % 3);
            VOK_Master_Static_Object* t = p->get_master_type(r.u8() & 1 ? 70 : 80);
            const float x = r.f32(), y = r.f32();
            const uint8_t flags = r.u8();
            int32_t blocker;
            // Bits 0 to 4 are separate switches, and the last argument takes the top three bits as
            // 0 to 7. Bit 6 does double duty: flags of 96 pass a null blocker and a last argument
            // of 3.
            t->can_place(p, x, y, (flags & 64) ? nullptr : &blocker, flags & 1, (flags >> 1) & 1, 0, (flags >> 2) & 1,
                         (flags >> 3) & 1, (flags >> 4) & 1, nullptr, flags >> 5);
            // Clamping works on copies, so the footprint calls after it still get the raw x and y.
            float cx = x, cy = y;
            t->clamp_position(&cx, &cy, &world, flags & 1);
            int32_t corners[8];
            t->get_footprint_screen_corners(&map, x, y, corners);
            // The cast gives null for a type that is not a building, which skips the call. Type 80
            // was made as one.
            if (auto* b = dynamic_cast<MORAK_Master_Building_Object*>(t)) b->clear_units_from_footprint(p, x, y, nullptr, nullptr);
            break;
        }
        case 14: {
            // Besides a plain name, the choices are a parent path, an empty text, one with a
            // backslash and a null pointer. The count passed with them can be negative, from -128
            // to 127.
            const char* names[] = {"Mine", "../up", "", "a\\b", nullptr};
            const int override_count = static_cast<int8_t>(r.u8());
            map.generate_script_map(-1, -1, names[r.u8() % 5], 0, override_count);
            break;
        }
        // Reached when the operation's low four bits are 15, since the cases above cover 0 to 14.
        default: {
            map.paint_terrain(coord(r), coord(r), r.u8() % 4, r.u8() % 60);
            break;
        }
        }
    }
    return 0;
}
