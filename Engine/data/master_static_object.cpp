/*
 * Builds, reads, writes and changes the static level of the master types. A type is copied from
 * another, read from a full binary record, read from the text tables, or rebuilt from a compact
 * saved-game record laid over a base type of its civilization. The save methods mirror the two
 * binary readers field by field, so a change to one side must be made in the other at the same
 * place. Sprites and sounds are held as pointers from the shared tables and written as ids. Once
 * loaded, a type changes through the attribute methods, upgrade_to and set_enabled, while the
 * sprite getters and string id methods pick variants by culture or graphics set.
 */
#include "Engine/data/master_static_object.h"

#include "Engine/data/content_ids.h"
#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/text_in.h"
#include "Engine/data/value_ops.h"
#include "Engine/foundation/owned_string.h"
#include "Engine/objects/animated_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/game_world.h"

#include <cstring>

// While this hook is null, is_in_category accepts category 0 and nothing else.
int (*VOK_Master_Static_Object::unit_class_group)(int) = nullptr;

// ---- references ----

VOK_Sprite* vok_read_sprite_ref(VOK_Data_In& in, const VOK_Sprite_Table& sprites) {
    int16_t id = in.i16();
    // A failure is recorded on the input and does not stop the reader, so the lookup below still
    // runs. Loops and callers have to test failed() themselves.
    if (!sprites.valid_id(id)) in.fail("a sprite id lies past the sprite table");
    // The pointer is stored in the type as it is and the destructor does not free it, so the
    // tables must outlive the types that use them.
    return sprites.get(id);
}

VOK_Sound* vok_read_sound_ref(VOK_Data_In& in, const VOK_Sound_Table& sounds) {
    int16_t id = in.i16();
    if (!sounds.valid_id(id)) in.fail("a sound id lies past the sound table");
    return sounds.get(id);
}

// Turns the pointer back into the id that the readers expect. Null becomes -1, so a missing sprite
// still fills its two bytes and the fields after it stay in place.
int16_t vok_sprite_id(const VOK_Sprite* sprite) {
    return sprite ? sprite->id : -1;
}
int16_t vok_sound_id(const VOK_Sound* sound) {
    return sound ? sound->get_id() : -1;
}

namespace {
VOK_Sprite* text_sprite(VOK_Text_In& in, const VOK_Sprite_Table& sprites) {
    int16_t id = in.i16("sprite index");
    if (!sprites.valid_id(id)) in.fail("a sprite index lies past the sprite table");
    return sprites.get(id);
}

VOK_Sound* text_sound(VOK_Text_In& in, const VOK_Sound_Table& sounds) {
    int16_t id = in.i16("sound index");
    if (!sounds.valid_id(id)) in.fail("a sound index lies past the sound table");
    return sounds.get(id);
}

// A length-prefixed text: 16-bit length including the terminator, 0 for none.
std::optional<std::string> read_text(VOK_Data_In& in, int16_t length) {
    // Length 0 means no text at all, which differs from an empty text, whose length is 1 for the
    // terminator.
    if (length <= 0) {
        if (length < 0) in.fail("a negative text length");
        return std::nullopt;
    }
    // Tested before the buffer is made, so a length larger than the remaining input ends here with
    // no partial text.
    if (!in.can_hold(length, 1)) {
        in.fail("a text runs past the end of the input");
        return std::nullopt;
    }
    std::string s(static_cast<size_t>(length), '\0');
    in.read(s.data(), s.size());
    // The length counts the terminator, and this cuts it off: length 4 with a, b, c and a zero
    // byte gives a string of size 3. An earlier zero byte also ends the text, and a missing one
    // does no harm because the string keeps its own.
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Must agree with write_text on the byte count. A present text of 5 characters gives 6, and a
// missing one gives 0 and writes nothing.
int16_t text_length(const std::optional<std::string>& s) {
    return s ? static_cast<int16_t>(s->size() + 1) : 0;
}

void write_text(VOK_Data_Out& out, const std::optional<std::string>& s) {
    if (s) out.write(s->c_str(), s->size() + 1);
}

// A name word of the text tables: bounded, underscores to blanks.
std::optional<std::string> text_name(VOK_Text_In& in, const char* what, bool none_word) {
    char buf[256];
    if (!in.word(buf, sizeof buf, what)) return std::nullopt;
    // The word None counts as no text only where the caller asks for it. The second name does,
    // while the first name does not, so a type can be named None.
    if (none_word && std::strcmp(buf, "None") == 0) return std::nullopt;
    replace_underscores(buf);
    return std::string(buf);
}
} // namespace

// ---- construction ----

VOK_Master_Static_Object::VOK_Master_Static_Object(const VOK_Master_Static_Object& source, bool run) {
    // With run false the fields keep their default values and the source is not looked at.
    if (!run) return;
    copy_fields(source);
    // copy_fields also brought over the source's base and current ids, and this line resets both.
    // A source with id 5, base 5 and current 8 gives a copy with 5 in all three, so the copy does
    // not inherit an earlier upgrade.
    id = base_id = current_id = source.id;
}

VOK_Master_Static_Object::VOK_Master_Static_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run) {
    if (run) read_fields(in, tables);
}

