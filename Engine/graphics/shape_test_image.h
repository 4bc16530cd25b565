#pragma once
// Builds small SLP images in memory for the shape tests, the benchmark and the fuzz seeds.
// Not part of the library: header-only and included only by those.
//
//   slp_test::Frame f{width, height, hot_x, hot_y};
//   f.rows.push_back(slp_test::Row(2, slp_test::Cmds().copy({1, 2, 3}).skip(2).fill(3, 9).end()));
//   std::vector<uint8_t> image = slp_test::build({f});
//
// A row's right margin is worked out from the columns its commands cover unless given.
#include "Engine/foundation/byte_io.h"
#include "Engine/graphics/shape.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace slp_test {

struct Cmds {
    std::vector<uint8_t> bytes;
    int columns = 0; // columns the commands cover, read as drawn unmirrored

    Cmds& raw(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    Cmds& data(const std::vector<uint8_t>& d) {
        bytes.insert(bytes.end(), d.begin(), d.end());
        return *this;
    }
    // Copy run: the short form up to 63 columns, the long form beyond.
    Cmds& copy(const std::vector<uint8_t>& d) {
        if (d.size() > 63) return long_copy(d);
        bytes.push_back(static_cast<uint8_t>(d.size() << 2));
        columns += static_cast<int>(d.size());
        return data(d);
    }
    Cmds& long_copy(const std::vector<uint8_t>& d) {
        const size_t n = d.size();
        bytes.push_back(static_cast<uint8_t>(((n >> 8) << 4) | 0x02));
        bytes.push_back(static_cast<uint8_t>(n & 0xFF));
        columns += static_cast<int>(n);
        return data(d);
    }
    Cmds& skip(int n) {
        if (n > 63) return long_skip(n);
        bytes.push_back(static_cast<uint8_t>((n << 2) | 1));
        columns += n;
        return *this;
    }
    Cmds& long_skip(int n) {
        bytes.push_back(static_cast<uint8_t>(((n >> 8) << 4) | 0x03));
        bytes.push_back(static_cast<uint8_t>(n & 0xFF));
        columns += n;
        return *this;
    }
    // The runs counted in the high nibble, or by the next byte when it is 0.
    Cmds& counted(unsigned nibble, int n) {
        if (n >= 1 && n <= 15) {
            bytes.push_back(static_cast<uint8_t>((n << 4) | nibble));
        } else {
            bytes.push_back(static_cast<uint8_t>(nibble));
            bytes.push_back(static_cast<uint8_t>(n));
        }
        columns += n;
        return *this;
    }
    Cmds& player(const std::vector<uint8_t>& d) { return counted(0x6, static_cast<int>(d.size())).data(d); }
    Cmds& fill(int n, uint8_t colour) {
        counted(0x7, n);
        bytes.push_back(colour);
        return *this;
    }
    Cmds& player_fill(int n, uint8_t b) {
        counted(0xA, n);
        bytes.push_back(b);
        return *this;
    }
    Cmds& shadow(int n) { return counted(0xB, n); }
    Cmds& only_unmirrored() { return raw({0x0E}); }
    Cmds& only_mirrored() { return raw({0x1E}); }
    Cmds& colour_1() { return raw({0x2E}); }
    Cmds& colour_2() { return raw({0x3E}); }
    Cmds& outline_1(int n) {
        columns += n;
        if (n == 1) return raw({0x4E});
        return raw({0x5E, static_cast<uint8_t>(n)});
    }
    Cmds& outline_2(int n) {
        columns += n;
        if (n == 1) return raw({0x6E});
        return raw({0x7E, static_cast<uint8_t>(n)});
    }
    Cmds& spaced(const std::vector<uint8_t>& d) {
        bytes.push_back(0x8E);
        bytes.push_back(static_cast<uint8_t>(d.size()));
        columns += d.empty() ? 0 : 2 * static_cast<int>(d.size()) - 1;
        return data(d);
    }
    Cmds& end() { return raw({0x0F}); }
};

struct Row {
    int left = 0;
    int right = -1; // -1: width - left - the columns covered
    bool empty = false;
    Cmds cmds;
    Row() : empty(true) {}
    Row(int l, Cmds c, int r = -1) : left(l), right(r), cmds(std::move(c)) {}
};

struct Frame {
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    std::vector<Row> rows; // height rows; missing rows are empty
    Frame(int w, int h, int hx = 0, int hy = 0, std::vector<Row> r = {})
        : width(w), height(h), hot_x(hx), hot_y(hy), rows(std::move(r)) {}
};

// The whole image, laid out by the engine's image writer.
inline std::vector<uint8_t> build(const std::vector<Frame>& frames) {
    // Per frame: its outline entries, its row offsets into its commands, and the commands.
    std::vector<std::vector<uint8_t>> outlines(frames.size()), streams(frames.size());
    std::vector<std::vector<uint32_t>> offsets(frames.size());
    std::vector<VOK_SLP_Frame_Parts> parts;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        Byte_Writer t;
        for (int r = 0; r < f.height; ++r) {
            const Row row = r < static_cast<int>(f.rows.size()) ? f.rows[r] : Row();
            if (row.empty) {
                t.u16(0x8000);
                t.u16(0x8000);
            } else {
                t.u16(static_cast<uint16_t>(row.left));
                const int right = row.right >= 0 ? row.right : f.width - row.left - row.cmds.columns;
                t.u16(static_cast<uint16_t>(right < 0 ? 0 : right));
            }
            offsets[i].push_back(static_cast<uint32_t>(streams[i].size()));
            streams[i].insert(streams[i].end(), row.cmds.bytes.begin(), row.cmds.bytes.end());
        }
        outlines[i] = t.take();
        VOK_SLP_Frame_Parts p;
        p.description = {f.width,
                         f.height,
                         f.hot_x,
                         f.hot_y,
                         static_cast<int32_t>(streams[i].size()),
                         outlines[i].data(),
                         offsets[i].data()};
        p.commands = streams[i].data();
        parts.push_back(p);
    }
    return write_slp_image(parts, "Built for the shape tests");
}

// A 1 x 1 frame whose row starts with its end: it draws nothing, for a screen that needs some shape
// under every name. Its parts point at constant bytes.
inline VOK_SLP_Frame_Parts empty_frame() {
    static const uint8_t outline[4] = {0, 0, 0, 0};
    static const uint32_t offsets[1] = {0};
    static const uint8_t commands[1] = {0x0F};
    VOK_SLP_Frame_Parts p;
    p.description.width = 1;
    p.description.height = 1;
    p.description.data_size = 1;
    p.description.outline_entries = outline;
    p.description.row_offsets = offsets;
    p.commands = commands;
    return p;
}

// A one-frame image of the empty frame.
inline std::vector<uint8_t> empty_image(const char* comment) {
    return write_slp_image({empty_frame()}, comment);
}

} // namespace slp_test
