// Builds the real content into a scratch folder and reads every output back.
#include "tools/content_builder.h"
#include "tools/frame_render.h"
#include "tools/game_data.h"
#include "tools/text_util.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/resource_file.h"
#include "Engine/graphics/color_remap.h"
#include "Engine/graphics/palette.h"
#include "Engine/graphics/shape.h"
#include "Engine/sound/wav_header.h"
#include "Platform/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The root is taken from the TARNHOLT_SOURCE_DIR environment variable. When it is not set, the
// content is looked for in "../content", relative to the working directory.
std::string source_dir() {
    const char* s = std::getenv("TARNHOLT_SOURCE_DIR");
    return std::string(s ? s : "..") + "/content";
}

// The order is the opening order, and a lookup takes the first archive that holds a resource, so
// moving a name can change what find returns. Adding or removing a name also changes the count of
// 9 that SetUpTestSuite expects.
const std::vector<std::string> archive_names = {"sounds.drs",      "sounds_x1.drs",   "graphics.drs",
                                                "graphics_x1.drs", "terrain.drs",     "terrain_x1.drs",
                                                "interfac.drs",    "interfac_x1.drs", "gamedata_x1.drs"};

// Opens a string table written by the builder with the game's own reader.
struct Language_Table {
    HLANGUAGE lib;
    // The handle is loaded here and freed in the destructor, so an object must not be copied: both
    // copies would free the same handle.
    explicit Language_Table(const std::string& path) : lib(plat_load_language(path.c_str())) {}
    ~Language_Table() { plat_free_language(lib); }
    bool has(uint32_t id) const {
        char buf[4096];
        // A text counts as present only when at least one character is read, so an empty text and
        // a missing number look the same here.
        return plat_load_string(lib, id, buf, sizeof buf) > 0;
    }
    std::string get(uint32_t id) const {
        char buf[4096];
        plat_load_string(lib, id, buf, sizeof buf);
        return buf;
    }
};

// The content is built once for the whole suite, and the tests share the results through the
// static members. A test that changed them would affect the tests run after it; only found_
// belongs to a single test.
class Built_Content : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        out_ = (fs::current_path() / "content-test-game").string();
        // Leftovers of an earlier run go first, otherwise an output that the builder no longer
        // writes would still be found.
        fs::remove_all(out_);
        std::vector<std::string> errors;
        // The result is kept, not asserted, so that the builder's messages below are still
        // reported when the build fails.
        built_ = build_content(source_dir(), out_, errors);
        for (const std::string& e : errors)
            ADD_FAILURE() << e;
        // The sources are read a second time to give the tests their expected values: the id
        // table, the string rules and the palette text.
        ASSERT_TRUE(load_content_sources(source_dir(), sources_, errors));
        // Opened as the game opens them: the sound archives in read mode, the rest mapped.
        VOK_Resource_File::close_all();
        for (const std::string& name : archive_names) {
            std::vector<uint8_t>& file = files_[name];
            ASSERT_TRUE(read_file(out_ + "/data/" + name, file)) << name;
            // The last argument is true only for names that start with "sounds": rfind with
            // position 0 can match only at the start. So "sounds_x1.drs" gives true and
            // "interfac.drs" gives false.
            VOK_Resource_File::open_archive(name.c_str(), "tkvf", (out_ + "/data/").c_str(),
                                            name.rfind("sounds", 0) == 0);
            ASSERT_TRUE(VOK_Resource_File::list(name.c_str(), indexes_[name])) << name;
        }
        // Exactly the archives of the list may be open, so that each lookup is answered by the new
        // files.
        ASSERT_EQ(VOK_Resource_File::archive_count(), 9);
    }
    // The open archives are shared by the whole process, so they are closed before another suite
    // can look something up in them.
    static void TearDownTestSuite() { VOK_Resource_File::close_all(); }
    // The resource as the game finds it in the archives (the first archive opened wins), or null.
    const std::vector<uint8_t>* find(uint32_t type, uint32_t number) {
        int ownership = -1;
        int32_t size = 0;
        // load reports through ownership how the data is held, and free_data needs that same value
        // back.
        const uint8_t* data = VOK_Resource_File::load(type, number, &ownership, &size);
        if (!data) return nullptr;
        // The bytes are copied before the data is released. The pointer returned stays good only
        // until the next find in the same test, which fills the same vector again.
        found_.assign(data, data + size);
        VOK_Resource_File::free_data(data, ownership);
        return &found_;
    }
    // Whether the named archive itself holds the resource.
    bool holds(const std::string& archive, uint32_t type, uint32_t number) {
        // A name that is not among the opened archives gets an empty list from the map, and the
        // answer is then false.
        for (const VOK_Resource_Entry& e : indexes_[archive])
            if (e.type == type && e.number == number) return true;
        return false;
    }
    static inline std::string out_;
    static inline bool built_ = false;
    static inline Content_Sources sources_;
    static inline std::map<std::string, std::vector<uint8_t>> files_;
    static inline std::map<std::string, std::vector<VOK_Resource_Entry>> indexes_;
    std::vector<uint8_t> found_;
};

} // namespace

