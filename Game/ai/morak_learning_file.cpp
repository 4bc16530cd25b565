/*
 * Turns the learning data into a compressed file and back. Saving lays out the body as a flat run
 * of counts and records, compresses it in memory and then replaces the file on disk; loading reads
 * the whole file, inflates it and parses the body, and each stage can refuse with an error text.
 * The record writers and readers come in pairs that must agree field by field, since nothing in
 * the stream marks where a field begins. The byte sizes in the parser's count checks follow from
 * those layouts.
 */
#include "Game/ai/morak_learning_file.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/byte_source.h"
#include "Engine/foundation/deflate_decoder.h"
#include "Engine/foundation/deflate_encoder.h"
#include "Platform/file.h"

#include <algorithm>
#include <cstring>

// A record takes 39 bytes, the size the parser uses to check the seen count; a field added here
// must be added to morak_read_seen and to that number.
void morak_write_seen(VOK_Data_Out& out, const MORAK_Seen_Record& r) {
    out.i32(r.id);
    out.i16(r.type);
    out.i16(r.object_class);
    out.u8(r.x);
    out.u8(r.y);
    out.u8(r.z);
    out.u8(r.owner);
    out.i16(r.hit_points);
    out.i32(r.value);
    out.u8(r.flag);
    out.f32(r.damage);
    out.f32(r.interval);
    out.f32(r.range);
    out.u32(r.time_seen);
    out.i32(r.holds_units);
}

MORAK_Seen_Record morak_read_seen(VOK_Data_In& in) {
    MORAK_Seen_Record r;
    r.id = in.i32();
    r.type = in.i16();
    r.object_class = in.i16();
    r.x = in.u8();
    r.y = in.u8();
    r.z = in.u8();
    r.owner = in.u8();
    r.hit_points = in.i16();
    r.value = in.i32();
    r.flag = in.u8();
    r.damage = in.f32();
    r.interval = in.f32();
    r.range = in.f32();
    r.time_seen = in.u32();
    r.holds_units = in.i32();
    return r;
}

// The eight single bytes go out in one write, but the reader takes them one by one, so the array's
// order is the file's order. A record is 24 bytes.
void morak_write_event(VOK_Data_Out& out, const MORAK_Event_Record& e) {
    out.i32(e.used);
    const uint8_t b[8] = {e.kind, e.x0, e.y0, e.x1, e.y1, e.attacker, e.attacked, e.pad};
    out.write(b, sizeof b);
    out.i16(e.value);
    out.u8(e.flag);
    out.u8(e.pad2);
    out.u32(e.time);
    out.i32(e.extra);
}

MORAK_Event_Record morak_read_event(VOK_Data_In& in) {
    MORAK_Event_Record e;
    e.used = in.i32();
    e.kind = in.u8();
    e.x0 = in.u8();
    e.y0 = in.u8();
    e.x1 = in.u8();
    e.y1 = in.u8();
    e.attacker = in.u8();
    e.attacked = in.u8();
    e.pad = in.u8();
    e.value = in.i16();
    e.flag = in.u8();
    e.pad2 = in.u8();
    e.time = in.u32();
    e.extra = in.i32();
    return e;
}

// With the pad byte a record is 24 bytes, without it 23. The reader must be given the same
// with_pad, or every field after times_chosen shifts by one byte; the learning body uses true.
void morak_write_site(VOK_Data_Out& out, const MORAK_Site_Record& s, bool with_pad) {
    out.i32(s.id);
    out.u8(s.x);
    out.u8(s.y);
    out.u8(s.times_chosen);
    if (with_pad) out.u8(s.pad);
    out.i32(s.weighted_distance);
    out.u8(s.hold);
    out.u8(s.gone);
    out.u8(s.drop_distance);
    out.u8(s.kind);
    out.i32(s.drop_site);
    out.i32(s.danger_time);
}

MORAK_Site_Record morak_read_site(VOK_Data_In& in, bool with_pad) {
    MORAK_Site_Record s;
    s.id = in.i32();
    s.x = in.u8();
    s.y = in.u8();
    s.times_chosen = in.u8();
    s.pad = with_pad ? in.u8() : 0;
    s.weighted_distance = in.i32();
    s.hold = in.u8();
    s.gone = in.u8();
    s.drop_distance = in.u8();
    s.kind = in.u8();
    s.drop_site = in.i32();
    s.danger_time = in.i32();
    return s;
}

