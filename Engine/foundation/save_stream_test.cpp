/*
 * Checks the load/save stream from outside: what it writes is compared byte for byte, inflated by
 * zlib as an independent decoder, and read back through the stream in pieces of other sizes. Small
 * helpers write and read whole stream files, so the tests vary only the header, the body and the
 * piece sizes. Later tests damage, cut, embed or enlarge such files and look at the error flags,
 * the bytes delivered and the size queries. The tests share one file name, the two error flags and
 * the compression switch, so they must run one after another in a folder, and a changed switch
 * must be put back.
 */
#include "Engine/foundation/deflate_test_data.h"
#include "Engine/foundation/save_stream.h"
#include "Platform/file.h"
#include "Platform/testing/test_process.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace save_stream_tests {

namespace {

using Bytes = std::vector<uint8_t>;
using namespace deflate_test;

// A relative name, so the file lands in the current directory. Tests that use it write it afresh
// before reading, and none relies on what another left there.
const char* const test_file = "save_stream_test.bin";

// Reads with stdio, not the stream, so a stream fault cannot hide itself. A missing file gives the
// same empty vector as an empty file; callers that index into the result check its size first.
Bytes file_bytes(const char* path) {
    Bytes b;
    if (FILE* f = std::fopen(path, "rb")) {
        // An int, because fgetc returns EOF outside the byte range: in a signed char the byte 0xFF
        // would look like the end of the file.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            b.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return b;
}

// Returns void because ASSERT_NE needs it. A failure there leaves only this helper, and the
// calling test runs on.
void put_file(const char* path, const Bytes& b) {
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    // The data pointer of an empty vector may be null, so nothing is passed to fwrite; the result
    // is then a file of length zero.
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Decodes a whole raw DEFLATE body. True only when the final block was reached and no input byte
// is left over, so trailing bytes fail as truncation does. On failure out may hold the part
// decoded so far.
bool zlib_inflate(const uint8_t* z, size_t n, Bytes& out) {
    z_stream s{};
    // Negative window bits tell zlib to expect bare DEFLATE, with no zlib header or checksum, and
    // 15 allows distances up to 32 KB.
    if (inflateInit2(&s, -15) != Z_OK) return false;
    out.clear();
    Bytes buf(1 << 16);
    s.next_in = const_cast<Bytef*>(z);
    s.avail_in = static_cast<uInt>(n);
    int r = Z_OK;
    // Z_OK means progress was made but the end is not reached. A body of 150000 bytes takes at
    // least three rounds, 65536, 65536 and 18928 bytes. Truncated input ends the loop too: once no
    // progress is possible inflate returns Z_BUF_ERROR.
    while (r == Z_OK) {
        s.next_out = buf.data();
        s.avail_out = static_cast<uInt>(buf.size());
        r = inflate(&s, Z_NO_FLUSH);
        out.insert(out.end(), buf.data(), buf.data() + (buf.size() - s.avail_out));
    }
    const bool ok = r == Z_STREAM_END && s.avail_in == 0;
    inflateEnd(&s);
    return ok;
}

// Writes a stream file: a raw header, then the body in pieces of the given sizes (cycled).
void write_stream(const Bytes& header, const Bytes& body, const std::vector<int>& pieces,
                  const char* path = test_file) {
    // The stream sets this flag but does not clear it, so an earlier test's failure would
    // otherwise show up in the check at the end.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    if (!header.empty()) VOK_Save_Stream::write_raw(fd, header.data(), static_cast<int>(header.size()));
    size_t pos = 0;
    // An empty body makes no write call at all, which leaves the encoder unstarted. The pieces
    // must be positive and the list not empty, or the loop would not advance or would divide by
    // zero.
    for (size_t i = 0; pos < body.size(); ++i) {
        // The last piece is cut to what remains: 200000 bytes in pieces of 4096 make 48 full
        // writes and one of 3392.
        const size_t n = std::min<size_t>(pieces[i % pieces.size()], body.size() - pos);
        VOK_Save_Stream::write(fd, body.data() + pos, static_cast<int>(n));
        pos += n;
    }
    // The file appears under its name only when close succeeds, so callers can read it only after
    // this point.
    EXPECT_EQ(VOK_Save_Stream::close(fd), 0);
    EXPECT_EQ(VOK_Save_Stream::write_error, 0);
}

// Reads the header and the body back with reads of the given sizes (cycled).
Bytes read_stream(size_t header_size, size_t body_size, const std::vector<int>& pieces,
                  Bytes* header = nullptr, const char* path = test_file) {
    const int fd = VOK_Save_Stream::open(path, plat_o_rdonly);
    // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
    EXPECT_GE(fd, 0);
    Bytes h(header_size);
    if (header_size) VOK_Save_Stream::read_raw(fd, h.data(), static_cast<int>(header_size));
    if (header) *header = h;
    Bytes body(body_size);
    size_t pos = 0;
    for (size_t i = 0; pos < body_size; ++i) {
        const size_t n = std::min<size_t>(pieces[i % pieces.size()], body_size - pos);
        VOK_Save_Stream::read(fd, body.data() + pos, static_cast<int>(n));
        pos += n;
    }
    // Close leaves read_error as the reads set it, so callers test the flag after this helper
    // returns. The next open clears it.
    EXPECT_EQ(VOK_Save_Stream::close(fd), 0);
    return body;
}

TEST(SaveStream, RoundTripsAndInflatesWithZlib) {
    struct Body {
        const char* name;
        Bytes data;
    };
    // Three sizes sit just below, at and just above the 64 KB window, where a wrong edge test
    // would lose or repeat a byte. The others cover several windows and data that compresses very
    // well or hardly at all.
    const Body bodies[] = {
        {"one byte", {9}},
        {"window minus one", record_bytes(65535)},
        {"window", record_bytes(65536)},
        {"window plus one", record_bytes(65537)},
        {"two windows", text_bytes(131072)},
        {"run of one byte", run_bytes(150000, 0)},
        {"random", random_bytes(90000)},
        {"mixed", mixed_bytes(400000)},
    };
    // Pieces smaller than, equal to and larger than a window. With 100000, the 131072-byte body
    // goes out as 100000 and 31072, so a single call must cross a window edge.
    const std::vector<std::vector<int>> write_splits = {{1, 2, 4, 4, 1, 2, 13, 700}, {100000}, {65536}, {3}};
    // The read sizes are independent of the write sizes, because piece boundaries are not part of
    // the format. The pair 65535 and 1 stops one byte short of the window's end and then takes
    // exactly that byte.
    const std::vector<std::vector<int>> read_splits = {{4, 1, 2, 4, 8, 333}, {70000}, {65536}, {65535, 1}};
    const Bytes header = {'H', 'D', 'R', 0, 1, 2, 3};
    for (const Body& b : bodies)
        for (size_t w = 0; w < write_splits.size(); ++w) {
            // Writing large bodies three bytes at a time would be slow. The limit still admits the
            // 65537-byte body, where the piece that starts at 65535 straddles the window edge.
            if (write_splits[w][0] == 3 && b.data.size() > 70000) continue;
            SCOPED_TRACE(std::string(b.name) + " write split " + std::to_string(w));
            write_stream(header, b.data, write_splits[w]);
            const Bytes file = file_bytes(test_file);
            // Fatal, because the ranges below are valid only if the file is longer than the
            // header.
            ASSERT_GT(file.size(), header.size());
            EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(header.size())), header);
            Bytes inflated;
            EXPECT_TRUE(zlib_inflate(file.data() + header.size(), file.size() - header.size(), inflated));
            EXPECT_EQ(inflated, b.data);
            for (const auto& split : read_splits) {
                Bytes h;
                const Bytes back = read_stream(header.size(), b.data.size(), split, &h);
                EXPECT_EQ(h, header);
                EXPECT_EQ(back, b.data);
                EXPECT_EQ(VOK_Save_Stream::read_error, 0);
            }
        }
}

TEST(SaveStream, EmptyBodies) {
    // No compressed write at all: the file is the raw header alone.
    write_stream({1, 2, 3}, {}, {1});
    EXPECT_EQ(file_bytes(test_file), (Bytes{1, 2, 3}));
    // A compressed write of nothing starts the encoder: the body is the empty final block.
    VOK_Save_Stream::write_error = 0;
    int fd = VOK_Save_Stream::create(test_file, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    // Even a length of zero starts the encoder, unlike write_stream with an empty body, so close
    // has a body to finish.
    VOK_Save_Stream::write(fd, "", 0);
    EXPECT_EQ(VOK_Save_Stream::close(fd), 0);
    // One bit for the final block, two for the fixed-code type and seven zero bits for the end
    // code make 10 bits, padded to two bytes.
    EXPECT_EQ(file_bytes(test_file), (Bytes{0x03, 0x00}));
    Bytes inflated;
    EXPECT_TRUE(zlib_inflate(Bytes{0x03, 0x00}.data(), 2, inflated));
    EXPECT_TRUE(inflated.empty());
    // Reading anything from an empty body is a read error.
    fd = VOK_Save_Stream::open(test_file, plat_o_rdonly);
    // Preset to a value other than zero, so the zero checked below must have been put there by the
    // read.
    uint8_t b = 0x55;
    VOK_Save_Stream::read(fd, &b, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    VOK_Save_Stream::close(fd);
}

TEST(SaveStream, ReadsPastTheEndGiveZerosAndTheError) {
    const Bytes body = text_bytes(70000);
    write_stream({}, body, {1000});
    const int fd = VOK_Save_Stream::open(test_file, plat_o_rdonly);
    Bytes got(body.size());
    VOK_Save_Stream::read(fd, got.data(), static_cast<int>(got.size()));
    EXPECT_EQ(got, body);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    // More than one window long, so the zero fill must cover a large request to its end and not
    // just the first part.
    Bytes more(100000, 0x55);
    VOK_Save_Stream::read(fd, more.data(), static_cast<int>(more.size()));
    EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    EXPECT_TRUE(std::all_of(more.begin(), more.end(), [](uint8_t v) { return v == 0; }));
    VOK_Save_Stream::close(fd);
    // The flag belongs to one stream: the next open clears it.
    const int again = VOK_Save_Stream::open(test_file, plat_o_rdonly);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    VOK_Save_Stream::close(again);
}

TEST(SaveStream, TruncatedOrDamagedBodiesAreReadErrors) {
    const Bytes header = {7, 7, 7, 7};
    const Bytes body = mixed_bytes(200000);
    write_stream(header, body, {4096});
    const Bytes good = file_bytes(test_file);
    struct Damage {
        const char* name;
        Bytes file;
        bool truncated;
    };
    std::vector<Damage> cases;
    // Offsets count from the file start and the header takes 4 bytes: 4 leaves no body at all, 5
    // leaves a single body byte, and the last case loses only the final byte.
    for (size_t keep : {size_t{4}, size_t{5}, good.size() / 3, good.size() - 1})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(keep)), true});
    Bytes bad_type = good;
    // Byte 4 is the first of the body. Its lowest bit marks the final block and the next two hold
    // the type, so 0x06 sets both type bits; DEFLATE reserves type 3 as an error.
    bad_type[4] |= 0x06; // first block type 3
    cases.push_back({"block type 3", bad_type, false});
    // (The body has no checksum: damage that still forms valid codes decodes to other bytes unnoticed.)
    for (const Damage& d : cases) {
        SCOPED_TRACE(std::string(d.name) + " " + std::to_string(d.file.size()));
        put_file(test_file, d.file);
        // The whole body and one byte more: a damaged file can never serve all of it.
        Bytes h;
        const Bytes back = read_stream(header.size(), body.size() + 1, {1, 2, 4, 4096}, &h);
        // Damage to the body must not spoil the header, which is complete in each of these files.
        EXPECT_EQ(h, header);
        EXPECT_EQ(VOK_Save_Stream::read_error, 1);
        if (d.truncated) {
            // What the body really produced is delivered as written; nothing after it is made up.
            size_t same = 0;
            // Finds the length of the correct prefix. The bound is the body's size because back is
            // one byte longer than body.
            while (same < body.size() && back[same] == body[same])
                ++same;
            EXPECT_TRUE(std::all_of(back.begin() + static_cast<long>(same), back.end(),
                                    [](uint8_t v) { return v == 0; }));
        }
    }
}

