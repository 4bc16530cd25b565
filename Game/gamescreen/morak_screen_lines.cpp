// The game screen's text lines: colour tags, status, game and chat messages, trigger lines, the age
// and info texts and the fifteen statistics lines.
#include "Game/gamescreen/morak_screen_lines.h"

#include "Engine/game/message_log.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/view/main_view.h"
#include "Engine/world/game_world.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/player.h"
#include "Game/gamescreen/morak_screen_game.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The index is a player's colour index. The second number has red in its lowest byte, as COLORREF
// does: 65535 is full red plus full green, the yellow that goes with palette entry 243.
const MORAK_Player_Colour player_colours[8] = {{21, 15443566}, {37, 6579455},     {241, 65280},   {243, 65535},
                                               {251, 16776960}, {117, 15232241}, {133, 14671839}, {85, 1422591}};

struct Colour_Tag {
    const char* tag;
    int colour;
};
// A colour of -1 means the tag is stripped but the caller's default of 255 stays.
const Colour_Tag colour_tags[] = {{"<BLUE>", 21},   {"<RED>", 37},     {"<GREEN>", 241}, {"<YELLOW>", 243},
                                  {"<ORANGE>", 85}, {"<PURPLE>", 117}, {"<AQUA>", 251},  {"<GREY>", 133},
                                  {"<WHITE>", -1}};

constexpr long line_colour = 14671839;

} // namespace

// Expands just %d and %%, and copies any other character as it is, so a format string can't make
// it read arguments that aren't there. A %d beyond count prints 0: "%d/%d" with the single value 5
// gives "5/0". A null format gives an empty string.
std::string morak_format_numbers(const char* format, const int* values, int count) {
    std::string out;
    int used = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            out += std::to_string(used < count ? values[used] : 0);
            ++used;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
        // One number can add several characters and overshoot 255, so the loop stops here and the
        // resize below trims the excess.
        if (out.size() > 255) break;
    }
    if (out.size() > 255) out.resize(255);
    return out;
}

// An index outside 0 to 7 gives white, which lets callers pass -1 for a player they couldn't find.
MORAK_Player_Colour morak_player_colour(int index) {
    if (index >= 0 && index < 8) return player_colours[index];
    return {255, 16777215};
}

// Reads at most one tag, at the very start, and returns a pointer into text just past it. The
// result therefore lives no longer than text, and a caller can tell that a tag was found by
// comparing the two pointers. Both outputs are set even when text is null.
const char* morak_parse_color_tag(const char* text, int* colour, int* shadow, bool chat,
                                  const std::function<int(int)>& slot_colour) {
    *colour = 255;
    *shadow = 0;
    if (!text) return text;
    if (text[0] == '<') {
        for (const Colour_Tag& t : colour_tags) {
            const size_t n = std::strlen(t.tag);
            if (std::strncmp(text, t.tag, n) != 0) continue;
            if (t.colour >= 0) *colour = t.colour;
            return text + n;
        }
        // An unknown word in angle brackets is ordinary text and stays visible.
        return text;
    }
    // "@#" counts only with a digit after it.
    if (chat && text[0] == '@' && text[1] == '#' && text[2] >= '0' && text[2] <= '9') {
        // Without a lookup, or when it finds no player, the colour stays 255, yet the three
        // characters are still removed.
        const int index = slot_colour ? slot_colour(text[2] - '0') : -1;
        if (index >= 0) *colour = morak_player_colour(index).palette;
        return text + 3;
    }
    return text;
}

