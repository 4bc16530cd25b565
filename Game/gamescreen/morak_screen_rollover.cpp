// The game screen's rollover help: what lies under the resting pointer tells its help string in the
// help line, or its long help in the rollover box while the long rollover help setting is on.
#include "Engine/panels/dropdown_panel.h"
#include "Engine/panels/panel_system.h"
#include "Engine/panels/pnl_msg.h"
#include "Engine/panels/pnl_txt.h"
#include "Engine/view/diam_map.h"
#include "Engine/view/main_view.h"
#include "Game/gamescreen/morak_screen_game.h"

#include <cstdlib>
#include <cstring>

std::string MORAK_Screen_Services::language_string(int id) const {
    char buffer[1024];
    panel::load_string(id, buffer, sizeof buffer);
    return buffer;
}

namespace {

// A language string used as a format for one text: with exactly one "%s" and no other conversion the
// text takes its place; any other string is shown as it is. At most 1023 characters.
std::string format_one(const std::string& format, const std::string& text) {
    size_t conversions = 0, at = std::string::npos;
    for (size_t i = 0; i + 1 < format.size(); ++i)
        if (format[i] == '%') {
            if (format[i + 1] == '%') {
                ++i;
                continue;
            }
            ++conversions;
            if (format[i + 1] == 's') at = i;
        }
    std::string out;
    if (conversions == 1 && at != std::string::npos) {
        // "%%" becomes "%" as printf would make it.
        auto unescape = [](const std::string& s) {
            std::string r;
            for (size_t i = 0; i < s.size(); ++i) {
                r += s[i];
                if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
            }
            return r;
        };
        out = unescape(format.substr(0, at)) + text + unescape(format.substr(at + 2));
    } else {
        out = format;
    }
    if (out.size() > 1023) out.resize(1023);
    return out;
}

} // namespace

void MORAK_Screen_Game::forget_rollover() {
    rollover_x_ = rollover_y_ = -1;
    rollover_time_ = 0;
    rollover_.target = nullptr;
    rollover_fresh_ = 1;
}

MORAK_Screen_Game::Rollover MORAK_Screen_Game::find_rollover(int px, int py) const {
    Rollover r;
    if (px < x || py < y || px >= x + width || py >= y + height) return r;
    const int setting = long_rollover_help ? 1 : 0;
    auto answer = [&](panel* p) {
        if (!p || !p->is_active()) return false;
        int index = 0, extra = 0, flag = 0, id = -1;
        if (!p->get_rollover_help(px, py, &index, &extra, &flag, &id, nullptr, 0)) return false;
        r.target = p;
        r.index = index;
        r.extra = extra;
        r.long_help = flag;
        r.tag_mode = flag;
        r.string_id = id;
        return true;
    };
    // 1. The mini-map's diamond.
    if (mini_map_ && mini_map_->is_active() && mini_map_->is_inside(px, py)) {
        r.target = mini_map_.get();
        r.long_help = setting;
        r.string_id = setting ? 43000 : 42000;
        return r;
    }
    // 2. The main view: the help of the object under the pointer.
    if (answer(main_view_.get())) {
        r.long_help = setting;
        r.tag_mode = 0;
        return r;
    }
    // 3. The object panel: an item's name is the second string.
    if (answer(object_panel_.get())) {
        r.second_id = r.extra;
        return r;
    }
    // 4. The resource panel.
    if (answer(inventory_.get())) return r;
    // 5. The recorded game's player list.
    if (player_list_ && player_list_->is_active() && player_list_->is_inside(px, py)) {
        r.target = player_list_.get();
        r.long_help = setting;
        r.string_id = setting ? 90108 : 90008;
        return r;
    }
    // A button's texts: the long help (its own text, else the language string of its long help id;
    // the game buttons keep that id as their help page) while the setting is on and it has one, else
    // the short help (its own text, else the language string of its help string id).
    auto button_text = [&](const tpnl_btn* b) {
        r.long_help = setting;
        if (r.long_help) {
            const int long_id = b->long_help_id > 0 ? b->long_help_id : b->help_page_id;
            if (b->long_help_text()[0]) {
                r.text = b->long_help_text();
            } else if (long_id > 0) {
                r.text = services_->language_string(long_id);
                r.text_id = long_id;
            }
            if (r.text.empty()) r.long_help = 0;
        }
        if (!r.long_help) {
            r.text = b->help_text();
            r.text_id = 0;
            if (r.text.empty() && b->get_help_string_id() > 0) {
                r.text = services_->language_string(b->get_help_string_id());
                r.text_id = b->get_help_string_id();
            }
        }
    };
    // 6. The thirty buttons that carry a command.
    for (int i = 0; i < button_count; ++i) {
        tpnl_btn* b = buttons_[i].get();
        if (!b || !b->is_active() || b->state_ids[0] == -1 || !b->hit_test(px, py)) continue;
        const int code = b->state_ids[0];
        r.target = b;
        r.index = i;
        r.extra = code;
        button_text(b);
        // The long text names its type for the box's tags.
        if (r.long_help && (code == 17 || code == 18 || code == 19 || code == 173)) {
            r.tag_object = b->state_extras[0];
            r.tag_mode = code == 17 ? 1 : 0;
        }
        // The command's key follows the text, but for research; a command button's own short text
        // carries it already.
        if (code != 17 && !r.text.empty() && (r.long_help || !b->help_text()[0])) {
            const char* key = services_->hotkey_text(code == 18 || code == 19 ? -b->hotkey_source - 1 : code);
            if (key && key[0]) {
                // String 19732 frames the key ("(%s)"); without it the key stands alone.
                const std::string frame = services_->language_string(19732);
                r.text.push_back(' ');
                r.text.append(frame.find("%s") == std::string::npos ? std::string(key)
                                                                    : format_one(frame, key));
            }
        }
        return r;
    }
    // 7. The recorded-game buttons.
    for (int i = 0; i < replay_button_count; ++i) {
        tpnl_btn* b = replay_buttons_[i].get();
        if (!b || !b->is_active() || !b->hit_test(px, py)) continue;
        r.target = b;
        r.index = button_count + i;
        button_text(b);
        return r;
    }
    return r;
}

