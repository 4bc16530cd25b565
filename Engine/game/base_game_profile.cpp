// The screens' way to the player profile, and the campaign list it keeps.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>
#include <new>
#include <set>
#include <string>

#include "Engine/foundation/save_stream.h"
#include "Engine/game/base_game.h"
#include "Engine/game/game_info.h"
#include "Engine/game/startup_record.h"
#include "Engine/world/campaign_file.h"
#include "Engine/data/data_io.h"
#include "Engine/world/game_world.h"
#include "Engine/world/scenario.h"
#include "Engine/world/scenario_header.h"
#include "Platform/file.h"
#include "Platform/paths.h"

int VOK_Base_Game::get_current_person_index() const {
    return profile ? profile->get_current_person_index() : -1;
}

void VOK_Base_Game::select_person(int index) {
    if (profile) profile->select_person(index);
}

// The profile can only name its current person, so the wanted one is selected for the moment and
// the previous one put back.
void VOK_Base_Game::rename_person(int index, const char* name) {
    if (!profile) return;
    const int previous = profile->get_current_person_index();
    profile->select_person(index);
    profile->set_person_name(name);
    profile->select_person(previous);
}

// Builds the complete new list first, then hands it to the profile, and only then drops the old
// files.
void VOK_Base_Game::scan_campaigns() {
    std::vector<std::unique_ptr<VOK_Campaign_File>> files;
    const char* folder = startup_record->folders[VOK_FOLDER_CAMPAIGN];
    // The player's own campaigns come first; one of the same name hides the shipped one.
    std::string user = plat_user_path(folder);
    // The pattern and file names are appended directly, so a folder must end in a separator. An
    // empty user path stays empty and is skipped below.
    if (!user.empty()) user += "/";
    std::set<std::string> seen;
    for (const std::string& place : {user, std::string(folder)}) {
        if (place.empty()) continue;
        for (const char* extension : {"*.cp1", "*.cpx"}) {
            for (const plat_find_entry& e : plat_find_files((place + extension).c_str())) {
                // Names are compared in lower case, so the player's "Rome.cpx" hides a shipped
                // "ROME.CPX". The extension is part of the key: "rome.cp1" and "rome.cpx" are both
                // listed.
                std::string key = e.name;
                for (char& c : key)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // The directory test comes first, so a folder does not claim a name and hide a
                // real campaign.
                if (e.is_directory || !seen.insert(key).second) continue;
                // A campaign that fails to read still takes its place in the list.
                files.push_back(std::make_unique<VOK_Campaign_File>((place + e.name).c_str()));
            }
        }
    }
    std::vector<const VOK_Campaign_File*> list;
    for (const auto& f : files)
        list.push_back(f.get());
    // The profile gets plain pointers into the new list before the assignment below destroys the
    // old files. Moving the vector does not move the campaigns themselves, so these pointers stay
    // valid until the next scan.
    if (profile) profile->set_campaign_files(list);
    campaign_files = std::move(files);
}

// Each output may be null. Without a profile all positions are -1, and the scenario is also the
// return value.
int VOK_Base_Game::get_campaign_position(int* campaign, int* person, int* scenario) const {
    const int current = profile ? profile->get_current_scenario() : -1;
    if (campaign) *campaign = profile ? profile->get_current_campaign() : -1;
    if (person) *person = get_current_person_index();
    if (scenario) *scenario = current;
    return current;
}

int VOK_Base_Game::select_campaign_position(int campaign, int person, int scenario) {
    // The order matters: the person is chosen first, then a campaign, then a scenario within it. A
    // refusal stops with 0, and selections already made are not undone.
    if (!profile || !profile->select_person(person)) return 0;
    if (!profile->select_campaign(campaign)) return 0;
    return profile->select_scenario(scenario, 1);
}

void VOK_Base_Game::complete_scenario() {
    if (profile) profile->complete_scenario();
}

// The caller owns the result. A header that reports a read error is deleted here, so callers only
// have to test for null.
VOK_Scenario_Header* VOK_Base_Game::read_scenario_info(int descriptor) {
    auto* info = new (std::nothrow) VOK_Scenario_Header(descriptor);
    if (info && info->error) {
        delete info;
        return nullptr;
    }
    return info;
}

