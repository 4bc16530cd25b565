/*
 * Builds master types of the engine's levels from small text rows and checks what reading,
 * writing, copying and changing them does. The usual path is text_type, which stacks the rows a
 * type code needs and runs the text constructor, then record_of or compact_of to turn the type
 * into bytes, and reread or from_compact to build it again. Comparing bytes stands in for
 * comparing fields one by one. Both written forms begin with the type code, which has to be
 * consumed before a constructor sees the input. Expected values are worked out from the numbers in
 * the rows, so changing a row means changing the assertions that rest on it.
 */
#include "Engine/data/civilization.h"
#include "Engine/data/data_test_support.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <functional>

namespace master_types_tests {

using data_test::bytes_of;
using data_test::Tables;
using data_test::Text_File;

namespace {

// One text row of every level, in the order the levels read them.
const char* const static_row =
    "Stone_Hut None 7 1 5001 6001 3 1 2 3 4 1 250 6.5 5 1.5 1.5 2.0 -1 0 0 12 0 0 1 -1 -1 -1 -1 1.5 1.5 0 0 "
    "263 2 0 100 0.0 0.5 2 3 4 1 2 33 26001 30001 -1 1 1 0 0 0 0 0 0\n"
    "0 20.0 1 -1 0 0 -1 0 0\n"
    "2 5 25 0 5 50 2\n"
    "1 3 0 0 0 1 2 1 256\n";
const char* const animated_row = "1.25\n";
// The 2 is the first move sprite and the 0.1 the turn step time that the turning test starts from.
const char* const moving_row = "2 3 0.1 0 -1 0 0.0 0\n";
// The 1.5 ends up in both the work rate and the effective work rate.
const char* const action_row = "5.0 1.5 109 -1 0 1 2 0\n";
// The second line holds the armour pairs (class 4 amount 5, class 3 amount 2), the third the
// attack pairs (class 3 amount 10, class 4 amount 2). The attribute cases rely on these positions.
const char* const combat_row = "4 1 2 2 -1 5.0 0.0 2.0 -1 100 0 300 0.0 0.5 1.0 0 0.0 0.0\n"
                               "4 5 3 2\n"
                               "3 10 4 2\n";
const char* const missile_row = "1 1 0 0 0 0.5\n";

// A level's row follows its base's rows, so the parts add up. Code 25 gets the static and animated
// rows alone, because the copy level has no row of its own here.
std::string row_of(uint8_t code) {
    std::string s = static_row;
    if (code >= 20) s += animated_row;
    if (code >= 30) s += moving_row;
    if (code >= 40) s += action_row;
    if (code >= 50) s += combat_row;
    if (code >= 60) s += missile_row;
    return s;
}

// The engine factory by type code, for text and data-file records.
std::unique_ptr<VOK_Master_Static_Object> from_text(uint8_t code, VOK_Text_In& in, const VOK_Data_Tables& t,
                                                    int16_t id) {
    // The constructors are called with their default run flag, so the most derived one reads the
    // whole stacked row. A code without a case falls through to the missile type.
    switch (code) {
    case 10:
        return std::make_unique<VOK_Master_Static_Object>(in, t, id);
    case 20:
        return std::make_unique<VOK_Master_Animated_Object>(in, t, id);
    case 25:
        return std::make_unique<VOK_Master_Copy_Object>(in, t, id);
    case 30:
        return std::make_unique<VOK_Master_Moving_Object>(in, t, id);
    case 40:
        return std::make_unique<VOK_Master_Action_Object>(in, t, id);
    case 50:
        return std::make_unique<VOK_Master_Combat_Object>(in, t, id);
    default:
        return std::make_unique<VOK_Master_Missile_Object>(in, t, id);
    }
}

std::unique_ptr<VOK_Master_Static_Object> from_record(uint8_t code, VOK_Data_In& in,
                                                      const VOK_Data_Tables& t) {
    // The input must already stand behind the type code, since the code chose the constructor.
    switch (code) {
    case 10:
        return std::make_unique<VOK_Master_Static_Object>(in, t);
    case 20:
        return std::make_unique<VOK_Master_Animated_Object>(in, t);
    case 25:
        return std::make_unique<VOK_Master_Copy_Object>(in, t);
    case 30:
        return std::make_unique<VOK_Master_Moving_Object>(in, t);
    case 40:
        return std::make_unique<VOK_Master_Action_Object>(in, t);
    case 50:
        return std::make_unique<VOK_Master_Combat_Object>(in, t);
    default:
        return std::make_unique<VOK_Master_Missile_Object>(in, t);
    }
}

std::unique_ptr<VOK_Master_Static_Object>
from_compact(uint8_t code, VOK_Data_In& in, const VOK_Master_Type_Table& civ, const VOK_Data_Tables& t) {
    // As above the code is already consumed; the table must hold a type of the same level at the
    // record's base id, as the compact record carries just part of the fields.
    switch (code) {
    case 10:
        return std::make_unique<VOK_Master_Static_Object>(in, civ, t);
    case 20:
        return std::make_unique<VOK_Master_Animated_Object>(in, civ, t);
    case 25:
        return std::make_unique<VOK_Master_Copy_Object>(in, civ, t);
    case 30:
        return std::make_unique<VOK_Master_Moving_Object>(in, civ, t);
    case 40:
        return std::make_unique<VOK_Master_Action_Object>(in, civ, t);
    case 50:
        return std::make_unique<VOK_Master_Combat_Object>(in, civ, t);
    default:
        return std::make_unique<VOK_Master_Missile_Object>(in, civ, t);
    }
}

// The default id 9 matches slot 9 of the ten-slot civilization tables built in the compact tests.
std::unique_ptr<VOK_Master_Static_Object> text_type(uint8_t code, const Tables& t, int16_t id = 9) {
    Text_File f(row_of(code));
    VOK_Text_In in(f.get());
    auto type = from_text(code, in, t.tables, id);
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value; the type is
    // returned even after a failed read.
    EXPECT_FALSE(in.failed()) << in.message();
    return type;
}

// Reads a data-file record (its type code first) back into a type of that code.
std::unique_ptr<VOK_Master_Static_Object> reread(const std::vector<uint8_t>& record, const Tables& t,
                                                 bool* ok = nullptr) {
    Byte_Reader r(record.data(), record.size());
    VOK_Memory_In in(r);
    const uint8_t code = in.u8();
    auto type = from_record(code, in, t.tables);
    // Both halves matter: the flag catches a read that ran short or met a bad id, the remaining
    // count a reader that stopped before the end.
    if (ok) *ok = !in.failed() && in.remaining() == 0;
    return type;
}

std::vector<uint8_t> record_of(const VOK_Master_Static_Object& t) {
    return bytes_of([&](VOK_Data_Out& out) { t.save(out); });
}

std::vector<uint8_t> compact_of(const VOK_Master_Static_Object& t) {
    return bytes_of([&](VOK_Data_Out& out) { t.save_compact(out); });
}

const uint8_t engine_codes[] = {10, 20, 25, 30, 40, 50, 60};

} // namespace

TEST(MasterTypes, TextRecordReadBackIsByteIdenticalAtEveryLevel) {
    Tables t;
    for (uint8_t code : engine_codes) {
        SCOPED_TRACE(static_cast<int>(code));
        auto type = text_type(code, t);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->type_code, code);
        const std::vector<uint8_t> first = record_of(*type);
        ASSERT_EQ(first[0], code);
        bool ok = false;
        auto back = reread(first, t, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back->type_code, code);
        // Writing the reread type must give the first bytes again, so a field lost on the way in
        // shows up as a difference without being named here.
        EXPECT_EQ(record_of(*back), first);
        // The duplicate writes the same record too (a copy-level duplicate is visible in fog).
        if (code != 25) {
            EXPECT_EQ(record_of(*back->duplicate()), first) << "duplicate";
        }
    }
}

