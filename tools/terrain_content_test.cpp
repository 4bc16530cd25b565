/*
 * Builds the terrain content from the real content folder and reads it back through the engine, so
 * tables and pictures are checked against each other. The written tables go into a second map,
 * whose entries then tell how many frames each shape must hold and how tall they are.
 */
#include "tools/terrain_content.h"

#include "Engine/graphics/shape.h"
#include "Engine/map/map.h"
#include "tools/text_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The environment variable names the source root; without it the parent of the working folder is
// taken.
std::string content_dir() {
    const char* s = std::getenv("TARNHOLT_SOURCE_DIR");
    return std::string(s ? s : "..") + "/content";
}

// The shipped tables pass the engine's readers, and every shape they name loads through the engine
// with one frame per table entry, sized for the 96 x 48 tile with a 24-pixel step.
TEST(Terrain_Content, TablesAndShapesFitEachOther) {
    std::string palette_text, error;
    ASSERT_TRUE(read_file(content_dir() + "/palette/palette.pal", palette_text));
    Palette palette;
    ASSERT_TRUE(parse_text_palette(palette_text, palette, error)) << error;
    std::vector<Archive_Resource> shapes;
    std::map<std::string, std::string> files;
    std::vector<std::string> errors;
    // A false result means at least one error was added, so errors[0] exists when it is printed.
    ASSERT_TRUE(make_terrain_content(content_dir(), palette, shapes, files, errors)) << errors[0];

    VOK_Map map;
    ASSERT_TRUE(map.read_terrain_table_text(files["data/terrain.txt"]));
    ASSERT_TRUE(map.read_border_table_text(files["data/border.txt"]));
    ASSERT_TRUE(map.read_terrain_object_table_text(files["data/terrain_objects.txt"]));
    EXPECT_EQ(map.terrain_count, 55);
    for (int forest : {10, 13, 17, 18, 19, 20, 21, 49, 50})
        EXPECT_EQ(map.terrains[forest].object_count, 1) << forest;
    EXPECT_EQ(map.terrains[0].object_count, 0);
    EXPECT_GT(map.terrains[0].border_with[1], -1);

    int terrains = 0;
    for (const Archive_Resource& r : shapes) {
        auto shape = VOK_Shape::from_memory(r.data.data(), r.data.size());
        ASSERT_TRUE(shape && shape->is_loaded()) << r.number;
        int width = 0, height = 0;
        ASSERT_TRUE(shape->get_frame_size(0, &width, &height));
        EXPECT_EQ(width, 97);
        // Terrain shapes are numbered 15000 plus the terrain's index; numbers from 15100 on are
        // borders.
        if (r.number < 15100) {
            const VOK_Terrain_Type& t = map.terrains[r.number - 15000];
            EXPECT_EQ(int(r.number), t.shape_id);
            // The last slope's first frame plus its own count is the total only if the frames lie
            // in table order without gaps.
            EXPECT_EQ(shape->get_frame_count(), t.frames[18].first_frame + t.frames[18].a * t.frames[18].b);
            EXPECT_EQ(height, 49);
            // Slope shape 2 is a step taller, shape 1 a step high.
            ASSERT_TRUE(shape->get_frame_size(t.frames[2].first_frame, &width, &height));
            // 49 rows of the flat tile plus one step of 24.
            EXPECT_EQ(height, 73);
            ASSERT_TRUE(shape->get_frame_size(t.frames[1].first_frame, &width, &height));
            // 49 rows less one step of 24.
            EXPECT_EQ(height, 25);
            ++terrains;
        } else {
            // One frame for each of the 12 pieces on each of the 19 slopes.
            EXPECT_EQ(shape->get_frame_count(), 19 * 12);
        }
    }
    EXPECT_EQ(terrains, 55);
}

} // namespace
