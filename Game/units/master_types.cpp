/*
 * Defines three classes of master types: how they are read, copied, changed, saved and turned into
 * objects in the world. A type starts as a copy, from a full binary record, from text, or from a
 * compact record that builds on a type already in a table. The unit and building constructors hand
 * false to their base and then call one read or copy function at their own level, which walks down
 * the chain, so the input is consumed once. Later, upgrades and numbered attributes change the
 * fields in place. The save functions must write in exactly the order the matching readers expect.
 */
#include "Game/units/master_types.h"

#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/data/text_in.h"
#include "Engine/data/value_ops.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_pairs.h"
#include "Game/units/morak_task_list.h"

#include <algorithm>

// ---- code 15 ----

MORAK_Master_Static_Object::MORAK_Master_Static_Object(const MORAK_Master_Static_Object& s, bool run)
    : VOK_Master_Static_Object(s, run) {
    // The base constructor gets run unchanged and does all the copying. The code is set after it,
    // so this class's value is the one that stays.
    type_code = code;
}
MORAK_Master_Static_Object::MORAK_Master_Static_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Static_Object(in, t, run) {
    type_code = code;
}
MORAK_Master_Static_Object::MORAK_Master_Static_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                                       bool run)
    : VOK_Master_Static_Object(in, t, id_, run) {
    type_code = code;
}
MORAK_Master_Static_Object::MORAK_Master_Static_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                       const VOK_Data_Tables& t, bool run)
    : VOK_Master_Static_Object(in, civ, t, run) {
    type_code = code;
}
MORAK_Master_Static_Object::~MORAK_Master_Static_Object() = default;

VOK_Static_Object* MORAK_Master_Static_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return new VOK_Static_Object(this, player, x, y, z, 1);
}

// Passes run as true, since with false the constructor would skip the copying. Being virtual, it
// keeps the class of the type when called through a base pointer.
std::unique_ptr<VOK_Master_Static_Object> MORAK_Master_Static_Object::duplicate() const {
    return std::make_unique<MORAK_Master_Static_Object>(*this, true);
}

// ---- code 70 ----

namespace {
// Fills the three cost slots in the order write_costs puts them out. Both the full and the compact
// record hold this block, so a change here alters both formats.
void read_costs(VOK_Data_In& in, MORAK_Cost (&costs)[3]) {
    for (MORAK_Cost& c : costs) {
        c.cost_type = in.i16();
        c.cost_amount = in.i16();
        c.cost_used = in.u8();
        // Carried along only so that saving a record gives back what was read.
        c.reserved = in.u8();
    }
}

void write_costs(VOK_Data_Out& out, const MORAK_Cost (&costs)[3]) {
    for (const MORAK_Cost& c : costs) {
        out.i16(c.cost_type);
        out.i16(c.cost_amount);
        out.u8(c.cost_used);
        out.u8(c.reserved);
    }
}

// Takes an id already read, because the callers read it in different widths: 32 bits for the
// garrison sprite, 16 bits for the building sprites. The id is checked before the table is asked
// for it.
VOK_Sprite* text_sprite(VOK_Text_In& in, const VOK_Sprite_Table& sprites, int32_t id) {
    if (!sprites.valid_id(id)) in.fail("a sprite index lies past the sprite table");
    return sprites.get(id);
}

// Unlike text_sprite this reads the index itself, so each call moves the text input on by one
// value.
VOK_Sound* text_sound(VOK_Text_In& in, const VOK_Sound_Table& sounds) {
    const int16_t id = in.i16("sound index");
    if (!sounds.valid_id(id)) in.fail("a sound index lies past the sound table");
    return sounds.get(id);
}
} // namespace

