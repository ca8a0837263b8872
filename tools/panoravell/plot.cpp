#include "plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "sound_file.h"

namespace panoravell::tool {
namespace {

constexpr double kPi = 3.14159265358979323846;
/// Below this a magnitude is drawn at the bottom of the scale.
constexpr double kFloorDb = -200.0;

struct Colour {
  double r, g, b;
};
constexpr Colour kLeft{0.12, 0.38, 0.80};
constexpr Colour kRight{0.85, 0.22, 0.16};
constexpr Colour kMid{0.10, 0.55, 0.25};
constexpr Colour kSide{0.55, 0.25, 0.70};
constexpr Colour kInk{0.15, 0.15, 0.15};
constexpr Colour kGrid{0.86, 0.86, 0.86};

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

struct Canvas {
  SurfacePtr surface;
  ContextPtr cr;
};

Canvas NewCanvas(const PlotSize& size) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height),
                     &cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot make a picture of " + std::to_string(size.width) + "x" +
                             std::to_string(size.height));
  }
  ContextPtr cr(cairo_create(surface.get()), &cairo_destroy);
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_select_font_face(cr.get(), "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  return {std::move(surface), std::move(cr)};
}

void Save(Canvas& canvas, const std::string& path) {
  cairo_surface_flush(canvas.surface.get());
  const cairo_status_t status = cairo_surface_write_to_png(canvas.surface.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
  }
}

void SetColour(cairo_t* cr, const Colour& c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

enum class Align { kLeft, kCentre, kRight };

void Text(cairo_t* cr, double x, double y, const std::string& text, double size,
          Align align = Align::kLeft, const Colour& colour = kInk, bool bold = false) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  double left = x;
  if (align == Align::kCentre) left = x - extents.x_advance / 2;
  if (align == Align::kRight) left = x - extents.x_advance;
  SetColour(cr, colour);
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
}

std::string Hertz(double f) {
  char text[16];
  if (f >= 1000) {
    std::snprintf(text, sizeof text, "%gk", f / 1000);
  } else {
    std::snprintf(text, sizeof text, "%g", f);
  }
  return text;
}

struct Box {
  double x, y, w, h;
};

/// One panel of the response: log frequency across, dB up.
void ResponsePanel(cairo_t* cr, const Box& box, const ResponseCurves& curves, double top_db,
                   double bottom_db,
                   const std::vector<std::pair<const std::vector<double>*, Colour>>& lines,
                   const std::vector<std::pair<std::string, Colour>>& legend) {
  const double f0 = curves.frequency.front();
  const double f1 = curves.frequency.back();
  auto x_of = [&](double f) { return box.x + box.w * std::log(f / f0) / std::log(f1 / f0); };
  auto y_of = [&](double db) {
    const double clamped = std::clamp(db, bottom_db, top_db);
    return box.y + box.h * (top_db - clamped) / (top_db - bottom_db);
  };
  cairo_set_line_width(cr, 1);
  SetColour(cr, kGrid);
  for (double decade = 10; decade <= 100000; decade *= 10) {
    for (int m = 1; m < 10; ++m) {
      const double f = decade * m;
      if (f < f0 || f > f1) continue;
      cairo_move_to(cr, std::round(x_of(f)) + 0.5, box.y);
      cairo_line_to(cr, std::round(x_of(f)) + 0.5, box.y + box.h);
    }
  }
  for (double db = top_db; db >= bottom_db; db -= 6) {
    cairo_move_to(cr, box.x, std::round(y_of(db)) + 0.5);
    cairo_line_to(cr, box.x + box.w, std::round(y_of(db)) + 0.5);
  }
  cairo_stroke(cr);
  for (double f : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
    if (f < f0 * 0.999 || f > f1 * 1.001) continue;
    Text(cr, x_of(f), box.y + box.h + 14, Hertz(f), 11, Align::kCentre);
  }
  for (double db = top_db; db >= bottom_db; db -= 12) {
    char label[16];
    std::snprintf(label, sizeof label, "%+.0f", db);
    Text(cr, box.x - 6, y_of(db) + 4, db == 0 ? "0" : label, 11, Align::kRight);
  }
  cairo_rectangle(cr, box.x + 0.5, box.y + 0.5, box.w, box.h);
  SetColour(cr, kInk);
  cairo_stroke(cr);

  cairo_save(cr);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_clip(cr);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const auto& [values, colour] : lines) {
    for (std::size_t i = 0; i < values->size(); ++i) {
      const double x = x_of(curves.frequency[i]);
      const double y = y_of((*values)[i]);
      if (i == 0) {
        cairo_move_to(cr, x, y);
      } else {
        cairo_line_to(cr, x, y);
      }
    }
    SetColour(cr, colour, 0.85);
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  double lx = box.x + 12;
  for (const auto& [name, colour] : legend) {
    SetColour(cr, colour);
    cairo_rectangle(cr, lx, box.y + 10, 18, 4);
    cairo_fill(cr);
    Text(cr, lx + 24, box.y + 16, name, 12);
    lx += 34 + 7.5 * name.size();
  }
}