TEST_F(Built_Content, every_archive_has_the_header_the_game_checks) {
    ASSERT_TRUE(built_);
    for (const std::string& name : archive_names) {
        const std::vector<uint8_t>& f = files_[name];
        // Both fields read below end before byte 84, so a shorter file stops the test here instead
        // of being read past its end.
        ASSERT_GE(f.size(), 84u);
        EXPECT_EQ(std::string(f.begin() + 60, f.begin() + 64), "1.00") << name;
        // The text is read up to a zero byte, so this also requires a zero right after the four
        // letters.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 64)), "tkvf") << name;
    }
}

TEST_F(Built_Content, every_resource_of_the_id_table_is_in_its_archive) {
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(sources_.ids.resources.empty());
    for (const Id_Resource& r : sources_.ids.resources) {
        // The two checks differ: holds looks only in the archive the table names, while find
        // searches all open ones. A resource put into the wrong archive passes the second and
        // fails the first.
        EXPECT_TRUE(holds(r.archive, r.type, r.number)) << r.name << " " << r.number << " in " << r.archive;
        EXPECT_TRUE(find(r.type, r.number)) << r.name << " " << r.number;
    }
}

TEST_F(Built_Content, every_shape_loads_and_draws_and_the_pointer_has_its_nineteen_frames) {
    Frame_Render_Host host;
    ASSERT_TRUE(host.ok());
    size_t shapes = 0;
    for (const auto& [archive, entries] : indexes_)
        for (const VOK_Resource_Entry& e : entries) {
            if (e.type != RESOURCE_SLP) continue;
            ++shapes;
            // Loaded from the archives as the game loads it.
            VOK_Shape shape(nullptr, int(e.number));
            ASSERT_TRUE(shape.is_loaded()) << e.number;
            ASSERT_GT(shape.get_frame_count(), 0) << e.number;
            for (int frame = 0; frame < shape.get_frame_count(); ++frame) {
                std::string error;
                // Drawn in player 1's colours, as the game draws player-coloured areas.
                Frame_Render_Options options;
                options.player_colour = 16;
                std::unique_ptr<VOK_Draw_Area> area = host.draw(shape, frame, options, error);
                ASSERT_TRUE(area) << e.number << " frame " << frame << ": " << error;
                // Something is drawn, and only with indexes 10..245: the rest are system colours
                // at run time.
                size_t drawn = 0;
                for (uint8_t p : area_pixels(*area)) {
                    // Index 0 counts as not drawn. A frame therefore needs at least one pixel from
                    // 10 to 245, and a single pixel of 9 or 246 stops the test.
                    if (p == 0) continue;
                    ++drawn;
                    ASSERT_TRUE(p >= 10 && p <= 245) << e.number << " frame " << frame << " uses " << int(p);
                }
                EXPECT_GT(drawn, 0u) << e.number << " frame " << frame;
            }
        }
    // A lower bound, so that the loops above cannot pass by finding no shapes.
    EXPECT_GE(shapes, 8u);

    VOK_Shape cursors(nullptr, 51000);
    ASSERT_EQ(cursors.get_frame_count(), 19);
    for (int frame = 0; frame < 19; ++frame) {
        int left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(cursors.get_frame_bounds(&left, &top, &right, &bottom, frame));
        // The bounds include both edges, hence the + 1: left -3 and right 28 make a frame 32
        // pixels wide.
        EXPECT_LE(right - left + 1, 64);
        EXPECT_LE(bottom - top + 1, 64);
        // Bounds are measured from the hot spot, which is at (0, 0), so it lies inside the frame
        // when the box spans zero in both directions.
        EXPECT_TRUE(left <= 0 && top <= 0 && right >= 0 && bottom >= 0) << "hot spot inside frame " << frame;
    }
    // The controls shape has its 16 frames (8 pictures and their pressed looks); the group
    // numbers draw 0 to 15.
    EXPECT_EQ(VOK_Shape(nullptr, 50620).get_frame_count(), 16);
    EXPECT_EQ(VOK_Shape(nullptr, 50403).get_frame_count(), 16);
}