VOK_Master_Static_Object::VOK_Master_Static_Object(VOK_Text_In& in, const VOK_Data_Tables& tables,
                                                   int16_t id_, bool run) {
    if (run) read_text_fields(in, tables, id_);
}

VOK_Master_Static_Object::VOK_Master_Static_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                                                   const VOK_Data_Tables&, bool run) {
    // The tables parameter stays unnamed because the compact record holds no sprite or sound ids.
    // Those pointers come with the copied base type.
    if (run) read_compact_fields(in, civ_types);
}

VOK_Master_Static_Object::~VOK_Master_Static_Object() = default;

// Serves the copy constructor, upgrade_to and read_compact_fields, so a new field at this level
// needs a line here or it is lost in all three. type_code is left out on purpose of the level: the
// target keeps its own, and duplicate sets it separately.
void VOK_Master_Static_Object::copy_fields(const VOK_Master_Static_Object& s) {
    name = s.name;
    second_name = s.second_name;
    unit_line = s.unit_line;
    spare_byte = s.spare_byte;
    name_string_id = s.name_string_id;
    creation_string_id = s.creation_string_id;
    id = s.id;
    base_id = s.base_id;
    current_id = s.current_id;
    object_class = s.object_class;
    standing_sprite = s.standing_sprite;
    standing_sprite_2 = s.standing_sprite_2;
    dying_sprite = s.dying_sprite;
    decay_sprite = s.decay_sprite;
    has_decay_stage = s.has_decay_stage;
    hit_points = s.hit_points;
    line_of_sight = s.line_of_sight;
    garrison_capacity = s.garrison_capacity;
    size_x = s.size_x;
    size_y = s.size_y;
    size_z = s.size_z;
    selection_sound = s.selection_sound;
    creation_sound = s.creation_sound;
    dying_sound = s.dying_sound;
    damage_sound = s.damage_sound;
    dead_type_id = s.dead_type_id;
    placement_byte = s.placement_byte;
    air_mode = s.air_mode;
    icon_id = s.icon_id;
    hidden_in_editor = s.hidden_in_editor;
    spare_word_2 = s.spare_word_2;
    enabled = s.enabled;
    disable_lock = s.disable_lock;
    side_terrain_1 = s.side_terrain_1;
    side_terrain_2 = s.side_terrain_2;
    centre_terrain_1 = s.centre_terrain_1;
    centre_terrain_2 = s.centre_terrain_2;
    clearance_x = s.clearance_x;
    clearance_y = s.clearance_y;
    hill_mode = s.hill_mode;
    visible_in_fog = s.visible_in_fog;
    terrain_restriction = s.terrain_restriction;
    obstruction_layer = s.obstruction_layer;
    for (int i = 0; i < 3; ++i) {
        storage_type[i] = s.storage_type[i];
        storage_amount[i] = s.storage_amount[i];
        storage_mode[i] = s.storage_mode[i];
    }
    resource_capacity = s.resource_capacity;
    resource_decay = s.resource_decay;
    spare_float = s.spare_float;
    blast_defence_level = s.blast_defence_level;
    object_group = s.object_group;
    selection_level = s.selection_level;
    minimap_mode = s.minimap_mode;
    interface_kind = s.interface_kind;
    minimap_color = s.minimap_color;
    spare_byte_2 = s.spare_byte_2;
    spare_byte_3 = s.spare_byte_3;
    // The entries are copied, but the sprites they point to stay shared with the source.
    damage_sprites = s.damage_sprites;
    draw_flags = s.draw_flags;
    obstruction_kind = s.obstruction_kind;
    obstruction_class = s.obstruction_class;
    abilities = s.abilities;
    help_string_id = s.help_string_id;
    help_page_id = s.help_page_id;
    hotkey_id = s.hotkey_id;
    is_temporary = s.is_temporary;
    track_visibility = s.track_visibility;
    fog_copy_mode = s.fog_copy_mode;
    visible_list_index = s.visible_list_index;
    selection_flags = s.selection_flags;
    editor_highlight_colour = s.editor_highlight_colour;
    outline_x = s.outline_x;
    outline_y = s.outline_y;
    outline_z = s.outline_z;
}

