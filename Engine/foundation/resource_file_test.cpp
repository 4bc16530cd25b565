/*
 * Checks the archive reader and the archive writer against each other through real files in the
 * current directory. Archives are built in memory by the writer, sometimes patched or cut at known
 * byte positions, written to disk and then opened by the reader. The parameterised tests run once
 * with mapped archives and once in read mode, so both must give the same results. The list of open
 * archives is shared by the whole process, so tests that open archives clear it before and after.
 * Names are relative, and later runs overwrite the .drs files.
 */
#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Copies the characters without a terminating zero, so the size of a resource equals the length of
// its text.
std::vector<uint8_t> bytes_of(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Overwrites four bytes in little-endian order, the byte order of the archive. There is no bounds
// check: at + 4 must not exceed the size of v.
void put_u32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void write_file(const std::string& name, const std::vector<uint8_t>& data) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as an empty string, so a caller who must tell a missing file
// from an empty one needs a separate check.
std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Loads a resource as text, or gives "<missing>", which keeps a resource that was not found apart
// from an empty one, returned as "". The -7 start values are ones load does not report, so the
// checks on a miss prove that load wrote both outputs.
std::string loaded(uint32_t type, uint32_t number) {
    int own = -7;
    int32_t size = -7;
    const uint8_t* p = VOK_Resource_File::load(type, number, &own, &size);
    if (!p) {
        EXPECT_EQ(own, -1);
        EXPECT_EQ(size, 0);
        return "<missing>";
    }
    std::string s(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
    // The text was copied first because in read mode this call frees the bytes p points to.
    VOK_Resource_File::free_data(p, own);
    return s;
}

// Two types; the directory is 84 + 2*12 + 4*12 = 156 bytes:
//   type records at 84 ('bina') and 96 ('wav '); 'bina' entries 1, 2, 3 at 108, 120, 132;
//   'wav ' entry 1 at 144; data "one", "two", "three", "wave" from 156.
std::vector<uint8_t> small_archive() {
    // 'bina' is added first, so its type record comes first. Number 2 goes in before 1 to show
    // that the writer sorts the entries.
    VOK_Resource_Writer w;
    EXPECT_TRUE(w.add(RESOURCE_BINA, 2, bytes_of("two")));
    EXPECT_TRUE(w.add(RESOURCE_WAV, 1, bytes_of("wave")));
    EXPECT_TRUE(w.add(RESOURCE_BINA, 1, bytes_of("one")));
    EXPECT_TRUE(w.add(RESOURCE_BINA, 3, bytes_of("three")));
    std::vector<uint8_t> out;
    EXPECT_TRUE(w.build(out));
    return out;
}

class Archive_Test : public ::testing::TestWithParam<int> {
  protected:
    // An archive left open by another test would be searched first and could hide the one under
    // test.
    void SetUp() override { VOK_Resource_File::close_all(); }
    void TearDown() override { VOK_Resource_File::close_all(); }
    int mode() const { return GetParam(); }
    // Writes the bytes under a relative name and opens it with an empty folder, so both steps use
    // the same file in the current directory.
    void open(const std::string& name, const std::vector<uint8_t>& data) {
        write_file(name, data);
        VOK_Resource_File::open_archive(name.c_str(), "tkvf", "", mode());
    }
};

} // namespace

TEST(Resource_Writer, LayoutMatchesTheArchiveFormat) {
    const std::vector<uint8_t> a = small_archive();
    // 156 directory bytes plus the four texts make 171 bytes.
    ASSERT_EQ(a.size(), 156u + 3 + 3 + 5 + 4);
    EXPECT_EQ(std::memcmp(&a[60], "1.00", 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[64])), "tkvf");
    // Comparing one byte is enough here: the counts and offsets in this archive are below 256, so
    // their upper three bytes are zero.
    EXPECT_EQ(a[76], 2);   // type records
    EXPECT_EQ(a[80], 156); // directory size
    // Tags are stored little-endian: the file holds the characters reversed.
    EXPECT_EQ(std::memcmp(&a[84], "anib", 4), 0);
    EXPECT_EQ(std::memcmp(&a[96], " vaw", 4), 0);
    // The first record's entry table follows the two type records: 84 + 2 * 12 = 108. The count at
    // 92 is the third field of that record.
    EXPECT_EQ(a[88], 108);
    EXPECT_EQ(a[92], 3);
    // 'bina' entries sorted by number although added out of order.
    EXPECT_EQ(a[108], 1);
    EXPECT_EQ(a[120], 2);
    EXPECT_EQ(a[132], 3);
    EXPECT_EQ(a[112], 156); // "one" is the first data
    // Data follows the sorted directory order, not the order of adding, so "one" comes before
    // "two".
    EXPECT_EQ(std::string(a.begin() + 156, a.end()), "onetwothreewave");
}

