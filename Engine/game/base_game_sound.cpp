// Sound and music hosting: the sound system, the stream sound manager and the music player are made
// at set-up, shut down when the program is switched away and made again when it comes back; the
// playing streams and the music position survive the gap.
#include <cstdio>
#include <cstring>

#include "Engine/foundation/registry.h"
#include "Engine/game/base_game.h"
#include "Engine/game/message_log.h"
#include "Engine/game/startup_record.h"
#include "Engine/panels/panel_system.h"
#include "Engine/sound/music_player.h"
#include "Engine/sound/sound.h"
#include "Engine/sound/sound_system.h"
#include "Engine/sound/stream_sound_manager.h"
#include "Engine/sound/wave_sound.h"
#include "Engine/world/game_world.h"

namespace {
constexpr int32_t default_music_attenuation = 5000; // -50 dB
constexpr int32_t music_off_volume = -9900;
constexpr uint32_t stream_auto_release = 1;
constexpr int stream_kind_resumed = 6;
} // namespace

// Returns 1 in every case, even with sound switched off or no device, so silence does not count as
// a failed set-up. The sound system comes first because setup_music and the stream manager both
// need it. Streams noted by shutdown_sound are then started again.
int VOK_Base_Game::setup_sound() {
    VOK_Startup_Record* r = startup_record;
    if (r->sound) {
        sound_system =
            std::make_unique<VOK_Sound_System>(main_window, r->folders[VOK_FOLDER_SOUND], sample_rate);
        if (!sound_system->is_ready()) {
            // No device: the program runs silent.
            sound_system.reset();
            return 1;
        }
        // The registry holds attenuation as a positive number: a stored 1200 sets -1200, and a
        // missing entry, read as -1, sets 0.
        const int32_t stored = registry ? registry->read_int(1, "Sound Volume") : -1;
        sound_system->set_master_volume(stored == -1 ? 0 : -stored, 1);
    }
    setup_music();
    if (r->sound && sound_system) {
        stream_sound_manager = std::make_unique<VOK_Stream_Sound_Manager>(r->program_instance, main_window);
        stream_sound_manager->set_folder(r->folders[VOK_FOLDER_SOUND]);
        stream_sound_manager->set_cd_path(registry ? registry->read_string(0, "CDPath") : nullptr);
        stream_sound_manager->set_direct_sound(sound_system.get());
        for (int i = 0; i < saved_stream_count; ++i) {
            if (!saved_stream_names[i][0]) continue;
            const int handle = stream_sound_manager->load(saved_stream_names[i], stream_auto_release, 0,
                                                          stream_kind_resumed);
            if (handle >= 0) {
                // Seek comes before play, so the stream goes on from its old place instead of
                // starting over.
                stream_sound_manager->seek(handle, static_cast<uint32_t>(saved_stream_positions[i]));
                stream_sound_manager->play(handle);
            }
        }
        for (int i = 0; i < saved_stream_count; ++i) {
            saved_stream_names[i][0] = 0;
            saved_stream_positions[i] = 0;
        }
    }
    return 1;
}

// Returns 0 only without a sound system; music switched off counts as done. A stored volume of
// 9900 or more clears the record's music flag, so later calls stop at the flag check without
// making a player.
int VOK_Base_Game::setup_music() {
    if (!sound_system) return 0;
    VOK_Startup_Record* r = startup_record;
    if (!r->music || !r->sound) return 1;
    const int32_t stored = registry ? registry->read_int(1, "Music Volume") : -1;
    const int32_t volume = stored == -1 ? -default_music_attenuation : -stored;
    if (volume <= music_off_volume) {
        r->music = 0;
        music_player.reset();
        return 1;
    }
    if (music_player) return 1;
    int type = VOK_Music_Player::cd_audio;
    const bool chosen = r->music_from_cd || r->music_from_midi || r->music_from_wav || r->music_from_mp3;
    if (r->music_from_cd)
        type = VOK_Music_Player::cd_audio;
    else if (r->music_from_midi)
        type = VOK_Music_Player::midi;
    else if (r->music_from_wav)
        type = VOK_Music_Player::stream_wav;
    else if (r->music_from_mp3)
        type = VOK_Music_Player::stream_mp3;
    char folder[600];
    std::snprintf(folder, sizeof folder, "%s\\%s", program_folder, r->folders[VOK_FOLDER_SOUND]);
    music_player =
        std::make_unique<VOK_Music_Player>(type, r->program_instance, main_window, sound_system.get(), folder,
                                           program_folder, r->folders[VOK_FOLDER_SOUND]);
    // The CD is only a first guess when no source was asked for: if it is not open or has fewer
    // than two tracks, it gives way to MIDI, then to streamed WAV. A source that was asked for is
    // kept even if it did not open.
    if (!chosen && (!music_player->is_open() || music_player->get_track_count() < 2)) {
        if (!music_player->set_music_type(VOK_Music_Player::midi))
            music_player->set_music_type(VOK_Music_Player::stream_wav);
    }
    music_player->set_volume(volume, 1);
    return 1;
}

