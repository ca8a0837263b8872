/*
 * Keeps the four font faces in file-scope arrays, loaded once by load_fonts and indexed by the
 * Font enum, and wraps cairo for the pictures. Canvas owns a surface and its context, set to grey
 * antialiasing with hinting off. to_image reads a canvas back into an Image, and draw_image pastes
 * an Image onto it. The text helpers build glyph paths placed by alignment and tracking;
 * gold_label and recess layer several fills into panel effects. load_fonts must succeed before any
 * text call, since select_font reads the face arrays directly.
 */
#include "paint.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace artwork {

namespace {
FT_Library g_ft = nullptr;
FT_Face g_faces[4] = {};
cairo_font_face_t* g_cairo_faces[4] = {};
// The order of the file names matches the Font enum, because select_font uses int(font) as the
// index into both face arrays.
const char* const kFontFiles[4] = {"LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf",
                                   "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"};
}  // namespace

bool load_fonts(const std::string& font_dir) {
  if (FT_Init_FreeType(&g_ft) != 0) return false;
  for (int i = 0; i < 4; ++i) {
    const std::string path = font_dir + "/" + kFontFiles[i];
    // Returns on the first failure and leaves the earlier faces loaded; release_fonts still frees
    // them, since it checks each pointer.
    if (FT_New_Face(g_ft, path.c_str(), 0, &g_faces[i]) != 0) return false;
    g_cairo_faces[i] = cairo_ft_font_face_create_for_ft_face(g_faces[i], 0);
  }
  return true;
}

// Each cairo face is released before the FreeType face it was created from, and the library goes
// last. The pointers are reset to null, so calling this twice is harmless.
void release_fonts() {
  for (int i = 0; i < 4; ++i) {
    if (g_cairo_faces[i]) cairo_font_face_destroy(g_cairo_faces[i]);
    if (g_faces[i]) FT_Done_Face(g_faces[i]);
    g_cairo_faces[i] = nullptr;
    g_faces[i] = nullptr;
  }
  if (g_ft) FT_Done_FreeType(g_ft);
  g_ft = nullptr;
}

// Maps 0–255 channels to cairo's 0–1 range, for example rgb8(255, 51, 0) gives (1.0, 0.2, 0.0, a).
Colour rgb8(int r, int g, int b, double a) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// Linear interpolation of all four channels with no clamping: t = 0 gives a, t = 1 gives b, and t
// = 0.25 between alpha 1 and 0 gives alpha 0.75.
Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void add_stop(cairo_pattern_t* p, double at, Colour c) {
  cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
}

