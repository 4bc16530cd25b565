/*
 * Implements three stacked levels of object type, action, combat and missile, where a level adds
 * its own fields to those of the level below. Readers, writers, copies and upgrades call the lower
 * level first, so a record is laid out from base to derived and a reader has to follow the field
 * order of its matching save. Constructors pass run as false to their base, and the outermost one
 * then does the whole chain in one call. Attribute changes go the other way: a level handles the
 * numbers it knows and hands the rest down.
 */
#include "Engine/data/master_combat_object.h"

#include "Engine/data/civilization.h"
#include "Engine/data/data_io.h"
#include "Engine/data/task_list.h"
#include "Engine/data/text_in.h"
#include "Engine/data/value_ops.h"
#include "Engine/objects/animated_object.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"

#include <algorithm>

// ---- action level ----

VOK_Master_Action_Object::VOK_Master_Action_Object(const VOK_Master_Action_Object& s, bool run)
    : VOK_Master_Moving_Object(s, false) {
    // run is true for the outermost class alone. Its copy_fields already walks down through the
    // lower levels, so they must not copy for themselves as well.
    if (run) {
        copy_fields(s);
        // The copy becomes its own base and current type, whatever base_id and current_id the
        // source held.
        id = base_id = current_id = s.id;
        init_turning();
    }
    // Each level's constructor writes this and the most derived one runs last, so its code is the
    // one that stays.
    type_code = code;
}

VOK_Master_Action_Object::VOK_Master_Action_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Moving_Object(in, t, false) {
    // This reads the lower levels' bytes too. Had the base constructor been given true, it would
    // have consumed them already and the rest of the record would be read out of step.
    if (run) read_fields(in, t);
    type_code = code;
}

VOK_Master_Action_Object::VOK_Master_Action_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                                   bool run)
    : VOK_Master_Moving_Object(in, t, id_, false) {
    if (run) read_text_fields(in, t, id_);
    type_code = code;
}

VOK_Master_Action_Object::VOK_Master_Action_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                   const VOK_Data_Tables& t, bool run)
    : VOK_Master_Moving_Object(in, civ, t, false) {
    if (run) read_compact_fields(in, civ);
    type_code = code;
}

VOK_Master_Action_Object::~VOK_Master_Action_Object() = default;

// Shared by copying, upgrading and the compact reader. It leaves out action_spare_byte, which the
// copy and the compact reader take over themselves, so an upgrade keeps the type's own value. The
// task list and sounds are copied as pointers and stay shared with the source.
void VOK_Master_Action_Object::copy_action_fields(const VOK_Master_Action_Object& s) {
    task_list = s.task_list;
    default_task = s.default_task;
    search_radius = s.search_radius;
    work_rate = s.work_rate;
    // Taken from the source's work_rate, not from its effective rate, so the two start out equal
    // here.
    effective_work_rate = s.work_rate;
    drop_site_1 = s.drop_site_1;
    drop_site_2 = s.drop_site_2;
    task_group = s.task_group;
    command_sound = s.command_sound;
    move_sound = s.move_sound;
}

void VOK_Master_Action_Object::copy_fields(const VOK_Master_Action_Object& s) {
    VOK_Master_Moving_Object::copy_fields(s);
    copy_action_fields(s);
    action_spare_byte = s.action_spare_byte;
}

// Finds the task list by the type's own id, so id and work_rate must be set before the call. A
// type without a list in the table gets a null task_list.
void VOK_Master_Action_Object::take_task_list(const VOK_Data_Tables& t) {
    task_list = t.task_lists.get(id);
    effective_work_rate = work_rate;
}

void VOK_Master_Action_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    VOK_Master_Moving_Object::read_fields(in, t);
    default_task = in.i16();
    search_radius = in.f32();
    work_rate = in.f32();
    drop_site_1 = in.i16();
    drop_site_2 = in.i16();
    task_group = in.u8();
    command_sound = vok_read_sound_ref(in, t.sounds);
    move_sound = vok_read_sound_ref(in, t.sounds);
    action_spare_byte = in.u8();
    // Last, because it needs the id from the lower levels and the work_rate read above.
    take_task_list(t);
}

