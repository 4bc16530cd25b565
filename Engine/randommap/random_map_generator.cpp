#include "Engine/randommap/random_map_generator.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/record_io.h"

namespace {
// Definitions and entries are a handful per map type; anything near these is a damaged file.
constexpr int32_t max_definitions = 1024;
constexpr int32_t max_entries = 4096;

bool read_entries(VOK_Record_In& in, int32_t count, size_t entry_size, std::vector<uint8_t>& out) {
    if (count <= 0) return true;
    if (count > max_entries) return false;
    out.resize(size_t(count) * entry_size);
    in.bytes(out.data(), out.size());
    return !in.error();
}

int32_t entry_count(const std::vector<uint8_t>& v, size_t entry_size) {
    return static_cast<int32_t>(v.size() / entry_size);
}
} // namespace

std::unique_ptr<VOK_Random_Map_Generator>
VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(VOK_Record_In& in) {
    auto g = std::make_unique<VOK_Random_Map_Generator>();
    const int32_t count = in.i32();
    in.i32();
    if (in.error() || count > max_definitions) return nullptr;
    if (count <= 0) return g;
    g->definitions.resize(size_t(count));
    for (VOK_Map_Definition& d : g->definitions)
        for (int32_t& f : d.fields)
            f = in.i32();
    for (VOK_Map_Definition& d : g->definitions) {
        // Bytes 4 to 47 again; these replace the first copy.
        for (int i = 1; i < 12; ++i)
            d.fields[i] = in.i32();
        if (!read_entries(in, d.fields[10], 44, d.lands)) return nullptr;
        const int32_t terrains = in.i32();
        in.i32();
        if (!read_entries(in, terrains, 24, d.terrains)) return nullptr;
        const int32_t objects = in.i32();
        in.i32();
        if (!read_entries(in, objects, 44, d.objects)) return nullptr;
        const int32_t elevations = in.i32();
        in.i32();
        if (!read_entries(in, elevations, 24, d.elevations)) return nullptr;
        d.fields[12] = entry_count(d.terrains, 24);
        d.fields[14] = entry_count(d.objects, 44);
        d.fields[16] = entry_count(d.elevations, 24);
        if (in.error()) return nullptr;
    }
    for (VOK_Map_Definition& d : g->definitions) {
        // The pointer slots carry no meaning; a negative count means none.
        d.fields[11] = d.fields[13] = d.fields[15] = d.fields[17] = 0;
        d.fields[10] = entry_count(d.lands, 44);
    }
    return g;
}

std::unique_ptr<VOK_Random_Map_Generator>
VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_text(const char*, const char*, const char*,
                                                             const char*) {
    // The development text files of the definitions belong to the random map subsystem; without
    // them there are no definitions, as with a missing map list file.
    return std::make_unique<VOK_Random_Map_Generator>();
}

void VOK_Random_Map_Generator::write(Byte_Writer& out) const {
    out.i32(static_cast<int32_t>(definitions.size()));
    out.i32(0);
    for (const VOK_Map_Definition& d : definitions)
        for (int32_t f : d.fields)
            out.i32(f);
    for (const VOK_Map_Definition& d : definitions) {
        for (int i = 1; i < 12; ++i)
            out.i32(d.fields[i]);
        out.bytes(d.lands.data(), d.lands.size());
        out.i32(entry_count(d.terrains, 24));
        out.i32(0);
        out.bytes(d.terrains.data(), d.terrains.size());
        out.i32(entry_count(d.objects, 44));
        out.i32(0);
        out.bytes(d.objects.data(), d.objects.size());
        out.i32(entry_count(d.elevations, 24));
        out.i32(0);
        out.bytes(d.elevations.data(), d.elevations.size());
    }
}

bool VOK_Random_Map_Generator::save(int stream) const {
    Byte_Writer out;
    write(out);
    return vok_write_record(stream, out);
}

int VOK_Random_Map_Generator::prepare(VOK_Map* m, VOK_Game_World* w, int type, int players, int) {
    if (type < 0 || type >= static_cast<int>(definitions.size())) return 0;
    map = m;
    world = w;
    map_type = type & 0xFF;
    player_count = players;
    return 1;
}

int VOK_Random_Map_Generator::generate() {
    return 1;
}

int VOK_Random_Map_Generator::finish() {
    world = nullptr;
    map = nullptr;
    map_type = -1;
    player_count = 0;
    return 0;
}
