/*
 * Builds, updates, saves and restores the nature player on top of the ordinary game player. A new
 * game uses the public constructor, which draws the timer; a saved game goes through from_stream,
 * which makes a bare player and fills it from the stream. Saving writes the player's own data and
 * then the nature block, and loading reads them back in that same order. The block has no markers,
 * so its writer and reader must list the same fields in step.
 */
#include "Game/world/morak_gaia.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/random.h"
#include "Engine/world/game_world.h"

#include <cmath>

// The integer division comes before the multiplication by 1000, so the timer stays a multiple of
// 1000: a draw of 16384 gives 180, hence 1500000.
MORAK_Gaia::MORAK_Gaia(VOK_Game_World* world, VOK_Civilization* civilization, int32_t number, const char* name,
                       uint8_t civilization_index, bool full)
    : MORAK_Player(world, civilization, number, name, civilization_index, full) {
    set_first_values();
    // Part of the shared random sequence: 22 minutes and up to six more.
    timer = 1320000 + (VOK_Random::next() * 360 / 32767) * 1000;
}

// Makes no timer draw of its own; the timer keeps its initial 1320000 until the nature block
// replaces it.
MORAK_Gaia::MORAK_Gaia(VOK_Game_World* world, int32_t number)
    : MORAK_Player(world, nullptr, number, nullptr, 0, false) {
    set_first_values();
}

MORAK_Gaia::~MORAK_Gaia() = default;

// Tables E and F have no initializer in the class, so both constructors must call this before
// anything reads or saves them.
void MORAK_Gaia::set_first_values() {
    type_code = 2;
    for (float& v : table_e)
        v = -1.0f;
    for (float& v : table_f)
        v = -1.0f;
}

std::unique_ptr<MORAK_Gaia> MORAK_Gaia::from_stream(VOK_Data_In& in, VOK_Game_World* world, int32_t number) {
    std::unique_ptr<MORAK_Gaia> p(new MORAK_Gaia(world, number));
    if (!p->load_block(in) || !p->load_game_block(in)) return nullptr;
    // Set again after the player's blocks are read, so that the type stays 2 whatever they left in
    // it.
    p->type_code = 2;
    if (!p->load_nature_block(in)) return nullptr;
    return p;
}

// Without a world no time is added, but the engine update still runs. The call names VOK_Player so
// that it bypasses MORAK_Player.
void MORAK_Gaia::update() {
    if (world) elapsed_seconds += world->get_tick_seconds();
    VOK_Player::update();
}

void MORAK_Gaia::save(VOK_Data_Out& out) const {
    MORAK_Player::save(out);
    save_nature_block(out);
}

void MORAK_Gaia::after_new_game() {
    for (Group& g : groups) {
        g.factor = 0.0f;
        g.limit = 0;
    }
}

// The sizes add up to block_bytes: 8 + 5 * 12 + 16 + 72 + 44 + 208 + 44 = 452. A field added here
// must also change that constant and the loader.
void MORAK_Gaia::save_nature_block(VOK_Data_Out& out) const {
    out.f32(elapsed_seconds);
    out.i32(value_a);
    for (const Group& g : groups) {
        out.f32(g.factor);
        out.i32(g.count);
        out.i32(g.limit);
    }
    out.i32(value_b);
    out.i32(value_c);
    out.i32(timer);
    out.f32(value_d);
    for (float v : table_e)
        out.f32(v);
    for (float v : table_f)
        out.f32(v);
    out.i32(value_g);
    out.write(block_h, sizeof block_h);
    out.i32(value_i);
    out.i32(value_j);
    out.write(block_k, sizeof block_k);
    out.i32(value_l);
    out.write(block_m, sizeof block_m);
}

bool MORAK_Gaia::load_nature_block(VOK_Data_In& in) {
    // Read into a copy of the values first: a refused block leaves the player as it was.
    struct Values {
        float elapsed;
        int32_t a;
        float factor[group_count];
        int32_t count[group_count], limit[group_count];
        int32_t b, c, timer;
        float d, e[table_size], f[table_size];
        int32_t g;
        uint8_t h[40];
        int32_t i, j;
        uint8_t k[200];
        int32_t l;
        uint8_t m[40];
    } v{};
    if (!in.can_hold(block_bytes, 1)) {
        in.fail("the nature player's block is cut short");
        return false;
    }
    v.elapsed = in.f32();
    v.a = in.i32();
    bool finite = std::isfinite(v.elapsed);
    for (int n = 0; n < group_count; ++n) {
        v.factor[n] = in.f32();
        v.count[n] = in.i32();
        v.limit[n] = in.i32();
        finite = finite && std::isfinite(v.factor[n]);
    }
    v.b = in.i32();
    v.c = in.i32();
    v.timer = in.i32();
    v.d = in.f32();
    finite = finite && std::isfinite(v.d);
    for (float& x : v.e) {
        x = in.f32();
        finite = finite && std::isfinite(x);
    }
    for (float& x : v.f) {
        x = in.f32();
        finite = finite && std::isfinite(x);
    }
    // Values G, I and L hold 0, -1 and -1 until they are read.
    v.g = in.i32();
    in.read(v.h, sizeof v.h);
    v.i = in.i32();
    v.j = in.i32();
    in.read(v.k, sizeof v.k);
    v.l = in.i32();
    in.read(v.m, sizeof v.m);
    // An earlier read failure keeps its own message.
    if (!in.failed() && !finite) in.fail("a nature player's value that is not a finite number");
    if (in.failed()) return false;
    // Nothing past this point refuses the block, so the members change together.
    elapsed_seconds = v.elapsed;
    value_a = v.a;
    for (int n = 0; n < group_count; ++n) {
        // Each group's list is made empty before its values are read.
        groups[n].objects = std::make_unique<VOK_Object_Node_List>();
        groups[n].factor = v.factor[n];
        groups[n].count = v.count[n];
        groups[n].limit = v.limit[n];
    }
    value_b = v.b;
    value_c = v.c;
    timer = v.timer;
    value_d = v.d;
    std::copy(std::begin(v.e), std::end(v.e), table_e);
    std::copy(std::begin(v.f), std::end(v.f), table_f);
    value_g = v.g;
    std::copy(std::begin(v.h), std::end(v.h), block_h);
    value_i = v.i;
    value_j = v.j;
    std::copy(std::begin(v.k), std::end(v.k), block_k);
    value_l = v.l;
    std::copy(std::begin(v.m), std::end(v.m), block_m);
    // Not part of the block, so a value from before the load is cleared.
    flag_byte = 0;
    return true;
}