// The text form has no default task and names the sounds by index. The default task is therefore
// worked out at the end, from the task list.
void VOK_Master_Action_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    VOK_Master_Moving_Object::read_text_fields(in, t, id_);
    search_radius = in.f32();
    work_rate = in.f32();
    drop_site_1 = in.i16();
    drop_site_2 = in.i16();
    task_group = in.byte();
    for (VOK_Sound** s : {&command_sound, &move_sound}) {
        const int16_t sid = in.i16("sound index");
        // A negative index means no sound and is accepted. One past the table fails the reader,
        // and get then gives null, so the pointer never refers outside the table.
        if (!t.sounds.valid_id(sid)) in.fail("a sound index lies past the sound table");
        *s = t.sounds.get(sid);
    }
    action_spare_byte = in.byte();
    take_task_list(t);
    // Must follow take_task_list, which sets task_list. Without a list the default task is -1.
    default_task = task_list ? task_list->default_task_index() : -1;
}

// A compact record holds only part of the fields; the others come from the source type that the
// lower level returns. Copying must come before reading, or the source's values would overwrite
// those of the record. The source is returned so that the next level can take its own fields from
// it.
const VOK_Master_Static_Object*
VOK_Master_Action_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    const VOK_Master_Static_Object* src = VOK_Master_Moving_Object::read_compact_fields(in, civ);
    // The cast gives null when there is no source or it is of a lower level. The fields missing
    // from the record then keep their initial values.
    if (const auto* a = dynamic_cast<const VOK_Master_Action_Object*>(src)) {
        copy_action_fields(*a);
        action_spare_byte = a->action_spare_byte;
    }
    search_radius = in.f32();
    work_rate = in.f32();
    // The copy above set the effective rate from the source, so it has to be brought in line with
    // the rate just read.
    effective_work_rate = work_rate;
    return src;
}

// The lower levels take their part from other in any case; the action fields change only if other
// is at least an action type.
void VOK_Master_Action_Object::upgrade_to(VOK_Master_Static_Object* other) {
    VOK_Master_Moving_Object::upgrade_to(other);
    if (auto* o = dynamic_cast<VOK_Master_Action_Object*>(other)) copy_action_fields(*o);
}

// Handles attributes 13 and 23 and passes other numbers down. A change of work_rate is repeated in
// effective_work_rate here and in the add and multiply versions, so the two do not drift apart.
void VOK_Master_Action_Object::set_attribute(float v, uint8_t a) {
    if (a == 13)
        work_rate = effective_work_rate = v;
    else if (a == 23)
        search_radius = v;
    else
        VOK_Master_Moving_Object::set_attribute(v, a);
}

void VOK_Master_Action_Object::add_attribute(float v, uint8_t a) {
    if (a == 13) {
        work_rate += v;
        effective_work_rate = work_rate;
    } else if (a == 23) {
        search_radius += v;
    } else {
        VOK_Master_Moving_Object::add_attribute(v, a);
    }
}

void VOK_Master_Action_Object::multiply_attribute(float v, uint8_t a) {
    if (a == 13) {
        work_rate *= v;
        effective_work_rate = work_rate;
    } else if (a == 23) {
        search_radius *= v;
    } else {
        VOK_Master_Moving_Object::multiply_attribute(v, a);
    }
}

// Writes just the two values that read_compact_fields reads at this level; a field added to one
// has to be added to the other.
void VOK_Master_Action_Object::save_compact(VOK_Data_Out& out) const {
    VOK_Master_Moving_Object::save_compact(out);
    out.f32(search_radius);
    out.f32(work_rate);
}

// Field order and widths mirror read_fields. The sounds go out as ids, and effective_work_rate is
// not stored because loading derives it from work_rate.
void VOK_Master_Action_Object::save(VOK_Data_Out& out) const {
    VOK_Master_Moving_Object::save(out);
    out.i16(default_task);
    out.f32(search_radius);
    out.f32(work_rate);
    out.i16(drop_site_1);
    out.i16(drop_site_2);
    out.u8(task_group);
    out.i16(vok_sound_id(command_sound));
    out.i16(vok_sound_id(move_sound));
    out.u8(action_spare_byte);
}

VOK_Static_Object* VOK_Master_Action_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return vok_make_world_object(this, player, x, y, z, 40);
}

