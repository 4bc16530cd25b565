/*
 * Loads, changes and saves the player profile: a list of persons with their campaign progress,
 * game setups and interface options. The constructor reads the file field by field and takes the
 * persons over only when all of it makes sense; status and problem record what went wrong
 * otherwise. The editing methods work on the person that current_person indexes, and set modified
 * where a change must reach the file. Saving writes the newest layout from one memory buffer.
 * Progress records are tied to campaign files by name, so set_campaign_files must run before
 * scenario names can be listed.
 */
#include "Engine/game/game_info.h"

#include <cstdio>
#include <cstring>

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/foundation/text_compare.h"
#include "Engine/game/base_game.h"
#include "Engine/game/message_log.h"
#include "Engine/game/startup_record.h"
#include "Engine/sound/music_player.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/taunt_player.h"
#include "Engine/world/campaign_file.h"
#include "Platform/file.h"
#include "Platform/paths.h"

// File layout, after the header (tag "1.06", float 1.1, next person id, current person, count):
// person: name 255; id 4; current progress 4; progress count m 4; m x (campaign name 255, current
// scenario 4, scenario count c 4, highest reached 4, flag 4, reserved 4, c state bytes); single-player
// setup block; 9 x (civilization 1, player number 4, colour 1, name index 1, team 1); player count 4;
// difficulty 4; teams locked 1; own colour 4; multiplayer setup block; 9 x (civilization 1, player
// number 4, colour 1, name index 1); multiplayer difficulty 4; teams locked 1; speed locked 1;
// campaign difficulty 4; music volume 4; sound volume 4; scroll speed 1; graphics detail 1; screen
// width 2; screen height 2; taunts 1; one-click garrisoning 1; mouse style 1; diplomacy colours 1;
// game screen state 3; difficulty asked 1.
// setup block: map size, map type, reveal map, reserved 1, reserved 2, victory type, victory value
// (4 each); reserved 3, no team bonus, team placement, all techs (1 each); starting resources 4;
// starting tech level 4; reserved 4 1; game type 1; population cap 1; random map script 20.

namespace {
// tag_version does not know this tag and answers 0, which makes the reader take the version from
// the float written after it.
constexpr char written_tag[4] = {'1', '.', '0', '6'};
constexpr float written_version = 1.1f;

// Field reads from the open save stream. Every read past the body gives zeros and sets the stream's
// read error, which the reader checks after each person.
class Stream_In {
  public:
    explicit Stream_In(int fd) : fd_(fd) {}
    void bytes(void* out, int n) { VOK_Save_Stream::read(fd_, out, n); }
    uint8_t u8() {
        uint8_t b = 0;
        bytes(&b, 1);
        return b;
    }
    int16_t i16() {
        uint8_t b[2] = {};
        bytes(b, 2);
        // The low byte comes first: bytes 0x34, 0x12 give 0x1234, whatever the byte order of the
        // machine.
        return static_cast<int16_t>(b[0] | (b[1] << 8));
    }
    int32_t i32() {
        uint8_t b[4] = {};
        bytes(b, 4);
        // The shifts are done unsigned, because moving a set bit into the sign of an int would not
        // be well defined.
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                    (static_cast<uint32_t>(b[2]) << 16) |
                                    (static_cast<uint32_t>(b[3]) << 24));
    }
    float f32() {
        const uint32_t v = static_cast<uint32_t>(i32());
        float f;
        // Copies the bits unchanged into the float; a conversion would turn them into a different
        // number.
        std::memcpy(&f, &v, 4);
        return f;
    }
    // A text field of `width` bytes into a buffer of at least width + 1; always terminated.
    void text(char* out, int width) {
        bytes(out, width);
        out[width] = 0;
    }
    // The error flag belongs to VOK_Save_Stream and not to this reader, so one test covers the
    // reads made before it.
    bool ok() const { return !VOK_Save_Stream::read_error; }

  private:
    int fd_;
};

// Reads the part of a setup that both game kinds share. The order is the file's order and must
// stay the same as in write_setup.
void read_setup(Stream_In& in, VOK_Game_Setup_Record* s, float version) {
    s->map_size = in.i32();
    s->map_type = in.i32();
    s->reveal_map = in.i32();
    s->reserved1 = in.i32();
    s->reserved2 = in.i32();
    s->victory_type = in.i32();
    s->victory_value = in.i32();
    s->reserved3 = in.u8();
    s->no_team_bonus = in.u8();
    s->team_placement = in.u8();
    s->all_techs = in.u8();
    s->starting_resources = in.i32();
    s->starting_tech_level = in.i32();
    s->reserved4 = in.u8();
    if (version >= 1.06f) {
        s->game_type = in.u8();
    } else {
        // Before 1.06 two bytes stood where the game type is now. Both must be consumed, or the
        // population cap and everything after it would be read from the wrong place.
        in.u8();
        in.u8();
        s->game_type = 0;
    }
    s->population_cap = in.u8();
    in.bytes(s->random_map_script, 20);
    // The file holds 20 bytes without a terminator, so it is added here.
    s->random_map_script[20] = 0;
}