MORAK_Master_Combat_Object::MORAK_Master_Combat_Object(const MORAK_Master_Combat_Object& s, bool run)
    : VOK_Master_Combat_Object(s, false) {
    // The base was told not to copy, so copy_fields here does the whole chain in one go. During
    // construction a virtual call reaches only the class being built, so a derived class must pass
    // false and make its own call.
    if (run) {
        copy_fields(s);
        // All three ids take the source's id, so a copy starts with equal base and current ids
        // even if those of the source had drifted apart.
        id = base_id = current_id = s.id;
        init_turning();
    }
    type_code = code;
}
MORAK_Master_Combat_Object::MORAK_Master_Combat_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Combat_Object(in, t, false) {
    // read_fields reads the base part itself. Passing true to the base constructor as well would
    // take that part from the stream twice and shift everything after it.
    if (run) read_fields(in, t);
    type_code = code;
}
MORAK_Master_Combat_Object::MORAK_Master_Combat_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                                       bool run)
    : VOK_Master_Combat_Object(in, t, id_, false) {
    if (run) read_text_fields(in, t, id_);
    type_code = code;
}
MORAK_Master_Combat_Object::MORAK_Master_Combat_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                       const VOK_Data_Tables& t, bool run)
    : VOK_Master_Combat_Object(in, civ, t, false) {
    // The compact form needs the type table instead of the sprite and sound tables, since it takes
    // most fields from a type already loaded there.
    if (run) read_compact_fields(in, civ);
    type_code = code;
}
MORAK_Master_Combat_Object::~MORAK_Master_Combat_Object() = default;

// Copies just the fields of this level, without ids or base fields. Full copies, upgrades and
// compact reading all go through it, so a field added to the class has to be added here too or it
// is lost in all three.
void MORAK_Master_Combat_Object::copy_unit_fields(const MORAK_Master_Combat_Object& s) {
    std::copy(std::begin(s.costs), std::end(s.costs), std::begin(costs));
    train_time = s.train_time;
    train_location_id = s.train_location_id;
    button_slot = s.button_slot;
    displayed_armor_class3 = s.displayed_armor_class3;
    game_spare_float_1 = s.game_spare_float_1;
    game_spare_float_2 = s.game_spare_float_2;
    game_spare_byte = s.game_spare_byte;
    extra_projectile_base = s.extra_projectile_base;
    extra_projectile_max = s.extra_projectile_max;
    extra_spread_x = s.extra_spread_x;
    extra_spread_y = s.extra_spread_y;
    extra_projectile_spacing = s.extra_projectile_spacing;
    extra_projectile_type_id = s.extra_projectile_type_id;
    work_overlay_sprite_id = s.work_overlay_sprite_id;
    work_overlay_mode = s.work_overlay_mode;
    regenerates = s.regenerates;
    // repair_kind, conversion_chance, not_convertible, strike_sprite_index and transform_sprite
    // appear in none of the read or save functions here, so this copy is what carries them over to
    // a duplicate or an upgraded type.
    repair_kind = s.repair_kind;
    garrison_sprite = s.garrison_sprite;
    conversion_chance = s.conversion_chance;
    not_convertible = s.not_convertible;
    paired_type = s.paired_type;
    strike_sprite_index = s.strike_sprite_index;
    transform_sprite = s.transform_sprite;
}

void MORAK_Master_Combat_Object::copy_fields(const MORAK_Master_Combat_Object& s) {
    VOK_Master_Combat_Object::copy_fields(s);
    copy_unit_fields(s);
}

// The type a unit of this id turns into (the game's pair table, either way round; the master tables
// index types by id), -1 for a type without a partner.
static int16_t pair_partner(int16_t type_id) {
    // Both lookups give back the id itself when they find no pair, so an unchanged result means
    // "try the other way". If 10 were paired with 11, then 10 gives 11 at once, 11 gives 10
    // through the reverse lookup, and an unpaired 12 stays 12 twice and ends as -1.
    int partner = morak_paired_type(type_id);
    if (partner == type_id) partner = morak_paired_type_reverse(type_id);
    return partner == type_id ? int16_t(-1) : static_cast<int16_t>(partner);
}

