// The computer players' standard script files, written out of the resource archives, and the
// export of the map to a flat file.
#include "Engine/foundation/resource_file.h"
#include "Engine/map/map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/world/morak_game_services.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstring>
#include <string>

namespace {

// The files of script resources 60001 to 60056, in number order.
constexpr const char* script_names[MORAK_World::ai_script_count] = {"age-advancement",
                                                                    "aggressive",
                                                                    "airbase",
                                                                    "animal",
                                                                    "attack",
                                                                    "building-count",
                                                                    "carbon",
                                                                    "cheats",
                                                                    "civ-loads",
                                                                    "combat-arm",
                                                                    "constants",
                                                                    "deathmatch",
                                                                    "defensive",
                                                                    "difficulty-loads",
                                                                    "dip-boomer",
                                                                    "dip-bully",
                                                                    "dip-feeder",
                                                                    "diplomacy",
                                                                    "fishboat",
                                                                    "food",
                                                                    "fortress",
                                                                    "ground",
                                                                    "groups",
                                                                    "heavy-weapons",
                                                                    "homebase",
                                                                    "init-goals",
                                                                    "vessir-temple",
                                                                    "map-loads",
                                                                    "map-specs",
                                                                    "mech-factory",
                                                                    "military-population",
                                                                    "monument",
                                                                    "no-diplomacy",
                                                                    "nova",
                                                                    "ore",
                                                                    "population",
                                                                    "randomgame",
                                                                    "research-center",
                                                                    "research",
                                                                    "rush",
                                                                    "shipyard",
                                                                    "sn-gather",
                                                                    "sn-homebase",
                                                                    "sn-soldiers",
                                                                    "spaceport",
                                                                    "supplement",
                                                                    "tower",
                                                                    "troop-center",
                                                                    "war-center",
                                                                    "warboat-island",
                                                                    "warboat",
                                                                    "wonder-kill",
                                                                    "wonder-rush",
                                                                    "resign",
                                                                    "escrow",
                                                                    "military-population-hard"};

// Relative on purpose: ai_script_path passes the joined name to plat_user_path to get the place on
// disk.
constexpr const char* script_folder = "data\\load";

// Appends four bytes, low byte first, so the exported file is the same on every machine; 258
// becomes 02 01 00 00.
void put32(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}

void put_float(std::vector<uint8_t>& out, float f) {
    // Carries the float's bits unchanged through put32, so a position loses no precision in the
    // file.
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(out, bits);
}

} // namespace

// The names are built once, on the first call, and the vector never changes afterwards, so the
// returned pointers stay valid until the program ends. Index 0 gives
// "data\load\age-advancement.per"; an index outside the table gives null.
const char* MORAK_World::ai_script_file_name(int index) {
    static const auto names = [] {
        std::vector<std::string> v;
        for (const char* n : script_names)
            v.push_back(std::string(script_folder) + "\\" + n + ".per");
        return v;
    }();
    return index >= 0 && index < ai_script_count ? names[static_cast<size_t>(index)].c_str() : nullptr;
}

std::string MORAK_World::ai_script_path(int index) {
    const char* name = ai_script_file_name(index);
    // An index without a name becomes an empty path, which register_ai_scripts takes as a reason
    // to skip.
    return name ? plat_user_path(name) : std::string();
}

// Writes the script files that are not there yet and returns how many it put in place. A script
// that can't be loaded or written is passed over and the rest still go ahead, so a low count can
// mean files already present as well as failures.
int MORAK_World::register_ai_scripts() {
    int written = 0;
    for (int i = 0; i < ai_script_count; ++i) {
        const std::string path = ai_script_path(i);
        // An existing file is kept as it is, so a script the player has changed survives, and
        // repeated calls cost little more than these checks.
        if (path.empty() || plat_file_exists(path.c_str())) continue;
        int own = -1;
        int32_t size = 0;
        // Resource numbers run in step with script_names, so a name inserted in the middle would
        // pair all later files with the wrong resource.
        const uint8_t* data = VOK_Resource_File::load(RESOURCE_BINA, static_cast<uint32_t>(ai_script_first_resource + i),
                                                      &own, &size);
        if (!data) continue;
        // Put in place only when whole, and never over a file of that name, not even one made
        // meanwhile.
        const int fd = plat_replace_begin(path.c_str());
        bool ok = fd >= 0;
        // A resource of size 0 skips the write but still counts as good, which leaves an empty
        // file in place.
        if (ok && size > 0) ok = plat_file_write(fd, data, static_cast<size_t>(size));
        // Released here, after the last use of the bytes and before the outcome is examined, so
        // that a failed open or write frees them too.
        VOK_Resource_File::free_data(data, own);
        if (fd >= 0) {
            // Each replacement that was begun is ended one way or the other: committed when the
            // write went through, aborted when not. The commit's own result replaces ok, so a file
            // refused at that point isn't counted.
            if (ok)
                ok = plat_replace_commit_new(fd);
            else
                plat_replace_abort(fd);
        }
        written += ok ? 1 : 0;
    }
    return written;
}