// Has no version tests, since only the newest layout is written. A field added here needs a
// version check in read_setup.
void write_setup(Byte_Writer& w, const VOK_Game_Setup_Record& s) {
    w.i32(s.map_size);
    w.i32(s.map_type);
    w.i32(s.reveal_map);
    w.i32(s.reserved1);
    w.i32(s.reserved2);
    w.i32(s.victory_type);
    w.i32(s.victory_value);
    w.u8(s.reserved3);
    w.u8(s.no_team_bonus);
    w.u8(s.team_placement);
    w.u8(s.all_techs);
    w.i32(s.starting_resources);
    w.i32(s.starting_tech_level);
    w.u8(s.reserved4);
    w.u8(s.game_type);
    w.u8(s.population_cap);
    w.bytes(s.random_map_script, 20);
}

// A fixed text field whose last byte is not stored: the text ends within width - 1 bytes.
void write_text(Byte_Writer& w, const char* text, size_t stored) {
    // Zeroed first, so the unused tail of the field is written as zeros and not as leftover
    // memory.
    char buf[256] = {};
    // With `stored` at 255 at most 254 characters fit before the terminator. `stored` must not
    // exceed the 256 bytes of the buffer.
    std::snprintf(buf, stored, "%s", text);
    w.bytes(buf, stored);
}

// Reads one campaign record and repairs odd states and indexes, but refuses it when the scenario
// count is out of range, because then the position of everything after it is unknown.
bool read_progress(Stream_In& in, VOK_Campaign_Progress* p) {
    in.text(p->campaign_name, 255);
    p->current_scenario = in.i32();
    const int32_t count = in.i32();
    p->highest_reached = in.i32();
    p->flag = in.i32();
    p->reserved = in.i32();
    // Tested before the count is used as a size, so a damaged number cannot cause a huge
    // allocation.
    if (!in.ok() || count < 0 || count > VOK_Game_Info::max_scenarios) return false;
    p->scenario_count = count;
    p->states.assign(static_cast<size_t>(count), 0);
    if (count) in.bytes(p->states.data(), count);
    // An unknown state value is treated as locked, so that damage does not open a scenario.
    for (uint8_t& s : p->states)
        if (s > VOK_Campaign_Progress::open) s = VOK_Campaign_Progress::locked;
    // Indexes must name a scenario of the record (or none).
    if (p->highest_reached < -1 || p->highest_reached >= count) p->highest_reached = count ? 0 : -1;
    // The current scenario cannot lie past the highest one reached: with 3 reached, a stored 6
    // becomes 3.
    if (p->current_scenario < -1 || p->current_scenario > p->highest_reached)
        p->current_scenario = p->highest_reached;
    return in.ok();
}