void VOK_Master_Static_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    // The length stands at the head of the record and the characters near its end, so it is kept
    // until the name is read.
    const int16_t name_length = in.i16();
    id = in.i16();
    name_string_id = in.i16();
    creation_string_id = in.i16();
    object_class = in.i16();
    // Class 3 is folded into 2 in all three readers, so a type loaded here does not carry 3 and
    // saving it writes 2.
    if (object_class == 3) object_class = 2;
    standing_sprite = vok_read_sprite_ref(in, t.sprites);
    standing_sprite_2 = vok_read_sprite_ref(in, t.sprites);
    dying_sprite = vok_read_sprite_ref(in, t.sprites);
    decay_sprite = vok_read_sprite_ref(in, t.sprites);
    has_decay_stage = in.u8();
    hit_points = in.i16();
    line_of_sight = in.f32();
    garrison_capacity = in.u8();
    size_x = in.f32();
    size_y = in.f32();
    size_z = in.f32();
    creation_sound = vok_read_sound_ref(in, t.sounds);
    damage_sound = vok_read_sound_ref(in, t.sounds);
    dead_type_id = in.i16();
    placement_byte = in.u8();
    air_mode = in.u8();
    icon_id = in.i16();
    hidden_in_editor = in.u8();
    spare_word_2 = in.i16();
    enabled = in.u8();
    disable_lock = in.u8();
    side_terrain_1 = in.i16();
    side_terrain_2 = in.i16();
    centre_terrain_1 = in.i16();
    centre_terrain_2 = in.i16();
    clearance_x = in.f32();
    clearance_y = in.f32();
    hill_mode = in.u8();
    visible_in_fog = in.u8();
    terrain_restriction = in.i16();
    obstruction_layer = in.u8();
    resource_capacity = in.i16();
    resource_decay = in.f32();
    blast_defence_level = in.u8();
    object_group = in.u8();
    selection_level = in.u8();
    minimap_mode = in.u8();
    interface_kind = in.u8();
    spare_float = in.f32();
    minimap_color = in.u8();
    help_string_id = in.i32();
    help_page_id = in.i32();
    hotkey_id = in.i32();
    is_temporary = in.u8();
    track_visibility = in.u8();
    fog_copy_mode = in.u8();
    visible_list_index = in.u8();
    draw_flags = in.u8();
    obstruction_kind = in.u8();
    obstruction_class = in.u8();
    abilities = in.u32();
    selection_flags = in.u8();
    editor_highlight_colour = in.u8();
    outline_x = in.f32();
    outline_y = in.f32();
    outline_z = in.f32();
    for (int i = 0; i < 3; ++i) {
        storage_type[i] = in.i16();
        storage_amount[i] = in.f32();
        storage_mode[i] = in.u8();
    }
    const uint8_t damage_count = in.u8();
    // An entry takes 5 bytes: 2 for the sprite id, 2 for the percent word and 1 for the mode. A
    // count of 4 thus needs 20 more bytes.
    if (!in.can_hold(damage_count, 5)) in.fail("the damage sprite entries run past the end of the input");
    damage_sprites.clear();
    for (int i = 0; i < damage_count && !in.failed(); ++i) {
        VOK_Damage_Sprite d;
        d.sprite = vok_read_sprite_ref(in, t.sprites);
        // The cast keeps the low byte, since save puts a second copy of the mode in the high byte.
        // The word 306 (0x0132) gives 50 percent, and the mode itself comes from the next byte.
        d.damage_percent = static_cast<uint8_t>(in.i16());
        d.apply_mode = in.u8();
        damage_sprites.push_back(d);
    }
    selection_sound = vok_read_sound_ref(in, t.sounds);
    dying_sound = vok_read_sound_ref(in, t.sounds);
    spare_byte_2 = in.u8();
    spare_byte_3 = in.u8();
    name = read_text(in, name_length);
    // Here the length stands directly before its characters, unlike the first name.
    second_name = read_text(in, in.i16());
    unit_line = in.i16();
    spare_byte = in.u8();
    base_id = in.i16();
    current_id = in.i16();
}

