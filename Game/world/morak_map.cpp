/*
 * Adds the game's own rules to the engine map: cliffs drawn and erased cell by cell, flat-only
 * terrain kept on level ground with fitting edge tiles, and random map scripts launched. Cliffs
 * sit on a grid of 3 by 3 tile cells, and the stroke fields carry the brush's place and entry edge
 * from one call to the next. Terrain, elevation and paste strokes change the tiles first and then
 * repair flat-only terrain around them. For a launch, the map picks a built-in or custom script
 * and its module copies the game setup from the hooks before the engine's generator runs.
 */
#include "Game/world/morak_map.h"
#include "Game/world/morak_map_generator.h"

#include "Engine/data/master_static_object.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstring>

namespace {

MORAK_Game_Services neutral_hooks;

// Terrains that fix_flat_only_edges treats alike: beside flat-only terrain they turn into 37
// rather than 2, and they pull a neighbouring 2 to 37 as well.
bool shore_group(int terrain) {
    return terrain == 32 || terrain == 33 || terrain == 34 || terrain == 47;
}

struct Builtin_Script {
    int map_type;
    const char* script;
    int resource;
};

// Keyed by map type. A type with no row, such as 28, 34 or 51 to 54, makes run_script_module fall
// back to the custom script name, so adding a row here takes that type away from custom scripts.
constexpr Builtin_Script builtin_scripts[] = {
    {9, "Desert.rms", 54201},          {10, "WaterMass.rms", 54202},
    {11, "Sea.rms", 54203},            {12, "Forest.rms", 54204},
    {13, "Shoreline.rms", 54205},      {14, "LandMass.rms", 54206},
    {15, "SpaceMass.rms", 54214},      {16, "NovaLake.rms", 54207},
    {17, "Fortress.rms", 54208},       {18, "NovaAssault.rms", 54209},
    {19, "Precipice.rms", 54210},      {20, "LandSatellites.rms", 54211},
    {21, "SpaceSatellites.rms", 54215}, {22, "LargeSea.rms", 54212},
    {23, "PlanetsAndMoons.rms", 54213}, {24, "SearchAndDestroy.rms", 54216},
    {25, "Rivers.rms", 54217},         {26, "TeamLandSatellites.rms", 54218},
    {27, "TeamSpaceSatellites.rms", 54228}, {29, "Tundra.rms", 54219},
    {30, "Flats.rms", 54220},          {31, "Savannah.rms", 54222},
    {32, "Swamp.rms", 54221},          {33, "Arena.rms", 54223},
    {35, "Motherlode.rms", 54225},     {36, "IceLake.rms", 54226},
    {37, "Raiders.rms", 54227},        {38, "Wirrak.rms", 55001},
    {39, "PellanMoon.rms", 55002},     {40, "Ilbar.rms", 55003},
    {41, "Skell.rms", 55004},          {42, "Drevin.rms", 55005},
    {43, "Calvry.rms", 55006},         {44, "Fenmar.rms", 55007},
    {45, "Joruun.rms", 55008},         {46, "Sarvek.rms", 55009},
    {47, "Bastor.rms", 55010},         {48, "Quenra.rms", 55011},
    {49, "Thessa.rms", 55012},         {50, "orlin.rms", 55013},
    {55, "vandrel.rms", 55014},        {56, "keltor.rms", 55015},
    {57, "dusca.rms", 55016},          {58, "morvaal.rms", 55017},
    {59, "plenth.rms", 55018},         {60, "sarvek_new.rms", 55019},
    {61, "BlindRandom.rms", 54229},
};

} // namespace

// ---- the script module ----

MORAK_Random_Map_Script_Module::MORAK_Random_Map_Script_Module(const char* name, int resource)
    : VOK_Random_Map_Script_Module(name, resource) {
    // Resource number -1 marks a script read from disk. Any other number is looked up among the
    // binary resources, and the script name plays no part in whether it is found.
    if (resource_number != -1) {
        found = VOK_Resource_File::find(RESOURCE_BINA, static_cast<uint32_t>(resource_number), nullptr, nullptr,
                                        nullptr, nullptr);
    } else {
        // Only a bare name reaches the script folder; anything else reads no file.
        const std::string path = plat_path_contained("random\\", script_name.c_str());
        found = !path.empty() && plat_file_exists(("random\\" + script_name).c_str()) ? 1 : 0;
    }
}

// The setup has to be filled before the engine's generate is called, since the overrides below
// read map size, team placement and game type from it. With a map of another class the setup keeps
// the values it already had.
int MORAK_Random_Map_Script_Module::generate(VOK_Map* map) {
    // The game setup the script reads (its labels, the custom map type's rules, the teams' places)
    // comes from the game through the map.
    if (auto* game_map = dynamic_cast<MORAK_Map*>(map); game_map && game_map->game_hooks()) {
        const MORAK_Game_Services* h = game_map->game_hooks();
        setup.map_type = h->get_map_type();
        setup.map_size = h->get_map_size();
        setup.team_placement = h->get_team_placement_flag();
        setup.game_type = h->get_game_type();
        setup.resources = h->get_starting_resources();
    }
    return VOK_Random_Map_Script_Module::generate(map);
}

