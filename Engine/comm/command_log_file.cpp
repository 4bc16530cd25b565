/*
 * Keeps a recorded game in one file: a saved game, a log header, then records and snapshots of the
 * world in the order they happened. Opening for recording appends the header to an existing saved
 * game, and opening for replay checks that header and the chain of snapshot links before any
 * record is read. Writers and readers mirror each other field by field and share one file
 * position, so records must be asked for in the order they were written. A sequence counter and a
 * countdown to the next totals check run alike on both sides. Reading errors leave a code in
 * end_code_, and the snapshot functions reload the world and move the position to the records that
 * follow it.
 */
#include "Engine/comm/command_log_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Platform/byte_order.h"
#include "Platform/file.h"

namespace {

// Seven words make 28 bytes. A header whose third word is 2 or 3 carries an eighth, which
// open_for_replay reads separately.
constexpr int header_words = 7;
// These values are stored in the file as the first word of each record, so changing one makes
// existing recordings unreadable.
constexpr int type_totals = 0;
constexpr int type_command = 1;
constexpr int type_time = 2;
constexpr int type_view = 3;
constexpr int type_chat = 4;

// Tests the bits as a float without converting their value: 0x3F800000 is 1.0 and passes,
// 0x7F800000 is infinity and fails.
bool finite_bits(int32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return std::isfinite(f);
}

} // namespace

VOK_Command_Log_File::VOK_Command_Log_File() { snapshot_index.reserve(10); }

// Stopping the recording writes the header's position into the file, so a log destroyed while
// recording can still be replayed.
VOK_Command_Log_File::~VOK_Command_Log_File() {
    stop_recording();
    stop_replay();
}

// ---------------------------------------------------------------- low-level transfers

bool VOK_Command_Log_File::put_bytes(const void* data, size_t n) { return fd >= 0 && plat_file_write(fd, data, n); }

bool VOK_Command_Log_File::get_bytes(void* data, size_t n) { return fd >= 0 && plat_file_read(fd, data, n); }

// Words go out little-endian whatever the machine's own byte order.
bool VOK_Command_Log_File::put_i32(int32_t v) {
    uint8_t b[4];
    plat_store_le32(b, static_cast<uint32_t>(v));
    return put_bytes(b, 4);
}

bool VOK_Command_Log_File::get_i32(int32_t* v) {
    uint8_t b[4];
    if (!get_bytes(b, 4)) return false;
    *v = static_cast<int32_t>(plat_load_le32(b));
    return true;
}

// Begins a record with its type and, when the header's flag asks for it, the sequence byte. The
// payload must follow at once.
bool VOK_Command_Log_File::put_start(int type) {
    if (!put_i32(type)) return false;
    if (!sequence_flag) return true;
    // Counted up before writing: the first record carries 1, and 255 is followed by 0.
    sequence_byte = (sequence_byte + 1) & 0xFF;
    const uint8_t b = static_cast<uint8_t>(sequence_byte);
    return put_bytes(&b, 1);
}

// Turns a reader's result into the end code and hands the same result back, so a reader can fail
// in one return. A result of 0, the plain end of the file, clears the code; positive results other
// than the two named ones give 9012.
int VOK_Command_Log_File::read_failed(int result) {
    end_code_ = result == log_bad_sequence ? 9014 : result == log_totals_differ ? 9013 : result > 0 ? 9012 : 0;
    return result;
}

// Every reader begins here. On log_done the position stands at the payload and the counter has
// moved on; on log_other_type both are as before, so the caller can try another reader. A snapshot
// block also ends up as log_other_type, since its first word is its own end position, far above
// the record types; that leaves the position where load_snapshot expects it.
int VOK_Command_Log_File::take_start(int type) {
    if (!replaying) return log_not_replaying;
    const int64_t at = plat_file_tell(fd);
    int32_t t = 0;
    if (at < 0 || !get_i32(&t)) return read_failed(0); // the end of the file
    if (t != type) {
        plat_file_seek(fd, at, 0);
        return log_other_type;
    }
    if (!sequence_flag) return log_done;
    uint8_t b = 0;
    // The type was there but not its byte, so the record is cut short, which is an error and not a
    // normal end.
    if (!get_bytes(&b, 1)) return read_failed(log_bad_record);
    const int expected = (sequence_byte + 1) & 0xFF;
    // After a jump the counter takes the first byte it meets: the records there were numbered on.
    if (b != expected && !sequence_resync) return read_failed(log_bad_sequence);
    sequence_resync = false;
    sequence_byte = b;
    return log_done;
}