// Reads the same level from the text tables, where the column order differs from the binary
// record: spare_float, for example, comes before resource_decay here and after it there. The two
// readers therefore cannot share one field list.
void VOK_Master_Static_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    name = text_name(in, "master type name", false);
    second_name = text_name(in, "master type second name", true);
    unit_line = in.i16();
    spare_byte = in.byte();
    name_string_id = in.i16();
    creation_string_id = in.i16();
    object_class = in.i16();
    if (object_class == 3) object_class = 2;
    standing_sprite = text_sprite(in, t.sprites);
    standing_sprite_2 = text_sprite(in, t.sprites);
    dying_sprite = text_sprite(in, t.sprites);
    decay_sprite = text_sprite(in, t.sprites);
    has_decay_stage = in.byte();
    hit_points = in.i16();
    line_of_sight = in.f32();
    garrison_capacity = in.byte();
    size_x = in.f32();
    size_y = in.f32();
    size_z = in.f32();
    dead_type_id = in.i16();
    placement_byte = in.byte();
    air_mode = in.byte();
    icon_id = in.i16();
    hidden_in_editor = in.byte();
    spare_word_2 = in.i16();
    enabled = in.byte();
    side_terrain_1 = in.i16();
    side_terrain_2 = in.i16();
    centre_terrain_1 = in.i16();
    centre_terrain_2 = in.i16();
    clearance_x = in.f32();
    clearance_y = in.f32();
    hill_mode = in.byte();
    visible_in_fog = in.byte();
    // Keeps the low 8 bits, so -1 in the table is stored as 255, while read_fields keeps all 16
    // bits.
    terrain_restriction = static_cast<uint8_t>(in.i16());
    creation_sound = text_sound(in, t.sounds);
    obstruction_layer = in.byte();
    resource_capacity = in.i16();
    spare_float = in.f32();
    resource_decay = in.f32();
    blast_defence_level = in.byte();
    object_group = in.byte();
    selection_level = in.byte();
    minimap_mode = in.byte();
    interface_kind = in.byte();
    minimap_color = in.byte();
    help_string_id = in.i32();
    help_page_id = in.i32();
    hotkey_id = in.i32();
    track_visibility = in.byte();
    fog_copy_mode = in.byte();
    visible_list_index = in.byte();
    selection_flags = in.byte();
    editor_highlight_colour = in.byte();
    outline_x = in.f32();
    outline_y = in.f32();
    outline_z = in.f32();
    for (int i = 0; i < 3; ++i) {
        storage_type[i] = in.i16();
        storage_amount[i] = in.f32();
        storage_mode[i] = in.byte();
    }
    const int16_t damage_count = in.i16("damage sprite count");
    // The binary record stores this count in one byte, so a larger list could not be saved.
    if (damage_count < 0 || damage_count > 255) in.fail("a damage sprite count outside 0 to 255");
    damage_sprites.clear();
    for (int i = 0; i < damage_count && !in.failed(); ++i) {
        VOK_Damage_Sprite d;
        d.sprite = text_sprite(in, t.sprites);
        d.damage_percent = in.byte();
        d.apply_mode = in.byte();
        damage_sprites.push_back(d);
    }
    selection_sound = text_sound(in, t.sounds);
    dying_sound = text_sound(in, t.sounds);
    spare_byte_2 = in.byte();
    spare_byte_3 = in.byte();
    damage_sound = text_sound(in, t.sounds);
    draw_flags = in.byte();
    obstruction_kind = in.byte();
    obstruction_class = in.byte();
    abilities = in.u32();
    // An outline of 0 in the table means the same as the size: size_x 0.5 with outline_x 0 gives
    // 0.5. This has to follow the reading of both, and read_fields does not do it, so a stored 0
    // stays 0 there.
    if (outline_x == 0.0f) outline_x = size_x;
    if (outline_y == 0.0f) outline_y = size_y;
    if (outline_z == 0.0f) outline_z = size_z;
    // The text row carries no ids. The caller's id fills all three, making a fresh type its own
    // base and its own current type.
    id = base_id = current_id = id_;
    // These two have no column in the text tables, so they are set here to a known start.
    is_temporary = 0;
    disable_lock = 0;
}

const VOK_Master_Static_Object* VOK_Master_Static_Object::civ_type_at(const VOK_Master_Type_Table& civ_types,
                                                                      int16_t base) {
    return civ_types.get(base);
}

