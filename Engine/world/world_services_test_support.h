/*
 * Answers the world's questions from fields that a test sets beforehand, and turns sounds,
 * flashes, pointer polls and shapes into text lines in one shared list. Because the kinds share
 * that list, a test can check their order by comparing whole lines, or their number through the
 * prefix count. Nothing here empties the lists, so a test that looks at one step alone must clear
 * them first.
 */
#pragma once
// A services record for the tests: the application's state as plain fields, and every call that
// reaches what is shown and heard written down in order.
#include "Engine/world/world_services.h"

#include <string>
#include <vector>

namespace world_test {

struct Recording_Services : VOK_World_Services {
    int32_t state = 0, view_height = 0, detail = 3, editor_type = -1, type = 0;
    int32_t game_state() const override { return state; }
    int32_t main_view_height() const override { return view_height; }
    int32_t graphics_detail() const override { return detail; }
    int32_t editor_object_type() const override { return editor_type; }
    int game_type() const override { return type; }

    void play_interface_sound(int index, int pan, int volume) override {
        calls.push_back("interface sound " + std::to_string(index) + " " + std::to_string(pan) + " " +
                        std::to_string(volume));
    }
    void flash_object(int32_t id, int32_t ms, int32_t kind, int32_t end_kind) override {
        calls.push_back("flash " + std::to_string(id) + " " + std::to_string(ms) + " " +
                        std::to_string(kind) + " " + std::to_string(end_kind));
    }
    int play_sprite_sound(VOK_Sound* sound, int mode, int32_t pan, int32_t volume, int filter1,
                          int filter2) override {
        // The pointer is kept apart from the text: entry n here belongs to the nth "sprite sound"
        // line, not to line n of all calls.
        sounds.push_back(sound);
        calls.push_back("sprite sound " + std::to_string(mode) + " " + std::to_string(pan) + " " +
                        std::to_string(volume) + " " + std::to_string(filter1) + " " +
                        std::to_string(filter2));
        return 0;
    }
    void poll_pointer() override { calls.push_back("poll"); }
    void add_shape(VOK_Sprite_Draw_List*, const uint8_t*, const uint8_t*, int sort_row, int x, int y,
                   uint32_t, const uint8_t*, int, int draw_level, int object_id, VOK_Shape*,
                   int frame) override {
        calls.push_back("shape " + std::to_string(sort_row) + " " + std::to_string(x) + " " +
                        std::to_string(y) + " " + std::to_string(draw_level) + " " +
                        std::to_string(object_id) + " " + std::to_string(frame));
    }
    // The calls that start with prefix.
    int count(const std::string& prefix) const {
        int n = 0;
        // rfind from position 0 matches at the start of a line alone. A number needs its trailing
        // space in the prefix: "flash 1" also counts "flash 12 500 0 0".
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> calls;
    std::vector<VOK_Sound*> sounds;
};

} // namespace world_test
