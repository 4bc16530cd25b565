// The timeline: its columns, bands and events worked out by build(), then drawn.
#include "Game/gamescreen/timeline_panel.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/shape.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The civilian and military colours of each display colour index.
const uint8_t band_rgb[8][2][3] = {
    {{103, 148, 203}, {13, 31, 119}},   {{245, 85, 80}, {169, 24, 19}},    {{124, 170, 133}, {17, 80, 32}},
    {{252, 237, 148}, {255, 213, 44}},  {{140, 168, 170}, {57, 132, 132}}, {{120, 102, 152}, {37, 28, 81}},
    {{208, 208, 207}, {128, 128, 128}}, {{232, 182, 129}, {251, 159, 31}},
};

// Maps an event type to its frame in the icon shape. Types without a case share frame 0; some of
// those, such as 3 and 12, are turned away by place_event() and get no icon at all.
int event_frame(int type) {
    switch (type) {
    case 1:
    case 10:
        return 1;
    case 2:
        return 2;
    case 4:
        return 7;
    case 5:
        return 8;
    case 8:
        return 13;
    case 11:
        return 3;
    case 14:
        return 10;
    case 15:
        return 11;
    case 19:
        return 12;
    case 20:
        return 9;
    default:
        return 0;
    }
}

// Types 11 and 12 count only when their flag is exactly 1. fill_columns() and fill_column() both
// ask here, so a column is kept for an event exactly when a cell will list that event.
bool shows_event(const tpnl_tml_history::Event& e) {
    return !((e.type == 11 || e.type == 12) && e.flag != 1.0f);
}

// Loads a shape by name, or by resource id alone when the name is empty or "none" in any letter
// case. The lowered copy serves only that comparison; the shape is opened with the name as given,
// plus ".shp" when it has no dot. With neither a name nor an id the result is null.
std::unique_ptr<VOK_Shape> load_named_shape(const char* name, int resource_id) {
    std::unique_ptr<VOK_Shape> s;
    std::string n = name ? name : "";
    std::string lower = n;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!n.empty() && lower != "none") {
        if (n.find('.') == std::string::npos) n += ".shp";
        s = std::make_unique<VOK_Shape>(n.c_str(), resource_id);
    } else if (resource_id != -1) {
        s = std::make_unique<VOK_Shape>("", resource_id);
    }
    // A shape that did not load becomes null, so callers need to test only the pointer.
    if (s && !s->is_loaded()) s.reset();
    return s;
}

} // namespace

tpnl_tml::tpnl_tml() = default;
tpnl_tml::~tpnl_tml() = default;

int tpnl_tml::setup(VOK_Draw_Area* area, panel* parent_panel, int px, int py, int w, int h, HFONT axis_font,
                    int axis_char_width, HFONT label_font, int label_height) {
    // Comes before the nearest() call below, which gives 0 when there is no render_area to take a
    // palette from.
    if (!panel::setup(area, parent_panel, px, py, w, h, 0)) {
        construction_failed = 1;
        return 0;
    }
    axis_font_ = axis_font, label_font_ = label_font;
    // Widths and heights of 0 or less fall back to fixed sizes, since label_x() and place_event()
    // compute positions from them.
    axis_char_width_ = axis_char_width > 0 ? axis_char_width : 7;
    label_height_ = label_height > 0 ? label_height : 14;
    grey_ = nearest(100, 100, 100);
    return 1;
}

void tpnl_tml::set_border(int style, int colour) {
    border_style_ = style;
    border_colour_ = colour;
}

void tpnl_tml::set_background(const char* name, int resource_id) {
    background_ = load_named_shape(name, resource_id);
    // Cleared first so that a missing shape, or one whose size is unknown, leaves 0 here; draw()
    // then fills with grey instead of dividing by a tile size of 0.
    tile_w_ = tile_h_ = 0;
    if (background_) background_->get_frame_size(0, &tile_w_, &tile_h_);
}

void tpnl_tml::set_event_icons(const char* name, int resource_id) {
    icons_ = load_named_shape(name, resource_id);
    icon_w_ = icon_h_ = 16;
    if (icons_ && !icons_->get_frame_size(0, &icon_w_, &icon_h_)) icon_w_ = icon_h_ = 16;
    // Placement depends on the icon size, so events already built are placed again. Icons may
    // therefore be set before or after build().
    for (Placed_Event& e : events)
        place_event(e);
}

