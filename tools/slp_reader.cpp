/*
 * Turns the bytes of an SLP image into frame records and, one frame at a time, back into pixel
 * grids. slp_read_frames goes first: it checks the size and the two row tables of each frame, and
 * slp_decode_frame takes the size from that record without checking it again. The decoder walks
 * both tables in step, one entry a row, and opens a separate reader at each row's commands, so
 * rows may lie anywhere in the image. On failure the output may be partly filled, so callers must
 * go by the returned value.
 */
#include "tools/slp_reader.h"

#include "Engine/foundation/byte_io.h"

bool slp_read_frames(const std::vector<uint8_t>& image, std::vector<Slp_Frame_Info>& frames,
                     std::string& error) {
    frames.clear();
    Byte_Reader r(image.data(), image.size());
    if (image.size() < 32) {
        error = "shorter than the 32-byte header";
        return false;
    }
    r.seek(4);
    const int32_t count = r.i32();
    // Dividing the room after the header by the 32 bytes of a record avoids a product that could
    // overflow. A 100-byte image leaves 68 bytes, so a count of 2 passes and 3 is refused.
    if (count < 0 || size_t(count) > (image.size() - 32) / 32) {
        error = "frame count " + std::to_string(count) + " does not fit the image";
        return false;
    }
    r.seek(32);
    for (int32_t i = 0; i < count; ++i) {
        Slp_Frame_Info f;
        f.command_table = r.u32();
        f.outline_table = r.u32();
        r.skip(8);
        f.width = r.i32();
        f.height = r.i32();
        f.hot_x = r.i32();
        f.hot_y = r.i32();
        const std::string at = "frame " + std::to_string(i) + ": ";
        if (f.width < 0 || f.height < 0 || f.width > 32767 || f.height > 32767) {
            error = at + "bad size";
            return false;
        }
        // Both tables hold four bytes a row. Each offset is compared with the image size before
        // being subtracted from it, so the unsigned difference cannot wrap.
        const uint64_t table = 4ull * uint64_t(f.height);
        if (f.outline_table > image.size() || table > image.size() - f.outline_table ||
            f.command_table > image.size() || table > image.size() - f.command_table) {
            error = at + "row tables outside the image";
            return false;
        }
        frames.push_back(f);
    }
    return true;
}

namespace {
// A zero high nibble means the count is in the next byte: 0x57 gives 5, while 0x07 followed by 200
// gives 200.
int counted(Byte_Reader& r, uint8_t b) {
    const int hi = b >> 4;
    return hi ? hi : r.u8();
}
} // namespace

bool slp_decode_frame(const std::vector<uint8_t>& image, const Slp_Frame_Info& info, Slp_Frame& out,
                      std::string& error) {
    // The grid starts out transparent, so empty rows and skipped columns need no writing.
    out = Slp_Frame(info.width, info.height, info.hot_x, info.hot_y);
    Byte_Reader outline(image.data(), image.size());
    Byte_Reader rows(image.data(), image.size());
    outline.seek(info.outline_table);
    rows.seek(info.command_table);
    for (int y = 0; y < info.height; ++y) {
        const std::string at = "row " + std::to_string(y) + ": ";
        const uint16_t left = outline.u16();
        const uint16_t right = outline.u16();
        // Read for empty rows too, so that both tables stay on the same row.
        const uint32_t start = rows.u32();
        if (!outline.ok() || !rows.ok()) {
            error = at + "tables cut short";
            return false;
        }
        Byte_Reader r(image.data(), image.size());
        if (!r.seek(start)) {
            error = at + "command offset outside the image";
            return false;
        }
        if ((left & 0x8000) || (right & 0x8000)) {
            if (r.u8() != 0x0F || !r.ok()) {
                error = at + "empty row without its end command";
                return false;
            }
            continue;
        }
        // A width of 10 with a right margin of 3 gives 7, so column 6 is the last a run may reach.
        const int end = info.width - right; // one past the drawn extent
        int x = left;
        bool done = false;
        while (!done) {
            const uint8_t b = r.u8();
            if (!r.ok()) {
                error = at + "commands run past the image";
                return false;
            }
            int n = 0;
            Slp_Pixel kind = Slp_Pixel::transparent;
            bool fill = false;
            bool data = false;
            // The low nibble picks the command, but copies and short skips are told by the low two
            // bits alone, which leaves six bits for the count: 0x14 copies 5 pixels and 0x15 skips
            // 5.
            switch (b & 0x0F) {
            case 0x0:
            case 0x4:
            case 0x8:
            case 0xC:
                n = b >> 2;
                kind = Slp_Pixel::colour;
                data = true;
                break;
            case 0x1:
            case 0x5:
            case 0x9:
            case 0xD:
                n = b >> 2;
                break;
            case 0x2:
                // The count has twelve bits, the high four from the command byte: 0x12 then 0x2C
                // gives 300.
                n = ((b >> 4) << 8) | r.u8();
                kind = Slp_Pixel::colour;
                data = true;
                break;
            case 0x3:
                n = ((b >> 4) << 8) | r.u8();
                break;
            case 0x6:
                n = counted(r, b);
                kind = Slp_Pixel::player;
                data = true;
                break;
            case 0x7:
                n = counted(r, b);
                kind = Slp_Pixel::colour;
                fill = true;
                break;
            case 0xA:
                n = counted(r, b);
                kind = Slp_Pixel::player;
                fill = true;
                break;
            case 0xB:
                n = counted(r, b);
                kind = Slp_Pixel::shadow;
                break;
            case 0xF:
                done = true;
                break;
            case 0xE:
                // These cover no column, one column or as many as the next byte says; kind stays
                // transparent, so they move x without drawing.
                switch (b) {
                case 0x0E:
                case 0x1E:
                case 0x2E:
                case 0x3E:
                    break;
                case 0x4E:
                case 0x6E:
                    n = 1;
                    break;
                case 0x5E:
                case 0x7E:
                    n = r.u8();
                    break;
                default:
                    error = at + "invalid extended command";
                    return false;
                }
                break;
            }
            // The break above left only the switch; without this one the end command would go on
            // as a run of length 0.
            if (done) break;
            if (x + n > end) {
                error = at + "run passes the row's drawn extent";
                return false;
            }
            // A fill has one value byte for the whole run and a copy one for each pixel. Skips and
            // shadows have none, so shadow pixels are stored with index 0.
            const uint8_t fill_value = fill ? r.u8() : 0;
            for (int i = 0; i < n; ++i) {
                const uint8_t v = data ? r.u8() : fill_value;
                if (kind != Slp_Pixel::transparent) out.put(x + i, y, v, kind);
            }
            if (!r.ok()) {
                error = at + "run data past the image";
                return false;
            }
            x += n;
        }
    }
    return true;
}
