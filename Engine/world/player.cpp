/*
 * Keeps the state of one player in a world: diplomacy, resources, its own copies of the object
 * types, object lists and counts, view and selection. Objects enter and leave through add_object
 * and remove_object, which keep counts, lists, selection and the world's registry in step. A saved
 * player is read by load_block and needs link_selection once its objects are in the world, because
 * the selection is stored as ids. update runs once per tick and renews the path budget before the
 * objects move. The command methods at the end change no game state themselves: they filter the
 * selection and hand the order to the world's command processor.
 */
#include "Engine/world/player.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/civilization.h"
#include "Engine/data/content_ids.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/victory_conditions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Group numbers 0 to 9 give one bit each, so group 3 gives 8. Other numbers give 0, a mask that
// matches no object.
uint16_t group_bit(int n) {
    return n >= 0 && n <= 9 ? static_cast<uint16_t>(1u << n) : 0;
}

// Interface kinds 2, 10 and 11 count as one when get_selection is asked for kind 2. The other
// kinds are compared exactly.
bool is_kind_2(uint8_t kind) {
    return kind == 2 || kind == 10 || kind == 11;
}
} // namespace

// ---- construction ----

int VOK_Player::player_slots() const {
    // The number of players this one holds a stance for, player 0 included. It can differ from
    // max_players, the fixed length of relations, so the two arrays need separate range checks.
    return static_cast<int>(stances.size());
}

// With full false the player gets no object lists and no victory conditions; loading uses that
// form. Methods that touch these parts test the pointers for this reason.
VOK_Player::VOK_Player(VOK_Game_World* world_, VOK_Civilization* civ, int32_t number_, const char* name_,
                       uint8_t civilization_index_, bool full)
    : world(world_), number(number_), civilization_index(civilization_index_) {
    if (name_) {
        name = name_;
        has_name = true;
    }
    // The table reaches at least to the player's own number, so its own stance has an entry even
    // before the world's table has grown. Player 3 in a world of two slots gets four.
    const int slots = !world                           ? max_players
                      : world->player_count() > number ? world->player_count()
                                                       : number + 1;
    // Stance 0 is allied, 1 neutral and 3 enemy, as the tests further down read them. Everyone
    // starts as an enemy except the player itself.
    stances.assign(static_cast<size_t>(slots > 0 ? slots : 1), 3);
    if (number >= 0 && number < player_slots()) stances[static_cast<size_t>(number)] = 0;
    // Relation codes: -1 for no such slot, 1 for the player itself, 0 for player 0 and 4 for an
    // enemy. Player 2 in a world of four slots starts with 0, 4, 1, 4 and then -1 to the end.
    for (int i = 0; i < max_players; ++i)
        relations[i] = i >= slots ? -1 : i == number ? 1 : i == 0 ? 0 : 4;
    // The low 16 bits mark sight and the high 16 exploration: player 2 gets 0x4 and 0x40000.
    // Numbers from 16 up would shift past the 32 bits, hence the guard.
    if (number >= 0 && number < 16) {
        visible_mask = 1u << number;
        explored_mask = 1u << (number + 16);
        receives_vision[number] = 1;
    }
    if (civ) {
        // The player gets its own copy of each type, so upgrades and attribute changes do not
        // reach other players of the same civilization. Gaps stay null, which keeps a type's index
        // the same as in the civilization.
        master_types.resize(civ->master_types.size());
        for (size_t i = 0; i < civ->master_types.size(); ++i)
            if (civ->master_types[i]) master_types[i] = civ->master_types[i]->duplicate();
        attributes = civ->attributes;
        civilization_kind = civ->kind;
        culture = civ->culture;
        civilization_effect = civ->effect_id;
        second_civilization_effect = civ->team_effect_id;
    }
    if (world && world->map) {
        view_x = world->map->width_f * 0.5f;
        view_y = world->map->height_f * 0.5f;
        view_tile_x = static_cast<int16_t>(world->map->width / 2);
        view_tile_y = static_cast<int16_t>(world->map->height / 2);
    }
    if (full) {
        objects = std::make_unique<VOK_Object_List>(2048, 512);
        dormant_objects = number == 0 ? std::make_unique<VOK_Object_List>(16384, 8192)
                                      : std::make_unique<VOK_Object_List>(64, 128);
        late_pass_objects = std::make_unique<VOK_Object_List>(512, 512);
        create_victory_conditions();
        // The civilization's effect is applied by the effect table once the definitions bring it.
    }
}

// A bare player with just a number and a culture: no name, types, attributes, object lists or
// victory conditions.
VOK_Player::VOK_Player(VOK_Game_World* world_, int32_t number_, uint8_t culture_)
    : VOK_Player(world_, nullptr, number_, nullptr, 0, false) {
    culture = culture_;
}

// The objects go first: while they leave they reach this player's victory conditions, selection
// and master types.
VOK_Player::~VOK_Player() {
    for (VOK_Object_List* list : {objects.get(), dormant_objects.get(), late_pass_objects.get()})
        if (list) list->clear();
}

std::string VOK_Player::load_error(const VOK_Data_In& in) {
    return in.message().empty() ? "the player block is cut short" : in.message();
}

// ---- saved-game block ----

void VOK_Player::save(VOK_Data_Out& out) const {
    // The fixed bytes 11, 22 and 33 separate groups of fields; load_block skips them without
    // comparing. A field added here needs its read at the same place there. The type code goes
    // first, and load_block expects it to have been read already.
    out.u8(type_code);
    out.u8(11);
    for (uint8_t s : stances)
        out.u8(s);
    for (int i = 0; i < max_players; ++i)
        out.i32(relations[i]);
    out.i32(shares_vision);
    out.u8(allied_victory);
    // The length counts the closing zero: "Anna" is written as 5 and five bytes. A player without
    // a name writes 0 and no bytes.
    const int16_t l = has_name ? static_cast<int16_t>(name.size() + 1) : 0;
    out.i16(l);
    if (l > 0) out.write(name.c_str(), static_cast<size_t>(l));
    out.u8(22);
    out.i32(static_cast<int32_t>(attributes.size()));
    out.u8(33);
    for (float a : attributes)
        out.f32(a);
    out.u8(11);
    out.f32(view_x);
    out.f32(view_y);
    out.i32(view_history_count);
    for (int i = 0; i < view_history_count && i < 10; ++i) {
        out.f32(view_history[i][0]);
        out.f32(view_history[i][1]);
    }
    out.i16(view_tile_x);
    out.i16(view_tile_y);
    out.u8(civilization_kind);
    out.u8(civilization_index);
    out.u8(game_status);
    out.u8(resigned);
    out.u8(11);
    // The file holds one unsigned byte, so a player without a colour is written as colour 0 and
    // comes back with that.
    out.u8(static_cast<uint8_t>(color_index < 0 ? 0 : color_index));
    out.u8(11);
    out.i32(path_search_limit);
    out.i32(path_attempt_threshold);
    for (int16_t v : object_counts)
        out.i16(v);
    for (int16_t v : class_counts)
        out.i16(v);
    for (int16_t v : finished_object_counts)
        out.i16(v);
    for (int16_t v : finished_class_counts)
        out.i16(v);
    out.i16(unit_count_total);
    out.i16(building_count_total);
    out.i16(unit_count);
    out.i16(building_count);
    out.i32(setting_a);
    out.i32(setting_b);
    out.i32(formation_line_range);
    out.i32(formation_line_distance);
    out.i32(group_moves_together);
    out.f32(group_cluster_radius);
    out.i32(like_speed_only);
    for (float v : reserved_amounts)
        out.f32(v);
    for (float v : escrow_amounts)
        out.f32(v);
    for (float v : escrow_fractions)
        out.f32(v);
    for (float v :
         {scroll_dx, scroll_dy, scroll_tx, scroll_ty, scroll_sx, scroll_sy, scroll_distance, scroll_progress})
        out.f32(v);
    out.i32(easiest_search_percent);
    out.i32(easy_search_percent);
    out.u8(evasion);
    out.i32(selection_count);
    // Pointers mean nothing in a file, so ids are written, with -1 for an empty entry. The main
    // object and the tag are left out when nothing is selected, and load_block skips them on the
    // same test.
    if (selection_count > 0) {
        out.i32(main_selected ? main_selected->id : -1);
        out.i32(selection_tag);
        for (int i = 0; i < selection_count; ++i)
            out.i32(selection[i] ? selection[i]->id : -1);
    }
    out.u8(11);
}

// Builds a bare player and fills it from the stream. On a broken block the half-filled player is
// destroyed and the caller gets null.
std::unique_ptr<VOK_Player> VOK_Player::VOK_Player_from_stream(VOK_Data_In& in, VOK_Game_World* world,
                                                               int32_t number) {
    auto p = std::make_unique<VOK_Player>(world, nullptr, number, nullptr, 0, false);
    if (!p->load_block(in)) return nullptr;
    return p;
}

