// Reads a BMP from arbitrary bytes, maps it onto a palette, records its transparency and draws it,
// plain, scaled, mirrored and keyed, into a small buffer; then reads the same bytes as a picture
// record of saved data.
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/dib.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// The same bytes go through two separate readers, first as a whole BMP and then, from offset 0
// again, as a saved record. After each, the pixel store must measure exactly row bytes times rows,
// or the run aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HPALETTE palette = [] {
        PALETTEENTRY e[256];
        for (int i = 0; i < 256; ++i)
            e[i] =
                PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), 0};
        return plat_create_palette(e, 256);
    }();

    if (auto dib = read_dib(data, size)) {
        if (dib->bits.size() != static_cast<size_t>(dib->row_bytes()) * dib->rows()) std::abort();
        VOK_Transparency rec;
        // The input's length picks the two mapping flags: 6 bytes gives 0 and 2, 7 gives 1 and 2.
        map_dib_to_palette(*dib, palette, size & 1, size & 2);
        // Built after the mapping, so the rows describe the pixels that the keyed draws below use.
        build_transparency_rows(dib->header, rec, dib->bits.data());
        VOK_DIB_Header dst;
        dst.width = 64;
        dst.height = -40;
        std::vector<uint8_t> out(64 * 40);
        const RECT clip{3, 2, 60, 35};
        const int w = dib->header.width, h = dib->rows();
        blit_dib(dst, out.data(), &clip, -5, -3, w, h, dib->header, dib->bits.data(), 0, 0, w, h, 1, 0, 0);
        // No clip here, so only the buffer's own bounds limit the draw; the + 1 keeps a one-row
        // picture at height 1, not 0.
        blit_dib(dst, out.data(), nullptr, 10, 7, 2 * w + 1, h / 2 + 1, dib->header, dib->bits.data(), 0, 0,
                 w, h, 0, 1, 1);
        blit_dib_keyed(dst, out.data(), &clip, 1, 1, w, h, dib->header, dib->bits.data(), 0, 0, w, h, 1, 0, 0,
                       &rec, 0);
        blit_dib_keyed(dst, out.data(), &clip, 30, 20, w / 2 + 1, 3 * h, dib->header, dib->bits.data(), 0, 0,
                       w, h, 1, 1, 0, &rec, 0);
    }

    size_t pos = 0;
    auto bmp = VOK_Bitmap::read_record(
        [&](void* p, size_t n) {
            // Comparing with what is left cannot wrap for a huge n, as pos + n could; pos never
            // passes size.
            if (n > size - pos) return false;
            std::memcpy(p, data + pos, n);
            pos += n;
            return true;
        },
        1);
    if (bmp->dib && bmp->dib->bits.size() != static_cast<size_t>(bmp->row_bytes()) * bmp->height)
        std::abort();
    return 0;
}