// Reads one person in file order. Each version test skips fields that an older file does not have,
// and those keep the values a new VOK_Person starts with. The tests follow the layout, not the
// version numbers, so they must not be regrouped.
bool read_person(Stream_In& in, VOK_Person* p, float version) {
    in.text(p->name, 255);
    p->id = in.i32();
    p->current_progress = in.i32();
    const int32_t count = in.i32();
    if (!in.ok() || count < 0 || count > VOK_Game_Info::max_progress) return false;
    p->progress.resize(static_cast<size_t>(count));
    for (VOK_Campaign_Progress& pr : p->progress)
        if (!read_progress(in, &pr)) return false;
    // A bad index only loses the selection; the person's records are kept.
    if (p->current_progress < -1 || p->current_progress >= count) p->current_progress = -1;

    if (version >= 1.02f) {
        read_setup(in, &p->sp_setup, version);
        for (int i = 0; i < 9; ++i) {
            p->sp_setup.civilization[i] = in.u8();
            p->sp_setup.player_number[i] = in.i32();
            p->sp_setup.colour[i] = in.u8();
            p->sp_setup.name_index[i] = in.u8();
            p->sp_teams[i] = in.u8();
        }
        p->sp_player_count = in.i32();
        p->sp_difficulty = in.i32();
    }
    if (version >= 1.04f) p->sp_teams_locked = in.u8();
    // This field sits between the two setup blocks, which is why the 1.02 test is made a second
    // time after it.
    if (version >= 1.05f) p->own_colour = in.i32();
    if (version >= 1.02f) {
        read_setup(in, &p->mp_setup, version);
        for (int i = 0; i < 9; ++i) {
            p->mp_setup.civilization[i] = in.u8();
            p->mp_setup.player_number[i] = in.i32();
            p->mp_setup.colour[i] = in.u8();
            p->mp_setup.name_index[i] = in.u8();
        }
    }
    if (version >= 1.03f) p->mp_difficulty = in.i32();
    if (version >= 1.04f) {
        p->mp_teams_locked = in.u8();
        p->mp_speed_locked = in.u8();
    }
    // Compared as floats, 1.1 is above 1.09, so this belongs to the newest layout although it is
    // stored before the 1.07 fields.
    if (version >= 1.1f) p->campaign_difficulty = in.i32();
    // Files before 1.07 hold no interface options, so the person starts with those the running
    // game uses now.
    if (version < 1.07f) VOK_Game_Info::take_interface_options(p);
    if (version >= 1.07f) {
        p->music_volume = in.i32();
        p->sound_volume = in.i32();
        p->scroll_speed = in.u8();
        p->graphics_detail = in.u8();
        p->screen_width = in.i16();
        p->screen_height = in.i16();
        p->taunts_on = in.u8();
        p->one_click_garrison = in.u8();
        p->mouse_style = in.u8();
        p->diplomacy_colours = in.u8();
    }
    if (version >= 1.08f) {
        // Stored in the order c, b, a.
        p->screen_state[2] = in.u8();
        p->screen_state[1] = in.u8();
        p->screen_state[0] = in.u8();
    }
    if (version >= 1.09f) p->difficulty_asked = in.u8();
    return in.ok();
}

// Mirrors read_person with the tests for the newest version all taken. Both must change together,
// and a new field also needs a higher written_version.
void write_person(Byte_Writer& w, const VOK_Person& p) {
    write_text(w, p.name, 255);
    w.i32(p.id);
    w.i32(p.current_progress);
    w.i32(static_cast<int32_t>(p.progress.size()));
    for (const VOK_Campaign_Progress& pr : p.progress) {
        write_text(w, pr.campaign_name, 255);
        w.i32(pr.current_scenario);
        // The count comes from the vector itself, so it matches the number of state bytes written
        // below.
        w.i32(static_cast<int32_t>(pr.states.size()));
        w.i32(pr.highest_reached);
        w.i32(pr.flag);
        w.i32(pr.reserved);
        w.bytes(pr.states.data(), pr.states.size());
    }
    write_setup(w, p.sp_setup);
    for (int i = 0; i < 9; ++i) {
        w.u8(p.sp_setup.civilization[i]);
        w.i32(p.sp_setup.player_number[i]);
        w.u8(p.sp_setup.colour[i]);
        w.u8(p.sp_setup.name_index[i]);
        w.u8(p.sp_teams[i]);
    }
    w.i32(p.sp_player_count);
    w.i32(p.sp_difficulty);
    w.u8(p.sp_teams_locked);
    w.i32(p.own_colour);
    write_setup(w, p.mp_setup);
    for (int i = 0; i < 9; ++i) {
        w.u8(p.mp_setup.civilization[i]);
        w.i32(p.mp_setup.player_number[i]);
        w.u8(p.mp_setup.colour[i]);
        w.u8(p.mp_setup.name_index[i]);
    }
    w.i32(p.mp_difficulty);
    w.u8(p.mp_teams_locked);
    w.u8(p.mp_speed_locked);
    w.i32(p.campaign_difficulty);
    w.i32(p.music_volume);
    w.i32(p.sound_volume);
    w.u8(p.scroll_speed);
    w.u8(p.graphics_detail);
    w.i16(p.screen_width);
    w.i16(p.screen_height);
    w.u8(p.taunts_on);
    w.u8(p.one_click_garrison);
    w.u8(p.mouse_style);
    w.u8(p.diplomacy_colours);
    w.u8(p.screen_state[2]);
    w.u8(p.screen_state[1]);
    w.u8(p.screen_state[0]);
    w.u8(p.difficulty_asked);
}

