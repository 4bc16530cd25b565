// The full-map print: a whole print at scales 4 and 1 read back with Python's struct, the player's
// logo in its corner (a logo too wide left out, none with the logo switch off), and the ways a print
// ends without a file: an abort, a full disk, a view that lost its player.
#include "Engine/game/map_print.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/view/view_test_support.h"
#include "Platform/paths.h"
#include "Platform/testing/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace map_print_tests {

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An 8-bit BMP of w x h in colour c with a border of the transparent 255, bottom-up.
void write_logo(const std::string& path, int w, int h, int c) {
    const int row = (w + 3) & ~3;
    Byte_Writer b;
    b.u8('B');
    b.u8('M');
    b.u32(uint32_t(1078 + row * h));
    b.u32(0);
    b.u32(1078);
    b.u32(40);
    b.i32(w);
    b.i32(h);
    b.u16(1);
    b.u16(8);
    b.zeros(24);
    b.zeros(1024);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < row; ++x)
            b.u8(x >= w ? 0 : (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 255 : uint8_t(c));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data().data()),
                                                std::streamsize(b.size()));
}

struct Fixture {
    view_test::Scene s{12, 10, 384, 288};
    std::string folder = plat_data_dir() + "/Screenshots";
    VOK_Map_Print print;

    Fixture() {
        s.paint([](int c, int r) { return (c / 3 + r / 2) % 4; });
        s.see_all();
        s.player().view_x = 6.0f;
        s.player().view_y = 5.0f;
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    // Runs the print to its end (or to a stop), at most `limit` steps.
    int run(int limit = 100000) {
        int n = 0;
        while (print.state != VOK_Map_Print::idle && print.state != VOK_Map_Print::stopped && n < limit) {
            print.step();
            ++n;
        }
        return n;
    }
};

} // namespace map_print_tests