// Reads what save wrote, in the same order. A failure is remembered by the stream, so plain fields
// are read without a test; it is checked before input sizes a buffer or runs a loop of unknown
// length, and once more at the end.
bool VOK_Player::load_block(VOK_Data_In& in) {
    VOK_Player* p = this;
    // The block does not store how many stances it holds. The world's player table must already
    // have the size it had when the game was saved, or each later field is read from the wrong
    // place.
    const int n = world ? world->player_count() : VOK_Player::max_players;
    in.u8();
    p->stances.assign(static_cast<size_t>(n), 3);
    if (!in.can_hold(n, 1)) in.fail("the player's stances are cut short");
    for (int i = 0; i < n && !in.failed(); ++i)
        p->stances[static_cast<size_t>(i)] = in.u8();
    for (int i = 0; i < max_players; ++i)
        p->relations[i] = in.i32();
    p->shares_vision = in.i32();
    p->allied_victory = in.u8();
    const int16_t l = in.i16();
    // Checked before the string is made, since a negative or huge length from a damaged file would
    // otherwise become its size.
    if (l < 0 || !in.can_hold(l, 1)) in.fail("a player name length the input cannot hold");
    if (l > 0 && !in.failed()) {
        std::string s(static_cast<size_t>(l), '\0');
        in.read(s.data(), s.size());
        // Cuts the text at its closing zero, so the five stored bytes of "Anna" give a name of
        // four characters. If the zero is missing, the string's own terminator stops the search.
        s.resize(std::strlen(s.c_str()));
        p->name = s;
        p->has_name = true;
    }
    in.u8();
    const int32_t a = in.i32();
    in.u8();
    if (a < 0 || !in.can_hold(a, 4)) in.fail("an attribute count the input cannot hold");
    if (!in.failed()) {
        int32_t civ_count = 0;
        if (world && !world->civilizations.empty() && world->civilizations[0])
            civ_count = world->civilizations[0]->attribute_count();
        // Sized for the larger of the file's count and the civilization's. A save with 190
        // attributes in a world that has 198 gives 198, the last ones starting at 0.
        p->attributes.assign(static_cast<size_t>(a > civ_count ? a : civ_count), 0.0f);
        for (int32_t i = 0; i < a && !in.failed(); ++i)
            p->attributes[static_cast<size_t>(i)] = in.f32();
        // Attributes that older saves do not hold take their defaults.
        const size_t size = p->attributes.size();
        // Tested one by one because saves of different lengths lack different entries. With a
        // count of 190, entry 189 came from the file and stays, while 190 becomes 1 and 191
        // becomes 20.
        if (a <= 189 && size > 189) p->attributes[189] = 1.0f;
        if (a <= 190 && size > 190) p->attributes[190] = 1.0f;
        if (a <= 191 && size > 191) p->attributes[191] = 20.0f;
    }
    in.u8();
    p->view_x = in.f32();
    p->view_y = in.f32();
    p->view_history_count = in.i32();
    const int32_t h = p->view_history_count;
    if (h > 0) {
        // The history array takes ten entries, so a longer count would write past its end. A count
        // of 0 or less has no entries in the file.
        if (h > 10) {
            in.fail("a view history longer than 10 entries");
        } else {
            for (int i = 0; i < h; ++i) {
                p->view_history[i][0] = in.f32();
                p->view_history[i][1] = in.f32();
            }
        }
    }
    p->view_tile_x = in.i16();
    p->view_tile_y = in.i16();
    p->civilization_kind = in.u8();
    p->civilization_index = in.u8();
    // The culture is not in the file: the civilization gives it, as to a new game's player (new
    // objects take it as their colour).
    if (const VOK_Civilization* civ = world ? world->get_civilization(p->civilization_index) : nullptr)
        p->culture = civ->culture;
    p->game_status = in.u8();
    p->resigned = in.u8();
    in.u8();
    const uint8_t colour = in.u8();
    p->color_index = colour;
    if (world) p->color = world->get_color(colour);
    in.u8();
    p->path_search_limit = in.i32();
    p->path_attempt_threshold = in.i32();
    for (auto& v : p->object_counts)
        v = in.i16();
    for (auto& v : p->class_counts)
        v = in.i16();
    for (auto& v : p->finished_object_counts)
        v = in.i16();
    for (auto& v : p->finished_class_counts)
        v = in.i16();
    p->unit_count_total = in.i16();
    p->building_count_total = in.i16();
    p->unit_count = in.i16();
    p->building_count = in.i16();
    p->setting_a = in.i32();
    p->setting_b = in.i32();
    p->formation_line_range = in.i32();
    p->formation_line_distance = in.i32();
    p->group_moves_together = in.i32();
    p->group_cluster_radius = in.f32();
    p->like_speed_only = in.i32();
    for (auto& v : p->reserved_amounts)
        v = in.f32();
    for (auto& v : p->escrow_amounts)
        v = in.f32();
    for (auto& v : p->escrow_fractions)
        v = in.f32();
    for (float* v : {&p->scroll_dx, &p->scroll_dy, &p->scroll_tx, &p->scroll_ty, &p->scroll_sx, &p->scroll_sy,
                     &p->scroll_distance, &p->scroll_progress})
        *v = in.f32();
    p->easiest_search_percent = in.i32();
    p->easy_search_percent = in.i32();
    p->evasion = in.u8();
    const int32_t s = in.i32();
    if (s < 0 || s > max_selection) in.fail("a selection count outside 0..40");
    // The objects may not be in the world yet, so the ids wait in loaded_selection_ids until
    // link_selection looks them up.
    if (s > 0 && !in.failed()) {
        p->loaded_main_id = in.i32();
        p->selection_tag = in.i32();
        for (int i = 0; i < s; ++i)
            p->loaded_selection_ids.push_back(in.i32());
    }
    in.u8();
    if (in.failed()) return false;
    p->update_display_color();
    return true;
}

// Turns the loaded ids into pointers; call it when the world can find the objects. Ids without an
// object are skipped. The main object is set last because select_object makes each newly added
// object the main one. Without a world the ids are kept for a later call.
void VOK_Player::link_selection() {
    reset_selection();
    if (!world) return;
    for (int32_t id : loaded_selection_ids)
        if (VOK_Static_Object* o = world->get_object(id)) select_object(o, 0);
    if (VOK_Static_Object* m = world->get_object(loaded_main_id)) main_selected = m;
    loaded_selection_ids.clear();
    loaded_main_id = -1;
}

void VOK_Player::save_victory_conditions(VOK_Data_Out& out) const {
    if (victory) victory->save(out);
}

void VOK_Player::create_victory_conditions() {
    victory = std::make_unique<VOK_Victory_Conditions>(this);
}

// Replaces the present conditions with new ones and fills them from the stream. player_map
// translates player numbers in the file into those of this world.
void VOK_Player::load_victory_conditions(VOK_Data_In& in, const int32_t* player_map, bool with_version) {
    victory = std::make_unique<VOK_Victory_Conditions>(this);
    victory->load(in, player_map, with_version);
}

// ---- scenario block ----

void VOK_Player::save_info(VOK_Data_Out& out) const {
    const int16_t l = has_name ? static_cast<int16_t>(name.size() + 1) : 0;
    out.i16(l);
    if (l > 0) out.write(name.c_str(), static_cast<size_t>(l));
    out.f32(view_x);
    out.f32(view_y);
    out.i16(view_tile_x);
    out.i16(view_tile_y);
    out.u8(allied_victory);
    // The stance count is stored here, unlike in the saved-game block, so a scenario can be read
    // into a world with another number of players. Players beyond this one's table are written as
    // stance 3.
    const int k = world ? world->player_count() : player_slots();
    out.i16(static_cast<int16_t>(k));
    for (int i = 0; i < k; ++i)
        out.u8(static_cast<uint8_t>(get_diplomacy_stance(i)));
    for (int i = 0; i < max_players; ++i)
        out.i32(relations[i]);
    out.i32(color ? color_index : -1);
    save_victory_conditions(out);
}