// Builds the same class as this object. A derived level needs its own override, or its copy would
// lose the fields it adds.
std::unique_ptr<VOK_Master_Static_Object> VOK_Master_Action_Object::duplicate() const {
    return std::make_unique<VOK_Master_Action_Object>(*this, true);
}

namespace {
// A type without the sound stays silent. Without an object the colour argument is -1.
void play_unit_sound(VOK_Sound* sound, const VOK_Static_Object* object) {
    if (sound) sound->play(1, 0, 0, object ? object->get_color() : -1, -1);
}
} // namespace

void VOK_Master_Action_Object::play_command_sound(const VOK_Static_Object* object) {
    play_unit_sound(command_sound, object);
}

void VOK_Master_Action_Object::play_move_sound(const VOK_Static_Object* object) {
    play_unit_sound(move_sound, object);
}

// Makes a new list that the caller owns; the type's own task_list is not changed.
std::unique_ptr<VOK_Task_List> VOK_Master_Action_Object::create_task_list() const {
    return std::make_unique<VOK_Task_List>();
}

VOK_Task* VOK_Master_Action_Object::get_task(int index) const {
    return task_list && index >= 0 ? task_list->get_task(index) : nullptr;
}

// Searches by the task's id, whereas get_task takes a position in the list. Empty slots are
// skipped, the first match wins, and -1 finds nothing even if a task carries that id.
VOK_Task* VOK_Master_Action_Object::find_task(int task_id) const {
    if (!task_list || task_id == -1) return nullptr;
    for (const auto& t : task_list->tasks)
        if (t && t->id == task_id) return t.get();
    return nullptr;
}

// ---- combat level ----

namespace {
// Reads a 16-bit count and then pairs of 16-bit values. The list is emptied first, so a refused
// count leaves no old entries behind.
void read_entries(VOK_Data_In& in, std::vector<VOK_Attack_Entry>& list, const char* what) {
    const int16_t count = in.i16();
    list.clear();
    // An entry takes 4 bytes, two for the class and two for the amount. Testing this up front
    // stops a false count before the loop starts.
    if (count < 0 || !in.can_hold(count, 4)) {
        in.fail(what);
        return;
    }
    for (int i = 0; i < count && !in.failed(); ++i) {
        VOK_Attack_Entry e;
        e.attack_class = in.i16();
        e.amount = in.i16();
        list.push_back(e);
    }
}

void write_entries(VOK_Data_Out& out, const std::vector<VOK_Attack_Entry>& list) {
    out.i16(static_cast<int16_t>(list.size()));
    for (const VOK_Attack_Entry& e : list) {
        out.i16(e.attack_class);
        out.i16(e.amount);
    }
}

// The count comes from the caller because the text form gives both counts well before the entries.
// A negative count reads nothing.
void read_text_entries(VOK_Text_In& in, std::vector<VOK_Attack_Entry>& list, int16_t count) {
    list.clear();
    for (int i = 0; i < count && !in.failed(); ++i) {
        VOK_Attack_Entry e;
        e.attack_class = in.i16("attack class");
        e.amount = in.i16("amount");
        list.push_back(e);
    }
}

// Attribute 8 and 9: v's high byte picks the entry (by position for set, by class otherwise), its low
// byte is the amount.
void change_entry(std::vector<VOK_Attack_Entry>& list, float value, int op) {
    // Example: 1026 is 4 * 256 + 2, so high is 4 and low is 2. Division rounds toward zero, so -5
    // gives high 0 and low -5, and adding it lowers the entries of class 0 by 5.
    const int32_t v = vok_trunc(value);
    const int32_t high = v / 256;
    const int32_t low = v % 256;
    // Set changes an existing position only; a position outside the list is ignored and no entry
    // is added.
    if (op == 0) {
        if (high >= 0 && high < static_cast<int32_t>(list.size()))
            list[high].amount = static_cast<int16_t>(low);
        return;
    }
    // Add and multiply change each entry of the class, not just the first, and do nothing if the
    // class is absent.
    for (VOK_Attack_Entry& e : list) {
        if (e.attack_class != high) continue;
        // For multiply, low is a percentage: 1174 is 4 * 256 + 150, so an amount of 10 in class 4
        // becomes 10 * 150 * 0.01 = 15.
        if (op == 1)
            e.amount = static_cast<int16_t>(e.amount + low);
        else
            e.amount = static_cast<int16_t>(
                vok_round(static_cast<float>(e.amount) * static_cast<float>(low) * 0.01f));
    }
}
} // namespace

