/*
 * Plays background music from numbered MIDI or stream files and moves on when a track ends. The
 * play_track(), play_tracks() and play_file() calls store the request, and play() starts a single
 * track from it. handle_message() collects MIDI end reports and polls the stream, and through
 * track_ended() starts the next track or repeats. It must therefore keep being called while music
 * plays. The source chosen decides which device, folder and volume control the other methods use.
 */
#include "Engine/sound/music_player.h"

#include "Engine/sound/stream_sound_manager.h"
#include "Platform/audio.h"
#include "Platform/cdaudio.h"
#include "Platform/file.h"
#include "Platform/midi.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Clears the whole buffer first, so a null input gives an empty string. Text that is too long is
// cut to fit and stays terminated.
void copy_text(char* out, size_t size, const char* in) {
    std::memset(out, 0, size);
    if (in) std::snprintf(out, size, "%s", in);
}

// Existence is tested by opening the file for reading, so one that cannot be opened counts as
// absent.
bool file_exists(const char* windows_path) {
    const int f = plat_file_open(windows_path, plat_open_mode::read_only);
    if (f < 0) return false;
    plat_file_close(f);
    return true;
}
} // namespace

VOK_Music_Player::VOK_Music_Player(int source_, HINSTANCE, HWND window_, VOK_Sound_System*, const char*,
                                   const char* program, const char* sound)
    : source(static_cast<uint8_t>(source_)), window(window_) {
    copy_text(program_folder, sizeof program_folder, program);
    copy_text(sound_folder, sizeof sound_folder, sound);
    remembered_volume = 0;
    stream = -1;
    // Real volumes lie between -10000 and 0, so 1 marks that no mixer level has been noted for
    // restoring.
    volume_found = 1;
    // The folder must be known before open(), which looks for the MIDI tracks in it.
    build_folder();
    open();
}

VOK_Music_Player::~VOK_Music_Player() {
    close();
}

void VOK_Music_Player::build_folder() {
    std::string folder;
    if (source == midi)
        folder = std::string(program_folder) + "\\" + sound_folder + "midi\\";
    else if (source == stream_wav || source == stream_mp3)
        folder = std::string(program_folder) + "\\sound\\stream\\";
    copy_text(music_folder, sizeof music_folder, folder.c_str());
}

int VOK_Music_Player::open_mixer_line() {
    uint32_t min = 0, max = 0, value = 0;
    // An empty range is refused here, since the scaling below divides by max - min.
    if (!plat_mixer_get_line(plat_mixer_synth, &min, &max, &value) || max <= min) return 0;
    control_min = min;
    control_max = max;
    mixer_open = 1;
    // Measured from the line's own minimum, in 64 bits: not every mixer's line starts at 0.
    volume_found = static_cast<int32_t>(uint64_t{value - min} * 10000u / (max - min)) - 10000;
    // Opening the mixer also replaces the remembered volume with the level found on the line. With
    // a line from 100 to 300 standing at 150, both become 2500 - 10000 = -7500.
    remembered_volume = volume_found;
    return 1;
}

void VOK_Music_Player::mixer_restore_and_close() {
    if (mixer_open && volume_found != 1) {
        // Reverses the scaling of open_mixer_line(): -7500 on a line from 100 to 300 gives 200 *
        // 2500 / 10000 = 50, so the line goes back to 150. Setting volume_found to 1 afterwards
        // prevents a second restore.
        const auto v = static_cast<uint32_t>(uint64_t{control_max - control_min} *
                                             static_cast<uint32_t>(volume_found + 10000) / 10000u);
        plat_mixer_set_line(plat_mixer_synth, control_min + v);
        volume_found = 1;
    }
    mixer_open = 0;
}