std::string MORAK_Screen_Game::rollover_text(const Rollover& r) const {
    if (r.string_id < 0) return r.text;
    if (r.string_id == 0) return std::string();
    std::string first = services_->language_string(r.string_id);
    if (first.size() > 1023) first.resize(1023);
    if (r.second_id > 0 && !first.empty()) {
        std::string second = services_->language_string(r.second_id);
        if (second.size() > 100) second.resize(100);
        if (!second.empty()) return format_one(first, second);
    }
    return first;
}

void MORAK_Screen_Game::hide_rollover() {
    if (help_line_) help_line_->clear_message();
    if (rollover_box_) rollover_box_->set_active(0);
    rollover_shown_text_.clear();
    rollover_in_box_ = 0;
}

void MORAK_Screen_Game::show_rollover(uint32_t now) {
    const std::string text = rollover_text(rollover_);
    hide_rollover();
    if (text.empty()) {
        rollover_shown_ = 0;
        return;
    }
    rollover_last_shown_ = now;
    const int id = rollover_.string_id > 0 ? rollover_.string_id : rollover_.text_id;
    if (rollover_.long_help && rollover_box_) {
        if (help_line_) help_line_->set_active(0);
        rollover_box_->set_help_text(text.c_str(), rollover_.tag_object, rollover_.tag_mode);
        rollover_box_->set_active(1);
        rollover_in_box_ = 1;
        services_->text_shown("rollover", id);
    } else if (help_line_) {
        help_line_->show_message(0, text.c_str(), 255, 0, line_font_, 0, 0, 0, nullptr, -1);
        help_line_->set_active(1);
        services_->text_shown("help", id);
    }
    rollover_shown_text_ = text;
    rollover_shown_ = 1;
}

void MORAK_Screen_Game::update_rollover() {
    const int fresh = rollover_fresh_;
    rollover_fresh_ = 0;
    if (!services_->foreground() || !main_view_ || !main_view_->has_focus() || panel_system().modal_panel)
        return;
    int px = 0, py = 0;
    if (!services_->pointer(&px, &py)) return;
    const panel* before = rollover_.target;
    const int before_index = rollover_.index, before_extra = rollover_.extra;
    rollover_ = find_rollover(px, py);
    const uint32_t now = services_->now();
    if (!rollover_.target) {
        hide_rollover();
        rollover_shown_ = 0;
        return;
    }
    bool replay_button = false;
    for (const auto& b : replay_buttons_)
        replay_button = replay_button || rollover_.target == b.get();
    if (replay_button) {
        rollover_x_ = px, rollover_y_ = py, rollover_time_ = now;
        show_rollover(now);
        return;
    }
    if (rollover_.target != before || rollover_.index != before_index || rollover_.extra != before_extra) {
        hide_rollover();
        // Coming from nothing, from the maps or from a help not shown, the pointer must rest first;
        // from one shown help to the next the text follows at once.
        const bool from_rest =
            !before || before == main_view_.get() || before == mini_map_.get() || !rollover_shown_;
        if (!fresh && from_rest && now - rollover_last_shown_ >= 126) {
            rollover_x_ = px, rollover_y_ = py, rollover_time_ = now;
            rollover_shown_ = 0;
            return;
        }
        rollover_x_ = px, rollover_y_ = py, rollover_time_ = now;
        show_rollover(now);
        return;
    }
    if (!fresh && rollover_shown_) return;
    if (std::abs(px - rollover_x_) > 19 || std::abs(py - rollover_y_) > 19) {
        rollover_x_ = px, rollover_y_ = py, rollover_time_ = now;
    }
    if (now - rollover_time_ < 125) return;
    show_rollover(now);
}
