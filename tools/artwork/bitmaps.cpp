#include "bitmaps.h"

#include <cmath>
#include <cstdio>

#include "paint.h"

namespace artwork {

namespace {

constexpr int kFaceW = 276, kFaceH = 189, kPanelW = 174, kKnob = 78;
constexpr double kDeg = M_PI / 180.0;

// Palette. Everything is lit from the top left.
const Colour kTray = rgb8(kKnobKey.r, kKnobKey.g, kKnobKey.b);  // knobs sit on this
const Colour kWellFloor = rgb8(60, 62, 92);
const Colour kMeterFloor = rgb8(20, 21, 30);
const Colour kInfoBlack = rgb8(0, 0, 0);

// Knob sweeps: value 0 at `start`, turning clockwise by `sweep` degrees.
struct Sweep {
  double start;
  double sweep;
};
constexpr Sweep kWidthSweep{225.0, 270.0};       // Width and the three panel knobs
constexpr Sweep kResolutionSweep{261.0, 324.0};  // the stepped Resolution knob

double angle_for(Sweep s, double value) { return (s.start - s.sweep * value) * kDeg; }

// Point at `radius` from (cx, cy) in the direction `angle` (anticlockwise, y up).
void polar(double cx, double cy, double radius, double angle, double& x, double& y) {
  x = cx + radius * std::cos(angle);
  y = cy - radius * std::sin(angle);
}

// The arc from angle `from` clockwise on the screen to `to` (both as
// `polar` takes them). Cairo's angles grow clockwise, since its y grows
// downwards: the way a knob turns from its start to its pointer.
void arc_clockwise(cairo_t* cr, double cx, double cy, double radius, double from, double to) {
  cairo_arc(cr, cx, cy, radius, -from, -to);
}

// ---------------------------------------------------------------- textures

// The front plate: blue-grey, lighter towards the top left, with light
// diagonal streaks. Drawn once across face and panel so they join.
Image front_plate() {
  const int w = kFaceW + kPanelW;
  Canvas c(w, kFaceH);
  cairo_t* cr = c.cr;
  cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, 180, 260);
  add_stop(base, 0.0, rgb8(110, 118, 158));
  add_stop(base, 1.0, rgb8(84, 90, 128));
  cairo_set_source(cr, base);
  cairo_paint(cr);
  cairo_pattern_destroy(base);

  Lcg rng(0x5eed1234u);
  const double slope = std::tan(62 * kDeg);  // streaks rise to the right
  for (int i = 0; i < 120; ++i) {
    const double x0 = -120 + rng.next() * (w + 140);
    const double width = 0.6 + rng.next() * rng.next() * 9.0;
    const double alpha = 0.025 + rng.next() * 0.07;
    const double len = 60 + rng.next() * 220;
    const double y0 = kFaceH + 10 - rng.next() * 60;
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x0 + len / slope, y0 - len);
    cairo_set_line_width(cr, width);
    const bool dark = rng.next() < 0.25;
    set_colour(cr, dark ? rgb8(20, 24, 50, alpha * 0.8) : rgb8(255, 255, 255, alpha));
    cairo_stroke(cr);
  }
  // Fine grain.
  for (int i = 0; i < 2600; ++i) {
    const double x = rng.next() * w, y = rng.next() * kFaceH;
    cairo_rectangle(cr, std::floor(x), std::floor(y), 1, 1);
    set_colour(cr, rng.next() < 0.5 ? rgb8(255, 255, 255, 0.035) : rgb8(0, 0, 30, 0.05));
    cairo_fill(cr);
  }
  return c.to_image();
}

// The back plate: dark grey, brushed horizontally, with a fine grain.
Image back_plate() {
  const int w = kFaceW + kPanelW;
  Canvas c(w, kFaceH);
  cairo_t* cr = c.cr;
  cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, 160, 240);
  add_stop(base, 0.0, rgb8(70, 71, 76));
  add_stop(base, 1.0, rgb8(46, 47, 51));
  cairo_set_source(cr, base);
  cairo_paint(cr);
  cairo_pattern_destroy(base);
  Lcg rng(0xbac4u);
  for (int y = 0; y < kFaceH; ++y) {
    double x = -rng.next() * 40;
    while (x < w) {
      const double len = 8 + rng.next() * 70;
      const double v = rng.next();
      set_colour(cr, v < 0.5 ? rgb8(255, 255, 255, 0.02 + 0.03 * v) : rgb8(0, 0, 0, 0.04 * v));
      cairo_rectangle(cr, x, y, len, 1);
      cairo_fill(cr);
      x += len + rng.next() * 20;
    }
  }
  return c.to_image();
}

