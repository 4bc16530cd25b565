/*
 * Holds a group of alternative sounds, reads and writes it as a fixed-size record, and picks one
 * item by chance for each play. Items come from a text listing, a binary record or code; only the
 * binary record makes the wave sounds at once, the other two need attach_sounds before anything
 * can be heard. A play marks its item as used and stamps the time, and unload_idle later uses both
 * to free wave data that has not been asked for in a while.
 */
#include "Engine/sound/sound.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/wave_sound.h"
#include "Platform/clock.h"

#include <cstring>
#include <vector>

// Defined here because destroying the unique_ptr needs the complete VOK_Wave_Sound, which the
// header only declares.
VOK_Sound::Item::Item() = default;
VOK_Sound::Item::~Item() = default;

void vok_make_wav_name(char* out, size_t size, const char* name) {
    if (!out || size == 0) return;
    static const char ext[] = ".wav";
    const size_t ext_len = sizeof ext - 1;
    if (size <= ext_len) {
        out[0] = '\0';
        return;
    }
    // The extension and terminator are set aside first: a field of 27 keeps 22 characters of the
    // name, a field of 8 keeps 3. A null name gives just ".wav".
    const size_t room = size - ext_len - 1;
    size_t n = name ? std::strlen(name) : 0;
    if (n > room) n = room;
    if (n) std::memcpy(out, name, n);
    std::memcpy(out + n, ext, ext_len + 1);
}

VOK_Sound::VOK_Sound(FILE* file, int16_t id_) : id(id_) {
    short count = 0;
    if (!file || std::fscanf(file, "%hd", &count) != 1 || count <= 0) return;
    items = std::make_unique<Item[]>(static_cast<size_t>(count));
    item_count = count;
    for (int i = 0; i < count; ++i) {
        Item& it = items[i];
        char name[256] = {};
        int rid = -1;
        short prob = 0, f1 = -1, f2 = -1;
        // A malformed row ends the reading. The item count stays as announced, and the rows not
        // read keep a chance of 0, which play skips.
        if (std::fscanf(file, "%d %255s %hd %hd %hd", &rid, name, &prob, &f1, &f2) != 5) break;
        // The name field holds 27 bytes in the data file: the name is cut so that it and ".wav" fit.
        vok_make_wav_name(it.file_name, 27, name);
        it.resource_id = rid;
        it.probability = prob;
        it.filter1 = f1;
        it.filter2 = f2;
        it.state = 0;
    }
}

VOK_Sound::VOK_Sound(Byte_Reader& in, VOK_Sound_System* system) {
    read_record(in, system);
}

// The item count sits in the header, so the header is read first to learn how much follows: 3
// items need 10 + 3 x 37 = 121 bytes. Exactly that much is taken, and the next record in the
// stream stays in place.
VOK_Sound::VOK_Sound(int stream, VOK_Sound_System* system) {
    uint8_t header[record_header_size];
    VOK_Save_Stream::read(stream, header, static_cast<int>(sizeof header));
    Byte_Reader h(header, sizeof header);
    h.skip(4);
    const int16_t count = h.i16();
    std::vector<uint8_t> record(header, header + sizeof header);
    if (count > 0) {
        record.resize(sizeof header + static_cast<size_t>(count) * record_item_size);
        VOK_Save_Stream::read(stream, record.data() + sizeof header,
                              static_cast<int>(record.size() - sizeof header));
    }
    Byte_Reader in(record.data(), record.size());
    read_record(in, system);
}

void VOK_Sound::save(int stream) const {
    Byte_Writer out;
    save(out);
    VOK_Save_Stream::write(stream, out.data().data(), static_cast<int>(out.size()));
}

void VOK_Sound::read_record(Byte_Reader& in, VOK_Sound_System* system) {
    id = in.i16();
    reserved = in.i16();
    const int16_t count = in.i16();
    idle_unload_time = in.u32();
    if (!in.ok() || count <= 0) return;
    // Never more items than the record can hold.
    const size_t fit = in.remaining() / record_item_size;
    const int n = static_cast<size_t>(count) > fit ? static_cast<int>(fit) : count;
    if (n < count) in.skip(in.remaining() + 1); // flags the short record
    if (n <= 0) return;
    items = std::make_unique<Item[]>(static_cast<size_t>(n));
    item_count = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        Item& it = items[i];
        in.bytes(it.file_name, 27);
        it.file_name[27] = '\0';
        it.resource_id = in.i32();
        it.probability = in.i16();
        it.filter1 = in.i16();
        it.filter2 = in.i16();
    }
    make_wave_sounds(system);
}

