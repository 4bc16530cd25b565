#pragma once
// The timeline of a game: from left to right the sampled history, and in each pixel column the
// players' shares of the total population stacked from top to bottom, each player's band split into
// its civilian part (light colour) and military part (dark colour). Events of the players' histories
// (ages reached and others) are marked with lines and icons in the bands; time labels with the total
// population and the game time run below the graph, a legend of seven event icons along the bottom,
// and each player's name and civilization beside its band at the left.
//
// When a history holds more samples than the graph has pixels, plain samples are dropped evenly;
// a sample with an event is never dropped, and neither is the last one (the game's end), even when
// forced event samples fill the columns early. A panel narrower than 62 or lower than 104 pixels has
// no graph.
#include "Engine/panels/panel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Game_World;
class VOK_Shape;

// One player's history as the timeline reads it.
struct tpnl_tml_history {
    struct Event {
        int type = 0;
        int sample = 0;
        float flag = 0.0f; // types 11 and 12 show only with 1.0
    };
    int number = 0;       // the player's number
    int colour_index = 0; // the display colour index (0..7; others white)
    std::string name, civilization;
    std::vector<std::pair<int, int>> samples; // civilian, military
    std::vector<Event> events;
};

class tpnl_tml : public panel {
  public:
    struct Band {
        int x = 0, top = 0, height = 0, civilian = 0, military = 0;
    };
    struct Cell {
        int sample = 0, column = 0, column_total = 0, player_total = 0, civilian = 0, military = 0,
            player = 0;
        Band band;
        std::vector<tpnl_tml_history::Event> events;
    };
    struct Placed_Event {
        int type = 0, sample = 0, column = 0, row = 0;
        Band band;
        int column_total = 0;
        std::string total_text, time_text;
        int frame = 0, icon_x = 0, icon_y = 0, placed = 0;
    };

    tpnl_tml();
    ~tpnl_tml() override;
    // Sets the panel up; fonts 1 and 2 draw the axis texts and the time labels (null: none).
    int setup(VOK_Draw_Area* area, panel* parent, int x, int y, int w, int h, HFONT axis_font,
              int axis_char_width, HFONT label_font, int label_height);
    // Border style 0 none, 1 a frame in the border colour (a palette index).
    void set_border(int style, int colour);
    // Background tiles and event icons from a file name (".shp" added without a dot) or, with "none"
    // or no name, from the resource id (-1 none). A shape that does not load is dropped.
    void set_background(const char* name, int resource_id);
    void set_event_icons(const char* name, int resource_id);
    // Builds the graph from the histories of players 1 .. n (the seconds between samples for the
    // labels' times).
    void build(const std::vector<tpnl_tml_history>& histories, int history_interval_seconds);
    // The histories of a world's players.
    static std::vector<tpnl_tml_history> histories_of(VOK_Game_World* world);
    void draw() override;

    // ---- the built graph
    int graph_left() const { return x + 40; }
    int graph_top() const { return y + 26; }
    int band_width() const { return width - 61; }
    int band_height() const { return height - 103; }
    int frame_width() const { return width - 55; }
    int frame_height() const { return height - 98; }
    int columns = 0, samples = 1, has_data = 0, rows = 0;
    int largest_total = 0, largest_sample = 0;
    int to_drop = 0, dropped = 0;
    float pixels_per_column = 1.0f, drop_ratio = 0.0f;
    int label_interval = 1;
    std::vector<Cell> cells; // rows x columns, row-major
    std::vector<Placed_Event> events;
    const Cell& cell(int row, int column) const { return cells[static_cast<size_t>(row * columns + column)]; }
    // Where a time label is written (render-area x), or -1 when it would stand at 176 or left of it.
    int label_x(const Placed_Event& e) const;
    // The palette indexes of a display colour index: civilian (first) and military (second).
    void band_colours(int colour_index, int* civilian, int* military) const;

  private:
    void fill_columns(const std::vector<tpnl_tml_history>& h);
    void fill_column(const std::vector<tpnl_tml_history>& h, int sample, int column, bool label);
    void lay_out_column(int column, int px);
    void collect_events(int history_interval_seconds);
    void place_event(Placed_Event& e) const;
    void draw_bands();
    void draw_texts();
    int nearest(int r, int g, int b) const;

    HFONT axis_font_ = nullptr, label_font_ = nullptr;
    int axis_char_width_ = 7, label_height_ = 14;
    int border_style_ = 0, border_colour_ = 0;
    int grey_ = 0;
    std::unique_ptr<VOK_Shape> background_, icons_;
    int tile_w_ = 0, tile_h_ = 0, icon_w_ = 16, icon_h_ = 16;
    std::vector<std::string> names_, civilizations_;
    std::vector<int> colour_indexes_;
};