// ---------------------------------------------------------------- opening and closing

int VOK_Command_Log_File::open_file(const char* p, bool write) {
    if (!p || !*p) return -1;
    return plat_file_open(p, write ? plat_open_mode::read_write : plat_open_mode::read_only);
}

int VOK_Command_Log_File::open_for_recording(const char* p) {
    stop_recording();
    stop_replay();
    fd = open_file(p, true);
    if (fd < 0) return 0;
    const int64_t h = plat_file_size(fd);
    const int32_t zero = 0;
    // The saved game needs at least its two leading words, and positions are stored as 32-bit
    // values, hence the upper limit. The first word stays zero while recording; stop_recording
    // fills it in, and until then open_for_replay answers -1. The second seek returns to the end,
    // where the header goes.
    bool ok = h >= 8 && h < INT32_MAX - 4096 && plat_file_seek(fd, 0, 0) == 0 && put_i32(zero) &&
              plat_file_seek(fd, h, 0) == h;
    if (ok) {
        const int32_t words[header_words] = {
            log_version,
            default_interval,
            world && world->is_multiplayer() ? 1 : 0,
            world ? world->viewing_player() : 0,
            world ? world->reveal_map() : 0,
            world && world->check_command_line("LC_SEQUENCE") ? 1 : 0,
            0,
        };
        for (int32_t w : words)
            ok = ok && put_i32(w);
        // Taken from the words just written, so put_start numbers the records exactly as the
        // header tells a reader.
        sequence_flag = words[5];
        recorded_multiplayer = words[2];
        recorded_viewing_player = words[3];
        recorded_reveal_map = words[4];
    }
    if (!ok) {
        plat_file_close(fd);
        fd = -1;
        return 0;
    }
    header_position = h;
    header_size = 4 * header_words;
    sequence_byte = 0;
    sequence_resync = false;
    totals_countdown = totals_interval = default_interval;
    ignore_totals = 0;
    // Entry 0 stands for the saved game at the file's start, which counts as snapshot 0.
    snapshot_index.assign(1, 0);
    snapshot_number_ = 0;
    current_snapshot = previous_snapshot = next_snapshot = 0;
    path.assign(p, std::min<size_t>(std::strlen(p), 260));
    recording = 2;
    return 1;
}