// The key is the pair of type and number. A refused add must leave the count unchanged, hence 2
// after three calls.
TEST(Resource_Writer, RefusesDuplicatePairs) {
    VOK_Resource_Writer w;
    EXPECT_TRUE(w.add(RESOURCE_BINA, 7, "a", 1));
    EXPECT_FALSE(w.add(RESOURCE_BINA, 7, "b", 1));
    EXPECT_TRUE(w.add(RESOURCE_SLP, 7, "c", 1)); // same number, other type
    EXPECT_EQ(w.count(), 2u);
}

TEST_P(Archive_Test, FindsAndLoadsEveryResource) {
    VOK_Resource_Writer w;
    // Numbers with the top bit set are negative when read as signed. Unsigned order is 0, 5,
    // 0x80000000, 0xFFFFFFFF; signed order would put the last two first, and a search by halves
    // could then miss entries.
    w.add(RESOURCE_BINA, 0x80000000u, bytes_of("high"));
    w.add(RESOURCE_BINA, 5, bytes_of("five"));
    w.add(RESOURCE_BINA, 0xFFFFFFFFu, bytes_of("top"));
    w.add(RESOURCE_BINA, 0, bytes_of("zero"));
    w.add(RESOURCE_SLP, 5, bytes_of("shape"));
    w.add(RESOURCE_WAV, 9, std::vector<uint8_t>());
    std::vector<uint8_t> data;
    ASSERT_TRUE(w.build(data));
    open("rf_all.drs", data);
    ASSERT_EQ(VOK_Resource_File::archive_count(), 1);

    EXPECT_EQ(loaded(RESOURCE_BINA, 0), "zero");
    EXPECT_EQ(loaded(RESOURCE_BINA, 5), "five");
    EXPECT_EQ(loaded(RESOURCE_BINA, 0x80000000u), "high"); // unsigned order
    EXPECT_EQ(loaded(RESOURCE_BINA, 0xFFFFFFFFu), "top");
    EXPECT_EQ(loaded(RESOURCE_SLP, 5), "shape");
    // An empty resource still has to give a non-null pointer, or loaded would report it as
    // missing.
    EXPECT_EQ(loaded(RESOURCE_WAV, 9), "");
    EXPECT_EQ(loaded(RESOURCE_BINA, 6), "<missing>");
    // Number 5 exists under 'bina' and 'slp ', so this shows that the type takes part in the
    // lookup.
    EXPECT_EQ(loaded(RESOURCE_WAV, 5), "<missing>");

    int fd = -7, own = -7;
    uint32_t offset = 7;
    const uint8_t* base = nullptr;
    int32_t size = 0;
    ASSERT_EQ(VOK_Resource_File::find(RESOURCE_SLP, 5, &fd, &offset, &base, &size), 1);
    EXPECT_EQ(size, 5);
    // The offset counts from the start of the archive file, so it also indexes the bytes the
    // writer built.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[offset]), 5), "shape");
    const uint8_t* p = VOK_Resource_File::load(RESOURCE_SLP, 5, &own, &size);
    if (mode()) {
        EXPECT_GE(fd, 0);
        EXPECT_EQ(base, nullptr);
        EXPECT_EQ(own, 1);
    } else {
        EXPECT_EQ(fd, -1);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(own, 0);
        EXPECT_EQ(p, base + offset); // used in place
    }
    VOK_Resource_File::free_data(p, own);

    // The variables still hold the values of the successful lookup, so the checks below prove that
    // a miss resets each of them.
    EXPECT_EQ(VOK_Resource_File::find(RESOURCE_SLP, 6, &fd, &offset, &base, &size), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(size, 0);

    std::vector<VOK_Resource_Entry> entries;
    ASSERT_EQ(VOK_Resource_File::list("rf_all.drs", entries), 1);
    // The empty 'wav ' resource counts as a usable entry too.
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_EQ(VOK_Resource_File::list("other.drs", entries), 0);
}

TEST_P(Archive_Test, FirstOpenedWinsAndCloseRemovesOnlyThatArchive) {
    VOK_Resource_Writer base, x1;
    base.add(RESOURCE_BINA, 1, bytes_of("base"));
    x1.add(RESOURCE_BINA, 1, bytes_of("x1"));
    x1.add(RESOURCE_BINA, 2, bytes_of("x1 only"));
    std::vector<uint8_t> a, b;
    base.build(a);
    // An archive whose tag and version differ is used like any other.
    x1.build(b, "other", "9.99");
    // The order of these two calls decides the winner: both archives hold number 1, and the one
    // opened first supplies it until it is closed.
    open("rf_base.drs", a);
    open("rf_base_x1.drs", b);
    EXPECT_EQ(loaded(RESOURCE_BINA, 1), "base");
    EXPECT_EQ(loaded(RESOURCE_BINA, 2), "x1 only");

    VOK_Resource_File::close_archive("never_opened.drs");
    VOK_Resource_File::close_archive("RF_BASE.DRS"); // names compare exactly
    EXPECT_EQ(VOK_Resource_File::archive_count(), 2);
    VOK_Resource_File::close_archive("rf_base.drs");
    EXPECT_EQ(VOK_Resource_File::archive_count(), 1);
    EXPECT_EQ(loaded(RESOURCE_BINA, 1), "x1");
    EXPECT_EQ(loaded(RESOURCE_BINA, 2), "x1 only");
}

TEST_P(Archive_Test, SecondTypeRecordOfTheSameTagIsSearchedToo) {
    // Re-tag the 'wav ' record as a second 'bina' record: bina 1 stays "one" (first record wins),
    // and a number only the second record holds is still found.
    std::vector<uint8_t> a = small_archive();
    // Position 96 is the tag of the second type record and 144 the number of its single entry. The
    // table offset and count of that record stay valid, so 9 leads to the bytes of "wave".
    put_u32(a, 96, RESOURCE_BINA);
    put_u32(a, 144, 9);
    open("rf_twotypes.drs", a);
    EXPECT_EQ(loaded(RESOURCE_BINA, 1), "one");
    // A search that gave up after the first 'bina' record, which holds 1 to 3, would miss this.
    EXPECT_EQ(loaded(RESOURCE_BINA, 9), "wave");
}

TEST_P(Archive_Test, MissingOrMalformedArchivesAreSkipped) {
    VOK_Resource_File::open_archive("rf_does_not_exist.drs", "tkvf", "", mode());
    const std::vector<uint8_t> good = small_archive();
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    // 83 bytes is one less than the 84-byte header.
    cases.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 83)});
    // 83 ends inside the header, size + 1 is 172 for a 171-byte file, and 0xFFFFFFF0 is negative
    // as a signed number and far too large as an unsigned one.
    for (uint32_t dir : {83u, static_cast<uint32_t>(good.size() + 1), 0xFFFFFFF0u}) {
        std::vector<uint8_t> a = good;
        put_u32(a, 80, dir);
        cases.push_back({"directory size out of range", a});
    }
    // The header still promises a directory of 156 bytes, but the file ends at 150.
    cases.push_back(
        {"directory beyond a truncated file", std::vector<uint8_t>(good.begin(), good.begin() + 150)});
    for (const Case& c : cases) {
        open("rf_bad.drs", c.data);
        EXPECT_EQ(VOK_Resource_File::archive_count(), 0) << c.what;
        EXPECT_EQ(loaded(RESOURCE_BINA, 1), "<missing>") << c.what;
    }
}