// The version a tag stands for; 0 when the float that follows it decides.
float tag_version(const char tag[4]) {
    // The tag has no terminator, so its four bytes are compared directly. No version float follows
    // the five tags listed here.
    if (std::memcmp(tag, "1.01", 4) == 0) return 1.0f;
    if (std::memcmp(tag, "1.02", 4) == 0) return 1.02f;
    if (std::memcmp(tag, "1.03", 4) == 0) return 1.03f;
    if (std::memcmp(tag, "1.04", 4) == 0) return 1.04f;
    if (std::memcmp(tag, "1.05", 4) == 0) return 1.05f;
    return 0.0f;
}
} // namespace

VOK_Game_Info::VOK_Game_Info() = default;

// Loads the named profile and leaves the outcome in status: load_missing when there is no file,
// load_refused when it is left in place, load_kept_aside when it was moved, load_ok when it was
// read. An empty name loads nothing.
VOK_Game_Info::VOK_Game_Info(const char* name) {
    std::snprintf(file_name, sizeof file_name, "%s", name ? name : "");
    if (!file_name[0]) return;
    const std::string path = plat_path(file_name);
    // The stream opens the bare name; the resolved path serves the messages and the move.
    const int fd = VOK_Save_Stream::open(file_name, plat_o_rdonly);
    if (fd < 0) {
        if (!plat_file_exists(file_name)) {
            status = load_missing;
            return;
        }
        // There but not readable (a pipe, a device, no permission): not ours to move or replace.
        status = load_refused;
        problem = "it cannot be opened as a file";
        std::fprintf(stderr, "Tarnholt: the player profile %s is refused (%s); it is left as it is\n",
                     path.c_str(), problem.c_str());
        return;
    }
    bool ok = false;
    // Checked before any parsing, so an oversized file is not read at all.
    if (VOK_Save_Stream::size(fd) > max_file_bytes) {
        status = load_refused;
        problem = "it is larger than any profile can be";
    } else {
        ok = read(fd);
    }
    // Closed before the file may be moved aside below.
    VOK_Save_Stream::close(fd);
    if (ok) return;
    // The persons in it are not lost: the file is kept whole beside, and the player starts afresh.
    const std::string aside = plat_keep_aside(path.c_str());
    // status is still load_refused here, which keeps the destructor from writing over the file
    // unless something was modified.
    if (aside.empty()) {
        std::fprintf(stderr,
                     "Tarnholt: the player profile %s is damaged (%s) and could not be moved aside; "
                     "it is left as it is\n",
                     path.c_str(), problem.c_str());
        return;
    }
    status = load_kept_aside;
    std::fprintf(
        stderr,
        "Tarnholt: the player profile %s is damaged (%s); it is kept as %s and a new one is started\n",
        path.c_str(), problem.c_str(), aside.c_str());
}

VOK_Game_Info::~VOK_Game_Info() {
    // A file that was there but could not be read is kept as it is unless the person changed
    // something since: writing the empty profile over it would lose every person. (A damaged file
    // moved aside leaves its name free for the new profile.)
    if (save_on_destroy && file_name[0] && (status != load_refused || modified)) save(file_name);
}

// Does the destructor's save early, so the caller can learn whether it worked. The flag is cleared
// either way, so the destructor does not save a second time. Returns 1 when no save was due.
int VOK_Game_Info::save_before_destroy() {
    const bool due = save_on_destroy && file_name[0] && (status != load_refused || modified);
    save_on_destroy = 0;
    return due ? save(file_name) : 1;
}

// With the counter at 0 the first person added gets id 1.
void VOK_Game_Info::clear() {
    persons.clear();
    current_person = -1;
    next_person_id = 0;
}

