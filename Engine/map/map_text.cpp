// The development text tables of the map: terrains, borders and terrain objects. They are read as
// whitespace-separated words in the order of their lines; a refused line takes its dependent lines
// with it, so one bad terrain never shifts the lines of the next.
#include "Engine/foundation/file.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/map/map.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Turns the text tables into entries of the map's terrains and borders arrays. The reader hands
// out one word at a time and remembers whether it stopped on a malformed word or just ran out of
// text. The terrain and border functions first disable their old entries, then read a line's fixed
// columns into locals, check them and only then overwrite the entry the line names. The object
// table is appended to terrains that are already enabled, so it has to be read after the terrain
// table. Words carry no line marks, so each column must be consumed even when its line is refused.
class VOK_Map_Text_Reader {
  public:
    // Only a reference to the text is kept, so the string must outlive the reader and stay
    // unchanged while it reads.
    explicit VOK_Map_Text_Reader(const std::string& text) : text_(text) {}

    // The next word; false at the end.
    bool word(std::string& out) {
        while (pos_ < text_.size() && is_space(text_[pos_]))
            ++pos_;
        // Trailing blanks end here too, so a final newline does not produce an empty word.
        if (pos_ >= text_.size()) return false;
        const size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_]))
            ++pos_;
        out.assign(text_, start, pos_ - start);
        return true;
    }
    // A whole number; false at the end or for a word that is not one (reading stops there, as
    // formatted input does).
    bool number(long& out) {
        std::string w;
        if (!word(w)) return false;
        char* end = nullptr;
        // strtol reports a value too large for long only through errno and never resets it, so it
        // is cleared first.
        errno = 0;
        out = std::strtol(w.c_str(), &end, 10);
        // A word must be used up entirely: "12" passes, while "12a" or "1.5" sets failed_. Callers
        // use that flag to tell a bad word from the end of the text, as both return false.
        if (!end || *end || errno) return (failed_ = true, false);
        return true;
    }
    // Values outside 16 bits are clamped, not refused: 40000 becomes 32767. Only a word that
    // overflows long itself fails, in number.
    bool int16(int16_t& out) {
        long v;
        if (!number(v)) return false;
        out = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        return true;
    }
    // The clamp matters where long has 64 bits. Where it has 32, number already refuses larger
    // values through errno.
    bool int32(int32_t& out) {
        long v;
        if (!number(v)) return false;
        out = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        return true;
    }
    // The whole word must be a number, as in number, but errno is not consulted, so a range error
    // does not refuse the word.
    bool real(float& out) {
        std::string w;
        if (!word(w)) return false;
        char* end = nullptr;
        out = std::strtof(w.c_str(), &end);
        if (!end || *end) return (failed_ = true, false);
        return true;
    }
    // A name into a fixed field: underscores become blanks; a name that does not fit is refused.
    bool name(char* field, size_t width, bool& too_long, std::string& seen) {
        if (!word(seen)) return false;
        // One byte of the field stays free for the closing zero, so a field of 17 bytes takes at
        // most 16 characters.
        too_long = seen.size() >= width;
        // Still true, because the word was consumed and the columns after it can be read in step.
        // The field is left untouched and the caller refuses the line through too_long, quoting
        // the word from seen.
        if (too_long) return true;
        std::memset(field, 0, width);
        for (size_t i = 0; i < seen.size(); ++i)
            field[i] = seen[i] == '_' ? ' ' : seen[i];
        return true;
    }
    // Stops quietly at the end of the text and never sets failed_, since the skipped words are not
    // parsed.
    void skip_words(long n) {
        std::string w;
        for (long i = 0; i < n && word(w); ++i) {
        }
    }
    bool failed() const { return failed_; }

  private:
    // A fixed set of blanks, independent of the locale and well defined for negative char values,
    // which std::isspace is not.
    static bool is_space(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }
    const std::string& text_;
    size_t pos_ = 0;
    // Once set it is never cleared, so a caller can ask after the whole chain of reads has
    // stopped.
    bool failed_ = false;
};