void MORAK_Random_Map_Script_Module::register_commands() {
    VOK_Random_Map_Script_Module::register_commands();
    // The localized text wins, and the built-in keyword serves only when the language has no
    // string for that number. For label 6 the text looked up is 8706.
    auto label = [&](int k) {
        std::string name = language_text(8700 + k);
        if (name.empty()) name = random_map_label_keyword(k);
        define_label(name.c_str(), keyword_label, 0);
    };
    if (setup.map_size >= 0 && setup.map_size <= 5) label(setup.map_size);
    if (setup.team_placement == 0) label(6);
    // The game type decides first, and starting resources count only when it is neither of the two
    // special types. Exactly one label of this group is defined, with 11 for a resource value
    // outside 0 to 3.
    if (setup.game_type == 1) label(12);
    else if (setup.game_type == VOK_Random_Map_Setup::death_match_type) label(7);
    // Starting resources 1 low, 2 medium, 3 high; the setup's default 0 plays as low.
    else label(setup.resources == 0 || setup.resources == 1 ? 10 : setup.resources == 2 ? 9 : setup.resources == 3 ? 8 : 11);
}

// The engine's handler does the parsing. A grown record count shows that it started a new record,
// which then sits at the old count, so the flag is set on that record and no other.
void MORAK_Random_Map_Script_Module::handle_terrain(int command) {
    const int before = terrain_block.record_count;
    VOK_Random_Map_Script_Module::handle_terrain(command);
    // Water lies on level ground only.
    if (!brace && command == 43 && terrain_block.record_count > before &&
        terrain_block.records[before].terrain == 1)
        terrain_block.records[before].flat_only = 1;
}

// With team placement 0, spreads the player lands around a rectangular ring so that allies follow
// one another along it. Any other setting leaves the work to the engine.
void MORAK_Random_Map_Script_Module::place_player_lands() {
    if (setup.team_placement != 0) {
        VOK_Random_Map_Script_Module::place_player_lands();
        return;
    }
    VOK_Random_Map_Land_Block& lb = land_block;
    std::vector<uint8_t> waiting(size_t(random_map_record_limit), 0);
    int n = 0;
    int64_t W = width, H = height, A = INT32_MIN, B = INT32_MIN;
    for (int i = 0; i < lb.land_count; ++i) {
        const VOK_Random_Map_Land& l = lb.lands[i];
        // Only lands that belong to a player and still lack a position are placed here. A land
        // whose x and y are both non-negative keeps its place.
        if (land_points[i].player <= 0 || (l.x >= 0 && l.y >= 0)) continue;
        waiting[size_t(i)] = 1;
        ++n;
        // One ring serves all the waiting lands, so it must suit the tightest of them: the
        // smallest width and height left after a base-size margin on both sides, and the largest
        // left and top starts.
        W = std::min<int64_t>(W, int64_t(l.right) - l.left - 2 * int64_t(l.base_size));
        H = std::min<int64_t>(H, int64_t(l.bottom) - l.top - 2 * int64_t(l.base_size));
        A = std::max<int64_t>(A, int64_t(l.left) + l.base_size);
        B = std::max<int64_t>(B, int64_t(l.top) + l.base_size);
    }
    // This return also protects the divisions by n that follow.
    if (n == 0) return;
    // The ring's path is 2 * s long, and each land gets an equal step of it. With W = H = 100 and
    // 4 lands, d and e are 60, h is 20, s is 120, step is 60 and jitter is 15.
    const int64_t d = W * 6 / 10, e = H * 6 / 10, h = 2 * W / 10, s = d + e, step = 2 * s / n,
                  jitter = step / n;
    const int64_t g = h / 2;
    // Scales a fresh random draw to v. The sums are done in 64 bits, so v is clamped to the 32-bit
    // range the engine function takes. Each call uses up a draw, so the order of calls affects the
    // finished map.
    auto scale = [](int64_t v) {
        return int64_t(random_map_scale(VOK_Random::next(),
                                        static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))));
    };
    int order[8];
    random_map_player_order(order);
    // A random starting point on the ring, so the first player in the order is not tied to one
    // side.
    int64_t m = scale(2 * s);
    // For each player P, the lands of P and of P's allies take the next slots in a row. An ally
    // reached under P is not placed again on its own turn, because its lands are no longer
    // waiting.
    for (int P : order)
        for (int Q : order) {
            if (Q >= setup.player_count || !(Q == P || setup.is_ally(Q, P))) continue;
            for (int i = 0; i < lb.land_count; ++i) {
                if (!waiting[size_t(i)] || land_points[i].player != Q) continue;
                waiting[size_t(i)] = 0;
                // Half the jitter is taken off so a land can fall on either side of its even slot.
                // The result may leave the ring at either end and is wrapped back into 0 to 2 * s.
                int64_t t = scale(jitter) + m - jitter / 2;
                if (t < 0)
                    t += 2 * s;
                else if (t > 2 * s)
                    t -= 2 * s;
                int64_t x, y;
                // Turns the distance t into a point, walking the low-y side, the high-x side, the
                // high-y side and then the low-x side. With the numbers above and A = B = 0, t =
                // 90 is on the second side: y is 90 - 60 + 20 = 50 and x is 80 plus a draw scaled
                // to 20.
                if (t < d)
                    x = t + h + A, y = g + B + scale(h) - g;
                else if (t < s)
                    y = t - d + h + B, x = g + h + d + A + scale(h) - g;
                else if (t < s + d)
                    x = s - t + h + d + A, y = g + h + e + B + scale(h) - g;
                else
                    y = s + d - t + h + e + B, x = g + A + scale(h) - g;
                lb.lands[i].x = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
                lb.lands[i].y = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
                // The slot advances by the even step and not by the jittered t, so the random
                // offsets do not add up along the ring.
                m += step;
                if (m >= 2 * s) m -= 2 * s;
            }
        }
}