TEST(SaveStream, HeaderLongerThanTheFileIsRefused) {
    put_file(test_file, {1, 2, 3, 4, 5});
    const int fd = VOK_Save_Stream::open(test_file, plat_o_rdonly);
    ASSERT_GE(fd, 0);
    uint8_t h[10];
    std::fill(h, h + 10, 0xEE);
    VOK_Save_Stream::read_raw(fd, h, 10);
    EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    // The five bytes that exist are delivered and only the missing ones become zeros.
    EXPECT_EQ(Bytes(h, h + 10), (Bytes{1, 2, 3, 4, 5, 0, 0, 0, 0, 0}));
    VOK_Save_Stream::close(fd);
}

TEST(SaveStream, AttachReadsTheEmbeddedBodyOnly) {
    const Bytes header = {'S', 'C', 'N'};
    const Bytes body = record_bytes(80000);
    write_stream(header, body, {64});
    const Bytes stream = file_bytes(test_file);
    // The outer file is 1000 bytes of text, the whole stream, then 5000 unrelated bytes.
    Bytes big = text_bytes(1000);
    big.insert(big.end(), stream.begin(), stream.end());
    const Bytes after = random_bytes(5000);
    big.insert(big.end(), after.begin(), after.end());
    put_file(test_file, big);

    const int outer = plat_file_open(test_file, plat_open_mode::read_only);
    ASSERT_GE(outer, 0);
    // attach begins at the descriptor's current position, so the seek has to come before it.
    ASSERT_EQ(plat_file_seek(outer, 1000, 0), 1000);
    // The byte count covers the raw header as well as the compressed body.
    EXPECT_EQ(VOK_Save_Stream::attach(outer, static_cast<int>(stream.size())), outer);
    Bytes h(3);
    VOK_Save_Stream::read_raw(outer, h.data(), 3);
    EXPECT_EQ(h, header);
    Bytes got(body.size());
    VOK_Save_Stream::read(outer, got.data(), static_cast<int>(got.size()));
    EXPECT_EQ(got, body);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    uint8_t extra = 1;
    // The outer file still has 5000 bytes here, but they lie beyond the attached range and must
    // not be served.
    VOK_Save_Stream::read(outer, &extra, 1);
    EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    EXPECT_EQ(VOK_Save_Stream::close(outer), 0);
    // A failed open can thus be handed straight to attach and its result tested once.
    EXPECT_EQ(VOK_Save_Stream::attach(-1, 10), -1);
}

