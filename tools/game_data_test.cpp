#include "tools/game_data.h"
#include "tools/tools_test_support.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/sound/sound.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_civilization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::string content_data_dir() {
    const char* root = std::getenv("TARNHOLT_SOURCE_DIR");
    return std::string(root ? root : "..") + "/content/data";
}
} // namespace

TEST(Game_Data, ContentTablesLoadWriteAndReadBackEqual) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    const std::vector<uint8_t> sections = game_data_sections(data);
    const char* build = std::getenv("TARNHOLT_BUILD_DIR");
    const std::string path = std::string(build ? build : ".") + "/game_data_test.dat";
    ASSERT_TRUE(write_game_data(path, data, error)) << error;
    Game_Data back;
    ASSERT_TRUE(read_game_data(path, back, error)) << error;
    // Linking sets every sprite's shape switch; written again, the sections are equal from then on.
    const std::vector<uint8_t> second = game_data_sections(back);
    ASSERT_EQ(second.size(), sections.size());
    ASSERT_TRUE(write_game_data(path, back, error)) << error;
    Game_Data third;
    ASSERT_TRUE(read_game_data(path, third, error)) << error;
    EXPECT_EQ(game_data_sections(third), second);
    std::remove(path.c_str());

    // The sound groups travel ahead of the sprites, item for item.
    ASSERT_EQ(back.world.sounds.size(), 12u); // ten of units and buildings, two of terrains
    for (size_t g = 0; g < back.world.sounds.size(); ++g) {
        const VOK_Sound& a = *data.world.sounds[g];
        const VOK_Sound& b = *back.world.sounds[g];
        ASSERT_EQ(a.get_item_count(), b.get_item_count()) << g;
        for (int i = 0; i < a.get_item_count(); ++i) {
            EXPECT_STREQ(a.get_item(i).file_name, b.get_item(i).file_name) << g;
            EXPECT_EQ(a.get_item(i).resource_id, b.get_item(i).resource_id) << g;
            EXPECT_EQ(a.get_item(i).probability, b.get_item(i).probability) << g;
        }
    }

    // The ruleset the game relies on: nature and eight cultures of kind 1, the fixed types in every one.
    ASSERT_EQ(back.world.civilizations.size(), 9u);
    for (size_t c = 1; c < back.world.civilizations.size(); ++c) {
        const VOK_Civilization& civ = *back.world.civilizations[c];
        EXPECT_EQ(civ.kind, 1);
        EXPECT_EQ(civ.culture, c);
        for (int id : {83, 109, 50, 68, 562, 584, 323, 45, 319, 84, 243, 276, 87, 278, 931, 992, 434})
            EXPECT_NE(civ.get_master_type(id), nullptr) << "civ " << c << " type " << id;
        const auto* worker = dynamic_cast<const MORAK_Master_Combat_Object*>(civ.get_master_type(83));
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(worker->object_class, 58);
        // The worker's standing sprite carries the culture's graphics set; its task list its default task.
        EXPECT_EQ(worker->get_name_string_id(-1), worker->get_name_string_id(int(c) - 1));
        EXPECT_NE(worker->get_name_string_id(-1), worker->get_name_string_id(int(c) % 8));
        ASSERT_NE(worker->task_list, nullptr);
        EXPECT_EQ(worker->default_task, 0);
        // Its voices come from the groups read back with it: a worker's selection and death, a unit's hit.
        EXPECT_EQ(vok_sound_id(worker->selection_sound), 1);
        EXPECT_EQ(vok_sound_id(worker->dying_sound), 3);
        EXPECT_EQ(vok_sound_id(worker->damage_sound), 4);
        EXPECT_EQ(worker->selection_sound, back.world.sounds[1].get());
        EXPECT_EQ(vok_sound_id(civ.get_master_type(109)->dying_sound), 8);
        // Only the culture's own unique unit is enabled.
        const int unique = civ.unique_unit;
        EXPECT_EQ(unique, get_civ_unit_type(359, int(c)));
        EXPECT_EQ(civ.get_master_type(unique)->enabled, 1);
        EXPECT_EQ(civ.get_master_type(get_civ_unit_type(359, c == 1 ? 2 : 1))->enabled, 0);
    }
}