// Finds the palette index with the smallest sum of squared channel differences. For 100, 100, 100
// an entry of 103, 96, 100 scores 9 + 16 + 0 = 25. The lowest index wins a tie, and best_d = -1
// marks that nothing has been compared yet.
int tpnl_tml::nearest(int r, int g, int b) const {
    if (!render_area) return 0;
    PALETTEENTRY pal[256];
    render_area->get_palette(pal);
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = pal[i].peRed - r, dg = pal[i].peGreen - g, db = pal[i].peBlue - b;
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best_d = d, best = i;
    }
    return best;
}

// An index outside 0 to 7 gives white for both parts, which also keeps it from reading past the
// colour table.
void tpnl_tml::band_colours(int colour_index, int* civilian, int* military) const {
    if (colour_index < 0 || colour_index > 7) {
        *civilian = *military = nearest(255, 255, 255);
        return;
    }
    const auto& c = band_rgb[colour_index];
    *civilian = nearest(c[0][0], c[0][1], c[0][2]);
    *military = nearest(c[1][0], c[1][1], c[1][2]);
}

std::vector<tpnl_tml_history> tpnl_tml::histories_of(VOK_Game_World* world) {
    std::vector<tpnl_tml_history> out;
    if (!world) return out;
    // Player 0 is left out. A player that is not a MORAK_Player still gets an entry with its
    // number, so entry i belongs to player i + 1.
    for (int n = 1; n < world->get_player_count(); ++n) {
        tpnl_tml_history h;
        h.number = n;
        auto* p = dynamic_cast<MORAK_Player*>(world->get_player(n));
        if (p) {
            h.name = p->name;
            h.colour_index = p->get_color_index();
            if (p->history) {
                for (int i = 0; i < p->history->point_count(); ++i) {
                    int16_t c = 0, m = 0;
                    p->history->get_point(0, i, &c, &m);
                    h.samples.emplace_back(c, m);
                }
                for (const MORAK_Player_History::Event& e : p->history->events())
                    h.events.push_back({e.type, e.point_index, e.flag});
            }
        }
        out.push_back(std::move(h));
    }
    return out;
}

// Works out everything draw() shows, in a fixed order: sizes and column count first, then the
// cells with their bands, then the events, which copy those bands. It can be called again at any
// time, because all earlier results are cleared or reset at the start.
void tpnl_tml::build(const std::vector<tpnl_tml_history>& h, int history_interval_seconds) {
    cells.clear();
    events.clear();
    rows = static_cast<int>(h.size());
    names_.clear(), civilizations_.clear(), colour_indexes_.clear();
    for (const tpnl_tml_history& p : h) {
        names_.push_back(p.name);
        civilizations_.push_back(p.civilization);
        colour_indexes_.push_back(p.colour_index);
    }
    samples = 0;
    // The longest history sets the time span; players with shorter ones simply add nothing to the
    // later columns.
    for (const tpnl_tml_history& p : h)
        samples = std::max(samples, static_cast<int>(p.samples.size()));
    has_data = samples > 0;
    if (samples == 0) samples = 1;
    columns = 0, to_drop = 0, dropped = 0, drop_ratio = 0.0f, pixels_per_column = 1.0f;
    largest_total = largest_sample = 0;
    // Too small a panel has no graph at all.
    if (width < 62 || height < 104 || rows == 0) return;
    const int a = band_width();
    // With at least one pixel per sample each sample gets a column: 400 pixels for 160 samples
    // give 2.5 pixels each. Otherwise each column is one pixel wide and samples must go: 500
    // samples in 400 pixels drop 100, one in every 500 / 100 = 5.
    if (a / samples >= 1) {
        pixels_per_column = static_cast<float>(a) / static_cast<float>(samples);
        columns = samples;
    } else {
        pixels_per_column = 1.0f;
        columns = a;
        to_drop = samples - a;
        drop_ratio = static_cast<float>(samples) / static_cast<float>(samples - a);
    }
    // Spaces the time labels so their number stays small: 25 columns give 24 / 12 = 2, a label on
    // every second column.
    label_interval = columns <= 12 ? 1 : std::max(1, (columns - 1) / 12);
    cells.assign(static_cast<size_t>(rows * columns), Cell{});
    fill_columns(h);
    collect_events(history_interval_seconds);
}