TEST(SaveStream, FailedWritesSetTheErrorAndEverythingStillRuns) {
    // On Linux this device refuses writes as if the disk were full. Systems without it skip the
    // test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create("/dev/full", plat_o_wronly, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write_raw(fd, "HDR", 3);
    EXPECT_EQ(VOK_Save_Stream::write_error, 1);
    // Cleared so that the next check can be satisfied only by the compressed path, not by the raw
    // write above.
    VOK_Save_Stream::write_error = 0;
    // Random bytes hardly compress, so 200000 of them produce more than a window of output and
    // reach the file before close.
    const Bytes body = random_bytes(200000);
    for (size_t pos = 0; pos < body.size(); pos += 1000)
        VOK_Save_Stream::write(fd, body.data() + pos, 1000);
    EXPECT_EQ(VOK_Save_Stream::write_error, 1); // the first full window failed to go out
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(VOK_Save_Stream::write_error, 1);
}

TEST(SaveStream, OtherDescriptorsAndMissingFiles) {
    EXPECT_LT(VOK_Save_Stream::open("no such folder\\no such file.bin", plat_o_rdonly), 0);
    write_stream({}, text_bytes(100), {100});
    const int fd = VOK_Save_Stream::open(test_file, plat_o_rdonly);
    uint8_t b[4] = {9, 9, 9, 9};
    // A number that is not the open stream's: the buffer is still zeroed and the flag set, so a
    // caller never works on stale bytes.
    VOK_Save_Stream::read(fd + 100, b, 4);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(VOK_Save_Stream::close(-5), -5);
}