VOK_Master_Combat_Object::VOK_Master_Combat_Object(const VOK_Master_Combat_Object& s, bool run)
    : VOK_Master_Action_Object(s, false) {
    // copy_fields here is the combat version, which calls the action version first; init_turning
    // follows once the fields are in place.
    if (run) {
        copy_fields(s);
        id = base_id = current_id = s.id;
        init_turning();
    }
    type_code = code;
}

VOK_Master_Combat_Object::VOK_Master_Combat_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Action_Object(in, t, false) {
    if (run) read_fields(in, t);
    type_code = code;
}

VOK_Master_Combat_Object::VOK_Master_Combat_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                                   bool run)
    : VOK_Master_Action_Object(in, t, id_, false) {
    if (run) read_text_fields(in, t, id_);
    type_code = code;
}

VOK_Master_Combat_Object::VOK_Master_Combat_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                   const VOK_Data_Tables& t, bool run)
    : VOK_Master_Action_Object(in, civ, t, false) {
    if (run) read_compact_fields(in, civ);
    type_code = code;
}

VOK_Master_Combat_Object::~VOK_Master_Combat_Object() = default;

// lists is false for the compact reader, which fills both lists from its record straight
// afterwards. Copying and upgrading pass true and get vectors of their own, so later changes to
// one type's entries leave the other's alone.
void VOK_Master_Combat_Object::copy_combat_fields(const VOK_Master_Combat_Object& s, bool lists) {
    attack_sprite = s.attack_sprite;
    default_armor = s.default_armor;
    if (lists) {
        armors = s.armors;
        attacks = s.attacks;
    }
    terrain_damage_table = s.terrain_damage_table;
    max_range = s.max_range;
    blast_radius = s.blast_radius;
    blast_level = s.blast_level;
    reload_time = s.reload_time;
    missile_type_id = s.missile_type_id;
    accuracy_percent = s.accuracy_percent;
    combat_spare_byte = s.combat_spare_byte;
    release_frame = s.release_frame;
    launch_offset_side = s.launch_offset_side;
    launch_offset_forward = s.launch_offset_forward;
    launch_offset_height = s.launch_offset_height;
    min_range = s.min_range;
    displayed_armor = s.displayed_armor;
    displayed_attack = s.displayed_attack;
    displayed_range = s.displayed_range;
    displayed_reload = s.displayed_reload;
    miss_dispersion = s.miss_dispersion;
}

void VOK_Master_Combat_Object::copy_fields(const VOK_Master_Combat_Object& s) {
    VOK_Master_Action_Object::copy_fields(s);
    copy_combat_fields(s, true);
}

// Attacks come before armours here, as in save; the text form has them the other way round. The
// displayed values are read as stored and are not worked out again.
void VOK_Master_Combat_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    VOK_Master_Action_Object::read_fields(in, t);
    default_armor = in.i16();
    read_entries(in, attacks, "an attack count the input cannot hold");
    read_entries(in, armors, "an armour count the input cannot hold");
    terrain_damage_table = in.i16();
    max_range = in.f32();
    blast_radius = in.f32();
    reload_time = in.f32();
    missile_type_id = in.i16();
    accuracy_percent = in.i16();
    combat_spare_byte = in.u8();
    release_frame = in.i16();
    launch_offset_side = in.f32();
    launch_offset_forward = in.f32();
    launch_offset_height = in.f32();
    blast_level = in.u8();
    min_range = in.f32();
    miss_dispersion = in.f32();
    attack_sprite = vok_read_sprite_ref(in, t.sprites);
    displayed_armor = in.i16();
    displayed_attack = in.i16();
    displayed_range = in.f32();
    displayed_reload = in.f32();
}