// Walks the samples once and decides for each whether it gets a column. Samples with a visible
// event and the last sample are wanted most; plain samples are dropped at an even pace to make
// room.
void tpnl_tml::fill_columns(const std::vector<tpnl_tml_history>& h) {
    // Which samples hold an event that shows, and how many of those lie after each sample.
    std::vector<uint8_t> event_at(static_cast<size_t>(samples), 0);
    for (const tpnl_tml_history& p : h)
        for (const auto& e : p.events)
            if (e.sample >= 0 && e.sample < samples && shows_event(e))
                event_at[static_cast<size_t>(e.sample)] = 1;
    // Suffix sums over samples, not events: two players with an event at the same sample need one
    // column, so it counts once. The extra slot at the end stays 0 and saves a bounds check.
    std::vector<int> events_after(static_cast<size_t>(samples) + 1, 0);
    for (int s = samples - 1; s >= 0; --s)
        events_after[static_cast<size_t>(s)] =
            events_after[static_cast<size_t>(s) + 1] + event_at[static_cast<size_t>(s)];

    // A run is the number of samples kept before one is dropped. A ratio of 2.5 gives runs of 1,
    // 1, 2, 1, 2 and so on: the fraction adds up at each drop, and the run grows by one whenever
    // the sum reaches 1.
    const float whole_ratio = static_cast<float>(static_cast<int>(drop_ratio));
    const float fraction = drop_ratio - whole_ratio;
    int run_length = std::max(1, static_cast<int>(drop_ratio) - 1);
    float fraction_sum = 0.0f, x_fraction = 0.0f;
    int run = 0, column = 0, px = graph_left();
    const int step = static_cast<int>(pixels_per_column);
    const float x_part = pixels_per_column - static_cast<float>(step);
    for (int s = 0; s < samples && column < columns; ++s) {
        const bool is_event = event_at[static_cast<size_t>(s)] != 0;
        const bool is_last = s == samples - 1;
        // Columns still needed after this one for the event samples ahead and the last sample.
        const int needed = events_after[static_cast<size_t>(s) + 1] +
                           (!is_last && !event_at[static_cast<size_t>(samples) - 1] ? 1 : 0);
        bool use = to_drop == 0 || is_event || dropped >= to_drop || run < run_length;
        // Gives up a plain sample when the columns left after it would be too few. With 400
        // columns, 397 filled, two event samples ahead and a plain last sample, 3 are needed but
        // only 2 would remain, so this one is dropped.
        if (!is_event && !is_last && columns - column - 1 < needed) use = false;
        if (is_event || is_last) use = true;
        if (!use) {
            ++dropped;
            run = 0;
            fraction_sum += fraction;
            run_length = std::max(1, static_cast<int>(whole_ratio) - 1);
            if (fraction_sum >= 1.0f) {
                ++run_length;
                fraction_sum -= 1.0f;
            }
            continue;
        }
        ++run;
        fill_column(h, s, column, column % label_interval == 0);
        lay_out_column(column, px);
        ++column;
        // Whole pixels move directly and the fraction is carried, so rounding does not build up
        // across the graph. At 2.5 pixels per column the offsets are 0, 2, 5, 7, 10.
        px += step;
        x_fraction += x_part;
        if (x_fraction >= 1.0f) {
            ++px;
            x_fraction -= 1.0f;
        }
    }
    columns = column;
    if (static_cast<int>(cells.size()) > rows * columns) cells.resize(static_cast<size_t>(rows * columns));
}

// Fills one column for all players from one sample. The total must be complete before the cells
// are written, since each cell stores it and lay_out_column() divides by it.
void tpnl_tml::fill_column(const std::vector<tpnl_tml_history>& h, int sample, int column, bool label) {
    int total = 0;
    for (const tpnl_tml_history& p : h)
        if (sample < static_cast<int>(p.samples.size()))
            total +=
                p.samples[static_cast<size_t>(sample)].first + p.samples[static_cast<size_t>(sample)].second;
    // The strict comparison keeps the earliest sample when several share the largest total.
    if (total > largest_total) largest_total = total, largest_sample = sample;
    for (int r = 0; r < rows; ++r) {
        const tpnl_tml_history& p = h[static_cast<size_t>(r)];
        Cell& c = cells[static_cast<size_t>(r * columns + column)];
        c.sample = sample, c.column = column, c.column_total = total, c.player = p.number;
        if (sample < static_cast<int>(p.samples.size())) {
            c.civilian = std::max(0, p.samples[static_cast<size_t>(sample)].first);
            c.military = std::max(0, p.samples[static_cast<size_t>(sample)].second);
        }
        c.player_total = c.civilian + c.military;
        for (const auto& e : p.events)
            if (e.sample == sample && shows_event(e)) c.events.push_back(e);
    }
    // A label is stored as an event of type 3 in the first row only, since the total is the same
    // for the whole column. collect_events() turns it into text.
    if (label) cells[static_cast<size_t>(column)].events.push_back({3, sample, 0.0f});
}