// Reads the opening fields shared by both scenario forms. False means the stream has failed and
// the caller must stop.
bool VOK_Player::read_info_start(VOK_Data_In& in, float version) {
    const int16_t l = in.i16();
    if (l < 0 || !in.can_hold(l, 1)) {
        in.fail("a player name length the input cannot hold");
        return false;
    }
    std::string s(static_cast<size_t>(l), '\0');
    if (l > 0) in.read(s.data(), s.size());
    // A name the player already has, such as one from the game settings, wins over the scenario's.
    // The bytes are read in both cases so that the next field starts in the right place.
    if (l > 0 && !has_name) {
        s.resize(std::strlen(s.c_str()));
        name = s;
        has_name = true;
    }
    view_x = in.f32();
    view_y = in.f32();
    view_tile_x = in.i16();
    view_tile_y = in.i16();
    // The scenario's diplomacy is taken as it stands; a seat's team choice from the setup screen
    // would keep its own, which the application decides once it is linked.
    if (static_cast<double>(version) > 1.0) allied_victory = in.u8();
    return !in.failed();
}

// Reads the stance list and updates the relation codes with it. With a player_map the file's
// player i becomes player_map[i]: if entry 2 holds 4, the stance towards player 2 is stored for
// player 4. The count goes back to the caller, which needs it for the relations.
bool VOK_Player::read_info_stances(VOK_Data_In& in, const int32_t* player_map, int16_t* out_count) {
    const int16_t k = in.i16();
    if (k < 0 || k > max_players) {
        in.fail("a scenario player's stance count outside 0..9");
        return false;
    }
    for (int i = 0; i < k; ++i) {
        // The byte is taken before the range test, so a player who is not in this world is skipped
        // without shifting the rest of the list.
        const uint8_t stance = in.u8();
        const int e = player_map ? player_map[i] : i;
        if (e < 0 || e >= player_slots()) continue;
        stances[static_cast<size_t>(e)] = stance;
        set_relation_from_stance(e, stance);
    }
    *out_count = k;
    return !in.failed();
}

// Reads the scenario block, whose fields depend on the file version. The order is fixed: opening
// fields, old attributes, stances, relations, colour and last the victory conditions. The version
// is compared as a double made from a float, which matters at the exact limits.
bool VOK_Player::load_info(VOK_Data_In& in, const int32_t* player_map, float version) {
    const double v = version;
    if (!read_info_start(in, version)) return false;
    if (v <= 1.06 && !attributes.empty()) {
        // The file holds 29 values here. Those beyond the player's own table are read and dropped
        // to keep the stream in step.
        for (int i = 0; i < 29; ++i) {
            const float a = in.f32();
            if (i < static_cast<int>(attributes.size())) attributes[static_cast<size_t>(i)] = a;
        }
    }
    int16_t k = 0;
    if (!read_info_stances(in, player_map, &k)) return false;
    if (v >= 1.08) {
        // The file holds max_players relations whatever the stance count is, so they are read in
        // full and just the first k are used. They replace the codes that read_info_stances worked
        // out from the stances.
        int32_t values[max_players];
        for (auto& r : values)
            r = in.i32();
        for (int i = 0; i < k; ++i) {
            int e = player_map ? player_map[i] : i;
            // A player mapped to -1 keeps its own number here, whereas its stance was skipped.
            if (e == -1) e = i;
            if (e >= 0 && e < max_players) relations[e] = values[i];
        }
    }
    if (v >= 1.13) {
        const int32_t colour = in.i32();
        // The colour is the low byte of the stored number. For player 0 it is read but not
        // applied.
        if (number != 0) set_color(colour & 0xFF);
    }
    if (in.failed()) return false;
    load_victory_conditions(in, player_map, v >= 1.09);
    return !in.failed();
}

// Handles the older layout, which has no relations and no colour. For versions above 1.05 it
// returns true without reading a byte, leaving the stream where it was.
bool VOK_Player::load_info_old(VOK_Data_In& in, const int32_t* player_map, float version) {
    if (static_cast<double>(version) > 1.05) return true;
    if (!read_info_start(in, version)) return false;
    shares_vision = 0;
    if (!attributes.empty())
        for (int i = 0; i < 29; ++i) {
            const float a = in.f32();
            if (i < static_cast<int>(attributes.size())) attributes[static_cast<size_t>(i)] = a;
        }
    int16_t k = 0;
    if (!read_info_stances(in, player_map, &k)) return false;
    load_victory_conditions(in, player_map, false);
    return !in.failed();
}

// ---- diplomacy ----

bool VOK_Player::is_enemy(int n) const {
    // Player 0 is not an enemy here whatever its stance entry says, and neither is the player
    // itself or a number outside the table. A stance of 2 is neither enemy, ally nor neutral.
    return n != number && n > 0 && n < player_slots() && stances[static_cast<size_t>(n)] == 3;
}

// The player counts as its own ally, without a look at the table. Others need stance 0, and this
// is one side's view: the other player may hold a different stance.
bool VOK_Player::is_ally(int n) const {
    return n == number || (n > 0 && n < player_slots() && stances[static_cast<size_t>(n)] == 0);
}

bool VOK_Player::is_neutral(int n) const {
    return n != number && n > 0 && n < player_slots() && stances[static_cast<size_t>(n)] == 1;
}

// Player 0 and the player itself are left out, so a player without opponents counts as neutral to
// all.
bool VOK_Player::is_neutral_to_all() const {
    for (int i = 1; i < player_slots(); ++i)
        if (i != number && !is_neutral(i)) return false;
    return true;
}

// Unknown numbers answer 3, the enemy stance. Unlike is_enemy this gives the stored entry for
// player 0 as well.
int VOK_Player::get_diplomacy_stance(int n) const {
    return n >= 0 && n < player_slots() ? stances[static_cast<size_t>(n)] : 3;
}

// Player 0 and the player itself have fixed codes. For the others stance 0 gives 2, stance 1 gives
// 3 and anything else gives 4.
void VOK_Player::set_relation_from_stance(int n, int stance) {
    if (n < 0 || n >= max_players) return;
    relations[n] = n == 0 ? 0 : n == number ? 1 : stance == 0 ? 2 : stance == 1 ? 3 : 4;
}

// Writes stance and relation code together so that they agree. It changes this player's side
// alone; a mutual alliance needs a second call on the other player.
void VOK_Player::set_diplomacy_stance(int n, int stance) {
    if (n < 0 || n >= player_slots()) return;
    stances[static_cast<size_t>(n)] = static_cast<uint8_t>(stance);
    set_relation_from_stance(n, stance);
}

// Reports to this player's AI how the others stand to player n: those hostile to n with a 2, those
// allied with n with a 0, and neutral ones not at all. Computer players hostile to n are told
// about this player in return.
void VOK_Player::notify_ai_of_player_relations(int n) {
    if (!is_enemy(n)) notify_ai(number, 6, n, 0, 0);
    if (!world) return;
    for (int i = 1; i < world->player_count(); ++i) {
        if (i == number || i == n) continue;
        VOK_Player* p = world->get_player(i);
        if (!p) continue;
        if (p->is_enemy(n)) {
            notify_ai(number, 6, i, 2, 0);
            if (p->is_computer_player()) p->notify_ai(number, 6, number, 2, 0);
        } else if (p->is_ally(n)) {
            notify_ai(number, 6, i, 0, 0);
        }
    }
}

// ---- game status ----

void VOK_Player::set_game_status(uint8_t status) {
    // Setting the same status twice does nothing. After a resignation just status 2 is accepted,
    // so a resigned player cannot become a winner.
    if (status == game_status || (resigned && status != 2)) return;
    game_status = status;
    if (status != 2) return;
    // The application's notices (player lost, defeated seats, the revealed map) come with the
    // application's world link; the engine stops the player's objects.
    const bool multiplayer = false;
    // multiplayer is fixed at false, so the test passes whatever the world time is. Each object in
    // the main list leaves its formation; objects in the other lists are not touched.
    if (!multiplayer || (world && world->world_time > 60000)) {
        if (objects)
            for (auto* o : objects->entries)
                o->formation_id = -1;
    }
}

void VOK_Player::resign(int32_t) {
    const bool was = resigned != 0;
    // Set before the status, because from then on set_game_status refuses everything but 2.
    resigned = 1;
    set_game_status(2);
    (void)was; // the resignation notice goes to the application when it is linked
}

// The first result stands: a player who has already lost stays at 2 and gets that back. lose works
// the same way round.
uint8_t VOK_Player::win() {
    if (game_status) return game_status;
    set_game_status(1);
    return game_status;
}

uint8_t VOK_Player::lose() {
    if (game_status) return game_status;
    set_game_status(2);
    return game_status;
}