// A plate's edges: light top and left, dark bottom and right.
void bevel(cairo_t* cr, double w, double h, double strength = 1.0) {
  cairo_set_line_width(cr, 1.0);
  set_colour(cr, rgb8(255, 255, 255, 0.22 * strength));
  cairo_move_to(cr, 0.5, h);
  cairo_line_to(cr, 0.5, 0.5);
  cairo_line_to(cr, w, 0.5);
  cairo_stroke(cr);
  set_colour(cr, rgb8(0, 0, 0, 0.45 * strength));
  cairo_move_to(cr, w - 0.5, 1);
  cairo_line_to(cr, w - 0.5, h - 0.5);
  cairo_line_to(cr, 1, h - 0.5);
  cairo_stroke(cr);
}

// ---------------------------------------------------------------- knobs

constexpr double kSocketR = 37.0;
constexpr double kTrackR = 31.5;
constexpr double kSkirtR = 25.5;

// The round well a knob sits in, with its value track.
void draw_socket(cairo_t* cr, double cx, double cy, Sweep sweep, int steps) {
  // Lip: lit lower right, shaded upper left.
  cairo_arc(cr, cx, cy, kSocketR, 0, 2 * M_PI);
  cairo_pattern_t* lip = cairo_pattern_create_linear(cx - 26, cy - 26, cx + 26, cy + 26);
  add_stop(lip, 0.0, rgb8(34, 36, 56));
  add_stop(lip, 1.0, rgb8(132, 138, 178));
  cairo_set_source(cr, lip);
  cairo_fill(cr);
  cairo_pattern_destroy(lip);
  // Floor of the well.
  cairo_arc(cr, cx, cy, kSocketR - 1.4, 0, 2 * M_PI);
  cairo_pattern_t* floor = cairo_pattern_create_radial(cx + 6, cy + 8, 4, cx, cy, kSocketR);
  add_stop(floor, 0.0, rgb8(52, 54, 80));
  add_stop(floor, 1.0, rgb8(36, 38, 58));
  cairo_set_source(cr, floor);
  cairo_fill(cr);
  // Track groove (or step dots).
  const double a0 = angle_for(sweep, 0.0), a1 = angle_for(sweep, 1.0);
  if (steps == 0) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3.6);
    set_colour(cr, rgb8(16, 17, 28));
    arc_clockwise(cr, cx, cy, kTrackR, a0, a1);
    cairo_stroke(cr);
    // Scale ticks just outside the knob.
    for (int i = 0; i <= 10; ++i) {
      const double a = angle_for(sweep, i / 10.0);
      double x0, y0, x1, y1;
      polar(cx, cy, kTrackR + 2.6, a, x0, y0);
      polar(cx, cy, kTrackR + 4.2, a, x1, y1);
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y1);
    }
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, rgb8(150, 150, 170, 0.55));
    cairo_stroke(cr);
  } else {
    for (int i = 0; i < steps; ++i) {
      double x, y;
      polar(cx, cy, kTrackR, angle_for(sweep, double(i) / (steps - 1)), x, y);
      cairo_arc(cr, x, y, 2.3, 0, 2 * M_PI);
      set_colour(cr, rgb8(16, 17, 28));
      cairo_fill(cr);
    }
  }
}

void draw_value_light(cairo_t* cr, double cx, double cy, Sweep sweep, int steps, double value) {
  const Colour gold = rgb8(255, 204, 96);
  if (steps == 0) {
    if (value <= 0.0) {
      double x, y;
      polar(cx, cy, kTrackR, angle_for(sweep, 0.0), x, y);
      cairo_arc(cr, x, y, 1.2, 0, 2 * M_PI);
      set_colour(cr, mix(gold, rgb8(16, 17, 28), 0.45));
      cairo_fill(cr);
      return;
    }
    const double a0 = angle_for(sweep, 0.0), a = angle_for(sweep, value);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    arc_clockwise(cr, cx, cy, kTrackR, a0, a);
    cairo_set_line_width(cr, 4.6);
    set_colour(cr, rgb8(255, 170, 60, 0.22));
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 2.2);
    set_colour(cr, gold);
    cairo_stroke(cr);
  } else {
    const int lit = int(std::lround(value * (steps - 1)));
    for (int i = 0; i < steps; ++i) {
      double x, y;
      polar(cx, cy, kTrackR, angle_for(sweep, double(i) / (steps - 1)), x, y);
      if (i == lit) {
        cairo_arc(cr, x, y, 3.4, 0, 2 * M_PI);
        set_colour(cr, rgb8(255, 170, 60, 0.28));
        cairo_fill(cr);
        cairo_arc(cr, x, y, 1.9, 0, 2 * M_PI);
        set_colour(cr, gold);
      } else {
        cairo_arc(cr, x, y, 1.3, 0, 2 * M_PI);
        set_colour(cr, i < lit ? rgb8(170, 132, 70) : rgb8(86, 88, 112));
      }
      cairo_fill(cr);
    }
  }
}

