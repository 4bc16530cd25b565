#pragma once
// The full-map print: the whole map rendered part by part through the main view into one large 8-bit
// BMP "MAPNNN.BMP", scaled down by averaging blocks of pixels through the palette and the view's
// inverse colour map, with logos in its corners. It runs one step per frame so that the program stays
// responsive:
//   0 idle, 1 requested, 2 make the file, 3 fill it with zeros in 128 KB pieces, 4 render one view,
//   5 the logos, 6 finish, 9 stopped on an error (waiting for the user to close or abort).
// An abort (or a failure) deletes the half-made file. A print that loses its view, player or world
// midway is cancelled.
//
// Picture layout: a map pixel (x, y) of the isometric plane (tile screen coordinates, y from the
// map's top corner row) lands at column x / scale + 64 and row (y + map pixel height + allowance) /
// scale + 32, where the allowance (tile height x 8 + 200) leaves room for hills.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VOK_Player;
class view;

class VOK_Map_Print {
  public:
    enum State { idle = 0, requested = 1, make_file = 2, fill_file = 3, render = 4, logos = 5, finish = 6, stopped = 9 };
    static constexpr int data_offset = 1078;
    static constexpr int fill_chunk = 131072;
    static constexpr int margin_x = 64, margin_y = 32;

    VOK_Map_Print() = default;
    ~VOK_Map_Print();
    VOK_Map_Print(const VOK_Map_Print&) = delete;
    VOK_Map_Print& operator=(const VOK_Map_Print&) = delete;

    // A print of the view's map at a scale (pixels of the map per picture pixel; at least 1) into the
    // folder (a real path). `rgb` is the palette (256 x red, green, blue).
    void request(view* v, const std::string& folder, int scale, const uint8_t* rgb, bool logos);
    // One step; 0 while idle, else 1.
    int step();
    // Finishes with abort when a print runs (the file is deleted).
    void cancel();

    // ---- what the caller reads
    int state = idle;
    int abort_request = 0;
    int disk_full = 0;
    int error_string = 0; // the language string of the last error (20616 disk full, 20617 write)
    int percent = 0;
    // The file's name and path once made; the path of the finished picture (empty when none).
    std::string file_name, file_path, finished_path;
    int picture_width = 0, picture_height = 0;
    int scale = 4;
    int steps_done = 0, steps_total = 0;
    // The disk space test (the bytes wanted); a test fakes a full disk through it.
    std::function<bool(const std::string& folder, uint64_t bytes)> has_space;

  private:
    bool create();
    bool fill();
    bool render_part();
    void draw_logos();
    void draw_logo(int corner, const std::string& path);
    void end(bool aborted);
    void fail(int string_id);
    bool write_at(int64_t offset, const uint8_t* data, size_t n);
    bool read_at(int64_t offset, uint8_t* data, size_t n);

    view* view_ = nullptr;
    VOK_Player* player_ = nullptr;
    std::string folder_;
    uint8_t rgb_[768] = {};
    bool logos_ = true;
    int fd_ = -1;
    int64_t remaining_ = 0, fill_at_ = 0;
    std::vector<uint8_t> zeros_;
    int map_pixel_width_ = 0, map_pixel_height_ = 0, allowance_ = 0;
    float saved_x_ = 0, saved_y_ = 0;
    // The render walk: the next view centre in map pixels, then the edge pass.
    int at_x_ = 0, at_y_ = 0;
    int step_x_ = 1, step_y_ = 1;
    bool edge_pass_ = false;
    int edge_counter_ = 0;
};