// Grants status 1 when the player's victory conditions have reached state 2. With allied_victory
// its allies must share victory with each other as well, and those who have not lost must have
// reached state 2 too. Otherwise the present status is returned unchanged.
uint8_t VOK_Player::check_victory() {
    if (game_status == 2 || !victory || victory->state != 2) return game_status;
    if (allied_victory && world) {
        int32_t expected = -1;
        for (int i = 1; i < world->player_count(); ++i) {
            if (i != number && get_diplomacy_stance(i) != 0) continue;
            const VOK_Player* p = world->get_player(i);
            if (p && !p->all_allies_share_victory(&expected)) return game_status;
        }
        for (int i = 1; i < world->player_count(); ++i) {
            if (i == number || get_diplomacy_stance(i) != 0) continue;
            const VOK_Player* p = world->get_player(i);
            if (p && p->game_status != 2 && (!p->victory || p->victory->state != 2)) return game_status;
        }
    }
    set_game_status(1);
    if (world) world->end_reason = 2;
    return game_status;
}

// False as soon as an ally's slot is empty, the ally does not return the alliance, or it has not
// turned on allied victory. A player who has lost answers true at once and so does not hold up the
// others.
bool VOK_Player::all_allies_share_victory(int32_t* expected) const {
    if (game_status == 2) return true;
    int32_t count = 0;
    const int n = world ? world->player_count() : 0;
    for (int i = 1; i < n; ++i) {
        ++count;
        if (i == number || get_diplomacy_stance(i) != 0) continue;
        const VOK_Player* p = world->get_player(i);
        if (!p || p->get_diplomacy_stance(number) != 0 || !p->allied_victory) return false;
    }
    if (*expected >= 0 && *expected != count) return false;
    *expected = count;
    return true;
}

// Settles the game around a winner. Players still undecided share the win if both sides have
// allied victory on and stance 0 towards each other; the rest lose. A one-sided alliance therefore
// ends in a loss, and results already given stay.
void VOK_Player::update_allied_status() {
    if (game_status == 0) set_game_status(1);
    if (!world) return;
    for (int i = 1; i < world->player_count(); ++i) {
        VOK_Player* p = world->get_player(i);
        if (!p || p == this || p->game_status != 0) continue;
        const bool shared = allied_victory && p->allied_victory && get_diplomacy_stance(i) == 0 &&
                            p->get_diplomacy_stance(number) == 0;
        p->set_game_status(shared ? 1 : 2);
    }
}

// ---- colours ----

int VOK_Player::get_color_index() const {
    return color || color_index >= 0 ? color_index : -1;
}

// Keeps the low byte of the index, so -1 becomes 255. The colour entry is looked up in the world;
// without a world the pointer is null and just the number is kept.
void VOK_Player::set_color(int index) {
    color_index = index & 0xFF;
    color = world ? world->get_color(color_index) : nullptr;
    update_display_color();
}

void VOK_Player::update_display_color() {
    display_color = color;
}

// ---- view ----

void VOK_Player::set_view_position(float x, float y, int) {
    const float w = world && world->map ? world->map->width_f : 0.0f;
    const float h = world && world->map ? world->map->height_f : 0.0f;
    // The upper limit comes first and the lower one second. With no map the size is 0 and x
    // becomes -1, which the lower test brings back to 0.
    if (x > w - 1) x = w - 1;
    if (y > h - 1) y = h - 1;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // Just jumps of more than 3 on one axis are remembered, so small scrolling does not fill the
    // history. From x = 10 a move to 12 stores nothing, while a move to 14 stores the old position
    // 10.
    if (std::fabs(x - view_x) > 3.0f || std::fabs(y - view_y) > 3.0f) {
        // With ten entries the oldest is dropped by moving the others down one place; the count
        // goes to 9 and back to 10 after the new entry.
        if (view_history_count == 10) {
            for (int i = 0; i < 9; ++i) {
                view_history[i][0] = view_history[i + 1][0];
                view_history[i][1] = view_history[i + 1][1];
            }
            view_history_count = 9;
        }
        if (view_history_count >= 0) {
            view_history[view_history_count][0] = view_x;
            view_history[view_history_count][1] = view_y;
        }
        ++view_history_count;
    }
    view_x = x;
    view_y = y;
}

// Steps back to the last remembered position and takes it off the history. False means there was
// none and the view has not moved.
bool VOK_Player::pop_view_position() {
    if (view_history_count < 1) return false;
    --view_history_count;
    view_x = view_history[view_history_count][0];
    view_y = view_history[view_history_count][1];
    return true;
}

// Starts a smooth scroll from the present view; update_view_scroll carries it out. A target equal
// to the present position gives distance 0, which counts as no scroll.
void VOK_Player::set_target_view(float x, float y) {
    const float w = world && world->map ? static_cast<float>(world->map->width) : 0.0f;
    const float h = world && world->map ? static_cast<float>(world->map->height) : 0.0f;
    scroll_sx = view_x;
    scroll_sy = view_y;
    // Staying 0.05 inside the far edge keeps the truncated tile on the map: with a width of 100
    // the limit is 99.95, which is tile 99.
    scroll_tx = x < 0 ? 0 : x > w - 0.05f ? w - 0.05f : x;
    scroll_ty = y < 0 ? 0 : y > h - 0.05f ? h - 0.05f : y;
    scroll_dx = scroll_tx - scroll_sx;
    scroll_dy = scroll_ty - scroll_sy;
    scroll_distance = std::sqrt(scroll_dx * scroll_dx + scroll_dy * scroll_dy);
    scroll_progress = 0.0f;
}

// Moves the view along the line set by set_target_view. The speed grows towards the middle of the
// way and falls again after it. A distance of 0 means that no scroll is running.
void VOK_Player::update_view_scroll() {
    if (!(scroll_distance > 0.0f)) return;
    // The way to the nearer end: from the start in the first half, to the target in the second. It
    // turns negative once progress has passed the distance, and the else branch then ends the
    // scroll exactly on the target.
    const float s =
        scroll_progress <= scroll_distance * 0.5f ? scroll_progress : scroll_distance - scroll_progress;
    if (s >= 0.0f) {
        const float seconds = world ? world->get_tick_seconds() : 0.0f;
        // The 0.5 gets the scroll off the start, where s is 0 and nothing would move otherwise.
        // Over a distance of 20 with ticks of 0.05 seconds, the first step is 0.5 * 20 * 0.05 =
        // 0.5 and a step at the middle is 2 * 20 * 0.05 = 2.
        scroll_progress += (s / scroll_distance * 3.0f + 0.5f) * scroll_distance * seconds;
        view_x = scroll_sx + scroll_dx * scroll_progress / scroll_distance;
        view_y = scroll_sy + scroll_dy * scroll_progress / scroll_distance;
    } else {
        view_x = scroll_tx;
        view_y = scroll_ty;
        scroll_distance = 0.0f;
    }
    view_tile_x = static_cast<int16_t>(view_x);
    view_tile_y = static_cast<int16_t>(view_y);
}

// ---- path budget and checksums ----

bool VOK_Player::may_search_path(int attempt) const {
    // An object that has tried more often than the threshold may search even when the budget is
    // used up, so it does not wait for ever. -1 switches off the threshold or, for the limit, the
    // budget. With threshold 3 and limit 5, a fourth attempt passes after five searches.
    if (path_attempt_threshold != -1 && attempt > path_attempt_threshold) return true;
    return path_search_limit == -1 || path_searches < path_search_limit;
}

void VOK_Player::compute_checksums() {
    // Unsigned arithmetic: the sums wrap in 32 bits on every machine alike.
    uint32_t r = 0;
    // The first four attributes are cut to whole numbers before adding, so fractions do not show
    // in the sum.
    for (int i = 0; i < 4; ++i)
        r += static_cast<uint32_t>(
            i < static_cast<int>(attributes.size()) ? static_cast<int32_t>(attributes[i]) : 0);
    uint32_t k = 0, s = 0, p = 0;
    if (objects)
        for (const auto* o : objects->entries) {
            ++k;
            s += static_cast<uint32_t>(static_cast<int32_t>(o->hit_points)) +
                 static_cast<uint32_t>(o->master ? o->master->id : 0) + o->state;
            p += static_cast<uint32_t>(static_cast<int32_t>(o->x)) +
                 static_cast<uint32_t>(static_cast<int32_t>(o->y)) +
                 static_cast<uint32_t>(static_cast<int32_t>(o->z));
        }
    // Packs number, object count, object sum and attribute sum a byte apart. Player 1 with 2, 3
    // and 4 gives 0x01020304. Larger sums carry into the part above, so the parts cannot be taken
    // out again.
    checksum_word =
        static_cast<int32_t>((((static_cast<uint32_t>(number) * 256u + k) * 256u + s) * 256u) + r);
    position_checksum = static_cast<int32_t>(p);
    third_checksum = 0;
    checksums_valid = 1;
}

// Computed on the first request and kept until update clears the flag. Requests between two
// updates therefore give the same values, even if objects have changed since.
bool VOK_Player::get_checksums(int32_t* word, int32_t* position, int32_t* third) {
    if (!checksums_valid) compute_checksums();
    *word = checksum_word;
    *position = position_checksum;
    *third = third_checksum;
    return true;
}