// ---- construction ----

MORAK_Map::MORAK_Map() : hooks_(&neutral_hooks) {
    init_cliff_fields();
}

MORAK_Map::~MORAK_Map() = default;

// Resets the brush to no stroke, with -1 in each field, and builds the table that maps four edge
// values to a piece. An edge value is 0 for no link, or 1 or -1 for the two ways a cliff can run
// through that edge.
void MORAK_Map::init_cliff_fields() {
    cliff_cell_x = cliff_cell_y = cliff_last_x = cliff_last_y = cliff_entry_edge = -1;
    for (MORAK_Cliff_Piece& p : cliff_pieces)
        p = MORAK_Cliff_Piece();
    struct Row {
        int e[4];
        int type, facet, alt_type, alt_facet;
        float x, y;
    };
    // Each row gives the edge values, type and facet, a second picture or -1, and the offset
    // inside the cell. The rows cover ends with one edge and corners and straights with two. No
    // row has three or four edges, and connect_cliff_cell relies on that when it drops links.
    static const Row rows[] = {
        {{1, 0, 0, 0}, 264, 16, -1, -1, 1.5f, 1.5f},   {{0, 1, 0, 0}, 264, 18, -1, -1, 1.5f, 1.5f},
        {{0, 0, 1, 0}, 264, 17, -1, -1, 1.5f, 1.5f},   {{0, 0, 0, 1}, 264, 19, -1, -1, 1.5f, 1.5f},
        {{-1, 0, 0, 0}, 266, 20, -1, -1, 1.5f, 1.5f},  {{0, -1, 0, 0}, 265, 22, -1, -1, 1.5f, 1.5f},
        {{0, 0, -1, 0}, 266, 21, -1, -1, 1.5f, 1.5f},  {{0, 0, 0, -1}, 265, 23, -1, -1, 1.5f, 1.5f},
        {{-1, 1, 0, 0}, 270, 0, -1, -1, 1.5f, 2.0f},   {{0, -1, -1, 0}, 272, 9, -1, -1, 1.0f, 2.0f},
        {{0, 0, 1, -1}, 268, 6, -1, -1, 1.0f, 1.5f},   {{1, 0, 0, 1}, 264, 3, -1, -1, 1.5f, 1.5f},
        {{1, -1, 0, 0}, 267, 12, -1, -1, 2.0f, 1.5f},  {{0, 1, 1, 0}, 264, 15, -1, -1, 1.5f, 1.5f},
        {{0, 0, -1, 1}, 269, 14, -1, -1, 1.5f, 1.0f},  {{-1, 0, 0, -1}, 271, 13, -1, -1, 2.0f, 1.0f},
        {{1, 0, 1, 0}, 264, 4, 264, 5, 1.5f, 1.5f},    {{0, 1, 0, 1}, 264, 1, 264, 2, 1.5f, 1.5f},
        {{-1, 0, -1, 0}, 266, 11, 266, 10, 1.5f, 1.5f}, {{0, -1, 0, -1}, 265, 8, 265, 7, 1.5f, 1.5f},
    };
    for (const Row& r : rows) {
        MORAK_Cliff_Piece& p = cliff_pieces[cliff_index(r.e[0], r.e[1], r.e[2], r.e[3])];
        p.type_id = r.type;
        p.facet = r.facet;
        p.alt_type_id = r.alt_type;
        p.alt_facet = r.alt_facet;
        std::copy(r.e, r.e + 4, p.edges);
        p.x_offset = r.x;
        p.y_offset = r.y;
    }
}

// Returns null when the stream cannot be read, and the half-read map is freed with its pointer.
// The engine generator is swapped for the game's one here, because generate_numeric_map looks for
// that class.
std::unique_ptr<MORAK_Map> MORAK_Map::MORAK_Map_from_stream(int stream, VOK_Sound* const* sounds, int sound_count,
                                                            int generator_flag, VOK_Game_World* w) {
    auto map = std::make_unique<MORAK_Map>();
    if (!map->read_from_stream(stream, sounds, sound_count, generator_flag, w)) return nullptr;
    // The game varies the numeric maps of the definitions the engine read.
    if (map->generator) map->generator = MORAK_Random_Map_Generator::from_engine(std::move(*map->generator));
    return map;
}

