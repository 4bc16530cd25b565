/*
 * Puts itself into the global shape_draw_options for as long as it lives and passes each add_shape
 * call, argument by argument, to a plain function pointer.
 */
#pragma once
// Tests: while a recorder lives, deferred shape draws go to a recording function (the sink's
// arguments) instead of a draw list; its end restores the draw options.
#include "Engine/graphics/shape.h"

#include <cstdint>

namespace graphics_test {

using Shape_Record_Function = void (*)(VOK_Sprite_Draw_List* list, const uint8_t* image,
                                       const uint8_t* frame_record, int sort_row, int x, int y,
                                       uint32_t option_word, const uint8_t* shadow_table, int player_colour,
                                       int draw_level, int object_id, VOK_Shape* shape, int frame);

struct Deferred_Shape_Recorder : VOK_Deferred_Shape_Sink {
    // The function is called without a null check, so it must be a real one.
    explicit Deferred_Shape_Recorder(Shape_Record_Function function) : record_function(function) {
        shape_draw_options.deferred = 1;
        shape_draw_options.deferred_sink = this;
    }
    // Sets fixed values instead of bringing back earlier ones, so recorders must not be nested:
    // the end of an inner one would switch off the outer one too. The option word and draw list
    // are cleared as well, so that what a test put there doesn't reach the next.
    ~Deferred_Shape_Recorder() override {
        shape_draw_options.deferred = 0;
        shape_draw_options.option_word = 0;
        shape_draw_options.draw_list = nullptr;
        shape_draw_options.deferred_sink = nullptr;
    }
    // The options hold this object's address, and a copy's destructor would clear them while the
    // first recorder still lives.
    Deferred_Shape_Recorder(const Deferred_Shape_Recorder&) = delete;
    Deferred_Shape_Recorder& operator=(const Deferred_Shape_Recorder&) = delete;
    void add_shape(VOK_Sprite_Draw_List* list, const uint8_t* image, const uint8_t* frame_record,
                   int sort_row, int x, int y, uint32_t option_word, const uint8_t* shadow_table,
                   int player_colour, int draw_level, int object_id, VOK_Shape* shape, int frame) override {
        record_function(list, image, frame_record, sort_row, x, y, option_word, shadow_table, player_colour,
                        draw_level, object_id, shape, frame);
    }

    Shape_Record_Function record_function;
};

} // namespace graphics_test