// Reads the base part first, then this level's fields in the order save writes them. The record
// has no field names, so one value added, dropped or read in another width shifts all that follow.
void MORAK_Master_Combat_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    VOK_Master_Combat_Object::read_fields(in, t);
    read_costs(in, costs);
    train_time = in.i16();
    train_location_id = in.i16();
    button_slot = in.u8();
    game_spare_float_1 = in.f32();
    game_spare_float_2 = in.f32();
    game_spare_byte = in.u8();
    regenerates = in.u8();
    // Stored as an id and held as a sprite from the table. It is checked first because the table
    // is looked up directly by it.
    const int32_t garrison_id = in.i32();
    if (!t.sprites.valid_id(garrison_id)) in.fail("a garrison sprite id lies past the sprite table");
    garrison_sprite = t.sprites.get(garrison_id);
    extra_projectile_base = in.f32();
    extra_projectile_max = in.u8();
    extra_spread_x = in.f32();
    extra_spread_y = in.f32();
    extra_projectile_spacing = in.f32();
    extra_projectile_type_id = in.i32();
    work_overlay_sprite_id = in.i32();
    work_overlay_mode = in.u8();
    displayed_armor_class3 = in.i16();
    // Not part of the record: worked out from the id, which the base part has to have set by now.
    paired_type = pair_partner(id);
}

// The text form has no columns for the reserved cost byte, the overlay mode or the two displayed
// armors, so these are set to zero or worked out from the armor list after the columns are read.
void MORAK_Master_Combat_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    VOK_Master_Combat_Object::read_text_fields(in, t, id_);
    for (MORAK_Cost& c : costs) {
        c.cost_type = in.i16("cost type");
        c.cost_amount = in.i16("cost amount");
        c.cost_used = in.byte("cost flag");
        c.reserved = 0;
    }
    train_time = in.i16();
    train_location_id = in.i16();
    button_slot = in.byte();
    game_spare_float_1 = in.f32();
    game_spare_float_2 = in.f32();
    game_spare_byte = in.byte();
    extra_projectile_base = in.f32();
    extra_projectile_max = in.byte();
    extra_spread_x = in.f32();
    extra_spread_y = in.f32();
    extra_projectile_spacing = in.f32();
    extra_projectile_type_id = in.i32();
    work_overlay_sprite_id = in.i32();
    // The value is dropped, but the column must still be read or the regeneration value would be
    // taken from the wrong place.
    in.i32("work overlay value");
    // Only exactly 1 turns this on; 0, 2 or -1 all give 0.
    regenerates = in.i32("regeneration value") == 1 ? 1 : 0;
    garrison_sprite = text_sprite(in, t.sprites, in.i32("garrison sprite index"));
    work_overlay_mode = 0;
    // The flags tell "no entry of this class" from an entry whose amount is zero or negative. A
    // single class 3 entry of -2 gives -2, where a maximum started at 0 would hide it.
    bool has3 = false, has4 = false;
    int16_t best3 = 0, best4 = 0;
    for (const VOK_Attack_Entry& e : armors) {
        // The flag is set after the comma, so the first match is taken as it is and later ones
        // compete by maximum. Class 3 amounts of 2, 5 and 4 give 2, then 5, then 5.
        if (e.attack_class == 3) best3 = has3 ? std::max(best3, e.amount) : e.amount, has3 = true;
        if (e.attack_class == 4) best4 = has4 ? std::max(best4, e.amount) : e.amount, has4 = true;
    }
    // The two classes differ when nothing matches: class 3 falls back to the default armor, class
    // 4 to 0.
    displayed_armor_class3 = has3 ? best3 : default_armor;
    displayed_armor = has4 ? best4 : 0;
    paired_type = pair_partner(id);
}

const VOK_Master_Static_Object*
MORAK_Master_Combat_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    // The base returns the table's type that this record builds on. Its fields are copied first
    // and the record's own values read after, because the other order would overwrite what the
    // record says.
    const VOK_Master_Static_Object* src = VOK_Master_Combat_Object::read_compact_fields(in, civ);
    // If the source is null or not of this class the cast gives null and nothing is copied, but
    // the values below are still read, so the stream stays in step.
    if (const auto* m = dynamic_cast<const MORAK_Master_Combat_Object*>(src)) copy_unit_fields(*m);
    read_costs(in, costs);
    train_time = in.i16();
    extra_projectile_base = in.f32();
    extra_projectile_max = in.u8();
    // Handed on so that the building level can copy its own fields from the same source.
    return src;
}

// Turns this type into the other one, level by level. If the other is not of this class, only the
// base part takes effect.
void MORAK_Master_Combat_Object::upgrade_to(VOK_Master_Static_Object* other) {
    VOK_Master_Combat_Object::upgrade_to(other);
    if (auto* o = dynamic_cast<MORAK_Master_Combat_Object*>(other)) copy_unit_fields(*o);
}

