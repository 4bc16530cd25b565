#pragma once
// CD audio: there is no CD drive to play from, so opening the CD-audio device always fails and the
// music player falls back to its other sources.
#include <cstdint>

// The device id of the CD-audio device, or 0 when it cannot be opened (always here).
uint32_t plat_cd_open();