void draw_knob_cap(cairo_t* cr, double cx, double cy, double angle) {
  // Soft shadow towards the lower right.
  for (int i = 0; i < 5; ++i) {
    cairo_arc(cr, cx + 1.6, cy + 2.2, kSkirtR + 2.5 - i * 0.6, 0, 2 * M_PI);
    set_colour(cr, rgb8(0, 0, 8, 0.10));
    cairo_fill(cr);
  }
  // Skirt: a conical side catching the light on the upper left.
  cairo_arc(cr, cx, cy, kSkirtR, 0, 2 * M_PI);
  cairo_pattern_t* skirt = cairo_pattern_create_linear(cx - 18, cy - 18, cx + 18, cy + 18);
  add_stop(skirt, 0.0, rgb8(176, 182, 212));
  add_stop(skirt, 0.5, rgb8(98, 104, 140));
  add_stop(skirt, 1.0, rgb8(40, 42, 62));
  cairo_set_source(cr, skirt);
  cairo_fill(cr);
  // Fine knurling on the skirt, fixed to the knob so it turns with it.
  for (int i = 0; i < 48; ++i) {
    const double a = angle + i * (2 * M_PI / 48);
    double x0, y0, x1, y1;
    polar(cx, cy, kSkirtR - 3.2, a, x0, y0);
    polar(cx, cy, kSkirtR - 0.6, a, x1, y1);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  }
  cairo_set_line_width(cr, 0.7);
  set_colour(cr, rgb8(20, 22, 40, 0.28));
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy, kSkirtR - 0.4, 0, 2 * M_PI);
  cairo_set_line_width(cr, 0.8);
  set_colour(cr, rgb8(14, 15, 26, 0.8));
  cairo_stroke(cr);
  // Top face: slightly dished, lit from the top left.
  const double top_r = kSkirtR - 4.0;
  cairo_arc(cr, cx, cy, top_r, 0, 2 * M_PI);
  cairo_pattern_t* top =
      cairo_pattern_create_linear(cx - top_r, cy - top_r, cx + top_r, cy + top_r);
  add_stop(top, 0.0, rgb8(70, 75, 106));
  add_stop(top, 1.0, rgb8(112, 118, 154));
  cairo_set_source(cr, top);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, top_r, 0, 2 * M_PI);
  cairo_pattern_t* sheen =
      cairo_pattern_create_radial(cx - 7, cy - 8, 1, cx - 4, cy - 4, top_r + 4);
  add_stop(sheen, 0.0, rgb8(255, 255, 255, 0.22));
  add_stop(sheen, 1.0, rgb8(255, 255, 255, 0.0));
  cairo_set_source(cr, sheen);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, top_r, 0, 2 * M_PI);
  cairo_set_line_width(cr, 1.0);
  cairo_pattern_t* ring =
      cairo_pattern_create_linear(cx - top_r, cy - top_r, cx + top_r, cy + top_r);
  add_stop(ring, 0.0, rgb8(30, 32, 50, 0.9));
  add_stop(ring, 1.0, rgb8(210, 214, 236, 0.7));
  cairo_set_source(cr, ring);
  cairo_stroke(cr);
  cairo_pattern_destroy(skirt);
  cairo_pattern_destroy(top);
  cairo_pattern_destroy(sheen);
  cairo_pattern_destroy(ring);
  // Pointer: an inlaid cream line from near the centre to the rim.
  double x0, y0, x1, y1;
  polar(cx, cy, 7.0, angle, x0, y0);
  polar(cx, cy, kSkirtR - 1.0, angle, x1, y1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, x0 + 0.7, y0 + 0.8);
  cairo_line_to(cr, x1 + 0.7, y1 + 0.8);
  cairo_set_line_width(cr, 3.4);
  set_colour(cr, rgb8(10, 10, 20, 0.55));
  cairo_stroke(cr);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_width(cr, 2.6);
  set_colour(cr, rgb8(255, 236, 184));
  cairo_stroke(cr);
}