TEST(MasterTypes, TextRowFieldsLandWhereTheTableSays) {
    Tables t;
    // An id other than the default shows that the three ids come from the argument and not from
    // the row.
    auto type = text_type(60, t, 42);
    const auto& m = dynamic_cast<const VOK_Master_Missile_Object&>(*type);
    EXPECT_EQ(*m.name, "Stone Hut"); // underscores become blanks
    EXPECT_FALSE(m.second_name);     // "None"
    EXPECT_EQ(m.id, 42);
    EXPECT_EQ(m.base_id, 42);
    EXPECT_EQ(m.current_id, 42);
    EXPECT_EQ(m.object_class, 2); // 3 is stored as 2
    EXPECT_EQ(m.standing_sprite, t.sprite_ptrs[1]);
    EXPECT_EQ(m.decay_sprite, t.sprite_ptrs[4]);
    EXPECT_EQ(m.terrain_restriction, 7); // the low byte of 263
    EXPECT_EQ(m.creation_sound, t.sound_ptrs[2]);
    EXPECT_EQ(m.selection_sound, t.sound_ptrs[1]);
    EXPECT_EQ(m.dying_sound, t.sound_ptrs[3]);
    EXPECT_EQ(m.damage_sound, t.sound_ptrs[0]);
    ASSERT_EQ(m.damage_sprite_count(), 2);
    EXPECT_EQ(m.damage_sprites[1].damage_percent, 50);
    EXPECT_EQ(m.damage_sprites[1].apply_mode, 2);
    // The row's last value, 256, is the abilities word; shifted right by 8 bits it gives
    // civilization 1.
    EXPECT_EQ(m.get_civ(), 1);
    EXPECT_FLOAT_EQ(m.outline_x, 1.5f); // outline 0 takes the size
    EXPECT_FLOAT_EQ(m.outline_z, 2.0f);
    EXPECT_FLOAT_EQ(m.speed, 1.25f);
    EXPECT_EQ(m.move_sprite_1, t.sprite_ptrs[2]);
    EXPECT_FLOAT_EQ(m.work_rate, 1.5f);
    EXPECT_FLOAT_EQ(m.effective_work_rate, 1.5f);
    EXPECT_EQ(m.command_sound, t.sound_ptrs[1]);
    ASSERT_EQ(m.armor_count(), 2);
    EXPECT_EQ(m.armors[0].attack_class, 4); // armour is listed before attack in text
    ASSERT_EQ(m.attack_count(), 2);
    EXPECT_EQ(m.attacks[0].amount, 10);
    // 300 does not fit in a byte, and 300 - 256 leaves 44.
    EXPECT_EQ(m.release_frame, 44); // the low byte of 300
    // The displayed values equal the larger entry of each list, 5 and 10, and not the sums 7 and
    // 12.
    EXPECT_EQ(m.displayed_armor, 5);
    EXPECT_EQ(m.displayed_attack, 10);
    EXPECT_FLOAT_EQ(m.displayed_range, 5.0f);
    EXPECT_EQ(m.is_temporary, 1); // missiles read from text are temporary
    EXPECT_FLOAT_EQ(m.arc_factor, 0.5f);
}