namespace {

bool read_text_file(const char* name, std::string& out) {
    if (!name || !*name) return false;
    VOK_File f;
    if (!VOK_File::exists(name) || !f.open(name)) return false;
    // The tables are a few hundred kilobytes at most.
    if (f.size < 0 || f.size > (int64_t(16) << 20)) return false;
    // The size limit above also keeps the later cast to int in range.
    out.resize(size_t(f.size));
    // An empty file counts as read. The table functions then return false because the leading
    // number is missing.
    return out.empty() || f.read(out.data(), static_cast<int>(out.size()));
}

void note(std::string* messages, const std::string& text) {
    if (messages) *messages += text + "\n";
}

// Whether every first frame of the pairs (a running sum of a x b) fits the table's 16-bit field. The
// sums run in 64 bits: 32767 x 32767 pairs overflow an int after three.
bool frames_fit(const int16_t (*pairs)[2], int count, int64_t& running) {
    for (int i = 0; i < count; ++i) {
        // Tested before the addition, because a pair's first frame is the sum of the pairs before
        // it. With 8 x 10 and then 2 x 5 the first frames are 0 and 80; the total of 90 is left in
        // running, and the total after the very last pair may exceed 16 bits, as no frame starts
        // there.
        if (running < INT16_MIN || running > INT16_MAX) return false;
        running += int64_t(pairs[i][0]) * pairs[i][1];
    }
    return true;
}

// The cast relies on frames_fit having accepted the same pairs from the same starting sum. The sum
// is left in running so that a further call can carry on from it.
void set_frames(VOK_Frame_Entry* frames, int count, int64_t& running) {
    for (int i = 0; i < count; ++i) {
        frames[i].first_frame = static_cast<int16_t>(running);
        running += int64_t(frames[i].a) * frames[i].b;
    }
}

} // namespace

bool VOK_Map::read_terrain_table(const char* file_name) {
    // Done before the file is opened, so a missing or unreadable file leaves no terrain enabled.
    for (VOK_Terrain_Type& t : terrains)
        t.enabled = 0;
    std::string text;
    if (!read_text_file(file_name, text)) return false;
    return read_terrain_table_text(text);
}

