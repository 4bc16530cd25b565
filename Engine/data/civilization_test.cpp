/*
 * Exercises civilization records in text form, data-file form and the development listings.
 * Civilizations are built from text, saved to a byte vector and read back; the good bytes are then
 * cut short or patched to prove that the reader refuses them. Reading back follows a fixed order:
 * kind byte, constructor, then master types, since each step starts where the previous one
 * stopped. The listing cases feed whole texts to the loader and check both the filled table and
 * what a refusal leaves behind.
 */
#include "Engine/data/civilization.h"
#include "Engine/data/data_test_support.h"
#include "Engine/data/master_combat_object.h"

#include <gtest/gtest.h>

namespace civilization_tests {

using data_test::bytes_of;
using data_test::Tables;
using data_test::Text_File;

namespace {

// One row serves every slot because it holds no type id: the id comes from the slot index passed
// beside it, so the same text yields id 0 in slot 0 and id 3 in slot 3.
const char* const hut_row = "Hut None 0 0 5001 6001 1 1 -1 -1 -1 0 100 4.0 0 1.0 1.0 1.0 -1 0 0 1 0 0 1 -1 "
                            "-1 -1 -1 1.0 1.0 0 0 0 -1 0 "
                            "0 0.0 0.0 0 0 3 1 2 0 0 0 -1 0 0 0 0 0 0 0 0\n"
                            "-1 0 0 -1 0 0 -1 0 0\n"
                            "0\n"
                            "-1 -1 0 0 -1 0 1 1 0\n";

// A civilization from text with master types at the given (code, slot) pairs, all the hut row.
std::unique_ptr<VOK_Civilization> civ_from_text(const Tables& t, const char* entry,
                                                std::initializer_list<std::pair<uint8_t, int16_t>> types,
                                                int16_t slots) {
    Text_File f(entry);
    VOK_Text_In in(f.get());
    auto civ = std::make_unique<VOK_Civilization>(in);
    EXPECT_FALSE(in.failed()) << in.message();
    // The table must be sized before any type is made, since an index outside it is refused.
    civ->set_master_type_count(slots);
    for (auto [code, slot] : types) {
        std::string row = hut_row;
        // Codes from 20 up read one more value than the hut row supplies; code 10 takes the row as
        // it is.
        if (code >= 20) row += "1.0\n";
        Text_File rf(row);
        VOK_Text_In rin(rf.get());
        EXPECT_TRUE(civ->make_master_type_from_text(rin, code, t.tables, slot));
        EXPECT_FALSE(rin.failed()) << rin.message();
    }
    return civ;
}

// Reads a saved record in the order a loader must keep. ok is true only if nothing failed and no
// byte is left over, so a reader that stops early is caught as well as one that runs short.
std::unique_ptr<VOK_Civilization> reread(const std::vector<uint8_t>& record, const Tables& t, bool* ok) {
    Byte_Reader r(record.data(), record.size());
    VOK_Memory_In in(r);
    in.u8(); // kind, read by the world
    auto civ = std::make_unique<VOK_Civilization>(in);
    civ->load_master_types(in, t.tables);
    *ok = !in.failed() && in.remaining() == 0;
    return civ;
}

} // namespace

TEST(Civilization, UnitVariants) {
    // Covers a base id (2 becomes 993 for culture 1), the way back from a variant (993 becomes 2
    // for culture 2), and the inputs returned unchanged: cultures 0 and 9 outside the range, an id
    // without variants, and -1.
    struct Case {
        int id, culture, expected;
    } cases[] = {
        {2, 1, 993},   {993, 2, 2},     {2, 9, 2},       {2, 0, 2},     {1, 3, 1},
        {44, 7, 1569}, {1569, 8, 1567}, {1036, 8, 1522}, {625, 5, 628}, {-1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_civ_unit_type(c.id, c.culture), c.expected) << c.id << " " << c.culture;
    // Every group lists its own members: the variant of a variant is found the same way.
    for (int culture = 1; culture <= 8; ++culture)
        for (int other = 1; other <= 8; ++other) {
            // Going through any culture's variant first must not change the answer, so the result
            // depends on the group and the last culture alone.
            const int v = get_civ_unit_type(174, culture);
            EXPECT_EQ(get_civ_unit_type(v, other), get_civ_unit_type(174, other));
        }
}

TEST(Civilization, TextEntryAndRecordRoundTrip) {
    Tables t;
    // After the two names come six ids, 12 to 73, then 4 attributes of which 3 pairs are given: 0
    // gets 200.0, 3 gets 5.5, and 9 is out of range. The last number, 7, is the culture. An
    // underscore in a name is read as a space.
    auto civ = civ_from_text(t, "Northmen Sea_Raiders 12 13 70 71 72 73 4 3 0 200.0 3 5.5 9 1.0 7\n",
                             {{10, 0}, {20, 3}}, 5);
    EXPECT_STREQ(civ->name, "Northmen");
    EXPECT_STREQ(civ->second_name, "Sea Raiders");
    EXPECT_EQ(civ->effect_id, 12);
    EXPECT_EQ(civ->unique_research, 73);
    ASSERT_EQ(civ->attribute_count(), 4);
    EXPECT_FLOAT_EQ(civ->attributes[0], 200.0f);
    EXPECT_FLOAT_EQ(civ->attributes[3], 5.5f); // index 9 was outside the range and skipped
    EXPECT_EQ(civ->culture, 7);
    const std::vector<uint8_t> first = bytes_of([&](VOK_Data_Out& out) { civ->save(out); });
    EXPECT_EQ(first[0], 0); // kind
    bool ok = false;
    auto back = reread(first, t, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back->master_type_count(), 5);
    EXPECT_EQ(back->get_master_type(1), nullptr); // empty slots stay empty
    ASSERT_NE(back->get_master_type(3), nullptr);
    EXPECT_EQ(back->get_master_type(3)->id, 3);
    EXPECT_EQ(back->get_master_type(3)->type_code, 20);
    // Saving the reread civilization must give identical bytes, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(bytes_of([&](VOK_Data_Out& out) { back->save(out); }), first);
}

TEST(Civilization, NoAttributesWritesNone) {
    Tables t;
    auto civ = civ_from_text(t, "Plain None -1 -1 -1 -1 -1 -1 0 0 1\n", {}, 0);
    const std::vector<uint8_t> record = bytes_of([&](VOK_Data_Out& out) { civ->save(out); });
    // Kind, fixed part, culture and type count make 1 + 54 + 1 + 2 = 58 bytes; with no attributes
    // and no slots, neither floats nor presence words follow.
    EXPECT_EQ(record.size(), 1 + VOK_Civilization::fixed_record_size + 1 + 2);
    bool ok = false;
    auto back = reread(record, t, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back->attribute_count(), 0);
}

TEST(Civilization, BadRecordsAreRefused) {
    Tables t;
    auto civ = civ_from_text(t, "Northmen None 1 2 -1 -1 -1 -1 2 0 1\n", {{10, 1}, {20, 2}}, 3);
    const std::vector<uint8_t> good = bytes_of([&](VOK_Data_Out& out) { civ->save(out); });
    // Tries each proper prefix of the record. It starts at one byte because reread takes the kind
    // byte first.
    for (size_t n = 1; n < good.size(); ++n) {
        bool ok = true;
        reread(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), t, &ok);
        EXPECT_FALSE(ok) << n;
    }
    // Kind 1, fixed part 54, two float attributes 8, culture 1, type count 2, and three presence
    // words of 4 bytes each: the first type's code is at offset 78.
    const size_t types = 1 + 54 + 8 + 1 + 2 + 12; // the first type's code
    struct Case {
        const char* what;
        size_t offset;
        int16_t value;
    } cases[] = {
        {"unknown type code", types, 11},
        {"type id not its slot", types + 3, 2},
        {"negative attribute count", 21, -3},
        {"negative master type count", 1 + 54 + 8 + 1, -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = static_cast<uint8_t>(c.value);
        // Values are patched low byte first. The type code is a single byte, so its case leaves
        // the following byte alone; -3 is written as FD FF.
        if (c.value < 0 || c.offset != types)
            bad[c.offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(c.value) >> 8);
        bool ok = true;
        auto back = reread(bad, t, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(back->master_type_count(), 0) << c.what;
    }
    // Text: an over-long name, and a type slot outside the table.
    Text_File f("A_name_much_longer_than_twenty None 0 0 0 0 0 0 0 0 1\n");
    VOK_Text_In in(f.get());
    VOK_Civilization named(in);
    EXPECT_TRUE(in.failed());
    Text_File row(hut_row);
    VOK_Text_In rin(row.get());
    // The table has three slots, 0 to 2, so index 3 is the first one outside it.
    EXPECT_EQ(civ->make_master_type_from_text(rin, 10, t.tables, 3), nullptr);
    EXPECT_TRUE(rin.failed());
    Text_File row2(hut_row);
    VOK_Text_In rin2(row2.get());
    EXPECT_EQ(civ->make_master_type_from_text(rin2, 99, t.tables, 0), nullptr);
}

TEST(Civilization, DevelopmentListingsAndTheirRefusals) {
    Tables t;
    // Two civilizations of kind 0 in a table of two. The type list below has one block:
    // civilization 1, four slots, one row, code 10 with id 2. No block names civilization 0, so
    // its table stays empty.
    const std::string civ_list =
        "2 2\n0 0\nNature None -1 -1 -1 -1 -1 -1 0 0 1\n1 0\nNorth None -1 -1 -1 -1 -1 -1 0 0 2\n";
    const std::string one_type = std::string("1\n1 4 1\n10 2\n") + hut_row;
    {
        VOK_Text_In civs(civ_list.data(), civ_list.size()), types(one_type.data(), one_type.size());
        std::vector<std::unique_ptr<VOK_Civilization>> out;
        std::string error;
        ASSERT_TRUE(
            vok_load_civilizations_text(civs, types, t.tables, vok_make_civilization_text, out, error))
            << error;
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0]->master_type_count(), 0);
        ASSERT_NE(out[1]->get_master_type(2), nullptr);
        EXPECT_EQ(out[1]->culture, 2);
    }
    struct Case {
        const char* what;
        std::string civs, types;
    } cases[] = {
        {"kind the engine does not make", "1 1\n0 1\nA None -1 -1 -1 -1 -1 -1 0 0 1\n", "0\n"},
        {"index repeated", "2 2\n0 0\nA None -1 -1 -1 -1 -1 -1 0 0 1\n0 0\nB None -1 -1 -1 -1 -1 -1 0 0 1\n",
         "0\n"},
        {"index outside the table", "1 1\n3 0\nA None -1 -1 -1 -1 -1 -1 0 0 1\n", "0\n"},
        {"types of an unlisted civilization", civ_list, std::string("1\n5 4 1\n10 2\n") + hut_row},
        {"type id outside its table", civ_list, std::string("1\n1 2 1\n10 2\n") + hut_row},
        {"type id given twice", civ_list, std::string("1\n1 4 2\n10 2\n") + hut_row + "10 2\n" + hut_row},
        {"unknown type code", civ_list, std::string("1\n1 4 1\n11 2\n") + hut_row},
        {"row cut short", civ_list, "1\n1 4 1\n10 2\nHut None 0 0\n"},
    };
    // Several cases fail only after a civilization has been read, yet out must still be empty: a
    // refusal hands over no partial table.
    for (const Case& c : cases) {
        VOK_Text_In civs(c.civs.data(), c.civs.size()), types(c.types.data(), c.types.size());
        std::vector<std::unique_ptr<VOK_Civilization>> out;
        std::string error;
        EXPECT_FALSE(
            vok_load_civilizations_text(civs, types, t.tables, vok_make_civilization_text, out, error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

} // namespace civilization_tests
