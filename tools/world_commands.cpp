/*
 * Turns a text script into calls on a world's command processor. load does the checking: it splits
 * each line into words, tests them against a table of argument kinds and keeps them as strings.
 * run_step then picks the lines of one step, converts the strings again and calls the builder of
 * that name, trying the game's handler before the shared processor. The converters used at that
 * point ignore failure and index arguments without a bounds check, so they rely on load having
 * accepted the line.
 */
#include "tools/world_commands.h"

#include <algorithm>

#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Game/world/morak_command_handler.h"
#include "tools/text_util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// Argument kinds: i integer, f float, o object list, d id list, b byte list, F float list, h hex.
const std::map<std::string, std::string>& signatures() {
    // One letter for each argument, so the length of the string is also the number of arguments
    // load demands: "oiff" takes four and "" takes none. The indices used in run_step and
    // run_game_builder must follow these strings. An object passed singly is an i, as in the
    // second argument of order, and is looked up only when the line runs.
    static const std::map<std::string, std::string> s = {
        {"order", "oiff"},
        {"stop", "o"},
        {"stop_ids", "id"},
        {"task", "oiff"},
        {"task_ids", "idiiffi"},
        {"move", "oiff"},
        {"create_object", "iifff"},
        {"add_attribute", "iif"},
        {"tribute", "iiif"},
        {"resign", "iii"},
        {"object_waypoints", "iib"},
        {"group_waypoint", "oii"},
        {"group_waypoints", "dbbi"},
        {"stance", "oi"},
        {"order_701", "oi"},
        {"order_712", "oi"},
        {"patrol", "oFFi"},
        {"order_730", "off"},
        {"formation_type", "oii"},
        {"formation_angle", "iii"},
        {"formation_about_face", "ii"},
        {"player_settings", "iiiiifi"},
        {"player_setting", "ii"},
        {"formation_set", "iii"},
        {"pause", ""},
        {"queue_unit_ai_order", "iiiiiiffffiii"},
        {"flush_unit_ai_orders", ""},
        // the game's builders
        {"train", "iiii"},
        {"research", "iiii"},
        {"research_at_selection", "ii"},
        {"build", "idiffi"},
        {"build_selection", "oiffi"},
        {"build_line", "idiiiiii"},
        {"build_line_selection", "oiiiii"},
        {"delete_object", "i"},
        {"attack_ground", "off"},
        {"tribute_with_fee", "iiiff"},
        {"set_resource_kind", "oi"},
        {"set_resource_kind_id", "iii"},
        {"repair", "oi"},
        {"convert", "oi"},
        {"unload", "offii"},
        {"toggle_gate_lock", "i"},
        {"flare", "iiiff"},
        {"special_group_order", "oiiiffi"},
        {"adjust_queue", "iii"},
        {"set_gather_point", "oiff"},
        {"place_marker", "i"},
        {"market_sell", "iiii"},
        {"market_buy", "iiii"},
        {"object_order_126", "i"},
        {"object_order_127", "ii"},
        {"eject_workers", "i"},
        {"set_diplomacy", "iii"},
        {"set_game_speed", "f"},
        {"cheat_value", "i"},
        {"set_allied_victory", "ii"},
        {"cheat", "iiff"},
        {"end_game_screens", "i"},
        {"game_state_9", "ii"},
        {"reveal_enemy", "i"},
        {"ai_setting", "iii"},
        {"buy_prepaid_stock", "ii"},
        {"refund_prepaid_stock", "ii"},
    };
    return s;
}

// Accepts decimal text that is used up to its last character, in the range of a signed or an
// unsigned 32-bit value together: -1 and 4294967295 both pass, "12x" and 4294967296 do not. v may
// be written even when the result is false.
bool to_int(const std::string& s, long long& v) {
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && *end == 0 && v >= INT32_MIN && v <= UINT32_MAX;
}

// The whole text must be read, so "1e3" gives 1000 while "1.5x" is refused.
bool to_float(const std::string& s, float& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtof(s.c_str(), &end);
    return *end == 0;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, ','))
        out.push_back(item);
    // getline yields no item after a final comma, so "1,2," would pass as two items. The empty
    // third one added here makes the number check refuse it. An empty string still gives no items
    // at all.
    if (!s.empty() && s.back() == ',') out.emplace_back();
    return out;
}