// Both counts stand near the start of the combat fields, but the entries follow after
// miss_dispersion. The text has no displayed values, so they are derived below once the lists are
// known.
void VOK_Master_Combat_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    VOK_Master_Action_Object::read_text_fields(in, t, id_);
    const int16_t sid = in.i16("attack sprite index");
    if (!t.sprites.valid_id(sid)) in.fail("an attack sprite index lies past the sprite table");
    attack_sprite = t.sprites.get(sid);
    default_armor = in.i16();
    const int16_t n_armor = in.i16("armour count");
    const int16_t n_attack = in.i16("attack count");
    // The remaining fields are still read after this, but the reader is marked as failed and a
    // negative count yields an empty list.
    if (n_armor < 0 || n_attack < 0) in.fail("a negative armour or attack count");
    terrain_damage_table = in.i16();
    max_range = in.f32();
    blast_radius = in.f32();
    reload_time = in.f32();
    missile_type_id = in.i16();
    accuracy_percent = in.i16();
    combat_spare_byte = in.byte();
    // Narrowed to a byte, unlike in the binary reader: 300 would become 44.
    release_frame = static_cast<uint8_t>(in.i16());
    launch_offset_side = in.f32();
    launch_offset_forward = in.f32();
    launch_offset_height = in.f32();
    blast_level = in.byte();
    min_range = in.f32();
    miss_dispersion = in.f32();
    read_text_entries(in, armors, n_armor);
    read_text_entries(in, attacks, n_attack);

    bool has_class_4 = false;
    // The displayed armour is the highest amount of class 4 if that class occurs, otherwise the
    // highest of default_armor and the entries. With default 0 and entries (4, 2) and (3, 5) it is
    // 2; without the class 4 entry it is 5.
    int16_t best4 = 0, best_any = default_armor;
    for (const VOK_Attack_Entry& e : armors) {
        if (e.attack_class == 4) {
            // The first class 4 amount is taken as it is, so a single entry of -1 shows -1 instead
            // of being raised to the initial 0.
            best4 = has_class_4 ? std::max(best4, e.amount) : e.amount;
            has_class_4 = true;
        }
        best_any = std::max(best_any, e.amount);
    }
    displayed_armor = has_class_4 ? best4 : best_any;
    // The displayed attack prefers classes 3 and 4: entries (4, 3) and (1, 9) show 3, while (1, 9)
    // alone shows 9.
    int16_t best34 = 0, best_attack = 0;
    for (const VOK_Attack_Entry& e : attacks) {
        if (e.attack_class == 3 || e.attack_class == 4) best34 = std::max(best34, e.amount);
        best_attack = std::max(best_attack, e.amount);
    }
    // 0 means that classes 3 and 4 are absent or have no positive amount; the best of the whole
    // list then stands in.
    displayed_attack = best34 != 0 ? best34 : best_attack;
    displayed_range = max_range;
    displayed_reload = reload_time;
}

const VOK_Master_Static_Object*
VOK_Master_Combat_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    const VOK_Master_Static_Object* src = VOK_Master_Action_Object::read_compact_fields(in, civ);
    // Gives the fields the compact record lacks, such as the launch offsets, the attack sprite and
    // the displayed values. The reads below then replace what the record does carry.
    if (const auto* c = dynamic_cast<const VOK_Master_Combat_Object*>(src)) copy_combat_fields(*c, false);
    default_armor = in.i16();
    read_entries(in, attacks, "an attack count the input cannot hold");
    read_entries(in, armors, "an armour count the input cannot hold");
    reload_time = in.f32();
    max_range = in.f32();
    accuracy_percent = in.i16();
    missile_type_id = in.i16();
    terrain_damage_table = in.i16();
    // The record holds max_range twice. Both must be read to stay in step with save_compact, and
    // this second value is the one that remains.
    max_range = in.f32();
    blast_radius = in.f32();
    min_range = in.f32();
    return src;
}

// Takes the whole armour and attack lists of the other type, so amounts changed earlier on this
// type are lost. If other is not a combat type, the combat fields stay as they are.
void VOK_Master_Combat_Object::upgrade_to(VOK_Master_Static_Object* other) {
    VOK_Master_Action_Object::upgrade_to(other);
    if (auto* o = dynamic_cast<VOK_Master_Combat_Object*>(other)) copy_combat_fields(*o, true);
}