TEST(Game_Data, EveryCultureVariantOfATypeIsATypeOfEveryCivilization) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    int lines = 0;
    for (int id = 0; id < 1588; ++id)
        for (int culture = 1; culture <= 8; ++culture) {
            const int variant = get_civ_unit_type(id, culture);
            if (variant == id) continue;
            ++lines;
            for (const auto& civ : data.world.civilizations)
                EXPECT_NE(civ->get_master_type(variant), nullptr)
                    << "civ " << int(civ->culture) << ": variant " << variant << " of " << id;
        }
    EXPECT_GT(lines, 0);
}

// A strike lands at a frame of the attack animation, which a unit shows standing: an animated attack
// sprite whose frames followed the unit's speed would never reach that frame, and the unit would
// never hit.
TEST(Game_Data, EveryAttackSpriteAnimatesStandingStill) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    int fighters = 0;
    for (const auto& civ : data.world.civilizations)
        for (int id = 0; id < civ->master_type_count(); ++id) {
            const auto* c = dynamic_cast<const VOK_Master_Combat_Object*>(civ->get_master_type(id));
            const VOK_Sprite* s = c ? c->attack_sprite : nullptr;
            if (!s || !(s->flags & 1) || s->frames_per_angle <= 1) continue;
            ++fighters;
            EXPECT_EQ(s->reference_speed, 0.0f) << "civ " << int(civ->culture) << ": type " << id
                                                << "'s attack sprite " << s->id << " moves only with the unit";
        }
    EXPECT_GT(fighters, 0);
}

// A converter spends all its power on a conversion; every civilization that may convert regains it
// over time (attribute 35 per second), so its oracles convert again.
TEST(Game_Data, EveryConvertingCivilizationRegainsConversionPower) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    int converting = 0;
    for (const auto& civ : data.world.civilizations) {
        const std::vector<float>& a = civ->attributes;
        if (a.size() <= 67 || a[67] <= 0.0f) continue;
        ++converting;
        EXPECT_GT(a[35], 0.0f) << "civilization " << int(civ->culture);
    }
    EXPECT_EQ(converting, 8);
}

// A transformation turns a unit into its partner of the pair table, both ways; a unit of no pair
// stays as it is.
TEST(Game_Data, PairedTypesComeFromThePairTable) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    const auto paired = [&](int id) {
        const auto* m =
            dynamic_cast<const MORAK_Master_Combat_Object*>(data.world.civilizations[1]->get_master_type(id));
        return m ? int(m->paired_type) : -2;
    };
    EXPECT_EQ(paired(44), 36);
    EXPECT_EQ(paired(36), 44);
    EXPECT_EQ(paired(1083), 1000);
    EXPECT_EQ(paired(83), -1);
    // A transformation takes the type's train time at its work rate: both above 0, or it never ends.
    const auto* swordsman =
        dynamic_cast<const MORAK_Master_Combat_Object*>(data.world.civilizations[1]->get_master_type(44));
    ASSERT_TRUE(swordsman);
    EXPECT_GT(swordsman->train_time, 0);
    EXPECT_GT(swordsman->work_rate, 0.0f);
}

// A monument counts down from the moment it stands: its default task is the countdown (type 120), in
// every civilization.
TEST(Game_Data, MonumentsStartTheirCountdown) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    for (size_t c = 1; c < data.world.civilizations.size(); ++c) {
        const auto* m =
            dynamic_cast<const VOK_Master_Action_Object*>(data.world.civilizations[c]->get_master_type(276));
        ASSERT_TRUE(m && m->task_list) << "civ " << c;
        const VOK_Task* t = m->task_list->get_task(m->default_task);
        ASSERT_TRUE(t) << "civ " << c;
        EXPECT_EQ(t->task_type, 120) << "civ " << c;
    }
}