TEST_F(Built_Content, every_sound_is_a_canonical_wave) {
    size_t sounds = 0;
    for (const auto& [archive, entries] : indexes_)
        for (const VOK_Resource_Entry& e : entries) {
            if (e.type != RESOURCE_WAV) continue;
            ++sounds;
            // Copied out of the buffer that find reuses on its next call.
            const std::vector<uint8_t> wav = *find(e.type, e.number);
            Byte_Reader r(wav.data(), wav.size());
            char tag[4];
            r.bytes(tag, 4);
            EXPECT_EQ(std::string(tag, 4), "RIFF") << e.number;
            // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
            EXPECT_EQ(r.u32(), e.size - 8) << e.number;
            // The format fields start at 20: 12 bytes of RIFF header, then the 8-byte head of the
            // format chunk.
            r.seek(20);
            EXPECT_EQ(r.u16(), 1) << e.number; // PCM
            EXPECT_EQ(r.u16(), 1) << e.number; // mono
            const uint32_t rate = r.u32();
            // One channel of 16 bits takes 2 bytes a sample, so a rate of 22050 must give 44100
            // here.
            EXPECT_EQ(r.u32(), rate * 2) << e.number; // bytes per second
            EXPECT_EQ(r.u16(), 2) << e.number;        // block align
            EXPECT_EQ(r.u16(), 16) << e.number;       // bits
            // The data length is at 40: the format fields fill 20 to 35 and the "data" tag 36 to
            // 39. The samples start at 44, so a resource of 1044 bytes must say 1000.
            r.seek(40);
            EXPECT_EQ(r.u32(), e.size - 44) << e.number;
            // The engine's wave reader takes it whole, nothing clamped.
            VOK_Wav_Info info;
            ASSERT_TRUE(vok_read_wav_header(wav.data(), wav.size(), wav.size(), true, &info)) << e.number;
            EXPECT_EQ(info.data_length, wav.size() - 44) << e.number;
        }
    // 50 interface sounds, won, lost, the screenshot sound, 15 unit voices and 2 terrain sounds
    EXPECT_EQ(sounds, 70u);
}

TEST_F(Built_Content, every_type_has_its_name_button_and_help_in_every_graphics_set) {
    ASSERT_TRUE(built_);
    Game_Data data;
    std::string error;
    // The types come from the source data folder and the texts from the built table, so this
    // compares the two with each other.
    ASSERT_TRUE(load_game_data(source_dir() + "/data", data, error)) << error;
    const Language_Table texts(out_ + "/language_x1.dll");
    int types = 0;
    for (const auto& civ : data.world.civilizations)
        for (const auto& t : civ->master_types) {
            // The type list has empty slots, which are passed over and not counted.
            if (!t) continue;
            ++types;
            // Workers, the commander, class 45 and 46 and the temple read a block by graphics set.
            for (int set = 0; set < 8; ++set) {
                const int32_t name = t->get_name_string_id(set), button = t->get_creation_string_id(set);
                EXPECT_TRUE(texts.has(name)) << "type " << t->id << " set " << set << ": name " << name;
                EXPECT_TRUE(texts.has(button)) << "type " << t->id << " set " << set << ": button " << button;
                // The help text of a button is numbered 20000 above the button text: button 4000
                // needs help 24000.
                EXPECT_TRUE(texts.has(button + 20000)) << "type " << t->id << " set " << set << ": help";
            }
            // This help number does not depend on the graphics set, so one check per type is
            // enough.
            EXPECT_TRUE(texts.has(t->get_help_string_id())) << "type " << t->id << ": help " << t->get_help_string_id();
        }
    // Counted over all civilizations, so a type that several of them have counts once for each.
    EXPECT_GT(types, 1900);
}