// Reads two digits to a byte, high digit first and in either case: "1F" gives 1 * 16 + 15 = 31. An
// odd number of digits or an empty text is refused before out is touched; a bad digit later on
// leaves out partly filled.
bool to_hex(const std::string& s, std::vector<uint8_t>& out) {
    if (s.empty() || s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = s[k];
            const int d = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Checks one argument against its kind; lists hold 1 to 255 items.
bool check(char kind, const std::string& a) {
    long long i;
    float f;
    switch (kind) {
    case 'i': return to_int(a, i);
    case 'f': return to_float(a, f);
    case 'h': {
        std::vector<uint8_t> b;
        return to_hex(a, b);
    }
    // Takes the list kinds o, d, b and F. The first two are tested alike, as integers; whether an
    // object has the id is not asked here, since that depends on the world at the time of the
    // step.
    default: {
        const auto items = split(a);
        if (items.empty() || items.size() > 255) return false;
        for (const auto& it : items) {
            // Must come before the byte test, which reads the i that to_int has just set. For F
            // only f is set, and i is not looked at.
            if (kind == 'F' ? !to_float(it, f) : !to_int(it, i)) return false;
            if (kind == 'b' && (i < 0 || i > 255)) return false;
        }
        return true;
    }
    }
}

// The result of to_int is dropped because load has already checked the text. An empty string
// leaves the 0.
long long int_of(const std::string& s) {
    long long v = 0;
    to_int(s, v);
    return v;
}

float float_of(const std::string& s) {
    float v = 0.0f;
    to_float(s, v);
    return v;
}

// Each id keeps its place in the result, with -1 giving a null entry, so the count handed to a
// builder equals the number of ids in the script. The pointers are looked up afresh for each call
// and are not kept between steps.
std::vector<VOK_Static_Object*> objects_of(const std::string& s, const VOK_Game_World& world) {
    std::vector<VOK_Static_Object*> out;
    for (const auto& it : split(s)) {
        const long long id = int_of(it);
        out.push_back(id == -1 ? nullptr : world.get_object(static_cast<int32_t>(id)));
    }
    return out;
}

std::vector<int32_t> ids_of(const std::string& s) {
    std::vector<int32_t> out;
    for (const auto& it : split(s))
        out.push_back(static_cast<int32_t>(int_of(it)));
    return out;
}

// The cast to a byte loses nothing, because kind b is held to 0 to 255 when the script is loaded.
std::vector<uint8_t> bytes_of(const std::string& s) {
    std::vector<uint8_t> out;
    for (const auto& it : split(s))
        out.push_back(static_cast<uint8_t>(int_of(it)));
    return out;
}

std::vector<float> floats_of(const std::string& s) {
    std::vector<float> out;
    for (const auto& it : split(s))
        out.push_back(float_of(it));
    return out;
}

// The game's builders by name; false for a name that is not one of them.
bool run_game_builder(MORAK_Command_Handler& g, const std::string& n, const std::vector<std::string>& a,
                      const VOK_Game_World& world) {
    // These helpers take the argument's index as it stands in the script line, counted from 0
    // after the name. A new builder needs its entry in signatures as well, or load refuses the
    // name and this code is not reached.
    auto I = [&](size_t k) { return static_cast<int>(int_of(a[k])); };
    auto F = [&](size_t k) { return float_of(a[k]); };
    auto O = [&](size_t k) { return world.get_object(static_cast<int32_t>(int_of(a[k]))); };
    auto objs = [&] { return objects_of(a[0], world); };
    auto count = [](const auto& v) { return static_cast<int>(v.size()); };
    if (n == "train") g.command_train(I(0), I(1), I(2), I(3));
    else if (n == "research") g.command_research(I(0), I(1), I(2), I(3));
    else if (n == "research_at_selection") g.command_research_at_selection(O(0), I(1));
    else if (n == "build") {
        // The list is held in a local because the builder gets a bare pointer and a count. For
        // "build 1 10,11 5 20 30 0" the ids are 10 and 11, the count is 2, and the remaining
        // arguments start at index 2.
        const auto ids = ids_of(a[1]);
        g.command_build(I(0), ids.data(), count(ids), I(2), F(3), F(4), I(5));
    } else if (n == "build_selection") {
        auto o = objs();
        g.command_build_selection(o.data(), count(o), I(1), F(2), F(3), I(4));
    } else if (n == "build_line") {
        const auto ids = ids_of(a[1]);
        g.command_build_line(I(0), ids.data(), count(ids), I(2), I(3), I(4), I(5), I(6), I(7));
    } else if (n == "build_line_selection") {
        auto o = objs();
        g.command_build_line_selection(o.data(), count(o), I(1), I(2), I(3), I(4), I(5));
    } else if (n == "delete_object") g.command_delete_object(O(0));
    else if (n == "attack_ground") {
        auto o = objs();
        g.command_attack_ground(o.data(), count(o), F(1), F(2));
    } else if (n == "tribute_with_fee") g.command_tribute_with_fee(I(0), I(1), I(2), F(3), F(4));
    else if (n == "set_resource_kind") {
        auto o = objs();
        g.command_set_resource_kind(o.data(), count(o), I(1));
    } else if (n == "set_resource_kind_id") g.command_set_resource_kind_id(I(0), I(1), I(2));
    else if (n == "repair" || n == "convert") {
        // Both take a list of objects and one target, so they share the lookup; the target is
        // argument 1, resolved from its id.
        auto o = objs();
        if (n == "repair")
            g.command_repair(o.data(), count(o), O(1));
        else
            g.command_convert(o.data(), count(o), O(1));
    } else if (n == "unload") {
        auto o = objs();
        g.command_unload(o.data(), count(o), F(1), F(2), I(3), I(4));
    } else if (n == "toggle_gate_lock") g.command_toggle_gate_lock(I(0));
    else if (n == "flare") g.command_flare(I(0), I(1), I(2), F(3), F(4));
    else if (n == "special_group_order") {
        // Argument 3 is an object id although its kind is i, so it goes through O while its
        // neighbours 1 and 2 are passed as plain numbers.
        auto o = objs();
        g.command_special_group_order(o.data(), count(o), I(1), I(2), O(3), F(4), F(5), I(6));
    } else if (n == "adjust_queue") g.command_adjust_queue(O(0), I(1), I(2));
    else if (n == "set_gather_point") {
        auto o = objs();
        g.command_set_gather_point(o.data(), count(o), I(1), F(2), F(3));
    } else if (n == "place_marker") g.command_place_marker(I(0));
    else if (n == "market_sell") g.command_market_sell(I(0), I(1), I(2), I(3));
    else if (n == "market_buy") g.command_market_buy(I(0), I(1), I(2), I(3));
    else if (n == "object_order_126") g.command_object_order_126(O(0));
    else if (n == "object_order_127") g.command_object_order_127(O(0), I(1));
    else if (n == "eject_workers") g.command_eject_workers(O(0));
    else if (n == "set_diplomacy") g.command_set_diplomacy(I(0), I(1), I(2));
    else if (n == "set_game_speed") g.command_set_game_speed(F(0));
    else if (n == "cheat_value") g.command_cheat_value(I(0));
    else if (n == "set_allied_victory") g.command_set_allied_victory(I(0), I(1));
    else if (n == "cheat") g.command_cheat(I(0), I(1), F(2), F(3));
    else if (n == "end_game_screens") g.command_end_game_screens(I(0));
    else if (n == "game_state_9") g.command_game_state_9(I(0), I(1));
    else if (n == "reveal_enemy") g.command_reveal_enemy(I(0));
    else if (n == "ai_setting") g.command_ai_setting(I(0), I(1), I(2));
    else if (n == "buy_prepaid_stock") g.command_buy_prepaid_stock(I(0), I(1));
    else if (n == "refund_prepaid_stock") g.command_refund_prepaid_stock(I(0), I(1));
    else return false;
    // True means the name was found and its builder called; it tells nothing about whether the
    // command was accepted. run_step uses it to skip the shared builders.
    return true;
}

} // namespace

// Stops at the first bad line, with the lines before it already in lines_, so a caller should run
// the script only after true. A file that cannot be read leaves the earlier lines as they were.
// other_verbs has to be filled before the call, since it is consulted while reading.
bool World_Command_Script::load(const std::string& path, long long steps, std::string& error) {
    std::string content;
    if (!read_file(path, content)) {
        error = "cannot read " + path;
        return false;
    }
    std::istringstream in(content);
    lines_.clear();
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counts blank and comment lines too, so that messages match the line numbers of an
        // editor.
        ++number;
        // Drops the carriage return that a file with Windows line ends leaves after getline.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // A # starts a comment anywhere in the line, even inside a word, so no argument can
        // contain one.
        const size_t hash = text.find('#');
        if (hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty()) continue;
        // Returns false so that a check can set the message and leave load in one statement.
        auto bad = [&](const std::string& why) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        World_Command_Line line;
        line.line = number;
        // The order matters: w[0] and w[1] exist only once the size is known, and line.step holds
        // a number only after to_int. With steps at 100, both 0 and 101 are refused.
        if (w.size() < 2 || !to_int(w[0], line.step) || line.step < 1 || line.step > steps)
            return bad("a line is STEP NAME ARGS..., STEP from 1 to the number of steps");
        line.name = w[1];
        line.args.assign(w.begin() + 2, w.end());
        // Comes after the step check, so a line meant for another reader still needs a valid step,
        // but its arguments are not checked and it is not stored.
        if (std::find(other_verbs.begin(), other_verbs.end(), line.name) != other_verbs.end()) continue;
        if (line.name == "raw") {
            // Serves only to test the optional number; run_step converts the string again.
            long long row;
            if (line.args.empty() || line.args.size() > 2 || !check('h', line.args[0]) ||
                (line.args.size() == 2 && !to_int(line.args[1], row)))
                return bad("raw takes HEX and an optional statistics row");
        } else {
            const auto sig = signatures().find(line.name);
            if (sig == signatures().end()) return bad("unknown command \"" + line.name + "\"");
            // Has to precede the loop below, which uses the argument's index in the kinds string,
            // and it is what makes the fixed indices in run_step valid.
            if (line.args.size() != sig->second.size())
                return bad(line.name + " takes " + std::to_string(sig->second.size()) + " arguments");
            for (size_t i = 0; i < line.args.size(); ++i)
                if (!check(sig->second[i], line.args[i]))
                    return bad("argument " + std::to_string(i + 1) + " of " + line.name + " is not valid");
            const auto& a = line.args;
            // Both commands have their x list at index 1 and their y list at index 2, and the
            // builders take one count for the two. "1,2,3" with "4,5" is refused here.
            if ((line.name == "patrol" || line.name == "group_waypoints") && split(a[1]).size() != split(a[2]).size())
                return bad(line.name + " needs as many x as y values");
            // Six values make two triples; seven leave a remainder of 1 and are refused.
            if (line.name == "object_waypoints" && split(a[2]).size() % 3)
                return bad("object_waypoints takes whole x,y,z triples");
        }
        lines_.push_back(std::move(line));
    }
    return true;
}