// Numbers without a case here go to the action level. The cases change the working values but not
// the displayed ones: attribute 12 alters max_range and leaves displayed_range alone.
void VOK_Master_Combat_Object::set_attribute(float v, uint8_t a) {
    switch (a) {
    case 8:
        change_entry(armors, v, 0);
        break;
    case 9:
        change_entry(attacks, v, 0);
        break;
    case 10:
        reload_time = v;
        break;
    case 11:
        accuracy_percent = static_cast<int16_t>(vok_trunc(v));
        break;
    case 12:
        max_range = v;
        break;
    case 15:
        default_armor = static_cast<int16_t>(vok_trunc(v));
        break;
    case 16:
        missile_type_id = static_cast<int16_t>(vok_trunc(v));
        break;
    case 18:
        terrain_damage_table = static_cast<int16_t>(vok_trunc(v));
        break;
    case 20:
        min_range = v;
        break;
    case 22:
        blast_radius = v;
        break;
    default:
        VOK_Master_Action_Object::set_attribute(v, a);
        break;
    }
}

void VOK_Master_Combat_Object::add_attribute(float v, uint8_t a) {
    switch (a) {
    case 8:
        change_entry(armors, v, 1);
        break;
    case 9:
        change_entry(attacks, v, 1);
        break;
    case 10:
        reload_time += v;
        break;
    case 11:
        // The change is made a whole number before it is added, so a fraction in v does not count.
        accuracy_percent = static_cast<int16_t>(accuracy_percent + vok_trunc(v));
        break;
    case 12:
        max_range += v;
        break;
    case 15:
        default_armor = static_cast<int16_t>(default_armor + vok_trunc(v));
        break;
    case 16:
        missile_type_id = static_cast<int16_t>(missile_type_id + vok_trunc(v));
        break;
    case 18:
        terrain_damage_table = static_cast<int16_t>(vok_trunc(v));
        break; // stored, not added
    case 20:
        min_range += v;
        break;
    case 22:
        blast_radius += v;
        break;
    default:
        VOK_Master_Action_Object::add_attribute(v, a);
        break;
    }
}

// Whole-number fields are multiplied as float and rounded afterwards: a default_armor of 3 times
// 1.25 is 3.75 and becomes 4. For the two lists v is not a plain factor but holds a class and a
// percentage, see change_entry.
void VOK_Master_Combat_Object::multiply_attribute(float v, uint8_t a) {
    switch (a) {
    case 8:
        change_entry(armors, v, 2);
        break;
    case 9:
        change_entry(attacks, v, 2);
        break;
    case 10:
        reload_time *= v;
        break;
    case 11:
        accuracy_percent = static_cast<int16_t>(vok_round(accuracy_percent * v));
        break;
    case 12:
        max_range *= v;
        break;
    case 15:
        default_armor = static_cast<int16_t>(vok_round(default_armor * v));
        break;
    case 16:
        missile_type_id = static_cast<int16_t>(vok_round(missile_type_id * v));
        break;
    case 18:
        terrain_damage_table = static_cast<int16_t>(vok_round(terrain_damage_table * v));
        break;
    case 20:
        min_range *= v;
        break;
    case 22:
        blast_radius *= v;
        break;
    default:
        VOK_Master_Action_Object::multiply_attribute(v, a);
        break;
    }
}

// The order differs from save, with reload_time ahead of the ranges, and has to match
// read_compact_fields.
void VOK_Master_Combat_Object::save_compact(VOK_Data_Out& out) const {
    VOK_Master_Action_Object::save_compact(out);
    out.i16(default_armor);
    write_entries(out, attacks);
    write_entries(out, armors);
    out.f32(reload_time);
    out.f32(max_range);
    out.i16(accuracy_percent);
    out.i16(missile_type_id);
    out.i16(terrain_damage_table);
    // Written a second time because read_compact_fields expects it at both places.
    out.f32(max_range);
    out.f32(blast_radius);
    out.f32(min_range);
}

