#pragma once
// Read-only views of whole files, for the resource archives that are used in place.
#include <cstddef>
#include <cstdint>

struct plat_mapped_file;

// Maps the file at a Windows-style path (mapped as plat_path does) read-only; null when the file
// cannot be opened or mapped. An empty file gives a view of size 0.
plat_mapped_file* plat_map_file(const char* windows_path);
const uint8_t* plat_mapped_data(const plat_mapped_file* map);
uint64_t plat_mapped_size(const plat_mapped_file* map);
// Ends the view; pointers into it are invalid afterwards. Null is ignored.
void plat_unmap_file(plat_mapped_file* map);
