/*
 * Answers the request to open CD audio with the failure id.
 */
#include "Platform/cdaudio.h"

uint32_t plat_cd_open() {
    return 0;
}