TEST(MasterTypes, DataFileKeepsZeroOutlineAndMapsClassThree) {
    Tables t;
    auto type = text_type(10, t);
    // Set after the text read, which would have replaced zeros by the size. The data file has to
    // hand them back as zeros.
    type->outline_x = type->outline_y = type->outline_z = 0.0f;
    // The text reader has already turned the row's 3 into 2, so the 3 is put back to make the file
    // forms do the mapping themselves.
    type->object_class = 3;
    auto back = reread(record_of(*type), t);
    EXPECT_EQ(back->outline_x, 0.0f);
    EXPECT_EQ(back->object_class, 2);
    std::vector<uint8_t> compact = compact_of(*type);
    VOK_Master_Static_Object* civ_slots[10] = {};
    // The compact form looks its type up by base id, which is 9 here; an empty slot would leave it
    // nothing to build on.
    civ_slots[9] = back.get();
    const VOK_Master_Type_Table civ{civ_slots, 10};
    // Skips the type code byte, which the constructor does not read.
    Byte_Reader r(compact.data() + 1, compact.size() - 1);
    VOK_Memory_In in(r);
    VOK_Master_Static_Object saved(in, civ, t.tables);
    EXPECT_EQ(saved.object_class, 2);
}

TEST(MasterTypes, CompactFormOverTheCivilizationTypeGivesBackTheSameType) {
    Tables t;
    for (uint8_t code : engine_codes) {
        SCOPED_TRACE(static_cast<int>(code));
        auto civ_type = text_type(code, t, 9);
        // The player's copy now departs from the civilization's type. Fields missing from the
        // compact record would come back with the civilization's values, such as 250 hit points
        // instead of 333.
        auto player_type = civ_type->duplicate();
        player_type->set_attribute(333.0f, 0);
        player_type->add_attribute(2.0f, 1);
        player_type->set_attribute(4.0f, 21);
        player_type->enabled = 0;
        player_type->hotkey_id = 16071;
        VOK_Master_Static_Object* slots[10] = {};
        slots[9] = civ_type.get();
        const VOK_Master_Type_Table civ{slots, 10};
        const std::vector<uint8_t> compact = compact_of(*player_type);
        ASSERT_EQ(compact[0], code);
        Byte_Reader r(compact.data() + 1, compact.size() - 1);
        VOK_Memory_In in(r);
        auto loaded = from_compact(code, in, civ, t.tables);
        EXPECT_FALSE(in.failed());
        EXPECT_EQ(in.remaining(), 0u);
        // The full record is compared as well as the compact one, so fields taken from the
        // civilization's type are checked along with those read from the input.
        EXPECT_EQ(record_of(*loaded), record_of(*player_type));
        EXPECT_EQ(compact_of(*loaded), compact);
    }
}

