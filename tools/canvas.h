#pragma once
// Drawing helpers for the pictures the builder makes: filled shapes, lines, a small bitmap font
// and outlines, all on an Slp_Frame.
#include "tools/slp_writer.h"

#include <string>
#include <utility>
#include <vector>

void fill_rect(Slp_Frame& f, int x, int y, int w, int h, uint8_t colour);
void draw_rect(Slp_Frame& f, int x, int y, int w, int h, uint8_t colour);
void draw_line(Slp_Frame& f, int x0, int y0, int x1, int y1, uint8_t colour);
// A filled polygon (even-odd rule, pixel centres tested).
void fill_polygon(Slp_Frame& f, const std::vector<std::pair<double, double>>& points, uint8_t colour);
void fill_circle(Slp_Frame& f, double cx, double cy, double r, uint8_t colour);
void draw_ring(Slp_Frame& f, double cx, double cy, double r, double thickness, uint8_t colour);
// A thick line as a filled quadrilateral.
void draw_thick_line(Slp_Frame& f, double x0, double y0, double x1, double y1, double width, uint8_t colour);
// Every transparent pixel next to a drawn one (4 neighbours; 8 with diagonal) gets the colour.
void outline(Slp_Frame& f, uint8_t colour, bool diagonal = false);
// Two bevel edges around a rectangle: light on top and left, dark on bottom and right.
void bevel(Slp_Frame& f, int x, int y, int w, int h, uint8_t light, uint8_t dark);

// The 5 x 7 font: upper-case letters, digits and common punctuation (lower case draws as upper).
constexpr int glyph_width = 5, glyph_height = 7, glyph_advance = 6;
int text_width(const std::string& text, int scale = 1);
void draw_text(Slp_Frame& f, int x, int y, const std::string& text, uint8_t colour, int scale = 1);