// Damages one 32-bit field per case in an otherwise good archive. The archive must still open, and
// damage to one table or entry must not hide its neighbours.
TEST_P(Archive_Test, BadTablesAndEntriesAreSkipped) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        std::vector<std::string> expect; // bina 1, 2, 3 and wav 1
    };
    // Fields by position: 76 type count, 88 and 92 table offset and entry count of 'bina', 124
    // data offset of entry 2, 140 size of entry 3. The values aim at checks done in 32 bits:
    // 0xFFFFFFF8 + 36 wraps to 28, 0x40000001 * 12 wraps to 12, and 0xFFFFFFFE + 3 wraps to 1. The
    // near misses are 130 + 36 = 166 and 108 + 60 = 168 against a directory of 156, and 170 + 3 =
    // 173 against a file of 171.
    const Case cases[] = {
        {"type count beyond the directory", 76, 0x7FFFFFFF, {"one", "two", "three", "wave"}},
        {"negative type count", 76, 0xFFFFFFFF, {"<missing>", "<missing>", "<missing>", "<missing>"}},
        {"entry table past the directory", 88, 130, {"<missing>", "<missing>", "<missing>", "wave"}},
        {"entry table offset wraps", 88, 0xFFFFFFF8u, {"<missing>", "<missing>", "<missing>", "wave"}},
        {"entry count past the directory", 92, 5, {"<missing>", "<missing>", "<missing>", "wave"}},
        {"huge entry count", 92, 0x40000001u, {"<missing>", "<missing>", "<missing>", "wave"}},
        {"negative entry count", 92, 0xFFFFFFFF, {"<missing>", "<missing>", "<missing>", "wave"}},
        {"offset + size wraps in 32 bits", 124, 0xFFFFFFFEu, {"one", "<missing>", "three", "wave"}},
        {"data past the end of the file", 124, 170, {"one", "<missing>", "three", "wave"}},
        {"negative size", 140, 0xFFFFFFFF, {"one", "two", "<missing>", "wave"}},
        {"size past the end of the file", 140, 0x7FFFFFFF, {"one", "two", "<missing>", "wave"}},
    };
    for (const Case& c : cases) {
        // Without this the archive of the previous case would stay first in the list and answer
        // the lookups.
        VOK_Resource_File::close_all();
        std::vector<uint8_t> a = small_archive();
        put_u32(a, c.at, c.value);
        open("rf_entries.drs", a);
        ASSERT_EQ(VOK_Resource_File::archive_count(), 1) << c.what;
        EXPECT_EQ(loaded(RESOURCE_BINA, 1), c.expect[0]) << c.what;
        EXPECT_EQ(loaded(RESOURCE_BINA, 2), c.expect[1]) << c.what;
        EXPECT_EQ(loaded(RESOURCE_BINA, 3), c.expect[2]) << c.what;
        EXPECT_EQ(loaded(RESOURCE_WAV, 1), c.expect[3]) << c.what;
        std::vector<VOK_Resource_Entry> entries;
        VOK_Resource_File::list("rf_entries.drs", entries);
        // The sum is taken in 64 bits so that an offset near the 32-bit limit cannot wrap to a
        // small value and pass.
        for (const VOK_Resource_Entry& e : entries)
            EXPECT_LE(static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.size), a.size()) << c.what;
    }
}

