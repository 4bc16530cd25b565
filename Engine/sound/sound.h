#pragma once
// A sound group: one numbered sound of the game definitions, a few alternative wave sounds (items) each
// with a chance in percent and two filters (the first is the sounding object's civilization). Every play
// picks one item from the world's random value of the current update, so all plays of a group within
// one update pick alike on every machine.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class Byte_Reader;
class Byte_Writer;
class VOK_Sound_System;
class VOK_Wave_Sound;

class VOK_Sound {
  public:
    struct Item {
        char file_name[28] = {}; // with ".wav", zero-terminated within 27 bytes
        int32_t resource_id = -1;
        int16_t probability = 0;
        int16_t filter1 = -1;
        int16_t filter2 = -1;
        std::unique_ptr<VOK_Wave_Sound> wave_sound;
        uint8_t state = 0; // 1 played since last unloaded, 2 not in use
        uint32_t last_play_time = 0;
        Item();
        ~Item();
    };

    static constexpr uint32_t default_idle_unload_time = 300000;

    // From the development listing: the item count, then per item "%d %s %hd %hd %hd".
    VOK_Sound(FILE* text_file, int16_t id);
    // From the main data file's record (id, reserved, count, idle unload time, then 37 bytes per item),
    // with wave sounds made on the sound system. A record cut short leaves the reader's error flag set
    // and the group without the items it could not read.
    VOK_Sound(Byte_Reader& in, VOK_Sound_System* system);
    // The same record read through the save stream (the main data file's body).
    VOK_Sound(int stream, VOK_Sound_System* system);
    ~VOK_Sound();
    VOK_Sound(const VOK_Sound&) = delete;
    VOK_Sound& operator=(const VOK_Sound&) = delete;

    // Writes the data file's record.
    void save(Byte_Writer& out) const;
    void save(int stream) const;
    static constexpr size_t record_header_size = 10;
    static constexpr size_t record_item_size = 37;
    void attach_sounds(VOK_Sound_System* system);
    // Mode 0 plays at once, 1 queues with restart, 2 queues without restart. Pan and volume go to the
    // item unchanged. Returns the index of the item played, or -1.
    int play(int mode, int32_t pan, int32_t volume, int filter1, int filter2);
    const Item* first_item() const;
    void stop_all();
    void unload_idle(uint32_t now);

    int16_t get_id() const { return id; }
    int16_t get_reserved() const { return reserved; }
    int16_t get_item_count() const { return item_count; }
    const Item& get_item(int i) const { return items[i]; }
    Item& get_item(int i) { return items[i]; }
    uint32_t get_idle_unload_time() const { return idle_unload_time; }
    void set_idle_unload_time(uint32_t ms) { idle_unload_time = ms; }
    // Builds a group from items given in code (tests and tools): each name gets ".wav" appended.
    void set_items(int count, const Item* source);

    // Where plays take the random value (0..32767) they pick with. Without one (as in a game) they
    // read the current simulation context's: that of the world at work, 0 outside any world. Tests
    // install their own.
    static inline int32_t (*random_value_source)() = nullptr;

  private:
    void read_record(Byte_Reader& in, VOK_Sound_System* system);
    int pick_value() const;
    void make_wave_sounds(VOK_Sound_System* system);

    int16_t reserved = 0;
    int16_t item_count = 0;
    std::unique_ptr<Item[]> items;
    uint32_t idle_unload_time = default_idle_unload_time;
    int16_t id = -1;
};

// Copies a sound name into a file-name field of `size` bytes and appends ".wav", never writing past the
// field: a name too long for the field is cut so that ".wav" and the terminator still fit.
void vok_make_wav_name(char* out, size_t size, const char* name);