/// A file's stereo image, gathered for the picture.
struct Image {
  std::string path;
  std::vector<std::uint32_t> density;
  std::vector<double> correlation;
  double seconds = 0;
  double overall = 0;
};

constexpr double kWindowSeconds = 0.1;

}  // namespace

ResponseCurves MeasureResponse(Effect& effect, double sample_rate, int points) {
  for (int i = 0; i < effect.NumParameters(); ++i) {
    if (effect.ParameterName(i) == "Dynamics") effect.SetParameter(i, 0.0f);
  }
  // A second holds the longest delay and the ring-out of the narrowest band.
  const int length = static_cast<int>(sample_rate);
  constexpr int kBlock = 4096;
  std::vector<float> response[2];
  response[0].resize(static_cast<std::size_t>(length));
  response[1].resize(static_cast<std::size_t>(length));
  std::vector<float> in_left(kBlock), in_right(kBlock);
  effect.Resume(sample_rate, kBlock);
  for (int done = 0; done < length; done += kBlock) {
    const int n = std::min(kBlock, length - done);
    std::fill(in_left.begin(), in_left.end(), 0.0f);
    std::fill(in_right.begin(), in_right.end(), 0.0f);
    if (done == 0) in_left[0] = in_right[0] = 1.0f;
    float* inputs[2] = {in_left.data(), in_right.data()};
    float* outputs[2] = {response[0].data() + done, response[1].data() + done};
    effect.Process(inputs, outputs, n);
  }
  effect.Suspend();
  // The frames the effect reports as its latency do not change magnitudes.

  ResponseCurves curves;
  curves.sample_rate = sample_rate;
  const double f0 = 20.0;
  const double f1 = std::min(20000.0, 0.49 * sample_rate);
  for (int p = 0; p < points; ++p) {
    const double f = f0 * std::pow(f1 / f0, static_cast<double>(p) / (points - 1));
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f / sample_rate);
    std::complex<double> rotor = 1.0;
    std::complex<double> sum[2];
    for (int n = 0; n < length; ++n) {
      sum[0] += static_cast<double>(response[0][n]) * rotor;
      sum[1] += static_cast<double>(response[1][n]) * rotor;
      rotor *= step;
      // Keep the rotor on the unit circle over a second of steps.
      if ((n & 1023) == 1023) rotor /= std::abs(rotor);
    }
    auto db = [](std::complex<double> h) {
      const double m = std::abs(h);
      return m > 0 ? std::max(kFloorDb, 20.0 * std::log10(m)) : kFloorDb;
    };
    curves.frequency.push_back(f);
    curves.left_db.push_back(db(sum[0]));
    curves.right_db.push_back(db(sum[1]));
    curves.mid_db.push_back(db((sum[0] + sum[1]) / 2.0));
    curves.side_db.push_back(db((sum[0] - sum[1]) / 2.0));
  }
  return curves;
}

void DrawResponse(const ResponseCurves& curves, const std::string& title, const PlotSize& size,
                  const std::string& png_path) {
  Canvas canvas = NewCanvas(size);
  cairo_t* cr = canvas.cr.get();
  double top = -1000;
  for (const auto* v : {&curves.left_db, &curves.right_db, &curves.mid_db, &curves.side_db}) {
    top = std::max(top, *std::max_element(v->begin(), v->end()));
  }
  top = std::ceil((top + 1.0) / 6.0) * 6.0;
  const double bottom = top - 54.0;

  char heading[256];
  std::snprintf(heading, sizeof heading, "%s: magnitude response at %.0f Hz (Dynamics 0)",
                title.c_str(), curves.sample_rate);
  Text(cr, size.width / 2.0, 24, heading, 15, Align::kCentre, kInk, true);
  const double left = 56;
  const double right = 18;
  const double gap = 34;
  const double panel_h = (size.height - 40 - 2 * gap) / 2.0;
  const Box upper{left, 40, size.width - left - right, panel_h};
  const Box lower{left, 40 + panel_h + gap, size.width - left - right, panel_h};
  ResponsePanel(cr, upper, curves, top, bottom,
                {{&curves.left_db, kLeft}, {&curves.right_db, kRight}},
                {{"left", kLeft}, {"right", kRight}});
  ResponsePanel(cr, lower, curves, top, bottom, {{&curves.mid_db, kMid}, {&curves.side_db, kSide}},
                {{"mid (L+R)/2", kMid}, {"side (L-R)/2", kSide}});
  Text(cr, 14, 40 + panel_h / 2, "dB", 11);
  Save(canvas, png_path);
}