// Applies one change to every matching cost slot: op 0 sets, 1 adds, and any other value
// multiplies. A negative cost_type matches all slots in use. With slots of 60 of type 0 and 20 of
// type 3, op 2 with 0.8 and cost_type 0 gives 48 and leaves the 20 alone.
void MORAK_Master_Combat_Object::change_costs(float v, int op, int cost_type) {
    for (MORAK_Cost& c : costs) {
        // A slot whose flag is 0 stays as it is even when its type matches.
        if (!c.cost_used || (cost_type >= 0 && c.cost_type != cost_type)) continue;
        // Setting and adding truncate the given value before it is used, while multiplying rounds
        // the finished product.
        if (op == 0)
            c.cost_amount = static_cast<int16_t>(vok_trunc(v));
        else if (op == 1)
            c.cost_amount = static_cast<int16_t>(c.cost_amount + vok_trunc(v));
        else
            c.cost_amount = static_cast<int16_t>(vok_round(c.cost_amount * v));
    }
}

namespace {
// The cost attribute of attributes 100 and 103 to 106: -1 any, else the paying player attribute.
int cost_attribute(uint8_t a) {
    // The numbers do not run in step: 105 pays with attribute 3 and 106 with attribute 2.
    switch (a) {
    case 100:
        return -1;
    case 103:
        return 0;
    case 104:
        return 1;
    case 105:
        return 3;
    case 106:
        return 2;
    default:
        // Means "not a cost attribute". It has to differ from -1, which already stands for any
        // cost.
        return -2;
    }
}
} // namespace

// Costs are tried first, then the three other numbers this level owns; whatever is left goes to
// the base. add_attribute and multiply_attribute must claim the same numbers, or one attribute
// would reach different fields depending on the operation.
void MORAK_Master_Combat_Object::set_attribute(float v, uint8_t a) {
    const int cost = cost_attribute(a);
    if (cost != -2)
        change_costs(v, 0, cost);
    else if (a == 101)
        train_time = static_cast<int16_t>(vok_trunc(v));
    else if (a == 102)
        extra_projectile_base = v;
    else if (a == 107)
        extra_projectile_max = static_cast<uint8_t>(vok_trunc(v));
    else
        VOK_Master_Combat_Object::set_attribute(v, a);
}

// Whole-number fields add the truncated value, so adding 0.5 changes neither train_time nor
// extra_projectile_max, while extra_projectile_base is a float and keeps the fraction.
void MORAK_Master_Combat_Object::add_attribute(float v, uint8_t a) {
    const int cost = cost_attribute(a);
    if (cost != -2)
        change_costs(v, 1, cost);
    else if (a == 101)
        train_time = static_cast<int16_t>(train_time + vok_trunc(v));
    else if (a == 102)
        extra_projectile_base += v;
    else if (a == 107)
        extra_projectile_max = static_cast<uint8_t>(extra_projectile_max + vok_trunc(v));
    else
        VOK_Master_Combat_Object::add_attribute(v, a);
}

// Whole-number fields are rounded after the product: a train_time of 21 times 0.9 is 18.9 and
// becomes 19, where truncation would leave 18.
void MORAK_Master_Combat_Object::multiply_attribute(float v, uint8_t a) {
    const int cost = cost_attribute(a);
    if (cost != -2)
        change_costs(v, 2, cost);
    else if (a == 101)
        train_time = static_cast<int16_t>(vok_round(train_time * v));
    else if (a == 102)
        extra_projectile_base *= v;
    else if (a == 107)
        extra_projectile_max = static_cast<uint8_t>(vok_round(extra_projectile_max * v));
    else
        VOK_Master_Combat_Object::multiply_attribute(v, a);
}

// Writes only what read_compact_fields reads back after its base part. The other unit fields are
// left out because reading takes them from the source type.
void MORAK_Master_Combat_Object::save_compact(VOK_Data_Out& out) const {
    VOK_Master_Combat_Object::save_compact(out);
    write_costs(out, costs);
    out.i16(train_time);
    out.f32(extra_projectile_base);
    out.u8(extra_projectile_max);
}