// ---- per-tick update ----

void VOK_Player::update() {
    // The path count is cleared before the objects run, so they search within this tick's budget.
    // The selection is cleaned after them because they may have died or entered a container
    // meanwhile.
    update_view_scroll();
    path_searches = 0;
    if (objects) objects->update(world ? &world->get_services() : nullptr);
    int seen = 0;
    // unselect_index moves the later entries down, so i stays where it is after a removal;
    // advancing would skip the next object. The loop stops once it has seen as many objects as are
    // selected.
    for (int i = 0; i < max_selection && seen < selection_count;) {
        VOK_Static_Object* o = selection[i];
        if (o && (o->state >= 7 || o->get_container())) {
            unselect_index(i);
            continue;
        }
        if (o) ++seen;
        ++i;
    }
    // A result of 1 from the victory conditions makes this player lose. Winning is decided in
    // check_victory.
    if (victory && victory->update() == 1) set_game_status(2);
    checksums_valid = 0;
    discover_explored_tiles();
}

// Hands over the tile changes added since the last call. The mark moves to the present count
// first: with a mark of 5 and a count of 8, entries 5 to 7 are new. It moves even when there is no
// list to fill.
void VOK_Player::discover_explored_tiles() {
    const int first = tile_changes.discovered;
    tile_changes.discovered = tile_changes.count();
    if (visible_object_lists && world && world->map)
        visible_object_lists->add_tile_objects(world->map.get(), tile_changes, first);
}

// Made on first use and owned by the player, so callers must not delete it. get_visibility_list
// works the same way.
VOK_Object_Watch_List* VOK_Player::get_watch_list() {
    if (!watch_list) watch_list = std::make_unique<VOK_Object_Watch_List>(this);
    return watch_list.get();
}

VOK_Object_Visibility_List* VOK_Player::get_visibility_list() {
    if (!visibility_list) visibility_list = std::make_unique<VOK_Object_Visibility_List>(this);
    return visibility_list.get();
}

// The late-pass list is not part of update, so the world has to call this separately in each tick.
void VOK_Player::update_secondary_lists() {
    if (late_pass_objects) late_pass_objects->update(world ? &world->get_services() : nullptr);
}

// ---- attributes and escrow ----

void VOK_Player::set_attribute(int index, float value) {
    // The bit test refuses negative 16-bit numbers that were widened without their sign, such as
    // 65535 for -1.
    if ((index & 0x8000) || index < 0 || index >= static_cast<int>(attributes.size())) return;
    attributes[static_cast<size_t>(index)] = value;
    // Computer players set aside a share of the first four attributes. Setting one to 200 with a
    // fraction of 0.25 puts 50 in escrow. The second test keeps escrow from exceeding the stock
    // and from going below 0.
    if (is_computer_player() && index < 4) {
        if (value > 0 && escrow_fractions[index] > 0) escrow_amounts[index] = value * escrow_fractions[index];
        if (escrow_amounts[index] > value) escrow_amounts[index] = value < 0 ? 0 : value;
    }
}

void VOK_Player::add_attribute(int index, float amount, int) {
    if ((index & 0x8000) || index < 0 || index >= static_cast<int>(attributes.size())) return;
    float& a = attributes[static_cast<size_t>(index)];
    a += amount;
    if (is_computer_player() && index < 4) {
        // Just gains feed the escrow: 100 more at a fraction of 0.25 adds 25. Spending leaves it
        // alone until the stock falls below it, so with 50 in escrow a stock of 20 cuts it to 20.
        if (amount > 0 && escrow_fractions[index] > 0)
            escrow_amounts[index] += amount * escrow_fractions[index];
        if (escrow_amounts[index] > a) escrow_amounts[index] = a < 0 ? 0 : a;
    }
}

// On false the caller's variable is left as it was, so it needs a value of its own beforehand.
bool VOK_Player::get_attribute(int index, float* out) const {
    if ((index & 0x8000) || index < 0 || index >= static_cast<int>(attributes.size())) return false;
    *out = attributes[static_cast<size_t>(index)];
    return true;
}

void VOK_Player::change_attribute(int index, float amount, int add_flag) {
    if (add_flag)
        add_attribute(index, amount, 0);
    else
        set_attribute(index, amount);
}

void VOK_Player::multiply_attribute(int index, float factor) {
    if (index < 0 || index >= static_cast<int>(attributes.size())) return;
    attributes[static_cast<size_t>(index)] = factor * attributes[static_cast<size_t>(index)];
}

float VOK_Player::get_reserved_amount(int r) const {
    return r >= 0 && r < 4 ? reserved_amounts[r] : 0.0f;
}

float VOK_Player::get_escrow_amount(int r) const {
    return r >= 0 && r < 4 ? escrow_amounts[r] : 0.0f;
}

// Stores the percentage as a fraction between 0 and 1: 25 gives 0.25, 150 gives 1 and -5 gives 0.
// Amounts already in escrow do not change; the fraction applies to later changes of the attribute.
void VOK_Player::set_escrow_percentage(int r, int percent) {
    if (r < 0 || r >= 4) return;
    escrow_fractions[r] = percent < 0 ? 0.0f : static_cast<float>(percent > 100 ? 100 : percent) * 0.01f;
}

// Clears the amount set aside without touching the attribute, which makes the whole stock free to
// use. The fraction stays, so later gains build up escrow again.
void VOK_Player::release_escrow(int r) {
    if (r >= 0 && r < 4) escrow_amounts[r] = 0.0f;
}

// ---- master types and counts ----

int VOK_Player::has_master_type(int master_id) const {
    return get_master_type(master_id) ? 1 : 0;
}

// Asks the player's own copy of the type whether it fits at this place. A type the player does not
// have answers 7, and the other codes come from can_place.
int VOK_Player::can_place_object(int master_id, float x, float y, int check_explored, int check_terrain,
                                 int use_clearance, int test_objects) {
    VOK_Master_Static_Object* t = get_master_type(master_id);
    if (!t) return 7;
    return t->can_place(this, x, y, nullptr, static_cast<uint8_t>(check_explored), static_cast<uint8_t>(check_terrain),
                        0, static_cast<uint8_t>(use_clearance), 0, static_cast<uint8_t>(test_objects), nullptr, 0);
}

VOK_Static_Object* VOK_Player::make_object(int master_id, float x, float y, float z, int) {
    return make_object(master_id, x, y, z);
}

// Null for a number outside the table and for a gap in it. Callers rely on this single check
// instead of testing the range themselves.
VOK_Master_Static_Object* VOK_Player::get_master_type(int index) const {
    return index >= 0 && index < static_cast<int>(master_types.size())
               ? master_types[static_cast<size_t>(index)].get()
               : nullptr;
}

bool VOK_Player::is_type_available(int index) const {
    const VOK_Master_Static_Object* t = get_master_type(index);
    if (!t) return false;
    // The definitions keep one availability byte per type; the type's own decides.
    if (index == master_comm_ctr_site && object_counts[master_comm_ctr] == 0) return true;
    return t->enabled != 0;
}

void VOK_Player::set_type_available(int index, uint8_t flag) {
    if (VOK_Master_Static_Object* t = get_master_type(index)) t->set_enabled(flag);
}

// Adds delta to the counts by type, by class and in the unit or building total. The class comes
// from the type as it is now, so an object must be counted out before its type changes. Index -1,
// used for an object without a type, is ignored.
void VOK_Player::count_in(int index, int delta, bool finished) {
    if (index < 0 || index >= type_slots) return;
    const VOK_Master_Static_Object* t = get_master_type(index);
    if (!t) return;
    int16_t* counts = finished ? finished_object_counts : object_counts;
    int16_t* classes = finished ? finished_class_counts : class_counts;
    counts[index] = static_cast<int16_t>(counts[index] + delta);
    const int cls = t->object_class;
    if (cls >= 0 && cls < class_slots) classes[cls] = static_cast<int16_t>(classes[cls] + delta);
    // Types with a code below 70 and classes 6 and 8 do not enter the totals. Code 80 counts as a
    // building and the rest as units.
    if (t->type_code >= 70 && cls != 6 && cls != 8) {
        int16_t& units = finished ? unit_count : unit_count_total;
        int16_t& buildings = finished ? building_count : building_count_total;
        if (t->type_code == 80)
            buildings = static_cast<int16_t>(buildings + delta);
        else
            units = static_cast<int16_t>(units + delta);
    }
}

void VOK_Player::clear_object_counts() {
    for (int16_t* counts : {object_counts, finished_object_counts})
        std::fill(counts, counts + type_slots, int16_t{0});
    for (int16_t* counts : {class_counts, finished_class_counts})
        std::fill(counts, counts + class_slots, int16_t{0});
    unit_count_total = building_count_total = unit_count = building_count = 0;
}

