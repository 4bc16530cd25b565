#pragma once
// The small uncompressed record at the front of a scenario file: format version, time stamp and the
// scenario's instruction text, readable without inflating the body (scenario lists, the campaign
// reader and the scenario checksum use it).
//
// Layout (raw transfers of the save stream, little-endian): size of the rest (4; 12 + text length with
// a text, 12 without), format version (4), time stamp (4, only from version 2 on), text length L
// counting the terminator (4), then L bytes. Reading checks L against a limit and the bytes there.
#include <cstdint>
#include <string>

class VOK_Scenario_Header {
  public:
    static constexpr int32_t max_text = 1 << 20;

    // A header made now: version 2, the given time stamp and text (none when null).
    VOK_Scenario_Header(int32_t time_stamp, const char* text);
    // The reading constructor: error is 1 when the header is damaged or cut short.
    explicit VOK_Scenario_Header(int descriptor);
    virtual ~VOK_Scenario_Header() = default;

    // 12, plus the text length and 1 when there is a text.
    virtual int32_t get_size() const;
    virtual void write(int descriptor) const;

    int error = 0;
    // The size of the rest as the file states it (a reader of a longer header checks it).
    int32_t declared_size = 0;
    int32_t version = 2;
    int32_t time_stamp = 0;
    bool has_text = false;
    std::string text;
};