std::vector<uint8_t> morak_learning_body(const MORAK_Learning_Data& data) {
    Byte_Writer writer;
    VOK_Memory_Out out(writer);
    out.i32(data.width);
    out.i32(data.height);
    out.i32(static_cast<int32_t>(data.events.size()));
    for (const MORAK_Event_Record& e : data.events)
        morak_write_event(out, e);
    out.i32(static_cast<int32_t>(data.seen.size()));
    for (const MORAK_Seen_Record& r : data.seen)
        morak_write_seen(out, r);
    for (int k = 0; k < 4; ++k) {
        out.i32(data.site_capacity[k]);
        out.i32(data.site_count[k]);
        // The whole vector is written but its length is not: the parser reads site_capacity[k]
        // records, so sites[k] must hold exactly that many, unused slots included.
        for (const MORAK_Site_Record& s : data.sites[k])
            morak_write_site(out, s, true);
    }
    for (const std::vector<int32_t>* list : {&data.special, &data.defend}) {
        out.i32(static_cast<int32_t>(list->size()));
        for (int32_t id : *list)
            out.i32(id);
    }
    return writer.data();
}

// Builds into a local copy and moves it to the caller at the very end, so a refused body leaves
// data as it was.
bool morak_parse_learning_body(const uint8_t* body, size_t size, MORAK_Learning_Data& data,
                               std::string& error) {
    Byte_Reader reader(body, size);
    VOK_Memory_In in(reader);
    MORAK_Learning_Data d;
    // A stream that ran out takes precedence over the given text, which is why the calls right
    // after a failed read can pass an empty string.
    auto fail = [&](const char* what) {
        error = in.failed() ? "the file ends early" : what;
        return false;
    };
    d.width = in.i32();
    d.height = in.i32();
    if (in.failed()) return fail("");
    if (d.width < 1 || d.width > MORAK_InfAIModule::explore_size || d.height < 1 ||
        d.height > MORAK_InfAIModule::explore_size)
        return fail("a map size out of range");
    const int32_t events = in.i32();
    if (in.failed()) return fail("");
    // The count is held against the bytes left before anything is read: 10 events need 240. A
    // damaged count is thus refused before the loop grows the vector.
    if (events < 0 || events > MORAK_InfAIModule::event_capacity || !in.can_hold(events, 24))
        return fail("an event count out of range");
    for (int32_t i = 0; i < events; ++i)
        d.events.push_back(morak_read_event(in));
    const int32_t seen = in.i32();
    if (in.failed()) return fail("");
    if (seen < 0 || seen > MORAK_InfAIModule::seen_max || !in.can_hold(seen, 39))
        return fail("a seen-record count out of range");
    d.seen.reserve(static_cast<size_t>(seen));
    for (int32_t i = 0; i < seen; ++i)
        d.seen.push_back(morak_read_seen(in));
    for (int k = 0; k < 4; ++k) {
        const int32_t capacity = in.i32(), count = in.i32();
        if (in.failed()) return fail("");
        // Capacity, not count, is checked against the remaining bytes, because a record follows
        // for every slot; count only has to lie within 0 and capacity.
        if (capacity < 0 || capacity > MORAK_InfAIModule::site_max || count < 0 || count > capacity ||
            !in.can_hold(capacity, 24))
            return fail("a site capacity or count out of range");
        d.site_capacity[k] = capacity;
        d.site_count[k] = count;
        d.sites[k].reserve(static_cast<size_t>(capacity));
        for (int32_t i = 0; i < capacity; ++i)
            d.sites[k].push_back(morak_read_site(in, true));
    }
    for (std::vector<int32_t>* list : {&d.special, &d.defend}) {
        const int32_t n = in.i32();
        if (in.failed()) return fail("");
        if (n < 0 || n > MORAK_InfAIModule::seen_max || !in.can_hold(n, 4))
            return fail("an id list count out of range");
        for (int32_t i = 0; i < n; ++i)
            list->push_back(in.i32());
    }
    if (in.failed()) return fail("");
    // The body must end exactly with the second id list; leftover bytes mean the layout did not
    // match.
    if (reader.remaining() != 0) return fail("bytes after the last list");
    data = std::move(d);
    return true;
}

namespace {
// The encoder hands its output to a plain function: the buffer being filled is this thread's.
thread_local std::vector<uint8_t>* compress_target = nullptr;

int collect_output(const uint8_t* buffer, int length) {
    if (compress_target && length > 0)
        compress_target->insert(compress_target->end(), buffer, buffer + length);
    return 0;
}
} // namespace