// Parses the whole file into a local list first. Any failure goes through `refuse`, which sets
// status and problem and leaves the profile without persons.
bool VOK_Game_Info::read(int fd) {
    clear();
    Stream_In in(fd);
    char tag[4] = {};
    in.bytes(tag, 4);
    float version = tag_version(tag);
    if (version == 0.0f) version = in.f32();
    const int32_t next_id = in.i32();
    const int32_t current = in.i32();
    const int32_t count = in.i32();
    const auto refuse = [this](const char* why) {
        status = load_refused;
        problem = why;
        return false;
    };
    const char* const cut_short = "it ends before its counts say";
    // One test is enough for the header, since short reads give zeros and leave the error set.
    if (!in.ok()) return refuse(cut_short);
    // A version below 1.0 (or not a number) is not a profile this program can read.
    if (!(version >= 1.0f)) return refuse("it is not a profile of a version this program reads");
    // The limit comes before the loop, so a damaged count cannot make it run on.
    if (count < 0 || count > max_persons) return refuse("its person count is out of range");
    std::vector<std::unique_ptr<VOK_Person>> read_persons;
    for (int32_t i = 0; i < count; ++i) {
        auto p = std::make_unique<VOK_Person>();
        if (!read_person(in, p.get(), version))
            return refuse(in.ok() ? "a campaign or scenario count in it is out of range" : cut_short);
        // Ties the records to the campaign files known so far; set_campaign_files repeats this
        // when the list changes.
        for (VOK_Campaign_Progress& pr : p->progress)
            link_progress(&pr, campaigns);
        read_persons.push_back(std::move(p));
    }
    // A count damaged to a smaller number leaves persons behind the last one read: taking the file
    // would drop them at the next save.
    if (!VOK_Save_Stream::at_end(fd)) return refuse("bytes follow the last person its counts announce");
    // Reached only after every check has passed, so persons from a partly read file do not get in.
    persons = std::move(read_persons);
    next_person_id = next_id;
    // An index outside the list becomes -1, which stands for no selected person.
    current_person = current >= 0 && current < count ? current : -1;
    status = load_ok;
    problem.clear();
    modified = false;
    return true;
}

// Writes all persons and returns 1 only if the file was created, written and closed without error.
// A new name is remembered and becomes the file for later saves.
int VOK_Game_Info::save(const char* name) {
    if (!name || !name[0]) return 0;
    // The pointer is compared because the callers here pass file_name itself, and copying a buffer
    // onto itself with snprintf is undefined.
    if (name != file_name) std::snprintf(file_name, sizeof file_name, "%s", name);
    // The contents are complete in memory before the file is opened, since opening it truncates
    // the old profile.
    Byte_Writer w;
    w.bytes(written_tag, 4);
    w.f32(written_version);
    w.i32(next_person_id);
    w.i32(current_person);
    w.i32(static_cast<int32_t>(persons.size()));
    for (const auto& p : persons)
        write_person(w, *p);
    // The flag is shared by all streams, so an error left by an earlier write would make this save
    // look failed.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(file_name, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd < 0) return 0;
    VOK_Save_Stream::write(fd, w.data().data(), static_cast<int>(w.size()));
    const int closed = VOK_Save_Stream::close(fd);
    // Closing counts too, since buffered data may fail to reach the disk only then.
    if (closed != 0 || VOK_Save_Stream::write_error) return 0;
    // A refused file has now been replaced by a good one, so later saves are no longer held back.
    status = load_ok;
    return 1;
}

int VOK_Game_Info::add_person(const char* name) {
    auto p = std::make_unique<VOK_Person>();
    std::snprintf(p->name, sizeof p->name, "%s", name ? name : "");
    // Ids come from a counter that deletion does not lower, so they differ from the index in the
    // list: after adding three persons and deleting one, the next still gets id 4.
    p->id = ++next_person_id;
    persons.push_back(std::move(p));
    current_person = static_cast<int32_t>(persons.size()) - 1;
    modified = true;
    return 1;
}

int VOK_Game_Info::set_person_name(const char* name) {
    VOK_Person* p = get_current_person();
    if (!p) return 0;
    std::snprintf(p->name, sizeof p->name, "%s", name ? name : "");
    modified = true;
    return 1;
}

// An index out of range clears the selection and returns 0; it does not keep the previous person.
int VOK_Game_Info::select_person(int index) {
    if (index >= 0 && index < get_person_count()) {
        current_person = index;
        return 1;
    }
    current_person = -1;
    return 0;
}

void VOK_Game_Info::delete_person(int index) {
    if (index < 0 || index >= get_person_count()) return;
    persons.erase(persons.begin() + index);
    modified = true;
    const int count = get_person_count();
    // Keeps the index inside the shorter list: deleting the last of three while it is current
    // moves the selection from 2 to 1, and deleting the only person gives -1.
    if (current_person >= count) current_person = count - 1;
}

// Either output may be null; the return value is the number of persons in both cases.
int VOK_Game_Info::get_person_names(std::vector<std::string>* names, int* current_out) const {
    if (names) {
        names->clear();
        for (const auto& p : persons)
            names->emplace_back(p->name);
    }
    if (current_out) *current_out = current_person;
    return get_person_count();
}

// Null when nobody is selected. The list owns the person, so the pointer must not be kept across
// delete_person, clear or read.
VOK_Person* VOK_Game_Info::get_current_person() {
    return get_person(current_person);
}

const VOK_Person* VOK_Game_Info::current() const {
    return current_person >= 0 && current_person < get_person_count() ? persons[current_person].get()
                                                                      : nullptr;
}