void DrawImage(const std::vector<std::string>& files, const PlotSize& size,
               const std::string& png_path, const std::function<void()>& poll) {
  const int columns = static_cast<int>(files.size());
  const double column_w = static_cast<double>(size.width) / columns;
  const double title_h = 28;
  const double strip_h = std::max(60.0, size.height * 0.22);
  const int gonio = static_cast<int>(
      std::max(40.0, std::min(column_w - 40, size.height - title_h - strip_h - 56)));

  // First each file's scale: like a goniometer's automatic gain, so that a
  // quiet file shows its shape too (the levels are in the analysis).
  std::vector<std::unique_ptr<SoundFileReader>> readers;
  std::vector<double> scales;
  std::vector<float> block(2 * 4096);
  for (const std::string& path : files) {
    readers.push_back(std::make_unique<SoundFileReader>(path));
    SoundFileReader& reader = *readers.back();
    if (reader.Channels() > 2) {
      throw std::runtime_error(path + " has " + std::to_string(reader.Channels()) +
                               " channels; only mono and stereo are pictured");
    }
    const int ch = reader.Channels();
    double largest = 0.0;
    while (const std::int64_t n = reader.Read(block.data(), 2048)) {
      poll();
      for (std::int64_t i = 0; i < n; ++i) {
        const double l = block[i * ch];
        const double r = block[i * ch + ch - 1];
        largest = std::max({largest, std::fabs(l + r), std::fabs(l - r)});
      }
    }
    scales.push_back(largest > 0 ? 0.95 * (gonio / 2.0) / (largest / std::sqrt(2.0)) : 1.0);
  }

  std::vector<Image> images;
  for (std::size_t k = 0; k < files.size(); ++k) {
    readers[k] = std::make_unique<SoundFileReader>(files[k]);
    SoundFileReader& reader = *readers[k];
    const int ch = reader.Channels();
    const double scale = scales[k];
    Image image;
    image.path = files[k];
    image.density.assign(static_cast<std::size_t>(gonio) * gonio, 0);
    const auto window =
        std::max<std::int64_t>(1, std::llround(kWindowSeconds * reader.SampleRate()));
    double ll = 0, rr = 0, lr = 0, all_ll = 0, all_rr = 0, all_lr = 0;
    std::int64_t in_window = 0, frames = 0;
    while (const std::int64_t n = reader.Read(block.data(), 2048)) {
      poll();
      for (std::int64_t i = 0; i < n; ++i) {
        const double l = block[i * ch];
        const double r = block[i * ch + ch - 1];
        const double x = gonio / 2.0 + scale * (r - l) / std::sqrt(2.0);
        const double y = gonio / 2.0 - scale * (l + r) / std::sqrt(2.0);
        const int px = static_cast<int>(std::floor(x));
        const int py = static_cast<int>(std::floor(y));
        if (px >= 0 && px < gonio && py >= 0 && py < gonio) {
          ++image.density[static_cast<std::size_t>(py) * gonio + px];
        }
        ll += l * l;
        rr += r * r;
        lr += l * r;
        if (++in_window == window) {
          const double norm = std::sqrt(ll * rr);
          image.correlation.push_back(norm > 0 ? lr / norm : std::nan(""));
          all_ll += ll, all_rr += rr, all_lr += lr;
          ll = rr = lr = 0;
          in_window = 0;
        }
      }
      frames += n;
    }
    all_ll += ll, all_rr += rr, all_lr += lr;
    const double norm = std::sqrt(all_ll * all_rr);
    image.overall = norm > 0 ? all_lr / norm : std::nan("");
    image.seconds = static_cast<double>(frames) / reader.SampleRate();
    images.push_back(std::move(image));
  }

  Canvas canvas = NewCanvas(size);
  cairo_t* cr = canvas.cr.get();
  const char* headings[] = {"before", "after"};
  for (int k = 0; k < columns; ++k) {
    const Image& image = images[static_cast<std::size_t>(k)];
    const double cx = column_w * k;
    const std::string name = image.path.substr(image.path.find_last_of('/') + 1);
    Text(cr, cx + column_w / 2, 20,
         (columns > 1 ? std::string(headings[k]) + ": " : std::string()) + name, 14, Align::kCentre,
         kInk, true);

    // The goniometer: the guides, then the density of points over them.
    const double gx = std::round(cx + (column_w - gonio) / 2);
    const double gy = title_h + 10;
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
    cairo_rectangle(cr, gx, gy, gonio, gonio);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    SetColour(cr, kGrid);
    cairo_move_to(cr, gx + gonio / 2.0, gy);
    cairo_line_to(cr, gx + gonio / 2.0, gy + gonio);
    cairo_move_to(cr, gx, gy + gonio / 2.0);
    cairo_line_to(cr, gx + gonio, gy + gonio / 2.0);
    cairo_move_to(cr, gx, gy);
    cairo_line_to(cr, gx + gonio, gy + gonio);
    cairo_move_to(cr, gx + gonio, gy);
    cairo_line_to(cr, gx, gy + gonio);
    cairo_stroke(cr);
    std::uint32_t most = 1;
    for (std::uint32_t count : image.density) most = std::max(most, count);
    cairo_surface_t* dots = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gonio, gonio);
    unsigned char* pixels = cairo_image_surface_get_data(dots);
    const int stride = cairo_image_surface_get_stride(dots);
    const double log_most = std::log1p(static_cast<double>(most));
    for (int y = 0; y < gonio; ++y) {
      auto* row =
          reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < gonio; ++x) {
        const std::uint32_t count = image.density[static_cast<std::size_t>(y) * gonio + x];
        const double a = count > 0 ? 0.3 + 0.7 * std::log1p(count) / log_most : 0.0;
        // Premultiplied: a dark blue at coverage a.
        auto channel = [a](double ink) {
          return static_cast<std::uint32_t>(std::lround(255 * ink * a));
        };
        row[x] = (static_cast<std::uint32_t>(std::lround(255 * a)) << 24) | (channel(0.05) << 16) |
                 (channel(0.20) << 8) | channel(0.45);
      }
    }
    cairo_surface_mark_dirty(dots);
    cairo_set_source_surface(cr, dots, gx, gy);
    cairo_paint(cr);
    cairo_surface_destroy(dots);
    cairo_rectangle(cr, gx + 0.5, gy + 0.5, gonio - 1, gonio - 1);
    SetColour(cr, kInk);
    cairo_stroke(cr);
    Text(cr, gx + gonio / 2.0, gy + 14, "M", 12, Align::kCentre);
    Text(cr, gx + 6, gy + 14, "L", 12);
    Text(cr, gx + gonio - 6, gy + 14, "R", 12, Align::kRight);
    Text(cr, gx + 6, gy + gonio / 2.0 - 4, "+S", 11);
    Text(cr, gx + gonio - 6, gy + gonio / 2.0 - 4, "-S", 11, Align::kRight);

    // The correlation over time, below zero shaded.
    const Box strip{cx + 36, gy + gonio + 24, column_w - 52, strip_h};
    auto y_of = [&](double c) { return strip.y + strip.h * (1 - std::clamp(c, -1.0, 1.0)) / 2; };
    SetColour(cr, kRight, 0.08);
    cairo_rectangle(cr, strip.x, y_of(0), strip.w, strip.h / 2);
    cairo_fill(cr);
    SetColour(cr, kGrid);
    cairo_move_to(cr, strip.x, std::round(y_of(0)) + 0.5);
    cairo_line_to(cr, strip.x + strip.w, std::round(y_of(0)) + 0.5);
    cairo_stroke(cr);
    const std::size_t count = image.correlation.size();
    bool drawing = false;
    for (std::size_t i = 0; i < count; ++i) {
      const double c = image.correlation[i];
      const double x = strip.x + strip.w * (i + 0.5) / static_cast<double>(count);
      if (std::isnan(c)) {
        drawing = false;
        continue;
      }
      if (drawing) {
        cairo_line_to(cr, x, y_of(c));
      } else {
        cairo_move_to(cr, x, y_of(c));
      }
      drawing = true;
    }
    SetColour(cr, kLeft);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, strip.x + 0.5, strip.y + 0.5, strip.w, strip.h);
    SetColour(cr, kInk);
    cairo_stroke(cr);
    Text(cr, strip.x - 5, strip.y + 9, "+1", 10, Align::kRight);
    Text(cr, strip.x - 5, y_of(0) + 4, "0", 10, Align::kRight);
    Text(cr, strip.x - 5, strip.y + strip.h, "-1", 10, Align::kRight);
    char caption[96];
    if (std::isnan(image.overall)) {
      std::snprintf(caption, sizeof caption, "L/R correlation over %.1f s (silent)", image.seconds);
    } else {
      std::snprintf(caption, sizeof caption, "L/R correlation over %.1f s (overall %+.2f)",
                    image.seconds, image.overall);
    }
    Text(cr, strip.x + strip.w / 2, strip.y + strip.h + 16, caption, 11, Align::kCentre);
  }
  Save(canvas, png_path);
}

}  // namespace panoravell::tool