// alpha selects ARGB32, otherwise RGB24. The font options are set on this context so that all text
// it draws is unhinted.
Canvas::Canvas(int w, int h, bool alpha) {
  surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

Canvas::~Canvas() {
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Flushes first so that pending drawing reaches the pixel memory. Each pixel is read as a native
// 32-bit word with red in bits 16–23, and the top byte is dropped. On an ARGB32 surface the
// colours are premultiplied, so fully transparent areas read back as black.
Image Canvas::to_image() const {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  Image out(w, h);
  for (int y = 0; y < h; ++y) {
    // Rows are addressed through the stride, which may be wider than w * 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      out.set(x, y, {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  }
  return out;
}

// Copies the Image into a temporary opaque RGB24 surface and fills exactly its rectangle at (x,
// y). The nearest filter keeps pixels sharp rather than blending them at fractional offsets.
void Canvas::draw_image(const Image& image, double x, double y) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int j = 0; j < image.height; ++j) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(j) * stride);
    for (int i = 0; i < image.width; ++i) {
      const Rgb c = image.at(i, j);
      row[i] = 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
  }
  // Needed after writing the pixel memory directly, so that cairo uses the new contents.
  cairo_surface_mark_dirty(s);
  // save and restore keep the caller's source and path unchanged.
  cairo_save(cr);
  cairo_set_source_surface(cr, s, x, y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, x, y, image.width, image.height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

void select_font(cairo_t* cr, Font font, double size) {
  cairo_set_font_face(cr, g_cairo_faces[int(font)]);
  cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, Font font, double size, const std::string& text) {
  select_font(cr, font, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // Returns the advance, meaning how far the pen moves, not the width of the inked glyphs.
  return e.x_advance;
}

// With tracking, the width is the sum of each character's advance plus tracking, minus the last
// tracking. For "AB" with advances 7 and 8 and tracking 1, that is 7+1+8+1−1 = 16, so centring at
// x = 50 starts the pen at 42. Without tracking, the whole string is measured and laid out in one
// call. The path is appended to, not cleared.
void text_path(cairo_t* cr, Font font, double size, const std::string& text, double x, double y,
               Align align, double tracking) {
  select_font(cr, font, size);
  double width = 0.0;
  for (char ch : text) {
    const char s[2] = {ch, 0};
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    width += e.x_advance + tracking;
  }
  if (tracking == 0.0)
    width = text_width(cr, font, size, text);
  else
    width -= tracking;
  double pen = x;
  if (align == Align::Centre) pen = x - width / 2.0;
  if (align == Align::Right) pen = x - width;
  if (tracking == 0.0) {
    cairo_move_to(cr, pen, y);
    cairo_text_path(cr, text.c_str());
    return;
  }
  for (char ch : text) {
    const char s[2] = {ch, 0};
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_move_to(cr, pen, y);
    cairo_text_path(cr, s);
    pen += e.x_advance + tracking;
  }
}

void plain_text(cairo_t* cr, Font font, double size, const std::string& text, double x, double y,
                Align align, Colour colour) {
  // Clears any earlier path so that only this text is filled.
  cairo_new_path(cr);
  text_path(cr, font, size, text, x, y, align);
  set_colour(cr, colour);
  cairo_fill(cr);
}

// Fills a shadow copy offset by (0.8, 0.9) at 75% alpha, then the text itself. The gold gradient
// runs from size × 0.75 above the baseline down to the baseline, so size 12 at y = 40 shades from
// y = 31 to y = 40. The first cairo_fill clears the path, so the second text_path starts fresh.
void gold_label(cairo_t* cr, double size, const std::string& text, double x, double y,
                Align align) {
  cairo_new_path(cr);
  text_path(cr, Font::SerifItalic, size, text, x + 0.8, y + 0.9, align);
  set_colour(cr, rgb8(10, 10, 18, 0.75));
  cairo_fill(cr);
  text_path(cr, Font::SerifItalic, size, text, x, y, align);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y - size * 0.75, 0, y);
  add_stop(p, 0.0, rgb8(255, 232, 160));
  add_stop(p, 1.0, rgb8(214, 166, 78));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A new sub-path keeps the outline from joining earlier path segments. The corners are drawn
  // clockwise from the top right, and r should not exceed half of w or h.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void recess(cairo_t* cr, double x, double y, double w, double h, double r, Colour floor,
            double depth) {
  // Light lower-right lip just outside the edge, then the floor, then a shadow
  // along the upper-left inner wall.
  cairo_save(cr);
  // The lip outline extends 0.5 past the top and left edges and 1.0 past the right and bottom
  // edges. The diagonal gradient fades from 35% black to 22% white at depth 1, so the light part
  // shows at the lower right.
  rounded_rect(cr, x - 0.5, y - 0.5, w + 1.5, h + 1.5, r + 0.5);
  cairo_pattern_t* lip = cairo_pattern_create_linear(x, y, x + w, y + h);
  add_stop(lip, 0.0, rgb8(0, 0, 0, 0.35 * depth));
  add_stop(lip, 0.5, rgb8(0, 0, 0, 0.0));
  add_stop(lip, 1.0, rgb8(255, 255, 255, 0.22 * depth));
  cairo_set_source(cr, lip);
  cairo_fill(cr);
  cairo_pattern_destroy(lip);

  rounded_rect(cr, x, y, w, h, r);
  set_colour(cr, floor);
  // The floor outline is kept as the clip, so the shadow stroke that follows can only land inside
  // the recess.
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  cairo_set_line_width(cr, 2.0);
  // This outline is shifted by 0.6 and enlarged by 3, so its right and bottom sides fall outside
  // the clip; only the upper-left wall gets the 2-pixel shadow.
  rounded_rect(cr, x + 0.6, y + 0.6, w + 3, h + 3, r);
  set_colour(cr, rgb8(0, 0, 0, 0.40 * depth));
  cairo_stroke(cr);
  // Restoring also removes the clip.
  cairo_restore(cr);
}

}  // namespace artwork