TEST_P(Archive_Test, ExtractsToATemporaryFile) {
    VOK_Resource_Writer w;
    w.add(RESOURCE_BINA, 1, bytes_of("script text"));
    w.add(RESOURCE_BINA, 2, std::vector<uint8_t>());
    std::vector<uint8_t> a;
    w.build(a);
    open("rf_temp.drs", a);

    char path[RESOURCE_PATH_SIZE];
    FILE* f = reinterpret_cast<FILE*>(1);
    ASSERT_EQ(VOK_Resource_File::extract_to_temp_file(RESOURCE_BINA, 1, path, &f), 1);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(std::strstr(path, "/temp"), nullptr);
    char buf[32] = {};
    // Asks for 32 bytes and gets the 11 of the text; a file left positioned at its end would give
    // 0.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 11u); // rewound
    EXPECT_STREQ(buf, "script text");
    // The caller owns both the open file and its path, so the test closes the one and removes the
    // other.
    std::fclose(f);
    EXPECT_EQ(std::remove(path), 0);

    // An empty resource gives an empty file, open and rewound.
    ASSERT_EQ(VOK_Resource_File::extract_to_temp_file(RESOURCE_BINA, 2, path, &f), 1);
    EXPECT_EQ(std::ftell(f), 0);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    std::remove(path);

    // f still holds the pointer closed above, so the null check shows that a failed call clears
    // it.
    EXPECT_EQ(VOK_Resource_File::extract_to_temp_file(RESOURCE_BINA, 3, path, &f), 0);
    EXPECT_EQ(f, nullptr);
}

