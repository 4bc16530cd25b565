/*
 * Loads a data file into a world that makes the game's own civilizations, then puts a game map in
 * place of the file's map. The steps run in that order, and a failed one gives null and a message
 * starting with the path.
 */
#include "tools/data_world.h"

#include "Game/units/morak_civilization.h"
#include "Game/world/game_map_install.h"

namespace {

struct Data_World : MORAK_World {
    // Set in the constructor, so the makers are in place before load_data_file runs.
    Data_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

} // namespace

std::unique_ptr<MORAK_World> load_data_world(const std::string& path, MORAK_Map** map, std::string& error) {
    auto w = std::make_unique<Data_World>();
    if (!w->load_data_file(path.c_str(), nullptr, nullptr)) {
        error = path + ": " + w->data_file_error();
        return nullptr;
    }
    if (w->civilization_count() < 1) {
        error = path + ": the data file has no civilization";
        return nullptr;
    }
    if (!use_game_map(*w, map, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return w;
}

bool use_game_map(VOK_Game_World& w, MORAK_Map** map, std::string& error) {
    return morak_install_game_map(w, map, error);
}