// The counterpart of read_fields, value for value. paired_type is not written, since reading works
// it out again from the id.
void MORAK_Master_Combat_Object::save(VOK_Data_Out& out) const {
    VOK_Master_Combat_Object::save(out);
    write_costs(out, costs);
    out.i16(train_time);
    out.i16(train_location_id);
    out.u8(button_slot);
    out.f32(game_spare_float_1);
    out.f32(game_spare_float_2);
    out.u8(game_spare_byte);
    out.u8(regenerates);
    // The sprite pointer goes back to its table id, in the 32 bits read_fields expects.
    out.i32(vok_sprite_id(garrison_sprite));
    out.f32(extra_projectile_base);
    out.u8(extra_projectile_max);
    out.f32(extra_spread_x);
    out.f32(extra_spread_y);
    out.f32(extra_projectile_spacing);
    out.i32(extra_projectile_type_id);
    out.i32(work_overlay_sprite_id);
    out.u8(work_overlay_mode);
    out.i16(displayed_armor_class3);
}

// The game's units and buildings are objects of its own classes, never recycled.
VOK_Static_Object* MORAK_Master_Combat_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return new MORAK_Combat_Object(this, player, x, y, z, 1);
}

std::unique_ptr<VOK_Master_Static_Object> MORAK_Master_Combat_Object::duplicate() const {
    return std::make_unique<MORAK_Master_Combat_Object>(*this, true);
}

// Gives units of this class the game's own task list through the base interface; the caller owns
// the result.
std::unique_ptr<VOK_Task_List> MORAK_Master_Combat_Object::create_task_list() const {
    return std::make_unique<MORAK_Task_List>();
}

// ---- code 80 ----

MORAK_Master_Building_Object::MORAK_Master_Building_Object(const MORAK_Master_Building_Object& s, bool run)
    : MORAK_Master_Combat_Object(s, false) {
    // The level below was told not to copy, so it also skipped the ids and init_turning, and they
    // are done here after the full copy.
    if (run) {
        copy_fields(s);
        id = base_id = current_id = s.id;
        init_turning();
    }
    type_code = code;
}
MORAK_Master_Building_Object::MORAK_Master_Building_Object(VOK_Data_In& in, const VOK_Data_Tables& t,
                                                           bool run)
    : MORAK_Master_Combat_Object(in, t, false) {
    // Runs the reading for all levels from here. The call made in the unit constructor would stop
    // at the unit's fields, because the building part does not exist yet at that point.
    if (run) read_fields(in, t);
    type_code = code;
}
MORAK_Master_Building_Object::MORAK_Master_Building_Object(VOK_Text_In& in, const VOK_Data_Tables& t,
                                                           int16_t id_, bool run)
    : MORAK_Master_Combat_Object(in, t, id_, false) {
    if (run) read_text_fields(in, t, id_);
    type_code = code;
}
MORAK_Master_Building_Object::MORAK_Master_Building_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                           const VOK_Data_Tables& t, bool run)
    : MORAK_Master_Combat_Object(in, civ, t, false) {
    if (run) read_compact_fields(in, civ);
    type_code = code;
}
MORAK_Master_Building_Object::~MORAK_Master_Building_Object() = default;

// The building counterpart of copy_unit_fields, with the same three users: full copy, upgrade and
// compact reading. Sprites and sounds are copied as pointers, so both types share them.
void MORAK_Master_Building_Object::copy_building_fields(const MORAK_Master_Building_Object& s) {
    completion_sound = s.completion_sound;
    construction_sprite = s.construction_sprite;
    terrain_overlay_sprite = s.terrain_overlay_sprite;
    varied_frame = s.varied_frame;
    fixed_frame = s.fixed_frame;
    dies_on_completion = s.dies_on_completion;
    completion_type_id = s.completion_type_id;
    completion_effect = s.completion_effect;
    building_spare_word = s.building_spare_word;
    completion_research_id = s.completion_research_id;
    building_spare_byte = s.building_spare_byte;
    // Type and offset at the same index belong together and make up one of four annex slots.
    for (int i = 0; i < 4; ++i) {
        annex_type_id[i] = s.annex_type_id[i];
        annex_x[i] = s.annex_x[i];
        annex_y[i] = s.annex_y[i];
    }
    head_building_id = s.head_building_id;
    linked_type_id = s.linked_type_id;
    second_sound = s.second_sound;
    garrison_kinds = s.garrison_kinds;
    garrison_heal_rate = s.garrison_heal_rate;
    building_spare_float = s.building_spare_float;
    salvage_type_id = s.salvage_type_id;
    std::copy(std::begin(s.building_spare_bytes), std::end(s.building_spare_bytes),
              std::begin(building_spare_bytes));
    marked_overlay_sprite = s.marked_overlay_sprite;
}