// Gives each entry a team number and the average score of itself and those teamed with it, then
// sorts the best average first. With 100 and 50 teamed and 90 alone, the averages are 75, 75 and
// 90, so the lone player leads.
std::vector<MORAK_Score_Row> morak_score_rows(const std::vector<MORAK_Score_Entry>& entries,
                                              const std::function<bool(int, int)>& mutual_ally) {
    std::vector<MORAK_Score_Row> rows;
    const size_t n = entries.size();
    auto teamed = [&](size_t a, size_t b) {
        // Both players must have allied victory set and the alliance must hold in both directions.
        // An empty mutual_ally teams nobody.
        return entries[a].allied_victory && entries[b].allied_victory && mutual_ally &&
               mutual_ally(entries[a].player, entries[b].player) && mutual_ally(entries[b].player, entries[a].player);
    };
    int next_team = 1;
    for (size_t i = 0; i < n; ++i) {
        MORAK_Score_Row r;
        r.slot = entries[i].slot;
        r.player = entries[i].player;
        r.score = entries[i].score;
        r.team = 0;
        // Until the sort below, rows[j] belongs to entries[j], so an earlier teammate's number can
        // be taken from it. An entry with no earlier teammate opens a new team.
        for (size_t j = 0; j < i && !r.team; ++j)
            if (teamed(i, j)) r.team = rows[j].team;
        if (!r.team) r.team = next_team++;
        // The sum is wider than a score so that adding several can't overflow, and count starts at
        // 1 for the entry itself, so the division never meets zero.
        long long sum = entries[i].score;
        int count = 1;
        if (entries[i].allied_victory)
            for (size_t j = 0; j < n; ++j)
                if (j != i && teamed(i, j)) sum += entries[j].score, ++count;
        r.average = int(sum / count);
        rows.push_back(r);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MORAK_Score_Row& a, const MORAK_Score_Row& b) {
        if (a.average != b.average) return a.average > b.average;
        // Teams with equal averages are kept apart by their number; otherwise their members would
        // mix by score.
        if (a.team != b.team) return a.team > b.team;
        if (a.score != b.score) return a.score > b.score;
        return a.player > b.player;
    });
    return rows;
}

// The order of the groups is the order of the lines, and a group whose sum is 0 gets none. The
// array must reach at least class 64, the highest one read.
std::vector<MORAK_Stat_Line> morak_unit_lines(const int16_t class_counts[100], int count_1239) {
    struct Group {
        int format;
        std::vector<int> classes;
    };
    const Group groups[] = {{20515, {9, 10}},
                            {20516, {11, 13, 15, 16, 17}},
                            {20517, {32, 33, 34, 35, 36}},
                            {20518, {37, 38, 39, 40}},
                            {20519, {43, 48, 59, 62, 63, 64}},
                            {20520, {47, 53}},
                            {20521, {49, 52, 55, 56}},
                            {20528, {44}},
                            {20522, {50, 51}},
                            {20524, {54}},
                            {20525, {14, 45, 58}},
                            {20526, {57}}};
    std::vector<MORAK_Stat_Line> lines;
    for (const Group& g : groups) {
        // count_1239 is a count of one object rather than of a class, and is added to this group
        // alone.
        int sum = g.format == 20517 ? count_1239 : 0;
        for (int c : g.classes) sum += class_counts[c];
        if (sum == 0) continue;
        MORAK_Stat_Line l;
        l.format = g.format;
        l.values[0] = sum;
        lines.push_back(l);
    }
    return lines;
}

// Sorts one object into a bucket from 0 to 13, or returns -1 when it isn't counted. The class
// decides first; idleness matters for classes 14 and 58, and the id is looked at just for a busy
// 58.
int morak_worker_bucket(int object_class, int id, bool idle) {
    if (object_class == 12 || object_class == 45) return 13;
    if (object_class == 14) return idle ? 0 : -1;
    if (object_class != 58) return -1;
    if (idle) return 10;
    // Two ids share each bucket: a busy object with id 118 or 212 lands in bucket 9, which
    // morak_worker_lines prints with format 20511. These numbers must stay in step with the
    // formats array there.
    const int pairs[][3] = {{56, 57, 11},   {118, 212, 9},  {120, 354, 6}, {122, 216, 5}, {123, 218, 4},
                            {124, 220, 2},  {156, 222, 8},  {214, 259, 7}, {579, 581, 3}, {590, 592, 12}};
    for (const auto& p : pairs)
        if (id == p[0] || id == p[1]) return p[2];
    return -1;
}