// Shares the band height among the players by their part of the column total, stacking from the
// top. Three equal players in 100 pixels get 33.33 each: the first two take 33, and the last takes
// the remaining 100 - 66 = 34.
void tpnl_tml::lay_out_column(int column, int px) {
    const int H = band_height();
    int t = 0;
    float fraction_sum = 0.0f;
    bool any = false;
    for (int r = 0; r < rows; ++r)
        any = any || cell(r, column).player_total > 0;
    for (int r = 0; r < rows; ++r) {
        Cell& c = cells[static_cast<size_t>(r * columns + column)];
        const int d = c.player_total;
        int e = 0;
        if (d > 0 && c.column_total > 0) {
            const float f =
                static_cast<float>(H) * static_cast<float>(d) / static_cast<float>(c.column_total);
            e = static_cast<int>(f);
            if (e > 1) {
                // Cut-off fractions add up until they make a pixel, which goes to the row where
                // that happens, so the loss is spread instead of falling on the last row.
                fraction_sum += f - static_cast<float>(e);
                if (fraction_sum >= 1.0f) {
                    ++e;
                    fraction_sum -= 1.0f;
                }
            } else {
                e = 2; // a tiny share still shows
            }
            // Raising tiny shares to 2 pixels can use more than the exact share, so the height is
            // held to what is left of the band.
            e = std::min(e, H - t);
        }
        // The last row ends the band area exactly.
        if (r == rows - 1 && any) e = H - t;
        int civilian = 0;
        if (d > 0 && e > 0) {
            civilian = static_cast<int>(
                static_cast<float>(c.civilian) / static_cast<float>(d) * static_cast<float>(e) + 0.5f);
            // Keeps the rounded civilian part within the band, so the military part, taken as the
            // rest, cannot be negative. For 3 civilians of 12 in 10 pixels, 2.5 + 0.5 gives 3,
            // leaving 7.
            civilian = std::clamp(civilian, 1, e);
        }
        c.band = Band{px, graph_top() + t, e, civilian, e - civilian};
        t += e;
    }
}

// Copies the events out of the cells column by column, with their bands, so drawing and later
// placement no longer need the cells. It must run after the columns have been laid out.
void tpnl_tml::collect_events(int interval) {
    for (int col = 0; col < columns; ++col)
        for (int r = 0; r < rows; ++r) {
            const Cell& c = cell(r, col);
            for (const auto& ev : c.events) {
                Placed_Event e;
                e.type = ev.type, e.sample = ev.sample, e.column = col, e.row = r;
                e.band = c.band;
                e.column_total = c.column_total;
                if (ev.type == 3) {
                    e.total_text = std::to_string(c.column_total);
                    // Sample 130 at 60 seconds is 7800 seconds, shown as 2:10. A negative interval
                    // counts as 0.
                    const long seconds = static_cast<long>(ev.sample) * std::max(0, interval);
                    char t[32];
                    std::snprintf(t, sizeof t, "%1ld:%02ld", seconds / 3600, seconds / 60 % 60);
                    e.time_text = t;
                }
                e.frame = event_frame(ev.type);
                place_event(e);
                events.push_back(std::move(e));
            }
        }
}

// Decides whether an event gets an icon and where. The icon is centred on the column and on the
// player's band: a band from 60 with height 40 puts a 16 pixel icon at 60 + 20 - 8 = 72. The flag
// is cleared first, so an event that no longer fits after an icon change loses its old place.
void tpnl_tml::place_event(Placed_Event& e) const {
    e.placed = 0;
    if (e.type == 3 || e.type == 6 || e.type == 7 || e.type == 12) return;
    const Band& b = e.band;
    // An icon may be up to 2 pixels taller than its band, so it reaches at most about a pixel over
    // each side.
    if (b.height < icon_h_ - 2) return;
    // Icons that would cross the left or right edge of the graph are left out, not moved, since
    // moving one would show the wrong time.
    if (b.x - icon_w_ / 2 < graph_left() || b.x + icon_w_ / 2 > graph_left() + band_width()) return;
    e.icon_x = b.x - icon_w_ / 2;
    e.icon_y = b.top + b.height / 2 - icon_h_ / 2;
    // Type 9 is held high enough to leave a label's height free beneath it, at the bottom of the
    // band area.
    if (e.type == 9) e.icon_y = std::min(e.icon_y, graph_top() + band_height() - label_height_ - icon_h_ - 1);
    e.placed = 1;
}