bool MORAK_Map::make_generator(const char* land_file, const char* terrain_file, const char* object_file,
                               const char* map_list_file) {
    if (!VOK_Map::make_generator(land_file, terrain_file, object_file, map_list_file)) return false;
    generator = MORAK_Random_Map_Generator::from_engine(std::move(*generator));
    return true;
}

std::unique_ptr<MORAK_Map> MORAK_Map::MORAK_Map_from_text(const char* border_file, const char* ignored,
                                                          const char* terrain_file, int tile_width,
                                                          int tile_height, int elevation_height,
                                                          VOK_Sound* const* sounds, int sound_count) {
    // The constructor fills the brush fields and the piece table as the stream form has them.
    auto map = std::make_unique<MORAK_Map>();
    // The terrain file goes second here although it is the third parameter of this function, so
    // the two middle names change places in the call.
    map->read_from_text(border_file, terrain_file, ignored, tile_width, tile_height, elevation_height, sounds,
                        sound_count);
    return map;
}

// Null restores the neutral hooks. The map keeps only the pointer and does not free it, so the
// caller's object must live as long as the map uses it.
void MORAK_Map::set_game_hooks(MORAK_Game_Services* hooks) {
    hooks_ = hooks ? hooks : &neutral_hooks;
}

// ---- helpers ----

bool MORAK_Map::cell_on_map(int cx, int cy) const {
    // Only whole cells count: with width 10 the last column is (10 - 3) / 3 = 2, and tile 9
    // belongs to no cell. The tests for at least 3 are needed because (2 - 3) / 3 rounds to 0 and
    // would let cell 0 through.
    return cx >= 0 && cy >= 0 && cx <= (width - 3) / 3 && cy <= (height - 3) / 3 && width >= 3 && height >= 3;
}

