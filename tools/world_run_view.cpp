/*
 * Turns world-run's view options into a drawn picture of the world. The option readers check the
 * text of the arguments and fill a World_Run_View_Options, which World_Run_View copies and then
 * works from. Its methods run in a fixed order: apply_terrain before the units are placed, prepare
 * once they are there, after_step following each world step. prepare builds the draw system, the
 * draw area and the view's settings in Impl, and after_step relies on them when the chosen step
 * arrives. World_Run_Archives stands apart and keeps the picture archives open for as long as it
 * lives.
 */
#include "tools/world_run_view.h"

#include "Engine/foundation/resource_file.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "Engine/view/main_view.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/view/morak_main_view.h"
#include "Game/world/game_map_install.h"
#include "Game/world/morak_world.h"
#include "tools/palette_text.h"
#include "tools/text_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The constructor and destructor of World_Run_Archives both walk this list, so a name added here
// is opened and closed alike.
const char* const archive_names[] = {"sounds.drs",   "sounds_x1.drs",  "graphics.drs",   "graphics_x1.drs", "terrain.drs",
                                     "terrain_x1.drs", "interfac.drs", "interfac_x1.drs", "gamedata_x1.drs"};

// Keeps the trailing slash, so callers append file names directly: "data/x.dat" gives "data/", and
// a bare "x.dat" gives "./".
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Accepts a whole decimal number within lo..hi. The end pointer must reach the terminating zero,
// so "12x" fails, and the empty string is refused separately because strtoll stops at its end too.
// A number too large for long long is clamped by strtoll and then fails any narrower range. v is
// written even when the result is false.
bool parse_int(const std::string& s, long long lo, long long hi, long long& v) {
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end && *end == 0 && v >= lo && v <= hi;
}

// Same rules as parse_int. "nan" parses but fails both comparisons, and "inf" fails the upper
// bound, so a finite range lets only finite values through.
bool parse_float(const std::string& s, float lo, float hi, float& v) {
    char* end = nullptr;
    v = std::strtof(s.c_str(), &end);
    return !s.empty() && end && *end == 0 && v >= lo && v <= hi;
}

} // namespace

// Without --shot the options stay as they are and the result is true, which leaves shot_step at -1
// and no shot is taken.
bool world_run_take_shot(std::vector<std::string>& args, World_Run_View_Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--shot") continue;
        long long k = 0;
        // The length test comes first and guards the reads of the two following arguments. A file
        // name starting with '-' is refused, so that in "--shot 50 --view" the next option is not
        // swallowed as the name.
        if (i + 2 >= args.size() || !parse_int(args[i + 1], 0, 100000000, k) || args[i + 2].empty() ||
            args[i + 2][0] == '-') {
            error = "--shot needs a step number and a file name";
            return false;
        }
        o.shot_step = k;
        o.shot_file = args[i + 2];
        // Removes the option and both its values, so the arguments after it close up: "--shot 50
        // a.bmp --detail 2" leaves "--detail 2". Returning at once matters, since the loop's index
        // no longer fits the shortened list.
        args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i) + 3);
        return true;
    }
    return true;
}