TEST(MasterTypes, CompactCombatRecordKeepsTheSecondMaxRange) {
    Tables t;
    auto civ_type = text_type(50, t, 9);
    std::vector<uint8_t> compact = compact_of(*civ_type);
    // The combat part ends: reload, max_range, accuracy, missile, table, max_range, blast, min_range.
    auto put = [&](size_t from_end, float v) {
        // Overwrites four bytes in place, leaving the record's length and its other fields as they
        // were.
        Byte_Writer w;
        w.f32(v);
        std::memcpy(&compact[compact.size() - from_end], w.data().data(), 4);
    };
    // Counted from the end, the later max_range starts at 12 (three floats). The earlier one
    // starts at 22: those 12 bytes, three 16-bit fields (6) and its own 4. Different values show
    // which one the reader keeps.
    put(22, 7.0f);
    put(12, 9.0f);
    VOK_Master_Static_Object* slots[10] = {};
    slots[9] = civ_type.get();
    Byte_Reader r(compact.data() + 1, compact.size() - 1);
    VOK_Memory_In in(r);
    VOK_Master_Combat_Object loaded(in, VOK_Master_Type_Table{slots, 10}, t.tables);
    EXPECT_FLOAT_EQ(loaded.max_range, 9.0f);
}

TEST(MasterTypes, EveryTruncationOfARecordIsRefused) {
    Tables t;
    auto type = text_type(60, t);
    const std::vector<uint8_t> record = record_of(*type);
    // Starts at 1 because reread needs the type code to choose a constructor, and stops short of
    // the full length, which would be valid. The missile type is used since its record stacks the
    // most rows.
    for (size_t n = 1; n < record.size(); ++n) {
        std::vector<uint8_t> cut(record.begin(), record.begin() + static_cast<long>(n));
        bool ok = true;
        reread(cut, t, &ok);
        EXPECT_FALSE(ok) << n;
    }
}