VOK_Person* VOK_Game_Info::get_person(int index) {
    return index >= 0 && index < get_person_count() ? persons[index].get() : nullptr;
}

int VOK_Game_Info::get_person_id() const {
    const VOK_Person* p = current();
    return p ? p->id : -1;
}

void VOK_Game_Info::set_campaign_files(const std::vector<const VOK_Campaign_File*>& files) {
    // Only the pointers are copied; the campaign files belong to the caller and must outlive their
    // use here.
    campaigns = files;
    for (auto& p : persons)
        for (VOK_Campaign_Progress& pr : p->progress)
            link_progress(&pr, campaigns);
}

// Finds the campaign file a record belongs to and fits the record to that file's present scenario
// count.
void VOK_Game_Info::link_progress(VOK_Campaign_Progress* pr,
                                  const std::vector<const VOK_Campaign_File*>& files) {
    // Cleared first, so a record whose campaign has left the list does not keep an old pointer.
    pr->campaign = nullptr;
    // The search runs to the end, so if two files carry the same name the later one is taken.
    for (const VOK_Campaign_File* f : files)
        if (f && vok_stricmp(f->get_name(), pr->campaign_name) == 0) pr->campaign = f;
    // Without its file the record stays untouched, so the progress is still there when the
    // campaign comes back.
    if (!pr->campaign) return;
    const int count = pr->campaign->get_scenario_count();
    if (count != pr->scenario_count) {
        // A campaign grown from 5 to 7 scenarios gets two locked entries; a shorter one loses the
        // states past its end.
        pr->states.resize(static_cast<size_t>(count), VOK_Campaign_Progress::locked);
        pr->scenario_count = count;
    }
    // With a count of 0 both indexes end at -1, meaning no scenario.
    if (pr->highest_reached >= count) pr->highest_reached = count - 1;
    if (pr->current_scenario > pr->highest_reached) pr->current_scenario = pr->highest_reached;
}

// Makes a campaign the person's current one, reusing the record with the same name or creating
// one. The index refers to the list given to set_campaign_files, while current_progress indexes
// the person's own records.
int VOK_Game_Info::select_campaign(int index) {
    VOK_Person* p = get_current_person();
    if (!p || index < 0 || index >= get_campaign_file_count()) return 0;
    const VOK_Campaign_File* f = campaigns[index];
    for (size_t i = 0; i < p->progress.size(); ++i) {
        if (vok_stricmp(p->progress[i].campaign_name, f->get_name()) == 0) {
            p->current_progress = static_cast<int32_t>(i);
            return 1;
        }
    }
    VOK_Campaign_Progress pr;
    std::snprintf(pr.campaign_name, sizeof pr.campaign_name, "%s", f->get_name());
    pr.scenario_count = f->get_scenario_count();
    pr.states.assign(static_cast<size_t>(pr.scenario_count), VOK_Campaign_Progress::locked);
    // A new record opens just its first scenario. A campaign without scenarios keeps the indexes a
    // new record starts with.
    if (pr.scenario_count > 0) {
        pr.states[0] = VOK_Campaign_Progress::open;
        pr.current_scenario = 0;
        pr.highest_reached = 0;
    }
    pr.campaign = f;
    // Adding may move the whole vector, so pointers to the person's other records are invalid
    // after this.
    p->progress.push_back(std::move(pr));
    p->current_progress = static_cast<int32_t>(p->progress.size()) - 1;
    modified = true;
    return 1;
}

namespace {
// The one place that checks person and index together, so callers need to test only the result for
// null.
VOK_Campaign_Progress* current_progress(VOK_Person* p) {
    if (!p || p->current_progress < 0 || p->current_progress >= static_cast<int>(p->progress.size()))
        return nullptr;
    return &p->progress[static_cast<size_t>(p->current_progress)];
}
} // namespace

// Without `force` a locked scenario is refused and one past the highest reached is lowered to it:
// with 2 reached, an unlocked 5 selects 2. `force` skips both rules but not the range check.
int VOK_Game_Info::select_scenario(int scenario, int force) {
    VOK_Campaign_Progress* pr = current_progress(get_current_person());
    if (!pr || scenario < 0 || scenario >= pr->scenario_count) return 0;
    if (!force) {
        if (pr->states[static_cast<size_t>(scenario)] == VOK_Campaign_Progress::locked) return 0;
        if (scenario > pr->highest_reached) scenario = pr->highest_reached;
    }
    pr->current_scenario = scenario;
    return 1;
}