// Returns false if the count is missing or a word is malformed; lines stored before that stay in
// place. A text that ends early, even in the middle of a line, is accepted with what was read so
// far.
bool VOK_Map::read_terrain_table_text(const std::string& text, std::string* messages) {
    for (VOK_Terrain_Type& t : terrains)
        t.enabled = 0;
    VOK_Map_Text_Reader in(text);
    int16_t count = 0;
    if (!in.int16(count)) return false;
    // Only the stored count is limited to the table size. The loop below uses the count as
    // written, and a negative one reads no lines.
    terrain_count = count < 0 ? 0 : count > map_terrain_count ? int16_t(map_terrain_count) : count;
    for (int line = 0; line < count; ++line) {
        // The line is collected in a separate entry, so a refused line leaves the table as it was.
        VOK_Terrain_Type t;
        int16_t number = 0, unused = 0, colour = 0, colour2 = 0, colour1 = 0, sound = 0, byte12 = 0,
                substitute = 0;
        int16_t c19 = 0, c20 = 0, c21 = 0, c22 = 0, pairs = 0;
        bool name_long = false, file_long = false;
        std::string name_seen, file_seen;
        // The order of this chain is the order of the columns, and evaluation stops at the first
        // read that fails.
        if (!in.int16(number) || !in.name(t.name, sizeof t.name, name_long, name_seen) ||
            !in.name(t.shape_file, sizeof t.shape_file, file_long, file_seen) || !in.int32(t.shape_id) ||
            !in.int32(t.blend_priority) || !in.int32(t.blend_type) || !in.int16(unused) ||
            !in.int16(colour) || !in.int16(colour2) || !in.int16(colour1) || !in.int16(sound) ||
            !in.int16(byte12) || !in.int16(t.view_value) || !in.real(t.view_float_1) ||
            !in.real(t.view_float_2) || !in.int16(substitute) || !in.int16(t.view_column_17) ||
            !in.int16(t.view_column_18) || !in.int16(c19) || !in.int16(c20) || !in.int16(c21) ||
            !in.int16(c22) || !in.int16(pairs))
            return !in.failed();
        int16_t frames[19][2] = {};
        for (auto& f : frames)
            if (!in.int16(f[0]) || !in.int16(f[1])) return !in.failed();
        const long pair_count = pairs < 0 ? 0 : pairs;
        std::string why;
        if (number < 0 || number >= map_terrain_count)
            why = "terrain number " + std::to_string(number) + " is not 0 to 54";
        else if (name_long)
            why = "terrain " + std::to_string(number) + ": name \"" + name_seen +
                  "\" is longer than 16 characters";
        else if (file_long)
            why = "terrain " + std::to_string(number) + ": shape file \"" + file_seen +
                  "\" is longer than 16 characters";
        else if (substitute < -1 || substitute >= map_terrain_count)
            why = "terrain " + std::to_string(number) + ": substitute " + std::to_string(substitute) +
                  " is not -1 to 54";
        else if (int64_t sum = 0; !frames_fit(frames, 19, sum))
            why = "terrain " + std::to_string(number) + ": frame counts add up past 32767";
        // All fixed columns have been read by now, so the next word is the first of the border
        // pairs, whichever check failed.
        if (!why.empty()) {
            // The line and everything that belongs to it are skipped.
            note(messages, why);
            // Each pair is two words, the other terrain and the border, so 3 pairs skip 6 words.
            in.skip_words(2 * pair_count);
            continue;
        }
        // The number in the line picks the entry, not the line's position, so a repeated number
        // replaces the earlier line.
        VOK_Terrain_Type& dst = terrains[number];
        // Object entries come only from the terrain object table; the shape and sound are linked later.
        const int16_t keep_count = dst.object_count;
        int16_t keep_types[terrain_object_limit], keep_amounts[terrain_object_limit];
        uint8_t keep_place[terrain_object_limit];
        std::memcpy(keep_types, dst.object_types, sizeof keep_types);
        std::memcpy(keep_amounts, dst.object_amounts, sizeof keep_amounts);
        std::memcpy(keep_place, dst.object_placement, sizeof keep_place);
        VOK_Shape* keep_shape = dst.shape;
        // Replaces the whole entry, border_with included, which is why the members filled
        // elsewhere were saved first.
        dst = t;
        dst.shape = keep_shape;
        dst.object_count = keep_count;
        std::memcpy(dst.object_types, keep_types, sizeof keep_types);
        std::memcpy(dst.object_amounts, keep_amounts, sizeof keep_amounts);
        std::memcpy(dst.object_placement, keep_place, sizeof keep_place);
        dst.enabled = 1;
        // Byte columns keep only the low eight bits: 300 is stored as 44 and -1 as 255.
        dst.map_color = static_cast<uint8_t>(colour);
        dst.map_color_2 = static_cast<uint8_t>(colour2);
        dst.map_color_1 = static_cast<uint8_t>(colour1);
        dst.sound_number = sound;
        // A number outside the sound list, or no list at all, gives no sound, while sound_number
        // keeps the value as read.
        dst.sound = sound >= 0 && sound < text_sound_count_ && text_sounds_ ? text_sounds_[sound] : nullptr;
        dst.view_bytes[0] = static_cast<uint8_t>(c19);
        dst.view_bytes[1] = static_cast<uint8_t>(c20);
        // The last two of these columns are stored crosswise: c22 goes into byte 2 and c21 into
        // byte 3.
        dst.view_bytes[2] = static_cast<uint8_t>(c22);
        dst.view_bytes[3] = static_cast<uint8_t>(c21);
        dst.view_bytes[4] = static_cast<uint8_t>(byte12);
        // Saturated: the ratio goes into the data file, and an out-of-range cast differs by machine.
        dst.view_ratio = dst.view_float_1 != 0.0f ? vok_trunc16(dst.view_float_2 / dst.view_float_1) : 0;
        dst.substitute = substitute;
        int64_t running = 0;
        for (int s = 0; s < 19; ++s) {
            dst.frames[s].a = frames[s][0];
            dst.frames[s].b = frames[s][1];
        }
        set_frames(dst.frames, 19, running);
        for (long k = 0; k < pair_count; ++k) {
            int16_t other = 0, border = 0;
            // The terrain is already enabled here, so if the text stops among the pairs it stays
            // with the pairs read so far.
            if (!in.int16(other) || !in.int16(border)) return !in.failed();
            // A pair naming no terrain is dropped.
            if (other >= 0 && other < map_terrain_count) dst.border_with[other] = border;
        }
    }
    return true;
}

bool VOK_Map::read_border_table(const char* file_name) {
    for (VOK_Border_Type& b : borders)
        b.enabled = 0;
    std::string text;
    if (!read_text_file(file_name, text)) return false;
    return read_border_table_text(text);
}