// The holders of sounds let go first and the sound system goes last, because the music player and
// the stream manager were given a pointer to it. Volumes go to the registry, and the streams and
// the music position into members, for setup_sound and resume_music to pick up.
int VOK_Base_Game::shutdown_sound() {
    if (message_log) message_log->release_taunts();
    panel_system().release_sounds();
    if (world)
        for (const auto& sound : world->sounds)
            if (sound) sound->attach_sounds(nullptr);
    for (int i = 0; interface_sounds && i < interface_sound_count; ++i)
        delete interface_sounds[i];
    interface_sounds.reset();
    interface_sound_count = 0;
    shutdown_music();
    if (stream_sound_manager) {
        // Old entries are cleared first: fewer streams may be playing this time, and setup_sound
        // takes an empty name as nothing to resume.
        for (int i = 0; i < saved_stream_count; ++i) {
            saved_stream_names[i][0] = 0;
            saved_stream_positions[i] = 0;
        }
        uint32_t positions[saved_stream_count] = {};
        const int n = stream_sound_manager->get_playing(saved_stream_count, saved_stream_names, positions);
        for (int i = 0; i < n && i < saved_stream_count; ++i)
            saved_stream_positions[i] = static_cast<int>(positions[i]);
        stream_sound_manager.reset();
    }
    // Stream handles mean nothing once their manager is gone; -1 stands for none.
    for (int& h : menu_streams)
        h = -1;
    if (sound_system) {
        if (registry) registry->write_int(1, "Sound Volume", -sound_system->get_remembered_volume());
        sound_system.reset();
    }
    return 1;
}

// setup_sound gives 1 in every case, so a 0 here comes from load_interface_sounds. The sounds of
// the world, the panels and the taunts are tied to the new system before the music is taken up
// again.
int VOK_Base_Game::restart_sound() {
    if (sound_system) return 1;
    if (!setup_sound() || !load_interface_sounds()) return 0;
    if (world)
        for (const auto& sound : world->sounds)
            if (sound) sound->attach_sounds(sound_system.get());
    panel_system().restore_sounds();
    if (message_log) message_log->attach_taunts(sound_system.get());
    resume_music();
    return 1;
}

int VOK_Base_Game::shutdown_music() {
    if (!music_player) return 0;
    // pause_music takes the position from the player, and the volume is read from it too, so both
    // have to come before the reset.
    pause_music();
    const int result =
        registry ? registry->write_int(1, "Music Volume", -music_player->get_remembered_volume()) : 0;
    music_player.reset();
    return result;
}

void VOK_Base_Game::pause_music() {
    if (!music_player) return;
    int source = 0;
    uint32_t position = 0;
    VOK_Remembered_Music& m = remembered_music;
    m.playing = music_player->is_playing() ? 1 : 0;
    music_player->get_state(&source, &m.first_track, &m.last_track, &m.current_track, m.file_name, &m.mode,
                            &position);
    m.position = static_cast<int>(position);
    music_player->stop();
}

void VOK_Base_Game::resume_music() {
    if (!music_player) return;
    const VOK_Remembered_Music& m = remembered_music;
    const auto position = static_cast<uint32_t>(m.position);
    // A first track other than zero means track music; otherwise the file name decides. For tracks
    // 2 to 5 stopped in 4, play_tracks gets 2, 5 and 4 with the saved position; equal ends play
    // the one track.
    if (m.first_track) {
        if (m.first_track == m.last_track)
            music_player->play_track(m.first_track, m.mode, position);
        else if (m.last_track)
            music_player->play_tracks(m.first_track, m.last_track, m.mode, m.current_track, position);
    } else if (m.file_name[0]) {
        music_player->play_file(m.file_name, m.mode, position);
    }
}