void World_Command_Script::run_step(long long step, VOK_Game_World& world) const {
    VOK_Command_Processor* c = world.command_processor.get();
    if (!c) return;
    for (const World_Command_Line& l : lines_) {
        // Every line is scanned for each step, so the script need not be sorted by step; lines of
        // the same step run in file order.
        if (l.step != step) continue;
        const auto& a = l.args;
        auto I = [&](size_t k) { return static_cast<int>(int_of(a[k])); };
        auto F = [&](size_t k) { return float_of(a[k]); };
        auto O = [&](size_t k) { return world.get_object(static_cast<int32_t>(int_of(a[k]))); };
        const std::string& n = l.name;
        // A player number no record can hold: the builder makes no record, and the trace says so.
        static const std::map<std::string, std::vector<size_t>> player_arguments = {
            {"tribute", {0, 1}},     {"create_object", {1}},   {"add_attribute", {0}},
            {"resign", {0}},         {"object_waypoints", {0}}, {"formation_angle", {0}},
            {"formation_about_face", {0}}, {"player_settings", {0}}, {"player_setting", {0}},
            {"formation_set", {0}},  {"formation_type", {1}},    {"train", {0}},
            {"research", {0}},       {"build", {0}},            {"build_line", {0}},
            {"tribute_with_fee", {0, 1, 2}}, {"market_sell", {0}}, {"market_buy", {0}},
            {"flare", {0, 1}},       {"set_resource_kind_id", {1}}};
        // The numbers in the table are argument indices, not player numbers. tribute checks 0 and
        // 1, so a second argument of 300 is refused, while formation_type checks 1 because its
        // argument 0 is the object list.
        if (const auto it = player_arguments.find(n); it != player_arguments.end()) {
            bool refused = false;
            for (size_t k : it->second)
                refused = refused || int_of(a[k]) < 0 || int_of(a[k]) > 255;
            if (refused) {
                // The trace gets a null record of length 0 with command_bad, and the continue
                // keeps the builder from being called.
                if (c->trace) c->trace(nullptr, 0, command_bad);
                continue;
            }
        }
        if (n == "raw") {
            std::vector<uint8_t> r;
            to_hex(a[0], r);
            // The bytes go to submit without passing through a builder, with 0 as the row when the
            // script gives none.
            c->submit(r.data(), static_cast<int>(r.size()), a.size() > 1 ? I(1) : 0);
            continue;
        }
        // This command and pause have no arguments, so they must be dealt with before the last
        // branch, which reads a[0].
        if (n == "flush_unit_ai_orders") {
            c->flush_unit_ai_orders();
            continue;
        }
        if (n == "pause") {
            c->command_pause();
            continue;
        }
        if (n == "queue_unit_ai_order") {
            // The casts keep only the low bits: an argument 5 of 256 arrives as 0, since load
            // checks it as a 32-bit integer and not as a byte.
            c->queue_unit_ai_order(I(0), I(1), I(2), static_cast<int16_t>(I(3)), I(4), static_cast<uint8_t>(I(5)),
                                   F(6), F(7), F(8), F(9), static_cast<uint8_t>(I(10)),
                                   static_cast<uint8_t>(I(11)), static_cast<uint8_t>(I(12)));
            continue;
        }
        // The cast gives null when the processor is not the game's handler, and the line then goes
        // on to the shared builders below. The same happens when run_game_builder does not know
        // the name.
        if (auto* g = dynamic_cast<MORAK_Command_Handler*>(c); g && run_game_builder(*g, n, a, world)) continue;
        if (n == "stop_ids") {
            const auto ids = ids_of(a[1]);
            c->command_stop_ids(I(0), ids.data(), static_cast<int>(ids.size()));
        } else if (n == "task_ids") {
            const auto ids = ids_of(a[1]);
            c->command_task_ids(I(0), ids.data(), static_cast<int>(ids.size()), I(2), I(3), F(4), F(5), I(6));
        } else if (n == "create_object") {
            c->command_create_object(I(0), I(1), F(2), F(3), F(4));
        } else if (n == "add_attribute") {
            c->command_add_attribute(I(0), I(1), F(2));
        } else if (n == "tribute") {
            c->command_tribute(I(0), I(1), I(2), F(3));
        } else if (n == "resign") {
            c->command_resign(I(0), I(1), I(2));
        } else if (n == "object_waypoints") {
            const auto b = bytes_of(a[2]);
            // Whole triples only: a list whose length is no multiple of 3 sends its whole triples.
            c->command_object_waypoints(I(0), I(1), b.data(), static_cast<int>(b.size() / 3));
        } else if (n == "group_waypoints") {
            const auto ids = ids_of(a[0]);
            const auto xs = bytes_of(a[1]), ys = bytes_of(a[2]);
            // The builder gets a single count, taken from xs, so a shorter ys would be read past
            // its end.
            if (xs.size() == ys.size())
                c->command_group_waypoints(ids.data(), static_cast<int>(ids.size()), static_cast<int>(xs.size()),
                                           xs.data(), ys.data(), I(3));
        } else if (n == "formation_angle") {
            c->command_formation_angle(I(0), I(1), I(2));
        } else if (n == "formation_about_face") {
            c->command_formation_about_face(I(0), I(1));
        } else if (n == "player_settings") {
            c->command_player_settings(I(0), I(1), I(2), I(3), I(4), F(5), static_cast<uint8_t>(I(6)));
        } else if (n == "player_setting") {
            c->command_player_setting(I(0), I(1));
        } else if (n == "formation_set") {
            c->command_formation_set(I(0), I(1), I(2));
        } else {
            // The builders that take objects first.
            auto objs = objects_of(a[0], world);
            // Points into objs, which must stay alive and unchanged until the builder returns.
            VOK_Static_Object** o = objs.data();
            const int k = static_cast<int>(objs.size());
            if (n == "order")
                c->command_order(o, k, O(1), F(2), F(3));
            else if (n == "stop")
                c->command_stop(o, k);
            else if (n == "task")
                c->command_task(o, k, O(1), F(2), F(3));
            else if (n == "move")
                c->command_move(o, k, O(1), F(2), F(3));
            else if (n == "group_waypoint")
                c->command_group_waypoint(o, k, I(1), I(2));
            else if (n == "stance")
                c->command_stance(o, k, I(1));
            else if (n == "order_701")
                c->command_order_701(o, k, O(1));
            else if (n == "order_712")
                c->command_order_712(o, k, O(1));
            else if (n == "patrol") {
                const auto xs = floats_of(a[1]), ys = floats_of(a[2]);
                if (xs.size() == ys.size())
                    c->command_patrol(o, k, static_cast<int>(xs.size()), xs.data(), ys.data(), I(3));
            } else if (n == "order_730")
                c->command_order_730(o, k, F(1), F(2));
            else if (n == "formation_type")
                c->command_formation_type(o, k, I(1), I(2));
        }
    }
}
