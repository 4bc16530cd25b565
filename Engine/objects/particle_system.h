#pragma once
// Short-lived sprites on the map that are not objects (dust, puffs, markers): each stands at a map
// point with its own clock, in its tile's particle list and in the list of all active particles, and
// when it expires by time in one slot of a 60-slot wheel that turns once per second of world time.
// Memory comes in blocks of 100 particles, freed only with the system. Nothing here draws from the
// world's random generator, and nothing enters the sync totals.
//
// A local particle (flag_local) belongs to one machine's screen, not to the game: it never expires,
// takes no random start phase, and saved games and their wheel records leave it out, so every
// machine saves the same world whatever its screen shows. Whoever keeps a pointer to one watches it
// (watch): a removal by anyone (a clear, a load, a map giving up its tiles) empties the pointer.
//
// Saved form: wheel time (uint32), the active count (int32), then per particle, newest first, 27
// bytes: start time, angle, extra turns, sprite id (int16), x, y, z, flags. Loading refuses a count
// beyond the bytes left or non-finite positions; records whose sprite id names no sprite are skipped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Draw_Area;
class VOK_Game_World;
class VOK_Sprite;
struct VOK_Tile;

struct VOK_Particle {
    int32_t screen_dx = 0, screen_dy = 0; // 16-bit values
    uint32_t start_time = 0;
    int32_t angle = 0;
    int32_t extra_turns = 0;
    int32_t frame_time_ms = 0;
    int32_t slot = -1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    VOK_Sprite* sprite = nullptr;
    VOK_Tile* tile = nullptr;
    VOK_Particle* next = nullptr;
    VOK_Particle* prev = nullptr;
    VOK_Particle* wheel_next = nullptr;
    VOK_Particle* tile_next = nullptr;
    VOK_Particle* tile_prev = nullptr;
    uint8_t flags = 0;
};

class VOK_Particle_System {
  public:
    // flag bits
    static constexpr uint8_t flag_loop = 1, flag_fogged = 2, flag_in_use = 4, flag_start_sound = 8,
                             flag_hidden = 16, flag_real_time = 32, flag_keep_z = 64, flag_local = 128;
    static constexpr int wheel_size = 60;
    static constexpr int block_size = 100;
    static constexpr int32_t record_size = 27;
    // A move's trail or steps never make more than this many particles at once.
    static constexpr int32_t max_per_move = 64;

    explicit VOK_Particle_System(VOK_Game_World* world);
    ~VOK_Particle_System();
    VOK_Particle_System(const VOK_Particle_System&) = delete;
    VOK_Particle_System& operator=(const VOK_Particle_System&) = delete;

    // None for an id the world's sprite table does not hold.
    VOK_Particle* add(int sprite_id, float x, float y, float z, int angle, uint8_t flags, float lifetime);
    // A lifetime below 0 asks for one animation cycle and a second. None without a sprite or a map.
    VOK_Particle* create(VOK_Sprite* sprite, float x, float y, float z, int angle, uint8_t flags,
                         float lifetime);
    void remove(VOK_Particle* p);
    // A pointer to a particle that this system empties when it removes that particle (or is itself
    // destroyed); unwatch before the pointer goes.
    void watch(VOK_Particle** slot);
    void unwatch(VOK_Particle** slot);
    // A new position, clamped to the map as create clamps it.
    void move(VOK_Particle* p, float x, float y, float z);
    void set_visible(VOK_Particle* p, bool visible);
    // The particles of a tile at its screen point; visibility 15 is fully seen.
    void draw_tile(VOK_Particle* first, int screen_x, int screen_y, VOK_Draw_Area* area, int visibility);
    // The frame a particle shows now; -1 when it draws nothing.
    int frame_of(const VOK_Particle* p) const;
    // The wheel: once per world update.
    void update();
    void clear();
    // Removes the particles standing on the count tiles from first (a map giving up its tiles).
    void drop_tiles(const VOK_Tile* first, size_t count);
    void save(VOK_Data_Out& out) const;
    // 0 for a refused block (the system then holds what it read so far).
    int load(VOK_Data_In& in);
    // What the saved block leaves out and a running system keeps: the phase counter, the wheel's
    // slot and, per particle in list order, the slot it expires from (-1 off the wheel). A loaded
    // particle goes onto the wheel as a new one would; this record puts it back where it was.
    void save_wheel(VOK_Data_Out& out) const;
    // False (the input failed) for a damaged record. When its count is not the number of particles
    // held (the load skipped records of sprites this world lacks), the slots are read and not used.
    bool load_wheel(VOK_Data_In& in);

    // The pan (-1000..1000) and volume of a start sound at the particle from the world's listening
    // point (cx, cy) with pan scale e and display width; false when too quiet to play.
    static bool start_sound_position(const VOK_Particle& p, float cx, float cy, float e, int display_width,
                                     int32_t* pan, int32_t* volume);

    int32_t active_count() const;
    // The particles a saved game keeps: all but the local ones.
    int32_t saved_count() const;
    VOK_Particle* first_active() const { return active_; }
    uint32_t wheel_time = 0;
    int32_t wheel_slot = 0;
    int32_t phase_counter = 0;
    // The listening point and pan scale the world's update sets, and the display width for sounds.
    float listen_x = 0.0f, listen_y = 0.0f, pan_scale = 0.0f;
    int display_width = 0;
    // The multimedia clock (tests put their own in); null reads the platform clock.
    uint32_t (*real_clock)() = nullptr;

  private:
    uint32_t now_for(uint8_t flags) const;
    void place(VOK_Particle* p);
    void unlink_tile(VOK_Particle* p);
    void unlink_wheel(VOK_Particle* p);
    void play_start_sound(VOK_Particle* p);

    VOK_Game_World* world_;
    std::vector<std::unique_ptr<VOK_Particle[]>> blocks_;
    VOK_Particle* free_ = nullptr;
    VOK_Particle* active_ = nullptr;
    VOK_Particle* wheel_[wheel_size] = {};
    std::vector<VOK_Particle**> watched_;
};
