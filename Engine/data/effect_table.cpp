/*
 * Loads, stores and runs lists of player-changing commands. The two reading constructors fill the
 * effects, save writes the layout the binary constructor reads, and apply finds an entry through
 * get_effect and turns its commands into calls on the player in list order. A failed binary read
 * leaves the table empty, while a failed text read keeps what it had so far, so callers test the
 * reader's failed() before they use the table.
 */
#include "Engine/data/effect_table.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/owned_string.h"
#include "Engine/world/player.h"

#include <cstring>
#include <string>

namespace {
// One type byte, three 16-bit values and a 4-byte float: 1 + 6 + 4. It has to match what save
// writes per command, because the count check relies on it.
constexpr size_t command_size = 11;
constexpr size_t effect_fixed_size = VOK_Effect::name_size + 2;

} // namespace

VOK_Effect_Table::VOK_Effect_Table(VOK_Data_In& in) {
    const int32_t count = in.i32();
    if (count <= 0) return;
    // Checked before the resize, so a corrupt count cannot ask for a huge allocation. An effect
    // takes at least its 33 fixed bytes.
    if (!in.can_hold(count, effect_fixed_size)) {
        in.fail("effect count beyond the file");
        return;
    }
    effects.resize(count);
    for (VOK_Effect& e : effects) {
        in.read(e.name, sizeof e.name);
        // The file may use the full 31 bytes; a forced 0 at the end keeps the name a terminated
        // string.
        e.name[sizeof e.name - 1] = 0;
        const int16_t n = in.i16();
        if (n < 0 || !in.can_hold(n, command_size)) {
            in.fail("effect command count beyond the file");
            effects.clear();
            return;
        }
        e.commands.resize(n);
        for (VOK_Effect_Command& c : e.commands) {
            c.type = in.u8();
            c.a = in.i16();
            c.b = in.i16();
            c.c = in.i16();
            c.d = in.f32();
        }
        if (in.failed()) {
            effects.clear();
            return;
        }
    }
}

VOK_Effect_Table::VOK_Effect_Table(VOK_Text_In& in) {
    const int32_t size = in.i32("effect table size");
    const int32_t entries = in.i32("effect count");
    if (in.failed()) return;
    // The upper limit keeps an index within the effect's 16-bit index field.
    if (size < 0 || size > 32767 || entries < 0 || entries > size) {
        in.fail("effect table size or count out of range");
        return;
    }
    // Slots that no entry names stay empty: a size of 4 with 2 entries still gives 4 effects.
    effects.resize(size);
    for (int32_t i = 0; i < entries; ++i) {
        if (in.at_end()) break; // the name scan stops the table at the end of the file
        const int32_t index = in.i32("effect index");
        char name[256];
        if (!in.word(name, sizeof name, "effect name")) break;
        const int16_t n = in.i16("effect command count");
        if (in.failed()) break;
        if (index < 0 || index >= size) {
            in.fail("effect index " + std::to_string(index) + " outside the table");
            break;
        }
        if (std::strlen(name) >= sizeof(VOK_Effect::name)) {
            in.fail(std::string("an effect name longer than 30 characters: ") + name);
            break;
        }
        if (n < 0) {
            in.fail("negative effect command count");
            break;
        }
        VOK_Effect& e = effects[index];
        // A repeated index starts afresh, so the later entry replaces the earlier one instead of
        // adding to its commands.
        e = VOK_Effect{};
        e.index = static_cast<int16_t>(index);
        replace_underscores(name);
        std::memcpy(e.name, name, std::strlen(name) + 1);
        for (int16_t k = 0; k < n; ++k) {
            if (in.at_end()) break; // a command line cut off by the end ends the effect's commands
            VOK_Effect_Command c;
            c.type = static_cast<uint8_t>(in.i16("command type"));
            c.a = in.i16("command A");
            c.b = in.i16("command B");
            c.c = in.i16("command C");
            c.d = in.f32("command D");
            if (in.failed()) break;
            e.commands.push_back(c);
        }
        if (in.failed()) break;
    }
}

void VOK_Effect_Table::save(VOK_Data_Out& out) const {
    out.i32(effect_count());
    for (const VOK_Effect& e : effects) {
        // Copying into a zeroed buffer makes the bytes after the name 0, so leftovers in the field
        // never reach the file.
        char name[VOK_Effect::name_size] = {};
        std::memcpy(name, e.name, strnlen(e.name, sizeof name - 1));
        out.write(name, sizeof name);
        out.i16(e.command_count());
        for (const VOK_Effect_Command& c : e.commands) {
            out.u8(c.type);
            out.i16(c.a);
            out.i16(c.b);
            out.i16(c.c);
            out.f32(c.d);
        }
    }
}

const VOK_Effect* VOK_Effect_Table::get_effect(int index) const {
    return index >= 0 && index < effect_count() ? &effects[index] : nullptr;
}

void VOK_Effect_Table::apply(int index, VOK_Player* player) {
    const VOK_Effect* e = get_effect(index);
    if (!e || !player) return;
    for (const VOK_Effect_Command& c : e->commands) {
        // Modes and attribute numbers use the low byte alone: 0x105 in C gives 5.
        const uint8_t low_b = static_cast<uint8_t>(c.b), low_c = static_cast<uint8_t>(c.c);
        switch (c.type) {
        case 0:
            player->set_object_type_attribute(c.a, c.b, c.d, low_c);
            break;
        case 1:
            // A negative A is skipped for types 1, 2 and 6. Types 0, 4 and 5 pass it on, where -1
            // goes with a class in B.
            if (c.a >= 0) player->change_attribute(c.a, c.d, low_b);
            break;
        case 2:
            if (c.a >= 0)
                if (VOK_Master_Static_Object* t = player->get_master_type(c.a)) t->set_enabled(low_b);
            break;
        case 3:
            player->upgrade_object_type(c.a, c.b);
            break;
        case 4:
            player->add_object_type_attribute(c.a, c.b, c.d, low_c);
            break;
        case 5:
            player->multiply_object_type_attribute(c.a, c.b, c.d, low_c);
            break;
        case 6:
            if (c.a >= 0) player->multiply_attribute(c.a, c.d);
            break;
        default:
            break; // the game layer's types and unknown ones
        }
    }
}