// The order and widths must match read_record: 2 + 2 + 2 + 4 bytes of header, then 27 + 4 + 2 + 2
// + 2 per item. Play state and times are not stored.
void VOK_Sound::save(Byte_Writer& out) const {
    out.i16(id);
    out.i16(reserved);
    out.i16(item_count);
    out.u32(idle_unload_time);
    for (int i = 0; i < item_count; ++i) {
        const Item& it = items[i];
        out.bytes(it.file_name, 27);
        out.i32(it.resource_id);
        out.i16(it.probability);
        out.i16(it.filter1);
        out.i16(it.filter2);
    }
}

VOK_Sound::~VOK_Sound() {
    reserved = 0;
    for (int i = 0; i < item_count; ++i) {
        items[i].file_name[0] = '\0';
        items[i].wave_sound.reset();
    }
    items.reset();
    item_count = 0;
}

// The old items are freed first, so source must not point into this group. Wave sounds are not
// taken over from source.
void VOK_Sound::set_items(int count, const Item* source) {
    items.reset();
    item_count = 0;
    if (count <= 0 || !source) return;
    items = std::make_unique<Item[]>(static_cast<size_t>(count));
    item_count = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        vok_make_wav_name(items[i].file_name, 27, source[i].file_name);
        items[i].resource_id = source[i].resource_id;
        items[i].probability = source[i].probability;
        items[i].filter1 = source[i].filter1;
        items[i].filter2 = source[i].filter2;
    }
}

// Replaces the wave sounds the items had. With a null system they are left without any, and plays
// then return -1.
void VOK_Sound::make_wave_sounds(VOK_Sound_System* system) {
    for (int i = 0; i < item_count; ++i) {
        Item& it = items[i];
        it.wave_sound.reset();
        if (system) it.wave_sound = std::make_unique<VOK_Wave_Sound>(system, it.file_name, it.resource_id);
        it.state = 2;
    }
}

void VOK_Sound::attach_sounds(VOK_Sound_System* system) {
    make_wave_sounds(system);
}

// Scales 0..32767 to a percentage, rounding down: 16384 gives 50, and only 32767 gives 100.
int VOK_Sound::pick_value() const {
    const uint32_t rv = static_cast<uint32_t>(random_value_source ? random_value_source()
                                                                  : VOK_Sim_Context::current().current_random_value);
    return static_cast<int>(rv * 100u / 32767u);
}

int VOK_Sound::play(int mode, int32_t pan, int32_t volume, int filter1, int filter2) {
    if (VOK_Sound_System::mute_flag || item_count <= 0) return -1;
    int r = pick_value();
    int chosen = -1;
    // Chances are used up from the last item back. With two items of 50, a pick of 50 or less
    // takes item 1 and a pick of 51 to 100 leaves a rest for item 0. Items that a filter excludes
    // use up nothing, and chances that sum to less than the pick give silence.
    for (int i = item_count - 1; i >= 0; --i) {
        const Item& it = items[i];
        if (it.filter1 != -1 && it.filter1 != filter1) continue;
        if (it.filter2 != -1 && it.filter2 != filter2) continue;
        // An item of chance 0 is never picked, even when the pick value is 0.
        if (it.probability <= 0) continue;
        r -= it.probability;
        if (r <= 0) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) return -1;
    Item& it = items[chosen];
    if (!it.wave_sound) return -1;
    it.wave_sound->set_pan(pan);
    it.wave_sound->set_volume(volume);
    if (mode == 0)
        it.wave_sound->play(1);
    else if (mode == 2)
        it.wave_sound->play_deferred(0);
    else
        it.wave_sound->play_deferred(1);
    // Queued plays are stamped too, so idle time counts from the request and not from the actual
    // start.
    it.state = 1;
    it.last_play_time = timeGetTime();
    return chosen;
}

// Walks forward, unlike play, and ignores the filters and the mute flag. The pointer stays valid
// until the items are replaced or the group is destroyed.
const VOK_Sound::Item* VOK_Sound::first_item() const {
    int r = pick_value();
    for (int i = 0; i < item_count; ++i) {
        r -= items[i].probability;
        if (r <= 0) return items[i].wave_sound ? &items[i] : nullptr;
    }
    return nullptr;
}

void VOK_Sound::stop_all() {
    for (int i = 0; i < item_count; ++i)
        if (items[i].wave_sound && items[i].wave_sound->is_playing()) items[i].wave_sound->stop();
}

void VOK_Sound::unload_idle(uint32_t now) {
    if (item_count <= 0 || idle_unload_time == 0) return;
    for (int i = 0; i < item_count; ++i) {
        Item& it = items[i];
        // The unsigned difference stays right when the millisecond clock wraps past zero. An item
        // exactly at the limit is kept.
        if (it.state == 1 && now - it.last_play_time > idle_unload_time) {
            if (it.wave_sound) it.wave_sound->unload();
            it.state = 2;
        }
    }
}