void MORAK_Map::report_rect(int x0, int y0, int x1, int y1) {
    // Nothing is reported while the world is being generated. The clamp lets callers pass a
    // rectangle that hangs over the map edge.
    if (world_generating() || !vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            report_tile(x, y);
}

// The position is read before the delete because the surrounding tiles are reported from it. After
// the call the caller's pointer is dead, so edges must be read first, as cut_cliff_link does.
void MORAK_Map::delete_piece(VOK_Static_Object* piece) {
    if (!piece) return;
    const int tx = static_cast<int>(piece->x), ty = static_cast<int>(piece->y);
    report_rect(tx - 1, ty - 1, tx + 1, ty + 1);
    delete piece;
}

// An edge value outside -1 to 1 gets a shared empty piece instead of an index outside the table,
// so the reference is valid for any input.
const MORAK_Cliff_Piece& MORAK_Map::cliff_entry(int e0, int e1, int e2, int e3) const {
    static const MORAK_Cliff_Piece none;
    auto ok = [](int e) { return e >= -1 && e <= 1; };
    if (!ok(e0) || !ok(e1) || !ok(e2) || !ok(e3)) return none;
    return cliff_pieces[cliff_index(e0, e1, e2, e3)];
}

// ---- cliffs ----

VOK_Static_Object* MORAK_Map::find_cliff_piece(int cx, int cy) {
    if (!cell_on_map(cx, cy)) return nullptr;
    // These four tiles cover every offset in the piece table, which runs from 1.0 to 2.0. A piece
    // with offsets 1.5 and 2.0 in cell (2, 3) stands at (7.5, 11.0), which is tile (7, 11), the
    // second probe.
    static const int offsets[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (const auto& o : offsets) {
        VOK_Tile* t = tile_at(3 * cx + o[0], 3 * cy + o[1]);
        if (!t) continue;
        for (int k = 0; k < t->object_count; ++k) {
            const int id = t->objects[k]->get_master_id();
            if (id >= cliff_first_type && id <= cliff_last_type) return t->objects[k];
        }
    }
    return nullptr;
}

// The reverse of the table lookup: type and facet lead back to the edge values, and both pictures
// of a straight piece give the same edges. A null piece or an unknown picture gives four zeros.
void MORAK_Map::get_cliff_edges(const VOK_Static_Object* piece, int edges[4]) const {
    std::fill(edges, edges + 4, 0);
    if (!piece) return;
    const int id = piece->get_master_id(), facet = piece->facet;
    for (const MORAK_Cliff_Piece& p : cliff_pieces) {
        if (p.type_id < 0) continue;
        if ((p.type_id == id && p.facet == facet) || (p.alt_type_id == id && p.alt_facet == facet)) {
            std::copy(p.edges, p.edges + 4, edges);
            return;
        }
    }
}

// Places the piece that fits the four edges, owned by player 0. It does not remove a piece already
// in the cell, so callers delete the old one first. Edges with no row in the table place nothing
// and give null.
VOK_Static_Object* MORAK_Map::make_cliff_piece(int cx, int cy, int e0, int e1, int e2, int e3) {
    const MORAK_Cliff_Piece& entry = cliff_entry(e0, e1, e2, e3);
    int type = entry.type_id, facet = entry.facet;
    // The picture is drawn from the world's own generator, wherever the brush is called from.
    VOK_Sim_Scope scope(world ? &world->sim_context() : nullptr);
    if (entry.alt_type_id != -1) {
        const int r = VOK_Random::next();
        // A draw of 16384 or more takes the second picture, since 2 * 16384 = 32768 reaches the
        // limit and 2 * 16383 does not. Only entries with two pictures use up a draw.
        if (2 * r >= 32767) type = entry.alt_type_id, facet = entry.alt_facet;
    }
    if (type < 0) return nullptr;
    const float x = float(3 * cx) + entry.x_offset, y = float(3 * cy) + entry.y_offset;
    VOK_Player* nature = world ? world->get_player(0) : nullptr;
    VOK_Static_Object* piece = nature ? nature->make_object(type, x, y, 0.0f, 0) : nullptr;
    const int tx = static_cast<int>(x), ty = static_cast<int>(y);
    report_rect(tx - 1, ty - 1, tx + 1, ty + 1);
    if (piece) piece->set_facet(static_cast<uint8_t>(facet));
    // The ground under a cliff is cleared even when no piece could be made there.
    if (auto* w = dynamic_cast<MORAK_World*>(world)) w->clear_footprint(w, 0, type, x, y, 1);
    return piece;
}

// Removes the link that the neighbour across this edge has back to the cell, and leaves the cell
// itself alone. The neighbour is deleted and remade with its remaining edges; if it had no other
// link, its cell ends up empty.
void MORAK_Map::cut_cliff_link(int cx, int cy, int edge) {
    int nx = cx, ny = cy;
    switch (edge) {
    case 0: ++nx; break;
    case 1: ++ny; break;
    case 2: --nx; break;
    case 3: --ny; break;
    default: return;
    }
    if (!cell_on_map(nx, ny)) return;
    VOK_Static_Object* piece = find_cliff_piece(nx, ny);
    if (!piece) return;
    int e[4];
    get_cliff_edges(piece, e);
    delete_piece(piece);
    // Edges run 0 for +x, 1 for +y, 2 for -x and 3 for -y, so the facing edge is two further on.
    // Cutting edge 0 of a cell clears edge 2 of the cell to its right.
    e[(edge + 2) % 4] = 0;
    make_cliff_piece(nx, ny, e[0], e[1], e[2], e[3]);
}

// Links edge d of a cell and returns the value it ended with, or 0 for bad arguments. A v of 0
// lets the method choose the value, and any other v is forced. k names the edge the stroke came in
// by, whose link is to be kept, or is -1 when the cell is just being entered.
int MORAK_Map::connect_cliff_cell(int cx, int cy, int d, int v, int k) {
    if (d < 0 || d > 3 || v < -1 || v > 1 || !cell_on_map(cx, cy)) return 0;
    int e[4];
    VOK_Static_Object* piece = find_cliff_piece(cx, cy);
    get_cliff_edges(piece, e);
    // The link exists already and agrees with what was asked, so the cell keeps its piece and
    // picture.
    if (e[d] != 0 && (v == 0 || v == e[d])) return e[d];
    delete_piece(piece);

    auto has_piece = [&] { return cliff_entry(e[0], e[1], e[2], e[3]).type_id >= 0; };
    auto cut_all_but_d = [&] {
        for (int i = 0; i < 4; ++i)
            if (i != d) {
                cut_cliff_link(cx, cy, i);
                e[i] = 0;
            }
    };
    int remembered_edge[2] = {-1, -1}, remembered_value[2] = {0, 0};
    // With no separate entry edge to favour, two other links cannot both stay beside d, as no
    // piece has three edges. They are set aside and tried one at a time below. A single other link
    // stays in e.
    if (k == d || k < 0) {
        int count = 0;
        for (int i = 0; i < 4; ++i)
            if (i != d && e[i] != 0) ++count;
        if (count == 2) {
            int n = 0;
            for (int i = 0; i < 4; ++i)
                if (i != d && e[i] != 0) {
                    remembered_edge[n] = i;
                    remembered_value[n] = e[i];
                    e[i] = 0;
                    ++n;
                }
        }
    } else {
        // The stroke goes from k to d, so all other links are cut at the neighbours, leaving at
        // most k to pair with d.
        for (int i = 0; i < 4; ++i)
            if (i != k) {
                cut_cliff_link(cx, cy, i);
                e[i] = 0;
            }
    }

    if (v != 0) {
        e[d] = v;
        // A remembered link stays only if the table has a piece for it together with d. Say edges
        // 0 and 2 were both 1 and d is 1 with v = 1: {1, 1, 0, 0} has no row, so edge 0 is cut,
        // while {0, 1, 1, 0} has one, so edge 2 stays.
        for (int n = 0; n < 2; ++n) {
            if (remembered_edge[n] < 0) continue;
            e[remembered_edge[n]] = remembered_value[n];
            if (!has_piece()) {
                e[remembered_edge[n]] = 0;
                cut_cliff_link(cx, cy, remembered_edge[n]);
            }
        }
        // Reached with a mismatch when a link still in e does not suit the forced value. Edge d
        // alone has a row for both 1 and -1, so a piece can then be made.
        if (!has_piece()) cut_all_but_d();
    } else {
        // Both orientations, each with the first remembered edge, the second, then alone.
        int restored = -1;
        bool placed = false;
        // The value that suits the kept link wins. Going from edge 2 to edge 1 with e[2] = -1, {0,
        // 1, -1, 0} has no row but {0, -1, -1, 0} has, so the answer is -1.
        for (int value : {1, -1}) {
            e[d] = value;
            for (int n = 0; n < 2 && !placed; ++n) {
                if (remembered_edge[n] < 0) continue;
                e[remembered_edge[n]] = remembered_value[n];
                if (has_piece()) {
                    placed = true;
                    restored = n;
                } else {
                    e[remembered_edge[n]] = 0;
                }
            }
            if (!placed && has_piece()) placed = true;
            if (placed) break;
        }
        if (!placed) {
            e[d] = 1;
            cut_all_but_d();
        }
        // Links that were set aside and not restored still exist on the neighbours' side, so they
        // are cut there to keep both sides in agreement.
        for (int n = 0; n < 2; ++n)
            if (remembered_edge[n] >= 0 && n != restored) cut_cliff_link(cx, cy, remembered_edge[n]);
    }
    // paint_cliff passes this value to the next cell, so the two sides of the shared edge match.
    const int answer = e[d];
    make_cliff_piece(cx, cy, e[0], e[1], e[2], e[3]);
    return answer;
}

void MORAK_Map::remove_cliff(int cx, int cy) {
    VOK_Static_Object* piece = find_cliff_piece(cx, cy);
    if (!piece) return;
    int e[4];
    get_cliff_edges(piece, e);
    for (int i = 0; i < 4; ++i)
        if (e[i] != 0) cut_cliff_link(cx, cy, i);
    // Cutting remakes only the neighbours; this cell's piece is still the one found.
    delete_piece(find_cliff_piece(cx, cy));
}

// One brush step. The first cell of a stroke is only remembered, and pieces appear when the brush
// reaches a second cell and the two are linked. Erasing does not move the stroke's current cell.
bool MORAK_Map::paint_cliff(int x, int y, int, int erase) {
    if (x < 0 || y < 0) return false;
    int cx = x / 3, cy = y / 3;
    // Recorded before the early returns below, so paint_cliff_line can tell that the next segment
    // continues this stroke even when the step changed nothing.
    cliff_last_x = cx;
    cliff_last_y = cy;
    if (cx == cliff_cell_x && cy == cliff_cell_y) return false;
    if (!cell_on_map(cx, cy)) return false;
    if (cliff_cell_x >= 0) {
        // One axis at a time: within the current cell's columns the brush moves vertically.
        if (x >= 3 * cliff_cell_x && x <= 3 * cliff_cell_x + 2) {
            if (y >= 3 * cliff_cell_y && y <= 3 * cliff_cell_y + 2) return false;
            cx = cliff_cell_x;
        } else {
            cy = cliff_cell_y;
        }
    }
    if (cx == cliff_cell_x && cy == cliff_cell_y) return true;
    if (erase) {
        remove_cliff(cx, cy);
    } else if (cliff_cell_x < 0) {
        cliff_cell_x = cx;
        cliff_cell_y = cy;
        cliff_entry_edge = -1;
    } else {
        // First the cell being left gets its exit edge, favouring the edge it was entered by. Then
        // the new cell is linked through the facing edge with the same value. The entry edge must
        // be updated between the two calls.
        const int d = cx > cliff_cell_x ? 0 : cx < cliff_cell_x ? 2 : cy > cliff_cell_y ? 1 : 3;
        const int v = connect_cliff_cell(cliff_cell_x, cliff_cell_y, d, 0, cliff_entry_edge);
        cliff_entry_edge = (d + 2) % 4;
        cliff_cell_x = cx;
        cliff_cell_y = cy;
        connect_cliff_cell(cx, cy, cliff_entry_edge, v, -1);
    }
    return true;
}

bool MORAK_Map::paint_cliff_line(int x0, int y0, int x1, int y1, int a, int erase) {
    if (tiles.empty()) return false;
    const int cx = x0 >= 0 ? x0 / 3 : -1, cy = y0 >= 0 ? y0 / 3 : -1;
    // A segment that does not start in the cell last touched begins a new stroke, so it is not
    // joined to the previous cliff.
    if (cx != cliff_last_x || cy != cliff_last_y)
        cliff_cell_x = cliff_cell_y = cliff_last_x = cliff_last_y = cliff_entry_edge = -1;
    line_walk(x0, y0, x1, y1, [&](int x, int y) { paint_cliff(x, y, a, erase); });
    return true;
}

// ---- flat-only terrains ----

bool MORAK_Map::flat_only_allowed(int x, int y) const {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const VOK_Tile* n = tile_at(x + dx, y + dy);
            if (n && n->slope_shape != 0) return false;
        }
    return true;
}

// Flat-only tiles with a sloped neighbour fall back to terrain 0. It runs before smoothing, which
// then works on the tiles that remain.
void MORAK_Map::clear_sloped_flat_only(int x0, int y0, int x1, int y1) {
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (is_flat_only(tile_at(x, y)->terrain) && !flat_only_allowed(x, y))
                set_tile_terrain(world, x, y, 0, 0, 0);
}

// Repairs flat-only areas until no tile is pinched between them. If T is flat-only the gaps are
// filled with T; otherwise the flat-only tiles around a gap are turned into T. Edge tiles are
// corrected once the shapes have settled.
void MORAK_Map::smooth_flat_only_rect(int x0, int y0, int x1, int y1, int, int T) {
    if (T < 0 || T >= map_terrain_count || !vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return;
    auto marked = [&](int x, int y) {
        const VOK_Tile* n = tile_at(x, y);
        return n && is_flat_only(n->terrain);
    };
    const bool flat_t = is_flat_only(T);
    for (bool changed = true; changed;) {
        changed = false;
        // The rectangle grows by a tile each round, because a change on its border can cause a new
        // conflict just outside.
        x0 = std::max(x0 - 1, 0);
        y0 = std::max(y0 - 1, 0);
        x1 = std::min(x1 + 1, width - 1);
        y1 = std::min(y1 + 1, height - 1);
        for (int pass = 0; pass < 2; ++pass)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    if (marked(x, y)) continue;
                    const auto near = [&](int dx, int dy) { return marked(x + dx, y + dy); };
                    // The first pass catches a tile with flat-only terrain on two opposite sides.
                    // The second applies the engine's wider conflict test to the result of the
                    // first.
                    const bool judged = pass == 0 ? (near(0, -1) && near(0, 1)) || (near(1, 0) && near(-1, 0))
                                                  : vok_smoothing_conflict(near);
                    if (!judged) continue;
                    if (flat_t) {
                        // A gap near a slope stays open. It does not set changed, so it cannot
                        // keep the loop running.
                        if (!flat_only_allowed(x, y)) continue;
                        set_tile_terrain(world, x, y, T, 0, 0);
                        changed = true;
                    } else {
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                if ((dx || dy) && marked(x + dx, y + dy)) {
                                    set_tile_terrain(world, x + dx, y + dy, T, 0, 0);
                                    changed = true;
                                }
                    }
                }
    }
    fix_flat_only_edges(x0, y0, x1, y1, T);
    set_terrain_rect(nullptr, world, x0, y0, x1, y1, T, 0, 0);
}

void MORAK_Map::fix_flat_only_edges(int x0, int y0, int x1, int y1, int T) {
    if (T < 0 || T >= map_terrain_count || !vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return;
    auto any_neighbour = [&](int x, int y, auto test) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const VOK_Tile* n = (dx || dy) ? tile_at(x + dx, y + dy) : nullptr;
                if (n && test(int(n->terrain))) return true;
            }
        return false;
    };
    // Tiles are rewritten as the scan goes, so later tiles see the new terrain. A 33 already
    // turned into 37 no longer counts as shore for the tile after it.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int t = tile_at(x, y)->terrain;
            if (is_flat_only(t)) continue;
            const bool wet = any_neighbour(x, y, is_flat_only);
            int to = t;
            if (!wet) {
                // A dry edge tile goes back to the painted terrain; a flat-only one only on level ground.
                if (t == 2 && (!is_flat_only(T) || flat_only_allowed(x, y))) to = T;
            } else if (t == 2) {
                if (any_neighbour(x, y, shore_group)) to = 37;
            } else if (shore_group(t) || t == 35 || t == 37) {
                to = 37;
            } else {
                to = 2;
            }
            if (to != t) set_tile_terrain(world, x, y, to, 0, 0);
        }
}