std::vector<MORAK_Stat_Line> morak_worker_lines(const int buckets[14], bool market, const int buy[3],
                                                const int sell[3]) {
    std::vector<MORAK_Stat_Line> lines;
    if (market) {
        // The lines show the resources in a different order from the price arrays: format 20500
        // takes index 1, 20501 index 0 and 20502 index 2.
        const int resources[3] = {1, 0, 2};
        for (int i = 0; i < 3; ++i) {
            MORAK_Stat_Line l;
            l.format = 20500 + i;
            l.values[0] = buy[resources[i]];
            l.values[1] = sell[resources[i]];
            l.count = 2;
            lines.push_back(l);
        }
    }
    // Indexed by bucket; a 0 marks a bucket that gets no line.
    const int formats[14] = {20503, 0, 20505, 20527, 20506, 20507, 20508, 20509, 20510, 20511, 20512, 20513, 20514, 20523};
    for (int b = 0; b < 14; ++b) {
        if (!formats[b] || buckets[b] == 0) continue;
        // The lines end at the top: a market and every bucket would need one line more.
        if (lines.size() >= size_t(MORAK_Screen_Game::statistics_count)) break;
        MORAK_Stat_Line l;
        l.format = formats[b];
        l.values[0] = buckets[b];
        lines.push_back(l);
    }
    return lines;
}

// ---------------------------------------------------------------- the screen's lines

void MORAK_Screen_Game::set_player_status_message(int flag, const char* name, int kind) {
    if (!centre_text_) return;
    // A zero flag hides the line, and name and kind are then ignored.
    if (!flag) {
        centre_text_->set_active(0);
        centre_text_->set_redraw(1);
        if (main_view_) main_view_->set_redraw(1);
        return;
    }
    char text[256];
    if (services_->multiplayer()) {
        // The name is used in multiplayer alone. A string that fails to load becomes empty text,
        // and snprintf cuts the result to fit the buffer.
        const char* base = panel::load_string_static(kind ? 9018 : 9007);
        if (name)
            std::snprintf(text, sizeof text, "%s (%s)", base ? base : "", name);
        else
            std::snprintf(text, sizeof text, "%s", base ? base : "");
    } else {
        const char* base = panel::load_string_static(kind ? 9018 : 9008);
        std::snprintf(text, sizeof text, "%s", base ? base : "");
    }
    centre_text_->set_text(text);
    centre_text_->set_active(1);
    centre_text_->set_redraw(1);
    status_text_ = text;
    if (main_view_) main_view_->set_redraw(1);
}

void MORAK_Screen_Game::show_game_message(int message_id, const char* text, int colour, int shadow) {
    if (!messages_[0]) return;
    messages_[0]->show_message(message_id, text ? text : "", colour, shadow, line_font_, 0, 0, 0, nullptr, -1);
}

void MORAK_Screen_Game::add_chat_text(const char* text, int kind) {
    if (VOK_Message_Log* log = VOK_Message_Log::current()) log->add_message(nullptr, text, -1, kind, 0);
}

// Goes from slot to player number to colour index. Number 0 and numbers past the player count are
// refused before the world is asked; -1 makes the tag parser keep its default colour.
int MORAK_Screen_Game::slot_colour_index(int slot) const {
    const int number = services_->slot_player(slot);
    VOK_Player* p = world_ && number > 0 && number < world_->get_player_count() ? world_->get_player(number) : nullptr;
    return p ? p->get_color_index() : -1;
}

