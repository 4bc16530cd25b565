/*
 * Builds civilizations and their master types from a binary stream or from text listings, and
 * writes the binary form back. In the binary form a constructor reads the leading fields and
 * load_master_types then reads the types, in the order save writes them. The text form comes from
 * two inputs, which vok_load_civilizations_text joins by civilization index. Both ways end in put,
 * which stores the owned type and keeps the plain pointer table in step. A separate table at the
 * end maps a unit id to its counterpart in another column.
 */
#include "Engine/data/civilization.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/owned_string.h"

#include <cstring>

namespace {
// The field has a fixed size and may come without a terminator, so the last byte is forced to
// zero.
void read_name(VOK_Data_In& in, char (&out)[VOK_Civilization::name_size]) {
    in.read(out, sizeof out);
    out[sizeof out - 1] = '\0';
}

void text_name(VOK_Text_In& in, char (&out)[VOK_Civilization::name_size], const char* what) {
    char buf[256];
    if (!in.word(buf, sizeof buf, what)) return;
    if (std::strlen(buf) >= sizeof out) {
        in.fail(std::string("a civilization ") + what + " longer than 19 characters: " + buf);
        return;
    }
    replace_underscores(buf);
    std::memcpy(out, buf, std::strlen(buf) + 1);
}

void write_name(VOK_Data_Out& out, const char (&name)[VOK_Civilization::name_size]) {
    // Zeros after the name keep leftover bytes of the array out of the output, and the last byte
    // stays zero even for a name with no terminator.
    char buf[VOK_Civilization::name_size] = {};
    std::memcpy(buf, name, strnlen(name, sizeof buf - 1));
    out.write(buf, sizeof buf);
}
} // namespace

VOK_Civilization::VOK_Civilization(VOK_Text_In& in) {
    text_name(in, name, "name");
    text_name(in, second_name, "second name");
    effect_id = in.i16();
    team_effect_id = in.i16();
    unique_unit = in.i16();
    elite_unique_unit = in.i16();
    unique_unit_upgrade = in.i16();
    unique_research = in.i16();
    const int16_t count = in.i16("attribute count");
    // The listing may name only some attributes; the others keep this 0.
    if (count > 0) attributes.assign(static_cast<size_t>(count), 0.0f);
    const int16_t lines = in.i16("attribute line count");
    for (int i = 0; i < lines && !in.failed(); ++i) {
        const int16_t index = in.i16("attribute index");
        const float value = in.f32("attribute value");
        // An index outside the table is passed over, but its value has been read, so the next
        // field stays in place.
        if (index >= 0 && index < attribute_count()) attributes[index] = value;
    }
    culture = in.byte();
}

// The kind byte that save writes first is not read here, so the stream must already stand behind
// it. The master types that follow are left to load_master_types.
VOK_Civilization::VOK_Civilization(VOK_Data_In& in) {
    read_name(in, name);
    const int16_t count = in.i16();
    effect_id = in.i16();
    team_effect_id = in.i16();
    read_name(in, second_name);
    unique_unit = in.i16();
    elite_unique_unit = in.i16();
    unique_unit_upgrade = in.i16();
    unique_research = in.i16();
    if (count > 0) {
        // Checked before the resize, so a damaged count cannot claim memory for values the input
        // does not have.
        if (!in.can_hold(count, 4)) {
            in.fail("a civilization attribute count the input cannot hold");
            return;
        }
        attributes.resize(static_cast<size_t>(count));
        for (float& a : attributes)
            a = in.f32();
    }
    culture = in.u8();
}

// Defined where the master type classes are complete, as unique_ptr needs for deleting them.
VOK_Civilization::~VOK_Civilization() = default;

VOK_Master_Static_Object* VOK_Civilization::get_master_type(int id) const {
    return master_table().get(id);
}

// Destroys the types already held, so pointers handed out earlier become invalid; a count of zero
// or less leaves an empty table.
void VOK_Civilization::set_master_type_count(int16_t count) {
    master_types.clear();
    ptrs_.clear();
    if (count > 0) {
        master_types.resize(static_cast<size_t>(count));
        ptrs_.assign(static_cast<size_t>(count), nullptr);
    }
}

