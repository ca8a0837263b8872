// Cairo helpers shared by every picture: surfaces, colours, fonts and text.
#pragma once

#include <cairo.h>

#include <string>

#include "raster.h"

namespace artwork {

enum class Font { SerifItalic, SerifBoldItalic, Sans, SansBold };

// Loads the Liberation fonts from their files once; false if one is missing.
bool load_fonts(const std::string& font_dir);
void release_fonts();

struct Colour {
  double r, g, b, a = 1.0;
};
Colour rgb8(int r, int g, int b, double a = 1.0);
Colour mix(Colour a, Colour b, double t);
void set_colour(cairo_t* cr, Colour c);
void add_stop(cairo_pattern_t* p, double at, Colour c);

// An RGB24 drawing surface of the given size; to_image reads it back.
struct Canvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  Canvas(int w, int h, bool alpha = false);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Image to_image() const;
  void draw_image(const Image& image, double x, double y);
};

enum class Align { Left, Centre, Right };

void select_font(cairo_t* cr, Font font, double size);
double text_width(cairo_t* cr, Font font, double size, const std::string& text);
// Text with its baseline at y, placed by align around x.
void text_path(cairo_t* cr, Font font, double size, const std::string& text, double x, double y,
               Align align, double tracking = 0.0);
void plain_text(cairo_t* cr, Font font, double size, const std::string& text, double x, double y,
                Align align, Colour colour);
// The small gold italic label of the panels, with a dark drop shadow.
void gold_label(cairo_t* cr, double size, const std::string& text, double x, double y,
                Align align = Align::Centre);

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// A recessed area lit from the top left: dark upper-left rim, light lower-right rim.
void recess(cairo_t* cr, double x, double y, double w, double h, double r, Colour floor,
            double depth = 1.0);

// Deterministic pseudo-random numbers for textures.
struct Lcg {
  uint32_t state;
  explicit Lcg(uint32_t seed) : state(seed) {}
  double next() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  }
};

}  // namespace artwork