// The line must be a valid index into chats_, as it isn't checked here. The start time is set
// after the message is shown, so the given value is the one that stays.
void MORAK_Screen_Game::show_chat_line(int line, const char* text, uint32_t start) {
    pnl_msg* m = chats_[line].get();
    if (!m) return;
    int colour = 255, shadow = 0;
    const char* rest = morak_parse_color_tag(text, &colour, &shadow, true,
                                             [this](int slot) { return slot_colour_index(slot); });
    m->show_message(3, rest ? rest : "", colour, shadow, line_font_, 0, 0, 0, nullptr, -1);
    m->set_start_time(start);
}

// Refills the chat lines from the log, whose index newest is the latest message. The pending flag
// is set even without a log, so that the next scroll starts afresh from the newest message.
void MORAK_Screen_Game::show_chat_history(int newest) {
    VOK_Message_Log* log = VOK_Message_Log::current();
    chat_newest_ = newest;
    chat_pending_ = 1;
    if (!log) return;
    const int n = std::clamp(visible_chat_lines_, 0, int(chat_count));
    if (n == 0) return;
    const int slots = VOK_Message_Log::slot_count;
    auto message = [&](int back) -> const char* {
        if (back >= slots) return nullptr;
        // The log is a ring. With 30 slots, newest 2 and back 5, this gives 27; the next line
        // accepts such an index only once the log has wrapped, since before that the slot holds
        // nothing older.
        const int index = ((newest - back) % slots + slots) % slots;
        if (newest - back < 0 && !log->is_wrapped()) return nullptr;
        return log->get_message(index);
    };
    // Each line above takes the message before its lower neighbour's, with that one's start time, so
    // that the lines go out together; the bottom line takes the newest.
    for (int k = 0; k + 1 < n; ++k) {
        pnl_msg* below = chats_[k + 1].get();
        // The loop must run from the top down, because each line reads its lower neighbour's state
        // before that neighbour is overwritten. If the neighbour is no longer showing, this line
        // is left alone.
        if (!below || !below->is_showing()) continue;
        if (const char* text = message(n - 1 - k)) show_chat_line(k, text, below->get_start_time());
    }
    if (const char* text = message(0)) show_chat_line(n - 1, text, services_->now());
}

// Shows a page of older messages for -1 or newer ones for 1. chat_first_ and chat_last_ are log
// indices from which the next page in either direction continues.
void MORAK_Screen_Game::scroll_chat_history(int direction) {
    VOK_Message_Log* log = VOK_Message_Log::current();
    if (!log || (direction != -1 && direction != 1)) return;
    const int n = std::clamp(visible_chat_lines_, 0, int(chat_count));
    const int slots = VOK_Message_Log::slot_count;
    // A new message since the last scroll, or no scroll yet, puts both ends back at the newest
    // message.
    if (chat_pending_ || !chat_scrolled_) {
        chat_first_ = chat_last_ = log->get_newest_index();
        chat_pending_ = 0;
        chat_scrolled_ = 1;
    }
    for (int i = 0; i < chat_count; ++i)
        if (chats_[i]) {
            // Emptying every line first keeps old text from remaining when the page has fewer
            // messages than lines.
            chats_[i]->show_message(0, "", 255, 0, nullptr, 0, 0, 0, nullptr, -1);
            chats_[i]->set_start_time(0);
        }
    // One message a line; each slot of the log is visited at most once.
    auto step = [&](int index, int d) {
        const int next = index + d;
        // Returns -1 at either end of a log that hasn't wrapped, which ends the loops below.
        if (next < 0) return log->is_wrapped() ? slots - 1 : -1;
        if (next >= slots) return log->is_wrapped() ? 0 : -1;
        return next;
    };
    if (direction < 0) {
        // Older messages fill the page from the bottom line upwards, so reading order is kept; the
        // other branch fills it from the top down.
        int index = step(chat_first_, -1), line = n - 1, visited = 0;
        // Empty slots use up no line, so without the visited limit a wrapped log with few messages
        // would be circled forever.
        while (line >= 0 && index >= 0 && visited < slots) {
            ++visited;
            if (const char* text = log->get_message(index)) {
                show_chat_line(line--, text, 0);
                chat_first_ = index;
            }
            index = step(index, -1);
        }
    } else {
        int index = step(chat_last_, 1), line = 0, visited = 0;
        while (line < n && index >= 0 && visited < slots) {
            ++visited;
            if (const char* text = log->get_message(index)) {
                show_chat_line(line++, text, 0);
                chat_last_ = index;
            }
            // Going past the newest message in a wrapped log would continue with the oldest.
            if (index == log->get_newest_index()) break;
            index = step(index, 1);
        }
    }
}