void tpnl_tml::draw() {
    redraw_level = 0;
    if (!render_area || !visible || !active) return;
    begin_clip(0);
    if (render_area->lock("tpnl_tml::draw_background", 1)) {
        if (background_ && tile_w_ > 0 && tile_h_ > 0) {
            // Rounds up so a partial tile covers the rest: a height of 150 with 64 pixel tiles
            // takes (150 + 63) / 64 = 3 rows. The clip begun above cuts off the excess.
            for (int ty = 0; ty < (height + tile_h_ - 1) / tile_h_; ++ty)
                for (int tx = 0; tx < (width + tile_w_ - 1) / tile_w_; ++tx)
                    background_->draw(render_area, x + tx * tile_w_, y + ty * tile_h_, 0, nullptr);
        } else {
            render_area->fill_rect(x, y, x + width - 1, y + height - 1, grey_);
        }
        if (border_style_ == 1) render_area->draw_frame(x, y, x + width - 1, y + height - 1, border_colour_);
        // The frame and axes: black along the top and right, white along the bottom and left.
        const int W = frame_width(), Hf = frame_height();
        render_area->fill_rect(x + 35, y + 25, x + W + 34, y + 25, 0);
        render_area->fill_rect(x + W + 34, y + 25, x + W + 34, y + Hf + 25, 0);
        render_area->fill_rect(x + 35, y + Hf + 21, x + W + 34, y + Hf + 25, 255);
        render_area->fill_rect(x + 35, y + 25, x + 39, y + Hf + 25, 255);
        render_area->fill_rect(x + 10, y + 25, x + 35, y + 26, 255);
        if (has_data) draw_bands();
        if (icons_ && icons_->get_frame_count() > 0) {
            const int g = (width - 27) / 7;
            // The order must match the string pairs in draw_texts(), which uses the same spacing;
            // changing one alone puts texts beside the wrong icons.
            const int legend[7] = {0, 1, 2, 7, 8, 3, 9};
            for (int k = 0; k < 7; ++k)
                if (legend[k] < icons_->get_frame_count())
                    icons_->draw(render_area, x + 17 + k * g, y + height - 26, legend[k], nullptr);
        }
        render_area->unlock("tpnl_tml::draw_background");
    }
    // Text goes through a device context that draw_texts() gets and releases itself, so it runs
    // after the unlock. It also runs when the lock failed.
    draw_texts();
    end_clip();
}

void tpnl_tml::draw_bands() {
    // Each column's pixels: with more than one pixel per column the heights are interpolated toward
    // the next column's.
    const int right = graph_left() + band_width();
    for (int col = 0; col < columns; ++col) {
        const int cx = cell(0, col).band.x;
        int c = (col + 1 < columns ? cell(0, col + 1).band.x : right) - cx;
        // The last column is at least one pixel wide; any other column without width is skipped.
        if (c < 1) c = col + 1 == columns ? 1 : 0;
        for (int j = 0; j < c; ++j) {
            int top = graph_top();
            float carry = 0.0f;
            for (int r = 0; r < rows; ++r) {
                const Band& b = cell(r, col).band;
                float h = static_cast<float>(b.height), civ = static_cast<float>(b.civilian);
                // Heights slide linearly to the next column: from 20 to 40 over 4 pixels they are
                // 20, 25, 30, 35. Both ends count as at least 2, so a band that is about to vanish
                // tapers instead of reaching 0. The last column has no neighbour and stays level.
                if (pixels_per_column > 1.0f && col + 1 < columns && b.height > 0) {
                    const Band& n = cell(r, col + 1).band;
                    const float nh = static_cast<float>(std::max(2, n.height)), sh = std::max(2.0f, h);
                    h = sh + static_cast<float>(j) / static_cast<float>(c) * (nh - sh);
                    const float ncv = static_cast<float>(n.civilian);
                    civ = civ + static_cast<float>(j) / static_cast<float>(c) * (ncv - civ);
                    if (n.civilian > 0) civ = std::max(civ, 1.0f);
                }
                int hi = static_cast<int>(h);
                carry += h - static_cast<float>(hi);
                if (carry >= 1.0f) ++hi, carry -= 1.0f;
                // Interpolated heights need not add up to the full band, so the last row takes
                // whatever is left, and the clamp keeps the others from running past the bottom.
                if (r == rows - 1) hi = graph_top() + band_height() - top;
                hi = std::clamp(hi, 0, graph_top() + band_height() - top);
                // A player with nothing in this column is not drawn, but its height still moves
                // the top so the rows below stay in place.
                if (hi <= 0 || cell(r, col).player_total <= 0) {
                    top += std::max(0, hi);
                    continue;
                }
                int first = 0, second = 0;
                band_colours(colour_indexes_[static_cast<size_t>(r)], &first, &second);
                const int ch = std::clamp(static_cast<int>(civ + 0.5f), 0, hi);
                if (ch > 0) render_area->fill_rect(cx + j, top, cx + j, top + ch - 1, first);
                if (hi > ch) render_area->fill_rect(cx + j, top + ch, cx + j, top + hi - 1, second);
                top += hi;
            }
        }
    }
    // Age lines through the band, and the placed icons.
    for (const Placed_Event& e : events) {
        if (e.type <= 2 && e.band.height > 0)
            render_area->fill_rect(e.band.x, e.band.top, e.band.x, e.band.top + e.band.height - 1, 0);
        // Drawn after all the bands so no band covers an icon. The frame check skips events whose
        // frame the loaded shape does not have.
        if (e.placed && icons_ && e.frame < icons_->get_frame_count())
            icons_->draw(render_area, e.icon_x, e.icon_y, e.frame, nullptr);
    }
}

