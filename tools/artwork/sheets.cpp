#include "sheets.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "bitmaps.h"
#include "paint.h"

namespace artwork {

namespace {

const Colour kSheetBack = rgb8(58, 59, 62);
const Colour kCaption = rgb8(232, 232, 236);
const Colour kNote = rgb8(160, 162, 170);

bool save_png(Canvas& c, const std::string& path) {
  cairo_surface_flush(c.surface);
  return cairo_surface_write_to_png(c.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

const BitmapInfo& info_for(int id) {
  for (const BitmapInfo& info : bitmap_table())
    if (info.id == id) return info;
  return bitmap_table().front();
}

void caption(Canvas& c, int id, double x, double y, const std::string& extra = "") {
  const BitmapInfo& info = info_for(id);
  char head[64];
  std::snprintf(head, sizeof head, "%d", id);
  plain_text(c.cr, Font::SansBold, 12, head, x, y, Align::Left, kCaption);
  char size[64];
  std::snprintf(size, sizeof size, "%d x %d", info.width, info.height);
  const double w = text_width(c.cr, Font::SansBold, 12, head);
  plain_text(c.cr, Font::Sans, 11, size, x + w + 6, y, Align::Left, kNote);
  plain_text(c.cr, Font::Sans, 11, extra.empty() ? info.use : extra, x, y + 14, Align::Left, kNote);
}

void frame_box(Canvas& c, double x, double y, double w, double h) {
  cairo_rectangle(c.cr, x - 1.5, y - 1.5, w + 3, h + 3);
  cairo_set_line_width(c.cr, 1.0);
  set_colour(c.cr, rgb8(30, 30, 32));
  cairo_stroke(c.cr);
}

Image zoom(const Image& src, int factor) {
  Image out(src.width * factor, src.height * factor);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.set(x, y, src.at(x / factor, y / factor));
  return out;
}

// Draws a bitmap as the editor would: keyed, or one state of a stack.
void place(Image& dst, const Image& src, int x, int y, int state = 0, int state_h = 0,
           const Rgb* key = nullptr) {
  const int h = state_h ? state_h : src.height;
  dst.blit_part(src, 0, state * h, src.width, h, x, y, key);
}

void place_meter(Image& dst, const Image& on, const Image& off, int x, int y, double value) {
  const int n = int((1.0 - value) * 7 + 0.5);
  const int split = on.height * n / 7;
  dst.blit_part(off, 0, 0, off.width, split, x, y);
  dst.blit_part(on, 0, split, on.width, on.height - split, x, y + split);
}

void place_knob(Image& dst, const Image& strip, int frames, int x, int y, double value,
                const Rgb* key) {
  const int r = (frames - 1) * 78;
  int sy = int(r * value);
  if (sy <= r) sy -= sy % 78;
  dst.blit_part(strip, 0, sy, 78, 78, x, y, key);
}

Image front_composite(const std::map<int, Image>& b, bool open) {
  Image img(open ? 450 : 288, 189);
  img.blit(b.at(130), 0, 0);
  if (open) {
    img.blit(b.at(131), 276, 0);
    place_knob(img, b.at(122), 63, 280, 5, 0.30, &kPanelKnobKey);
    place_knob(img, b.at(122), 63, 358, 5, 0.75, &kPanelKnobKey);
    place_knob(img, b.at(122), 63, 358, 92, 0.5, &kPanelKnobKey);
    place(img, b.at(135), 302, 102, 1, 9);
    place(img, b.at(139), 442, 6, 1, 8);
  } else {
    img.blit(b.at(141), 276, 0);
  }
  place_knob(img, b.at(122), 63, 22, 65, open ? 0.5 : 0.7, &kKnobKey);
  place_knob(img, b.at(117), 10, 105, 65, open ? 1.0 / 3 : 0.0, &kKnobKey);
  place_meter(img, b.at(120), b.at(121), 240, 65, 0.72);
  place_meter(img, b.at(124), b.at(123), 250, 65, 0.58);
  place(img, b.at(138), 264, 6, open ? 0 : 1, 8);
  return img;
}

void about_text(Canvas& c, double ox, double oy) {
  // What the editor writes on the back (white, centred on the face).
  struct Line {
    double top;
    const char* text;
    Font font;
    double size;
  };
  const Line lines[] = {{44, "Panoravell v2.2", Font::SansBold, 13},
                        {64, "(c) Vorel Audio", Font::Sans, 11},
                        {89, "VST technology by", Font::Sans, 9},
                        {104, "Steinberg Media Technologies AG", Font::Sans, 9},
                        {145, "vorelaudio.com", Font::SansBold, 9}};
  for (const Line& l : lines)
    plain_text(c.cr, l.font, l.size, l.text, ox + 138, oy + l.top + 10 + l.size * 0.36,
               Align::Centre, rgb8(255, 255, 255));
}

Image back_composite(const std::map<int, Image>& b, bool open) {
  Image img(open ? 450 : 283, 189);
  img.blit(b.at(133), 0, 0);
  if (open) {
    img.blit(b.at(144), 276, 0);
    place(img, b.at(142), 368, 25, 0, 40);
    place(img, b.at(137), 442, 6, 1, 8);
  } else {
    img.blit(b.at(143), 276, 0);
  }
  place(img, b.at(136), 269, 6, open ? 0 : 1, 8);
  return img;
}

}  // namespace

bool write_front_mockup(const std::map<int, Image>& b, const std::string& path) {
  Canvas c(470, 430);
  set_colour(c.cr, kSheetBack);
  cairo_paint(c.cr);
  plain_text(c.cr, Font::Sans, 11, "Front, panel closed (288 x 189)", 10, 16, Align::Left,
             kCaption);
  c.draw_image(front_composite(b, false), 10, 24);
  plain_text(c.cr, Font::Sans, 11, "Front, panel open (450 x 189)", 10, 230, Align::Left, kCaption);
  c.draw_image(front_composite(b, true), 10, 238);
  return save_png(c, path);
}

bool write_back_mockup(const std::map<int, Image>& b, const std::string& path) {
  Canvas c(470, 430);
  set_colour(c.cr, kSheetBack);
  cairo_paint(c.cr);
  plain_text(c.cr, Font::Sans, 11,
             "Back, panel closed (283 x 189), about text as the editor writes it", 10, 16,
             Align::Left, kCaption);
  c.draw_image(back_composite(b, false), 10, 24);
  about_text(c, 10, 24);
  plain_text(c.cr, Font::Sans, 11, "Back, panel open (450 x 189)", 10, 230, Align::Left, kCaption);
  c.draw_image(back_composite(b, true), 10, 238);
  about_text(c, 10, 238);
  return save_png(c, path);
}

bool write_contact_sheet(const std::map<int, Image>& b, const std::string& path) {
  const int W = 1230, H = 1300;
  Canvas c(W, H);
  cairo_t* cr = c.cr;
  set_colour(cr, kSheetBack);
  cairo_paint(cr);
  plain_text(cr, Font::SansBold, 18, "Panoravell editor bitmaps", 20, 32, Align::Left, kCaption);
  plain_text(
      cr, Font::Sans, 11,
      "All pictures 1:1 unless marked. Knob strips shown as grids of their frames, value 0 first. "
      "Small parts also enlarged, on their right.",
      20, 50, Align::Left, kNote);

  // Faces and panels.
  double x = 20, y = 72;
  for (int id : {130, 131, 141, 133, 144, 143}) {
    const Image& img = b.at(id);
    c.draw_image(img, x, y);
    frame_box(c, x, y, img.width, img.height);
    caption(c, id, x, y + img.height + 18);
    x += img.width + (img.width < 20 ? 96 : 24);
  }

  // Knob strips.
  y = 330;
  {
    const Image& strip = b.at(122);
    const int cols = 9;
    for (int k = 0; k < 63; ++k)
      c.draw_image(strip.crop(0, k * 78, 78, 78), 20 + (k % cols) * 78, y + (k / cols) * 78);
    frame_box(c, 20, y, cols * 78, 7 * 78);
    caption(c, 122, 20, y + 7 * 78 + 18,
            "Width, shift, linear width, dynamics: 63 frames of 78 x 78, 270 deg sweep");
  }
  {
    const Image& strip = b.at(117);
    const double sx = 760;
    for (int k = 0; k < 10; ++k)
      c.draw_image(strip.crop(0, k * 78, 78, 78), sx + (k % 5) * 78, y + (k / 5) * 78);
    frame_box(c, sx, y, 5 * 78, 2 * 78);
    caption(c, 117, sx, y + 2 * 78 + 18, "Resolution: 10 frames of 78 x 78, 324 deg sweep");
    plain_text(cr, Font::Sans, 11, "Knob corners are the see-through colour 80, 82, 118.", sx,
               y + 2 * 78 + 48, Align::Left, kNote);
  }

  // Meters and the small two-state parts, 1:1 and 4x.
  y = 1000;
  x = 20;
  for (int id : {120, 121, 124, 123}) {
    const Image& img = b.at(id);
    c.draw_image(img, x, y);
    frame_box(c, x, y, img.width, img.height);
    const Image big = zoom(img, 3);
    c.draw_image(big, x + 22, y);
    frame_box(c, x + 22, y, big.width, big.height);
    caption(c, id, x, y + big.height + 18);
    x += 120;
  }
  x = 480;
  for (int id : {138, 139, 136, 137, 135, 142}) {
    const Image& img = b.at(id);
    const int factor = img.height > 40 ? 3 : 4;
    c.draw_image(img, x, y);
    frame_box(c, x, y, img.width, img.height);
    const Image big = zoom(img, factor);
    c.draw_image(big, x + img.width + 10, y);
    frame_box(c, x + img.width + 10, y, big.width, big.height);
    caption(c, id, x, y + std::max(64, big.height) + 18);
    x += std::max(img.width + big.width + 30, 115);
  }
  plain_text(cr, Font::Sans, 11, "Two-state parts: upper half value 0, lower half value 1.", 520,
             H - 20, Align::Left, kNote);
  return save_png(c, path);
}

}  // namespace artwork