void MORAK_Master_Building_Object::copy_fields(const MORAK_Master_Building_Object& s) {
    MORAK_Master_Combat_Object::copy_fields(s);
    copy_building_fields(s);
}

// Unit fields come first, then the building's, in the order of save. Note that second_sound is
// stored before completion_sound.
void MORAK_Master_Building_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    MORAK_Master_Combat_Object::read_fields(in, t);
    construction_sprite = vok_read_sprite_ref(in, t.sprites);
    terrain_overlay_sprite = vok_read_sprite_ref(in, t.sprites);
    varied_frame = in.u8();
    fixed_frame = in.i16();
    dies_on_completion = in.u8();
    completion_type_id = in.i16();
    completion_effect = in.i16();
    building_spare_word = in.i16();
    completion_research_id = in.i16();
    building_spare_byte = in.u8();
    for (int i = 0; i < 4; ++i) {
        annex_type_id[i] = in.i16();
        annex_x[i] = in.f32();
        annex_y[i] = in.f32();
    }
    head_building_id = in.i16();
    linked_type_id = in.i16();
    second_sound = vok_read_sound_ref(in, t.sounds);
    completion_sound = vok_read_sound_ref(in, t.sounds);
    garrison_kinds = in.u8();
    garrison_heal_rate = in.f32();
    building_spare_float = in.f32();
    salvage_type_id = in.i16();
    // Taken as one raw block whose length is the size of the array, so resizing the array changes
    // the record format.
    in.read(building_spare_bytes, sizeof building_spare_bytes);
}

// Follows the same order as the binary record, but sprite and sound indexes go through the
// checking helpers above and the spare bytes are read one value at a time.
void MORAK_Master_Building_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    MORAK_Master_Combat_Object::read_text_fields(in, t, id_);
    construction_sprite = text_sprite(in, t.sprites, in.i16("construction sprite index"));
    terrain_overlay_sprite = text_sprite(in, t.sprites, in.i16("terrain overlay sprite index"));
    varied_frame = in.byte();
    fixed_frame = in.i16();
    dies_on_completion = in.byte();
    completion_type_id = in.i16();
    completion_effect = in.i16();
    building_spare_word = in.i16();
    completion_research_id = in.i16();
    building_spare_byte = in.byte();
    for (int i = 0; i < 4; ++i) {
        annex_type_id[i] = in.i16("annex type");
        annex_x[i] = in.f32("annex x");
        annex_y[i] = in.f32("annex y");
    }
    head_building_id = in.i16();
    linked_type_id = in.i16();
    second_sound = text_sound(in, t.sounds);
    completion_sound = text_sound(in, t.sounds);
    garrison_kinds = in.byte();
    garrison_heal_rate = in.f32();
    building_spare_float = in.f32();
    salvage_type_id = in.i16();
    for (uint8_t& b : building_spare_bytes)
        b = in.byte();
}

const VOK_Master_Static_Object*
MORAK_Master_Building_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    const VOK_Master_Static_Object* src = MORAK_Master_Combat_Object::read_compact_fields(in, civ);
    // Copies the building fields alone. The unit level has already laid the record's costs, train
    // time and projectile values over the source's, and a full copy_fields here would put the
    // source's values back.
    if (const auto* b = dynamic_cast<const MORAK_Master_Building_Object*>(src)) copy_building_fields(*b);
    // The one building value the compact record holds itself, so it is read after the copy to
    // replace the source's frame.
    fixed_frame = in.i16();
    return src;
}

// If the other type is a unit but not a building, the unit fields are taken over and the building
// fields stay as they were.
void MORAK_Master_Building_Object::upgrade_to(VOK_Master_Static_Object* other) {
    MORAK_Master_Combat_Object::upgrade_to(other);
    if (auto* o = dynamic_cast<MORAK_Master_Building_Object*>(other)) copy_building_fields(*o);
}