void MORAK_Screen_Game::show_trigger_message(const char* text, int sound, int seconds, int line) {
    if (line < 0 || line >= trigger_count || !triggers_[line]) return;
    // The log gets the raw text, tag included, even when it is empty and the line is merely
    // cleared. A line number out of range has already returned and logs nothing.
    if (VOK_Message_Log* log = VOK_Message_Log::current()) log->add_message(nullptr, text ? text : "", -1, 2, 0);
    if (!text || !text[0]) {
        triggers_[line]->clear_message();
        return;
    }
    int colour = 243, shadow = 0, parsed = 255;
    // Chat is false here, so "@#1" stays as text. A parsed 255 counts as no choice and leaves 243:
    // "<RED>Run" shows "Run" in colour 37.
    const char* rest = morak_parse_color_tag(text, &parsed, &shadow, false, nullptr);
    if (rest != text && parsed != 255) colour = parsed;
    // Below one second no duration is passed and the message kind is 0; otherwise seconds become
    // milliseconds, 5 giving 5000.
    if (seconds < 1)
        triggers_[line]->show_message(0, rest, colour, shadow, line_font_, 0, 0, 0, nullptr, sound);
    else
        triggers_[line]->show_message(3, rest, colour, shadow, line_font_, 0, 0, uint32_t(seconds) * 1000u, nullptr,
                                      sound);
}

void MORAK_Screen_Game::clear_trigger_message(int line) {
    if (line >= 0 && line < trigger_count && triggers_[line]) triggers_[line]->clear_message();
}

void MORAK_Screen_Game::set_info_text(const char* text) {
    // Text equal to the last one set returns early and costs no redraw; null leaves the present
    // text standing.
    if (!info_text_ || !text || info_shown_ == text) return;
    info_shown_ = text;
    info_text_->set_text(text);
    info_text_->set_redraw(1);
}

// The colour is a COLORREF value, not a palette index as in the chat and trigger lines. The font
// number is just recorded in stats_font_; the message itself is drawn with line_font_.
void MORAK_Screen_Game::set_statistics_line(int line, const std::string& text, long rgb, int font) {
    if (line < 0 || line >= statistics_count || !stats_[line]) return;
    stats_[line]->show_picture_message(0, text.c_str(), COLORREF(rgb), 0, line_font_, 0, 0, nullptr, 0, nullptr, 0);
    stats_[line]->set_active(1);
    stats_colour_[line] = rgb;
    stats_font_[line] = font;
}

void MORAK_Screen_Game::refresh_score_lines() {
    if (!statistics_shown) return;
    const int mode = statistics_mode == 2 ? 1 : statistics_mode == 3 ? 2 : 0;
    // All lines are switched off first, because the functions below switch on just those they
    // fill, through set_statistics_line.
    for (int i = 0; i < statistics_count; ++i) {
        if (stats_[i]) stats_[i]->set_active(0);
        stats_colour_[i] = 0;
        stats_font_[i] = 0;
    }
    if (mode == 0)
        show_score_lines();
    else if (mode == 1)
        show_unit_lines();
    else
        show_worker_lines();
}