int VOK_Command_Log_File::open_for_replay(const char* p) {
    stop_recording();
    stop_replay();
    end_code_ = 0;
    fd = open_file(p, false);
    if (fd < 0) return 0;
    // stop_replay does nothing until replaying is set, so every refusal has to close the file
    // itself.
    const auto refuse = [this](int result) {
        plat_file_close(fd);
        fd = -1;
        return result;
    };
    file_size = plat_file_size(fd);
    int32_t h = 0, first_link = 0;
    if (file_size < 8 || !get_i32(&h) || !get_i32(&first_link)) return refuse(0);
    // A zero here is what open_for_recording leaves until the recording is stopped, so this case
    // has its own result.
    if (h <= 0) return refuse(-1);
    // The header lies past the saved game's start and inside the file.
    if (h <= 8 || static_cast<int64_t>(h) + 4 * header_words > file_size) return refuse(log_refused);
    if (plat_file_seek(fd, h, 0) != h) return refuse(0);
    int32_t w[header_words];
    for (int32_t& v : w)
        if (!get_i32(&v)) return refuse(0);
    const int32_t multiplayer = w[2];
    if (w[0] != log_version || w[1] < 1 || w[1] > 1000000 || multiplayer < 0 || multiplayer > 3 || w[3] < 0 ||
        w[3] > 8 || (w[5] != 0 && w[5] != 1))
        return refuse(log_refused);
    totals_interval = totals_countdown = w[1];
    ignore_totals = 0;
    // Values 2 and 3 mark a header with an eighth word, the countdown to its first totals. Further
    // down 2 is read as multiplayer and 3 as single player.
    if (multiplayer >= 2) {
        // The older headers' untrusted totals and their countdown's starting value.
        int32_t countdown = 0;
        if (!get_i32(&countdown)) return refuse(log_refused);
        if (countdown < 1 || countdown > 1000000) return refuse(log_refused);
        totals_countdown = countdown;
        // The totals of such a file are still read, to get past them, but compared only when the
        // command line asks for it.
        ignore_totals = world && world->check_command_line("DONTIGNORESYNC") ? 0 : 1;
    }
    header_position = h;
    header_size = plat_file_tell(fd) - h;
    recorded_multiplayer = multiplayer == 2 ? 1 : multiplayer == 3 ? 0 : multiplayer;
    recorded_viewing_player = w[3];
    recorded_reveal_map = w[4];
    sequence_flag = w[5];
    sequence_byte = 0;
    sequence_resync = false;
    // The chain: every block past the log header, rising, its two words inside the file.
    snapshot_index.assign(1, 0);
    // Each link must lie at least 8 bytes beyond the one before, which also guarantees that the
    // walk ends. With the header at 1000 and 28 bytes long, the first link may be 1028 at the
    // lowest and the next 1036.
    int64_t lowest = header_position + header_size;
    for (int64_t link = first_link; link != 0;) {
        if (link < lowest || link + 8 > file_size) return refuse(log_refused);
        snapshot_index.push_back(link);
        int32_t next = 0;
        if (plat_file_seek(fd, link + 4, 0) != link + 4 || !get_i32(&next)) return refuse(0);
        lowest = link + 8;
        link = next;
    }
    snapshot_number_ = 0;
    current_snapshot = previous_snapshot = 0;
    next_snapshot = snapshot_index.size() > 1 ? snapshot_index[1] : 0;
    // Walking the chain moved the position; the first record follows the header.
    if (plat_file_seek(fd, header_position + header_size, 0) < 0) return refuse(0);
    path.assign(p, std::min<size_t>(std::strlen(p), 260));
    replaying = 2;
    return 1;
}

// Does nothing when not recording, so it can be called at any time.
void VOK_Command_Log_File::stop_recording() {
    if (!recording) return;
    recording = 0;
    if (fd >= 0) {
        // This word makes the file replayable, so it must be written before the file is closed.
        if (plat_file_seek(fd, 0, 0) == 0) put_i32(static_cast<int32_t>(header_position));
        plat_file_close(fd);
    }
    fd = -1;
    sequence_byte = 0;
    recorded_multiplayer = 0;
    snapshot_index.clear();
    snapshot_number_ = 0;
    current_snapshot = previous_snapshot = next_snapshot = 0;
}

void VOK_Command_Log_File::stop_replay() {
    if (!replaying) return;
    replaying = 0;
    if (fd >= 0) plat_file_close(fd);
    fd = -1;
    sequence_byte = 0;
    recorded_multiplayer = 0;
    snapshot_index.clear();
    snapshot_number_ = 0;
    current_snapshot = previous_snapshot = next_snapshot = 0;
}

// ---------------------------------------------------------------- records

int VOK_Command_Log_File::write_command(const uint8_t* command, int size, uint32_t world_time) {
    if (!recording) return log_not_recording;
    // The same limits as in read_command, so nothing is written that a replay would refuse.
    if (!command || size < 1 || size > max_command_size) return log_bad_record;
    const bool ok = put_start(type_command) && put_i32(size) && put_bytes(command, static_cast<size_t>(size)) &&
                    put_i32(static_cast<int32_t>(world_time));
    return ok ? log_done : 0;
}