const VOK_Master_Static_Object*
VOK_Master_Static_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    // Reads what save_compact wrote after the type code: the ids, the class, the availability
    // flags, the hotkey and the values that the attribute methods can change. All else comes from
    // the base type.
    const int16_t id_ = in.i16();
    const int16_t base = in.i16();
    const int16_t current = in.i16();
    int16_t cls = in.i16();
    if (cls == 3) cls = 2;
    if (base < 0 || base >= civ.count)
        in.fail("a saved master type names a base type its civilization lacks");
    const VOK_Master_Static_Object* src = civ_type_at(civ, base);
    // The copy must come before the saved values are stored, or it would overwrite them. If the
    // slot is empty nothing is copied, and the fields outside the record keep what they had.
    if (src) copy_fields(*src);
    id = id_;
    base_id = base;
    current_id = current;
    object_class = cls;
    hotkey_id = in.i32();
    enabled = in.u8();
    hidden_in_editor = in.u8();
    hit_points = in.i16();
    line_of_sight = in.f32();
    garrison_capacity = in.u8();
    size_x = in.f32();
    size_y = in.f32();
    resource_capacity = in.i16();
    // Just the first of the three stored amounts is saved. The other two, and all storage types
    // and modes, come from the base type.
    storage_amount[0] = in.f32();
    disable_lock = in.u8();
    // Handed back so that a derived level can copy its own fields from the same type.
    return src;
}

// ---- writers ----

void VOK_Master_Static_Object::save(VOK_Data_Out& out) const {
    // The readers start after this byte, so whoever loads the record must already have taken it,
    // which also tells them which class to build.
    out.u8(type_code);
    // The name's length goes here and its bytes go out much later, just before the second name, as
    // read_fields expects.
    out.i16(text_length(name));
    out.i16(id);
    out.i16(name_string_id);
    out.i16(creation_string_id);
    out.i16(object_class);
    out.i16(vok_sprite_id(standing_sprite));
    out.i16(vok_sprite_id(standing_sprite_2));
    out.i16(vok_sprite_id(dying_sprite));
    out.i16(vok_sprite_id(decay_sprite));
    out.u8(has_decay_stage);
    out.i16(hit_points);
    out.f32(line_of_sight);
    out.u8(garrison_capacity);
    out.f32(size_x);
    out.f32(size_y);
    out.f32(size_z);
    out.i16(vok_sound_id(creation_sound));
    out.i16(vok_sound_id(damage_sound));
    out.i16(dead_type_id);
    out.u8(placement_byte);
    out.u8(air_mode);
    out.i16(icon_id);
    out.u8(hidden_in_editor);
    out.i16(spare_word_2);
    out.u8(enabled);
    out.u8(disable_lock);
    out.i16(side_terrain_1);
    out.i16(side_terrain_2);
    out.i16(centre_terrain_1);
    out.i16(centre_terrain_2);
    out.f32(clearance_x);
    out.f32(clearance_y);
    out.u8(hill_mode);
    out.u8(visible_in_fog);
    out.i16(terrain_restriction);
    out.u8(obstruction_layer);
    out.i16(resource_capacity);
    out.f32(resource_decay);
    out.u8(blast_defence_level);
    out.u8(object_group);
    out.u8(selection_level);
    out.u8(minimap_mode);
    out.u8(interface_kind);
    out.f32(spare_float);
    out.u8(minimap_color);
    out.i32(help_string_id);
    out.i32(help_page_id);
    out.i32(hotkey_id);
    out.u8(is_temporary);
    out.u8(track_visibility);
    out.u8(fog_copy_mode);
    out.u8(visible_list_index);
    out.u8(draw_flags);
    out.u8(obstruction_kind);
    out.u8(obstruction_class);
    out.u32(abilities);
    out.u8(selection_flags);
    out.u8(editor_highlight_colour);
    out.f32(outline_x);
    out.f32(outline_y);
    out.f32(outline_z);
    for (int i = 0; i < 3; ++i) {
        out.i16(storage_type[i]);
        out.f32(storage_amount[i]);
        out.u8(storage_mode[i]);
    }
    out.u8(damage_sprite_count());
    for (const VOK_Damage_Sprite& d : damage_sprites) {
        out.i16(vok_sprite_id(d.sprite));
        // Packs the mode above the percent: 50 percent with mode 1 becomes 50 + 256 = 306. The
        // mode is then written again in its own byte, which is the one the reader uses.
        out.i16(static_cast<int16_t>(d.damage_percent | (d.apply_mode << 8)));
        out.u8(d.apply_mode);
    }
    out.i16(vok_sound_id(selection_sound));
    out.i16(vok_sound_id(dying_sound));
    out.u8(spare_byte_2);
    out.u8(spare_byte_3);
    write_text(out, name);
    out.i16(text_length(second_name));
    write_text(out, second_name);
    out.i16(unit_line);
    out.u8(spare_byte);
    out.i16(base_id);
    out.i16(current_id);
}