// The output callback finds its destination through compress_target, so that is set before init
// and cleared before the local result is returned.
std::vector<uint8_t> morak_learning_compress(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> result;
    std::vector<uint8_t> state(static_cast<size_t>(VOK_Block_Compressor::state_size()));
    std::vector<uint8_t> buffer(65536);
    compress_target = &result;
    VOK_Block_Compressor::init(state.data(), 32, 2, 0, buffer.data(), static_cast<int>(buffer.size()),
                               collect_output);
    size_t pos = 0;
    // Input goes in pieces of 1 MiB, the final one flagged: 2.5 MiB makes three calls, exactly 2
    // MiB makes two. The test at the bottom lets an empty body still make one call, with length 0
    // and the last flag set.
    do {
        const size_t n = std::min<size_t>(body.size() - pos, 1u << 20);
        const bool last = pos + n == body.size();
        VOK_Block_Compressor::compress(state.data(), body.data() + pos, static_cast<int>(n), last ? 1 : 0);
        pos += n;
    } while (pos < body.size());
    VOK_Block_Compressor::end(state.data());
    compress_target = nullptr;
    return result;
}

// Inflates in rounds of at most 64 KiB until the decoder reports the end (-1) or bad data (-2).
// The lengths passed in are the space available and come back as the amounts used. body is only
// assigned on success.
bool morak_learning_inflate(const uint8_t* file, size_t size, std::vector<uint8_t>& body, std::string& error,
                            size_t max_body) {
    std::vector<uint8_t> state(static_cast<size_t>(inflate_state_size()), 0);
    std::vector<uint8_t> chunk(65536);
    std::vector<uint8_t> out;
    size_t consumed = 0;
    for (;;) {
        int in_len = static_cast<int>(size - consumed);
        int out_len = static_cast<int>(chunk.size());
        const int result = inflate_run(file, static_cast<int>(consumed), &in_len, chunk.data(), 0, &out_len,
                                       state.data(), 1);
        // Checked before appending, so the collected output never grows past max_body, however far
        // a small file would expand.
        if (out.size() + static_cast<size_t>(out_len) > max_body) {
            error = "the file's body is too large";
            return false;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + out_len);
        // The decoder may report more input than was left; clamping keeps consumed at or below
        // size, so the unsigned size - consumed cannot wrap in the next round.
        consumed +=
            static_cast<size_t>(in_len) > size - consumed ? size - consumed : static_cast<size_t>(in_len);
        if (result == -2) {
            error = "the file is not a compressed learning file";
            return false;
        }
        if (result == -1) break;
    }
    // Reaching the end is not enough: if the decoder had to run past the input to get there, the
    // file was cut short.
    if (inflate_overrun_at(state.data()) >= 0) {
        error = "the file ends early";
        return false;
    }
    body = std::move(out);
    return true;
}

bool morak_read_learning_file(const std::string& real_path, MORAK_Learning_Data& data, std::string& error) {
    const int handle = plat_open_regular(real_path.c_str(), plat_o_rdonly);
    if (handle < 0) {
        error = "the file cannot be opened";
        return false;
    }
    std::vector<uint8_t> file;
    bool read;
    {
        // The inner scope ends the source before its handle is closed. The result is tested only
        // after the close, so a failed read does not leak the handle.
        VOK_File_Source source(handle);
        read = source.read_rest(file, morak_learning_max_file);
    }
    plat_file_close(handle);
    if (!read) {
        error = "the file is too large or cannot be read";
        return false;
    }
    std::vector<uint8_t> body;
    if (!morak_learning_inflate(file.data(), file.size(), body, error)) return false;
    return morak_parse_learning_body(body.data(), body.size(), data, error);
}

// The body is built and compressed before the replacement begins. A failed write aborts it, so an
// incomplete file is never committed; the result of the commit is the result of the save.
bool morak_write_learning_file(const std::string& real_path, const MORAK_Learning_Data& data) {
    const std::vector<uint8_t> file = morak_learning_compress(morak_learning_body(data));
    const int handle = plat_replace_begin(real_path.c_str());
    if (handle < 0) return false;
    if (!file.empty() && !plat_file_write(handle, file.data(), file.size())) {
        plat_replace_abort(handle);
        return false;
    }
    return plat_replace_commit(handle);
}
