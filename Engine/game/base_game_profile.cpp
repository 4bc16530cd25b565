// The screens' way to the player profile, and the campaign list it keeps.
#include <cstdio>

#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/game/startup_record.h"
#include "Engine/world/campaign_file.h"
#include "Platform/paths.h"

int VOK_Base_Game::get_current_person_index() const {
    return profile ? profile->get_current_person_index() : -1;
}

void VOK_Base_Game::select_person(int index) {
    if (profile) profile->select_person(index);
}

void VOK_Base_Game::rename_person(int index, const char* name) {
    if (!profile) return;
    const int previous = profile->get_current_person_index();
    profile->select_person(index);
    profile->set_person_name(name);
    profile->select_person(previous);
}

void VOK_Base_Game::scan_campaigns() {
    std::vector<std::unique_ptr<VOK_Campaign_File>> files;
    const char* folder = startup_record->folders[VOK_FOLDER_CAMPAIGN];
    for (const char* extension : {"*.cp1", "*.cpx"}) {
        char pattern[300];
        std::snprintf(pattern, sizeof pattern, "%s%s", folder, extension);
        for (const plat_find_entry& e : plat_find_files(pattern)) {
            if (e.is_directory) continue;
            char path[600];
            std::snprintf(path, sizeof path, "%s%s", folder, e.name.c_str());
            // A campaign that fails to read still takes its place in the list.
            files.push_back(std::make_unique<VOK_Campaign_File>(path));
        }
    }
    std::vector<const VOK_Campaign_File*> list;
    for (const auto& f : files)
        list.push_back(f.get());
    if (profile) profile->set_campaign_files(list);
    campaign_files = std::move(files);
}