int VOK_Command_Log_File::read_command(std::vector<uint8_t>* command, uint32_t* world_time) {
    const int r = take_start(type_command);
    if (r != log_done) return r;
    int32_t n = 0, t = 0;
    // The size is checked before the buffer is made, so a damaged length cannot ask for a huge
    // allocation.
    if (!get_i32(&n) || n < 1 || n > max_command_size) return read_failed(log_bad_record);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (!get_bytes(bytes.data(), bytes.size()) || !get_i32(&t)) return read_failed(log_bad_record);
    // The caller's values are replaced only once the whole record has been read.
    if (command) *command = std::move(bytes);
    if (world_time) *world_time = static_cast<uint32_t>(t);
    return log_done;
}

// Writes six words: a zero, the three totals, another zero and the world time. read_totals
// compares the second to fourth and the sixth.
int VOK_Command_Log_File::write_totals() {
    int32_t t[3] = {};
    if (world) world->totals(&t[0], &t[1], &t[2]);
    const int32_t now = world ? static_cast<int32_t>(world->world_time()) : 0;
    const bool ok = put_start(type_totals) && put_i32(0) && put_i32(t[0]) && put_i32(t[1]) && put_i32(t[2]) &&
                    put_i32(0) && put_i32(now);
    return ok ? log_done : 0;
}

// Writes one step and, when the countdown runs out, a totals record right behind it. With an
// interval of 3, the totals follow the third, sixth and ninth steps.
int VOK_Command_Log_File::write_time(uint32_t tick_or_time, uint32_t previous) {
    if (!recording) return log_not_recording;
    bool ok = put_start(type_time);
    if (full_times)
        ok = ok && put_i32(static_cast<int32_t>(tick_or_time)) && put_i32(static_cast<int32_t>(previous)) &&
             put_i32(0);
    else
        ok = ok && put_i32(static_cast<int32_t>(tick_or_time));
    if (!ok) return 0;
    if (--totals_countdown > 0) return log_done;
    totals_countdown = totals_interval;
    return write_totals();
}

// Called only when the countdown says totals are due, so another record type or the end of the
// file means a damaged recording. The world must be in the state it had when the totals were
// written.
int VOK_Command_Log_File::read_totals(uint32_t expected_time) {
    const int r = take_start(type_totals);
    if (r == log_other_type || r == 0) return read_failed(log_bad_record); // the totals are due here
    if (r != log_done) return r;
    int32_t v[6];
    for (int32_t& x : v)
        if (!get_i32(&x)) return read_failed(log_bad_record);
    if (ignore_totals || !world) return log_done;
    int32_t t[3] = {};
    world->totals(&t[0], &t[1], &t[2]);
    if (v[1] != t[0] || v[2] != t[1] || v[3] != t[2] || static_cast<uint32_t>(v[5]) != expected_time)
        return read_failed(log_totals_differ);
    return log_done;
}

int VOK_Command_Log_File::read_time(uint32_t* a, uint32_t* b, uint32_t* c) {
    const int r = take_start(type_time);
    if (r != log_done) return r;
    int32_t v[3] = {};
    uint32_t expected_time = 0;
    if (full_times) {
        for (int32_t& x : v)
            if (!get_i32(&x)) return read_failed(log_bad_record);
        expected_time = static_cast<uint32_t>(v[0]);
    } else {
        if (!get_i32(&v[0])) return read_failed(log_bad_record);
        if (v[0] < 0 || static_cast<uint32_t>(v[0]) > max_tick) return read_failed(log_bad_record);
        // The totals hold the world time at their writing, so the step is added to the present
        // time: without full_times, read_time must run before the world's clock takes this step.
        expected_time = (world ? world->world_time() : 0) + static_cast<uint32_t>(v[0]);
    }
    // Set before the totals are checked, so the caller has the times even when the result is
    // log_totals_differ.
    if (a) *a = static_cast<uint32_t>(v[0]);
    if (b) *b = static_cast<uint32_t>(v[1]);
    if (c) *c = static_cast<uint32_t>(v[2]);
    if (--totals_countdown > 0) return log_done;
    // Restarted just as in write_time; if the two ever differed, the reader would look for totals
    // in the wrong place.
    totals_countdown = totals_interval;
    return read_totals(expected_time);
}

