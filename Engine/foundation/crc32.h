#pragma once
// The reflected CRC-32 step (polynomial 0xEDB88320, least significant bit first) with no
// inversion at either end: the caller picks the start value (file checksums start at 0) and
// keeps the running value. Starting from 0xFFFFFFFF and complementing the result gives the
// usual CRC-32.
#include <cstddef>
#include <cstdint>

// Feeds n bytes; returns the new value and stores it through value (which must not be null).
uint32_t crc32_update(const void* data, size_t n, uint32_t* value);