// Takes ownership in either case: with an index outside the table the type is destroyed and
// nullptr comes back. A type already in the slot is replaced and destroyed.
VOK_Master_Static_Object* VOK_Civilization::put(int16_t index,
                                                std::unique_ptr<VOK_Master_Static_Object> type) {
    if (index < 0 || index >= master_type_count()) return nullptr;
    // Taken before the move, which leaves type empty.
    ptrs_[index] = type.get();
    master_types[index] = std::move(type);
    return ptrs_[index];
}

// The stream holds a count, one 32-bit presence flag per slot, then records for the flagged slots
// only: flags 1, 0, 1 mean two records, for slots 0 and 2. After a failure in the records the
// whole table is emptied, so no half-read table remains.
void VOK_Civilization::load_master_types(VOK_Data_In& in, const VOK_Data_Tables& tables) {
    const int16_t count = in.i16();
    if (count < 0 || !in.can_hold(count, 4)) {
        in.fail("a master type count the input cannot hold");
        return;
    }
    set_master_type_count(count);
    std::vector<uint8_t> present(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        present[i] = in.u32() != 0;
    for (int16_t i = 0; i < count && !in.failed(); ++i) {
        if (!present[i]) continue;
        const uint8_t code = in.u8();
        VOK_Master_Static_Object* type = make_master_type_from_stream(in, code, tables, i);
        if (!type && !in.failed()) in.fail("a master type record of an unknown type code");
        // Types are looked up by slot, so a record with another id would be found under the wrong
        // number.
        if (type && !in.failed() && type->id != i) in.fail("a master type record whose id is not its slot");
    }
    if (in.failed()) set_master_type_count(0);
}

// Each constructor reads the rest of the record after the code. An unknown code returns nullptr
// without failing the reader, and load_master_types turns that into the error.
VOK_Master_Static_Object* VOK_Civilization::make_master_type_from_stream(VOK_Data_In& in, uint8_t code,
                                                                         const VOK_Data_Tables& t,
                                                                         int16_t index) {
    std::unique_ptr<VOK_Master_Static_Object> type;
    switch (code) {
    case 10:
        type = std::make_unique<VOK_Master_Static_Object>(in, t);
        break;
    case 20:
        type = std::make_unique<VOK_Master_Animated_Object>(in, t);
        break;
    case 25:
        type = std::make_unique<VOK_Master_Copy_Object>(in, t);
        break;
    case 30:
        type = std::make_unique<VOK_Master_Moving_Object>(in, t);
        break;
    case 40:
        type = std::make_unique<VOK_Master_Action_Object>(in, t);
        break;
    case 50:
        type = std::make_unique<VOK_Master_Combat_Object>(in, t);
        break;
    case 60:
        type = std::make_unique<VOK_Master_Missile_Object>(in, t);
        break;
    default:
        return nullptr;
    }
    return put(index, std::move(type));
}

VOK_Master_Static_Object* VOK_Civilization::make_master_type_from_text(VOK_Text_In& in, uint8_t code,
                                                                       const VOK_Data_Tables& t,
                                                                       int16_t index) {
    // Checked before construction, since put would drop the type only after its row had been read.
    if (index < 0 || index >= master_type_count()) {
        in.fail("a master type index outside its civilization's table");
        return nullptr;
    }
    std::unique_ptr<VOK_Master_Static_Object> type;
    switch (code) {
    case 10:
        type = std::make_unique<VOK_Master_Static_Object>(in, t, index);
        break;
    case 20:
        type = std::make_unique<VOK_Master_Animated_Object>(in, t, index);
        break;
    case 25:
        type = std::make_unique<VOK_Master_Copy_Object>(in, t, index);
        break;
    case 30:
        type = std::make_unique<VOK_Master_Moving_Object>(in, t, index);
        break;
    case 40:
        type = std::make_unique<VOK_Master_Action_Object>(in, t, index);
        break;
    case 50:
        type = std::make_unique<VOK_Master_Combat_Object>(in, t, index);
        break;
    case 60:
        type = std::make_unique<VOK_Master_Missile_Object>(in, t, index);
        break;
    default:
        return nullptr;
    }
    return put(index, std::move(type));
}

// The order is the stream format: the attribute count stands between the first name and the effect
// id, well before the values it counts. A field moved here must move in the binary constructor or
// load_master_types too.
void VOK_Civilization::save(VOK_Data_Out& out) const {
    out.u8(kind);
    write_name(out, name);
    out.i16(attribute_count());
    out.i16(effect_id);
    out.i16(team_effect_id);
    write_name(out, second_name);
    out.i16(unique_unit);
    out.i16(elite_unique_unit);
    out.i16(unique_unit_upgrade);
    out.i16(unique_research);
    for (float a : attributes)
        out.f32(a);
    out.u8(culture);
    out.i16(master_type_count());
    for (const auto& t : master_types)
        out.u32(t ? 1 : 0);
    // No type code is written here, although load_master_types reads one before each record, so
    // the type's own save has to begin with it.
    for (const auto& t : master_types)
        if (t) t->save(out);
}

// ---- the development listing ----

std::unique_ptr<VOK_Civilization> vok_make_civilization_text(VOK_Text_In& in, uint8_t kind) {
    if (kind != 0) return nullptr;
    return std::make_unique<VOK_Civilization>(in);
}

// All or nothing: out holds the table on true and is empty on false, with the reason in error.
// Slots the listing does not name stay null, so a size of 20 with 18 entries leaves two nulls that
// callers must expect.
bool vok_load_civilizations_text(VOK_Text_In& civ_in, VOK_Text_In& type_in, const VOK_Data_Tables& tables,
                                 VOK_Civilization_Maker maker,
                                 std::vector<std::unique_ptr<VOK_Civilization>>& out, std::string& error) {
    out.clear();
    auto refuse = [&](const std::string& message) {
        error = message;
        out.clear();
        return false;
    };
    const int16_t size = civ_in.i16("civilization table size");
    const int16_t entries = civ_in.i16("civilization count");
    if (civ_in.failed()) return refuse(civ_in.message());
    if (size < 0) return refuse("a negative civilization table size");
    out.resize(static_cast<size_t>(size));
    for (int n = 0; n < entries; ++n) {
        const int16_t index = civ_in.i16("civilization index");
        const int16_t kind = civ_in.i16("civilization kind");
        if (civ_in.failed()) return refuse(civ_in.message());
        if (index < 0 || index >= size || out[index])
            return refuse("a civilization index outside the table or repeated");
        std::unique_ptr<VOK_Civilization> civ = maker(civ_in, static_cast<uint8_t>(kind));
        if (!civ)
            return refuse("a civilization of kind " + std::to_string(kind) + " this layer does not make");
        if (civ_in.failed()) return refuse(civ_in.message());
        out[index] = std::move(civ);
    }
    const int16_t blocks = type_in.i16("master type block count");
    for (int b = 0; b < blocks && !type_in.failed(); ++b) {
        const int16_t index = type_in.i16("civilization index");
        const int16_t count = type_in.i16("master type count");
        const int16_t rows = type_in.i16("master type row count");
        if (type_in.failed()) break;
        if (index < 0 || index >= size || !out[index])
            return refuse("master types for a civilization not listed");
        if (count < 0) return refuse("a negative master type count");
        VOK_Civilization& civ = *out[index];
        // A second block for the same civilization replaces the first, since this empties the
        // table.
        civ.set_master_type_count(count);
        for (int r = 0; r < rows && !type_in.failed(); ++r) {
            const int16_t code = type_in.i16("type code");
            const int16_t id = type_in.i16("type id");
            if (type_in.failed()) break;
            if (id < 0 || id >= count)
                return refuse("master type id " + std::to_string(id) + " outside its table");
            // Without this check put would replace the earlier type in silence.
            if (civ.get_master_type(id))
                return refuse("master type id " + std::to_string(id) + " given twice");
            // With a failed reader the result may be null too; that case is left to the check
            // after the loops, which reports the reader's own message.
            if (!civ.make_master_type_from_text(type_in, static_cast<uint8_t>(code), tables, id) &&
                !type_in.failed())
                return refuse("master type " + std::to_string(id) + " has the unknown type code " +
                              std::to_string(code));
        }
    }
    if (type_in.failed()) return refuse(type_in.message());
    return true;
}

// ---- unit variants ----

namespace {
// Each row holds 8 ids that stand for one another, and the position in the row, counted from 1, is
// what get_civ_unit_type takes as c. The order within a row therefore matters, while rows are
// simply searched from the top.
const int16_t unit_variants[51][8] = {
    {993, 2, 6, 4, 174, 8, 641, 642},
    {44, 61, 74, 62, 97, 77, 1569, 1567},
    {180, 183, 232, 204, 52, 239, 647, 652},
    {115, 125, 136, 134, 89, 140, 643, 645},
    {733, 735, 748, 745, 108, 750, 1517, 1518},
    {752, 754, 758, 756, 113, 760, 1519, 1520},
    {762, 764, 769, 766, 127, 771, 1523, 1524},
    {773, 775, 779, 777, 158, 781, 1525, 1526},
    {783, 785, 789, 787, 160, 791, 1527, 1528},
    {793, 795, 799, 797, 163, 801, 1529, 1530},
    {939, 941, 945, 943, 167, 947, 996, 1005},
    {951, 952, 954, 953, 169, 955, 1531, 1532},
    {961, 963, 967, 965, 170, 969, 1533, 1535},
    {971, 975, 979, 977, 172, 981, 638, 640},
    {888, 896, 892, 890, 176, 894, 1477, 1479},
    {803, 805, 809, 807, 177, 811, 1481, 1483},
    {908, 914, 916, 910, 182, 912, 1485, 1487},
    {928, 829, 831, 930, 184, 835, 1489, 1491},
    {898, 904, 906, 900, 186, 902, 1493, 1495},
    {868, 876, 872, 870, 187, 874, 1497, 1499},
    {918, 922, 924, 920, 188, 926, 1501, 1503},
    {878, 886, 882, 880, 189, 884, 1505, 1507},
    {815, 818, 823, 820, 190, 825, 1509, 1511},
    {838, 839, 841, 840, 191, 842, 1513, 1515},
    {631, 633, 637, 635, 192, 639, 1539, 1541},
    {651, 653, 675, 657, 197, 679, 1543, 1545},
    {681, 683, 687, 685, 200, 689, 1547, 1549},
    {691, 693, 698, 695, 203, 700, 1551, 1553},
    {702, 704, 708, 706, 207, 711, 1555, 1557},
    {713, 715, 719, 717, 231, 721, 1559, 1561},
    {307, 238, 282, 280, 309, 286, 1548, 1552},
    {469, 471, 475, 473, 244, 479, 903, 907},
    {485, 489, 495, 493, 246, 497, 911, 915},
    {500, 502, 514, 508, 249, 517, 919, 923},
    {550, 552, 556, 554, 258, 558, 927, 932},
    {560, 566, 570, 568, 261, 572, 957, 959},
    {574, 576, 588, 578, 263, 596, 973, 980},
    {603, 622, 626, 624, 277, 629, 989, 991},
    {329, 331, 346, 344, 287, 352, 1015, 1037},
    {359, 361, 376, 370, 289, 378, 1043, 1047},
    {381, 383, 387, 385, 292, 389, 1478, 1482},
    {391, 393, 397, 395, 295, 399, 1486, 1490},
    {412, 418, 422, 420, 297, 424, 1502, 1506},
    {401, 403, 407, 405, 301, 409, 1494, 1498},
    {426, 428, 432, 430, 303, 436, 1510, 1514},
    {438, 440, 444, 442, 305, 446, 1540, 1544},
    {448, 452, 460, 454, 315, 462, 1556, 1560},
    {983, 984, 986, 985, 468, 987, 1537, 1538},
    {625, 630, 634, 632, 628, 636, 619, 620},
    {1009, 1011, 1013, 1012, 1010, 1014, 1007, 1008},
    {1036, 1040, 1046, 1042, 1038, 1044, 1521, 1522},
};
} // namespace

// Finds the first row that holds t and returns its member in column c: t = 77 with c = 3 is found
// in the second row and gives 74. An id in no row, or a c outside 1..8, gives t back unchanged.
int get_civ_unit_type(int t, int c) {
    if (c < 1 || c > 8) return t;
    for (const auto& group : unit_variants)
        for (int16_t member : group)
            if (member == t) return group[c - 1];
    return t;
}