// Centres a label on its column by the length of the total: "1234" at 7 pixels a character is 14
// to the left, so a column at 300 gives 300 - 14 - 2 = 284. The first column shifts right instead.
// -1 means the label is not drawn.
int tpnl_tml::label_x(const Placed_Event& e) const {
    const int half = static_cast<int>(e.total_text.size()) / 2 * axis_char_width_;
    const int lx = e.band.x - half + (e.column == 0 ? 5 : -2);
    return lx > 176 ? lx : -1;
}

void tpnl_tml::draw_texts() {
    HDC dc = render_area->get_dc("tpnl_tml::draw");
    if (!dc) return;
    SelectClipRgn(dc, clip_region);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    const int Hf = frame_height();
    auto write = [dc](HFONT f, int tx, int ty, const std::string& s) {
        // A null font leaves the font selected before it in use.
        if (s.empty()) return;
        if (f) SelectObject(dc, f);
        TextOut(dc, tx, ty, s.c_str(), static_cast<int>(s.size()));
    };
    write(axis_font_, x + 8, y + Hf + 29, panel::load_string_static(11351));
    write(axis_font_, x + 8, y + Hf + 44, panel::load_string_static(11350));
    write(axis_font_, x + 10, y + 6, panel::load_string_static(11364));
    // Time labels, unless they would stand at 176 or left of it on the screen.
    for (const Placed_Event& e : events) {
        if (e.type != 3) continue;
        const int lx = label_x(e);
        if (lx < 0) continue;
        write(label_font_, lx, y + Hf + 29, e.total_text);
        write(label_font_, lx, y + Hf + 44, e.time_text);
    }
    // The legend: two lines beside each of the seven icons; strings that do not load stay empty.
    const int g = (width - 27) / 7;
    const int legend[7][2] = {{11360, 11363}, {11361, 11363}, {11362, 11363}, {11352, 11355},
                              {11352, 11356}, {11353, 11357}, {11354, 11358}};
    for (int k = 0; k < 7; ++k) {
        write(axis_font_, x + 31 + k * g, y + height - 32, panel::load_string_static(legend[k][0]));
        write(axis_font_, x + 31 + k * g, y + height - 20, panel::load_string_static(legend[k][1]));
    }
    // Each player's name and civilization beside its band at column 0.
    for (int r = 0; r < rows && columns > 0; ++r) {
        const Band& b = cell(r, 0).band;
        if (b.height <= 0) continue;
        // Centres two lines of 16 pixels: a band 60 high starts its text 14 below its top. In a
        // band under 32 the offset is negative and the text reaches over both edges.
        const int ty = b.top + (b.height - 32) / 2;
        write(axis_font_, x + 6, ty, names_[static_cast<size_t>(r)]);
        write(axis_font_, x + 6, ty + 16, civilizations_[static_cast<size_t>(r)]);
    }
    // Takes the clip region off again before the context is given back; nothing returns early once
    // the context has been obtained.
    SelectClipRgn(dc, nullptr);
    render_area->release_dc("tpnl_tml::draw");
}