// Composites an ARGB drawing over the see-through colour: untouched pixels
// become exactly the key, drawn ones never equal either key colour.
Image over_key(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  Image out(w, h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const int a = int(p >> 24);
      if (a == 0) {
        out.set(x, y, kKnobKey);
        continue;
      }
      auto ch = [&](int premul, int key) {
        return uint8_t(std::lround(premul + key * (255 - a) / 255.0));
      };
      Rgb c{ch(int(p >> 16 & 255), kKnobKey.r), ch(int(p >> 8 & 255), kKnobKey.g),
            ch(int(p & 255), kKnobKey.b)};
      if (c == kKnobKey || c == kPanelKnobKey) c.b = uint8_t(c.b + 1);
      out.set(x, y, c);
    }
  }
  return out;
}

Image knob_strip(Sweep sweep, int frames, int steps) {
  Image strip(kKnob, kKnob * frames);
  for (int k = 0; k < frames; ++k) {
    const double value = frames > 1 ? double(k) / (frames - 1) : 0.0;
    Canvas c(kKnob, kKnob, true);
    draw_socket(c.cr, 39, 39, sweep, steps);
    draw_value_light(c.cr, 39, 39, sweep, steps, value);
    draw_knob_cap(c.cr, 39, 39, angle_for(sweep, value));
    strip.blit(over_key(c.surface), 0, k * kKnob);
  }
  return strip;
}

// The empty well as a panel shows it where a knob goes.
void socket_on_tray(Canvas& canvas, int x, int y) {
  Canvas c(kKnob, kKnob, true);
  draw_socket(c.cr, 39, 39, kWidthSweep, 0);
  draw_value_light(c.cr, 39, 39, kWidthSweep, 0, 0.0);
  canvas.draw_image(over_key(c.surface), x, y);
}

// ---------------------------------------------------------------- small parts

void led(cairo_t* cr, double x, double y, double w, double h, Colour hue, bool lit) {
  rounded_rect(cr, x - 0.5, y - 0.5, w + 1, h + 1, 1.6);
  set_colour(cr, rgb8(0, 0, 0, 0.85));
  cairo_fill(cr);
  rounded_rect(cr, x, y, w, h, 1.2);
  if (lit) {
    cairo_pattern_t* p =
        cairo_pattern_create_radial(x + w * 0.4, y + h * 0.4, 0.5, x + w / 2, y + h / 2, w * 0.75);
    add_stop(p, 0.0, mix(hue, rgb8(255, 255, 255), 0.65));
    add_stop(p, 0.45, hue);
    add_stop(p, 1.0, mix(hue, rgb8(0, 0, 0), 0.25));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  } else {
    cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x, y + h);
    add_stop(p, 0.0, mix(hue, rgb8(10, 10, 16), 0.70));
    add_stop(p, 1.0, mix(hue, rgb8(10, 10, 16), 0.82));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  // Glassy highlight along the top.
  rounded_rect(cr, x + 1, y + 0.8, w - 2, 1.6, 0.8);
  set_colour(cr, rgb8(255, 255, 255, lit ? 0.45 : 0.12));
  cairo_fill(cr);
}

Colour led_hue(int index_from_top) {
  if (index_from_top == 0) return rgb8(255, 58, 40);
  if (index_from_top == 1) return rgb8(255, 176, 34);
  return rgb8(70, 232, 96);
}

// A column of seven LEDs on the meter well, split where the meter splits.
Image meter(const Image& face, int x, int y, int h, int led_x, bool lit) {
  Canvas c(12, h);
  c.draw_image(face.crop(x, y, 12, h), 0, 0);
  for (int i = 0; i < 7; ++i) {
    const int top = h * i / 7, bottom = h * (i + 1) / 7;
    const double led_h = 7.0;
    const double ly = top + std::floor((bottom - top - led_h) / 2.0 + 0.5);
    led(c.cr, led_x, ly, 8, led_h, led_hue(i), lit);
  }
  return c.to_image();
}

