#pragma once
// The MIDI sequencer stand-in. It makes no sound, but it reads the standard MIDI file it is given,
// knows how long it plays and keeps time like a sequencer, so that the end of a play is reported when
// the music would have ended. Like the sequencer, every play that asked for a notification gets exactly
// one: "successful" when it ran to its end, "aborted" when it was stopped, paused over by a new play or
// closed. The owner drains them with plat_midi_next_notification and posts MM_MCINOTIFY itself.
#include "Platform/win_messages.h"
#include "Platform/win_types.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t MCI_NOTIFY_SUCCESSFUL = 0x1;
inline constexpr uint32_t MCI_NOTIFY_SUPERSEDED = 0x2;
inline constexpr uint32_t MCI_NOTIFY_ABORTED = 0x4;
inline constexpr uint32_t MCI_NOTIFY_FAILURE = 0x8;

// Length in milliseconds of a standard MIDI file held in memory; -1 when it is not one.
int64_t plat_midi_file_length(const uint8_t* data, size_t size);

// Opens a sequence from a file (a Windows path, mapped); the device id, or 0 when the file cannot be
// read or is no standard MIDI file.
uint32_t plat_midi_open(const char* path);
void plat_midi_close(uint32_t device);
// Moves to a position in milliseconds (stops a running play as the sequencer does).
bool plat_midi_seek(uint32_t device, uint32_t ms);
// Plays from the current position to the end; with a window, its notification is queued for it.
bool plat_midi_play(uint32_t device, HWND notify);
bool plat_midi_pause(uint32_t device);
bool plat_midi_stop(uint32_t device);
uint32_t plat_midi_position(uint32_t device);
uint32_t plat_midi_length(uint32_t device);
bool plat_midi_is_playing(uint32_t device);

// Takes the next pending notification (after checking the clock for plays that have ended): the window,
// the flags (MCI_NOTIFY_*) and the device. False when none is pending.
bool plat_midi_next_notification(HWND* window, uint32_t* flags, uint32_t* device);