// Writes the short record for saved games, in the order read_compact_fields takes it. A field
// changed during play but not listed here falls back to the base type's value on loading, so a new
// changeable attribute must be added to both methods.
void VOK_Master_Static_Object::save_compact(VOK_Data_Out& out) const {
    out.u8(type_code);
    out.i16(id);
    out.i16(base_id);
    out.i16(current_id);
    out.i16(object_class);
    out.i32(hotkey_id);
    out.u8(enabled);
    out.u8(hidden_in_editor);
    out.i16(hit_points);
    out.f32(line_of_sight);
    out.u8(garrison_capacity);
    out.f32(size_x);
    out.f32(size_y);
    out.i16(resource_capacity);
    out.f32(storage_amount[0]);
    out.u8(disable_lock);
}

// ---- operations ----

bool VOK_Master_Static_Object::needs_ai_clearance() const {
    // Compared with id and not base_id, and upgrade_to keeps id, so the answer for a type does not
    // change when it is upgraded.
    static const int16_t ids[] = {45, 49, 68, 84, 87, 101, 103, 104, 209, 317, 319, 323, 335, 530, 562, 584};
    for (int16_t i : ids)
        if (id == i) return true;
    return false;
}

const VOK_Civilization* VOK_Master_Static_Object::culture_civilization(const VOK_Static_Object* object,
                                                                      int culture) {
    // A missing object or world gives null, which culture_sprite treats as a reason to keep the
    // type's own sprite.
    const VOK_Game_World* world = object ? object->get_world() : nullptr;
    return world ? world->get_civilization(culture) : nullptr;
}

// Finds the sprite that fits the object's culture. The field argument names the member to fetch
// from the other civilization's type, so one routine serves all four getters below. For a type of
// civilization 1 and an object of culture 3, it takes that member from civilization 3's type with
// the same base_id.
VOK_Sprite* VOK_Master_Static_Object::culture_sprite(const VOK_Static_Object* object, VOK_Sprite* own,
                                                     VOK_Sprite* VOK_Master_Static_Object::*field,
                                                     bool building_exception) const {
    // With the exception on, type codes above 70 keep their own sprite whatever the culture.
    if (!object || (building_exception && type_code > 70)) return own;
    const int culture = object->get_color();
    if (culture == get_civ()) return own;
    // Looked up by base_id, which follows upgrades, so an upgraded type shows the other culture's
    // upgraded look. A missing civilization or type falls through to the own sprite, but a null
    // sprite in a type that was found is returned as null.
    if (const VOK_Civilization* civ = culture_civilization(object, culture))
        if (const VOK_Master_Static_Object* other = civ->get_master_type(base_id)) return other->*field;
    return own;
}

VOK_Sprite* VOK_Master_Static_Object::get_standing_sprite(const VOK_Static_Object* o) const {
    return culture_sprite(o, standing_sprite, &VOK_Master_Static_Object::standing_sprite, true);
}
VOK_Sprite* VOK_Master_Static_Object::get_standing_sprite_2(const VOK_Static_Object* o) const {
    return culture_sprite(o, standing_sprite_2, &VOK_Master_Static_Object::standing_sprite_2, true);
}
VOK_Sprite* VOK_Master_Static_Object::get_dying_sprite(const VOK_Static_Object* o) const {
    return culture_sprite(o, dying_sprite, &VOK_Master_Static_Object::dying_sprite, true);
}
VOK_Sprite* VOK_Master_Static_Object::get_decay_sprite(const VOK_Static_Object* o) const {
    return culture_sprite(o, decay_sprite, &VOK_Master_Static_Object::decay_sprite, true);
}

// Makes this type take on the other's values while it keeps its place in the table. After type 10
// is upgraded to type 12, it still has id 10 and its own current_id, class, hotkey and flags, but
// its base_id is that of 12. Type 12 becomes hidden in the editor, and its current_id now leads to
// 10.
void VOK_Master_Static_Object::upgrade_to(VOK_Master_Static_Object* other) {
    // Without the self test, a type would hide itself in the editor.
    if (!other || other == this) return;
    // Saved first because copy_fields overwrites all of these. base_id is not among them: it has
    // to change, since saved games and culture lookups find the upgraded values through it.
    const int16_t keep_id = id, keep_current = current_id, keep_class = object_class;
    const int32_t keep_hotkey = hotkey_id;
    const uint8_t keep_hidden = hidden_in_editor, keep_enabled = enabled, keep_lock = disable_lock;
    copy_fields(*other);
    hidden_in_editor = keep_hidden;
    other->hidden_in_editor = 1;
    current_id = keep_current;
    object_class = keep_class;
    enabled = keep_enabled;
    id = keep_id;
    disable_lock = keep_lock;
    hotkey_id = keep_hotkey;
    other->current_id = id;
}