int VOK_Music_Player::open() {
    char path[300];
    switch (source) {
    case cd_audio:
        // No CD drive: the device never opens and the owner falls back to another source.
        device = plat_cd_open();
        return 0;
    case midi:
        // A missing mixer does not stop MIDI from opening; set_volume() then simply has no line to
        // set.
        open_mixer_line();
        track_count = 0;
        for (int n = 1; n < 1000; ++n) {
            std::snprintf(path, sizeof path, "%smusic%d.mid", music_folder, n);
            // Counting stops at the first gap: with music1, music2 and music4 present, track_count
            // is 2.
            if (!file_exists(path)) break;
            track_count = n;
        }
        if (track_count == 0) {
            // Without tracks the source stays closed, and close() does nothing for a closed
            // source, so the mixer has to be given back here.
            mixer_restore_and_close();
            return 0;
        }
        open_flag = 1;
        return 1;
    case stream_wav:
    case stream_mp3: {
        open_flag = 1;
        // Every consecutive numbered stream file is a track; at least one.
        track_count = 1;
        for (int n = 2; n < 1000; ++n) {
            std::snprintf(path, sizeof path, "%smusic%d.%s", music_folder, n,
                          source == stream_mp3 ? "mp3" : "wav");
            if (!file_exists(path)) break;
            track_count = n;
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Forgets the handle even when there is no manager left to release it, so a stale number is not
// used again.
void VOK_Music_Player::release_stream() {
    if (stream >= 0)
        if (VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current()) m->release(stream);
    stream = -1;
}

// Acts on the MIDI device only. Streams are let go through release_stream().
void VOK_Music_Player::stop_device() {
    if (source == midi && device) {
        plat_midi_stop(device);
        plat_midi_close(device);
        device = 0;
        // What the closed device still reports is ignored, so nothing more is expected of it.
        expected_notifications = 0;
    }
}

void VOK_Music_Player::close() {
    if (!open_flag) return;
    // Playback ends before the mixer level is restored. stop() also wipes the stored request, so
    // nothing is left to repeat after reopening.
    stop();
    if (source == midi)
        mixer_restore_and_close();
    else if (source == stream_wav || source == stream_mp3)
        release_stream();
    open_flag = 0;
    track_count = 0;
}

int VOK_Music_Player::set_music_type(int new_source) {
    // Choosing the current source again does not reopen it, but only reports whether it is open.
    if (new_source == source) return open_flag;
    // Closing comes before the change of source, because close() picks what to release by the old
    // one.
    close();
    source = static_cast<uint8_t>(new_source);
    build_folder();
    return open();
}

// Takes -10000 (the bottom of the range) to 0 (full) and clamps anything else. A remembered value
// is kept even while closed. The result depends on the path taken: 0 or -1 from the mixer, the
// manager's own answer for a stream, otherwise the clamped volume.
int32_t VOK_Music_Player::set_volume(int32_t volume, int remember) {
    volume = std::clamp(volume, -10000, 0);
    if (remember) remembered_volume = volume;
    if (!open_flag) return volume;
    if (source == midi && mixer_open) {
        const auto v = static_cast<uint32_t>(uint64_t{control_max - control_min} *
                                             static_cast<uint32_t>(volume + 10000) / 10000u);
        return plat_mixer_set_line(plat_mixer_synth, control_min + v) ? 0 : -1;
    }
    if ((source == stream_wav || source == stream_mp3) && stream >= 0)
        if (VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current())
            return m->set_volume(stream, volume);
    return volume;
}

int VOK_Music_Player::play_track(int track, int repeat_, uint32_t position_) {
    first_track = last_track = track;
    // An empty file_name tells track_ended() that numbered tracks are playing.
    file_name[0] = '\0';
    start_track = 0;
    position = position_;
    repeat = repeat_;
    return play(track, track, nullptr, 0, position_);
}

int VOK_Music_Player::play_tracks(int first, int last, int repeat_, int start, uint32_t position_) {
    first_track = first;
    last_track = last;
    file_name[0] = '\0';
    start_track = start;
    position = position_;
    repeat = repeat_;
    if (track_count <= 0) return 0;
    // The range is pulled into the existing tracks in this order: with 3 tracks, a request for 5
    // to 2 first becomes 3 to 2 and then 3 to 3. A first track below 1 is left alone and refused
    // by play().
    if (first_track > track_count) first_track = track_count;
    if (last_track < first_track) last_track = first_track;
    if (last_track > track_count) last_track = track_count;
    // A start other than 0 picks the track to begin with, while a repeat goes back to first_track.
    return play(first_track, last_track, nullptr, start_track, position_);
}

int VOK_Music_Player::play_file(const char* name, int repeat_, uint32_t position_) {
    if (source == cd_audio) return 0;
    copy_text(file_name, sizeof file_name, name);
    first_track = last_track = 0;
    start_track = 0;
    position = position_;
    repeat = repeat_;
    return play(0, 0, file_name, 0, position_);
}

// Starts one track and returns 1 on success. It leaves the stored range and repeat flag alone,
// which lets track_ended() call it for the next track without losing the request.
int VOK_Music_Player::play(int first, int last, const char* name, int start, uint32_t at) {
    (void)last;
    if (!open_flag) return 0;
    // This comes before the track number is checked, so a refused request still clears the playing
    // state.
    if (playing) {
        stop_device();
        playing = paused = held = 0;
    }
    const bool by_name = name && name[0];
    if (!by_name) {
        if (first < 1 || first > track_count) return 0;
        current_track = start ? start : first;
    }
    int ok = 0;
    char path[600];
    if (source == midi) {
        if (by_name) {
            std::snprintf(path, sizeof path, "%s%s", music_folder, name);
            // ".mid" is added to a bare name (the folder may well contain dots).
            if (!std::strchr(name, '.')) std::strncat(path, ".mid", sizeof path - std::strlen(path) - 1);
        } else {
            std::snprintf(path, sizeof path, "%smusic%d.mid", music_folder, current_track);
        }
        device = plat_midi_open(path);
        if (device) {
            if (at) plat_midi_seek(device, at);
            if (plat_midi_play(device, window)) {
                playing = 1;
                // One end report is expected for each successful start. on_notify() counts them
                // down.
                ++expected_notifications;
                ok = 1;
            }
        }
    } else if (source == stream_wav || source == stream_mp3) {
        std::snprintf(path, sizeof path, "stream\\music%d.%s", current_track,
                      source == stream_mp3 ? "mp3" : "wav");
        // The old stream goes first, because its handle is about to be overwritten.
        release_stream();
        if (VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current()) {
            stream = m->load(path, VOK_Stream_Sound_Manager::auto_release, 0, 6);
            if (stream >= 0) {
                m->play(stream);
                // Each new track keeps the music volume the player set.
                m->set_volume(stream, remembered_volume);
                playing = 1;
                ok = 1;
            }
        }
    }
    if (ok) {
        paused = held = inactive = 0;
        return 1;
    }
    return 0;
}

int VOK_Music_Player::stop() {
    // With repeat and the range cleared, an end report that still arrives finds nothing to start.
    repeat = 0;
    first_track = last_track = 0;
    file_name[0] = '\0';
    if (playing) {
        stop_device();
        playing = paused = held = 0;
    }
    return 1;
}

// held marks a pause made because the application lost the focus. An explicit pause clears it, so
// coming back to the application no longer resumes the music by itself.
int VOK_Music_Player::pause() {
    if (!open_flag || !playing) return 0;
    if (!paused) {
        paused = 1;
        if (!held && source == midi && device) plat_midi_pause(device);
    } else {
        held = 0;
    }
    if (held) held = 0;
    return 1;
}

int VOK_Music_Player::resume() {
    if (!open_flag || !playing || !paused) return 0;
    paused = held = 0;
    // Resuming is another play call and raises the count again. After play, pause and resume, the
    // count of 2 has to fall to 0 before on_notify() moves on.
    if (source == midi && device && plat_midi_play(device, window)) ++expected_notifications;
    return 1;
}

// A closed player fills in only the source and returns 0, leaving the other outputs untouched. An
// open but silent one reports zeros and an empty name. The name buffer must be as large as
// file_name, and a position is given for MIDI only.
int VOK_Music_Player::get_state(int* out_source, int* first, int* last, int* track, char* name, int* rep,
                                uint32_t* pos) {
    if (out_source) *out_source = source;
    if (!open_flag) return 0;
    const bool on = playing != 0;
    if (first) *first = on ? first_track : 0;
    if (last) *last = on ? last_track : 0;
    if (track) *track = on ? current_track : 0;
    if (name) std::snprintf(name, sizeof file_name, "%s", on ? file_name : "");
    if (rep) *rep = on ? repeat : 0;
    if (pos) *pos = on && source == midi && device ? plat_midi_position(device) : 0;
    return 1;
}

void VOK_Music_Player::track_ended() {
    if (source == midi) {
        if (!file_name[0]) {
            // Only current_track moves forward, so the range survives: 2 to 4 with repeat plays 2,
            // 3, 4, 2. Without repeat, nothing new starts after the last track.
            if (current_track < last_track)
                play(current_track + 1, current_track + 1, nullptr, 0, 0);
            else if (repeat)
                play(first_track, last_track, nullptr, 0, 0);
        } else if (repeat) {
            play(0, 0, file_name, 0, 0);
        }
    } else if (source == stream_wav || source == stream_mp3) {
        // A streamed track has ended: on to the next one, or round again when asked.
        playing = 0;
        release_stream();
        if (current_track < last_track)
            play(current_track + 1, current_track + 1, nullptr, 0, 0);
        else if (repeat && first_track > 0)
            play(first_track, last_track, nullptr, 0, 0);
    }
}

void VOK_Music_Player::on_notify() {
    if (source != cd_audio && source != midi) return;
    if (expected_notifications > 0) --expected_notifications;
    // Reports that come in during a pause lower the count but do not start another track.
    if (expected_notifications == 0 && !paused) {
        if (source == cd_audio) playing = 0;
        track_ended();
    }
}

LRESULT VOK_Music_Player::handle_message(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
    // The sequencer stand-in reports the end of its plays here, as MCI would through MM_MCINOTIFY.
    // Only the open device's reports count: a replaced or closed device's late ones would skip tracks.
    HWND to = nullptr;
    uint32_t from = 0;
    // on_notify() may open another device inside this loop, so every report is compared with the
    // device open at that moment.
    while (plat_midi_next_notification(&to, nullptr, &from))
        if (to == window && device && from == device) on_notify();
    if (message == MM_MCINOTIFY) {
        if (device && static_cast<uint32_t>(lparam) == device) on_notify();
    } else if (message == WM_ACTIVATEAPP) {
        if (wparam) {
            // Resumes only a pause marked as held, and only after a loss of focus was seen. A
            // repeated activation message therefore changes nothing in the playback.
            if (inactive && held) resume();
            held = inactive = 0;
        } else if (!inactive) {
            if (open_flag && playing) {
                if (!paused) {
                    paused = 1;
                    if (!held && source == midi && device) plat_midi_pause(device);
                } else {
                    held = 0;
                }
            }
            held = inactive = 1;
        }
    }
    // The end of a stream is found by asking the manager on each message that arrives. A paused
    // player is left out, and a missing manager counts as the end of the track.
    if ((source == stream_wav || source == stream_mp3) && open_flag && playing && !paused && stream >= 0) {
        VOK_Stream_Sound_Manager* m = VOK_Stream_Sound_Manager::current();
        if (!m || !m->is_playing(stream)) track_ended();
    }
    return 0;
}