// ---- brushes ----

bool MORAK_Map::paint_terrain(int x, int y, int radius, int terrain) {
    // Only an unknown terrain number gives false. A brush wholly off the map gives true, and so
    // does one where flat-only terrain was refused on tiles near slopes.
    if (terrain < 0 || terrain >= map_terrain_count) return false;
    int x0 = x - radius, y0 = y - radius, x1 = x + radius, y1 = y + radius;
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return true;
    const bool flat = is_flat_only(terrain);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            if (!flat || flat_only_allowed(tx, ty)) set_tile_terrain(world, tx, ty, terrain, 0, 0);
    return true;
}

bool MORAK_Map::paint_terrain_line(int x0, int y0, int x1, int y1, int brush_size, int terrain) {
    if (!VOK_Map::paint_terrain_line(x0, y0, x1, y1, brush_size, terrain)) return false;
    // The margin of 2 beyond the brush takes in the tiles around the stroke, whose edges may no
    // longer fit.
    const int g = brush_size + 2;
    smooth_flat_only_rect(std::min(x0, x1) - g, std::min(y0, y1) - g, std::max(x0, x1) + g, std::max(y0, y1) + g,
                          0, terrain);
    return true;
}

bool MORAK_Map::paint_elevation_line(int x0, int y0, int x1, int y1, int brush_size, int level) {
    if (!VOK_Map::paint_elevation_line(x0, y0, x1, y1, brush_size, level)) return false;
    // The level is added to the margin because slopes can reach further out the higher the ground
    // is: brush size 1 at level 3 repairs 6 tiles beyond the line.
    const int g = brush_size + level + 2;
    const int a = std::min(x0, x1) - g, b = std::min(y0, y1) - g, c = std::max(x0, x1) + g, d = std::max(y0, y1) + g;
    clear_sloped_flat_only(a, b, c, d);
    smooth_flat_only_rect(a, b, c, d, 0, 0);
    return true;
}