TEST_F(Built_Content, palettes_and_the_shadow_table_read_back) {
    std::string text, error;
    ASSERT_TRUE(read_file(out_ + "/palette.pal", text));
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    Palette source;
    // The expected colours are parsed from the source text, not from the built file that is being
    // checked.
    ASSERT_TRUE(parse_text_palette(sources_.palette_text, source, error)) << error;

    // The game's palette reader takes the file and the archive resource 50500 alike.
    for (HPALETTE palette :
         {read_palette_file((out_ + "/palette.pal").c_str(), -1, 0), read_palette_resource(50500, 0)}) {
        ASSERT_TRUE(palette);
        ASSERT_EQ(plat_palette_size(palette), 256);
        PALETTEENTRY entries[256];
        // The entries are copied out first, because the handle is deleted before they are
        // compared.
        plat_get_palette_entries(palette, 0, 256, entries);
        plat_delete_palette(palette);
        for (int i = 1; i < 255; ++i) // 0 and 255 are forced black and white
            EXPECT_TRUE(entries[i].peRed == source.colours[i][0] &&
                        entries[i].peGreen == source.colours[i][1] &&
                        entries[i].peBlue == source.colours[i][2])
                << i;
    }

    ASSERT_TRUE(read_file(out_ + "/data/shadow.col", text));
    // One line for each of the 256 palette indexes.
    EXPECT_EQ(split_lines(text).size(), 256u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Read as the game reads "data\shadow.col", from the game folder.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(out_);
    uint8_t table[256];
    const bool read = read_shadow_table(table);
    // The folder is restored before the result is asserted. A failed ASSERT leaves the function at
    // once, and later tests would then resolve relative paths such as "../content" from the wrong
    // folder.
    std::filesystem::current_path(here);
    ASSERT_TRUE(read);
    EXPECT_EQ(table[0], 0);
    for (int i = 1; i < 256; ++i) {
        ASSERT_TRUE(table[i] >= 10 && table[i] <= 245) << i;
        const auto& c = source.colours[i];
        const auto& s = source.colours[table[i]];
        // Brightness is compared as the sum of the three channels, and an equal sum passes: the
        // shadow of (30, 20, 10) may add up to 60 at most.
        EXPECT_LE(s[0] + s[1] + s[2], c[0] + c[1] + c[2]) << "shadow of " << i << " is not darker";
    }
}

TEST_F(Built_Content, every_declared_string_answers_from_a_table) {
    const Language_Table engine(out_ + "/language.dll");
    const Language_Table game(out_ + "/language_x1.dll");
    // Both handles are checked before the first lookup, so a table that did not load shows as one
    // failure and not as one for every string.
    ASSERT_TRUE(engine.lib && game.lib);
    for (const auto& [number, rule] : sources_.ids.strings) {
        // Strings marked optional may be absent from both tables.
        if (rule.optional) continue;
        // The game looks in language_x1.dll first, then in language.dll. A few texts are
        // empty on purpose (plain font styles); the lookup then answers nothing, as for a
        // missing number, which their readers take as "none".
        const bool empty_on_purpose = rule.kind == Id_String_Rule::Kind::style;
        EXPECT_TRUE(game.has(number) || engine.has(number) || empty_on_purpose) << "string " << number;
    }
    // The texts that the engine reads before the game table exists are in the engine table.
    for (uint32_t n : {101u, 110u, 2001u, 2002u, 2017u, 4001u})
        EXPECT_TRUE(engine.has(n)) << n;
    EXPECT_EQ(engine.get(110), "DejaVu Sans");
    EXPECT_EQ(game.get(4150)[0], 'B'); // attribute name and the default key of a hotkey
    EXPECT_EQ(game.get(3015), "%s has paid you a tribute of %d carbon.");
}

namespace {

// A copy of the content sources that a test may change.
struct Scratch_Content {
    // Each test passes a folder name of its own, so that its changes reach neither the real
    // content nor another test's copy.
    std::string dir;
    explicit Scratch_Content(const std::string& name) {
        dir = (fs::current_path() / name).string();
        fs::remove_all(dir);
        fs::copy(source_dir(), dir, fs::copy_options::recursive);
    }
    void append(const std::string& file, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before build reads it.
        std::ofstream(dir + "/" + file, std::ios::app) << text;
    }
    std::vector<std::string> build() {
        std::vector<std::string> errors;
        // The tests using this all expect a refusal, so a build that succeeds is itself a failure.
        // The output goes to a folder beside the copy, for example "content-missing-out".
        EXPECT_FALSE(build_content(dir, dir + "-out", errors));
        return errors;
    }
};

// Matches any part of a message, so a test need not quote the whole text.
bool mentions(const std::vector<std::string>& errors, const std::string& part) {
    for (const std::string& e : errors)
        if (e.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(Content_Builder, refuses_a_format_string_that_does_not_match_its_callers) {
    Scratch_Content c("content-bad-format");
    std::string text;
    ASSERT_TRUE(read_file(c.dir + "/strings/language_x1/notifications.txt", text));
    const std::string old = "3015 %s has paid you a tribute of %d carbon.";
    const size_t at = text.find(old);
    // If the real text is ever reworded, the test stops here instead of building content that was
    // never changed.
    ASSERT_NE(at, std::string::npos);
    // The new text has the same two placeholders in the other order, so comparing only their
    // number would not catch it.
    text.replace(at, old.size(), "3015 %d carbon arrived from %s.");
    ASSERT_TRUE(write_file(c.dir + "/strings/language_x1/notifications.txt", text));
    // The leading line break starts a new line even if the file does not end with one.
    c.append("strings/language_x1/game.txt", "\n7777 An undeclared %s format\n");
    // Both mistakes go into one build and both must be reported, so the builder has to go on
    // checking after the first error.
    const std::vector<std::string> errors = c.build();
    EXPECT_TRUE(mentions(errors, "string 3015 carries %d %s but its callers pass %s %d")) << errors.size();
    EXPECT_TRUE(mentions(errors, "string 7777 is a plain text but holds '%'"));
    EXPECT_FALSE(fs::exists(c.dir + "-out/language_x1.dll")); // nothing is written
}

TEST(Content_Builder, refuses_a_resource_given_twice_in_one_archive) {
    Scratch_Content c("content-duplicate");
    c.append("archives.txt", "\narchive interfac_x1.drs\nslp 53204 again.slp slp controls\n");
    const std::vector<std::string> errors = c.build();
    EXPECT_TRUE(mentions(errors, "archive interfac_x1.drs is declared twice"));

    Scratch_Content d("content-duplicate2");
    d.append("archives.txt", "slp 50403 again.shp slp controls\n"); // into the last archive, gamedata_x1.drs
    // The same line a second time puts shape 50403 into one archive twice; the repeat is what must
    // be refused.
    d.append("archives.txt", "slp 50403 again.shp slp controls\n");
    EXPECT_TRUE(mentions(d.build(), "'slp ' 50403 is already in gamedata_x1.drs"));
}

TEST(Content_Builder, refuses_content_that_misses_an_id_of_the_table) {
    Scratch_Content c("content-missing");
    // Adds one resource and one string to the id table without making either. The two literals
    // join into a single "str" line that ends in "a text nobody wrote".
    c.append("ids.txt", "\nres interfac.drs slp 50699 missing.shp a shape nobody made\nstr 99999 fmt=%s a "
                        "text nobody wrote\n");
    const std::vector<std::string> errors = c.build();
    EXPECT_TRUE(mentions(errors, "'slp ' 50699 (missing.shp) is not made in interfac.drs"));
    EXPECT_TRUE(mentions(errors, "string 99999 is missing from the string tables"));
}