void VOK_Player::count_object_type(int index, int delta) {
    count_in(index, delta, false);
}

void VOK_Player::count_finished_object_type(int index, int delta) {
    count_in(index, delta, true);
}

// Applies one change to a type and to the player's objects of it, in the main and dormant lists.
// The callback runs once per object with a null type, then once with a null object and the type
// itself, so objects made later start with the new value.
template <class Change>
void VOK_Player::change_type_attribute(int type_index, int object_class, Change change) {
    auto apply = [&](VOK_Master_Static_Object* type) {
        for (VOK_Object_List* list : {objects.get(), dormant_objects.get()})
            if (list)
                for (auto* o : list->entries)
                    if (o->master == type) change(o, nullptr);
        change(nullptr, type);
    };
    // A type number inside the table wins over the class, even if its slot is empty. To change a
    // whole class pass a type number outside the table, such as -1. With both at -1 nothing
    // happens.
    if (type_index >= 0 && type_index < static_cast<int>(master_types.size())) {
        if (VOK_Master_Static_Object* t = get_master_type(type_index)) apply(t);
        return;
    }
    if (object_class & 0x8000) return;
    for (auto& t : master_types)
        if (t && t->object_class == object_class) apply(t.get());
}

// The lambda gets either an object or a type, hence the two tests. The add and multiply versions
// below follow the same pattern.
void VOK_Player::set_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute) {
    change_type_attribute(type_index, object_class, [&](VOK_Static_Object* o, VOK_Master_Static_Object* t) {
        if (o) o->set_attribute(value, attribute);
        if (t) t->set_attribute(value, attribute);
    });
}

void VOK_Player::add_object_type_attribute(int type_index, int object_class, float value, uint8_t attribute) {
    change_type_attribute(type_index, object_class, [&](VOK_Static_Object* o, VOK_Master_Static_Object* t) {
        if (o) o->add_attribute(value, attribute);
        if (t) t->add_attribute(value, attribute);
    });
}

void VOK_Player::multiply_object_type_attribute(int type_index, int object_class, float value,
                                                uint8_t attribute) {
    change_type_attribute(type_index, object_class, [&](VOK_Static_Object* o, VOK_Master_Static_Object* t) {
        if (o) o->multiply_attribute(value, attribute);
        if (t) t->multiply_attribute(value, attribute);
    });
}

// Turns one of the player's types into another and takes its objects along. Nothing changes if one
// of the two types does not exist.
void VOK_Player::upgrade_object_type(int from, int to) {
    if ((from & 0x8000) || (to & 0x8000)) return;
    VOK_Master_Static_Object* f = get_master_type(from);
    VOK_Master_Static_Object* t = get_master_type(to);
    if (!f || !t) return;
    // The objects are moved over while the old type still has its old values; upgrade_to changes
    // the type itself further down.
    for (VOK_Object_List* list : {objects.get(), dormant_objects.get()})
        if (list)
            for (auto* o : list->entries)
                if (o->master == f) o->upgrade_master(t);
    // The counts of "from" are taken off under its old values and put back under its new ones.
    const int c = from;
    // count_in files a type under its present class and code, which upgrade_to may change. With
    // five objects, 5 are taken off the old class and 5 added to the new one, so neither class is
    // left with a wrong number. Types beyond type_slots have no counts.
    const int a = c < type_slots ? object_counts[c] : 0;
    const int fin = c < type_slots ? finished_object_counts[c] : 0;
    if (a > 0) count_object_type(from, -a);
    if (fin > 0) count_finished_object_type(from, -fin);
    f->upgrade_to(t);
    if (a > 0) count_object_type(from, a);
    if (fin > 0) count_finished_object_type(from, fin);
}

// ---- objects ----

VOK_Static_Object* VOK_Player::make_object(int index, float x, float y, float z) {
    // Made from outside the update too (scenario set-up, editors): it draws from its world.
    VOK_Sim_Scope scope(world ? &world->sim_context() : nullptr);
    VOK_Master_Static_Object* t = get_master_type(index);
    if (!t) return nullptr;
    VOK_Static_Object* o = t->make_object(this, x, y, z);
    // An id of -1 marks an object that is not yet registered. It gets a number from the temporary
    // or the lasting series, state 2, and a place in the main list. Without a world it stays
    // unregistered, in no list.
    if (o && o->id == -1 && world) {
        o->id = t->is_temporary ? world->get_next_temp_object_id() : world->get_next_object_id();
        o->state = 2;
        add_object(o, 0, 0);
    }
    return o;
}

// Makes an object and puts it in a given state, for example from a file. From 7 up it is killed at
// once and from 3 to 6 it starts dying; in both cases the angle is not used. Null means that the
// type does not exist or gave no object.
VOK_Static_Object* VOK_Player::create_object(float x, float y, float z, int index, uint8_t state, float angle) {
    VOK_Static_Object* o = make_object(index, x, y, z);
    if (!o) return nullptr;
    if (state >= 7)
        o->kill();
    else if (state >= 3)
        o->start_dying();
    else if (std::isfinite(angle)) // angles come from files and pasted areas
        o->set_angle(angle);
    return o;
}

// Enters an object in the counts, one list and the world's registry. dormant is looked at before
// third, so with both set it goes to the dormant list. Both the total and the finished counts go
// up.
void VOK_Player::add_object(VOK_Static_Object* object, int dormant, int third) {
    if (!object) return;
    const int type = object->master ? object->master->id : -1;
    count_object_type(type, 1);
    count_finished_object_type(type, 1);
    VOK_Object_List* list = dormant ? dormant_objects.get() : third ? late_pass_objects.get() : objects.get();
    if (list) list->add(object);
    if (world) world->add_object(object);
}

// Undoes add_object and must get the same dormant and third flags, or the wrong list is searched.
// References in the victory conditions and the selection go as well, so no pointer to the object
// stays behind there. Returns the world's answer, or 0 without a world.
int VOK_Player::remove_object(VOK_Static_Object* object, int dormant, int third, int32_t hint) {
    if (!object) return 0;
    const int type = object->master ? object->master->id : -1;
    count_object_type(type, -1);
    count_finished_object_type(type, -1);
    VOK_Object_List* list = dormant ? dormant_objects.get() : third ? late_pass_objects.get() : objects.get();
    if (list) list->remove(object, hint);
    if (victory) victory->remove_object_references(object);
    for (int i = 0; i < selection_count; ++i)
        if (selection[i] == object) {
            unselect_index(i);
            break;
        }
    return world ? world->remove_object(object->id) : 0;
}

// The map of seen tiles gives the present value; without one the stored fraction is used.
float VOK_Player::get_explored_fraction() const {
    return visible_map ? visible_map->get_explored_fraction() : explored_fraction;
}

// Goes through the main list from the last entry to the first. Dormant and late-pass objects are
// not touched.
void VOK_Player::kill_all_objects() {
    if (!objects) return;
    for (auto it = objects->entries.rbegin(); it != objects->entries.rend(); ++it)
        (*it)->kill();
}

// ---- selection ----

bool VOK_Player::select_object(VOK_Static_Object* object, int) {
    // Adds an object and makes it the main one. One that is already selected counts as success
    // without changing the order or the main object. False means a null object or a full
    // selection.
    if (!object) return false;
    for (int i = 0; i < selection_count; ++i)
        if (selection[i] == object) {
            if (object->select_flags & 8) object->select_flags = 1;
            return true;
        }
    if (selection_count >= max_selection) return false;
    selection[selection_count++] = object;
    main_selected = object;
    object->select_flags = 1;
    // The rest of its formation comes along as far as there is room. With 38 of 40 places taken,
    // the object and one companion fit. Companions do not become the main object.
    if (object->in_formation() && objects) {
        for (auto* o : objects->entries) {
            if (selection_count >= max_selection) break;
            if (o == object || o->formation_id != object->formation_id) continue;
            bool already = false;
            for (int i = 0; i < selection_count; ++i)
                if (selection[i] == o) already = true;
            if (already) continue;
            selection[selection_count++] = o;
            o->select_flags = 1;
        }
    }
    return true;
}

// Removes one entry and closes the gap, so the selected objects stay together at the front. Loops
// that call this must allow for the later entries moving down.
void VOK_Player::unselect_index(int index) {
    if (index < 0 || index >= max_selection || !selection[index]) return;
    VOK_Static_Object* o = selection[index];
    o->select_flags = 0;
    for (int i = index; i < max_selection - 1; ++i)
        selection[i] = selection[i + 1];
    selection[max_selection - 1] = nullptr;
    if (selection_count > 0) --selection_count;
    if (o == main_selected) {
        main_selected = nullptr;
        // The new main object is the one that moved into the gap, or else the nearest before it.
        // After removing the last of three, at index 2, that is the one at index 1.
        for (int i = index; i >= 0; --i)
            if (selection[i]) {
                main_selected = selection[i];
                break;
            }
    }
}