TEST(SaveStream, WindowsPathsAreMapped) {
    const Bytes body = text_bytes(5000);
    write_stream({}, body, {5000}, ".\\save_stream_mapped.bin");
    // Written in lower case and read in upper case, so the test passes only if both the backslash
    // and the letter case are resolved.
    EXPECT_EQ(read_stream(0, body.size(), {5000}, nullptr, ".\\SAVE_STREAM_MAPPED.BIN"), body);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
}

TEST(SaveStream, CompressionSwitchOffMakesTransfersRaw) {
    // The switch is a static shared by the whole process. It must be back at 1 before the test
    // ends, or later tests would write and read raw bodies.
    VOK_Save_Stream::compressed = 0;
    const Bytes body = {'a', 'b', 'c', 'd'};
    write_stream({}, body, {4});
    EXPECT_EQ(file_bytes(test_file), body);
    EXPECT_EQ(read_stream(0, 4, {4}), body);
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    // Four bytes are there and the fifth is not, so raw reads past the end follow the same rule: a
    // zero and the error.
    EXPECT_EQ(read_stream(0, 5, {4, 1}), (Bytes{'a', 'b', 'c', 'd', 0}));
    EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    VOK_Save_Stream::compressed = 1;
}

} // namespace

TEST(SaveStream, CreateLeavesTheOldFileWholeUntilTheNewOneIsClosed) {
    const Bytes old = text_bytes(5000);
    put_file(test_file, old);
    // Over four windows of data that hardly compresses, so output has already left the encoder
    // when the old file is checked before close.
    const Bytes body = random_bytes(300000);
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(test_file, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write_raw(fd, "HDR", 3);
    VOK_Save_Stream::write(fd, body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(file_bytes(test_file), old); // interrupted here, the old file would be whole
    EXPECT_EQ(VOK_Save_Stream::close(fd), 0);
    EXPECT_EQ(VOK_Save_Stream::write_error, 0);
    const Bytes now = file_bytes(test_file);
    ASSERT_GT(now.size(), 3u);
    EXPECT_EQ(Bytes(now.begin(), now.begin() + 3), Bytes({'H', 'D', 'R'}));
    Bytes inflated;
    ASSERT_TRUE(zlib_inflate(now.data() + 3, now.size() - 3, inflated));
    EXPECT_EQ(inflated, body);
}

TEST(SaveStream, ASaveKilledMidwayLeavesNoFileOnceTheFolderIsSavedTo) {
    // Clears what an earlier run may have left, since the test counts the names in the folder.
    std::filesystem::remove_all("killed_saves");
    std::filesystem::create_directory("killed_saves");
    // A save killed before its close, in a process of its own.
    ASSERT_TRUE(test_in_killed_child([] {
        const int fd = VOK_Save_Stream::create("killed_saves\\one.ga1", plat_o_wronly | plat_o_creat, 0644);
        VOK_Save_Stream::write_raw(fd, "HDR", 3);
    }));
    auto names = [] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator("killed_saves"))
            out.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order.
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(names().size(), 1u);
    // rfind with position 0 is a starts-with test. Only the prefix is fixed; the rest of the name
    // is left open. The single entry also shows that one.ga1 itself was not created.
    EXPECT_EQ(names()[0].rfind("one.ga1.new-", 0), 0u) << names()[0];
    // The next save into the folder, of another name, clears it.
    const int fd = VOK_Save_Stream::create("killed_saves\\two.ga1", plat_o_wronly | plat_o_creat, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write_raw(fd, "HDR", 3);
    EXPECT_EQ(VOK_Save_Stream::close(fd), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"two.ga1"});
    std::filesystem::remove_all("killed_saves");
}

TEST(SaveStream, FromMemoryReadsAsFromTheFileAndRefusesEveryTruncation) {
    const Bytes header = {'H', 'D', 'R', 1};
    const Bytes body = record_bytes(150000);
    write_stream(header, body, {777});
    const Bytes file = file_bytes(test_file);
    ASSERT_FALSE(file.empty());

    // Whole: the same header and body as from the file.
    int fd = VOK_Save_Stream::open_memory(file.data(), static_cast<int>(file.size()));
    ASSERT_EQ(fd, VOK_Save_Stream::memory_descriptor);
    Bytes h(header.size()), got(body.size());
    VOK_Save_Stream::read_raw(fd, h.data(), static_cast<int>(h.size()));
    VOK_Save_Stream::read(fd, got.data(), static_cast<int>(got.size()));
    EXPECT_EQ(VOK_Save_Stream::read_error, 0);
    EXPECT_EQ(h, header);
    EXPECT_EQ(got, body);
    VOK_Save_Stream::write_error = 0;
    VOK_Save_Stream::write_raw(fd, "x", 1);
    EXPECT_EQ(VOK_Save_Stream::write_error, 1); // bytes in memory are only read
    EXPECT_EQ(VOK_Save_Stream::close(fd), 0);

    // Cut anywhere (in steps, to stay quick): never the whole body without the error.
    for (size_t cut = 0; cut < file.size(); cut += 1 + cut / 7) {
        fd = VOK_Save_Stream::open_memory(file.data(), static_cast<int>(cut));
        VOK_Save_Stream::read_raw(fd, h.data(), static_cast<int>(h.size()));
        VOK_Save_Stream::read(fd, got.data(), static_cast<int>(got.size()));
        EXPECT_EQ(VOK_Save_Stream::read_error, 1) << cut;
        VOK_Save_Stream::close(fd);
    }
    // A null pointer with a positive size and a negative size are both refused, and no stream is
    // opened.
    EXPECT_EQ(VOK_Save_Stream::open_memory(nullptr, 4), -1);
    EXPECT_EQ(VOK_Save_Stream::open_memory(file.data(), -1), -1);
}

TEST(SaveStream, AtEndOnlyWhereTheBodyAndTheFileEnd) {
    // Bodies of several sizes (one ending exactly on a 64 KB window), read to a given point.
    const Bytes body = mixed_bytes(65536 * 2);
    write_stream({}, body, {4096});
    const Bytes whole = file_bytes(test_file);
    Bytes with_junk = whole;
    with_junk.insert(with_junk.end(), {1, 2, 3, 4, 5});
    struct Case {
        const char* what;
        Bytes file;
        size_t read;
        bool at_end;
    };
    // Reading exactly 65536 bytes empties a window while the body goes on, so an empty window
    // alone must not count as the end. In the cut file the input is used up but the body is
    // unfinished, which is not an end either.
    const Case cases[] = {
        {"all read", whole, body.size(), true},
        {"one byte left", whole, body.size() - 1, false},
        {"one window left", whole, 65536, false},
        {"nothing read", whole, 0, false},
        {"bytes after the body", with_junk, body.size(), false},
        {"cut short", Bytes(whole.begin(), whole.end() - 3), body.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(test_file, c.file);
        const int fd = VOK_Save_Stream::open(test_file, plat_o_rdonly);
        ASSERT_GE(fd, 0);
        Bytes got(c.read);
        // With nothing to read no call is made, so at_end is asked before any transfer.
        if (c.read) VOK_Save_Stream::read(fd, got.data(), static_cast<int>(c.read));
        EXPECT_EQ(VOK_Save_Stream::at_end(fd), c.at_end);
        VOK_Save_Stream::close(fd);
    }
    // An empty body read from memory, and a descriptor that is not the stream's.
    write_stream({}, {}, {1});
    const Bytes empty = file_bytes(test_file);
    // No header and no body give zero bytes, and a stream of size 0 opens and is at its end at
    // once.
    const int mem = VOK_Save_Stream::open_memory(empty.data(), static_cast<int>(empty.size()));
    EXPECT_TRUE(VOK_Save_Stream::at_end(mem));
    // Flipping the lowest bit gives a number that is certain to differ from the stream's
    // descriptor.
    EXPECT_FALSE(VOK_Save_Stream::at_end(mem ^ 1));
    VOK_Save_Stream::close(mem);
}

TEST(SaveStream, AFileLargerThanAnyStreamIsRefusedUnread) {
    // A sparse file of 3 GB: the stream's sizes are ints, so no stream file is this large. It is
    // refused at the first read, before any of it is read into memory.
    {
        // resize_file needs an existing file, so an empty one is made first.
        std::FILE* f = std::fopen(test_file, "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // 3221225472 bytes, above the largest int, 2147483647. The ull suffix keeps the shift from
    // overflowing an int.
    std::filesystem::resize_file(test_file, 3ull << 30);
    const int fd = VOK_Save_Stream::open(test_file, plat_o_rdonly);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(VOK_Save_Stream::size(fd), int64_t{3} << 30);
    uint8_t b[8];
    VOK_Save_Stream::read(fd, b, 8);
    EXPECT_EQ(VOK_Save_Stream::read_error, 1);
    EXPECT_EQ(VOK_Save_Stream::size(fd), -1); // only before the first transfer
    VOK_Save_Stream::close(fd);
    // Removed so that no file of this apparent size stays in the folder.
    std::remove(test_file);
}

TEST(SaveStream, ReadableBoundNeverUndercountsAndStaysNearTheFileSize) {
    // Loaders weigh a count read from the body against this bound before they allocate: it must
    // never be below what is really left, and a small file must never promise gigabytes.
    const Bytes header = {'H', 1};
    const std::pair<const char*, Bytes> bodies[] = {
        {"run of one byte", run_bytes(300000, 7)}, {"random", random_bytes(90000)}, {"one byte", {9}}};
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        write_stream(header, body, {777});
        const int64_t file_size = static_cast<int64_t>(file_bytes(test_file).size());
        const int fd = VOK_Save_Stream::open(test_file, plat_o_rdonly);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(VOK_Save_Stream::readable_bound(fd ^ 1), -1);
        Bytes h(header.size());
        // The header goes first, as raw transfers must precede compressed ones.
        VOK_Save_Stream::read_raw(fd, h.data(), static_cast<int>(h.size()));
        Bytes piece(40000);
        // The 90000-byte body is read as 40000, 40000 and 10000. The exit test stands after the
        // checks, so a fourth round also checks the bound with nothing left.
        for (size_t pos = 0;; pos += piece.size()) {
            const int64_t bound = VOK_Save_Stream::readable_bound(fd);
            // min keeps the remainder at zero once pos has passed the end, as at 120000 for 90000
            // bytes.
            EXPECT_GE(bound, static_cast<int64_t>(body.size()) - static_cast<int64_t>(std::min(pos, body.size())));
            // DEFLATE expands at most 1032 to 1, 258 bytes from two bits. Two windows are allowed
            // on top for data already decoded, so a 100-byte file may promise at most 234272
            // bytes.
            EXPECT_LE(bound, file_size * 1032 + 2 * 65536);
            if (pos >= body.size()) break;
            VOK_Save_Stream::read(fd, piece.data(), static_cast<int>(std::min(piece.size(), body.size() - pos)));
        }
        EXPECT_EQ(VOK_Save_Stream::read_error, 0);
        EXPECT_EQ(VOK_Save_Stream::close(fd), 0);
    }
    std::remove(test_file);
}

} // namespace save_stream_tests