TEST(Game_Data, ResearchesOfTheContentPlayAsTheRulesetIntends) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    const VOK_Research_List& list = *data.world.research_list;
    ASSERT_EQ(list.get_count(), 593);

    // A player of civilization 1 with its starting attributes.
    class Player : public VOK_Player {
      public:
        using VOK_Player::VOK_Player;
        VOK_Player_Research* get_research_state() override { return research.get(); }
        std::unique_ptr<VOK_Player_Research> research;
    } player(&data.world, 1, 1);
    player.civilization_index = 1;
    player.attributes = data.world.civilizations[1]->attributes;
    player.attributes.resize(200, 0.0f);
    player.research = std::make_unique<VOK_Player_Research>(&list, &player, true);
    VOK_Player_Research& s = *player.research;
    EXPECT_EQ(s.get_state(0), 3);  // the founding age completes at once
    EXPECT_EQ(s.get_state(59), 3); // and so does its advance marker
    EXPECT_EQ(s.get_state(1), 1);
    EXPECT_EQ(s.get_state(5), 0);   // civilization 1's own unique research, after the third age
    EXPECT_EQ(s.get_state(34), -1); // another civilization's
    for (int unused : {6, 100, 587, 588})
        EXPECT_EQ(s.get_state(unused), 0) << unused;
    player.attributes[0] = 2000;
    int failing = 0;
    ASSERT_EQ(s.start(1, true, &failing, 109), 1);
    EXPECT_EQ(s.add_progress(1, 200.0f), 0);
    EXPECT_FLOAT_EQ(player.attributes[6], 1.0f); // the second age's effect ran
    EXPECT_EQ(s.get_state(60), 3);
    EXPECT_EQ(s.get_state(2), 1);
    EXPECT_EQ(s.get_state(478), 1);
    EXPECT_EQ(s.get_state(6), 0);

    // The tech tree screen's trees: one per playable civilization.
    EXPECT_EQ(data.world.make_civilization_tech_tree(0), nullptr);
    EXPECT_EQ(data.world.make_civilization_tech_tree(9), nullptr);
    for (int c = 1; c < 9; ++c) {
        auto tree = data.world.make_civilization_tech_tree(c);
        ASSERT_NE(tree, nullptr) << c;
        EXPECT_EQ(tree->civilization, c);
        ASSERT_NE(tree->find_age(1), nullptr);
        ASSERT_NE(tree->find_building(109), nullptr);
        EXPECT_EQ(tree->find_building(109)->depth, 1);
    }
}

namespace {
// The overlay on marked ground of a civilization's type, or none (also for a type that is no building).
const VOK_Sprite* marked_overlay(const MORAK_World& w, int civ, int type) {
    if (civ < 0 || size_t(civ) >= w.civilizations.size()) return nullptr;
    const auto& types = w.civilizations[size_t(civ)]->master_types;
    if (type < 0 || size_t(type) >= types.size()) return nullptr;
    const auto* b = dynamic_cast<const MORAK_Master_Building_Object*>(types[size_t(type)].get());
    return b ? b->marked_overlay_sprite : nullptr;
}

struct Overlay_World : MORAK_World {
    Overlay_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
    std::vector<uint8_t> file() {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(write_data_memory(&bytes), 1);
        return bytes;
    }
    bool read(const std::vector<uint8_t>& bytes) {
        return load_data_memory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr) == 1;
    }
};
} // namespace