int VOK_Game_Info::get_campaign_names(std::vector<std::string>* names, int* current_out) const {
    if (names) {
        names->clear();
        // A null entry still gets an empty name, so positions in the output match the campaign
        // indexes.
        for (const VOK_Campaign_File* f : campaigns)
            names->emplace_back(f ? f->get_name() : "");
    }
    if (current_out) *current_out = get_current_campaign();
    return get_campaign_file_count();
}

// Returns the number of names, 0 when no campaign is chosen, and -1 when there is no person or the
// record has no campaign file. The outputs are reset before those early returns.
int VOK_Game_Info::get_scenario_names(std::vector<std::string>* names, int* current_out) const {
    if (names) names->clear();
    if (current_out) *current_out = -1;
    const VOK_Person* p = current();
    if (!p) return -1;
    // The cast only lets the shared helper accept the person; the result is held as const and
    // nothing is changed.
    const VOK_Campaign_Progress* pr = current_progress(const_cast<VOK_Person*>(p));
    if (!pr) return 0;
    if (!pr->campaign) return -1;
    int n = 0;
    // Lists scenarios up to and including the highest reached: a value of 2 gives three names,
    // fewer if the file has fewer.
    for (int i = 0; i <= pr->highest_reached && i < pr->campaign->get_scenario_count(); ++i, ++n)
        if (names) names->emplace_back(pr->campaign->get_scenario_name(i));
    if (current_out) *current_out = pr->current_scenario;
    return n;
}

int VOK_Game_Info::get_current_scenario() const {
    const VOK_Campaign_Progress* pr = current_progress(const_cast<VOK_Person*>(current()));
    return pr ? pr->current_scenario : -1;
}

// Turns the person's record into an index in the campaign list by name, since the two lists are
// ordered separately; -1 when there is no match.
int VOK_Game_Info::get_current_campaign() const {
    const VOK_Campaign_Progress* pr = current_progress(const_cast<VOK_Person*>(current()));
    if (!pr) return -1;
    for (size_t i = 0; i < campaigns.size(); ++i)
        if (campaigns[i] && vok_stricmp(campaigns[i]->get_name(), pr->campaign_name) == 0)
            return static_cast<int>(i);
    return -1;
}

int VOK_Game_Info::get_scenario_count() const {
    const VOK_Campaign_Progress* pr = current_progress(const_cast<VOK_Person*>(current()));
    return pr ? pr->scenario_count : 0;
}

int VOK_Game_Info::is_scenario_done(int scenario) const {
    const VOK_Campaign_Progress* pr = current_progress(const_cast<VOK_Person*>(current()));
    if (!pr || scenario < 0 || scenario >= pr->scenario_count) return 0;
    return pr->states[static_cast<size_t>(scenario)] == VOK_Campaign_Progress::done;
}

// Marks the current scenario done, opens the next one and saves. With three scenarios and the
// first just won, states[0] becomes done, highest_reached goes from 0 to 1 and states[1] from
// locked to open.
void VOK_Game_Info::complete_scenario() {
    VOK_Campaign_Progress* pr = current_progress(get_current_person());
    if (pr) {
        const int s = pr->current_scenario;
        const int count = pr->scenario_count;
        if (s >= 0 && s < count) {
            pr->states[static_cast<size_t>(s)] = VOK_Campaign_Progress::done;
            // Replaying an earlier scenario does not move the highest one reached.
            if (s >= pr->highest_reached) {
                pr->highest_reached = s + 1;
                // This looks at the next scenario before it is unlocked below, so current_scenario
                // moves on only if the next was already open or done.
                if (s + 1 < count && pr->states[static_cast<size_t>(s + 1)] != VOK_Campaign_Progress::locked)
                    pr->current_scenario = s + 1;
            }
        }
        // After the last scenario highest_reached equals count, which is no valid index; the else
        // branch sets it back to count - 1.
        if (pr->highest_reached < count) {
            if (pr->highest_reached >= 0 &&
                pr->states[static_cast<size_t>(pr->highest_reached)] == VOK_Campaign_Progress::locked)
                pr->states[static_cast<size_t>(pr->highest_reached)] = VOK_Campaign_Progress::open;
        } else {
            pr->highest_reached = count - 1;
        }
        modified = true;
    }
    // Written at once, so a won scenario does not depend on a clean exit. The call is made even
    // when no campaign is selected.
    save(file_name);
}

int VOK_Game_Info::get_selected_campaign() const {
    const VOK_Person* p = current();
    return p ? p->selected_campaign : -1;
}