void VOK_Base_Game::save_scenario_info(int descriptor) {
    VOK_Scenario_Header* info = make_scenario_info(world ? world->scenario.get() : nullptr);
    if (!info) {
        // Without header information a zero length is written in its place, which
        // load_scenario_info reads as an empty block with nothing to skip.
        const uint8_t zero[4] = {};
        VOK_Save_Stream::write_raw(descriptor, zero, 4);
        return;
    }
    info->write(descriptor);
    delete info;
}

VOK_Scenario_Header* VOK_Base_Game::make_scenario_info(const VOK_Scenario* scenario) {
    if (!scenario) return nullptr;
    // The time of saving becomes the stamp that get_scenarion_checksum later returns.
    return new (std::nothrow) VOK_Scenario_Header(static_cast<int32_t>(std::time(nullptr)), scenario->get_instructions());
}

// Reads from the descriptor's present position, so everything in front of the scenario must
// already be consumed. The caller owns the result and still has to close the descriptor.
VOK_Scenario* VOK_Base_Game::read_scenario(int descriptor) {
    auto* s = new (std::nothrow) VOK_Scenario(world);
    if (!s) return nullptr;
    VOK_Stream_In in(descriptor);
    if (!s->load(in)) {
        delete s;
        return nullptr;
    }
    return s;
}

// Returns -1 without a profile or campaign file, which load_scenario_info treats like a file that
// did not open.
int VOK_Base_Game::open_campaign_scenario() {
    if (!profile) return -1;
    const VOK_Campaign_File* c = profile->get_campaign_file(profile->get_current_campaign());
    return c ? c->open_scenario(profile->get_current_scenario()) : -1;
}

VOK_Scenario* VOK_Base_Game::load_scenario_info(const char* file_name, int from_campaign,
                                                const char* folder) {
    // Stays -1 if neither source applies, for example for a null name, and so ends in the common
    // failure exit.
    int fd = -1;
    if (from_campaign) {
        fd = open_campaign_scenario();
    } else if (file_name && plat_is_bare_name(file_name)) {
        char path[600];
        std::snprintf(path, sizeof path, "%s%s",
                      folder ? folder : startup_record->folders[VOK_FOLDER_SCENARIO], file_name);
        fd = VOK_Save_Stream::open(path, plat_o_rdonly);
    }
    if (fd < 0) return nullptr;
    // From here both sources share one layout: four bytes of version text, a four-byte length, the
    // information block, then the compressed part.
    char version[4];
    VOK_Save_Stream::read_raw(fd, version, 4);
    uint8_t b[4];
    VOK_Save_Stream::read_raw(fd, b, 4);
    int32_t n;
    std::memcpy(&n, b, 4);
    // The information block is skipped; a length beyond what a header holds is damage.
    if (VOK_Save_Stream::read_error || n < 0 || n > (1 << 24)) {
        VOK_Save_Stream::close(fd);
        return nullptr;
    }
    // The limit above keeps this allocation to 16 MiB at most, even for a damaged length.
    std::vector<uint8_t> skip(static_cast<size_t>(n));
    if (n > 0) VOK_Save_Stream::read_raw(fd, skip.data(), n);
    // One 32-bit value stands before the scenario and is not used here, but it must be read or the
    // load would start four bytes early.
    VOK_Stream_In(fd).i32();
    VOK_Scenario* s = VOK_Save_Stream::read_error ? nullptr : read_scenario(fd);
    // Noted before the close, so that it covers just the reads.
    const bool failed = VOK_Save_Stream::read_error;
    VOK_Save_Stream::close(fd);
    if (failed) {
        // A scenario may have been built although a read failed on the way; it is discarded.
        // Deleting null is harmless.
        delete s;
        return nullptr;
    }
    return s;
}

// The result is the save time in the header, not a sum over the contents. A result of 0 means that
// no stamp could be had, whatever the reason.
int32_t get_scenarion_checksum(const char* file_name) {
    if (!file_name || !plat_is_bare_name(file_name) || !vok_game) return 0;
    char path[600];
    std::snprintf(path, sizeof path, "%s%s", vok_game->startup_record->folders[VOK_FOLDER_SCENARIO],
                  file_name);
    const int fd = VOK_Save_Stream::open(path, plat_o_rdonly);
    if (fd < 0) return 0;
    char version[4];
    // The version text has to be consumed first, because the header reader starts at the length
    // behind it.
    VOK_Save_Stream::read_raw(fd, version, 4);
    VOK_Scenario_Header* info = vok_game->read_scenario_info(fd);
    VOK_Save_Stream::close(fd);
    if (!info) return 0;
    const int32_t stamp = info->time_stamp;
    delete info;
    return stamp;
}
