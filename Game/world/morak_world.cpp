/*
 * Reads and writes the game's own data on top of the engine world, and makes its players. The
 * binary body holds the engine's part, the research list, the settings, the tech tree and an
 * optional overlay section; loading and saving must keep that order. A text listing is the other
 * way in: the engine takes its numbers first, then the research, tree and overlay tables are read
 * from files in one folder. On both paths the overlays come last, since they look up sprites and
 * building types that must already be loaded.
 */
#include "Game/world/morak_world.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/effect_table.h"
#include "Engine/data/sprite.h"
#include "Engine/data/text_in.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_objects.h"
#include "Game/world/morak_effect_table.h"
#include "Game/world/morak_gaia.h"
#include "Game/world/morak_player.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstring>
#include <string>
#include <vector>

// Does nothing when the table already has the game's type, so it can be called after any load.
void MORAK_World::make_game_effect_table() {
    if (effects && dynamic_cast<MORAK_Effect_Table*>(effects.get())) return;
    auto table = std::make_unique<MORAK_Effect_Table>();
    // The effects are moved, not copied, and this has to happen before the assignment below
    // destroys the old table.
    if (effects) table->effects = std::move(effects->effects);
    effects = std::move(table);
}

bool MORAK_World::load_data_body(VOK_Data_In& in, int stream, VOK_Sound_System* sound_system,
                                 VOK_Comm_Handler* handler) {
    if (!VOK_Game_World::load_data_body(in, stream, sound_system, handler)) return false;
    make_game_effect_table();
    load_research_data(in);
    if (in.failed()) return text_failed("the research list or the tech tree", in.message());
    // The overlay section is optional: data that ends after the tech tree loads without one.
    if (!in.at_end()) load_building_overlays(in, sprites ? sprites->table() : VOK_Sprite_Table{});
    if (in.failed()) return text_failed("the building overlays", in.message());
    if (!in.at_end()) return text_failed("the data file", "bytes follow the last section");
    choose_object_sound();
    return true;
}

void MORAK_World::choose_object_sound() {
    // The objects' own sound is the first sound group of the data file; none without one.
    object_sound_index = -1;
    // Slots may be empty: with sounds 0 and 1 unset and 2 set, the index becomes 2.
    for (size_t i = 0; i < sounds.size(); ++i)
        if (sounds[i]) {
            object_sound_index = static_cast<int32_t>(i);
            break;
        }
}

void MORAK_World::save_data_body(VOK_Data_Out& out, int stream) const {
    VOK_Game_World::save_data_body(out, stream);
    save_research_data(out);
    save_building_overlays(out);
}

namespace {
constexpr char overlay_tag[4] = {'B', 'O', 'V', '1'};
// Three 16-bit values: civilization, type index, sprite id.
constexpr size_t overlay_entry_bytes = 6;
} // namespace

void MORAK_World::load_building_overlays(VOK_Data_In& in, const VOK_Sprite_Table& table) {
    char tag[4] = {};
    in.read(tag, sizeof tag);
    if (in.failed()) return;
    if (std::memcmp(tag, overlay_tag, sizeof tag) != 0) {
        in.fail("a section after the tech tree with an unknown tag");
        return;
    }
    const int32_t count = in.i32();
    if (in.failed()) return;
    // Checked before the loop so that a damaged count is refused at once; 10 entries, for example,
    // need 60 bytes.
    if (count < 0 || !in.can_hold(count, overlay_entry_bytes)) {
        in.fail("a building overlay count the section cannot hold");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int16_t civ = in.i16(), index = in.i16(), sprite_id = in.i16();
        if (in.failed()) return;
        // A bad civilization, a bad type index or an empty slot each give null, and the cast of
        // null below is null too, so the one test of b covers them all.
        VOK_Civilization* c =
            civ >= 0 && civ < civilization_count() ? civilizations[static_cast<size_t>(civ)].get() : nullptr;
        VOK_Master_Static_Object* m = c && index >= 0 && index < c->master_type_count()
                                          ? c->master_types[static_cast<size_t>(index)].get()
                                          : nullptr;
        auto* b = dynamic_cast<MORAK_Master_Building_Object*>(m);
        if (!b) {
            in.fail("a building overlay for a type that is no building");
            return;
        }
        VOK_Sprite* sprite = table.get(sprite_id);
        if (!sprite) {
            in.fail("a building overlay naming no sprite");
            return;
        }
        // Set entry by entry: when a later entry fails, the earlier ones stay applied and the
        // failed reader tells the caller.
        b->marked_overlay_sprite = sprite;
    }
}