void VOK_Player::unselect_object(VOK_Static_Object* object) {
    for (int i = 0; i < selection_count; ++i)
        if (selection[i] == object) {
            unselect_index(i);
            return;
        }
}

// Also clears the mark on the objects, so their pointers must still be good. reset_selection is
// the form for pointers that may not be.
void VOK_Player::clear_selection() {
    for (int i = 0; i < selection_count; ++i)
        if (selection[i]) selection[i]->select_flags = 0;
    for (auto& s : selection)
        s = nullptr;
    selection_count = 0;
    main_selected = nullptr;
}

// Forgets the selection without touching the objects, which keep their select_flags. It also
// empties the hot group slots, which clear_selection leaves alone.
void VOK_Player::reset_selection() {
    for (auto& g : hot_group_slots)
        g = -1;
    for (auto& s : selection)
        s = nullptr;
    selection_count = 0;
    main_selected = nullptr;
}

void VOK_Player::reset_hot_group_slots() {
    for (int i = 0; i < 4; ++i)
        hot_group_slots[i] = -1;
}

// Collects the selected objects in state 2 that pass the filters. -1 switches off the class, type
// and kind filters, but for min_level it means 3. The list is the player's own filtered_ array,
// which the next call overwrites; it is null when nothing passes.
bool VOK_Player::get_selection(VOK_Static_Object*** out_list, int* out_count, int min_level, int object_class,
                               int type_id, int kind, int include_others, int mode, uint32_t flags_mask) {
    if (min_level == -1) min_level = 3;
    int n = 0;
    for (int i = 0; i < selection_count; ++i) {
        VOK_Static_Object* o = selection[i];
        const VOK_Master_Static_Object* m = o ? o->master : nullptr;
        if (!m || o->state != 2) continue;
        if (o->owner != this && !include_others) continue;
        // For player 0 the level does not matter, so nature's selection can hold low-level objects
        // too.
        if (m->selection_level < min_level && number != 0) continue;
        if (object_class != -1 && m->object_class != (object_class & 0xFF)) continue;
        if (type_id != -1 && m->id != (type_id & 0xFF)) continue;
        if (kind != -1 && !(kind == 2 ? is_kind_2(m->interface_kind) : m->interface_kind == kind)) continue;
        if (o->type_code < 40) continue;
        // Mode 0 filters nothing. Mode 1 drops class 1, and mode 2 also drops objects that are in
        // a formation.
        if (mode != 0 && (m->object_class == 1 || (mode == 2 && o->in_formation()))) continue;
        // One common bit is enough; the object need not have the whole mask.
        if (flags_mask != 0 && !(m->abilities & flags_mask)) continue;
        filtered_[n++] = o;
    }
    *out_list = n ? filtered_ : nullptr;
    *out_count = n;
    return n > 0;
}

bool VOK_Player::find_selected_object(const VOK_Static_Object* object, int* index) const {
    for (int i = 0; i < selection_count; ++i)
        if (selection[i] == object) {
            if (index) *index = i;
            return true;
        }
    return false;
}

// Selects an object together with the others that belong with it. If it was selected already,
// nothing changes, not even the main object. Another player's object is selected without looking
// for companions.
bool VOK_Player::select_object_with_similar(VOK_Static_Object* object, int sound) {
    if (!object) return false;
    if (find_selected_object(object, nullptr)) return true;
    if (!select_object(object, sound)) return false;
    if (object->owner != this) return true;
    int g = 0;
    for (int n = 1; n <= 15; ++n)
        if (object->group_mask & (1u << n)) {
            g = n;
            break;
        }
    const uint16_t b = group_bit(g);
    const int32_t f = object->in_formation() ? object->formation_id : -1;
    if ((g > 10 || f != -1) && objects) {
        for (auto* o : objects->entries) {
            if (o == object || o->state > 2 || find_selected_object(o, nullptr)) continue;
            const bool same_group = g > 0 && b && (o->group_mask & b) == b;
            const bool same_formation = f != -1 && o->formation_id == f;
            // A refused object means that the selection is full, so the search ends there.
            if ((same_group || same_formation) && !select_object(o, 0)) break;
        }
    }
    // Each object added above became the main one, so the object that was asked for is put back.
    main_selected = object;
    return true;
}

bool VOK_Player::selection_has_flagged_type() const {
    for (int i = 0; i < selection_count; ++i)
        if (selection[i] && selection[i]->master && (selection[i]->master->abilities & 2)) return true;
    return false;
}

bool VOK_Player::find_selected_of_kind(int kind, int* index) const {
    for (int i = 0; i < selection_count; ++i)
        if (selection[i] && selection[i]->master && selection[i]->master->interface_kind == kind) {
            if (index) *index = i;
            return true;
        }
    return false;
}

// The kind the selected objects have in common, or 0 when they differ or nothing is selected.
// Kinds are compared exactly here, so 2 and 10 together give 0.
int VOK_Player::get_selection_kind() const {
    int kind = -1;
    for (int i = 0; i < selection_count; ++i) {
        if (!selection[i] || !selection[i]->master) continue;
        const int k = selection[i]->master->interface_kind;
        if (kind == -1)
            kind = k;
        else if (kind != k)
            return 0;
    }
    return kind < 0 ? 0 : kind;
}

// The lowest selection level among the selected objects; an empty selection gives 0.
int VOK_Player::get_selection_min_level() const {
    int level = -1;
    for (int i = 0; i < selection_count; ++i)
        if (selection[i] && selection[i]->master &&
            (level < 0 || selection[i]->master->selection_level < level))
            level = selection[i]->master->selection_level;
    return level < 0 ? 0 : level;
}

// The group is emptied first, so old members that are no longer selected drop out. The mask is
// assigned and not added to, which takes the objects out of their other groups. An empty selection
// leaves the group as it was.
void VOK_Player::define_hot_group(int n) {
    if (selection_count == 0) return;
    const uint16_t bit = group_bit(n);
    if (objects && bit)
        for (auto* o : objects->entries)
            o->group_mask = static_cast<uint16_t>(o->group_mask & ~bit);
    for (int i = 0; i < selection_count; ++i) {
        VOK_Static_Object* o = selection[i];
        if (o && o->owner == this && !(o->select_flags & 8)) o->group_mask = bit;
    }
}

void VOK_Player::clear_hot_groups_of_selection() {
    for (int i = 0; i < selection_count; ++i)
        if (selection[i]) selection[i]->group_mask = 0;
}

// Selects the members of a group. Those inside a container cannot be selected, so the first
// container found is kept and selected instead when no member is outside.
void VOK_Player::select_hot_group(int n) {
    if (!objects || objects->entries.empty()) return;
    const uint16_t bit = group_bit(n);
    VOK_Static_Object* container = nullptr;
    bool first = true;
    for (auto* o : objects->entries) {
        if (!(o->group_mask & bit)) continue;
        if (o->get_container()) {
            if (!container) container = o->get_container();
            continue;
        }
        if (first) {
            int low = get_selection_min_level();
            if (low == 255) low = 0;
            // The first member found decides whether the old selection goes: it is cleared when
            // its main object belongs to another player or is above the lowest level selected.
            // Otherwise the group is added to it.
            if (main_selected &&
                (main_selected->owner != this || (o->master && low != o->master->selection_level)))
                clear_selection();
            select_object(o, 1);
            first = false;
        } else {
            select_object(o, 0);
        }
    }
    if (first && container) select_object(container, 1);
}

// ---------------------------------------------------------------- senders

namespace {

// Null without a world or before the processor exists. The senders below then return false and
// send nothing.
VOK_Command_Processor* processor_of(const VOK_Game_World* world) {
    return world ? world->command_processor.get() : nullptr;
}

void play_command_sound(VOK_Static_Object* o) {
    if (o && o->master) o->master->play_command_sound(o);
}

} // namespace

// Sends an order for one object as a list of length 1, without going through the selection. The
// sender plays no sound.
bool VOK_Player::command_order_object(VOK_Static_Object* object, VOK_Static_Object* target, float x, float y) {
    VOK_Command_Processor* c = processor_of(world);
    return c && object && c->command_order(&object, 1, target, x, y);
}

bool VOK_Player::command_order_one(VOK_Static_Object* object, VOK_Static_Object* target, float x, float y) {
    return command_order_object(object, target, x, y);
}