namespace map_print_tests {

TEST(MapPrint, PrintsTheWholeMapAtScalesFourAndOne) {
    for (const int scale : {4, 1}) {
        Fixture f;
        write_logo(plat_data_dir() + "/USR_LOGO.BMP", 12, 8, 77);
        f.print.request(&f.s.v, f.folder, scale, view_test::palette_rgb(), true);
        f.run();
        ASSERT_EQ(f.print.state, VOK_Map_Print::idle) << f.print.error_string;
        EXPECT_EQ(f.print.finished_path, f.folder + "/MAP000.BMP");
        EXPECT_EQ(f.print.percent, 100);
        // The view is back where it was.
        EXPECT_EQ(f.s.player().view_x, 6.0f);
        EXPECT_EQ(f.s.player().view_y, 5.0f);
        const int mpw = 96 * 12 + 1, mph = 48 * 10, allowance = 48 * 8 + 200;
        const int pw = ((mpw + scale - 1) / scale + 131) & ~3;
        const int ph = (allowance + 2 * mph + scale - 1) / scale + 64;
        EXPECT_EQ(f.print.picture_width, pw);
        EXPECT_EQ(f.print.picture_height, ph);
        const std::vector<uint8_t> bytes = test_file_bytes(f.print.finished_path);
        ASSERT_EQ(bytes.size(), size_t(pw) * size_t(ph) + 1078);
        if (!have("python3")) continue;
        // Read from outside: the headers, the palette, the logo in the bottom-right corner, and the
        // map's diamond (12 x 10 tiles of 96 x 48, halved by the scale) drawn in.
        const std::string check = plat_data_dir() + "/check.py";
        std::ofstream(check) << "import struct,sys\n"
                                "d=open(sys.argv[1],'rb').read()\n"
                                "w,h,pw,ph=int(sys.argv[2]),int(sys.argv[3]),0,0\n"
                                "assert d[:2]==b'BM' and struct.unpack_from('<I',d,2)[0]==len(d)\n"
                                "off,hs,pw,ph,pl,bits,comp=struct.unpack_from('<IIiiHHI',d,10)\n"
                                "assert (off,hs,pw,ph,pl,bits,comp)==(1078,40,w,h,1,8,0)\n"
                                "row=lambda y: d[off+(h-1-y)*w:off+(h-y)*w]\n"
                                "logo=[row(h-32-8+y)[w-64-12:w-64] for y in range(8)]\n"
                                "assert all(c==77 for r in logo[1:7] for c in r[1:11]), logo\n"
                                "drawn=sum(1 for i in range(off,len(d)) if d[i])\n"
                                "diamond=float(sys.argv[4])\n"
                                "assert drawn>0.8*diamond, (drawn, diamond)\n"
                                "assert len(set(d[off:]))>=8\n"
                                "import shutil,os\n"
                                "if os.environ.get('KEEP_PRINT'): shutil.copy(sys.argv[1], os.environ['KEEP_PRINT'])\n";
        EXPECT_EQ(std::system(("python3 '" + check + "' '" + f.print.finished_path + "' " + std::to_string(pw) +
                               " " + std::to_string(ph) + " " +
                               std::to_string(12 * 10 * 96 * 48 / 2 / (scale * scale)))
                                  .c_str()),
                  0)
            << scale;
        if (have("identify")) {
            EXPECT_EQ(std::system(("test \"$(identify -format '%w %h %z' '" + f.print.finished_path + "')\" = '" +
                                   std::to_string(pw) + " " + std::to_string(ph) + " 8'")
                                      .c_str()),
                      0);
        }
    }
}

TEST(MapPrint, LogosAreLeftOutWhenSwitchedOffOrTooWide) {
    for (const bool logos : {false, true}) {
        Fixture f;
        // Wider than half the picture: never stamped.
        write_logo(plat_data_dir() + "/USR_LOGO.BMP", 400, 8, 77);
        f.print.request(&f.s.v, f.folder, 4, view_test::palette_rgb(), logos);
        f.run();
        ASSERT_EQ(f.print.state, VOK_Map_Print::idle);
        const std::vector<uint8_t> bytes = test_file_bytes(f.print.finished_path);
        int logo_pixels = 0;
        for (size_t i = 1078; i < bytes.size(); ++i)
            logo_pixels += bytes[i] == 77;
        EXPECT_EQ(logo_pixels, 0) << logos;
    }
    // A logo that is no 8-bit picture, or cut short, is left out as well.
    Fixture f;
    std::ofstream(plat_data_dir() + "/USR_LOGO.BMP", std::ios::binary) << "BM not a picture";
    f.print.request(&f.s.v, f.folder, 4, view_test::palette_rgb(), true);
    f.run();
    EXPECT_EQ(f.print.state, VOK_Map_Print::idle);
    EXPECT_FALSE(f.print.finished_path.empty());
}

TEST(MapPrint, AbortFullDiskAndALostPlayerLeaveNoFile) {
    {
        Fixture f;
        f.print.request(&f.s.v, f.folder, 2, view_test::palette_rgb(), true);
        f.run(6); // the file is made and being filled
        ASSERT_FALSE(f.print.file_path.empty());
        EXPECT_TRUE(plat_file_exists(f.print.file_path.c_str()));
        f.print.abort_request = 1;
        f.print.step();
        EXPECT_EQ(f.print.state, VOK_Map_Print::idle);
        EXPECT_FALSE(plat_file_exists(f.print.file_path.c_str()));
        EXPECT_TRUE(f.print.finished_path.empty());
        EXPECT_EQ(f.s.player().view_x, 6.0f);
    }
    {
        Fixture f;
        f.print.has_space = [](const std::string&, uint64_t) { return false; };
        f.print.request(&f.s.v, f.folder, 4, view_test::palette_rgb(), true);
        f.run();
        EXPECT_EQ(f.print.state, VOK_Map_Print::stopped);
        EXPECT_EQ(f.print.error_string, 20616);
        EXPECT_EQ(f.print.disk_full, 1);
        EXPECT_TRUE(test_file_bytes(f.folder + "/MAP000.BMP").empty());
        // Waiting for the user, who closes it.
        EXPECT_EQ(f.print.step(), 1);
        f.print.abort_request = 1;
        f.print.step();
        EXPECT_EQ(f.print.state, VOK_Map_Print::idle);
    }
    {
        Fixture f;
        // A scale of 0 prints at 1 rather than dividing by zero; the view loses its player midway.
        f.print.request(&f.s.v, f.folder, 0, view_test::palette_rgb(), true);
        EXPECT_EQ(f.print.scale, 1);
        f.run(60);
        ASSERT_NE(f.print.state, VOK_Map_Print::idle);
        const std::string path = f.print.file_path;
        f.s.v.set_player(nullptr);
        f.print.step();
        EXPECT_EQ(f.print.state, VOK_Map_Print::idle);
        EXPECT_FALSE(plat_file_exists(path.c_str()));
    }
}

} // namespace map_print_tests