// Entries carry the slot numbers the loader indexes with, so empty civilizations are skipped but
// not closed up: with slot 1 empty, slots 0 and 2 are still saved as 0 and 2.
void MORAK_World::save_building_overlays(VOK_Data_Out& out) const {
    struct Entry {
        int16_t civ, index, sprite;
    };
    std::vector<Entry> entries;
    for (size_t c = 0; c < civilizations.size(); ++c) {
        if (!civilizations[c]) continue;
        const auto& types = civilizations[c]->master_types;
        for (size_t i = 0; i < types.size(); ++i)
            if (const auto* b = dynamic_cast<const MORAK_Master_Building_Object*>(types[i].get());
                b && b->marked_overlay_sprite)
                entries.push_back({static_cast<int16_t>(c), static_cast<int16_t>(i),
                                   vok_sprite_id(b->marked_overlay_sprite)});
    }
    // With no overlays not even the tag is written; the loader then finds the end of the data
    // after the tech tree and skips the section.
    if (entries.empty()) return;
    out.write(overlay_tag, sizeof overlay_tag);
    out.i32(static_cast<int32_t>(entries.size()));
    for (const Entry& e : entries) {
        out.i16(e.civ);
        out.i16(e.index);
        out.i16(e.sprite);
    }
}

// Reads pairs of type id and sprite id up to the end of the text. Unlike the binary form, which
// names one slot of one civilization, a pair applies to every civilization's building with that
// id. A later pair for the same id replaces the earlier sprite.
bool MORAK_World::load_building_overlays_text(VOK_Text_In& in, const VOK_Sprite_Table& table,
                                              std::string& error) {
    while (!in.at_end()) {
        const int16_t type_id = in.i16("building type id");
        const int16_t sprite_id = in.i16("overlay sprite id");
        if (in.failed()) {
            error = in.message();
            return false;
        }
        VOK_Sprite* sprite = table.get(sprite_id);
        if (!sprite) {
            error = "overlay sprite " + std::to_string(sprite_id) + " is not in the sprite table";
            return false;
        }
        int found = 0;
        for (auto& civ : civilizations) {
            if (!civ) continue;
            for (auto& t : civ->master_types)
                if (auto* b = dynamic_cast<MORAK_Master_Building_Object*>(t.get()); b && b->id == type_id) {
                    b->marked_overlay_sprite = sprite;
                    ++found;
                }
        }
        // An id that matches no building in any civilization is an error; a match in just one is
        // enough.
        if (found == 0) {
            error = "no building type " + std::to_string(type_id) + " takes an overlay";
            return false;
        }
    }
    return true;
}

VOK_Static_Object* MORAK_World::load_object(int type_code, VOK_Data_In& in) {
    if (type_code == 70 || type_code == 80) return morak_load_object(type_code, in, this);
    return VOK_Game_World::load_object(type_code, in);
}

bool MORAK_World::load_effects_text(const char* file_name) {
    if (!VOK_Game_World::load_effects_text(file_name)) return false;
    make_game_effect_table();
    return true;
}

bool MORAK_World::init_from_text_listing(std::FILE* listing, const std::string& folder) {
    // The engine's part and ours read from one listing: the engine reader stops after its numbers.
    if (!VOK_Game_World::init_from_text_listing(listing, folder)) return false;
    VOK_Text_In in(listing);
    std::string error;
    if (!init_research_from_text(in, folder, error)) return text_failed("the text listing", error);
    return true;
}

void MORAK_World::load_research_data(VOK_Data_In& in) {
    research_list = std::make_unique<VOK_Research_List>(in, this);
    // Dropped before the failure check, so a failed research list never leaves the previous tree
    // beside it.
    tech_tree.reset();
    if (in.failed()) return;
    // The settings have no count in the data: the array's size fixes how many are read, and the
    // save loop writes the same number.
    for (int32_t& s : data_settings)
        s = in.i32();
    tech_tree = std::make_unique<VOK_Tech_Tree_Data>(&in, nullptr);
    tech_tree->world = this;
}

void MORAK_World::save_research_data(VOK_Data_Out& out) const {
    // The loader always expects a list and a tree, so a missing one is written as an empty object
    // to keep the sections in step.
    if (research_list)
        research_list->save(out);
    else
        VOK_Research_List().save(out);
    for (int32_t s : data_settings)
        out.i32(s);
    if (tech_tree)
        tech_tree->save(out);
    else
        VOK_Tech_Tree_Data(static_cast<VOK_Data_In*>(nullptr), nullptr).save(out);
}

namespace {
bool read_table(const std::string& path, std::string& text, std::string& error) {
    // The size limit is 64 MiB: 64 shifted left by 20 bits is 67,108,864 bytes.
    if (plat_read_whole_file(path.c_str(), &text, 64u << 20)) return true;
    error = path + ": cannot be read";
    return false;
}
} // namespace