bool MORAK_Map::paste_area_line(int x0, int y0, int x1, int y1) {
    if (!copy_buffer || tiles.empty()) return false;
    // Starts as the single first point, and each paste along the line gets the same four bounds.
    // The repairs then run once over the whole stroke, widened by one tile.
    int rx0 = x0, ry0 = y0, rx1 = x0, ry1 = y0;
    line_walk(x0, y0, x1, y1, [&](int x, int y) { paste_area(x, y, &rx0, &ry0, &rx1, &ry1); });
    rx0 -= 1, ry0 -= 1, rx1 += 1, ry1 += 1;
    if (!vok_order_and_clamp_rect(rx0, ry0, rx1, ry1, width, height)) return true;
    report_rect(rx0, ry0, rx1, ry1);
    fix_elevation_rect(rx0, ry0, rx1, ry1, 8);
    fix_elevation_rect(rx0, ry0, rx1, ry1, 0);
    // Flat-only repair comes after the elevation fixes because it judges tiles by the slopes
    // around them.
    clear_sloped_flat_only(rx0, ry0, rx1, ry1);
    smooth_flat_only_rect(rx0, ry0, rx1, ry1, 0, 0);
    return true;
}

// ---- objects by level ----

void MORAK_Map::delete_level_objects_clamped(int x0, int y0, int x1, int y1, int type_code) {
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return;
    delete_level_objects(x0, y0, x1, y1, type_code);
}