bool world_run_view_options(const std::map<std::string, std::string>& opt, World_Run_View_Options& o,
                            std::string& error) {
    if (auto it = opt.find("--view"); it != opt.end()) {
        std::vector<std::string> parts;
        size_t start = 0;
        // Splits at every comma and keeps empty parts, so "10,20,640,480" gives four, while a
        // trailing comma gives a fifth, empty one and fails the count below.
        for (;;) {
            const size_t comma = it->second.find(',', start);
            parts.push_back(it->second.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        long long w = 0, h = 0;
        // The count is tested before any part is read. The position may lie outside the map, as
        // negative values are allowed, and has_view is set only once all four parts are good.
        if (parts.size() != 4 || !parse_float(parts[0], -300.0f, 600.0f, o.view_x) ||
            !parse_float(parts[1], -300.0f, 600.0f, o.view_y) || !parse_int(parts[2], 96, 4096, w) ||
            !parse_int(parts[3], 48, 4096, h)) {
            error = "--view needs X,Y,W,H: a map position and a size of 96 x 48 to 4096 x 4096 pixels";
            return false;
        }
        o.has_view = true;
        o.width = int(w);
        o.height = int(h);
    }
    long long v = 0;
    if (auto it = opt.find("--detail"); it != opt.end()) {
        if (!parse_int(it->second, 0, 3, v)) {
            error = "--detail needs a level from 0 to 3";
            return false;
        }
        o.detail = int(v);
    }
    if (auto it = opt.find("--viewer"); it != opt.end()) {
        if (!parse_int(it->second, 0, 8, v)) {
            error = "--viewer needs a player number from 0 to 8";
            return false;
        }
        o.viewer = int(v);
        // Recorded apart from the number because player 1 is also the default: prepare must tell
        // "--viewer 1" from no option at all in a run that draws nothing.
        o.viewer_given = true;
    }
    if (auto it = opt.find("--terrain"); it != opt.end()) o.terrain_file = it->second;
    if (auto it = opt.find("--input"); it != opt.end()) o.input_file = it->second;
    o.editor = opt.count("--editor") > 0;
    o.screen = opt.count("--screen") > 0;
    // Tested after --input has been read above, as both this check and the one for --editor depend
    // on input_file.
    if (o.screen && o.input_file.empty()) {
        error = "--screen needs --input";
        return false;
    }
    if (o.editor && o.input_file.empty()) {
        error = "--editor needs --input";
        return false;
    }
    if (auto it = opt.find("--place"); it != opt.end()) {
        if (!parse_int(it->second, 0, 32767, v)) {
            error = "--place needs a master type number from 0 to 32767";
            return false;
        }
        o.place_type = int(v);
    }
    return true;
}

// Remembers in open_ whether anything was opened, so that the destructor closes archives only for
// a run that wanted them.
World_Run_Archives::World_Run_Archives(bool wanted, const std::string& data_file) : open_(wanted) {
    if (!wanted) return;
    const std::string folder = folder_of(data_file);
    for (const char* name : archive_names)
        VOK_Resource_File::open_archive(name, "tkvf", folder.c_str(), 1);
}

World_Run_Archives::~World_Run_Archives() {
    if (open_)
        for (const char* name : archive_names)
            VOK_Resource_File::close_archive(name);
}

// Member order matters: members are destroyed in reverse, so the view goes before the area it was
// set up with, and the area before the draw system it was initialised on. The world is held by
// reference and must outlive this object.
struct World_Run_View::Impl {
    VOK_Game_World& world;
    World_Run_View_Options o;
    std::string folder;
    VOK_Draw_System ds;
    std::unique_ptr<VOK_Draw_Area> area;
    // The game's main view when a game world runs, else the engine's.
    std::unique_ptr<VOK_Main_View> v;
    uint8_t rgb[768] = {};
    PALETTEENTRY entries[256] = {};
    Impl(VOK_Game_World& w, const World_Run_View_Options& opt, const std::string& data_file)
        : world(w), o(opt), folder(folder_of(data_file)) {
        // The kind of view follows the world's actual class, so the choice is made once here and
        // holds for the whole run.
        if (dynamic_cast<MORAK_World*>(&w))
            v = std::make_unique<MORAK_Main_View>();
        else
            v = std::make_unique<VOK_Main_View>();
    }
};

World_Run_View::World_Run_View(VOK_Game_World& world, const World_Run_View_Options& o, const std::string& data_file)
    : impl_(std::make_unique<Impl>(world, o, data_file)) {}

const std::string& World_Run_View::data_folder() const {
    return impl_->folder;
}

// Takes the world away from the view before Impl and its members are destroyed.
World_Run_View::~World_Run_View() { impl_->v->set_world(nullptr); }

bool World_Run_View::apply_terrain(std::string& error) {
    const World_Run_View_Options& o = impl_->o;
    VOK_Map* map = impl_->world.map.get();
    // A run without view options, or a world without a map, passes through unchanged. With --shot
    // or --input alone the ground pictures below are still loaded, although no terrain file is
    // laid.
    if (!o.wanted() || !map) return true;
    // The terrain tables and their pictures, as the game reads them from its data folder.
    if (!morak_load_ground_pictures(*map, impl_->folder, error)) return false;
    if (o.terrain_file.empty()) return true;
    std::string text;
    if (!map || !read_file(o.terrain_file, text)) {
        error = "cannot read " + o.terrain_file;
        return false;
    }
    std::vector<std::string> rows;
    // Empty lines are dropped, so blank lines at the end of the file do not count as map rows.
    for (const std::string& line : split_lines(text))
        if (!line.empty()) rows.push_back(line);
    if (int(rows.size()) != map->height) {
        error = o.terrain_file + " must hold one row a map row (" + std::to_string(map->height) + ")";
        return false;
    }
    // Tiles are written as the rows are read. A bad row further down therefore returns false with
    // the rows above it already changed, and the map should not be used after that.
    for (int y = 0; y < map->height; ++y) {
        if (int(rows[size_t(y)].size()) != map->width) {
            error = "row " + std::to_string(y) + " of " + o.terrain_file + " is not " + std::to_string(map->width) +
                    " tiles long";
            return false;
        }
        for (int x = 0; x < map->width; ++x) {
            const char ch = rows[size_t(y)][size_t(x)];
            int terrain = 0, level = 0;
            // The character gives terrain and level together: '7' is terrain 7 at level 0, 'c' is
            // terrain 2 at level 1, 'J' is terrain 9 at level 2.
            if (ch >= '0' && ch <= '9')
                terrain = ch - '0';
            else if (ch >= 'a' && ch <= 'j')
                terrain = ch - 'a', level = 1;
            else if (ch >= 'A' && ch <= 'J')
                terrain = ch - 'A', level = 2;
            else {
                error = "row " + std::to_string(y) + " of " + o.terrain_file + " holds '" + std::string(1, ch) +
                        "', which is no terrain";
                return false;
            }
            VOK_Tile* t = map->tile_at(x, y);
            t->terrain = uint8_t(terrain);
            t->elevation = uint8_t(level);
        }
    }
    // A pass of its own, after the loop above, so that each shape is computed when every tile has
    // its final level. The overlap flags and screen positions follow once all shapes are stored.
    for (int y = 0; y < map->height; ++y)
        for (int x = 0; x < map->width; ++x)
            map->tile_at(x, y)->slope_shape = uint8_t(map->compute_tile_shape(x, y));
    for (int y = 0; y < map->height; ++y)
        for (int x = 0; x < map->width; ++x)
            map->update_overlap_flag(x, y);
    map->compute_screen_positions();
    // The obstruction grids take the scene's terrain classes, as the path finders read them.
    impl_->world.make_passability_maps();
    impl_->world.prepare_path_finding();
    return true;
}

bool World_Run_View::prepare(std::string& error) {
    Impl& m = *impl_;
    const World_Run_View_Options& o = m.o;
    // A run that neither draws nor names a viewer leaves the world's viewed_player alone. With
    // --viewer but no drawing, the player is still checked and set, and the work stops before any
    // surface is made.
    if (!o.drawn() && !o.viewer_given) return true;
    VOK_Player* p = m.world.get_player(o.viewer);
    if (!p) {
        error = "--viewer " + std::to_string(o.viewer) + ": the game has no such player";
        return false;
    }
    // The viewing player is the world's too, drawn or not: what only the viewer's eyes decide (the
    // ground shown, sounds heard) follows it, while the simulation must come out the same.
    m.world.viewed_player = int16_t(o.viewer);
    if (!o.drawn()) return true;
    std::string text, why;
    Palette palette;
    // The palette is looked for in the parent of the data folder, not in the folder itself.
    if (!read_file(m.folder + "../palette.pal", text) || !parse_text_palette(text, palette, why)) {
        error = "cannot read the palette beside " + m.folder;
        return false;
    }
    // The same colours are kept in two layouts: rgb is flat, three bytes a colour, so colour 5
    // fills bytes 15 to 17, and is what the view and palette() use; entries is the form the draw
    // area takes.
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k)
            m.rgb[3 * i + k] = palette.colours[size_t(i)][size_t(k)];
        m.entries[i] = {palette.colours[size_t(i)][0], palette.colours[size_t(i)][1], palette.colours[size_t(i)][2], 0};
    }
    // A size that is no display mode (1152 x 864) draws as a window of that size does.
    if (m.ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw, VOK_Draw_System::display_full_screen,
                  o.width, o.height, 0) != 1 &&
        m.ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw, VOK_Draw_System::display_windowed,
                  o.width, o.height, 0) != 1) {
        error = "cannot make a drawing surface";
        return false;
    }
    m.area = std::make_unique<VOK_Draw_Area>("Shot", 1);
    m.area->init(&m.ds, o.width, o.height, 0, 0);
    m.area->set_palette(m.entries);
    // The loader below captures its own copy of the folder, so it does not depend on this
    // function's locals when the view calls it later.
    const std::string folder = m.folder;
    m.v->setup(m.area.get(), nullptr, 0, 0, o.width, o.height, 0, 1, "bordline",
              [folder](const char* name, std::vector<uint8_t>& out) { return read_file(folder + name, out); });
    m.v->set_palette(m.rgb);
    m.v->options.detail = o.detail;
    // The world's own clock: flashes and pulsing outlines follow the run, not the machine.
    VOK_Game_World* w = &m.world;
    m.v->options.clock = [w] { return w->world_time; };
    // Fog of war as the viewing player has it: where the run gives its players visibility maps (a
    // battle or an economy, as in play) the shot shows what the viewer sees, what it saw once (fog)
    // and what it never saw (black). Without one every tile counts as explored and is drawn plainly.
    if (m.world.map) m.world.map->set_fog_of_war(p->visible_map ? 1 : 0);
    m.world.viewed_player = int16_t(o.viewer);
    m.v->set_world(&m.world);
    m.v->set_player(p);
    const VOK_Map* map = m.world.map.get();
    // Without --view the player looks at the middle of the map: on a 64 x 64 map that is 32.0,
    // 32.0.
    p->view_x = o.has_view ? o.view_x : float(map->width) / 2.0f;
    p->view_y = o.has_view ? o.view_y : float(map->height) / 2.0f;
    // Checked only now because the type must exist for this particular player, which the option
    // reader cannot know.
    if (o.place_type >= 0) {
        if (!p->get_master_type(o.place_type)) {
            error =
                "--place " + std::to_string(o.place_type) + ": the viewing player has no such master type";
            return false;
        }
        m.v->options.mouse_mode = 1;
        m.v->options.placement_type = o.place_type;
        const int cx = o.width / 2, cy = o.height / 2;
        // Stands in for a real pointer by reporting a fixed place: for a 640 x 480 view that is
        // 320, 240.
        m.v->options.cursor = [cx, cy](int& x, int& y) {
            x = cx;
            y = cy;
            return true;
        };
    }
    return true;
}

// The view exists from construction on, so the area, made only in prepare, serves as the sign that
// it has been set up.
VOK_Main_View* World_Run_View::main_view() {
    return impl_->area ? impl_->v.get() : nullptr;
}

const uint8_t* World_Run_View::palette() const {
    return impl_->rgb;
}

VOK_Draw_Area* World_Run_View::area() {
    return impl_->area.get();
}

bool World_Run_View::after_step(long long step, std::string& error) {
    Impl& m = *impl_;
    // With shot_step at -1 no step from 0 upwards matches. A matching step needs a prepare that
    // succeeded, because the area used below is made there.
    if (step != m.o.shot_step) return true;
    if (draw_hook)
        draw_hook();
    else
        m.v->draw();
    // Given again after the drawing, which may have gone through draw_hook, so that the snapshot
    // is taken with the palette loaded in prepare.
    m.area->set_palette(m.entries);
    if (!take_snapshot(m.area.get(), m.o.shot_file.c_str())) {
        error = "cannot write " + m.o.shot_file;
        return false;
    }
    return true;
}