// A small triangle on the face behind it; state 1 is the live arrow.
Image arrow(const Image& behind, bool right) {
  Canvas c(7, 16);
  c.draw_image(behind, 0, 0);
  c.draw_image(behind, 0, 8);
  for (int state = 0; state < 2; ++state) {
    const double oy = state * 8;
    auto tri = [&](double dx, double dy) {
      if (right) {
        cairo_move_to(c.cr, 1.2 + dx, oy + 0.8 + dy);
        cairo_line_to(c.cr, 6.0 + dx, oy + 4.0 + dy);
        cairo_line_to(c.cr, 1.2 + dx, oy + 7.2 + dy);
      } else {
        cairo_move_to(c.cr, 5.8 + dx, oy + 0.8 + dy);
        cairo_line_to(c.cr, 1.0 + dx, oy + 4.0 + dy);
        cairo_line_to(c.cr, 5.8 + dx, oy + 7.2 + dy);
      }
      cairo_close_path(c.cr);
    };
    tri(0.6, 0.6);
    set_colour(c.cr, rgb8(0, 0, 0, state ? 0.6 : 0.3));
    cairo_fill(c.cr);
    tri(0, 0);
    if (state) {
      cairo_pattern_t* p = cairo_pattern_create_linear(0, oy, 0, oy + 8);
      add_stop(p, 0.0, rgb8(255, 234, 164));
      add_stop(p, 1.0, rgb8(214, 158, 62));
      cairo_set_source(c.cr, p);
      cairo_fill(c.cr);
      cairo_pattern_destroy(p);
    } else {
      set_colour(c.cr, rgb8(150, 150, 160, 0.55));
      cairo_fill(c.cr);
    }
  }
  return c.to_image();
}

void metal_thumb(cairo_t* cr, double x, double y, double w, double h, bool grip_vertical) {
  rounded_rect(cr, x + 0.6, y + 0.8, w, h, 1.8);
  set_colour(cr, rgb8(0, 0, 0, 0.5));
  cairo_fill(cr);
  rounded_rect(cr, x, y, w, h, 1.8);
  cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + w * 0.4, y + h);
  add_stop(p, 0.0, rgb8(232, 234, 244));
  add_stop(p, 1.0, rgb8(120, 124, 146));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_set_line_width(cr, 0.8);
  for (int i = -1; i <= 1; ++i) {
    if (grip_vertical) {
      const double gx = std::floor(x + w / 2) + i * 2.0 + 0.5;
      cairo_move_to(cr, gx, y + 1.6);
      cairo_line_to(cr, gx, y + h - 1.6);
    } else {
      const double gy = std::floor(y + h / 2) + i * 2.0 + 0.5;
      cairo_move_to(cr, x + 2, gy);
      cairo_line_to(cr, x + w - 2, gy);
    }
  }
  set_colour(cr, rgb8(60, 62, 80, 0.6));
  cairo_stroke(cr);
}

// Invert switch: a slide, left off (value 0), right on (value 1).
Image invert_switch(const Image& behind) {
  Canvas c(32, 18);
  c.draw_image(behind, 0, 0);
  c.draw_image(behind, 0, 9);
  for (int state = 0; state < 2; ++state) {
    const double oy = state * 9;
    recess(c.cr, 1, oy + 1, 30, 7, 3.0, state ? rgb8(120, 86, 30) : rgb8(22, 23, 34));
    if (state) {
      rounded_rect(c.cr, 2.5, oy + 3.2, 14, 2.6, 1.3);
      set_colour(c.cr, rgb8(255, 196, 84));
      cairo_fill(c.cr);
    }
    metal_thumb(c.cr, state ? 17.0 : 1.0, oy + 1.0, 14, 7, true);
  }
  return c.to_image();
}

// Knob-mode switch: a vertical toggle, up rotary (value 0), down linear (value 1).
Image mode_switch(const Image& behind) {
  Canvas c(14, 80);
  c.draw_image(behind, 0, 0);
  c.draw_image(behind, 0, 40);
  for (int state = 0; state < 2; ++state) {
    const double oy = state * 40;
    recess(c.cr, 3.5, oy + 2, 7, 36, 3.0, rgb8(16, 16, 20));
    metal_thumb(c.cr, 1.5, oy + (state ? 25.0 : 3.0), 11, 12, false);
  }
  return c.to_image();
}

// Vertical maker's name, reading upwards.
void vertical_name(cairo_t* cr, double cx, double cy, double size, Colour colour) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, -M_PI / 2);
  cairo_new_path(cr);
  text_path(cr, Font::SansBold, size, "VOREL", 0.7, size * 0.36 + 0.7, Align::Centre, 0.8);
  set_colour(cr, rgb8(0, 0, 0, 0.6));
  cairo_fill(cr);
  text_path(cr, Font::SansBold, size, "VOREL", 0, size * 0.36, Align::Centre, 0.8);
  set_colour(cr, colour);
  cairo_fill(cr);
  cairo_restore(cr);
}