bool VOK_Player::command_object_waypoints(int32_t object_id, const uint8_t* triples, int count) {
    VOK_Command_Processor* c = processor_of(world);
    return c && c->command_object_waypoints(number, object_id, triples, count);
}

// The pattern of the selection senders: find the processor, filter the selection, play a sound for
// the first object and pass on the list. get_selection returned true, so list[0] exists. False
// means that nothing was sent, or is the processor's own answer.
bool VOK_Player::command_move_selection(VOK_Static_Object* target, float x, float y) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    if (list[0]->master) list[0]->master->play_move_sound(list[0]);
    return c->command_move(list, n, target, x, y);
}

bool VOK_Player::command_task_selection(VOK_Static_Object* target, float x, float y) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    // The list lives in the player's filter array: copy it before the orders below run.
    VOK_Static_Object* kept[max_selection];
    for (int i = 0; i < n; ++i)
        kept[i] = list[i];
    // The sound belongs to the type chosen for this target, which may be none.
    if (VOK_Master_Static_Object* m = kept[0]->choose_type_for_target(target, x, y, 0))
        m->play_command_sound(target);
    const bool sent = c->command_task(kept, n, target, x, y);
    // With a target, each object also gets a queued guard order around it. The range is half the
    // target's width, so a size of 2 gives 1. The orders are queued whether or not the task
    // command was accepted.
    if (target) {
        const float radius = target->master ? target->master->size_x * 0.5f : 0.0f;
        const uint8_t kind = static_cast<uint8_t>(target->owner ? target->owner->number : 0);
        for (int i = 0; i < n; ++i)
            queue_unit_ai_order(number, kept[i]->id, ai_order_guard, target->id, kind, target->x, target->y,
                                1.0f, radius, 0, 0, 100);
    }
    return sent;
}

bool VOK_Player::command_order_selection(VOK_Static_Object* target, float x, float y) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    if (VOK_Master_Static_Object* m = list[0]->choose_type_for_target(target, x, y, 0))
        m->play_command_sound(list[0]);
    return c->command_order(list, n, target, x, y);
}

bool VOK_Player::command_stop_selection() {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, 3, -1, -1, -1, 0, 0, 0)) return false;
    play_command_sound(list[0]);
    return c->command_stop(list, n);
}

// Checks that the player has the type and sends a request; the object is not made here.
bool VOK_Player::command_create_object(int type_index, float x, float y, float z) {
    VOK_Command_Processor* c = processor_of(world);
    if (!c || !get_master_type(type_index)) return false;
    return c->command_create_object(type_index, number, x, y, z);
}

bool VOK_Player::command_add_attribute(int attribute, float amount) {
    VOK_Command_Processor* c = processor_of(world);
    if (!c || attribute == -1 || amount == 0.0f) return false;
    return c->command_add_attribute(number, attribute, amount);
}

// Refuses a zero amount and one above the stock: 150 out of 100 is not sent. The stock is compared
// at the time of sending and nothing is taken off here.
bool VOK_Player::command_tribute(int to_player, int attribute, float amount) {
    VOK_Command_Processor* c = processor_of(world);
    if (!c || attribute < 0 || attribute >= static_cast<int>(attributes.size()) || amount == 0.0f ||
        amount > attributes[static_cast<size_t>(attribute)])
        return false;
    return c->command_tribute(number, to_player, attribute, amount);
}

// A player whose game is already decided cannot resign. The status changes in resign, not here.
bool VOK_Player::command_resign(int slot, int flag) {
    VOK_Command_Processor* c = processor_of(world);
    if (!c || game_status != 0) return false;
    return c->command_resign(number, slot, flag);
}

bool VOK_Player::command_group_waypoint(float x, float y) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0)) return false;
    play_command_sound(list[0]);
    // The command takes whole numbers, so the fractions are cut off: 12.7 is sent as 12.
    return c->command_group_waypoint(list, n, vok_trunc(x), vok_trunc(y));
}

// Narrower than the other orders: objects need level 4 and interface kind 4. Others in the
// selection are left out without a message.
bool VOK_Player::command_stance(int stance) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, 4, -1, -1, 4, 0, 0, 0)) return false;
    play_command_sound(list[0]);
    return c->command_stance(list, n, stance);
}

// Mode 2 leaves out class 1 and objects that are in a formation. command_order_712 uses the same
// filter.
bool VOK_Player::command_order_701(VOK_Static_Object* target) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, 4, -1, -1, -1, 0, 2, 0)) return false;
    play_command_sound(list[0]);
    return c->command_order_701(list, n, target);
}

bool VOK_Player::command_order_712(VOK_Static_Object* target) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, 4, -1, -1, -1, 0, 2, 0)) return false;
    play_command_sound(list[0]);
    return c->command_order_712(list, n, target);
}

// xs and ys must both hold count points. count is the number of points, while n is the number of
// objects.
bool VOK_Player::command_patrol(int flag, const float* xs, const float* ys, int count) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, 4, -1, -1, -1, 0, 0, 0)) return false;
    play_command_sound(list[0]);
    return c->command_patrol(list, n, count, xs, ys, flag);
}

bool VOK_Player::command_order_730(float x, float y) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, 4, -1, -1, -1, 0, 0, 0)) return false;
    play_command_sound(list[0]);
    return c->command_order_730(list, n, x, y);
}

// Mode 1 drops class 1 but keeps objects already in a formation, so an existing formation can be
// given another type.
bool VOK_Player::command_formation_type(int32_t type) {
    VOK_Command_Processor* c = processor_of(world);
    VOK_Static_Object** list = nullptr;
    int n = 0;
    if (!c || !get_selection(&list, &n, 4, -1, -1, -1, 0, 1, 0)) return false;
    play_command_sound(list[0]);
    return c->command_formation_type(list, n, number, type);
}

// This and the next two name the formation by its id and do not look at the selection.
bool VOK_Player::command_formation_angle(int32_t formation, int32_t degrees) {
    VOK_Command_Processor* c = processor_of(world);
    return c && c->command_formation_angle(number, formation, degrees);
}

bool VOK_Player::command_formation_about_face(int32_t formation) {
    VOK_Command_Processor* c = processor_of(world);
    return c && c->command_formation_about_face(number, formation);
}

bool VOK_Player::command_formation_set(int32_t formation, int32_t value) {
    VOK_Command_Processor* c = processor_of(world);
    return c && c->command_formation_set(number, formation, value);
}

bool VOK_Player::command_player_settings(int32_t a, int32_t b, int32_t c, int32_t d, float f, uint8_t g) {
    VOK_Command_Processor* p = processor_of(world);
    return p && p->command_player_settings(number, a, b, c, d, f, g);
}

bool VOK_Player::command_player_setting(int32_t value) {
    VOK_Command_Processor* c = processor_of(world);
    return c && c->command_player_setting(number, value);
}

// Adds this player's number and passes the order to the processor. Without one the order is
// dropped without notice.
void VOK_Player::queue_unit_ai_order(int issuer, int32_t unit, int16_t code, int32_t target, uint8_t kind,
                                     float x, float y, float z, float range, uint8_t immediate,
                                     uint8_t push_current, uint8_t parameter) {
    if (VOK_Command_Processor* c = processor_of(world))
        c->queue_unit_ai_order(number, issuer, unit, code, target, kind, x, y, z, range, immediate, push_current,
                               parameter);
}

// Carries out an order for a unit's AI. The unit is found by id and must still belong to this
// player, since it may have died or changed owner after the order was queued. 0 means that no AI
// took the order.
int VOK_Player::do_unit_ai_order(int32_t issuer, int32_t unit, int32_t code, int32_t target, int32_t kind, float x,
                                 float y, float z, float range, int immediate, int push_current, int32_t parameter) {
    VOK_Static_Object* o = world ? world->get_object(unit) : nullptr;
    UnitAIModule* ai = o && o->owner == this ? o->get_unit_ai() : nullptr;
    if (!ai) return 0;
    return ai->order(issuer, code, target, kind, x, y, z, range, immediate, push_current, parameter);
}

// Adds count waypoints from packed bytes, three to a point: point 1 uses bytes 3, 4 and 5. A
// coordinate is therefore a whole number from 0 to 255. An unknown id or an object that cannot
// move gives 0.
int VOK_Player::add_object_waypoints(int32_t object_id, const uint8_t* triples, int count) {
    auto* m = dynamic_cast<VOK_Moving_Object*>(world ? world->get_object(object_id) : nullptr);
    if (!m || !triples) return 0;
    for (int i = 0; i < count; ++i)
        m->add_user_waypoint(static_cast<float>(triples[3 * i]), static_cast<float>(triples[3 * i + 1]),
                             static_cast<float>(triples[3 * i + 2]));
    return 1;
}
