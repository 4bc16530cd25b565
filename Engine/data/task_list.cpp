/*
 * Reads and writes task lists in a binary and a text form, and picks the task an actor can use on
 * a target or a map point. A table reader makes a list for each filled slot, and the list reads a
 * kind, creates a task from it and lets the task read its own fields. Errors travel through the
 * input object: a reader marks it failed, the loops stop on that mark, and the outer level reports
 * it. Lookup walks a list in stored order, so the first task that passes wins and the order of
 * tasks matters.
 */
#include "Engine/data/task_list.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/text_in.h"
#include "Engine/objects/static_object.h"
#include "Engine/sound/sound.h"
#include "Engine/world/player.h"

int (*VOK_Task_List::terrain_at)(const VOK_Static_Object*, int, int) = nullptr;

// ---- task ----

void VOK_Task::load(VOK_Data_In& in, const VOK_Data_Tables& t) {
    // The list reader has already taken the kind to create the task. This id replaces the index
    // the constructor stored. The order of reads is the record layout, so a field added here must
    // also go into save and record_size.
    id = in.i16();
    is_default = in.u8();
    task_type = in.i16();
    target_class = in.i16();
    target_type_id = in.i16();
    terrain = in.i16();
    resource_in = in.i16();
    rate_attribute = in.i16();
    resource_out = in.i16();
    extra_resource = in.i16();
    work_rate = in.f32();
    work_value_2 = in.f32();
    work_range = in.f32();
    work_flag = in.u8();
    work_value_3 = in.f32();
    special_target = in.u8();
    aux_flag = in.u8();
    param_a = in.i16();
    param_b = in.i16();
    owner_rule = in.u8();
    needs_resource = in.u8();
    aux_byte = in.u8();
    move_sprite = vok_read_sprite_ref(in, t.sprites);
    work_sprite = vok_read_sprite_ref(in, t.sprites);
    work_sprite_2 = vok_read_sprite_ref(in, t.sprites);
    carry_sprite = vok_read_sprite_ref(in, t.sprites);
    work_sound = vok_read_sound_ref(in, t.sounds);
    finish_sound = vok_read_sound_ref(in, t.sounds);
}

void VOK_Task::load_text(VOK_Text_In& in, const VOK_Data_Tables& t) {
    id = in.i16("task id");
    is_default = in.byte();
    task_type = in.i16();
    target_class = in.i16();
    target_type_id = in.i16();
    terrain = in.i16();
    resource_in = in.i16();
    rate_attribute = in.i16();
    resource_out = in.i16();
    extra_resource = in.i16();
    work_rate = in.f32();
    work_value_2 = in.f32();
    work_range = in.f32();
    work_flag = in.byte();
    work_value_3 = in.f32();
    special_target = in.byte();
    aux_flag = in.byte();
    param_a = in.i16();
    param_b = in.i16();
    owner_rule = in.byte();
    needs_resource = in.byte();
    aux_byte = in.byte();
    // The order of the pointers is the order of ids in the text. A bad id only marks the input
    // failed and reading goes on; the list reader then drops the whole list.
    for (VOK_Sprite** s : {&move_sprite, &work_sprite, &work_sprite_2, &carry_sprite}) {
        const int16_t sid = in.i16("task sprite id");
        if (!t.sprites.valid_id(sid)) in.fail("a task sprite id lies past the sprite table");
        *s = t.sprites.get(sid);
    }
    for (VOK_Sound** s : {&work_sound, &finish_sound}) {
        const int16_t sid = in.i16("task sound id");
        if (!t.sounds.valid_id(sid)) in.fail("a task sound id lies past the sound table");
        *s = t.sounds.get(sid);
    }
}

void VOK_Task::save(VOK_Data_Out& out) const {
    // The kind goes first because the list reader needs it before it can create the task. Sprites
    // and sounds are written as ids, since pointers mean nothing in a file.
    out.i16(task_kind);
    out.i16(id);
    out.u8(is_default);
    out.i16(task_type);
    out.i16(target_class);
    out.i16(target_type_id);
    out.i16(terrain);
    out.i16(resource_in);
    out.i16(rate_attribute);
    out.i16(resource_out);
    out.i16(extra_resource);
    out.f32(work_rate);
    out.f32(work_value_2);
    out.f32(work_range);
    out.u8(work_flag);
    out.f32(work_value_3);
    out.u8(special_target);
    out.u8(aux_flag);
    out.i16(param_a);
    out.i16(param_b);
    out.u8(owner_rule);
    out.u8(needs_resource);
    out.u8(aux_byte);
    out.i16(vok_sprite_id(move_sprite));
    out.i16(vok_sprite_id(work_sprite));
    out.i16(vok_sprite_id(work_sprite_2));
    out.i16(vok_sprite_id(carry_sprite));
    out.i16(vok_sound_id(work_sound));
    out.i16(vok_sound_id(finish_sound));
}

// ---- list ----

VOK_Task_List::~VOK_Task_List() = default;