// Claims 17 and 108 before the unit level sees them, so for buildings attribute 17 means
// fixed_frame, whatever the levels below do with that number.
void MORAK_Master_Building_Object::set_attribute(float v, uint8_t a) {
    if (a == 17)
        fixed_frame = static_cast<int16_t>(vok_trunc(v));
    else if (a == 108)
        garrison_heal_rate = v;
    else
        MORAK_Master_Combat_Object::set_attribute(v, a);
}

void MORAK_Master_Building_Object::add_attribute(float v, uint8_t a) {
    if (a == 17)
        fixed_frame = static_cast<int16_t>(fixed_frame + vok_trunc(v));
    else if (a == 108)
        garrison_heal_rate += v;
    else
        MORAK_Master_Combat_Object::add_attribute(v, a);
}

void MORAK_Master_Building_Object::multiply_attribute(float v, uint8_t a) {
    // A frame number is not scaled. Returning here also keeps 17 from reaching the levels below,
    // so multiplying it changes nothing on a building.
    if (a == 17) return;
    if (a == 108)
        garrison_heal_rate *= v;
    else
        MORAK_Master_Combat_Object::multiply_attribute(v, a);
}

// Adds the frame after the unit part, matching the single value read_compact_fields takes at this
// level.
void MORAK_Master_Building_Object::save_compact(VOK_Data_Out& out) const {
    MORAK_Master_Combat_Object::save_compact(out);
    out.i16(fixed_frame);
}

// Must stay in step with read_fields. Sprites and sounds are written here as 16-bit ids, unlike
// the 32-bit garrison sprite of the unit part.
void MORAK_Master_Building_Object::save(VOK_Data_Out& out) const {
    MORAK_Master_Combat_Object::save(out);
    out.i16(vok_sprite_id(construction_sprite));
    out.i16(vok_sprite_id(terrain_overlay_sprite));
    out.u8(varied_frame);
    out.i16(fixed_frame);
    out.u8(dies_on_completion);
    out.i16(completion_type_id);
    out.i16(completion_effect);
    out.i16(building_spare_word);
    out.i16(completion_research_id);
    out.u8(building_spare_byte);
    for (int i = 0; i < 4; ++i) {
        out.i16(annex_type_id[i]);
        out.f32(annex_x[i]);
        out.f32(annex_y[i]);
    }
    out.i16(head_building_id);
    out.i16(linked_type_id);
    out.i16(vok_sound_id(second_sound));
    out.i16(vok_sound_id(completion_sound));
    out.u8(garrison_kinds);
    out.f32(garrison_heal_rate);
    out.f32(building_spare_float);
    out.i16(salvage_type_id);
    out.write(building_spare_bytes, sizeof building_spare_bytes);
}

VOK_Static_Object* MORAK_Master_Building_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return new MORAK_Building_Object(this, player, x, y, z, 1);
}

// As make_object, but passes the extra value on to the building's constructor, ahead of the final
// argument.
VOK_Static_Object* MORAK_Master_Building_Object::make_object_with(VOK_Player* player, float x, float y,
                                                                  float z, int value) {
    return new MORAK_Building_Object(this, player, x, y, z, value, 1);
}

std::unique_ptr<VOK_Master_Static_Object> MORAK_Master_Building_Object::duplicate() const {
    return std::make_unique<MORAK_Master_Building_Object>(*this, true);
}

// Fails only when out is null. All three cost slots are copied with their flags, so a reader has
// to check cost_used before showing an amount. The figures come from the type's present fields, so
// earlier attribute changes to costs show up here. Buildings use this version as well.
bool MORAK_Master_Combat_Object::get_help_figures(VOK_Help_Figures* out) const {
    if (!out) return false;
    for (int i = 0; i < 3; ++i) {
        out->cost_types[i] = costs[i].cost_type;
        out->cost_amounts[i] = costs[i].cost_amount;
        out->cost_used[i] = costs[i].cost_used;
    }
    out->hit_points = hit_points;
    out->attack = displayed_attack;
    out->range = displayed_range;
    out->armor = displayed_armor;
    out->pierce_armor = displayed_armor_class3;
    out->garrison = garrison_capacity;
    return true;
}
