#pragma once
// A computer player's learning file: what it knew at the end of a scenario's play, read at the start
// of the next. The file is one raw DEFLATE body of 32-bit little-endian fields: map width, height;
// the event count and 24-byte event records; the seen-record count and 39-byte seen records; for
// each resource kind its capacity, count and capacity 24-byte site records; the special id list and
// the defend id list (count, ids). Readers check every count against the bytes left and what play can
// reach, and refuse the file with one line naming the fault.
#include "Game/ai/morak_inf_ai_module.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MORAK_Learning_Data {
    int32_t width = 0, height = 0;
    std::vector<MORAK_Event_Record> events;
    std::vector<MORAK_Seen_Record> seen;
    // Per kind: the stored capacity and count, and the capacity's records.
    int32_t site_capacity[4] = {};
    int32_t site_count[4] = {};
    std::vector<MORAK_Site_Record> sites[4];
    std::vector<int32_t> special, defend;
};

// The file's largest decoded body that is read (a full module is far smaller).
constexpr size_t morak_learning_max_body = 64u << 20;
constexpr size_t morak_learning_max_file = 16u << 20;

// The decoded body.
std::vector<uint8_t> morak_learning_body(const MORAK_Learning_Data& data);
// Parses a decoded body; false with the fault in error.
bool morak_parse_learning_body(const uint8_t* body, size_t size, MORAK_Learning_Data& data,
                               std::string& error);
// The compressed file's bytes for a body.
std::vector<uint8_t> morak_learning_compress(const std::vector<uint8_t>& body);
// Decodes a compressed file (at most max_body bytes); false with the fault in error.
bool morak_learning_inflate(const uint8_t* file, size_t size, std::vector<uint8_t>& body, std::string& error,
                            size_t max_body = morak_learning_max_body);
// Reads and parses the file at the real path; false with the fault in error.
bool morak_read_learning_file(const std::string& real_path, MORAK_Learning_Data& data, std::string& error);
// Writes the file at the real path through a replacement (the old file stays whole on failure).
bool morak_write_learning_file(const std::string& real_path, const MORAK_Learning_Data& data);

// The records' stored forms: the seen record's 39 bytes, the event's 24, the site's 24 (memory form,
// pad byte included) or 23 (saved game).
void morak_write_seen(VOK_Data_Out& out, const MORAK_Seen_Record& r);
MORAK_Seen_Record morak_read_seen(VOK_Data_In& in);
void morak_write_event(VOK_Data_Out& out, const MORAK_Event_Record& e);
MORAK_Event_Record morak_read_event(VOK_Data_In& in);
void morak_write_site(VOK_Data_Out& out, const MORAK_Site_Record& s, bool with_pad);
MORAK_Site_Record morak_read_site(VOK_Data_In& in, bool with_pad);