// Removes the objects in the rectangle whose master has this type code. After the clamp each tile
// exists, so tile_at is used without a test.
void MORAK_Map::delete_level_objects(int x0, int y0, int x1, int y1, int type_code) {
    // Clamped as the clamped form does: a rectangle off the map names no tiles.
    if (!vok_order_and_clamp_rect(x0, y0, x1, y1, width, height)) return;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            VOK_Tile* t = tile_at(x, y);
            for (int k = 0; k < t->object_count;) {
                const VOK_Static_Object* o = t->objects[k];
                if (o->master && o->master->type_code == type_code)
                    delete_tile_object(t, k); // the last entry takes slot k
                else
                    ++k;
            }
        }
}

// ---- random map launch ----

bool MORAK_Map::builtin_script(int map_type, const char** script, int* resource) {
    for (const Builtin_Script& b : builtin_scripts)
        if (b.map_type == map_type) {
            if (script) *script = b.script;
            if (resource) *resource = b.resource;
            return true;
        }
    return false;
}

std::unique_ptr<VOK_Random_Map_Script_Module> MORAK_Map::make_script_module(const char* script_name,
                                                                           int resource_number) {
    return std::make_unique<MORAK_Random_Map_Script_Module>(script_name, resource_number);
}

bool MORAK_Map::generate_numeric_map(VOK_Game_World* w, int new_width, int new_height, int map_type,
                                     int value) {
    // The tech level is handed over before the engine starts generating. Without a generator of
    // the game's class this step is skipped.
    if (auto* g = dynamic_cast<MORAK_Random_Map_Generator*>(generator.get()))
        g->starting_tech_level = hooks_->get_starting_tech_level();
    return VOK_Map::generate_numeric_map(w, new_width, new_height, map_type, value);
}

bool MORAK_Map::generate_script_map(int new_width, int new_height, const char* script_name, int,
                                    int player_count_override) {
    return run_generation(new_width, new_height, 0, script_name, 0, 0, player_count_override);
}

// Tells the hooks the script name and checksum, chooses between a built-in script and a custom
// file, and runs the module. A built-in map type still runs when the given name is refused, as its
// script comes from a resource.
void MORAK_Map::run_script_module(const char* script_name, int player_count_override) {
    // The name comes from the host or the editor: only a bare, bounded name becomes a file name.
    const char* name = script_name ? script_name : "";
    const bool bare = std::strlen(name) <= script_name_limit && plat_is_bare_name(name);
    const std::string file_name = bare ? std::string(name) + ".rms" : std::string();
    // A refused name is passed on as an empty one with checksum 0, so the checksum lookup never
    // sees the raw name.
    hooks_->set_rms_name(bare ? name : "");
    hooks_->setFileChecksum(bare ? hooks_->getRMSChecksum(name) : 0);

    const char* script = nullptr;
    int resource = -1;
    if (!builtin_script(hooks_->get_map_type(), &script, &resource)) {
        // This points into file_name, which must therefore stay alive until the module has
        // finished.
        script = file_name.c_str();
        resource = -1;
    }
    launched_script = script;
    launched_resource = resource;
    // A refused custom name reads nothing: the map stays as the protocol made it.
    if (resource == -1 && !bare) return;

    auto module = make_script_module(script, resource);
    if (!module) return;
    if (player_count_override > 0 && world) {
        const int32_t saved = world->option_player_count;
        // Never more players than the world holds (its players 1..n).
        world->option_player_count = std::min(player_count_override, std::max(world->player_count() - 1, 0));
        module->generate(this);
        world->option_player_count = saved;
    } else {
        module->generate(this);
    }
}
