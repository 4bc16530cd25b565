#pragma once
// The map the game uses: the engine map with cliffs built from pieces on a grid of 3 x 3-tile cells
// (the editor's cliff brush and the generators lay them along lines), the rules that keep the
// flat-only terrains (1, 4, 22, 23) on level ground with clean edges after every terrain, elevation
// or paste stroke, deleting objects by level, and the random map launch by map type.
//
// Cliff cells: cell (cx, cy) covers tiles 3cx..3cx+2 by 3cy..3cy+2 and holds at most one piece, an
// object of the nature player of type 264..273 on one of its inner tiles. Its edges are 0 towards
// cx + 1, 1 towards cy + 1, 2 towards cx - 1, 3 towards cy - 1; an edge value is 0 (no cliff), 1 or
// -1 (a cliff crosses it; the sign is its orientation). The piece table, indexed by the four edge
// values, names the type and facet that draws each joinable combination.
//
// What the map needs of the game application comes through MORAK_Game_Services, neutral until the
// application installs its own.
#include "Engine/map/map.h"
#include "Engine/randommap/random_map_generator.h"
#include "Game/world/morak_game_services.h"

#include <cstdint>
#include <memory>
#include <string>

// One entry of the cliff piece table.
struct MORAK_Cliff_Piece {
    int32_t type_id = -1;
    int32_t facet = -1;
    int32_t alt_type_id = -1;
    int32_t alt_facet = -1;
    int32_t edges[4] = {0, 0, 0, 0};
    float x_offset = 0.0f;
    float y_offset = 0.0f;
};

// The script module the game map launches: it finds its 'bina' resource (a number other than -1)
// or its script file "random\<name>" and makes the map from it for the map's world. The game setup
// (map type, map size, team placement, game type, starting resources) comes from the game map's hooks;
// its parser defines the setup's labels (map size, team placement, game type, starting resources), and
// a terrain record for terrain 1 (water) is painted on flat ground only.
class MORAK_Random_Map_Script_Module : public VOK_Random_Map_Script_Module {
  public:
    MORAK_Random_Map_Script_Module(const char* script_name, int resource_number);
    int generate(VOK_Map* map) override;
    void register_commands() override;
    void handle_terrain(int command) override;
    // Unless the setup places teams by the engine's rule, allied players sit next to each other on
    // the outline, each land jittered a little along and across it.
    void place_player_lands() override;
    // 1 when the resource or the file was there.
    int found = 0;
};

class MORAK_Map : public VOK_Map {
  public:
    static constexpr int cliff_first_type = 264;
    static constexpr int cliff_last_type = 273;
    // Longest script name the launch accepts: "random\" + name + ".rms" stays within a 260-byte path.
    static constexpr size_t script_name_limit = 248;

    // construction
    MORAK_Map();
    ~MORAK_Map() override;
    // The engine's stream form (with the flag, the generator's definitions after the block), then the brush fields and
    // the piece table; null when the engine refuses the block.
    static std::unique_ptr<MORAK_Map> MORAK_Map_from_stream(int stream, VOK_Sound* const* sounds,
                                                            int sound_count, int generator_flag,
                                                            VOK_Game_World* world);
    // The engine's text form; the brush fields and piece table as the stream form fills them.
    static std::unique_ptr<MORAK_Map> MORAK_Map_from_text(const char* border_file, const char* ignored,
                                                          const char* terrain_file, int tile_width,
                                                          int tile_height, int elevation_height,
                                                          VOK_Sound* const* sounds, int sound_count);

    // engine operations the game map changes
    bool paint_terrain(int x, int y, int radius, int terrain) override;
    bool paint_terrain_line(int x0, int y0, int x1, int y1, int brush_size, int terrain) override;
    bool paint_elevation_line(int x0, int y0, int x1, int y1, int brush_size, int level) override;
    bool paint_cliff(int x, int y, int a, int erase) override;
    bool paint_cliff_line(int x0, int y0, int x1, int y1, int a, int erase) override;
    bool paste_area_line(int x0, int y0, int x1, int y1) override;
    // The engine's text form of the numeric definitions, varied by the game's generator.
    bool make_generator(const char* land_file, const char* terrain_file, const char* object_file,
                        const char* map_list_file) override;
    using VOK_Map::generate_script_map;
    // The engine's numeric generation, the game's generator taking the setup's starting tech level.
    bool generate_numeric_map(VOK_Game_World* w, int new_width, int new_height, int map_type,
                              int value) override;
    // The engine protocol around the built-in script of the game's map type (else the named file).
    // A script name that is not a bare name of at most script_name_limit bytes reads nothing: its
    // checksum is 0 and a custom map stays terrain 0, with the same draws of the generator.
    bool generate_script_map(int new_width, int new_height, const char* script_name, int ignored,
                             int player_count_override) override;
    std::unique_ptr<VOK_Random_Map_Script_Module> make_script_module(const char* script_name,
                                                                     int resource_number) override;

    // objects by level
    // Deletes every object whose master has the type code on the tiles of the rectangle (clamped to
    // the map, so a rectangle partly or wholly off the map is safe in both forms).
    virtual void remove_cliff(int cx, int cy);
    virtual void delete_level_objects_clamped(int x0, int y0, int x1, int y1, int type_code);
    virtual void delete_level_objects(int x0, int y0, int x1, int y1, int type_code);

    // cliffs
    VOK_Static_Object* find_cliff_piece(int cx, int cy);
    // The piece's four edge values; zeros for none or a picture the table does not hold.
    void get_cliff_edges(const VOK_Static_Object* piece, int edges[4]) const;
    VOK_Static_Object* make_cliff_piece(int cx, int cy, int e0, int e1, int e2, int e3);
    void cut_cliff_link(int cx, int cy, int edge);
    int connect_cliff_cell(int cx, int cy, int edge, int value, int kept_edge);
    const MORAK_Cliff_Piece& cliff_entry(int e0, int e1, int e2, int e3) const;
    static int cliff_index(int e0, int e1, int e2, int e3) { return e0 * 64 + e1 * 16 + e2 * 4 + e3 + 85; }

    // flat-only terrains
    static bool is_flat_only(int terrain) { return terrain == 1 || terrain == 4 || terrain == 22 || terrain == 23; }
    bool flat_only_allowed(int x, int y) const;
    void clear_sloped_flat_only(int x0, int y0, int x1, int y1);
    void smooth_flat_only_rect(int x0, int y0, int x1, int y1, int ignored, int terrain);
    void fix_flat_only_edges(int x0, int y0, int x1, int y1, int terrain);

    // the game application's answers (never null)
    void set_game_hooks(MORAK_Game_Services* hooks);
    MORAK_Game_Services* game_hooks() const { return hooks_; }
    // The launch table: the built-in script and resource of a map type; false for any other type.
    static bool builtin_script(int map_type, const char** script, int* resource);
    // What the last launch chose (tools print it).
    std::string launched_script;
    int32_t launched_resource = -1;

    // the cliff brush
    int32_t cliff_cell_x = -1;
    int32_t cliff_cell_y = -1;
    int32_t cliff_last_x = -1;
    int32_t cliff_last_y = -1;
    int32_t cliff_entry_edge = -1;
    MORAK_Cliff_Piece cliff_pieces[256];

  protected:
    void run_script_module(const char* script_name, int player_count_override) override;

  private:
    void init_cliff_fields();
    bool cell_on_map(int cx, int cy) const;
    void report_rect(int x0, int y0, int x1, int y1);
    void delete_piece(VOK_Static_Object* piece);
    MORAK_Game_Services* hooks_;
};