// Replaces one value chosen by number, and numbers without a case are ignored here so that derived
// levels can give them a meaning. Whole-number fields are narrowed to their own width:
// garrison_capacity has 8 bits, so 300 would be stored as 44.
void VOK_Master_Static_Object::set_attribute(float v, uint8_t attribute) {
    switch (attribute) {
    case 0:
        hit_points = static_cast<int16_t>(vok_trunc(v));
        break;
    case 1:
        line_of_sight = v;
        break;
    case 2:
        garrison_capacity = static_cast<uint8_t>(vok_trunc(v));
        break;
    case 3:
        size_x = v;
        break;
    case 4:
        size_y = v;
        break;
    case 14:
        resource_capacity = static_cast<int16_t>(vok_trunc(v));
        break;
    case 21:
        // The field is a float, but the value passes through a 16-bit integer, so a fraction is
        // dropped.
        storage_amount[0] = static_cast<float>(static_cast<int16_t>(vok_trunc(v)));
        break;
    default:
        break;
    }
}

// Uses the same attribute numbers as set_attribute. For the whole-number fields and the stored
// amount, the value is made whole before it is added, and a negative value subtracts.
void VOK_Master_Static_Object::add_attribute(float v, uint8_t attribute) {
    switch (attribute) {
    case 0:
        hit_points = static_cast<int16_t>(hit_points + vok_trunc(v));
        break;
    case 1:
        line_of_sight += v;
        break;
    case 2:
        garrison_capacity = static_cast<uint8_t>(garrison_capacity + vok_trunc(v));
        break;
    case 3:
        size_x += v;
        break;
    case 4:
        size_y += v;
        break;
    case 14:
        resource_capacity = static_cast<int16_t>(resource_capacity + vok_trunc(v));
        break;
    case 21:
        storage_amount[0] += static_cast<float>(static_cast<int16_t>(vok_trunc(v)));
        break;
    default:
        break;
    }
}

// The product is formed in floating point and rounded afterwards, unlike the truncation in the
// other two methods: 25 x 1.15 = 28.75 becomes 29. Sight and sizes stay unrounded.
void VOK_Master_Static_Object::multiply_attribute(float v, uint8_t attribute) {
    switch (attribute) {
    case 0:
        hit_points = static_cast<int16_t>(vok_round(hit_points * v));
        break;
    case 1:
        line_of_sight *= v;
        break;
    case 2:
        garrison_capacity = static_cast<uint8_t>(vok_round(garrison_capacity * v));
        break;
    case 3:
        size_x *= v;
        break;
    case 4:
        size_y *= v;
        break;
    case 14:
        resource_capacity = static_cast<int16_t>(vok_round(resource_capacity * v));
        break;
    case 21:
        storage_amount[0] = static_cast<float>(vok_round(storage_amount[0] * v));
        break;
    default:
        break;
    }
}

VOK_Static_Object* VOK_Master_Static_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return vok_make_world_object(this, player, x, y, z, 10);
}

std::unique_ptr<VOK_Master_Static_Object> VOK_Master_Static_Object::duplicate() const {
    // The copy constructor gives the new type the source's id as base and current id too, and it
    // leaves type_code alone, so that is carried over by hand. The caller owns the result.
    auto t = std::make_unique<VOK_Master_Static_Object>(*this, true);
    t->type_code = type_code;
    return t;
}


// Adds up the attacker's positive attack amounts; this type's own values play no part. Amounts 6,
// -2 and 3 give 9.
int VOK_Master_Static_Object::get_damage_from(const VOK_Master_Static_Object* attacker) const {
    float sum = 0.0f;
    if (const auto* c = dynamic_cast<const VOK_Master_Combat_Object*>(attacker))
        for (const VOK_Attack_Entry& a : c->attacks)
            if (a.amount > 0) sum += static_cast<float>(a.amount);
    // An attacker that is null, is not a combat type or has no positive amount still yields 1.
    if (sum < 1.0f) sum = 1.0f;
    return vok_trunc(sum);
}