std::unique_ptr<VOK_Task> VOK_Task_List::create_task(int16_t kind, int16_t index) {
    // The null result is how both list readers learn of an unknown kind, and they turn it into a
    // failed input.
    if (kind != 1) return nullptr;
    return std::make_unique<VOK_Task>(index);
}

bool VOK_Task_List::is_type_7(const VOK_Task* task) const {
    return task && task->task_type == 7;
}

VOK_Task* VOK_Task_List::get_task(int index) const {
    if (index < 0 || index >= static_cast<int>(tasks.size())) return nullptr;
    return tasks[index].get();
}

int16_t VOK_Task_List::default_task_index() const {
    for (size_t i = 0; i < tasks.size(); ++i)
        if (tasks[i] && tasks[i]->is_default) return static_cast<int16_t>(i);
    // get_task returns null for -1, so this result can be passed to it unchecked.
    return -1;
}

bool VOK_Task_List::load(VOK_Data_In& in, const VOK_Data_Tables& t) {
    tasks.clear();
    const int16_t count = in.i16();
    // Checked before any task is created: a count of 100 needs 100 * 59 = 5900 bytes left in the
    // input.
    if (count < 0 || !in.can_hold(count, VOK_Task::record_size)) {
        in.fail("a task count the input cannot hold");
        return false;
    }
    for (int16_t i = 0; i < count && !in.failed(); ++i) {
        std::unique_ptr<VOK_Task> task = create_task(in.i16(), i);
        if (!task) {
            in.fail("a task record of an unknown kind");
            break;
        }
        task->load(in, t);
        tasks.push_back(std::move(task));
    }
    // A list is loaded whole or left empty; tasks read before the failure are not kept.
    if (in.failed()) tasks.clear();
    return !in.failed();
}

bool VOK_Task_List::load_text(VOK_Text_In& in, const VOK_Data_Tables& t) {
    tasks.clear();
    const int16_t count = in.i16("task count");
    if (count < 0) in.fail("a negative task count");
    for (int16_t i = 0; i < count && !in.failed(); ++i) {
        std::unique_ptr<VOK_Task> task = create_task(in.i16("task kind"), i);
        if (!task) {
            in.fail("a task of an unknown kind");
            break;
        }
        task->load_text(in, t);
        tasks.push_back(std::move(task));
    }
    if (in.failed()) tasks.clear();
    return !in.failed();
}

void VOK_Task_List::save(VOK_Data_Out& out) const {
    out.i16(task_count());
    // Entries are used without a null test, here and in the lookup, so tasks must never hold a
    // null pointer.
    for (const auto& task : tasks)
        task->save(out);
}

bool VOK_Task_List::matches(const VOK_Task* task, const VOK_Static_Object* actor,
                            const VOK_Static_Object* target) {
    if (!task || !actor || !target) return false;
    // Written as !(amount > 0) so that a NaN amount is refused along with zero and negative ones.
    if (task->needs_resource == 1 && (target->resource_type == -1 || !(target->resource_amount > 0.0f)))
        return false;
    // These two types never match an object, but the terrain search can still return them because
    // it does not call matches.
    if (task->task_type == 3 || task->task_type == 106) return false;
    if (task->task_type == 7) {
        const UnitAIModule* ai = actor->get_unit_ai();
        if (!ai || !ai->can_attack(target)) return false;
    }
    const VOK_Player* me = actor->owner;
    const VOK_Player* them = target->owner;
    if (!me || !them) return false;
    const int their_number = them->number;
    // Player number 0 is treated apart from the others. Rule 1 takes the actor's own objects, 2
    // those of another numbered player with a nonzero stance, 3 only those of player 0, and 6
    // those of anyone else. An unlisted value accepts any owner.
    switch (task->owner_rule) {
    case 1:
        if (them != me) return false;
        break;
    case 2:
        if (them == me || their_number == 0 || me->get_diplomacy_stance(their_number) == 0) return false;
        break;
    case 3:
        if (their_number != 0) return false;
        break;
    case 4:
        // The alliance must hold both ways: if player 1 counts 2 as an ally but 2 does not return
        // it, the target is refused.
        if (them == me || (their_number != 0 && me->is_ally(their_number) && them->is_ally(me->number)))
            return true;
        if (their_number != 0) return false;
        break;
    case 5:
        if (them == me) return false;
        if (their_number != 0) {
            // Numbered players are judged by stance; objects of player 0 pass only when the
            // actor's master has its special target byte set.
            if (me->get_diplomacy_stance(their_number) == 0) return false;
        } else if (!(actor->master && actor->master->special_target_byte())) {
            return false;
        }
        break;
    case 6:
        if (them == me) return false;
        break;
    default:
        break;
    }
    return target != actor;
}