// Members are replaced as the reading proceeds, so after a false return the settings, list or tree
// may already hold new data.
bool MORAK_World::init_research_from_text(VOK_Text_In& listing, const std::string& folder,
                                          std::string& error) {
    char name[256];
    if (!listing.word(name, sizeof name, "research file name")) {
        // The word can be missing because the listing ended or because the reader failed; only a
        // failure has a message to append.
        error = "no research file name" + (listing.failed() ? ": " + listing.message() : std::string());
        return false;
    }
    for (int32_t& s : data_settings)
        s = listing.i32("data-file setting");
    if (listing.failed()) {
        error = listing.message();
        return false;
    }
    // True when no separator is needed. Folder "data" and name "r.txt" give "data/r.txt", as does
    // "data/"; an empty folder gives "r.txt", and a name starting with a slash is used without the
    // folder.
    const bool bare = folder.empty() || folder.back() == '/' || folder.back() == '\\' || name[0] == '/';
    const std::string path = name[0] == '/' ? std::string(name) : folder + (bare ? "" : "/") + name;
    std::string text;
    if (!read_table(path, text, error)) return false;
    VOK_Text_In research_in(text.data(), text.size());
    research_list = std::make_unique<VOK_Research_List>(research_in);
    research_list->world = this;
    if (research_in.failed()) {
        error = std::string(name) + ": " + research_in.message();
        return false;
    }
    // The tree is looked for beside the research table: "data/r.txt" has its last slash at 4, so
    // the first 5 characters, "data/", are kept. A path without a slash leaves the bare file name.
    const size_t slash = path.find_last_of("/\\");
    const std::string tree_path =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "tr_tree.txt";
    std::string tree_text;
    if (!read_table(tree_path, tree_text, error)) return false;
    VOK_Text_In tree_in(tree_text.data(), tree_text.size());
    tech_tree = std::make_unique<VOK_Tech_Tree_Data>(tree_in);
    tech_tree->world = this;
    if (tree_in.failed()) {
        error = "tr_tree.txt: " + tree_in.message();
        return false;
    }
    // Read before the world was attached: lay out again with the civilizations' availability.
    tech_tree->clear_layout();
    tech_tree->layout();
    // An optional last word: the table of the building types' overlays on marked tiles, beside the
    // research table.
    if (listing.at_end()) return true;
    char overlays[256];
    if (!listing.word(overlays, sizeof overlays, "building overlay file name")) {
        error = listing.message();
        return false;
    }
    // Only a plain name is accepted, which keeps the overlay table in the research table's folder.
    if (!plat_is_bare_name(overlays)) {
        error = std::string("the building overlay file \"") + overlays + "\" is not a bare file name";
        return false;
    }
    const std::string overlay_path =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + overlays;
    std::string overlay_text;
    if (!read_table(overlay_path, overlay_text, error)) return false;
    VOK_Text_In overlay_in(overlay_text.data(), overlay_text.size());
    if (!load_building_overlays_text(overlay_in, sprites ? sprites->table() : VOK_Sprite_Table{}, error)) {
        error = std::string(overlays) + ": " + error;
        return false;
    }
    return true;
}

// Gives a civilization its own copy of the shared tree, with its changes applied and the layout
// redone. The result is null without a shared tree, for civilization 0, for an index past the end,
// or when applying fails, so callers have to check it.
std::unique_ptr<VOK_Tech_Tree_Data> MORAK_World::make_civilization_tech_tree(int civilization) {
    if (!tech_tree || civilization < 1 || civilization >= static_cast<int>(civilizations.size()))
        return nullptr;
    auto tree = std::make_unique<VOK_Tech_Tree_Data>(tech_tree.get(), tech_tree.get());
    tree->world = this;
    tree->civilization = civilization;
    if (!tree->apply_civilization(civilization)) return nullptr;
    tree->clear_layout();
    tree->layout();
    return tree;
}

// Replaces whatever stands in slot 0, which must already exist, with the nature player of
// civilization 0.
void MORAK_World::create_gaia_player() {
    if (players.empty() || civilizations.empty()) return;
    players[0] = std::make_unique<MORAK_Gaia>(this, civilizations[0].get(), 0, "GAIA", 0, true);
}

std::unique_ptr<VOK_Player> MORAK_World::make_player(VOK_Civilization* civilization, int number,
                                                     const char* name, uint8_t civilization_index) {
    return std::make_unique<MORAK_Player>(this, civilization, number, name, civilization_index, true);
}

std::unique_ptr<VOK_Player> MORAK_World::create_player_from_stream(VOK_Data_In& in, uint8_t type, int index) {
    // Files before the typed players wrote type 0 for every player.
    if (type == 0) return VOK_Game_World::create_player_from_stream(in, type, index);
    if (type == MORAK_Player::player_type_nature) return MORAK_Gaia::from_stream(in, this, index);
    // Type 0 is handled above and the type is unsigned, so only the upper bound needs a test.
    if (type > MORAK_Player::player_type_computer) {
        in.fail("an unknown player type");
        return nullptr;
    }
    // The player starts blank and is filled from the stream; on failure it is discarded and null
    // is returned.
    auto p = std::make_unique<MORAK_Player>(this, index, uint8_t(0));
    if (!p->load_saved_player(in, type)) return nullptr;
    return p;
}

// Without a communications handler there is no other machine to run them, so this one counts as
// the host.
bool MORAK_World::hosts_computer_players() const {
    return !comm || comm->is_host();
}