void VOK_Master_Combat_Object::save(VOK_Data_Out& out) const {
    VOK_Master_Action_Object::save(out);
    out.i16(default_armor);
    write_entries(out, attacks);
    write_entries(out, armors);
    out.i16(terrain_damage_table);
    out.f32(max_range);
    out.f32(blast_radius);
    out.f32(reload_time);
    out.i16(missile_type_id);
    out.i16(accuracy_percent);
    out.u8(combat_spare_byte);
    out.i16(release_frame);
    out.f32(launch_offset_side);
    out.f32(launch_offset_forward);
    out.f32(launch_offset_height);
    out.u8(blast_level);
    out.f32(min_range);
    out.f32(miss_dispersion);
    out.i16(vok_sprite_id(attack_sprite));
    out.i16(displayed_armor);
    out.i16(displayed_attack);
    out.f32(displayed_range);
    out.f32(displayed_reload);
}

VOK_Static_Object* VOK_Master_Combat_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return vok_make_world_object(this, player, x, y, z, 50);
}

std::unique_ptr<VOK_Master_Static_Object> VOK_Master_Combat_Object::duplicate() const {
    return std::make_unique<VOK_Master_Combat_Object>(*this, true);
}

// Adds up, over the attacker's entries, the amount by which an attack exceeds this type's armour
// of the same class. With attacks (4, 6) and (3, 2), armour (4, 1) and a default of 3, class 4
// gives 6 - 1 = 5 and class 3 gives nothing, so the damage is 5.
int VOK_Master_Combat_Object::get_damage_from(const VOK_Master_Static_Object* attacker) const {
    float sum = 0.0f;
    if (const auto* c = dynamic_cast<const VOK_Master_Combat_Object*>(attacker)) {
        for (const VOK_Attack_Entry& a : c->attacks) {
            // The default stands for classes that have no armour entry. An entry replaces it even
            // when lower, and with several entries of one class the last one counts.
            int armour = default_armor;
            for (const VOK_Attack_Entry& r : armors)
                if (r.attack_class == a.attack_class) armour = r.amount;
            const int d = a.amount - armour;
            // An attack weaker than the armour adds nothing; it does not reduce what other classes
            // do.
            if (d > 0) sum += static_cast<float>(d);
        }
    }
    // The result is at least 1, also when the attacker is null or not a combat type.
    if (sum < 1.0f) sum = 1.0f;
    return vok_trunc(sum);
}

// Picks the sprite by the object's colour value: if it differs from this type's civilization, the
// type with the same base_id in the civilization found for it supplies the sprite. When there is
// no such civilization or combat type, this type's own sprite is used.
VOK_Sprite* VOK_Master_Combat_Object::get_attack_sprite(const VOK_Static_Object* object) const {
    if (!object) return attack_sprite;
    const int culture = object->get_color();
    if (culture == get_civ()) return attack_sprite;
    if (const VOK_Civilization* civ = culture_civilization(object, culture))
        if (const auto* c = dynamic_cast<const VOK_Master_Combat_Object*>(civ->get_master_type(base_id)))
            return c->attack_sprite;
    return attack_sprite;
}

// ---- missile level ----

VOK_Master_Missile_Object::VOK_Master_Missile_Object(const VOK_Master_Missile_Object& s, bool run)
    : VOK_Master_Combat_Object(s, false) {
    if (run) {
        copy_fields(s);
        id = base_id = current_id = s.id;
        init_turning();
    }
    type_code = code;
}

VOK_Master_Missile_Object::VOK_Master_Missile_Object(VOK_Data_In& in, const VOK_Data_Tables& t, bool run)
    : VOK_Master_Combat_Object(in, t, false) {
    if (run) read_fields(in, t);
    type_code = code;
}

VOK_Master_Missile_Object::VOK_Master_Missile_Object(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_,
                                                     bool run)
    : VOK_Master_Combat_Object(in, t, id_, false) {
    if (run) read_text_fields(in, t, id_);
    type_code = code;
}

VOK_Master_Missile_Object::VOK_Master_Missile_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ,
                                                     const VOK_Data_Tables& t, bool run)
    : VOK_Master_Combat_Object(in, civ, t, false) {
    // This class's version, which starts with the combat level's, so the record is read once from
    // front to back.
    if (run) read_compact_fields(in, civ);
    type_code = code;
}

VOK_Master_Missile_Object::~VOK_Master_Missile_Object() = default;

void VOK_Master_Missile_Object::copy_fields(const VOK_Master_Missile_Object& s) {
    VOK_Master_Combat_Object::copy_fields(s);
    flight_mode = s.flight_mode;
    leads_target = s.leads_target;
    hit_mode = s.hit_mode;
    after_hit_mode = s.after_hit_mode;
    missile_spare_byte = s.missile_spare_byte;
    arc_factor = s.arc_factor;
}