VOK_Task* VOK_Task_List::find_task_for_target(const VOK_Static_Object* actor, const VOK_Master_Static_Object*,
                                              const VOK_Static_Object* target, float x, float y, float,
                                              int filter, int mode) {
    if (tasks.empty() || mode == 2) return nullptr;
    if (target) {
        // The parent stands in for the annex in the whole search, so its master, owner and
        // resource are the ones tested.
        if (target->type_code == 80 && target->annex_parent) target = target->annex_parent;
        const VOK_Master_Static_Object* tm = target->master;
        // Three full passes run from special to exact type to class, so a narrower match wins
        // wherever it stands. With a class task first and a task for the target's exact type
        // second, the second is returned.
        if (target->state < 3 && tm && tm->special_target_byte())
            for (const auto& t : tasks)
                if (t->special_target && fits(t.get(), filter) && matches(t.get(), actor, target))
                    return t.get();
        if (tm)
            for (const auto& t : tasks)
                if (t->target_type_id == tm->id && fits(t.get(), filter) && matches(t.get(), actor, target))
                    return t.get();
        // A target inside a container can match by special flag or type id, but not by class.
        if (tm && !target->get_container())
            for (const auto& t : tasks)
                if (t->target_class == tm->object_class && fits(t.get(), filter) &&
                    matches(t.get(), actor, target))
                    return t.get();
    }
    // Also reached when a target was given but no task fitted it. A -1 in either coordinate means
    // there is no point to try.
    if (x == -1.0f || y == -1.0f) return nullptr;
    // Converting a float outside the int range is undefined behaviour, so the bounds come before
    // the casts. NaN fails the comparisons and is refused too.
    if (!terrain_at || !(x > -2147483648.0f && x < 2147483648.0f && y > -2147483648.0f && y < 2147483648.0f))
        return nullptr;
    const int terrain = terrain_at(actor, static_cast<int>(x), static_cast<int>(y));
    // Tasks without a terrain hold -1 by default, so a tile outside the map would match them if it
    // got past this line.
    if (terrain < 0) return nullptr;
    for (const auto& t : tasks)
        if (t->terrain == terrain && fits(t.get(), filter)) return t.get();
    return nullptr;
}

// ---- the world's table ----

std::unique_ptr<VOK_Task_List> VOK_Task_List_Set::make() const {
    return maker_ ? maker_() : std::make_unique<VOK_Task_List>();
}

void VOK_Task_List_Set::set_slot_count(int32_t count) {
    // Every list is destroyed, even if the count stays the same, so pointers obtained earlier
    // become invalid. Both vectors must keep equal length: lists_ owns the lists and ptrs_ mirrors
    // them for table().
    lists_.clear();
    ptrs_.clear();
    if (count > 0) {
        lists_.resize(static_cast<size_t>(count));
        ptrs_.assign(static_cast<size_t>(count), nullptr);
    }
}

void VOK_Task_List_Set::set(int32_t slot, std::unique_ptr<VOK_Task_List> list) {
    if (slot < 0 || slot >= slot_count()) return;
    // The raw pointer is taken first because the move empties list. A list already in the slot is
    // destroyed.
    ptrs_[slot] = list.get();
    lists_[slot] = std::move(list);
}

bool VOK_Task_List_Set::load(VOK_Data_In& in, const VOK_Data_Tables& t) {
    error.clear();
    const int32_t count = in.i32();
    // Each slot takes at least its presence byte, hence the size of 1.
    if (count < 0 || count > 32767 || !in.can_hold(count, 1)) {
        in.fail("a task list slot count the input cannot hold");
    } else {
        set_slot_count(count);
        for (int32_t i = 0; i < count && !in.failed(); ++i) {
            const uint8_t present = in.u8();
            if (!present) continue;
            std::unique_ptr<VOK_Task_List> list = make();
            if (list->load(in, t)) set(i, std::move(list));
        }
    }
    if (in.failed()) {
        error = in.message().empty() ? "the task list section is cut short" : in.message();
        set_slot_count(0);
        return false;
    }
    return true;
}

void VOK_Task_List_Set::save(VOK_Data_Out& out) const {
    out.i32(slot_count());
    for (const auto& list : lists_) {
        // Empty slots are written too, since a list's position is its id. Three slots with only
        // slot 1 filled, by a list without tasks, give count 3, then 0, 1, task count 0, and 0.
        out.u8(list ? 1 : 0);
        if (list) list->save(out);
    }
}

bool VOK_Task_List_Set::load_text(VOK_Text_In& in, const VOK_Data_Tables& t) {
    error.clear();
    const int32_t slots = in.i32("task list slot count");
    // Refused before the table is touched, so the earlier lists survive a bad slot count.
    if (in.failed() || slots < 0 || slots > 32767) {
        error = in.failed() ? in.message() : "a task list slot count outside 0 to 32767";
        return false;
    }
    set_slot_count(slots);
    const int32_t lists = in.i32("task list count");
    for (int32_t n = 0; n < lists && !in.failed(); ++n) {
        // Unlike the binary form, each list names its slot, so lists may come in any order and a
        // repeated slot keeps the last one.
        const int32_t slot = in.i32("task list slot");
        // Read only to step past it; the slot alone decides where the list goes.
        in.i32("task list number");
        if (in.failed()) break;
        if (slot < 0 || slot >= slots) {
            in.fail("a task list slot outside the table");
            break;
        }
        std::unique_ptr<VOK_Task_List> list = make();
        if (!list->load_text(in, t)) break;
        set(slot, std::move(list));
    }
    if (in.failed()) {
        error = in.message();
        return false;
    }
    return true;
}