struct TabStyle {
  Colour light;
  Colour dark;
  double ridgeInset;
  Colour ridgeShadow;
  Colour ridgeLight;
};

// A tab at a panel's outer edge (and the closed strip itself): a shaded bar
// with grip ridges between the arrow and the name.
void tab(cairo_t* cr, double x, double w, const TabStyle& style) {
  cairo_rectangle(cr, x, 0, w, kFaceH);
  cairo_pattern_t* p = cairo_pattern_create_linear(x, 0, x + w, 0);
  add_stop(p, 0.0, style.light);
  add_stop(p, 1.0, style.dark);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_translate(cr, x, 0);
  bevel(cr, w, kFaceH);
  for (int i = 0; i < 9; ++i) {
    const double y = 70 + i * 4;
    cairo_rectangle(cr, style.ridgeInset, y, w - 2 * style.ridgeInset, 1);
    set_colour(cr, style.ridgeShadow);
    cairo_fill(cr);
    cairo_rectangle(cr, style.ridgeInset, y + 1, w - 2 * style.ridgeInset, 1);
    set_colour(cr, style.ridgeLight);
    cairo_fill(cr);
  }
}

void front_tab(cairo_t* cr, double x, double w) {
  cairo_save(cr);
  tab(cr, x, w,
      {rgb8(118, 126, 166), rgb8(72, 78, 112), 3, rgb8(0, 0, 20, 0.35), rgb8(255, 255, 255, 0.16)});
  vertical_name(cr, w / 2, 166, 8.0, rgb8(222, 226, 236));
  cairo_restore(cr);
}

void back_tab(cairo_t* cr, double x, double w) {
  cairo_save(cr);
  tab(cr, x, w,
      {rgb8(84, 85, 92), rgb8(36, 37, 41), 2, rgb8(0, 0, 0, 0.45), rgb8(255, 255, 255, 0.12)});
  cairo_restore(cr);
}

// ---------------------------------------------------------------- faces

void gold_logo(cairo_t* cr, const std::string& text, double x, double y, double size) {
  cairo_new_path(cr);
  text_path(cr, Font::SerifBoldItalic, size, text, x + 1.4, y + 1.8, Align::Centre, 0.4);
  set_colour(cr, rgb8(8, 8, 20, 0.55));
  cairo_fill(cr);
  text_path(cr, Font::SerifBoldItalic, size, text, x, y, Align::Centre, 0.4);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y - size * 0.72, 0, y + size * 0.05);
  add_stop(p, 0.0, rgb8(255, 246, 200));
  add_stop(p, 0.38, rgb8(246, 206, 112));
  add_stop(p, 0.62, rgb8(200, 144, 52));
  add_stop(p, 1.0, rgb8(236, 186, 88));
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_set_line_width(cr, 0.6);
  set_colour(cr, rgb8(120, 78, 20, 0.5));
  cairo_stroke(cr);
}

struct Faces {
  Image front, back, front_panel, back_panel, front_strip, back_strip;
};