int VOK_Command_Log_File::write_view(int32_t x_bits, int32_t y_bits, int player) {
    if (!recording) return log_not_recording;
    return put_start(type_view) && put_i32(x_bits) && put_i32(y_bits) && put_i32(player) ? log_done : 0;
}

int VOK_Command_Log_File::read_view(int32_t* x_bits, int32_t* y_bits, int* player) {
    const int r = take_start(type_view);
    if (r != log_done) return r;
    int32_t x = 0, y = 0, p = 0;
    // Infinite or NaN coordinates and players outside 0 to 8 are refused before they can reach the
    // view.
    if (!get_i32(&x) || !get_i32(&y) || !get_i32(&p) || !finite_bits(x) || !finite_bits(y) || p < 0 || p > 8)
        return read_failed(log_bad_record);
    if (x_bits) *x_bits = x;
    if (y_bits) *y_bits = y;
    if (player) *player = p;
    return log_done;
}

int VOK_Command_Log_File::write_chat(int player, const char* text) {
    if (!recording) return log_not_recording;
    if (!text || !*text) return log_other_type;
    // A line longer than a reader takes is cut.
    const size_t length = std::min<size_t>(std::strlen(text), max_chat_size - 1);
    const uint8_t zero = 0;
    // The stored length counts the closing zero: "hi" is written as 3 and three bytes.
    const bool ok = put_start(type_chat) && put_i32(player) && put_i32(static_cast<int32_t>(length + 1)) &&
                    put_bytes(text, length) && put_bytes(&zero, 1);
    return ok ? log_done : 0;
}

int VOK_Command_Log_File::read_chat(std::string* text, int* player) {
    const int r = take_start(type_chat);
    if (r != log_done) return r;
    int32_t p = 0, n = 0;
    if (!get_i32(&p) || !get_i32(&n) || n < 1 || n > max_chat_size) return read_failed(log_bad_record);
    std::string bytes(static_cast<size_t>(n), '\0');
    // The last byte must be the closing zero; the text handed out ends at the first zero, even if
    // that comes earlier.
    if (!get_bytes(bytes.data(), bytes.size()) || bytes.back() != '\0') return read_failed(log_bad_record);
    if (text) text->assign(bytes.c_str());
    if (player) *player = p;
    return log_done;
}

// ---------------------------------------------------------------- snapshots

int VOK_Command_Log_File::record_snapshot() {
    if (!recording || !world) return 0;
    // The block goes at the end of the file. Its position is first written into the second word of
    // the current snapshot, or of the file itself while current_snapshot is 0, which extends the
    // chain.
    const int64_t a = plat_file_seek(fd, 0, 2);
    std::vector<uint8_t> body;
    const int32_t zero = 0;
    bool ok = a > 0 && a < INT32_MAX && plat_file_seek(fd, current_snapshot + 4, 0) == current_snapshot + 4 &&
              put_i32(static_cast<int32_t>(a)) && world->save_world(&body);
    const int64_t end = a + 8 + static_cast<int64_t>(body.size());
    // The two words are written as zeros to hold their place, then the first is replaced by the
    // block's end. The zero left in the second marks the last link. The final seek puts the
    // position at the block's start, where load_snapshot begins reading.
    ok = ok && end < INT32_MAX && plat_file_seek(fd, a, 0) == a && put_i32(zero) && put_i32(zero) &&
         put_bytes(body.data(), body.size()) && plat_file_seek(fd, a, 0) == a &&
         put_i32(static_cast<int32_t>(end)) && plat_file_seek(fd, a, 0) == a;
    if (!ok) {
        stop_recording();
        return 0;
    }
    // The recorder goes on from the world as the snapshot gives it back, exactly as a replay will.
    return load_snapshot(0);
}

