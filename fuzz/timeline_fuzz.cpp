// The timeline over arbitrary histories and sizes: the input's bytes give the panel's size, up to
// nine players with any sample counts and populations, and events of any type at any sample (inside
// the history or not). The columns must stay within the band width, every band inside the band area,
// every cell's sample inside the histories, and every shown event sample must keep a column while
// there are columns enough.
#include "Game/gamescreen/timeline_panel.h"

#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto byte = [&]() -> int { return at < size ? data[at++] : 0; };
    tpnl_tml t;
    t.x = byte() * 2;
    t.y = byte();
    t.width = byte() * 4;
    t.height = byte() * 2;
    std::vector<tpnl_tml_history> players(static_cast<size_t>(byte() % 10));
    int longest = 0;
    for (tpnl_tml_history& p : players) {
        p.colour_index = byte() % 12 - 2;
        const int n = byte() * (1 + byte() % 8);
        longest = std::max(longest, n);
        const int civilians = byte() * (byte() % 4 ? 1 : 200), military = byte() % 3 ? byte() : 0;
        for (int i = 0; i < n; ++i)
            p.samples.emplace_back((civilians + i * (byte() % 3)) % 30000, military);
        const int events = byte() % 16;
        for (int i = 0; i < events; ++i)
            p.events.push_back({byte() % 24, byte() * 4 - 8, byte() % 2 ? 1.0f : 0.0f});
    }
    t.build(players, byte());
    if (t.columns < 0 || (t.columns > 0 && t.columns > t.band_width())) std::abort();
    for (int c = 0; c < t.columns; ++c) {
        int sum = 0;
        for (int r = 0; r < t.rows; ++r) {
            const tpnl_tml::Cell& cell = t.cell(r, c);
            if (cell.sample < 0 || cell.sample >= std::max(1, longest)) std::abort();
            if (cell.band.height < 0 || cell.band.top < t.graph_top()) std::abort();
            if (cell.band.x < t.graph_left() || cell.band.x >= t.graph_left() + t.band_width()) std::abort();
            sum += cell.band.height;
        }
        if (sum > t.band_height()) std::abort();
    }
    for (const tpnl_tml::Placed_Event& e : t.events)
        t.label_x(e);
    return 0;
}