// Kept in memory only: write_person does not store this number, so modified is left alone.
void VOK_Game_Info::set_selected_campaign(int number) {
    if (VOK_Person* p = get_current_person()) p->selected_campaign = number;
}

// The file holds these three in reverse order, which read_person and write_person take care of.
void VOK_Game_Info::set_person_bytes(uint8_t a, uint8_t b, uint8_t c) {
    VOK_Person* p = get_current_person();
    if (!p) return;
    p->screen_state[0] = a;
    p->screen_state[1] = b;
    p->screen_state[2] = c;
    modified = true;
}

void VOK_Game_Info::get_person_bytes(uint8_t* a, uint8_t* b, uint8_t* c) const {
    const VOK_Person* p = current();
    // Without a person the outputs are not touched, so callers should give them a value
    // beforehand.
    if (!p) return;
    if (a) *a = p->screen_state[0];
    if (b) *b = p->screen_state[1];
    if (c) *c = p->screen_state[2];
}

int VOK_Game_Info::get_person_byte() const {
    const VOK_Person* p = current();
    return p ? p->difficulty_asked : 0;
}

void VOK_Game_Info::set_person_byte(uint8_t value) {
    if (VOK_Person* p = get_current_person()) {
        p->difficulty_asked = value;
        modified = true;
    }
}

void VOK_Game_Info::store_campaign_difficulty(int value) {
    if (VOK_Person* p = get_current_person()) {
        p->campaign_difficulty = value;
        modified = true;
    }
}

int VOK_Game_Info::restore_campaign_difficulty() const {
    const VOK_Person* p = current();
    // 3 is the value used while nobody is selected.
    return p ? p->campaign_difficulty : 3;
}

// Copies the running game's settings into a person, also for old files during loading. Without a
// game the person's values stay as they are.
void VOK_Game_Info::take_interface_options(VOK_Person* p) {
    if (!p || !vok_game) return;
    const VOK_Base_Game& g = *vok_game;
    // Fixed values stand in when the music player or the sound system does not exist.
    p->music_volume = g.music_player ? g.music_player->get_remembered_volume() : -5000;
    p->sound_volume = g.sound_system ? g.sound_system->get_remembered_volume() : 0;
    if (const VOK_Startup_Record* r = g.startup_record) {
        // The casts narrow the settings to the widths the profile file stores.
        p->scroll_speed = static_cast<uint8_t>(r->scroll_speed);
        p->graphics_detail = static_cast<uint8_t>(r->graphics_detail);
        p->screen_width = static_cast<int16_t>(r->screen_width);
        p->screen_height = static_cast<int16_t>(r->screen_height);
        p->mouse_style = static_cast<uint8_t>(r->mouse_style);
    }
    VOK_Taunt_Player* taunts = g.message_log ? g.message_log->get_taunt_player() : nullptr;
    // Taunts count as on unless a taunt player exists and is muted.
    p->taunts_on = taunts && taunts->is_muted() ? 0 : 1;
    // One-click garrisoning and the diplomacy colours are the game layer's settings; they keep the
    // person's values here.
}

void VOK_Game_Info::store_interface_options() {
    VOK_Person* p = get_current_person();
    if (!p) return;
    take_interface_options(p);
    modified = true;
}

// The way back from take_interface_options: puts the stored options into those parts of the game
// that exist, so it should run once they have been created.
void VOK_Game_Info::apply_interface_options() {
    const VOK_Person* p = current();
    if (!p || !vok_game) return;
    VOK_Base_Game& g = *vok_game;
    if (g.music_player) g.music_player->set_volume(p->music_volume, 1);
    if (g.sound_system) g.sound_system->set_master_volume(p->sound_volume, 1);
    if (VOK_Startup_Record* r = g.startup_record) {
        r->scroll_speed = p->scroll_speed;
        // Both scroll fields take the same stored value and have to change together.
        r->scroll_time_unit = p->scroll_speed;
        // A size given on the command line wins over the stored one.
        if (!g.check_command_line("800") && !g.check_command_line("1024") && !g.check_command_line("1280"))
            g.set_screen_size(p->screen_width, p->screen_height);
        // Any other stored value leaves the mouse style of the startup record in force.
        if (p->mouse_style == 1 || p->mouse_style == 2) r->mouse_style = p->mouse_style;
    }
    g.set_graphics_detail(p->graphics_detail);
    if (g.message_log && g.message_log->get_taunt_player())
        g.message_log->get_taunt_player()->set_muted(!p->taunts_on);
}