// Loads the snapshot at the current file position, so callers seek there first. Any failure past
// the first check ends recording or replay, since the world may already have been cleared.
int VOK_Command_Log_File::load_snapshot(int backwards) {
    if ((!recording && !replaying) || !world) return 0;
    const auto fail = [this]() {
        end_code_ = 9012;
        stop_replay();
        stop_recording();
        return 0;
    };
    const int64_t p = plat_file_tell(fd);
    const int64_t size = plat_file_size(fd);
    if (p < 0 || size < 0) return fail();
    int64_t body_at = p + 8, body_end = 0, resume = 0, next = 0;
    int32_t words[2] = {};
    if (plat_file_seek(fd, p, 0) != p || !get_i32(&words[0]) || !get_i32(&words[1])) return fail();
    if (p == 0) {
        // The file's start: the saved game runs to the log header; the records follow that.
        body_end = header_position;
        resume = header_position + header_size;
    } else {
        // The records go on right behind the body. For a snapshot just recorded that is the end of
        // the file, so recording continues by appending.
        body_end = resume = words[0];
    }
    next = words[1];
    // An empty body, a body running past the file and a next link pointing back into this block
    // are all refused.
    if (body_end <= body_at || body_end > size || (next != 0 && (next < resume || next + 8 > size))) return fail();
    std::vector<uint8_t> body(static_cast<size_t>(body_end - body_at));
    if (!get_bytes(body.data(), body.size())) return fail();
    int player = 0;
    float x = 0.0f, y = 0.0f;
    // Fetched before loading replaces the world, and put back at the end, so the viewer keeps its
    // place.
    world->get_view(&player, &x, &y);
    if (!world->load_world(body.data(), body.size())) return fail();
    if (plat_file_seek(fd, resume, 0) != resume) return fail();
    if (backwards) {
        // Stays at 0 when already there. Going back from snapshot 2 gives number 1, with entry 0
        // as the previous one and entry 2 as the next.
        if (snapshot_number_ > 0) --snapshot_number_;
        const size_t n = static_cast<size_t>(snapshot_number_);
        current_snapshot = n < snapshot_index.size() ? snapshot_index[n] : 0;
        previous_snapshot = n > 0 && n - 1 < snapshot_index.size() ? snapshot_index[n - 1] : 0;
        next_snapshot = n + 1 < snapshot_index.size() ? snapshot_index[n + 1] : 0;
    } else {
        ++snapshot_number_;
        previous_snapshot = current_snapshot;
        current_snapshot = p;
        const size_t n = static_cast<size_t>(snapshot_number_);
        // While recording the index grows by one here; in a replay the entry is already there from
        // opening.
        if (n >= snapshot_index.size()) snapshot_index.resize(n + 1, p);
        snapshot_index[n] = p;
        next_snapshot = next;
    }
    // A recording passes through here after each snapshot too, so both sides count afresh from the
    // same record.
    totals_countdown = totals_interval;
    world->set_view(player, x, y);
    return 1;
}

// From snapshot 0 or 1 this goes to the file's start, since previous_snapshot is 0 for both.
int VOK_Command_Log_File::step_back() {
    if (!replaying || plat_file_seek(fd, previous_snapshot, 0) != previous_snapshot) return 0;
    sequence_resync = sequence_flag != 0;
    return load_snapshot(1);
}

int VOK_Command_Log_File::step_forward() {
    // A next link of 0 means there is no later snapshot, and nothing changes.
    if (!replaying || next_snapshot <= 0 || plat_file_seek(fd, next_snapshot, 0) != next_snapshot) return 0;
    sequence_resync = sequence_flag != 0;
    return load_snapshot(0);
}

int VOK_Command_Log_File::load_start() {
    if ((!recording && !replaying) || plat_file_seek(fd, 0, 0) != 0) return 0;
    // With the number at 0 the backwards branch cannot go lower and sets the neighbours for the
    // start: no previous snapshot, and entry 1 as the next if there is one.
    snapshot_number_ = 0;
    return load_snapshot(1);
}