void MORAK_World::create_ai_shared_data() {
    ai_shared.create_rule_system(this);
}

void MORAK_World::reload_ai_scripts() {
    // The order matters: symbols are defined and missing files written before any player loads its
    // script.
    ai_shared.define_script_symbols();
    register_ai_scripts();
    // Starts at 1, leaving out player 0, which export_map_bytes treats as gaia. Players that
    // aren't MORAK_Players are skipped.
    for (int i = 1; i < player_count(); ++i)
        if (auto* p = dynamic_cast<MORAK_Player*>(get_player(i))) p->load_ai_script();
}

void MORAK_World::start_ai_scripts() {
    // With a rule system the scripts are loaded for the players at once. Without one, the files
    // are merely written out, and only if some player is run by the computer.
    if (ai_shared.has_rule_system()) {
        reload_ai_scripts();
        return;
    }
    for (int i = 1; i < player_count(); ++i)
        if (const VOK_Player* p = get_player(i); p && p->is_computer_player()) {
            // One computer player is enough, because the call writes the files for all of them;
            // hence the return straight after.
            register_ai_scripts();
            return;
        }
}

// Builds the flat file in memory: height, width and terrain count, the terrain list, one terrain
// byte per tile, the corner elevations, then the marked objects. A missing or empty map gives an
// empty vector, which export_map treats as failure.
std::vector<uint8_t> MORAK_World::export_map_bytes() const {
    std::vector<uint8_t> out;
    const VOK_Map* m = map.get();
    if (!m || m->width <= 0 || m->height <= 0 || m->tiles.empty()) return out;
    const int w = m->width, h = m->height;
    // Height goes before width, and further down y before x; a reader must take them in that
    // order.
    put32(out, h);
    put32(out, w);
    put32(out, map_terrain_count);
    for (const VOK_Terrain_Type& t : m->terrains) {
        // The flag byte tells the reader whether a name follows: an enabled terrain takes 14
        // bytes, a disabled one takes 1.
        out.push_back(t.enabled ? 1 : 0);
        if (!t.enabled) continue;
        char name[13] = {};
        // Always 13 bytes without regard to a terminator, so the name field has a fixed width.
        std::memcpy(name, t.name, sizeof name);
        out.insert(out.end(), name, name + sizeof name);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(m->tile_at(x, y)->terrain);
    // Elevation at the tile corners: each row once more at its end, and the last row twice.
    for (int y = 0; y <= h; ++y) {
        // There is one more corner than tiles each way, giving (w + 1) * (h + 1) bytes. A 2 by 2
        // map writes rows 0, 1 and 1 with three bytes each, 9 in all; the clamp keeps y == h from
        // reading past the last row.
        const int row = y < h ? y : h - 1;
        for (int x = 0; x < w; ++x)
            out.push_back(m->tile_at(x, row)->elevation);
        out.push_back(m->tile_at(w - 1, row)->elevation);
    }
    // Collected before anything is written because their number goes ahead of them in the file.
    std::vector<const VOK_Static_Object*> marks;
    // Both of gaia's lists are searched, so dormant objects are exported as well; a list that
    // doesn't exist is skipped.
    if (const VOK_Player* gaia = get_player(0))
        for (const VOK_Object_List* list : {gaia->objects.get(), gaia->dormant_objects.get()})
            if (list)
                for (const VOK_Static_Object* o : list->entries)
                    if (o && o->master && o->master->object_class == 31) marks.push_back(o);
    put32(out, static_cast<int32_t>(marks.size()));
    for (const VOK_Static_Object* o : marks) {
        put_float(out, o->y);
        put_float(out, o->x);
    }
    return out;
}

// Returns 1 only when the complete file is in place, and 0 for a bad name, no map or a failed
// write.
int MORAK_World::export_map(const char* scenario_name) {
    if (!scenario_name || !*scenario_name) return 0;
    // The name up to its first '.'; only a bare name, so the file stays in the player's folder.
    std::string name(scenario_name, strnlen(scenario_name, 259));
    // "desert.scn" becomes "desert" and is exported as "desert.exp". Without a '.', find gives
    // npos and the whole name is kept; ".scn" leaves nothing and is refused.
    name = name.substr(0, name.find('.'));
    if (name.empty() || !plat_is_bare_name(name.c_str())) return 0;
    const std::vector<uint8_t> bytes = export_map_bytes();
    if (bytes.empty()) return 0;
    const std::string path =
        plat_path_contained(game_services().player_folder().c_str(), (name + ".exp").c_str());
    if (path.empty()) return 0;
    const int fd = plat_replace_begin(path.c_str());
    if (fd < 0) return 0;
    // The new contents go through the pending replacement, so a failed write is aborted and never
    // committed under the final name.
    if (!plat_file_write(fd, bytes.data(), bytes.size())) {
        plat_replace_abort(fd);
        return 0;
    }
    // Unlike the script files, this uses the plain commit, not the one that refuses to go over an
    // existing file.
    return plat_replace_commit(fd) ? 1 : 0;
}