void VOK_Master_Missile_Object::read_fields(VOK_Data_In& in, const VOK_Data_Tables& t) {
    VOK_Master_Combat_Object::read_fields(in, t);
    flight_mode = in.u8();
    leads_target = in.u8();
    hit_mode = in.u8();
    after_hit_mode = in.u8();
    missile_spare_byte = in.u8();
    arc_factor = in.f32();
}

void VOK_Master_Missile_Object::read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& t, int16_t id_) {
    VOK_Master_Combat_Object::read_text_fields(in, t, id_);
    flight_mode = in.byte();
    leads_target = in.byte();
    hit_mode = in.byte();
    after_hit_mode = in.byte();
    missile_spare_byte = in.byte();
    arc_factor = in.f32();
    // Set after the lower levels have read their fields, so nothing in the text can override it.
    is_temporary = 1;
}

const VOK_Master_Static_Object*
VOK_Master_Missile_Object::read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ) {
    const VOK_Master_Static_Object* src = VOK_Master_Combat_Object::read_compact_fields(in, civ);
    // leads_target is not taken from the source because the record supplies it below.
    if (const auto* m = dynamic_cast<const VOK_Master_Missile_Object*>(src)) {
        flight_mode = m->flight_mode;
        hit_mode = m->hit_mode;
        after_hit_mode = m->after_hit_mode;
        missile_spare_byte = m->missile_spare_byte;
        arc_factor = m->arc_factor;
    }
    leads_target = in.u8();
    return src;
}

// Copies the spare byte as well, unlike the action level, which leaves its own out of an upgrade.
void VOK_Master_Missile_Object::upgrade_to(VOK_Master_Static_Object* other) {
    VOK_Master_Combat_Object::upgrade_to(other);
    if (auto* o = dynamic_cast<VOK_Master_Missile_Object*>(other)) {
        flight_mode = o->flight_mode;
        leads_target = o->leads_target;
        hit_mode = o->hit_mode;
        after_hit_mode = o->after_hit_mode;
        missile_spare_byte = o->missile_spare_byte;
        arc_factor = o->arc_factor;
    }
}

void VOK_Master_Missile_Object::set_attribute(float v, uint8_t a) {
    // Not the end of the matter for 19: the call below still passes it to the lower levels, where
    // neither combat nor action has a case for it.
    if (a == 19) leads_target = static_cast<uint8_t>(vok_trunc(v));
    VOK_Master_Combat_Object::set_attribute(v, a);
}

void VOK_Master_Missile_Object::add_attribute(float v, uint8_t a) {
    // Stored instead of added, so adding 1 twice leaves 1.
    if (a == 19) leads_target = static_cast<uint8_t>(vok_trunc(v));
    VOK_Master_Combat_Object::add_attribute(v, a);
}

void VOK_Master_Missile_Object::multiply_attribute(float v, uint8_t a) {
    // Stored here too; the previous value plays no part in the result.
    if (a == 19) leads_target = static_cast<uint8_t>(vok_trunc(v));
    VOK_Master_Combat_Object::multiply_attribute(v, a);
}

// Adds one byte after the combat part, the single missile field that a compact record carries.
void VOK_Master_Missile_Object::save_compact(VOK_Data_Out& out) const {
    VOK_Master_Combat_Object::save_compact(out);
    out.u8(leads_target);
}

void VOK_Master_Missile_Object::save(VOK_Data_Out& out) const {
    VOK_Master_Combat_Object::save(out);
    out.u8(flight_mode);
    out.u8(leads_target);
    out.u8(hit_mode);
    out.u8(after_hit_mode);
    out.u8(missile_spare_byte);
    out.f32(arc_factor);
}

VOK_Static_Object* VOK_Master_Missile_Object::make_object(VOK_Player* player, float x, float y, float z) {
    return vok_make_world_object(this, player, x, y, z, 60);
}

std::unique_ptr<VOK_Master_Static_Object> VOK_Master_Missile_Object::duplicate() const {
    return std::make_unique<VOK_Master_Missile_Object>(*this, true);
}