void VOK_Master_Static_Object::play_command_sound(const VOK_Static_Object*) {}
void VOK_Master_Static_Object::play_move_sound(const VOK_Static_Object*) {}

// The answers from here on describe a type that cannot move, and the moving levels override them.
float VOK_Master_Static_Object::get_speed(int) const {
    return 0.0f;
}
float VOK_Master_Static_Object::get_acceleration() const {
    return 0.0f;
}
float VOK_Master_Static_Object::get_deceleration() const {
    return 0.0f;
}
float VOK_Master_Static_Object::get_turn_radius() const {
    return 0.0f;
}
float VOK_Master_Static_Object::get_turn_reference_speed() const {
    return 0.0f;
}
bool VOK_Master_Static_Object::init_turning() {
    return false;
}
bool VOK_Master_Static_Object::set_turn_radius(float, float) {
    return false;
}
float VOK_Master_Static_Object::get_turn_rate() const {
    // Rates use the largest float where the other answers use 0, because a rate of 0 would mean
    // never finishing a turn.
    return largest_float;
}
float VOK_Master_Static_Object::get_full_turn_rate() const {
    return largest_float;
}
void VOK_Master_Static_Object::set_full_turn_time(float) {}

bool VOK_Master_Static_Object::is_in_category(int category) const {
    if (category == 0) return true;
    // The hook is tested first, so without it a category other than 0 gives false instead of a
    // call through null.
    return unit_class_group && unit_class_group(object_class) == category;
}

bool VOK_Master_Static_Object::is_for_civ(int civ) const {
    // Civilization 0 matches on either side: a type of civilization 2 fits 2 and 0 but not 3, and
    // a type of civilization 0 fits all.
    return civ == 0 || get_civ() == 0 || get_civ() == civ;
}

int VOK_Master_Static_Object::sprite_graphics_set(const VOK_Sprite* sprite) {
    // Besides handling a missing sprite, the empty-name test ensures n is at least 1 below, so n -
    // 1 stays inside the name.
    if (!sprite || !sprite->name[0]) return 0;
    // Bounded by the array size, since a name may fill the array with no terminator.
    const size_t n = strnlen(sprite->name, sizeof sprite->name);
    const int set = sprite->name[n - 1] - '1';
    // The last character picks the set, 1 to 8 giving 0 to 7. A name ending in 3 gives 2, and one
    // ending in 9, 0 or a letter gives 0.
    return set >= 0 && set <= 7 ? set : 0;
}

int32_t VOK_Master_Static_Object::get_name_string_id(int set) const {
    // A negative set asks for the one shown by the type's standing sprite.
    if (set < 0) set = sprite_graphics_set(standing_sprite);
    if (object_class == object_class_worker) {
        // Worker names lie in two blocks, with six strings per name for sets 0 to 5 and two per
        // name for sets 6 and 7. For name_string_id 5003, set 4 gives 2 x 6 + 100000 + 4 = 100016,
        // and set 7 gives 2 x 2 + 100140 + 1 = 100145. Names up to 5023 keep the first block clear
        // of the second.
        if (set < 6) return (name_string_id - 5001) * 6 + 100000 + set;
        return (name_string_id - 5001) * 2 + 100140 + (set - 6);
    }
    // These blocks start 10 apart, which holds sets 0 to 7 without overlap. Types outside them
    // ignore the set and use their plain id.
    if (id == master_commander) return 100200 + set;
    if (object_class == object_class_trade_cart) return 100210 + set;
    if (id == master_temple) return 100220 + set;
    return name_string_id;
}

int32_t VOK_Master_Static_Object::get_creation_string_id(int set) const {
    if (set < 0) set = sprite_graphics_set(standing_sprite);
    if (object_class == object_class_worker) {
        // Same two-block layout as the names, counted from 6001: creation_string_id 6002 gives
        // 101007 for set 1 and 101142 for set 6.
        if (set < 6) return (creation_string_id - 6001) * 6 + 101000 + set;
        return (creation_string_id - 6001) * 2 + 101140 + (set - 6);
    }
    if (object_class == object_class_commander) return 101200 + set;
    if (object_class == object_class_trade_cart) return 101210 + set;
    if (id == master_temple) return 101220 + set;
    return creation_string_id;
}

uint8_t VOK_Master_Static_Object::set_enabled(uint8_t value) {
    // A locked type keeps its state, and the caller gets the nonzero lock value back. A request
    // for 0 that returns nonzero was therefore refused.
    if (disable_lock) return disable_lock;
    enabled = value;
    return value;
}