TEST(MasterTypes, BadIdsAndLengthsInARecordAreRefused) {
    Tables t;
    auto type = text_type(50, t);
    const std::vector<uint8_t> record = record_of(*type);
    struct Case {
        const char* what;
        // Counted with the type code at byte 0. The sound's offset adds up to 39: code, name
        // length, four 16-bit values, four sprite ids, decay flag, hit points, sight, garrison and
        // three sizes. The ids 6 and 4 are the first ones past the test tables.
        size_t offset;
        int16_t value;
    } cases[] = {
        {"standing sprite past the table", 11, 6},
        {"creation sound past the table", 1 + 2 + 8 + 8 + 1 + 2 + 4 + 1 + 12, 4},
        {"negative name length", 1, -5},
        {"name longer than the record", 1, 30000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = record;
        // Low byte first. Going through an unsigned type keeps the shift well defined for
        // negatives: -5 is stored as 0xFB, 0xFF.
        bad[c.offset] = static_cast<uint8_t>(c.value);
        bad[c.offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(c.value) >> 8);
        Byte_Reader r(bad.data() + 1, bad.size() - 1);
        VOK_Memory_In in(r);
        VOK_Master_Combat_Object back(in, t.tables);
        // The constructor still finishes on bad input; the refusal is seen in the input's flag
        // alone.
        EXPECT_TRUE(in.failed()) << c.what;
    }
}

TEST(MasterTypes, TextRowsWithBadValuesAreRefusedWithAMessage) {
    Tables t;
    const std::string long_name(300, 'x');
    const std::string cases[] = {
        long_name + std::string(static_row).substr(9), // name longer than the buffer
        std::string(static_row).substr(0, 40),         // cut short
        std::string(static_row).replace(36, 1, "9"),   // sprite index 9 past the table
        std::string(static_row).replace(std::string(static_row).find("2 5 25"), 1, "-1"), // damage count
    };
    for (const std::string& row : cases) {
        Text_File f(row);
        VOK_Text_In in(f.get());
        // The static constructor is enough, since these rows hold just the static level's values.
        VOK_Master_Static_Object type(in, t.tables, 1);
        EXPECT_TRUE(in.failed()) << row;
        // A refusal must also leave a message, so that a bad row can be reported.
        EXPECT_FALSE(in.message().empty());
    }
}

TEST(MasterTypes, AttributeOperations) {
    Tables t;
    struct Case {
        uint8_t code;
        int op; // 0 set, 1 add, 2 multiply
        uint8_t attribute;
        float value;
        std::function<float(const VOK_Master_Static_Object&)> field;
        // For integral results the operand is cut before use: 250 plus 2.7 gives 252, and 20 plus
        // -1.5 gives 19, not 18.5. The value before is checked too, so a changed row fails here
        // and does not blur the result.
        float before, after;
    };
    auto hp = [](const VOK_Master_Static_Object& m) { return static_cast<float>(m.hit_points); };
    auto speed = [](const VOK_Master_Static_Object& m) {
        return dynamic_cast<const VOK_Master_Animated_Object&>(m).speed;
    };
    auto step = [](const VOK_Master_Static_Object& m) {
        return dynamic_cast<const VOK_Master_Moving_Object&>(m).turn_step_time;
    };
    auto store0 = [](const VOK_Master_Static_Object& m) { return m.storage_amount[0]; };
    auto combat = [](const VOK_Master_Static_Object& m) -> const VOK_Master_Combat_Object& {
        return dynamic_cast<const VOK_Master_Combat_Object&>(m);
    };
    auto attack4 = [&](const VOK_Master_Static_Object& m) {
        return static_cast<float>(combat(m).attacks[1].amount);
    };
    // Reads the same entry as attack4, because the class 4 attack sits at position 1. The two
    // names keep apart how a case addresses it: adding goes by class, setting by position.
    auto attack_pos1 = [&](const VOK_Master_Static_Object& m) {
        return static_cast<float>(combat(m).attacks[1].amount);
    };
    auto armour4 = [&](const VOK_Master_Static_Object& m) {
        return static_cast<float>(combat(m).armors[0].amount);
    };
    auto table = [&](const VOK_Master_Static_Object& m) {
        return static_cast<float>(combat(m).terrain_damage_table);
    };
    auto work = [&](const VOK_Master_Static_Object& m) { return combat(m).effective_work_rate; };
    auto leads = [](const VOK_Master_Static_Object& m) {
        return static_cast<float>(dynamic_cast<const VOK_Master_Missile_Object&>(m).leads_target);
    };
    // For attributes 8 and 9 the value packs two numbers as high x 256 + low. Thus 1026 adds 2 to
    // class 4, 263 sets position 1 to 7, and 1174 multiplies class 4 by 150 percent.
    const Case cases[] = {
        {10, 0, 0, 2.7f, hp, 250, 2},
        {10, 1, 0, 2.7f, hp, 250, 252},
        {10, 2, 0, 1.25f, hp, 250, 313}, // 312.5 rounds up
        {10, 0, 21, 7.9f, store0, 20, 7},
        {10, 1, 21, -1.5f, store0, 20, 19},
        {10, 2, 21, 1.5f, store0, 20, 30},
        {10, 0, 22, 99.0f, hp, 250, 250}, // above 21: ignored
        {20, 2, 5, 2.0f, speed, 1.25f, 2.5f},
        {20, 0, 6, 9.0f, speed, 1.25f, 1.25f}, // attribute 6 means nothing to an animated type
        {30, 0, 6, 0.5f, step, 0.1f, 0.5f},
        {50, 1, 9, 4 * 256 + 2, attack4, 2, 4},     // class 4 entry gains 2
        {50, 0, 9, 1 * 256 + 7, attack_pos1, 2, 7}, // set: position 1, not class 1
        {50, 2, 8, 4 * 256 + 150, armour4, 5, 8},   // 5 x 1.5 = 7.5 -> 8
        {50, 1, 18, 3.0f, table, -1, 3},            // stored, not added
        {50, 2, 13, 2.0f, work, 1.5f, 3.0f},
        {60, 1, 19, 0.0f, leads, 1, 0},
    };
    for (const Case& c : cases) {
        // A new type for each case, so that no change carries over into the next.
        auto type = text_type(c.code, t);
        SCOPED_TRACE(testing::Message()
                     << "code " << int(c.code) << " op " << c.op << " attr " << int(c.attribute));
        EXPECT_FLOAT_EQ(c.field(*type), c.before);
        if (c.op == 0) type->set_attribute(c.value, c.attribute);
        if (c.op == 1) type->add_attribute(c.value, c.attribute);
        if (c.op == 2) type->multiply_attribute(c.value, c.attribute);
        EXPECT_FLOAT_EQ(c.field(*type), c.after);
    }
    // An armour of class 4 with amount 3 multiplied by 150 percent becomes 5.
    auto type = text_type(50, t);
    auto& c = dynamic_cast<VOK_Master_Combat_Object&>(*type);
    // 3 x 1.5 is 4.5, and rounding halves to even would give 4. The 7.5 in the table cannot tell
    // the two rules apart, as both give 8.
    c.armors[0].amount = 3;
    c.multiply_attribute(4 * 256 + 150, 8);
    EXPECT_EQ(c.armors[0].amount, 5);
    // Setting a position past the list changes nothing.
    c.set_attribute(9 * 256 + 1, 8);
    EXPECT_EQ(c.armors[0].amount, 5);
    EXPECT_EQ(c.armors[1].amount, 2);
}

TEST(MasterTypes, DamageByTheArmourRule) {
    Tables t;
    auto attacker = text_type(50, t);
    auto defender = text_type(50, t);
    auto& a = dynamic_cast<VOK_Master_Combat_Object&>(*attacker);
    auto& d = dynamic_cast<VOK_Master_Combat_Object&>(*defender);
    // In the first case class 3 has no armour entry, so the default 1 applies: 10 - 1 = 9, while
    // class 4 gives 2 - 5, which counts as nothing and is not subtracted. In the last case 10 - 6
    // = 4, since the later armour entry replaces the earlier.
    struct Case {
        std::vector<VOK_Attack_Entry> attacks, armours;
        int16_t default_armour;
        int expected;
    } cases[] = {
        {{{3, 10}, {4, 2}}, {{4, 5}}, 1, 9},
        {{{3, 1}}, {{3, 4}}, 0, 1},          // never below 1
        {{}, {}, 0, 1},                      // no attack entries
        {{{3, 10}}, {{3, 2}, {3, 6}}, 0, 4}, // the last entry of a class wins
    };
    for (const Case& c : cases) {
        // The lists are replaced whole, so the entries from the text row play no part.
        a.attacks = c.attacks;
        d.armors = c.armours;
        d.default_armor = c.default_armour;
        EXPECT_EQ(d.get_damage_from(&a), c.expected);
    }
    // At the static level: the sum of the positive attacks.
    auto hut = text_type(10, t);
    // 4 + 3 = 7; the negative entry is left out and does not reduce the sum to 5.
    a.attacks = {{3, 4}, {4, -2}, {1, 3}};
    EXPECT_EQ(hut->get_damage_from(&a), 7);
    // An attacker below the combat level has no attack list and still does 1.
    EXPECT_EQ(hut->get_damage_from(hut.get()), 1);
}

TEST(MasterTypes, UpgradeKeepsIdentityAndRedirectsTheOtherType) {
    Tables t;
    auto mine = text_type(50, t, 5);
    auto other = text_type(50, t, 6);
    auto& m = dynamic_cast<VOK_Master_Combat_Object&>(*mine);
    auto& o = dynamic_cast<VOK_Master_Combat_Object&>(*other);
    // The values set from here on differ between the two types, so each later assertion shows
    // which side a field came from.
    m.object_class = 6;
    m.hotkey_id = 111;
    m.enabled = 1;
    m.hidden_in_editor = 0;
    // Done before the upgrade so that this type's turning values differ from those the other type
    // got from the row.
    m.set_turn_radius(3.0f, 1.0f);
    o.name = "Elite";
    o.hit_points = 400;
    o.object_class = 12;
    o.hotkey_id = 222;
    o.enabled = 0;
    o.base_id = 6;
    o.attacks = {{3, 20}};
    m.upgrade_to(&o);
    EXPECT_EQ(m.id, 5);
    EXPECT_EQ(m.current_id, 5);
    EXPECT_EQ(m.object_class, 6);
    EXPECT_EQ(m.hotkey_id, 111);
    EXPECT_EQ(m.enabled, 1);
    EXPECT_EQ(m.hidden_in_editor, 0);
    // The base id is taken over although the id is not: a compact record of this type is from now
    // on laid over the civilization's type 6.
    EXPECT_EQ(m.base_id, 6);
    EXPECT_EQ(*m.name, "Elite");
    EXPECT_EQ(m.hit_points, 400);
    ASSERT_EQ(m.attack_count(), 1);
    EXPECT_EQ(m.attacks[0].amount, 20);
    EXPECT_FLOAT_EQ(m.turn_radius, 3.0f); // turning values stay
    EXPECT_EQ(o.hidden_in_editor, 1);
    EXPECT_EQ(o.current_id, 5);
}

TEST(MasterTypes, NameAndCreationStringsByCultureSet) {
    Tables t;
    auto type = text_type(10, t, 20);
    // The name's last character minus '1' is the set, so the 3 means set 2 for cases that pass a
    // negative set.
    std::snprintf(t.sprite_ptrs[1]->name, sizeof t.sprite_ptrs[1]->name, "VILLAGER3");
    // The value 5003 lies 2 above 5001, the start of its range. Sets 0 to 5 take six strings per
    // type, so set 5 gives 100000 + 2 x 6 + 5 = 100017. Set 7 uses a second block of two per type:
    // 100140 + 2 x 2 + 1 = 100145.
    type->name_string_id = 5003;
    type->creation_string_id = 6003;
    struct Case {
        int16_t cls, id;
        int set;
        int32_t name, creation;
    } cases[] = {
        {58, 20, -1, (5003 - 5001) * 6 + 100000 + 2, (6003 - 6001) * 6 + 101000 + 2},
        {58, 20, 5, 100017, 101017},
        {58, 20, 7, (5003 - 5001) * 2 + 100140 + 1, (6003 - 6001) * 2 + 101140 + 1},
        {46, 434, 3, 100203, 101203},
        {45, 20, 1, 100211, 101211},
        {9, 104, 2, 100222, 101222},
        {9, 20, 2, 5003, 6003},
    };
    for (const Case& c : cases) {
        // Class and id are changed together because some rules need both: class 9 with id 104 has
        // its own strings, while class 9 with id 20 keeps the stored ids.
        type->object_class = c.cls;
        type->id = c.id;
        EXPECT_EQ(type->get_name_string_id(c.set), c.name) << c.cls << " " << c.set;
        EXPECT_EQ(type->get_creation_string_id(c.set), c.creation) << c.cls << " " << c.set;
    }
    // A negative set without a named standing sprite falls back to set 0.
    type->standing_sprite = nullptr;
    type->object_class = 58;
    EXPECT_EQ(type->get_name_string_id(-1), 100012);
}

TEST(MasterTypes, TurningValues) {
    Tables t;
    auto type = text_type(30, t);
    auto& m = dynamic_cast<VOK_Master_Moving_Object&>(*type);
    // The full turn takes sixteen times the step time of 0.1, and the rate is a whole circle in
    // radians divided by that time.
    EXPECT_FLOAT_EQ(m.full_turn_time, 1.6f);
    EXPECT_FLOAT_EQ(m.turn_rate, 6.2831855f / 1.6f);
    EXPECT_EQ(m.turn_rate, m.full_turn_rate);
    // A zero reference speed is refused and must leave the radius untouched.
    EXPECT_FALSE(m.set_turn_radius(2.0f, 0.0f));
    EXPECT_FLOAT_EQ(m.turn_radius, 0.0f);
    EXPECT_TRUE(m.set_turn_radius(2.0f, 1.0f));
    // Reference speed over radius, 1.0 / 2.0, now limits the rate.
    EXPECT_FLOAT_EQ(m.turn_rate, 0.5f);
    m.turn_step_time = 0.0f;
    EXPECT_FALSE(m.init_turning());
    EXPECT_EQ(m.turn_rate, VOK_Master_Static_Object::largest_float);
    EXPECT_EQ(m.full_turn_rate, VOK_Master_Static_Object::largest_float);
    m.turn_step_time = 0.2f;
    m.move_sprite_1 = nullptr;
    EXPECT_FALSE(m.init_turning()); // no sprite: nothing changes
    // Still the 0 from the call before, although the step time is 0.2 again, which shows that the
    // call returned without computing anything.
    EXPECT_EQ(m.full_turn_time, 0.0f);
    // At the static level the rates are the largest float and the speeds 0.
    auto hut = text_type(10, t);
    EXPECT_EQ(hut->get_turn_rate(), VOK_Master_Static_Object::largest_float);
    EXPECT_EQ(hut->get_speed(), 0.0f);
}

TEST(MasterTypes, CopyLevelTemporaryAndFogRules) {
    Tables t;
    auto text_copy = text_type(25, t);
    EXPECT_EQ(text_copy->is_temporary, 1);
    // The text constructor set this to 1, so the 0 makes a reader that forces the value visible.
    text_copy->is_temporary = 0;
    auto back = reread(record_of(*text_copy), t);
    EXPECT_EQ(back->is_temporary, 0); // the data file keeps its value
    // Duplicating a copy-level type changes this field, which is why the round-trip test leaves
    // code 25 out of its duplicate check.
    EXPECT_EQ(back->duplicate()->visible_in_fog, 3);
}

TEST(MasterTypes, SpritesFollowTheCultureTheObjectCarries) {
    Tables t;
    // Two civilizations: culture 1 with the type at id 9, culture 2 with its own graphics.
    auto own = text_type(50, t, 9);
    auto theirs = text_type(50, t, 9);
    theirs->standing_sprite = t.sprite_ptrs[5];
    dynamic_cast<VOK_Master_Combat_Object&>(*theirs).attack_sprite = t.sprite_ptrs[5];
    dynamic_cast<VOK_Master_Moving_Object&>(*theirs).move_sprite_1 = t.sprite_ptrs[5];
    Text_File civ_text("Second None -1 -1 -1 -1 -1 -1 0 0 2\n");
    VOK_Text_In civ_in(civ_text.get());
    // The table the sprites consult is the one of the object's world.
    VOK_Game_World world;
    // The table is indexed by culture, so three slots reach culture 2; slots 0 and 1 stay empty.
    world.civilizations.resize(3);
    world.civilizations[2] = std::make_unique<VOK_Civilization>(civ_in);
    VOK_Civilization& second = *world.civilizations[2];
    // Ten slots make id 9 valid before the type is made there.
    second.set_master_type_count(10);
    Text_File row(row_of(50));
    VOK_Text_In in(row.get());
    second.make_master_type_from_text(in, 50, t.tables, 9)->standing_sprite = t.sprite_ptrs[5];
    dynamic_cast<VOK_Master_Combat_Object&>(*second.get_master_type(9)).attack_sprite = t.sprite_ptrs[5];

    VOK_Player p1(&world, 1, 1);
    VOK_Static_Object mine(own.get(), &p1, 0, 0, 0, 1);
    VOK_Static_Object foreign(own.get(), &p1, 0, 0, 0, 1);
    // The objects share a type and a player, so the colour alone makes the sprite lookup turn to
    // the other civilization.
    foreign.color = 2;
    EXPECT_EQ(own->get_standing_sprite(nullptr), t.sprite_ptrs[1]);
    EXPECT_EQ(own->get_standing_sprite(&mine), t.sprite_ptrs[1]); // culture 1 is the type's own
    EXPECT_EQ(own->get_standing_sprite(&foreign), t.sprite_ptrs[5]);
    auto& c = dynamic_cast<VOK_Master_Combat_Object&>(*own);
    EXPECT_EQ(c.get_attack_sprite(&foreign), t.sprite_ptrs[5]);
    // Buildings (code above 70) keep their own graphics, but not for the attack sprite.
    own->type_code = 80;
    EXPECT_EQ(own->get_standing_sprite(&foreign), t.sprite_ptrs[1]);
    EXPECT_EQ(c.get_attack_sprite(&foreign), t.sprite_ptrs[5]);
    // A culture without a civilization or a type there shows the type's own.
    own->type_code = 50;
    // Past the three slots of the table, so the lookup has to find nothing and not read beyond it.
    foreign.color = 7;
    EXPECT_EQ(own->get_standing_sprite(&foreign), t.sprite_ptrs[1]);
    // An object of no world shows the type's own.
    VOK_Player lone(nullptr, 1, 1);
    VOK_Static_Object stray(own.get(), &lone, 0, 0, 0, 1);
    stray.color = 2;
    EXPECT_EQ(own->get_standing_sprite(&stray), t.sprite_ptrs[1]);
}

TEST(MasterTypes, EnableLockAndCivilizationTests) {
    Tables t;
    auto type = text_type(10, t);
    EXPECT_EQ(type->set_enabled(0), 0);
    EXPECT_EQ(type->enabled, 0);
    type->disable_lock = 1;
    // With the lock set, the 1 returned is the lock and not the new value; enabled stays 0, as the
    // next check shows.
    EXPECT_EQ(type->set_enabled(1), 1);
    EXPECT_EQ(type->enabled, 0);
    // Civilization 0 matches although the type belongs to civilization 1, taken from its abilities
    // word.
    EXPECT_TRUE(type->is_for_civ(0));
    EXPECT_TRUE(type->is_for_civ(1));
    EXPECT_FALSE(type->is_for_civ(2));
    // Nothing but the id changes between the two checks, so the answer hangs on it alone.
    type->id = 319;
    EXPECT_TRUE(type->needs_ai_clearance());
    type->id = 320;
    EXPECT_FALSE(type->needs_ai_clearance());
}

} // namespace master_types_tests