Faces draw_faces() {
  const Image front_tex = front_plate();
  const Image back_tex = back_plate();
  Faces f;

  {  // 130: the front.
    Canvas c(kFaceW, kFaceH);
    cairo_t* cr = c.cr;
    c.draw_image(front_tex.crop(0, 0, kFaceW, kFaceH), 0, 0);
    gold_logo(cr, "Panoravell", 128, 38, 37);
    // Knob tray under Width and Resolution, with the labels.
    recess(cr, 13, 57, 179, 121, 7, kTray, 1.2);
    gold_label(cr, 12.5, "width", 61, 160);
    gold_label(cr, 12.5, "resolution", 144, 160);
    // Meter well and its scale.
    recess(cr, 237, 61, 28, 85, 3, kMeterFloor, 1.3);
    const double top_led = 65 + 1.5 + 3.5, bottom_led = 65 + 76 * 6 / 7 + 2 + 3.5;
    cairo_set_line_width(cr, 1.0);
    for (int i = 0; i < 7; ++i) {
      const double y = std::floor(65 + (76 * i / 7 + 76 * (i + 1) / 7) / 2.0) + 0.5;
      cairo_move_to(cr, i == 0 || i == 6 ? 228 : 231, y);
      cairo_line_to(cr, 235, y);
    }
    set_colour(cr, rgb8(236, 204, 134, 0.8));
    cairo_stroke(cr);
    gold_label(cr, 10, "0", 225, top_led + 3.4, Align::Right);
    gold_label(cr, 10, "-30", 226, bottom_led + 3.4, Align::Right);
    gold_label(cr, 10.5, "db", 251, 160, Align::Centre);
    bevel(cr, kFaceW, kFaceH);
    f.front = c.to_image();
  }
  {  // 131: the open front panel.
    Canvas c(kPanelW, kFaceH);
    cairo_t* cr = c.cr;
    c.draw_image(front_tex.crop(kFaceW, 0, kPanelW, kFaceH), 0, 0);
    bevel(cr, kPanelW, kFaceH);
    recess(cr, 1, 2, 161, 185, 3, kTray, 1.2);
    socket_on_tray(c, 280 - kFaceW, 5);
    socket_on_tray(c, 358 - kFaceW, 5);
    socket_on_tray(c, 358 - kFaceW, 92);
    gold_label(cr, 11.5, "shift", 43, 95.5);
    recess(cr, 8, 99, 70, 72, 6, kWellFloor, 1.0);
    gold_label(cr, 11, "invert", 43, 131);
    gold_label(cr, 17, "phase", 43, 152);
    gold_label(cr, 10.5, "linear width", 121, 90.6);
    gold_label(cr, 11.5, "dynamics", 121, 180);
    front_tab(cr, 162, 12);
    f.front_panel = c.to_image();
  }
  {  // 141: the closed front panel.
    Canvas c(12, kFaceH);
    front_tab(c.cr, 0, 12);
    f.front_strip = c.to_image();
  }
  {  // 133: the back.
    Canvas c(kFaceW, kFaceH);
    cairo_t* cr = c.cr;
    c.draw_image(back_tex.crop(0, 0, kFaceW, kFaceH), 0, 0);
    cairo_new_path(cr);
    text_path(cr, Font::SansBold, 21, "VOREL AUDIO", 138 + 1.2, 31 + 1.4, Align::Centre, 3.2);
    set_colour(cr, rgb8(0, 0, 0, 0.65));
    cairo_fill(cr);
    text_path(cr, Font::SansBold, 21, "VOREL AUDIO", 138, 31, Align::Centre, 3.2);
    cairo_pattern_t* silver = cairo_pattern_create_linear(0, 15, 0, 31);
    add_stop(silver, 0.0, rgb8(252, 252, 255));
    add_stop(silver, 0.48, rgb8(196, 200, 210));
    add_stop(silver, 0.52, rgb8(150, 154, 166));
    add_stop(silver, 1.0, rgb8(222, 224, 232));
    cairo_set_source(cr, silver);
    cairo_fill(cr);
    cairo_pattern_destroy(silver);
    recess(cr, 46, 41, 184, 131, 2, kInfoBlack, 1.4);
    bevel(cr, kFaceW, kFaceH);
    f.back = c.to_image();
  }
  {  // 144: the open back panel.
    Canvas c(kPanelW, kFaceH);
    cairo_t* cr = c.cr;
    c.draw_image(back_tex.crop(kFaceW, 0, kPanelW, kFaceH), 0, 0);
    bevel(cr, kPanelW, kFaceH);
    // An engraved frame round the panel, then the switch's group.
    rounded_rect(cr, 4.5, 4.5, 157, 179, 4);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, rgb8(0, 0, 0, 0.45));
    cairo_stroke(cr);
    rounded_rect(cr, 5.5, 5.5, 157, 179, 4);
    set_colour(cr, rgb8(255, 255, 255, 0.10));
    cairo_stroke(cr);
    recess(cr, 34, 17, 86, 56, 5, rgb8(34, 35, 39), 1.2);
    gold_label(cr, 11.5, "rotary", 86, 39, Align::Right);
    gold_label(cr, 11.5, "linear", 86, 59, Align::Right);
    gold_label(cr, 14, "interface", 77, 92);
    cairo_move_to(cr, 40, 99.5);
    cairo_line_to(cr, 114, 99.5);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, rgb8(214, 170, 90, 0.45));
    cairo_stroke(cr);
    back_tab(cr, 166, 8);
    f.back_panel = c.to_image();
  }
  {  // 143: the closed back panel.
    Canvas c(7, kFaceH);
    back_tab(c.cr, 0, 7);
    f.back_strip = c.to_image();
  }
  return f;
}

}  // namespace