TEST_P(Archive_Test, ExtractToFileNeverOverwrites) {
    VOK_Resource_Writer w;
    w.add(RESOURCE_BINA, 60001, bytes_of("(defrule)"));
    std::vector<uint8_t> a;
    w.build(a);
    open("rf_extract.drs", a);
    std::filesystem::create_directory("rf_out");
    // A file left by an earlier run would make the first extraction return 0.
    std::remove("rf_out/Ai.per");
    EXPECT_EQ(VOK_Resource_File::extract_to_file(RESOURCE_BINA, 60001, "rf_out\\Ai.per"), 1);
    EXPECT_EQ(read_file("rf_out/Ai.per"), "(defrule)");
    // Different content makes an overwrite visible; with the original text it would go unnoticed.
    write_file("rf_out/Ai.per", bytes_of("edited"));
    EXPECT_EQ(VOK_Resource_File::extract_to_file(RESOURCE_BINA, 60001, "rf_out\\Ai.per"), 0);
    EXPECT_EQ(read_file("rf_out/Ai.per"), "edited");
    EXPECT_EQ(VOK_Resource_File::extract_to_file(RESOURCE_BINA, 60002, "rf_out\\missing.per"), 0);
    // read_file gives "" for an empty file as well, so the next check is what proves that no file
    // was left.
    EXPECT_EQ(read_file("rf_out/missing.per"), "");
    EXPECT_FALSE(std::filesystem::exists("rf_out/missing.per"));
}

TEST_P(Archive_Test, ReleasedMemoryStaysReadable) {
    open("rf_release.drs", small_archive());
    int own = -1;
    int32_t size = 0;
    const uint8_t* p = VOK_Resource_File::load(RESOURCE_BINA, 2, &own, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VOK_Resource_File::release_memory(nullptr, 3), 0);
    EXPECT_EQ(VOK_Resource_File::release_memory(p, 0), 0);
    // The whole archive is 171 bytes, so resource 2 shares its memory page with 1 and 3. Giving
    // that page back would take the neighbours too, which the last two loads would show.
    EXPECT_EQ(VOK_Resource_File::release_memory(p, size), 1);
    VOK_Resource_File::free_data(p, own);
    EXPECT_EQ(loaded(RESOURCE_BINA, 1), "one");
    EXPECT_EQ(loaded(RESOURCE_BINA, 3), "three");
}

// The parameter is passed on as read_mode: 0 maps the archive, 1 reads from the file. The last
// argument names the runs.
INSTANTIATE_TEST_SUITE_P(Modes, Archive_Test, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Read" : "Mapped"; });

// Runs outside the fixture because it concerns read mode alone, so it has to clear the archive
// list itself.
TEST(Resource_File, ReadModeShortReadGivesNull) {
    VOK_Resource_File::close_all();
    std::vector<uint8_t> a = small_archive();
    write_file("rf_shrink.drs", a);
    VOK_Resource_File::open_archive("rf_shrink.drs", "tkvf", "", 1);
    // The file shrinks after the directory was read: the data is no longer there.
    write_file("rf_shrink.drs", std::vector<uint8_t>(a.begin(), a.begin() + 160));
    EXPECT_EQ(loaded(RESOURCE_BINA, 1), "one"); // bytes 156..158 are still there
    // "three" starts at byte 162, beyond the 160 that remain, although the directory in memory
    // still lists it.
    EXPECT_EQ(loaded(RESOURCE_BINA, 3), "<missing>");
    VOK_Resource_File::close_all();
}