// The content gives its class-18 buildings an overlay on marked ground (not the main building), kept
// in the data file's section after the tech tree. A file without the section (as written before it
// existed) loads with no overlays; a section that names no building, no sprite or more entries than
// it holds is refused, as is an unknown tag.
TEST(Game_Data, BuildingOverlaysTravelInTheirOwnSection) {
    Game_Data data;
    std::string error;
    ASSERT_TRUE(load_game_data(content_data_dir(), data, error)) << error;
    const std::vector<uint8_t> sections = game_data_sections(data);
    ASSERT_GE(data.world.civilizations.size(), 2u);
    ASSERT_NE(marked_overlay(data.world, 1, 45), nullptr);
    EXPECT_EQ(marked_overlay(data.world, 1, 45)->id, 147);
    EXPECT_EQ(marked_overlay(data.world, 1, 109), nullptr);

    // The section alone, read into a world that has the same types.
    Byte_Writer section;
    VOK_Memory_Out section_out(section);
    data.world.save_building_overlays(section_out);
    ASSERT_GT(section.size(), 8u);
    EXPECT_EQ(std::memcmp(section.data().data(), "BOV1", 4), 0);
    const VOK_Sprite_Table sprites = data.tables().sprites;
    auto read_section = [&](const std::vector<uint8_t>& bytes) {
        for (auto& civ : data.world.civilizations)
            for (auto& t : civ->master_types)
                if (auto* b = dynamic_cast<MORAK_Master_Building_Object*>(t.get()))
                    b->marked_overlay_sprite = nullptr;
        Byte_Reader r(bytes.data(), bytes.size());
        VOK_Memory_In in(r);
        data.world.load_building_overlays(in, sprites);
        return in.failed() ? "refused: " + std::string(in.message()) : std::string();
    };
    EXPECT_EQ(read_section(section.data()), "");
    EXPECT_EQ(game_data_sections(data), sections);

    auto entry = [](std::vector<uint8_t> bytes, size_t field, int16_t value) {
        const size_t at = 8 + field;
        bytes[at] = uint8_t(value & 0xFF);
        bytes[at + 1] = uint8_t(uint16_t(value) >> 8);
        return bytes;
    };
    std::vector<uint8_t> tag = section.data();
    tag[3] = '2';
    std::vector<uint8_t> too_many = section.data();
    too_many[5] = 0x7F;
    std::vector<uint8_t> negative = section.data();
    negative[7] = 0x80;
    std::vector<uint8_t> unit_type = section.data();
    int16_t soldier_index = -1;
    for (size_t i = 0; i < data.world.civilizations[0]->master_types.size() && soldier_index < 0; ++i)
        if (const auto* t = data.world.civilizations[0]->master_types[i].get(); t && t->type_code == 70)
            soldier_index = int16_t(i);
    ASSERT_GE(soldier_index, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"unknown tag", tag, "a section after the tech tree with an unknown tag"},
        {"count beyond the bytes", too_many, "a building overlay count the section cannot hold"},
        {"negative count", negative, "a building overlay count the section cannot hold"},
        {"civilization beyond", entry(section.data(), 0, 99),
         "a building overlay for a type that is no building"},
        {"negative type", entry(section.data(), 2, -1), "a building overlay for a type that is no building"},
        {"type beyond", entry(section.data(), 2, 30000), "a building overlay for a type that is no building"},
        {"a unit type", entry(entry(section.data(), 0, 0), 2, soldier_index),
         "a building overlay for a type that is no building"},
        {"no sprite", entry(section.data(), 4, -1), "a building overlay naming no sprite"},
        {"sprite beyond", entry(section.data(), 4, 32000), "a building overlay naming no sprite"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_section(c.bytes), "refused: " + std::string(c.reason)) << c.what;
    // Cut in the tag, the count, the first entry and the last.
    for (size_t n :
         {size_t(1), size_t(3), size_t(4), size_t(7), size_t(8), size_t(9), size_t(13), section.size() - 1}) {
        std::vector<uint8_t> cut(section.data().begin(), section.data().begin() + long(n));
        EXPECT_NE(read_section(cut), "") << n;
    }
}

// The main data file: with overlays it reads back to the same bytes; written without any it has no
// section, and such a file (an older one) loads with none.
TEST(Game_Data, DataFilesWithAndWithoutOverlaysLoad) {
    const std::string path = tools_test::sample_data();
    Overlay_World w;
    ASSERT_EQ(w.load_data_file(path.c_str(), nullptr, nullptr), 1) << w.data_file_error();
    ASSERT_NE(marked_overlay(w, 1, 45), nullptr);
    const std::vector<uint8_t> with = w.file();
    Overlay_World back;
    ASSERT_TRUE(back.read(with)) << back.data_file_error();
    EXPECT_EQ(back.file(), with);
    EXPECT_EQ(marked_overlay(back, 1, 45)->id, 147);

    for (auto& civ : w.civilizations)
        for (auto& t : civ->master_types)
            if (auto* b = dynamic_cast<MORAK_Master_Building_Object*>(t.get()))
                b->marked_overlay_sprite = nullptr;
    const std::vector<uint8_t> without = w.file();
    EXPECT_NE(without, with);
    Overlay_World older;
    ASSERT_TRUE(older.read(without)) << older.data_file_error();
    EXPECT_EQ(marked_overlay(older, 1, 45), nullptr);
    EXPECT_EQ(older.file(), without);
}
