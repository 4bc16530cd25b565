#pragma once
// A checking reader of SLP images for the tools: frame records and, for verification, a decoder
// of the command streams back into pixel grids. Every offset, count and run is checked against
// the image; a bad image is refused with a message.
#include "tools/slp_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct Slp_Frame_Info {
    uint32_t command_table = 0;
    uint32_t outline_table = 0;
    int width = 0;
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
};

// Reads the header and the frame records; false with a message on a malformed image.
bool slp_read_frames(const std::vector<uint8_t>& image, std::vector<Slp_Frame_Info>& frames,
                     std::string& error);

// Decodes one frame (outline columns and mirror-gated commands are taken as drawn unmirrored;
// outline columns come out transparent). False with a message on a malformed frame.
bool slp_decode_frame(const std::vector<uint8_t>& image, const Slp_Frame_Info& info, Slp_Frame& out,
                      std::string& error);