void MORAK_Screen_Game::show_score_lines() {
    auto* world = dynamic_cast<MORAK_World*>(world_);
    // The cast also gives null for a null world_, so world_ needs no check of its own after this.
    if (!world) return;
    std::vector<MORAK_Score_Entry> entries;
    // Player 0 is left out of the count, and slots are numbered from 1.
    const int slots = services_->slot_count(world_->get_player_count() - 1);
    for (int s = 1; s <= slots; ++s) {
        const int number = services_->slot_player(s);
        VOK_Player* p = number > 0 && number < world_->get_player_count() ? world_->get_player(number) : nullptr;
        if (!p) continue;
        MORAK_Score_Entry e;
        e.slot = s;
        e.player = number;
        e.score = world->get_player_score_value(number);
        e.allied_victory = p->get_allied_victory() != 0;
        entries.push_back(e);
    }
    auto ally = [this](int a, int b) {
        VOK_Player* p = world_->get_player(a);
        // Stance 0 counts as allied. This answers for one direction; morak_score_rows asks for
        // both.
        return p && p->get_diplomacy_stance(b) == 0;
    };
    const std::vector<MORAK_Score_Row> rows = morak_score_rows(entries, ally);
    // If there are more rows than lines, the lowest ranked are dropped.
    const int used = std::min<int>(int(rows.size()), statistics_count);
    for (int i = 0; i < used; ++i) {
        const MORAK_Score_Row& r = rows[i];
        VOK_Player* p = world_->get_player(r.player);
        const std::string name = p ? p->name : std::string();
        char text[256];
        // The name is cut at 60 bytes, which leaves ample room for both numbers.
        std::snprintf(text, sizeof text, "%.60s: %d/%d", name.c_str(), r.score, r.average);
        const int font = p && p->game_status == 2 ? 8 : 11;
        // The block sits at the bottom with the best row on top: of fifteen lines, three rows take
        // 12, 13 and 14.
        set_statistics_line(statistics_count - used + i, text, morak_player_colour(p ? p->get_color_index() : -1).rgb,
                            font);
    }
}

void MORAK_Screen_Game::show_unit_lines() {
    VOK_Player* p = viewer();
    if (!p) return;
    const std::vector<MORAK_Stat_Line> lines = morak_unit_lines(p->class_counts, p->object_counts[1239]);
    // Unlike the scores, these lines grow upwards, so the first group is the lowest on the screen.
    int line = statistics_count - 1;
    for (const MORAK_Stat_Line& l : lines) {
        if (line < 0) break;
        set_statistics_line(line--, morak_format_numbers(panel::load_string_static(l.format), l.values, l.count), line_colour,
                            11);
    }
}

// Walks the viewer's objects once, counting them into buckets and noting whether a market, object
// id 84, is among them.
void MORAK_Screen_Game::show_worker_lines() {
    MORAK_Player* p = game_viewer();
    if (!p || !p->objects) return;
    int buckets[14] = {};
    bool market = false;
    const VOK_Object_List& list = *p->objects;
    for (int i = 0; i < list.count(); ++i) {
        VOK_Static_Object* o = list.get(i);
        if (!o || !o->master) continue;
        if (o->master->id == 84) market = true;
        const int b = morak_worker_bucket(o->master->object_class, o->master->id, services_->is_idle(o));
        if (b >= 0) ++buckets[b];
    }
    int buy[3] = {}, sell[3] = {};
    // Kind 1 is the buying price and 2 the selling price, stored by resource number. They are
    // fetched in any case, but morak_worker_lines ignores them without a market.
    for (int r = 0; r < 3; ++r) {
        buy[r] = p->get_market_price(r, 1);
        sell[r] = p->get_market_price(r, 2);
    }
    const std::vector<MORAK_Stat_Line> lines = morak_worker_lines(buckets, market, buy, sell);
    int line = statistics_count - 1;
    for (const MORAK_Stat_Line& l : lines) {
        if (line < 0) break;
        set_statistics_line(line--, morak_format_numbers(panel::load_string_static(l.format), l.values, l.count), line_colour,
                            11);
    }
}