// Same return rule as for terrains. A border line has a fixed number of columns and no dependent
// lines, so a refused one needs no skipping.
bool VOK_Map::read_border_table_text(const std::string& text, std::string* messages) {
    for (VOK_Border_Type& b : borders)
        b.enabled = 0;
    VOK_Map_Text_Reader in(text);
    int16_t count = 0;
    if (!in.int16(count)) return false;
    border_count = count < 0 ? 0 : count > map_border_count ? int16_t(map_border_count) : count;
    for (int line = 0; line < count; ++line) {
        VOK_Border_Type b;
        int16_t number = 0, unused = 0, c6 = 0, c7 = 0, c8 = 0, sound = 0, c10 = 0, c14 = 0;
        bool name_long = false, file_long = false;
        std::string name_seen, file_seen;
        if (!in.int16(number) || !in.name(b.name, sizeof b.name, name_long, name_seen) ||
            !in.name(b.shape_file, sizeof b.shape_file, file_long, file_seen) || !in.int32(b.shape_id) ||
            !in.int16(unused) || !in.int16(c6) || !in.int16(c7) || !in.int16(c8) || !in.int16(sound) ||
            !in.int16(c10) || !in.int16(b.view_value) || !in.real(b.view_float_1) ||
            !in.real(b.view_float_2) || !in.int16(c14) || !in.int16(b.view_column_15) ||
            !in.int16(b.view_column_16))
            return !in.failed();
        // Nineteen shapes of twelve pairs each, written shape by shape.
        int16_t frames[19][12][2] = {};
        for (auto& shape : frames)
            for (auto& f : shape)
                if (!in.int16(f[0]) || !in.int16(f[1])) return !in.failed();
        // One sum runs through all 19 shapes: if the first shape adds up to 240 frames, the second
        // starts at 240. After the first misfit the remaining shapes are not checked.
        int64_t sum = 0;
        bool fit = true;
        for (const auto& shape : frames)
            fit = fit && frames_fit(shape, 12, sum);
        std::string why;
        if (number < 0 || number >= map_border_count)
            why = "border number " + std::to_string(number) + " is not 0 to 15";
        else if (name_long)
            why = "border " + std::to_string(number) + ": name \"" + name_seen +
                  "\" is longer than 12 characters";
        else if (file_long)
            why = "border " + std::to_string(number) + ": shape file \"" + file_seen +
                  "\" is longer than 12 characters";
        else if (!fit)
            why = "border " + std::to_string(number) + ": frame counts add up past 32767";
        if (!why.empty()) {
            note(messages, why);
            continue;
        }
        VOK_Border_Type& dst = borders[number];
        // The shape pointer does not come from the text, so it is carried over the assignment.
        VOK_Shape* keep_shape = dst.shape;
        dst = b;
        dst.shape = keep_shape;
        dst.enabled = 1;
        // Bytes 0 and 1 take the columns in swapped order, c7 before c6.
        dst.view_bytes[0] = static_cast<uint8_t>(c7);
        dst.view_bytes[1] = static_cast<uint8_t>(c6);
        dst.view_bytes[2] = static_cast<uint8_t>(c8);
        dst.view_bytes[3] = static_cast<uint8_t>(c10);
        dst.view_byte_14 = static_cast<uint8_t>(c14);
        dst.sound_number = sound;
        dst.sound = sound >= 0 && sound < text_sound_count_ && text_sounds_ ? text_sounds_[sound] : nullptr;
        // A zero divisor gives a ratio of 0 instead of a division.
        dst.view_ratio = dst.view_float_1 != 0.0f ? vok_trunc16(dst.view_float_2 / dst.view_float_1) : 0;
        int64_t running = 0;
        for (int s = 0; s < 19; ++s) {
            for (int p = 0; p < 12; ++p) {
                dst.frames[s][p].a = frames[s][p][0];
                dst.frames[s][p].b = frames[s][p][1];
            }
            // Running is not reset between shapes, matching the sum that was checked above.
            set_frames(dst.frames[s], 12, running);
        }
    }
    return true;
}

bool VOK_Map::read_terrain_object_table(const char* file_name) {
    std::string text;
    if (!read_text_file(file_name, text)) return false;
    return read_terrain_object_table_text(text);
}

bool VOK_Map::read_terrain_object_table_text(const std::string& text, std::string* messages) {
    VOK_Map_Text_Reader in(text);
    int16_t unused = 0;
    // The leading number must be there but its value is ignored; lines are read until the text
    // ends.
    if (!in.int16(unused)) return false;
    for (;;) {
        int16_t terrain = 0, type = 0, amount = 0, placement = 0;
        // Both the end of the text and a malformed word leave the loop here; the final return
        // tells them apart.
        if (!in.int16(terrain)) break;
        if (!in.int16(type) || !in.int16(amount) || !in.int16(placement)) return !in.failed();
        // The range test must come first, since the other two index terrains with the number.
        // Terrains that are not enabled or already full take no more objects.
        if (terrain < 0 || terrain >= map_terrain_count || !terrains[terrain].enabled ||
            terrains[terrain].object_count >= terrain_object_limit) {
            note(messages, "terrain object line for terrain " + std::to_string(terrain) + " dropped");
            continue;
        }
        VOK_Terrain_Type& t = terrains[terrain];
        // Entries are added after those already there; object_count is not reset here.
        t.object_types[t.object_count] = type;
        t.object_amounts[t.object_count] = amount;
        t.object_placement[t.object_count] = static_cast<uint8_t>(placement);
        ++t.object_count;
    }
    return !in.failed();
}