const std::vector<BitmapInfo>& bitmap_table() {
  static const std::vector<BitmapInfo> table = {
      {117, 78, 780, 10, "Resolution knob, 10 steps"},
      {120, 12, 76, 1, "left meter, lit"},
      {121, 12, 76, 1, "left meter, unlit"},
      {122, 78, 4914, 63, "Width and panel knobs, 63 steps"},
      {123, 12, 75, 1, "right meter, unlit"},
      {124, 12, 75, 1, "right meter, lit"},
      {130, 276, 189, 1, "front face"},
      {131, 174, 189, 1, "front panel, open"},
      {133, 276, 189, 1, "back face"},
      {135, 32, 18, 2, "invert switch"},
      {136, 7, 16, 2, "back open arrow"},
      {137, 7, 16, 2, "back close arrow"},
      {138, 7, 16, 2, "front open arrow"},
      {139, 7, 16, 2, "front close arrow"},
      {141, 12, 189, 1, "front panel, closed"},
      {142, 14, 80, 2, "knob-mode switch"},
      {143, 7, 189, 1, "back panel, closed"},
      {144, 174, 189, 1, "back panel, open"},
  };
  return table;
}

std::map<int, Image> draw_all_bitmaps() {
  std::map<int, Image> out;
  const Faces f = draw_faces();
  out[130] = f.front;
  out[133] = f.back;
  out[131] = f.front_panel;
  out[144] = f.back_panel;
  out[141] = f.front_strip;
  out[143] = f.back_strip;
  out[122] = knob_strip(kWidthSweep, 63, 0);
  out[117] = knob_strip(kResolutionSweep, 10, 10);
  // Meters: left at (240, 65), right at (250, 65), drawn over the left.
  out[120] = meter(f.front, 240, 65, 76, 1.5, true);
  out[121] = meter(f.front, 240, 65, 76, 1.5, false);
  out[124] = meter(f.front, 250, 65, 75, 2.5, true);
  out[123] = meter(f.front, 250, 65, 75, 2.5, false);
  // Arrows, each on what lies behind it.
  out[138] = arrow(f.front.crop(264, 6, 7, 8), true);
  out[136] = arrow(f.back.crop(269, 6, 7, 8), true);
  out[139] = arrow(f.front_panel.crop(442 - kFaceW, 6, 7, 8), false);
  out[137] = arrow(f.back_panel.crop(442 - kFaceW, 6, 7, 8), false);
  out[135] = invert_switch(f.front_panel.crop(302 - kFaceW, 102, 32, 9));
  out[142] = mode_switch(f.back_panel.crop(368 - kFaceW, 25, 14, 40));
  return out;
}

std::vector<std::string> check_bitmaps(const std::map<int, Image>& bitmaps) {
  std::vector<std::string> problems;
  char line[160];
  for (const BitmapInfo& info : bitmap_table()) {
    auto it = bitmaps.find(info.id);
    if (it == bitmaps.end()) {
      std::snprintf(line, sizeof line, "%d: missing", info.id);
      problems.push_back(line);
      continue;
    }
    if (it->second.width != info.width || it->second.height != info.height) {
      std::snprintf(line, sizeof line, "%d: %dx%d, expected %dx%d", info.id, it->second.width,
                    it->second.height, info.width, info.height);
      problems.push_back(line);
    }
  }
  // The knobs' see-through corners must be there, and the panel must be the
  // same colour wherever the panel knobs (which show those corners) sit.
  for (int id : {117, 122}) {
    const Image& strip = bitmaps.at(id);
    if (!(strip.at(0, 0) == kKnobKey) || !(strip.at(77, strip.height - 1) == kKnobKey)) {
      std::snprintf(line, sizeof line, "%d: corners are not the see-through colour", id);
      problems.push_back(line);
    }
  }
  const Image& strip = bitmaps.at(122);
  const Image& panel = bitmaps.at(131);
  int mismatches = 0;
  for (auto [kx, ky] : {std::pair{280, 5}, std::pair{358, 5}, std::pair{358, 92}}) {
    for (int y = 0; y < kKnob; ++y)
      for (int x = 0; x < kKnob; ++x)
        for (int k = 0; k < 63; ++k)
          if (strip.at(x, k * kKnob + y) == kKnobKey &&
              !(panel.at(kx - kFaceW + x, ky + y) == kKnobKey)) {
            ++mismatches;
            break;
          }
  }
  if (mismatches) {
    std::snprintf(line, sizeof line, "131: %d pixels under the panel knobs' corners differ",
                  mismatches);
    problems.push_back(line);
  }
  return problems;
}

}  // namespace artwork
